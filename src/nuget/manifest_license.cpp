#include "nuget/manifest_license.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_record.h"

namespace tw::nuget {
namespace {

struct RawNuspecLicense {
  std::string Type;
  std::string License;
  std::string LicenseUrl;
  std::string DevelopmentDependency;
};

const XmlRecord<RawNuspecLicense>& Binding() {
  static const XmlRecord<RawNuspecLicense> kBinding =
      XmlRecord<RawNuspecLicense>()
          .Attr("metadata>license", "type", &RawNuspecLicense::Type)
          .Text("metadata>license", &RawNuspecLicense::License)
          .Text("metadata>licenseUrl", &RawNuspecLicense::LicenseUrl)
          .Text("metadata>developmentDependency", &RawNuspecLicense::DevelopmentDependency);
  return kBinding;
}

}  // namespace

Result<NuspecLicense> ReadNuspecLicense(const std::string& nuspec_file) {
  struct stat st {};
  if (::stat(nuspec_file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return NuspecLicense{};
  }
  TW_TRY(XmlDecoder decoder, NewXmlFileDecoder(nuspec_file));
  RawNuspecLicense raw;
  TW_RETURN_IF_ERROR(Binding().Decode(decoder, &raw));
  NuspecLicense out;
  out.Type = AsciiLower(std::string(TrimAsciiSpace(raw.Type)));
  out.License = std::string(TrimAsciiSpace(raw.License));
  out.LicenseUrl = std::string(TrimAsciiSpace(raw.LicenseUrl));
  out.DevelopmentDependency =
      AsciiLower(std::string(TrimAsciiSpace(raw.DevelopmentDependency))) == "true";
  return out;
}

}  // namespace tw::nuget
