// Reading XML documents: character-set detection, decoding to UTF-8 and strict parsing into a
// small element tree. Records are filled from the tree through the bindings of xml_record.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/encoding.h"
#include "util/error.h"
#include "util/limits.h"

namespace tw {

// Elements may nest this deep (the root element is at depth 1); a deeper document is refused
// while it is parsed, before its tree or token list grows further. Real build files stay far
// below it.
inline constexpr int kXmlMaxDepth = 1000;

// The error of a document nested deeper than kXmlMaxDepth, at the line of the offending tag.
Error XmlDepthError(int line);

// The local name of an element or attribute name: what follows the namespace prefix ("p:x" is
// "x"); a name without a prefix, or with an empty one or an empty rest, as it is.
std::string XmlLocalName(std::string_view name);

struct XmlAttribute {
  std::string name;   // as written, prefix included
  std::string local;  // local name (after the namespace prefix)
  std::string value;
};

struct XmlElement {
  std::string name;   // as written, prefix included
  std::string local;  // local name (after the namespace prefix)
  std::vector<XmlAttribute> attributes;
  // The character data directly inside the element, all its pieces joined in document order
  // (text, entity and character references, CDATA sections); text of nested elements is not
  // included.
  std::string text;
  std::vector<XmlElement> children;
  int line = 0;  // line of the start tag

  XmlElement() = default;
  XmlElement(const XmlElement&) = default;
  XmlElement(XmlElement&&) noexcept = default;
  XmlElement& operator=(const XmlElement&) = default;
  XmlElement& operator=(XmlElement&&) noexcept = default;
  // Frees the subtree without recursion, however deep it is.
  ~XmlElement();

  // The value of the attribute with this local name, or nullptr.
  const std::string* Attribute(std::string_view local_name) const;
};

// A decoder over one document. The document is parsed on the first call that needs it; the
// parse result (tree or error) is kept for later calls.
class XmlDecoder {
 public:
  // Takes the bytes of a document in any supported encoding.
  explicit XmlDecoder(std::string bytes);

  // The encoding the bytes were decoded from.
  TextEncoding encoding() const { return encoding_; }
  // The document decoded to UTF-8 (without a byte-order mark).
  const std::string& text() const { return text_; }

  // The root element. The document must be well-formed XML up to the end of its root element;
  // whatever follows the root element is not read. Errors read
  // "XML syntax error on line N: <reason>"; a document nested deeper than kXmlMaxDepth fails
  // with XmlDepthError.
  Result<const XmlElement*> Root();

 private:
  TextEncoding encoding_;
  std::string text_;
  bool parsed_ = false;
  std::shared_ptr<XmlElement> root_;
  std::optional<Error> error_;
};

// A decoder over the bytes of a document.
XmlDecoder NewXmlDecoder(std::string bytes);

// A decoder over the content of a file (at most kMaxDocumentSize bytes), or the read error.
Result<XmlDecoder> NewXmlFileDecoder(const std::string& path);

// Reads a whole file of at most `max_size` bytes. Errors read "open <path>: <reason>",
// "read <path>: <reason>" or "read <path>: file is larger than N bytes".
Result<std::string> ReadWholeFile(const std::string& path, size_t max_size = kMaxDocumentSize);

}  // namespace tw
