// What a run remembers of files a repository did not have, the way Maven remembers it: beside
// the file's place in the local repository, `<file>.lastUpdated` (a Java properties file) holds,
// per repository, when it was last asked ("<url>.lastUpdated", milliseconds since the epoch) and
// what went wrong ("<url>.error", empty for "not found"). A repository that said "not found" is
// not asked again before its update policy allows (daily by default; always, never or
// interval:N minutes), unless the run is told to look again. Maven and this program share the
// local repository and read each other's records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maven/java_model.h"
#include "util/environment.h"
#include "util/error.h"

namespace tw::maven {

// The environment variable that makes a run ask again for everything known to be absent, as
// `mvn -U` does (any value other than empty or "0").
inline constexpr char kForceUpdateVariable[] = "TARNWICK_FORCE_UPDATE";

// A repository's update policy for files it did not have.
struct UpdatePolicy {
  enum class Kind { kAlways, kDaily, kNever, kInterval };
  Kind Kind = Kind::kDaily;
  int64_t Minutes = 0;  // kInterval

  // Maven's texts: "always", "daily", "never", "interval:N"; anything else (and empty) is daily.
  static UpdatePolicy Parse(const std::string& text);
  std::string Text() const;
};

// The policy that applies to a version: the repository's snapshot policy for a -SNAPSHOT
// version, else its release policy.
UpdatePolicy UpdatePolicyFor(const JavaRepository& repository, const std::string& version);

// Whether a lookup made at `last_ms` is due again at `now` (a daily lookup is due once the local
// day of `now` began after it).
bool UpdateDue(const UpdatePolicy& policy, int64_t last_ms, const TimeValue& now);

// What the run shares for these records: its clock, and whether it looks again regardless.
struct UpdateCheck {
  const Environment* Clock = nullptr;
  bool ForceUpdate = false;
  // When the run began (milliseconds): records the run wrote itself are left to the run's own
  // memory of answers, so that every module of a run says the same of a missing file. Unset:
  // every record counts.
  std::optional<int64_t> RunStartMillis;

  // The run's rules: the environment's clock, and kForceUpdateVariable.
  static UpdateCheck FromEnvironment(const Environment& env);
  int64_t NowMillis() const;
};

// The key of a repository in a record: its URL ending in "/".
std::string UpdateRecordKey(const JavaRepository& repository);

// The record of the file `path` (`path` + ".lastUpdated").
std::string UpdateRecordPath(const std::string& path);

// When the repository of `key` last said it did not have the file the record at `record_path`
// is about; nullopt when the record says nothing of it, or says it failed otherwise (a transfer
// error is asked again, as Maven does by default).
std::optional<int64_t> RecordedAbsence(const std::string& record_path, const std::string& key);

// Writes that the repository of `key` did not have the file at `now_ms`, keeping what the record
// says of other repositories.
Status RecordAbsence(const std::string& record_path, const std::string& key, int64_t now_ms);

// Where a file of the local repository came from, kept the way Maven Resolver keeps it:
// `_remote.repositories` in the file's folder holds, after a comment line and a date line, one
// "<file name>><repository id>=" line per repository the file was had from (Maven writes an
// empty id for a file it installed itself). The id of a repository a mirror stands in for is
// the mirror's.

// The repository ids recorded for the file at `path`, in ascending order (an empty id left out);
// none when there is no record or it names no repository for the file.
std::vector<std::string> RecordedOrigins(const std::string& path);

// Writes that the file at `path` came from the repository `id`, keeping what the record says of
// other files and repositories.
Status RecordOrigin(const std::string& path, const std::string& id, const TimeValue& now);

}  // namespace tw::maven
