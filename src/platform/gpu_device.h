#pragma once
// The 3-D device of the game window: an OpenGL ES 3.0 context (through SDL, on EGL or
// GLX) with a game-size render target, textures of 0xAARRGGBB words, textured quads
// drawn through a small set of programs (the engine's five pixel programs translated
// from their ps.1.0 text, and our own), blend states, a copy of the frame so far for
// the filter passes, read-back, and the present of the target to the window with the
// picture's aspect kept.
//
// One thread owns the device: the one that created it (the frame thread). Every call
// is made there; a call from another thread is counted (GpuCallsOffOwnerThread) so
// tests can prove the rule. Texture names carry the generation of the context they
// were made in: a name from a lost context is ignored.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu_matrix.h"
#include "platform/window_handle.h"

namespace mirt::platform {

// A vertex as the engine builds its quads: position, diffuse colour 0xAARRGGBB,
// texture coordinates. 24 bytes.
struct GpuVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(GpuVertex) == 24);

enum class GpuProgram : int {
    // The engine's pixel programs, in the order of their texts.
    kGrayscale = 0,
    kSepia,
    kNegative,
    kHardRule,
    kSoftRule,
    // Texel colour, texel alpha x diffuse alpha.
    kTextured,
    // The masked additive and subtractive images: texel alpha is a class (0 skip,
    // 255 copy, anything else add). Copy draws only copy texels, opaque; Add only add
    // texels with their colour; Subtract only add texels with 1 - colour.
    kClassCopy,
    kClassAdd,
    kClassSubtract,
    // The software filters' arithmetic on the frame so far (one pass each).
    kFilterSepia,
    kFilterGrayscale,
    kFilterNegative,
    // The texel as it is, opaque (present, snapshot copies).
    kCopy,
    kCount
};
inline constexpr int kEnginePrograms = 5;

enum class GpuBlend { kNone, kAlpha, kAdd, kReverseSubtract };
enum class GpuFilter { kKeep, kPoint, kLinear, kAnisotropic };

struct GpuTexture {
    uint32_t name = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return name != 0; }
};

enum class GpuCreateStatus {
    kCreated,
    kNoContext,        // no GL video, no window, no ES 3.0 context at all
    kNoShaderSupport,  // a context below ES 3.0, or a program that did not build
};

class GpuDevice {
public:
    // Makes the context for the game window on the calling thread, a target of
    // width x height and every program; `engine_programs` are the five ps.1.0 texts.
    // Null with the reason in `status` (and a message in `error`) on failure.
    static std::unique_ptr<GpuDevice> Create(WindowHandle window, int width, int height,
                                             const std::array<std::string_view, kEnginePrograms>& engine_programs,
                                             GpuCreateStatus* status, std::string* error);
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t generation() const { return generation_; }

    // --- Textures -------------------------------------------------------------------
    // A width x height texture of zeroed texels; a null texture when it cannot be made.
    GpuTexture CreateTexture(int width, int height);
    // Writes the w x h block at (x, y) from `words` (0xAARRGGBB, rows top-down,
    // `row_words` apart). False for a texture of another generation or a failed write.
    bool UpdateTexture(const GpuTexture& texture, int x, int y, int w, int h, const uint32_t* words,
                       int row_words);
    void DeleteTexture(const GpuTexture& texture);
    // Bytes written into textures since the device was made.
    uint64_t bytes_uploaded() const { return bytes_uploaded_; }

    // --- Drawing ------------------------------------------------------------------
    // Draws into the render target from now on and clears it to opaque black.
    bool BeginTarget();
    // The view x projection of the frame; quads are in screen pixels.
    void SetViewProjection(const Matrix4& matrix);
    // A four-vertex strip. `world` (null: identity) comes before the view.
    void DrawQuad(const std::array<GpuVertex, 4>& quad, const GpuTexture& texture, GpuProgram program,
                  GpuBlend blend, GpuFilter filter, const Matrix4* world);
    // Copies the target as drawn so far and draws it back through `program` (a filter).
    bool FilterTarget(GpuProgram program);
    // The target as 0x00RRGGBB words, rows bottom-up like the engine's images.
    bool ReadTarget(std::vector<uint32_t>* pixels);
    // Waits until the GPU has finished every command given so far.
    void Finish();
    // Draws the target into the window with its aspect kept (black bars; smooth when
    // scaled) and swaps.
    void PresentTarget();
    // The same with a picture of its own (top-down 0x00RRGGBB rows), as a movie gives.
    void PresentPicture(const uint32_t* pixels, int width, int height);
    // What is drawn inside the window (menus, boxes, dialogs), laid over every picture
    // presented from now on: top-down 0xAARRGGBB words of straight alpha at the picture's
    // size; null drops it.
    void SetOverlay(const uint32_t* words, int width, int height);
    // 1: wait for the vertical blank on swaps; false when the driver refuses.
    bool SetSwapInterval(int interval);

    // --- Loss ---------------------------------------------------------------------
    // True once the context reported a reset (or SimulateLoss was called); the owner
    // then drops the device and makes a new one.
    bool IsLost();
    void SimulateLoss() { simulated_loss_ = true; }

    struct Impl;

private:
    GpuDevice() = default;
    bool OnOwnerThread() const;

    std::unique_ptr<Impl> impl_;
    int width_ = 0;
    int height_ = 0;
    uint32_t generation_ = 0;
    uint64_t bytes_uploaded_ = 0;
    bool simulated_loss_ = false;
};

// Calls into any GpuDevice made away from its owner thread since the start.
uint64_t GpuCallsOffOwnerThread();

// Whether the video driver can give GL contexts at all (not SDL's dummy driver).
bool GpuVideoAvailable();

}  // namespace mirt::platform
