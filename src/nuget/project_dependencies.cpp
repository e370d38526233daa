#include "nuget/project_dependencies.h"

#include <sys/stat.h>

#include <cerrno>

#include "msbuild/condition.h"
#include "nuget/frameworks.h"
#include "nuget/package_source.h"
#include "nuget/project_dependencies_internal.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_token_list.h"

namespace tw::nuget {
namespace {

using msbuild::ConditionHolds;
using msbuild::ExpandProperties;
using msbuild::PropertyMap;

constexpr std::string_view kPackagesConfigStyle = "packages.config";
constexpr std::string_view kPackageReferenceStyle = "PackageReference";

bool IsAbsent(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string AttributeOrEmpty(const XmlToken& token, std::string_view name) {
  const std::string* value = token.Attribute(name);
  return value != nullptr ? *value : std::string();
}

// The walk over one project file.
class DependencyWalk {
 public:
  DependencyWalk(const Environment& env, const std::string& abs_path,
                 const DependencyPassOptions& options, DependencyPassState& state,
                 PropertyMap& properties, std::vector<NugetDependency>& out)
      : env_(env),
        dir_(PathDir(abs_path)),
        options_(options),
        state_(state),
        properties_(properties),
        out_(out) {
    central_ = AsciiLower(properties.Get("managepackageversionscentrally")) == "true";
    overrides_ = AsciiLower(properties.Get("enablepackageversionoverride")) != "false";
    auto framework = NewFramework(properties.Get("targetframework"));
    restore_style_ = framework.ok() && *framework != nullptr ? DefaultRestoreStyle(*framework)
                                                             : std::string(kPackageReferenceStyle);
  }

  void Start(const XmlToken& token) {
    const std::string& name = token.Local;
    if (name == "ItemGroup" || name == "ImportGroup") {
      group_condition_ = AttributeOrEmpty(token, "Condition");
    } else if (name == "Import") {
      import_project_ = ExpandProperties(AttributeOrEmpty(token, "Project"), properties_);
      import_condition_ = AttributeOrEmpty(token, "Condition");
    } else if (name == "PackageReference" || name == "ProjectReference" ||
               name == "FrameworkReference") {
      StartReference(token);
    } else if (name == "PackageVersion") {
      ClearReference();
      if (const std::string* v = token.Attribute("Include")) {
        ref_name_ = ExpandProperties(*v, properties_);
      }
      if (const std::string* v = token.Attribute("Version")) {
        ref_version_ = ExpandProperties(*v, properties_);
      }
      if (const std::string* v = token.Attribute("Condition")) ref_condition_ = *v;
      in_reference_ = true;
      in_package_version_ = true;
    } else if (name == "Version" && in_reference_) {
      in_version_ = true;
    } else if (name == "VersionOverride" && in_reference_) {
      in_version_override_ = true;
    } else if (name == "RestoreProjectStyle") {
      in_restore_style_ = true;
    }
  }

  void Text(const XmlToken& token) {
    if (in_version_ && ref_version_.empty()) {
      std::string text = ExpandProperties(token.Text, properties_);
      if (in_package_version_ || !central_) {
        ref_version_ = std::move(text);
      } else if (!text.empty()) {
        WarnVersionIgnored();
      }
    } else if (in_version_override_ && ref_version_.empty()) {
      std::string text = ExpandProperties(token.Text, properties_);
      if (central_) {
        if (overrides_) ref_version_ = std::move(text);
      } else if (!text.empty()) {
        WarnVersionOverrideIgnored();
      }
    } else if (in_restore_style_) {
      if (ExpandProperties(token.Text, properties_) == kPackageReferenceStyle) {
        restore_style_ = kPackageReferenceStyle;
      }
    }
  }

  Status End(const XmlToken& token) {
    const std::string& name = token.Local;
    if (name == "Version") {
      in_version_ = false;
    } else if (name == "VersionOverride") {
      in_version_override_ = false;
    } else if (name == "RestoreProjectStyle") {
      in_restore_style_ = false;
    } else if (name == "ItemGroup" || name == "ImportGroup") {
      group_condition_.clear();
    } else if (name == "Import") {
      msbuild::ProcessImport("ParseProjectFileForDependencies", import_project_, group_condition_,
                             import_condition_, dir_, properties_,
                             [this](const std::string& path) -> Status { return ReadInto(path); });
    } else if (name == "PackageVersion") {
      EndPackageVersion();
    } else if (name == "PackageReference" || name == "ProjectReference" ||
               name == "FrameworkReference") {
      return EndReference(name);
    }
    return Ok();
  }

  const std::string& restore_style() const { return restore_style_; }

 private:
  void ClearReference() {
    ref_name_.clear();
    ref_version_.clear();
    ref_condition_.clear();
  }

  static void WarnVersionIgnored() {
    logging::Warn(
        "ParseProjectFileForDependencies: Ignoring PackageReference Version because "
        "ManagePackageVersionsCentrally is true");
  }

  static void WarnVersionOverrideIgnored() {
    logging::Warn(
        "ParseProjectFileForDependencies: Ignoring PackageReference VersionOverride because "
        "ManagePackageVersionsCentrally is not true");
  }

  void StartReference(const XmlToken& token) {
    ClearReference();
    for (const XmlAttribute& attribute : token.Attributes) {
      if (attribute.Local == "Include") {
        ref_name_ = ExpandProperties(attribute.Value, properties_);
      } else if (attribute.Local == "Condition") {
        ref_condition_ = attribute.Value;
      } else if (attribute.Local == "Version") {
        std::string version = ExpandProperties(attribute.Value, properties_);
        if (!central_) {
          ref_version_ = std::move(version);
        } else if (!version.empty()) {
          WarnVersionIgnored();
        }
      } else if (attribute.Local == "VersionOverride") {
        std::string version = ExpandProperties(attribute.Value, properties_);
        if (central_) {
          if (overrides_) ref_version_ = std::move(version);
        } else if (!version.empty()) {
          WarnVersionOverrideIgnored();
        }
      }
    }
    in_reference_ = true;
  }

  void EndPackageVersion() {
    in_package_version_ = false;
    // A PackageVersion is a reference of its own; what follows it is outside.
    in_reference_ = false;
    if (ref_name_.empty()) {
      logging::Warn("ParseProjectFileForDependencies: invalid PackageVersion: missing Include");
      return;
    }
    if (!ConditionHolds(group_condition_, properties_,
                        "ParseProjectFileForDependencies: treating group condition as false: %s") ||
        !ConditionHolds(
            ref_condition_, properties_,
            "ParseProjectFileForDependencies: treating package version condition as false: %s")) {
      return;
    }
    std::string& version = state_.DefaultVersions[AsciiLower(ref_name_)];
    if (version.empty()) version = ref_version_;
  }

  Status EndReference(const std::string& element) {
    if (element == "PackageReference") restore_style_ = kPackageReferenceStyle;
    in_reference_ = false;
    if (ref_name_.empty()) {
      logging::Warnf("ParseProjectFileForDependencies: invalid %s in project file: missing Include",
                     element);
      return Ok();
    }
    if (!ConditionHolds(group_condition_, properties_,
                        "ParseProjectFileForDependencies: treating group condition as false: %s") ||
        !ConditionHolds(
            ref_condition_, properties_,
            "ParseProjectFileForDependencies: treating reference condition as false: %s")) {
      return Ok();
    }
    if (element != "ProjectReference") {
      if (options_.ProjectRefsOnly) return Ok();
      auto dep = NewNugetDependency(ref_name_, ref_version_, {});
      if (!dep.ok()) {
        logging::Warnf("ParseProjectFileForDependencies: invalid %s in project file: %s", element,
                       dep.error().Text());
        return Ok();
      }
      out_.push_back(std::move(*dep));
      return Ok();
    }
    logging::Debugln("Begin ProjectReference", ref_name_);
    const std::string name = ref_name_;
    const std::string path = msbuild::ResolveProjectPath(name, dir_);
    auto dep = NewNugetProjectRefDependency(path, PathDir(path), options_.RootProjectDir,
                                            options_.ReferenceAssembliesDir, {});
    if (!dep.ok()) {
      return Error::Wrap(dep.error(),
                         "ParseProjectFileForDependencies: error creating new project ref "
                         "dependency");
    }
    out_.push_back(std::move(*dep));
    if (!options_.ProjectRefsOnly) {
      Status read = ReadInto(path);
      if (!read.ok()) {
        logging::Warnf("ParseProjectFileForDependencies: ignoring ProjectReference %s: %s", path,
                       read.error().Text());
      }
    }
    logging::Debugln("End ProjectReference", name);
    return Ok();
  }

  // Reads another file of the pass; what it yields is appended even when it breaks off.
  Status ReadInto(const std::string& path);

  const Environment& env_;
  std::string dir_;
  const DependencyPassOptions& options_;
  DependencyPassState& state_;
  PropertyMap& properties_;
  std::vector<NugetDependency>& out_;

  bool central_ = false;
  bool overrides_ = true;
  std::string restore_style_;
  std::string group_condition_;
  std::string import_project_;
  std::string import_condition_;
  std::string ref_name_;
  std::string ref_version_;
  std::string ref_condition_;
  bool in_reference_ = false;
  bool in_version_ = false;
  bool in_version_override_ = false;
  bool in_package_version_ = false;
  bool in_restore_style_ = false;
};

// The walk over one file, appending to `out`; returns the file's own reading error or a failed
// project reference.
Status ParseInto(const Environment& env, std::string_view project_file,
                 const DependencyPassOptions& options, DependencyPassState& state,
                 PropertyMap& properties, std::vector<NugetDependency>& out) {
  auto abs = env.Abs(std::string(project_file));
  if (!abs.ok()) {
    return Error::Wrap(abs.error(), Sprintf("ParseProjectFileForDependencies: unable to determine "
                                            "absolute path of project file '%s'",
                                            project_file));
  }
  const std::string& path = *abs;
  if (state.Processed.count(path) != 0) {
    logging::Debugf("ParseProjectFileForDependencies: already processed project file '%s'", path);
    return Ok();
  }
  state.Processed.insert(path);

  auto decoder = NewXmlFileDecoder(path);
  if (!decoder.ok()) {
    return Error::Wrap(
        decoder.error(),
        Sprintf("ParseProjectFileForDependencies: error reading project file '%s'", path));
  }
  auto this_file = msbuild::SetMSBuildThisFileProperties(env, path, properties);
  if (!this_file.ok()) {
    return Error::Wrap(this_file.error(),
                       Sprintf("ParseProjectFileForDependencies: error setting file-specific "
                               "properties for project file '%s'",
                               path));
  }
  msbuild::ThisFileProperties restore = std::move(*this_file);

  DependencyWalk walk(env, path, options, state, properties, out);
  logging::Debugln("projectFilename =", path);
  XmlTokenList xml = ReadXmlTokens(decoder->text());
  for (const XmlToken& token : xml.Tokens) {
    switch (token.Kind) {
      case XmlToken::Kind::kStartElement:
        walk.Start(token);
        break;
      case XmlToken::Kind::kCharData:
        walk.Text(token);
        break;
      case XmlToken::Kind::kEndElement:
        TW_RETURN_IF_ERROR(walk.End(token));
        break;
    }
  }
  if (!xml.Outcome.ok()) {
    return Error::Wrap(
        xml.Outcome.error(),
        Sprintf("ParseProjectFileForDependencies: error parsing project file '%s'", path));
  }
  if (walk.restore_style() == kPackagesConfigStyle && !options.ProjectRefsOnly) {
    auto entries = ParsePackagesConfigFileForDependencies(PathDir(path) + "/packages.config");
    if (!entries.ok()) {
      // A project without packages.config is the normal case.
      if (IsNotFound(entries.error())) return Ok();
      return Error::Wrap(entries.error(), "ParseProjectFileForDependencies");
    }
    for (NugetDependency& dep : *entries) out.push_back(std::move(dep));
  }
  return Ok();
}

Status DependencyWalk::ReadInto(const std::string& path) {
  return ParseInto(env_, path, options_, state_, properties_, out_);
}

}  // namespace

Result<std::vector<NugetDependency>> ParseProjectFileForDependencies(
    const Environment& env, std::string_view project_file, const DependencyPassOptions& options,
    DependencyPassState& state, msbuild::PropertyMap& properties) {
  std::vector<NugetDependency> out;
  TW_RETURN_IF_ERROR(ParseInto(env, project_file, options, state, properties, out));
  return out;
}

Result<std::vector<NugetDependency>> ParsePackagesConfigFileForDependencies(
    std::string_view file_name) {
  const std::string path(file_name);
  auto decoder = NewXmlFileDecoder(path);
  if (!decoder.ok()) {
    Error cause = decoder.error();
    if (IsAbsent(path)) cause = FileError("open", path, ENOENT);
    return Error::Wrap(
        cause,
        Sprintf("parsePackagesConfigFileForDependencies: error reading packages.config file '%s'",
                path));
  }
  logging::Debugln("packagesConfigFilename =", path);

  std::vector<NugetDependency> out;
  std::string id, version;
  bool in_package = false, in_id = false, in_version = false;
  XmlTokenList xml = ReadXmlTokens(decoder->text());
  for (const XmlToken& token : xml.Tokens) {
    const std::string& name = token.Local;
    switch (token.Kind) {
      case XmlToken::Kind::kStartElement:
        if (name == "package") {
          id = AttributeOrEmpty(token, "id");
          version = AttributeOrEmpty(token, "version");
          in_package = true;
        } else if (in_package && name == "id") {
          in_id = true;
        } else if (in_package && name == "version") {
          in_version = true;
        }
        break;
      case XmlToken::Kind::kCharData:
        if (in_id && id.empty()) {
          id = token.Text;
        } else if (in_version && version.empty()) {
          version = token.Text;
        }
        break;
      case XmlToken::Kind::kEndElement:
        if (name == "id") {
          in_id = false;
        } else if (name == "version") {
          in_version = false;
        } else if (name == "package") {
          in_package = false;
          if (id.empty()) {
            logging::Warn(
                "parsePackagesConfigFileForDependencies: invalid package in packages.config "
                "file: missing id");
          } else if (version.empty()) {
            logging::Warn(
                "parsePackagesConfigFileForDependencies: invalid package in packages.config "
                "file: missing version");
          } else {
            auto dep = NewNugetDependency(id, "[" + version + "]", {});
            if (!dep.ok()) {
              logging::Warnf(
                  "parsePackagesConfigFileForDependencies: invalid package in packages.config "
                  "file: %s",
                  dep.error().Text());
            } else {
              out.push_back(std::move(*dep));
            }
          }
        }
        break;
    }
  }
  if (!xml.Outcome.ok()) {
    return Error::Wrap(xml.Outcome.error(), Sprintf("parsePackagesConfigFileForDependencies: error "
                                                    "parsing packages.config file '%s'",
                                                    path));
  }
  return out;
}

std::pair<std::string, std::vector<std::string>> GetTargetFrameworkNames(
    std::string_view sdk, const msbuild::PropertyMap& properties) {
  std::string single = properties.Get("targetframework");
  std::vector<std::string> list;
  if (properties.Has("targetframeworks")) {
    const std::string all = properties.Get("targetframeworks");
    size_t start = 0;
    while (true) {
      size_t semi = all.find(';', start);
      list.push_back(
          all.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  if (single.empty() && sdk.empty()) {
    std::string version = properties.Get("targetframeworkversion");
    if (!version.empty()) {
      auto [name, recognised] = DotnetFrameworkName(version);
      single = recognised ? name : version;
    }
  }
  return {single, list};
}

}  // namespace tw::nuget
