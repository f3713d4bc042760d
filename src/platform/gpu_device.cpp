/*
 * Draws the game's picture with OpenGL ES 3.0 into an off-screen target of the game's size and
 * presents it scaled in the SDL window. Create makes the context, links the programs and builds
 * two targets. A frame then runs from BeginTarget through DrawQuad and FilterTarget to ReadTarget
 * or PresentTarget, while PresentPicture shows an image without touching the targets. The black
 * clear of a new frame is held back as shared state, and whichever call next draws or reads must
 * settle it first. Calls belong on the creating thread, and textures carry the generation of the
 * device that made them.
 */
#include "platform/gpu_device.h"

#include <SDL2/SDL.h>
// Set before the GL header is read, so that it declares only types and constants. The functions
// are pointers fetched at run time and the program needs no link to a GLES library.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/gpu_shader.h"
#include "platform/present.h"
#include "platform/window.h"
#include "platform/window_events.h"

namespace mirt::platform {

namespace {

// The GL ES 3.0 entry points the device uses, looked up through SDL so that the same
// code runs on EGL and GLX contexts.
#define MIRT_GL_FUNCTIONS(X)                                                                   \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError)                            \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLVIEWPORTPROC, Viewport)                        \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)     \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc)                              \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) X(PFNGLGENTEXTURESPROC, GenTextures)              \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)            \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLPIXELSTOREIPROC, PixelStorei)              \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLCREATESHADERPROC, CreateShader)            \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)            \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)        \
    X(PFNGLDELETESHADERPROC, DeleteShader) X(PFNGLCREATEPROGRAMPROC, CreateProgram)            \
    X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)  \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)  \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)      \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)            \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                           \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                      \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)  \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                         \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                               \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)            \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                     \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                 \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D)        \
    X(PFNGLFINISHPROC, Finish)

// The macro list above is expanded twice, once into members and once into their lookups, so an
// entry added to the list is declared and loaded together.
struct GlFunctions {
#define MIRT_GL_MEMBER(type, name) type name = nullptr;
    MIRT_GL_FUNCTIONS(MIRT_GL_MEMBER)
#undef MIRT_GL_MEMBER
    using ResetStatus = GLenum(GL_APIENTRYP)();
    ResetStatus GetGraphicsResetStatus = nullptr;

    // Needs a current context. A missing function makes the result false, but the remaining ones
    // are still looked up. A true result does not prove ES 3.0, since some drivers return a
    // pointer for any name; Create therefore checks the version string as well.
    bool Load() {
        bool ok = true;
#define MIRT_GL_LOAD(type, name)                                                   \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));              \
    ok = ok && name != nullptr;
        MIRT_GL_FUNCTIONS(MIRT_GL_LOAD)
#undef MIRT_GL_LOAD
        if (SDL_GL_ExtensionSupported("GL_KHR_robustness"))
            GetGraphicsResetStatus = reinterpret_cast<ResetStatus>(SDL_GL_GetProcAddress("glGetGraphicsResetStatusKHR"));
        // The EXT form is tried only if the KHR one gave nothing. Neither counts towards the
        // result: the pointer may stay null, and IsLost tests for that.
        if (GetGraphicsResetStatus == nullptr && SDL_GL_ExtensionSupported("GL_EXT_robustness"))
            GetGraphicsResetStatus = reinterpret_cast<ResetStatus>(SDL_GL_GetProcAddress("glGetGraphicsResetStatusEXT"));
        return ok;
    }
};

// The reset query answers with GL_NO_ERROR, which is 0, while the context is intact.
constexpr GLenum kNoResetStatus = 0;
constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY_EXT

// A plain tally that orders no other memory, so relaxed access is enough.
std::atomic<uint64_t> g_off_thread_calls{0};
// Process-wide, raised once for each device created successfully. The first device gets 1, which
// leaves 0 for the handle CreateTexture returns on failure.
std::atomic<uint32_t> g_generation{0};

const char kVertexProgram[] =
    "#version 300 es\n"
    "uniform mat4 u_matrix;\n"
    "uniform vec2 u_shift;\n"
    "in vec3 a_position;\n"
    "in vec4 a_colour;\n"
    "in vec2 a_uv;\n"
    "out vec2 v_uv;\n"
    "out vec4 v_colour;\n"
    "void main() {\n"
    "    vec4 p = u_matrix * vec4(a_position, 1.0);\n"
    // The engine's projection has its near plane at 0, which puts every vertex on the
    // far plane: depth plays no part in a 2-D screen, so it is set to the middle.
    "    p.z = 0.0;\n"
    // The screen's pixel centres lie half a pixel right of and below its integer
    // coordinates: texel i of an image drawn at an integer position covers pixel i.
    "    p.xy += u_shift * p.w;\n"
    "    gl_Position = p;\n"
    "    v_uv = a_uv;\n"
    "    v_colour = a_colour.bgra;\n"  // the words are 0xAARRGGBB: bytes b, g, r, a
    "}\n";

// Bodies of our own programs (after the fragment head and the texel read into t). The filters repeat the software
// filters' arithmetic on the bytes of the frame so far.
const char* OwnProgramBody(GpuProgram program) {
    // Each body closes the main function that the fragment head and the texel read leave open. The
    // engine's own programs have no body here and fall to the null default, since their text is
    // translated from what Create is given.
    switch (program) {
        case GpuProgram::kTextured: return "    o_colour = vec4(t.rgb, t.a * v_colour.a);\n}\n";
        // Keeps only texels of alpha 255: 254 / 255 is about 0.996 and falls below the limit.
        case GpuProgram::kClassCopy:
            return "    if (t.a < 0.998) discard;\n    o_colour = vec4(t.rgb, 1.0);\n}\n";
        // Keeps alpha 1 to 254: 1 / 255 is about 0.0039 and passes the lower limit, while 0 and
        // 255 are discarded. Together with kClassCopy, an unfiltered texel is drawn by one of the
        // two passes or, at alpha 0, by neither.
        case GpuProgram::kClassAdd:
            return "    if (t.a < 0.002 || t.a >= 0.998) discard;\n    o_colour = vec4(t.rgb, 1.0);\n}\n";
        // Selects the same texels as kClassAdd but puts out the inverted colour, so a subtracting
        // blend takes away what the texel lacks from white.
        case GpuProgram::kClassSubtract:
            return "    if (t.a < 0.002 || t.a >= 0.998) discard;\n    o_colour = vec4(1.0 - t.rgb, 1.0);\n}\n";
        case GpuProgram::kFilterSepia:
            // The bytes are recovered as whole numbers first. The last step truncates, and the
            // added 0.001 keeps a product that lands just under a whole number from losing one.
            // White gives y = 1, then 1.0, 0.99132 and 0.838748, which become the bytes 255, 252
            // and 213.
            return "    vec3 c = floor(t.rgb * 255.0 + 0.5);\n"
                   "    float y = c.b / 255.0 * 0.114 + c.r / 255.0 * 0.299 + c.g / 255.0 * 0.587;\n"
                   "    vec3 s = clamp(vec3(y + 0.078512, y - 0.00868, y - 0.161252), 0.0, 1.0);\n"
                   "    o_colour = vec4(floor(s * 255.0 + 0.001) / 255.0, 1.0);\n}\n";
        case GpuProgram::kFilterGrayscale:
            // Repeats the integer division (3r + 6g + b) / 10. The added 0.5 absorbs float error
            // without changing the quotient: r 10, g 20, b 9 sum to 159, and 159.5 / 10 truncates
            // to 15, as 159 / 10 does.
            return "    vec3 c = floor(t.rgb * 255.0 + 0.5);\n"
                   "    float g = floor((3.0 * c.r + 6.0 * c.g + c.b + 0.5) / 10.0);\n"
                   "    o_colour = vec4(vec3(g / 255.0), 1.0);\n}\n";
        case GpuProgram::kFilterNegative: return "    o_colour = vec4(1.0 - t.rgb, 1.0);\n}\n";
        case GpuProgram::kCopy: return "    o_colour = vec4(t.rgb, 1.0);\n}\n";
        default: return nullptr;
    }
}

// Lets the calling thread's EGL state go (when SDL runs GL on EGL). Without it the
// state is freed by the thread's exit, in parallel with whatever the other threads do
// with the same driver, which the driver does not survive.
void ReleaseEglThreadState() {
    // RTLD_NOLOAD finds the library only if it is already in the process, so EGL is not pulled in
    // where SDL uses GLX. A successful call adds a reference, which dlclose below gives back.
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (egl == nullptr) return;
    using ReleaseThread = unsigned (*)();
    if (auto release = reinterpret_cast<ReleaseThread>(dlsym(egl, "eglReleaseThread"))) release();
    dlclose(egl);
}

}  // namespace

// Everything that lives in the GL context, together with the context itself. The object names mean
// something only while this context exists, and Destroy gives them all back.
struct GpuDevice::Impl {
    GlFunctions gl;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The thread that ran Create, where the context was made current. OnOwnerThread compares
    // against it.
    std::thread::id owner;
    GLuint vertex_array = 0;
    GLuint vertex_buffer = 0;
    // Two game-size targets: the frame is drawn into the current one; a filter pass
    // draws it through the filter into the other, which becomes the current one.
    std::array<GLuint, 2> target_textures{};
    // Entry i stays attached to texture i for the life of the device, so switching targets is only
    // a change of index.
    std::array<GLuint, 2> target_framebuffers{};
    // 0 or 1. FilterTarget flips it and BeginTarget does not reset it, so a frame may start in
    // either target.
    int current = 0;
    GLuint target_texture() const { return target_textures[static_cast<size_t>(current)]; }
    GLuint target_framebuffer() const { return target_framebuffers[static_cast<size_t>(current)]; }
    GLuint picture_texture = 0;  // a picture given to the window directly (a movie)
    // The size the texture's storage was made with. PresentPicture makes a new texture when the
    // incoming picture differs.
    int picture_width = 0;
    int picture_height = 0;
    GLuint overlay_texture = 0;  // laid over every present while there is an overlay
    int overlay_width = 0;
    int overlay_height = 0;
    // Kept apart from the texture name, so that taking the overlay away leaves the texture ready
    // for the next one of the same size.
    bool has_overlay = false;
    // A name of 0 means not linked, and Draw then does nothing. GL ignores writes to a uniform
    // location of -1, so a program lacking one of the uniforms still works.
    struct Program {
        GLuint name = 0;
        GLint matrix = -1;
        GLint shift = -1;
    };
    // Indexed by GpuProgram, with the engine's programs in the first kEnginePrograms places.
    std::array<Program, static_cast<size_t>(GpuProgram::kCount)> programs{};
    Matrix4 view_projection = MatrixIdentity();
    // Set by BeginTarget. While it is true the current target still holds an older picture, so it
    // must not be read or blended onto before ClearIfPending.
    bool clear_pending = false;
    void ClearIfPending();
    bool anisotropy = false;

    // Returns a shader the caller must delete, or 0 with the compiler's log in error when the
    // source is refused.
    GLuint Compile(GLenum kind, const std::string& source, std::string* error) {
        const GLuint shader = gl.CreateShader(kind);
        if (shader == 0) return 0;
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // Filled with zeros and offered one byte short, so the text stays terminated even when
            // the driver cuts a long log.
            char log[512] = {};
            gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
            if (error != nullptr) *error = log;
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Fills program only on success. On failure no GL object is left behind and the entry keeps
    // its name 0.
    bool Link(Program& program, const std::string& fragment, std::string* error) {
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexProgram, error);
        const GLuint fs = vs != 0 ? Compile(GL_FRAGMENT_SHADER, fragment, error) : 0;
        // The fragment shader is 0 in both failures, because it is not compiled when the vertex
        // shader failed.
        if (fs == 0) {
            if (vs != 0) gl.DeleteShader(vs);
            return false;
        }
        const GLuint name = gl.CreateProgram();
        if (name != 0) {
            gl.AttachShader(name, vs);
            gl.AttachShader(name, fs);
            // Locations take effect at link time, so they must be bound before it. The numbers 0
            // to 2 are the ones Create sets up in the single vertex array that all programs share.
            gl.BindAttribLocation(name, 0, "a_position");
            gl.BindAttribLocation(name, 1, "a_colour");
            gl.BindAttribLocation(name, 2, "a_uv");
            gl.LinkProgram(name);
        }
        // A deleted shader lives on while it is attached to a program, so both can go before the
        // link result is known, and every path below is spared the cleanup.
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        if (name == 0) return false;
        GLint ok = 0;
        gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[512] = {};
            gl.GetProgramInfoLog(name, sizeof log - 1, nullptr, log);
            if (error != nullptr) *error = log;
            gl.DeleteProgram(name);
            return false;
        }
        program.name = name;
        program.matrix = gl.GetUniformLocation(name, "u_matrix");
        program.shift = gl.GetUniformLocation(name, "u_shift");
        // Uniform1i writes to the program in use, hence this call first. Unit 0 is the one Draw
        // activates.
        gl.UseProgram(name);
        gl.Uniform1i(gl.GetUniformLocation(name, "u_texture"), 0);
        return true;
    }

    // Returns a texture with storage but undefined contents, or 0 when GL refuses the size or
    // memory. It stays bound on success. engine_words is true for images uploaded as 0xAARRGGBB
    // words and false for the targets, which the shaders write in r, g, b, a order.
    GLuint NewTexture(int w, int h, bool engine_words) {
        GLuint name = 0;
        gl.GenTextures(1, &name);
        if (name == 0) return 0;
        gl.BindTexture(GL_TEXTURE_2D, name);
        // Errors left by earlier calls are drained, so that the check after the allocation speaks
        // of the allocation alone.
        while (gl.GetError() != GL_NO_ERROR) {
        }
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (gl.GetError() != GL_NO_ERROR) {
            gl.DeleteTextures(1, &name);
            return 0;
        }
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // GL's default minifying filter expects mipmaps. None are made here, and without this the
        // texture would be incomplete and sample as black.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The swap happens when the texture is sampled, so uploads need no conversion. The word
        // 0xFF102030 is stored with red 0x30 and blue 0x10, and the shader reads red 0x10 and blue
        // 0x30.
        if (engine_words) {
            // 0xAARRGGBB words arrive as the bytes b, g, r, a.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        }
        return name;
    }

    // Acts on the texture bound at the moment, so Draw calls it after binding. The setting belongs
    // to the texture, which is why kKeep can return at once and leave what an earlier draw chose.
    void SetFilter(GpuFilter filter) {
        GLint mode = 0;
        switch (filter) {
            case GpuFilter::kKeep: return;
            case GpuFilter::kPoint: mode = GL_NEAREST; break;
            case GpuFilter::kLinear:
            case GpuFilter::kAnisotropic: mode = GL_LINEAR; break;
        }
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
        // The value 1 is written for the other filters too, because a texture drawn
        // anisotropically before would otherwise keep its 4.
        if (anisotropy) gl.TexParameteri(GL_TEXTURE_2D, kMaxAnisotropy, filter == GpuFilter::kAnisotropic ? 4 : 1);
    }

    void SetBlend(GpuBlend blend) {
        switch (blend) {
            // Returns instead of breaking, since the end of the function turns blending on.
            case GpuBlend::kNone: gl.Disable(GL_BLEND); return;
            case GpuBlend::kAlpha:
                gl.BlendEquation(GL_FUNC_ADD);
                gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case GpuBlend::kAdd:
                gl.BlendEquation(GL_FUNC_ADD);
                gl.BlendFunc(GL_ONE, GL_ONE);
                break;
            // Gives target minus source, held at 0 from below. With kClassSubtract a texel channel
            // of 0.75 arrives as 0.25 and lowers 0.6 to 0.35. The target's alpha is subtracted as
            // well, which does no harm to output because kCopy writes alpha 1 and ReadTarget drops
            // it.
            case GpuBlend::kReverseSubtract:
                gl.BlendEquation(GL_FUNC_REVERSE_SUBTRACT);
                gl.BlendFunc(GL_ONE, GL_ONE);
                break;
        }
        gl.Enable(GL_BLEND);
    }

    // The one place that issues draw calls. The caller must have bound the framebuffer and set the
    // viewport. An unlinked program or texture 0 draws nothing and reports nothing. Blending is
    // off again on return.
    void Draw(const std::array<GpuVertex, 4>& quad, GLuint texture, GpuProgram program, GpuBlend blend,
              GpuFilter filter, const Matrix4& matrix, float shift_x = 0.0f, float shift_y = 0.0f) {
        const Program& p = programs[static_cast<size_t>(program)];
        if (p.name == 0 || texture == 0) return;
        gl.UseProgram(p.name);
        // The sixteen floats go over in memory order, which GL reads column by column.
        gl.UniformMatrix4fv(p.matrix, 1, GL_FALSE, &matrix.m[0][0]);
        gl.Uniform2f(p.shift, shift_x, shift_y);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        SetFilter(filter);
        SetBlend(blend);
        gl.BindVertexArray(vertex_array);
        gl.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
        // Giving the buffer a new store for each quad lets the driver avoid waiting for earlier
        // draws that still read the old one.
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(GpuVertex) * 4, quad.data(), GL_STREAM_DRAW);
        // The strip makes the triangles 0-1-2 and 1-2-3, so corners 0 and 3 must lie opposite each
        // other. DrawQuad's coverage test counts on that too.
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Disable(GL_BLEND);
    }

    // A quad over the whole of the current viewport, in device coordinates.
    static std::array<GpuVertex, 4> FullQuad() {
        // Corners in strip order, with v = 0 at the bottom, matching GL's bottom row first. The
        // colour is white so that kTextured leaves the texel's alpha as it is.
        return {GpuVertex{-1, -1, 0, 0xFFFFFFFFu, 0, 0}, GpuVertex{1, -1, 0, 0xFFFFFFFFu, 1, 0},
                GpuVertex{-1, 1, 0, 0xFFFFFFFFu, 0, 1}, GpuVertex{1, 1, 0, 0xFFFFFFFFu, 1, 1}};
    }

    // Draws the texture into the window's whole drawable with its aspect kept, and swaps.
    void PresentToWindow(GLuint texture, int tex_width, int tex_height, bool top_down);

    // Safe to repeat in effect: a null context ends it at once, as when Create has already cleaned
    // up after a failure and the destructor then runs.
    void Destroy() {
        if (context == nullptr) return;
        // Deletions apply to the current context, so this one is made current first.
        SDL_GL_MakeCurrent(window, context);
        // The tests against 0 here and below also matter after a failed Load, when a delete
        // function may itself be null: nothing has been made yet, so none is called.
        for (Program& p : programs)
            if (p.name != 0) gl.DeleteProgram(p.name);
        for (GLuint& f : target_framebuffers)
            if (f != 0) gl.DeleteFramebuffers(1, &f);
        for (GLuint& t : target_textures)
            if (t != 0) gl.DeleteTextures(1, &t);
        if (picture_texture != 0) gl.DeleteTextures(1, &picture_texture);
        if (overlay_texture != 0) gl.DeleteTextures(1, &overlay_texture);
        if (vertex_buffer != 0) gl.DeleteBuffers(1, &vertex_buffer);
        if (vertex_array != 0) gl.DeleteVertexArrays(1, &vertex_array);
        // The context is released before it is deleted, and the thread's EGL state goes only after
        // both.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
        ReleaseEglThreadState();
    }
};

// SDL's dummy driver opens windows but shows nothing, so it counts as no video here.
bool GpuVideoAvailable() {
    if (!WindowSystemHasVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") != 0;
}

// Returns a ready device or null. The status follows the stages: kNoContext until a context
// exists, kNoShaderSupport while functions, version and programs are checked, kNoContext again if
// the targets fail, and kCreated at the end. Once a context exists, each failure passes through
// Destroy.
std::unique_ptr<GpuDevice> GpuDevice::Create(WindowHandle window, int width, int height,
                                             const std::array<std::string_view, kEnginePrograms>& engine_programs,
                                             GpuCreateStatus* status, std::string* error) {
    GpuCreateStatus dummy_status = GpuCreateStatus::kNoContext;
    // The local takes the place of a missing argument, so the code below can write the status
    // without testing the pointer.
    if (status == nullptr) status = &dummy_status;
    *status = GpuCreateStatus::kNoContext;
    SDL_Window* sdl = SdlWindowOf(window);
    if (!GpuVideoAvailable() || sdl == nullptr || width <= 0 || height <= 0) return nullptr;
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) == 0) {
        if (error != nullptr) *error = "the window was not made for OpenGL";
        return nullptr;
    }
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->impl_ = std::make_unique<Impl>();
    Impl& d = *device->impl_;
    d.window = sdl;
    d.owner = std::this_thread::get_id();
    // SDL's attributes are process-wide: they go back to their defaults once the context
    // is made, so that a renderer made later for the window gets the ones it expects.
    struct ResetAttributes {
        // Runs on every return below, whether the device was made or not.
        ~ResetAttributes() { SDL_GL_ResetAttributes(); }
    } reset_attributes;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Asks that a GPU reset be reported as a lost context, which is what IsLost queries.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    d.context = SDL_GL_CreateContext(sdl);
    if (d.context == nullptr) {
        // Not every driver gives robust contexts; an ordinary one serves as well.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        // Both robustness requests are withdrawn together before the second attempt. IsLost may
        // then have no driver report to go by.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        d.context = SDL_GL_CreateContext(sdl);
    }
    if (d.context == nullptr) {
        // An ES 2 context still tells "the programs are missing" from "no GL at all".
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        // Made only as a probe and deleted at once; it is never used for drawing.
        SDL_GLContext old = SDL_GL_CreateContext(sdl);
        if (old != nullptr) {
            SDL_GL_DeleteContext(old);
            *status = GpuCreateStatus::kNoShaderSupport;
            if (error != nullptr) *error = "no OpenGL ES 3.0 context";
        } else if (error != nullptr) {
            *error = SDL_GetError();
        }
        // No Destroy is needed here, since there is no context and nothing was made in one.
        return nullptr;
    }
    if (!d.gl.Load()) {
        *status = GpuCreateStatus::kNoShaderSupport;
        if (error != nullptr) *error = "OpenGL ES 3.0 functions missing";
        d.Destroy();
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(d.gl.GetString(GL_VERSION));
    int major = 0;
    // The prefix is ten characters long, so "OpenGL ES 3.2" is read from "3.2" and gives 3. A null
    // or differently worded string leaves 0 and is refused below.
    if (version != nullptr && std::strncmp(version, "OpenGL ES ", 10) == 0) major = std::atoi(version + 10);
    if (major < 3) {
        *status = GpuCreateStatus::kNoShaderSupport;
        if (error != nullptr) *error = std::string("context below OpenGL ES 3.0: ") + (version ? version : "?");
        d.Destroy();
        return nullptr;
    }
    d.anisotropy = SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic") == SDL_TRUE;
    // Programs: the engine's five from their text, then our own.
    *status = GpuCreateStatus::kNoShaderSupport;
    // One program that cannot be translated or linked ends the creation, so a finished device has
    // them all.
    for (int i = 0; i < kEnginePrograms; ++i) {
        std::string glsl;
        if (!TranslatePixelShader(engine_programs[static_cast<size_t>(i)], &glsl, error) ||
            !d.Link(d.programs[static_cast<size_t>(i)], glsl, error)) {
            d.Destroy();
            return nullptr;
        }
    }
    // The remaining enum values. A value without a body stops the creation here rather than
    // becoming a program that silently draws nothing.
    for (int i = kEnginePrograms; i < static_cast<int>(GpuProgram::kCount); ++i) {
        const char* body = OwnProgramBody(static_cast<GpuProgram>(i));
        if (body == nullptr || !d.Link(d.programs[static_cast<size_t>(i)],
                    std::string(FragmentProgramHead()) + "    vec4 t = texture(u_texture, v_uv);\n" + body, error)) {
            d.Destroy();
            return nullptr;
        }
    }
    // The quad stream and the render target.
    d.gl.GenVertexArrays(1, &d.vertex_array);
    d.gl.GenBuffers(1, &d.vertex_buffer);
    // From here on ok gathers the results, and whatever was made before a failure is freed by the
    // single Destroy below.
    bool ok = d.vertex_array != 0 && d.vertex_buffer != 0;
    for (size_t i = 0; i < 2 && ok; ++i) {
        d.target_textures[i] = d.NewTexture(width, height, false);
        d.gl.GenFramebuffers(1, &d.target_framebuffers[i]);
        ok = d.target_textures[i] != 0 && d.target_framebuffers[i] != 0;
    }
    if (ok) {
        // The vertex array records each pointer together with the buffer bound at that moment, so
        // both binds must come before the pointers are set. Draw then only needs to bind the array
        // again.
        d.gl.BindVertexArray(d.vertex_array);
        d.gl.BindBuffer(GL_ARRAY_BUFFER, d.vertex_buffer);
        d.gl.EnableVertexAttribArray(0);
        d.gl.EnableVertexAttribArray(1);
        d.gl.EnableVertexAttribArray(2);
        d.gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(0));
        // A vertex is 24 bytes: three position floats at 0, the colour word at 12, two texture
        // floats at 16. GL_TRUE scales a colour byte to 0..1, so 255 arrives as 1.0. A change to
        // GpuVertex must be followed here.
        d.gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), reinterpret_cast<void*>(12));
        d.gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(16));
        for (size_t i = 0; i < 2 && ok; ++i) {
            d.gl.BindFramebuffer(GL_FRAMEBUFFER, d.target_framebuffers[i]);
            d.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.target_textures[i], 0);
            // A texture can be allocated and still be refused as a render target, so each
            // framebuffer is asked.
            ok = d.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        d.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!ok) {
        // The programs have linked by now, so this failure is not one of shader support and the
        // status goes back to kNoContext.
        if (error != nullptr) *error = "the render target could not be made";
        *status = GpuCreateStatus::kNoContext;
        d.Destroy();
        return nullptr;
    }
    d.gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    d.gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The screen is painted in call order, so no depth test may reject a later quad. Culling is
    // off as well, because a matrix that mirrors a quad reverses its winding.
    d.gl.Disable(GL_DEPTH_TEST);
    d.gl.Disable(GL_CULL_FACE);
    device->width_ = width;
    device->height_ = height;
    // fetch_add returns the value before the addition, hence the + 1.
    device->generation_ = g_generation.fetch_add(1) + 1;
    *status = GpuCreateStatus::kCreated;
    return device;
}

// The thread check only counts here. Destroy makes the context current on whichever thread runs
// it.
GpuDevice::~GpuDevice() {
    if (impl_ != nullptr) {
        OnOwnerThread();
        impl_->Destroy();
    }
}

// Counts a call from another thread and returns false. The methods below ignore the result and
// carry on, so this is a measure for diagnosis and not a guard.
bool GpuDevice::OnOwnerThread() const {
    if (std::this_thread::get_id() == impl_->owner) return true;
    g_off_thread_calls.fetch_add(1, std::memory_order_relaxed);
    return false;
}

uint64_t GpuCallsOffOwnerThread() { return g_off_thread_calls.load(std::memory_order_relaxed); }

// The contents are undefined until UpdateTexture fills them. A size of 0 or less, or a refusal by
// GL, gives an empty handle.
GpuTexture GpuDevice::CreateTexture(int width, int height) {
    OnOwnerThread();
    if (width <= 0 || height <= 0) return {};
    const GLuint name = impl_->NewTexture(width, height, true);
    return GpuTexture{name, name != 0 ? generation_ : 0};
}

// Writes a rectangle of words into a texture of this device; words points at the rectangle's first
// word. A handle from an earlier device is refused. A rectangle that reaches outside the texture
// makes GL raise an error, and the result is false.
bool GpuDevice::UpdateTexture(const GpuTexture& texture, int x, int y, int w, int h, const uint32_t* words,
                              int row_words) {
    OnOwnerThread();
    if (!texture || texture.generation != generation_ || words == nullptr || w <= 0 || h <= 0) return false;
    GlFunctions& gl = impl_->gl;
    gl.BindTexture(GL_TEXTURE_2D, texture.name);
    // The length of a source row, which may exceed w: a 16-word-wide patch of a 640-word-wide
    // image passes 640, and each row starts 640 words after the last. With 0, GL takes w.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_words);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, words);
    // Must go back to 0, because PresentPicture and SetOverlay upload tightly packed rows and rely
    // on it.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    bytes_uploaded_ += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u;
    return gl.GetError() == GL_NO_ERROR;
}

void GpuDevice::DeleteTexture(const GpuTexture& texture) {
    OnOwnerThread();
    // GL names are handed out again in a new context, so an old handle could otherwise delete a
    // texture that has nothing to do with it.
    if (!texture || texture.generation != generation_) return;
    GLuint name = texture.name;
    impl_->gl.DeleteTextures(1, &name);
}

// Starts a frame and must come before its DrawQuad calls. It is also needed after a present, which
// leaves the window's framebuffer bound.
bool GpuDevice::BeginTarget() {
    OnOwnerThread();
    GlFunctions& gl = impl_->gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, impl_->target_framebuffer());
    gl.Viewport(0, 0, width_, height_);
    // The clear waits for the first draw: an opaque picture over the whole target makes
    // it needless (a whole pass of the GPU saved on most frames).
    impl_->clear_pending = true;
    return true;
}

// Clears whatever framebuffer is bound, so the current target must be bound when this is called.
// Further calls in the same frame do nothing.
void GpuDevice::Impl::ClearIfPending() {
    if (!clear_pending) return;
    clear_pending = false;
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

void GpuDevice::SetViewProjection(const Matrix4& matrix) {
    OnOwnerThread();
    impl_->view_projection = matrix;
}

// Draws one quad into the target. With a world matrix, that is applied first and the view
// projection after it. A handle that is empty or from another device draws nothing, and a pending
// clear then stays pending.
void GpuDevice::DrawQuad(const std::array<GpuVertex, 4>& quad, const GpuTexture& texture, GpuProgram program,
                         GpuBlend blend, GpuFilter filter, const Matrix4* world) {
    OnOwnerThread();
    if (!texture || texture.generation != generation_) return;
    const Matrix4 matrix = world != nullptr ? MatrixMultiply(*world, impl_->view_projection) : impl_->view_projection;
    // Half a pixel (in device units, a pixel is 2 / size), a little less so that a pixel
    // centre on a quad's top edge falls inside it as on its left edge.
    constexpr float kHalfPixel = 0.5f - 1.0f / 128.0f;
    // On a target 640 wide a pixel is 2 / 640 = 0.003125 device units and the shift is 0.4921875
    // of that, about 0.001538. The vertical shift is negative because device y points up while the
    // screen's y points down.
    const float shift_x = 2.0f * kHalfPixel / static_cast<float>(width_);
    const float shift_y = -2.0f * kHalfPixel / static_cast<float>(height_);
    if (impl_->clear_pending) {
        // An opaque copy that covers every pixel centre of the target replaces the clear.
        bool covers = false;
        // Only kCopy without blending overwrites every pixel it touches; other programs may
        // discard texels or blend with what lies beneath.
        if (program == GpuProgram::kCopy && blend == GpuBlend::kNone) {
            const Vector3 a = TransformPoint(matrix, {quad[0].x, quad[0].y, 0.0f});
            const Vector3 b = TransformPoint(matrix, {quad[3].x, quad[3].y, 0.0f});
            const float half_x = 1.0f / static_cast<float>(width_);
            const float half_y = 1.0f / static_cast<float>(height_);
            // The outermost pixel centres lie half a pixel inside the edges. A centre on a left or
            // top edge counts as covered, one on a right or bottom edge does not, hence the mix of
            // strict and loose comparisons. For width 640 an edge at -1 moves to -1 + 0.001538,
            // still left of the centre at -1 + 0.0015625; the shift's small reduction secures that
            // margin.
            covers = std::min(a.x, b.x) + shift_x <= -1.0f + half_x && std::max(a.x, b.x) + shift_x > 1.0f - half_x &&
                     std::min(a.y, b.y) + shift_y < -1.0f + half_y && std::max(a.y, b.y) + shift_y >= 1.0f - half_y;
        }
        if (covers) impl_->clear_pending = false;
        else impl_->ClearIfPending();
    }
    impl_->Draw(quad, texture.name, program, blend, filter, matrix, shift_x, shift_y);
}

// Runs the picture drawn so far through a program and makes the result the current target, so
// filters can follow one another and later quads land on the filtered picture.
bool GpuDevice::FilterTarget(GpuProgram program) {
    OnOwnerThread();
    Impl& d = *impl_;
    // Must come before the switch: the pending clear belongs to the target drawn so far. Later, it
    // would wipe the other target and the filter would read an old picture.
    d.ClearIfPending();
    const GLuint drawn = d.target_texture();
    d.current = 1 - d.current;
    d.gl.BindFramebuffer(GL_FRAMEBUFFER, d.target_framebuffer());
    d.gl.Viewport(0, 0, width_, height_);
    // The quad covers the whole new target unblended, so that one needs no clear. No half-pixel
    // shift is passed: at equal size the pixel centres already meet the texel centres.
    d.Draw(Impl::FullQuad(), drawn, program, GpuBlend::kNone, GpuFilter::kPoint, MatrixIdentity());
    return true;
}

// Copies the current target into pixels, resized to width times height. It waits for the GPU to
// finish the drawing, so it is costly within a frame.
bool GpuDevice::ReadTarget(std::vector<uint32_t>* pixels) {
    OnOwnerThread();
    if (pixels == nullptr) return false;
    GlFunctions& gl = impl_->gl;
    pixels->assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, impl_->target_framebuffer());
    // A frame without any draw must read as black and not as the picture before it.
    impl_->ClearIfPending();
    gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    // Bytes r, g, b, a: the word 0xAABBGGRR becomes 0x00RRGGBB. GL's first row is the
    // bottom one, as in the engine's images.
    for (uint32_t& w : *pixels) w = ((w & 0xFFu) << 16) | (w & 0xFF00u) | ((w >> 16) & 0xFFu);
    return gl.GetError() == GL_NO_ERROR;
}

// Blocks until the GPU has completed all work given so far.
void GpuDevice::Finish() {
    OnOwnerThread();
    impl_->gl.Finish();
}

void GpuDevice::PresentTarget() {
    OnOwnerThread();
    // The target is bound again because the clear that may follow acts on the bound framebuffer.
    impl_->gl.BindFramebuffer(GL_FRAMEBUFFER, impl_->target_framebuffer());
    impl_->ClearIfPending();
    impl_->PresentToWindow(impl_->target_texture(), width_, height_, false);
}

// Shows tightly packed words, top row first, without using the frame's targets. Null pixels or an
// empty size leave the window as it was.
void GpuDevice::PresentPicture(const uint32_t* pixels, int width, int height) {
    OnOwnerThread();
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    Impl& d = *impl_;
    // Storage is reused while the size stays the same, so a running movie only uploads. If a new
    // texture fails, the name is 0 and the next call tries again.
    if (d.picture_texture == 0 || d.picture_width != width || d.picture_height != height) {
        if (d.picture_texture != 0) d.gl.DeleteTextures(1, &d.picture_texture);
        d.picture_texture = d.NewTexture(width, height, true);
        d.picture_width = width;
        d.picture_height = height;
        if (d.picture_texture == 0) return;
    }
    d.gl.BindTexture(GL_TEXTURE_2D, d.picture_texture);
    d.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    bytes_uploaded_ += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    d.PresentToWindow(d.picture_texture, width, height, true);
}

// Leaves the window's framebuffer and a letterboxed viewport set, so target drawing has to begin
// again with BeginTarget.
void GpuDevice::Impl::PresentToWindow(GLuint texture, int tex_width, int tex_height, bool top_down) {
    int out_w = 0;
    int out_h = 0;
    // Asked at every present, since the drawable changes size when the window goes to or from full
    // screen.
    SDL_GL_GetDrawableSize(window, &out_w, &out_h);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, out_w, out_h);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The whole drawable is cleared, which gives the black bars beside the picture.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const PresentRect box = LetterboxArea(out_w, out_h, tex_width, tex_height);
    const int box_w = box.right - box.left;
    const int box_h = box.bottom - box.top;
    // The box is measured from the top and GL's viewport from the bottom. In a drawable 520 high,
    // a box whose bottom is at 490 starts at y = 30.
    gl.Viewport(box.left, out_h - box.bottom, box_w, box_h);
    // At equal size nearest sampling hands the pixels over unchanged; linear filtering is used
    // only when the picture is stretched or shrunk.
    const bool scaled = box_w != tex_width || box_h != tex_height;
    std::array<GpuVertex, 4> quad = FullQuad();
    if (top_down)
        for (GpuVertex& v : quad) v.v = 1.0f - v.v;
    Draw(quad, texture, GpuProgram::kCopy, GpuBlend::kNone, scaled ? GpuFilter::kLinear : GpuFilter::kPoint,
         MatrixIdentity());
    // Drawn in the same viewport, so the overlay is stretched over the picture's box whatever its
    // own size. Its filter follows the picture's scale.
    if (has_overlay && overlay_texture != 0) {
        std::array<GpuVertex, 4> over = FullQuad();
        for (GpuVertex& v : over) v.v = 1.0f - v.v;  // top-down rows
        Draw(over, overlay_texture, GpuProgram::kTextured, GpuBlend::kAlpha,
             scaled ? GpuFilter::kLinear : GpuFilter::kPoint, MatrixIdentity());
    }
    SDL_GL_SwapWindow(window);
}

// Stores an image, top row first, that is blended over each later present until it is replaced or
// removed. Nothing appears before the next present. Null words or an empty size remove it.
void GpuDevice::SetOverlay(const uint32_t* words, int width, int height) {
    OnOwnerThread();
    Impl& d = *impl_;
    if (words == nullptr || width <= 0 || height <= 0) {
        d.has_overlay = false;
        return;
    }
    if (d.overlay_texture == 0 || d.overlay_width != width || d.overlay_height != height) {
        if (d.overlay_texture != 0) d.gl.DeleteTextures(1, &d.overlay_texture);
        d.overlay_texture = d.NewTexture(width, height, true);
        d.overlay_width = width;
        d.overlay_height = height;
        // If the new texture cannot be made, the old overlay is already gone, so presents go on
        // without one.
        if (d.overlay_texture == 0) {
            d.has_overlay = false;
            return;
        }
    }
    d.gl.BindTexture(GL_TEXTURE_2D, d.overlay_texture);
    d.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, words);
    bytes_uploaded_ += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    d.has_overlay = true;
}

// Acts on the context current on the calling thread; 0 turns waiting for the display off, 1 waits
// for each refresh. False means the driver refused the interval.
bool GpuDevice::SetSwapInterval(int interval) {
    OnOwnerThread();
    return SDL_GL_SetSwapInterval(interval) == 0;
}

// Reports whether the context's contents are gone, in which case a new device and new textures are
// needed.
bool GpuDevice::IsLost() {
    OnOwnerThread();
    // Tested first, so a simulated loss works even where the driver offers no reset query.
    if (simulated_loss_) return true;
    if (impl_->gl.GetGraphicsResetStatus != nullptr && impl_->gl.GetGraphicsResetStatus() != kNoResetStatus)
        return true;
    return false;
}

}  // namespace mirt::platform
