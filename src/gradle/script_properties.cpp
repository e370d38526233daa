/*
 * Reads variable definitions out of Gradle script text with regular expressions and resolves
 * references against them, without running the script. Collecting sorts quoted strings, plain
 * numbers and map entries into locals and extra properties, and marks double-quoted text for
 * interpolation. That text is stored raw and expanded when its name is looked up, so interpolation
 * and lookup call each other, with a depth count that ends cycles. A name is normally tried in the
 * version catalogs, then among the script's own values, then among the outer ones. A reference
 * that nothing resolves stays in the text as written.
 */
#include "gradle/script_properties.h"

#include <re2/re2.h>

#include <vector>

#include "gradle/script_blocks.h"
#include "util/strings.h"

namespace tw::gradle {
namespace {

// Each variable followed costs two levels, one for the lookup and one for the text it yields. With
// a = "$a", interpolating "$a" looks it up at depths 1, 3, 5 and 7; the lookup at 9 is refused and
// the result is the text "$a".
constexpr int kMaxDepth = 8;

// Latin-1 makes every byte one character, so a script that is not valid UTF-8 can still be
// matched.
RE2::Options Latin1() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

// A quoted value: group `n` the single-quoted text, group `n + 1` the double-quoted one.
#define TW_QUOTED R"re((?:'([^'\n]*)'|"([^"\n]*)"))re"

// Takes def v = '1.0' as well as val v: String = "1.0". The keyword must follow a blank, ";", "{",
// "(" or the start of the text, so "mydef v" is not a definition.
const RE2& LocalRe() {
  static const RE2* re = new RE2(
      R"re((?:^|[\s;{(])(?:final\s+)?(?:def|val|var|String)\s+([A-Za-z_]\w*)\s*(?::\s*String\??\s*)?=\s*)re" TW_QUOTED,
      Latin1());
  return *re;
}
// The project's own version and group, set as a statement of their own (version = '1.0',
// project.version = "2.0", Groovy's version '1.0').
const RE2& ProjectPropertyRe() {
  // Anchoring both ends keeps out the version in "id 'x' version '1.0'" and a value that goes on,
  // such as '1.0' + suffix.
  static const RE2* re = new RE2(R"re((?m)^[ \t]*(?:project\.)?(version|group)\s*=?\s*)re" TW_QUOTED
                                 R"re([ \t]*;?[ \t]*(?:$|//))re",
                                 Latin1());
  return *re;
}
const RE2& ExtDotRe() {
  static const RE2* re = new RE2(
      R"re(\b(?:(?:project|rootProject)\.)?ext\.([A-Za-z_]\w*)\s*=\s*)re" TW_QUOTED, Latin1());
  return *re;
}
const RE2& ExtIndexRe() {
  static const RE2* re = new RE2(
      R"re(\b(?:ext|extra)\s*\[\s*["']([A-Za-z_][\w.\-]*)["']\s*\]\s*=\s*)re" TW_QUOTED, Latin1());
  return *re;
}
// The prefix is optional, so a bare set("x", "1") counts. That suits only the body of an ext
// block, where this pattern is used.
const RE2& ExtSetRe() {
  static const RE2* re = new RE2(
      R"re(\b(?:(?:ext|extra)\.)?set\s*\(\s*["']([A-Za-z_][\w.\-]*)["']\s*,\s*)re" TW_QUOTED,
      Latin1());
  return *re;
}
const RE2& ByExtraRe() {
  static const RE2* re = new RE2(
      R"re(\bval\s+([A-Za-z_]\w*)(?:\s*:\s*String)?\s+by\s+extra\s*\(\s*)re" TW_QUOTED, Latin1());
  return *re;
}
// Matches any bare name = "value", so it is run on block bodies only; over a whole script it would
// take ordinary assignments for extra properties.
const RE2& BlockAssignRe() {
  static const RE2* re = new RE2(R"re((?:^|[\s;])([A-Za-z_]\w*)\s*=\s*)re" TW_QUOTED, Latin1());
  return *re;
}
const RE2& ExtMapStartRe() {
  static const RE2* re =
      new RE2(R"re(\b(?:(?:project|rootProject)\.)?ext\.([A-Za-z_]\w*)\s*=\s*\[)re", Latin1());
  return *re;
}
const RE2& BlockMapStartRe() {
  static const RE2* re = new RE2(R"re((?:^|[\s;])([A-Za-z_]\w*)\s*=\s*\[)re", Latin1());
  return *re;
}
const RE2& MapEntryRe() {
  static const RE2* re =
      new RE2(R"re(([A-Za-z_][\w\-]*|'[^'\n]*'|"[^"\n]*")\s*:\s*)re" TW_QUOTED, Latin1());
  return *re;
}

// A number as a value (minSdk = 19, ext.level = 2.5): group `n` the number, group `n + 1` never
// matches (the value is taken as written, like a single-quoted one).
#define TW_NUMBER R"re(([0-9][0-9.]*)(\x01)?[ \t]*(?:;|//|\r?$))re"

// The number must be followed by ";", "//" or the line's end: ext.level = 19 is taken, ext.level =
// 19 + 1 is not. The group that never matches keeps the group count CollectAssignments expects.
const RE2& ExtDotNumberRe() {
  static const RE2* re = new RE2(
      R"re((?m)\b(?:(?:project|rootProject)\.)?ext\.([A-Za-z_]\w*)\s*=\s*)re" TW_NUMBER, Latin1());
  return *re;
}
const RE2& BlockAssignNumberRe() {
  static const RE2* re = new RE2(R"re((?m)(?:^|[\s;])([A-Za-z_]\w*)\s*=\s*)re" TW_NUMBER, Latin1());
  return *re;
}

#undef TW_NUMBER
#undef TW_QUOTED

ScriptValue ValueOf(const std::string& single, const std::string& dbl, bool double_quoted) {
  return double_quoted ? ScriptValue{dbl, true} : ScriptValue{single, false};
}

// Every match of `re` (group 1 the name, groups 2 and 3 the value) into `into`; a later
// definition replaces an earlier one.
void CollectAssignments(std::string_view text, const RE2& re, ScriptValues* into) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece name, single, dbl;
  // RE2 gives a group that took no part in the match null data, so v = "" still counts as
  // double-quoted while v = '' does not.
  while (RE2::FindAndConsume(&input, re, &name, &single, &dbl)) {
    (*into)[std::string(name)] =
        ValueOf(std::string(single), std::string(dbl), dbl.data() != nullptr);
  }
}

// The entries of the Groovy maps assigned by `start_re` (a match ends right after "["), as
// "name.key".
void CollectMaps(std::string_view text, const RE2& start_re, ScriptValues* into) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece name;
  while (RE2::FindAndConsume(&input, start_re, &name)) {
    // The input now starts right after "[", so the scan begins one bracket deep. Brackets in
    // quotes are not counted: in [a: 'x]', b: 'y'] the map ends at the last one.
    const size_t open = static_cast<size_t>(input.data() - text.data());
    size_t close = open;
    int depth = 1;
    char quote = 0;
    for (; close < text.size() && depth > 0; ++close) {
      const char c = text[close];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      }
    }
    re2::StringPiece body(text.data() + open, close - open);
    re2::StringPiece key, single, dbl;
    while (RE2::FindAndConsume(&body, MapEntryRe(), &key, &single, &dbl)) {
      std::string k(key);
      // The pattern guarantees both quotes, so the length is at least two: 'junit-api' becomes
      // junit-api.
      if (!k.empty() && (k.front() == '\'' || k.front() == '"')) k = k.substr(1, k.size() - 2);
      (*into)[std::string(name) + "." + k] =
          ValueOf(std::string(single), std::string(dbl), dbl.data() != nullptr);
    }
  }
}

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool ConsumePrefix(std::string_view* s, std::string_view prefix) {
  if (s->substr(0, prefix.size()) != prefix) return false;
  s->remove_prefix(prefix.size());
  return true;
}

bool ConsumeSuffix(std::string_view* s, std::string_view suffix) {
  // The size is tested first because the unsigned subtraction would otherwise wrap around.
  if (s->size() < suffix.size() || s->substr(s->size() - suffix.size()) != suffix) return false;
  s->remove_suffix(suffix.size());
  return true;
}

}  // namespace

// The order of the passes settles duplicates. Within a pass the later definition in the text wins,
// and a later pass replaces what an earlier one stored, so a quoted value beats a number and an
// ext block beats ext.x = '...' wherever each stands. The dotted entries are the exception: they
// only fill gaps.
ScriptDefinitions CollectScriptDefinitions(std::string_view text) {
  ScriptDefinitions out;
  CollectAssignments(text, LocalRe(), &out.Locals);
  CollectAssignments(text, ProjectPropertyRe(), &out.Locals);
  CollectAssignments(text, ExtDotNumberRe(), &out.Extra);
  CollectAssignments(text, ExtDotRe(), &out.Extra);
  CollectAssignments(text, ExtIndexRe(), &out.Extra);
  CollectAssignments(text, ByExtraRe(), &out.Extra);
  CollectMaps(text, ExtMapStartRe(), &out.Extra);
  // Entries set one by one in a map (libraries.junit = 'junit:junit:4.12') and maps set as
  // entries of a map (libraries.kotlin = [stdlib: '...']).
  {
    static const RE2* re = new RE2(
        R"re((?m)^[ \t]*((?:[A-Za-z_]\w*)\.[A-Za-z_]\w*)\s*=\s*(?:'([^'\n]*)'|"([^"\n]*)"))re",
        Latin1());
    static const RE2* map_re =
        new RE2(R"re((?m)^[ \t]*((?:[A-Za-z_]\w*)\.[A-Za-z_]\w*)\s*=\s*\[)re", Latin1());
    ScriptValues entries;
    CollectAssignments(text, *re, &entries);
    CollectMaps(text, *map_re, &entries);
    for (auto& [name, value] : entries) {
      // ext.v = '1' is already stored as "v" and must not appear again as "ext.v".
      if (name.rfind("ext.", 0) == 0 || name.rfind("project.", 0) == 0 ||
          name.rfind("rootProject.", 0) == 0) {
        continue;
      }
      out.Extra.emplace(name, std::move(value));
    }
  }
  for (std::string_view name : {std::string_view("ext"), std::string_view("extra.apply")}) {
    for (const ScriptBlock& block : FindBlocks(text, name)) {
      std::string_view body = text.substr(block.body, block.end - block.body);
      CollectAssignments(body, BlockAssignNumberRe(), &out.Extra);
      CollectAssignments(body, BlockAssignRe(), &out.Extra);
      CollectAssignments(body, ExtSetRe(), &out.Extra);
      CollectMaps(body, BlockMapStartRe(), &out.Extra);
    }
  }
  // ext.set("x", ...) and extra.set("x", ...) outside a block.
  {
    static const RE2* re = new RE2(
        R"re(\b(?:ext|extra)\.set\s*\(\s*["']([A-Za-z_][\w.\-]*)["']\s*,\s*(?:'([^'\n]*)'|"([^"\n]*)"))re",
        Latin1());
    CollectAssignments(text, *re, &out.Extra);
  }
  return out;
}

std::string ScriptEvaluator::Interpolate(std::string_view text) const {
  return Interpolate(text, 0);
}

std::optional<std::string> ScriptEvaluator::Lookup(std::string_view expression) const {
  return Lookup(expression, 0);
}

std::string ScriptEvaluator::Interpolate(std::string_view text, int depth) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // An escaped "\$" gives a plain dollar; other backslashes are copied as they stand.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    if (c != '$' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    if (text[i + 1] == '{') {
      size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      std::optional<std::string> value = Lookup(text.substr(i + 2, close - i - 2), depth + 1);
      if (value) {
        out += *value;
      } else {
        out.append(text.substr(i, close + 1 - i));
      }
      i = close + 1;
      continue;
    }
    if (!IsIdentStart(text[i + 1])) {
      out += c;
      ++i;
      continue;
    }
    // "$a.b.c": the longest dotted name that has a value; the rest stays text.
    std::vector<size_t> ends;
    // In "$v.jar" the candidate names end at 2 and 6. "v.jar" is tried first, then "v"; if v is
    // 1.0, the scan goes on at ".jar" and the result is "1.0.jar".
    size_t j = i + 1;
    for (;;) {
      while (j < text.size() && IsIdentChar(text[j])) ++j;
      ends.push_back(j);
      if (j + 1 < text.size() && text[j] == '.' && IsIdentStart(text[j + 1])) {
        ++j;
        continue;
      }
      break;
    }
    bool replaced = false;
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
      std::optional<std::string> value = Lookup(text.substr(i + 1, *it - i - 1), depth + 1);
      if (value) {
        out += *value;
        i = *it;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out.append(text.substr(i, ends.front() - i));
      i = ends.front();
    }
  }
  return out;
}

std::optional<std::string> ScriptEvaluator::Lookup(std::string_view expression, int depth) const {
  if (depth > kMaxDepth) return std::nullopt;
  std::string_view e = TrimBlanks(expression);
  // The order matters: x.get().toString() loses .toString() first, which bares .get() and leaves
  // x.
  ConsumeSuffix(&e, "!!");
  ConsumeSuffix(&e, ".toString()");
  ConsumeSuffix(&e, ".get()");
  e = TrimBlanks(e);
  static const RE2* indexed = new RE2(
      R"re((?:(?:rootProject|project)\.)?(?:extra|ext|properties)\s*\[\s*["']([\w.\-]+)["']\s*\])re",
      Latin1());
  static const RE2* called = new RE2(
      R"re((?:(?:rootProject|project)\.)?(?:property|findProperty)\s*\(\s*["']([\w.\-]+)["']\s*\))re",
      Latin1());
  static const RE2* dotted = new RE2(R"re([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*)re", Latin1());
  const re2::StringPiece piece(e.data(), e.size());
  std::string name;
  if (RE2::FullMatch(piece, *indexed, &name) || RE2::FullMatch(piece, *called, &name)) {
    return LookupName(name, depth);
  }
  // Anything else, such as a sum or some other call, has no value here.
  if (!RE2::FullMatch(piece, *dotted)) return std::nullopt;
  if (catalogs_ != nullptr) {
    // For libs.versions.kotlin the catalog is "libs" and the key "versions.kotlin". If the catalog
    // has no such version, the search goes on below.
    size_t dot = e.find('.');
    if (dot != std::string_view::npos) {
      auto catalog = catalogs_->find(e.substr(0, dot));
      if (catalog != catalogs_->end()) {
        if (const std::string* version = catalog->second->FindVersion(e.substr(dot + 1))) {
          return *version;
        }
      }
    }
  }
  // What the root project's script sets for itself (rootProject.version) comes from outside.
  if (outer_ != nullptr && e.substr(0, 12) == "rootProject.") {
    // This must come before the prefix is stripped, since "version" alone would find this script's
    // own version.
    auto it = outer_->find(std::string(e));
    if (it != outer_->end()) return it->second;
  }
  // At most one prefix of each pair is removed, so project.ext.v and rootProject.extra.v both
  // become v.
  if (!ConsumePrefix(&e, "rootProject.")) ConsumePrefix(&e, "project.");
  if (!ConsumePrefix(&e, "ext.")) ConsumePrefix(&e, "extra.");
  return LookupName(std::string(e), depth);
}

// Locals hide extra properties, and both hide outer values, which are returned as stored, without
// interpolation.
std::optional<std::string> ScriptEvaluator::LookupName(const std::string& name, int depth) const {
  if (own_ != nullptr) {
    for (const ScriptValues* values : {&own_->Locals, &own_->Extra}) {
      auto it = values->find(name);
      if (it == values->end()) continue;
      if (!it->second.interpolated) return it->second.text;
      // A reference left unresolved inside the value does not fail the lookup; the text is
      // returned with it still in place.
      std::string value = Interpolate(it->second.text, depth + 1);
      return value;
    }
  }
  if (outer_ != nullptr) {
    auto it = outer_->find(name);
    if (it != outer_->end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace tw::gradle
