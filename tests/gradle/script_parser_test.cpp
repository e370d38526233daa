#include "gradle/script_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::gradle {
namespace {

using internal::DialectOfPath;
using internal::ParseScript;
using internal::PrintScript;

std::string Printed(std::string_view text, ScriptDialect dialect) {
  const auto script = ParseScript("build.gradle", text, dialect);
  std::string out = PrintScript(*script);
  for (const ScriptProblem& p : script->Problems()) {
    out += "skipped " + std::to_string(p.Line) + ": " + p.Message + "\n";
  }
  return out;
}

// One construct written in both languages, with the tree each one gives (an empty script is a
// construct one language does not have).
struct SideBySide {
  const char* Name;
  std::string Groovy;
  std::string GroovyTree;
  std::string Kotlin;
  std::string KotlinTree;
};

void PrintTo(const SideBySide& c, std::ostream* os) { *os << c.Name; }

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.Name;
}

class ScriptTreeTest : public ::testing::TestWithParam<SideBySide> {};

TEST_P(ScriptTreeTest, BothDialects) {
  const SideBySide& c = GetParam();
  if (!c.Groovy.empty()) {
    EXPECT_EQ(Printed(c.Groovy, ScriptDialect::kGroovy), c.GroovyTree) << "Groovy";
  }
  if (!c.Kotlin.empty()) {
    EXPECT_EQ(Printed(c.Kotlin, ScriptDialect::kKotlin), c.KotlinTree) << "Kotlin";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptTreeTest,
    ::testing::Values(
        SideBySide{"Call",  //
                   "implementation 'a:b:1'\nimplementation('c:d:2')\n",
                   "1: (call implementation \"a:b:1\")\n2: (call implementation \"c:d:2\")\n",
                   "implementation(\"a:b:1\")\n", "1: (call implementation \"a:b:1\")\n"},
        SideBySide{"SeveralNotations",  //
                   "implementation 'a:b:1', 'c:d:2'\n",
                   "1: (call implementation \"a:b:1\" \"c:d:2\")\n",
                   "implementation(\"a:b:1\", \"c:d:2\")\n",
                   "1: (call implementation \"a:b:1\" \"c:d:2\")\n"},
        SideBySide{"CommandArgumentsOverLines",  //
                   "implementation 'a:b:1',\n    'c:d:2'\nx()\n",
                   "1: (call implementation \"a:b:1\" \"c:d:2\")\n3: (call x)\n", "", ""},
        SideBySide{"TrailingClosure",  //
                   "dependencies {\n  implementation('x:y:1') { exclude group: 'z' }\n}\n",
                   "1: (call dependencies (lambda {(call implementation \"x:y:1\" (lambda "
                   "{(call exclude group:\"z\")}))}))\n",
                   "dependencies {\n  implementation(\"x:y:1\") { exclude(group = \"z\") }\n}\n",
                   "1: (call dependencies (lambda {(call implementation \"x:y:1\" (lambda "
                   "{(call exclude group:\"z\")}))}))\n"},
        SideBySide{"PluginVersion",  //
                   "plugins {\n  id 'java'\n  id 'org.x' version '1.0' apply false\n}\n",
                   "1: (call plugins (lambda {(call id \"java\"); (call (. (call (. (call id "
                   "\"org.x\") version) \"1.0\") apply) false)}))\n",
                   "plugins {\n  `java-library`\n  id(\"org.x\") version \"1.0\" apply false\n"
                   "  kotlin(\"jvm\") version \"2.2.21\"\n}\n",
                   "1: (call plugins (lambda {java-library; (call (. (call (. (call id "
                   "\"org.x\") version) \"1.0\") apply) false); (call (. (call kotlin \"jvm\") "
                   "version) \"2.2.21\")}))\n"},
        SideBySide{"NamedArguments",  //
                   "implementation group: 'g', name: 'n', version: 'v'\napply plugin: 'java'\n",
                   "1: (call implementation group:\"g\" name:\"n\" version:\"v\")\n"
                   "2: (call apply plugin:\"java\")\n",
                   "apply(plugin = \"java\")\nproject(path = \":core\")\n",
                   "1: (call apply plugin:\"java\")\n2: (call project path:\":core\")\n"},
        SideBySide{"Maps",  //
                   "def m = [group: 'g', 'name': 'n', (k): v]\ndef e = [:]\n",
                   "1: (def m = [\"group\": \"g\", \"name\": \"n\", k: v])\n2: (def e = [:])\n",
                   "val m = mapOf(\"group\" to \"g\", k to v)\n",
                   "1: (val m = (call mapOf (call (. \"group\" to) \"g\") (call (. k to) v)))\n"},
        SideBySide{"Lists",  //
                   "def l = ['a', b]\ndef e = []\n", "1: (def l = [\"a\", b])\n2: (def e = [])\n",
                   "val l = listOf(\"a\", b)\nval s = setOf<String>()\n",
                   "1: (val l = (call listOf \"a\" b))\n2: (val s = (call setOf<String>))\n"},
        SideBySide{"Assignments",  //
                   "version = '1.0'\nversions += [a: '1']\next.x = 1\next['y'] = 2\n",
                   "1: (= version \"1.0\")\n2: (+= versions [\"a\": \"1\"])\n"
                   "3: (= (. ext x) 1)\n4: (= ([] ext \"y\") 2)\n",
                   "version = \"1.0\"\nlist += listOf(\"a\")\nextra[\"y\"] = 2\n",
                   "1: (= version \"1.0\")\n2: (+= list (call listOf \"a\"))\n"
                   "3: (= ([] extra \"y\") 2)\n"},
        SideBySide{"PropertyChains",  //
                   "x = a?.b.c ?: d\n", "1: (= x (?: (. (?. a b) c) d))\n", "x = a?.b!!.c ?: d\n",
                   "1: (= x (?: (. (post!! (?. a b)) c) d))\n"},
        SideBySide{"ChainOverLines",  //
                   "x = a\n    .b()\n    ?.c\n", "1: (= x (?. (call (. a b)) c))\n",
                   "val x = a\n    .b()\n    ?.c\n", "1: (val x = (?. (call (. a b)) c))\n"},
        SideBySide{"Templates",  //
                   "a = \"g:a:$versions.zstd\"\nb = \"${a.b}-$c\"\nc = 'no $x'\n",
                   "1: (= a (str \"g:a:\" (. versions zstd)))\n2: (= b (str (. a b) \"-\" c))\n"
                   "3: (= c \"no $x\")\n",
                   "a = \"g:a:$versions.zstd\"\nb = \"${a.b}-$c\"\nc = \"\\$x\"\n",
                   "1: (= a (str \"g:a:\" versions \".zstd\"))\n2: (= b (str (. a b) \"-\" c))\n"
                   "3: (= c \"$x\")\n"},
        SideBySide{"MultilineStrings",  //
                   "a = '''x\ny'''\nb = \"\"\"p\n$q\"\"\"\nc = /a\\/b$d/\ne = $/x$//$\n",
                   "1: (= a \"x\\ny\")\n3: (= b (str \"p\\n\" q))\n5: (= c (str \"a/b\" d))\n"
                   "6: (= e \"x/\")\n",
                   "a = \"\"\"x\\n$q\n\"\"\".trimIndent()\n",
                   "1: (= a (call (. (str \"x\\\\n\" q \"\\n\") trimIndent)))\n"},
        SideBySide{"NestedTemplates",  //
                   "a = \"${b ? \"${c}\" : 'd'}\"\n", "1: (= a (str (? b (str c) \"d\")))\n",
                   "a = \"${if (b) \"${c}x\" else \"d\"}\"\n",
                   "1: (= a (str (if b {(str c \"x\")} else {\"d\"})))\n"},
        SideBySide{"Comments",  //
                   "// implementation 'a:b:1'\n/* implementation 'c:d:2'\n*/ x = 1 // y\n",
                   "3: (= x 1)\n", "/* a /* nested */ still comment */ x = 1\n", "1: (= x 1)\n"},
        SideBySide{"IfElse",  //
                   "if (a && !b) {\n  x()\n} else if (c) y() else {\n  z()\n}\n",
                   "1: (if (&& a (! b)) {(call x)} else {(if c {(call y)} else {(call z)})})\n",
                   "val v = if (a) 1 else 2\nif (b)\n  x()\nelse\n  y()\n",
                   "1: (val v = (if a {1} else {2}))\n2: (if b {(call x)} else {(call y)})\n"},
        SideBySide{"ElseOnNextLine",  //
                   "if (a) {\n  x()\n}\nelse {\n  y()\n}\n",
                   "1: (if a {(call x)} else {(call y)})\n", "", ""},
        SideBySide{"When",  //
                   "", "",
                   "val v = when (x) {\n  \"a\", \"b\" -> 1\n  in list -> 2\n  is String -> 3\n"
                   "  else -> { 4 }\n}\nwhen {\n  a > 1 -> f()\n}\n",
                   "1: (val v = (when x (\"a\" \"b\" -> {1}) ((in _ list) -> {2}) "
                   "((is _ String) -> {3}) (else -> {4})))\n7: (when ((> a 1) -> {(call f)}))\n"},
        SideBySide{"Loops",  //
                   "for (p in list) { f(p) }\nfor (String s : names) f(s)\nlist.each { f(it) }\n",
                   "1: (for (p) in list {(call f p)})\n2: (for (s:String) in names {(call f s)})\n"
                   "3: (call (. list each) (lambda {(call f it)}))\n",
                   "for (p in list) { f(p) }\nfor ((k, v) in map) f(k)\nlist.forEach { f(it) }\n",
                   "1: (for (p) in list {(call f p)})\n2: (for (k v) in map {(call f k)})\n"
                   "3: (call (. list forEach) (lambda {(call f it)}))\n"},
        SideBySide{"LambdaParameters",  //
                   "m.each { k, v -> f(k) }\nl.each { String s -> }\nc = { -> 1 }\n",
                   "1: (call (. m each) (lambda (k v) {(call f k)}))\n"
                   "2: (call (. l each) (lambda (s:String) {}))\n3: (= c (lambda () {1}))\n",
                   "m.forEach { (k, v) -> f(k) }\nl.map { s: String -> s }\n",
                   "1: (call (. m forEach) (lambda (k v) {(call f k)}))\n"
                   "2: (call (. l map) (lambda (s:String) {s}))\n"},
        SideBySide{"Functions",  //
                   "def lib(name) { libs[name] }\nString f(String a, b = 1) {\n  return a\n}\n",
                   "1: (fun lib (name) {([] libs name)})\n2: (fun f (a:String b=1) :String "
                   "{(return a)})\n",
                   "fun lib(name: String) = libs.findLibrary(name).get()\n"
                   "internal fun Project.configure(ext: CommonExtension<*, *>, f: T.() -> Unit) "
                   "{\n  return\n}\n",
                   "1: (fun lib (name:String) = {(call (. (call (. libs findLibrary) name) "
                   "get))})\n2: (fun Project.configure (ext:CommonExtension<*, *> f:T.() -> "
                   "Unit) {(return)})\n"},
        SideBySide{
            "Declarations",  //
            "def x = 1\nString y = 'a'\nfinal z = 2\nList<String> n = []\n",
            "1: (def x = 1)\n2: (decl y:String = \"a\")\n3: (decl z = 2)\n"
            "4: (decl n:List<String> = [])\n",
            "val x: String = \"a\"\nvar y = 1\nval z by extra(\"v\")\nval v: String by project\n",
            "1: (val x:String = \"a\")\n2: (var y = 1)\n3: (val z by (call extra \"v\"))\n"
            "4: (val v:String by project)\n"},
        SideBySide{"ExtensionProperty",  //
                   "", "",
                   "val Project.libs get() = the<LibrariesForLibs>()\n"
                   "val Project.catalog: VersionCatalog\n  get() {\n    return x\n  }\n",
                   "1: (val Project.libs get = {(call the<LibrariesForLibs>)})\n"
                   "2: (val Project.catalog:VersionCatalog get {(return x)})\n"},
        SideBySide{"ConventionPlugin",  //
                   "class P implements Plugin<Project> {\n  void apply(Project p) {\n"
                   "    p.dependencies.add('implementation', 'a:b:1')\n  }\n}\n",
                   "1: (class P : Plugin<Project> {(fun apply (p:Project) :void {(call (. (. p "
                   "dependencies) add) \"implementation\" \"a:b:1\")})})\n",
                   "class P : Plugin<Project> {\n  override fun apply(target: Project) {\n"
                   "    with(target) {\n      dependencies { add(\"implementation\", \"a:b:1\") }"
                   "\n    }\n  }\n}\n",
                   "1: (class P : Plugin<Project> {(fun apply (target:Project) {(call with target "
                   "(lambda {(call dependencies (lambda {(call add \"implementation\" "
                   "\"a:b:1\")}))}))})})\n"},
        SideBySide{"Objects",  //
                   "", "",
                   "object V { const val x = \"1\" }\nabstract class T : DefaultTask() {}\n"
                   "val a = object : Action<T> { }\n",
                   "1: (object V {(val x = \"1\")})\n2: (class T : DefaultTask {})\n"
                   "3: (val a = (object _ : Action<T> {}))\n"},
        SideBySide{"CastsAndChecks",  //
                   "a = x as String\nb = x instanceof List\nc = (String) y\n",
                   "1: (= a (as x String))\n2: (= b (is x List))\n3: (= c (as y String))\n",
                   "a = x as? String\nb = x !is List\nc = y as Map<String, Any>\n",
                   "1: (= a (as? x String))\n2: (= b (!is x List))\n"
                   "3: (= c (as y Map<String, Any>))\n"},
        SideBySide{"Operators",  //
                   "a = b == 1 || c != 2 && d < 3\nt = x ? y : z\nr = 1 + 2 * 3\n",
                   "1: (= a (|| (== b 1) (&& (!= c 2) (< d 3))))\n2: (= t (? x y z))\n"
                   "3: (= r (+ 1 (* 2 3)))\n",
                   "a = b == 1 || c != 2 && d < 3\ne = x ?: y == z\nr = a in b\n",
                   "1: (= a (|| (== b 1) (&& (!= c 2) (< d 3))))\n2: (= e (== (?: x y) z))\n"
                   "3: (= r (in a b))\n"},
        SideBySide{"TernaryOverLines",  //
                   "a = x\n  ? y\n  : z\n", "1: (= a (? x y z))\n", "a = x\n  ?: y\n",
                   "1: (= a (?: x y))\n"},
        SideBySide{
            "ImportsAndAnnotations",  //
            "import static a.b.C\npackage x\n@CompileStatic\ndef f() {}\n", "4: (fun f () {})\n",
            "@file:Suppress(\"x\")\npackage a.b\nimport a.b.*\n@Suppress(\"y\")\nval x = 1\n",
            "5: (val x = 1)\n"},
        SideBySide{"GroovyNew",  //
                   "project(':a').projectDir = new File(settingsDir, 'x')\n",
                   "1: (= (. (call project \":a\") projectDir) (new File settingsDir \"x\"))\n", "",
                   ""},
        SideBySide{"TaskDeclaration",  //
                   "task copy(type: Copy) {\n  from 'src'\n}\n",
                   "1: (call task (call copy type:Copy (lambda {(call from \"src\")})))\n",
                   "tasks.register<Copy>(\"copy\") {\n  from(\"src\")\n}\n",
                   "1: (call (. tasks register)<Copy> \"copy\" (lambda {(call from \"src\")}))\n"},
        SideBySide{"TypedCalls",  //
                   "", "",
                   "val c = extensions.getByType<VersionCatalogsExtension>().named(\"libs\")\n"
                   "x = T::class.java\n",
                   "1: (val c = (call (. (call (. extensions getByType)<VersionCatalogsExtension>) "
                   "named) \"libs\"))\n2: (= x (. (:: T class) java))\n"},
        SideBySide{"TryCatch",  //
                   "try {\n  f()\n} catch (Exception e) {\n  g()\n}\n",
                   "1: (try {(call f)} (catch (e) {(call g)}))\n",
                   "try { f() } catch (e: Exception) { g() } finally { h() }\n",
                   "1: (try {(call f)} (catch (e) {(call g)}) finally {(call h)})\n"},
        SideBySide{"Semicolons",  //
                   "a = 1; b = 2\n", "1: (= a 1)\n1: (= b 2)\n", "a = 1; b = 2\n",
                   "1: (= a 1)\n1: (= b 2)\n"},
        SideBySide{"Enums",  //
                   "enum Color { RED, GREEN }\n", "1: (enum Color {RED; GREEN})\n",
                   "enum class T(val js: Boolean = false) {\n  WEB(js = true),\n  JS,\n  ;\n"
                   "  fun x() = 1\n}\n",
                   "1: (enum T (js:Boolean=false) {(call WEB js:true); JS; (fun x () = {1})})\n"},
        SideBySide{"Constructors",  //
                   "", "",
                   "class A\ninternal constructor(p: Int) {\n"
                   "  constructor(s: String) : this(1) { f() }\n}\n",
                   "1: (class A (p:Int) {(fun constructor (s:String) {(call f)})})\n"},
        SideBySide{"Destructuring",  //
                   "def (x, y) = [1, 2]\n", "1: (def (x y) = [1, 2])\n",
                   "val (a, b: String) = pair\n", "1: (val (a b:String) = pair)\n"},
        SideBySide{"GroovyVarAndArrowLambda",  //
                   "var p = project\ndef k = list.find(m -> m.name == 'a')\n",
                   "1: (def p = project)\n"
                   "2: (def k = (call (. list find) (lambda (m) {(== (. m name) \"a\")})))\n",
                   "", ""},
        SideBySide{"KotlinDeclarationDetails",  //
                   "", "",
                   "fun Flat?.paths(vararg names: String): List<String> = emptyList()\n"
                   "val v = if (c) value else other\n",
                   "1: (fun Flat?.paths (names:String) :List<String> = {(call emptyList)})\n"
                   "2: (val v = (if c {value} else {other}))\n"},
        SideBySide{"KotlinLineBreaks",  //
                   "", "",
                   "val m = mapOf(\n  \"a\" to\n    \"b\",\n)\nval w = when (x) {\n  \"a\",\n"
                   "  \"b\",\n  -> 1\n  else -> { t: String -> t !in list }\n}\n",
                   "1: (val m = (call mapOf (call (. \"a\" to) \"b\")))\n"
                   "5: (val w = (when x (\"a\" \"b\" -> {1}) (else -> {(lambda (t:String) "
                   "{(!in t list)})})))\n"},
        SideBySide{"GroovyForms",  //
                   "for (int i = 0; i < n; i++) { f(i) }\nc = load(this.&resolve)\n"
                   "configurations { 'maven-plugin' { } }\nk = new TreeSet<>((a, b) -> a < b)\n",
                   "1: {(decl i:int = 0); (while (< i n) {(call f i); (post++ i)})}\n"
                   "2: (= c (call load (:: this resolve)))\n"
                   "3: (call configurations (lambda {(call \"maven-plugin\" (lambda {}))}))\n"
                   "4: (= k (new TreeSet<> (lambda (a b) {(< a b)})))\n",
                   "configurations { \"compileOnly\" { } }\n",
                   "1: (call configurations (lambda {(call \"compileOnly\" (lambda {}))}))\n"},
        SideBySide{"BacktickNames",  //
                   "", "", "val `my name` = 1\n`kotlin-dsl`\n",
                   "1: (val my name = 1)\n2: kotlin-dsl\n"},
        // Groovy's switch: one branch per label, each with the statements up to the next one.
        SideBySide{"Switch",  //
                   "switch (x) {\n  case 'a':\n  case ['b', 'c']: f(); break\n  default: g()\n}\n"
                   "y = switch (z) { case 1 -> 'one'; default -> 'other' }\n",
                   "1: (switch x (case \"a\": {}) (case [\"b\", \"c\"]: {(call f); (break)}) "
                   "(default: {(call g)}))\n"
                   "6: (= y (switch z (case 1 -> {\"one\"}) (default -> {\"other\"})))\n",
                   "", ""},
        SideBySide{
            "Labels",  //
            "outer: for (a in l) {\n  for (b in m) { if (b) continue outer; break outer }\n}\n",
            "1: (for@outer (a) in l {(for (b) in m {(if b {(continue@outer)}); "
            "(break@outer)})})\n",
            "outer@ for (a in l) {\n  for (b in m) { if (b) continue@outer; break@outer }\n}\n"
            "l.forEach lit@{ return@lit }\nloop@ while (true) { break@loop }\n",
            "1: (for@outer (a) in l {(for (b) in m {(if b {(continue@outer)}); "
            "(break@outer)})})\n4: (call (. l forEach) (lambda@lit {(return@lit)}))\n"
            "5: (while@loop true {(break@loop)})\n"},
        SideBySide{"DoWhile",  //
                   "do {\n  i++\n} while (i < 3)\n", "1: (do {(post++ i)} while (< i 3))\n",
                   "do {\n  i++\n} while (i < 3)\n", "1: (do {(post++ i)} while (< i 3))\n"},
        // Groovy commands on a chain with calls and indices, field access, members named by a
        // template; Kotlin's annotated expressions, parenthesized and suspend function types,
        // Gradle's infix `by`.
        SideBySide{"PublicBuildForms",  //
                   "tasks.add(name: n).dependsOn a, b\nproject.tasks['x'].dependsOn t\nm.@f = 1\n"
                   "sourceSets.\"$n\".srcDir 'x'\n",
                   "1: (call (. (call (. tasks add) name:n) dependsOn) a b)\n"
                   "2: (call (. ([] (. project tasks) \"x\") dependsOn) t)\n3: (= (. m f) 1)\n"
                   "4: (call (. ([] sourceSets (str n)) srcDir) \"x\")\n",
                   "x = @Suppress(\"D\") f()\nl = listOf(\n  @Suppress(\"D\")\n  f(),\n)\n"
                   "fun g(b: (T.() -> Unit), c: suspend S.() -> R) {}\nname by project.name\n",
                   "1: (= x (call f))\n2: (= l (call listOf (call f)))\n"
                   "6: (fun g (b:(T.() -> Unit) c:suspend S.() -> R) {})\n"
                   "7: (call (. name by) (. project name))\n"},
        SideBySide{"AnonymousFunction",  //
                   "", "", "val f = fun(x: String): Int { return 1 }\nl.map(fun(x) = x)\n",
                   "1: (val f = (fun _ (x:String) :Int {(return 1)}))\n"
                   "2: (call (. l map) (fun _ (x) = {x}))\n"}),
    CaseName<SideBySide>);

// Java sources of build-logic plugins (buildSrc/src/main/java): the same tree. Line breaks end
// nothing in Java; strings have no templates.
struct JavaCase {
  const char* Name;
  std::string Text;
  std::string Tree;
};

void PrintTo(const JavaCase& c, std::ostream* os) { *os << c.Name; }

class JavaTreeTest : public ::testing::TestWithParam<JavaCase> {};

TEST_P(JavaTreeTest, Reads) {
  EXPECT_EQ(Printed(GetParam().Text, ScriptDialect::kJava), GetParam().Tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JavaTreeTest,
    ::testing::Values(
        JavaCase{
            "PluginClass",
            "package org.acme;\n\nimport org.gradle.api.Plugin;\n\n"
            "public class AcmePlugin implements Plugin <Project> {\n"
            "  private static final String GROUP = \"org.acme\";\n"
            "  @Override\n  public void apply(Project project) {\n"
            "    project.getPlugins().apply(JavaPlugin.class);\n"
            "    project.getDependencies().add(\"implementation\", GROUP + \":core:\"\n"
            "        + \"1.0\");\n  }\n}\n",
            "5: (class AcmePlugin : Plugin<Project> {(decl GROUP:String = \"org.acme\"); "
            "(fun apply (project:Project) :void {(call (. (call (. project getPlugins)) apply) "
            "(. JavaPlugin class)); (call (. (call (. project getDependencies)) add) "
            "\"implementation\" (+ (+ GROUP \":core:\") \"1.0\"))})})\n"},
        JavaCase{
            "Locals",
            "void f(Project project) {\n  final var deps = project.getDependencies();\n"
            "  List<String> names = new ArrayList<>();\n"
            "  String v = (String) project.findProperty(\"v\");\n"
            "  org.w3c.dom.Node n = (org.w3c.dom.Node) x;\n  int[] a = {1, 2};\n"
            "  String[] parts = new String[] {\"x\"};\n  InputStream in = open(in);\n"
            "  String text = \"$x ${y}\";\n}\n",
            "1: (fun f (project:Project) :void {(def deps = (call (. project getDependencies))); "
            "(decl names:List<String> = (new ArrayList<>)); (decl v:String = (as (call (. "
            "project findProperty) \"v\") String)); (decl n:org.w3c.dom.Node = (as x "
            "org.w3c.dom.Node)); (decl a:int[] = [1, 2]); (decl parts:String[] = [\"x\"]); "
            "(decl in:InputStream = (call open in)); (decl text:String = \"$x ${y}\")})\n"},
        JavaCase{
            "LambdasAndReferences",
            "void f() {\n  p.withType(JavaPlugin.class, (java) -> configure(p));\n"
            "  p.afterEvaluate(q -> { q.x(); });\n  names.forEach(this::add);\n"
            "  Runnable r = () -> go();\n  s.map(URL[]::new);\n"
            "  Action<Task> a = new Action<Task>() {\n"
            "    @Override public void execute(Task t) { t.go(); }\n  };\n}\n",
            "1: (fun f () :void {(call (. p withType) (. JavaPlugin class) (lambda (java) "
            "{(call configure p)})); (call (. p afterEvaluate) (lambda (q) {(call (. q x))})); "
            "(call (. names forEach) (:: this add)); (decl r:Runnable = (lambda () {(call "
            "go)})); (call (. s map) (:: URL new)); (decl a:Action<Task> = (lambda (t:Task) "
            "{(call (. t go))}))})\n"},
        JavaCase{"Statements",
                 "void f() {\n  switch (s) {\n    case \"a\", \"b\": g(); break;\n"
                 "    default: h();\n  }\n"
                 "  int k = switch (s) { case A -> 2; default -> { yield 3; } };\n"
                 "  do { i--; } while (i > 0);\n"
                 "  outer: for (String s : names) { for (int j = 0; j < 2; j++) { continue outer; "
                 "} }\n"
                 "  try (var in = open()) { read(in); } catch (IOException | RuntimeException e) "
                 "{ throw new IllegalStateException(e); } finally { close(); }\n"
                 "  if (o instanceof Foo foo) { foo.x(); } else g();\n"
                 "  synchronized (this) { h(); }\n}\n",
                 "1: (fun f () :void {(switch s (case \"a\" \"b\": {(call g); (break)}) (default: "
                 "{(call h)})); (decl k:int = (switch s (case A -> {2}) (default -> {3}))); (do "
                 "{(post-- i)} while (> i 0)); (for@outer (s:String) in names {{(decl j:int = 0); "
                 "(while (< j 2) {(continue@outer); (post++ j)})}}); (try {(def in = (call open)); "
                 "(call read in)} (catch (e) {(throw (new IllegalStateException e))}) finally "
                 "{(call close)}); (if (is o Foo) {(call (. foo x))} else {(call g)}); {(call "
                 "h)}})\n"},
        JavaCase{
            "Declarations",
            "class A extends B {\n  A(Project p) throws IOException { this.p = p; }\n"
            "  static { NAMES = List.of(\"a\"); }\n"
            "  private static <T extends Task> T make(Class<T> type, String... names) "
            "{ return null; }\n}\n"
            "record C(String group) implements Comparable<C> {\n  public C { check(group); }\n}\n"
            "@interface Marker { String value() default \"\"; }\n"
            "interface Conventions { default void apply(Project p) { } }\n"
            "enum Kind { JVM, ANDROID; }\n",
            "1: (class A : B {(fun constructor (p:Project) {(= (. this p) p)}); {(= NAMES (call "
            "(. List of) \"a\"))}; (fun make (type:Class<T> names:String...) :T {(return "
            "null)})})\n6: (class C (group:String) : Comparable<C> {(fun constructor () {(call "
            "check group)})})\n9: (interface Marker {(fun value () :String)})\n"
            "10: (interface Conventions {(fun apply (p:Project) :void {})})\n"
            "11: (enum Kind {JVM; ANDROID})\n"}),
    CaseName<JavaCase>);

// Statements that cannot be parsed are skipped alone; the rest of the script counts.
TEST(ScriptParserTest, SkipsBrokenStatementsAndRecovers) {
  logging::Mode mode = logging::Mode::kVerbose;
  testing::LogCapture capture(mode);
  const auto script = ParseScript("/p/build.gradle",
                                  "a = 1\nthis is ( broken\nb = 2\ndependencies {\n"
                                  "  implementation 'x:y:1'\n  c d )\n  implementation 'z:w:2'\n}\n"
                                  "e = [1\nf = 3\n",
                                  ScriptDialect::kGroovy);
  EXPECT_EQ(PrintScript(*script),
            "1: (= a 1)\n3: (= b 2)\n4: (call dependencies (lambda {(call implementation "
            "\"x:y:1\"); (call implementation \"z:w:2\")}))\n10: (= f 3)\n");
  std::vector<std::string> problems;
  for (const ScriptProblem& p : script->Problems()) {
    problems.push_back(std::to_string(p.Line) + " " + p.Message);
  }
  EXPECT_EQ(problems, (std::vector<std::string>{"2 unexpected 'is'", "6 unexpected ')'",
                                                "9 expected ']' but found 'f'"}));
  EXPECT_EQ(testing::LevelLines(capture.Finish()),
            (std::vector<std::string>{
                "[DEBUG] /p/build.gradle:2: skipped a statement that cannot be parsed: "
                "unexpected 'is'",
                "[DEBUG] /p/build.gradle:6: skipped a statement that cannot be parsed: "
                "unexpected ')'",
                "[DEBUG] /p/build.gradle:9: skipped a statement that cannot be parsed: "
                "expected ']' but found 'f'"}));
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct ProblemCase {
  const char* Name;
  ScriptDialect Dialect;
  std::string Text;
  std::string Want;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.Name; }

class ScriptProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ScriptProblemTest, Skips) {
  EXPECT_EQ(Printed(GetParam().Text, GetParam().Dialect), GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptProblemTest,
    ::testing::Values(
        ProblemCase{"UnterminatedString", ScriptDialect::kGroovy, "a = 'x\nb = 1\n",
                    "2: (= b 1)\nskipped 1: unterminated string\n"},
        ProblemCase{"UnterminatedTemplate", ScriptDialect::kKotlin, "a = \"${x\"\n",
                    "skipped 1: unterminated string\n"},
        ProblemCase{"StrayBrace", ScriptDialect::kKotlin, "}\na = 1\n",
                    "2: (= a 1)\nskipped 1: unexpected '}'\n"},
        ProblemCase{"UnclosedBlock", ScriptDialect::kGroovy, "a = 1\nfoo {\n  b = 2\n",
                    "1: (= a 1)\nskipped 2: expected '}' but found end of text\n"},
        ProblemCase{"AssignToCall", ScriptDialect::kKotlin, "f() = 1\ng = 2\n",
                    "2: (= g 2)\nskipped 1: cannot assign to this expression\n"},
        ProblemCase{"BadCharacter", ScriptDialect::kKotlin, "a = 1 \x01\nb = 2\n",
                    "2: (= b 2)\nskipped 1: unexpected character\n"},
        ProblemCase{"CallOverLines", ScriptDialect::kGroovy,
                    "dependencies {\n  implementation(\n    'a:b:1' 'c'\n  )\n"
                    "  implementation 'ok:ok:1'\n}\n",
                    "1: (call dependencies (lambda {(call implementation \"ok:ok:1\")}))\n"
                    "skipped 2: expected ')' but found string\n"},
        ProblemCase{
            "UnclosedParenthesis", ScriptDialect::kKotlin,
            "a = 1\nthis is ( broken\nb = 2\nfoo {\n  bar(x y\n  ok = 1\n}\nc = 3\n",
            "1: (= a 1)\n3: (= b 2)\n4: (call foo (lambda {(= ok 1)}))\n8: (= c 3)\n"
            "skipped 2: expected a type but found '('\nskipped 5: expected ')' but found '='\n"},
        ProblemCase{"ForWithoutIn", ScriptDialect::kKotlin, "for (i = 0; i < 3; i++) {}\nb = 1\n",
                    "2: (= b 1)\nskipped 1: expected 'in' but found '='\n"},
        // Blocks that never close, one a line: every line is read again after the one before
        // failed, so the work is bounded (kWorkPerToken) and the rest is skipped at the bound.
        ProblemCase{"ManyUnclosedBlocks", ScriptDialect::kGroovy, Repeated("f {\n  g(\n", 3000),
                    "skipped 1: expected '}' but found end of text\n"},
        ProblemCase{"ManyBrokenStatements", ScriptDialect::kKotlin,
                    Repeated("a = (\n  b {\n    c(\n", 2000) + "x = 1\n",
                    "skipped 1: expected '}' but found end of text\n"
                    "skipped 2: too many statements that cannot be parsed: the rest is skipped\n"}),
    CaseName<ProblemCase>);

// A nesting past kMaxSyntaxDepth fails the statement where it is reached, not the parser: a
// too deep expression fails its whole statement, a too deep closure the statement inside it.
// Long chains of operators or calls count as nesting too (their trees are as deep).
TEST(ScriptParserTest, DeepNestingIsAParseError) {
  for (const ScriptDialect dialect : {ScriptDialect::kGroovy, ScriptDialect::kKotlin}) {
    std::string text = "a = ";
    for (int i = 0; i < 5000; ++i) text += "(";
    text += "1";
    for (int i = 0; i < 5000; ++i) text += ")";
    text += "\nb = ";
    for (int i = 0; i < 5000; ++i) text += "f {";
    for (int i = 0; i < 5000; ++i) text += "}";
    text += "\nc = ";
    std::string nested = "x";
    for (int i = 0; i < 100; ++i) nested = "\"${" + nested + "}\"";
    text += nested + "\ne = 1";
    for (int i = 0; i < 2000; ++i) text += " + 1";
    text += "\nf = a";
    for (int i = 0; i < 2000; ++i) text += ".b()";
    text += "\nd = 1\n";
    const auto script = ParseScript("build.gradle", text, dialect);
    std::vector<std::string> problems;
    for (const ScriptProblem& p : script->Problems()) {
      problems.push_back(std::to_string(p.Line) + " " + p.Message);
    }
    EXPECT_EQ(problems, (std::vector<std::string>{"1 nested too deeply", "2 nested too deeply",
                                                  "3 string templates nested too deeply",
                                                  "4 nested too deeply", "5 nested too deeply"}));
    ASSERT_EQ(script->Root().Items.size(), 2u);
    EXPECT_EQ(PrintNode(*script->Root().Items[1]), "(= d 1)");
  }
}

// Nesting and chains up to the bounds are read: 60 nested closures, a chain of 200 calls
// (as long as the longest one seen in public build logic) and a sum of 400 terms.
TEST(ScriptParserTest, NestingWithinTheBound) {
  for (const ScriptDialect dialect : {ScriptDialect::kGroovy, ScriptDialect::kKotlin}) {
    std::string text = "a = ";
    for (int i = 0; i < 60; ++i) text += "f { ";
    for (int i = 0; i < 60; ++i) text += "} ";
    text += "\nb = c";
    for (int i = 0; i < 200; ++i) text += ".d()";
    text += "\ne = 1";
    for (int i = 0; i < 400; ++i) text += " + 1";
    text += "\n";
    const auto script = ParseScript("b.gradle", text, dialect);
    EXPECT_TRUE(script->Problems().empty()) << script->Problems()[0].Message;
    EXPECT_EQ(script->Root().Items.size(), 3u);
  }
}

TEST(ScriptParserTest, LocationsCarryFileAndLine) {
  const auto script = ParseScript("/x/settings.gradle.kts",
                                  "include(\":a\")\n\ndependencyResolutionManagement {\n"
                                  "  versionCatalogs {\n    create(\"libs\")\n  }\n}\n",
                                  ScriptDialect::kKotlin);
  const Node& root = script->Root();
  ASSERT_EQ(root.Items.size(), 2u);
  EXPECT_EQ(root.Items[0]->Where.FileName(), "/x/settings.gradle.kts");
  EXPECT_EQ(root.Items[1]->Where.Line, 3u);
  const Node* inner = root.Items[1]->Body->Body->Items[0]->Body->Body->Items[0];
  EXPECT_EQ(PrintNode(*inner), "(call create \"libs\")");
  EXPECT_EQ(inner->Where.Line, 5u);
  EXPECT_EQ(inner->Where.FileName(), "/x/settings.gradle.kts");
}

TEST(ScriptParserTest, DialectFollowsTheFileName) {
  EXPECT_EQ(DialectOfPath("a/build.gradle"), ScriptDialect::kGroovy);
  EXPECT_EQ(DialectOfPath("a/build.gradle.kts"), ScriptDialect::kKotlin);
  EXPECT_EQ(DialectOfPath("src/main/kotlin/AndroidPlugin.kt"), ScriptDialect::kKotlin);
  EXPECT_EQ(DialectOfPath("a/settings.gradle"), ScriptDialect::kGroovy);
  EXPECT_EQ(DialectOfPath("buildSrc/src/main/java/org/acme/AcmePlugin.java"), ScriptDialect::kJava);
}

TEST(ScriptParserTest, ParsesAFile) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/build.gradle.kts";
  std::ofstream(path) << "plugins { id(\"java\") }\n";
  auto script = ParseScriptFile(path);
  ASSERT_TRUE(script.ok()) << script.error().Text();
  EXPECT_EQ((*script)->Dialect(), ScriptDialect::kKotlin);
  EXPECT_EQ(PrintScript(**script), "1: (call plugins (lambda {(call id \"java\")}))\n");
  auto missing = ParseScriptFile(dir.path() + "/none.gradle");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text().rfind(
                "Couldn't read content of project file \"" + dir.path() + "/none.gradle\": ", 0),
            0u)
      << missing.error().Text();
}

}  // namespace
}  // namespace tw::gradle
