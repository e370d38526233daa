// Reading an XML document as a flat list of tokens (start tags, end tags, character data) for the
// readers that walk a document element by element instead of filling records from a tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/xml_decoder.h"

namespace tw {

struct XmlToken {
  enum class Kind { kStartElement, kEndElement, kCharData };
  Kind Kind = Kind::kCharData;
  std::string Name;   // start and end: the element name as written, prefix included
  std::string Local;  // start and end: the local name (after the namespace prefix)
  std::vector<XmlAttribute> Attributes;  // start: in document order
  // Character data: one run of text between two pieces of markup. Text, entity and character
  // references and CDATA sections that follow one another form one run, however the parser's
  // input buffers split them; a comment, a processing instruction or a tag ends a run.
  std::string Text;

  // The value of the start tag's attribute with this local name, or nullptr.
  const std::string* Attribute(std::string_view local_name) const;
};

// The tokens of a document from the start of its root element to its end. Nothing after the
// root element is read.
struct XmlTokenList {
  std::vector<XmlToken> Tokens;
  // Fails when the document is not well-formed; `tokens` then holds the tokens before the
  // fault. The error reads "XML syntax error on line N: <reason>".
  Status Outcome;
};

// The parser is fed this many bytes at a time.
inline constexpr size_t kXmlTokenBufferSize = 64 * 1024;

// Tokenizes a document already decoded to UTF-8 (XmlDecoder::text()).
XmlTokenList ReadXmlTokens(std::string_view utf8_text, size_t buffer_size = kXmlTokenBufferSize);

}  // namespace tw
