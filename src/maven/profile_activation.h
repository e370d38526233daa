// POM profiles: which profiles of a POM are active, and the POM with the active ones merged in,
// the way Maven's model builder does it.
//
// A profile is active when it is named on the command line (for the project's own POMs) or
// when it has activation conditions and every one of them holds: jdk (a prefix, "!prefix" or a
// range such as "[1.8,11)" over java.version), os (family, name, arch, version, each with an
// optional "!"), property (name, "!name" or name with value, "!value"; looked up in the "-D"
// properties, then in the system properties, never in the POM's own properties) and file
// (exists, missing). A profile marked activeByDefault is active only when no other profile of
// the same POM is. A profile named with "!" or "-" on the command line is never active.
#pragma once

#include <string>
#include <vector>

#include "maven/pom_xml.h"
#include "maven/properties.h"

namespace tw::maven {

struct ProfileActivationContext {
  // The "-D" properties; they win over the system properties.
  PropertyMap UserProperties;
  // The system properties of the Java process Maven would run in, as far as they are modelled:
  // java.version (17 unless "-D" says otherwise), os.name, os.arch, os.version,
  // file.separator, path.separator, line.separator.
  PropertyMap SystemProperties;
  // Profiles named with "-P" (active) and with "-P !id" or "-P -id" (inactive).
  std::vector<std::string> ActiveProfileIds;
  std::vector<std::string> InactiveProfileIds;
};

// The context for the given "-D" properties and "-P" lists.
ProfileActivationContext NewProfileActivationContext(const PropertyMap& user_properties,
                                                     std::vector<std::string> active_ids,
                                                     std::vector<std::string> inactive_ids);

// The same context without the "-P" lists (for the POMs of dependencies and imported BOMs).
ProfileActivationContext WithoutProfileIds(const ProfileActivationContext& context);

// The indices of the active profiles of the POM, in document order. `pom_dir` is the directory
// of the POM file (file conditions are relative to it).
std::vector<size_t> SelectActiveProfiles(const std::vector<PomXmlProfile>& profiles,
                                         const ProfileActivationContext& context,
                                         const std::string& pom_dir);

// The POM with the given profiles merged in, in order: a profile's dependency or managed
// dependency with the key of one already there (group, artifact, type, classifier) replaces the
// fields it sets, others are appended; repositories with a known id are replaced, others
// appended; modules and plugins are appended. Indices out of range are ignored.
PomXml InjectProfiles(const PomXml& pom, const std::vector<size_t>& active);

// The property map with the active profiles' properties set (a later profile wins).
PropertyMap InjectProfileProperties(const PropertyMap& properties,
                                    const std::vector<PomXmlProfile>& profiles,
                                    const std::vector<size_t>& active);

}  // namespace tw::maven
