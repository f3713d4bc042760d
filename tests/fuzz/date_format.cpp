// Feeds arbitrary formats to the date formatter, with the first bytes as values: the text
// stays within its 255 bytes whatever the format asks for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "script/save/date_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<int32_t> values;
    size_t i = 0;
    for (; i + 4 <= size && values.size() < 4; i += 4)
        values.push_back(static_cast<int32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                                              static_cast<uint32_t>(data[i + 3]) << 24));
    const std::string_view format(reinterpret_cast<const char*>(data + i), size - i);
    if (mirt::FormatDateText(format, values).size() > mirt::kDateTextMax) std::abort();
    return 0;
}
