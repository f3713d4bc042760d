#pragma once
// Mouse cursors made from decoded images: one frame for a still cursor, several with
// their display times for an animated one. The system arrow stands for the default.
#include <cstdint>
#include <memory>
#include <vector>

namespace mirt::platform {

// One cursor picture: top-down rows of 0xAARRGGBB pixels and the hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hot_x = 0;
    int hot_y = 0;
    std::vector<uint32_t> pixels;  // width * height
};

struct CursorFrame {
    CursorImage image;
    uint32_t duration_ms = 0;  // display time of an animation frame; 0 for a still cursor
};

class Cursor {
public:
    // The system's arrow cursor.
    static std::shared_ptr<Cursor> SystemArrow();
    // A cursor from decoded frames; nullptr when there is no frame or a frame is empty
    // or its pixel count does not match its size.
    static std::shared_ptr<Cursor> FromFrames(std::vector<CursorFrame> frames);

    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool IsSystemArrow() const { return frames_.empty(); }
    size_t FrameCount() const { return frames_.empty() ? 1 : frames_.size(); }
    const std::vector<CursorFrame>& Frames() const { return frames_; }
    // The frame to show after elapsed_ms of animation (frame 0 for a still cursor).
    size_t FrameAt(uint32_t elapsed_ms) const;
    // Makes frame `frame` the visible mouse cursor (window thread). False when the
    // system cannot make the cursor.
    bool Show(size_t frame = 0) const;

private:
    Cursor() = default;
    std::vector<CursorFrame> frames_;
    mutable std::vector<void*> native_;  // the system's cursor per frame, made when first shown
};

}  // namespace mirt::platform
