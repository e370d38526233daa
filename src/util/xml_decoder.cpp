#include "util/xml_decoder.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/format.h"
#include "util/regular_file.h"
#include "util/xml_decoder_internal.h"

namespace tw {

std::string_view XmlLocalName(std::string_view name) {
  size_t colon = name.find(':');
  if (colon != std::string_view::npos && colon >= 1 && colon + 1 < name.size()) {
    return name.substr(colon + 1);
  }
  return name;
}

namespace {

// Builds the element tree from the events of a parse.
class TreeBuilder : public XmlEventHandler {
 public:
  void StartElement(std::string_view name, const char* const* attributes, int line) override {
    XmlElement element;
    element.Name = name;
    element.Local = XmlLocalName(element.Name);
    element.Line = line;
    for (const char* const* a = attributes; a[0] != nullptr; a += 2) {
      XmlAttribute attribute;
      attribute.Name = a[0];
      attribute.Local = XmlLocalName(attribute.Name);
      attribute.Value = a[1];
      element.Attributes.push_back(std::move(attribute));
    }
    if (stack_.empty()) {
      root_ = std::make_shared<XmlElement>(std::move(element));
      stack_.push_back(root_.get());
    } else {
      XmlElement* parent = stack_.back();
      parent->Children.push_back(std::move(element));
      stack_.push_back(&parent->Children.back());
    }
  }

  void EndElement() override { stack_.pop_back(); }

  void CharacterData(std::string_view text) override { stack_.back()->Text.append(text); }

  std::shared_ptr<XmlElement> root() const { return root_; }

 private:
  std::shared_ptr<XmlElement> root_;
  // Children vectors of open elements are not appended to while a deeper element is open,
  // so these pointers stay valid.
  std::vector<XmlElement*> stack_;
};

// Passes expat's events on to a handler, within the depth bound, up to the end of the root
// element.
class EventRelay {
 public:
  EventRelay(XML_Parser parser, XmlEventHandler* handler) : parser_(parser), handler_(handler) {}

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<EventRelay*>(data);
    if (!self->status_.ok()) return;
    int line = static_cast<int>(XML_GetCurrentLineNumber(self->parser_));
    if (self->depth_ >= kXmlMaxDepth) {
      self->status_ = XmlDepthError(line);
      XML_StopParser(self->parser_, XML_FALSE);
      return;
    }
    ++self->depth_;
    self->handler_->StartElement(name, attrs, line);
  }

  static void OnEnd(void* data, const XML_Char*) {
    auto* self = static_cast<EventRelay*>(data);
    if (!self->status_.ok() || self->depth_ == 0) return;
    self->handler_->EndElement();
    if (--self->depth_ == 0) {
      // Nothing after the root element is read.
      self->done_ = true;
      XML_StopParser(self->parser_, XML_FALSE);
    }
  }

  static void OnText(void* data, const XML_Char* s, int len) {
    auto* self = static_cast<EventRelay*>(data);
    if (self->status_.ok() && self->depth_ > 0) {
      self->handler_->CharacterData(std::string_view(s, static_cast<size_t>(len)));
    }
  }

  bool done() const { return done_; }
  const Status& status() const { return status_; }

 private:
  XML_Parser parser_;
  XmlEventHandler* handler_;
  // The depth error, when the document passes the bound.
  Status status_;
  int depth_ = 0;
  bool done_ = false;
};

}  // namespace

Error XmlDepthError(int line) {
  return Errorf("XML syntax error on line %d: elements nested deeper than %d", line, kXmlMaxDepth);
}

XmlElement::~XmlElement() {
  if (Children.empty()) return;
  // The descendants are moved into a flat list and freed one by one: each element freed there
  // has had its children moved out, so no destructor below this one recurses.
  std::vector<XmlElement> pending = std::move(Children);
  while (!pending.empty()) {
    XmlElement last = std::move(pending.back());
    pending.pop_back();
    for (XmlElement& child : last.Children) pending.push_back(std::move(child));
    last.Children.clear();
  }
}

const std::string* XmlElement::Attribute(std::string_view local_name) const {
  for (const auto& a : Attributes) {
    if (a.Local == local_name) return &a.Value;
  }
  return nullptr;
}

// Decoding uses encoding_, so that member must stay declared before text_: members are initialised
// in the order of their declaration.
XmlDecoder::XmlDecoder(std::string bytes)
    : encoding_(SniffEncoding(bytes)), text_(DecodeToUtf8(bytes, encoding_)) {}

XmlDecoder XmlDecoder::Over(std::string_view bytes) {
  XmlDecoder decoder;
  decoder.encoding_ = SniffEncoding(bytes);
  // The bytes are their own UTF-8 text when decoding would copy them unchanged: plain ASCII in
  // UTF-8 or windows-1252, or valid UTF-8 without a byte-order mark.
  // (Plain ASCII is valid UTF-8 without a byte-order mark, so UTF-8 needs the one check.)
  bool as_they_are = false;
  if (decoder.encoding_ == TextEncoding::kUtf8) {
    as_they_are = bytes.substr(0, 3) != "\xEF\xBB\xBF" && IsValidUtf8(bytes);
  } else if (decoder.encoding_ == TextEncoding::kWindows1252) {
    as_they_are = std::all_of(bytes.begin(), bytes.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  if (as_they_are) {
    decoder.borrowed_ = bytes;
  } else {
    decoder.text_ = DecodeToUtf8(bytes, decoder.encoding_);
  }
  return decoder;
}

Status XmlDecoder::Parse(XmlEventHandler& handler) const {
  // The text is UTF-8 already; naming the encoding here makes expat ignore whatever the XML
  // declaration says.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return Error("XML syntax error: cannot create the parser");
  EventRelay relay(parser, &handler);
  XML_SetUserData(parser, &relay);
  XML_SetElementHandler(parser, &EventRelay::OnStart, &EventRelay::OnEnd);
  XML_SetCharacterDataHandler(parser, &EventRelay::OnText);
  std::string_view text = this->text();
  const size_t kChunk = 1 << 20;
  size_t pos = 0;
  while (true) {
    size_t n = std::min(kChunk, text.size() - pos);
    bool last = pos + n == text.size();
    XML_Status status = XML_Parse(parser, text.data() + pos, static_cast<int>(n), last ? 1 : 0);
    pos += n;
    if (status != XML_STATUS_OK || last) break;
  }
  Status result = relay.status();
  if (result.ok() && !relay.done()) {
    XML_Error code = XML_GetErrorCode(parser);
    int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
    const XML_LChar* reason = XML_ErrorString(code);
    result = Errorf("XML syntax error on line %d: %s", line,
                    reason != nullptr ? reason : "unknown error");
  }
  XML_ParserFree(parser);
  return result;
}

Result<const XmlElement*> XmlDecoder::Root() {
  if (!root_) {
    TreeBuilder builder;
    Status parsed = Parse(builder);
    if (parsed.ok()) {
      root_ = std::shared_ptr<const XmlElement>(builder.root());
    } else {
      root_ = parsed.error();
    }
  }
  if (!root_->ok()) return root_->error();
  return root_->value().get();
}

XmlDecoder NewXmlDecoder(std::string bytes) { return XmlDecoder(std::move(bytes)); }

Result<std::string> ReadWholeFile(const std::string& path, size_t max_size) {
  TW_RETURN_IF_ERROR(RefuseSpecialFile(path));
  // Opened without blocking: an entry swapped for a pipe since the test is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Errorf("open %s: %s", path, std::strerror(errno));
  if (Status special = RefuseSpecialFd(fd, path); !special.ok()) {
    ::close(fd);
    return special.error();
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    int err = errno;
    ::close(fd);
    return Errorf("open %s: %s", path, std::strerror(err));
  }
  std::string content;
  // A regular file's size is known: a larger one than allowed is refused before it is read, a
  // smaller one is read into a string of its size.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > max_size) {
      std::fclose(f);
      return Errorf("read %s: file is larger than %d bytes", path, max_size);
    }
    content.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (content.size() + n > max_size) {
      std::fclose(f);
      return Errorf("read %s: file is larger than %d bytes", path, max_size);
    }
    content.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f)) {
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
