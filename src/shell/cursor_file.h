#pragma once
// Decodes cursor files held in memory: .cur (a cursor directory with device-independent
// bitmaps of 1, 4, 8, 24 or 32 bits and an AND mask) and .ani (a RIFF "ACON" animation of
// such cursors with its rates and sequence). Nothing is written to disk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cursor.h"

namespace mirt {

// The frames of a cursor file (one for .cur), empty when the bytes are no cursor this
// decoder understands.
std::vector<platform::CursorFrame> DecodeCursorFile(const uint8_t* data, size_t size);

}  // namespace mirt
