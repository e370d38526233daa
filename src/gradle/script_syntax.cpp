#include "gradle/script_syntax.h"

#include "util/format.h"

namespace tw::gradle {
namespace {

// The printed forms, by kind:
//   name                 x                     string      "text"
//   template             (str "a" x)           number/bool 1  true   null
//   list / map           [a, b]  ["k": v]  [:]
//   member               (. a b) (?. a b) (*. a b) (:: a b)
//   index                ([] a i)
//   call                 (call f a b) with a closure last {..}; type arguments f<T>;
//                        (new T a) for Groovy's new; named arguments name:value
//   lambda               (lambda (a b:T) {..}) or (lambda {..})
//   unary / binary       (! a) (post!! a) (+ a b)      cast  (as a T) (is a T)
//   conditional          (? c a b)
//   if / when / for      (if c {..} else {..})  (when s (c1 c2 -> {..}) (else -> {..}))
//                        (for (x) in e {..})  (while c {..})  (do {..} while c)
//   switch               (switch s (case c1 c2: {..}) (default: {..})), `->` for `case c ->`
//   labels               (for@outer ...) (while@l ...) (lambda@l ...) (break@outer)
//   try                  (try {..} (catch (e) {..}) finally {..})
//   assignment           (= a b) (+= a b)
//   declarations         (val name:T = v) (var ...) (def ...) (decl name:T = v) for a
//                        typed Groovy one; `by d` for a delegate, `get {..}` for a getter;
//                        (fun R.name (a:T) :T {..}) with `=` before an expression body;
//                        (class Name (params) : A, B {..}) (object ...) (interface ...)
//                        (enum ...)
//   return / jumps       (return v) (return@l) (break) (continue) (throw v)
class Printer {
 public:
  void Print(const Node* node) {
    if (!node) {
      out_ += "_";
      return;
    }
    const Node& n = *node;
    switch (n.Kind) {
      case NodeKind::kBlock:
        out_ += '{';
        for (size_t i = 0; i < n.Items.size(); ++i) {
          if (i) out_ += "; ";
          Print(n.Items[i]);
        }
        out_ += '}';
        return;
      case NodeKind::kName:
      case NodeKind::kNumber:
      case NodeKind::kBool:
        out_ += n.Text;
        return;
      case NodeKind::kNull:
        out_ += "null";
        return;
      case NodeKind::kString:
        out_ += Quote(n.Text);
        return;
      case NodeKind::kTemplate:
        Open("str");
        Items(n.Items, false);
        out_ += ')';
        return;
      case NodeKind::kList:
      case NodeKind::kMap:
        out_ += '[';
        if (n.Kind == NodeKind::kMap && n.Items.empty()) out_ += ':';
        for (size_t i = 0; i < n.Items.size(); ++i) {
          if (i) out_ += ", ";
          Print(n.Items[i]);
        }
        out_ += ']';
        return;
      case NodeKind::kMapEntry:
        Print(n.Target);
        out_ += ": ";
        Print(n.Value);
        return;
      case NodeKind::kMember:
        Open(n.Has(kSafe) ? "?." : n.Has(kSpread) ? "*." : n.Has(kReference) ? "::" : ".");
        Print(n.Target);
        out_ += ' ';
        out_ += n.Text;
        out_ += ')';
        return;
      case NodeKind::kIndex:
        Open("[]");
        Print(n.Target);
        Items(n.Items);
        out_ += ')';
        return;
      case NodeKind::kCall:
        if (n.Has(kNew)) {
          Open("new");
          Print(n.Target);
        } else {
          Open("call");
          Print(n.Target);
        }
        if (!n.Type.empty()) out_ += "<" + n.Type + ">";
        Items(n.Items);
        if (n.Body) {
          out_ += ' ';
          Print(n.Body);
        }
        out_ += ')';
        return;
      case NodeKind::kNamedArg:
        out_ += n.Text;
        out_ += ':';
        Print(n.Value);
        return;
      case NodeKind::kLambda:
        Open("lambda" + At(n));
        if (n.Has(kArrow)) {
          Params(n.Params);
          out_ += ' ';
        }
        Print(n.Body);
        out_ += ')';
        return;
      case NodeKind::kUnary:
        Open(n.Has(kPostfix) ? "post" + n.Text : n.Text);
        Print(n.Target);
        out_ += ')';
        return;
      case NodeKind::kBinary:
        Open(n.Text);
        Last(n.Target, n.Value);
        return;
      case NodeKind::kCast:
        Open(n.Text);
        Print(n.Target);
        out_ += ' ';
        out_ += n.Type;
        out_ += ')';
        return;
      case NodeKind::kConditional:
        Open("?");
        Print(n.Target);
        out_ += ' ';
        Last(n.Value, n.Else);
        return;
      case NodeKind::kIf:
        Open("if");
        Print(n.Target);
        out_ += ' ';
        Print(n.Body);
        if (n.Else) {
          out_ += " else ";
          Print(n.Else);
        }
        out_ += ')';
        return;
      case NodeKind::kWhen:
        Open("when");
        if (n.Target) Print(n.Target);
        Items(n.Items, n.Target != nullptr);
        out_ += ')';
        return;
      case NodeKind::kSwitch:
        Open("switch");
        Print(n.Target);
        for (const Node* branch : n.Items) {
          out_ += branch->Items.empty() ? " (default" : " (case";
          Items(branch->Items);
          out_ += n.Has(kArrow) ? " -> " : ": ";
          Print(branch->Body);
          out_ += ')';
        }
        out_ += ')';
        return;
      case NodeKind::kWhenBranch:
        out_ += '(';
        if (n.Items.empty()) {
          out_ += "else";
        } else {
          Items(n.Items, false);
        }
        out_ += " -> ";
        Print(n.Body);
        out_ += ')';
        return;
      case NodeKind::kTry:
        Open("try");
        Print(n.Body);
        for (const Node* c : n.Items) {
          out_ += " (catch ";
          Params(c->Params);
          out_ += ' ';
          Print(c);
          out_ += ')';
        }
        if (n.Else) {
          out_ += " finally ";
          Print(n.Else);
        }
        out_ += ')';
        return;
      case NodeKind::kAssign:
        Open(n.Text);
        Last(n.Target, n.Value);
        return;
      case NodeKind::kVar:
        Open(n.Has(kVal) ? "val" : n.Has(kVarKeyword) ? "var" : n.Has(kDef) ? "def" : "decl");
        Declared(n);
        if (n.Text.empty()) Params(n.Params);
        if (n.Value) {
          out_ += n.Has(kDelegate) ? " by " : " = ";
          Print(n.Value);
        }
        if (n.Body) {
          out_ += n.Has(kExpressionBody) ? " get = " : " get ";
          Print(n.Body);
        }
        out_ += ')';
        return;
      case NodeKind::kFunction:
        Open("fun");
        if (!n.Receiver.empty()) out_ += n.Receiver + ".";
        out_ += n.Text.empty() ? "_" : n.Text;
        out_ += ' ';
        Params(n.Params);
        if (!n.Type.empty()) out_ += " :" + n.Type;
        if (n.Body) {
          out_ += n.Has(kExpressionBody) ? " = " : " ";
          Print(n.Body);
        }
        out_ += ')';
        return;
      case NodeKind::kClass:
        Open(n.Has(kObject)      ? "object"
             : n.Has(kInterface) ? "interface"
             : n.Has(kEnum)      ? "enum"
                                 : "class");
        out_ += n.Text.empty() ? "_" : n.Text;
        if (!n.Params.empty()) {
          out_ += ' ';
          Params(n.Params);
        }
        for (size_t i = 0; i < n.Items.size(); ++i) {
          out_ += i ? ", " : " : ";
          out_ += n.Items[i]->Text;
        }
        if (n.Body) {
          out_ += ' ';
          Print(n.Body);
        }
        out_ += ')';
        return;
      case NodeKind::kFor:
        Open("for" + At(n));
        Params(n.Params);
        out_ += " in ";
        Last(n.Target, n.Body);
        return;
      case NodeKind::kWhile:
        if (n.Has(kDoWhile)) {
          Open("do" + At(n));
          Print(n.Body);
          out_ += " while ";
          Print(n.Target);
          out_ += ')';
        } else {
          Open("while" + At(n));
          Last(n.Target, n.Body);
        }
        return;
      case NodeKind::kReturn:
      case NodeKind::kJump:
        out_ += '(' + (n.Kind == NodeKind::kReturn ? std::string("return") : n.Text) + At(n);
        if (n.Value) {
          out_ += ' ';
          Print(n.Value);
        }
        out_ += ')';
        return;
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  // "@label" for a labelled node, "" otherwise.
  static std::string At(const Node& n) { return n.Label.empty() ? "" : "@" + n.Label; }
  // `a b)`: the last two parts of a form.
  void Last(const Node* a, const Node* b) {
    Print(a);
    out_ += ' ';
    Print(b);
    out_ += ')';
  }
  void Open(const std::string& head) {
    out_ += '(';
    out_ += head;
    out_ += ' ';
  }
  // Items, each after a blank (the first one too unless `leading` is false).
  void Items(const std::vector<const Node*>& items, bool leading = true) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i || leading) out_ += ' ';
      Print(items[i]);
    }
  }
  void Params(const std::vector<Parameter>& params) {
    out_ += '(';
    for (size_t i = 0; i < params.size(); ++i) {
      if (i) out_ += ' ';
      out_ += params[i].Name;
      if (!params[i].Type.empty()) out_ += ":" + params[i].Type;
      if (params[i].Default) {
        out_ += '=';
        Print(params[i].Default);
      }
    }
    out_ += ')';
  }
  void Declared(const Node& n) {
    if (!n.Receiver.empty()) out_ += n.Receiver + ".";
    out_ += n.Text;
    if (!n.Type.empty()) out_ += ":" + n.Type;
  }

  std::string out_;
};

}  // namespace

std::string PrintNode(const Node& node) {
  Printer printer;
  printer.Print(&node);
  return printer.Take();
}

namespace internal {

std::string PrintScript(const Script& script) {
  std::string out;
  for (const Node* statement : script.Root().Items) {
    out += std::to_string(statement->Where.Line);
    out += ": ";
    out += PrintNode(*statement);
    out += '\n';
  }
  return out;
}

}  // namespace internal
}  // namespace tw::gradle
