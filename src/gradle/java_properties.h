// A reader for Java ".properties" files: key=value, key: value and "key value" lines, "#" and
// "!" comment lines, continuation lines ending in an odd number of backslashes, the escapes
// \t \n \r \f \uXXXX (any other escaped character stands for itself), and ${key} references to
// other keys of the same set.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::gradle {

// Key/value pairs of property files; keys are case-sensitive. Texts are UTF-8.
using PropertySet = std::map<std::string, std::string>;

// How the bytes of a property file are decoded.
enum class PropertiesEncoding { kUtf8, kIso88591 };

// Parses the text of one property file into `into`; a key already present is replaced.
// `source` names the text in error messages. References are not expanded here.
// Fails on bytes that are not valid in the encoding (UTF-8 only) and on a malformed \u escape.
Status ParsePropertiesText(std::string_view bytes, PropertiesEncoding encoding,
                           const std::string& source, PropertySet* into);

// Replaces every ${key} in the values by the (itself expanded) value of that key. A reference
// to a key that is not in the set, an unterminated reference and a reference that would loop
// back to the value being expanded are left as written.
void ExpandPropertyReferences(PropertySet* set);

// Reads the files in order into one set (later files replace the keys of earlier ones) and then
// expands the references. With `ignore_missing`, a file that does not exist is skipped with a
// note to `note`; any other read failure fails the whole load.
Result<PropertySet> LoadPropertiesFiles(const std::vector<std::string>& paths,
                                        PropertiesEncoding encoding, bool ignore_missing,
                                        const std::function<void(std::string_view)>& note);

}  // namespace tw::gradle
