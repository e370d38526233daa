#include "maven/pom_xml.h"

#include "maven/pom_xml_internal.h"
#include "util/strings.h"
#include "util/xml_decoder.h"
#include "util/xml_record.h"

namespace tw::maven {
namespace {

// Fills one of a dependency's details with the element's text.
XmlRecord<PomXmlDependency>::Apply DetailText(std::string PomXmlDependencyDetails::*field) {
  return [field](const XmlElement& e, PomXmlDependency& d) {
    d.Set(field, e.Text);
    return Ok();
  };
}

const XmlRecord<PomXmlDependency>& DependencyBinding() {
  static const auto* binding = [] {
    XmlRecord<PomXmlDependencyExclusion> exclusion;
    exclusion.Text("groupId", &PomXmlDependencyExclusion::GroupId)
        .Text("artifactId", &PomXmlDependencyExclusion::ArtifactId);
    auto* b = new XmlRecord<PomXmlDependency>();
    b->Text("groupId", &PomXmlDependency::GroupId)
        .Text("artifactId", &PomXmlDependency::ArtifactId)
        .Text("version", &PomXmlDependency::Version)
        .Custom("scope", DetailText(&PomXmlDependencyDetails::Scope))
        .Custom("classifier", DetailText(&PomXmlDependencyDetails::Classifier))
        .Custom("type", DetailText(&PomXmlDependencyDetails::Type))
        .Custom("systemPath", DetailText(&PomXmlDependencyDetails::FilePath))
        .Custom("optional", DetailText(&PomXmlDependencyDetails::Optional))
        .RecordList("exclusions>exclusion", &PomXmlDependency::Exclusions, exclusion);
    return b;
  }();
  return *binding;
}

XmlRecord<MavenRepositoryXml> RepositoryBinding() {
  XmlRecord<MavenRepositoryXml> b;
  b.Text("id", &MavenRepositoryXml::Id)
      .Text("name", &MavenRepositoryXml::Name)
      .Text("url", &MavenRepositoryXml::Url);
  AddRepositoryPolicies(b);
  return b;
}

XmlRecord<MavenProperties> PropertiesBinding() {
  XmlRecord<MavenProperty> property;
  property.LocalName("", &MavenProperty::Id).Text("", &MavenProperty::Value);
  XmlRecord<MavenProperties> b;
  b.RecordList("*", &MavenProperties::Properties, property);
  return b;
}

template <class T>
Status DecodeWith(const XmlRecord<T>& binding, const std::string& content, T* out) {
  return binding.Decode(XmlDecoder::Over(content), out);
}

}  // namespace

PomXml NewPomXml() { return PomXml{}; }

namespace {

XmlRecord<PomXmlActivation> ActivationBinding() {
  auto mark = [](bool PomXmlActivation::*flag) {
    return [flag](const XmlElement&, PomXmlActivation& a) {
      a.*flag = true;
      return Ok();
    };
  };
  XmlRecord<PomXmlActivation> b;
  b.Text("activeByDefault", &PomXmlActivation::ActiveByDefault)
      .Text("jdk", &PomXmlActivation::Jdk)
      .Custom("jdk", mark(&PomXmlActivation::HasJdk))
      .Text("os>name", &PomXmlActivation::OsName)
      .Text("os>family", &PomXmlActivation::OsFamily)
      .Text("os>arch", &PomXmlActivation::OsArch)
      .Text("os>version", &PomXmlActivation::OsVersion)
      .Custom("os", mark(&PomXmlActivation::HasOs))
      .Text("property>name", &PomXmlActivation::PropertyName)
      .Text("property>value", &PomXmlActivation::PropertyValue)
      .Custom("property", mark(&PomXmlActivation::HasProperty))
      .Text("file>exists", &PomXmlActivation::FileExists)
      .Text("file>missing", &PomXmlActivation::FileMissing)
      .Custom("file", mark(&PomXmlActivation::HasFile));
  return b;
}

XmlRecord<PomXmlProfile> ProfileBinding(bool with_dependencies) {
  XmlRecord<MavenProperty> property;
  property.LocalName("", &MavenProperty::Id).Text("", &MavenProperty::Value);
  XmlRecord<PomXmlProfile> b;
  b.Text("id", &PomXmlProfile::Id)
      .Custom("activation",
              [](const XmlElement&, PomXmlProfile& p) {
                p.HasActivation = true;
                return Ok();
              })
      .Record("activation", &PomXmlProfile::Activation, ActivationBinding())
      .RecordList("repositories>repository", &PomXmlProfile::Repositories, RepositoryBinding());
  if (with_dependencies) {
    b.RecordList("dependencies>dependency", &PomXmlProfile::Dependencies, DependencyBinding())
        .RecordList("dependencyManagement>dependencies>dependency",
                    &PomXmlProfile::DependencyManagement, DependencyBinding());
  }
  b.RecordList("properties>*", &PomXmlProfile::Properties, property)
      .TextList("modules>module", &PomXmlProfile::Modules)
      .TextList("build>plugins>plugin>artifactId", &PomXmlProfile::Plugins);
  return b;
}

XmlRecord<PomXmlRelocation> RelocationBinding() {
  XmlRecord<PomXmlRelocation> b;
  b.Custom("",
           [](const XmlElement&, PomXmlRelocation& r) {
             r.Present = true;
             return Ok();
           })
      .Text("groupId", &PomXmlRelocation::GroupId)
      .Text("artifactId", &PomXmlRelocation::ArtifactId)
      .Text("version", &PomXmlRelocation::Version)
      .Text("message", &PomXmlRelocation::Message);
  return b;
}

XmlRecord<PomXml> NewPomXmlBinding(bool with_dependencies) {
  XmlRecord<PomXml> b;
  b.Text("groupId", &PomXml::GroupId)
      .Text("artifactId", &PomXml::ArtifactId)
      .Text("version", &PomXml::Version)
      .Text("packaging", &PomXml::Packaging)
      .Text("parent>groupId", &PomXml::ParentGroupId)
      .Text("parent>artifactId", &PomXml::ParentArtifactId)
      .Text("parent>version", &PomXml::ParentVersion)
      .TextList("parent>relativePath", &PomXml::ParentRelativePath)
      .RecordList("repositories>repository", &PomXml::Repositories, RepositoryBinding());
  if (with_dependencies) {
    b.RecordList("dependencies>dependency", &PomXml::Dependencies, DependencyBinding())
        .RecordList("dependencyManagement>dependencies>dependency", &PomXml::DependencyManagement,
                    DependencyBinding());
  }
  b.TextList("modules>module", &PomXml::Modules)
      .TextList("build>plugins>plugin>artifactId", &PomXml::Plugins)
      .RecordList("profiles>profile", &PomXml::Profiles, ProfileBinding(with_dependencies))
      .Record("distributionManagement>relocation", &PomXml::Relocation, RelocationBinding())
      .RecordList("licenses>license", &PomXml::Licenses,
                  XmlRecord<PomXmlLicense>()
                      .Text("name", &PomXmlLicense::Name)
                      .Text("url", &PomXmlLicense::Url));
  return b;
}

const XmlRecord<PomXml>& PomXmlBinding() {
  static const auto* binding = new XmlRecord<PomXml>(NewPomXmlBinding(true));
  return *binding;
}

const XmlRecord<PomXml>& PomXmlOutlineBinding() {
  static const auto* binding = new XmlRecord<PomXml>(NewPomXmlBinding(false));
  return *binding;
}

}  // namespace

Status DecodePomXml(const std::string& content, PomXml* out) {
  return DecodeWith(PomXmlBinding(), content, out);
}

Status DecodePomXmlOutline(const std::string& content, PomXml* out) {
  return DecodeWith(PomXmlOutlineBinding(), content, out);
}

Status DecodePomXmlCoordinates(const std::string& content, PomXmlCoordinates* out) {
  static const auto* binding = [] {
    auto* b = new XmlRecord<PomXmlCoordinates>();
    b->Text("parent>groupId", &PomXmlCoordinates::ParentGroupId)
        .Text("parent>artifactId", &PomXmlCoordinates::ParentArtifactId)
        .Text("parent>version", &PomXmlCoordinates::ParentVersion)
        .Text("groupId", &PomXmlCoordinates::GroupId)
        .Text("artifactId", &PomXmlCoordinates::ArtifactId)
        .Text("version", &PomXmlCoordinates::Version);
    return b;
  }();
  return DecodeWith(*binding, content, out);
}

namespace {

const XmlRecord<PomXmlPropertiesPom>& PropertiesPomBinding() {
  static const auto* binding = [] {
    auto* b = new XmlRecord<PomXmlPropertiesPom>();
    b->Text("groupId", &PomXmlPropertiesPom::GroupId)
        .Text("artifactId", &PomXmlPropertiesPom::ArtifactId)
        .Text("version", &PomXmlPropertiesPom::Version)
        .Text("packaging", &PomXmlPropertiesPom::Packaging)
        .Text("name", &PomXmlPropertiesPom::Name)
        .Text("inceptionYear", &PomXmlPropertiesPom::InceptionYear)
        .Text("parent>groupId", &PomXmlPropertiesPom::ParentGroupId)
        .Text("parent>artifactId", &PomXmlPropertiesPom::ParentArtifactId)
        .Text("parent>version", &PomXmlPropertiesPom::ParentVersion)
        .Record("properties", &PomXmlPropertiesPom::PropertiesContainer, PropertiesBinding());
    return b;
  }();
  return *binding;
}

}  // namespace

Status DecodePomXmlPropertiesPom(const std::string& content, PomXmlPropertiesPom* out) {
  return DecodeWith(PropertiesPomBinding(), content, out);
}

PomXmlStatuses DecodePomXmlAndProperties(const std::string& content,
                                         PomXmlPropertiesPom* properties, PomXml* pom) {
  std::vector<Status> statuses =
      FillXmlRecords(XmlDecoder::Over(content),
                     {PropertiesPomBinding().Target(properties), PomXmlBinding().Target(pom)});
  return PomXmlStatuses{statuses[0], statuses[1]};
}

Status DecodeSettingsXmlMavenProperties(const std::string& content,
                                        SettingsXmlMavenProperties* out) {
  static const auto* binding = [] {
    auto* b = new XmlRecord<SettingsXmlMavenProperties>();
    b->Record("profiles>profile>properties", &SettingsXmlMavenProperties::PropertiesContainer,
              PropertiesBinding());
    return b;
  }();
  return DecodeWith(*binding, content, out);
}

Status DecodeMetadataXml(const std::string& content, MetadataXml* out) {
  static const auto* binding = [] {
    XmlRecord<SnapshotXml> snapshot;
    snapshot.Text("timestamp", &SnapshotXml::Timestamp)
        .Int("buildNumber", &SnapshotXml::BuildNumber)
        .Bool("localCopy", &SnapshotXml::LocalCopy);
    XmlRecord<SnapshotVersionXML> snapshot_version;
    snapshot_version.Text("classifier", &SnapshotVersionXML::Classifier)
        .Text("extension", &SnapshotVersionXML::Extension)
        .Text("value", &SnapshotVersionXML::Value)
        .Text("updated", &SnapshotVersionXML::Updated);
    XmlRecord<VersioningXml> versioning;
    versioning.Text("latest", &VersioningXml::Latest)
        .Text("release", &VersioningXml::Release)
        .Record("snapshot", &VersioningXml::Snapshot, snapshot)
        .TextList("versions>version", &VersioningXml::Versions)
        .Text("lastUpdated", &VersioningXml::LastUpdated)
        .RecordList("snapshotVersions>snapshotVersion", &VersioningXml::SnapshotVersions,
                    snapshot_version);
    auto* b = new XmlRecord<MetadataXml>();
    b->Text("groupId", &MetadataXml::GroupId)
        .Text("artifactId", &MetadataXml::ArtifactId)
        .Text("version", &MetadataXml::Version)
        .Record("versioning", &MetadataXml::Versioning, versioning);
    return b;
  }();
  return DecodeWith(*binding, content, out);
}

void AddRepositoryPolicies(XmlRecord<MavenRepositoryXml>& binding) {
  binding.Text("releases>updatePolicy", &MavenRepositoryXml::ReleasesUpdatePolicy)
      .Text("releases>checksumPolicy", &MavenRepositoryXml::ReleasesChecksumPolicy)
      .Text("snapshots>updatePolicy", &MavenRepositoryXml::SnapshotsUpdatePolicy)
      .Text("snapshots>checksumPolicy", &MavenRepositoryXml::SnapshotsChecksumPolicy);
}

JavaRepository XmlToJavaRepository(const MavenRepositoryXml& repository) {
  JavaRepository converted{TrimUnicodeSpace(repository.Id), TrimUnicodeSpace(repository.Name),
                           TrimUnicodeSpace(repository.Url)};
  converted.Releases = {TrimUnicodeSpace(repository.ReleasesUpdatePolicy),
                        TrimUnicodeSpace(repository.ReleasesChecksumPolicy)};
  converted.Snapshots = {TrimUnicodeSpace(repository.SnapshotsUpdatePolicy),
                         TrimUnicodeSpace(repository.SnapshotsChecksumPolicy)};
  return converted;
}

PomXmlDependency::PomXmlDependency(const PomXmlDependency& other)
    : GroupId(other.GroupId),
      ArtifactId(other.ArtifactId),
      Version(other.Version),
      Exclusions(other.Exclusions),
      details_(other.details_ ? std::make_unique<PomXmlDependencyDetails>(*other.details_)
                              : nullptr) {}

PomXmlDependency& PomXmlDependency::operator=(const PomXmlDependency& other) {
  if (this != &other) *this = PomXmlDependency(other);
  return *this;
}

const PomXmlDependencyDetails& PomXmlDependency::Details() const {
  static const PomXmlDependencyDetails kNone;
  return details_ ? *details_ : kNone;
}

void PomXmlDependency::Set(std::string PomXmlDependencyDetails::*field, std::string text) {
  if (!details_) {
    if (text.empty()) return;
    details_ = std::make_unique<PomXmlDependencyDetails>();
  }
  (*details_).*field = std::move(text);
}

}  // namespace tw::maven
