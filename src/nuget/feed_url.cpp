#include "nuget/feed_url.h"

#include <uriparser/Uri.h>

#include <vector>

#include "net/url_parts.h"
#include "nuget/package_source.h"
#include "util/format.h"

namespace tw::nuget {

namespace {

// Owns a uriparser record and the text its ranges point into.
struct UriRecord {
  std::string source;
  UriUriA uri{};
  bool filled = false;
  UriRecord() = default;
  UriRecord(const UriRecord&) = delete;
  UriRecord& operator=(const UriRecord&) = delete;
  ~UriRecord() {
    if (filled) uriFreeUriMembersA(&uri);
  }
};

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

Status Parse(UriRecord* record, std::string text) {
  record->source = std::move(text);
  const char* error_pos = nullptr;
  const std::string& s = record->source;
  if (uriParseSingleUriExA(&record->uri, s.data(), s.data() + s.size(), &error_pos) !=
      URI_SUCCESS) {
    long pos = error_pos != nullptr ? static_cast<long>(error_pos - s.data()) : 0;
    return Errorf("parse %q: invalid URL at position %d", net::RedactUrl(s), pos);
  }
  record->filled = true;
  return Ok();
}

Result<std::string> ToText(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  std::vector<char> buffer(static_cast<size_t>(chars) + 1);
  if (uriToStringA(buffer.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) {
    return Error("URL cannot be written back as text");
  }
  return std::string(buffer.data());
}

FeedUrl FromRecord(const UriUriA& uri, std::string text) {
  FeedUrl url;
  url.scheme = ToLowerAscii(Range(uri.scheme));
  url.text = std::move(text);
  if (!url.scheme.empty()) url.text.replace(0, url.scheme.size(), url.scheme);
  url.userinfo = Range(uri.userInfo);
  url.host = Range(uri.hostText);
  url.port = Range(uri.portText);
  url.query = Range(uri.query);
  url.fragment = Range(uri.fragment);
  // The path as written: from the end of the authority (or scheme) to the query or fragment.
  if (auto split = net::SplitUrl(url.text)) {
    std::string rest = split->rest;
    size_t end = rest.find_first_of("?#");
    url.path = rest.substr(0, end);
  } else {
    std::string rest = url.text;
    if (!url.scheme.empty()) rest = rest.substr(url.scheme.size() + 1);
    url.path = rest.substr(0, rest.find_first_of("?#"));
  }
  return url;
}

}  // namespace

std::string FeedUrl::Redacted() const { return net::RedactUrl(text); }

std::string FeedUrl::GoString() const {
  std::string user = userinfo;
  if (size_t colon = user.find(':'); colon != std::string::npos) {
    user = user.substr(0, colon) + ":xxxxx";
  }
  std::string hostport = host;
  if (host.find(':') != std::string::npos) hostport = "[" + host + "]";
  if (!port.empty()) hostport += ":" + port;
  return Sprintf("url.URL{Scheme:%q, User:%q, Host:%q, Path:%q, RawQuery:%q, Fragment:%q}", scheme,
                 user, hostport, path, query, fragment);
}

Result<FeedUrl> ParseFeedUrl(std::string_view text) {
  UriRecord record;
  TW_RETURN_IF_ERROR(Parse(&record, std::string(text)));
  return FromRecord(record.uri, std::string(text));
}

Result<FeedUrl> ResolveFeedUrl(const FeedUrl& base, std::string_view reference) {
  UriRecord ref;
  TW_RETURN_IF_ERROR(Parse(&ref, std::string(reference)));
  if (ref.uri.scheme.first != nullptr) return FromRecord(ref.uri, std::string(reference));
  UriRecord base_record;
  TW_RETURN_IF_ERROR(Parse(&base_record, base.text));
  UriRecord out;
  if (uriAddBaseUriExA(&out.uri, &ref.uri, &base_record.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return Errorf("cannot resolve %q against %q", net::RedactUrl(reference), base.Redacted());
  }
  out.filled = true;
  TW_TRY(std::string text, ToText(out.uri));
  return FromRecord(out.uri, std::move(text));
}

}  // namespace tw::nuget
