// URLs of NuGet feeds: parsing, reference resolution (RFC 3986) and the text forms used in log
// lines, where a password in the user information is always masked.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tw::nuget {

struct FeedUrl {
  std::string Text;      // the URL as written, scheme lower-cased
  std::string Scheme;    // lower-cased; empty for a relative reference
  std::string Userinfo;  // as written (percent-encoded), without the "@"
  std::string Host;      // as written, without the brackets of an IPv6 literal
  std::string Port;
  std::string Path;      // "" when the URL has none
  std::string Query;     // without the "?"
  std::string Fragment;  // without the "#"

  // The text with a password masked ("xxxxx"), for log lines and messages.
  std::string Redacted() const;
  // The structured form of debug lines: url.URL{Scheme:"https", User:"me:xxxxx",
  // Host:"feed.example:8080", Path:"/v3/", RawQuery:"", Fragment:""}.
  std::string GoString() const;
};

// Parses a URL exactly as written. Errors read "parse %q: invalid URL at position %d" with a
// password masked.
Result<FeedUrl> ParseFeedUrl(std::string_view text);

// Resolves `reference` against `base`; an absolute reference stays as it is.
Result<FeedUrl> ResolveFeedUrl(const FeedUrl& base, std::string_view reference);

}  // namespace tw::nuget
