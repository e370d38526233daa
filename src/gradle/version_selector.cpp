#include "gradle/version_selector.h"

#include "util/strings.h"

namespace tw::gradle {
namespace {

bool IsSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == '+'; }

std::vector<std::string_view> Parts(std::string_view version) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= version.size(); ++i) {
    if (i == version.size() || IsSeparator(version[i])) {
      if (i > start) parts.push_back(version.substr(start, i - start));
      start = i + 1;
      continue;
    }
    if (i > start && IsAsciiDigit(version[i]) != IsAsciiDigit(version[i - 1])) {
      parts.push_back(version.substr(start, i - start));
      start = i;
    }
  }
  return parts;
}

bool IsNumeric(std::string_view part) { return !part.empty() && IsAsciiDigit(part.front()); }

int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The rank of a word: -1 for "dev", 0 for an ordinary word, 1..6 for the words that rank above
// all ordinary ones.
int WordRank(std::string_view word) {
  if (EqualsIgnoringCase(word, "dev")) return -1;
  static constexpr std::string_view kHigh[] = {"rc", "snapshot", "final", "ga", "release", "sp"};
  for (size_t i = 0; i < std::size(kHigh); ++i) {
    if (EqualsIgnoringCase(word, kHigh[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

int CompareParts(std::string_view a, std::string_view b) {
  const bool a_num = IsNumeric(a), b_num = IsNumeric(b);
  if (a_num && b_num) return CompareNumbers(a, b);
  if (a_num) return 1;
  if (b_num) return -1;
  const int ra = WordRank(a), rb = WordRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 0) return 0;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool IsSnapshot(std::string_view version) {
  constexpr std::string_view kSnapshot = "-SNAPSHOT";
  return version.size() >= kSnapshot.size() &&
         version.substr(version.size() - kSnapshot.size()) == kSnapshot;
}

}  // namespace

int CompareGradleVersions(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> pa = Parts(a), pb = Parts(b);
  size_t i = 0;
  for (; i < pa.size() && i < pb.size(); ++i) {
    if (int c = CompareParts(pa[i], pb[i]); c != 0) return c;
  }
  if (i < pa.size()) return IsNumeric(pa[i]) ? 1 : -1;
  if (i < pb.size()) return IsNumeric(pb[i]) ? -1 : 1;
  return 0;
}

bool VersionSelector::IsDynamic(std::string_view text) { return Parse(text).has_value(); }

std::optional<VersionSelector> VersionSelector::Parse(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  VersionSelector s;
  if (text == "latest.release") {
    s.kind_ = Kind::kLatestRelease;
    return s;
  }
  if (text == "latest.integration") {
    s.kind_ = Kind::kLatestIntegration;
    return s;
  }
  if (text.back() == '+') {
    s.kind_ = Kind::kPrefix;
    s.prefix_ = std::string(text.substr(0, text.size() - 1));
    return s;
  }
  const char open = text.front(), close = text.back();
  if ((open != '[' && open != '(' && open != ']') ||
      (close != ']' && close != ')' && close != '[') || text.size() < 2) {
    return std::nullopt;
  }
  std::string_view inner = text.substr(1, text.size() - 2);
  s.kind_ = Kind::kRange;
  size_t comma = inner.find(',');
  if (comma == std::string_view::npos) {
    // "[1.0]": exactly that version.
    if (open != '[' || close != ']') return std::nullopt;
    s.lower_ = s.upper_ = std::string(TrimBlanks(inner));
    s.lower_included_ = s.upper_included_ = true;
    return s;
  }
  s.lower_ = std::string(TrimBlanks(inner.substr(0, comma)));
  s.upper_ = std::string(TrimBlanks(inner.substr(comma + 1)));
  s.lower_included_ = open == '[';
  s.upper_included_ = close == ']';
  if (s.lower_.empty() && s.upper_.empty()) return std::nullopt;
  return s;
}

bool VersionSelector::Accepts(std::string_view version) const {
  switch (kind_) {
    case Kind::kLatestIntegration:
      return true;
    case Kind::kLatestRelease:
      return !IsSnapshot(version);
    case Kind::kPrefix:
      return version.substr(0, prefix_.size()) == prefix_;
    case Kind::kRange:
      if (!lower_.empty()) {
        int c = CompareGradleVersions(version, lower_);
        if (c < 0 || (c == 0 && !lower_included_)) return false;
      }
      if (!upper_.empty()) {
        int c = CompareGradleVersions(version, upper_);
        if (c > 0 || (c == 0 && !upper_included_)) return false;
      }
      return true;
  }
  return false;
}

std::optional<std::string> VersionSelector::SelectHighest(
    const std::vector<std::string>& versions) const {
  const std::string* best = nullptr;
  for (const std::string& v : versions) {
    if (!Accepts(v)) continue;
    if (best == nullptr || CompareGradleVersions(v, *best) > 0) best = &v;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace tw::gradle
