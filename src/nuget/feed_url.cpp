#include "nuget/feed_url.h"

#include "net/uri_record.h"
#include "net/url_parts.h"
#include "nuget/package_source.h"
#include "util/format.h"
#include "util/strings.h"

namespace tw::nuget {

namespace {

using net::UriRecord;

FeedUrl FromRecord(const UriUriA& uri, std::string text) {
  const auto part = &UriRecord::Part;
  FeedUrl url;
  url.scheme = AsciiLower(part(uri.scheme));
  url.text = std::move(text);
  if (!url.scheme.empty()) url.text.replace(0, url.scheme.size(), url.scheme);
  url.userinfo = part(uri.userInfo);
  url.host = part(uri.hostText);
  url.port = part(uri.portText);
  url.query = part(uri.query);
  url.fragment = part(uri.fragment);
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
  TW_RETURN_IF_ERROR(record.Parse(std::string(text)));
  return FromRecord(record.uri(), std::string(text));
}

Result<FeedUrl> ResolveFeedUrl(const FeedUrl& base, std::string_view reference) {
  UriRecord ref;
  TW_RETURN_IF_ERROR(ref.Parse(std::string(reference)));
  if (ref.HasScheme()) return FromRecord(ref.uri(), std::string(reference));
  UriRecord base_record;
  TW_RETURN_IF_ERROR(base_record.Parse(base.text));
  UriRecord out;
  TW_RETURN_IF_ERROR(out.Resolve(ref, base_record, net::RedactUrl(reference), base.Redacted()));
  TW_TRY(std::string text, out.ToText());
  return FromRecord(out.uri(), std::move(text));
}

}  // namespace tw::nuget
