// The game window's title and icon, and the icons the program carries.
#include <gtest/gtest.h>

#include <set>

#include "graphic_layer_commands_fixture.h"
#include "platform/game_window.h"
#include "platform/window.h"
#include "platform/window_icon.h"
#include "resources/icons.h"
#include "script/commands/graphic_layer_commands.h"

namespace mirt {
namespace {

TEST(ProgramIcons, SevenDistinctPicturesFrom200To206) {
    // Whole pixel vectors are the set's elements, so two icons count as distinct as soon as one
    // pixel differs.
    std::set<std::vector<uint32_t>> seen;
    for (int32_t id = kFirstProgramIcon; id <= kLastProgramIcon; ++id) {
        SCOPED_TRACE(id);
        const std::vector<uint32_t> icon = ProgramIcon(id);
        ASSERT_EQ(icon.size(), static_cast<size_t>(kProgramIconSide * kProgramIconSide));
        size_t opaque = 0;
        for (uint32_t p : icon) {
            // The top byte of a pixel is its alpha. Nothing between clear and opaque is accepted,
            // so counting 0xFF gives the picture's exact area.
            const uint32_t alpha = p >> 24;
            EXPECT_TRUE(alpha == 0 || alpha == 0xFF);
            if (alpha == 0xFF) ++opaque;
        }
        // A picture, not an empty or a filled square.
        EXPECT_GT(opaque, icon.size() / 8);
        EXPECT_LT(opaque, icon.size());
        // The second member is false when an equal picture is already in the set; the traced id
        // then names the duplicate.
        EXPECT_TRUE(seen.insert(icon).second);
    }
    // The ids next to both ends, and 0, must give an empty vector, not a neighbouring picture.
    EXPECT_TRUE(ProgramIcon(199).empty());
    EXPECT_TRUE(ProgramIcon(207).empty());
    EXPECT_TRUE(ProgramIcon(0).empty());
}

class WindowCommands : public test::LayerScriptFixture {};

TEST_F(WindowCommands, NameSetKeepsTheTitleOfTheBoundWindow) {
    WindowBase& window = BindWindow();
    // The second call has two parameters and must leave the title of the first in place.
    EXPECT_TRUE(RunStart("WindowNameSet(\"\x83\x65\x83\x58\x83\x67 1\")\nWindowNameSet(\"a\", \"b\")\n"));
    EXPECT_EQ(window.title, "\x83\x65\x83\x58\x83\x67 1");
    // Without a window both commands change nothing and show nothing.
    BindLayerCommandScreen(*engine, LayerCommandScreen{});
    // 65736 is 65536 + 200, so its low 16 bits are a valid icon id, while 5 lies outside 200 to
    // 206.
    EXPECT_TRUE(RunStart("WindowNameSet(\"x\")\nWindowIconChange(201)\nWindowIconChange(65736)\n"
                         "WindowIconChange(5)\n"));
    EXPECT_EQ(window.title, "\x83\x65\x83\x58\x83\x67 1");
    EXPECT_TRUE(RuntimeBoxes().empty());
}

TEST(WindowIcon, IconIsSetOnARealWindow) {
    ASSERT_TRUE(platform::InitWindowSystem());
    {
        // The inner block destroys the window before the window system is shut down.
        WindowBase window;
        window.client_width = 32;
        window.client_height = 24;
        ASSERT_TRUE(window.Create());
        const std::vector<uint32_t> icon = ProgramIcon(kWindowClassIcon);
        EXPECT_TRUE(platform::SetGameWindowIcon(window.window.load(), kProgramIconSide, kProgramIconSide,
                                                icon.data()));
        // The pixels are valid in both failing calls, so the zero size or the absent window alone
        // causes the refusal.
        EXPECT_FALSE(platform::SetGameWindowIcon(window.window.load(), 0, 0, icon.data()));
        EXPECT_FALSE(platform::SetGameWindowIcon(platform::kNoWindow, kProgramIconSide, kProgramIconSide,
                                                 icon.data()));
        EXPECT_TRUE(SetWindowProgramIcon(window.window.load(), 206));
        EXPECT_FALSE(SetWindowProgramIcon(window.window.load(), 207));
    }
    platform::ShutdownWindowSystem();
}

}  // namespace
}  // namespace mirt
