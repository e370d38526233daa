// What the SBOM documents (CycloneDX, SPDX) are written from: one compact record per package URL
// for every module and component of the run, and the edges between them. The strategies hand
// each module's converted results to the collector as the module is done; nothing of the output
// tree is kept. Finish() fills the licences and the file digests once, at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maven/driver.h"
#include "maven/project_builder.h"
#include "nuget/msbuild_resolution.h"
#include "strategies/output_model.h"
#include "strategies/spdx_licenses.h"
#include "util/error.h"
#include "util/file_digest.h"
#include "util/time_value.h"

namespace tw::strategies {

// How a package is used by the one that brings it in, weakest last. The SPDX relationship and
// the CycloneDX scope follow from it.
enum class SbomUse : uint8_t {
  kCompile = 0,      // compile, system, or no scope; a NuGet package that flows to the output
  kRuntime = 1,      // runtime
  kProvided = 2,     // provided
  kTest = 3,         // test
  kDevelopment = 4,  // a NuGet package that marks itself a development dependency
};

// Where a module's Maven files came from: the local repository and the URL of each repository
// by the id the local repository records for it, in the order they were asked.
struct SbomOrigins {
  std::string LocalRepository;
  std::vector<std::pair<std::string, std::string>> Urls;
};

struct SbomNode {
  std::string Purl;
  std::string Ecosystem;  // "maven", "nuget" or "generic" (a module without coordinates)
  std::string Group;      // Maven group; empty otherwise
  std::string Name;       // artifactId, package id, or the module's name
  std::string Version;
  bool IsModule = false;
  std::string ModuleFile;  // a module's build file, or the module a module reference names
  std::string Strategy;    // a module's
  std::string Packaging;   // a Maven module's
  std::shared_ptr<const SbomOrigins> Origins;  // a Maven or Gradle module's
  bool IsModuleRef = false;
  // The strongest use any includer makes of it.
  SbomUse Use = SbomUse::kTest;
  bool Used = false;
  Presence Present = Presence::kNotWritten;  // kNotWritten for modules
  std::string ArtifactPath;
  std::string NuspecFile;
  int ShadedBy = -1;                      // the node whose artifact carries this one
  std::vector<int> InModules;             // the module nodes whose graphs hold it
  SbomUse ModuleUse = SbomUse::kCompile;  // its use in the module being added
  bool DigestQueued = false;
  // Filled by Finish.
  std::vector<DeclaredLicense> Licenses;
  std::string Sha1, Sha256, Sha512;
  // The artifact's URL in the repository it came from; empty when that is not known.
  std::string DownloadLocation;
  bool Application = false;  // a module no other module depends on (and not a pom)
};

struct SbomEdge {
  int From = 0;
  int To = 0;
  SbomUse Use = SbomUse::kCompile;
};

struct SbomDocument {
  std::string Dir;
  std::vector<SbomNode> Nodes;  // modules first in the order they came, then components
  std::vector<SbomEdge> Edges;  // sorted by (From, To); one per pair
};

class SbomCollector {
 public:
  SbomCollector();
  ~SbomCollector();
  SbomCollector(const SbomCollector&) = delete;
  SbomCollector& operator=(const SbomCollector&) = delete;

  // A Maven or Gradle module: its header (file, name, strategy, direct references), its
  // components as the output writes them, and its results (the module's own coordinates,
  // where its files came from).
  void AddJavaModule(const ModuleInfo& module, const ComponentViews& components,
                     const maven::JavaResolutionResults& results);
  // An MSBuild module with its results (for the packages' manifests).
  void AddMSBuildModule(const ModuleInfo& module, const nuget::MSBuildResolutionResults& results);

  // Merges module references into the modules they name, settles the package URLs, reads the
  // licences (Maven: the POM cache's models; NuGet: the manifests), digests each present
  // artifact once and reads where it came from (Maven: the local repository's record beside it,
  // NuGet: the package folder's metadata). `poms` may be null.
  SbomDocument Finish(const std::string& dir, const maven::PomCache* poms);

 private:
  int ModuleNode(const ModuleInfo& module, const maven::MavenCoordinates* coordinates);
  int ComponentNode(const DependencyView& view, std::string_view nuspec);
  void AddEdge(int from, int to, SbomUse use, bool from_module_ref);
  void AddModuleGraph(int module, const ModuleInfo& info, const ComponentViews& components,
                      const std::unordered_map<std::string_view, std::string>* nuspecs);

  // Adds the node's file to those to digest (and read the origin of) ahead, once it is known to
  // be present.
  void DigestAheadOf(SbomNode& node, std::vector<std::pair<std::string, bool>>& files);

  // Digests files while the run goes on (threads of its own; the digests do not depend on
  // when they are made).
  struct DigestAhead;
  std::unique_ptr<DigestAhead> ahead_;
  std::shared_ptr<const SbomOrigins> last_origins_;  // the last module's
  std::vector<SbomNode> nodes_;
  // Node keys: "module\n<file>" for modules and module references, the lower-cased purl for
  // packages.
  std::unordered_map<std::string, int> by_key_;
  // The component identifiers of the results already seen, with their nodes: the same
  // identifier in another module is the same package.
  // Component identifiers are digests written as text: a few of their bytes hash them well.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
      if (text.size() < 16) return std::hash<std::string_view>()(text);
      uint64_t head = 0, tail = 0;
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + text.size() - 8, 8);
      return static_cast<size_t>((head * 0x9e3779b97f4a7c15ull) ^ tail ^ text.size());
    }
  };
  std::unordered_map<std::string, int, IdHash, std::equal_to<>> by_id_;
  struct RawEdge {
    int From;
    int To;
    SbomUse Use;
    bool FromModuleRef;
  };
  // By the node they come from: one per (from, to), the strongest use; sorted by Finish.
  std::vector<std::vector<RawEdge>> out_edges_;
};

// What is read of a present artifact: its digests (none when it cannot be read) and where it
// came from (Maven: the repository ids the local repository records for it; NuGet: the source
// the package folder names).
struct ArtifactFacts {
  std::optional<FileDigests> Digests;
  std::vector<std::string> Origins;
};
// The facts of each file (`maven`: whether it is a Maven artifact, else a NuGet package), read
// by a few threads.
std::vector<ArtifactFacts> ReadArtifactFacts(
    const std::vector<std::pair<std::string, bool>>& files);

// The use a Maven scope stands for.
SbomUse UseOfScope(std::string_view scope);

// Called by the document writers between entries with the text made so far; it may write the
// text out and clear it, so that a document need not be held whole.
using SbomTextDrain = std::function<void(std::string&)>;

// What both documents say of the run itself.
struct SbomRunInfo {
  std::string ToolVersion;
  std::string Timestamp;  // UTC, "2006-01-02T15:04:05Z"
  std::string Uuid;       // random (version 4), new for every run
};
SbomRunInfo NewSbomRunInfo(const TimeValue& now);

}  // namespace tw::strategies
