// A URL as uriparser parses it (RFC 3986), for the readers of repository, feed and option URLs:
// the record owns the text its parts point into and releases uriparser's allocations.
#pragma once

#include <uriparser/Uri.h>

#include <string>
#include <string_view>

#include "util/error.h"

namespace tw::net {

class UriRecord {
 public:
  UriRecord() = default;
  UriRecord(const UriRecord&) = delete;
  UriRecord& operator=(const UriRecord&) = delete;
  ~UriRecord();

  // Parses the text exactly as written. Fails with "parse <text>: invalid URL at position <n>"
  // (without the position when uriparser gives none), a password in the text masked.
  Status Parse(std::string text);
  // `reference` resolved against `base` (both parsed), dot segments removed. Fails with
  // "cannot resolve <shown reference> against <shown base>".
  Status Resolve(const UriRecord& reference, const UriRecord& base,
                 std::string_view shown_reference, std::string_view shown_base);

  const UriUriA& uri() const { return uri_; }
  // The text given to Parse.
  const std::string& source() const { return source_; }
  bool HasScheme() const { return uri_.scheme.first != nullptr; }
  // The record written back as text; fails with "URL cannot be written back as text".
  Result<std::string> ToText() const;

  // The characters of one part; empty when the URL has no such part.
  static std::string Part(const UriTextRangeA& range);

 private:
  std::string source_;
  UriUriA uri_{};
  bool filled_ = false;
};

}  // namespace tw::net
