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
  url.Scheme = AsciiLower(part(uri.scheme));
  url.Text = std::move(text);
  if (!url.Scheme.empty()) url.Text.replace(0, url.Scheme.size(), url.Scheme);
  url.Userinfo = part(uri.userInfo);
  url.Host = part(uri.hostText);
  url.Port = part(uri.portText);
  url.Query = part(uri.query);
  url.Fragment = part(uri.fragment);
  // The path as written: from the end of the authority (or scheme) to the query or fragment.
  if (auto split = net::SplitUrl(url.Text)) {
    std::string rest = split->Rest;
    size_t end = rest.find_first_of("?#");
    url.Path = rest.substr(0, end);
  } else {
    std::string rest = url.Text;
    if (!url.Scheme.empty()) rest = rest.substr(url.Scheme.size() + 1);
    url.Path = rest.substr(0, rest.find_first_of("?#"));
  }
  return url;
}

}  // namespace

std::string FeedUrl::Redacted() const { return net::RedactUrl(Text); }

std::string FeedUrl::GoString() const {
  std::string user = Userinfo;
  if (size_t colon = user.find(':'); colon != std::string::npos) {
    user = user.substr(0, colon) + ":xxxxx";
  }
  std::string hostport = Host;
  if (Host.find(':') != std::string::npos) hostport = "[" + Host + "]";
  if (!Port.empty()) hostport += ":" + Port;
  return Sprintf("url.URL{Scheme:%q, User:%q, Host:%q, Path:%q, RawQuery:%q, Fragment:%q}", Scheme,
                 user, hostport, Path, Query, Fragment);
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
  TW_RETURN_IF_ERROR(base_record.Parse(base.Text));
  UriRecord out;
  TW_RETURN_IF_ERROR(out.Resolve(ref, base_record, net::RedactUrl(reference), base.Redacted()));
  TW_TRY(std::string text, out.ToText());
  return FromRecord(out.uri(), std::move(text));
}

}  // namespace tw::nuget
