// Fuzz target: the ps.1.0 reader and its GLSL writer, and the processor's run of what was
// accepted (every register it reads was written, so the run is defined).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gpu_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mirt::platform::PixelShaderProgram program;
    std::string error;
    if (!mirt::platform::ParsePixelShader(text, &program, &error)) return 0;
    const std::string glsl = mirt::platform::PixelShaderToGlsl(program);
    if (glsl.find("o_colour") == std::string::npos) __builtin_trap();
    const mirt::platform::ShaderVector out =
        mirt::platform::EvaluatePixelShader(program, {0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.5f});
    for (float v : out)
        if (!(v >= 0.0f && v <= 1.0f) && v == v) __builtin_trap();
    return 0;
}
