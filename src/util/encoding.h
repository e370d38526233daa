// Character-set detection and decoding of documents to UTF-8: the byte-order mark, the HTML
// meta prescan, UTF-8 validity and the Windows-1252 fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class TextEncoding { kUtf8, kUtf16LE, kUtf16BE, kWindows1252 };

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
