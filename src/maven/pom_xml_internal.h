// Parts of the POM records that only their tests call.
#pragma once

#include "maven/pom_xml.h"

namespace tw::maven {

// Decoders: the document's bytes (any supported encoding) into the record. On failure the
// error is the XML decoder's.
Status DecodePomXml(const std::string& content, PomXml* out);

}  // namespace tw::maven
