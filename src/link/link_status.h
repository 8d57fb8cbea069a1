// The status numbers shown to the technician after a failed bus transfer, and
// the numbers other layers add to the same numbering. 0 is success.
#pragma once

#include <cstdint>

namespace hx {

using LinkStatus = int16_t;

constexpr LinkStatus LINK_OK = 0;
constexpr LinkStatus LINK_PARITY_ERROR = 1;
constexpr LinkStatus LINK_NO_REPLY = 2;
constexpr LinkStatus LINK_TIMEOUT = 3;
constexpr LinkStatus LINK_BAD_CHECKSUM = 4;
constexpr LinkStatus LINK_NO_ECHO = 5;
constexpr LinkStatus LINK_LINE_ERROR = 6;
constexpr LinkStatus LINK_BUS_BUSY = 7;
constexpr LinkStatus LINK_REFUSED = 8;
constexpr LinkStatus PORT_OPEN_FAILED = 9;
constexpr LinkStatus CONFIG_FILE_MISSING = 30;
constexpr LinkStatus RADIO_INCOMPATIBLE = 31;

}  // namespace hx
