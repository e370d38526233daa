#include "nuget/frameworks.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "nuget/frameworks_internal.h"
#include "util/format.h"

namespace tw::nuget {
namespace {

bool Match(const char* pattern, std::string_view text, std::vector<std::string>* groups) {
  static auto* cache = new std::map<std::string, std::unique_ptr<RE2>>();
  auto it = cache->find(pattern);
  if (it == cache->end()) {
    // Byte matching: "." takes any byte, as it does for text that is not valid UTF-8.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    it = cache->emplace(pattern, std::make_unique<RE2>(pattern, options)).first;
  }
  const RE2& re = *it->second;
  const int n = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> subs(static_cast<size_t>(n) + 1);
  if (!re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                subs.data(), n + 1)) {
    return false;
  }
  groups->clear();
  for (const auto& s : subs) groups->emplace_back(s.data() ? std::string(s.data(), s.size()) : "");
  return true;
}

std::string MapPlatform(const std::string& word) {
  if (word == "ios") return "iOS";
  if (word == "android") return "Android";
  if (word == "windows") return "Windows";
  return word;
}

// "a.b" or "a.b.c" from three digit groups, the last one optional.
std::string DottedVersion(const std::vector<std::string>& g) {
  std::string v = g[1] + "." + g[2];
  if (!g[3].empty()) v += "." + g[3];
  return v;
}

std::vector<std::string> Down(const std::vector<std::string>& series, const std::string& from) {
  auto it = std::find(series.begin(), series.end(), from);
  return std::vector<std::string>(it, series.end());
}

std::map<std::string, std::vector<std::string>> BuildCompatibleTFMs() {
  const std::vector<std::string> standard = {"netstandard2.1", "netstandard2.0", "netstandard1.6",
                                             "netstandard1.5", "netstandard1.4", "netstandard1.3",
                                             "netstandard1.2", "netstandard1.1", "netstandard1.0"};
  const std::vector<std::string> core = {"netcoreapp3.1", "netcoreapp3.0", "netcoreapp2.2",
                                         "netcoreapp2.1", "netcoreapp2.0", "netcoreapp1.1",
                                         "netcoreapp1.0"};
  const std::vector<std::string> fx = {"net472", "net471", "net47", "net462", "net461", "net46",
                                       "net452", "net451", "net45", "net403", "net40"};
  auto cat = [](std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> out;
    for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
    return out;
  };
  std::map<std::string, std::vector<std::string>> t;
  t["net8.0"] = cat({{"net7.0", "net6.0", "net5.0"}, core, standard});
  t["net7.0"] = cat({{"net6.0", "net5.0"}, core, standard});
  t["net6.0"] = cat({{"net5.0"}, core, standard});
  t["net5.0"] = cat({core, standard});
  t["netcoreapp3.1"] = cat({Down(core, "netcoreapp3.0"), standard});
  t["netcoreapp3.0"] = cat({Down(core, "netcoreapp2.2"), standard});
  t["netcoreapp2.2"] = cat({Down(core, "netcoreapp2.1"), Down(standard, "netstandard2.0")});
  t["netcoreapp2.1"] = cat({Down(core, "netcoreapp2.0"), Down(standard, "netstandard2.0")});
  t["netcoreapp2.0"] = cat({Down(core, "netcoreapp1.1"), Down(standard, "netstandard2.0")});
  t["netcoreapp1.1"] = cat({{"netcoreapp1.0"}, Down(standard, "netstandard1.6")});
  t["netcoreapp1.0"] = Down(standard, "netstandard1.6");
  t["net48"] = cat({fx, Down(standard, "netstandard2.0")});
  t["net472"] = cat({Down(fx, "net471"), Down(standard, "netstandard2.0")});
  t["net471"] = cat({Down(fx, "net47"), Down(standard, "netstandard2.0")});
  t["net47"] = cat({Down(fx, "net462"), Down(standard, "netstandard2.0")});
  t["net462"] = cat({Down(fx, "net461"), Down(standard, "netstandard2.0")});
  t["net461"] = cat({Down(fx, "net46"), Down(standard, "netstandard2.0")});
  t["net46"] = cat({Down(fx, "net452"), Down(standard, "netstandard1.3")});
  t["net452"] = cat({Down(fx, "net451"), Down(standard, "netstandard1.2")});
  t["net451"] = cat({Down(fx, "net45"), Down(standard, "netstandard1.2")});
  t["net45"] = cat({{"net403", "net40"}, Down(standard, "netstandard1.1")});
  t["net403"] = cat({{"net40"}, Down(standard, "netstandard1.1")});
  t["net40"] = {"netstandard1.1", "netstandard1.0"};
  for (size_t i = 0; i < standard.size(); ++i) {
    t[standard[i]] =
        std::vector<std::string>(standard.begin() + static_cast<long>(i) + 1, standard.end());
  }
  return t;
}

}  // namespace

Result<DecomposedTFM> DecomposeTFM(std::string_view tfm) {
  std::vector<std::string> g;
  DecomposedTFM d;
  d.Tfm = std::string(tfm);
  if (Match(R"(^net([0-4])([0-9])([0-9])?$)", tfm, &g)) {
    d.Identifier = ".NETFramework";
    d.Version = DottedVersion(g);
  } else if (Match(R"(^netcore([0-9])(?:([0-9])([0-9])?)?$)", tfm, &g)) {
    d.Identifier = ".NETCore";
    d.Version = DottedVersion(g);
  } else if (Match(R"(^netcoreapp(([0-9]+)\.([0-9]+))$)", tfm, &g)) {
    d.Identifier = ".NETCoreApp";
    d.Version = g[1];
  } else if (Match(R"(^net(([5-9]|[1-9][0-9]+)\.([0-9]+))(?:-([a-z]+)(.*))?$)", tfm, &g)) {
    d.Identifier = ".NETCoreApp";
    d.Version = g[1];
    d.Platform = MapPlatform(g[4]);
    d.PlatformVersion = g[5];
  } else if (Match(R"(^net([5-9])(-([a-z]+)(.*))?$)", tfm, &g)) {
    d.Identifier = ".NETCoreApp";
    d.Version = g[1] + ".0";
    d.Platform = MapPlatform(g[3]);
    d.PlatformVersion = g[4];
    d.Tfm = "net" + g[1] + ".0" + g[2];
  } else if (Match(R"(^netstandard(([0-9]+)\.([0-9]+))$)", tfm, &g)) {
    d.Identifier = ".NETStandard";
    d.Version = g[1];
  } else {
    return Errorf("decomposeTFM: invalid TFM: %q", tfm);
  }
  return d;
}

Result<FrameworkPtr> NewFramework(std::string_view tfm) {
  TW_TRY(DecomposedTFM d, DecomposeTFM(tfm));
  auto f = std::make_shared<Framework>();
  f->FrameworkIdentifier = d.Identifier;
  f->PlatformIdentifier = d.Platform;
  f->Tfm = d.Tfm;
  TW_TRY(PkgVersionPtr version, NewVersion(d.Version));
  f->FrameworkVersion = std::move(version);
  if (!d.PlatformVersion.empty()) {
    TW_TRY(PkgVersionPtr platform_version, NewVersion(d.PlatformVersion));
    f->PlatformVersion = std::move(platform_version);
  }
  return FrameworkPtr(std::move(f));
}

std::pair<std::string, bool> CanonicalTFM(std::string_view name) {
  std::vector<std::string> g;
  if (Match(R"(^\.NETFramework([0-4])\.([0-9])(\.([0-9]))?$)", name, &g)) {
    return {"net" + g[1] + g[2] + g[4], true};
  }
  if (Match(R"(^\.NETCore([0-9])\.([0-9])(\.([0-9]))?$)", name, &g)) {
    return {"netcore" + g[1] + g[2] + g[4], true};
  }
  if (Match(R"(^\.NETCoreApp([0-4])\.([0-9]+)$)", name, &g)) {
    return {"netcoreapp" + g[1] + "." + g[2], true};
  }
  if (Match(R"(^net([5-9]|[1-9][0-9]+)\.([0-9]+)(-([a-z]+)(.*))?$)", name, &g)) {
    return {"net" + g[1] + "." + g[2] + g[3], true};
  }
  if (Match(R"(^\.NETStandard([0-9]+)\.([0-9]+)$)", name, &g)) {
    return {"netstandard" + g[1] + "." + g[2], true};
  }
  return {"", false};
}

std::pair<std::string, bool> DotnetFrameworkName(std::string_view name) {
  std::vector<std::string> g;
  if (Match(R"(^v([0-4])\.([0-9])(?:\.([0-9]))?$)", name, &g)) {
    return {"net" + g[1] + g[2] + g[3], true};
  }
  if (Match(R"(^v(([5-9]|[1-9][0-9]+)\.[0-9]+([a-z]+.*)?)$)", name, &g)) {
    return {"net" + g[1], true};
  }
  return {"", false};
}

std::string String(const FrameworkPtr& f) { return f ? f->Tfm : "nil"; }

std::string BaseString(const FrameworkPtr& f) {
  if (!f) return "nil";
  return f->Tfm.substr(0, f->Tfm.find('-'));
}

std::string DefaultRestoreStyle(const FrameworkPtr& f) {
  return f && f->FrameworkIdentifier == ".NETFramework" ? "packages.config" : "PackageReference";
}

const std::map<std::string, std::vector<std::string>>& CompatibleTFMs() {
  static const auto* table = new std::map<std::string, std::vector<std::string>>([] {
    auto t = BuildCompatibleTFMs();
    // Every text of the table must name a framework; anything else is a programming error.
    for (const auto& [base, list] : t) {
      for (const std::string& tfm : list) {
        if (!NewFramework(tfm).ok() || !NewFramework(base).ok()) {
          std::fprintf(stderr, "fatal: compatibility table: bad TFM %s\n", tfm.c_str());
          std::abort();
        }
      }
    }
    return t;
  }());
  return *table;
}

bool HasCompatibleFramework(const FrameworkPtr& f, const FrameworkPtr& other) {
  if (!f || !other || !f->FrameworkVersion || !other->FrameworkVersion) return false;
  const std::string base = BaseString(f);
  const std::string other_base = BaseString(other);
  if (base != other_base) {
    const auto& table = CompatibleTFMs();
    auto it = table.find(base);
    if (it == table.end()) return false;
    if (std::find(it->second.begin(), it->second.end(), other_base) == it->second.end()) {
      return false;
    }
  }
  if (other->PlatformIdentifier.empty()) return true;
  return other->PlatformIdentifier == f->PlatformIdentifier &&
         ComparePkgVersions(other->PlatformVersion, f->PlatformVersion) <= 0;
}

FrameworkPtr PreferredCompatibleFramework(const FrameworkPtr& f, const FrameworkPtr& a_in,
                                          const FrameworkPtr& b_in) {
  const FrameworkPtr a = HasCompatibleFramework(f, a_in) ? a_in : nullptr;
  const FrameworkPtr b = HasCompatibleFramework(f, b_in) ? b_in : nullptr;
  if (!a) return b;
  if (!b) return a;
  if (a->FrameworkIdentifier != b->FrameworkIdentifier) {
    return a->FrameworkIdentifier == ".NETStandard" ? b : a;
  }
  const int c = ComparePkgVersions(a->FrameworkVersion, b->FrameworkVersion);
  if (c != 0) return c > 0 ? a : b;
  if (a->PlatformIdentifier == b->PlatformIdentifier) {
    if (!a->PlatformVersion) return b;
    if (!b->PlatformVersion) return a;
    return ComparePkgVersions(a->PlatformVersion, b->PlatformVersion) >= 0 ? a : b;
  }
  return a->PlatformIdentifier.empty() ? b : a;
}

bool IsFrameworkDepName(std::string_view name) {
  static const RE2* patterns[] = {
      new RE2(R"(^(?i)microsoft\.netframework.referenceassemblies\.net[0-9]+$)"),
      new RE2(R"(^(?i)microsoft\.(asp)?netcore\.app(\.ref)?$)"),
      new RE2(R"(^(?i)netstandard\.library(\.ref)?$)"),
  };
  const re2::StringPiece text(name.data(), name.size());
  for (const RE2* re : patterns) {
    if (RE2::PartialMatch(text, *re)) return true;
  }
  return false;
}

std::string SelectGroupTfm(const std::vector<std::string>& group_keys, const FrameworkPtr& target) {
  const std::string name = String(target);
  if (std::find(group_keys.begin(), group_keys.end(), name) != group_keys.end()) return name;
  FrameworkPtr kept;
  std::string kept_key;
  bool has_empty = false;
  for (const std::string& key : group_keys) {
    if (key.empty()) has_empty = true;
    auto fw = NewFramework(key);
    if (!fw.ok()) continue;
    FrameworkPtr preferred = PreferredCompatibleFramework(target, kept, *fw);
    if (preferred && preferred != kept) {
      kept = preferred;
      kept_key = key;
    }
  }
  // The key that named the kept framework: its tfm differs for short forms such as net5.
  if (kept) return kept_key;
  if (has_empty) return "";
  return name;
}

namespace {
[[maybe_unused]] const bool kTablesBuilt = (CompatibleTFMs(), true);
}  // namespace

}  // namespace tw::nuget
