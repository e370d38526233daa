// The records of the output file and their JSON form.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::strategies {

inline constexpr const char* kInclusionDirect = "DIRECT";
inline constexpr const char* kInclusionTransitive = "TRANSITIVE";
inline constexpr const char* kDependencyTypeMaven = "MAVEN";
inline constexpr const char* kDependencyTypeNuget = "NUGET";
inline constexpr const char* kDependencySourceModule = "MODULE";
inline constexpr const char* kDependencySourceExternal = "EXTERNAL";
inline constexpr const char* kStatusPresent = "PRESENT";
inline constexpr const char* kStatusMissing = "MISSING";
inline constexpr const char* kStatusUnknown = "UNKNOWN";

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
  std::string InclusionType;
  std::optional<OutputMavenCoordinates> MavenCoordinates;  // omitted when absent
  std::string DependencyType;
  std::string DependencySource;
  std::string Name;
  std::string Version;
  std::string Present;                                // omitted when empty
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
  std::map<std::string, ModuleInfo> OtherViews;  // omitted when empty
};

struct InspectionOutput {
  std::string Dir;
  std::map<std::string, ModuleInfo> Modules;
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
  std::string_view InclusionType;
  std::optional<OutputMavenCoordinatesView> MavenCoordinates;
  std::string_view DependencyType;
  std::string_view DependencySource;
  std::string_view Name;
  std::string_view Version;
  std::string_view Present;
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

// Turns the module's components into their JSON text (PackedComponents) and lets the records go:
// a run keeps every module until the output file is written, and the text is the smaller form.
void PackComponents(ModuleInfo& module);

// The whole output as one compact JSON line followed by a line feed.
std::string SerializeOutput(const InspectionOutput& output);

// Marks the temporary file the output is written to before it replaces the target:
// ".<name>" + this + "<pid>-<n>" in the target's directory.
inline constexpr char kOutputTempMarker[] = ".tw-tmp-";

// Writes the output file: to a temporary file in the same directory, renamed over the target
// once complete. On any failure the previous file is untouched and the temporary one removed.
// A target that is neither a regular file nor absent (a device, a pipe) is written directly.
Status SerializeOutputToFile(const InspectionOutput& output, const std::string& path);

// Writes another document of the run (an SBOM) the same way, with the same error records.
Status SerializeTextToFile(std::string_view text, const std::string& path);

}  // namespace tw::strategies
