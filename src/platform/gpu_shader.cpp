/*
 * Parses a small subset of ps.1.0 assembly into an instruction list, then either prints that list
 * as a GLSL ES 3.00 fragment shader or runs it on the CPU for a single pixel. ParsePixelShader
 * feeds the text line by line to a Parser, which remembers what has been defined and written so
 * far and stops at the first error. PixelShaderToGlsl and EvaluatePixelShader walk the same list
 * and rely on the parser's checks instead of repeating them. The two must give an operation the
 * same meaning, so a new opcode needs a case in both as well as in Parser::Line.
 */
#include "platform/gpu_shader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace mirt::platform {

namespace {

// Carriage returns are stripped too, so text with CRLF line ends parses the same. The result is a
// view into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits "op a, b, c" into the opcode and its comma-separated operands.
bool SplitLine(std::string_view line, std::string_view* op, std::vector<std::string_view>* args) {
    size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    *op = line.substr(0, i);
    args->clear();
    std::string_view rest = Trim(line.substr(i));
    if (rest.empty()) return true;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view part = Trim(rest.substr(0, comma));
        // An empty operand fails, which rejects both "a,,b" and a trailing comma; an opcode with
        // no operands at all has already been accepted above.
        if (part.empty()) return false;
        args->push_back(part);
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

// Reads the register letter and index and hands back the rest for the caller to judge: "r0.a"
// gives file r, index 0 and suffix ".a". The outputs are set only on success.
bool ParseRegister(std::string_view text, ShaderOperand* out, std::string_view* suffix) {
    if (text.size() < 2) return false;
    const char file = text[0];
    if (file != 'c' && file != 't' && file != 'v' && file != 'r') return false;
    if (!std::isdigit(static_cast<unsigned char>(text[1]))) return false;
    size_t i = 1;
    int index = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        index = index * 10 + (text[i] - '0');
        // Ends a long run of digits before the int can overflow; the real limit of the register
        // file is applied below.
        if (index > 99) return false;
        ++i;
    }
    // Besides the constants this admits r0, r1, t0 and v0, which keeps later indexing of the
    // register arrays in range.
    const int limit = file == 'c' ? PixelShaderProgram::kConstants : file == 'r' ? 2 : 1;
    if (index >= limit) return false;
    out->file = file;
    out->index = index;
    *suffix = text.substr(i);
    return true;
}

// Accepts plain decimals with an optional trailing f, so "0.5f" and "-1" pass.
bool ParseNumber(std::string_view text, float* value) {
    std::string s(text);
    if (!s.empty() && (s.back() == 'f' || s.back() == 'F')) s.pop_back();
    if (s.empty()) return false;
    // Keeps out forms strtof would take by itself, such as exponents, hexadecimal, "inf" and
    // leading blanks.
    for (char ch : s)
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '+') return false;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // The whole string must be consumed: "1.2.3" passes the character check but stops strtof early
    // and fails here.
    if (end != s.c_str() + s.size()) return false;
    *value = v;
    return true;
}

// The state carried from one line to the next while a program is read. It lets a read of an unset
// register be rejected here, so the back ends need no such check.
struct Parser {
    PixelShaderProgram* program;
    std::string* error;
    bool written_r[2] = {false, false};
    bool texture_read = false;
    bool body_started = false;

    // Returns false so that a caller can report and leave in one statement. The error string may
    // be null.
    bool Fail(int line, const std::string& what) {
        if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // A constant needs an earlier def, t0 an earlier tex and r0 or r1 an earlier write; v0 is
    // readable from the start.
    bool Readable(const ShaderOperand& o) const {
        switch (o.file) {
            case 'c': return program->defined[static_cast<size_t>(o.index)];
            case 't': return texture_read;
            case 'v': return true;
            case 'r': return written_r[o.index];
        }
        return false;
    }

    bool Source(int line, std::string_view text, ShaderOperand* out) {
        std::string_view suffix;
        if (!ParseRegister(text, out, &suffix)) return Fail(line, "bad source register");
        if (suffix == ".a") out->alpha_replicate = true;
        else if (!suffix.empty()) return Fail(line, "bad source selector");
        if (!Readable(*out)) return Fail(line, "register read before it was written");
        return true;
    }

    bool Line(int line, std::string_view text) {
        std::string_view op;
        std::vector<std::string_view> args;
        if (!SplitLine(text, &op, &args)) return Fail(line, "empty operand");
        if (op == "def") {
            if (body_started) return Fail(line, "def after an instruction");
            if (args.size() != 5) return Fail(line, "def needs a register and four numbers");
            ShaderOperand reg;
            std::string_view suffix;
            if (!ParseRegister(args[0], &reg, &suffix) || reg.file != 'c' || !suffix.empty())
                return Fail(line, "def needs a constant register");
            ShaderVector v{};
            for (size_t i = 0; i < 4; ++i)
                if (!ParseNumber(args[i + 1], &v[i])) return Fail(line, "bad number");
            // A second def of the same register replaces the first.
            program->constants[static_cast<size_t>(reg.index)] = v;
            program->defined[static_cast<size_t>(reg.index)] = true;
            return true;
        }
        body_started = true;
        ShaderInstruction ins;
        if (op == "tex") {
            if (args.size() != 1 || args[0] != "t0") return Fail(line, "tex takes t0");
            ins.op = ShaderInstruction::Op::kTex;
            ins.destination = ShaderOperand{'t', 0, false};
            texture_read = true;
            program->instructions.push_back(ins);
            return true;
        }
        // Most operations here take two sources; mov and cnd override the count.
        int sources = 2;
        if (op == "mov") { ins.op = ShaderInstruction::Op::kMov; sources = 1; }
        else if (op == "add") ins.op = ShaderInstruction::Op::kAdd;
        else if (op == "sub") ins.op = ShaderInstruction::Op::kSub;
        else if (op == "mul") ins.op = ShaderInstruction::Op::kMul;
        else if (op == "dp3") ins.op = ShaderInstruction::Op::kDp3;
        else if (op == "cnd") { ins.op = ShaderInstruction::Op::kCnd; sources = 3; }
        else return Fail(line, "unknown instruction");
        // The destination counts as an operand, so cnd needs four and mov two.
        if (static_cast<int>(args.size()) != sources + 1) return Fail(line, "wrong operand count");
        std::string_view suffix;
        if (!ParseRegister(args[0], &ins.destination, &suffix) || ins.destination.file != 'r')
            return Fail(line, "the destination must be r0 or r1");
        // A mask switches off the other half of the write: .rgb keeps the old alpha, .a keeps the
        // old colour.
        if (suffix == ".rgb") ins.write_alpha = false;
        else if (suffix == ".a") ins.write_rgb = false;
        else if (!suffix.empty()) return Fail(line, "bad destination mask");
        ins.source_count = sources;
        for (int i = 0; i < sources; ++i)
            if (!Source(line, args[static_cast<size_t>(i) + 1], &ins.sources[static_cast<size_t>(i)])) return false;
        // Both back ends test r0.a directly and take no value from sources[0], so this check is
        // what keeps their result true to the text.
        if (ins.op == ShaderInstruction::Op::kCnd) {
            const ShaderOperand& c = ins.sources[0];
            if (c.file != 'r' || c.index != 0 || !c.alpha_replicate)
                return Fail(line, "cnd tests r0.a");
        }
        // Marked only after the sources were checked, so "add r0, r0, c0" fails if r0 has no
        // earlier write. A masked write marks the whole register; its other components then read
        // as the zero both back ends start with.
        written_r[ins.destination.index] = true;
        program->instructions.push_back(ins);
        return true;
    }
};

// A replicated alpha is widened to a vec4, so the operand keeps its type and ".rgb" can still
// follow it in a dp3.
std::string OperandName(const ShaderOperand& o) {
    std::string name(1, o.file);
    name += std::to_string(o.index);
    if (o.alpha_replicate) name = "vec4(" + name + ".a)";
    return name;
}

// Nine significant digits are enough to restore a float exactly. GLSL ES does not convert an int
// literal to float, so "1" becomes "1.0", while "1e+09" is already a float literal.
std::string FloatText(float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    std::string s = buffer;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// The CPU counterpart of OperandName; component 3 is alpha.
ShaderVector Read(const ShaderOperand& o, const PixelShaderProgram& p, const ShaderVector& t,
                  const ShaderVector& v, const ShaderVector r[2]) {
    ShaderVector value{};
    switch (o.file) {
        case 'c': value = p.constants[static_cast<size_t>(o.index)]; break;
        case 't': value = t; break;
        case 'v': value = v; break;
        case 'r': value = r[o.index]; break;
    }
    if (o.alpha_replicate) value = {value[3], value[3], value[3], value[3]};
    return value;
}

}  // namespace

// The program is reset first, and after a failure it holds whatever was accepted before the bad
// line. A null program fails without a message.
bool ParsePixelShader(std::string_view text, PixelShaderProgram* program, std::string* error) {
    if (program == nullptr) return false;
    *program = PixelShaderProgram{};
    Parser parser{program, error};
    bool version_seen = false;
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines are counted as well, so the numbers in messages match the text.
        ++line_number;
        if (line.empty()) continue;
        if (line.find('\0') != std::string_view::npos) return parser.Fail(line_number, "zero byte");
        if (!version_seen) {
            if (line != "ps.1.0") return parser.Fail(line_number, "the program must begin with ps.1.0");
            version_seen = true;
            continue;
        }
        if (!parser.Line(line_number, line)) return false;
    }
    if (!version_seen) return parser.Fail(line_number, "no program");
    // r0 is the output register of both back ends, so a program that never writes it has no
    // result.
    if (!parser.written_r[0]) return parser.Fail(line_number, "r0 is never written");
    return true;
}

// Leaves main open: the caller appends the body and the closing brace. The two "in" names must
// match the outputs of the vertex shader it is linked with.
const char* FragmentProgramHead() {
    return "#version 300 es\n"
           "precision highp float;\n"
           "uniform sampler2D u_texture;\n"
           "in vec2 v_uv;\n"
           "in vec4 v_colour;\n"
           "out vec4 o_colour;\n"
           "void main() {\n";
}

std::string PixelShaderToGlsl(const PixelShaderProgram& program) {
    std::string s = FragmentProgramHead();
    // Undefined constants are left out, which cannot leave a dangling name because the parser
    // rejects reads of them.
    for (int i = 0; i < PixelShaderProgram::kConstants; ++i) {
        if (!program.defined[static_cast<size_t>(i)]) continue;
        const ShaderVector& c = program.constants[static_cast<size_t>(i)];
        s += "    const vec4 c" + std::to_string(i) + " = vec4(" + FloatText(c[0]) + ", " + FloatText(c[1]) +
             ", " + FloatText(c[2]) + ", " + FloatText(c[3]) + ");\n";
    }
    // The zero start matches EvaluatePixelShader and gives a value to components that a masked
    // write has not set.
    s += "    vec4 r0 = vec4(0.0);\n    vec4 r1 = vec4(0.0);\n    vec4 t0 = vec4(0.0);\n"
         "    vec4 v0 = v_colour;\n";
    for (const ShaderInstruction& ins : program.instructions) {
        using Op = ShaderInstruction::Op;
        if (ins.op == Op::kTex) {
            s += "    t0 = texture(u_texture, v_uv);\n";
            continue;
        }
        const std::string a = OperandName(ins.sources[0]);
        const std::string b = ins.source_count > 1 ? OperandName(ins.sources[1]) : "";
        std::string value;
        switch (ins.op) {
            case Op::kMov: value = a; break;
            case Op::kAdd: value = "(" + a + " + " + b + ")"; break;
            case Op::kSub: value = "(" + a + " - " + b + ")"; break;
            case Op::kMul: value = "(" + a + " * " + b + ")"; break;
            // The dot product fills all four components, so it can be written through a .a mask
            // too.
            case Op::kDp3: value = "vec4(dot(" + a + ".rgb, " + b + ".rgb))"; break;
            case Op::kCnd:
                // The test is strict: an alpha of exactly 0.5 picks the third source.
                value = "(r0.a > 0.5 ? " + b + " : " + OperandName(ins.sources[2]) + ")";
                break;
            case Op::kTex: break;
        }
        std::string dest(1, 'r');
        dest += std::to_string(ins.destination.index);
        if (ins.write_rgb && ins.write_alpha) s += "    " + dest + " = " + value + ";\n";
        else if (ins.write_rgb) s += "    " + dest + ".rgb = " + value + ".rgb;\n";
        else s += "    " + dest + ".a = " + value + ".a;\n";
    }
    // Only the final result is clamped. Intermediate values may leave the range: 0.75 + 0.75 - 1.0
    // ends as 0.5, not 0.
    s += "    o_colour = clamp(r0, 0.0, 1.0);\n}\n";
    return s;
}

// A null glsl only checks the text; on failure the string is left untouched.
bool TranslatePixelShader(std::string_view text, std::string* glsl, std::string* error) {
    PixelShaderProgram program;
    if (!ParsePixelShader(text, &program, error)) return false;
    if (glsl != nullptr) *glsl = PixelShaderToGlsl(program);
    return true;
}

// Expects a program that parsed successfully, since register indices are not checked again. The
// caller supplies the already sampled texel, which tex merely copies into t0.
ShaderVector EvaluatePixelShader(const PixelShaderProgram& program, const ShaderVector& texel,
                                 const ShaderVector& diffuse) {
    ShaderVector r[2] = {};
    ShaderVector t{};
    for (const ShaderInstruction& ins : program.instructions) {
        using Op = ShaderInstruction::Op;
        if (ins.op == Op::kTex) {
            t = texel;
            continue;
        }
        const ShaderVector a = Read(ins.sources[0], program, t, diffuse, r);
        // With one source b just repeats a; mov does not use it.
        const ShaderVector b = ins.source_count > 1 ? Read(ins.sources[1], program, t, diffuse, r) : a;
        ShaderVector value{};
        switch (ins.op) {
            case Op::kMov: value = a; break;
            case Op::kAdd: for (size_t i = 0; i < 4; ++i) value[i] = a[i] + b[i]; break;
            case Op::kSub: for (size_t i = 0; i < 4; ++i) value[i] = a[i] - b[i]; break;
            case Op::kMul: for (size_t i = 0; i < 4; ++i) value[i] = a[i] * b[i]; break;
            case Op::kDp3: value.fill(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]); break;
            case Op::kCnd:
                value = r[0][3] > 0.5f ? b : Read(ins.sources[2], program, t, diffuse, r);
                break;
            case Op::kTex: break;
        }
        // The value is complete before anything is stored, so the destination may also be a
        // source, as in "mul r0, r0, r0". The masks then decide which components change.
        ShaderVector& d = r[ins.destination.index];
        if (ins.write_rgb) for (size_t i = 0; i < 3; ++i) d[i] = value[i];
        if (ins.write_alpha) d[3] = value[3];
    }
    ShaderVector out = r[0];
    for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

}  // namespace mirt::platform
