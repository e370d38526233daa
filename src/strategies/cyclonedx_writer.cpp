#include "strategies/cyclonedx_writer.h"

#include "util/json_writer.h"
#include "util/paths.h"

namespace tw::strategies {
namespace {

void AppendProperty(std::string& out, bool& first, std::string_view name, std::string_view value) {
  NextJsonItem(out, first);
  JsonFields f(out);
  f.String("name", name);
  f.String("value", value);
}

void AppendLicenses(std::string& out, const std::vector<DeclaredLicense>& licenses) {
  out += '[';
  // An expression stands alone in the list.
  for (const DeclaredLicense& license : licenses) {
    if (license.Form == DeclaredLicense::Kind::kExpression) {
      {
        JsonFields f(out);
        f.String("expression", license.Text);
      }
      out += ']';
      return;
    }
  }
  bool first = true;
  for (const DeclaredLicense& license : licenses) {
    NextJsonItem(out, first);
    JsonFields item(out);
    std::string& body = item.Key("license");
    JsonFields f(body);
    if (license.Form == DeclaredLicense::Kind::kSpdxId) {
      f.String("id", license.Text);
    } else {
      f.String("name", license.Text);
    }
    f.Optional("url", license.Url);
  }
  out += ']';
}

void AppendHashes(std::string& out, const SbomNode& node) {
  out += '[';
  bool first = true;
  const std::pair<const char*, const std::string*> hashes[] = {
      {"SHA-1", &node.Sha1}, {"SHA-256", &node.Sha256}, {"SHA-512", &node.Sha512}};
  for (const auto& [alg, content] : hashes) {
    if (content->empty()) continue;
    NextJsonItem(out, first);
    JsonFields f(out);
    f.String("alg", alg);
    f.String("content", *content);
  }
  out += ']';
}

// `module_props` holds, for each module node, the JSON text of its tarnwick:moduleFile property.
void AppendComponent(std::string& out, const SbomDocument& doc, const SbomNode& node,
                     const std::vector<std::string>& module_props) {
  JsonFields f(out);
  f.String("type", node.IsModule && node.Application ? "application" : "library");
  f.String("bom-ref", node.Purl);
  f.Optional("group", node.Group);
  f.String("name", node.Name);
  f.Optional("version", node.Version);
  if (!node.IsModule) {
    f.String("scope", node.Use <= SbomUse::kRuntime ? "required" : "excluded");
  }
  if (!node.Sha1.empty() || !node.Sha256.empty() || !node.Sha512.empty()) {
    AppendHashes(f.Key("hashes"), node);
  }
  if (!node.Licenses.empty()) AppendLicenses(f.Key("licenses"), node.Licenses);
  f.String("purl", node.Purl);
  if (!node.DownloadLocation.empty()) {
    std::string& refs = f.Key("externalReferences");
    refs += '[';
    {
      JsonFields ref(refs);
      ref.String("url", node.DownloadLocation);
      ref.String("type", "distribution");
    }
    refs += ']';
  }
  std::string& props = f.Key("properties");
  props += '[';
  bool first = true;
  if (node.IsModule) {
    AppendProperty(props, first, "tarnwick:moduleFile", node.ModuleFile);
    AppendProperty(props, first, "tarnwick:strategy", node.Strategy);
  } else {
    if (node.Present != Presence::kNotWritten && node.Present != Presence::kPresent) {
      AppendProperty(props, first, "tarnwick:present", OutputText(node.Present));
    }
    if (node.ShadedBy >= 0) {
      AppendProperty(props, first, "tarnwick:shadedBy",
                     doc.Nodes[static_cast<size_t>(node.ShadedBy)].Purl);
    }
    // A package of many modules names each of them: their texts are made once.
    for (int module : node.InModules) {
      NextJsonItem(props, first);
      props += module_props[static_cast<size_t>(module)];
    }
  }
  props += ']';
}

}  // namespace

void AppendCycloneDx(std::string& out, const SbomDocument& doc, const SbomRunInfo& run,
                     const SbomTextDrain& drain) {
  const std::string root_ref = "tarnwick:inspected-directory";
  {
    JsonFields bom(out);
    bom.String("$schema", "http://cyclonedx.org/schema/bom-1.6.schema.json");
    bom.String("bomFormat", "CycloneDX");
    bom.String("specVersion", "1.6");
    bom.String("serialNumber", "urn:uuid:" + run.Uuid);
    bom.Key("version") += '1';
    {
      std::string& meta_text = bom.Key("metadata");
      JsonFields meta(meta_text);
      meta.String("timestamp", run.Timestamp);
      {
        std::string& tools_text = meta.Key("tools");
        JsonFields tools(tools_text);
        std::string& list = tools.Key("components");
        list += '[';
        {
          JsonFields tool(list);
          tool.String("type", "application");
          tool.String("name", "tarnwick");
          tool.String("version", run.ToolVersion);
        }
        list += ']';
      }
      {
        std::string& component_text = meta.Key("component");
        JsonFields component(component_text);
        component.String("type", "application");
        component.String("bom-ref", root_ref);
        std::string name = PathBase(doc.Dir);
        component.String("name", name.empty() ? doc.Dir : name);
        std::string& props = component.Key("properties");
        props += '[';
        bool first = true;
        AppendProperty(props, first, "tarnwick:dir", doc.Dir);
        props += ']';
      }
    }
    std::vector<std::string> module_props;
    for (const SbomNode& node : doc.Nodes) {
      if (!node.IsModule) break;
      std::string text;
      bool none = true;
      AppendProperty(text, none, "tarnwick:moduleFile", node.ModuleFile);
      module_props.push_back(std::move(text));
    }
    std::string& components = bom.Key("components");
    components += '[';
    bool first = true;
    for (const SbomNode& node : doc.Nodes) {
      drain(out);
      NextJsonItem(components, first);
      AppendComponent(components, doc, node, module_props);
    }
    components += ']';

    std::string& deps = bom.Key("dependencies");
    deps += '[';
    {
      JsonFields root(deps);
      root.String("ref", root_ref);
      std::string& on = root.Key("dependsOn");
      on += '[';
      bool first_on = true;
      for (const SbomNode& node : doc.Nodes) {
        if (!node.IsModule) break;
        NextJsonItem(on, first_on);
        AppendJsonString(on, node.Purl, HtmlChars::kAsIs);
      }
      on += ']';
    }
    size_t edge = 0;
    for (size_t i = 0; i < doc.Nodes.size(); ++i) {
      drain(out);
      deps += ',';
      JsonFields entry(deps);
      entry.String("ref", doc.Nodes[i].Purl);
      std::string& on = entry.Key("dependsOn");
      on += '[';
      bool first_on = true;
      while (edge < doc.Edges.size() && doc.Edges[edge].From == static_cast<int>(i)) {
        NextJsonItem(on, first_on);
        AppendJsonString(on, doc.Nodes[static_cast<size_t>(doc.Edges[edge].To)].Purl,
                         HtmlChars::kAsIs);
        ++edge;
      }
      on += ']';
    }
    deps += ']';
  }
  out += '\n';
}

}  // namespace tw::strategies
