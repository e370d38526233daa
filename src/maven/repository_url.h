// URL handling for repository addresses: parsing (forgiving the characters users commonly
// write unescaped), relative reference resolution and the file path of a file URL.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tw::maven {

struct ParsedUrl {
  // The URL as written (after escaping), with its scheme in lower case.
  std::string Text;
  // The scheme in lower case; empty for a relative reference.
  std::string Scheme;
  // The host without port (an IPv6 address without its brackets), percent escapes decoded.
  std::string Host;
  std::string Port;
};

// Parses a repository URL after percent-encoding the characters users write unescaped in
// repository URLs (blank, '"', '<', '>', '\', '^', '`', '{', '|', '}' and every non-ASCII
// byte; inside the authority only the non-ASCII bytes, so that a host with a blank stays
// invalid).
Result<ParsedUrl> ParseUrl(std::string_view text);

// Parses a URL exactly as written; nothing is escaped first.
Result<ParsedUrl> ParseUrlStrict(std::string_view text);

// Resolves `reference` against `base` (RFC 3986, dot segments removed). A base without a scheme
// cannot anchor a reference; the reference is then returned on its own (its scheme, if any,
// decides what happens to it).
Result<ParsedUrl> ResolveUrlReference(const ParsedUrl& base, std::string_view reference);

// The local path a file URL names: the text after "file://" (or "file:"), with its percent
// escapes decoded segment by segment. A segment that decodes to ".", "..", or a text holding
// "/" or a NUL byte is refused, so the escapes cannot take the path elsewhere.
Result<std::string> FileUrlToLocalPath(const ParsedUrl& url);

}  // namespace tw::maven
