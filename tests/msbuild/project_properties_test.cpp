#include "msbuild/project_properties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::msbuild {
namespace {

using ::tw::testing::LogCapture;

const std::string kFixtures = std::string(TW_SOURCE_DIR) + "/tests/fixtures/msbuild";

// The captured lines of one level ("DEBUG", "INFO", "WARN", "ERROR"), prefix removed.
std::vector<std::string> Lines(const std::string& log, const std::string& level) {
  std::vector<std::string> out;
  std::istringstream in(log);
  const std::string prefix = "[" + level + "] ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string NoFile(const std::string& op, const std::string& path) {
  return op + ": error reading project file '" + path + "': open " + path +
         ": No such file or directory";
}

TEST(SetMSBuildPropertiesTest, ReservedProperties) {
  tw::testing::FakeEnvironment env;
  env.WorkingDir = "/work";
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string Name;
    std::string ProjectFile, ProjectDir, SolutionFile;
    Map Want;
  } cases[] = {
      {"project file and no solution",
       "/src/app/App.Web.csproj",
       "/src/app",
       "",
       {{"msbuildinteractive", "false"},
        {"msbuildprojectdirectory", "/src/app"},
        {"msbuildprojectdirectorynoroot", "src/app"},
        {"msbuildstartupdirectory", "/src/app"},
        {"projectdir", "/src/app/"},
        {"msbuildprojectextension", ".csproj"},
        {"msbuildprojectfile", "App.Web.csproj"},
        {"msbuildprojectfullpath", "/src/app/App.Web.csproj"},
        {"msbuildprojectname", "App.Web"},
        {"platform", "AnyCPU"}}},
      {"relative paths and a solution",
       "app/proj",
       "app/",
       "../all.sln",
       {{"msbuildinteractive", "false"},
        {"msbuildprojectdirectory", "/work/app"},
        {"msbuildprojectdirectorynoroot", "work/app"},
        {"msbuildstartupdirectory", "/work/app"},
        {"projectdir", "/work/app/"},
        {"msbuildprojectextension", ""},
        {"msbuildprojectfile", "proj"},
        {"msbuildprojectfullpath", "/work/app/proj"},
        {"msbuildprojectname", "proj"},
        {"solutiondir", "../"},
        {"platform", "AnyCPU"}}},
      {"the root directory, no project file",
       "",
       "/",
       "/src/all.sln",
       {{"msbuildinteractive", "false"},
        {"msbuildprojectdirectory", "/"},
        {"msbuildprojectdirectorynoroot", ""},
        {"msbuildstartupdirectory", "/"},
        {"projectdir", "/"},
        {"solutiondir", "/src/"},
        {"platform", "AnyCPU"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Values from the environment of the same names do not survive.
    PropertyMap props{{"SolutionDir", "/from/env/"},
                      {"MSBuildProjectDirectory", "/from/env"},
                      {"Platform", "AnyCPU"}};
    Status status = SetMSBuildProperties(env, c.ProjectFile, c.ProjectDir, c.SolutionFile, props);
    ASSERT_TRUE(status.ok()) << status.error().Text();
    EXPECT_EQ(props.entries(), c.Want);
  }
}

TEST(SetMSBuildPropertiesTest, PathsThatCannotBeMadeAbsolute) {
  // Abs fails for paths that contain "unreachable".
  tw::testing::FakeEnvironment env;
  // emplace, not assignment: GCC 12 takes assigning to the empty optional for a read of it.
  env.AbsError.emplace("getwd: no such directory");
  env.AbsErrorFor = "unreachable";
  PropertyMap props;
  Status dir = SetMSBuildProperties(env, "", "unreachable", "", props);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().Text(), "SetMSBuildProperties: getwd: no such directory");

  Status file = SetMSBuildProperties(env, "unreachable.csproj", "/src", "", props);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().Text(), "SetMSBuildProperties: getwd: no such directory");
  EXPECT_EQ(props.Get("projectdir"), "/src/");  // what was set before the failure stays

  auto this_file = SetMSBuildThisFileProperties(env, "unreachable.props", props);
  ASSERT_FALSE(this_file.ok());
  EXPECT_EQ(this_file.error().Text(), "setMSBuildThisFileProperties: getwd: no such directory");
  EXPECT_FALSE(props.Has("msbuildthisfile"));

  ProcessedFiles processed;
  auto parsed = ParseProjectFileForProperties(env, "unreachable.csproj", processed, props);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().Text(),
            "ParseProjectFileForProperties: unable to determine absolute path of project file "
            "'unreachable.csproj': getwd: no such directory");
}

TEST(SetMSBuildThisFilePropertiesTest, SetAndRestored) {
  tw::testing::FakeEnvironment env;
  env.WorkingDir = "/src";
  PropertyMap props{{"MSBuildThisFile", "outer.props"}, {"Other", "x"}};
  {
    auto scope = SetMSBuildThisFileProperties(env, "app/props/common.build.props", props);
    ASSERT_TRUE(scope.ok()) << scope.error().Text();
    EXPECT_EQ(props.entries(), (std::map<std::string, std::string>{
                                   {"msbuildthisfile", "common.build.props"},
                                   {"msbuildthisfiledirectory", "/src/app/props/"},
                                   {"msbuildthisfiledirectorynoroot", "src/app/props/"},
                                   {"msbuildthisfileextension", ".props"},
                                   {"msbuildthisfilefullpath", "/src/app/props/common.build.props"},
                                   {"msbuildthisfilename", "common.build"},
                                   {"other", "x"},
                               }));
    ThisFileProperties moved = std::move(*scope);
    props.Set("msbuildthisfilename", "changed meanwhile");
  }
  EXPECT_EQ(props.entries(), (std::map<std::string, std::string>{{"msbuildthisfile", "outer.props"},
                                                                 {"other", "x"}}));
}

// One evaluation: the files of a project tree, the file read first, what the map must then hold
// (std::nullopt: the key is absent) and the exact warnings.
struct EvalCase {
  std::string Name;
  std::map<std::string, std::string> Files;
  std::string Entry;
  std::map<std::string, std::optional<std::string>> Want;
  std::vector<std::string> Warnings;  // "@" stands for the tree's directory
  std::vector<std::string> Debug;     // lines that must be among the debug lines
};

std::string Resolve(std::string text, const std::string& root) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
    at += root.size();
  }
  return text;
}

TEST(ParseProjectFileForPropertiesTest, PropertyAndImportRules) {
  const EvalCase cases[] = {
      {"a value past 1 MiB keeps its text as written, with a warning",
       {{"p.proj", "<Project><PropertyGroup><Half>" + std::string(size_t{1} << 19, 'x') +
                       "</Half><Full>$(Half)$(Half)</Full><Over>$(Full)y</Over>"
                       "</PropertyGroup></Project>"}},
       "p.proj",
       {{"over", "$(Full)y"}},
       {"Property Over of \"@/p.proj\" keeps its text as written: the expanded value of "
        "\"$(Full)y\" is longer than 1048576 bytes"},
       {}},
      {"properties see the values defined before them",
       {{"p.proj",
         "<Project><PropertyGroup><A>x</A><B>$(A)y</B><D>$(C)y</D><C>c</C>"
         "<List>one</List><List>$(List);two</List></PropertyGroup></Project>"}},
       "p.proj",
       {{"a", "x"}, {"b", "xy"}, {"d", "y"}, {"c", "c"}, {"list", "one;two"}},
       {},
       {}},
      {"empty elements set the empty text",
       {{"p.proj",
         "<Project><PropertyGroup><A>x</A><B>y</B></PropertyGroup>"
         "<PropertyGroup><A></A><B /></PropertyGroup></Project>"}},
       "p.proj",
       {{"a", ""}, {"b", ""}},
       {},
       {}},
      {"group and property conditions, evaluated at the element's end",
       {{"p.proj",
         "<Project><PropertyGroup><Cfg>Release</Cfg></PropertyGroup>"
         "<PropertyGroup Condition=\"'$(Cfg)' == 'Debug'\"><InDebug>yes</InDebug></PropertyGroup>"
         "<PropertyGroup Condition=\"'$(Cfg)' == 'Release'\">"
         "<InRelease>yes</InRelease><Cfg>Debug</Cfg><Late>no</Late></PropertyGroup>"
         "<PropertyGroup><Own Condition=\"'$(Cfg)' == 'Debug'\">own</Own>"
         "<Bad Condition=\"'$(Cfg)' = 'Debug'\">bad</Bad>"
         "<Unset Condition=\"'$(Nothing)'\">x</Unset></PropertyGroup></Project>"}},
       "p.proj",
       {{"indebug", std::nullopt},
        {"inrelease", "yes"},
        {"cfg", "Debug"},
        // The group condition no longer holds once Cfg has changed inside the group.
        {"late", std::nullopt},
        {"own", "own"},
        {"bad", std::nullopt},
        {"unset", std::nullopt}},
       {},
       {"ParseProjectFileForProperties: treating property condition as false: evaluateCondition: "
        "BoolExpr.eval: BoolTerm.eval: BoolFactor.eval: Comparison.eval: invalid boolean value "
        "\"\""}},
      {"items, targets and Choose",
       {{"p.proj",
         "<Project><ItemGroup><Compile Include=\"a.cs\">text</Compile></ItemGroup>"
         "<Target Name=\"T\"><PropertyGroup><InTarget>t</InTarget></PropertyGroup></Target>"
         "<Choose><When Condition=\"false\"><PropertyGroup><Branch>when</Branch></PropertyGroup>"
         "</When><Otherwise><PropertyGroup><Other>o</Other></PropertyGroup></Otherwise></Choose>"
         "<PropertyGroup><Nested><Inner>i</Inner>after</Nested></PropertyGroup></Project>"}},
       "p.proj",
       {{"compile", std::nullopt},
        {"intarget", "t"},
        {"branch", "when"},
        {"other", "o"},
        {"nested", "after"},
        {"inner", std::nullopt}},
       {},
       {}},
      {"the value is the last run of text before the end tag",
       {{"p.proj",
         "<Project><PropertyGroup><A>first<!-- note -->second</A>"
         "<B>one &amp; <![CDATA[two]]> three</B><C>\n  spaced\n</C></PropertyGroup></Project>"}},
       "p.proj",
       {{"a", "second"}, {"b", "one & two three"}, {"c", "\n  spaced\n"}},
       {},
       {}},
      {"unexpandable values are kept as written",
       {{"p.proj",
         "<Project><PropertyGroup><N>abc</N><U>$(N.ToUpper())</U><S>$(N.Substring(1))</S>"
         "<Open>$(N</Open></PropertyGroup></Project>"}},
       "p.proj",
       {{"u", "$(N.ToUpper())"}, {"s", "bc"}, {"open", "$(N"}},
       {},
       {}},
      {"imports: relative, through MSBuildThisFileDirectory, by pattern, conditional",
       {{"app/p.proj",
         "<Project><PropertyGroup><Where>$(MSBuildThisFileDirectory)</Where></PropertyGroup>"
         "<Import Project=\"..\\common.props\" />"
         "<Import Project=\"$(MSBuildThisFileDirectory)props/*.props\" />"
         "<Import Project=\"$(MSBuildThisFileDirectory)none/*.props\" />"
         "<Import Project=\"skipped.props\" Condition=\"'$(Common)' != 'yes'\" />"
         "<Import Project=\"broken.props\" Condition=\"'$(Common)' = 'yes'\" />"
         "<ImportGroup Condition=\"false\"><Import Project=\"grouped.props\" /></ImportGroup>"
         "<PropertyGroup Condition=\"false\"></PropertyGroup>"
         "<Import Project=\"after-group.props\" />"
         "<Import />"
         "<PropertyGroup><After>$(MSBuildThisFile)</After></PropertyGroup></Project>"},
        {"common.props",
         "<Project><PropertyGroup><Common>yes</Common>"
         "<CommonDir>$(MSBuildThisFileDirectory)</CommonDir>"
         "<CommonFile>$(MSBuildThisFileFullPath)</CommonFile></PropertyGroup></Project>"},
        {"app/props/b.props",
         "<Project><PropertyGroup><Seq>$(Seq)b</Seq></PropertyGroup></Project>"},
        {"app/props/a.props",
         "<Project><PropertyGroup><Seq>$(Seq)a</Seq></PropertyGroup></Project>"},
        {"app/props/c.targets", "<Project><PropertyGroup><Seq>c</Seq></PropertyGroup></Project>"},
        {"app/after-group.props",
         "<Project><PropertyGroup><AfterGroup>read</AfterGroup></PropertyGroup></Project>"}},
       "app/p.proj",
       {{"where", "@/app/"},
        {"common", "yes"},
        {"commondir", "@/"},
        {"commonfile", "@/common.props"},
        {"seq", "ab"},
        {"aftergroup", "read"},
        {"after", "p.proj"},
        {"msbuildthisfile", std::nullopt},
        {"msbuildthisfiledirectory", std::nullopt}},
       {"ParseProjectFileForProperties: ignoring Import @/app/none/*.props: " +
            NoFile("ParseProjectFileForProperties", "@/app/none/*.props"),
        "ParseProjectFileForProperties: invalid Import in project file: missing Project"},
       {"Begin Import ..\\common.props", "End Import ..\\common.props",
        "Begin Import @/app/props/*.props", "projectFilename = @/app/props/a.props",
        "ParseProjectFileForProperties: treating import condition as false: evaluateCondition: "
        "evaluation failed for \"'$(Common)' = 'yes'\": 1:13: invalid input text \"= 'yes'\""}},
      {"an import cycle is cut and each file read once",
       {{"one.props",
         "<Project><PropertyGroup><Count>$(Count)1</Count></PropertyGroup>"
         "<Import Project=\"two.props\" /></Project>"},
        {"two.props",
         "<Project><Import Project=\"one.props\" /><Import Project=\"./two.props\" />"
         "<PropertyGroup><Count>$(Count)2</Count></PropertyGroup></Project>"}},
       "one.props",
       {{"count", "12"}},
       {},
       {"ParseProjectFileForProperties: already processed project file '@/one.props'",
        "ParseProjectFileForProperties: already processed project file '@/two.props'"}},
      {"broken imports are skipped with a warning",
       {{"p.proj",
         "<Project><Import Project=\"bad.props\" /><Import Project=\"Sdk.props\" Sdk=\"X\" />"
         "<PropertyGroup><After>yes</After></PropertyGroup></Project>"},
        {"bad.props", "<Project><PropertyGroup><Partial>kept</Partial><Oops></PropertyGroup>"}},
       "p.proj",
       {{"partial", "kept"}, {"after", "yes"}},
       {"ParseProjectFileForProperties: ignoring Import @/bad.props: "
        "ParseProjectFileForProperties: "
        "error parsing project file '@/bad.props': XML syntax error on line 1: mismatched tag",
        "ParseProjectFileForProperties: ignoring Import @/Sdk.props: " +
            NoFile("ParseProjectFileForProperties", "@/Sdk.props")},
       {}},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempDir dir;
    for (const auto& [path, content] : c.Files) dir.WriteFile(path, content);
    tw::testing::FakeEnvironment env;
    PropertyMap props;
    ProcessedFiles processed;
    LogCapture logs;
    auto sdk = ParseProjectFileForProperties(env, dir.Sub(c.Entry), processed, props);
    std::string log = logs.Finish();
    ASSERT_TRUE(sdk.ok()) << sdk.error().Text();
    for (const auto& [key, value] : c.Want) {
      SCOPED_TRACE(key);
      EXPECT_EQ(props.Has(key), value.has_value());
      if (value) {
        EXPECT_EQ(props.Get(key), Resolve(*value, dir.path()));
      }
    }
    std::vector<std::string> warnings;
    for (const auto& w : c.Warnings) warnings.push_back(Resolve(w, dir.path()));
    EXPECT_EQ(Lines(log, "WARN"), warnings);
    for (const auto& d : c.Debug) {
      EXPECT_TRUE(HasLine(Lines(log, "DEBUG"), Resolve(d, dir.path())))
          << Resolve(d, dir.path()) << "\n"
          << log;
    }
  }
}

TEST(ParseProjectFileForPropertiesTest, SdkStyleTree) {
  const std::string root = kFixtures + "/sdk";
  const std::string app_dir = root + "/src/app";
  tw::testing::FakeEnvironment env;
  PropertyMap props{{"platform", "AnyCPU"}, {"configuration", "Debug"}};
  ASSERT_TRUE(SetMSBuildProperties(env, app_dir + "/app.csproj", app_dir, "", props).ok());

  auto props_file = GetPathOfFileAbove("Directory.Build.props", app_dir);
  ASSERT_TRUE(props_file.ok());
  EXPECT_EQ(*props_file, root + "/src/Directory.Build.props");

  LogCapture logs;
  std::string sdk;
  for (const std::string& file : {*props_file, app_dir + "/app.csproj"}) {
    ProcessedFiles processed;
    auto got = ParseProjectFileForProperties(env, file, processed, props);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    if (file == app_dir + "/app.csproj") sdk = *got;
  }
  std::string log = logs.Finish();

  EXPECT_EQ(sdk, "Microsoft.NET.Sdk");
  const std::map<std::string, std::optional<std::string>> want = {
      {"company", "Tarnwick Tests"},
      {"langversion", "latest"},
      {"topdir", root + "/"},
      {"srcdir", root + "/src/"},
      {"serilogversion", "3.1.1"},
      {"nullable", "enable"},
      {"targetframeworks", "net6.0;net48"},
      {"targetframework", std::nullopt},
      {"outputtype", "Exe"},
      {"configuration", "Debug"},
      {"defineconstants", ";APP;DEBUG"},
      {"appfile", "app.csproj"},
      {"debugtype", "full"},
      {"optimize", std::nullopt},
      // Choose, When and Otherwise are not interpreted: both branches are read.
      {"flavor", "core"},
      {"platforms", std::nullopt},
      {"broken", std::nullopt},
      {"order", "ab"},
      {"propsdir", app_dir + "/props/"},
      {"msbuildthisfile", std::nullopt},
      {"msbuildprojectname", "app"},
  };
  for (const auto& [key, value] : want) {
    SCOPED_TRACE(key);
    EXPECT_EQ(props.Has(key), value.has_value());
    if (value) {
      EXPECT_EQ(props.Get(key), *value);
    }
  }
  // src/Directory.Build.props hands over to the file above it through
  // $([MSBuild]::GetPathOfFileAbove(...)); only the two missing imports of the project warn.
  EXPECT_EQ(
      Lines(log, "WARN"),
      (std::vector<std::string>{
          "ParseProjectFileForProperties: ignoring Import " + app_dir + "/props/missing.props: " +
              NoFile("ParseProjectFileForProperties", app_dir + "/props/missing.props"),
          "ParseProjectFileForProperties: ignoring Import " + app_dir +
              "/Sdk.props: " + NoFile("ParseProjectFileForProperties", app_dir + "/Sdk.props"),
      }));
  const auto debug = Lines(log, "DEBUG");
  for (const std::string& line : {
           "projectFilename = " + root + "/src/Directory.Build.props",
           "Begin Import " + root + "/Directory.Build.props",
           "projectFilename = " + root + "/Directory.Build.props",
           "End Import " + root + "/Directory.Build.props",
           "projectFilename = " + app_dir + "/app.csproj",
           "Begin Import " + app_dir + "/props/*.props",
           "projectFilename = " + app_dir + "/props/a.props",
           "projectFilename = " + app_dir + "/props/b.props",
           "End Import " + app_dir + "/props/*.props",
       }) {
    EXPECT_TRUE(HasLine(debug, line)) << line;
  }
  EXPECT_FALSE(HasLine(debug, "projectFilename = " + app_dir + "/props/c.txt"));
}

TEST(ParseProjectFileForPropertiesTest, ImportCycleFixture) {
  tw::testing::FakeEnvironment env;
  PropertyMap props;
  ProcessedFiles processed;
  const std::string one = kFixtures + "/sdk/cycle/one.props";
  LogCapture logs;
  auto got = ParseProjectFileForProperties(env, one, processed, props);
  std::string log = logs.Finish();
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(props.Get("two"), "2 after 1");
  EXPECT_EQ(props.Get("aftertwo"), "2 after 1");
  EXPECT_EQ(processed, (ProcessedFiles{one, kFixtures + "/sdk/cycle/two.props"}));
  EXPECT_TRUE(
      HasLine(Lines(log, "DEBUG"),
              "ParseProjectFileForProperties: already processed project file '" + one + "'"));
  EXPECT_TRUE(Lines(log, "WARN").empty());

  // The same set in a second call: nothing is read again.
  PropertyMap again;
  auto second = ParseProjectFileForProperties(env, one, processed, again);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, "");
  EXPECT_EQ(again.size(), 0u);
}

TEST(ParseProjectFileForPropertiesTest, SyntaxErrorKeepsEarlierProperties) {
  tw::testing::FakeEnvironment env;
  PropertyMap props{{"msbuildthisfile", "outer"}};
  ProcessedFiles processed;
  const std::string file = kFixtures + "/broken/broken.csproj";
  auto got = ParseProjectFileForProperties(env, file, processed, props);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "ParseProjectFileForProperties: error parsing project file '" +
                                    file + "': XML syntax error on line 11: mismatched tag");
  EXPECT_EQ(props.Get("targetframework"), "net6.0");
  EXPECT_EQ(props.Get("kept"), "yes");
  EXPECT_FALSE(props.Has("unclosed"));
  EXPECT_EQ(props.Get("msbuildthisfile"), "outer");  // restored on the error path too
  EXPECT_FALSE(props.Has("msbuildthisfiledirectory"));

  auto missing = ParseProjectFileForProperties(env, kFixtures + "/none.csproj", processed, props);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(),
            NoFile("ParseProjectFileForProperties", kFixtures + "/none.csproj"));
}

TEST(ParseProjectFileForPropertiesTest, ValueLargerThanTheReadersBuffer) {
  // A value of several buffers' length, with line breaks and references, starting just before a
  // buffer boundary.
  std::string padding(60000, ' ');
  std::string value, expected;
  for (int i = 0; i < 20000; ++i) {
    value += "line " + std::to_string(i) + " &amp;\n";
    expected += "line " + std::to_string(i) + " &\n";
  }
  testing::TempDir dir;
  const std::string file =
      dir.WriteFile("big.proj", "<Project>" + padding + "<PropertyGroup><Big>" + value +
                                    "</Big><Small>s</Small></PropertyGroup></Project>");
  tw::testing::FakeEnvironment env;
  PropertyMap props;
  ProcessedFiles processed;
  auto got = ParseProjectFileForProperties(env, file, processed, props);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(props.Get("big").size(), expected.size());
  EXPECT_TRUE(props.Get("big") == expected);
  EXPECT_EQ(props.Get("small"), "s");
}

TEST(GetPathOfFileAboveTest, NearestRegularFileUpToTheRoot) {
  testing::TempDir dir;
  dir.WriteFile("Directory.Build.props", "<Project/>");
  dir.MakeDir("src/Directory.Build.props");  // a directory of that name is passed over
  dir.MakeDir("src/app/sub");
  dir.WriteFile("src/app/Other.props", "<Project/>");
  dir.WriteFile("linked/real.props", "<Project/>");
  dir.MakeDir("linked/inner");
  ASSERT_EQ(::symlink(dir.Sub("linked/real.props").c_str(),
                      dir.Sub("linked/inner/Directory.Build.props").c_str()),
            0);
  struct Case {
    std::string Name, From, Want;
  } cases[] = {
      {"Directory.Build.props", dir.Sub("src/app/sub"), dir.Sub("Directory.Build.props")},
      {"Directory.Build.props", dir.path(), dir.Sub("Directory.Build.props")},
      {"Other.props", dir.Sub("src/app/sub"), dir.Sub("src/app/Other.props")},
      {"Directory.Build.props", dir.Sub("linked/inner"),
       dir.Sub("linked/inner/Directory.Build.props")},
      {"Tarnwick.Missing.1f0c2d.props", dir.Sub("src/app"), ""},
      {"Directory.Build.props", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name + " from " + c.From);
    auto got = GetPathOfFileAbove(c.Name, c.From);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(*got, c.Want);
  }
}

}  // namespace
}  // namespace tw::msbuild
