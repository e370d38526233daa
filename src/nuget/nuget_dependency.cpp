#include "nuget/nuget_dependency.h"

#include <re2/re2.h>

#include <set>

#include "nuget/frameworks.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {

const RE2& ReferenceAssembliesTfm() {
  static const auto* re = new RE2("^net[0-9]{2,3}$");
  return *re;
}

const RE2& ReferenceAssembliesPackage() {
  static const auto* re =
      new RE2(R"(^microsoft\.netframework\.referenceassemblies\.net[0-9]{2,3}$)");
  return *re;
}

}  // namespace

std::string NugetDependency::UniqueID() const {
  if (IsProjectRef) return ProjectFileUniqueID(ProjectFilename);
  const std::string& version = ActualVersion.empty() ? Version : ActualVersion;
  return StringToUniqueID(Sprintf("package\n%s\n%s", AsciiLower(Name), AsciiLower(version)));
}

void NugetDependency::AddParent(std::string id) { IncludedBy.push_back(std::move(id)); }

bool NugetDependency::IsFrameworkDep() const { return IsFrameworkDepName(Name); }

AssemblyFilter NugetDependency::AssemblyFilterFunc(std::string_view target_framework) const {
  if (RE2::FullMatch(target_framework, ReferenceAssembliesTfm()) &&
      RE2::FullMatch(Name, ReferenceAssembliesPackage())) {
    std::set<std::string, std::less<>> accepted = {"mscorlib.dll", "System.dll", "System.Data.dll",
                                                   "System.Drawing.dll", "System.Xml.dll"};
    // net45 gives 450, net451 451, net40 400, net35 350.
    const std::string digits = (std::string(target_framework) + "00").substr(3, 3);
    const int n = std::stoi(digits);
    if (n > 349) {
      accepted.insert(
          {"System.Core.dll", "System.Runtime.Serialization.dll", "System.Xml.Linq.dll"});
    }
    if (n > 399) accepted.insert("System.Numerics.dll");
    if (n > 449) accepted.insert("System.IO.Compression.FileSystem.dll");
    return [accepted = std::move(accepted)](std::string_view dir, std::string_view file_name) {
      return accepted.count(file_name) != 0 || PathBase(dir) == "Facades";
    };
  }
  return [](std::string_view, std::string_view file_name) { return PathExt(file_name) == ".dll"; };
}

Result<NugetDependency> NewNugetDependency(std::string_view name, std::string_view version_range,
                                           std::vector<std::string> parents) {
  NugetDependency dep;
  dep.Name = std::string(name);
  dep.Version = std::string(version_range);
  if (!version_range.empty()) {
    TW_TRY(PkgVersionRangePtr range, NewVersionRange(version_range));
    dep.VersionRanges.push_back(std::move(range));
  }
  dep.IncludedBy = std::move(parents);
  return dep;
}

Result<NugetDependency> NewNugetProjectRefDependency(std::string_view project_file,
                                                     std::string_view project_dir,
                                                     std::string_view root_project_dir,
                                                     std::string_view reference_assemblies_dir,
                                                     std::vector<std::string> parents) {
  TW_TRY_WRAP(
      std::string assembly,
      ProjectRefAssemblyFor(project_file, project_dir, root_project_dir, reference_assemblies_dir),
      "newNugetProjectRefDependency: error getting project reference assembly filename");
  NugetDependency dep;
  dep.Name = std::string(project_file);
  dep.ProjectFilename = std::string(project_file);
  dep.Filenames = {std::move(assembly)};
  dep.IncludedBy = std::move(parents);
  dep.IsProjectRef = true;
  return dep;
}

Result<std::string> ProjectRefAssemblyFor(std::string_view project_file,
                                          std::string_view project_dir,
                                          std::string_view root_project_dir,
                                          std::string_view reference_assemblies_dir) {
  TW_TRY_WRAP(std::string relative, RelativePath(root_project_dir, project_dir),
              "projectRefAssemblyFor: error getting relative project dir path");
  std::string base = PathBase(project_file);
  std::string name = base.substr(0, base.size() - PathExt(base).size());
  return JoinPath(reference_assemblies_dir, relative, Sprintf("%s.dll", name));
}

std::string ProjectFileUniqueID(std::string_view project_file) {
  return StringToUniqueID(Sprintf("project\n%s", project_file));
}

Result<std::string> RelativePath(std::string_view base_path, std::string_view target_path) {
  std::string base = CleanPath(base_path);
  std::string target = CleanPath(target_path);
  if (target == base) return std::string(".");
  if (base == ".") base.clear();
  if (target == ".") target.clear();
  const bool base_rooted = !base.empty() && base[0] == '/';
  const bool target_rooted = !target.empty() && target[0] == '/';
  auto cannot = [&]() {
    return Errorf("Rel: can't make %s relative to %s", target_path, base_path);
  };
  if (base_rooted != target_rooted) return cannot();
  // Find the first element where the two differ.
  size_t bl = base.size(), tl = target.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  while (true) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && target[ti] != '/') ++ti;
    if (std::string_view(target).substr(t0, ti - t0) !=
        std::string_view(base).substr(b0, bi - b0)) {
      break;
    }
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
    if (b0 >= bl && t0 >= tl) break;
  }
  if (std::string_view(base).substr(b0, bi - b0) == "..") return cannot();
  if (b0 != bl) {
    // Elements of the base are left: go up before going down.
    size_t seps = 0;
    for (size_t i = b0; i < bl; ++i) seps += base[i] == '/' ? 1 : 0;
    std::string out = "..";
    for (size_t i = 0; i < seps; ++i) out += "/..";
    if (t0 != tl) {
      out += '/';
      out += target.substr(t0);
    }
    return out;
  }
  return target.substr(t0);
}

}  // namespace tw::nuget
