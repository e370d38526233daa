// Package versions and version ranges of the NuGet side: parsing, ordering, text forms, range
// membership and the filtering of available versions against a range.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/error.h"

namespace tw::nuget {

// One identifier of a prerelease label: an integer or a text.
using SuffixPart = std::variant<int64_t, std::string>;

struct PkgVersion;
struct PkgVersionRange;
// Versions and ranges are immutable once built and shared by reference; null stands for an
// absent value.
using PkgVersionPtr = std::shared_ptr<const PkgVersion>;
using PkgVersionRangePtr = std::shared_ptr<const PkgVersionRange>;

struct PkgVersion {
  std::string SourceStr;             // the text given to NewVersion, untrimmed
  std::array<int64_t, 4> Version{};  // major, minor, patch, revision
  int FloatingIndex = -1;            // position of a numeric "*", or -1
  std::vector<SuffixPart> Suffix;    // prerelease label split at "."

  bool IsSuffixFloating() const;
  bool IsFloating() const;
  bool IsNumericFloating() const { return FloatingIndex >= 0; }
  // The text form printing at least `precision` numeric components.
  std::string StringN(int precision) const;
  std::string String() const { return StringN(3); }
};

struct PkgVersionRange {
  PkgVersionPtr Min;
  bool MinInclusive = false;
  PkgVersionPtr Max;
  bool MaxInclusive = false;

  bool IsFloating() const;
  std::string String() const;
  bool InRange(const PkgVersionPtr& v) const;
  bool OptimumMatch(const PkgVersionPtr& v) const;
  // For a list sorted ascending: the versions to consider and the rejected ones, each in list
  // order.
  std::pair<std::vector<PkgVersionPtr>, std::vector<PkgVersionPtr>> ConsiderVersions(
      const std::vector<PkgVersionPtr>& sorted) const;
};

// A version, null for blank text, or "Invalid format for version string: %q".
Result<PkgVersionPtr> NewVersion(std::string_view text);

// A range, never null, or "Invalid format for version range: %q" (or a version error).
Result<PkgVersionRangePtr> NewVersionRange(std::string_view text);

// -1, 0 or 1. An absent a gives -1 (even when b is absent too); else an absent b gives 1.
int ComparePkgVersions(const PkgVersionPtr& a, const PkgVersionPtr& b);

// Text forms that print "nil" for an absent value.
std::string StringN(const PkgVersionPtr& v, int precision);
std::string String(const PkgVersionPtr& v);
std::string String(const PkgVersionRangePtr& r);

// A list of versions that sorts ascending by ComparePkgVersions (not stable; absent entries
// first).
using SortableVersionList = std::vector<PkgVersionPtr>;
void SortVersions(SortableVersionList& versions);

}  // namespace tw::nuget
