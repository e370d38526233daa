#include "cli/usage_parser.h"

#include <cctype>
#include <deque>
#include <functional>
#include <memory>

#include "util/format.h"
#include "util/strings.h"

namespace tw::cli {
namespace {

// The first three kinds are leaves, which carry a name and a value; the others are branches, which
// act through their children.
enum class PType {
  kArgument,
  kCommand,
  kOption,
  kRequired,
  kOptional,
  kOptionsShortcut,
  kOneOrMore,
  kEither,
};

struct Pattern;
using PatternPtr = std::shared_ptr<const Pattern>;
using PatternList = std::vector<PatternPtr>;

// A node of a usage pattern, or one parsed word of the command line (an argument or an option).
struct Pattern {
  PType Type = PType::kArgument;
  std::string Name;  // leaves: the key of the result
  std::string ShortName;
  std::string LongName;
  int Argcount = 0;
  OptValue Value;
  PatternList Children;

  bool IsLeaf() const {
    return Type == PType::kArgument || Type == PType::kCommand || Type == PType::kOption;
  }
  bool operator==(const Pattern& o) const {
    if (Type != o.Type || Name != o.Name || ShortName != o.ShortName || LongName != o.LongName ||
        Argcount != o.Argcount || !(Value == o.Value) || Children.size() != o.Children.size()) {
      return false;
    }
    for (size_t i = 0; i < Children.size(); ++i) {
      if (!(*Children[i] == *o.Children[i])) return false;
    }
    return true;
  }
};

PatternPtr MakeOption(std::string short_name, std::string long_name, int argcount, OptValue value) {
  auto p = std::make_shared<Pattern>();
  p->Type = PType::kOption;
  p->Name = long_name.empty() ? short_name : long_name;
  p->ShortName = std::move(short_name);
  p->LongName = std::move(long_name);
  p->Argcount = argcount;
  p->Value = std::move(value);
  return p;
}

PatternPtr MakeLeaf(PType type, std::string name, OptValue value) {
  auto p = std::make_shared<Pattern>();
  p->Type = type;
  p->Name = std::move(name);
  p->Value = std::move(value);
  return p;
}

PatternPtr MakeBranch(PType type, PatternList children) {
  auto p = std::make_shared<Pattern>();
  p->Type = type;
  p->Children = std::move(children);
  return p;
}

PatternPtr WithValue(const PatternPtr& p, OptValue value) {
  auto copy = std::make_shared<Pattern>(*p);
  copy->Value = std::move(value);
  return copy;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Splits at runs of white space; leading and trailing blanks give no empty words.
std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsSpace(s[j])) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A word is "upper" when it has an upper-case letter and no lower-case one (an argument name).
bool IsUpperWord(std::string_view s) {
  bool upper = false;
  for (char c : s) {
    // The cast is needed because islower and isupper are undefined for negative char values.
    if (std::islower(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c))) upper = true;
  }
  return upper;
}

// A failed parse; user() tells a fault of the command line from one of the usage text.
class UsageFailure : public ErrorNode {
 public:
  UsageFailure(bool user, std::string message)
      : ErrorNode(std::move(message), nullptr), user_(user) {}
  bool user() const { return user_; }

 private:
  bool user_;
};

class Tokens {
 public:
  Tokens(std::vector<std::string> tokens, bool user) : tokens_(std::move(tokens)), user_(user) {}
  const std::string* Current() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool CurrentIs(std::string_view s) const { return Current() != nullptr && *Current() == s; }
  std::string Move() { return pos_ < tokens_.size() ? tokens_[pos_++] : std::string(); }
  std::vector<std::string> Rest() const {
    return std::vector<std::string>(tokens_.begin() + static_cast<long>(pos_), tokens_.end());
  }
  bool user() const { return user_; }
  Error Fail(std::string message) const {
    return Error(std::make_shared<UsageFailure>(user_, std::move(message)));
  }

 private:
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
  bool user_;
};

using Options = std::vector<PatternPtr>;  // declared options (and unknown ones met on the way)

// The sections that start at a line holding `name` (case-insensitive) and go on over the
// indented lines under it, each trimmed.
std::vector<std::string> ParseSection(std::string_view name, std::string_view doc) {
  std::vector<std::string> lines;
  size_t i = 0;
  // Running up to and including the size yields the last line even when it is empty or has no line
  // feed.
  while (i <= doc.size()) {
    size_t j = doc.find('\n', i);
    if (j == std::string_view::npos) j = doc.size();
    lines.emplace_back(doc.substr(i, j - i));
    i = j + 1;
  }
  std::vector<std::string> sections;
  const std::string lname = AsciiLower(name);
  for (size_t k = 0; k < lines.size();) {
    // The name may stand anywhere in the line, so "Common options:" starts an "options:" section
    // too.
    if (AsciiLower(lines[k]).find(lname) == std::string::npos) {
      ++k;
      continue;
    }
    std::string section = lines[k];
    size_t m = k + 1;
    // An empty line or one without indentation ends the section. The search then resumes at that
    // line, so lines already taken into a section cannot start another.
    while (m < lines.size() && !lines[m].empty() && (lines[m][0] == ' ' || lines[m][0] == '\t')) {
      section += "\n" + lines[m];
      ++m;
    }
    sections.emplace_back(TrimAsciiSpace(section));
    k = m;
  }
  return sections;
}

// Cuts at the first colon; text without one gives an empty string.
std::string AfterColon(std::string_view s) {
  size_t c = s.find(':');
  return c == std::string_view::npos ? std::string() : std::string(s.substr(c + 1));
}

// One option line: "-s --long <arg>  Description [default: x]".
PatternPtr ParseOption(std::string_view text) {
  std::string desc(TrimAsciiSpace(text));
  std::string options = desc, description;
  size_t two = desc.find("  ");
  if (two != std::string::npos) {
    options = desc.substr(0, two);
    description = desc.substr(two + 2);
  }
  for (char& c : options) {
    if (c == ',' || c == '=') c = ' ';
  }
  std::string short_name, long_name;
  int argcount = 0;
  OptValue value = OptValue::Bool(false);
  for (const std::string& word : Fields(options)) {
    if (word.starts_with("--")) {
      long_name = word;
    } else if (word.starts_with("-")) {
      short_name = word;
    } else {
      argcount = 1;
    }
    if (argcount > 0) {
      value = OptValue::Nil();
      // "[default: x]" anywhere on one line of the description, x up to its last "]".
      std::string lower = AsciiLower(description);
      size_t at = lower.find("[default: ");
      if (at != std::string::npos) {
        size_t start = at + 10;
        size_t eol = description.find('\n', start);
        std::string_view rest =
            std::string_view(description)
                .substr(start, (eol == std::string::npos ? description.size() : eol) - start);
        size_t close = rest.rfind(']');
        if (close != std::string_view::npos) {
          value = OptValue::Text(std::string(rest.substr(0, close)));
        }
      }
    }
  }
  return MakeOption(short_name, long_name, argcount, value);
}

Options ParseDefaults(std::string_view doc) {
  Options defaults;
  for (const std::string& section : ParseSection("options:", doc)) {
    // The added line feed lets an option that follows the colon on the same line be found like the
    // others.
    std::string text = "\n" + AfterColon(section);
    // Each option starts at a line whose first non-blank is a dash followed by a non-blank.
    std::vector<size_t> starts;      // position of the dash
    std::vector<size_t> line_feeds;  // position of the line feed before it
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] != '\n') continue;
      size_t m = k + 1;
      while (m < text.size() && (text[m] == ' ' || text[m] == '\t')) ++m;
      // A list item such as "- REPO" has a blank after the dash, so it stays part of the
      // description of the option above it.
      if (m + 1 < text.size() && text[m] == '-' && !IsSpace(text[m + 1])) {
        starts.push_back(m);
        line_feeds.push_back(k);
        k = m + 1;
      }
    }
    for (size_t n = 0; n < starts.size(); ++n) {
      // An option runs to the line feed before the next one, so its description may span several
      // lines.
      size_t end = n + 1 < starts.size() ? line_feeds[n + 1] : text.size();
      defaults.push_back(ParseOption(std::string_view(text).substr(starts[n], end - starts[n])));
    }
  }
  return defaults;
}

Result<std::string> FormalUsage(std::string_view section) {
  std::vector<std::string> words = Fields(AfterColon(section));
  if (words.empty()) return Error("no fields found in usage (perhaps a spacing error).");
  std::string result = "( ";
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == words[0]) {
      result += ") | ( ";
    } else {
      result += words[i] + " ";
    }
  }
  result += ")";
  return result;
}

std::string JoinLongs(const Options& similar) {
  std::string out;
  for (size_t i = 0; i < similar.size(); ++i) {
    if (i > 0) out += ", ";
    out += similar[i]->LongName;
  }
  return out;
}

// long ::= '--' chars [ ( ' ' | '=' ) chars ]
Result<PatternPtr> ParseLong(Tokens& tokens, Options& options) {
  std::string word = tokens.Move();
  size_t eq = word.find('=');
  std::string long_name = word.substr(0, eq);
  std::optional<std::string> value;
  if (eq != std::string::npos) value = word.substr(eq + 1);

  Options similar;
  for (const auto& o : options) {
    if (o->LongName == long_name) similar.push_back(o);
  }
  if (tokens.user() && similar.empty()) {
    for (const auto& o : options) {
      if (!o->LongName.empty() && o->LongName.starts_with(long_name)) similar.push_back(o);
    }
  }
  PatternPtr opt;
  if (similar.size() > 1) {
    return tokens.Fail(Sprintf("%s is not a unique prefix: %s?", long_name, JoinLongs(similar)));
  } else if (similar.empty()) {
    int argcount = eq != std::string::npos ? 1 : 0;
    options.push_back(MakeOption("", long_name, argcount, OptValue::Bool(false)));
    opt = MakeOption("", long_name, argcount, OptValue::Bool(false));
    if (tokens.user()) {
      opt =
          WithValue(opt, argcount > 0 ? OptValue::Text(value.value_or("")) : OptValue::Bool(true));
    }
  } else {
    opt = similar[0];
    if (opt->Argcount == 0) {
      if (value.has_value()) {
        return tokens.Fail(Sprintf("%s must not have an argument", opt->LongName));
      }
    } else if (!value.has_value()) {
      if (tokens.Current() == nullptr || *tokens.Current() == "--") {
        return tokens.Fail(Sprintf("%s requires argument", opt->LongName));
      }
      value = tokens.Move();
    }
    if (tokens.user()) {
      opt = WithValue(opt, value.has_value() ? OptValue::Text(*value) : OptValue::Bool(true));
    }
  }
  return opt;
}

// shorts ::= '-' ( chars )* [ [ ' ' ] chars ]
Result<PatternList> ParseShorts(Tokens& tokens, Options& options) {
  PatternList out;
  std::string word = tokens.Move();
  size_t first = word.find_first_not_of('-');
  std::string left = first == std::string::npos ? "" : word.substr(first);
  while (!left.empty()) {
    std::string short_name = "-" + left.substr(0, 1);
    left.erase(0, 1);
    Options similar;
    for (const auto& o : options) {
      if (o->ShortName == short_name) similar.push_back(o);
    }
    PatternPtr opt;
    if (similar.size() > 1) {
      return tokens.Fail(
          Sprintf("%s is specified ambiguously %d times", short_name, similar.size()));
    } else if (similar.empty()) {
      options.push_back(MakeOption(short_name, "", 0, OptValue::Bool(false)));
      opt = MakeOption(short_name, "", 0, OptValue::Bool(tokens.user()));
    } else {
      opt = similar[0];
      std::optional<std::string> value;
      if (opt->Argcount > 0) {
        if (left.empty()) {
          if (tokens.Current() == nullptr || *tokens.Current() == "--") {
            return tokens.Fail(Sprintf("%s requires argument", short_name));
          }
          value = tokens.Move();
        } else {
          value = left;
          left.clear();
        }
      }
      if (tokens.user()) {
        opt = WithValue(opt, value.has_value() ? OptValue::Text(*value) : OptValue::Bool(true));
      }
    }
    out.push_back(opt);
  }
  return out;
}

Result<PatternList> ParseExpr(Tokens& tokens, Options& options);

// atom ::= '(' expr ')' | '[' expr ']' | 'options' | long | shorts | argument | command
Result<PatternList> ParseAtom(Tokens& tokens, Options& options) {
  const std::string word = *tokens.Current();
  if (word == "(" || word == "[") {
    tokens.Move();
    TW_TRY(PatternList inner, ParseExpr(tokens, options));
    const std::string matching = word == "(" ? ")" : "]";
    PatternList out{
        MakeBranch(word == "(" ? PType::kRequired : PType::kOptional, std::move(inner))};
    std::string moved = tokens.Move();
    if (moved != matching) {
      return tokens.Fail(
          Sprintf("unmatched '%s', expected: '%s' got: '%s'", word, matching, moved));
    }
    return out;
  }
  if (word == "options") {
    tokens.Move();
    return PatternList{MakeBranch(PType::kOptionsShortcut, {})};
  }
  if (word.starts_with("--") && word != "--") {
    TW_TRY(PatternPtr opt, ParseLong(tokens, options));
    return PatternList{opt};
  }
  if (word.starts_with("-") && word != "-" && word != "--") return ParseShorts(tokens, options);
  tokens.Move();
  if ((word.starts_with("<") && word.back() == '>') || IsUpperWord(word)) {
    return PatternList{MakeLeaf(PType::kArgument, word, OptValue::Nil())};
  }
  return PatternList{MakeLeaf(PType::kCommand, word, OptValue::Bool(false))};
}

// seq ::= ( atom [ '...' ] )*
Result<PatternList> ParseSeq(Tokens& tokens, Options& options) {
  PatternList out;
  while (tokens.Current() != nullptr && !tokens.CurrentIs("]") && !tokens.CurrentIs(")") &&
         !tokens.CurrentIs("|")) {
    TW_TRY(PatternList atom, ParseAtom(tokens, options));
    if (tokens.CurrentIs("...")) {
      atom = {MakeBranch(PType::kOneOrMore, std::move(atom))};
      tokens.Move();
    }
    out.insert(out.end(), atom.begin(), atom.end());
  }
  return out;
}

// expr ::= seq ( '|' seq )*
Result<PatternList> ParseExpr(Tokens& tokens, Options& options) {
  TW_TRY(PatternList seq, ParseSeq(tokens, options));
  if (!tokens.CurrentIs("|")) return seq;
  PatternList result;
  if (seq.size() > 1) {
    result.push_back(MakeBranch(PType::kRequired, seq));
  } else {
    result = seq;
  }
  while (tokens.CurrentIs("|")) {
    tokens.Move();
    TW_TRY(seq, ParseSeq(tokens, options));
    if (seq.size() > 1) {
      result.push_back(MakeBranch(PType::kRequired, seq));
    } else {
      result.insert(result.end(), seq.begin(), seq.end());
    }
  }
  if (result.size() > 1) return PatternList{MakeBranch(PType::kEither, std::move(result))};
  return result;
}

// Splits the formal usage into words: the grouping characters and "..." stand alone, and a
// "<...>" argument name may hold blanks.
std::vector<std::string> PatternWords(std::string_view source) {
  std::string spaced;
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '[' || c == ']' || c == '(' || c == ')' || c == '|') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else if (source.substr(i, 3) == "...") {
      spaced += " ... ";
      // With the step of the loop this skips all three dots.
      i += 2;
    } else {
      spaced += c;
    }
  }
  std::vector<std::string> words;
  size_t i = 0;
  while (i < spaced.size()) {
    while (i < spaced.size() && IsSpace(spaced[i])) ++i;
    if (i >= spaced.size()) break;
    size_t j = i;
    while (j < spaced.size() && !IsSpace(spaced[j])) ++j;
    // The last "<" of the run that a ">" follows makes the word run up to that ">".
    size_t end = j;
    // Searching backwards finds the last "<" of the run. For "--dir=<my dir>" the run is
    // "--dir=<my", and the word is extended to the ">" so that the blank in the name does not
    // split it.
    for (size_t k = j; k > i; --k) {
      if (spaced[k - 1] != '<') continue;
      size_t close = spaced.find('>', k);
      size_t eol = spaced.find('\n', k);
      if (close != std::string::npos && (eol == std::string::npos || close < eol)) {
        end = close + 1;
        break;
      }
    }
    words.push_back(spaced.substr(i, end - i));
    i = end;
  }
  return words;
}

Result<PatternPtr> ParsePattern(std::string_view source, Options& options) {
  Tokens tokens(PatternWords(source), /*user=*/false);
  TW_TRY(PatternList result, ParseExpr(tokens, options));
  if (tokens.Current() != nullptr) {
    std::string rest;
    for (const auto& w : tokens.Rest()) rest += (rest.empty() ? "" : " ") + w;
    return tokens.Fail("unexpected ending: " + rest);
  }
  return MakeBranch(PType::kRequired, std::move(result));
}

// argv ::= [ long | shorts | argument ]* [ '--' [ argument ]* ]  (options-first: arguments end
// the options)
Result<PatternList> ParseArgv(Tokens& tokens, Options& options, bool options_first) {
  PatternList out;
  while (tokens.Current() != nullptr) {
    const std::string& word = *tokens.Current();
    if (word == "--") {
      for (const auto& w : tokens.Rest()) {
        out.push_back(MakeLeaf(PType::kArgument, "", OptValue::Text(w)));
      }
      return out;
    } else if (word.starts_with("--")) {
      TW_TRY(PatternPtr opt, ParseLong(tokens, options));
      out.push_back(opt);
    } else if (word.starts_with("-") && word != "-") {
      TW_TRY(PatternList shorts, ParseShorts(tokens, options));
      out.insert(out.end(), shorts.begin(), shorts.end());
    } else if (options_first) {
      for (const auto& w : tokens.Rest()) {
        out.push_back(MakeLeaf(PType::kArgument, "", OptValue::Text(w)));
      }
      return out;
    } else {
      out.push_back(MakeLeaf(PType::kArgument, "", OptValue::Text(tokens.Move())));
    }
  }
  return out;
}

void Flat(const PatternPtr& p, bool (*want)(const Pattern&), PatternList* out) {
  if (want(*p)) {
    out->push_back(p);
    return;
  }
  for (const auto& c : p->Children) Flat(c, want, out);
}

bool IsAnyLeaf(const Pattern& p) { return p.IsLeaf(); }
bool IsOptionLeaf(const Pattern& p) { return p.Type == PType::kOption; }

bool Contains(const PatternList& list, const Pattern& p) {
  for (const auto& q : list) {
    if (*q == p) return true;
  }
  return false;
}

// Keeps the first of equal nodes and the order of the list.
PatternList Unique(const PatternList& list) {
  PatternList out;
  for (const auto& p : list) {
    if (!Contains(out, *p)) out.push_back(p);
  }
  return out;
}

// Rebuilds the tree with `fn` applied to every leaf.
PatternPtr MapLeaves(const PatternPtr& p, const std::function<PatternPtr(const PatternPtr&)>& fn) {
  if (p->IsLeaf()) return fn(p);
  auto copy = std::make_shared<Pattern>(*p);
  for (auto& c : copy->Children) c = MapLeaves(c, fn);
  return copy;
}

// The pattern in disjunctive normal form: one list of leaves per alternative case.
std::vector<PatternList> ExpandCases(const PatternPtr& pattern) {
  std::vector<PatternList> result;
  std::deque<PatternList> groups = {{pattern}};
  while (!groups.empty()) {
    PatternList children = groups.front();
    groups.pop_front();
    size_t at = children.size();
    for (size_t i = 0; i < children.size(); ++i) {
      if (!children[i]->IsLeaf()) {
        at = i;
        break;
      }
    }
    if (at == children.size()) {
      result.push_back(children);
      continue;
    }
    PatternPtr child = children[at];
    children.erase(children.begin() + static_cast<long>(at));
    if (child->Type == PType::kEither) {
      for (const auto& c : child->Children) {
        PatternList g = {c};
        g.insert(g.end(), children.begin(), children.end());
        groups.push_back(g);
      }
    } else if (child->Type == PType::kOneOrMore) {
      PatternList g = child->Children;
      g.insert(g.end(), child->Children.begin(), child->Children.end());
      g.insert(g.end(), children.begin(), children.end());
      groups.push_back(g);
    } else {
      PatternList g = child->Children;
      g.insert(g.end(), children.begin(), children.end());
      groups.push_back(g);
    }
  }
  return result;
}

// Leaves that can occur more than once in one case collect a list (arguments, options with an
// argument) or a count (commands, flags).
PatternPtr FixRepeatingArguments(const PatternPtr& pattern) {
  PatternList to_list, to_count;
  for (const PatternList& cas : ExpandCases(pattern)) {
    for (const auto& e : cas) {
      int count = 0;
      for (const auto& f : cas) count += (*f == *e) ? 1 : 0;
      if (count <= 1) continue;
      if (e->Type == PType::kArgument || (e->Type == PType::kOption && e->Argcount > 0)) {
        if (!Contains(to_list, *e)) to_list.push_back(e);
      }
      if (e->Type == PType::kCommand || (e->Type == PType::kOption && e->Argcount == 0)) {
        if (!Contains(to_count, *e)) to_count.push_back(e);
      }
    }
  }
  return MapLeaves(pattern, [&](const PatternPtr& leaf) -> PatternPtr {
    if (Contains(to_list, *leaf)) {
      if (leaf->Value.Type == OptValue::Kind::kText) {
        return WithValue(leaf, OptValue::List(Fields(leaf->Value.TextValue)));
      }
      if (leaf->Value.Type == OptValue::Kind::kList) return leaf;
      return WithValue(leaf, OptValue::List({}));
    }
    if (Contains(to_count, *leaf)) return WithValue(leaf, OptValue::Int(0));
    return leaf;
  });
}

struct MatchState {
  PatternList Left;
  PatternList Collected;
};

bool MatchLeaf(const Pattern& p, MatchState& st) {
  size_t pos = st.Left.size();
  PatternPtr match;
  for (size_t n = 0; n < st.Left.size(); ++n) {
    const Pattern& item = *st.Left[n];
    if (p.Type == PType::kArgument) {
      if (item.Type == PType::kArgument) {
        pos = n;
        match = MakeLeaf(PType::kArgument, p.Name, item.Value);
        break;
      }
    } else if (p.Type == PType::kCommand) {
      if (item.Type == PType::kArgument) {
        if (item.Value.Type == OptValue::Kind::kText && item.Value.TextValue == p.Name) {
          pos = n;
          match = MakeLeaf(PType::kCommand, p.Name, OptValue::Bool(true));
        }
        break;
      }
    } else if (item.Type == PType::kOption && item.Name == p.Name) {
      pos = n;
      match = st.Left[n];
      break;
    }
  }
  if (!match) return false;
  st.Left.erase(st.Left.begin() + static_cast<long>(pos));

  const bool counts = p.Value.Type == OptValue::Kind::kInt;
  const bool lists = p.Value.Type == OptValue::Kind::kList;
  if (!counts && !lists) {
    st.Collected.push_back(match);
    return true;
  }
  OptValue increment;
  if (counts) {
    increment = OptValue::Int(1);
  } else if (match->Value.Type == OptValue::Kind::kList) {
    increment = match->Value;
  } else {
    increment = OptValue::List({match->Value.TextValue});
  }
  for (auto& c : st.Collected) {
    if (c->Name != p.Name) continue;
    OptValue sum = c->Value;
    if (counts) {
      sum.I += 1;
    } else {
      sum.ListValue.insert(sum.ListValue.end(), increment.ListValue.begin(),
                           increment.ListValue.end());
    }
    c = WithValue(c, sum);
    return true;
  }
  st.Collected.push_back(WithValue(match, increment));
  return true;
}

bool Match(const PatternPtr& p, MatchState& st) {
  switch (p->Type) {
    case PType::kArgument:
    case PType::kCommand:
    case PType::kOption:
      return MatchLeaf(*p, st);
    case PType::kRequired: {
      MatchState tmp = st;
      for (const auto& c : p->Children) {
        if (!Match(c, tmp)) return false;
      }
      st = std::move(tmp);
      return true;
    }
    case PType::kOptional:
    case PType::kOptionsShortcut:
      for (const auto& c : p->Children) Match(c, st);
      return true;
    case PType::kOneOrMore: {
      MatchState tmp = st;
      int times = 0;
      size_t previous = static_cast<size_t>(-1);
      while (Match(p->Children.at(0), tmp)) {
        ++times;
        if (tmp.Left.size() == previous) break;
        previous = tmp.Left.size();
      }
      if (times == 0) return false;
      st = std::move(tmp);
      return true;
    }
    case PType::kEither: {
      std::optional<MatchState> best;
      for (const auto& c : p->Children) {
        MatchState tmp = st;
        if (Match(c, tmp) && (!best || tmp.Left.size() < best->Left.size())) best = std::move(tmp);
      }
      if (!best) return false;
      st = std::move(*best);
      return true;
    }
  }
  return false;
}

std::string UserErrorOutput(const std::string& message, const std::string& usage) {
  // With an empty message the trim removes the line feed, and the usage section stands alone.
  return std::string(TrimAsciiSpace(message + "\n" + usage));
}

}  // namespace

std::string FormatOptValue(const OptValue& value) {
  switch (value.Type) {
    case OptValue::Kind::kNil:
      return "<nil>";
    case OptValue::Kind::kBool:
      return value.B ? "true" : "false";
    case OptValue::Kind::kInt:
      return std::to_string(value.I);
    case OptValue::Kind::kText:
      return value.TextValue;
    case OptValue::Kind::kList: {
      std::string out = "[";
      for (size_t i = 0; i < value.ListValue.size(); ++i) {
        if (i > 0) out += ' ';
        out += value.ListValue[i];
      }
      return out + "]";
    }
  }
  return "";
}

std::string FormatOptionsMap(const OptionsMap& options) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : options) {
    if (!first) out += ' ';
    first = false;
    out += key + ":" + FormatOptValue(value);
  }
  return out + "]";
}

bool GetFlag(const OptionsMap& options, const std::string& key) {
  auto it = options.find(key);
  return it != options.end() && it->second.Type == OptValue::Kind::kBool && it->second.B;
}

std::optional<std::string> GetText(const OptionsMap& options, const std::string& key) {
  auto it = options.find(key);
  if (it == options.end() || it->second.Type != OptValue::Kind::kText) return std::nullopt;
  return it->second.TextValue;
}

std::vector<std::string> GetList(const OptionsMap& options, const std::string& key) {
  auto it = options.find(key);
  if (it == options.end() || it->second.Type != OptValue::Kind::kList) return {};
  return it->second.ListValue;
}

ParseOutcome ParseUsage(std::string_view doc, const std::vector<std::string>& argv, bool help,
                        std::string_view version, bool options_first) {
  ParseOutcome outcome;
  auto language_error = [&](std::string message) {
    outcome.Type = ParseOutcome::Kind::kLanguageError;
    outcome.Output = std::move(message);
    return outcome;
  };
  std::vector<std::string> sections = ParseSection("usage:", doc);
  if (sections.empty()) return language_error("\"usage:\" (case-insensitive) not found.");
  if (sections.size() > 1) return language_error("More than one \"usage:\" (case-insensitive).");
  const std::string usage = sections[0];

  Options options = ParseDefaults(doc);
  Result<std::string> formal = FormalUsage(usage);
  if (!formal.ok()) return language_error(formal.error().Text());
  Result<PatternPtr> parsed_pattern = ParsePattern(*formal, options);
  if (!parsed_pattern.ok()) return language_error(parsed_pattern.error().Text());
  PatternPtr pattern = *std::move(parsed_pattern);

  Tokens argv_tokens(argv, /*user=*/true);
  Result<PatternList> parsed_argv = ParseArgv(argv_tokens, options, options_first);
  if (!parsed_argv.ok()) {
    const auto* failure = parsed_argv.error().As<UsageFailure>();
    if (failure == nullptr || !failure->user()) {
      return language_error(parsed_argv.error().Text());
    }
    outcome.Type = ParseOutcome::Kind::kUsageError;
    outcome.Output = UserErrorOutput(parsed_argv.error().Text(), usage);
    return outcome;
  }
  PatternList parsed = *std::move(parsed_argv);

  // [options] stands for every declared option that the pattern does not name itself.
  PatternList pattern_options;
  Flat(pattern, IsOptionLeaf, &pattern_options);
  pattern_options = Unique(pattern_options);
  PatternList shortcut_options;
  for (const auto& o : Unique(ParseDefaults(doc))) {
    if (!Contains(pattern_options, *o)) shortcut_options.push_back(o);
  }
  std::function<PatternPtr(const PatternPtr&)> fill = [&](const PatternPtr& p) -> PatternPtr {
    if (p->IsLeaf()) return p;
    auto copy = std::make_shared<Pattern>(*p);
    if (copy->Type == PType::kOptionsShortcut) {
      copy->Children = shortcut_options;
      return copy;
    }
    for (auto& c : copy->Children) c = fill(c);
    return copy;
  };
  pattern = fill(pattern);

  if (help) {
    for (const auto& o : parsed) {
      if (o->Type == PType::kOption && (o->Name == "-h" || o->Name == "--help") &&
          o->Value == OptValue::Bool(true)) {
        std::string_view text = doc;
        while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
        while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        outcome.Type = ParseOutcome::Kind::kHelp;
        outcome.Output = std::string(text);
        return outcome;
      }
    }
  }
  if (!version.empty()) {
    for (const auto& o : parsed) {
      if (o->Type == PType::kOption && o->Name == "--version" && o->Value == OptValue::Bool(true)) {
        outcome.Type = ParseOutcome::Kind::kVersion;
        outcome.Output = std::string(version);
        return outcome;
      }
    }
  }

  pattern = FixRepeatingArguments(pattern);
  MatchState st;
  st.Left = parsed;
  if (Match(pattern, st) && st.Left.empty()) {
    PatternList leaves;
    Flat(pattern, IsAnyLeaf, &leaves);
    for (const auto& leaf : leaves) outcome.Options[leaf->Name] = leaf->Value;
    for (const auto& c : st.Collected) outcome.Options[c->Name] = c->Value;
    outcome.Type = ParseOutcome::Kind::kOk;
    return outcome;
  }
  outcome.Type = ParseOutcome::Kind::kUsageError;
  outcome.Output = UserErrorOutput("", usage);
  return outcome;
}

}  // namespace tw::cli
