// The SPDX licence list compiled into the program (see CMakeLists.txt for its source) and the
// licences that a POM or a NuGet manifest declares, as SBOM documents write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::strategies {

struct SpdxLicense {
  std::string Id;
  std::string Name;
};

// The list's version text ("3.18").
const std::string& SpdxLicenseListVersion();
// The licence whose id, name or one of whose reference URLs is the text, compared without case
// and surrounding blanks; nullptr when none is.
const SpdxLicense* FindSpdxLicense(std::string_view text);

// One declared licence: an SPDX id, an SPDX expression (NuGet's type="expression"), or a
// licence known only by its name and/or URL.
struct DeclaredLicense {
  enum class Kind { kSpdxId, kExpression, kNamed };
  Kind Form = Kind::kNamed;
  std::string Text;  // the id, the expression, or the name (the URL when there is no name)
  std::string Url;   // as declared; may be empty
};

// A POM's <license> entry: its name, else its URL, is an SPDX licence or stays a named one.
DeclaredLicense LicenseFromNameAndUrl(std::string_view name, std::string_view url);

}  // namespace tw::strategies
