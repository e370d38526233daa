/*
 * Fills uriparser records and copies their characters out as strings. Parse fills a record from
 * text it keeps itself, while Resolve fills one from two parsed records. The ranges in a record
 * are pointers into text, so that text has to outlive them; ToText and Part return strings that no
 * longer depend on it.
 */
#include "net/uri_record.h"

#include <vector>

#include "net/url_parts.h"
#include "util/format.h"

namespace tw::net {

UriRecord::~UriRecord() {
  if (filled_) uriFreeUriMembersA(&uri_);
}

Status UriRecord::Parse(std::string text) {
  // Stored before parsing because the ranges in uri_ will point into source_; changing source_
  // afterwards would leave them dangling.
  source_ = std::move(text);
  const char* error_pos = nullptr;
  // uriparser releases what it allocated when parsing fails.
  if (uriParseSingleUriExA(&uri_, source_.data(), source_.data() + source_.size(), &error_pos) !=
      URI_SUCCESS) {
    // The message ends up in logs: a password in the URL is masked.
    const std::string shown = RedactUrl(source_);
    if (error_pos == nullptr) return Errorf("parse %q: invalid URL", shown);
    return Errorf("parse %q: invalid URL at position %d", shown,
                  static_cast<long>(error_pos - source_.data()));
  }
  filled_ = true;
  return Ok();
}

Status UriRecord::Resolve(const UriRecord& reference, const UriRecord& base,
                          std::string_view shown_reference, std::string_view shown_base) {
  // The ranges of the result can point into the texts of both inputs, so reference and base must
  // outlive the use of this record.
  if (uriAddBaseUriExA(&uri_, &reference.uri_, &base.uri_, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return Errorf("cannot resolve %q against %q", std::string(shown_reference),
                  std::string(shown_base));
  }
  filled_ = true;
  return Ok();
}

Result<std::string> UriRecord::ToText() const {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri_, &chars) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  // The required count leaves out the terminating zero, hence one more here and in the size passed
  // below.
  std::vector<char> buffer(static_cast<size_t>(chars) + 1);
  if (uriToStringA(buffer.data(), &uri_, chars + 1, nullptr) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  return std::string(buffer.data());
}

std::string UriRecord::Part(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

}  // namespace tw::net
