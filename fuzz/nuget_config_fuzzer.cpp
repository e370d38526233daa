// Reads arbitrary text as a NuGet.Config file and lists the feeds it leaves enabled.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "nuget/nuget_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tw::fuzz::WriteInputFile("NuGet.Config", data, size);
  tw::nuget::NugetConfigInfo info;
  tw::Status added = info.AddConfigFile(path);
  if (!added.ok()) (void)added.error().Text();
  (void)info.LocalFeeds();
  (void)info.RemoteFeeds();
  return 0;
}
