#include "maven/properties.h"

#include <re2/re2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "maven/pom_xml.h"
#include "maven/properties_internal.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::maven {
namespace {

const RE2& PropertiesRegexp() {
  static const RE2* re = new RE2(R"(\$\{(.*?)\})");
  return *re;
}

// Replaces every occurrence of `from`; false (and `s` unchanged) when the result would pass
// `max_size` bytes.
bool ReplaceAll(std::string* s, const std::string& from, const std::string& to, size_t max_size) {
  // An empty pattern would match at every position without advancing, and the loop would not end.
  if (from.empty()) return true;
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t found = s->find(from, pos);
    if (found == std::string::npos) break;
    if (out.size() + (found - pos) + to.size() > max_size) return false;
    out.append(*s, pos, found - pos);
    out += to;
    pos = found + from.size();
  }
  // The tail counts against the limit too. The string is assigned only after this check, which
  // keeps it unchanged on failure.
  if (out.size() + (s->size() - pos) > max_size) return false;
  out.append(*s, pos, std::string::npos);
  *s = std::move(out);
  return true;
}

Error PropertyTooLong(const std::string& name) {
  return Errorf("the value of property %q expands to more than %d bytes", name,
                kMaxPropertyValueSize);
}

// "user.home", "user.dir" and the two separators, shared by both computed maps.
void AddCommonCalcProperties(const Environment& env, PropertyMap* m) {
  (*m)["file.separator"] = "/";
  (*m)["path.separator"] = ":";
  // When a directory can't be determined its property stays absent, not empty, so a reference to
  // it isn't replaced by nothing.
  auto home = GetUserHome(env);
  if (home.ok()) {
    (*m)["user.home"] = *home;
  } else {
    logging::Debug("Couldn't retrieve user home dir for ${user.home} property");
  }
  auto wd = env.Abs(".");
  if (wd.ok()) {
    (*m)["user.dir"] = *wd;
  } else {
    logging::Debug("Couldn't retrieve current working dir for ${user.dir} property");
  }
}

std::string HexUpper(uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Digits come out lowest first and are put in front. Testing at the end makes zero give "0".
  do {
    out.insert(out.begin(), kHex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

bool IsXmlChar(uint32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

}  // namespace

std::optional<std::string> Resolver::Resolve(const std::string& name) {
  std::set<std::string> in_progress;
  return ResolveNested(name, in_progress);
}

std::optional<std::string> Resolver::ResolveNested(const std::string& name,
                                                   std::set<std::string>& in_progress) {
  auto done = ResolvedProperties.find(name);
  if (done != ResolvedProperties.end()) return done->second;
  if (in_progress.count(name) > 0) {
    logging::Debugf("A cyclic reference was found for prop \"%s\"\n ", name);
    return std::nullopt;
  }
  in_progress.insert(name);
  std::string raw;
  auto computed = Computed.find(name);
  auto own = Properties.find(name);
  if (computed != Computed.end()) {
    raw = computed->second;
  } else if (own != Properties.end()) {
    raw = own->second;
  } else {
    std::optional<std::string> env =
        EnvPropertiesProvider ? EnvPropertiesProvider(name) : std::nullopt;
    if (!env) return std::nullopt;
    raw = *env;
  }
  std::string value = ResolveReferencedProps(raw, in_progress);
  if (value.size() > kMaxPropertyValueSize) {
    if (Failure.ok()) Failure = PropertyTooLong(name);
    return std::nullopt;
  }
  if (ResolvedBytes + value.size() > kMaxDocumentSize) {
    if (Failure.ok()) {
      Failure = Errorf("the property values expand to more than %d bytes in all", kMaxDocumentSize);
    }
    return std::nullopt;
  }
  ResolvedBytes += value.size();
  ResolvedProperties[name] = value;
  if (AddedNames != nullptr) AddedNames->push_back(name);
  return value;
}

std::string Resolver::ResolveReferencedProps(const std::string& value,
                                             std::set<std::string>& in_progress) {
  // The matches are those of the value as it was given; each is then replaced everywhere in
  // the value as it stands.
  std::vector<std::pair<std::string, std::string>> matches;
  re2::StringPiece input(value);
  re2::StringPiece name;
  while (RE2::FindAndConsume(&input, PropertiesRegexp(), &name)) {
    // FindAndConsume leaves `input` after the match; recover the match text from the name.
    matches.emplace_back("${" + std::string(name) + "}", std::string(name));
  }
  std::string current = value;
  for (const auto& [text, ref] : matches) {
    std::optional<std::string> resolved = ResolveNested(ref, in_progress);
    // One byte past the bound is enough for the caller to see the value is too long.
    if (resolved && !ReplaceAll(&current, text, *resolved, kMaxPropertyValueSize)) {
      current.resize(kMaxPropertyValueSize + 1);
      break;
    }
  }
  return current;
}

Resolver ResolverProvider::NewResolver(PropertyMap explicit_map,
                                       const PropertyMap& override_properties) const {
  Resolver r;
  r.Properties = std::move(explicit_map);
  const PropertyMap& explicit_properties = r.Properties;
  if (Parent().empty() && UserJvmProps.empty()) {
    // A first reading: the override map, copied whole, with the computed Java properties the
    // file does not name where the override map names nothing.
    r.ResolvedProperties = override_properties;
  } else {
    // The parent's properties (the larger map) are copied whole, then the file's own names
    // taken out; the user's and the override properties are set over them.
    r.ResolvedProperties = Parent();
    for (const auto& [k, v] : explicit_properties) r.ResolvedProperties.erase(k);
    for (const auto& [k, v] : UserJvmProps) r.ResolvedProperties[k] = v;
    for (const auto& [k, v] : override_properties) r.ResolvedProperties[k] = v;
  }
  // The computed Java properties fill in what the file and the maps above leave unnamed.
  for (const auto& [k, v] : JvmProps) {
    if (explicit_properties.count(k) == 0) r.ResolvedProperties.try_emplace(k, v);
  }
  // A computed value that names properties (a project version written ${revision}) is not
  // final yet: it is resolved here through the file's, the parent's and the user's properties,
  // as Maven interpolates the model's own fields, so that ${project.version} gives 1.2.3 and
  // not the text ${revision}. One that does not resolve stays as written.
  for (const auto& [k, v] : override_properties) {
    if (v.find("${") == std::string::npos) continue;
    r.ResolvedProperties.erase(k);
    r.Computed.emplace(k, v);
  }
  for (const auto& [k, v] : r.ResolvedProperties) r.ResolvedBytes += v.size();
  if (EnvPropertiesProvider) {
    r.EnvPropertiesProvider = EnvPropertiesProvider;
  } else {
    r.EnvPropertiesProvider = [](const std::string&) { return std::optional<std::string>(); };
  }
  for (const auto& [k, v] : r.Computed) {
    if (!r.Resolve(k)) r.ResolvedProperties.emplace(k, v);
  }
  r.Computed.clear();
  return r;
}

ResolverProvider NewResolverProvider(const Environment& env, const PropertyMap& user_properties) {
  ResolverProvider p;
  p.UserJvmProps = user_properties;
  p.JvmProps = GetJavaCalcProperties(env);
  p.EnvPropertiesProvider = EnvProperties(env);
  return p;
}

namespace {

// XML character data for a text: quotes, "&", "<", ">", tab, line feed and carriage return
// as references, characters not allowed in XML (and invalid UTF-8) as U+FFFD, and every other
// non-ASCII character as a numeric reference, so that the text decodes back unchanged in a
// document of any encoding.
std::string EscapeXmlText(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    uint32_t r = c;
    size_t n = 1;
    if (c >= 0x80) {
      // The lead byte gives the sequence length, and 0 marks a stray continuation byte. For C3 A9
      // the length is 2, the lead contributes 3, and (3 << 6) | 0x29 gives E9, written as
      // "&#xE9;".
      n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      bool ok = n > 0 && i + n <= s.size();
      if (ok) {
        r = c & (0x7F >> n);
        for (size_t k = 1; k < n && ok; ++k) {
          unsigned char cc = s[i + k];
          ok = (cc & 0xC0) == 0x80;
          r = (r << 6) | (cc & 0x3F);
        }
      }
      // Overlong forms, surrogates and values past U+10FFFF are not characters either.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (!ok || r < kMin[n] || (r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) {
        // Skipping a single byte lets decoding pick up again at the next one: C3 followed by "A"
        // gives the replacement character and then "A".
        out += "&#xFFFD;";
        i += 1;
        continue;
      }
    }
    switch (r) {
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Whitespace controls are written as references because an XML parser normalizes raw ones,
      // turning a carriage return into a line feed.
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        if (!IsXmlChar(r)) {
          out += "&#xFFFD;";
        } else if (r >= 0x80) {
          // A reference reads the same whatever encoding the surrounding document is in (the
          // raw text may be windows-1252, where UTF-8 bytes would turn into other letters).
          out += Sprintf("&#x%s;", HexUpper(r));
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string ReplacePomProperties(const std::string& content, Resolver& resolver) {
  std::string out;
  size_t copied = 0;  // content before this position is in `out`
  bool replaced = false;
  size_t i = 0;
  while (i + 1 < content.size()) {
    if (content[i] != '$' || content[i + 1] != '{') {
      ++i;
      continue;
    }
    size_t close = content.find('}', i + 2);
    if (close == std::string::npos) break;
    std::string name = content.substr(i + 2, close - i - 2);
    if (std::optional<std::string> value = resolver.Resolve(name)) {
      out.append(content, copied, i - copied);
      out += EscapeXmlText(*value);
      if (out.size() > kMaxDocumentSize) {
        if (resolver.Failure.ok()) {
          resolver.Failure = Errorf("the file expands to more than %d bytes", kMaxDocumentSize);
        }
        return content;
      }
      copied = close + 1;
      replaced = true;
    }
    i = close + 1;
  }
  if (!replaced) return content;
  out.append(content, copied, std::string::npos);
  return out;
}

Result<PomPropertyMaps> ParsePomProperties(const std::string& path, const std::string& content) {
  PomXmlPropertiesPom pom;
  Status decoded = DecodePomXmlPropertiesPom(content, &pom);
  if (!decoded.ok()) return PomPropertyMapsOf(path, decoded.error());
  return PomPropertyMapsOf(path, std::move(pom));
}

Result<PomPropertyMaps> PomPropertyMapsOf(const std::string& path,
                                          Result<PomXmlPropertiesPom> decoded) {
  if (!decoded.ok()) {
    return Error::Wrap(decoded.error(),
                       "ParsePomProperties: Pom file properties couldn't be parsed");
  }
  PomXmlPropertiesPom& pom = *decoded;
  for (std::string* field :
       {&pom.GroupId, &pom.ArtifactId, &pom.Version, &pom.Packaging, &pom.Name, &pom.InceptionYear,
        &pom.ParentGroupId, &pom.ParentArtifactId, &pom.ParentVersion}) {
    *field = TrimUnicodeSpace(*field);
  }
  if (pom.GroupId.empty() && !pom.ParentGroupId.empty()) {
    logging::Debugf("Project groupId not found, overriding with parent pom groupId %s ",
                    pom.ParentGroupId);
    pom.GroupId = pom.ParentGroupId;
  }
  if (pom.Version.empty() && !pom.ParentVersion.empty()) {
    logging::Debugf("Project version not found, overriding with parent pom version %s ",
                    pom.ParentVersion);
    pom.Version = pom.ParentVersion;
  }
  if (pom.Packaging.empty()) pom.Packaging = "jar";

  PomPropertyMaps maps;
  for (const MavenProperty& p : pom.PropertiesContainer.Properties) {
    maps.Explicit[p.Id] = TrimUnicodeSpace(p.Value);
  }
  std::string dir = PathDir(path);
  std::string base_uri = DirToFileUrl(dir);
  PropertyMap& m = maps.Implicit;
  for (const char* n : {"basedir", "project.basedir", "pom.basedir"}) m[n] = dir;
  for (const char* n : {"project.baseUri", "pom.baseUri"}) m[n] = base_uri;
  const std::pair<const char*, const std::string*> named[] = {
      {"parent.groupId", &pom.ParentGroupId}, {"parent.artifactId", &pom.ParentArtifactId},
      {"parent.version", &pom.ParentVersion}, {"groupId", &pom.GroupId},
      {"artifactId", &pom.ArtifactId},        {"version", &pom.Version},
      {"packaging", &pom.Packaging},          {"name", &pom.Name},
      {"inceptionYear", &pom.InceptionYear},
  };
  for (const auto& [name, value] : named) {
    m[std::string("project.") + name] = *value;
    m[std::string("pom.") + name] = *value;
    m[name] = *value;
  }
  return maps;
}

Result<PropertyMap> ParseSettingsXmlProperties(const std::string& content) {
  SettingsXmlMavenProperties settings;
  Status decoded = DecodeSettingsXmlMavenProperties(content, &settings);
  if (!decoded.ok()) {
    return Error::Wrap(decoded.error(),
                       "ParseSettingsXmlProperties: settings.xml properties couldn't be parsed");
  }
  PropertyMap m;
  // Unlike POM properties, these values keep their surrounding whitespace.
  for (const MavenProperty& p : settings.PropertiesContainer.Properties) m[p.Id] = p.Value;
  return m;
}

EnvPropertiesLookup EnvProperties(const Environment& env) {
  // The lambda holds a reference, so the environment must outlive the lookup and every resolver
  // that carries it.
  return [&env](const std::string& name) -> std::optional<std::string> {
    // Only names with the "env." prefix are answered: "env.HOME" reads HOME, while a bare "env."
    // finds nothing.
    if (name.size() <= 3 || name.compare(0, 4, "env.") != 0) return std::nullopt;
    std::string variable = name.substr(4);
    if (variable.empty()) return std::nullopt;
    return env.GetEnv(variable);
  };
}

PropertyMap GetJavaCalcProperties(const Environment& env) {
  PropertyMap m;
  AddCommonCalcProperties(env, &m);
  m["line.separator"] = std::string(kRuntimeOS) == "windows" ? "\r\n" : "\n";
  return m;
}

PropertyMap GetSettingsCalcProperties(const Environment& env, const std::string& settings_path) {
  PropertyMap m;
  AddCommonCalcProperties(env, &m);
  // Here basedir is the directory of the settings file, not that of a project.
  m["basedir"] = PathDir(settings_path);
  return m;
}

}  // namespace tw::maven
