// The records into which pom.xml, the properties of settings.xml and maven-metadata.xml are
// decoded, and their decoders. Paths start at the root element, whose name is not checked;
// texts are not trimmed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maven/java_model.h"
#include "util/error.h"
#include "util/xml_decoder.h"
#include "util/xml_record.h"

namespace tw::maven {

struct PomXmlDependencyExclusion {
  std::string GroupId;     // groupId
  std::string ArtifactId;  // artifactId
};

// The fields of a dependency element that most entries leave out (a managed entry seldom has
// any of them).
struct PomXmlDependencyDetails {
  std::string Scope;       // scope
  std::string Classifier;  // classifier
  std::string Type;        // type
  std::string FilePath;    // systemPath
  std::string Optional;    // optional
};

// A dependency element. The details are held apart, and only when one of them is not empty: a
// list of 300,000 managed entries then takes 128 bytes an entry instead of 280.
struct PomXmlDependency {
  std::string GroupId;                                // groupId
  std::string ArtifactId;                             // artifactId
  std::string Version;                                // version
  std::vector<PomXmlDependencyExclusion> Exclusions;  // exclusions>exclusion

  PomXmlDependency() = default;
  PomXmlDependency(const PomXmlDependency& other);
  PomXmlDependency(PomXmlDependency&&) noexcept = default;
  PomXmlDependency& operator=(const PomXmlDependency& other);
  PomXmlDependency& operator=(PomXmlDependency&&) noexcept = default;
  ~PomXmlDependency() = default;

  const std::string& Scope() const { return Details().Scope; }
  const std::string& Classifier() const { return Details().Classifier; }
  const std::string& Type() const { return Details().Type; }
  const std::string& FilePath() const { return Details().FilePath; }
  const std::string& Optional() const { return Details().Optional; }
  // The details; all empty when none was set.
  const PomXmlDependencyDetails& Details() const;
  // Sets one of the details (an empty text on a record without details changes nothing).
  void Set(std::string PomXmlDependencyDetails::*field, std::string text);

 private:
  std::unique_ptr<PomXmlDependencyDetails> details_;
};

// A repository element of a POM or of a settings profile.
struct MavenRepositoryXml {
  std::string Id;                         // id
  std::string Name;                       // name
  std::string Url;                        // url
  std::string ReleasesUpdatePolicy{};     // releases>updatePolicy
  std::string ReleasesChecksumPolicy{};   // releases>checksumPolicy
  std::string SnapshotsUpdatePolicy{};    // snapshots>updatePolicy
  std::string SnapshotsChecksumPolicy{};  // snapshots>checksumPolicy
};

// One child element of a properties element: its local name and its own character data.
struct MavenProperty {
  std::string Id;
  std::string Value;
};

// profiles>profile>activation
struct PomXmlActivation {
  std::string ActiveByDefault;  // activeByDefault
  std::string Jdk;              // jdk
  std::string OsName;           // os>name
  std::string OsFamily;         // os>family
  std::string OsArch;           // os>arch
  std::string OsVersion;        // os>version
  std::string PropertyName;     // property>name
  std::string PropertyValue;    // property>value
  std::string FileExists;       // file>exists
  std::string FileMissing;      // file>missing
  // Which of the condition elements are there at all (an empty one still counts).
  bool HasJdk = false;
  bool HasOs = false;
  bool HasProperty = false;
  bool HasFile = false;
};

struct PomXmlProfile {
  std::string Id;  // id
  bool HasActivation = false;
  PomXmlActivation Activation;                   // activation
  std::vector<MavenRepositoryXml> Repositories;  // repositories>repository
  std::vector<PomXmlDependency> Dependencies;    // dependencies>dependency
  // dependencyManagement>dependencies>dependency
  std::vector<PomXmlDependency> DependencyManagement;
  std::vector<MavenProperty> Properties;  // properties>*
  std::vector<std::string> Modules;       // modules>module
  std::vector<std::string> Plugins;       // build>plugins>plugin>artifactId
};

// distributionManagement>relocation
struct PomXmlRelocation {
  bool Present = false;
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  std::string Message;
};

// licenses>license
struct PomXmlLicense {
  std::string Name;  // name
  std::string Url;   // url
};

struct PomXml {
  std::string GroupId;           // groupId
  std::string ArtifactId;        // artifactId
  std::string Version;           // version
  std::string Packaging;         // packaging
  std::string ParentGroupId;     // parent>groupId
  std::string ParentArtifactId;  // parent>artifactId
  std::string ParentVersion;     // parent>version
  // parent>relativePath: a list, so that an absent and an empty element differ.
  std::vector<std::string> ParentRelativePath;
  std::vector<MavenRepositoryXml> Repositories;  // repositories>repository
  std::vector<PomXmlDependency> Dependencies;    // dependencies>dependency
  // dependencyManagement>dependencies>dependency
  std::vector<PomXmlDependency> DependencyManagement;
  std::vector<std::string> Modules;     // modules>module
  std::vector<std::string> Plugins;     // build>plugins>plugin>artifactId
  std::vector<PomXmlProfile> Profiles;  // profiles>profile
  PomXmlRelocation Relocation;          // distributionManagement>relocation
  std::vector<PomXmlLicense> Licenses;  // licenses>license
};

PomXml NewPomXml();

struct PomXmlCoordinates {
  std::string ParentGroupId;
  std::string ParentArtifactId;
  std::string ParentVersion;
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
};

// Every child element of the matched element(s), whatever its name, in document order.
struct MavenProperties {
  std::vector<MavenProperty> Properties;
};

struct PomXmlPropertiesPom {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  std::string Packaging;
  std::string Name;           // name
  std::string InceptionYear;  // inceptionYear
  std::string ParentGroupId;
  std::string ParentArtifactId;
  std::string ParentVersion;
  MavenProperties PropertiesContainer;  // properties
};

struct SettingsXmlMavenProperties {
  MavenProperties PropertiesContainer;  // profiles>profile>properties
};

struct SnapshotXml {
  std::string Timestamp;    // timestamp
  int64_t BuildNumber = 0;  // buildNumber
  bool LocalCopy = false;   // localCopy
};

struct SnapshotVersionXML {
  std::string Classifier;
  std::string Extension;
  std::string Value;
  std::string Updated;
};

struct VersioningXml {
  std::string Latest;
  std::string Release;
  SnapshotXml Snapshot;
  std::vector<std::string> Versions;  // versions>version
  std::string LastUpdated;
  std::vector<SnapshotVersionXML> SnapshotVersions;  // snapshotVersions>snapshotVersion
};

struct MetadataXml {
  std::string GroupId;
  std::string ArtifactId;
  std::string Version;
  VersioningXml Versioning;  // versioning
};

// The same without the dependency lists (of the POM and of its profiles), which stay empty.
Status DecodePomXmlOutline(const std::string& content, PomXml* out);
Status DecodePomXmlCoordinates(const std::string& content, PomXmlCoordinates* out);
Status DecodePomXmlPropertiesPom(const std::string& content, PomXmlPropertiesPom* out);
// Both records from one parse of the document: the status of each.
struct PomXmlStatuses {
  Status Properties;
  Status Pom;
};
PomXmlStatuses DecodePomXmlAndProperties(const std::string& content,
                                         PomXmlPropertiesPom* properties, PomXml* pom);
Status DecodeSettingsXmlMavenProperties(const std::string& content,
                                        SettingsXmlMavenProperties* out);
Status DecodeMetadataXml(const std::string& content, MetadataXml* out);

// A repository record with Id, Name and Url trimmed of surrounding white space.
JavaRepository XmlToJavaRepository(const MavenRepositoryXml& repository);
// Reads the releases and snapshots policies of a repository element (POM or settings).
void AddRepositoryPolicies(XmlRecord<MavenRepositoryXml>& binding);

}  // namespace tw::maven
