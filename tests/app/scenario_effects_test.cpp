// The real program freezes its screen, loads a picture over another, cross-fades to it
// and shakes it, headless: SDL's dummy video driver saves every presented frame as a
// BMP file in the game folder, and the frames are read back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/images/surface.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr uint32_t kRed = 0xC02010;
constexpr uint32_t kBlue = 0x1030D0;

std::vector<std::filesystem::path> SavedFrames(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("SDL_window", 0) == 0 && entry.path().extension() == ".bmp") frames.push_back(entry.path());
    }
    std::sort(frames.begin(), frames.end());  // the frame numbers have fixed width
    return frames;
}

bool Between(uint32_t v, uint32_t a, uint32_t b, int shift) {
    const uint32_t x = (v >> shift) & 0xFF, lo = std::min((a >> shift) & 0xFF, (b >> shift) & 0xFF),
                   hi = std::max((a >> shift) & 0xFF, (b >> shift) & 0xFF);
    return x > lo && x < hi;
}

TEST(ScenarioEffects, AFrozenScreenCrossFadesAndShakes) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("red.bmp", test::BmpImage(640, 480, [](int, int) { return kRed; }));
    game.Write("blue.bmp", test::BmpImage(640, 480, [](int, int) { return kBlue; }));
    game.Write("start.mts",
               "GraphicLoad(0, \"red.bmp\")\n"
               "Wait(50)\n"
               "DrawStop()\n"
               "GraphicLoad(1, \"blue.bmp\")\n"
               "Wait(50)\n"
               "Transition(2, 100)\n"
               "Effect(2, 30, 10)\n"
               "Wait(50)\n"
               "ScriptExit(1)\n");
    test::ScenarioOptions options;
    options.env.push_back("SDL_VIDEO_DUMMY_SAVE_FRAMES=1");
    const auto result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(game.Exists("System.dat"));

    // What each frame shows at two points: red, blue, a blend, or the picture shifted by
    // the shake (black at the edge it uncovered).
    enum Seen { kOther, kAllRed, kAllBlue, kBlend, kShifted };
    std::vector<Seen> seen;
    for (const auto& path : SavedFrames(game.path())) {
        const auto bytes = game.Read(path.filename().string());
        ASSERT_TRUE(bytes.has_value());
        Surface frame;
        ASSERT_TRUE(frame.LoadBmp(bytes->data(), bytes->size())) << path;
        ASSERT_EQ(frame.width(), 640);
        const uint32_t centre = frame.Pixel(320, 240) & 0xFFFFFF;
        const uint32_t left = frame.Pixel(3, 240) & 0xFFFFFF;
        const uint32_t right = frame.Pixel(636, 240) & 0xFFFFFF;
        if (centre == kBlue && (left == 0 || right == 0)) seen.push_back(kShifted);
        else if (centre == kRed && left == kRed) seen.push_back(kAllRed);
        else if (centre == kBlue && left == kBlue && right == kBlue) seen.push_back(kAllBlue);
        else if (Between(centre, kRed, kBlue, 16) && Between(centre, kRed, kBlue, 0)) seen.push_back(kBlend);
        else seen.push_back(kOther);
    }
    // Red (frozen while blue was loaded), then the fade's blends, then blue, the shake's
    // shifted frames, and blue again at the end.
    auto first = [&seen](Seen s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
    auto last = [&seen](Seen s) { return seen.rend() - std::find(seen.rbegin(), seen.rend(), s) - 1; };
    ASSERT_LT(first(kAllRed), static_cast<long>(seen.size()));
    // The window thread saves the frames it is handed; on a slow run (a sanitizer build, a
    // loaded machine) two presents may reach it as one, so only bounds are certain here
    // (the unit tests count every step on a fake clock).
    EXPECT_GE(std::count(seen.begin(), seen.end(), kBlend), 2);
    const auto shifted = std::count(seen.begin(), seen.end(), kShifted);
    EXPECT_GE(shifted, 1);
    EXPECT_LE(shifted, 4);
    EXPECT_LT(last(kAllRed), first(kBlend));
    EXPECT_GT(first(kAllBlue), first(kBlend));  // blue never showed while frozen
    EXPECT_LT(last(kBlend), first(kShifted));
    EXPECT_EQ(seen.back(), kAllBlue);
}

}  // namespace
}  // namespace mirt
