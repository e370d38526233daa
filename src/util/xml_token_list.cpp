#include "util/xml_token_list.h"

#include <expat.h>

#include <algorithm>

#include "util/format.h"

namespace tw {
namespace {

// Turns expat's events into tokens. Expat hands character data over in pieces (at line ends,
// references and buffer boundaries); the pieces are gathered until the next other event.
class TokenCollector {
 public:
  TokenCollector(XML_Parser parser, XmlTokenList* out) : parser_(parser), out_(out) {}

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<TokenCollector*>(data);
    self->FlushText();
    if (self->depth_ >= kXmlMaxDepth) {
      self->status_ = XmlDepthError(static_cast<int>(XML_GetCurrentLineNumber(self->parser_)));
      XML_StopParser(self->parser_, XML_FALSE);
      return;
    }
    XmlToken token;
    token.Kind = XmlToken::Kind::kStartElement;
    token.Name = name;
    token.Local = XmlLocalName(token.Name);
    for (const XML_Char** a = attrs; a[0] != nullptr; a += 2) {
      XmlAttribute attribute;
      attribute.Name = a[0];
      attribute.Local = XmlLocalName(attribute.Name);
      attribute.Value = a[1];
      token.Attributes.push_back(std::move(attribute));
    }
    self->out_->Tokens.push_back(std::move(token));
    ++self->depth_;
  }

  static void OnEnd(void* data, const XML_Char* name) {
    auto* self = static_cast<TokenCollector*>(data);
    self->FlushText();
    XmlToken token;
    token.Kind = XmlToken::Kind::kEndElement;
    token.Name = name;
    token.Local = XmlLocalName(token.Name);
    self->out_->Tokens.push_back(std::move(token));
    if (--self->depth_ == 0) {
      self->done_ = true;
      XML_StopParser(self->parser_, XML_FALSE);
    }
  }

  static void OnText(void* data, const XML_Char* s, int len) {
    auto* self = static_cast<TokenCollector*>(data);
    if (self->depth_ == 0) return;
    self->text_.append(s, static_cast<size_t>(len));
    self->has_text_ = true;
  }

  static void OnComment(void* data, const XML_Char*) {
    static_cast<TokenCollector*>(data)->FlushText();
  }

  static void OnProcessingInstruction(void* data, const XML_Char*, const XML_Char*) {
    static_cast<TokenCollector*>(data)->FlushText();
  }

  // Hands over the text gathered so far (also when the document breaks off after it).
  void FlushText() {
    if (!has_text_) return;
    XmlToken token;
    token.Kind = XmlToken::Kind::kCharData;
    token.Text = std::move(text_);
    out_->Tokens.push_back(std::move(token));
    text_.clear();
    has_text_ = false;
  }

  bool done() const { return done_; }
  const Status& status() const { return status_; }

 private:
  XML_Parser parser_;
  // The depth error, when the document passes the bound.
  Status status_;
  XmlTokenList* out_;
  std::string text_;
  bool has_text_ = false;
  int depth_ = 0;
  bool done_ = false;
};

}  // namespace

const std::string* XmlToken::Attribute(std::string_view local_name) const {
  for (const auto& a : Attributes) {
    if (a.Local == local_name) return &a.Value;
  }
  return nullptr;
}

XmlTokenList ReadXmlTokens(std::string_view utf8_text, size_t buffer_size) {
  XmlTokenList out;
  // The text is UTF-8 already; naming the encoding makes expat ignore the XML declaration's.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) {
    out.Outcome = Error("XML syntax error: cannot create the parser");
    return out;
  }
  TokenCollector collector(parser, &out);
  XML_SetUserData(parser, &collector);
  XML_SetElementHandler(parser, &TokenCollector::OnStart, &TokenCollector::OnEnd);
  XML_SetCharacterDataHandler(parser, &TokenCollector::OnText);
  XML_SetCommentHandler(parser, &TokenCollector::OnComment);
  XML_SetProcessingInstructionHandler(parser, &TokenCollector::OnProcessingInstruction);
  buffer_size = std::max<size_t>(buffer_size, 1);
  size_t pos = 0;
  while (true) {
    size_t n = std::min(buffer_size, utf8_text.size() - pos);
    bool last = pos + n == utf8_text.size();
    XML_Status status =
        XML_Parse(parser, utf8_text.data() + pos, static_cast<int>(n), last ? 1 : 0);
    pos += n;
    if (status != XML_STATUS_OK || last) break;
  }
  if (!collector.status().ok()) {
    out.Outcome = collector.status();
  } else if (!collector.done()) {
    collector.FlushText();
    XML_Error code = XML_GetErrorCode(parser);
    int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
    const XML_LChar* reason = XML_ErrorString(code);
    out.Outcome = Errorf("XML syntax error on line %d: %s", line,
                         reason != nullptr ? reason : "unknown error");
  }
  XML_ParserFree(parser);
  return out;
}

}  // namespace tw
