#pragma once
// The engine's pixel programs are written in the version 1.0 pixel-shader assembly
// ("ps.1.0" ...). This module reads that text and turns it into a GLSL ES 3.00 fragment
// program, and can also run the program on the processor (the reference the GPU's
// results are checked against).
//
// Accepted: the version line "ps.1.0"; "def cN, a, b, c, d" (numbers may end in "f");
// "tex t0"; "mov", "add", "sub", "mul", "dp3" with a destination and two sources (one
// for mov); "cnd dst, r0.a, a, b" (a where r0.a > 0.5, else b). Registers: constants
// c0 to c7, the texture register t0 (after "tex t0"), the diffuse colour v0 and the
// temporaries r0 and r1. Destination masks: none, ".rgb", ".a"; a source may be
// replicated with ".a". Registers are read only after they were written (constants
// after their "def"); r0 is the result, clamped to 0..1 at the end. Any other text is
// refused with a message.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::platform {

using ShaderVector = std::array<float, 4>;  // red, green, blue, alpha

struct ShaderOperand {
    char file = 0;  // 'c', 't', 'v' or 'r'
    int index = 0;
    bool alpha_replicate = false;
};

struct ShaderInstruction {
    enum class Op { kTex, kMov, kAdd, kSub, kMul, kDp3, kCnd };
    Op op = Op::kMov;
    ShaderOperand destination;
    bool write_rgb = true;
    bool write_alpha = true;
    std::array<ShaderOperand, 3> sources{};
    int source_count = 0;
};

struct PixelShaderProgram {
    static constexpr int kConstants = 8;
    std::array<ShaderVector, kConstants> constants{};
    std::array<bool, kConstants> defined{};
    std::vector<ShaderInstruction> instructions;
};

// The head every fragment program of the device begins with: the version, the texture
// `u_texture`, the coordinates `v_uv`, the diffuse colour `v_colour`, the result
// `o_colour`, and the opening of main().
const char* FragmentProgramHead();

// Reads the text; false with a one-line reason in `error` when it is not accepted.
bool ParsePixelShader(std::string_view text, PixelShaderProgram* program, std::string* error);
// The GLSL ES 3.00 fragment program of a parsed program. It samples `u_texture` at
// `v_uv`, takes the diffuse colour from `v_colour` and writes `o_colour`.
std::string PixelShaderToGlsl(const PixelShaderProgram& program);
// Both steps at once.
bool TranslatePixelShader(std::string_view text, std::string* glsl, std::string* error);
// Runs the program for one texel and diffuse colour (components 0..1) in single
// precision, as the GPU does; the result is clamped to 0..1.
ShaderVector EvaluatePixelShader(const PixelShaderProgram& program, const ShaderVector& texel,
                                 const ShaderVector& diffuse);

}  // namespace mirt::platform
