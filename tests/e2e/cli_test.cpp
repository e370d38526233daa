// Runs the built program with command lines of the front end and compares what it prints, its
// exit code and the output file byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;

// A copy of the help text kept apart from the front end, so a change of the screen has to be made
// here too, down to the spaces. The program prints it with its final line feed, which the parser's
// own output lacks.
const std::string kGlobalUsage = R"TXT(Tarnwick

USAGE:
   tarnwick (-h | --help)
   tarnwick (-v | --version)
   tarnwick [options] <command> [<args>...]

DESCRIPTION:
   Retrieve dependencies and other information from supported projects without
   requiring a build environment.

OPTIONS:
   -h --help                          Show this screen.
   -v --version                       Show version.
   -V --verbose                       Add debug messages;
                                      highest level of detail possible.
   -q --quiet                         Display only error messages.
   --machine-readable-output <style>  Set the output to be machine-readable.
                                      Style must be json.

COMMANDS:
   inspect                Build a best-effort model of all projects in the
                          given target directory.
)TXT";

const std::string kInspectUsage = R"TXT(Tarnwick
Inspect: Extract information from supported modules in the given directory.

USAGE:
   tarnwick inspect (-h | --help)
   tarnwick inspect --dir <dir>
                              --output-file <output-file>
                             [--cyclonedx-file <cyclonedx-file>]
                             [--spdx-file <spdx-file>]
                             [--skip-binary-downloads]
                             [--fail-on-incomplete]
                             [--exclude <exclude>]...
                             [--build-system <bs>]...
                             [--conf <conf>]...
                             [--force-maven-repos <repo>]...
                             [--force-gradle-repos <repo>]...
                             [--force-nuget-repos <repo>]...


DESCRIPTION:
  Build a best-effort model of all modules in the given directory without requiring a build or build environment.

OPTIONS:
   -h --help                    Show this message.
   --dir <dir>                  Directory to be inspected.
   --output-file <output-file>  Json file that'll contain all information
                                relevant to the identified modules.
   --cyclonedx-file <cyclonedx-file>  CycloneDX 1.6 Json file that'll list the same modules
                                and components with package URLs, licences, hashes and
                                the dependency graph.
   --spdx-file <spdx-file>      SPDX 2.3 Json file with the same content.
   --skip-binary-downloads      Skips download of binaries where possible.
   --fail-on-incomplete         Exit with code 3 when a module could not be resolved, a component
                                is MISSING or a dependency could not be collected.
   --exclude <exclude>          Regular expression that determines what files or directories
                                will be ignored while identifying module files.
   --build-system <bs>          Indicates the type of modules to be identified and inspected.
                                Available build systems:
                                  DEFAULT: Enables inspection for MAVEN, GRADLE, MSBUILD and NPM.
                                  MAVEN: Inspect pom.xml files; honours Maven settings.
                                  GRADLE: Inspect *.gradle files; honours Maven repositories and settings.
                                  MSBUILD: Inspect *.sln and *.csproj files.
   --conf <conf>                Configure inspection behaviours for supported build and repository systems.
                                Supported values:
                                By repository system:
                                   MAVEN (Gradle and Maven build systems)
                                    - REPO : Defines a blessed repository, can be used multiple times.
                                             Will ignore other remote repositories and use the given one(s) instead.
                                             Example:
                                              >  --conf "maven.repo:https://repo.example.com/maven2"
                                              >  --conf "maven.repo:https://artifacts.example.org/repository/maven-public"
                                   NUGET (MSBuild build system)
                                    - REPO : Defines a blessed repository, can be used multiple times.
                                             Will ignore other remote repositories and use the given one(s) instead.
                                             Example:
                                              >  --conf "nuget.repo:https://nuget.example.com/v3/index.json"
                                              >  --conf "nuget.repo:https://packages.example.org/nuget/v3/index.json"
   --force-maven-repos <repo>  Maven repository override (Deprecated).
   --force-gradle-repos <repo>  Gradle repository override (Deprecated).
   --force-nuget-repos <repo>  Nuget repository override (Deprecated).
)TXT";

// Ends with a line feed because the program ends the printed section with one. Error cases put
// their message line in front of it.
const std::string kGlobalSection =
    "USAGE:\n"
    "   tarnwick (-h | --help)\n"
    "   tarnwick (-v | --version)\n"
    "   tarnwick [options] <command> [<args>...]\n";

const std::string kInspectSection =
    "USAGE:\n"
    "   tarnwick inspect (-h | --help)\n"
    "   tarnwick inspect --dir <dir>\n"
    "                              --output-file <output-file>\n"
    "                             [--cyclonedx-file <cyclonedx-file>]\n"
    "                             [--spdx-file <spdx-file>]\n"
    "                             [--skip-binary-downloads]\n"
    "                             [--fail-on-incomplete]\n"
    "                             [--exclude <exclude>]...\n"
    "                             [--build-system <bs>]...\n"
    "                             [--conf <conf>]...\n"
    "                             [--force-maven-repos <repo>]...\n"
    "                             [--force-gradle-repos <repo>]...\n"
    "                             [--force-nuget-repos <repo>]...\n";

// Expected at the start of standard output for inspect runs that parse and for unknown commands.
// Help screens and usage errors come without it, and -q removes it.
const std::string kHeader = "[INFO] tarnwick v2024.12.1\n";
// The json style writes the header as a log record on one line. <TS> is left for ExpectText to
// match, since the time changes with each run.
const std::string kJsonHeader =
    R"({"data":{"level":"INFO","message":"tarnwick v2024.12.1","timestamp":"<TS>"},"type":"log"})"
    "\n";

// The support request of an unexpected error; <CMD> is the whole command line.
const std::string kSupport =
    "[INFO] If this unknown error persists, contact support@tarnwick.dev\n"
    "[INFO] In the email, please include the following:\n"
    "[INFO]   - Command: <CMD>\n"
    "[INFO]   - Operating System: linux\n"
    "[INFO]   - Copy of error details displayed above\n";

const char kTimestamp[] = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2}))";

// Builds the one line that the json style prints for an error, with the keys in alphabetical
// order. It carries no timestamp, so it can be compared exactly.
std::string ErrorRecord(const std::string& type, const std::string& code,
                        const std::string& message) {
  std::string escaped;
  for (char c : message) {
    // Just quotes and backslashes are escaped, so the message must hold no control characters. For
    // example, "NPM" in quotes becomes \"NPM\".
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"data":{"error-code":")" + code + R"(","error-message":")" + escaped +
         R"(","error-type":")" + type + R"("},"type":"error"})" + "\n";
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the placeholder
  // isn't replaced again. The placeholder must not be empty: an empty one is found at every
  // position and the loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Exact comparison, except that each <TS> stands for an RFC 3339 timestamp.
void ExpectText(const std::string& actual, const std::string& expected, const char* what) {
  if (expected.find("<TS>") == std::string::npos) {
    EXPECT_EQ(actual, expected) << what;
    return;
  }
  std::string pattern;
  size_t start = 0;
  for (size_t at = expected.find("<TS>"); at != std::string::npos;
       at = expected.find("<TS>", start)) {
    // The text between placeholders is quoted, because json and log lines are full of characters
    // such as { [ . that a pattern would read as operators. For kJsonHeader the pattern becomes
    // the quoted text up to the time, then kTimestamp, then the quoted rest.
    pattern += RE2::QuoteMeta(expected.substr(start, at - start)) + kTimestamp;
    // Skips the four characters of <TS>.
    start = at + 4;
  }
  pattern += RE2::QuoteMeta(expected.substr(start));
  // FullMatch ties the pattern to both ends, so extra output before or after the expected text
  // fails.
  EXPECT_TRUE(RE2::FullMatch(actual, pattern)) << what << "\nactual:\n"
                                               << actual << "\nexpected:\n"
                                               << expected;
}

// A working directory for one run: an empty tree "tree", a regular file "file.txt" and a folder
// "outdir". Paths in arguments are relative to it; <T> stands for its absolute path.
struct Workspace {
  TempDir Root{"tw-e2e-"};
  Workspace() {
    Root.MakeDir("tree");
    Root.MakeDir("outdir");
    Root.WriteFile("file.txt", "text\n");
  }
  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.Args = args;
    options.Cwd = Root.path();
    return RunProgram(options);
  }
  std::string Expand(const std::string& text, const std::vector<std::string>& args) const {
    std::string cmd = ::tw::testing::ProgramPath();
    for (const auto& a : args) cmd += " " + a;
    return ReplaceAll(ReplaceAll(text, "<CMD>", cmd), "<T>", Root.path());
  }
};

struct Case {
  std::vector<std::string> Args;
  std::string Out;
  std::string Err;
  int Code;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Workspace ws;
    RunResult r = ws.Run(c.Args);
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    EXPECT_EQ(r.ExitCode, c.Code);
    ExpectText(r.Out, ws.Expand(c.Out, c.Args), "standard output");
    ExpectText(r.Err, ws.Expand(c.Err, c.Args), "standard error");
  }
}

// An empty command line shows the global help with exit code 0, although the grammar alone asks
// for a <command>. "inspect --dir tree -h" shows help even though --output-file is missing, and -V
// adds no debug lines to a help screen.
TEST(CliEndToEnd, HelpVersionAndUsageTexts) {
  RunCases({
      {{}, kGlobalUsage, "", 0},
      {{"-h"}, kGlobalUsage, "", 0},
      {{"--help"}, kGlobalUsage, "", 0},
      {{"--he"}, kGlobalUsage, "", 0},
      {{"help"}, kGlobalUsage, "", 0},
      {{"help", "help"}, kGlobalUsage, "", 0},
      {{"-V", "help"}, kGlobalUsage, "", 0},
      {{"--version"}, "v2024.12.1\n", "", 0},
      {{"-v"}, "v2024.12.1\n", "", 0},
      {{"help", "inspect"}, kInspectUsage, "", 0},
      {{"inspect", "-h"}, kInspectUsage, "", 0},
      {{"inspect", "--help"}, kInspectUsage, "", 0},
      {{"inspect", "--dir", "tree", "-h"}, kInspectUsage, "", 0},
      // Quiet mode and json style send the parser's texts to the null device.
      {{"-q", "help"}, "", "", 0},
      {{"--machine-readable-output", "json", "help", "inspect"}, "", "", 0},
      {{"--mach", "json", "inspect", "-h"}, "", "", 0},
  });
}

// The global options are checked before the command runs. The conflict of quiet and verbose is
// reported as plain text even with the json style given, and the style name is case-sensitive:
// "JSON" is refused. -q doesn't hide these errors.
TEST(CliEndToEnd, GlobalOptionErrors) {
  const std::string both =
      "[ERROR] Quiet mode and verbose mode cannot be enabled at the same time.\n"
      "Please specify one of '--verbose' or '--quiet' but not both.\n";
  RunCases({
      {{"-q", "-V", "inspect"}, "", both, 1},
      {{"-qV", "help"}, "", both, 1},
      {{"--machine-readable-output", "json", "-q", "-V", "inspect", "--dir", "tree"}, "", both, 1},
      {{"--machine-readable-output", "JSON", "help"},
       "",
       "[ERROR] Machine readable output style 'JSON' is not valid.\n",
       1},
      {{"--mach=xml", "-q", "help"},
       "",
       "[ERROR] Machine readable output style 'xml' is not valid.\n",
       1},
      // Malformed command lines: message (if any) and the usage section.
      {{"--out", "json", "help"}, "", kGlobalSection, 1},
      {{"-q"}, "", kGlobalSection, 1},
      {{"-x", "help"}, "", kGlobalSection, 1},
      {{"--verbose=1", "help"}, "", "--verbose must not have an argument\n" + kGlobalSection, 1},
      {{"--machine-readable-output"},
       "",
       "--machine-readable-output requires argument\n" + kGlobalSection,
       1},
      {{"--ver", "help"},
       "",
       "--ver is not a unique prefix: --version, --verbose?\n" + kGlobalSection,
       1},
  });
}

// The same bad word ends in two ways. As a command it is a user error with exit code 1; as the
// topic of help it is an unexpected error with exit code 2, which also prints the support request
// to standard output. -q drops that request but keeps the error chain.
TEST(CliEndToEnd, UnknownCommands) {
  // The outer error comes first and its cause follows, indented by two more spaces. The json style
  // joins the two with ": " in a single record.
  const std::string chain =
      "[ERROR] An unexpected error occurred.\n"
      "[ERROR]   The command 'foo' is not valid.\n";
  RunCases({
      {{"foo"}, kHeader, "[ERROR] The command 'foo' is not valid.\n", 1},
      {{"-V", "foo", "--dir", "x"}, kHeader, "[ERROR] The command 'foo' is not valid.\n", 1},
      {{"-q", "foo"}, "", "[ERROR] The command 'foo' is not valid.\n", 1},
      {{"--mach", "json", "foo"},
       kJsonHeader +
           ErrorRecord("user-error", "INVALID-CLI-COMMAND", "The command 'foo' is not valid."),
       "",
       1},
      {{"--", "help"}, kHeader, "[ERROR] The command '--' is not valid.\n", 1},
      {{"Inspect"}, kHeader, "[ERROR] The command 'Inspect' is not valid.\n", 1},
      // help of an unknown command is an unexpected error.
      {{"help", "foo"}, kSupport, chain, 2},
      {{"-q", "help", "foo"}, "", chain, 2},
      {{"--mach", "json", "help", "foo"},
       ErrorRecord("operational-error", "GENERIC-UNEXPECTED-ERROR",
                   "An unexpected error occurred: The command 'foo' is not valid."),
       "",
       2},
      {{"help", "inspect", "extra"}, "", "USAGE:\n    tarnwick help [<command>]\n", 1},
  });
}

// The parser refuses these arguments before the header is logged, so standard output stays empty.
// When -q or the json style stands before "inspect", the parser's text is dropped as well and exit
// code 1 is the sole sign of failure.
TEST(CliEndToEnd, InspectUsageErrors) {
  RunCases({
      {{"inspect", "--dir"}, "", "--dir requires argument\n" + kInspectSection, 1},
      {{"inspect", "--output-file", "o.json", "--dir", "--"},
       "",
       "--dir requires argument\n" + kInspectSection,
       1},
      {{"inspect", "--force", "x", "--dir", "tree", "--output-file", "o.json"},
       "",
       "--force is not a unique prefix: --force-maven-repos, --force-gradle-repos, "
       "--force-nuget-repos?\n" +
           kInspectSection,
       1},
      {{"inspect", "--skip-binary-downloads=yes", "--dir", "tree", "--output-file", "o.json"},
       "",
       "--skip-binary-downloads must not have an argument\n" + kInspectSection,
       1},
      {{"inspect", "-V", "--dir", "tree", "--output-file", "o.json"}, "", kInspectSection, 1},
      {{"inspect", "--dir", "tree"}, "", kInspectSection, 1},
      {{"inspect", "--dir", "tree", "--output-file", "o.json", "extra"}, "", kInspectSection, 1},
      {{"-q", "inspect", "--dir"}, "", "", 1},
      {{"--mach", "json", "inspect", "--dir", "tree"}, "", "", 1},
  });
}

struct Failure {
  std::vector<std::string> Args;  // after "inspect"
  std::string Message;
  std::string Code;
};

const std::vector<Failure>& ValidationFailures() {
  static const std::vector<Failure> kFailures = {
      {{"--dir", "missing", "--output-file", "o.json", "--conf", ""},
       "Received target dir doesn't exists.",
       "INVALID-TARGET-DIR"},
      {{"--dir", "file.txt", "--output-file", "o.json"},
       "Received target dir isn't a directory.",
       "INVALID-TARGET-DIR"},
      {{"--dir", "tree", "--output-file", "outdir"},
       "Output file exists but it isn't a regular file",
       "INVALID-TARGET-DIR"},
      {{"--dir", "tree", "--output-file", "nodir/o.json"},
       "Output file can't be created, parent dir doesn't exist",
       "INVALID-TARGET-DIR"},
      {{"--dir", "tree", "--output-file", "file.txt/o.json"},
       "Output file parent isn't a directory",
       "INVALID-TARGET-DIR"},
      {{"--dir", "tree", "--output-file", "o.json", "--conf", " ", "--exclude", "("},
       "Received empty --conf parameter",
       "INVALID-CLI-COMMAND"},
      {{"--dir", "tree", "--output-file", "o.json", "--conf", "gradle.repo:https://x"},
       "Received invalid --conf parameter \"gradle.repo:https://x\"",
       "INVALID-CLI-COMMAND"},
      {{"--dir", "tree", "--output-file", "o.json", "--conf", "maven.repo"},
       "Received invalid --conf parameter \"maven.repo\"",
       "INVALID-CLI-COMMAND"},
      {{"--dir", "tree", "--output-file", "o.json", "--exclude", "^ok$", "--exclude", "(",
        "--build-system", "NPM"},
       "Received exclusion pattern \"(\" is an invalid regex expression",
       "INVALID-EXCLUSION-PATTERN"},
      {{"--dir", "tree", "--output-file", "o.json", "--build-system", "maven", "--build-system",
        "NPM", "--conf", "maven.repo:"},
       "Error enabling strategy \"NPM\"",
       "INVALID-STRATEGY-COMBINATION"},
      {{"--dir", "tree", "--output-file", "o.json", "--conf", "maven.repo:", "--conf",
        "nuget.repo:"},
       "Maven override received invalid repository URL \"\"",
       "INVALID-MAVEN-URL"},
      {{"--dir", "tree", "--output-file", "o.json", "--force-gradle-repos",
        "ftp://repo.example.com"},
       "Maven override received invalid repository URL \"ftp://repo.example.com\"",
       "INVALID-MAVEN-URL"},
      {{"--dir", "tree", "--output-file", "o.json", "--conf", "nuget.repo:ftp://x"},
       "Nuget override received invalid repository URL \"ftp://x\"",
       "INVALID-NUGET-URL"},
      {{"--dir", "tree", "--output-file", "o.json", "--force-nuget-repos", "nuget.example.com"},
       "Nuget override received invalid repository URL \"nuget.example.com\"",
       "INVALID-NUGET-URL"},
  };
  return kFailures;
}

TEST(CliEndToEnd, ValidationFailuresInEveryStyle) {
  std::vector<Case> cases;
  for (const Failure& f : ValidationFailures()) {
    std::vector<std::string> args = {"inspect"};
    args.insert(args.end(), f.Args.begin(), f.Args.end());
    cases.push_back({args, kHeader, "[ERROR] " + f.Message + "\n", 1});
    std::vector<std::string> quiet = {"-q"};
    quiet.insert(quiet.end(), args.begin(), args.end());
    cases.push_back({quiet, "", "[ERROR] " + f.Message + "\n", 1});
    std::vector<std::string> json = {"--machine-readable-output", "json"};
    json.insert(json.end(), args.begin(), args.end());
    cases.push_back({json, kJsonHeader + ErrorRecord("user-error", f.Code, f.Message), "", 1});
    json.insert(json.begin(), "-q");
    cases.push_back({json, ErrorRecord("user-error", f.Code, f.Message), "", 1});
  }
  RunCases(cases);
}

TEST(CliEndToEnd, InspectOfAnEmptyTreeWritesTheOutputFile) {
  Workspace ws;
  ws.Root.WriteFile("o.json", std::string(300, 'x'));  // truncated, not overwritten in part
  const std::vector<std::string> args = {"inspect", "--dir", "./tree/", "--output-file", "o.json"};
  RunResult r = ws.Run(args);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
  const std::string start = kHeader + "[INFO] Using strategies: GRADLE, MAVEN, MSBUILD\n";
  const std::string end =
      "[INFO] Inspection completed, processed 0 module files.\n"
      "[INFO] Summary: 0 modules left out, 0 components MISSING, 0 dependencies not collected\n";
  EXPECT_EQ(r.Out.substr(0, start.size()), start);
  ASSERT_GE(r.Out.size(), end.size());
  EXPECT_EQ(r.Out.substr(r.Out.size() - end.size()), end);
  EXPECT_EQ(ReadFile(ws.Root.Sub("o.json")),
            R"({"Dir":")" + ws.Root.Sub("tree") + R"(","Modules":{}})" + "\n");
}

// The first `n` lines of a text (all of it when it has fewer).
std::string FirstLines(const std::string& text, size_t n) {
  // Offset just behind the last line feed counted so far. For "a\nb\nc" and two lines it moves to
  // 2 and then 4, giving "a\nb\n"; for zero lines the result is empty.
  size_t end = 0;
  for (size_t k = 0; k < n; ++k) {
    size_t at = text.find('\n', end);
    if (at == std::string::npos) return text;
    end = at + 1;
  }
  return text.substr(0, end);
}

TEST(CliEndToEnd, InspectVariants) {
  struct Variant {
    std::vector<std::string> Args;
    std::string OutStart;    // the first lines of standard output
    std::string OutputFile;  // relative to the workspace
    std::string Dir;         // the Dir of the output file as written, relative to the workspace
  };
  const Variant variants[] = {
      {{"-q", "inspect", "--dir", "tree", "--output-file", "outdir/o.json"},
       "",
       "outdir/o.json",
       "tree"},
      {{"inspect", "--build-system", " maven ", "--dir", "tree", "--output-file", "o.json",
        "--skip-binary-downloads", "--exclude", "^target$", "--conf",
        "MAVEN.REPO:https://repo.example.com/maven2", "--force-nuget-repos",
        "https://nuget.example.com/v3/index.json"},
       kHeader + "[INFO] Using strategies: MAVEN\n",
       "o.json",
       "tree"},
      {{"--mach", "json", "inspect", "--dir", "a&b", "--output-file", "o.json"},
       kJsonHeader +
           R"({"data":{"level":"INFO","message":"Using strategies: GRADLE, MAVEN, MSBUILD",)"
           R"("timestamp":"<TS>"},"type":"log"})"
           "\n",
       "o.json",
       "a\\u0026b"},
  };
  for (const Variant& v : variants) {
    Workspace ws;
    ws.Root.MakeDir("a&b");
    RunResult r = ws.Run(v.Args);
    SCOPED_TRACE(::testing::PrintToString(v.Args));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    size_t lines = static_cast<size_t>(std::count(v.OutStart.begin(), v.OutStart.end(), '\n'));
    if (v.OutStart.empty()) {
      EXPECT_EQ(r.Out, "");
    } else {
      ExpectText(FirstLines(r.Out, lines), v.OutStart, "standard output");
    }
    EXPECT_EQ(ReadFile(ws.Root.Sub(v.OutputFile)),
              R"({"Dir":")" + ws.Root.path() + "/" + v.Dir + R"(","Modules":{}})" + "\n");
  }
}

TEST(CliEndToEnd, VerboseModeLogsTheParametersBeforeAndAfterValidation) {
  Workspace ws;
  RunResult r =
      ws.Run({"-V", "inspect", "--dir", "tree", "--output-file", "o.json", "--conf",
              "nuget.repo:https://n.example.com", "--force-maven-repos", "https://m.example.com"});
  EXPECT_EQ(r.ExitCode, 0);
  const std::string params =
      "--cyclonedx-file:<nil> --dir:tree --exclude:[] --fail-on-incomplete:false "
      "--force-gradle-repos:[] "
      "--force-maven-repos:[https://m.example.com] "
      "--force-nuget-repos:[] --help:false --output-file:o.json --skip-binary-downloads:false "
      "--spdx-file:<nil> inspect:true]\n";
  EXPECT_NE(r.Out.find("\n[DEBUG] Executing inspection with params: map[--build-system:[] "
                       "--conf:[nuget.repo:https://n.example.com] " +
                       params),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("\n[DEBUG] Executing inspection with adjusted params: "
                       "map[--build-system:[] --conf:[nuget.repo:https://n.example.com "
                       "maven.repo:https://m.example.com] " +
                       params),
            std::string::npos)
      << r.Out;
}

}  // namespace
