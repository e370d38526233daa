#include "msbuild/project_properties.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "msbuild/condition.h"
#include "msbuild/file_pattern.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_token_list.h"

namespace tw::msbuild {
namespace {

constexpr char kSeparator = kFilepathSeparator;

// The directory with one separator after it (the root keeps its single one).
std::string WithTrailingSeparator(std::string_view dir) {
  std::string out(dir);
  if (out.empty() || out.back() != kSeparator) out += kSeparator;
  return out;
}

// The path without its root: a volume name ending in a colon (none on this platform), then one
// leading separator.
std::string WithoutRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && path[0] == kSeparator) path.remove_prefix(1);
  return std::string(path);
}

// The extension of the last path element, with its point; empty when it has none.
std::string Extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == kSeparator) break;
    if (c == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

std::string BaseWithoutExtension(std::string_view path) {
  std::string base = PathBase(path);
  std::string ext = Extension(base);
  return base.substr(0, base.size() - ext.size());
}

const char* const kThisFileKeys[] = {
    "msbuildthisfile",          "msbuildthisfiledirectory", "msbuildthisfiledirectorynoroot",
    "msbuildthisfileextension", "msbuildthisfilefullpath",  "msbuildthisfilename",
};

constexpr std::string_view kOp = "ParseProjectFileForProperties";

// The state of the walk over one file.
class PropertyWalk {
 public:
  PropertyWalk(const Environment& env, std::string abs_path, ProcessedFiles& processed,
               PropertyMap& properties)
      : env_(env),
        file_(abs_path),
        dir_(PathDir(abs_path)),
        processed_(processed),
        properties_(properties) {}

  void Start(const XmlToken& token) {
    const std::string& name = token.Local;
    if (name == "Project") {
      if (const std::string* sdk = token.Attribute("Sdk")) sdk_ = *sdk;
    } else if (name == "PropertyGroup") {
      group_condition_ = AttributeOrEmpty(token, "Condition");
      in_property_group_ = true;
    } else if (name == "ImportGroup") {
      group_condition_ = AttributeOrEmpty(token, "Condition");
    } else if (name == "Import") {
      import_project_ = ExpandProperties(AttributeOrEmpty(token, "Project"), properties_);
      import_condition_ = AttributeOrEmpty(token, "Condition");
    } else if (in_property_group_ && !in_property_) {
      in_property_ = true;
      property_name_ = name;
      property_condition_ = AttributeOrEmpty(token, "Condition");
      property_value_.clear();
    }
  }

  void Text(const XmlToken& token) {
    if (in_property_) property_value_ = token.Text;
  }

  void End(const XmlToken& token) {
    const std::string& name = token.Local;
    if (name == "ImportGroup") {
      group_condition_.clear();
    } else if (name == "PropertyGroup") {
      in_property_group_ = false;
      group_condition_.clear();
    } else if (in_property_ && name == property_name_) {
      in_property_ = false;
      EndProperty();
    } else if (name == "Import") {
      ProcessImport(
          kOp, import_project_, group_condition_, import_condition_, dir_, properties_,
          [this](const std::string& path) -> Status {
            TW_RETURN_IF_ERROR(ParseProjectFileForProperties(env_, path, processed_, properties_));
            return Ok();
          });
    }
  }

  const std::string& sdk() const { return sdk_; }

 private:
  static std::string AttributeOrEmpty(const XmlToken& token, std::string_view name) {
    const std::string* value = token.Attribute(name);
    return value != nullptr ? *value : std::string();
  }

  void EndProperty() {
    if (!ConditionHolds(group_condition_, properties_,
                        "ParseProjectFileForProperties: treating group condition as false: %s")) {
      return;
    }
    if (!ConditionHolds(
            property_condition_, properties_,
            "ParseProjectFileForProperties: treating property condition as false: %s")) {
      return;
    }
    Result<std::string> value = TryExpandProperties(property_value_, properties_);
    if (!value.ok() && IsValueTooLong(value.error())) {
      logging::Warnf("Property %s of \"%s\" keeps its text as written: %s", property_name_, file_,
                     value.error().Text());
    }
    properties_.Set(property_name_, value.ok() ? *value : property_value_);
  }

  const Environment& env_;
  std::string file_;
  std::string dir_;
  ProcessedFiles& processed_;
  PropertyMap& properties_;

  std::string sdk_;
  bool in_property_group_ = false;
  bool in_property_ = false;
  std::string property_name_;
  std::string property_condition_;
  std::string property_value_;
  std::string group_condition_;
  std::string import_project_;
  std::string import_condition_;
};

}  // namespace

Status SetMSBuildProperties(const Environment& env, std::string_view project_file,
                            std::string_view project_dir, std::string_view solution_file,
                            PropertyMap& properties) {
  TW_TRY_WRAP(std::string dir, env.Abs(std::string(project_dir)), "SetMSBuildProperties");
  properties.UseEnvironment(env);
  properties.Set("msbuildinteractive", "false");
  properties.Set("msbuildprojectdirectory", dir);
  properties.Set("msbuildprojectdirectorynoroot", WithoutRoot(dir));
  properties.Set("msbuildstartupdirectory", dir);
  properties.Set("projectdir", WithTrailingSeparator(dir));
  if (!project_file.empty()) {
    TW_TRY_WRAP(std::string file, env.Abs(std::string(project_file)), "SetMSBuildProperties");
    properties.Set("msbuildprojectextension", Extension(file));
    properties.Set("msbuildprojectfile", PathBase(file));
    properties.Set("msbuildprojectfullpath", file);
    properties.Set("msbuildprojectname", BaseWithoutExtension(file));
  }
  properties.Erase("solutiondir");
  if (!solution_file.empty()) {
    properties.Set("solutiondir", WithTrailingSeparator(PathDir(solution_file)));
  }
  return Ok();
}

ThisFileProperties::ThisFileProperties(ThisFileProperties&& other) noexcept
    : properties_(other.properties_), saved_(std::move(other.saved_)) {
  other.properties_ = nullptr;
}

ThisFileProperties::~ThisFileProperties() { Restore(); }

void ThisFileProperties::Restore() {
  if (properties_ == nullptr) return;
  for (const auto& [key, value] : saved_) {
    if (value.has_value()) {
      properties_->Set(key, *value);
    } else {
      properties_->Erase(key);
    }
  }
  properties_ = nullptr;
}

Result<ThisFileProperties> SetMSBuildThisFileProperties(const Environment& env,
                                                        std::string_view file,
                                                        PropertyMap& properties) {
  TW_TRY_WRAP(std::string abs, env.Abs(std::string(file)), "setMSBuildThisFileProperties");
  ThisFileProperties scope(&properties);
  for (const char* key : kThisFileKeys) {
    std::optional<std::string> value;
    if (properties.Has(key)) value = properties.Get(key);
    scope.saved_.emplace_back(key, std::move(value));
  }
  const std::string dir = WithTrailingSeparator(PathDir(abs));
  properties.Set("msbuildthisfile", PathBase(abs));
  properties.Set("msbuildthisfiledirectory", dir);
  properties.Set("msbuildthisfiledirectorynoroot", WithoutRoot(dir));
  properties.Set("msbuildthisfileextension", Extension(abs));
  properties.Set("msbuildthisfilefullpath", abs);
  properties.Set("msbuildthisfilename", BaseWithoutExtension(abs));
  return scope;
}

Result<std::string> ParseProjectFileForProperties(const Environment& env,
                                                  std::string_view project_file,
                                                  ProcessedFiles& processed,
                                                  PropertyMap& properties) {
  auto abs = env.Abs(std::string(project_file));
  if (!abs.ok()) {
    return Error::Wrap(abs.error(),
                       Sprintf("ParseProjectFileForProperties: unable to determine absolute path "
                               "of project file '%s'",
                               project_file));
  }
  const std::string& path = *abs;
  if (processed.count(path) != 0) {
    logging::Debugf("ParseProjectFileForProperties: already processed project file '%s'", path);
    return std::string();
  }
  processed.insert(path);

  auto decoder = NewXmlFileDecoder(path);
  if (!decoder.ok()) {
    return Error::Wrap(
        decoder.error(),
        Sprintf("ParseProjectFileForProperties: error reading project file '%s'", path));
  }
  auto this_file = SetMSBuildThisFileProperties(env, path, properties);
  if (!this_file.ok()) {
    return Error::Wrap(this_file.error(),
                       Sprintf("ParseProjectFileForProperties: error setting file-specific "
                               "properties for project file '%s'",
                               path));
  }
  // The file's own values hold until this call returns, whichever way it does.
  ThisFileProperties restore = std::move(*this_file);
  logging::Debugln("projectFilename =", path);

  XmlTokenList xml = ReadXmlTokens(decoder->text());
  PropertyWalk walk(env, path, processed, properties);
  for (const XmlToken& token : xml.Tokens) {
    switch (token.Kind) {
      case XmlToken::Kind::kStartElement:
        walk.Start(token);
        break;
      case XmlToken::Kind::kCharData:
        walk.Text(token);
        break;
      case XmlToken::Kind::kEndElement:
        walk.End(token);
        break;
    }
  }
  if (!xml.Outcome.ok()) {
    return Error::Wrap(
        xml.Outcome.error(),
        Sprintf("ParseProjectFileForProperties: error parsing project file '%s'", path));
  }
  return walk.sdk();
}

Result<std::string> GetPathOfFileAbove(std::string_view file_name, std::string_view directory) {
  if (directory.empty()) return std::string();
  std::string dir(directory);
  while (true) {
    std::string candidate =
        dir == "/" ? "/" + std::string(file_name) : dir + "/" + std::string(file_name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) return candidate;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return Errorf("stat %s: %s", candidate, ErrnoText(errno));
    }
    std::string parent = PathDir(dir);
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return std::string();
}

bool ConditionHolds(std::string_view condition, const PropertyMap& properties,
                    std::string_view failure_format) {
  if (condition.empty()) return true;
  auto holds = EvaluateCondition(condition, properties);
  if (!holds.ok()) {
    logging::Debugf(failure_format, holds.error().Text());
    return false;
  }
  return *holds;
}

std::string ResolveProjectPath(std::string_view path, std::string_view dir) {
  std::string converted = FromAnySlash(path);
  if (!converted.empty() && converted[0] == kSeparator) return CleanPath(converted);
  return CleanPath(std::string(dir) + kSeparator + converted);
}

std::vector<std::string> ImportPaths(std::string_view project_text,
                                     std::string_view importing_dir) {
  std::string path = ResolveProjectPath(project_text, importing_dir);
  if (HasFilePatternMeta(path)) {
    auto matches = GlobFilePattern(path);
    if (matches.ok() && !matches->empty()) return std::move(*matches);
  }
  return {path};
}

void ProcessImport(std::string_view op, std::string_view project_text,
                   std::string_view group_condition, std::string_view import_condition,
                   std::string_view importing_dir, const PropertyMap& properties,
                   const std::function<Status(const std::string& path)>& read) {
  const std::string prefix(op);
  if (project_text.empty()) {
    logging::Warn(prefix + ": invalid Import in project file: missing Project");
    return;
  }
  if (!ConditionHolds(group_condition, properties,
                      prefix + ": treating group condition as false: %s")) {
    return;
  }
  if (!ConditionHolds(import_condition, properties,
                      prefix + ": treating import condition as false: %s")) {
    return;
  }
  logging::Debugln("Begin Import", project_text);
  for (const std::string& path : ImportPaths(project_text, importing_dir)) {
    Status status = read(path);
    if (!status.ok()) {
      logging::Warnf(prefix + ": ignoring Import %s: %s", path, status.error().Text());
    }
  }
  logging::Debugln("End Import", project_text);
}

}  // namespace tw::msbuild
