#include "nuget/versions.h"

#include <re2/re2.h>

#include <algorithm>

#include "msbuild/conversions.h"
#include "nuget/versions_internal.h"
#include "util/format.h"
#include "util/strings.h"

namespace tw::nuget {
namespace {

const RE2& MetadataPattern() {
  static const RE2* re = new RE2(R"(^[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*$)");
  return *re;
}
const RE2& LabelPattern() {
  static const RE2* re = new RE2(R"(^\*$|^[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*(\.\*)?$)");
  return *re;
}
const RE2& DigitsPattern() {
  static const RE2* re = new RE2(R"(^\d+$)");
  return *re;
}
const RE2& RangePattern() {
  // Byte matching: "." takes any byte, as it does for text that is not valid UTF-8.
  static const RE2* re = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return new RE2(R"(^\s*([[(])(.*)([])])\s*$)", options);
  }();
  return *re;
}

bool Matches(const RE2& re, std::string_view s) {
  return RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), re);
}

bool IsStar(const SuffixPart& p) {
  const auto* s = std::get_if<std::string>(&p);
  return s != nullptr && *s == "*";
}

Error NewPkgVersionFormatError(std::string_view text) {
  return Errorf("Invalid format for version string: %q", TrimRegexSpace(text));
}

Error NewPkgVersionRangeFormatError(std::string_view text) {
  return Errorf("Invalid format for version range: %q", TrimRegexSpace(text));
}

}  // namespace

bool PkgVersion::IsSuffixFloating() const { return !Suffix.empty() && IsStar(Suffix.back()); }

bool PkgVersion::IsFloating() const { return FloatingIndex >= 0 || IsSuffixFloating(); }

Result<PkgVersionPtr> NewVersion(std::string_view text) {
  const std::string_view trimmed = TrimRegexSpace(text);
  if (trimmed.empty()) return PkgVersionPtr();
  std::string_view main = trimmed;
  if (size_t plus = trimmed.find('+'); plus != std::string_view::npos) {
    main = trimmed.substr(0, plus);
    if (!Matches(MetadataPattern(), trimmed.substr(plus + 1))) {
      return NewPkgVersionFormatError(main);
    }
  }
  std::string_view numeric = main;
  std::string_view label;
  bool has_label = false;
  if (size_t dash = main.find('-'); dash != std::string_view::npos) {
    numeric = main.substr(0, dash);
    label = main.substr(dash + 1);
    has_label = true;
    if (!Matches(LabelPattern(), label)) return NewPkgVersionFormatError(main);
  }
  auto v = std::make_shared<PkgVersion>();
  v->SourceStr = std::string(text);
  const std::vector<std::string_view> components = SplitAt(numeric, '.');
  if (components.size() > 4) return NewPkgVersionFormatError(main);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view c = TrimRegexSpace(components[i]);
    if (c == "*") {
      if (i + 1 != components.size() || has_label) return NewPkgVersionFormatError(main);
      v->FloatingIndex = static_cast<int>(i);
      continue;
    }
    if (!Matches(DigitsPattern(), c)) return NewPkgVersionFormatError(main);
    TW_TRY(int64_t n, msbuild::ParseInt(c, 10));
    v->Version[i] = n;
  }
  if (has_label) {
    for (std::string_view id : SplitAt(label, '.')) {
      if (Matches(DigitsPattern(), id)) {
        if (auto n = msbuild::ParseInt(id, 10); n.ok()) {
          v->Suffix.emplace_back(*n);
          continue;
        }
      }
      v->Suffix.emplace_back(std::string(id));
    }
  }
  return PkgVersionPtr(std::move(v));
}

Result<PkgVersionRangePtr> NewVersionRange(std::string_view text) {
  std::string open, middle, close;
  if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), RangePattern(), &open, &middle,
                      &close)) {
    TW_TRY(PkgVersionPtr v, NewVersion(text));
    if (!v) return NewPkgVersionRangeFormatError(text);
    auto r = std::make_shared<PkgVersionRange>();
    r->Min = std::move(v);
    r->MinInclusive = true;
    return PkgVersionRangePtr(std::move(r));
  }
  auto r = std::make_shared<PkgVersionRange>();
  r->MinInclusive = open == "[";
  r->MaxInclusive = close == "]";
  const std::vector<std::string_view> parts = SplitAt(middle, ',');
  if (parts.size() == 1) {
    TW_TRY(PkgVersionPtr v, NewVersion(parts[0]));
    if (!v || v->IsFloating()) return NewPkgVersionRangeFormatError(text);
    r->Min = v;
    r->Max = v;
  } else if (parts.size() == 2) {
    TW_TRY(PkgVersionPtr min, NewVersion(parts[0]));
    TW_TRY(PkgVersionPtr max, NewVersion(parts[1]));
    if (!min && !max) return NewPkgVersionRangeFormatError(text);
    if (max && max->IsFloating()) return NewPkgVersionRangeFormatError(text);
    r->Min = std::move(min);
    r->Max = std::move(max);
  } else {
    return NewPkgVersionRangeFormatError(text);
  }
  return PkgVersionRangePtr(std::move(r));
}

namespace {

int ComparePkgVersionSuffixes(const std::vector<SuffixPart>& a, const std::vector<SuffixPart>& b) {
  size_t na = a.size(), nb = b.size();
  if (na > 0 && IsStar(a[na - 1])) --na;
  if (nb > 0 && IsStar(b[nb - 1])) --nb;
  for (size_t i = 0; i < na && i < nb; ++i) {
    const auto* ia = std::get_if<int64_t>(&a[i]);
    const auto* ib = std::get_if<int64_t>(&b[i]);
    if (ia && ib) {
      if (*ia != *ib) return *ia < *ib ? -1 : 1;
    } else if (ia) {
      return -1;  // an integer sorts before a text
    } else if (ib) {
      return 1;
    } else {
      const int c = std::get<std::string>(a[i]).compare(std::get<std::string>(b[i]));
      if (c != 0) return c < 0 ? -1 : 1;
    }
  }
  if (na != nb) return na < nb ? -1 : 1;
  return 0;
}

}  // namespace

int ComparePkgVersions(const PkgVersionPtr& a, const PkgVersionPtr& b) {
  if (!a) return -1;
  if (!b) return 1;
  for (size_t i = 0; i < 4; ++i) {
    if (a->Version[i] != b->Version[i]) return a->Version[i] < b->Version[i] ? -1 : 1;
  }
  if (!a->Suffix.empty() && b->Suffix.empty()) return -1;
  if (a->Suffix.empty() && !b->Suffix.empty()) return 1;
  return ComparePkgVersionSuffixes(a->Suffix, b->Suffix);
}

std::string PkgVersion::StringN(int precision) const {
  int count;
  if (FloatingIndex >= 0) {
    count = FloatingIndex;
  } else if (precision > 3 || Version[3] != 0) {
    count = 4;
  } else if (precision > 2 || Version[2] != 0) {
    count = 3;
  } else if (precision > 1 || Version[1] != 0) {
    count = 2;
  } else {
    count = 1;
  }
  if (FloatingIndex == 0) return "*";
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += '.';
    out += std::to_string(Version[i]);
  }
  if (FloatingIndex >= 0) out += count > 0 ? ".*" : "*";
  for (size_t i = 0; i < Suffix.size(); ++i) {
    out += i == 0 ? '-' : '.';
    if (const auto* n = std::get_if<int64_t>(&Suffix[i])) {
      out += std::to_string(*n);
    } else {
      out += std::get<std::string>(Suffix[i]);
    }
  }
  return out;
}

std::string StringN(const PkgVersionPtr& v, int precision) {
  return v ? v->StringN(precision) : "nil";
}
std::string String(const PkgVersionPtr& v) { return StringN(v, 3); }
std::string String(const PkgVersionRangePtr& r) { return r ? r->String() : "nil"; }

bool PkgVersionRange::IsFloating() const { return Min && Min->IsFloating(); }

std::string PkgVersionRange::String() const {
  std::string out = MinInclusive ? "[" : "(";
  if (Min) out += Min->StringN(3);
  out += ',';
  if (Max) out += " " + Max->StringN(3);
  out += MaxInclusive ? ']' : ')';
  return out;
}

bool PkgVersionRange::InRange(const PkgVersionPtr& v) const {
  if (!v) return false;
  if (!v->Suffix.empty()) {
    const bool admits =
        (Min && !Min->IsNumericFloating() && !Min->Suffix.empty()) || (Max && !Max->Suffix.empty());
    if (!admits) return false;
  }
  if (Min) {
    const int c = ComparePkgVersions(Min, v);
    if (c > 0 || (c == 0 && !MinInclusive)) return false;
  }
  if (Max) {
    const int c = ComparePkgVersions(v, Max);
    if (c > 0 || (c == 0 && !MaxInclusive)) return false;
  }
  if (Min && Min->IsNumericFloating()) {
    for (int i = 0; i < Min->FloatingIndex; ++i) {
      if (v->Version[i] != Min->Version[i]) return false;
    }
  }
  return true;
}

bool PkgVersionRange::OptimumMatch(const PkgVersionPtr& v) const {
  if (!v || v->IsNumericFloating() || !InRange(v)) return false;
  if (Min && Min->IsNumericFloating()) {
    return Max && MaxInclusive && ComparePkgVersions(Max, v) == 0;
  }
  // A floating label stands for the highest match, which no single version is known to be.
  if (Min && Min->IsSuffixFloating()) return false;
  return Min && MinInclusive && ComparePkgVersions(Min, v) == 0;
}

bool FloatMatch(const PkgVersionPtr& pattern, const PkgVersionPtr& v) {
  if (!pattern || !v) return false;
  const int fixed = pattern->IsNumericFloating() ? pattern->FloatingIndex : 4;
  for (int i = 0; i < fixed; ++i) {
    if (pattern->Version[i] != v->Version[i]) return false;
  }
  if (pattern->IsNumericFloating()) return true;
  if (!pattern->IsSuffixFloating()) return ComparePkgVersions(pattern, v) == 0;
  const size_t n = std::min(v->Suffix.size(), pattern->Suffix.size() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (pattern->Suffix[i] != v->Suffix[i]) return false;  // kind and value
  }
  return true;
}

std::pair<std::vector<PkgVersionPtr>, std::vector<PkgVersionPtr>> PkgVersionRange::ConsiderVersions(
    const std::vector<PkgVersionPtr>& sorted) const {
  std::vector<PkgVersionPtr> considered, rejected;
  if (IsFloating()) {
    size_t chosen = sorted.size();
    for (size_t i = sorted.size(); i-- > 0;) {
      if (InRange(sorted[i]) && FloatMatch(Min, sorted[i])) {
        chosen = i;
        break;
      }
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
      (i == chosen ? considered : rejected).push_back(sorted[i]);
    }
    return {considered, rejected};
  }
  for (const PkgVersionPtr& v : sorted) (InRange(v) ? considered : rejected).push_back(v);
  return {considered, rejected};
}

void SortVersions(SortableVersionList& versions) {
  std::sort(versions.begin(), versions.end(), [](const PkgVersionPtr& a, const PkgVersionPtr& b) {
    if (!a || !b) return !a && b;
    return ComparePkgVersions(a, b) < 0;
  });
}

}  // namespace tw::nuget
