#include "msbuild/condition.h"

#include <re2/re2.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "msbuild/condition_internal.h"
#include "msbuild/conversions.h"
#include "msbuild/lexer.h"
#include "msbuild/project_properties.h"
#include "util/encoding.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::msbuild {
namespace {

bool IsAbsPathWith(std::string_view path, char separator);

// The error of a value past kMaxPropertyValueSize; recognised by IsValueTooLong however deep in
// a chain of wrapping it sits.
class ValueTooLongNode : public ErrorNode {
 public:
  explicit ValueTooLongNode(std::string text = "value too long")
      : ErrorNode(std::move(text), nullptr) {}
};

// ---------------------------------------------------------------------------------------------
// Paths

bool IsSep(char c, char separator) { return c == separator || (separator == '\\' && c == '/'); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume prefix of a Windows-style path: "C:" or "\\host\share".
size_t VolumeNameLen(std::string_view path, char separator) {
  if (separator != '\\') return 0;
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) return 2;
  if (path.size() >= 5 && IsSep(path[0], separator) && IsSep(path[1], separator) &&
      !IsSep(path[2], separator) && path[2] != '.') {
    size_t n = 3;
    while (n < path.size() && !IsSep(path[n], separator)) ++n;  // host
    if (n + 1 < path.size() && !IsSep(path[n + 1], separator)) {
      ++n;
      while (n < path.size() && !IsSep(path[n], separator)) ++n;  // share
      return n;
    }
  }
  return 0;
}

std::string JoinPathWith(std::string_view dir, std::string_view path, char separator) {
  if (dir.empty()) return path.empty() ? std::string() : CleanPathWith(path, separator);
  if (path.empty()) return CleanPathWith(dir, separator);
  std::string joined(dir);
  joined += separator;
  joined += path;
  return CleanPathWith(joined, separator);
}

// Whether the file-system entry at the path exists, links followed; any failure counts as no.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool ExistsFunction(const std::string& arg, const PropertyMap& properties) {
  // An empty argument names no file, even when the project directory would be its join.
  if (arg.empty()) return false;
  return PathExists(InterpretPath(arg, properties));
}

// ---------------------------------------------------------------------------------------------
// Built-in functions

Result<bool> HasTrailingSlashFunction(const std::string& arg, const PropertyMap&) {
  return !arg.empty() && (arg.back() == '/' || arg.back() == '\\');
}

Result<std::string> FileExistsFunction(const std::vector<std::string>& args,
                                       const PropertyMap& properties) {
  if (args.size() != 1) return Error("[System.IO.File]::Exists: incorrect argument count");
  return std::string(ExistsFunction(args[0], properties) ? "true" : "false");
}

// The directory a search upwards starts from: the given one, relative to the file being read,
// or that file's own directory when none is given.
std::string SearchStart(const std::vector<std::string>& args, size_t index,
                        const PropertyMap& properties) {
  const std::string start =
      args.size() > index ? args[index] : properties.Get("msbuildthisfiledirectory");
  if (start.empty()) return start;
  return CleanPathWith(InterpretPath(start, properties), kFilepathSeparator);
}

// $([MSBuild]::GetPathOfFileAbove(name, startingDirectory)): the nearest file of that name in
// the starting directory or above, or the empty text. Directory.Build.props files chain with it.
Result<std::string> GetPathOfFileAboveFunction(const std::vector<std::string>& args,
                                               const PropertyMap& properties) {
  if (args.empty() || args.size() > 2) {
    return Error("[MSBuild]::GetPathOfFileAbove: incorrect argument count");
  }
  auto found = GetPathOfFileAbove(args[0], SearchStart(args, 1, properties));
  if (!found.ok()) return Error::Wrap(found.error(), "[MSBuild]::GetPathOfFileAbove");
  return *found;
}

// $([MSBuild]::GetDirectoryNameOfFileAbove(startingDirectory, name)): the directory of the
// nearest file of that name in the starting directory or above, or the empty text.
Result<std::string> GetDirectoryNameOfFileAboveFunction(const std::vector<std::string>& args,
                                                        const PropertyMap& properties) {
  if (args.size() != 2) {
    return Error("[MSBuild]::GetDirectoryNameOfFileAbove: incorrect argument count");
  }
  auto found = GetPathOfFileAbove(args[1], SearchStart(args, 0, properties));
  if (!found.ok()) return Error::Wrap(found.error(), "[MSBuild]::GetDirectoryNameOfFileAbove");
  if (found->empty()) return std::string();
  return PathDir(*found);
}

Result<std::string> GetFullPathFunction(const std::vector<std::string>& args,
                                        const PropertyMap& properties) {
  if (args.size() != 1) return Error("[System.IO.Path]::GetFullPath: incorrect argument count");
  std::string path = InterpretPath(args[0], properties);
  if (IsAbsPathWith(path, kFilepathSeparator)) return CleanPathWith(path, kFilepathSeparator);
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Error::Wrap(Error(ec.message()), "[System.IO.Path]::GetFullPath");
  return JoinPathWith(cwd.string(), path, kFilepathSeparator);
}

Result<std::string> DateTimeNowValue(const PropertyMap& properties) {
  if (properties.environment() == nullptr) return Error("[System.DateTime]::Now: no clock");
  return FormatDateTimeNow(properties.environment()->Now());
}

Result<std::string> SubstringFunction(const std::string& text, const std::vector<std::string>& args,
                                      const PropertyMap&) {
  if (args.empty() || args.size() > 2) return Error("Substring: incorrect argument count");
  TW_TRY_WRAP(int64_t start, ParseInteger(args[0]), "Substring: start index");
  const int64_t size = static_cast<int64_t>(text.size());
  if (start < 0 || start > size) return Error("Substring: start index out of range");
  if (args.size() == 1) return text.substr(static_cast<size_t>(start));
  TW_TRY_WRAP(int64_t length, ParseInteger(args[1]), "Substring: length");
  if (length < 0 || length > size - start) return Error("Substring: length out of range");
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------------------------
// Text comparison

// The code point of the UTF-8 sequence at s[i] and its length; an invalid byte gives its own
// value with length 1 and `valid` false.
uint32_t DecodeRune(std::string_view s, size_t i, size_t* len, bool* valid) {
  uint32_t cp = 0;
  size_t n = ::tw::Utf8SequenceAt(s, i, &cp);
  *valid = n != 0;
  *len = n != 0 ? n : 1;
  return n != 0 ? cp : static_cast<unsigned char>(s[i]);
}

// Whether two single characters (valid UTF-8 sequences) are in the same simple case folding
// orbit; RE2's case-insensitive matching uses exactly those orbits.
bool RuneEqualFold(std::string_view a, std::string_view b) {
  RE2::Options options;
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  RE2 re(RE2::QuoteMeta(re2::StringPiece(a.data(), a.size())), options);
  return re.ok() && RE2::FullMatch(re2::StringPiece(b.data(), b.size()), re);
}

Result<bool> CompareNumbers(const std::string& op, double a, double b) {
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  return Errorf("Comparison.eval: Error in grammar: invalid comparison operator: %q", op);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths

std::string FromAnySlashWith(std::string_view path, char separator) {
  std::string out(path);
  if (separator == '/') {
    for (char& c : out) {
      if (c == '\\') c = '/';
    }
  } else if (separator == '\\') {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
  } else {
    for (char& c : out) {
      if (c == '\\' || c == '/') c = separator;
    }
  }
  return out;
}

std::string FromAnySlash(std::string_view path) {
  return FromAnySlashWith(path, kFilepathSeparator);
}

namespace {

bool IsAbsPathWith(std::string_view path, char separator) {
  if (separator != '\\') return !path.empty() && path[0] == separator;
  const size_t vol = VolumeNameLen(path, separator);
  if (vol == 0) return false;
  if (vol > 2) return true;  // a UNC volume
  return path.size() > vol && IsSep(path[vol], separator);
}

}  // namespace

std::string CleanPathWith(std::string_view path, char separator) {
  const size_t vol = VolumeNameLen(path, separator);
  std::string volume(path.substr(0, vol));
  std::string_view rest = path.substr(vol);
  if (rest.empty()) {
    if (vol > 2) return FromAnySlashWith(volume, separator);  // a bare UNC volume
    return volume + ".";
  }
  const bool rooted = IsSep(rest[0], separator);
  const size_t n = rest.size();
  std::string out;
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += separator;
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSep(rest[r], separator)) {
      ++r;
    } else if (rest[r] == '.' && (r + 1 == n || IsSep(rest[r + 1], separator))) {
      ++r;
    } else if (rest[r] == '.' && rest[r + 1] == '.' &&
               (r + 2 == n || IsSep(rest[r + 2], separator))) {
      r += 2;
      if (out.size() > dotdot) {
        out.pop_back();
        while (out.size() > dotdot && !IsSep(out.back(), separator)) out.pop_back();
        if (out.size() > dotdot && IsSep(out.back(), separator)) out.pop_back();
      } else if (!rooted) {
        if (!out.empty()) out += separator;
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += separator;
      for (; r < n && !IsSep(rest[r], separator); ++r) out += rest[r];
    }
  }
  if (out.empty()) out.push_back('.');
  return FromAnySlashWith(volume + out, separator);
}

std::string InterpretPathWith(std::string_view path, std::string_view this_file_dir,
                              char separator) {
  std::string converted = FromAnySlashWith(path, separator);
  if (!IsAbsPathWith(converted, separator) && !this_file_dir.empty()) {
    return JoinPathWith(this_file_dir, converted, separator);
  }
  return converted;
}

std::string InterpretPath(std::string_view path, const PropertyMap& properties) {
  return InterpretPathWith(path, properties.Get("msbuildthisfiledirectory"), kFilepathSeparator);
}

// ---------------------------------------------------------------------------------------------
// Clock

std::string FormatDateTimeNow(const TimeValue& t) {
  using namespace std::chrono;
  const sys_time<nanoseconds> local =
      sys_seconds(seconds(t.UnixSeconds + t.UtcOffsetSeconds)) + nanoseconds(t.Nanos);
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const auto since_midnight = local - day;
  const auto h = duration_cast<hours>(since_midnight);
  const auto m = duration_cast<minutes>(since_midnight - h);
  const auto s = duration_cast<seconds>(since_midnight - h - m);
  const auto ns = (since_midnight - h - m - s).count();
  const int offset = t.UtcOffsetSeconds;
  const int abs_offset = offset < 0 ? -offset : offset;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%07lld%c%02d:%02d",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                static_cast<int>(m.count()), static_cast<int>(s.count()),
                static_cast<long long>(ns / 100), offset < 0 ? '-' : '+', abs_offset / 3600,
                (abs_offset / 60) % 60);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// Function tables

const std::map<std::string, ConditionFunction>& ConditionFunctions() {
  static const auto* table = new std::map<std::string, ConditionFunction>{
      {"exists",
       [](const std::string& arg, const PropertyMap& properties) -> Result<bool> {
         return ExistsFunction(arg, properties);
       }},
      {"hastrailingslash", HasTrailingSlashFunction},
  };
  return *table;
}

const std::map<std::string, std::map<std::string, PropertyFunction>>& PropertyFunctions() {
  static const auto* table = new std::map<std::string, std::map<std::string, PropertyFunction>>{
      {"msbuild",
       {{"getdirectorynameoffileabove", GetDirectoryNameOfFileAboveFunction},
        {"getpathoffileabove", GetPathOfFileAboveFunction}}},
      {"system.io.file", {{"exists", FileExistsFunction}}},
      {"system.io.path", {{"getfullpath", GetFullPathFunction}}},
  };
  return *table;
}

const std::map<std::string, std::map<std::string, PropertyValue>>& PropertyValues() {
  static const auto* table = new std::map<std::string, std::map<std::string, PropertyValue>>{
      {"system.datetime", {{"now", DateTimeNowValue}}},
  };
  return *table;
}

const std::map<std::string, SuffixFunction>& SuffixFunctions() {
  static const auto* table = new std::map<std::string, SuffixFunction>{
      {"substring", SubstringFunction},
  };
  return *table;
}

// ---------------------------------------------------------------------------------------------
// Text comparison

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t la, lb;
    bool va, vb;
    const uint32_t ra = DecodeRune(a, i, &la, &va);
    const uint32_t rb = DecodeRune(b, j, &lb, &vb);
    if (va != vb) return false;
    if (ra != rb) {
      if (!va) return false;  // two different invalid bytes
      if (ra < 0x80 && rb < 0x80) {
        if (AsciiLower(static_cast<char>(ra)) != AsciiLower(static_cast<char>(rb))) return false;
      } else if (!RuneEqualFold(a.substr(i, la), b.substr(j, lb))) {
        return false;
      }
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

// ---------------------------------------------------------------------------------------------
// Evaluation

Result<bool> Evaluate(const BoolExpr& expr, const PropertyMap& properties) {
  for (const BoolTerm& term : expr.BoolTerms) {
    TW_TRY_WRAP(bool value, Evaluate(term, properties), "BoolExpr.eval");
    if (value) return true;
  }
  return false;
}

Result<bool> Evaluate(const BoolTerm& term, const PropertyMap& properties) {
  for (const BoolFactor& factor : term.BoolFactors) {
    TW_TRY_WRAP(bool value, Evaluate(factor, properties), "BoolTerm.eval");
    if (!value) return false;
  }
  return true;
}

Result<bool> Evaluate(const BoolFactor& factor, const PropertyMap& properties) {
  if (factor.Negation) {
    TW_TRY_WRAP(bool value, Evaluate(*factor.Negation, properties), "BoolFactor.eval");
    return !value;
  }
  if (factor.Compare) {
    TW_TRY_WRAP(bool value, Evaluate(*factor.Compare, properties), "BoolFactor.eval");
    return value;
  }
  if (factor.Call) {
    TW_TRY_WRAP(bool value, Evaluate(*factor.Call, properties), "BoolFactor.eval");
    return value;
  }
  if (factor.Group) {
    TW_TRY_WRAP(bool value, Evaluate(*factor.Group, properties), "BoolFactor.eval");
    return value;
  }
  return Error("BoolFactor.eval: Error in grammar: BoolFactor type not handled");
}

Result<bool> Evaluate(const Comparison& comparison, const PropertyMap& properties) {
  TW_TRY_WRAP(std::string arg1, Evaluate(comparison.Arg1, properties), "Comparison.eval: arg1");
  if (!comparison.Op.has_value()) {
    TW_TRY_WRAP(bool value, BooleanValue(arg1), "Comparison.eval");
    return value;
  }
  const std::string& op = *comparison.Op;
  std::string arg2;
  if (comparison.Arg2.has_value()) {
    TW_TRY_WRAP(std::string value, Evaluate(*comparison.Arg2, properties), "Comparison.eval: arg2");
    arg2 = std::move(value);
  }
  Result<double> n1 = ParseNumber(arg1);
  Result<double> n2 = ParseNumber(arg2);
  if (n1.ok() && n2.ok()) return CompareNumbers(op, *n1, *n2);
  if (op == "==") return EqualFold(arg1, arg2);
  if (op == "!=") return !EqualFold(arg1, arg2);
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    if (!n1.ok()) {
      return Error::Wrap(n1.error(),
                         Sprintf("Comparison.eval: numeric conversion failed for %q", arg1));
    }
    return Error::Wrap(n2.error(),
                       Sprintf("Comparison.eval: numeric conversion failed for %q", arg2));
  }
  return Errorf("Comparison.eval: Error in grammar: invalid comparison operator: %q", op);
}

Result<bool> Evaluate(const FunctionCall& call, const PropertyMap& properties) {
  const auto& table = ConditionFunctions();
  auto it = table.find(AsciiLower(call.FuncName));
  if (it == table.end()) {
    return Errorf("FunctionCall.eval: unsupported condition function %q", call.FuncName);
  }
  if (call.Args.Args.size() != 1) {
    return Errorf("FunctionCall.eval: %s: incorrect argument count", call.FuncName);
  }
  TW_TRY_WRAP(std::string arg, Evaluate(call.Args.Args[0], properties), "FunctionCall.eval");
  TW_TRY_WRAP(bool value, it->second(arg, properties), "FunctionCall.eval");
  return value;
}

Result<std::string> Evaluate(const Value& value, const PropertyMap& properties) {
  if (value.FloatConstValue) return *value.FloatConstValue;
  if (value.IntConstValue) return *value.IntConstValue;
  if (value.StrConstValue) return *value.StrConstValue;
  if (value.Property) return Evaluate(*value.Property, properties);
  if (value.StringValue) return Evaluate(*value.StringValue, properties);
  return Error("Value.eval: Error in grammar: Value type not handled");
}

Result<std::string> Evaluate(const TextString& text, const PropertyMap& properties) {
  std::string out;
  for (const TextFragment& fragment : text.Fragments) {
    if (fragment.Expr) {
      TW_TRY(std::string value, Evaluate(*fragment.Expr, properties));
      out += value;
    } else if (fragment.Text) {
      out += *fragment.Text;
    }
    if (out.size() > kMaxPropertyValueSize) return Error(std::make_shared<ValueTooLongNode>());
  }
  return out;
}

Result<std::string> Evaluate(const PropertyString& text, const PropertyMap& properties) {
  std::string out;
  for (const PropertyFragment& fragment : text.Fragments) {
    if (fragment.Expr) {
      TW_TRY(std::string value, Evaluate(*fragment.Expr, properties));
      out += value;
    } else if (fragment.Text) {
      out += *fragment.Text;
    }
    // Checked as the value grows: a text of many references to long values would otherwise be
    // built whole before its size is looked at.
    if (out.size() > kMaxPropertyValueSize) return Error(std::make_shared<ValueTooLongNode>());
  }
  return out;
}

Result<std::vector<std::string>> Evaluate(const ArgList& args, const PropertyMap& properties) {
  std::vector<std::string> out;
  out.reserve(args.Args.size());
  for (const Value& value : args.Args) {
    TW_TRY_WRAP(std::string text, Evaluate(value, properties), "ArgList.eval");
    out.push_back(std::move(text));
  }
  return out;
}

Result<std::string> Evaluate(const PropertyExpr& expr, const PropertyMap& properties) {
  std::string current;
  if (expr.Args.has_value()) {
    if (!expr.Prefix.has_value()) {
      return Errorf("PropertyExpr.eval: missing class name for property function \"%s\"",
                    expr.Name);
    }
    const std::string& class_name = expr.Prefix->ClassName;
    const auto& classes = PropertyFunctions();
    auto cls = classes.find(AsciiLower(class_name));
    const PropertyFunction* fn = nullptr;
    if (cls != classes.end()) {
      auto f = cls->second.find(AsciiLower(expr.Name));
      if (f != cls->second.end()) fn = &f->second;
    }
    if (fn == nullptr) {
      return Errorf("PropertyExpr.eval: unsupported property function \"[%s]::%s\"", class_name,
                    expr.Name);
    }
    TW_TRY_WRAP(std::vector<std::string> args, Evaluate(*expr.Args, properties),
                "PropertyExpr.eval");
    TW_TRY_WRAP(std::string value, (*fn)(args, properties), "PropertyExpr.eval");
    current = std::move(value);
  } else if (expr.Prefix.has_value()) {
    const std::string& class_name = expr.Prefix->ClassName;
    const auto& classes = PropertyValues();
    auto cls = classes.find(AsciiLower(class_name));
    const PropertyValue* fn = nullptr;
    if (cls != classes.end()) {
      auto f = cls->second.find(AsciiLower(expr.Name));
      if (f != cls->second.end()) fn = &f->second;
    }
    if (fn == nullptr) {
      return Errorf("PropertyExpr.eval: unsupported property value \"[%s]::%s\"", class_name,
                    expr.Name);
    }
    TW_TRY_WRAP(std::string value, (*fn)(properties), "PropertyExpr.eval");
    current = std::move(value);
  } else {
    current = properties.Get(expr.Name);
  }
  for (const FunctionCall& call : expr.Functions) {
    const auto& table = SuffixFunctions();
    auto it = table.find(AsciiLower(call.FuncName));
    if (it == table.end()) {
      return Errorf("PropertyExpr.eval: unsupported function %q", call.FuncName);
    }
    TW_TRY_WRAP(std::vector<std::string> args, Evaluate(call.Args, properties),
                "PropertyExpr.eval");
    TW_TRY_WRAP(std::string value, it->second(current, args, properties), "PropertyExpr.eval");
    current = std::move(value);
  }
  return current;
}

// ---------------------------------------------------------------------------------------------
// Entry points

Result<bool> EvaluateCondition(std::string_view condition, const PropertyMap& properties) {
  auto tree = kBoolExprParser.ParseString(condition);
  if (!tree.ok()) {
    return Error::Wrap(tree.error(),
                       Sprintf("evaluateCondition: evaluation failed for \"%s\"", condition));
  }
  TW_TRY_WRAP(bool value, Evaluate(*tree, properties), "evaluateCondition");
  return value;
}

bool IsValueTooLong(const Error& error) {
  for (std::optional<Error> e = error; e.has_value(); e = e->Cause()) {
    if (e->As<ValueTooLongNode>() != nullptr) return true;
  }
  return false;
}

Result<std::string> TryExpandProperties(std::string_view text, const PropertyMap& properties) {
  TW_TRY(PropertyString tree, kPropertyParser.ParseString(text));
  // Values that double one another from property to property would otherwise grow without
  // bound; a value past the bound is refused (and its property keeps its text as written).
  Result<std::string> value = Evaluate(tree, properties);
  if ((value.ok() && value->size() > kMaxPropertyValueSize) ||
      (!value.ok() && IsValueTooLong(value.error()))) {
    return Error(std::make_shared<ValueTooLongNode>(
        Sprintf("the expanded value of %q is longer than %d bytes", std::string(text.substr(0, 80)),
                kMaxPropertyValueSize)));
  }
  return value;
}

std::string ExpandProperties(std::string_view text, const PropertyMap& properties) {
  auto expanded = TryExpandProperties(text, properties);
  return expanded.ok() ? *expanded : std::string(text);
}

namespace {
// The lexers, parsers and tables are built when the program starts.
[[maybe_unused]] const bool kTablesBuilt = [] {
  ConditionLexer();
  PropertyLexer();
  ConditionFunctions();
  PropertyFunctions();
  PropertyValues();
  SuffixFunctions();
  return true;
}();
}  // namespace

}  // namespace tw::msbuild
