// Reads arbitrary text as a package's .nuspec manifest and its dependency groups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "nuget/msbuild_resolution.h"
#include "nuget/msbuild_resolution_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tw::fuzz::WriteInputFile("package.nuspec", data, size);
  auto groups = tw::nuget::ReadNuspecDependencies(path, "Parent.Package/1.0.0");
  if (!groups.ok()) (void)groups.error().Text();
  return 0;
}
