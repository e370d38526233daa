// Parts of encoding detection that only its tests call.
#pragma once

#include "util/encoding.h"

namespace tw {

// The canonical name of an encoding ("UTF-8", "UTF-16LE", "UTF-16BE", "windows-1252").
std::string_view EncodingName(TextEncoding encoding);

// The encoding a label names (ASCII white space around it and letter case are ignored), as the
// Encoding Standard maps labels; ISO-8859-1 and US-ASCII labels name windows-1252. nullopt for
// a label this program cannot decode.
std::optional<TextEncoding> LookupEncodingLabel(std::string_view label);

// The encoding named by the first <meta> charset declaration (charset attribute, or an
// http-equiv content-type pragma with a content attribute) in `head`, following the HTML
// prescan: comments, other tags and processing instructions are skipped. A UTF-16
// declaration there means UTF-8. Also recognises a UTF-16 XML declaration without a
// byte-order mark ("<?x" in UTF-16).
std::optional<TextEncoding> PrescanEncoding(std::string_view head);

}  // namespace tw
