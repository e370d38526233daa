// Keeping credentials out of what the program prints: user information of URLs in any text, and
// the values of properties whose names say they are secret.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// What a masked secret reads as inside a URL.
inline constexpr char kUrlSecretMask[] = "xxxxx";

// The text with the user information of every "scheme://userinfo@host" URL in it masked:
// "user:password@" becomes "user:xxxxx@" and a user name alone (often a token) "xxxxx@". It
// works on the text as written, so URLs that do not parse are masked too; a password holding
// an unescaped "/", "?" or "#" is recognised by the "user:" that starts it.
std::string MaskUrlUserInfo(std::string_view text);

// True for a property name that contains "password", "passwd", "secret", "token" or
// "credential" (in any letter case).
bool IsSecretPropertyName(std::string_view name);

// "***" for a secret property's value, the value itself otherwise.
std::string ShownPropertyValue(std::string_view name, std::string_view value);

}  // namespace tw
