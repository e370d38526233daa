// Gradle's reading of version texts: how versions are ordered, which texts are dynamic
// (prefixes such as "1.2.+", "+", "latest.release", ranges such as "[1.0,2.0)"), and which of a
// repository's versions such a text selects.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::gradle {

// Orders two versions the way Gradle does: the texts are split into parts at ".", "-", "_" and
// "+" and between digits and letters; numeric parts compare as numbers and rank above words;
// "dev" ranks below every other word, and "rc" < "snapshot" < "final" < "ga" < "release" < "sp"
// above every other word (case-insensitively); other words compare as text. When one version
// has more parts, an extra numeric part makes it higher and an extra word makes it lower.
// Negative, zero or positive like strcmp.
int CompareGradleVersions(std::string_view a, std::string_view b);

// A version text that names a set of versions rather than one.
class VersionSelector {
 public:
  // The selector for a dynamic text, or nothing when the text names one version.
  static std::optional<VersionSelector> Parse(std::string_view text);

  // Whether the text is dynamic (Parse gives a selector).
  static bool IsDynamic(std::string_view text);

  bool Accepts(std::string_view version) const;

  // The highest of `versions` that the selector accepts, or nothing.
  std::optional<std::string> SelectHighest(const std::vector<std::string>& versions) const;

 private:
  enum class Kind { kPrefix, kLatestRelease, kLatestIntegration, kRange };
  Kind kind_ = Kind::kPrefix;
  std::string prefix_;  // kPrefix: the text before "+" (empty for "+")
  // kRange: the bounds (empty when open) and whether each is included.
  std::string lower_, upper_;
  bool lower_included_ = false, upper_included_ = false;
};

}  // namespace tw::gradle
