// The records of the output file and their JSON form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/environment.h"
#include "util/error.h"

namespace tw::strategies {

// The enumerations of a component, kept as values up to the writers (this file's and the SBOM
// documents'), which write the texts OutputText gives.
enum class InclusionKind { kDirect, kTransitive };
enum class DependencyKind { kMaven, kNuget };
enum class SourceKind { kModule, kExternal };
// Whether the component's file is there; kNotWritten leaves the field out.
enum class Presence { kNotWritten, kPresent, kMissing, kUnknown };

constexpr std::string_view OutputText(InclusionKind kind) {
  return kind == InclusionKind::kDirect ? "DIRECT" : "TRANSITIVE";
}
constexpr std::string_view OutputText(DependencyKind kind) {
  return kind == DependencyKind::kMaven ? "MAVEN" : "NUGET";
}
constexpr std::string_view OutputText(SourceKind kind) {
  return kind == SourceKind::kModule ? "MODULE" : "EXTERNAL";
}
constexpr std::string_view OutputText(Presence presence) {
  switch (presence) {
    case Presence::kPresent:
      return "PRESENT";
    case Presence::kMissing:
      return "MISSING";
    case Presence::kUnknown:
      return "UNKNOWN";
    case Presence::kNotWritten:
      break;
  }
  return "";
}

struct DependencyRef {
  std::string Id;
  std::string Description;
};

// Coordinates of a Maven or Gradle component as written to the output file.
struct OutputMavenCoordinates {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  std::string ArtifactType;
  std::string Classifier;  // omitted when empty
};

struct Dependency {
  std::vector<DependencyRef> IncludedBy;  // always a list ("[]" when empty)
  InclusionKind InclusionType = InclusionKind::kTransitive;
  std::optional<OutputMavenCoordinates> MavenCoordinates;  // omitted when absent
  DependencyKind DependencyType = DependencyKind::kMaven;
  SourceKind DependencySource = SourceKind::kExternal;
  std::string Name;
  std::string Version;
  Presence Present = Presence::kNotWritten;
  std::optional<std::vector<std::string>> Artifacts;  // null when absent
  std::string MetadataFile;                           // omitted when empty
  std::string ModuleFile;                             // omitted when empty
  std::string Scope;                                  // omitted when empty
  std::optional<DependencyRef> ShadedBy;              // omitted when absent
};

struct ModuleInfo {
  std::string ModuleFile;
  std::string ModuleDir;
  std::string ModuleName;                                  // omitted when empty
  std::string ModuleVersion;                               // omitted when empty
  std::optional<std::vector<DependencyRef>> Dependencies;  // null when absent
  std::map<std::string, Dependency> Components;
  // The JSON text of the components once PackComponents has run; written in place of
  // Components when not empty.
  std::string PackedComponents;
  std::string Strategy;
  // Why the module could not be resolved (its record then holds no dependencies); omitted when
  // empty.
  std::string Error;
  std::map<std::string, ModuleInfo> OtherViews;  // omitted when empty

  // Not written: what the module's resolution lost, for the run's summary. Its components
  // whose files are MISSING, and the dependencies that could not be collected.
  size_t MissingComponents = 0;
  size_t UncollectedDependencies = 0;
};

// What a run lost, counted over its modules.
struct RunTally {
  size_t ModuleFiles = 0;  // distinct module files
  size_t LeftOut = 0;      // modules that could not be resolved
  size_t Missing = 0;      // components whose files are MISSING
  size_t Uncollected = 0;  // dependencies that could not be collected
  bool Incomplete() const { return LeftOut > 0 || Missing > 0 || Uncollected > 0; }
  // "Summary: 1 modules left out, 2 components MISSING, 0 dependencies not collected".
  std::string SummaryLine() const;
};

struct InspectionOutput {
  std::string Dir;
  // Empty when the modules went to a sink as they were made.
  std::map<std::string, ModuleInfo> Modules;
  // Not written: what the run lost.
  RunTally Tally{};
};

// A component as the output file writes it, its texts borrowed from the records it is made of:
// a module's components are written from these without being copied into Dependency records.
struct DependencyRefView {
  std::string_view Id;
  std::string_view Description;
  // The reference's JSON text when it was made already (DependencyRefText), else empty.
  std::string_view Text;
};

// The JSON text of a reference: {"Id":...,"Description":...}.
std::string DependencyRefText(const DependencyRefView& ref);

struct OutputMavenCoordinatesView {
  std::string_view GroupId;
  std::string_view ArtifactId;
  std::string_view Version;
  std::string_view ArtifactType;
  std::string_view Classifier;
};

struct DependencyView {
  std::vector<DependencyRefView> IncludedBy;
  InclusionKind InclusionType = InclusionKind::kTransitive;
  std::optional<OutputMavenCoordinatesView> MavenCoordinates;
  DependencyKind DependencyType = DependencyKind::kMaven;
  SourceKind DependencySource = SourceKind::kExternal;
  std::string_view Name;
  std::string_view Version;
  Presence Present = Presence::kNotWritten;
  std::optional<std::span<const std::string>> Artifacts;  // null when absent
  std::string_view MetadataFile;
  std::string_view ModuleFile;
  std::string_view Scope;
  std::optional<DependencyRefView> ShadedBy;
};

// The view of a record (valid while the record is), and the record of a view.
DependencyView ViewOf(const Dependency& dependency);
Dependency RecordOf(const DependencyView& view);

// A module's components by key, in the file's order.
using ComponentViews = std::map<std::string_view, DependencyView>;

// The JSON text of the components, as PackedComponents holds it.
std::string PackedComponentsText(const ComponentViews& components);

// The whole output as one compact JSON line followed by a line feed.
std::string SerializeOutput(const InspectionOutput& output);

// The record of a module that could not be resolved: its file, directory, name and strategy, no
// dependencies, and the error's text (secrets in URLs masked).
ModuleInfo FailedModuleInfo(const std::string& module_file, const std::string& module_dir,
                            const std::string& strategy, const ::tw::Error& error);

// Where the modules of a run go, one at a time, as the strategies make them (the output file,
// or a table). A second module of the same file is another view of it.
class ModuleSink {
 public:
  virtual ~ModuleSink() = default;
  virtual void Add(ModuleInfo module) = 0;
};

// Keeps the modules in a table: a later module of a path goes into the first one's OtherViews
// under its strategy.
class ModuleTableSink : public ModuleSink {
 public:
  explicit ModuleTableSink(std::map<std::string, ModuleInfo>& modules) : modules_(modules) {}
  void Add(ModuleInfo module) override;

 private:
  std::map<std::string, ModuleInfo>& modules_;
};

// Counts the modules as they pass on to another sink.
class TallyingSink : public ModuleSink {
 public:
  explicit TallyingSink(ModuleSink& next) : next_(next) {}
  void Add(ModuleInfo module) override;
  const RunTally& Tally() const { return tally_; }

 private:
  ModuleSink& next_;
  RunTally tally_;
  std::set<std::string> files_;
};

// Writes the output file as the modules come: each module's JSON text goes to a spill file
// (unnamed, beside the output, else in the temporary directory) as soon as it is made, so a
// run never holds the text of all its modules; Finish puts the output file together from it in
// the file's order, through a temporary file renamed over the target (as
// SerializeOutputToFile writes, with the same error records). The output is byte for byte what
// SerializeOutputToFile writes for the same modules.
class OutputFileWriter : public ModuleSink {
 public:
  // Fails (with SerializeOutputToFile's open error record) when no spill file can be made.
  static Result<std::unique_ptr<OutputFileWriter>> Open(const Environment& env,
                                                        const std::string& path, std::string dir);
  ~OutputFileWriter() override;
  OutputFileWriter(const OutputFileWriter&) = delete;
  OutputFileWriter& operator=(const OutputFileWriter&) = delete;

  void Add(ModuleInfo module) override;
  Status Finish();

 private:
  OutputFileWriter(std::string path, std::string dir, int spill)
      : path_(std::move(path)), dir_(std::move(dir)), spill_(spill) {}
  struct Piece {
    std::string Strategy;
    uint64_t Offset = 0;
    uint64_t Size = 0;
  };
  std::string path_;
  std::string dir_;
  int spill_ = -1;
  uint64_t end_ = 0;
  Status failure_;
  // Module file -> its modules' texts in the spill, in the order they came.
  std::map<std::string, std::vector<Piece>> index_;
};

// Marks the temporary file the output is written to before it replaces the target:
// ".<name>" + this + "<pid>-<n>" in the target's directory.
inline constexpr char kOutputTempMarker[] = ".tw-tmp-";

// Writes another document of the run (an SBOM) the same way, with the same error records:
// `produce` appends its text to the string it is given and calls the drain it is given between
// pieces, which writes what was made once there is enough of it. `commit`, when given, is asked
// once the text is complete: false removes it and leaves the target as it was (no error).
using DocumentProducer =
    std::function<void(std::string& out, const std::function<void(std::string&)>& drain)>;
Status SerializeDocumentToFile(const std::string& path, const DocumentProducer& produce,
                               const std::function<bool()>& commit = nullptr);

}  // namespace tw::strategies
