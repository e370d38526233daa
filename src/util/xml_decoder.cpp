/*
 * Reads a document into memory, decodes it to UTF-8 and builds an element tree from expat's
 * callbacks. XmlDecoder does the decoding when it is constructed and the parsing on the first call
 * of Root, which keeps the tree or the error for later calls. During parsing, TreeBuilder holds a
 * stack of the open elements: a start tag adds a child to the top one, text is appended to it, and
 * an end tag closes it. The builder stops the parser itself at the end of the root element or when
 * the nesting is too deep.
 */
#include "util/xml_decoder.h"

#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/format.h"

namespace tw {

std::string XmlLocalName(std::string_view name) {
  // Only the first colon counts: "a:b:c" gives "b:c", while ":x" and "x:" stay whole.
  size_t colon = name.find(':');
  if (colon != std::string_view::npos && colon >= 1 && colon + 1 < name.size()) {
    return std::string(name.substr(colon + 1));
  }
  return std::string(name);
}

namespace {

// Builds the element tree from expat's events.
class TreeBuilder {
 public:
  explicit TreeBuilder(XML_Parser parser) : parser_(parser) {}

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<TreeBuilder*>(data);
    // The stack holds the ancestors of the new element, so with 1000 of them open the next one
    // would be at depth 1001 and is refused before it is added.
    if (self->stack_.size() >= static_cast<size_t>(kXmlMaxDepth)) {
      self->error_ = XmlDepthError(static_cast<int>(XML_GetCurrentLineNumber(self->parser_)));
      XML_StopParser(self->parser_, XML_FALSE);
      return;
    }
    XmlElement element;
    element.name = name;
    element.local = XmlLocalName(element.name);
    element.line = static_cast<int>(XML_GetCurrentLineNumber(self->parser_));
    // expat passes names and values alternately in one array that ends with a null name.
    for (const XML_Char** a = attrs; a[0] != nullptr; a += 2) {
      XmlAttribute attribute;
      attribute.name = a[0];
      attribute.local = XmlLocalName(attribute.name);
      attribute.value = a[1];
      element.attributes.push_back(std::move(attribute));
    }
    if (self->stack_.empty()) {
      self->root_ = std::make_shared<XmlElement>(std::move(element));
      self->stack_.push_back(self->root_.get());
    } else {
      XmlElement* parent = self->stack_.back();
      parent->children.push_back(std::move(element));
      self->stack_.push_back(&parent->children.back());
    }
  }

  static void OnEnd(void* data, const XML_Char*) {
    auto* self = static_cast<TreeBuilder*>(data);
    if (self->stack_.empty()) return;
    self->stack_.pop_back();
    if (self->stack_.empty()) {
      // Nothing after the root element is read.
      self->done_ = true;
      // Stopping makes XML_Parse report an error even though the tree is complete, which is why
      // Root asks done() before it looks at expat's error code.
      XML_StopParser(self->parser_, XML_FALSE);
    }
  }

  static void OnText(void* data, const XML_Char* s, int len) {
    auto* self = static_cast<TreeBuilder*>(data);
    // expat may deliver one run of text in several calls, and child elements can split it, so the
    // pieces are appended.
    if (!self->stack_.empty()) self->stack_.back()->text.append(s, static_cast<size_t>(len));
  }

  bool done() const { return done_; }
  std::shared_ptr<XmlElement> root() const { return root_; }
  const std::optional<Error>& error() const { return error_; }

 private:
  XML_Parser parser_;
  std::optional<Error> error_;
  std::shared_ptr<XmlElement> root_;
  // Children vectors of open elements are not appended to while a deeper element is open,
  // so these pointers stay valid.
  std::vector<XmlElement*> stack_;
  bool done_ = false;
};

}  // namespace

Error XmlDepthError(int line) {
  return Errorf("XML syntax error on line %d: elements nested deeper than %d", line, kXmlMaxDepth);
}

XmlElement::~XmlElement() {
  if (children.empty()) return;
  // The descendants are moved into a flat list and freed one by one: each element freed there
  // has had its children moved out, so no destructor below this one recurses.
  std::vector<XmlElement> pending = std::move(children);
  while (!pending.empty()) {
    // The element is moved out before its children are pushed, because push_back may reallocate
    // `pending` and would leave a reference into it dangling.
    XmlElement last = std::move(pending.back());
    pending.pop_back();
    for (XmlElement& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

// The first match in document order wins when two attributes differ only in their prefix. The
// pointer refers into this element and lasts no longer than the attribute does.
const std::string* XmlElement::Attribute(std::string_view local_name) const {
  for (const auto& a : attributes) {
    if (a.local == local_name) return &a.value;
  }
  return nullptr;
}

// Decoding uses encoding_, so that member must stay declared before text_: members are initialised
// in the order of their declaration.
XmlDecoder::XmlDecoder(std::string bytes)
    : encoding_(SniffEncoding(bytes)), text_(DecodeToUtf8(bytes, encoding_)) {}

Result<const XmlElement*> XmlDecoder::Root() {
  if (!parsed_) {
    // Set before the work starts, so a failure is also final and later calls return the stored
    // error.
    parsed_ = true;
    // The text is UTF-8 already; naming the encoding here makes expat ignore whatever the XML
    // declaration says.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
      error_ = Error("XML syntax error: cannot create the parser");
      return *error_;
    }
    TreeBuilder builder(parser);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, &TreeBuilder::OnStart, &TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser, &TreeBuilder::OnText);
    XML_Status status = XML_STATUS_OK;
    const size_t kChunk = 1 << 20;
    size_t pos = 0;
    do {
      // XML_Parse takes its length as an int, so the text goes in by pieces of at most 1 MiB. An
      // empty text still gets one call, marked as the last, so that expat reports the missing root
      // element.
      size_t n = std::min(kChunk, text_.size() - pos);
      bool last = pos + n == text_.size();
      status = XML_Parse(parser, text_.data() + pos, static_cast<int>(n), last ? 1 : 0);
      pos += n;
      if (status != XML_STATUS_OK || last) break;
    } while (true);
    // The depth error comes first: that stop also shows up in expat as an abort, whose message
    // would hide the real reason.
    if (builder.error()) {
      error_ = builder.error();
    } else if (builder.done()) {
      root_ = builder.root();
    } else {
      XML_Error code = XML_GetErrorCode(parser);
      int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
      const XML_LChar* reason = XML_ErrorString(code);
      error_ = Errorf("XML syntax error on line %d: %s", line,
                      reason != nullptr ? reason : "unknown error");
    }
    XML_ParserFree(parser);
  }
  if (error_) return *error_;
  // The tree stays owned by root_, so the pointer is valid only while a decoder sharing that tree
  // exists.
  return static_cast<const XmlElement*>(root_.get());
}

XmlDecoder NewXmlDecoder(std::string bytes) { return XmlDecoder(std::move(bytes)); }

Result<std::string> ReadWholeFile(const std::string& path, size_t max_size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Errorf("open %s: %s", path, std::strerror(errno));
  std::string content;
  char buf[65536];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    // Checked before appending, so the content never grows past max_size; a file of exactly that
    // size is accepted.
    if (content.size() + n > max_size) {
      std::fclose(f);
      return Errorf("read %s: file is larger than %d bytes", path, max_size);
    }
    content.append(buf, n);
    // A short read means the end of the file or an error, and only ferror tells them apart. A file
    // of exactly 65536 bytes takes a second read, which returns 0.
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        // Saved first, because fclose may change errno.
        int err = errno;
        std::fclose(f);
        return Errorf("read %s: %s", path, std::strerror(err != 0 ? err : EIO));
      }
      break;
    }
  }
  std::fclose(f);
  return content;
}

Result<XmlDecoder> NewXmlFileDecoder(const std::string& path) {
  TW_TRY(std::string content, ReadWholeFile(path));
  return NewXmlDecoder(std::move(content));
}

}  // namespace tw
