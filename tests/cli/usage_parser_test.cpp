#include "cli/usage_parser.h"

#include <gtest/gtest.h>

#include "cli/app.h"
#include "cli/inspect.h"

namespace tw::cli {
namespace {

using Kind = ParseOutcome::Kind;

// Usage errors are compared with this whole text, so its spacing must match the section inside
// kGlobalUsage. It ends without a line feed, as the parser's output does.
const char kGlobalSection[] =
    "USAGE:\n"
    "   tarnwick (-h | --help)\n"
    "   tarnwick (-v | --version)\n"
    "   tarnwick [options] <command> [<args>...]";

const char kInspectSection[] =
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
    "                             [--force-nuget-repos <repo>]...";

// The final true stops option parsing at the first positional word: in "-V inspect --dir x -q" the
// -V is global, while "--dir x -q" lands unparsed in <args>.
ParseOutcome Global(const std::vector<std::string>& argv) {
  return ParseUsage(kGlobalUsage, argv, true, "v2024.12.1", true);
}
// The final false lets options be recognised after the word "inspect", which is itself a literal
// of the grammar and so must be among the arguments.
ParseOutcome ParseInspect(const std::vector<std::string>& argv) {
  return ParseUsage(kInspectUsage, argv, true, "", false);
}

struct MapCase {
  std::vector<std::string> Argv;
  std::string Map;  // default text form of the options map
};

TEST(UsageParserTest, GlobalCommandLines) {
  const std::string defaults = "--help:false --machine-readable-output:";
  const MapCase cases[] = {
      {{"inspect"},
       "map[--help:false --machine-readable-output:<nil> --quiet:false --verbose:false "
       "--version:false <args>:[] <command>:inspect]"},
      // Options after the command word belong to the command.
      {{"-V", "inspect", "--dir", "x", "-q"},
       "map[--help:false --machine-readable-output:<nil> --quiet:false --verbose:true "
       "--version:false <args>:[--dir x -q] <command>:inspect]"},
      // Stacked short options, a unique prefix with its argument as the next word.
      {{"-Vq", "--mach", "json", "help", "inspect"},
       "map[--help:false --machine-readable-output:json --quiet:true --verbose:true "
       "--version:false <args>:[inspect] <command>:help]"},
      {{"--machine-readable-output=json", "foo"},
       "map[--help:false --machine-readable-output:json --quiet:false --verbose:false "
       "--version:false <args>:[] <command>:foo]"},
      {{"--quiet", "--", "-h"},
       "map[--help:false --machine-readable-output:<nil> --quiet:true --verbose:false "
       "--version:false <args>:[-h] <command>:--]"},
  };
  for (const MapCase& c : cases) {
    ParseOutcome o = Global(c.Argv);
    EXPECT_EQ(o.Type, Kind::kOk) << o.Output;
    EXPECT_EQ(FormatOptionsMap(o.Options), c.Map);
  }
}

TEST(UsageParserTest, InspectCommandLines) {
  const MapCase cases[] = {
      {{"inspect", "--dir", "d", "--output-file", "o"},
       "map[--build-system:[] --conf:[] --cyclonedx-file:<nil> --dir:d --exclude:[] "
       "--fail-on-incomplete:false --force-gradle-repos:[] "
       "--force-maven-repos:[] --force-nuget-repos:[] --help:false --output-file:o "
       "--skip-binary-downloads:false --spdx-file:<nil> inspect:true]"},
      // Any order, "=" or the next word, unique prefixes, repeated options in order.
      {{"inspect",
        "--exclude=a",
        "--output-file",
        "o",
        "--ex",
        "b",
        "--d=d",
        "--skip",
        "--build-system",
        "maven",
        "--b",
        "GRADLE",
        "--conf",
        "maven.repo:x",
        "--force-n",
        "n",
        "--force-m",
        "m",
        "--force-g",
        "g"},
       "map[--build-system:[maven GRADLE] --conf:[maven.repo:x] --cyclonedx-file:<nil> --dir:d "
       "--exclude:[a b] "
       "--fail-on-incomplete:false --force-gradle-repos:[g] --force-maven-repos:[m] "
       "--force-nuget-repos:[n] --help:false "
       "--output-file:o --skip-binary-downloads:true --spdx-file:<nil> inspect:true]"},
      // An argument may itself look like an option or hold "=".
      {{"inspect", "--dir", "-x", "--output-file", "a=b"},
       "map[--build-system:[] --conf:[] --cyclonedx-file:<nil> --dir:-x --exclude:[] "
       "--fail-on-incomplete:false --force-gradle-repos:[] "
       "--force-maven-repos:[] --force-nuget-repos:[] --help:false --output-file:a=b "
       "--skip-binary-downloads:false --spdx-file:<nil> inspect:true]"},
  };
  for (const MapCase& c : cases) {
    ParseOutcome o = ParseInspect(c.Argv);
    EXPECT_EQ(o.Type, Kind::kOk) << o.Output;
    EXPECT_EQ(FormatOptionsMap(o.Options), c.Map);
  }
}

TEST(UsageParserTest, HelpCommandLines) {
  ParseOutcome none = ParseUsage(kHelpUsage, {"help"}, true, "", false);
  EXPECT_EQ(FormatOptionsMap(none.Options), "map[<command>:<nil> help:true]");
  ParseOutcome one = ParseUsage(kHelpUsage, {"help", "inspect"}, true, "", false);
  EXPECT_EQ(FormatOptionsMap(one.Options), "map[<command>:inspect help:true]");
}

struct ErrorCase {
  std::vector<std::string> Argv;
  std::string Message;  // first line, before the usage section ("" for none)
};

TEST(UsageParserTest, GlobalUsageErrors) {
  const ErrorCase cases[] = {
      {{"-q"}, ""},
      {{"--out", "json", "help"}, ""},  // "--out" is no prefix of a declared option
      {{"-x", "help"}, ""},
      {{"--verbose=1", "help"}, "--verbose must not have an argument"},
      {{"--machine-readable-output"}, "--machine-readable-output requires argument"},
      {{"--mach", "--", "help"}, "--machine-readable-output requires argument"},
      {{"--ver", "help"}, "--ver is not a unique prefix: --version, --verbose?"},
  };
  for (const ErrorCase& c : cases) {
    ParseOutcome o = Global(c.Argv);
    EXPECT_EQ(o.Type, Kind::kUsageError);
    std::string want = c.Message.empty() ? kGlobalSection : c.Message + "\n" + kGlobalSection;
    EXPECT_EQ(o.Output, want);
  }
}

TEST(UsageParserTest, InspectUsageErrors) {
  const ErrorCase cases[] = {
      {{"inspect", "--dir"}, "--dir requires argument"},
      {{"inspect", "--output-file", "o", "--dir", "--"}, "--dir requires argument"},
      {{"inspect", "--force", "x", "--dir", "d", "--output-file", "o"},
       "--force is not a unique prefix: --force-maven-repos, --force-gradle-repos, "
       "--force-nuget-repos?"},
      {{"inspect", "--skip-binary-downloads=yes", "--dir", "d", "--output-file", "o"},
       "--skip-binary-downloads must not have an argument"},
      {{"inspect", "-V", "--dir", "d", "--output-file", "o"}, ""},
      {{"inspect", "--dir", "d"}, ""},
      {{"inspect", "--dir", "d", "--dir", "e", "--output-file", "o"}, ""},
      {{"inspect", "--dir", "d", "--output-file", "o", "extra"}, ""},
      {{"inspect", "--unknown", "--dir", "d", "--output-file", "o"}, ""},
  };
  for (const ErrorCase& c : cases) {
    ParseOutcome o = ParseInspect(c.Argv);
    EXPECT_EQ(o.Type, Kind::kUsageError);
    std::string want = c.Message.empty() ? kInspectSection : c.Message + "\n" + kInspectSection;
    EXPECT_EQ(o.Output, want);
  }
}

TEST(UsageParserTest, HelpAndVersion) {
  std::string global_text = kGlobalUsage;
  global_text.pop_back();  // the text without its final line feed
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--he"}, {"-Vh", "inspect"}, {"--version", "-h"}}) {
    ParseOutcome o = Global(argv);
    EXPECT_EQ(o.Type, Kind::kHelp);
    EXPECT_EQ(o.Output, global_text);
  }
  for (const auto& argv :
       std::vector<std::vector<std::string>>{{"--version"}, {"-v"}, {"--vers", "inspect"}}) {
    ParseOutcome o = Global(argv);
    EXPECT_EQ(o.Type, Kind::kVersion);
    EXPECT_EQ(o.Output, "v2024.12.1");
  }
  // After the command word "-h" is the command's.
  EXPECT_EQ(Global({"inspect", "-h"}).Type, Kind::kOk);

  std::string inspect_text = kInspectUsage;
  inspect_text.pop_back();
  ParseOutcome o = ParseInspect({"inspect", "-h"});
  EXPECT_EQ(o.Type, Kind::kHelp);
  EXPECT_EQ(o.Output, inspect_text);
  EXPECT_EQ(ParseInspect({"inspect", "--dir", "d", "--help"}).Type, Kind::kHelp);
  // No version text: "--version" is an unknown option of the command.
  EXPECT_EQ(ParseInspect({"inspect", "--version"}).Type, Kind::kUsageError);
  // Help disabled: "-h" must fit the grammar.
  EXPECT_EQ(ParseUsage(kInspectUsage, {"inspect", "-h"}, false, "", false).Type, Kind::kOk);
}

TEST(UsageParserTest, GenericGrammar) {
  const char doc[] =
      "Usage:\n"
      "  prog ship <name>... [--speed=<kn>] [-v...]\n"
      "  prog mine (set|remove) <x> <y> [--moored|--drifting]\n"
      "  prog -a -b\n"
      "\n"
      "Options:\n"
      "  -s KN, --speed=<kn>  Speed in knots [default: 10].\n"
      "  -v                   More noise.\n"
      "  --moored             Moored.\n"
      "  --drifting           Drifting.\n"
      "  -a  A.\n"
      "  -b  B.\n";
  auto parse = [&](const std::vector<std::string>& argv) {
    return ParseUsage(doc, argv, true, "", false);
  };
  EXPECT_EQ(FormatOptionsMap(parse({"ship", "a", "b", "-vv", "--speed", "3"}).Options),
            "map[--drifting:false --moored:false --speed:3 -a:false -b:false -v:2 <name>:[a b] "
            "<x>:<nil> <y>:<nil> mine:false remove:false set:false ship:true]");
  EXPECT_EQ(FormatOptionsMap(parse({"ship", "a"}).Options),
            "map[--drifting:false --moored:false --speed:10 -a:false -b:false -v:0 <name>:[a] "
            "<x>:<nil> <y>:<nil> mine:false remove:false set:false ship:true]");
  EXPECT_EQ(FormatOptionsMap(parse({"mine", "remove", "1", "2", "--drifting"}).Options),
            "map[--drifting:true --moored:false --speed:10 -a:false -b:false -v:0 <name>:[] "
            "<x>:1 <y>:2 mine:true remove:true set:false ship:false]");
  EXPECT_EQ(FormatOptionsMap(parse({"-ab"}).Options),
            "map[--drifting:false --moored:false --speed:10 -a:true -b:true -v:0 <name>:[] "
            "<x>:<nil> <y>:<nil> mine:false remove:false set:false ship:false]");
  EXPECT_EQ(parse({"-s"}).Output.substr(0, 22), "-s requires argument\nU");
  EXPECT_EQ(parse({"mine", "set", "1", "2", "--moored", "--drifting"}).Type, Kind::kUsageError);

  const char ambiguous[] =
      "usage: prog [options]\n"
      "options:\n"
      "  -x --one  One.\n"
      "  -x --two  Two.\n";
  ParseOutcome o = ParseUsage(ambiguous, {"-x"}, true, "", false);
  EXPECT_EQ(o.Type, Kind::kUsageError);
  EXPECT_EQ(o.Output, "-x is specified ambiguously 2 times\nusage: prog [options]");
}

TEST(UsageParserTest, MalformedUsageTexts) {
  EXPECT_EQ(ParseUsage("no section here\n", {}, true, "", false).Type, Kind::kLanguageError);
  EXPECT_EQ(ParseUsage("usage: a\nusage: b\n", {}, true, "", false).Type, Kind::kLanguageError);
  EXPECT_EQ(ParseUsage("usage: prog (a\n", {"a"}, true, "", false).Type, Kind::kLanguageError);
}

TEST(FormatOptionsMapTest, GoLikeDefaultForm) {
  // "b" is given before "a" to show that printing sorts the keys. An empty list prints [] and a
  // missing value <nil>, so the two stay distinct.
  OptionsMap m = {{"b", OptValue::List({"x", "y"})}, {"a", OptValue::Nil()},
                  {"c", OptValue::Bool(true)},       {"d", OptValue::Text("t")},
                  {"e", OptValue::Int(3)},           {"f", OptValue::List({})}};
  EXPECT_EQ(FormatOptionsMap(m), "map[a:<nil> b:[x y] c:true d:t e:3 f:[]]");
  EXPECT_EQ(FormatOptionsMap({}), "map[]");
}

}  // namespace
}  // namespace tw::cli
