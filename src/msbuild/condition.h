// Evaluation of MSBuild conditions and property-bearing text against a project's property map,
// the built-in functions, and the path rule the file functions share.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msbuild/property_map.h"
#include "msbuild/syntax.h"
#include "util/error.h"
#include "util/time_value.h"

namespace tw::msbuild {

// Parses and evaluates a condition. A parse failure is wrapped with
// "evaluateCondition: evaluation failed for \"<condition>\"", an evaluation failure with
// "evaluateCondition".
Result<bool> EvaluateCondition(std::string_view condition, const PropertyMap& properties);

// Expands $(...) references and property functions in a text; errors are returned as they are.
// A value that grows past kMaxPropertyValueSize, at any step, fails with "the expanded value of
// \"<text>\" is longer than 1048576 bytes" (the text cut at 80 bytes), an error for which
// IsValueTooLong holds.
Result<std::string> TryExpandProperties(std::string_view text, const PropertyMap& properties);

// Whether an expansion failed because its value passed the size bound.
bool IsValueTooLong(const Error& error);

// tryExpandProperties, or the text unchanged when it cannot be expanded.
std::string ExpandProperties(std::string_view text, const PropertyMap& properties);

// Both kinds of slash turned into the platform separator; a relative result is joined to
// "msbuildthisfiledirectory" when that property is set (and cleaned lexically).
std::string InterpretPath(std::string_view path, const PropertyMap& properties);

// Every "/" and "\" turned into filepathSeparator.
std::string FromAnySlash(std::string_view path);

// The same rules for an explicitly given separator ('\\' gives the Windows forms).
std::string FromAnySlashWith(std::string_view path, char separator);
std::string InterpretPathWith(std::string_view path, std::string_view this_file_dir,
                              char separator);
// Lexical clean of a path ("." and ".." elements, doubled separators) in the style of the
// given separator; with '\\' a drive letter or UNC volume prefix is kept as it is.
std::string CleanPathWith(std::string_view path, char separator);

// The platform's path separator.
inline constexpr char kFilepathSeparator = '/';

// Evaluation of the tree nodes. Truth values for the condition nodes, texts for the others.
Result<bool> Evaluate(const BoolExpr& expr, const PropertyMap& properties);
Result<bool> Evaluate(const BoolTerm& term, const PropertyMap& properties);
Result<bool> Evaluate(const BoolFactor& factor, const PropertyMap& properties);
Result<bool> Evaluate(const Comparison& comparison, const PropertyMap& properties);
Result<bool> Evaluate(const FunctionCall& call, const PropertyMap& properties);
Result<std::string> Evaluate(const Value& value, const PropertyMap& properties);
Result<std::string> Evaluate(const TextString& text, const PropertyMap& properties);
Result<std::string> Evaluate(const PropertyString& text, const PropertyMap& properties);
Result<std::string> Evaluate(const PropertyExpr& expr, const PropertyMap& properties);
Result<std::vector<std::string>> Evaluate(const ArgList& args, const PropertyMap& properties);

// 2024-03-05T14:07:09.1234567+01:00: seven fraction digits, the offset always as +hh:mm or
// -hh:mm. [System.DateTime]::Now is the clock of the property map's environment in this form.
std::string FormatDateTimeNow(const TimeValue& t);

// The function tables, keyed by lower-case names.
using ConditionFunction =
    std::function<Result<bool>(const std::string& arg, const PropertyMap& properties)>;
using PropertyFunction = std::function<Result<std::string>(const std::vector<std::string>& args,
                                                           const PropertyMap& properties)>;
using PropertyValue = std::function<Result<std::string>(const PropertyMap& properties)>;
using SuffixFunction = std::function<Result<std::string>(
    const std::string& text, const std::vector<std::string>& args, const PropertyMap& properties)>;

const std::map<std::string, ConditionFunction>& ConditionFunctions();
const std::map<std::string, std::map<std::string, PropertyFunction>>& PropertyFunctions();
const std::map<std::string, std::map<std::string, PropertyValue>>& PropertyValues();
const std::map<std::string, SuffixFunction>& SuffixFunctions();

}  // namespace tw::msbuild
