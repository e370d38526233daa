// Reading XML documents: character-set detection, decoding to UTF-8 and strict parsing, either
// into a small element tree or as a stream of events handed to a handler while expat parses
// (the bindings of xml_record.h fill their records that way, without a tree).
#pragma once

#include <memory>
#include <optional>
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
std::string_view XmlLocalName(std::string_view name);

struct XmlAttribute {
  std::string Name;   // as written, prefix included
  std::string Local;  // local name (after the namespace prefix)
  std::string Value;
};

struct XmlElement {
  std::string Name;   // as written, prefix included
  std::string Local;  // local name (after the namespace prefix)
  std::vector<XmlAttribute> Attributes;
  // The character data directly inside the element, all its pieces joined in document order
  // (text, entity and character references, CDATA sections); text of nested elements is not
  // included.
  std::string Text;
  std::vector<XmlElement> Children;
  int Line = 0;  // line of the start tag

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

// Receives the events of a parse in document order, from the start tag of the root element to
// its end tag.
class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  // `attributes` alternates names (as written) and values and ends with a null pointer; `line`
  // is the line of the start tag.
  virtual void StartElement(std::string_view name, const char* const* attributes, int line) = 0;
  virtual void EndElement() = 0;
  // A piece of the character data directly inside the innermost open element (text, a
  // reference or a CDATA section, split wherever the parser's buffers end).
  virtual void CharacterData(std::string_view text) = 0;
};

// A decoder over one document. The tree is built on the first call of Root() and kept for later
// calls; Parse() reads the document anew each time without building one.
class XmlDecoder {
 public:
  // Takes the bytes of a document in any supported encoding.
  explicit XmlDecoder(std::string bytes);

  XmlDecoder(XmlDecoder&&) noexcept = default;
  XmlDecoder& operator=(XmlDecoder&&) noexcept = default;

  // A decoder over bytes that outlive it: when they are UTF-8 already (no byte-order mark,
  // nothing to replace) the decoder reads them where they are instead of copying them.
  static XmlDecoder Over(std::string_view bytes);

  // The encoding the bytes were decoded from.
  TextEncoding encoding() const { return encoding_; }
  // The document decoded to UTF-8 (without a byte-order mark).
  std::string_view text() const { return borrowed_ ? *borrowed_ : std::string_view(text_); }

  // The root element. The document must be well-formed XML up to the end of its root element;
  // whatever follows the root element is not read. Errors read
  // "XML syntax error on line N: <reason>"; a document nested deeper than kXmlMaxDepth fails
  // with XmlDepthError.
  Result<const XmlElement*> Root();

  // Parses the document, handing every event to `handler`, under the same rules and with the
  // same errors as Root(). The events before a fault have been handed over when it fails.
  Status Parse(XmlEventHandler& handler) const;

 private:
  XmlDecoder() = default;

  TextEncoding encoding_ = TextEncoding::kUtf8;
  std::string text_;
  // Set when the decoder reads the caller's bytes instead of text_.
  std::optional<std::string_view> borrowed_;
  // The tree once Root() was called, or why there is none.
  std::optional<Result<std::shared_ptr<const XmlElement>>> root_;
};

// A decoder over the content of a file (at most kMaxDocumentSize bytes), or the read error.
Result<XmlDecoder> NewXmlFileDecoder(const std::string& path);

// Reads a whole file of at most `max_size` bytes. Errors read "open <path>: <reason>",
// "read <path>: <reason>" or "read <path>: file is larger than N bytes".
Result<std::string> ReadWholeFile(const std::string& path, size_t max_size = kMaxDocumentSize);

}  // namespace tw
