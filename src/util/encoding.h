// Character-set detection and decoding of documents to UTF-8: the byte-order mark, the HTML
// meta prescan, UTF-8 validity and the Windows-1252 fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class TextEncoding { kUtf8, kUtf16LE, kUtf16BE, kWindows1252 };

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

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The encoding of a document: a byte-order mark decides; then the prescan of the first 1024
// bytes; then UTF-8 when those bytes hold a byte >= 0x80 and are valid UTF-8 (a character cut at
// the limit is ignored); then UTF-8 when the whole document is valid UTF-8; else windows-1252.
TextEncoding SniffEncoding(std::string_view document);

// Decodes the bytes to UTF-8. A byte-order mark of the given encoding at the start is dropped;
// malformed sequences become U+FFFD.
std::string DecodeToUtf8(std::string_view bytes, TextEncoding encoding);

// Length of the well-formed UTF-8 sequence at s[i] (its code point in *code_point), or 0 when the
// bytes there are not well-formed UTF-8 (i must be inside s).
size_t Utf8SequenceAt(std::string_view s, size_t i, uint32_t* code_point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string* out, uint32_t code_point);

}  // namespace tw
