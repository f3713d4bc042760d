#pragma once
// The operating-system version and the display's modes and desktop metrics.
#include <cstdint>
#include <vector>

namespace mirt::platform {

// A fixed modern answer: NT family (platform id 2), version 10.0, so code that tests
// for "NT 5 or later" takes the modern path.
struct OsVersion {
    uint32_t platform_id = 2;
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 19041;
};
OsVersion GetOsVersion();

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
};

// The modes of the primary display, as SDL reports them (largest first; bits per pixel
// is the stored size, so 32 for XRGB). Without a real display (SDL's dummy or offscreen
// driver, or no video at all) one mode: 1920x1080x32. Initialises SDL video for the
// query when it is not up yet.
std::vector<DisplayMode> DisplayModes();

// The desktop's size and colour depth (the current mode of the primary display),
// with the same fallback.
DisplayMode DesktopMode();

}  // namespace mirt::platform
