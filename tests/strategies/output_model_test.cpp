#include "strategies/output_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "strategies/output_model_internal.h"
#include "support/fake_environment.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tw::strategies {
namespace {

using ::testing::ElementsAre;
using tw::testing::LevelLines;
using tw::testing::LogCapture;
using tw::testing::ReadFile;
using tw::testing::TempDir;

ModuleInfo MavenModule(const std::string& file) {
  ModuleInfo m;
  m.ModuleFile = file;
  m.ModuleDir = "/src";
  m.ModuleName = "src/pom";
  m.ModuleVersion = "Unknown";
  m.Strategy = "MAVEN";
  return m;
}

TEST(SerializeOutputTest, Forms) {
  struct Case {
    const char* Name;
    InspectionOutput Output;
    std::string Want;
  };
  std::vector<Case> cases;

  cases.push_back({"no module", InspectionOutput{"/src/app", {}},
                   R"({"Dir":"/src/app","Modules":{}})"
                   "\n"});

  {
    InspectionOutput out{"/src", {}};
    out.Modules["/src/pom.xml"] = MavenModule("/src/pom.xml");
    cases.push_back({"module without dependencies: null list, empty table", out,
                     R"({"Dir":"/src","Modules":{"/src/pom.xml":{"ModuleFile":"/src/)"
                     R"(pom.xml","ModuleDir":"/src","ModuleName":"src/pom",)"
                     R"("ModuleVersion":"Unknown","Dependencies":null,"Components":{},)"
                     R"("Strategy":"MAVEN"}}})"
                     "\n"});
  }
  {
    InspectionOutput out{"/src", {}};
    ModuleInfo m;
    m.ModuleFile = "/src/Web/Web.csproj";
    m.ModuleDir = "/src/Web";
    m.Dependencies = std::vector<DependencyRef>{};
    m.Strategy = "MSBUILD";
    out.Modules[m.ModuleFile] = m;
    cases.push_back({"empty list and omitted name and version", out,
                     R"({"Dir":"/src","Modules":{"/src/Web/Web.csproj":{"ModuleFile":)"
                     R"("/src/Web/Web.csproj","ModuleDir":"/src/Web","Dependencies":[],)"
                     R"("Components":{},"Strategy":"MSBUILD"}}})"
                     "\n"});
  }
  {
    InspectionOutput out{"/src", {}};
    ModuleInfo m = MavenModule("/src/pom.xml");
    m.Dependencies = std::vector<DependencyRef>{{"b", "g:b:1"}};
    Dependency full;
    full.IncludedBy = {{"b", "g:b:1"}, {"c", "g:c:2"}};
    full.InclusionType = InclusionKind::kTransitive;
    full.MavenCoordinates = OutputMavenCoordinates{"g", "a", "3", "jar", "tests"};
    full.DependencyType = DependencyKind::kMaven;
    full.DependencySource = SourceKind::kModule;
    full.Name = "g:a:3";
    full.Version = "3";
    full.Present = Presence::kPresent;
    full.Artifacts = std::vector<std::string>{"/m2/a.jar", "/m2/a.pom"};
    full.MetadataFile = "/m2/meta.xml";
    full.ModuleFile = "/src/a/pom.xml";
    full.Scope = "test";
    full.ShadedBy = DependencyRef{"b", "g:b:1"};
    Dependency bare;
    bare.InclusionType = InclusionKind::kDirect;
    bare.MavenCoordinates = OutputMavenCoordinates{"g", "b", "1", "pom", ""};
    bare.DependencyType = DependencyKind::kMaven;
    bare.DependencySource = SourceKind::kExternal;
    bare.Name = "g:b:1";
    bare.Version = "1";
    m.Components["a"] = full;
    m.Components["B"] = bare;  // upper case sorts first
    out.Modules[m.ModuleFile] = m;
    cases.push_back(
        {"every field, omitted fields and byte order of keys", out,
         R"({"Dir":"/src","Modules":{"/src/pom.xml":{"ModuleFile":"/src/pom.xml",)"
         R"("ModuleDir":"/src","ModuleName":"src/pom","ModuleVersion":"Unknown",)"
         R"("Dependencies":[{"Id":"b","Description":"g:b:1"}],"Components":{)"
         R"("B":{"IncludedBy":[],"InclusionType":"DIRECT","MavenCoordinates":{)"
         R"("GroupId":"g","ArtifactId":"b","Version":"1","ArtifactType":"pom"},)"
         R"("DependencyType":"MAVEN","DependencySource":"EXTERNAL","Name":"g:b:1",)"
         R"("Version":"1","Artifacts":null},)"
         R"("a":{"IncludedBy":[{"Id":"b","Description":"g:b:1"},{"Id":"c",)"
         R"("Description":"g:c:2"}],"InclusionType":"TRANSITIVE","MavenCoordinates":{)"
         R"("GroupId":"g","ArtifactId":"a","Version":"3","ArtifactType":"jar",)"
         R"("Classifier":"tests"},"DependencyType":"MAVEN","DependencySource":"MODULE",)"
         R"("Name":"g:a:3","Version":"3","Present":"PRESENT","Artifacts":[)"
         R"("/m2/a.jar","/m2/a.pom"],"MetadataFile":"/m2/meta.xml","ModuleFile":)"
         R"("/src/a/pom.xml","Scope":"test","ShadedBy":{"Id":"b","Description":)"
         R"("g:b:1"}}},"Strategy":"MAVEN"}}})"
         "\n"});
  }
  {
    InspectionOutput out{"/src", {}};
    ModuleInfo nuget;
    nuget.ModuleFile = "/src/App.csproj";
    nuget.ModuleDir = "/src";
    nuget.Dependencies = std::vector<DependencyRef>{};
    Dependency pkg;
    pkg.InclusionType = InclusionKind::kDirect;
    pkg.DependencyType = DependencyKind::kNuget;
    pkg.DependencySource = SourceKind::kExternal;
    pkg.Name = "Newtonsoft.Json";
    pkg.Version = "13.0.1";
    pkg.Present = Presence::kMissing;
    pkg.Artifacts = std::vector<std::string>{};
    nuget.Components["n"] = pkg;
    nuget.Strategy = "MSBUILD";
    out.Modules[nuget.ModuleFile] = nuget;
    cases.push_back({"component without coordinates and with an empty file list", out,
                     R"({"Dir":"/src","Modules":{"/src/App.csproj":{"ModuleFile":)"
                     R"("/src/App.csproj","ModuleDir":"/src","Dependencies":[],)"
                     R"("Components":{"n":{"IncludedBy":[],"InclusionType":"DIRECT",)"
                     R"("DependencyType":"NUGET","DependencySource":"EXTERNAL","Name":)"
                     R"("Newtonsoft.Json","Version":"13.0.1","Present":"MISSING",)"
                     R"("Artifacts":[]}},"Strategy":"MSBUILD"}}})"
                     "\n"});
  }
  {
    InspectionOutput out{"/a&b", {}};
    ModuleInfo m;
    m.ModuleFile = "/a&b/pom.xml";
    m.ModuleDir = "/a&b";
    m.ModuleName = "<x>\"\\\n\xe2\x80\xa8\xff";
    m.Strategy = "MAVEN";
    out.Modules[m.ModuleFile] = m;
    cases.push_back({"escapes in keys and values", out,
                     R"({"Dir":"/a\u0026b","Modules":{"/a\u0026b/pom.xml":{"ModuleFile":)"
                     R"("/a\u0026b/pom.xml","ModuleDir":"/a\u0026b","ModuleName":)"
                     "\"\\u003cx\\u003e\\\"\\\\\\n\\u2028\xef\xbf\xbd\",\"Dependencies\":null,"
                     R"("Components":{},"Strategy":"MAVEN"}}})"
                     "\n"});
  }
  {
    InspectionOutput out{"/src", {}};
    ModuleInfo main = MavenModule("/src/pom.xml");
    main.Strategy = "GRADLE";
    ModuleInfo other = MavenModule("/src/pom.xml");
    other.Dependencies = std::vector<DependencyRef>{};
    main.OtherViews["MAVEN"] = other;
    out.Modules[main.ModuleFile] = main;
    cases.push_back({"other views nested after the strategy", out,
                     R"({"Dir":"/src","Modules":{"/src/pom.xml":{"ModuleFile":"/src/)"
                     R"(pom.xml","ModuleDir":"/src","ModuleName":"src/pom",)"
                     R"("ModuleVersion":"Unknown","Dependencies":null,"Components":{},)"
                     R"("Strategy":"GRADLE","OtherViews":{"MAVEN":{"ModuleFile":"/src/)"
                     R"(pom.xml","ModuleDir":"/src","ModuleName":"src/pom",)"
                     R"("ModuleVersion":"Unknown","Dependencies":[],"Components":{},)"
                     R"("Strategy":"MAVEN"}}}}})"
                     "\n"});
  }

  for (const Case& c : cases) {
    EXPECT_EQ(SerializeOutput(c.Output), c.Want) << c.Name;
  }
}

// A packed module is written exactly as the module it was made from, other views included.
TEST(PackComponentsTest, PackedModulesAreWrittenAsBefore) {
  ModuleInfo full = MavenModule("/src/pom.xml");
  Dependency lib;
  lib.IncludedBy = {DependencyRef{"id-app", "org.a:app:jar:1.0:compile"}};
  lib.InclusionType = InclusionKind::kTransitive;
  lib.MavenCoordinates = OutputMavenCoordinates{"org.a", "lib", "2.0", "jar", ""};
  lib.DependencyType = DependencyKind::kMaven;
  lib.DependencySource = SourceKind::kExternal;
  lib.Name = "org.a:lib:jar:2.0:compile";
  lib.Version = "2.0";
  lib.Present = Presence::kMissing;
  lib.Scope = "compile";
  full.Components["id-lib"] = lib;
  Dependency app = lib;
  app.IncludedBy.clear();
  app.InclusionType = InclusionKind::kDirect;
  app.Name = "org.a:app:jar:1.0:compile";
  full.Components["id-app"] = app;
  full.Dependencies = std::vector<DependencyRef>{{"id-app", "org.a:app:jar:1.0:compile"}};
  ModuleInfo empty = MavenModule("/src/b/pom.xml");
  full.OtherViews["GRADLE"] = empty;

  InspectionOutput plain{"/src", {}};
  plain.Modules["/src/pom.xml"] = full;
  plain.Modules["/src/b/pom.xml"] = empty;
  const std::string want = SerializeOutput(plain);

  InspectionOutput packed = plain;
  for (auto& [path, module] : packed.Modules) {
    for (auto& [name, view] : module.OtherViews) PackComponents(view);
    PackComponents(module);
    EXPECT_TRUE(module.Components.empty()) << path;
  }
  EXPECT_EQ(SerializeOutput(packed), want);
  EXPECT_NE(want.find(R"("Components":{"id-app":{)"), std::string::npos) << want;
}

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(SerializeOutputToFileTest, CreatesTheFileReadableAndWritableByAllUnderTheUmask) {
  TempDir dir;
  InspectionOutput out{"/src", {}};
  {
    UmaskScope mask(0);
    ASSERT_TRUE(SerializeOutputToFile(out, dir.Sub("open.json")).ok());
  }
  {
    UmaskScope mask(027);
    ASSERT_TRUE(SerializeOutputToFile(out, dir.Sub("masked.json")).ok());
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.Sub("open.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(::stat(dir.Sub("masked.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(dir.Sub("open.json")), R"({"Dir":"/src","Modules":{}})"
                                            "\n");
}

TEST(SerializeOutputToFileTest, TruncatesALongerExistingFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("out.json", std::string(500, 'x') + "\n");
  ASSERT_TRUE(SerializeOutputToFile(InspectionOutput{"/d", {}}, path).ok());
  EXPECT_EQ(ReadFile(path), R"({"Dir":"/d","Modules":{}})"
                            "\n");
}

TEST(SerializeOutputToFileTest, Failures) {
  TempDir dir;
  const std::string missing = dir.Sub("no/such/dir/out.json");
  Status st = SerializeOutputToFile(InspectionOutput{"/d", {}}, missing);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(),
            "SerializeOutputToFile: error writing inspection output file: open " + missing +
                ": no such file or directory");
  ASSERT_TRUE(st.error().Cause().has_value());

  st = SerializeOutputToFile(InspectionOutput{"/d", {}}, dir.path());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(),
            "SerializeOutputToFile: error writing inspection output file: open " + dir.path() +
                ": is a directory");

  // A device that takes no data: the open works, the write fails.
  st = SerializeOutputToFile(InspectionOutput{"/d", {}}, "/dev/full");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(),
            "SerializeOutputToFile: error serializing inspection output model: write /dev/full: "
            "no space left on device");
}

// The names in a directory, sorted.
std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An output of about 100 KB.
InspectionOutput LargeOutput() {
  InspectionOutput out{"/src", {}};
  for (int i = 0; i < 1000; ++i) {
    out.Modules["m" + std::to_string(i)] = MavenModule(std::string(80, 'a') + std::to_string(i));
  }
  return out;
}

TEST(SerializeOutputToFileTest, AFailedWriteLeavesThePreviousFileAsItWas) {
  TempDir dir;
  const std::string path = dir.WriteFile("out.json", "previous\n");
  // A file size limit below the output's size makes the write fail with EFBIG, as a full disk
  // would; the child process keeps the limit to itself.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      16384, 16384
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status st = SerializeOutputToFile(LargeOutput(), path);
    bool want = !st.ok() && st.error().Text() ==
                                "SerializeOutputToFile: error serializing inspection output "
                                "model: write " +
                                    path + ": file too large";
    ::_exit(want ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(path), "previous\n");
  EXPECT_THAT(DirNames(dir.path()), ElementsAre("out.json"));

  // Without the limit the file is replaced whole, keeping its permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(SerializeOutputToFile(LargeOutput(), path).ok());
  EXPECT_EQ(ReadFile(path), SerializeOutput(LargeOutput()));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THAT(DirNames(dir.path()), ElementsAre("out.json"));
}

TEST(SerializeOutputToFileTest, AReadOnlyDirectoryLeavesThePreviousFileAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  const std::string path = dir.WriteFile("ro/out.json", "previous\n");
  ASSERT_EQ(::chmod(dir.Sub("ro").c_str(), 0555), 0);
  Status st = SerializeOutputToFile(LargeOutput(), path);
  ::chmod(dir.Sub("ro").c_str(), 0755);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(),
            "SerializeOutputToFile: error writing inspection output file: open " + path +
                ": permission denied");
  EXPECT_EQ(ReadFile(path), "previous\n");
  EXPECT_THAT(DirNames(dir.Sub("ro")), ElementsAre("out.json"));
}

TEST(SerializeOutputToFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  const std::string real = dir.WriteFile("real.json", "previous\n");
  ASSERT_EQ(::symlink(real.c_str(), dir.Sub("link.json").c_str()), 0);
  ASSERT_TRUE(SerializeOutputToFile(InspectionOutput{"/d", {}}, dir.Sub("link.json")).ok());
  EXPECT_EQ(ReadFile(real), R"({"Dir":"/d","Modules":{}})"
                            "\n");
  struct stat st {};
  ASSERT_EQ(::lstat(dir.Sub("link.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SerializeOutputToFileTest, LogsTheLocationAtDebug) {
  TempDir dir;
  LogCapture capture;
  EXPECT_TRUE(SerializeOutputToFile(InspectionOutput{"/d", {}}, dir.Sub("o.json")).ok());
  EXPECT_THAT(LevelLines(capture.Finish()),
              ElementsAre("[DEBUG] Writing output file to location '" + dir.Sub("o.json") + "'"));
}

TEST(OutputFileWriterTest, WritesWhatSerializeOutputWritesForTheSameModules) {
  // Modules as strategies hand them on: out of order, a second strategy's model of a file (its
  // other views, by strategy, the last of a strategy standing), a failed module, keys to escape.
  std::vector<ModuleInfo> made;
  made.push_back(MavenModule("/src/z/pom.xml"));
  ModuleInfo packed = MavenModule("/src/a&b/pom.xml");
  packed.Dependencies = std::vector<DependencyRef>{{"x", "g:x:1"}};
  Dependency component;
  component.InclusionType = InclusionKind::kDirect;
  component.DependencyType = DependencyKind::kMaven;
  component.DependencySource = SourceKind::kExternal;
  component.Name = "g:x:1";
  component.Version = "1";
  component.Present = Presence::kMissing;
  packed.Components["x"] = component;
  PackComponents(packed);
  made.push_back(packed);
  made.push_back(FailedModuleInfo("/src/m/pom.xml", "/src", "MAVEN",
                                  Error("GET https://h/p.pom?token=abc: 401")));
  ModuleInfo gradle = MavenModule("/src/z/pom.xml");
  gradle.Strategy = "GRADLE";
  gradle.ModuleName = "first";
  made.push_back(gradle);
  ModuleInfo msbuild = MavenModule("/src/z/pom.xml");
  msbuild.Strategy = "MSBUILD";
  made.push_back(msbuild);
  gradle.ModuleName = "second";
  made.push_back(gradle);

  InspectionOutput whole{"/src", {}};
  ModuleTableSink table(whole.Modules);
  TempDir dir;
  const std::string path = dir.Sub("out.json");
  const tw::testing::FakeEnvironment env;
  auto writer = OutputFileWriter::Open(env, path, "/src");
  ASSERT_TRUE(writer.ok()) << writer.error().Text();
  for (const ModuleInfo& module : made) {
    table.Add(module);
    (*writer)->Add(module);
  }
  // Nothing reaches the target before the end.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE((*writer)->Finish().ok());
  const std::string written = ReadFile(path);
  EXPECT_EQ(written, SerializeOutput(whole));
  EXPECT_NE(written.find(R"("Strategy":"MAVEN","Error":"GET https://h/p.pom?token=xxxxx: 401"})"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(R"("OtherViews":{"GRADLE":{)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("ModuleName":"second")"), std::string::npos) << written;
  // Only the output file is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(OutputFileWriterTest, CountsWhatTheRunLost) {
  std::map<std::string, ModuleInfo> modules;
  ModuleTableSink table(modules);
  TallyingSink tally(table);
  ModuleInfo a = MavenModule("/src/a/pom.xml");
  a.MissingComponents = 2;
  a.UncollectedDependencies = 1;
  tally.Add(a);
  ModuleInfo a_again = a;
  a_again.Strategy = "GRADLE";
  tally.Add(a_again);
  tally.Add(FailedModuleInfo("/src/b/pom.xml", "/src", "MAVEN", Error("no")));
  EXPECT_EQ(tally.Tally().ModuleFiles, 2u);
  EXPECT_TRUE(tally.Tally().Incomplete());
  EXPECT_EQ(tally.Tally().SummaryLine(),
            "Summary: 1 modules left out, 4 components MISSING, 2 dependencies not collected");
  EXPECT_EQ(modules.size(), 2u);
  EXPECT_FALSE(RunTally{}.Incomplete());
}

}  // namespace
}  // namespace tw::strategies
