// Maven's reading of version texts: how two versions are ordered and which versions a range
// such as "[1.3.3,2.4.10]" or "[1.0,2.0),[3.0,)" admits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::maven {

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
