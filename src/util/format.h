// printf-style formatting with the verbs the program's messages use:
//   %s text, %d integer, %v value in its default form, %q double-quoted text with escapes,
//   %w the text of an error, %t true/false, %c one character, %% a percent sign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/error.h"

namespace tw {

struct FmtArg {
  enum class Kind { kText, kInt, kUint, kFloat, kBool, kChar };
  Kind Kind = Kind::kText;
  std::string Text;
  int64_t I = 0;
  uint64_t U = 0;
  double F = 0;
  bool B = false;

  FmtArg(std::string_view s) : Text(s) {}                                  // NOLINT
  FmtArg(const std::string& s) : Text(s) {}                                // NOLINT
  FmtArg(const char* s) : Text(s ? s : "") {}                              // NOLINT
  FmtArg(const Error& e) : Text(e.Text()) {}                               // NOLINT
  FmtArg(bool v) : Kind(Kind::kBool), B(v) {}                              // NOLINT
  FmtArg(char c) : Kind(Kind::kChar), I(static_cast<unsigned char>(c)) {}  // NOLINT
  FmtArg(double v) : Kind(Kind::kFloat), F(v) {}                           // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                          !std::is_same_v<T, char> && !std::is_same_v<T, bool>,
                                      int> = 0>
  FmtArg(T v) : Kind(Kind::kInt), I(v) {}  // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  FmtArg(T v) : Kind(Kind::kUint), U(v) {}  // NOLINT
};

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

// Double-quotes a text the way %q does: \" \\ \a \b \f \n \r \t \v, other control characters
// and invalid UTF-8 bytes as \xNN, non-printable runes as \uNNNN; printable UTF-8 kept.
std::string Quote(std::string_view s);

// A leaf error whose text is the formatted message.
template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return Error(Sprintf(format, args...));
}

// An error wrapping `cause` whose text is the formatted message; the format's %w (normally at
// its end) is filled with the cause text.
template <class... Args>
Error WrapErrorf(const Error& cause, std::string_view format, const Args&... args) {
  return Error::WrapWithText(cause, Sprintf(format, args...));
}

}  // namespace tw
