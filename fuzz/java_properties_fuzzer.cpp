// Reads arbitrary bytes as a Java .properties file (the first byte picks UTF-8 or ISO-8859-1)
// and expands the references between its keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gradle/java_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto encoding = (data[0] & 1) != 0 ? tw::gradle::PropertiesEncoding::kIso88591
                                           : tw::gradle::PropertiesEncoding::kUtf8;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  tw::gradle::PropertySet set{{"preset", "value"}};
  tw::Status parsed = tw::gradle::ParsePropertiesText(text, encoding, "gradle.properties", &set);
  if (!parsed.ok()) (void)parsed.error().Text();
  tw::gradle::ExpandPropertyReferences(&set);
  return 0;
}
