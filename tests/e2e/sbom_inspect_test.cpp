// Runs `tarnwick inspect` with --cyclonedx-file and --spdx-file on a Maven tree, a Gradle build
// and a .NET solution, validates both documents against the official JSON schemas (with Debian's
// python3-jsonschema, scripts/validate_sbom.py) and checks their content: package URLs, the
// graph, scopes, licences and digests of the files the test servers serve.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/nuget_feed.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#ifndef TW_SBOM_SCHEMAS
#define TW_SBOM_SCHEMAS ""
#endif

namespace {

using Json = nlohmann::json;
using ::tw::testing::BuildZip;
using ::tw::testing::HttpServer;
using ::tw::testing::ReadFile;
using ::tw::testing::RunOptions;
using ::tw::testing::RunProgram;
using ::tw::testing::RunResult;
using ::tw::testing::TempDir;
using ::tw::testing::WriteBytes;
using ::tw::testing::ZipEntry;

std::string Hex(const std::string& bytes, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    hex += kDigits[out[i] >> 4];
    hex += kDigits[out[i] & 15];
  }
  return hex;
}

std::string Dep(const std::string& g, const std::string& a, const std::string& v,
                const std::string& extra = "") {
  return "<dependency><groupId>" + g + "</groupId><artifactId>" + a + "</artifactId><version>" + v +
         "</version>" + extra + "</dependency>";
}

std::string Licenses(const std::string& name, const std::string& url) {
  std::string l = "<licenses><license>";
  if (!name.empty()) l += "<name>" + name + "</name>";
  if (!url.empty()) l += "<url>" + url + "</url>";
  return l + "</license></licenses>";
}

// The validator's verdict on a document; "" when the schemas are not at hand.
std::string Validate(const std::string& kind, const std::string& file) {
  const std::string schemas = TW_SBOM_SCHEMAS;
  if (schemas.empty() || ReadFile(schemas + "/bom-1.6.schema.json").empty()) return "";
  RunOptions options;
  options.Program = "/usr/bin/python3";
  options.Args = {std::string(TW_SOURCE_DIR) + "/scripts/validate_sbom.py", schemas, kind, file};
  options.Env["PYTHONWARNINGS"] = "ignore";
  RunResult run = RunProgram(options);
  return run.Out + run.Err + (run.ExitCode == 0 ? "" : "exit " + std::to_string(run.ExitCode));
}

// Both documents of a run, checked against their schemas, with indexes into their content.
struct Documents {
  Json Cdx;
  Json Spdx;
  std::map<std::string, Json> Components;              // CycloneDX components by purl
  std::map<std::string, std::set<std::string>> Edges;  // CycloneDX ref -> dependsOn
  std::map<std::string, Json> Packages;                // SPDX packages by purl
  std::map<std::string, std::string> SpdxId;           // purl -> SPDXID
  std::set<std::string> Relationships;                 // "from TYPE to" by purl ("DOC" too)

  void Load(const std::string& cdx_file, const std::string& spdx_file) {
    for (const auto& [kind, file] :
         {std::pair<std::string, std::string>{"cyclonedx", cdx_file}, {"spdx", spdx_file}}) {
      std::string verdict = Validate(kind, file);
      if (verdict.empty()) {
        std::cout << "[ SCHEMAS ] not found at \"" << TW_SBOM_SCHEMAS
                  << "\": documents not validated\n";
      } else {
        EXPECT_EQ(verdict, file + ": valid\n");
      }
    }
    Cdx = Json::parse(ReadFile(cdx_file), nullptr, false);
    Spdx = Json::parse(ReadFile(spdx_file), nullptr, false);
    ASSERT_TRUE(Cdx.is_object());
    ASSERT_TRUE(Spdx.is_object());
    std::set<std::string> refs = {Cdx["metadata"]["component"]["bom-ref"]};
    for (const Json& c : Cdx["components"]) {
      EXPECT_TRUE(Components.emplace(c["purl"], c).second) << "twice: " << c["purl"];
      EXPECT_EQ(c["bom-ref"], c["purl"]);
      refs.insert(c["bom-ref"].get<std::string>());
    }
    for (const Json& d : Cdx["dependencies"]) {
      EXPECT_TRUE(refs.count(d["ref"])) << "dangling ref " << d["ref"];
      std::set<std::string>& on = Edges[d["ref"]];
      for (const Json& to : d["dependsOn"]) {
        EXPECT_TRUE(refs.count(to)) << "dangling dependsOn " << to;
        on.insert(to.get<std::string>());
      }
    }
    std::map<std::string, std::string> purl_of = {{"SPDXRef-DOCUMENT", "DOC"}};
    for (const Json& p : Spdx["packages"]) {
      std::string purl = p["externalRefs"][0]["referenceLocator"];
      EXPECT_EQ(p["externalRefs"][0]["referenceCategory"], "PACKAGE-MANAGER");
      EXPECT_TRUE(Packages.emplace(purl, p).second) << "twice: " << purl;
      SpdxId[purl] = p["SPDXID"];
      EXPECT_TRUE(purl_of.emplace(p["SPDXID"], purl).second) << "id twice: " << p["SPDXID"];
    }
    std::set<std::string> license_refs;
    if (Spdx.contains("hasExtractedLicensingInfos")) {
      for (const Json& info : Spdx["hasExtractedLicensingInfos"]) {
        license_refs.insert(info["licenseId"].get<std::string>());
      }
    }
    for (const auto& [purl, p] : Packages) {
      std::string declared = p["licenseDeclared"];
      for (size_t at = declared.find("LicenseRef-"); at != std::string::npos;
           at = declared.find("LicenseRef-", at + 1)) {
        std::string ref = declared.substr(at, declared.find(' ', at) - at);
        EXPECT_TRUE(license_refs.count(ref)) << "undefined " << ref;
      }
    }
    for (const Json& r : Spdx["relationships"]) {
      ASSERT_TRUE(purl_of.count(r["spdxElementId"])) << "undefined " << r["spdxElementId"];
      ASSERT_TRUE(purl_of.count(r["relatedSpdxElement"])) << "undefined " << r;
      Relationships.insert(purl_of[r["spdxElementId"]] + " " +
                           r["relationshipType"].get<std::string>() + " " +
                           purl_of[r["relatedSpdxElement"]]);
    }
  }

  // The component's CycloneDX property values of that name.
  std::vector<std::string> Properties(const std::string& purl, const std::string& name) {
    std::vector<std::string> values;
    for (const Json& p : Components[purl]["properties"]) {
      if (p["name"] == name) values.push_back(p["value"]);
    }
    return values;
  }
  std::string Hash(const std::string& purl, const std::string& alg) {
    for (const Json& h : Components[purl].value("hashes", Json::array())) {
      if (h["alg"] == alg) return h["content"];
    }
    return "";
  }
  std::string Checksum(const std::string& purl, const std::string& alg) {
    for (const Json& h : Packages[purl].value("checksums", Json::array())) {
      if (h["algorithm"] == alg) return h["checksumValue"];
    }
    return "";
  }
};

RunResult Inspect(const std::string& home, const std::string& dir, const TempDir& out,
                  std::vector<std::string> extra = {}) {
  RunOptions options;
  options.Home = home;
  options.Args = {"inspect",
                  "--dir",
                  dir,
                  "--output-file",
                  out.Sub("out.json"),
                  "--cyclonedx-file",
                  out.Sub("bom.cdx.json"),
                  "--spdx-file",
                  out.Sub("bom.spdx.json")};
  options.Args.insert(options.Args.end(), extra.begin(), extra.end());
  return RunProgram(options);
}

// Each test runs the program with both documents (InspectAndLoad) and reads them from docs_.
class SbomInspectTest : public ::testing::Test {
 protected:
  // Runs `inspect` on `dir` (HOME `home`) writing the output file and both documents into a new
  // folder out_, and loads the documents into docs_, checked against their schemas; a failing
  // run fails the test.
  void InspectAndLoad(const std::string& home, const std::string& dir) {
    out_ = std::make_unique<TempDir>("tw-sbom-out-");
    docs_ = Documents();
    RunResult run = Inspect(home, dir, *out_);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    docs_.Load(out_->Sub("bom.cdx.json"), out_->Sub("bom.spdx.json"));
  }

  std::unique_ptr<TempDir> out_;
  Documents docs_;
};

// A repository served over HTTP: POMs with licences of their own, inherited and by URL; jars, a
// classified test jar and a zip; one artifact whose POM is there but whose jar is not.
class SbomRepository {
 public:
  SbomRepository() : server_(dir_.path()) {
    Pom("org.sb", "parent-lic", "1",
        "<packaging>pom</packaging>" + Licenses("Apache License 2.0 (as the parent says)",
                                                "https://www.apache.org/licenses/LICENSE-2.0"));
    Pom("org.sb", "child", "1.0",
        "<parent><groupId>org.sb</groupId><artifactId>parent-lic</artifactId><version>1</version>"
        "</parent><dependencies>" +
            Dep("org.sb", "leaf", "1.0") + "</dependencies>");
    Jar("org.sb", "child", "1.0", "", "child jar");
    Pom("org.sb", "leaf", "1.0", Licenses("", "https://opensource.org/licenses/MIT"));
    Jar("org.sb", "leaf", "1.0", "", "leaf jar");
    Pom("org.sb", "own", "2.0", Licenses("Corp Licence", "https://corp.example/licence"));
    Jar("org.sb", "own", "2.0", "tests", "own tests jar");
    Pom("org.sb", "native", "1.0", "");
    WriteFile("org/sb/native/1.0/native-1.0-linux-x86_64.zip", tw::testing::TinyZip("native zip"));
    Pom("org.sb", "gone", "1.0", "");
    Pom("org.sb", "tst", "1.0", Licenses("MIT License", ""));
    Jar("org.sb", "tst", "1.0", "", "tst jar");
    Pom("org.sb", "rt", "1.0", "");
    Jar("org.sb", "rt", "1.0", "", "rt jar");
    server_.Start();
  }

  std::string url() const { return server_.url(); }
  // Settings of the Maven tree in `dir`/proj: the local repository `dir`/m2 (returned; written
  // with `written_end` after it), every repository mirrored by this one (id "sb"; its URL with
  // `user_info` before the host).
  std::string MirrorEverythingFor(const TempDir& dir, const std::string& written_end = "",
                                  const std::string& user_info = "") const {
    const std::string m2 = dir.Sub("m2");
    std::string mirror = url();
    if (!user_info.empty()) mirror.insert(mirror.find("://") + 3, user_info + "@");
    dir.WriteFile("proj/.mvn/maven.config", "--settings conf/settings.xml\n");
    dir.WriteFile("proj/conf/settings.xml",
                  "<settings><localRepository>" + m2 + written_end +
                      "</localRepository><mirrors><mirror><id>sb</id><mirrorOf>*</mirrorOf><url>" +
                      mirror + "/</url></mirror></mirrors></settings>");
    return m2;
  }
  // The bytes served for a repository path.
  std::string Served(const std::string& path) const { return ReadFile(dir_.Sub(path)); }

 private:
  void WriteFile(const std::string& path, const std::string& content) {
    dir_.WriteFile(path, content);
  }
  void Pom(const std::string& g, const std::string& a, const std::string& v,
           const std::string& body) {
    WriteFile("org/sb/" + a + "/" + v + "/" + a + "-" + v + ".pom",
              "<project><modelVersion>4.0.0</modelVersion><groupId>" + g +
                  "</groupId><artifactId>" + a + "</artifactId><version>" + v + "</version>" +
                  body + "</project>");
  }
  void Jar(const std::string& /*g*/, const std::string& a, const std::string& v,
           const std::string& classifier, const std::string& content) {
    WriteFile("org/sb/" + a + "/" + v + "/" + a + "-" + v +
                  (classifier.empty() ? "" : "-" + classifier) + ".jar",
              tw::testing::TinyZip(content));
  }

  TempDir dir_{"tw-sbom-repo-"};
  HttpServer server_;
};

TEST_F(SbomInspectTest, MavenTreeWithInheritedLicencesClassifiersAndAMissingArtifact) {
  SbomRepository repo;
  TempDir dir("tw-sbom-maven-");
  const std::string m2 = repo.MirrorEverythingFor(dir);
  dir.WriteFile("proj/pom.xml",
                "<project><modelVersion>4.0.0</modelVersion><groupId>org.e2e</groupId>"
                "<artifactId>tree</artifactId><version>1.0</version><packaging>pom</packaging>" +
                    Licenses("MIT License", "") +
                    "<modules><module>lib-module</module><module>app</module></modules>"
                    "</project>");
  const std::string parent =
      "<parent><groupId>org.e2e</groupId><artifactId>tree</artifactId><version>1.0</version>"
      "</parent>";
  dir.WriteFile("proj/lib-module/pom.xml",
                "<project>" + parent + "<artifactId>lib-module</artifactId><dependencies>" +
                    Dep("org.sb", "leaf", "1.0") + "</dependencies></project>");
  dir.WriteFile(
      "proj/app/pom.xml",
      "<project>" + parent + "<artifactId>app</artifactId><dependencies>" +
          Dep("org.e2e", "lib-module", "1.0") + Dep("org.sb", "child", "1.0") +
          Dep("org.sb", "own", "2.0", "<type>test-jar</type>") +
          Dep("org.sb", "native", "1.0", "<classifier>linux-x86_64</classifier><type>zip</type>") +
          Dep("org.sb", "gone", "1.0") + Dep("org.sb", "tst", "1.0", "<scope>test</scope>") +
          Dep("org.sb", "rt", "1.0", "<scope>runtime</scope>") + "</dependencies></project>");
  ASSERT_NO_FATAL_FAILURE(InspectAndLoad(dir.MakeDir("home"), dir.Sub("proj")));
  Documents& docs = docs_;
  const std::string app = "pkg:maven/org.e2e/app@1.0";
  const std::string lib = "pkg:maven/org.e2e/lib-module@1.0";
  const std::string tree = "pkg:maven/org.e2e/tree@1.0?type=pom";
  const std::string child = "pkg:maven/org.sb/child@1.0";
  const std::string leaf = "pkg:maven/org.sb/leaf@1.0";
  const std::string own = "pkg:maven/org.sb/own@2.0?classifier=tests";
  const std::string native = "pkg:maven/org.sb/native@1.0?classifier=linux-x86_64&type=zip";
  const std::string gone = "pkg:maven/org.sb/gone@1.0";
  const std::string tst = "pkg:maven/org.sb/tst@1.0";
  const std::string rt = "pkg:maven/org.sb/rt@1.0";

  std::set<std::string> purls;
  for (const auto& [purl, c] : docs.Components) purls.insert(purl);
  EXPECT_EQ(purls,
            (std::set<std::string>{app, lib, tree, child, leaf, own, native, gone, tst, rt}));

  // The graph: each module exactly its direct components, each component what it brings in.
  EXPECT_EQ(docs.Edges[app], (std::set<std::string>{lib, child, own, native, gone, tst, rt}));
  EXPECT_EQ(docs.Edges[lib], (std::set<std::string>{leaf}));
  EXPECT_EQ(docs.Edges[tree], (std::set<std::string>{}));
  EXPECT_EQ(docs.Edges[child], (std::set<std::string>{leaf}));
  EXPECT_EQ(docs.Edges[leaf], (std::set<std::string>{}));
  EXPECT_EQ(docs.Edges[docs.Cdx["metadata"]["component"]["bom-ref"]],
            (std::set<std::string>{app, lib, tree}));

  EXPECT_EQ(docs.Components[app]["type"], "application");
  EXPECT_EQ(docs.Components[lib]["type"], "library");
  EXPECT_EQ(docs.Components[child]["scope"], "required");
  EXPECT_EQ(docs.Components[rt]["scope"], "required");
  EXPECT_EQ(docs.Components[tst]["scope"], "excluded");
  EXPECT_EQ(docs.Components[child]["group"], "org.sb");
  EXPECT_EQ(docs.Components[child]["name"], "child");
  EXPECT_EQ(docs.Components[child]["version"], "1.0");
  EXPECT_EQ(docs.Properties(gone, "tarnwick:present"), (std::vector<std::string>{"MISSING"}));
  EXPECT_EQ(docs.Properties(child, "tarnwick:present"), (std::vector<std::string>{}));
  EXPECT_EQ(
      docs.Properties(leaf, "tarnwick:moduleFile"),
      (std::vector<std::string>{dir.Sub("proj/app/pom.xml"), dir.Sub("proj/lib-module/pom.xml")}));

  // Licences: inherited from the parent (by URL), by URL alone, a named one, the tree's own
  // inherited by its modules, none.
  EXPECT_EQ(docs.Components[child]["licenses"], Json::parse(R"J([{"license":{"id":"Apache-2.0",
            "url":"https://www.apache.org/licenses/LICENSE-2.0"}}])J"));
  EXPECT_EQ(docs.Components[leaf]["licenses"], Json::parse(R"J([{"license":{"id":"MIT",
            "url":"https://opensource.org/licenses/MIT"}}])J"));
  EXPECT_EQ(docs.Components[own]["licenses"], Json::parse(R"J([{"license":{"name":"Corp Licence",
            "url":"https://corp.example/licence"}}])J"));
  EXPECT_EQ(docs.Components[app]["licenses"], Json::parse(R"J([{"license":{"id":"MIT"}}])J"));
  EXPECT_FALSE(docs.Components[gone].contains("licenses"));
  EXPECT_EQ(docs.Packages[child]["licenseDeclared"], "Apache-2.0");
  EXPECT_EQ(docs.Packages[app]["licenseDeclared"], "MIT");
  EXPECT_EQ(docs.Packages[gone]["licenseDeclared"], "NOASSERTION");
  EXPECT_EQ(docs.Packages[own]["licenseDeclared"], "LicenseRef-Corp-Licence");
  EXPECT_EQ(docs.Spdx["hasExtractedLicensingInfos"], Json::parse(R"J([{"licenseId":
            "LicenseRef-Corp-Licence","extractedText":"Corp Licence (https://corp.example/licence)",
            "name":"Corp Licence","seeAlsos":["https://corp.example/licence"]
}])J"));

  // Digests of the files as served.
  const std::pair<std::string, std::string> files[] = {
      {child, "org/sb/child/1.0/child-1.0.jar"},
      {own, "org/sb/own/2.0/own-2.0-tests.jar"},
      {native, "org/sb/native/1.0/native-1.0-linux-x86_64.zip"}};
  for (const auto& [purl, path] : files) {
    const std::string bytes = repo.Served(path);
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(docs.Hash(purl, "SHA-256"), Hex(bytes, EVP_sha256())) << purl;
    EXPECT_EQ(docs.Hash(purl, "SHA-1"), Hex(bytes, EVP_sha1())) << purl;
    EXPECT_EQ(docs.Checksum(purl, "SHA256"), Hex(bytes, EVP_sha256())) << purl;
    EXPECT_EQ(docs.Checksum(purl, "SHA1"), Hex(bytes, EVP_sha1())) << purl;
  }
  EXPECT_FALSE(docs.Components[gone].contains("hashes"));
  EXPECT_FALSE(docs.Packages[gone].contains("checksums"));

  // SPDX: the document describes the modules; scopes give the relationship types.
  for (const std::string& module : {app, lib, tree}) {
    EXPECT_TRUE(docs.Relationships.count("DOC DESCRIBES " + module)) << module;
  }
  for (const std::string& r :
       {app + " DEPENDS_ON " + child, app + " DEPENDS_ON " + lib, child + " DEPENDS_ON " + leaf,
        tst + " TEST_DEPENDENCY_OF " + app, rt + " RUNTIME_DEPENDENCY_OF " + app}) {
    EXPECT_TRUE(docs.Relationships.count(r)) << r;
  }
  EXPECT_EQ(docs.Relationships.size(), 3u + 7u + 2u);
  EXPECT_EQ(docs.SpdxId[child], "SPDXRef-pkg-maven-org.sb-child-1.0");
  EXPECT_EQ(docs.Packages[child]["downloadLocation"],
            repo.url() + "/org/sb/child/1.0/child-1.0.jar");
  EXPECT_EQ(docs.Packages[gone]["downloadLocation"], "NOASSERTION");
  EXPECT_EQ(docs.Packages[app]["downloadLocation"], "NOASSERTION");
  EXPECT_EQ(docs.Packages[child]["filesAnalyzed"], false);
  EXPECT_EQ(docs.Packages[child]["versionInfo"], "1.0");
  EXPECT_EQ(docs.Packages[child]["name"], "org.sb:child");
  EXPECT_EQ(docs.Spdx["creationInfo"]["creators"][0].get<std::string>().rfind("Tool: tarnwick-", 0),
            0u);

  // A second run: a new serial number and namespace; the output file is the same.
  const std::string first_output = ReadFile(out_->Sub("out.json"));
  ASSERT_EQ(Inspect(dir.Sub("home"), dir.Sub("proj"), *out_).ExitCode, 0);
  Json again = Json::parse(ReadFile(out_->Sub("bom.cdx.json")));
  Json again_spdx = Json::parse(ReadFile(out_->Sub("bom.spdx.json")));
  EXPECT_NE(again["serialNumber"], docs.Cdx["serialNumber"]);
  EXPECT_NE(again_spdx["documentNamespace"], docs.Spdx["documentNamespace"]);
  EXPECT_EQ(again["components"], docs.Cdx["components"]);
  EXPECT_EQ(ReadFile(out_->Sub("out.json")), first_output);
}

TEST_F(SbomInspectTest, TheOutputFileIsTheSameWithAndWithoutTheDocuments) {
  SbomRepository repo;
  TempDir dir("tw-sbom-same-");
  dir.WriteFile("proj/build.gradle", "repositories {\n    maven { url '" + repo.url() +
                                         "/' }\n}\ndependencies {\n"
                                         "    implementation 'org.sb:child:1.0'\n}\n");
  TempDir with("tw-sbom-with-");
  TempDir without("tw-sbom-without-");
  const std::string home = dir.MakeDir("home");
  ASSERT_EQ(Inspect(home, dir.Sub("proj"), with).ExitCode, 0);
  RunOptions options;
  options.Home = home;
  options.Args = {"inspect", "--dir", dir.Sub("proj"), "--output-file", without.Sub("out.json")};
  ASSERT_EQ(RunProgram(options).ExitCode, 0);
  EXPECT_EQ(ReadFile(with.Sub("out.json")), ReadFile(without.Sub("out.json")));
  EXPECT_TRUE(ReadFile(without.Sub("bom.cdx.json")).empty());
}

TEST_F(SbomInspectTest, GradleBuild) {
  SbomRepository repo;
  TempDir dir("tw-sbom-gradle-");
  dir.WriteFile("proj/settings.gradle", "include ':app'\n");
  dir.WriteFile("proj/app/build.gradle",
                "plugins { id 'java' }\nrepositories {\n    maven { url '" + repo.url() +
                    "/' }\n}\ndependencies {\n"
                    "    implementation 'org.sb:child:1.0'\n"
                    "    runtimeOnly 'org.sb:rt:1.0'\n"
                    "    testImplementation 'org.sb:tst:1.0'\n}\n");
  ASSERT_NO_FATAL_FAILURE(InspectAndLoad(dir.MakeDir("home"), dir.Sub("proj")));
  Documents& docs = docs_;
  const std::string module = "pkg:generic/app/build";
  const std::string child = "pkg:maven/org.sb/child@1.0";
  const std::string leaf = "pkg:maven/org.sb/leaf@1.0";
  const std::string rt = "pkg:maven/org.sb/rt@1.0";
  const std::string tst = "pkg:maven/org.sb/tst@1.0";
  ASSERT_TRUE(docs.Components.count(module));
  EXPECT_EQ(docs.Components[module]["type"], "application");
  EXPECT_EQ(docs.Properties(module, "tarnwick:strategy"), (std::vector<std::string>{"GRADLE"}));
  EXPECT_EQ(docs.Edges[module], (std::set<std::string>{child, rt, tst}));
  EXPECT_EQ(docs.Edges[child], (std::set<std::string>{leaf}));
  EXPECT_EQ(docs.Components[child]["scope"], "required");
  // The scope is the one the output file gives the component (Gradle's configurations set it).
  std::string tst_scope;
  const Json written = Json::parse(ReadFile(out_->Sub("out.json")));
  for (const auto& [file, m] : written["Modules"].items()) {
    for (const auto& [id, c] : m["Components"].items()) {
      if (c["Name"].get<std::string>().rfind("org.sb:tst:", 0) == 0) {
        tst_scope = c.value("Scope", "");
      }
    }
  }
  const bool test_scope = tst_scope == "test";
  EXPECT_EQ(docs.Components[tst]["scope"], test_scope ? "excluded" : "required");
  EXPECT_TRUE(docs.Relationships.count(test_scope ? tst + " TEST_DEPENDENCY_OF " + module
                                                  : module + " DEPENDS_ON " + tst));
  EXPECT_EQ(docs.Components[child]["licenses"][0]["license"]["id"], "Apache-2.0");
  EXPECT_EQ(docs.Hash(child, "SHA-256"),
            Hex(repo.Served("org/sb/child/1.0/child-1.0.jar"), EVP_sha256()));
  EXPECT_EQ(docs.Packages[child]["downloadLocation"],
            repo.url() + "/org/sb/child/1.0/child-1.0.jar");
  EXPECT_TRUE(docs.Relationships.count("DOC DESCRIBES " + module));
  EXPECT_TRUE(docs.Relationships.count(module + " DEPENDS_ON " + child));
  EXPECT_EQ(docs.SpdxId[module], "SPDXRef-pkg-generic-app-build");
}

// A Gradle project is pkg:maven under the group, name and version its build declares (Gradle
// publishes Maven coordinates); without a known group and version it stays pkg:generic.
TEST_F(SbomInspectTest, GradleProjectsNamedByTheirDeclaredCoordinates) {
  struct Case {
    std::string Name;
    std::string RootScript;
    std::string CoreScript;
    std::string Properties;  // the build's gradle.properties
    std::string Root, Core, App;
  };
  const std::vector<Case> cases = {
      {"allprojects sets both, core its own version",
       "allprojects {\n    group = 'com.shop'\n    version = '2.1'\n}\n", "version = '2.2'\n", "",
       "pkg:maven/com.shop/shop@2.1", "pkg:maven/com.shop/core@2.2", "pkg:maven/com.shop/app@2.1"},
      {"gradle.properties gives both, core sets a group", "", "group = 'com.shop.core'\n",
       "group=org.props\nversion=3.0\n", "pkg:maven/org.props/shop@3.0",
       "pkg:maven/com.shop.core/core@3.0", "pkg:maven/org.props/app@3.0"},
      {"no group, an unspecified or unknown version", "allprojects {\n    version = '1.0'\n}\n",
       "group = 'com.shop'\nversion = \"${someUnknownValue}-1\"\n", "", "pkg:generic/proj/build",
       "pkg:generic/core/build", "pkg:generic/app/build"},
  };
  SbomRepository repo;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir("tw-sbom-gradle-coords-");
    dir.WriteFile("proj/settings.gradle", "rootProject.name = 'shop'\ninclude ':core', ':app'\n");
    dir.WriteFile("proj/build.gradle", c.RootScript);
    if (!c.Properties.empty()) dir.WriteFile("proj/gradle.properties", c.Properties);
    const std::string repositories = "repositories {\n    maven { url '" + repo.url() + "/' }\n}\n";
    dir.WriteFile("proj/core/build.gradle", "plugins { id 'java-library' }\n" + c.CoreScript +
                                                repositories +
                                                "dependencies {\n"
                                                "    implementation 'org.sb:leaf:1.0'\n}\n");
    dir.WriteFile("proj/app/build.gradle", "plugins { id 'java' }\n" + repositories +
                                               "dependencies {\n"
                                               "    implementation project(':core')\n"
                                               "    implementation 'org.sb:child:1.0'\n}\n");
    ASSERT_NO_FATAL_FAILURE(InspectAndLoad(dir.MakeDir("home"), dir.Sub("proj")));
    Documents& docs = docs_;
    const std::string child = "pkg:maven/org.sb/child@1.0";
    const std::string leaf = "pkg:maven/org.sb/leaf@1.0";
    for (const std::string* module : {&c.Root, &c.Core, &c.App}) {
      ASSERT_TRUE(docs.Components.count(*module)) << *module;
      EXPECT_EQ(docs.Properties(*module, "tarnwick:strategy"),
                (std::vector<std::string>{"GRADLE"}));
      EXPECT_TRUE(docs.Relationships.count("DOC DESCRIBES " + *module)) << *module;
    }
    EXPECT_EQ(docs.Components[c.Core]["type"], "library");
    EXPECT_EQ(docs.Components[c.App]["type"], "application");
    EXPECT_EQ(docs.Edges[c.App], (std::set<std::string>{c.Core, child}));
    EXPECT_EQ(docs.Edges[c.Core], (std::set<std::string>{leaf}));
    EXPECT_TRUE(docs.Relationships.count(c.App + " DEPENDS_ON " + c.Core));
    if (c.Core.starts_with("pkg:maven/")) {
      const std::string rest = c.Core.substr(std::string("pkg:maven/").size());
      EXPECT_EQ(docs.Components[c.Core]["group"], rest.substr(0, rest.find('/')));
      EXPECT_EQ(docs.Components[c.Core]["name"], "core");
      EXPECT_EQ(docs.Components[c.Core]["version"], rest.substr(rest.find('@') + 1));
      EXPECT_EQ(docs.Packages[c.Core]["versionInfo"], rest.substr(rest.find('@') + 1));
    }
  }
}

// The first line of a record beside the files in the local repository, then its lines after the
// date line.
std::string RecordWithoutDate(const std::string& text) {
  const size_t first = text.find('\n');
  const size_t second = text.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return "no record: " + text;
  return text.substr(0, first + 1) + text.substr(second + 1);
}

// downloadLocation is the artifact's URL in the repository it came from, as the local
// repository's record beside the file says (Maven Resolver's _remote.repositories, the mirror's
// id where one stands in): a warm run says what the cold one said. A file with no record
// (installed by hand) or recorded for a repository the run does not know, and a missing one,
// have none.
TEST_F(SbomInspectTest, DownloadLocationsFromTheLocalRepositoryRecords) {
  SbomRepository repo;
  TempDir dir("tw-sbom-origin-");
  // The setting ends in "/": the artifacts' paths below it are clean all the same. The mirror's
  // URL carries a login, which no document repeats.
  const std::string m2 = repo.MirrorEverythingFor(dir, "/", "me:secret");
  dir.WriteFile("proj/pom.xml",
                "<project><modelVersion>4.0.0</modelVersion><groupId>org.e2e</groupId>"
                "<artifactId>app</artifactId><version>1.0</version><dependencies>" +
                    Dep("org.sb", "child", "1.0") + Dep("org.sb", "rt", "1.0") +
                    Dep("org.sb", "tst", "1.0") + Dep("org.sb", "gone", "1.0") +
                    "</dependencies></project>");
  // Before the run: leaf as Maven left it (its record names the mirror), rt installed by hand,
  // tst recorded for a repository this run does not have.
  const std::string note =
      "#NOTE: This is a Maven Resolver internal implementation file, its format can be changed "
      "without prior notice.\n";
  for (const char* name : {"leaf", "rt", "tst"}) {
    for (const char* ext : {"pom", "jar"}) {
      const std::string path = std::string("org/sb/") + name + "/1.0/" + name + "-1.0." + ext;
      WriteBytes(m2 + "/" + path, repo.Served(path));
    }
  }
  dir.WriteFile("m2/org/sb/leaf/1.0/_remote.repositories",
                note + "#Mon Jan 04 21:49:00 CET 2027\nleaf-1.0.jar>sb=\nleaf-1.0.pom>sb=\n");
  dir.WriteFile("m2/org/sb/tst/1.0/_remote.repositories",
                note + "#Mon Jan 04 21:49:00 CET 2027\ntst-1.0.jar>elsewhere=\n");

  const std::string child = "pkg:maven/org.sb/child@1.0";
  const std::string leaf = "pkg:maven/org.sb/leaf@1.0";
  const std::string rt = "pkg:maven/org.sb/rt@1.0";
  const std::string tst = "pkg:maven/org.sb/tst@1.0";
  const std::string gone = "pkg:maven/org.sb/gone@1.0";
  const std::string app = "pkg:maven/org.e2e/app@1.0";
  const std::map<std::string, std::string> expected = {
      {child, repo.url() + "/org/sb/child/1.0/child-1.0.jar"},
      {leaf, repo.url() + "/org/sb/leaf/1.0/leaf-1.0.jar"},
      {rt, "NOASSERTION"},
      {tst, "NOASSERTION"},
      {gone, "NOASSERTION"},
      {app, "NOASSERTION"}};
  const std::string home = dir.MakeDir("home");
  for (const char* run : {"cold", "warm"}) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(InspectAndLoad(home, dir.Sub("proj")));
    std::map<std::string, std::string> locations;
    for (const auto& [purl, p] : docs_.Packages) locations[purl] = p["downloadLocation"];
    EXPECT_EQ(locations, expected);
    // CycloneDX names the same URL as the component's distribution.
    EXPECT_EQ(
        docs_.Components[child]["externalReferences"],
        Json::parse(R"J([{"url":")J" + expected.at(child) + R"J(","type":"distribution"}])J"));
    EXPECT_FALSE(docs_.Components[rt].contains("externalReferences"));
    for (const char* file : {"bom.cdx.json", "bom.spdx.json"}) {
      EXPECT_EQ(ReadFile(out_->Sub(file)).find("secret"), std::string::npos) << file;
    }
    // The record of the downloaded files, as Maven writes it; the others are left as they were.
    EXPECT_EQ(RecordWithoutDate(ReadFile(m2 + "/org/sb/child/1.0/_remote.repositories")),
              note + "child-1.0.jar>sb=\nchild-1.0.pom>sb=\n");
    EXPECT_FALSE(std::filesystem::exists(m2 + "/org/sb/rt/1.0/_remote.repositories"));
    EXPECT_EQ(ReadFile(m2 + "/org/sb/tst/1.0/_remote.repositories"),
              note + "#Mon Jan 04 21:49:00 CET 2027\ntst-1.0.jar>elsewhere=\n");
  }
}

// A package archive whose manifest carries the given metadata elements.
std::string Nupkg(const std::string& id, const std::string& version, const std::string& metadata,
                  const std::string& dependencies = "") {
  std::string nuspec =
      "<?xml version=\"1.0\"?><package xmlns=\"http://schemas.microsoft.com/"
      "packaging/2013/05/nuspec.xsd\"><metadata><id>" +
      id + "</id><version>" + version + "</version>" + metadata;
  if (!dependencies.empty())
    nuspec += "<dependencies><group>" + dependencies + "</group></dependencies>";
  nuspec += "</metadata></package>";
  return BuildZip({{id + ".nuspec", nuspec}, {"lib/netstandard2.0/" + id + ".dll", "MZ " + id}});
}

TEST_F(SbomInspectTest, DotnetSolutionWithLicenceExpression) {
  TempDir dir("tw-sbom-dotnet-");
  const std::map<std::string, std::string> packages = {
      {"Lic.Expr", Nupkg("Lic.Expr", "1.0.0",
                         "<license type=\"expression\">MIT OR Apache-2.0</license>"
                         "<licenseUrl>https://aka.ms/deprecateLicenseUrl</licenseUrl>",
                         "<dependency id=\"Lic.Url\" version=\"2.0.0\" />")},
      {"Lic.Url", Nupkg("Lic.Url", "2.0.0",
                        "<licenseUrl>https://opensource.org/licenses/MIT"
                        "</licenseUrl>")},
      {"Lic.File", Nupkg("Lic.File", "1.0.0", "<license type=\"file\">LICENSE.txt</license>")},
      {"Dev.Tool", Nupkg("Dev.Tool", "3.0.0",
                         "<license type=\"expression\">Apache-2.0</license>"
                         "<developmentDependency>true</developmentDependency>")},
  };
  const std::map<std::string, std::string> versions = {
      {"Lic.Expr", "1.0.0"}, {"Lic.Url", "2.0.0"}, {"Lic.File", "1.0.0"}, {"Dev.Tool", "3.0.0"}};
  for (const auto& [id, bytes] : packages) {
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string& v = versions.at(id);
    WriteBytes(dir.Sub("proj/feed/" + lower + "/" + v + "/" + lower + "." + v + ".nupkg"), bytes);
  }
  dir.WriteFile("proj/NuGet.Config",
                "<configuration><packageSources><clear />"
                "<add key=\"local\" value=\"" +
                    dir.Sub("proj/feed") + "\" /></packageSources></configuration>");
  dir.WriteFile("proj/All.sln", "");
  // A library that declares its package id and version, referenced by the application.
  dir.WriteFile("proj/Lib/Lib.csproj",
                "<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup>"
                "<TargetFramework>netstandard2.0</TargetFramework><PackageId>Corp.Lib</PackageId>"
                "<Version>2.1.0</Version></PropertyGroup></Project>");
  dir.WriteFile("proj/App/App.csproj",
                "<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup>"
                "<TargetFramework>netstandard2.0</TargetFramework></PropertyGroup><ItemGroup>"
                "<PackageReference Include=\"Lic.Expr\" Version=\"1.0.0\" />"
                "<PackageReference Include=\"Lic.File\" Version=\"1.0.0\" />"
                "<PackageReference Include=\"Dev.Tool\" Version=\"3.0.0\" />"
                "<PackageReference Include=\"No.Such\" Version=\"1.0.0\" />"
                "<ProjectReference Include=\"..\\Lib\\Lib.csproj\" />"
                "</ItemGroup></Project>");
  ASSERT_NO_FATAL_FAILURE(InspectAndLoad(dir.MakeDir("home"), dir.Sub("proj")));
  Documents& docs = docs_;
  const std::string module = "pkg:generic/App/App";
  const std::string expr = "pkg:nuget/Lic.Expr@1.0.0";
  const std::string url = "pkg:nuget/Lic.Url@2.0.0";
  const std::string file = "pkg:nuget/Lic.File@1.0.0";
  const std::string dev = "pkg:nuget/Dev.Tool@3.0.0";
  const std::string missing = "pkg:nuget/No.Such@1.0.0";
  ASSERT_TRUE(docs.Components.count(module));
  // The framework's implicit package is not in the feed: it stays with its range as version.
  const std::string implicit = "pkg:nuget/netstandard.library@%5B2.0%2C%203%29";
  const std::string lib = "pkg:nuget/Corp.Lib@2.1.0";
  ASSERT_TRUE(docs.Components.count(lib));
  EXPECT_EQ(docs.Components[lib]["type"], "library");
  EXPECT_EQ(docs.Properties(lib, "tarnwick:moduleFile"),
            (std::vector<std::string>{dir.Sub("proj/Lib/Lib.csproj")}));
  EXPECT_TRUE(docs.Relationships.count("DOC DESCRIBES " + lib));
  EXPECT_EQ(docs.Edges[module], (std::set<std::string>{expr, file, dev, missing, implicit, lib}));
  EXPECT_EQ(docs.Edges[lib], (std::set<std::string>{implicit}));
  EXPECT_EQ(docs.Edges[expr], (std::set<std::string>{url}));
  EXPECT_EQ(docs.Components[expr]["licenses"],
            Json::parse(R"J([{"expression":"MIT OR Apache-2.0"}])J"));
  EXPECT_EQ(docs.Components[url]["licenses"], Json::parse(R"J([{"license":{"id":"MIT",
            "url":"https://opensource.org/licenses/MIT"}}])J"));
  EXPECT_EQ(docs.Components[file]["licenses"],
            Json::parse(R"J([{"license":{"name":"file:LICENSE.txt"}}])J"));
  EXPECT_EQ(docs.Components[dev]["licenses"],
            Json::parse(R"J([{"license":{"id":"Apache-2.0"}}])J"));
  EXPECT_EQ(docs.Packages[expr]["licenseDeclared"], "MIT OR Apache-2.0");
  EXPECT_EQ(docs.Packages[file]["licenseDeclared"], "LicenseRef-file-LICENSE.txt");
  EXPECT_EQ(docs.Components[expr]["scope"], "required");
  EXPECT_EQ(docs.Components[dev]["scope"], "excluded");
  EXPECT_EQ(docs.Properties(missing, "tarnwick:present"), (std::vector<std::string>{"MISSING"}));
  EXPECT_TRUE(docs.Relationships.count(module + " DEPENDS_ON " + expr));
  EXPECT_TRUE(docs.Relationships.count(expr + " DEPENDS_ON " + url));
  EXPECT_TRUE(docs.Relationships.count(dev + " DEV_DEPENDENCY_OF " + module));
  for (const auto& [id, bytes] : packages) {
    const std::string purl = "pkg:nuget/" + id + "@" + versions.at(id);
    // A folder feed is no place to download from.
    EXPECT_EQ(docs.Packages[purl]["downloadLocation"], "NOASSERTION") << purl;
    EXPECT_EQ(docs.Hash(purl, "SHA-512"), Hex(bytes, EVP_sha512())) << purl;
    EXPECT_EQ(docs.Hash(purl, "SHA-256"), Hex(bytes, EVP_sha256())) << purl;
    EXPECT_EQ(docs.Checksum(purl, "SHA512"), Hex(bytes, EVP_sha512())) << purl;
  }
}

// A package from a NuGet feed: its folder's .nupkg.metadata names the feed, which is the
// download location, in the cold run and in the warm one.
TEST_F(SbomInspectTest, NugetPackagesFromAFeed) {
  ::tw::testing::NugetFeed feed;
  feed.AddPackage("Feed.Pkg", "1.2.0",
                  Nupkg("Feed.Pkg", "1.2.0", "<license type=\"expression\">MIT</license>"));
  feed.Publish();
  feed.Start();
  TempDir dir("tw-sbom-feed-");
  dir.WriteFile("proj/NuGet.Config",
                "<configuration><packageSources><clear /><add key=\"feed\" value=\"" +
                    feed.ServiceIndexUrl() + "\" /></packageSources></configuration>");
  dir.WriteFile("proj/App/App.csproj",
                "<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup>"
                "<TargetFramework>netstandard2.0</TargetFramework></PropertyGroup><ItemGroup>"
                "<PackageReference Include=\"Feed.Pkg\" Version=\"1.2.0\" />"
                "</ItemGroup></Project>");
  const std::string home = dir.MakeDir("home");
  const std::string purl = "pkg:nuget/Feed.Pkg@1.2.0";
  for (const char* run : {"cold", "warm"}) {
    SCOPED_TRACE(run);
    ASSERT_NO_FATAL_FAILURE(InspectAndLoad(home, dir.Sub("proj")));
    ASSERT_TRUE(docs_.Packages.count(purl));
    EXPECT_EQ(docs_.Packages[purl]["downloadLocation"], feed.ServiceIndexUrl());
    EXPECT_EQ(
        docs_.Components[purl]["externalReferences"],
        Json::parse(R"J([{"url":")J" + feed.ServiceIndexUrl() + R"J(","type":"distribution"}])J"));
  }
  feed.Stop();
}

TEST_F(SbomInspectTest, DocumentsAreCheckedAndWrittenLikeTheOutputFile) {
  TempDir dir("tw-sbom-paths-");
  dir.MakeDir("proj");
  dir.MakeDir("adir");
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Err;
  };
  const Case cases[] = {
      {{"--cyclonedx-file", dir.Sub("nowhere/bom.json")},
       1,
       "[ERROR] Output file can't be created, parent dir doesn't exist\n"},
      {{"--spdx-file", dir.Sub("adir")},
       1,
       "[ERROR] Output file exists but it isn't a regular file\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.Args = {"inspect", "--dir", dir.Sub("proj"), "--output-file", dir.Sub("out.json")};
    options.Args.insert(options.Args.end(), c.Args.begin(), c.Args.end());
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Args[0];
    EXPECT_EQ(run.Err, c.Err) << c.Args[0];
  }
  // An empty tree: both documents hold the inspected directory and nothing else; relative
  // paths are made absolute.
  RunOptions options;
  options.Cwd = dir.path();
  options.Args = {"inspect",          "--dir",    "proj",        "--output-file", "out.json",
                  "--cyclonedx-file", "bom.json", "--spdx-file", "spdx.json"};
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  Documents docs;
  docs.Load(dir.Sub("bom.json"), dir.Sub("spdx.json"));
  EXPECT_EQ(docs.Cdx["components"], Json::array());
  EXPECT_EQ(docs.Spdx["packages"], Json::array());

  // A document that cannot be written fails the run with the records a failing output file
  // gives: a name that leaves no room for the temporary file's longer one.
  const std::string long_name = dir.Sub(std::string(240, 'x') + ".json");
  auto failing = [&](const std::vector<std::string>& extra, const std::string& output) {
    RunOptions o;
    o.Args = {"inspect", "--dir", dir.Sub("proj"), "--output-file", output};
    o.Args.insert(o.Args.end(), extra.begin(), extra.end());
    return RunProgram(o);
  };
  RunResult output_fails = failing({}, long_name);
  EXPECT_EQ(output_fails.ExitCode, 2);
  EXPECT_NE(output_fails.Err.find("SerializeOutputToFile: error writing inspection output file"),
            std::string::npos)
      << output_fails.Err;
  for (const char* option : {"--cyclonedx-file", "--spdx-file"}) {
    RunResult sbom_fails = failing({option, long_name}, dir.Sub("out.json"));
    EXPECT_EQ(sbom_fails.ExitCode, 2) << option;
    EXPECT_EQ(sbom_fails.Err, output_fails.Err) << option;
  }
  // The documents are made while the output file is written, but each appears only when the
  // output file and the document before it did: as if written one after the other.
  const std::string later_cdx = dir.Sub("later.cdx.json");
  const std::string later_spdx = dir.Sub("later.spdx.json");
  RunResult output_first =
      failing({"--cyclonedx-file", later_cdx, "--spdx-file", later_spdx}, long_name);
  EXPECT_EQ(output_first.ExitCode, 2);
  EXPECT_EQ(output_first.Err, output_fails.Err);
  RunResult cdx_first =
      failing({"--cyclonedx-file", long_name, "--spdx-file", later_spdx}, dir.Sub("out2.json"));
  EXPECT_EQ(cdx_first.ExitCode, 2);
  EXPECT_EQ(cdx_first.Err, output_fails.Err);
  EXPECT_FALSE(ReadFile(dir.Sub("out2.json")).empty());
  for (const std::string& file : {later_cdx, later_spdx}) {
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
  // Nothing is left beside them either.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tw-tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
