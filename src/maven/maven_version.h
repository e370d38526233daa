// Maven's reading of version texts: how two versions are ordered and which versions a range
// such as "[1.3.3,2.4.10]" or "[1.0,2.0),[3.0,)" admits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::maven {

// Orders two versions as Maven does: the texts (lower-cased) are split into numbers and words
// at ".", at "-" (which opens a sub-list) and between digits and letters; trailing zeros and
// release words ("", "ga", "final", "release") carry no weight; numbers compare as numbers
// and rank above words and sub-lists; the words alpha < beta < milestone < rc (cr) < snapshot
// < release < sp (a, b and m followed by a digit stand for the first three) rank below other
// words, which compare as text. Negative, zero or positive like strcmp.
int CompareMavenVersions(std::string_view a, std::string_view b);

// A version range: one or more bracketed intervals separated by ",".
class MavenVersionRange {
 public:
  // The range for a text that starts with "[" or "(", or nothing when the text is not a range
  // (a version as written) or cannot be read.
  static std::optional<MavenVersionRange> Parse(std::string_view text);

  bool Contains(std::string_view version) const;

  // The highest of `versions` that the range contains, or nothing.
  std::optional<std::string> SelectHighest(const std::vector<std::string>& versions) const;

 private:
  struct Interval {
    std::string Lower, Upper;  // empty when open
    bool LowerIncluded = false, UpperIncluded = false;
  };
  std::vector<Interval> intervals_;
};

}  // namespace tw::maven
