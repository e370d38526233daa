#include "gradle/script_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "gradle/file_text.h"
#include "gradle/script_lexer.h"
#include "util/logging.h"

namespace tw::gradle {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// How many tokens a scan for a type (or its type arguments) looks at before it gives up: real
// types are a few words long, and the bound keeps the scans that run ahead of the parser
// linear.
constexpr size_t kMaxTypeTokens = 256;

// How far past a statement that cannot be parsed the parser looks for its parentheses to close.
constexpr size_t kRecoveryLookahead = 1024;

// How much work (tokens read and nodes made) the parser may do per token of the text. A text
// that parses reads each token once; every statement that cannot be parsed is read again from
// the line after its start, which for many unclosed blocks in a row would cost time quadratic in
// the text. Past the bound the rest of the text is skipped.
constexpr size_t kWorkPerToken = 32;
constexpr size_t kWorkBase = 4096;

bool OneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// Declaration modifiers of both languages; they change nothing the tree shows.
bool IsModifier(std::string_view word) {
  return OneOf(
      word,
      {"private",  "public", "protected", "internal",     "override",  "open",        "abstract",
       "final",    "const",  "lateinit",  "inline",       "data",      "sealed",      "companion",
       "operator", "infix",  "suspend",   "tailrec",      "external",  "inner",       "annotation",
       "expect",   "actual", "static",    "synchronized", "transient", "volatile",    "native",
       "strictfp", "value",  "enum",      "vararg",       "noinline",  "crossinline", "reified"});
}

// The tokens of a text, those of its templates' expressions included.
size_t TokenCount(const TokenList& list) {
  size_t count = list.Tokens.size();
  for (const StringLiteral& literal : list.Strings) {
    for (const StringPart& part : literal.Parts) count += part.Tokens.size();
  }
  return count;
}

bool IsGroovyPrimitive(std::string_view word) {
  return OneOf(word,
               {"void", "int", "long", "boolean", "double", "float", "short", "byte", "char"});
}

}  // namespace

// The parser proper. Every Parse* function returns null after calling Fail; the statement
// list then skips the statement.
class ScriptParser {
 public:
  ScriptParser(Script& script, const TokenList& list)
      : script_(script),
        list_(list),
        tokens_(&list.Tokens),
        kotlin_(script.dialect_ == ScriptDialect::kKotlin),
        java_(script.dialect_ == ScriptDialect::kJava) {}

  void ParseAll() {
    Node* root = Make(NodeKind::kBlock, 1);
    root->Items = ParseStatementList(/*top_level=*/true);
    script_.root_ = root;
  }

 private:
  // Counts one level of nesting while it lives.
  class Nesting {
   public:
    explicit Nesting(ScriptParser& parser) : parser_(parser) {
      ++parser_.depth_;
      ++parser_.tree_depth_;
    }
    ~Nesting() {
      --parser_.depth_;
      --parser_.tree_depth_;
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    // False (after failing the statement) when the nesting is too deep.
    bool Ok() {
      if (parser_.depth_ <= kMaxSyntaxDepth && parser_.tree_depth_ <= kMaxTreeDepth) return true;
      parser_.Fail("nested too deeply");
      return false;
    }

   private:
    ScriptParser& parser_;
  };

  // Counts the nodes a loop wraps around what it has built so far (`a.b.c`, `a + b + c`)
  // against the bound on the tree's depth (kMaxTreeDepth), while it lives: such chains recurse
  // nowhere in the parser but make trees as deep as they are long.
  class Spine {
   public:
    explicit Spine(ScriptParser& parser) : parser_(parser) {}
    ~Spine() { parser_.tree_depth_ -= length_; }
    Spine(const Spine&) = delete;
    Spine& operator=(const Spine&) = delete;
    // False (after failing the statement) when one more node would be too deep.
    bool Grow() {
      ++parser_.tree_depth_;
      ++length_;
      if (parser_.tree_depth_ <= kMaxTreeDepth) return true;
      parser_.Fail("nested too deeply");
      return false;
    }

   private:
    ScriptParser& parser_;
    size_t length_ = 0;
  };

  // ---- tokens

  const Token& At(size_t i) const { return (*tokens_)[std::min(i, tokens_->size() - 1)]; }
  const Token& Cur() const { return At(pos_); }
  const Token& Next() const { return At(pos_ + 1); }
  void Advance() {
    ++work_;
    if (Cur().Kind != TokenKind::kEnd) ++pos_;
  }
  static bool IsSym(const Token& t, std::string_view s) {
    return t.Kind == TokenKind::kSymbol && t.Text == s;
  }
  static bool IsWord(const Token& t, std::string_view s) {
    return t.Kind == TokenKind::kName && !t.Quoted && t.Text == s;
  }
  bool Sym(std::string_view s) const { return IsSym(Cur(), s); }
  bool Word(std::string_view s) const { return IsWord(Cur(), s); }
  bool Accept(std::string_view s) {
    if (!Sym(s)) return false;
    Advance();
    return true;
  }
  void SkipNewlines() {
    while (Cur().Kind == TokenKind::kNewline) Advance();
  }
  // The index of the first token at or after i that is no line break.
  size_t Significant(size_t i) const {
    while (At(i).Kind == TokenKind::kNewline) ++i;
    return i;
  }
  // Java has no line breaks: a statement ends at a semicolon, a brace, or after a block.
  bool AtStatementEnd() const {
    const Token& t = Cur();
    return t.Kind == TokenKind::kNewline || t.Kind == TokenKind::kEnd || IsSym(t, ";") ||
           IsSym(t, "}") || (java_ && pos_ > 0 && IsSym(At(pos_ - 1), "}"));
  }

  static std::string Describe(const Token& t) {
    switch (t.Kind) {
      case TokenKind::kEnd:
        return "end of text";
      case TokenKind::kNewline:
        return "line break";
      case TokenKind::kString:
        return "string";
      default:
        return "'" + std::string(t.Text) + "'";
    }
  }

  std::nullptr_t Fail(std::string message) {
    error_ = std::move(message);
    return nullptr;
  }
  std::nullptr_t Unexpected() {
    if (Cur().Kind == TokenKind::kError) return Fail(std::string(Cur().Text));
    return Fail("unexpected " + Describe(Cur()));
  }
  bool Expect(std::string_view s) {
    if (Accept(s)) return true;
    if (Cur().Kind == TokenKind::kError) {
      Fail(std::string(Cur().Text));
    } else {
      Fail("expected '" + std::string(s) + "' but found " + Describe(Cur()));
    }
    return false;
  }

  // ---- nodes

  Node* Make(NodeKind kind, uint32_t line) {
    ++work_;
    Node& node = script_.nodes_.emplace_back();
    node.Kind = kind;
    node.Where.File = &script_.file_;
    node.Where.Line = line;
    return &node;
  }
  Node* Make(NodeKind kind) { return Make(kind, Cur().Line); }
  Node* MakeBlockOf(const Node* statement) {
    Node* block = Make(NodeKind::kBlock, statement->Where.Line);
    block->Items.push_back(statement);
    return block;
  }

  // ---- statements

  // The statements up to the brace that closes the block (not consumed) or the end; inside a
  // switch (`until_case`) up to the next `case` or `default` label too.
  std::vector<const Node*> ParseStatementList(bool top_level, bool until_case = false) {
    std::vector<const Node*> out;
    for (;;) {
      while (Cur().Kind == TokenKind::kNewline || Sym(";")) Advance();
      SkipAnnotations();
      if (Cur().Kind == TokenKind::kEnd) break;
      if (until_case && CaseLabelAhead()) break;
      if (work_ > budget_) {
        Problem(Cur().Line, "too many statements that cannot be parsed: the rest is skipped");
        pos_ = tokens_->size() - 1;  // the end
        break;
      }
      if (Sym("}")) {
        if (!top_level) break;
        Problem(Cur().Line, "unexpected '}'");
        Advance();
        continue;
      }
      if (Word("import") || Word("package") || Word("typealias")) {
        SkipStatement();
        continue;
      }
      const size_t start = pos_;
      const uint32_t line = Cur().Line;
      const size_t problems = script_.problems_.size();
      const Node* statement = ParseStatement();
      if (statement && !AtStatementEnd()) statement = Unexpected();
      if (!statement) {
        // What was found inside the statement is dropped with it.
        script_.problems_.resize(problems);
        Problem(line, error_);
        pos_ = start;
        SkipStatement();
        continue;
      }
      out.push_back(statement);
    }
    return out;
  }

  void Problem(uint32_t line, std::string message) {
    logging::Debugf("%s:%d: skipped a statement that cannot be parsed: %s", script_.file_, line,
                    message);
    script_.problems_.push_back(ScriptProblem{line, std::move(message)});
  }

  // Moves past the statement at pos_ to where the next one starts: after the line break or
  // semicolon that ends it outside its brackets (a call's arguments often span lines), or to
  // the brace that closes the enclosing block (not consumed). A closing bracket counts only
  // where it matches the innermost open one. When its brackets do not close within
  // kRecoveryLookahead tokens or before the block ends, the first line break at its brace
  // depth ends it instead.
  void SkipStatement() {
    const size_t start = pos_;
    size_t first_break = kNone;
    std::string open;  // the open brackets, innermost last
    size_t braces = 0;
    for (;;) {
      const Token& t = Cur();
      if (t.Kind == TokenKind::kEnd) break;
      if (t.Kind == TokenKind::kNewline || IsSym(t, ";")) {
        if (open.empty()) {
          Advance();
          return;
        }
        if (first_break == kNone && braces == 0 && t.Kind == TokenKind::kNewline) {
          first_break = pos_;
        }
      } else if (t.Kind == TokenKind::kSymbol && t.Text.size() == 1) {
        const char c = t.Text[0];
        if (c == '(' || c == '[' || c == '{') {
          open += c;
          if (c == '{') ++braces;
        } else if (c == '}') {
          if (braces == 0) {
            if (pos_ == start) Advance();
            break;
          }
          while (open.back() != '{') open.pop_back();  // brackets left open inside the block
          open.pop_back();
          --braces;
        } else if ((c == ')' && !open.empty() && open.back() == '(') ||
                   (c == ']' && !open.empty() && open.back() == '[')) {
          open.pop_back();
        }
      }
      if (!open.empty() && first_break != kNone && pos_ - start > kRecoveryLookahead) break;
      Advance();
    }
    if (!open.empty() && first_break != kNone) pos_ = first_break + 1;
  }

  // Annotations (@Suppress("x"), @file:JvmName("n"), @get:Input) carry nothing the tree keeps.
  void SkipAnnotations() {
    while (Sym("@") && Next().Kind == TokenKind::kName && !Next().SpaceBefore) {
      if (java_ && IsWord(Next(), "interface")) {  // Java's `@interface Name { }`
        Advance();
        return;
      }
      Advance();
      Advance();
      while ((Sym(".") || Sym(":")) && Next().Kind == TokenKind::kName) {
        Advance();
        Advance();
      }
      if (Sym("(") && !Cur().SpaceBefore) SkipBalanced("(", ")");
      SkipNewlines();
    }
  }

  // Skips from an opening bracket at pos_ to after its closing one.
  void SkipBalanced(std::string_view open, std::string_view close) {
    int depth = 0;
    do {
      if (Sym(open)) ++depth;
      if (Sym(close)) --depth;
      Advance();
    } while (depth > 0 && Cur().Kind != TokenKind::kEnd);
  }

  // Skips declaration modifiers that stand before another word on the same line.
  // A Kotlin modifier stands before another one or a declaration keyword; a Groovy one before
  // a type or name (`static String x`, `private final m`).
  bool SkipModifiers() {
    bool any = false;
    while (Cur().Kind == TokenKind::kName && !Cur().Quoted &&
           (IsModifier(Cur().Text) || (java_ && Word("default"))) && !Word("enum") &&
           ModifiesNext()) {
      Advance();
      any = true;
      SkipAnnotations();
    }
    return any;
  }
  bool ModifiesNext() const {
    const Token& n = Next();
    if (n.Kind == TokenKind::kName && !n.Quoted && IsModifier(n.Text)) return true;
    if (IsSym(n, "@") || (java_ && IsSym(n, "<"))) return true;
    if (kotlin_) {
      return IsWord(n, "class") || IsWord(n, "interface") || IsWord(n, "object") ||
             IsWord(n, "fun") || IsWord(n, "val") || IsWord(n, "var") || IsWord(n, "constructor") ||
             IsWord(n, "typealias") || IsWord(n, "get") || IsWord(n, "set") || IsWord(n, "init");
    }
    return n.Kind == TokenKind::kName &&
           (n.Quoted || !OneOf(n.Text, {"else", "in", "as", "instanceof", "=", "is"}));
  }

  // `(expression)` after if, while or switch.
  const Node* ParseCondition() {
    if (!Expect("(")) return nullptr;
    SkipNewlines();
    const Node* condition = ParseExpression();
    if (!condition) return nullptr;
    SkipNewlines();
    if (!Expect(")")) return nullptr;
    return condition;
  }

  // Whether the text is Groovy (Java shares much of its syntax, not its commands and closures).
  bool Groovy() const { return !kotlin_ && !java_; }

  // Whether a label stands at pos_ before a loop or lambda: Kotlin's `outer@ for`, `lit@{`,
  // Groovy's and Java's `outer: for`.
  bool LabelAhead() const {
    if (Cur().Kind != TokenKind::kName) return false;
    const Token& after = At(pos_ + 2);
    if (kotlin_) {
      return IsSym(Next(), "@") && !Next().SpaceBefore &&
             (IsWord(after, "for") || IsWord(after, "while") || IsWord(after, "do") ||
              IsSym(after, "{"));
    }
    return IsSym(Next(), ":") &&
           (IsWord(after, "for") || IsWord(after, "while") || IsWord(after, "do"));
  }

  const Node* ParseLabelled() {
    std::string label(Cur().Text);
    Advance();
    Advance();  // @ or :
    const Node* statement = ParseStatement();
    if (statement == nullptr) return nullptr;
    Node* labelled = const_cast<Node*>(statement);
    // Groovy's classic for is a block ending with its loop.
    if (labelled->Kind == NodeKind::kBlock && !labelled->Items.empty()) {
      labelled = const_cast<Node*>(labelled->Items.back());
    }
    labelled->Label = std::move(label);
    return statement;
  }

  // The label after `break`, `continue` or `return`: Kotlin's `@name`; with `word`, Groovy's and
  // Java's `break name` too.
  std::string ParseJumpLabel(bool word) {
    std::string label;
    if (kotlin_ && Sym("@") && !Cur().SpaceBefore && Next().Kind == TokenKind::kName) {
      Advance();
      label = std::string(Cur().Text);
      Advance();
    } else if (word && !kotlin_ && Cur().Kind == TokenKind::kName && !Word("case") &&
               !Word("default")) {
      label = std::string(Cur().Text);
      Advance();
    }
    return label;
  }

  // A `case x:` or `default:` label of a switch at pos_.
  bool CaseLabelAhead() const {
    return Word("case") || (Word("default") && (IsSym(Next(), ":") || IsSym(Next(), "->")));
  }

  // `switch (subject) { case a: ... case b, c: ... default: ... }` (Groovy and Java), or Java's
  // `case a -> ...`.
  const Node* ParseSwitch() {
    Node* node = Make(NodeKind::kSwitch);
    Advance();  // switch
    node->Target = ParseCondition();
    if (!node->Target) return nullptr;
    SkipNewlines();
    if (!Expect("{")) return nullptr;
    while (MoreBranches()) {
      Node* branch = Make(NodeKind::kWhenBranch);
      if (Word("case")) {
        Advance();
        for (;;) {
          SkipNewlines();
          const Node* condition = nullptr;
          if (Cur().Kind == TokenKind::kName && IsSym(Next(), "->")) {
            Node* name = Make(NodeKind::kName);  // not a lambda: `case RED -> ...`
            name->Text = std::string(Cur().Text);
            Advance();
            condition = name;
          } else {
            condition = ParseExpression();
          }
          if (!condition) return nullptr;
          branch->Items.push_back(condition);
          if (!Accept(",")) break;
        }
      } else if (!CaseLabelAhead()) {
        return Fail("expected 'case' or 'default' but found " + Describe(Cur()));
      } else {
        Advance();  // default
      }
      if (Accept("->")) {
        node->Flags |= kArrow;
        branch->Body = ParseBranch();
        if (!branch->Body) return nullptr;
      } else {
        if (!Expect(":")) return nullptr;
        Node* body = Make(NodeKind::kBlock);
        body->Items = ParseStatementList(/*top_level=*/false, /*until_case=*/true);
        branch->Body = body;
      }
      node->Items.push_back(branch);
    }
    return node;
  }

  // Whether a when or switch has one more branch; false at its closing brace (consumed).
  bool MoreBranches() {
    while (Cur().Kind == TokenKind::kNewline || Sym(";")) Advance();
    return !Accept("}");
  }

  // `do body while (condition)`.
  const Node* ParseDoWhile() {
    Node* node = Make(NodeKind::kWhile);
    node->Flags |= kDoWhile;
    Advance();  // do
    node->Body = ParseBranch();
    if (!node->Body) return nullptr;
    while (Cur().Kind == TokenKind::kNewline || Sym(";")) Advance();
    if (!Word("while")) return Fail("expected 'while' but found " + Describe(Cur()));
    Advance();
    node->Target = ParseCondition();
    if (!node->Target) return nullptr;
    return node;
  }

  // Whether a Java constructor starts at pos_: `Name(params) [throws X] {` (a call statement
  // ends with a semicolon instead).
  bool JavaConstructorAhead() const {
    size_t i = ScanBalanced(pos_ + 1, "(", ")");
    if (i == kNone) return false;
    if (IsWord(At(i), "throws")) {
      for (const size_t limit = i + kMaxTypeTokens; i < limit && !IsSym(At(i), "{"); ++i) {
        if (IsSym(At(i), ";") || IsSym(At(i), "}") || At(i).Kind == TokenKind::kEnd) return false;
      }
    }
    return IsSym(At(i), "{");
  }

  const Node* ParseJavaConstructor() {
    Node* function = Make(NodeKind::kFunction);
    function->Text = "constructor";
    Advance();  // the class's name
    if (!ParseParameters(function->Params)) return nullptr;
    while (!Sym("{") && Cur().Kind != TokenKind::kEnd) Advance();  // throws ...
    function->Body = ParseBlock();
    if (!function->Body) return nullptr;
    return function;
  }

  const Node* ParseStatement() {
    Nesting nesting(*this);
    if (!nesting.Ok()) return nullptr;
    if (LabelAhead()) return ParseLabelled();
    const bool modified = SkipModifiers();
    // The type parameters of a generic method: `public <T extends Task> T create(...)`.
    if (!kotlin_ && modified && Sym("<")) SkipBalanced("<", ">");
    const Token& t = Cur();
    if (java_ && IsSym(t, "{")) return ParseBlock();
    if (java_ && IsWord(t, "static") && IsSym(Next(), "{")) {  // a static initializer
      Advance();
      return ParseBlock();
    }
    if (t.Kind == TokenKind::kName && !t.Quoted) {
      if (kotlin_ && (t.Text == "val" || t.Text == "var")) return ParseProperty();
      if (kotlin_ && t.Text == "fun") return ParseFunction();
      if (java_ && t.Text == "record" && Next().Kind == TokenKind::kName) return ParseClass();
      if (java_ && modified && IsSym(Next(), "{")) {  // a record's compact constructor
        Node* function = Make(NodeKind::kFunction);
        function->Text = "constructor";
        Advance();
        function->Body = ParseBlock();
        if (!function->Body) return nullptr;
        return function;
      }
      if (t.Text == "class" || t.Text == "interface" || (t.Text == "object" && kotlin_) ||
          (t.Text == "enum" && (!kotlin_ || IsWord(Next(), "class"))) ||
          (t.Text == "trait" && !kotlin_)) {
        return ParseClass();
      }
      if (!kotlin_ && (t.Text == "def" || (t.Text == "var" && Next().Kind == TokenKind::kName))) {
        return ParseGroovyDef();
      }
      if (kotlin_ && t.Text == "constructor" && IsSym(Next(), "(")) return ParseConstructor();
      if (t.Text == "if") return ParseIf();
      if (t.Text == "for") return ParseFor();
      if (t.Text == "while") return ParseWhile();
      if (t.Text == "do" && (kotlin_ || IsSym(Next(), "{"))) return ParseDoWhile();
      if (java_ && t.Text == "yield" && ExpressionStartsAt(pos_ + 1)) {
        Advance();  // a switch expression's value: the branch's last statement gives it
        return ParseExpression();
      }
      if (java_ && t.Text == "synchronized" && IsSym(Next(), "(")) {
        Advance();
        SkipBalanced("(", ")");
        return ParseBlock();
      }
      if (t.Text == "return") return ParseReturn();
      if (t.Text == "throw") return ParseThrow();
      if (t.Text == "try") return ParseTry();
      if (t.Text == "break" || t.Text == "continue") {
        Node* jump = Make(NodeKind::kJump);
        jump->Text = std::string(t.Text);
        Advance();
        jump->Label = ParseJumpLabel(/*word=*/true);
        return jump;
      }
      if (java_ && IsSym(Next(), "(") && !OneOf(t.Text, {"switch", "synchronized"}) &&
          JavaConstructorAhead()) {
        return ParseJavaConstructor();
      }
      if (!kotlin_) {
        const size_t name_at = LooksLikeGroovyDeclaration(modified);
        if (name_at != kNone) return ParseGroovyTypedDeclaration(name_at);
      }
    }
    return ParseExpressionStatement();
  }

  const Node* ParseExpressionStatement() {
    const Token& first = Cur();
    const Node* expression = Groovy() && first.Kind == TokenKind::kName
                                 ? ParseGroovyCommandOrExpression()
                                 : ParseExpression();
    if (!expression) return nullptr;
    const Token& t = Cur();
    if (t.Kind == TokenKind::kSymbol && OneOf(t.Text, {"=", "+=", "-=", "*=", "/=", "%="})) {
      if (expression->Kind != NodeKind::kName && expression->Kind != NodeKind::kMember &&
          expression->Kind != NodeKind::kIndex) {
        return Fail("cannot assign to this expression");
      }
      Node* assign = Make(NodeKind::kAssign, expression->Where.Line);
      assign->Text = std::string(t.Text);
      Advance();
      SkipNewlines();
      assign->Target = expression;
      assign->Value = ParseExpression();
      if (!assign->Value) return nullptr;
      return assign;
    }
    return expression;
  }

  // Groovy's command expressions: `implementation 'a:b:1', 'c:d:2'`, `apply plugin: 'java'`,
  // and command chains, `id 'x' version '1' apply false`. Anything else is an expression.
  const Node* ParseGroovyCommandOrExpression() {
    const Node* head = ParsePostfix(ParsePrimaryName());
    if (!head) return nullptr;
    const bool path = IsPath(head);
    if (path && CommandArgumentStarts()) {
      head = ParseCommandCall(head);
    } else if (!(head->Kind == NodeKind::kCall && ChainWordFollows())) {
      return ParseBinaryRest(head, 0);
    }
    Spine spine(*this);
    while (head && ChainWordFollows()) {
      if (!spine.Grow()) return nullptr;
      Node* member = Make(NodeKind::kMember);
      member->Target = head;
      member->Text = std::string(Cur().Text);
      Advance();
      if (CommandArgumentStarts()) {
        head = ParseCommandCall(member);
      } else {
        head = ParsePostfix(member);
      }
    }
    return head;
  }

  const Node* ParseCommandCall(const Node* callee) {
    Node* call = Make(NodeKind::kCall, callee->Where.Line);
    call->Target = callee;
    call->Flags |= kCommand;
    for (;;) {
      const Node* argument = ParseArgument();
      if (!argument) return nullptr;
      call->Items.push_back(argument);
      if (!Accept(",")) break;
      SkipNewlines();
    }
    return call;
  }

  // Whether a command may start with `node`: a name or a member of a chain from a name
  // (`a.b`, `tasks.add(name: n).dependsOn`, `project.tasks[x].dependsOn`).
  static bool IsPath(const Node* node) {
    if (node->Kind != NodeKind::kMember && node->Kind != NodeKind::kName) return false;
    while (node->Target &&
           (node->Kind == NodeKind::kMember || node->Kind == NodeKind::kIndex ||
            (node->Kind == NodeKind::kCall && node->Body == nullptr && !node->Has(kCommand)))) {
      node = node->Target;
    }
    return node->Kind == NodeKind::kName;
  }

  // Whether the token at pos_ starts an argument of a Groovy command (on the same line).
  bool CommandArgumentStarts() const {
    const Token& t = Cur();
    switch (t.Kind) {
      case TokenKind::kString:
      case TokenKind::kNumber:
        return true;
      case TokenKind::kName:
        return t.Quoted || !OneOf(t.Text, {"in", "as", "instanceof", "else"});
      default:
        return false;
    }
  }

  // A further word of a command chain: `version` in `id 'x' version '1'`.
  bool ChainWordFollows() const {
    const Token& t = Cur();
    if (t.Kind != TokenKind::kName) return false;
    if (!t.Quoted && OneOf(t.Text, {"in", "as", "instanceof", "else"})) return false;
    const Token& n = Next();
    return n.Kind == TokenKind::kString || n.Kind == TokenKind::kNumber ||
           n.Kind == TokenKind::kName || IsSym(n, "(") || IsSym(n, "{");
  }

  // One argument of a call: named (`group: 'g'` in Groovy, `plugin = "java"` in Kotlin) or
  // an expression.
  const Node* ParseArgument() {
    const Token& t = Cur();
    const bool name_like =
        t.Kind == TokenKind::kName ||
        (t.Kind == TokenKind::kString && !list_.Strings[t.StringIndex].Template) ||
        (t.Kind == TokenKind::kString && IsPlainString(t));
    if (name_like && ((Groovy() && IsSym(Next(), ":")) ||
                      (kotlin_ && t.Kind == TokenKind::kName && IsSym(Next(), "=")))) {
      Node* named = Make(NodeKind::kNamedArg);
      named->Text = t.Kind == TokenKind::kName ? std::string(t.Text) : PlainText(t);
      Advance();
      Advance();
      SkipNewlines();
      named->Value = ParseExpression();
      if (!named->Value) return nullptr;
      return named;
    }
    if (Sym("*")) Advance();  // a spread argument counts as its value
    return ParseExpression();
  }

  bool IsPlainString(const Token& t) const {
    for (const StringPart& part : list_.Strings[t.StringIndex].Parts) {
      if (part.IsExpression) return false;
    }
    return true;
  }
  std::string PlainText(const Token& t) const {
    std::string text;
    for (const StringPart& part : list_.Strings[t.StringIndex].Parts) text += part.Text;
    return text;
  }

  // A Groovy declaration with a type: `String x = 'a'`, `List<String> names`, `final x = 1`,
  // a method `String name(a) { }`. Returns the index of the declared name, or kNone.
  size_t LooksLikeGroovyDeclaration(bool modified) const {
    if (modified && Cur().Kind == TokenKind::kName && IsSym(Next(), "=")) return pos_;
    const size_t end = ScanType(pos_);
    if (end == kNone || end == pos_) return kNone;
    const Token& name = At(end);
    if (name.Kind != TokenKind::kName || name.Quoted || name.Text == "instanceof" ||
        (!java_ && OneOf(name.Text, {"in", "as"}))) {
      return kNone;
    }
    // The type's last word must read as a type: capitalised or primitive.
    std::string_view last;
    for (size_t i = pos_; i < end; ++i) {
      if (At(i).Kind == TokenKind::kName && !IsSym(At(i - 1), "<") && !IsSym(At(i - 1), ",")) {
        last = At(i).Text;
      }
      if (IsSym(At(i), "<")) break;
    }
    if (!modified && !(last.size() > 0 && last[0] >= 'A' && last[0] <= 'Z') &&
        !IsGroovyPrimitive(last)) {
      return kNone;
    }
    const Token& after = At(end + 1);
    if (IsSym(after, "=") || IsSym(after, "(") || IsSym(after, ";") || IsSym(after, "}") ||
        after.Kind == TokenKind::kNewline || after.Kind == TokenKind::kEnd) {
      return end;
    }
    return kNone;
  }

  const Node* ParseGroovyTypedDeclaration(size_t name_at) {
    const uint32_t line = Cur().Line;
    std::string type = name_at > pos_ ? TypeText(pos_, name_at) : std::string();
    pos_ = name_at;
    if (IsSym(Next(), "(")) return ParseGroovyMethod(line, std::move(type));
    Node* var = Make(NodeKind::kVar, line);
    var->Text = std::string(Cur().Text);
    var->Type = std::move(type);
    Advance();
    if (Accept("=")) {
      SkipNewlines();
      var->Value = ParseExpression();
      if (!var->Value) return nullptr;
    }
    return var;
  }

  const Node* ParseGroovyDef() {
    const uint32_t line = Cur().Line;
    Advance();  // def
    SkipModifiers();
    if (Cur().Kind != TokenKind::kName && Cur().Kind != TokenKind::kString && !Sym("(")) {
      return Fail("expected a name after 'def' but found " + Describe(Cur()));
    }
    if (Sym("(")) {
      Node* var = Make(NodeKind::kVar, line);
      var->Flags |= kDef;
      return ParseDestructuring(var);
    }
    if (IsSym(Next(), "(")) return ParseGroovyMethod(line, "");
    // `def String x` is allowed as well.
    const size_t name_at = LooksLikeGroovyDeclaration(false);
    if (name_at != kNone && name_at != pos_) {
      const Node* typed = ParseGroovyTypedDeclaration(name_at);
      if (typed && typed->Kind == NodeKind::kVar) const_cast<Node*>(typed)->Flags |= kDef;
      return typed;
    }
    if (Cur().Kind != TokenKind::kName) return Unexpected();
    Node* var = Make(NodeKind::kVar, line);
    var->Flags |= kDef;
    var->Text = std::string(Cur().Text);
    Advance();
    if (Accept("=")) {
      SkipNewlines();
      var->Value = ParseExpression();
      if (!var->Value) return nullptr;
    }
    return var;
  }

  const Node* ParseGroovyMethod(uint32_t line, std::string type) {
    Node* function = Make(NodeKind::kFunction, line);
    function->Text = Cur().Kind == TokenKind::kString ? PlainText(Cur()) : std::string(Cur().Text);
    function->Type = std::move(type);
    Advance();
    if (!ParseParameters(function->Params)) return nullptr;
    if (Word("throws") || (java_ && Word("default"))) {  // Java's `String value() default ""`
      while (!Sym("{") && !AtStatementEnd()) Advance();
    }
    if (!ParseBodyIfAny(*function)) return nullptr;
    return function;
  }

  // `val`/`var` [receiver.]name [: Type] [= value | by delegate] [get() ...].
  const Node* ParseProperty() {
    Node* var = Make(NodeKind::kVar);
    var->Flags |= Word("val") ? kVal : kVarKeyword;
    Advance();
    if (Sym("<")) SkipBalanced("<", ">");
    if (Sym("(")) return ParseDestructuring(var);
    if (!ParseDeclarationName(*var)) return nullptr;
    if (Accept(":")) {
      if (!ParseTypeInto(var->Type)) return nullptr;
    }
    if (Word("by")) {
      Advance();
      SkipNewlines();
      var->Flags |= kDelegate;
      var->Value = ParseExpression();
      if (!var->Value) return nullptr;
    } else if (Accept("=")) {
      SkipNewlines();
      var->Value = ParseExpression();
      if (!var->Value) return nullptr;
    }
    if (!var->Value && !ParseAccessors(*var)) return nullptr;
    return var;
  }

  // `val (a, b: T) = value` (Kotlin), `def (a, b) = value` (Groovy): the names in Params.
  const Node* ParseDestructuring(Node* var) {
    Advance();  // (
    for (;;) {
      SkipNewlines();
      Parameter param;
      if (!ParseTypedName(param)) return nullptr;
      var->Params.push_back(std::move(param));
      SkipNewlines();
      if (Accept(",")) continue;
      if (!Expect(")")) return nullptr;
      break;
    }
    if (!Expect("=")) return nullptr;
    SkipNewlines();
    var->Value = ParseExpression();
    if (!var->Value) return nullptr;
    return var;
  }

  // A getter (kept) and a setter (read and dropped) after a property.
  bool ParseAccessors(Node& var) {
    for (;;) {
      const size_t save = pos_;
      SkipNewlines();
      SkipModifiers();
      if ((Word("get") || Word("set")) && IsSym(Next(), "(")) {
        const bool getter = Word("get");
        Advance();
        std::vector<Parameter> ignored;
        if (!ParseParameters(ignored)) return false;
        if (Accept(":")) {
          std::string type;
          if (!ParseTypeInto(type)) return false;
        }
        const Node* body = nullptr;
        if (Accept("=")) {
          SkipNewlines();
          const Node* value = ParseExpression();
          if (!value) return false;
          body = MakeBlockOf(value);
          if (getter) var.Flags |= kExpressionBody;
        } else {
          SkipNewlines();
          body = ParseBlock();
          if (!body) return false;
        }
        if (getter) var.Body = body;
        continue;
      }
      if (Word("set") && AtStatementEndAt(pos_ + 1)) {  // `private set`
        Advance();
        continue;
      }
      pos_ = save;
      return true;
    }
  }
  bool AtStatementEndAt(size_t i) const {
    const Token& t = At(i);
    return t.Kind == TokenKind::kNewline || t.Kind == TokenKind::kEnd || IsSym(t, ";") ||
           IsSym(t, "}");
  }

  // The name of a property or function with its receiver: `Project.libs` gives receiver
  // "Project" and name "libs".
  bool ParseDeclarationName(Node& node) {
    const size_t end = ScanType(pos_);
    // A nullable receiver: `fun Flat?.paths()` (the lexer reads `?.` as one symbol).
    if (end != kNone && IsSym(At(end), "?.") && At(end + 1).Kind == TokenKind::kName) {
      node.Receiver = TypeText(pos_, end) + "?";
      node.Text = std::string(At(end + 1).Text);
      pos_ = end + 2;
      return true;
    }
    if (end == kNone || At(end - 1).Kind != TokenKind::kName) {
      Fail("expected a name but found " + Describe(Cur()));
      return false;
    }
    const size_t name_at = end - 1;
    if (name_at > pos_) {
      if (!IsSym(At(name_at - 1), ".")) {
        Fail("expected a name but found " + Describe(At(name_at)));
        return false;
      }
      node.Receiver = TypeText(pos_, name_at - 1);
    }
    node.Text = std::string(At(name_at).Text);
    pos_ = end;
    return true;
  }

  // `fun [<T>] [Receiver.]name(params)[: Type] { ... }` or `= expr`; without a name an
  // anonymous function (`fun(x: T) { ... }`, a value).
  const Node* ParseFunction() {
    Node* function = Make(NodeKind::kFunction);
    Advance();  // fun
    if (Sym("<")) SkipBalanced("<", ">");
    if (!Sym("(") && !ParseDeclarationName(*function)) return nullptr;
    if (!ParseParameters(function->Params)) return nullptr;
    if (Accept(":")) {
      if (!ParseTypeInto(function->Type)) return nullptr;
    }
    if (Word("where")) {
      while (!Sym("{") && !Sym("=") && !AtStatementEnd()) Advance();
    }
    const size_t next = Significant(pos_);
    if (IsSym(At(next), "=")) {
      pos_ = next + 1;
      SkipNewlines();
      const Node* value = ParseExpression();
      if (!value) return nullptr;
      function->Body = MakeBlockOf(value);
      function->Flags |= kExpressionBody;
    } else if (IsSym(At(next), "{")) {
      pos_ = next;
      function->Body = ParseBlock();
      if (!function->Body) return nullptr;
    }
    return function;
  }

  // One declared name with its type: `Type name` or `name` (Groovy, Java), `name[: Type]`
  // (Kotlin). False (after failing) when no name stands there.
  bool ParseTypedName(Parameter& param) {
    if (!kotlin_) {
      const size_t end = ScanType(pos_);
      if (end != kNone && end > pos_ && At(end).Kind == TokenKind::kName &&
          (java_ || !IsWord(At(end), "in"))) {  // `for (x in list)`
        param.Type = TypeText(pos_, end);
        pos_ = end;
      }
    }
    if (Cur().Kind != TokenKind::kName) {
      Unexpected();
      return false;
    }
    param.Name = std::string(Cur().Text);
    Advance();
    if (kotlin_ && Accept(":")) return ParseTypeInto(param.Type);
    return true;
  }

  // `(a: T = d, b: U)` (Kotlin) or `(T a, b = d)` (Groovy).
  bool ParseParameters(std::vector<Parameter>& params) {
    if (!Expect("(")) return false;
    for (;;) {
      SkipNewlines();
      if (Accept(")")) return true;
      SkipAnnotations();
      SkipModifiers();
      while ((Word("vararg") || Word("noinline") || Word("crossinline")) &&
             Next().Kind == TokenKind::kName) {
        Advance();
      }
      if ((Word("val") || Word("var") || (!kotlin_ && Word("final"))) &&
          Next().Kind == TokenKind::kName) {
        Advance();
      }
      Parameter param;
      if (!ParseTypedName(param)) return false;
      if (Accept("=")) {
        SkipNewlines();
        param.Default = ParseExpression();
        if (!param.Default) return false;
      }
      params.push_back(std::move(param));
      SkipNewlines();
      if (Accept(",")) continue;
      if (!Expect(")")) return false;
      return true;
    }
  }

  const Node* ParseClass() {
    Node* klass = Make(NodeKind::kClass);
    if (Word("interface") || Word("trait")) klass->Flags |= kInterface;
    if (Word("object")) klass->Flags |= kObject;
    if (Word("enum")) {
      klass->Flags |= kEnum;
      Advance();
      if (Word("class")) Advance();
    } else {
      Advance();  // class, interface, object
    }
    if (Cur().Kind == TokenKind::kName && !Word("constructor") && !Word("extends") &&
        !Word("implements")) {
      klass->Text = std::string(Cur().Text);
      Advance();
    }
    return ParseClassRest(klass);
  }

  // What follows a class's name: type parameters, constructor, supertypes, body.
  const Node* ParseClassRest(Node* klass) {
    if (Sym("<")) SkipBalanced("<", ">");
    {
      // The primary constructor may stand on the next line: `class A\ninternal constructor(`.
      size_t next = Significant(pos_);
      while (IsSym(At(next), "@") || (At(next).Kind == TokenKind::kName &&
                                      IsModifier(At(next).Text) && !IsWord(At(next), "enum"))) {
        ++next;
        if (IsSym(At(next - 1), "@")) ++next;
      }
      if (IsWord(At(next), "constructor")) pos_ = Significant(pos_);
    }
    SkipAnnotations();
    SkipModifiers();
    if (Word("constructor")) Advance();
    if (Sym("(")) {
      if (!ParseParameters(klass->Params)) return nullptr;
    }
    const bool kotlin_supertypes = kotlin_ && Sym(":");
    if (kotlin_supertypes || Word("extends") || Word("implements")) {
      while (kotlin_supertypes ? Accept(":") || Accept(",")
                               : (Word("extends") || Word("implements") || Sym(","))) {
        if (!kotlin_supertypes) Advance();
        SkipNewlines();
        Node* super = Make(NodeKind::kName);
        if (!ParseTypeInto(super->Text)) return nullptr;
        if (Sym("<")) {  // `Plugin <Project>`
          const size_t end = ScanAngles(pos_);
          if (end == kNone) return Unexpected();
          super->Text += TypeText(pos_, end);
          pos_ = end;
        }
        if (Sym("(")) SkipBalanced("(", ")");
        if (Word("by")) {
          Advance();
          if (!ParseExpression()) return nullptr;
        }
        klass->Items.push_back(super);
        if (!kotlin_supertypes && !Sym(",") && !Word("extends") && !Word("implements")) break;
        if (kotlin_supertypes && !Sym(",")) break;
      }
    }
    if (Word("where")) {
      while (!Sym("{") && !AtStatementEnd()) Advance();
    }
    if (!ParseBodyIfAny(*klass)) return nullptr;
    return klass;
  }

  // `{ A, B("b") { ... }, C; members }`: the entries (their own bodies dropped), then members.
  const Node* ParseEnumBody() {
    Node* block = Make(NodeKind::kBlock);
    Advance();  // {
    for (;;) {
      SkipNewlines();
      SkipAnnotations();
      if (Cur().Kind != TokenKind::kName) break;
      Node* name = Make(NodeKind::kName);
      name->Text = std::string(Cur().Text);
      Advance();
      const Node* entry = name;
      if (Sym("(")) {
        Node* call = Make(NodeKind::kCall, name->Where.Line);
        call->Target = name;
        if (!ParseCallArguments(*call)) return nullptr;
        entry = call;
      }
      if (Sym("{")) SkipBalanced("{", "}");
      block->Items.push_back(entry);
      SkipNewlines();
      if (!Accept(",")) break;
    }
    SkipNewlines();
    if (Accept(";")) {
      for (const Node* member : ParseStatementList(/*top_level=*/false)) {
        block->Items.push_back(member);
      }
    }
    if (!Expect("}")) return nullptr;
    return block;
  }

  // A secondary constructor: `constructor(params) : this(args) { ... }`.
  const Node* ParseConstructor() {
    Node* function = Make(NodeKind::kFunction);
    function->Text = "constructor";
    Advance();
    if (!ParseParameters(function->Params)) return nullptr;
    if (IsSym(At(Significant(pos_)), ":")) {
      pos_ = Significant(pos_) + 1;
      SkipNewlines();
      if (!Word("this") && !Word("super")) return Unexpected();
      Node delegation;
      Advance();
      if (!Sym("(")) return Unexpected();
      if (!ParseCallArguments(delegation)) return nullptr;
    }
    if (!ParseBodyIfAny(*function)) return nullptr;
    return function;
  }

  // The body of a declaration when a block follows, on its line or the next (an enum's body
  // for an enum); false when that block cannot be parsed.
  bool ParseBodyIfAny(Node& declaration) {
    const size_t brace = Significant(pos_);
    if (!IsSym(At(brace), "{")) return true;
    pos_ = brace;
    declaration.Body = declaration.Has(kEnum) ? ParseEnumBody() : ParseBlock();
    return declaration.Body != nullptr;
  }

  const Node* ParseBlock() {
    const uint32_t line = Cur().Line;
    if (!Expect("{")) return nullptr;
    Node* block = Make(NodeKind::kBlock, line);
    block->Items = ParseStatementList(/*top_level=*/false);
    if (!Expect("}")) return nullptr;
    return block;
  }

  // The branch of an if, else, for, while or when: a block or one statement.
  const Node* ParseBranch() {
    SkipNewlines();
    if (Sym("{") && !LambdaWithParametersAhead()) return ParseBlock();
    const Node* statement = ParseStatement();
    if (!statement) return nullptr;
    return MakeBlockOf(statement);
  }

  const Node* ParseIf() {
    Node* node = Make(NodeKind::kIf);
    Advance();  // if
    node->Target = ParseCondition();
    if (!node->Target) return nullptr;
    node->Body = ParseBranch();
    if (!node->Body) return nullptr;
    size_t next = pos_;
    while (At(next).Kind == TokenKind::kNewline || IsSym(At(next), ";")) ++next;
    if (IsWord(At(next), "else")) {
      pos_ = next + 1;
      node->Else = ParseBranch();
      if (!node->Else) return nullptr;
    }
    return node;
  }

  // Whether the parentheses of a `for` at pos_ (after the opening one) hold `init; cond; step`.
  bool ClassicForAhead() const {
    int depth = 0;
    for (size_t i = pos_, n = 0; n < kRecoveryLookahead; ++i, ++n) {
      const Token& t = At(i);
      if (t.Kind == TokenKind::kEnd || IsSym(t, "{") || IsSym(t, "}")) return false;
      if (IsSym(t, "(") || IsSym(t, "[")) ++depth;
      if (IsSym(t, ")") || IsSym(t, "]")) {
        if (depth == 0) return false;
        --depth;
      }
      if (depth == 0 && IsSym(t, ";")) return true;
    }
    return false;
  }

  // Groovy's `for (init; condition; step) body`, read as `{ init; while (condition) { body;
  // step } }`.
  const Node* ParseClassicFor(uint32_t line) {
    Node* outer = Make(NodeKind::kBlock, line);
    SkipNewlines();
    if (!Sym(";")) {
      const Node* init = ParseStatement();
      if (!init) return nullptr;
      outer->Items.push_back(init);
    }
    if (!Expect(";")) return nullptr;
    SkipNewlines();
    Node* loop = Make(NodeKind::kWhile, line);
    if (Sym(";")) {
      Node* always = Make(NodeKind::kBool);
      always->Text = "true";
      loop->Target = always;
    } else {
      loop->Target = ParseExpression();
      if (!loop->Target) return nullptr;
    }
    if (!Expect(";")) return nullptr;
    SkipNewlines();
    const Node* step = nullptr;
    if (!Sym(")")) {
      step = ParseExpressionStatement();
      if (!step) return nullptr;
    }
    if (!Expect(")")) return nullptr;
    const Node* body = ParseBranch();
    if (!body) return nullptr;
    Node* inner = Make(NodeKind::kBlock, body->Where.Line);
    inner->Items = body->Items;
    if (step) inner->Items.push_back(step);
    loop->Body = inner;
    outer->Items.push_back(loop);
    return outer;
  }

  const Node* ParseFor() {
    Node* node = Make(NodeKind::kFor);
    Advance();  // for
    if (!Expect("(")) return nullptr;
    if (!kotlin_ && ClassicForAhead()) return ParseClassicFor(node->Where.Line);
    if (Accept("(")) {  // for ((k, v) in map)
      for (;;) {
        if (Cur().Kind != TokenKind::kName) return Unexpected();
        node->Params.push_back(Parameter{std::string(Cur().Text), "", nullptr});
        Advance();
        if (Accept(":")) {
          std::string ignored;
          if (!ParseTypeInto(ignored)) return nullptr;
        }
        if (Accept(",")) continue;
        if (!Expect(")")) return nullptr;
        break;
      }
    } else {
      if (Word("val") || Word("var") || Word("def") || Word("final")) Advance();
      Parameter param;
      if (!ParseTypedName(param)) return nullptr;
      node->Params.push_back(std::move(param));
    }
    if (!Word("in") && !Sym(":")) {
      return Fail("expected 'in' but found " + Describe(Cur()));
    }
    Advance();
    node->Target = ParseExpression();
    if (!node->Target) return nullptr;
    if (!Expect(")")) return nullptr;
    node->Body = ParseBranch();
    if (!node->Body) return nullptr;
    return node;
  }

  const Node* ParseWhile() {
    Node* node = Make(NodeKind::kWhile);
    Advance();  // while
    node->Target = ParseCondition();
    if (!node->Target) return nullptr;
    node->Body = ParseBranch();
    if (!node->Body) return nullptr;
    return node;
  }

  // Whether the token at pos_ (or at i) can start an expression (so that `return` takes a
  // value).
  bool ExpressionStarts() const { return ExpressionStartsAt(pos_); }
  bool ExpressionStartsAt(size_t i) const {
    const Token& t = At(i);
    switch (t.Kind) {
      case TokenKind::kName:
        return t.Quoted || (!OneOf(t.Text, {"else", "catch", "finally"}) &&
                            (java_ || !OneOf(t.Text, {"in", "is", "as"})));
      case TokenKind::kNumber:
      case TokenKind::kString:
        return true;
      case TokenKind::kSymbol:
        return OneOf(t.Text, {"(", "[", "{", "!", "-", "+", "::", "++", "--"});
      default:
        return false;
    }
  }

  const Node* ParseReturn() {
    Node* node = Make(NodeKind::kReturn);
    Advance();  // return
    node->Label = ParseJumpLabel(/*word=*/false);
    if (ExpressionStarts()) {
      node->Value = ParseExpression();
      if (!node->Value) return nullptr;
    }
    return node;
  }

  const Node* ParseThrow() {
    Node* node = Make(NodeKind::kJump);
    node->Text = "throw";
    Advance();
    node->Value = ParseExpression();
    if (!node->Value) return nullptr;
    return node;
  }

  const Node* ParseTry() {
    Node* node = Make(NodeKind::kTry);
    Advance();  // try
    SkipNewlines();
    std::vector<const Node*> resources;  // Java's try (InputStream in = ...) { }
    if (java_ && Accept("(")) {
      while (!Accept(")")) {
        const Node* resource = ParseStatement();
        if (!resource) return nullptr;
        resources.push_back(resource);
        if (!Sym(")") && !Expect(";")) return nullptr;
      }
    }
    node->Body = ParseBlock();
    if (!node->Body) return nullptr;
    if (!resources.empty()) {
      Node* body = Make(NodeKind::kBlock, node->Body->Where.Line);
      body->Items = std::move(resources);
      body->Items.insert(body->Items.end(), node->Body->Items.begin(), node->Body->Items.end());
      node->Body = body;
    }
    for (;;) {
      const size_t next = Significant(pos_);
      if (IsWord(At(next), "catch")) {
        pos_ = next + 1;
        if (!Expect("(")) return nullptr;
        // `e: Exception` (Kotlin), `Exception e` or `e` (Groovy): the last word before ')'
        // or the word before ':' is the name.
        Parameter param;
        const size_t open = pos_;
        while (!Sym(")") && !AtStatementEnd()) {
          if (Sym(":") && param.Name.empty() && pos_ > open) {
            param.Name = std::string(At(pos_ - 1).Text);
          }
          Advance();
        }
        if (param.Name.empty() && pos_ > open) param.Name = std::string(At(pos_ - 1).Text);
        if (!Expect(")")) return nullptr;
        SkipNewlines();
        const Node* block = ParseBlock();
        if (!block) return nullptr;
        const_cast<Node*>(block)->Params.push_back(std::move(param));
        node->Items.push_back(block);
        continue;
      }
      if (IsWord(At(next), "finally")) {
        pos_ = next + 1;
        SkipNewlines();
        node->Else = ParseBlock();
        if (!node->Else) return nullptr;
      }
      return node;
    }
  }

  // ---- types

  // The end of a type starting at i (a qualified name with type arguments, a nullable mark,
  // Groovy's array brackets, or a Kotlin function type), or kNone. A flat scan: it does not
  // recurse, and it reads nothing past the first token that cannot belong to a type.
  size_t ScanType(size_t i) const {
    const size_t limit = i + kMaxTypeTokens;
    for (;;) {
      if (i > limit) return kNone;
      if (IsWord(At(i), "suspend") &&
          (IsSym(At(i + 1), "(") || (kotlin_ && At(i + 1).Kind == TokenKind::kName))) {
        ++i;  // suspend () -> T, suspend CoroutineScope.() -> T
      }
      if (IsSym(At(i), "(")) {  // (A, B) -> C
        i = ScanBalanced(i, "(", ")");
        if (i == kNone) return kNone;
        if (!IsSym(At(i), "->")) {
          // Kotlin's parenthesized type: (Receiver.() -> Unit), (() -> Unit)?
          if (!kotlin_) return kNone;
          if (IsSym(At(i), "?") && !At(i).SpaceBefore) ++i;
          return i;
        }
        ++i;
        continue;
      }
      if (At(i).Kind != TokenKind::kName) return kNone;
      ++i;
      for (;;) {
        if (i > limit) return kNone;
        if (IsSym(At(i), "<") && !At(i).SpaceBefore) {
          const size_t end = ScanAngles(i);
          if (end == kNone) return i;
          i = end;
          continue;
        }
        if (IsSym(At(i), ".") && At(i + 1).Kind == TokenKind::kName) {
          i += 2;
          continue;
        }
        break;
      }
      if (IsSym(At(i), "?") && !At(i).SpaceBefore) ++i;
      while (IsSym(At(i), "[") && IsSym(At(i + 1), "]")) i += 2;
      if (IsSym(At(i), "...")) ++i;                      // varargs: `String... names`
      if (IsSym(At(i), ".") && IsSym(At(i + 1), "(")) {  // Receiver.() -> R
        i = ScanBalanced(i + 1, "(", ")");
        if (i == kNone || !IsSym(At(i), "->")) return kNone;
        ++i;
        continue;
      }
      return i;
    }
  }

  // From an opening bracket at i to after its closing one, on one line; kNone when the bracket
  // is not closed before a brace, a semicolon, a line break or the end.
  size_t ScanBalanced(size_t i, std::string_view open, std::string_view close) const {
    int depth = 0;
    for (const size_t limit = i + kMaxTypeTokens;; ++i) {
      const Token& t = At(i);
      if (i > limit || t.Kind == TokenKind::kEnd || t.Kind == TokenKind::kNewline ||
          IsSym(t, "{") || IsSym(t, "}") || IsSym(t, ";")) {
        return kNone;
      }
      if (IsSym(t, open)) ++depth;
      if (IsSym(t, close) && --depth == 0) return i + 1;
    }
  }

  // Type arguments `<...>` at i: only names, commas, dots, stars, question marks, nested
  // angles, parentheses and arrows (function types) and the variance words; kNone otherwise.
  size_t ScanAngles(size_t i) const {
    int depth = 0;
    for (const size_t limit = i + kMaxTypeTokens;; ++i) {
      const Token& t = At(i);
      if (i > limit) return kNone;
      if (IsSym(t, "<")) {
        ++depth;
      } else if (IsSym(t, ">")) {
        if (--depth == 0) return i + 1;
      } else if (t.Kind == TokenKind::kName ||
                 (t.Kind == TokenKind::kSymbol &&
                  OneOf(t.Text, {",", ".", "*", "?", "(", ")", "->", ":"}))) {
        continue;
      } else {
        return kNone;
      }
    }
  }

  // The text of the type tokens [from, to): "Map<String, List<Int>>", "(A) -> B".
  std::string TypeText(size_t from, size_t to) const {
    std::string text;
    for (size_t i = from; i < to; ++i) {
      const Token& t = At(i);
      if (IsSym(t, "->")) {
        text += " -> ";
      } else if (IsSym(t, ",")) {
        text += ", ";
      } else {
        if (t.Kind == TokenKind::kName && !text.empty() &&
            (std::isalnum(static_cast<unsigned char>(text.back())) || text.back() == '_')) {
          text += ' ';  // `out T`, `suspend () -> Unit`
        }
        text += t.Text;
      }
    }
    return text;
  }

  bool ParseTypeInto(std::string& out) {
    const size_t end = ScanType(pos_);
    if (end == kNone || end == pos_) {
      Fail("expected a type but found " + Describe(Cur()));
      return false;
    }
    out = TypeText(pos_, end);
    pos_ = end;
    return true;
  }

  // ---- expressions

  const Node* ParseExpression() {
    const Node* left = ParseUnary();
    if (!left) return nullptr;
    return ParseBinaryRest(left, 0);
  }

  enum class Operand { kExpression, kType, kInfixCall, kTernary };
  struct BinaryOperator {
    int Precedence = 0;  // 0: none
    Operand RightOperand = Operand::kExpression;
  };

  BinaryOperator OperatorAt(const Token& t) const {
    if (t.Kind == TokenKind::kName) {
      if (t.Quoted) return kotlin_ ? BinaryOperator{7, Operand::kInfixCall} : BinaryOperator{};
      if (kotlin_) {
        if (t.Text == "in") return {5, Operand::kExpression};
        if (t.Text == "is") return {5, Operand::kType};
        if (t.Text == "as" || t.Text == "as?") return {11, Operand::kType};
        if (OneOf(t.Text, {"else", "where", "get", "set", "catch", "finally"})) return {};
        return {7, Operand::kInfixCall};
      }
      if (t.Text == "instanceof") return {8, Operand::kType};
      if (java_) return {};  // `in` and `as` are names in Java
      if (t.Text == "in") return {8, Operand::kExpression};
      if (t.Text == "as") return {8, Operand::kType};
      return {};
    }
    if (t.Kind != TokenKind::kSymbol) return {};
    const std::string_view s = t.Text;
    if (kotlin_) {
      if (s == "||") return {1, Operand::kExpression};
      if (s == "&&") return {2, Operand::kExpression};
      if (OneOf(s, {"==", "!=", "===", "!=="})) return {3, Operand::kExpression};
      if (OneOf(s, {"<", ">", "<=", ">="})) return {4, Operand::kExpression};
      if (s == "!in") return {5, Operand::kExpression};
      if (s == "!is") return {5, Operand::kType};
      if (s == "?:") return {6, Operand::kExpression};
      if (s == ".." || s == "..<") return {8, Operand::kExpression};
      if (s == "+" || s == "-") return {9, Operand::kExpression};
      if (OneOf(s, {"*", "/", "%"})) return {10, Operand::kExpression};
      return {};
    }
    if (s == "?") return {1, Operand::kTernary};
    if (s == "?:") return {1, Operand::kExpression};
    if (s == "||") return {2, Operand::kExpression};
    if (s == "&&") return {3, Operand::kExpression};
    if (s == "|") return {4, Operand::kExpression};
    if (s == "^") return {5, Operand::kExpression};
    if (s == "&") return {6, Operand::kExpression};
    if (OneOf(s, {"==", "!=", "===", "!==", "<=>", "=~", "==~"})) return {7, Operand::kExpression};
    if (OneOf(s, {"<", ">", "<=", ">="})) return {8, Operand::kExpression};
    if (s == "!in") return {8, Operand::kExpression};
    if (OneOf(s, {"<<", "..", "..<"})) return {9, Operand::kExpression};
    if (s == "+" || s == "-") return {10, Operand::kExpression};
    if (OneOf(s, {"*", "/", "%"})) return {11, Operand::kExpression};
    if (s == "**") return {12, Operand::kExpression};
    return {};
  }

  // Whether a line break at pos_ is followed by an operator that carries the expression on
  // (`&&`, `||`, `?:` and Groovy's `?` / `:` of a conditional at the start of the next line).
  bool ContinuesOnNextLine() const {
    if (Cur().Kind != TokenKind::kNewline) return false;
    const Token& t = At(Significant(pos_));
    return IsSym(t, "&&") || IsSym(t, "||") || IsSym(t, "?:") || (!kotlin_ && IsSym(t, "?"));
  }

  const Node* ParseBinaryRest(const Node* left, int min_precedence) {
    Spine spine(*this);
    for (;;) {
      if (ContinuesOnNextLine()) SkipNewlines();
      const Token& t = Cur();
      const BinaryOperator op = OperatorAt(t);
      if (op.Precedence == 0 || op.Precedence < min_precedence) return left;
      if (op.RightOperand == Operand::kInfixCall && !InfixCallFollows()) return left;
      if (!spine.Grow()) return nullptr;
      const uint32_t line = left->Where.Line;
      std::string text(t.Text);
      Advance();
      switch (op.RightOperand) {
        case Operand::kType: {
          Node* cast = Make(NodeKind::kCast, line);
          cast->Text = text == "instanceof" ? "is" : text;
          cast->Target = left;
          if (!ParseTypeInto(cast->Type)) return nullptr;
          // Java's pattern `x instanceof Foo foo` binds a name the tree does not keep.
          if (java_ && cast->Text == "is" && Cur().Kind == TokenKind::kName) Advance();
          left = cast;
          continue;
        }
        case Operand::kTernary: {
          Node* conditional = Make(NodeKind::kConditional, line);
          conditional->Target = left;
          SkipNewlines();
          conditional->Value = ParseExpression();
          if (!conditional->Value) return nullptr;
          SkipNewlines();
          if (!Expect(":")) return nullptr;
          SkipNewlines();
          Nesting nesting(*this);  // `a ? b : c ? d : e` nests to the right
          if (!nesting.Ok()) return nullptr;
          const Node* otherwise = ParseUnary();
          if (!otherwise) return nullptr;
          conditional->Else = ParseBinaryRest(otherwise, op.Precedence);
          if (!conditional->Else) return nullptr;
          left = conditional;
          continue;
        }
        case Operand::kInfixCall: {
          Node* member = Make(NodeKind::kMember, line);
          member->Target = left;
          member->Text = text;
          Node* call = Make(NodeKind::kCall, line);
          call->Target = member;
          call->Flags |= kInfix;
          SkipNewlines();
          const Node* right = ParseUnary();
          if (!right) return nullptr;
          right = ParseBinaryRest(right, op.Precedence + 1);
          if (!right) return nullptr;
          call->Items.push_back(right);
          left = call;
          continue;
        }
        case Operand::kExpression: {
          SkipNewlines();
          const Node* right = ParseUnary();
          if (!right) return nullptr;
          right = ParseBinaryRest(right, op.Precedence + 1);
          if (!right) return nullptr;
          Node* binary = Make(NodeKind::kBinary, line);
          binary->Text = std::move(text);
          binary->Target = left;
          binary->Value = right;
          left = binary;
          continue;
        }
      }
    }
  }

  // A Kotlin infix call: a word, then on the same line something that starts its argument.
  bool InfixCallFollows() const {
    const Token& n = At(Significant(pos_ + 1));  // the argument may stand on the next line
    switch (n.Kind) {
      case TokenKind::kName:
        return n.Quoted || !OneOf(n.Text, {"else", "in", "is", "as", "by"});
      case TokenKind::kNumber:
      case TokenKind::kString:
        return true;
      case TokenKind::kSymbol:
        return OneOf(n.Text, {"(", "[", "!", "-", "::"}) || (IsSym(n, "{"));
      default:
        return false;
    }
  }

  const Node* ParseUnary() {
    Nesting nesting(*this);
    if (!nesting.Ok()) return nullptr;
    // An annotated expression: `@Suppress("DEPRECATION") macosX64()`.
    if (!Groovy() && Sym("@") && Next().Kind == TokenKind::kName && !Next().SpaceBefore) {
      SkipAnnotations();
    }
    const Token& t = Cur();
    if (t.Kind == TokenKind::kSymbol &&
        OneOf(t.Text, {"!", "-", "+", "++", "--", "~", "!!", "*"})) {
      Node* unary = Make(NodeKind::kUnary);
      const bool double_not = t.Text == "!!";
      unary->Text = double_not ? "!" : std::string(t.Text);
      Advance();
      const Node* operand = ParseUnary();
      if (!operand) return nullptr;
      if (double_not) {
        Node* inner = Make(NodeKind::kUnary, unary->Where.Line);
        inner->Text = "!";
        inner->Target = operand;
        operand = inner;
      }
      unary->Target = operand;
      return unary;
    }
    if (!kotlin_ && IsSym(t, "(")) {
      // A Groovy cast: `(String) value`.
      const size_t end = ScanType(pos_ + 1);
      // The type's first word is capitalised (Java's qualified `org.w3c.dom.Node` its last).
      const Token& word =
          java_ && end != kNone && end >= pos_ + 2 && At(end - 1).Kind == TokenKind::kName
              ? At(end - 1)
              : At(pos_ + 1);
      if (end != kNone && IsSym(At(end), ")") && word.Kind == TokenKind::kName &&
          !word.Text.empty() && word.Text[0] >= 'A' && word.Text[0] <= 'Z') {
        const Token& after = At(end + 1);
        if (after.Kind == TokenKind::kName || after.Kind == TokenKind::kString ||
            after.Kind == TokenKind::kNumber || IsSym(after, "(")) {
          Node* cast = Make(NodeKind::kCast);
          cast->Text = "as";
          cast->Type = TypeText(pos_ + 1, end);
          pos_ = end + 1;
          cast->Target = ParseUnary();
          if (!cast->Target) return nullptr;
          return cast;
        }
      }
    }
    return ParsePostfix(ParsePrimary());
  }

  // A name at the start of a Groovy statement (a keyword goes through ParsePrimary).
  const Node* ParsePrimaryName() { return ParsePrimary(); }

  const Node* ParsePrimary() {
    const Token& t = Cur();
    switch (t.Kind) {
      case TokenKind::kString:
        return ParseStringToken();
      case TokenKind::kNumber: {
        Node* number = Make(NodeKind::kNumber);
        number->Text = std::string(t.Text);
        Advance();
        return number;
      }
      case TokenKind::kName:
        return ParseNamePrimary();
      case TokenKind::kSymbol:
        break;
      default:
        return Unexpected();
    }
    if (IsSym(t, "(")) {
      if (!kotlin_ && ArrowLambdaAhead()) return ParseArrowLambda();
      Advance();
      SkipNewlines();
      const Node* inner = ParseExpression();
      if (!inner) return nullptr;
      SkipNewlines();
      if (!Expect(")")) return nullptr;
      return inner;
    }
    if (IsSym(t, "[")) return ParseListOrMap();
    if (IsSym(t, "{")) return java_ ? ParseArrayInitializer() : ParseLambda();
    if (IsSym(t, "::")) {
      Node* member = Make(NodeKind::kMember);
      member->Flags |= kReference;
      Advance();
      if (Cur().Kind != TokenKind::kName) return Unexpected();
      member->Text = std::string(Cur().Text);
      Advance();
      return member;
    }
    return Unexpected();
  }

  const Node* ParseNamePrimary() {
    const Token& t = Cur();
    if (!t.Quoted) {
      const std::string_view w = t.Text;
      if (w == "true" || w == "false") {
        Node* b = Make(NodeKind::kBool);
        b->Text = std::string(w);
        Advance();
        return b;
      }
      if (w == "null") {
        Node* n = Make(NodeKind::kNull);
        Advance();
        return n;
      }
      if (w == "if") return ParseIf();
      if (w == "when" && kotlin_) return ParseWhen();
      if (w == "switch" && !kotlin_ && IsSym(Next(), "(")) return ParseSwitch();
      if (w == "fun" && kotlin_ && IsSym(Next(), "(")) return ParseFunction();
      if (w == "try") return ParseTry();
      if (w == "return") return ParseReturn();
      if (w == "throw") return ParseThrow();
      if (w == "new" && !kotlin_ && Next().Kind == TokenKind::kName) return ParseNew();
      if (w == "object" && kotlin_ && (IsSym(Next(), ":") || IsSym(Next(), "{"))) {
        Node* klass = Make(NodeKind::kClass);
        klass->Flags |= kObject;
        Advance();
        return ParseClassRest(klass);
      }
      if (OneOf(w, {"else", "catch", "finally"}) ||
          (!java_ && OneOf(w, {"in", "is", "as", "fun", "val", "var"}))) {
        return Unexpected();
      }
    }
    if (!kotlin_ && IsSym(Next(), "->")) return ParseArrowLambda();
    if (kotlin_ && LabelAhead() && IsSym(At(pos_ + 2), "{")) return ParseLabelledLambda();
    Node* name = Make(NodeKind::kName);
    name->Text = std::string(t.Text);
    Advance();
    // this@Plugin, super@Outer
    if (!t.Quoted && (name->Text == "this" || name->Text == "super") && Sym("@") &&
        !Cur().SpaceBefore && Next().Kind == TokenKind::kName) {
      Advance();
      Advance();
    }
    return name;
  }

  // Kotlin's `lit@{ ... }`.
  const Node* ParseLabelledLambda() {
    std::string label(Cur().Text);
    pos_ += 2;
    const Node* lambda = ParseLambda();
    if (!lambda) return nullptr;
    const_cast<Node*>(lambda)->Label = std::move(label);
    return lambda;
  }

  // Whether `(a, b) ->` (Groovy's Java-style lambda) starts at pos_.
  bool ArrowLambdaAhead() const {
    size_t i = pos_ + 1;
    for (size_t n = 0; n < kMaxTypeTokens; ++n) {
      if (IsSym(At(i), ")")) return IsSym(At(i + 1), "->");
      const size_t end = ScanType(i);
      if (end == kNone) return false;
      i = At(end).Kind == TokenKind::kName ? end + 1 : end;  // `Type name` or `name`
      if (IsSym(At(i), ",")) {
        ++i;
      } else if (!IsSym(At(i), ")")) {
        return false;
      }
    }
    return false;
  }

  // Groovy's Java-style lambda: `m -> m.name` or `(a, String b) -> ...` (an expression or a
  // block).
  const Node* ParseArrowLambda() {
    Node* lambda = Make(NodeKind::kLambda);
    lambda->Flags |= kArrow;
    if (Accept("(")) {
      while (!Accept(")")) {
        Parameter param;
        const size_t end = ScanType(pos_);
        if (end != kNone && end > pos_ && At(end).Kind == TokenKind::kName) {
          param.Type = TypeText(pos_, end);
          pos_ = end;
        }
        if (Cur().Kind != TokenKind::kName) return Unexpected();
        param.Name = std::string(Cur().Text);
        Advance();
        lambda->Params.push_back(std::move(param));
        Accept(",");
      }
    } else {
      lambda->Params.push_back(Parameter{std::string(Cur().Text), "", nullptr});
      Advance();
    }
    Advance();  // ->
    SkipNewlines();
    if (Sym("{")) {
      lambda->Body = ParseBlock();
    } else {
      const Node* value = ParseExpression();
      if (value) lambda->Body = MakeBlockOf(value);
    }
    if (!lambda->Body) return nullptr;
    return lambda;
  }

  const Node* ParseNew() {
    Node* call = Make(NodeKind::kCall);
    call->Flags |= kNew;
    Advance();  // new
    Node* type = Make(NodeKind::kName);
    if (!ParseTypeInto(type->Text)) return nullptr;
    call->Target = type;
    if (java_ && type->Text.ends_with("]") && Sym("{")) return ParseArrayInitializer();
    if (Sym("(")) {
      if (!ParseCallArguments(*call)) return nullptr;
    }
    if (java_ && Sym("{")) return ParseAnonymousClass(call);
    return call;
  }

  // Java's `{a, b}` after `new T[]` or in a declaration: a list.
  const Node* ParseArrayInitializer() {
    Node* list = Make(NodeKind::kList);
    Advance();  // {
    for (;;) {
      if (Accept("}")) return list;
      const Node* element = ParseExpression();
      if (!element) return nullptr;
      list->Items.push_back(element);
      if (Accept(",")) continue;
      if (!Expect("}")) return nullptr;
      return list;
    }
  }

  // Java's anonymous class `new Action<Task>() { public void execute(Task t) { ... } }`: with
  // one method, the lambda it stands for (as Java's own lambdas do); otherwise the `new` call
  // with its members as the closure.
  const Node* ParseAnonymousClass(Node* call) {
    const Node* members = ParseBlock();
    if (!members) return nullptr;
    const Node* method = nullptr;
    size_t methods = 0;
    for (const Node* member : members->Items) {
      if (member->Kind != NodeKind::kFunction) continue;
      method = member;
      ++methods;
    }
    Node* lambda = Make(NodeKind::kLambda, call->Where.Line);
    lambda->Flags |= kArrow;
    if (methods == 1 && method->Body) {
      lambda->Params = method->Params;
      lambda->Body = method->Body;
      return lambda;
    }
    lambda->Body = members;
    call->Body = lambda;
    return call;
  }

  const Node* ParseStringToken() {
    const Token& t = Cur();
    const StringLiteral& literal = list_.Strings[t.StringIndex];
    Advance();
    if (IsPlainString(t)) {
      Node* s = Make(NodeKind::kString, t.Line);
      s->Text = PlainText(t);
      return s;
    }
    Node* tpl = Make(NodeKind::kTemplate, t.Line);
    for (const StringPart& part : literal.Parts) {
      if (!part.IsExpression) {
        Node* s = Make(NodeKind::kString, part.Line ? part.Line : t.Line);
        s->Text = part.Text;
        tpl->Items.push_back(s);
        continue;
      }
      const Node* e = ParseTemplateExpression(part);
      if (!e) return nullptr;
      tpl->Items.push_back(e);
    }
    return tpl;
  }

  // The expression of one template part, parsed from the part's own tokens.
  const Node* ParseTemplateExpression(const StringPart& part) {
    const std::vector<Token>* saved_tokens = tokens_;
    const size_t saved_pos = pos_;
    tokens_ = &part.Tokens;
    pos_ = 0;
    SkipNewlines();
    const Node* e = nullptr;
    if (Cur().Kind == TokenKind::kEnd) {
      Node* empty = Make(NodeKind::kString, part.Line);
      e = empty;
    } else {
      e = ParseExpression();
      if (e) {
        SkipNewlines();
        if (Cur().Kind != TokenKind::kEnd) e = Unexpected();
      }
    }
    tokens_ = saved_tokens;
    pos_ = saved_pos;
    return e;
  }

  const Node* ParseListOrMap() {
    const uint32_t line = Cur().Line;
    Advance();  // [
    SkipNewlines();
    if (Sym(":") && IsSym(Next(), "]")) {
      Advance();
      Advance();
      return Make(NodeKind::kMap, line);
    }
    Node* node = Make(NodeKind::kList, line);
    bool first = true;
    for (;;) {
      SkipNewlines();
      if (Accept("]")) return node;
      const Node* element = ParseListElement(*node, first);
      if (!element) return nullptr;
      first = false;
      node->Items.push_back(element);
      SkipNewlines();
      if (Accept(",")) continue;
      if (!Expect("]")) return nullptr;
      return node;
    }
  }

  // One element of a list, or one entry of a map (the first element decides which it is).
  const Node* ParseListElement(Node& node, bool first) {
    const Token& t = Cur();
    const Node* key = nullptr;
    if ((t.Kind == TokenKind::kName || t.Kind == TokenKind::kNumber) && IsSym(Next(), ":")) {
      Node* k = Make(t.Kind == TokenKind::kName ? NodeKind::kString : NodeKind::kNumber);
      k->Text = std::string(t.Text);
      Advance();
      key = k;
    } else {
      key = ParseExpression();
      if (!key) return nullptr;
      if (!Sym(":")) {
        if (node.Kind == NodeKind::kMap) return Fail("expected ':' in a map");
        return key;
      }
    }
    if (first) node.Kind = NodeKind::kMap;
    if (node.Kind != NodeKind::kMap) return Fail("unexpected ':' in a list");
    Advance();  // :
    SkipNewlines();
    Node* entry = Make(NodeKind::kMapEntry, key->Where.Line);
    entry->Target = key;
    entry->Value = ParseExpression();
    if (!entry->Value) return nullptr;
    return entry;
  }

  // `{ a, b -> ... }`, `{ (k, v) -> }`, `{ String s -> }`, `{ -> }`, `{ ... }`.
  const Node* ParseLambda() {
    Node* lambda = Make(NodeKind::kLambda);
    Advance();  // {
    ScanLambdaParameters(*lambda);
    Node* body = Make(NodeKind::kBlock, lambda->Where.Line);
    body->Items = ParseStatementList(/*top_level=*/false);
    if (!Expect("}")) return nullptr;
    lambda->Body = body;
    return lambda;
  }

  // Whether the brace at pos_ opens a lambda with parameters (`{ a: T -> ... }`); a branch
  // written so is that lambda, not a block.
  bool LambdaWithParametersAhead() {
    const size_t save = pos_;
    ++pos_;
    Node probe;
    ScanLambdaParameters(probe);
    pos_ = save;
    return !probe.Params.empty();
  }

  // Reads the parameter list of a lambda when one stands before `->`; leaves pos_ alone when
  // none does.
  void ScanLambdaParameters(Node& lambda) {
    size_t i = Significant(pos_);
    if (IsSym(At(i), "->")) {
      lambda.Flags |= kArrow;
      pos_ = i + 1;
      return;
    }
    std::vector<Parameter> params;
    for (;;) {
      if (IsSym(At(i), "(") && kotlin_) {  // destructuring: (k, v)
        ++i;
        for (;;) {
          if (At(i).Kind != TokenKind::kName) return;
          params.push_back(Parameter{std::string(At(i).Text), "", nullptr});
          ++i;
          if (IsSym(At(i), ":")) {
            const size_t end = ScanType(i + 1);
            if (end == kNone) return;
            i = end;
          }
          if (IsSym(At(i), ",")) {
            ++i;
            continue;
          }
          if (!IsSym(At(i), ")")) return;
          ++i;
          break;
        }
      } else if (At(i).Kind == TokenKind::kName) {
        Parameter param;
        if (kotlin_ || IsSym(At(i + 1), ",") || IsSym(At(i + 1), "->")) {
          param.Name = std::string(At(i).Text);
          ++i;
          if (kotlin_ && IsSym(At(i), ":")) {
            const size_t end = ScanType(i + 1);
            if (end == kNone) return;
            param.Type = TypeText(i + 1, end);
            i = end;
          }
        } else {
          const size_t end = ScanType(i);
          if (end == kNone || At(end).Kind != TokenKind::kName) return;
          param.Type = TypeText(i, end);
          param.Name = std::string(At(end).Text);
          i = end + 1;
        }
        params.push_back(std::move(param));
      } else {
        return;
      }
      if (IsSym(At(i), ",")) {
        i = Significant(i + 1);
        continue;
      }
      if (!IsSym(At(i), "->")) return;
      lambda.Params = std::move(params);
      lambda.Flags |= kArrow;
      pos_ = i + 1;
      return;
    }
  }

  bool ParseCallArguments(Node& call) {
    Advance();  // (
    for (;;) {
      SkipNewlines();
      if (Accept(")")) return true;
      const Node* argument = ParseArgument();
      if (!argument) return false;
      call.Items.push_back(argument);
      SkipNewlines();
      if (Accept(",")) continue;
      return Expect(")");
    }
  }

  static bool TakesClosure(const Node* node) {
    switch (node->Kind) {
      case NodeKind::kName:
      case NodeKind::kMember:
      case NodeKind::kIndex:
      case NodeKind::kString:  // configurations { 'maven-plugin' { } }, "conf" { }
      case NodeKind::kTemplate:
        return true;
      case NodeKind::kCall:
        return node->Body == nullptr && !node->Has(kCommand);
      default:
        return false;
    }
  }

  // `e` with a trailing closure: the call `e` is, or a call of `e`.
  const Node* WithClosure(const Node* e, const Node* lambda) {
    if (e->Kind == NodeKind::kCall) {
      const_cast<Node*>(e)->Body = lambda;
      return e;
    }
    Node* call = Make(NodeKind::kCall, e->Where.Line);
    call->Target = e;
    call->Body = lambda;
    return call;
  }

  // Member access, calls, trailing closures, indexing and postfix operators after `e`.
  const Node* ParsePostfix(const Node* e) {
    Spine spine(*this);
    while (e) {
      const Token& t = Cur();
      if (t.Kind == TokenKind::kNewline) {
        const Token& n = At(Significant(pos_));
        if (IsSym(n, ".") || IsSym(n, "?.") || IsSym(n, "*.")) {
          SkipNewlines();
          continue;
        }
        return e;
      }
      if (kotlin_ && LabelAhead() && IsSym(At(pos_ + 2), "{") && TakesClosure(e)) {
        // forEach lit@{ ... }
        if (!spine.Grow()) return nullptr;
        const Node* lambda = ParseLabelledLambda();
        if (!lambda) return nullptr;
        e = WithClosure(e, lambda);
        continue;
      }
      if (t.Kind != TokenKind::kSymbol) return e;
      if (IsSym(t, ".") || IsSym(t, "?.") || IsSym(t, "*.") || IsSym(t, "::") || IsSym(t, ".&")) {
        if (!spine.Grow()) return nullptr;
        Node* member = Make(NodeKind::kMember, e->Where.Line);
        if (IsSym(t, "?.")) member->Flags |= kSafe;
        if (IsSym(t, "*.")) member->Flags |= kSpread;
        if (IsSym(t, "::") || IsSym(t, ".&")) member->Flags |= kReference;
        Advance();
        SkipNewlines();
        // Groovy's direct field access: `manager.@default`.
        if (Groovy() && Sym("@") && Next().Kind == TokenKind::kName) Advance();
        if (Cur().Kind == TokenKind::kName) {
          member->Text = std::string(Cur().Text);
        } else if (Cur().Kind == TokenKind::kString && IsPlainString(Cur())) {
          member->Text = PlainText(Cur());  // Groovy's project."name"
        } else if (Groovy() && Cur().Kind == TokenKind::kString && member->Flags == 0) {
          // Groovy's member named by a template, sourceSets."$name": an index by the text.
          Node* index = Make(NodeKind::kIndex, e->Where.Line);
          index->Target = e;
          const Node* key = ParseStringToken();
          if (!key) return nullptr;
          index->Items.push_back(key);
          e = index;
          continue;
        } else {
          return Unexpected();
        }
        Advance();
        member->Target = e;
        e = member;
        continue;
      }
      if (IsSym(t, "(")) {
        if (!spine.Grow()) return nullptr;
        Node* call = Make(NodeKind::kCall, e->Where.Line);
        call->Target = e;
        if (!ParseCallArguments(*call)) return nullptr;
        e = call;
        continue;
      }
      if (IsSym(t, "{")) {
        if (java_ || !TakesClosure(e)) return e;  // Java has no trailing closures
        if (!spine.Grow()) return nullptr;
        const Node* lambda = ParseLambda();
        if (!lambda) return nullptr;
        e = WithClosure(e, lambda);
        continue;
      }
      if (java_ && IsSym(t, "[") && IsSym(Next(), "]")) {  // URL[]::new
        Advance();
        Advance();
        continue;
      }
      if (IsSym(t, "[")) {
        if (!spine.Grow()) return nullptr;
        Node* index = Make(NodeKind::kIndex, e->Where.Line);
        index->Target = e;
        Advance();
        for (;;) {
          SkipNewlines();
          const Node* i = ParseExpression();
          if (!i) return nullptr;
          index->Items.push_back(i);
          SkipNewlines();
          if (Accept(",")) continue;
          if (!Expect("]")) return nullptr;
          break;
        }
        e = index;
        continue;
      }
      if ((IsSym(t, "!!") && kotlin_) || ((IsSym(t, "++") || IsSym(t, "--")) && !t.SpaceBefore)) {
        if (!spine.Grow()) return nullptr;
        Node* unary = Make(NodeKind::kUnary, e->Where.Line);
        unary->Text = std::string(t.Text);
        unary->Flags |= kPostfix;
        unary->Target = e;
        Advance();
        e = unary;
        continue;
      }
      if (IsSym(t, "<") && !t.SpaceBefore &&
          (e->Kind == NodeKind::kName || e->Kind == NodeKind::kMember)) {
        // Type arguments of a call: getByType<VersionCatalogsExtension>(), withType<Test> { }
        const size_t end = ScanAngles(pos_);
        if (end == kNone || !(IsSym(At(end), "(") || IsSym(At(end), "{"))) return e;
        if (!spine.Grow()) return nullptr;
        Node* call = Make(NodeKind::kCall, e->Where.Line);
        call->Target = e;
        call->Type = TypeText(pos_ + 1, end - 1);
        pos_ = end;
        if (Sym("(")) {
          if (!ParseCallArguments(*call)) return nullptr;
        }
        e = call;
        continue;
      }
      return e;
    }
    return e;
  }

  const Node* ParseWhen() {
    Node* node = Make(NodeKind::kWhen);
    Advance();  // when
    if (Accept("(")) {
      SkipNewlines();
      if (Word("val")) {  // when (val x = f())
        Advance();
        if (Cur().Kind != TokenKind::kName) return Unexpected();
        Advance();
        if (!Expect("=")) return nullptr;
      }
      node->Target = ParseExpression();
      if (!node->Target) return nullptr;
      SkipNewlines();
      if (!Expect(")")) return nullptr;
    }
    SkipNewlines();
    if (!Expect("{")) return nullptr;
    while (MoreBranches()) {
      Node* branch = Make(NodeKind::kWhenBranch);
      if (Word("else")) {
        Advance();
      } else {
        for (;;) {
          const Node* condition = ParseWhenCondition(node->Target != nullptr);
          if (!condition) return nullptr;
          branch->Items.push_back(condition);
          SkipNewlines();
          if (!Accept(",")) break;
          SkipNewlines();
          if (Sym("->")) break;  // a trailing comma
        }
      }
      SkipNewlines();
      if (!Expect("->")) return nullptr;
      branch->Body = ParseBranch();
      if (!branch->Body) return nullptr;
      node->Items.push_back(branch);
    }
    return node;
  }

  const Node* ParseWhenCondition(bool with_subject) {
    if (with_subject && (Word("in") || Sym("!in"))) {
      Node* binary = Make(NodeKind::kBinary);
      binary->Text = std::string(Cur().Text);
      Advance();
      binary->Value = ParseExpression();
      if (!binary->Value) return nullptr;
      return binary;
    }
    if (with_subject && (Word("is") || Sym("!is"))) {
      Node* cast = Make(NodeKind::kCast);
      cast->Text = std::string(Cur().Text);
      Advance();
      if (!ParseTypeInto(cast->Type)) return nullptr;
      return cast;
    }
    return ParseExpression();
  }

  Script& script_;
  const TokenList& list_;
  const std::vector<Token>* tokens_;
  size_t pos_ = 0;
  bool kotlin_;
  bool java_;
  size_t work_ = 0;  // tokens read and nodes made so far
  size_t budget_ = kWorkBase + kWorkPerToken * TokenCount(list_);
  size_t depth_ = 0;       // levels of nesting (recursion) at pos_
  size_t tree_depth_ = 0;  // depth of the tree being built at pos_: nesting and chains
  std::string error_;
};

namespace internal {

ScriptDialect DialectOfPath(std::string_view path) {
  if (path.ends_with(".kts") || path.ends_with(".kt")) return ScriptDialect::kKotlin;
  if (path.ends_with(".java")) return ScriptDialect::kJava;
  return ScriptDialect::kGroovy;
}

std::shared_ptr<const Script> ParseScript(std::string file, std::string_view text,
                                          ScriptDialect dialect) {
  auto script = std::make_shared<Script>(std::move(file), dialect);
  const TokenList tokens = Tokenize(text, dialect);
  ScriptParser parser(*script, tokens);
  parser.ParseAll();
  return script;
}

}  // namespace internal

Result<std::shared_ptr<const Script>> ParseScriptFile(const std::string& path) {
  TW_TRY_WRAP(const std::string text, ReadFileText(path),
              Sprintf("Couldn't read content of project file \"%s\"", path));
  return internal::ParseScript(path, text, internal::DialectOfPath(path));
}

}  // namespace tw::gradle
