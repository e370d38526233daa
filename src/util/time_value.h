// A point in time as the run's clock gives it: the instant and the UTC offset of the zone it is
// shown in.
#pragma once

#include <cstdint>

namespace tw {

struct TimeValue {
  int64_t unix_seconds = 0;
  int32_t nanos = 0;               // 0..999999999
  int32_t utc_offset_seconds = 0;  // east of UTC is positive
};

}  // namespace tw
