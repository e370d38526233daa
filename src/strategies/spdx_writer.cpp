#include "strategies/spdx_writer.h"

#include <map>
#include <unordered_set>

#include "util/json_writer.h"
#include "util/paths.h"

namespace tw::strategies {
namespace {

// The relationship an edge stands for: (type, whether the depending element comes first).
std::pair<const char*, bool> Relationship(SbomUse use) {
  switch (use) {
    case SbomUse::kCompile:
      return {"DEPENDS_ON", true};
    case SbomUse::kRuntime:
      return {"RUNTIME_DEPENDENCY_OF", false};
    case SbomUse::kProvided:
      return {"PROVIDED_DEPENDENCY_OF", false};
    case SbomUse::kTest:
      return {"TEST_DEPENDENCY_OF", false};
    case SbomUse::kDevelopment:
      return {"DEV_DEPENDENCY_OF", false};
  }
  return {"DEPENDS_ON", true};
}

// The licences named only by their text, each with its LicenseRef id.
struct ExtractedLicense {
  std::string Id;
  std::string Name;
  std::string Text;
  std::string Url;
};

}  // namespace

std::string SpdxIdOf(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  for (char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-';
    out += keep ? c : '-';
  }
  return out;
}

void AppendSpdx(std::string& out, const SbomDocument& doc, const SbomRunInfo& run,
                const SbomTextDrain& drain) {
  // Element ids from the purls, made unique where two purls come out alike.
  std::vector<std::string> ids;
  ids.reserve(doc.Nodes.size());
  std::unordered_set<std::string> taken = {"SPDXRef-DOCUMENT"};
  for (const SbomNode& node : doc.Nodes) {
    std::string id = SpdxIdOf("SPDXRef-", node.Purl);
    std::string unique = id;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = id + "-" + std::to_string(n);
    ids.push_back(std::move(unique));
  }

  // LicenseRef ids by the licence's text.
  std::map<std::string, ExtractedLicense> extracted;
  std::unordered_set<std::string> license_ids;
  auto license_ref = [&](const DeclaredLicense& license) -> const std::string& {
    auto [it, added] = extracted.try_emplace(license.Text);
    if (added) {
      std::string id = SpdxIdOf("LicenseRef-", license.Text);
      std::string unique = id;
      for (int n = 2; !license_ids.insert(unique).second; ++n) {
        unique = id + "-" + std::to_string(n);
      }
      it->second.Id = unique;
      it->second.Name = license.Text;
      it->second.Url = license.Url;
      it->second.Text = license.Url.empty() || license.Url == license.Text
                            ? license.Text
                            : license.Text + " (" + license.Url + ")";
    }
    return it->second.Id;
  };
  auto declared = [&](const SbomNode& node) {
    if (node.Licenses.empty()) return std::string("NOASSERTION");
    std::string out;
    for (const DeclaredLicense& license : node.Licenses) {
      if (!out.empty()) out += " OR ";
      std::string term;
      switch (license.Form) {
        case DeclaredLicense::Kind::kSpdxId:
          term = license.Text;
          break;
        case DeclaredLicense::Kind::kExpression:
          term = node.Licenses.size() > 1 ? "(" + license.Text + ")" : license.Text;
          break;
        case DeclaredLicense::Kind::kNamed:
          term = license_ref(license);
          break;
      }
      out += term;
    }
    return out;
  };

  {
    JsonFields root(out);
    root.String("spdxVersion", "SPDX-2.3");
    root.String("dataLicense", "CC0-1.0");
    root.String("SPDXID", "SPDXRef-DOCUMENT");
    std::string name = PathBase(doc.Dir);
    if (name.empty()) name = doc.Dir;
    root.String("name", "tarnwick " + name);
    root.String("documentNamespace",
                "https://tarnwick.dev/spdxdocs/" + SpdxIdOf("", name) + "-" + run.Uuid);
    {
      std::string& text = root.Key("creationInfo");
      JsonFields info(text);
      info.String("created", run.Timestamp);
      std::string& creators = info.Key("creators");
      creators += '[';
      AppendJsonString(creators, "Tool: tarnwick-" + run.ToolVersion, HtmlChars::kAsIs);
      creators += ']';
      if (!SpdxLicenseListVersion().empty()) {
        info.String("licenseListVersion", SpdxLicenseListVersion());
      }
    }
    std::string& packages = root.Key("packages");
    packages += '[';
    bool first = true;
    for (size_t i = 0; i < doc.Nodes.size(); ++i) {
      const SbomNode& node = doc.Nodes[i];
      drain(out);
      NextJsonItem(packages, first);
      JsonFields p(packages);
      p.String("SPDXID", ids[i]);
      p.String("name", node.Group.empty() ? node.Name : node.Group + ":" + node.Name);
      if (!node.Version.empty()) p.String("versionInfo", node.Version);
      p.String("downloadLocation",
               node.DownloadLocation.empty() ? "NOASSERTION" : node.DownloadLocation);
      p.Key("filesAnalyzed") += "false";
      p.String("licenseConcluded", "NOASSERTION");
      p.String("licenseDeclared", declared(node));
      p.String("copyrightText", "NOASSERTION");
      p.String("primaryPackagePurpose",
               node.IsModule && node.Application ? "APPLICATION" : "LIBRARY");
      if (!node.Sha1.empty() || !node.Sha256.empty() || !node.Sha512.empty()) {
        std::string& sums = p.Key("checksums");
        sums += '[';
        bool first_sum = true;
        const std::pair<const char*, const std::string*> hashes[] = {
            {"SHA1", &node.Sha1}, {"SHA256", &node.Sha256}, {"SHA512", &node.Sha512}};
        for (const auto& [alg, value] : hashes) {
          if (value->empty()) continue;
          NextJsonItem(sums, first_sum);
          JsonFields sum(sums);
          sum.String("algorithm", alg);
          sum.String("checksumValue", *value);
        }
        sums += ']';
      }
      std::string& refs = p.Key("externalRefs");
      refs += '[';
      {
        JsonFields ref(refs);
        ref.String("referenceCategory", "PACKAGE-MANAGER");
        ref.String("referenceType", "purl");
        ref.String("referenceLocator", node.Purl);
      }
      refs += ']';
      if (node.IsModule) {
        p.String("sourceInfo", "module file " + node.ModuleFile);
      } else if (node.Present != Presence::kNotWritten && node.Present != Presence::kPresent) {
        p.String("comment", "tarnwick: the artifact is " + std::string(OutputText(node.Present)));
      }
    }
    packages += ']';

    if (!extracted.empty()) {
      std::string& infos = root.Key("hasExtractedLicensingInfos");
      infos += '[';
      bool first_info = true;
      for (const auto& [text, license] : extracted) {
        NextJsonItem(infos, first_info);
        JsonFields f(infos);
        f.String("licenseId", license.Id);
        f.String("extractedText", license.Text);
        f.String("name", license.Name);
        if (!license.Url.empty()) {
          std::string& see = f.Key("seeAlsos");
          see += '[';
          AppendJsonString(see, license.Url, HtmlChars::kAsIs);
          see += ']';
        }
      }
      infos += ']';
    }

    std::string& rels = root.Key("relationships");
    rels += '[';
    bool first_rel = true;
    auto relationship = [&](std::string_view from, std::string_view type, std::string_view to) {
      drain(out);
      NextJsonItem(rels, first_rel);
      JsonFields r(rels);
      r.String("spdxElementId", from);
      r.String("relationshipType", type);
      r.String("relatedSpdxElement", to);
    };
    for (size_t i = 0; i < doc.Nodes.size() && doc.Nodes[i].IsModule; ++i) {
      relationship("SPDXRef-DOCUMENT", "DESCRIBES", ids[i]);
    }
    for (const SbomEdge& edge : doc.Edges) {
      auto [type, forward] = Relationship(edge.Use);
      const std::string& from = ids[static_cast<size_t>(edge.From)];
      const std::string& to = ids[static_cast<size_t>(edge.To)];
      if (forward) {
        relationship(from, type, to);
      } else {
        relationship(to, type, from);
      }
    }
    rels += ']';
  }
  out += '\n';
}

}  // namespace tw::strategies
