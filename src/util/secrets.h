// Keeping credentials out of what the program prints: user information and credential query
// parameters of URLs in any text, and the values of properties whose names say they are secret.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// What a masked secret reads as inside a URL.
inline constexpr char kUrlSecretMask[] = "xxxxx";

// The text with the secrets of every "scheme://..." URL in it masked. User information:
// "user:password@" becomes "user:xxxxx@" and a user name alone (often a token) "xxxxx@".
// Query parameters that carry credentials (the secret property names, "key" and names ending in
// it, "sig", "signature", "auth", "pwd", and the "X-Amz-" and "X-Goog-" parameters of signed
// URLs, in any letter case) keep their name and lose their
// value: "?private_token=abc&page=2" becomes "?private_token=xxxxx&page=2". It works on the
// text as written, so URLs that do not parse are masked too; a password holding an unescaped
// "/", "?" or "#" is recognised by the "user:" that starts it.
std::string MaskUrlSecrets(std::string_view text);

// True for a property name that contains "password", "passwd", "secret", "token" or
// "credential" (in any letter case).
bool IsSecretPropertyName(std::string_view name);

// "***" for a secret property's value, the value itself otherwise.
std::string ShownPropertyValue(std::string_view name, std::string_view value);

}  // namespace tw
