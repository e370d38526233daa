#include "strategies/purl.h"

namespace tw::strategies {

std::string PurlEncode(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::string PackageUrl::String() const {
  std::string out = "pkg:" + Type + "/";
  size_t start = 0;
  while (start < Namespace.size()) {
    size_t slash = Namespace.find('/', start);
    if (slash == std::string::npos) slash = Namespace.size();
    if (slash > start) {
      out += PurlEncode(std::string_view(Namespace).substr(start, slash - start));
      out += '/';
    }
    start = slash + 1;
  }
  out += PurlEncode(Name);
  if (!Version.empty()) {
    out += '@';
    out += PurlEncode(Version);
  }
  char sep = '?';
  for (const auto& [key, value] : Qualifiers) {
    if (value.empty()) continue;
    out += sep;
    sep = '&';
    out += key;
    out += '=';
    out += PurlEncode(value);
  }
  return out;
}

PackageUrl MavenPackageUrl(std::string_view group, std::string_view artifact,
                           std::string_view version, std::string_view classifier,
                           std::string_view extension) {
  PackageUrl url{"maven", std::string(group), std::string(artifact), std::string(version), {}};
  if (!classifier.empty()) url.Qualifiers["classifier"] = std::string(classifier);
  if (!extension.empty() && extension != "jar") url.Qualifiers["type"] = std::string(extension);
  return url;
}

PackageUrl NugetPackageUrl(std::string_view id, std::string_view version) {
  return PackageUrl{"nuget", "", std::string(id), std::string(version), {}};
}

PackageUrl GenericModuleUrl(std::string_view module_name, std::string_view version) {
  PackageUrl url{"generic", "", std::string(module_name), std::string(version), {}};
  if (size_t slash = module_name.rfind('/'); slash != std::string_view::npos) {
    url.Namespace = std::string(module_name.substr(0, slash));
    url.Name = std::string(module_name.substr(slash + 1));
  }
  return url;
}

}  // namespace tw::strategies
