// The usage-text-driven command-line parser. A command's usage text is at once its help screen
// and the grammar of its arguments:
//   - the "usage:" section (case-insensitive; the line holding it and the indented lines under
//     it) gives the alternatives, each starting with the program name; ( ) groups, [ ] optional
//     parts, | choices, ... repetition, <name> arguments, bare words commands, [options] any
//     option of the options section;
//   - every line below an "options:" line that starts (after white space) with a dash declares
//     one option (short and/or long form, an argument when a <word> follows); its description
//     starts after at least two blanks.
// The parser never prints and never exits: it returns what the caller has to print and the exit
// code that goes with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

// One value of the options map.
struct OptValue {
  enum class Kind { kNil, kBool, kInt, kText, kList };
  Kind Type = Kind::kNil;
  bool B = false;
  int64_t I = 0;
  std::string TextValue;
  std::vector<std::string> ListValue;

  static OptValue Nil() { return OptValue(); }
  static OptValue Bool(bool v) {
    OptValue o;
    o.Type = Kind::kBool;
    o.B = v;
    return o;
  }
  static OptValue Int(int64_t v) {
    OptValue o;
    o.Type = Kind::kInt;
    o.I = v;
    return o;
  }
  static OptValue Text(std::string v) {
    OptValue o;
    o.Type = Kind::kText;
    o.TextValue = std::move(v);
    return o;
  }
  static OptValue List(std::vector<std::string> v) {
    OptValue o;
    o.Type = Kind::kList;
    o.ListValue = std::move(v);
    return o;
  }
  bool operator==(const OptValue& o) const {
    return Type == o.Type && B == o.B && I == o.I && TextValue == o.TextValue &&
           ListValue == o.ListValue;
  }
};

// The parser's result: options by their long form ("--quiet"), arguments with their angle
// brackets ("<command>"), command words bare ("inspect").
using OptionsMap = std::map<std::string, OptValue>;

// Default text form of a value: text as it is, true/false, lists as "[a b]", absent as "<nil>".
std::string FormatOptValue(const OptValue& value);
// Default text form of a map: "map[" then "key:value" pairs in key order separated by blanks,
// then "]".
std::string FormatOptionsMap(const OptionsMap& options);

// Readers of a map entry; a missing key or another kind gives the empty value.
bool GetFlag(const OptionsMap& options, const std::string& key);
std::optional<std::string> GetText(const OptionsMap& options, const std::string& key);
std::vector<std::string> GetList(const OptionsMap& options, const std::string& key);

struct ParseOutcome {
  enum class Kind {
    kOk,             // `options` holds the result
    kHelp,           // print `output` and a line feed on standard output, exit 0
    kVersion,        // the same for the version text
    kUsageError,     // print `output` and a line feed on standard error, exit 1
    kLanguageError,  // the usage text itself is malformed (a fault of the program)
  };
  Kind Type = Kind::kOk;
  OptionsMap Options;
  std::string Output;
};

// Parses `argv` (the words after the program path) against `doc`. With `help`, "-h"/"--help"
// yields kHelp with the whole text; with a non-empty `version`, "--version" yields kVersion. In
// options-first mode the first positional word and everything after it are positional.
ParseOutcome ParseUsage(std::string_view doc, const std::vector<std::string>& argv, bool help,
                        std::string_view version, bool options_first);

}  // namespace tw::cli
