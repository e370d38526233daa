// Parts of the XML decoder that only its tests call.
#pragma once

#include "util/xml_decoder.h"

namespace tw {

// A decoder over the bytes of a document.
XmlDecoder NewXmlDecoder(std::string bytes);

}  // namespace tw
