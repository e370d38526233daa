// A point in time as the run's clock gives it: the instant and the UTC offset of the zone it is
// shown in.
#pragma once

#include <cstdint>

namespace tw {

struct TimeValue {
  int64_t UnixSeconds = 0;
  int32_t Nanos = 0;             // 0..999999999
  int32_t UtcOffsetSeconds = 0;  // east of UTC is positive
};

}  // namespace tw
