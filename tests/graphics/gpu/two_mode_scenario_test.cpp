// The program itself in both drawing modes on one game folder: under an X server
// (Xvfb, GLX) a screenshot of the window in normal mode and one in Direct3D mode
// (draw mode 1 in System.dat) agree within the tolerance; on SDL's offscreen driver a
// Direct3D run plays to its end and keeps its draw mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr size_t kDrawModeAt = 92;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

void CopyDemo(const test::TempGame& game, const std::string& script) {
    test::CopyDemoGame(game);
    game.Write("start.mts", script);
}

void SetDrawMode(const test::TempGame& game, uint8_t mode) {
    auto bytes = game.Read("System.dat");
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GT(bytes->size(), kDrawModeAt + 4);
    (*bytes)[kDrawModeAt] = mode;
    game.Write("System.dat", *bytes);
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The w x h block at (x, y) of an XWD screenshot (24-bit colour in 4 bytes a pixel) as
// 0x00RRGGBB words, rows top-down; empty when the file is not of that kind.
std::vector<uint32_t> ReadXwd(const std::filesystem::path& file, int x, int y, int w, int h) {
    const auto bytes = test::ReadFileBytes(file);
    if (!bytes || bytes->size() < 100) return {};
    const std::vector<uint8_t>& b = *bytes;
    const uint32_t header = Be32(b, 0);
    const uint32_t width = Be32(b, 16);
    const uint32_t height = Be32(b, 20);
    const uint32_t byte_order = Be32(b, 28);
    const uint32_t bytes_per_line = Be32(b, 48);
    const uint32_t colours = Be32(b, 76);
    // Xvfb's screenshots say 24 bits a pixel but keep 4 bytes for each.
    if (width == 0 || bytes_per_line / width != 4 || x < 0 || y < 0 || static_cast<uint32_t>(x + w) > width ||
        static_cast<uint32_t>(y + h) > height)
        return {};
    const size_t data = static_cast<size_t>(header) + static_cast<size_t>(colours) * 12;
    if (data + static_cast<size_t>(bytes_per_line) * height > b.size()) return {};
    std::vector<uint32_t> out;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            const uint8_t* p = b.data() + data + static_cast<size_t>(row) * bytes_per_line + static_cast<size_t>(col) * 4;
            const uint32_t word = byte_order == 0 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                                  : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            out.push_back(word & 0x00FFFFFFu);
        }
    return out;
}

// Runs the game under a new X server of its own, takes a screenshot of the whole screen
// after the picture has settled, and ends the program. The server picks a free display
// itself (-displayfd), so runs beside other X servers never share one. Empty when the
// screenshot was taken, else what went wrong with the program's and the server's
// messages.
std::string Screenshot(const test::TempGame& game, const std::filesystem::path& shot) {
    const std::string script = (game.path() / "shot.sh").string();
    // The picture has settled when the screen no longer shows the empty desktop and two
    // screenshots a second apart are the same (a loaded machine may take a while to start
    // the server and the program and to draw the first frames).
    std::ofstream(script) << "cd \"$1\" || exit 1\n"
                             "rm -f xvfb.display\n"
                             "Xvfb -displayfd 3 -nolisten tcp -screen 0 $4 3>xvfb.display 2>xvfb.err &\n"
                             "xpid=$!\n"
                             "for i in $(seq 1 300); do [ -s xvfb.display ] && break; sleep 0.1; done\n"
                             "[ -s xvfb.display ] || { echo 'the X server gave no display' >shot.why; kill $xpid; exit 1; }\n"
                             "export DISPLAY=:$(cat xvfb.display)\n"
                             "xwd -root -silent -out \"$3.empty\"\n"
                             "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \"$2\" . 2>mirt.err &\n"
                             "pid=$!\n"
                             "cp \"$3.empty\" \"$3.last\"\n"
                             "for i in $(seq 1 60); do\n"
                             "  sleep 1\n"
                             "  xwd -root -silent -out \"$3\"\n"
                             "  if ! cmp -s \"$3\" \"$3.empty\" && cmp -s \"$3\" \"$3.last\"; then break; fi\n"
                             "  mv \"$3\" \"$3.last\"\n"
                             "done\n"
                             "[ -f \"$3\" ] || echo 'the picture did not settle' >shot.why\n"
                             "kill $pid\n"
                             "wait $pid\n"
                             "status=$?\n"
                             "[ $status -eq 0 ] || echo \"the program ended with $status\" >>shot.why\n"
                             "kill $xpid\n"
                             "wait $xpid\n"
                             "exit $status\n";
    std::filesystem::remove(game.path() / "shot.why");
    const std::string command = "timeout 180 sh \"" + script + "\" \"" + game.path().string() + "\" \"" MIRT_BINARY
                                "\" \"" + shot.string() + "\" " + std::to_string(kScreenWidth) + "x" +
                                std::to_string(kScreenHeight) + "x24 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == 0 && std::filesystem::exists(shot)) return {};
    auto text = [&](const char* name) {
        const auto bytes = test::ReadFileBytes(game.path() / name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    return "status " + std::to_string(status) + ": " + text("shot.why") + "\nprogram: " + text("mirt.err") +
           "\nserver: " + text("xvfb.err");
}

TEST(TwoModeScenario, ScreenshotsOfBothModesAgree) {
    if (!HaveTool("Xvfb") || !HaveTool("xwd")) GTEST_SKIP() << "Xvfb and xwd are needed (tools/install-deps.sh --tests)";
    test::TempGame game;
    CopyDemo(game,
             "GraphicLoad(0, \"title.png\", 0, 0)\r\n"
             "GraphicLoadHide(1, \"cloud.png\")\r\n"
             "GraphicMove(1, 200, 60)\r\n"
             "GraphicShow(1)\r\n"
             "GraphicLoad(5, \"girl.png\", \"girl_mask.png\", 300, 150)\r\n"
             "GraphicTransmittance(5, 300)\r\n"
             "KeyWait()\r\n");
    ASSERT_EQ(Screenshot(game, game.path() / "normal.xwd"), "");
    SetDrawMode(game, 1);
    ASSERT_EQ(Screenshot(game, game.path() / "direct3d.xwd"), "");
    // The window is centred on the screen.
    const int x = (kScreenWidth - 640) / 2;
    const int y = (kScreenHeight - 480) / 2;
    const std::vector<uint32_t> normal = ReadXwd(game.path() / "normal.xwd", x, y, 640, 480);
    const std::vector<uint32_t> direct3d = ReadXwd(game.path() / "direct3d.xwd", x, y, 640, 480);
    ASSERT_EQ(normal.size(), 640u * 480u);
    ASSERT_EQ(direct3d.size(), normal.size());
    int worst = 0;
    size_t lit = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        if (normal[i] != 0) ++lit;
        for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(static_cast<int>((normal[i] >> s) & 0xFF) - static_cast<int>((direct3d[i] >> s) & 0xFF)));
    }
    EXPECT_GT(lit, normal.size() / 2) << "the normal-mode window shows no picture";
    EXPECT_LE(worst, 4);
    const auto system_dat = game.Read("System.dat");
    ASSERT_TRUE(system_dat.has_value());
    EXPECT_EQ((*system_dat)[kDrawModeAt], 1) << "the draw mode is kept";
}

TEST(TwoModeScenario, OffscreenDirect3DRunPlaysToItsEndAndKeepsItsMode) {
    test::TempGame game;
    const auto demo_script = test::ReadFileBytes(std::string(MIRT_SOURCE_DIR) + "/demo/start.mts");
    ASSERT_TRUE(demo_script.has_value());
    CopyDemo(game, "AutoModeSet()\r\n" + std::string(demo_script->begin(), demo_script->end()));
    test::ScenarioOptions options;
    options.time_limit = std::chrono::milliseconds(90000);
    options.env = {"SDL_VIDEODRIVER=offscreen"};
    // The first run writes System.dat; the second runs in Direct3D mode.
    auto first = test::RunMirt(game.path(), options);
    ASSERT_FALSE(first.timed_out) << first.stderr_text;
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    SetDrawMode(game, 1);
    auto second = test::RunMirt(game.path(), options);
    ASSERT_FALSE(second.timed_out) << second.stderr_text;
    EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
    EXPECT_EQ(second.stderr_text.find("Error"), std::string::npos) << second.stderr_text;
    const auto system_dat = game.Read("System.dat");
    ASSERT_TRUE(system_dat.has_value());
    EXPECT_EQ((*system_dat)[kDrawModeAt], 1);
}

}  // namespace
}  // namespace mirt
