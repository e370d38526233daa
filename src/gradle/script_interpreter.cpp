#include "gradle/script_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "gradle/build_configurator.h"
#include "gradle/gradle_properties.h"
#include "gradle/script_library.h"
#include "util/logging.h"
#include "util/paths.h"

namespace tw::gradle {

// Bounds on what one build's evaluation may cost: a script that loops or recurses without end
// stops there (the rest of what it declared still counts).
constexpr size_t kMaxSteps = 20'000'000;
constexpr int kMaxDepth = 200;
constexpr size_t kMaxLoop = 100'000;
// A while loop's condition is the script's own to change; build logic's while loops walk a few
// parents or lines, so one that is still going after this many rounds is stopped (a classic
// for whose step does nothing would otherwise take a hundred thousand rounds).
constexpr size_t kMaxWhileRounds = 10'000;
// Nor may one take more than this many steps, those of the loops inside it included: nested
// loops that never end would otherwise multiply up to the whole build's bound (kMaxSteps).
constexpr size_t kMaxWhileSteps = 200'000;
// The name of a method reference value (`String::toBoolean`; its Text is the method).
constexpr char kMethodReference[] = "::";
// How deep one function may call itself.
constexpr int kMaxRecursion = 16;

Value* EvalScope::Find(const std::string& name) {
  for (EvalScope* s = this; s != nullptr; s = s->Parent.get()) {
    auto it = s->Vars.find(name);
    if (it != s->Vars.end()) return &it->second;
  }
  return nullptr;
}

namespace {

using Frame = ScriptInterpreter::Frame;

// After one round of a loop labelled `label` (or ""): whether the loop stops. A break or
// continue without a label or with the loop's own ends here; one to an outer loop goes on.
bool LoopEnds(Frame& f, const std::string& label) {
  if (f.Flow != Frame::Flow::kBreak && f.Flow != Frame::Flow::kContinue) {
    return f.Flow != Frame::Flow::kNone;
  }
  if (!f.JumpLabel.empty() && f.JumpLabel != label) return true;
  const bool stop = f.Flow == Frame::Flow::kBreak;
  f.Flow = Frame::Flow::kNone;
  f.JumpLabel.clear();
  return stop;
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

std::string Uppered(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// A known text, number or boolean as text; nothing otherwise.

double ParseNumber(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == 'L' || t.back() == 'l' || t.back() == 'f' || t.back() == 'F' ||
                        t.back() == 'd' || t.back() == 'D')) {
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
        (t.back() == 'f' || t.back() == 'F' || t.back() == 'd' || t.back() == 'D')) {
      break;
    }
    t.pop_back();
  }
  t.erase(std::remove(t.begin(), t.end(), '_'), t.end());
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    return static_cast<double>(std::strtoll(t.c_str() + 2, nullptr, 16));
  }
  return std::strtod(t.c_str(), nullptr);
}

// The written form of an expression the evaluator could not know, for a template.
std::string Written(const Node* node) {
  if (node == nullptr) return "${?}";
  if (node->Kind == NodeKind::kName) return "$" + node->Text;
  return "${" + PrintNode(*node) + "}";
}

// A closure value of a function, lambda or getter with what it sees.
Value ClosureValue(const Node* code, const Script* source, std::shared_ptr<EvalScope> scope,
                   std::vector<Value> delegates, GradleProjectState* target) {
  Value v;
  v.Kind = ValueKind::kClosure;
  v.Closure = std::make_shared<ScriptClosure>();
  v.Closure->Code = code;
  v.Closure->Source = source;
  v.Closure->Scope = std::move(scope);
  v.Closure->Delegates = std::move(delegates);
  v.Closure->Target = target;
  return v;
}

// a.b.C written as names only ("" for anything else).
std::string DottedName(const Node* node) {
  if (node == nullptr) return "";
  if (node->Kind == NodeKind::kName) return node->Text;
  if (node->Kind != NodeKind::kMember || node->Target == nullptr || node->Has(kSafe)) return "";
  std::string outer = DottedName(node->Target);
  return outer.empty() ? "" : outer + "." + node->Text;
}

// A java.util.Properties object is a map with this name.
constexpr char kPropertiesName[] = "java.util.Properties";

Value NewProperties() {
  Value v = MapValue();
  v.Name = kPropertiesName;
  return v;
}

// java.io.File(parent, child) and File(path): a relative path is taken from `base` (Gradle's
// working directory is not the project's, but build logic that relies on it is rare).
Value NewFile(const CallArgs& args, const std::string& base) {
  std::vector<std::string> parts;
  for (const Value& a : args.Positional) {
    std::optional<std::string> t = KnownText(a);
    if (!t) return UnknownValue();
    parts.push_back(*t);
  }
  if (parts.empty()) return UnknownValue();
  std::string path = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) path = JoinPath(path, parts[i]);
  if (path.empty() || path[0] != '/') path = JoinPath(base, path);
  return FileValue(path);
}

// The first positional argument, or a named one, as known text.

// Whether a value is of a type (`is T`) where the evaluator knows: texts, projects, and the
// `kotlin` extension, whose type the applied Kotlin plugin gives.
std::optional<bool> IsOfType(const Value& v, const std::string& written) {
  std::string type = written.substr(0, written.find('<'));
  while (!type.empty() && type.back() == '?') type.pop_back();
  if (size_t dot = type.rfind('.'); dot != std::string::npos) type = type.substr(dot + 1);
  if (v.Kind == ValueKind::kString && IsKnown(v)) return type == "String" || type == "CharSequence";
  if (v.Kind == ValueKind::kProject) return type == "Project";
  if (v.Kind == ValueKind::kObject && v.Object == ObjectKind::kAny && v.Name == "kotlin" &&
      v.Project != nullptr) {
    const GradleProjectState& p = *v.Project;
    const bool multiplatform = p.HasPlugin("org.jetbrains.kotlin.multiplatform");
    const bool jvm = p.HasPlugin("org.jetbrains.kotlin.jvm");
    const bool android = p.HasPlugin("org.jetbrains.kotlin.android");
    if (type == "KotlinMultiplatformExtension") return multiplatform;
    if (type == "KotlinJvmProjectExtension") return jvm && !multiplatform;
    if (type == "KotlinAndroidProjectExtension") return android && !multiplatform;
    if (type == "KotlinSingleTargetExtension") return (jvm || android) && !multiplatform;
    if (type == "KotlinProjectExtension" || type == "KotlinTopLevelExtension") return true;
  }
  return std::nullopt;
}

}  // namespace

const Value* Arg(const CallArgs& args, size_t i) {
  return i < args.Positional.size() ? &args.Positional[i] : nullptr;
}

std::optional<std::string> TextArg(const CallArgs& args, size_t i, std::string_view named) {
  if (!named.empty()) {
    if (const Value* v = args.Named.Find(named)) return KnownText(*v);
  }
  if (const Value* v = Arg(args, i)) return KnownText(*v);
  return std::nullopt;
}

std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

ScriptInterpreter::ScriptInterpreter(GradleBuilds& builds, GradleBuildState* build)
    : builds_(builds), build_(build) {}

ScriptInterpreter::~ScriptInterpreter() = default;

// ---------------------------------------------------------------------------------------------
// Running scripts

void ScriptInterpreter::RunSettingsScript(const std::string& path) {
  const Script* script = builds_.Library().Get(path);
  if (script == nullptr) return;
  Frame f;
  f.Scope = std::make_shared<EvalScope>();
  f.Source = script;
  f.Delegates.push_back(ObjectValue(ObjectKind::kSettings));
  RunBlock(f, &script->Root());
}

void ScriptInterpreter::EvaluateProject(GradleProjectState* project) {
  if (project->HasBuildFile) {
    if (const Script* script = builds_.Library().Get(project->BuildFile)) {
      logging::Debugf("Evaluating project \"%s\" with \"%s\"", project->Path, project->BuildFile);
      project->AppliedScripts.insert(project->BuildFile);
      RunScriptOn(project, script, {});
    }
  }
  // afterEvaluate { } closures, in order; one may add another.
  for (size_t i = 0; i < project->AfterEvaluate.size(); ++i) {
    Value closure = project->AfterEvaluate[i];
    Value self = ProjectValue(project);
    Invoke(closure, {self}, &self);
  }
}

void ScriptInterpreter::RunScriptOn(GradleProjectState* p, const Script* script,
                                    const std::vector<Value>& delegates) {
  Frame f;
  // A script of a logic build sees that build's top-level functions; a Kotlin script of the
  // build sees those of every logic build of it (they are on its class path).
  const std::string logic = LogicRootOf(script->File());
  if (!logic.empty() || script->Dialect() == ScriptDialect::kKotlin) {
    f.Scope = LogicScope(logic, p);
  } else {
    f.Scope = std::make_shared<EvalScope>();
  }
  f.Source = script;
  f.Target = p;
  f.Delegates = delegates;
  ++depth_;
  if (depth_ < kMaxDepth) RunBlock(f, &script->Root());
  --depth_;
}

std::shared_ptr<EvalScope> ScriptInterpreter::LogicScope(const std::string& logic_root,
                                                         GradleProjectState* p) {
  auto scope = std::make_shared<EvalScope>();
  auto add = [&](const std::string& root) {
    for (const SourceDeclaration& d : builds_.Library().TopLevel(root)) {
      scope->Vars.emplace(d.Code->Text, ClosureValue(d.Code, d.Source, scope, {}, p));
    }
  };
  if (!logic_root.empty()) {
    add(logic_root);
  } else {
    for (const std::string& logic : build_->IncludedBuilds) add(logic);
  }
  if (!scope->Vars.empty()) builds_.KeepScope(scope);
  return scope;
}

std::string ScriptInterpreter::LogicRootOf(const std::string& file) const {
  for (const std::string& logic : build_->IncludedBuilds) {
    if (file.starts_with(logic + "/")) return logic;
  }
  return "";
}

void ScriptInterpreter::ApplyScript(GradleProjectState* p, const std::string& path) {
  const std::string clean = CleanPath(path);
  if (!p->AppliedScripts.insert(clean).second) return;
  const Script* script = builds_.Library().Get(clean);
  if (script == nullptr) {
    logging::Debugf("Couldn't apply the script \"%s\" to project \"%s\"", clean, p->Path);
    return;
  }
  logging::Debugf("Project \"%s\" applies the script \"%s\"", p->Path, clean);
  RunScriptOn(p, script, {});
}

void ScriptInterpreter::ApplyPlugin(GradleProjectState* p, const std::string& given) {
  if (p == nullptr || given.empty()) return;
  std::string id = given;
  // Gradle's core plugins are also known by their qualified ids.
  if (id.starts_with("org.gradle.")) id = id.substr(11);
  if (id == "kotlin.kotlin-dsl") id = "kotlin-dsl";
  if (id == "kotlin.embedded-kotlin") id = "embedded-kotlin";
  if (id == "kotlin") id = "org.jetbrains.kotlin.jvm";
  if (id == "kotlin-android") id = "org.jetbrains.kotlin.android";
  if (id == "kotlin-kapt") id = "org.jetbrains.kotlin.kapt";
  if (id == "kotlin-multiplatform") id = "org.jetbrains.kotlin.multiplatform";
  if (!p->AppliedIds.insert(id).second) return;
  bool listed = false;
  for (const RequestedPlugin& r : p->Plugins) listed = listed || r.Id == id;
  if (!listed) p->Plugins.push_back(RequestedPlugin{id, "", true});
  // A plugin of the build's own runs in the project.
  GradleBuildState* owner = p->Build;
  if (auto it = owner->OwnPlugins.find(id); it != owner->OwnPlugins.end()) {
    const OwnPlugin plugin = it->second;
    if (!plugin.Script.empty()) {
      if (p->AppliedScripts.insert(plugin.Script).second) {
        if (const Script* script = builds_.Library().Get(plugin.Script)) {
          logging::Debugf("Project \"%s\" runs the script plugin \"%s\" (%s)", p->Path, id,
                          plugin.Script);
          RunScriptOn(p, script, {});
        }
      }
    } else {
      RunPluginClass(p, plugin);
    }
  }
  // Plugins that apply others Gradle knows of (the Android plugins apply com.android.base,
  // java-library and application apply java, ...).
  static const std::map<std::string, std::vector<std::string>>* implied =
      new std::map<std::string, std::vector<std::string>>{
          {"com.android.application", {"com.android.base"}},
          {"com.android.library", {"com.android.base"}},
          {"com.android.test", {"com.android.base"}},
          {"com.android.dynamic-feature", {"com.android.base"}},
          {"java", {"java-base"}},
          {"java-library", {"java"}},
          {"application", {"java"}},
          {"groovy", {"java"}},
          {"scala", {"java"}},
          {"java-gradle-plugin", {"java"}},
          {"java-test-fixtures", {"java"}},
          {"org.jetbrains.kotlin.jvm", {"java"}},
          {"kotlin-dsl", {"java-gradle-plugin", "org.jetbrains.kotlin.jvm"}},
          {"embedded-kotlin", {"org.jetbrains.kotlin.jvm"}},
          {"io.micronaut.application", {"application"}},
      };
  // They apply theirs in turn (java-library applies java, java applies java-base).
  std::vector<std::string> pending = {id};
  while (!pending.empty()) {
    auto it = implied->find(pending.back());
    pending.pop_back();
    if (it == implied->end()) continue;
    for (const std::string& other : it->second) {
      if (!p->AppliedIds.insert(other).second) continue;
      pending.push_back(other);
      for (size_t i = 0; i < p->PluginCallbacks.size(); ++i) {
        if (p->PluginCallbacks[i].first != other) continue;
        Value closure = p->PluginCallbacks[i].second;
        Value self = ProjectValue(p);
        Invoke(closure, {self}, &self);
      }
    }
  }
  // Those waiting for the plugin.
  for (size_t i = 0; i < p->PluginCallbacks.size(); ++i) {
    if (p->PluginCallbacks[i].first != id && p->PluginCallbacks[i].first != given) continue;
    Value closure = p->PluginCallbacks[i].second;
    Value self = ProjectValue(p);
    Invoke(closure, {self}, &self);
  }
}

void ScriptInterpreter::RunPluginClass(GradleProjectState* p, const OwnPlugin& plugin) {
  const SourceDeclaration* cls = builds_.Library().FindClass(plugin.LogicRoot, plugin.ClassName);
  if (cls == nullptr || cls->Code->Body == nullptr) {
    logging::Debugf("Couldn't find the class \"%s\" of a plugin applied to \"%s\"",
                    plugin.ClassName, p->Path);
    return;
  }
  const std::string key = "class:" + plugin.LogicRoot + ":" + plugin.ClassName;
  if (!p->AppliedScripts.insert(key).second) return;
  for (const Node* member : cls->Code->Body->Items) {
    if (member->Kind != NodeKind::kFunction || member->Text != "apply" || member->Body == nullptr) {
      continue;
    }
    logging::Debugf("Project \"%s\" runs the plugin class \"%s\"", p->Path, plugin.ClassName);
    Frame f;
    f.Scope = LogicScope(plugin.LogicRoot, p);
    f.Source = cls->Source;
    f.Target = p;
    builds_.KeepScope(f.Scope);
    // The class's other methods are called by name.
    for (const Node* other : cls->Code->Body->Items) {
      if (other->Kind != NodeKind::kFunction || other == member) continue;
      f.Scope->Vars[other->Text] = MakeClosure(f, other);
    }
    auto scope = std::make_shared<EvalScope>();
    scope->Parent = f.Scope;
    f.Scope = scope;
    if (!member->Params.empty()) f.Scope->Vars[member->Params[0].Name] = ProjectValue(p);
    ++depth_;
    if (depth_ < kMaxDepth) RunBlock(f, member->Body);
    --depth_;
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Statements

Value ScriptInterpreter::RunBlock(Frame& f, const Node* block) {
  Value last = UnknownValue();
  if (block == nullptr) return last;
  if (block->Kind != NodeKind::kBlock) return Eval(f, block);
  // A script's methods belong to the script (its class): they can be called from anywhere in
  // it, before their definition too.
  if (f.Source != nullptr && block == &f.Source->Root()) {
    for (const Node* statement : block->Items) {
      if (statement->Kind == NodeKind::kFunction && !statement->Text.empty()) {
        f.Scope->Vars[statement->Text] = MakeClosure(f, statement);
      }
    }
  }
  for (const Node* statement : block->Items) {
    if (exhausted_) break;
    last = RunStatement(f, statement);
    if (f.Flow != Frame::Flow::kNone) break;
  }
  return last;
}

Value ScriptInterpreter::RunStatement(Frame& f, const Node* node) {
  if (node == nullptr) return UnknownValue();
  if (++steps_ > kMaxSteps) {
    if (!exhausted_) {
      logging::Debugf("Stopped evaluating \"%s\" at line %d: too many steps", f.FileName(),
                      node->Where.Line);
    }
    exhausted_ = true;
    return UnknownValue();
  }
  switch (node->Kind) {
    case NodeKind::kVar:
      DeclareVar(f, node);
      return UnknownValue();
    case NodeKind::kFunction:
      if (!node->Text.empty()) f.Scope->Vars[node->Text] = MakeClosure(f, node);
      return UnknownValue();
    case NodeKind::kClass:
      return UnknownValue();
    case NodeKind::kAssign:
      Assign(f, node->Target, node->Text, Eval(f, node->Value));
      return UnknownValue();
    case NodeKind::kReturn:
      f.Returned = node->Value != nullptr ? Eval(f, node->Value) : NullValue();
      f.Flow = Frame::Flow::kReturn;
      return f.Returned;
    case NodeKind::kJump:
      if (node->Text == "break") f.Flow = Frame::Flow::kBreak;
      if (node->Text == "continue") f.Flow = Frame::Flow::kContinue;
      if (node->Text == "throw") f.Flow = Frame::Flow::kThrow;
      f.JumpLabel = node->Label;
      return UnknownValue();
    case NodeKind::kFor:
      return RunFor(f, node);
    case NodeKind::kWhile:
      return RunWhile(f, node);
    case NodeKind::kSwitch:
      return RunSwitch(f, node);
    case NodeKind::kTry: {
      Value v = RunBlock(f, node->Body);
      if (f.Flow == Frame::Flow::kThrow) f.Flow = Frame::Flow::kNone;
      if (node->Else != nullptr) RunBlock(f, node->Else);
      return v;
    }
    case NodeKind::kName:
      // A plugins { } block names plugins by bare or backticked words (`java-library`, java).
      if (f.PluginRequests != nullptr) {
        f.PluginRequests->push_back(RequestedPlugin{node->Text, "", true});
        return UnknownValue();
      }
      return Eval(f, node);
    default:
      return Eval(f, node);
  }
}

void ScriptInterpreter::DeclareVar(Frame& f, const Node* node) {
  if (!node->Receiver.empty()) {
    // An extension property (val Project.libs get() = ...): a getter of its receiver.
    f.Scope->Vars[node->Text] = MakeClosure(f, node);
    return;
  }
  Value value = NullValue();
  if (node->Has(kDelegate) && node->Value != nullptr) {
    const Node* d = node->Value;
    // by extra(v) / by extra / by project / by getting / by creating / by lazy { }.
    const Node* callee = d->Kind == NodeKind::kCall ? d->Target : d;
    std::string word;
    if (callee != nullptr && callee->Kind == NodeKind::kName) word = callee->Text;
    if (callee != nullptr && callee->Kind == NodeKind::kMember) word = callee->Text;
    if (word == "extra" && d->Kind == NodeKind::kCall && !d->Items.empty()) {
      value = Eval(f, d->Items[0]);
      if (f.Target != nullptr) f.Target->Extra.Set(node->Text, value);
    } else if (word == "extra" || word == "project" || word == "properties") {
      bool found = false;
      value = f.Target != nullptr ? PropertyOf(f.Target, node->Text, &found) : UnknownValue();
      if (!found) value = UnknownValue("$" + node->Text);
    } else if (word == "getting" || word == "creating" || word == "registering" ||
               word == "existing") {
      // A source set or configuration named after the variable.
      ObjectKind kind = ObjectKind::kSourceSet;
      if (callee->Kind == NodeKind::kMember && callee->Target != nullptr) {
        Value owner = Eval(f, callee->Target);
        if (owner.Kind == ValueKind::kObject && owner.Object == ObjectKind::kConfigurations) {
          kind = ObjectKind::kConfiguration;
        }
      } else if (!f.Delegates.empty() && f.Delegates.back().Object == ObjectKind::kConfigurations) {
        kind = ObjectKind::kConfiguration;
      }
      bool in_source_sets = false;
      for (const Value& d2 : f.Delegates) in_source_sets |= d2.Object == ObjectKind::kSourceSets;
      if (!f.Delegates.empty() && f.Delegates.back().Object == ObjectKind::kTestSuites &&
          f.Target != nullptr) {
        kind = ObjectKind::kTestSuite;  // val integrationTest by registering(JvmTestSuite::class)
      }
      if (!in_source_sets && kind == ObjectKind::kSourceSet && word != "getting") {
        kind = ObjectKind::kConfiguration;
      }
      value = kind == ObjectKind::kTestSuite ? TestSuite(f.Target, node->Text)
                                             : ObjectValue(kind, f.Target, node->Text);
      if (d->Kind == NodeKind::kCall && d->Body != nullptr) {
        RunWith(f, MakeClosure(f, d->Body), value);
      }
    } else if (word == "lazy" && d->Kind == NodeKind::kCall && d->Body != nullptr) {
      value = Invoke(MakeClosure(f, d->Body), {}, nullptr);
    } else {
      value = UnknownValue("$" + node->Text);
    }
  } else if (node->Body != nullptr) {
    value = MakeClosure(f, node);  // a getter
  } else if (node->Value != nullptr) {
    value = Eval(f, node->Value);
  }
  f.Scope->Vars[node->Text] = value;
}

Value ScriptInterpreter::RunFor(Frame& f, const Node* node) {
  Value iterable = Eval(f, node->Target);
  std::vector<std::vector<Value>> rounds;
  if (iterable.Kind == ValueKind::kList) {
    for (const Value& item : *iterable.List) rounds.push_back({item});
  } else if (iterable.Kind == ValueKind::kMap) {
    for (const auto& [k, v] : iterable.Map->Entries) rounds.push_back({StringValue(k), v});
  } else {
    if (node->Target != nullptr) {
      logging::Debugf("Skipped a loop over an unknown value in \"%s\" at line %d", f.FileName(),
                      node->Where.Line);
    }
    return UnknownValue();
  }
  for (size_t i = 0; i < rounds.size() && i < kMaxLoop; ++i) {
    auto scope = std::make_shared<EvalScope>();
    scope->Parent = f.Scope;
    const std::vector<Value>& round = rounds[i];
    if (node->Params.size() == 1) {
      if (round.size() == 2) {
        ValueMap entry;
        entry.Set("key", round[0]);
        entry.Set("value", round[1]);
        scope->Vars[node->Params[0].Name] = MapValue(entry);
      } else {
        scope->Vars[node->Params[0].Name] = round[0];
      }
    } else {
      for (size_t j = 0; j < node->Params.size(); ++j) {
        Value item = j < round.size() ? round[j] : UnknownValue();
        // for ((a, b) in pairs): a pair is a list of two.
        if (round.size() == 1 && round[0].Kind == ValueKind::kList && j < round[0].List->size()) {
          item = (*round[0].List)[j];
        }
        scope->Vars[node->Params[j].Name] = item;
      }
    }
    std::shared_ptr<EvalScope> saved = f.Scope;
    f.Scope = scope;
    RunBlock(f, node->Body);
    f.Scope = saved;
    if (LoopEnds(f, node->Label)) break;
  }
  return UnknownValue();
}

Value ScriptInterpreter::RunWhile(Frame& f, const Node* node) {
  const size_t first_step = steps_;
  for (size_t i = 0;; ++i) {
    if (i == kMaxWhileRounds || steps_ - first_step > kMaxWhileSteps) {
      logging::Debugf("Stopped a loop in \"%s\" at line %d after %d rounds", f.FileName(),
                      node->Where.Line, i);
      break;
    }
    if (!node->Has(kDoWhile) || i > 0) {
      std::optional<bool> go = Truth(Eval(f, node->Target));
      if (!go || !*go) break;
    }
    RunBlock(f, node->Body);
    if (LoopEnds(f, node->Label)) break;
  }
  return UnknownValue();
}

namespace {

std::optional<bool> Contains(const Value& container, const Value& item);

}  // namespace

// Groovy's and Java's switch: the first case whose label matches the subject (a value equal to
// it, a list holding it, a closure true for it), else `default`, runs on through the cases after
// it up to a `break` (Java's `case a ->` runs alone). A label that cannot be known takes no case.
Value ScriptInterpreter::RunSwitch(Frame& f, const Node* node) {
  const Value subject = Eval(f, node->Target);
  const size_t none = node->Items.size();
  size_t start = none;
  size_t fallback = none;
  for (size_t i = 0; i < node->Items.size() && start == none; ++i) {
    const Node* branch = node->Items[i];
    if (branch->Items.empty()) {
      if (fallback == none) fallback = i;
      continue;
    }
    for (const Node* label : branch->Items) {
      std::optional<bool> hit;
      {
        const Value c = Eval(f, label);
        if (c.Kind == ValueKind::kClosure) {
          hit = Truth(Invoke(c, {subject}, nullptr));
        } else if (c.Kind == ValueKind::kList) {
          hit = Contains(c, subject);
        } else if (c.Name == kRegexName) {
          hit = RegexMatches(c, subject, RegexMatch::kWhole);  // case ~/re/: the whole text
        } else {
          hit = ValuesEqual(subject, c);
        }
      }
      if (!hit) {
        logging::Debugf("Condition unknown in \"%s\" at line %d: the branch is not taken",
                        f.FileName(), label->Where.Line);
        return UnknownValue();
      }
      if (*hit) {
        start = i;
        break;
      }
    }
  }
  if (start == none) start = fallback;
  Value last = UnknownValue();
  for (size_t i = start; i < node->Items.size(); ++i) {
    last = RunBlock(f, node->Items[i]->Body);
    if (f.Flow == Frame::Flow::kBreak && f.JumpLabel.empty()) {
      f.Flow = Frame::Flow::kNone;
      break;
    }
    if (f.Flow != Frame::Flow::kNone || node->Has(kArrow)) break;
  }
  return last;
}

Value ScriptInterpreter::RunWhen(Frame& f, const Node* node) {
  const bool has_subject = node->Target != nullptr;
  Value subject = has_subject ? Eval(f, node->Target) : UnknownValue();
  for (const Node* branch : node->Items) {
    if (branch->Items.empty()) return RunBlock(f, branch->Body);  // else
    bool unknown = false;
    for (const Node* condition : branch->Items) {
      std::optional<bool> hit;
      if (!has_subject) {
        hit = Truth(Eval(f, condition));
      } else if (condition->Kind == NodeKind::kBinary && condition->Target == nullptr) {
        Value range = Eval(f, condition->Value);
        if (range.Kind == ValueKind::kList) {
          bool any = false;
          bool unsure = false;
          for (const Value& item : *range.List) {
            std::optional<bool> same = ValuesEqual(subject, item);
            if (!same) unsure = true;
            any = any || (same && *same);
          }
          if (any) {
            hit = condition->Text == "in";
          } else if (!unsure) {
            hit = condition->Text != "in";
          }
        }
      } else if (condition->Kind == NodeKind::kCast && condition->Target == nullptr) {
        hit = IsOfType(subject, condition->Type);
        if (hit && condition->Text == "!is") hit = !*hit;
      } else {
        hit = ValuesEqual(subject, Eval(f, condition));
      }
      if (!hit) {
        unknown = true;
        continue;
      }
      if (*hit) return RunBlock(f, branch->Body);
    }
    if (unknown) {
      logging::Debugf("Condition unknown in \"%s\" at line %d: the branch is not taken",
                      f.FileName(), branch->Where.Line);
      return UnknownValue();
    }
  }
  return UnknownValue();
}

// ---------------------------------------------------------------------------------------------
// Expressions

Value ScriptInterpreter::Eval(Frame& f, const Node* node) {
  if (node == nullptr || exhausted_) return UnknownValue();
  if (++steps_ > kMaxSteps) {
    exhausted_ = true;
    return UnknownValue();
  }
  switch (node->Kind) {
    case NodeKind::kBlock:
      return RunBlock(f, node);
    case NodeKind::kName:
      return LookupName(f, node->Text, node);
    case NodeKind::kString:
      return StringValue(node->Text);
    case NodeKind::kTemplate:
      return EvalTemplate(f, node);
    case NodeKind::kNumber:
      return NumberValue(ParseNumber(node->Text));
    case NodeKind::kBool:
      return BoolValue(node->Text == "true");
    case NodeKind::kNull:
      return NullValue();
    case NodeKind::kList: {
      ValueList items;
      for (const Node* item : node->Items) items.push_back(Eval(f, item));
      return ListValue(std::move(items));
    }
    case NodeKind::kMap: {
      ValueMap map;
      for (const Node* entry : node->Items) {
        if (entry->Kind != NodeKind::kMapEntry) continue;
        Value key = entry->Target != nullptr && entry->Target->Kind == NodeKind::kName
                        ? StringValue(entry->Target->Text)
                        : Eval(f, entry->Target);
        std::optional<std::string> text = KnownText(key);
        if (!text) continue;
        map.Set(*text, Eval(f, entry->Value));
      }
      return MapValue(std::move(map));
    }
    case NodeKind::kMember: {
      if (node->Target == nullptr) return UnknownValue(Written(node));
      // A class literal: Java's `JavaPlugin.class` (also qualified), Kotlin's
      // `JavaPlugin::class`.
      if (node->Text == "class" &&
          (node->Target->Kind == NodeKind::kName || node->Target->Kind == NodeKind::kMember)) {
        const std::string& simple = node->Target->Text;
        if (!simple.empty() && simple[0] >= 'A' && simple[0] <= 'Z') {
          return ObjectValue(ObjectKind::kClass, f.Target, simple);
        }
      }
      // A method reference of a type (String::toBoolean), for map/let.
      if (node->Has(kReference) && node->Target->Kind == NodeKind::kName &&
          !node->Target->Text.empty() && node->Target->Text[0] >= 'A' &&
          node->Target->Text[0] <= 'Z') {
        Value reference = ObjectValue(ObjectKind::kAny, f.Target, kMethodReference);
        reference.Text = node->Text;
        return reference;
      }
      Value receiver = Eval(f, node->Target);
      if (node->Has(kSafe) && receiver.Kind == ValueKind::kNull) return NullValue();
      if (node->Has(kSpread) && receiver.Kind == ValueKind::kList) {
        ValueList out;
        for (const Value& item : *receiver.List) {
          bool handled = false;
          out.push_back(GetMember(f, item, node->Text, &handled));
        }
        return ListValue(std::move(out));
      }
      bool handled = false;
      Value v = GetMember(f, receiver, node->Text, &handled);
      if (!handled && v.Kind == ValueKind::kUnknown && v.Text.empty()) v.Text = Written(node);
      return v;
    }
    case NodeKind::kIndex: {
      Value receiver = Eval(f, node->Target);
      if (node->Has(kSafe) && receiver.Kind == ValueKind::kNull) return NullValue();
      if (node->Items.empty()) return UnknownValue(Written(node));
      Value index = Eval(f, node->Items[0]);
      if (receiver.Kind == ValueKind::kList && index.Kind == ValueKind::kNumber) {
        long i = static_cast<long>(index.Number);
        if (i < 0) i += static_cast<long>(receiver.List->size());
        if (i >= 0 && i < static_cast<long>(receiver.List->size())) return (*receiver.List)[i];
        return NullValue();
      }
      std::optional<std::string> key = KnownText(index);
      if (!key) return UnknownValue(Written(node));
      if (receiver.Kind == ValueKind::kMap) {
        const Value* found = receiver.Map->Find(*key);
        return found != nullptr ? *found : NullValue();
      }
      bool handled = false;
      Value v = GetMember(f, receiver, *key, &handled);
      if (!handled && v.Kind == ValueKind::kUnknown) v.Text = Written(node);
      return v;
    }
    case NodeKind::kCall:
      return EvalCall(f, node);
    case NodeKind::kLambda:
      return MakeClosure(f, node);
    case NodeKind::kUnary: {
      Value v = Eval(f, node->Target);
      if (node->Text == "!") {
        std::optional<bool> t = Truth(v);
        return t ? BoolValue(!*t) : UnknownValue(Written(node));
      }
      if (node->Text == "-") {
        return v.Kind == ValueKind::kNumber ? NumberValue(-v.Number) : UnknownValue(Written(node));
      }
      if (node->Text == "++" || node->Text == "--") {
        if (v.Kind == ValueKind::kNumber && node->Target != nullptr) {
          Value next = NumberValue(v.Number + (node->Text == "++" ? 1 : -1));
          Assign(f, node->Target, "=", next);
          return node->Has(kPostfix) ? v : next;
        }
        return UnknownValue();
      }
      if (node->Text == "~" && v.Kind == ValueKind::kString) v.Name = kRegexName;  // ~/re/
      return v;                                                                    // + !! *
    }
    case NodeKind::kBinary:
      return EvalBinary(f, node);
    case NodeKind::kCast: {
      if (node->Text == "is" || node->Text == "!is") {
        Value v = Eval(f, node->Target);
        if (v.Kind == ValueKind::kNull) return BoolValue(node->Text == "!is");
        if (node->Type == "String" || node->Type == "CharSequence") {
          if (!IsKnown(v)) return UnknownValue();
          return BoolValue((v.Kind == ValueKind::kString) == (node->Text == "is"));
        }
        if (std::optional<bool> is = IsOfType(v, node->Type)) {
          return BoolValue(*is == (node->Text == "is"));
        }
        return UnknownValue(Written(node));
      }
      Value v = Eval(f, node->Target);
      if (node->Type == "String" && (v.Kind == ValueKind::kNumber || v.Kind == ValueKind::kBool)) {
        return StringValue(PlainText(v));
      }
      return v;
    }
    case NodeKind::kConditional: {
      std::optional<bool> c = Truth(Eval(f, node->Target));
      if (!c) {
        logging::Debugf("Condition unknown in \"%s\" at line %d: the branch is not taken",
                        f.FileName(), node->Where.Line);
        return UnknownValue(Written(node));
      }
      return Eval(f, *c ? node->Value : node->Else);
    }
    case NodeKind::kIf: {
      Value condition = Eval(f, node->Target);
      std::optional<bool> c = Truth(condition);
      if (!c) {
        logging::Debugf("Condition unknown in \"%s\" at line %d: the branch is not taken",
                        f.FileName(), node->Where.Line);
        return UnknownValue();
      }
      if (*c) return RunBlock(f, node->Body);
      if (node->Else != nullptr) return RunBlock(f, node->Else);
      return UnknownValue();
    }
    case NodeKind::kWhen:
      return RunWhen(f, node);
    case NodeKind::kAssign:
      Assign(f, node->Target, node->Text, Eval(f, node->Value));
      return UnknownValue();
    case NodeKind::kFunction:
      if (node->Text.empty()) return MakeClosure(f, node);  // fun(x: T) { ... }
      return RunStatement(f, node);
    case NodeKind::kSwitch:
      return RunSwitch(f, node);
    case NodeKind::kVar:
    case NodeKind::kReturn:
    case NodeKind::kJump:
    case NodeKind::kFor:
    case NodeKind::kWhile:
    case NodeKind::kTry:
    case NodeKind::kClass:
      return RunStatement(f, node);
    default:
      return UnknownValue(Written(node));
  }
}

Value ScriptInterpreter::EvalTemplate(Frame& f, const Node* node) {
  std::string text;
  bool partial = false;
  for (const Node* part : node->Items) {
    if (part->Kind == NodeKind::kString) {
      text += part->Text;
      continue;
    }
    Value v = Eval(f, part);
    if (v.Kind == ValueKind::kUnknown) {
      partial = true;
      text += Written(part);
      continue;
    }
    if (v.Kind == ValueKind::kCatalog) v = CatalogMember(v, "");
    text += TextOf(v, &partial);
  }
  return StringValue(std::move(text), partial);
}

namespace {

Value Concat(const Value& a, const Value& b) {
  bool partial = false;
  std::string text = TextOf(a, &partial) + TextOf(b, &partial);
  return StringValue(std::move(text), partial);
}

std::optional<int> Compare(const Value& a, const Value& b) {
  if (!IsKnown(a) || !IsKnown(b)) return std::nullopt;
  if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) {
    return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
  }
  if (a.Kind == ValueKind::kString && b.Kind == ValueKind::kString) {
    return a.Text < b.Text ? -1 : a.Text > b.Text ? 1 : 0;
  }
  return std::nullopt;
}

std::optional<bool> Contains(const Value& container, const Value& item) {
  if (container.Kind == ValueKind::kList) {
    bool unsure = false;
    for (const Value& v : *container.List) {
      std::optional<bool> same = ValuesEqual(v, item);
      if (!same) unsure = true;
      if (same && *same) return true;
    }
    if (unsure) return std::nullopt;
    return false;
  }
  if (container.Kind == ValueKind::kMap) {
    std::optional<std::string> key = KnownText(item);
    if (!key) return std::nullopt;
    return container.Map->Find(*key) != nullptr;
  }
  if (container.Kind == ValueKind::kString && IsKnown(container)) {
    std::optional<std::string> part = KnownText(item);
    if (!part) return std::nullopt;
    return container.Text.find(*part) != std::string::npos;
  }
  return std::nullopt;
}

}  // namespace

Value ScriptInterpreter::EvalBinary(Frame& f, const Node* node) {
  const std::string& op = node->Text;
  if (op == "&&" || op == "||") {
    std::optional<bool> left = Truth(Eval(f, node->Target));
    if (left && op == "&&" && !*left) return BoolValue(false);
    if (left && op == "||" && *left) return BoolValue(true);
    std::optional<bool> right = Truth(Eval(f, node->Value));
    if (right && op == "&&" && !*right) return BoolValue(false);
    if (right && op == "||" && *right) return BoolValue(true);
    if (left && right) return BoolValue(*right);
    return UnknownValue(Written(node));
  }
  if (op == "?:") {
    Value left = Eval(f, node->Target);
    if (left.Kind == ValueKind::kNull) return Eval(f, node->Value);
    if (f.Kotlin()) {
      if (left.Kind == ValueKind::kUnknown) return UnknownValue(Written(node));
      return left;
    }
    std::optional<bool> t = Truth(left);
    if (!t) return UnknownValue(Written(node));
    return *t ? left : Eval(f, node->Value);
  }
  Value a = Eval(f, node->Target);
  Value b = Eval(f, node->Value);
  if (op == "+") {
    if (a.Kind == ValueKind::kList) {
      ValueList items = *a.List;
      if (b.Kind == ValueKind::kList) {
        items.insert(items.end(), b.List->begin(), b.List->end());
      } else {
        items.push_back(b);
      }
      return ListValue(std::move(items));
    }
    if (a.Kind == ValueKind::kMap && b.Kind == ValueKind::kMap) {
      ValueMap map = *a.Map;
      for (const auto& [k, v] : b.Map->Entries) map.Set(k, v);
      return MapValue(std::move(map));
    }
    if (a.Kind == ValueKind::kMap && b.Kind == ValueKind::kList && b.List->size() == 2) {
      ValueMap map = *a.Map;  // map + (k to v)
      if (std::optional<std::string> key = KnownText((*b.List)[0])) map.Set(*key, (*b.List)[1]);
      return MapValue(std::move(map));
    }
    if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) {
      return NumberValue(a.Number + b.Number);
    }
    if (a.Kind == ValueKind::kString || b.Kind == ValueKind::kString ||
        a.Kind == ValueKind::kUnknown) {
      if (a.Kind == ValueKind::kUnknown && a.Text.empty()) a.Text = Written(node->Target);
      if (b.Kind == ValueKind::kUnknown && b.Text.empty()) b.Text = Written(node->Value);
      return Concat(a, b);
    }
    return UnknownValue(Written(node));
  }
  if (op == "-") {
    if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) {
      return NumberValue(a.Number - b.Number);
    }
    if (a.Kind == ValueKind::kList) {
      ValueList items;
      for (const Value& item : *a.List) {
        std::optional<bool> drop =
            b.Kind == ValueKind::kList ? Contains(b, item) : ValuesEqual(item, b);
        if (drop && *drop) continue;
        items.push_back(item);
      }
      return ListValue(std::move(items));
    }
    return UnknownValue(Written(node));
  }
  if (op == "*" || op == "/" || op == "%") {
    if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) {
      if (op == "*") return NumberValue(a.Number * b.Number);
      if (b.Number == 0) return UnknownValue();
      if (op == "/") return NumberValue(a.Number / b.Number);
      return NumberValue(std::fmod(a.Number, b.Number));
    }
    return UnknownValue(Written(node));
  }
  if (op == "==" || op == "!=" || op == "===" || op == "!==") {
    std::optional<bool> same = ValuesEqual(a, b);
    if (!same) return UnknownValue(Written(node));
    return BoolValue(op[0] == '=' ? *same : !*same);
  }
  if (op == "<" || op == "<=" || op == ">" || op == ">=" || op == "<=>") {
    std::optional<int> c = Compare(a, b);
    if (!c) return UnknownValue(Written(node));
    if (op == "<") return BoolValue(*c < 0);
    if (op == "<=") return BoolValue(*c <= 0);
    if (op == ">") return BoolValue(*c > 0);
    if (op == ">=") return BoolValue(*c >= 0);
    return NumberValue(*c);
  }
  if (op == "=~" || op == "==~") {
    // Groovy's find operator is true when the pattern occurs in the text (a Matcher's truth),
    // the match operator when it matches the whole text.
    std::optional<bool> hit =
        RegexMatches(b, a, op == "=~" ? RegexMatch::kFind : RegexMatch::kWhole);
    if (!hit) return UnknownValue(Written(node));
    return BoolValue(*hit);
  }
  if (op == "in" || op == "!in") {
    std::optional<bool> in = Contains(b, a);
    if (!in) return UnknownValue(Written(node));
    return BoolValue(op == "in" ? *in : !*in);
  }
  if (op == ".." || op == "..<") {
    if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) {
      ValueList items;
      double end = op == ".." ? b.Number : b.Number - 1;
      for (double x = a.Number; x <= end && items.size() < kMaxLoop; x += 1) {
        items.push_back(NumberValue(x));
      }
      return ListValue(std::move(items));
    }
    return UnknownValue(Written(node));
  }
  if (op == "<<") {
    if (a.Kind == ValueKind::kList) {
      a.List->push_back(b);
      return a;
    }
    return UnknownValue(Written(node));
  }
  return UnknownValue(Written(node));
}

void ScriptInterpreter::Assign(Frame& f, const Node* target, const std::string& op, Value value) {
  if (target == nullptr) return;
  if (op != "=") {
    Value current = Eval(f, target);
    if (op == "+=") {
      if (current.Kind == ValueKind::kList && value.Kind == ValueKind::kList) {
        current.List->insert(current.List->end(), value.List->begin(), value.List->end());
        value = current;
      } else if (current.Kind == ValueKind::kList) {
        current.List->push_back(value);
        value = current;
      } else if (current.Kind == ValueKind::kMap && value.Kind == ValueKind::kMap) {
        for (const auto& [k, v] : value.Map->Entries) current.Map->Set(k, v);
        value = current;
      } else if (current.Kind == ValueKind::kNumber && value.Kind == ValueKind::kNumber) {
        value = NumberValue(current.Number + value.Number);
      } else if (current.Kind == ValueKind::kString) {
        value = Concat(current, value);
      } else {
        value = UnknownValue();
      }
    } else if (op == "-=" && current.Kind == ValueKind::kNumber &&
               value.Kind == ValueKind::kNumber) {
      value = NumberValue(current.Number - value.Number);
    } else {
      value = UnknownValue();
    }
  }
  switch (target->Kind) {
    case NodeKind::kName: {
      const std::string& name = target->Text;
      if (Value* local = f.Scope->Find(name)) {
        *local = value;
        return;
      }
      for (auto it = f.Delegates.rbegin(); it != f.Delegates.rend(); ++it) {
        if (SetMember(f, *it, name, value)) return;
      }
      if (f.Target != nullptr && SetMember(f, ProjectValue(f.Target), name, value)) return;
      // An undeclared Groovy variable belongs to the script.
      EvalScope* top = f.Scope.get();
      while (top->Parent) top = top->Parent.get();
      top->Vars[name] = value;
      return;
    }
    case NodeKind::kMember: {
      Value receiver = Eval(f, target->Target);
      if (receiver.Kind == ValueKind::kNull) return;
      SetMember(f, receiver, target->Text, value);
      return;
    }
    case NodeKind::kIndex: {
      if (target->Items.empty()) return;
      Value receiver = Eval(f, target->Target);
      Value index = Eval(f, target->Items[0]);
      if (receiver.Kind == ValueKind::kList && index.Kind == ValueKind::kNumber) {
        size_t i = static_cast<size_t>(index.Number);
        if (i < receiver.List->size()) (*receiver.List)[i] = value;
        return;
      }
      std::optional<std::string> key = KnownText(index);
      if (!key) return;
      if (receiver.Kind == ValueKind::kMap) {
        receiver.Map->Set(*key, value);
        return;
      }
      SetMember(f, receiver, *key, value);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Closures

Value ScriptInterpreter::MakeClosure(Frame& f, const Node* code) {
  builds_.KeepScope(f.Scope);
  for (const Value& delegate : f.Delegates) builds_.KeepContainer(delegate);
  return ClosureValue(code, f.Source, f.Scope, f.Delegates, f.Target);
}

Value ScriptInterpreter::Invoke(const Value& closure, const std::vector<Value>& args,
                                const Value* delegate, const ValueMap* named) {
  if (closure.Kind != ValueKind::kClosure || !closure.Closure || exhausted_) {
    return UnknownValue();
  }
  const ScriptClosure& c = *closure.Closure;
  if (depth_ >= kMaxDepth) return UnknownValue();
  int& active = active_[c.Code];
  if (active >= kMaxRecursion) {
    logging::Debugf("Stopped a recursion of \"%s\" at line %d: the call is unknown",
                    c.Source != nullptr ? c.Source->File() : std::string(), c.Code->Where.Line);
    return UnknownValue();
  }
  struct Active {
    int& Count;
    ~Active() { --Count; }
  } running{++active};
  Frame f = FrameOf(c);
  // Java's lambdas have no receiver: their names are the code's own, never a delegate's.
  if (delegate != nullptr && (c.Source == nullptr || c.Source->Dialect() != ScriptDialect::kJava)) {
    f.Delegates.push_back(*delegate);
    // A block run on another project configures that project.
    if (delegate->Kind == ValueKind::kProject) f.Target = delegate->Project;
  }
  const Node* code = c.Code;
  const Node* body = code->Body;
  if (code->Kind == NodeKind::kLambda && code->Params.empty() && !code->Has(kArrow)) {
    f.Scope->Vars["it"] = args.empty() ? NullValue() : args[0];
  }
  for (size_t i = 0; i < code->Params.size(); ++i) {
    const Parameter& param = code->Params[i];
    Value v = NullValue();
    if (named != nullptr && named->Find(param.Name) != nullptr) {
      v = *named->Find(param.Name);
    } else if (i < args.size()) {
      v = args[i];
    } else if (param.Default != nullptr) {
      v = Eval(f, param.Default);
    }
    // { k, v -> } over a map entry.
    if (code->Params.size() == 2 && args.size() == 1 && args[0].Kind == ValueKind::kMap &&
        args[0].Map->Find("key") != nullptr && args[0].Map->Find("value") != nullptr) {
      v = *args[0].Map->Find(i == 0 ? "key" : "value");
    }
    f.Scope->Vars[param.Name] = v;
  }
  ++depth_;
  Value result = UnknownValue();
  if (code->Kind == NodeKind::kVar && code->Has(kDelegate) && code->Value != nullptr &&
      code->Value->Kind == NodeKind::kCall && code->Value->Body != nullptr &&
      code->Value->Target != nullptr && code->Value->Target->Kind == NodeKind::kName &&
      code->Value->Target->Text == "lazy") {
    // val Project.x by lazy { ... }: the lazy block's value.
    result = RunBlock(f, code->Value->Body->Body);
  } else if (code->Kind == NodeKind::kVar) {
    result = RunBlock(f, code->Body != nullptr ? code->Body : code->Value);
  } else {
    result = RunBlock(f, body);
  }
  --depth_;
  if (f.Flow == Frame::Flow::kReturn) return f.Returned;
  // A Kotlin or Java function with a block body returns only what `return` gives; a Groovy
  // method returns its last expression's value too.
  if (code->Kind == NodeKind::kFunction && !code->Has(kExpressionBody) &&
      (c.Source == nullptr || c.Source->Dialect() != ScriptDialect::kGroovy)) {
    return NullValue();
  }
  return result;
}

Value ScriptInterpreter::OverloadFor(const Value& fn, size_t argc) {
  const Node* code = fn.Closure->Code;
  if (code->Kind != NodeKind::kFunction || fn.Closure->Source == nullptr) return fn;
  auto takes = [argc](const Node* f) {
    size_t required = 0;
    for (const Parameter& p : f->Params) required += p.Default == nullptr ? 1 : 0;
    return argc >= required && argc <= f->Params.size();
  };
  if (takes(code) && code->Params.size() == argc) return fn;
  // Another top-level function of that name of the same logic build, by argument count.
  const std::string logic = LogicRootOf(fn.Closure->Source->File());
  if (logic.empty()) return fn;
  const Node* best = nullptr;
  for (const SourceDeclaration& d : builds_.Library().TopLevel(logic)) {
    if (d.Code->Kind != NodeKind::kFunction || d.Code->Text != code->Text || !takes(d.Code)) {
      continue;
    }
    if (best == nullptr || d.Code->Params.size() == argc) best = d.Code;
  }
  if (best == nullptr || best == code) return fn;
  Value chosen = fn;
  chosen.Closure = std::make_shared<ScriptClosure>(*fn.Closure);
  chosen.Closure->Code = best;
  for (const SourceDeclaration& d : builds_.Library().TopLevel(logic)) {
    if (d.Code == best) chosen.Closure->Source = d.Source;
  }
  return chosen;
}

ScriptInterpreter::Frame ScriptInterpreter::FrameOf(const ScriptClosure& c) {
  Frame f;
  f.Scope = std::make_shared<EvalScope>();
  f.Scope->Parent = c.Scope;
  f.Source = c.Source;
  f.Target = c.Target;
  f.Delegates = c.Delegates;
  return f;
}

Value ScriptInterpreter::RunWith(Frame& f, const Value& closure, const Value& delegate) {
  (void)f;
  return Invoke(closure, {delegate}, &delegate);
}

std::vector<GradleProjectState*> ScriptInterpreter::ProjectsOf(const Value& v) {
  std::vector<GradleProjectState*> out;
  if (v.Kind == ValueKind::kProject) {
    out.push_back(v.Project);
  } else if (v.Kind == ValueKind::kList) {
    for (const Value& item : *v.List) {
      if (item.Kind == ValueKind::kProject) out.push_back(item.Project);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Objects of the build's own classes

namespace {

// The name of a type as written without its type arguments and nullability ("Provider<X>?"
// gives "Provider").
std::string BareType(const std::string& type) {
  std::string out = type.substr(0, type.find('<'));
  while (!out.empty() && (out.back() == '?' || out.back() == ' ')) out.pop_back();
  return out;
}

const Node* NestedClass(const Node* cls, const std::string& name) {
  if (cls == nullptr || cls->Body == nullptr) return nullptr;
  for (const Node* member : cls->Body->Items) {
    if (member->Kind == NodeKind::kClass && member->Text == name) return member;
  }
  return nullptr;
}

}  // namespace

std::string ExtensionNameOf(const std::string& written) {
  std::string type = BareType(written);
  if (size_t dot = type.rfind('.'); dot != std::string::npos) type = type.substr(dot + 1);
  static const char* const kKotlin[] = {"KotlinMultiplatformExtension", "KotlinJvmProjectExtension",
                                        "KotlinAndroidProjectExtension", "KotlinProjectExtension",
                                        "KotlinTopLevelExtension"};
  static const char* const kAndroid[] = {
      "BaseExtension", "CommonExtension",         "LibraryExtension",       "ApplicationExtension",
      "TestExtension", "DynamicFeatureExtension", "BaseAppModuleExtension", "TestedExtension"};
  for (const char* k : kKotlin) {
    if (type == k) return "kotlin";
  }
  for (const char* a : kAndroid) {
    if (type == a) return "android";
  }
  if (type == "JavaPluginExtension") return "java";
  return written;
}

bool ReceiverFits(const Value& v, const std::string& declared) {
  std::string type = BareType(declared);
  if (size_t dot = type.rfind('.'); dot != std::string::npos) type = type.substr(dot + 1);
  if (type == "Any") return true;
  if (v.Kind == ValueKind::kProject) return type == "Project";
  if (v.Kind == ValueKind::kString) return type == "String" || type == "CharSequence";
  if (v.Kind == ValueKind::kList) {
    return type == "List" || type == "MutableList" || type == "Collection" || type == "Iterable" ||
           type == "Set" || type == "MutableSet";
  }
  if (v.Kind == ValueKind::kMap) return type == "Map" || type == "MutableMap";
  if (v.Kind == ValueKind::kCatalog)
    return type == "VersionCatalog" || type.starts_with("LibrariesFor");
  if (v.Kind != ValueKind::kObject) return false;
  switch (v.Object) {
    case ObjectKind::kDependencies:
      // A source set's dependencies { } is Kotlin's KotlinDependencyHandler, the project's a
      // DependencyHandler(Scope).
      if (!v.Name.empty() && v.Name != "buildscript") return type == "KotlinDependencyHandler";
      return type == "DependencyHandler" || type == "DependencyHandlerScope";
    case ObjectKind::kSettings:
      return type == "Settings";
    case ObjectKind::kRepositories:
      return type == "RepositoryHandler";
    case ObjectKind::kConfigurations:
      return type == "ConfigurationContainer";
    case ObjectKind::kConfiguration:
      return type == "Configuration";
    case ObjectKind::kPlugins:
      return type == "PluginManager" || type == "PluginContainer";
    case ObjectKind::kSourceSet:
      return type == "KotlinSourceSet" || type == "SourceSet";
    case ObjectKind::kInstance:
      return v.Name == type;
    case ObjectKind::kAny:
      return v.Name == type || v.Name == ExtensionNameOf(type);
    default:
      return false;
  }
}

namespace {

// Whether an argument may be given for a parameter of the declared type: a text only for
// String, and never a text for a Provider (Kotlin picks an overload by those types).
bool ArgumentFits(const Value& arg, const std::string& declared) {
  const std::string type = BareType(declared);
  if (type.empty() || !IsKnown(arg)) return true;
  if (type == "String" || type == "CharSequence") return arg.Kind == ValueKind::kString;
  if (type == "Provider" || type == "ProviderConvertible") return arg.Kind != ValueKind::kString;
  if (type == "Int" || type == "Long" || type == "Integer") return arg.Kind == ValueKind::kNumber;
  if (type == "Boolean") return arg.Kind == ValueKind::kBool;
  return true;
}

// Whether the class extends a type that is not a class of the logic build (a Gradle type, a
// library's): what it inherits from there is not known.
bool ForeignSupertype(const ScriptLibrary& library, const std::string& logic_root,
                      const Node* cls) {
  for (const Node* super : cls->Items) {
    if (library.FindClass(logic_root, BareType(super->Text)) == nullptr) return true;
  }
  return false;
}

}  // namespace

const Node* ScriptInterpreter::FindLogicClass(Frame& f, const std::string& name,
                                              const Script** source, Value* outer) {
  if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return nullptr;
  // A class nested in the class of an object the frame runs in (innermost first).
  for (auto it = f.Delegates.rbegin(); it != f.Delegates.rend(); ++it) {
    if (it->Kind != ValueKind::kObject || it->Object != ObjectKind::kInstance) continue;
    if (const Node* nested = NestedClass(it->Closure->Code, name)) {
      *source = it->Closure->Source;
      *outer = *it;
      return nested;
    }
  }
  *outer = UnknownValue();
  const std::string logic = LogicRootOf(f.FileName());
  std::vector<std::string> roots;
  if (!logic.empty()) {
    roots.push_back(logic);
  } else if (f.Kotlin()) {
    roots = build_->IncludedBuilds;
  }
  for (const std::string& root : roots) {
    if (const SourceDeclaration* d = builds_.Library().FindClass(root, name)) {
      if (d->Code->Has(kInterface)) return nullptr;
      *source = d->Source;
      return d->Code;
    }
  }
  return nullptr;
}

Value ScriptInterpreter::NewInstance(Frame& f, const Node* cls, const Script* source,
                                     const Value& outer, CallArgs& args) {
  Value self = ObjectValue(ObjectKind::kInstance, f.Target, cls->Text);
  self.Closure = std::make_shared<ScriptClosure>();
  self.Closure->Code = cls;
  self.Closure->Source = source;
  auto scope = std::make_shared<EvalScope>();
  // An inner class sees the properties of its outer object; any class the top-level
  // declarations of its logic build.
  if (outer.Kind == ValueKind::kObject && outer.Object == ObjectKind::kInstance) {
    scope->Parent = outer.Closure->Scope;
  } else {
    scope->Parent = LogicScope(LogicRootOf(source->File()), nullptr);
  }
  self.Closure->Scope = scope;
  builds_.KeepScope(scope);
  // The members do not see the project: a class's code reaches it only through a value.
  Frame init;
  init.Scope = scope;
  init.Source = source;
  init.Delegates.push_back(self);
  if (outer.Kind == ValueKind::kObject) init.Delegates.insert(init.Delegates.begin(), outer);
  for (size_t i = 0; i < cls->Params.size(); ++i) {
    const Parameter& param = cls->Params[i];
    Value v = NullValue();
    if (const Value* named = args.Named.Find(param.Name)) {
      v = *named;
    } else if (i < args.Positional.size()) {
      v = args.Positional[i];
    } else if (i == args.Positional.size() && args.HasClosure()) {
      v = args.Closure;
    } else if (param.Default != nullptr) {
      v = Eval(init, param.Default);
    }
    scope->Vars[param.Name] = v;
  }
  if (cls->Body == nullptr || depth_ >= kMaxDepth) return self;
  ++depth_;
  for (const Node* member : cls->Body->Items) {
    if (exhausted_) break;
    if (member->Kind == NodeKind::kVar) {
      DeclareVar(init, member);
    } else if (member->Kind == NodeKind::kCall && member->Target != nullptr &&
               member->Target->Kind == NodeKind::kName && member->Target->Text == "init" &&
               member->Body != nullptr) {
      RunBlock(init, member->Body->Body);
      init.Flow = Frame::Flow::kNone;
    } else if (member->Kind == NodeKind::kBlock) {  // Java's initializer blocks
      RunBlock(init, member);
      init.Flow = Frame::Flow::kNone;
    }
  }
  // A constructor declared in the body (Java's, Kotlin's secondary ones) taking the arguments.
  for (const Node* member : cls->Body->Items) {
    if (member->Kind != NodeKind::kFunction || member->Text != "constructor" ||
        member->Body == nullptr || member->Params.size() != args.Positional.size() || exhausted_) {
      continue;
    }
    Invoke(ClosureValue(member, source, scope, {self}, nullptr), args.Positional, nullptr);
    break;
  }
  --depth_;
  return self;
}

Value ScriptInterpreter::SingletonOf(Frame& f, const Node* cls, const Script* source,
                                     const Value& outer) {
  std::map<const Node*, Value>& known = builds_.Singletons();
  if (auto it = known.find(cls); it != known.end()) return it->second;
  known[cls] = UnknownValue();  // an object whose properties name itself sees nothing yet
  CallArgs none;
  Value v = NewInstance(f, cls, source, outer, none);
  v.Project = nullptr;
  known[cls] = v;
  return v;
}

Value ScriptInterpreter::GetInstanceMember(Frame& f, const Value& r, const std::string& name,
                                           bool* handled) {
  *handled = true;
  const ScriptClosure& c = *r.Closure;
  auto it = c.Scope->Vars.find(name);
  if (it != c.Scope->Vars.end()) {
    const Value& v = it->second;
    // A property with a getter.
    if (v.Kind == ValueKind::kClosure && v.Closure->Code->Kind == NodeKind::kVar &&
        v.Closure->Code->Receiver.empty() && v.Closure->Code->Body != nullptr) {
      return Invoke(v, {}, nullptr);
    }
    return v;
  }
  if (const Node* nested = NestedClass(c.Code, name); nested != nullptr && nested->Has(kObject)) {
    return SingletonOf(f, nested, c.Source, r);
  }
  // A method as a value: Java's `this::configure`, Kotlin's `::configure`.
  if (c.Code->Body != nullptr) {
    for (const Node* member : c.Code->Body->Items) {
      if (member->Kind == NodeKind::kFunction && member->Text == name && member->Body != nullptr) {
        return ClosureValue(member, c.Source, c.Scope, {r}, nullptr);
      }
    }
  }
  // What the class does not declare: its supertypes may, when they are not the build's own.
  if (ForeignSupertype(builds_.Library(), LogicRootOf(c.Source->File()), c.Code)) {
    return UnknownValue("$" + name);
  }
  *handled = false;
  return UnknownValue();
}

bool ScriptInterpreter::SetInstanceMember(const Value& r, const std::string& name,
                                          const Value& value) {
  auto it = r.Closure->Scope->Vars.find(name);
  if (it == r.Closure->Scope->Vars.end()) {
    return ForeignSupertype(builds_.Library(), LogicRootOf(r.Closure->Source->File()),
                            r.Closure->Code);
  }
  it->second = value;
  return true;
}

Value ScriptInterpreter::CallInstanceMethod(Frame& f, const Value& r, const std::string& name,
                                            CallArgs& args, bool* handled) {
  *handled = true;
  const ScriptClosure& c = *r.Closure;
  std::vector<Value> positional = args.Positional;
  if (args.HasClosure()) positional.push_back(args.Closure);
  // The overload whose parameters take the arguments, else the first of the name.
  const Node* chosen = nullptr;
  if (c.Code->Body != nullptr) {
    for (const Node* member : c.Code->Body->Items) {
      if (member->Kind != NodeKind::kFunction || member->Text != name) continue;
      if (chosen == nullptr) chosen = member;
      bool fits = positional.size() <= member->Params.size();
      for (size_t i = 0; fits && i < positional.size(); ++i) {
        fits = ArgumentFits(positional[i], member->Params[i].Type);
      }
      if (fits) {
        chosen = member;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    // Kotlin's scope functions, also with the block given as a value: X(name).apply(block).
    if ((name == "apply" || name == "run" || name == "also" || name == "let" || name == "with") &&
        positional.size() == 1 && positional[0].Kind == ValueKind::kClosure) {
      const bool as_delegate = name != "also" && name != "let";
      Value result = Invoke(positional[0], {r}, as_delegate ? &r : nullptr);
      return name == "apply" || name == "also" ? r : result;
    }
    // A property holding a function (val f: () -> Unit), or a member of a supertype.
    auto it = c.Scope->Vars.find(name);
    if (it != c.Scope->Vars.end() && it->second.Kind == ValueKind::kClosure) {
      return Invoke(it->second, positional, nullptr, &args.Named);
    }
    bool known = false;
    Value v = GetInstanceMember(f, r, name, &known);
    if (known) return UnknownValue();
    *handled = false;
    return UnknownValue();
  }
  if (chosen->Body == nullptr) return UnknownValue();
  return Invoke(ClosureValue(chosen, c.Source, c.Scope, {r}, nullptr), positional, nullptr,
                &args.Named);
}

}  // namespace tw::gradle

namespace tw::gradle {

// ---------------------------------------------------------------------------------------------
// Calls

CallArgs ScriptInterpreter::EvalArgs(Frame& f, const Node* call) {
  CallArgs args;
  args.TypeArg = call->Type;
  for (const Node* item : call->Items) {
    if (item->Kind == NodeKind::kNamedArg) {
      args.Named.Set(item->Text, Eval(f, item->Value));
    } else if (item->Kind == NodeKind::kLambda ||
               (item->Kind == NodeKind::kFunction && item->Text.empty())) {
      // A closure passed in the parentheses is the call's closure when it comes last.
      Value v = MakeClosure(f, item);
      if (item == call->Items.back() && call->Body == nullptr) {
        args.Closure = v;
      } else {
        args.Positional.push_back(v);
      }
    } else if (item->Kind == NodeKind::kMember && item->Has(kReference) &&
               item == call->Items.back() && call->Body == nullptr) {
      // A method reference given last is the call's closure too: forEach(this::configure).
      Value v = Eval(f, item);
      if (v.Kind == ValueKind::kClosure) {
        args.Closure = v;
      } else {
        args.Positional.push_back(v);
      }
    } else {
      args.Positional.push_back(Eval(f, item));
    }
  }
  if (call->Body != nullptr) args.Closure = MakeClosure(f, call->Body);
  return args;
}

Value ScriptInterpreter::EvalCall(Frame& f, const Node* node) {
  const Node* callee = node->Target;
  if (callee == nullptr) return UnknownValue();
  if (node->Has(kNew)) {
    CallArgs args = EvalArgs(f, node);
    std::string type = callee->Kind == NodeKind::kName ? callee->Text : PrintNode(*callee);
    if (const std::string dotted = DottedName(callee); !dotted.empty()) type = dotted;
    if (type == "Properties" || type == "java.util.Properties") return NewProperties();
    if (type == "File" || type == "java.io.File") {
      return NewFile(args, f.Target != nullptr ? f.Target->Dir : build_->RootDir);
    }
    if (type == "URI" || type == "URL" || type == "java.net.URI") {
      return args.Positional.empty() ? UnknownValue() : args.Positional[0];
    }
    if (type == "ArrayList" || type == "LinkedHashSet" || type == "HashSet") return ListValue();
    if (type == "HashMap" || type == "LinkedHashMap" || type == "TreeMap") return MapValue();
    // Java's `new Conventions()` of a class of the build's own logic.
    const Script* source = nullptr;
    Value outer;
    const std::string simple = type.substr(type.rfind('.') + 1);
    if (const Node* cls = FindLogicClass(f, simple.substr(0, simple.find('<')), &source, &outer);
        cls != nullptr && !cls->Has(kObject)) {
      return NewInstance(f, cls, source, outer, args);
    }
    return UnknownValue(Written(node));
  }
  if (callee->Kind == NodeKind::kName || callee->Kind == NodeKind::kString) {
    CallArgs args = EvalArgs(f, node);
    return CallName(f, callee->Text, args, node);
  }
  if (callee->Kind == NodeKind::kMember && callee->Target != nullptr &&
      callee->Target->Kind == NodeKind::kName && f.Scope->Find(callee->Target->Text) == nullptr) {
    // Java's collection factories: List.of(..), Set.of(..), Arrays.asList(..), Map.of(k, v, ..).
    const std::string& type = callee->Target->Text;
    const std::string& method = callee->Text;
    if (((type == "List" || type == "Set") && (method == "of" || method == "copyOf")) ||
        (type == "Arrays" && method == "asList") ||
        (type == "Collections" && (method == "singletonList" || method == "singleton" ||
                                   method == "emptyList" || method == "emptySet"))) {
      CallArgs args = EvalArgs(f, node);
      if (method == "copyOf" && args.Positional.size() == 1 &&
          args.Positional[0].Kind == ValueKind::kList) {
        return ListValue(*args.Positional[0].List);
      }
      return ListValue(std::move(args.Positional));
    }
    if ((type == "Map" && method == "of") || (type == "Collections" && method == "emptyMap")) {
      CallArgs args = EvalArgs(f, node);
      ValueMap map;
      for (size_t i = 0; i + 1 < args.Positional.size(); i += 2) {
        if (std::optional<std::string> key = KnownText(args.Positional[i])) {
          map.Set(*key, args.Positional[i + 1]);
        }
      }
      return MapValue(std::move(map));
    }
  }
  if (const std::string dotted = DottedName(callee);
      (dotted == "java.util.Properties" || dotted == "java.io.File") &&
      f.Scope->Find("java") == nullptr) {
    CallArgs args = EvalArgs(f, node);  // Kotlin's java.util.Properties(), java.io.File(..)
    return CallName(f, dotted.substr(dotted.rfind('.') + 1), args, node);
  }
  if (callee->Kind == NodeKind::kMember && callee->Target != nullptr) {
    Value receiver = Eval(f, callee->Target);
    if (callee->Has(kSafe) && receiver.Kind == ValueKind::kNull) return NullValue();
    CallArgs args = EvalArgs(f, node);
    if (callee->Has(kSpread) && receiver.Kind == ValueKind::kList) {
      ValueList out;
      for (const Value& item : *receiver.List) {
        bool handled = false;
        out.push_back(CallMethod(f, item, callee->Text, args, node, &handled));
      }
      return ListValue(std::move(out));
    }
    bool handled = false;
    Value v = CallMethod(f, receiver, callee->Text, args, node, &handled);
    if (!handled && v.Kind == ValueKind::kUnknown && v.Text.empty()) v.Text = Written(node);
    return v;
  }
  // A value called: a closure or function held by an expression.
  Value target = Eval(f, callee);
  CallArgs args = EvalArgs(f, node);
  if (target.Kind == ValueKind::kClosure) {
    std::vector<Value> positional = args.Positional;
    if (args.HasClosure()) positional.push_back(args.Closure);
    return Invoke(target, positional, nullptr, &args.Named);
  }
  if (target.Kind == ValueKind::kObject || target.Kind == ValueKind::kCatalog) {
    // configurations.implementation { }, sourceSet { } and `invoke` forms.
    bool handled = false;
    return CallMethod(f, target, "invoke", args, node, &handled);
  }
  return UnknownValue(Written(node));
}

namespace {

std::vector<std::string> SplitText(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    for (char c : text) out.emplace_back(1, c);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) break;
    start = at + sep.size();
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

}  // namespace

Value ScriptInterpreter::CallValueMethod(Frame& f, const Value& r, const std::string& name,
                                         CallArgs& args, bool* handled) {
  *handled = true;
  const Value* a0 = Arg(args, 0);
  // Optional and Provider forms on any value.
  if (name == "get" && args.Positional.empty()) {
    if (r.Kind == ValueKind::kNull) return UnknownValue();
    return r;
  }
  if (name == "orNull" || name == "getOrNull" || name == "orElseThrow" ||
      name == "forUseAtConfigurationTime" || name == "asProvider") {
    return r;
  }
  if (name == "getOrElse" || name == "orElse" || name == "getOrDefault") {
    if (r.Kind == ValueKind::kMap && args.Positional.size() == 2) {
      std::optional<std::string> key = KnownText(args.Positional[0]);
      if (!key) return UnknownValue();
      const Value* found = r.Map->Find(*key);
      return found != nullptr ? *found : args.Positional[1];
    }
    if (r.Kind == ValueKind::kNull) {
      if (a0 != nullptr) return *a0;
      if (args.HasClosure()) return Invoke(args.Closure, {}, nullptr);
      return UnknownValue();
    }
    return r;
  }
  if (name == "isPresent") {
    if (r.Kind == ValueKind::kUnknown) return UnknownValue();
    return BoolValue(r.Kind != ValueKind::kNull);
  }
  if (name == "let" || name == "also" || name == "run" || name == "apply" || name == "map" ||
      name == "flatMap" || name == "with" || name == "tap" || name == "takeIf") {
    if (r.Kind == ValueKind::kList && (name == "map")) {
      // handled with the list methods below
    } else if (args.HasClosure()) {
      if (r.Kind == ValueKind::kNull && (name == "map" || name == "flatMap")) return NullValue();
      Value result = Invoke(args.Closure, {r},
                            (name == "run" || name == "apply" || name == "with") ? &r : nullptr);
      if (name == "also" || name == "apply" || name == "tap") return r;
      if (name == "takeIf") {
        std::optional<bool> t = Truth(result);
        if (!t) return UnknownValue();
        return *t ? r : NullValue();
      }
      return result;
    } else if (r.Kind == ValueKind::kNull && (name == "map" || name == "flatMap")) {
      return NullValue();  // an absent provider maps to absent
    } else if (a0 != nullptr && a0->Kind == ValueKind::kObject && a0->Object == ObjectKind::kAny &&
               a0->Name == kMethodReference) {
      // map(String::toBoolean): the referenced method on the value.
      CallArgs none;
      bool known = false;
      Value result = CallValueMethod(f, r, a0->Text, none, &known);
      if (name == "also" || name == "apply" || name == "tap") return r;
      return known ? result : UnknownValue();
    } else {
      return UnknownValue();
    }
  }
  if (name == "to" && a0 != nullptr) {
    Value pair = ListValue({r, *a0});
    pair.Name = "pair";
    return pair;
  }
  if (name == "toString") {
    if (r.Kind == ValueKind::kUnknown) return UnknownValue(r.Text);
    bool partial = false;
    std::string text = TextOf(r, &partial);
    return StringValue(text, partial);
  }
  if (name == "equals" && a0 != nullptr) {
    std::optional<bool> same = ValuesEqual(r, *a0);
    return same ? BoolValue(*same) : UnknownValue();
  }
  if (r.Kind == ValueKind::kClosure) {
    if (name == "call" || name == "invoke") {
      std::vector<Value> positional = args.Positional;
      if (args.HasClosure()) positional.push_back(args.Closure);
      return Invoke(r, positional, nullptr, &args.Named);
    }
    *handled = false;
    return UnknownValue();
  }
  if (r.Kind == ValueKind::kString) {
    if (!IsKnown(r)) return UnknownValue();
    const std::string& t = r.Text;
    std::optional<std::string> s0 = a0 != nullptr ? KnownText(*a0) : std::nullopt;
    if (name == "trim") return StringValue(Trimmed(t));
    if (name == "toRegex" || name == "toPattern") {
      Value regex = r;
      regex.Name = kRegexName;
      return regex;
    }
    if (name == "toUpperCase" || name == "uppercase") return StringValue(Uppered(t));
    if (name == "toLowerCase" || name == "lowercase") return StringValue(Lowered(t));
    if (name == "capitalize" || name == "capitalized" || name == "replaceFirstChar") {
      return StringValue(Capitalized(t));
    }
    if (name == "isEmpty") return BoolValue(t.empty());
    if (name == "isNotEmpty") return BoolValue(!t.empty());
    if (name == "isBlank") return BoolValue(Trimmed(t).empty());
    if (name == "isNotBlank") return BoolValue(!Trimmed(t).empty());
    if (name == "length" || name == "size") return NumberValue(static_cast<double>(t.size()));
    if (name == "toBoolean" || name == "toBooleanStrict" || name == "toBooleanStrictOrNull") {
      return BoolValue(Lowered(Trimmed(t)) == "true");
    }
    if (name == "toInteger" || name == "toInt" || name == "toLong" || name == "toDouble" ||
        name == "toFloat" || name == "toBigDecimal" || name == "toIntOrNull") {
      char* end = nullptr;
      double n = std::strtod(t.c_str(), &end);
      if (end == t.c_str()) return name == "toIntOrNull" ? NullValue() : UnknownValue();
      return NumberValue(n);
    }
    if (!s0) {
      if (name == "split" || name == "tokenize") {
        ValueList items;
        std::string current;
        for (char c : t) {
          if (c == ' ' || c == '\t' || c == '\n' || c == ',') {
            if (!current.empty()) items.push_back(StringValue(current));
            current.clear();
          } else {
            current += c;
          }
        }
        if (!current.empty()) items.push_back(StringValue(current));
        return ListValue(std::move(items));
      }
      return UnknownValue();
    }
    // Regular expressions: Kotlin's Regex (a text named "regex") and Java's String.matches.
    if (r.Name == kRegexName && (name == "containsMatchIn" || name == "matches") && a0 != nullptr) {
      std::optional<bool> hit =
          RegexMatches(r, *a0, name == "matches" ? RegexMatch::kWhole : RegexMatch::kFind);
      return hit ? BoolValue(*hit) : UnknownValue();
    }
    if (a0 != nullptr && (name == "matches" || (name == "contains" && a0->Name == kRegexName))) {
      std::optional<bool> hit =
          RegexMatches(*a0, r, name == "matches" ? RegexMatch::kWhole : RegexMatch::kFind);
      return hit ? BoolValue(*hit) : UnknownValue();
    }
    if (name == "startsWith") return BoolValue(t.starts_with(*s0));
    if (name == "endsWith") return BoolValue(t.ends_with(*s0));
    if (name == "contains") return BoolValue(t.find(*s0) != std::string::npos);
    if (name == "plus" || name == "concat") return StringValue(t + *s0);
    if (name == "split" || name == "tokenize") {
      ValueList items;
      for (std::string& part : SplitText(t, *s0)) {
        if (name == "tokenize" && part.empty()) continue;
        items.push_back(StringValue(std::move(part)));
      }
      return ListValue(std::move(items));
    }
    if (name == "replace" && args.Positional.size() >= 2) {
      std::optional<std::string> with = KnownText(args.Positional[1]);
      if (!with || s0->empty()) return UnknownValue();
      std::string out;
      size_t start = 0;
      for (;;) {
        size_t at = t.find(*s0, start);
        if (at == std::string::npos) break;
        out += t.substr(start, at - start) + *with;
        start = at + s0->size();
      }
      return StringValue(out + t.substr(start));
    }
    if (name == "removePrefix") return StringValue(t.starts_with(*s0) ? t.substr(s0->size()) : t);
    if (name == "removeSuffix") {
      return StringValue(t.ends_with(*s0) ? t.substr(0, t.size() - s0->size()) : t);
    }
    if (name == "substringBefore") return StringValue(t.substr(0, t.find(*s0)));
    if (name == "substringAfter") {
      size_t at = t.find(*s0);
      return StringValue(at == std::string::npos ? t : t.substr(at + s0->size()));
    }
    if (name == "equalsIgnoreCase") return BoolValue(Lowered(t) == Lowered(*s0));
    return UnknownValue();
  }
  if (r.Kind == ValueKind::kNumber) {
    // Kotlin's ranges: 0 until 5, 1..3 (rangeTo), 5 downTo 1.
    if ((name == "until" || name == "rangeTo" || name == "downTo") && a0 != nullptr &&
        a0->Kind == ValueKind::kNumber) {
      ValueList items;
      if (name == "downTo") {
        for (double x = r.Number; x >= a0->Number && items.size() < kMaxLoop; x -= 1) {
          items.push_back(NumberValue(x));
        }
      } else {
        const double end = name == "until" ? a0->Number - 1 : a0->Number;
        for (double x = r.Number; x <= end && items.size() < kMaxLoop; x += 1) {
          items.push_back(NumberValue(x));
        }
      }
      return ListValue(std::move(items));
    }
    if (name == "toInteger" || name == "toInt" || name == "intValue" || name == "toLong") {
      return NumberValue(std::trunc(r.Number));
    }
    return UnknownValue();
  }
  if (r.Kind == ValueKind::kList) {
    ValueList& items = *r.List;
    auto call = [&](const Value& item) { return Invoke(args.Closure, {item}, nullptr); };
    if ((name == "each" || name == "forEach" || name == "eachWithIndex" ||
         name == "forEachIndexed") &&
        args.HasClosure()) {
      ValueList copy = items;
      for (size_t i = 0; i < copy.size() && i < kMaxLoop; ++i) {
        if (name == "eachWithIndex") {
          Invoke(args.Closure, {copy[i], NumberValue(i)}, nullptr);
        } else if (name == "forEachIndexed") {
          Invoke(args.Closure, {NumberValue(i), copy[i]}, nullptr);
        } else {
          call(copy[i]);
        }
      }
      return r;
    }
    if ((name == "collect" || name == "map" || name == "mapNotNull" || name == "flatMap" ||
         name == "collectMany") &&
        args.HasClosure()) {
      ValueList out;
      for (const Value& item : ValueList(items)) {
        Value v = call(item);
        if (name == "mapNotNull" && v.Kind == ValueKind::kNull) continue;
        if ((name == "flatMap" || name == "collectMany") && v.Kind == ValueKind::kList) {
          out.insert(out.end(), v.List->begin(), v.List->end());
        } else {
          out.push_back(v);
        }
      }
      return ListValue(std::move(out));
    }
    if ((name == "findAll" || name == "filter" || name == "matching" || name == "filterNot" ||
         name == "grep") &&
        args.HasClosure()) {
      ValueList out;
      for (const Value& item : ValueList(items)) {
        std::optional<bool> keep = Truth(call(item));
        if (!keep) {
          logging::Debugf("Left an item out of %s: its condition is unknown (%s)", name,
                          f.FileName());
          continue;
        }
        if (*keep != (name == "filterNot")) out.push_back(item);
      }
      return ListValue(std::move(out));
    }
    if ((name == "find" || name == "firstOrNull" || name == "first" || name == "single") &&
        args.HasClosure()) {
      for (const Value& item : ValueList(items)) {
        std::optional<bool> hit = Truth(call(item));
        if (!hit) return UnknownValue();
        if (*hit) return item;
      }
      return NullValue();
    }
    if ((name == "any" || name == "every" || name == "all" || name == "none") &&
        args.HasClosure()) {
      for (const Value& item : ValueList(items)) {
        std::optional<bool> hit = Truth(call(item));
        if (!hit) return UnknownValue();
        if (name == "any" && *hit) return BoolValue(true);
        if ((name == "every" || name == "all") && !*hit) return BoolValue(false);
        if (name == "none" && *hit) return BoolValue(false);
      }
      return BoolValue(name != "any");
    }
    if ((name == "collectEntries" || name == "associate" || name == "associateWith" ||
         name == "associateBy") &&
        args.HasClosure()) {
      ValueMap map;
      for (const Value& item : ValueList(items)) {
        Value v = call(item);
        if (name == "associateWith") {
          if (std::optional<std::string> key = KnownText(item)) map.Set(*key, v);
        } else if (name == "associateBy") {
          if (std::optional<std::string> key = KnownText(v)) map.Set(*key, item);
        } else if (v.Kind == ValueKind::kList && v.List->size() == 2) {
          if (std::optional<std::string> key = KnownText((*v.List)[0])) map.Set(*key, (*v.List)[1]);
        } else if (v.Kind == ValueKind::kMap) {
          for (const auto& [k, x] : v.Map->Entries) map.Set(k, x);
        }
      }
      return MapValue(std::move(map));
    }
    if (name == "contains" && a0 != nullptr) {
      bool unsure = false;
      for (const Value& item : items) {
        std::optional<bool> same = ValuesEqual(item, *a0);
        if (!same) unsure = true;
        if (same && *same) return BoolValue(true);
      }
      return unsure ? UnknownValue() : BoolValue(false);
    }
    if (name == "size" || name == "count") return NumberValue(static_cast<double>(items.size()));
    if (name == "isEmpty") return BoolValue(items.empty());
    if (name == "isNotEmpty") return BoolValue(!items.empty());
    if (name == "first" || name == "firstOrNull")
      return items.empty() ? NullValue() : items.front();
    if (name == "last" || name == "lastOrNull") return items.empty() ? NullValue() : items.back();
    if ((name == "get" || name == "getAt" || name == "elementAt") && a0 != nullptr &&
        a0->Kind == ValueKind::kNumber) {
      size_t i = static_cast<size_t>(a0->Number);
      return i < items.size() ? items[i] : NullValue();
    }
    if ((name == "add" || name == "leftShift" || name == "push") && a0 != nullptr) {
      items.push_back(*a0);
      return BoolValue(true);
    }
    if ((name == "addAll" || name == "plusAssign") && a0 != nullptr) {
      if (a0->Kind == ValueKind::kList) {
        items.insert(items.end(), a0->List->begin(), a0->List->end());
      } else {
        items.push_back(*a0);
      }
      return BoolValue(true);
    }
    if (name == "plus" && a0 != nullptr) {
      ValueList out = items;
      if (a0->Kind == ValueKind::kList) {
        out.insert(out.end(), a0->List->begin(), a0->List->end());
      } else {
        out.push_back(*a0);
      }
      return ListValue(std::move(out));
    }
    if (name == "minus" && a0 != nullptr) {
      ValueList out;
      for (const Value& item : items) {
        std::optional<bool> same = ValuesEqual(item, *a0);
        bool drop = same && *same;
        if (a0->Kind == ValueKind::kList) {
          for (const Value& other : *a0->List) {
            std::optional<bool> s = ValuesEqual(item, other);
            drop = drop || (s && *s);
          }
        }
        if (!drop) out.push_back(item);
      }
      return ListValue(std::move(out));
    }
    if (name == "flatten") {
      ValueList out;
      for (const Value& item : items) {
        if (item.Kind == ValueKind::kList) {
          out.insert(out.end(), item.List->begin(), item.List->end());
        } else {
          out.push_back(item);
        }
      }
      return ListValue(std::move(out));
    }
    if (name == "toList" || name == "asList" || name == "toSet" || name == "toMutableList" ||
        name == "toMutableSet" || name == "toSortedSet" || name == "unique" || name == "distinct" ||
        name == "sort" || name == "sorted" || name == "toTypedArray" || name == "asSequence" ||
        name == "reversed" || name == "filterNotNull") {
      ValueList out;
      for (const Value& item : items) {
        if (name == "filterNotNull" && item.Kind == ValueKind::kNull) continue;
        bool seen = false;
        if (name != "toList" && name != "asList" && name != "toMutableList" && name != "sort" &&
            name != "sorted" && name != "reversed" && name != "filterNotNull") {
          for (const Value& o : out) {
            std::optional<bool> same = ValuesEqual(o, item);
            seen = seen || (same && *same);
          }
        }
        if (!seen) out.push_back(item);
      }
      if (name == "reversed") std::reverse(out.begin(), out.end());
      return ListValue(std::move(out));
    }
    if (name == "join" || name == "joinToString") {
      std::string sep = name == "join" ? "" : ", ";
      if (a0 != nullptr) {
        if (std::optional<std::string> s = KnownText(*a0)) sep = *s;
      }
      if (const Value* s = args.Named.Find("separator")) sep = PlainText(*s);
      std::string out;
      bool partial = false;
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += sep;
        out += TextOf(items[i], &partial);
      }
      return StringValue(out, partial);
    }
    *handled = false;
    return UnknownValue();
  }
  if (r.Kind == ValueKind::kMap) {
    ValueMap& map = *r.Map;
    if ((name == "each" || name == "forEach") && args.HasClosure()) {
      ValueMap copy = map;
      for (const auto& [k, v] : copy.Entries) {
        const Node* code = args.Closure.Closure->Code;
        if (code->Params.size() >= 2) {
          Invoke(args.Closure, {StringValue(k), v}, nullptr);
        } else {
          ValueMap entry;
          entry.Set("key", StringValue(k));
          entry.Set("value", v);
          Invoke(args.Closure, {MapValue(entry)}, nullptr);
        }
      }
      return r;
    }
    if ((name == "get" || name == "getAt" || name == "getProperty") && a0 != nullptr) {
      std::optional<std::string> key = KnownText(*a0);
      if (!key) return UnknownValue();
      const Value* found = map.Find(*key);
      if (found == nullptr && name == "getProperty" && args.Positional.size() > 1) {
        return args.Positional[1];  // Properties.getProperty(key, default)
      }
      return found != nullptr ? *found : NullValue();
    }
    if (name == "load" && r.Name == kPropertiesName && a0 != nullptr) {
      // Properties.load(stream or reader of a file): the file's entries, read as Gradle reads
      // gradle.properties.
      if (a0->Kind != ValueKind::kObject || a0->Object != ObjectKind::kFile) {
        logging::Debugf("Couldn't load properties from a stream the evaluator cannot know (%s)",
                        f.FileName());
        return UnknownValue();
      }
      Result<PropertySet> read = ParseJavaPropertiesFiles({a0->Text});
      if (!read.ok()) {
        logging::Debugf("Couldn't load properties from \"%s\": %s", a0->Text, read.error().Text());
        return UnknownValue();
      }
      for (const auto& [key, value] : *read) map.Set(key, StringValue(value));
      return NullValue();
    }
    if (name == "setProperty" && args.Positional.size() == 2) {
      if (std::optional<std::string> key = KnownText(args.Positional[0])) {
        map.Set(*key, args.Positional[1]);
      }
      return UnknownValue();
    }
    if (name == "stringPropertyNames") {
      ValueList keys;
      for (const auto& [k, v] : map.Entries) keys.push_back(StringValue(k));
      return ListValue(std::move(keys));
    }
    if ((name == "containsKey" || name == "contains") && a0 != nullptr) {
      std::optional<std::string> key = KnownText(*a0);
      if (!key) return UnknownValue();
      return BoolValue(map.Find(*key) != nullptr);
    }
    if (name == "put" && args.Positional.size() == 2) {
      if (std::optional<std::string> key = KnownText(args.Positional[0])) {
        map.Set(*key, args.Positional[1]);
      }
      return UnknownValue();
    }
    if (name == "putAll" && a0 != nullptr && a0->Kind == ValueKind::kMap) {
      for (const auto& [k, v] : a0->Map->Entries) map.Set(k, v);
      return UnknownValue();
    }
    if (name == "plus" && a0 != nullptr && a0->Kind == ValueKind::kMap) {
      ValueMap out = map;
      for (const auto& [k, v] : a0->Map->Entries) out.Set(k, v);
      return MapValue(std::move(out));
    }
    if (name == "keySet" || name == "values" || name == "keys") {
      ValueList items;
      for (const auto& [k, v] : map.Entries) items.push_back(name == "values" ? v : StringValue(k));
      return ListValue(std::move(items));
    }
    if (name == "size") return NumberValue(static_cast<double>(map.Entries.size()));
    if (name == "isEmpty") return BoolValue(map.Entries.empty());
    *handled = false;
    return UnknownValue();
  }
  if (r.Kind == ValueKind::kNull) return UnknownValue();
  *handled = false;
  return UnknownValue();
}

Value ScriptInterpreter::CallGlobal(Frame& f, const std::string& name, CallArgs& args,
                                    bool* handled) {
  *handled = true;
  if (name == "listOf" || name == "mutableListOf" || name == "arrayListOf" || name == "setOf" ||
      name == "mutableSetOf" || name == "hashSetOf" || name == "arrayOf" ||
      name == "listOfNotNull" || name == "setOfNotNull" || name == "sortedSetOf") {
    ValueList items;
    for (const Value& a : args.Positional) {
      if ((name == "listOfNotNull" || name == "setOfNotNull") && a.Kind == ValueKind::kNull) {
        continue;
      }
      items.push_back(a);
    }
    return ListValue(std::move(items));
  }
  if (name == "emptyList" || name == "emptySet") return ListValue();
  if (name == "mapOf" || name == "mutableMapOf" || name == "hashMapOf" || name == "linkedMapOf" ||
      name == "emptyMap") {
    ValueMap map;
    for (const Value& a : args.Positional) {
      if (a.Kind != ValueKind::kList || a.List->size() != 2) continue;
      if (std::optional<std::string> key = KnownText((*a.List)[0])) map.Set(*key, (*a.List)[1]);
    }
    return MapValue(std::move(map));
  }
  if (name == "println" || name == "print" || name == "require" || name == "check" ||
      name == "logger" || name == "TODO") {
    return UnknownValue();
  }
  if (name == "error") {
    f.Flow = Frame::Flow::kThrow;
    return UnknownValue();
  }
  if (name == "requireNotNull" || name == "checkNotNull") {
    return args.Positional.empty() ? UnknownValue() : args.Positional[0];
  }
  if ((name == "with" || name == "run") && args.HasClosure()) {
    if (name == "with" && !args.Positional.empty()) {
      Value receiver = args.Positional[0];
      return Invoke(args.Closure, {receiver}, &receiver);
    }
    return Invoke(args.Closure, {}, nullptr);
  }
  if (name == "uri" || name == "URI") {
    return args.Positional.empty() ? UnknownValue() : args.Positional[0];
  }
  if (name == "File") return NewFile(args, f.Target != nullptr ? f.Target->Dir : build_->RootDir);
  if (name == "Properties" && args.Positional.empty()) return NewProperties();
  if (name == "Regex") {
    if (args.Positional.empty() || args.Positional[0].Kind != ValueKind::kString) {
      return UnknownValue();
    }
    Value regex = args.Positional[0];
    regex.Name = kRegexName;
    return regex;
  }
  if (name == "file" && f.Target == nullptr) {
    if (std::optional<std::string> path = TextArg(args, 0)) {
      return FileValue(ResolvePath(nullptr, *path));
    }
  }
  *handled = false;
  return UnknownValue();
}

}  // namespace tw::gradle
