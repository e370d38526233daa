// Text helpers every layer needs: the text of an errno value, ASCII lower-casing, trimming of
// the white space sets the file formats and the log use, and the two printed forms of a list of
// texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The text of an errno value ("no such file or directory"): strerror's text with a capital
// first letter lower-cased, unless the second letter is a capital too (an acronym such as "RFS"
// stays as it is).
std::string ErrnoText(int err);

// The text with the ASCII letters A-Z lower-cased; every other byte stays as it is.
std::string AsciiLower(std::string_view text);

// The text without leading and trailing characters of one white-space set:
// - TrimBlanks: blanks and tabs (as a line of a build script is trimmed);
// - TrimXmlSpace: the XML white space, blank, tab, line feed and carriage return;
// - TrimAsciiSpace: the ASCII white space, the XML set plus vertical tab and form feed;
// - TrimRegexSpace: the white space of RE2's \s, the XML set plus form feed but without the
//   vertical tab (as NuGet version texts are trimmed, matching the \s of their patterns);
// - TrimUnicodeSpace: the ASCII white space and the Unicode white-space characters (U+0085,
//   U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) in UTF-8 (bytes
//   that are not UTF-8 end the trimming); it gives its own copy, as the model fields it fills
//   are texts.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimXmlSpace(std::string_view text);
std::string_view TrimAsciiSpace(std::string_view text);
std::string_view TrimRegexSpace(std::string_view text);
std::string TrimUnicodeSpace(std::string_view text);

// The parts of the text between the separators, empty ones included ("a;;b" gives "a", "", "b";
// an empty text gives one empty part). The parts are views of the text.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// Whether the character is an ASCII digit 0-9.
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The character with A-Z lower-cased.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "[a b c]": the items in brackets, separated by single blanks.
std::string BracketedList(const std::vector<std::string>& items);

// `[]string{"a", "b"}`: the items quoted as Quote does, in a Go string-slice literal.
std::string QuotedStringList(const std::vector<std::string>& items);

}  // namespace tw
