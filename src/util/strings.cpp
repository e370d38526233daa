#include "util/strings.h"

#include <cstring>

#include "util/format.h"

namespace tw {

std::string ErrnoText(int err) { return LowerFirst(std::strerror(err)); }

std::string LowerFirst(std::string text) {
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!text.empty() && capital(text[0]) && !(text.size() > 1 && capital(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string BracketedList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

std::string QuotedStringList(const std::vector<std::string>& items) {
  std::string out = "[]string{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quote(items[i]);
  }
  return out + "}";
}

}  // namespace tw
