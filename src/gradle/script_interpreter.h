// Runs Gradle build logic against the evaluator's model of Gradle's API: a settings script
// against the settings of a build, a project's build script (and what it applies) against the
// project, closures against the objects they configure. Values the evaluator cannot know stay
// unknown; a branch whose condition is unknown is not taken.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gradle/gradle_build.h"
#include "gradle/script_syntax.h"
#include "gradle/script_value.h"

namespace tw::gradle {

class GradleBuilds;

// The variables one block of a script sees; a closure keeps the scope it was written in.
struct EvalScope {
  std::map<std::string, Value> Vars;
  std::shared_ptr<EvalScope> Parent;

  Value* Find(const std::string& name);
};

// The arguments of one call, evaluated.
struct CallArgs {
  std::vector<Value> Positional;
  ValueMap Named;
  Value Closure;        // kClosure, or kUnknown when the call has none
  std::string TypeArg;  // getByType<X>(): "X"
  bool HasClosure() const { return Closure.Kind == ValueKind::kClosure; }
};

// The i-th positional argument, or nullptr.
const Value* Arg(const CallArgs& args, size_t i);
// The named argument `named` (when given and present), else the i-th positional one, as known
// text; nothing when it is absent or not known.
std::optional<std::string> TextArg(const CallArgs& args, size_t i, std::string_view named = {});
// The text with its first letter upper-cased (ASCII), as Groovy's capitalize() gives it.
std::string Capitalized(std::string text);

class ScriptInterpreter {
 public:
  ScriptInterpreter(GradleBuilds& builds, GradleBuildState* build);
  ~ScriptInterpreter();

  // Runs the settings script into the build's settings.
  void RunSettingsScript(const std::string& path);
  // Runs the project's build script (when it has one), then what waits for the end of its
  // evaluation (afterEvaluate).
  void EvaluateProject(GradleProjectState* project);

  struct Frame {
    std::shared_ptr<EvalScope> Scope;
    std::vector<Value> Delegates;  // innermost last
    GradleProjectState* Target = nullptr;
    const Script* Source = nullptr;
    enum class Flow { kNone, kReturn, kBreak, kContinue, kThrow } Flow = Flow::kNone;
    // The label of the loop a break or continue goes to ("": the innermost one).
    std::string JumpLabel;
    Value Returned;
    // plugins { } collects its requests here.
    std::vector<RequestedPlugin>* PluginRequests = nullptr;
    // Set while a bare call is looked up past a block's delegate of a type the evaluator does
    // not model: the call may be that object's own method, so it declares no dependency.
    bool PastUnknownReceiver = false;
    // ... past the block of a function the evaluator could not resolve (`dependencies { }`
    // there may be that block's own).
    bool PastUnresolvedBlock = false;

    bool Kotlin() const { return Source != nullptr && Source->Dialect() == ScriptDialect::kKotlin; }
    const std::string& FileName() const {
      static const std::string kNone;
      return Source != nullptr ? Source->File() : kNone;
    }
  };

 private:
  // Statements and expressions.
  Value RunBlock(Frame& f, const Node* block);
  Value RunStatement(Frame& f, const Node* node);
  Value Eval(Frame& f, const Node* node);
  Value EvalCall(Frame& f, const Node* node);
  Value EvalBinary(Frame& f, const Node* node);
  Value EvalTemplate(Frame& f, const Node* node);
  void Assign(Frame& f, const Node* target, const std::string& op, Value value);
  void DeclareVar(Frame& f, const Node* node);
  Value RunWhen(Frame& f, const Node* node);
  Value RunSwitch(Frame& f, const Node* node);
  Value RunWhile(Frame& f, const Node* node);
  Value RunFor(Frame& f, const Node* node);
  CallArgs EvalArgs(Frame& f, const Node* call);

  // Names, members and calls on the model.
  Value LookupName(Frame& f, const std::string& name, const Node* at);
  Value GetMember(Frame& f, const Value& receiver, const std::string& name, bool* handled);
  bool SetMember(Frame& f, const Value& receiver, const std::string& name, const Value& value);
  Value CallName(Frame& f, const std::string& name, CallArgs& args, const Node* at);
  // `implicit`: the receiver is a block's delegate the name was looked up on (a bare call).
  Value CallMethod(Frame& f, const Value& receiver, const std::string& name, CallArgs& args,
                   const Node* at, bool* handled, bool implicit = false);
  Value CallValueMethod(Frame& f, const Value& receiver, const std::string& name, CallArgs& args,
                        bool* handled);
  Value CallProjectMethod(Frame& f, GradleProjectState* p, const std::string& name, CallArgs& args,
                          const Node* at, bool* handled);
  Value CallObjectMethod(Frame& f, const Value& receiver, const std::string& name, CallArgs& args,
                         const Node* at, bool* handled, bool implicit);
  Value GetProjectProperty(Frame& f, GradleProjectState* p, const std::string& name, bool* handled);
  Value GetObjectProperty(Frame& f, const Value& receiver, const std::string& name, bool* handled);
  Value CallGlobal(Frame& f, const std::string& name, CallArgs& args, bool* handled);
  Value CallSettings(Frame& f, const Value& receiver, const std::string& name, CallArgs& args,
                     bool* handled);
  // java.io.File listings (listFiles, list) and Groovy's eachDir / eachFile(Match) on `dir`.
  Value ListDirectory(Frame& f, const Value& dir, const std::string& name, CallArgs& args);
  // The JVM test suite `name` of the project, registered (and configured by the actions for
  // every suite) when it is new.
  Value TestSuite(GradleProjectState* p, const std::string& name);
  Value CallTestSuites(Frame& f, const Value& suites, const std::string& name, CallArgs& args,
                       bool* handled, bool implicit);
  Value CatalogMember(const Value& catalog, const std::string& name);
  Value CatalogCall(const Value& catalog, const std::string& name, CallArgs& args, bool* handled);

  // Closures and functions.
  Value MakeClosure(Frame& f, const Node* code);
  Value Invoke(const Value& closure, const std::vector<Value>& args, const Value* delegate,
               const ValueMap* named = nullptr);
  Value RunWith(Frame& f, const Value& closure, const Value& delegate);
  // A frame of its own for running a closure's code: a new scope below the closure's, its
  // script, target project and delegates.
  static Frame FrameOf(const ScriptClosure& c);
  // The function of that name of the same logic build whose parameters take `argc` arguments
  // (Kotlin's overloads by count), else `fn` itself.
  Value OverloadFor(const Value& fn, size_t argc);
  std::vector<GradleProjectState*> ProjectsOf(const Value& v);

  // Objects of the classes of the build's own logic.
  // A scope with the top-level functions and extension properties of a logic build.
  std::shared_ptr<EvalScope> LogicScope(const std::string& logic_root, GradleProjectState* p);
  // The logic build whose sources hold `file`, or "" when none does.
  std::string LogicRootOf(const std::string& file) const;
  // The class `name` as the frame sees it: nested in the class of an object the frame is inside
  // of, or declared by the frame's logic build (by any logic build of the build for its scripts).
  // `outer` receives the object of the enclosing class of a nested class.
  const Node* FindLogicClass(Frame& f, const std::string& name, const Script** source,
                             Value* outer);
  Value NewInstance(Frame& f, const Node* cls, const Script* source, const Value& outer,
                    CallArgs& args);
  // A Kotlin `object` of the logic: one instance per run.
  Value SingletonOf(Frame& f, const Node* cls, const Script* source, const Value& outer);
  Value GetInstanceMember(Frame& f, const Value& r, const std::string& name, bool* handled);
  bool SetInstanceMember(const Value& r, const std::string& name, const Value& value);
  Value CallInstanceMethod(Frame& f, const Value& r, const std::string& name, CallArgs& args,
                           bool* handled);

  // What the model records.
  void Declare(Frame& f, GradleProjectState* p, const std::string& configuration,
               const Value& notation, const Value& closure, bool constraint, const Node* at);
  void AddNotations(const Value& v, std::vector<DependencyNotation>* out, const Node* at,
                    GradleProjectState* p);
  void ApplyPlugin(GradleProjectState* p, const std::string& id);
  void ApplyScript(GradleProjectState* p, const std::string& path);
  void RunScriptOn(GradleProjectState* p, const Script* script,
                   const std::vector<Value>& delegates);
  void RunPluginClass(GradleProjectState* p, const OwnPlugin& plugin);
  void RunPluginsBlock(Frame& f, GradleProjectState* p, const Value& closure);
  void AddRepository(GradleProjectState* p, const std::string& name, const std::string& url);
  std::string ResolvePath(GradleProjectState* p, const std::string& path) const;
  GradleProjectState* ProjectAt(GradleProjectState* from, const std::string& path);
  Value PropertyOf(GradleProjectState* p, const std::string& name, bool* found);

  // The Gradle objects of Gradle's API are in gradle_object_model.cpp, the language in
  // script_interpreter.cpp.
  GradleBuilds& builds_;
  GradleBuildState* build_;
  size_t steps_ = 0;
  int depth_ = 0;
  bool exhausted_ = false;
  // Invocations of each function or closure under way: a recursion without end gives unknown
  // for the call that goes too deep, not the end of the script.
  std::map<const Node*, int> active_;
};

// Whether a value may be the receiver of an extension function declared for `type` as written
// ("Project", "DependencyHandler", "org.gradle.api.Project", a class of the build's own).
bool ReceiverFits(const Value& v, const std::string& type);
// The name of the project extension a type of a plugin's is ("KotlinMultiplatformExtension" gives
// "kotlin", "LibraryExtension" "android", "JavaPluginExtension" "java"), else the type as written.
std::string ExtensionNameOf(const std::string& type);

}  // namespace tw::gradle
