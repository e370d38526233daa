// The syntax tree of Gradle build logic: Groovy (*.gradle) and Kotlin (*.gradle.kts) build,
// settings and precompiled plugin scripts and the Kotlin (*.kt), Groovy (*.groovy) and Java
// (*.java) sources of binary plugins all parse into the one tree below. The tree is small on
// purpose: one node type whose fields mean what its kind says (see NodeKind). Both languages meet
// in the same shapes:
//
// - a call is a kCall whatever its spelling: `f(a)`, Groovy's `f a, b` (no parentheses), a
//   trailing closure or lambda (`f { }`), a method call (`a.f(x)` has a kMember callee), a Groovy
//   command chain (`id 'x' version '1'` is `id('x').version('1')`) and a Kotlin infix call
//   (`"a" to b` is `"a".to(b)`, `id("x") version "1"` is `id("x").version("1")`);
// - named arguments are kNamedArg items of a call, Groovy's `group: 'g'` and Kotlin's
//   `plugin = "java"` alike; a Groovy map literal is a kMap of kMapEntry items (a bare key is a
//   kString, as Groovy reads it);
// - a string with templates is a kTemplate of parts, a string without any a kString (Groovy's
//   single-quoted strings never have templates).
//
// Nodes belong to their Script (never copied, never freed one by one); a Script is shared by
// every project that it configures.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw::gradle {

enum class ScriptDialect : uint8_t { kGroovy = 0, kKotlin = 1, kJava = 2 };

// Where a node starts: the file (owned by the node's Script) and the line, from 1.
struct SourceLocation {
  const std::string* File = nullptr;
  uint32_t Line = 0;

  std::string_view FileName() const { return File ? std::string_view(*File) : std::string_view(); }
};

enum class NodeKind : uint8_t {
  kBlock,        // Items: the statements, in order
  kName,         // Text: the name (a backticked name without its backticks); also this, super
  kString,       // Text: the value, escapes decoded
  kTemplate,     // Items: the parts in order, kString pieces and expressions
  kNumber,       // Text: as written (1, 0x1F, 1.5, 10L)
  kBool,         // Text: "true" or "false"
  kNull,         //
  kList,         // Items: the elements ([a, b] of Groovy; listOf(...) stays a call)
  kMap,          // Items: kMapEntry nodes ([k: v], [:] of Groovy; mapOf(...) stays a call)
  kMapEntry,     // Target: the key; Value: the value
  kMember,       // Target: the receiver (null for a bare `::name`); Text: the member's name;
                 // Flags: kSafe (?.), kSpread (*.), kReference (::)
  kIndex,        // Target: what is indexed; Items: the indices; Flags: kSafe (?[)
  kCall,         // Target: the callee (kName, kMember or any expression); Items: the arguments
                 // (kNamedArg for named ones); Body: the trailing closure or lambda (a kLambda)
                 // or null; Type: the type arguments as written (`getByType<X>()` gives "X");
                 // Flags: kNew (Groovy `new T(...)`), kCommand (no parentheses), kInfix
  kNamedArg,     // Text: the name; Value: the value
  kLambda,       // Params: the parameters; Body: a kBlock; Flags: kArrow when `->` was written
                 // (so `{ -> }` has explicitly none and `{ }` has the implicit `it`)
  kUnary,        // Text: the operator (! - + ++ -- !! *); Target: the operand; Flags: kPostfix
  kBinary,       // Text: the operator; Target, Value: left and right. Operators: + - * / % ** ==
                 // != === !== < <= > >= <=> && || ?: .. ..< in !in << =~ ==~ & | ^. Inside a
                 // `when` with a subject, an `in x` condition has a null Target (the subject)
  kCast,         // Text: "as", "as?", "is" or "!is" (Groovy's instanceof is "is"); Target: the
                 // operand (null for an `is T` condition of a `when`); Type: the type
  kConditional,  // Groovy's `c ? a : b`. Target: condition; Value: then; Else: else
  kIf,           // Target: the condition; Body: then (a kBlock); Else: a kBlock or null. An `if`
                 // is a statement or, as in Kotlin, an expression (the last statement's value)
  kWhen,         // Target: the subject or null; Items: kWhenBranch nodes
  kWhenBranch,   // Items: the conditions (none for `else` and `default`); Body: a kBlock
  kSwitch,       // Groovy's and Java's switch. Target: the subject; Items: one kWhenBranch per
                 // `case` label (`case a, b:` has two conditions, `default:` none) whose Body
                 // holds the statements up to the next label (often none: `case 'a': case
                 // 'b': ...`). A case runs on into the next one until a `break`; Flags: kArrow
                 // for Java's `case a -> ...`, whose cases never run on
  kTry,          // Body: the try block; Items: one kBlock per catch with the caught name in
                 // Params; Else: the finally block or null
  kAssign,       // Text: "=", "+=", "-=", "*=", "/=", "%="; Target: the assigned place (kName,
                 // kMember, kIndex); Value: the value
  kVar,          // Text: the name; Type: the declared type or ""; Receiver: the receiver type of
                 // an extension property (`val Project.libs`) or ""; Value: the initializer or
                 // with kDelegate the delegate (`by lazy { }`, `by extra`) or null; Body: the
                 // getter (a kBlock) or null; Flags: kVal, kVarKeyword, kDef (none: Groovy
                 // `String x = ...`)
  kFunction,     // Text: the name ("" for Kotlin's anonymous `fun(x: T) { }`, a value);
                 // Receiver: of an extension function or ""; Params; Type: the return type or
                 // ""; Body: a kBlock or null (abstract); Flags: kExpressionBody when written
                 // `= expr` (the block then holds that one expression)
  kClass,        // Text: the name ("" for an anonymous object); Params: the primary
                 // constructor's; Items: the supertypes as kName nodes whose Text is the type as
                 // written without constructor arguments ("Plugin<Project>", "DefaultTask");
                 // Body: a kBlock of members or null; Flags: kObject, kInterface, kEnum (an
                 // enum's entries come first in Body: kName, or kCall with the arguments)
  kFor,          // Params: the loop variables (two for `(k, v)`); Target: what is iterated;
                 // Body: a kBlock
  kWhile,        // Target: the condition; Body: a kBlock; Flags: kDoWhile for `do { } while (c)`
  kReturn,       // Value: the returned value or null
  kJump,         // Text: "break", "continue" or "throw"; Value: what is thrown
};
// Labels: a loop or lambda written with a label (`outer@ for`, `forEach lit@{ }`, Groovy's and
// Java's `outer: for`) has it in Node::Label, and so has a jump to one (`break@outer`,
// `continue outer`, `return@forEach`).

// The flag bits of Node::Flags (which kinds use them is said at the kind).
enum NodeFlag : uint32_t {
  kSafe = 1u << 0,
  kSpread = 1u << 1,
  kReference = 1u << 2,
  kNew = 1u << 3,
  kCommand = 1u << 4,
  kInfix = 1u << 5,
  kArrow = 1u << 6,
  kPostfix = 1u << 7,
  kVal = 1u << 8,
  kVarKeyword = 1u << 9,
  kDef = 1u << 10,
  kDelegate = 1u << 11,
  kExpressionBody = 1u << 12,
  kObject = 1u << 13,
  kInterface = 1u << 14,
  kEnum = 1u << 15,
  kDoWhile = 1u << 16,
};

struct Node;

// A parameter of a function, lambda, catch or loop, or of a class's primary constructor.
struct Parameter {
  std::string Name;
  std::string Type;               // as written, or ""
  const Node* Default = nullptr;  // the default value, or null
};

struct Node {
  NodeKind Kind = NodeKind::kBlock;
  SourceLocation Where;
  uint32_t Flags = 0;
  std::string Text;
  std::string Type;
  std::string Receiver;
  std::string Label;
  const Node* Target = nullptr;
  const Node* Value = nullptr;
  const Node* Body = nullptr;
  const Node* Else = nullptr;
  std::vector<const Node*> Items;
  std::vector<Parameter> Params;

  bool Has(NodeFlag flag) const { return (Flags & flag) != 0; }
};

// A statement that could not be parsed and was skipped: its first line and why.
struct ScriptProblem {
  uint32_t Line = 0;
  std::string Message;
};

// One parsed script: its statements, in order (Root, a kBlock), and what was skipped.
class Script {
 public:
  Script(std::string file, ScriptDialect dialect) : file_(std::move(file)), dialect_(dialect) {}
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  const std::string& File() const { return file_; }
  ScriptDialect Dialect() const { return dialect_; }
  const Node& Root() const { return *root_; }
  const std::vector<ScriptProblem>& Problems() const { return problems_; }

 private:
  friend class ScriptParser;

  std::string file_;
  ScriptDialect dialect_;
  std::deque<Node> nodes_;  // a deque keeps every node where it was made
  const Node* root_ = nullptr;
  std::vector<ScriptProblem> problems_;
};

// A compact one-line text of a node (for tests and debug lines): names as written, strings
// quoted, everything else as "(kind-or-operator parts...)", blocks as "{a; b}". See
// script_syntax.cpp for the shape of each kind.
std::string PrintNode(const Node& node);
namespace internal {

// The script's statements, one line each, "<line>: <statement>" (for tests).
std::string PrintScript(const Script& script);

}  // namespace internal

}  // namespace tw::gradle
