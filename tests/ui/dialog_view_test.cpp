// Dialogs drawn by the toolkit under SDL's dummy driver: the volume dialog over the game
// window worked with keys and drags while its mixer lines change, and SYSTEM CONFIG in a
// window of its own.
#include <gtest/gtest.h>

#include "graphics/window/main_window.h"
#include "graphics/window/main_window_volume_dialog.h"
#include "platform/text.h"
#include "shell/system_config.h"
#include "shell/system_config_dialog.h"
#include "support/fake_mixer_line.h"
#include "ui/dialog_view.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

// The volume dialog, keeping the trackbars' last positions.
class RecordingVolumeDialog : public VolumeDialogProcedure {
public:
    void OnEnd(platform::DialogHost& host) override {
        wave_position = host.Trackbar(kVolumeDialogWaveTrackbar).position;
        cd_position = host.Trackbar(kVolumeDialogCdTrackbar).position;
        VolumeDialogProcedure::OnEnd(host);
    }
    int wave_position = -1;
    int cd_position = -1;
};

class DialogInWindow : public UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        // Room for the dialog's 324 x 184 pixels.
    }
    int Run(platform::DialogProcedure& procedure) {
        return platform::Prompts().Dialog(window, VolumeDialogTemplate(), procedure);
    }
    Rect ControlRect(int id) {
        RecordingVolumeDialog unused;
        ui::DialogView layout(VolumeDialogTemplate(), unused, kWidth, kHeight, false);
        return layout.ControlRect(id);
    }
};

TEST_F(DialogInWindow, TrackbarKeysSetTheWaveLineAndReturnPressesOk) {
    ScopedMixerLine wave(platform::kMixerLineWave, 0);
    ScopedMixerLine cd(platform::kMixerLineCompactDisc, 65535);
    RecordingVolumeDialog procedure;
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Snapshot("volume_dialog");
        // The wave trackbar has the focus first; then the CD trackbar, to its start.
        for (const char* key : {"Right", "Right", "PageDown", "Left", "Tab", "Home", "Return"}) Key(key);
    });
    EXPECT_EQ(Run(procedure), platform::kDialogOk);
    JoinDriver();
    EXPECT_EQ(procedure.wave_position, 101);  // +1, +1, +100 (Page Down), -1
    EXPECT_EQ(wave.line().Value(), 6619u);     // 65535 x 0.101
    EXPECT_EQ(procedure.cd_position, 0);
    EXPECT_EQ(cd.line().Value(), 0u);
    EXPECT_FALSE(wave.HeldByOthers());
    EXPECT_FALSE(cd.HeldByOthers());
    EXPECT_EQ(Shown(), base);
}

TEST_F(DialogInWindow, DraggingTheThumbMovesTheLineAndALineChangeMovesTheTrackbar) {
    ScopedMixerLine wave(platform::kMixerLineWave, 0);
    ScopedMixerLine cd(platform::kMixerLineCompactDisc, 0);
    RecordingVolumeDialog procedure;
    const Rect track = ControlRect(kVolumeDialogWaveTrackbar);
    const Rect cd_track = ControlRect(kVolumeDialogCdTrackbar);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        // The thumb sits at the left end for 0; drag it to the right end.
        const int y = track.top + 8;
        platform::InjectMouseMotion(window, track.left + 7, y);
        platform::InjectMouseButton(window, 1, true, track.left + 7, y);
        platform::InjectMouseMotion(window, track.right - 7, y);
        platform::InjectMouseButton(window, 1, false, track.right - 7, y);
        EXPECT_TRUE(WaitForPicture([&](const std::vector<uint32_t>&) { return wave.line().Value() == 65535u; }));
        // Someone else turns the CD line up halfway: its trackbar follows.
        const std::vector<uint32_t> before = Shown();
        wave.line().writes = 0;
        cd.ChangeFromElsewhere(32768);
        EXPECT_TRUE(WaitForChange(before));
        Key("Escape");  // no cancel button: closes like the close box
        (void)cd_track;
    });
    EXPECT_EQ(Run(procedure), platform::kDialogCancel);
    JoinDriver();
    EXPECT_EQ(procedure.wave_position, 1000);
    EXPECT_EQ(procedure.cd_position, 500);
    EXPECT_FALSE(cd.HeldByOthers());
    EXPECT_EQ(Shown(), base);
}

// ---- SYSTEM CONFIG in a window of its own ------------------------------------------------

class SystemConfigWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitWindowSystem();
        platform::SetPrompts(&prompts);
    }
    void TearDown() override {
        if (driver.joinable()) driver.join();
        platform::SetPrompts(nullptr);
        platform::ShutdownWindowSystem();
    }
    // Waits for the dialog's window, then plays the keys into it.
    void Play(std::vector<const char*> keys) {
        driver = std::thread([keys] {
            const uint32_t start = platform::TickCount();
            platform::WindowHandle dialog = platform::kNoWindow;
            while ((dialog = ui::OwnDialogWindow()) == platform::kNoWindow && platform::TickCount() - start < 10000)
                platform::SleepMs(2);
            std::vector<uint32_t> pixels;
            while (!platform::ReadPresentedPicture(dialog, &pixels, nullptr, nullptr) && platform::TickCount() - start < 10000)
                platform::SleepMs(2);
            for (const char* key : keys) {
                if (std::string(key) == "quit") {
                    platform::InjectQuitRequest();
                    continue;
                }
                platform::InjectKey(dialog, key, true);
                platform::InjectKey(dialog, key, false);
            }
        });
    }
    ui::InWindowPrompts prompts{ui::InWindowPrompts::Options{true}};
    std::thread driver;
};

TEST_F(SystemConfigWindow, KeysWorkTheDialogInItsTabOrder) {
    struct Case {
        const char* what;
        SystemConfigDialogValues start;
        std::vector<const char*> keys;
        int result;
        SystemConfigDialogValues end;
    } cases[] = {
        {"Return is OK", {1, 1, 1, 0}, {"Return"}, 1, {1, 1, 1, 0}},
        {"Escape is Cancel", {1, 0, 0, 0}, {"Down", "Escape"}, 2, {1, 0, 0, 0}},
        // 1011, 1012, 1010, 1014, 1016: three tabs reach the vertical-blank box.
        {"Tab order", {0, 0, 0, 0}, {"Tab", "Tab", "Tab", "Space", "Tab", "Space", "Return"}, 1, {0, 0, 1, 1}},
        // Arrows move within the radio group and check.
        {"radio arrows", {0, 0, 0, 0}, {"Down", "Return"}, 1, {1, 0, 0, 0}},
        // The last in tab order is 既定値に戻す; Return on a focused push button presses it,
        // so the focus moves on before Return presses OK.
        {"restore defaults", {1, 1, 1, 1}, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Space", "Tab", "Return"},
         1, {0, 0, 0, 1}},
        {"close request", {1, 0, 0, 0}, {"Down", "quit"}, 2, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemConfig config;
        config.draw_mode = c.start.draw_mode;
        config.keep_resolution = c.start.keep_resolution;
        config.wait_vertical_blank = c.start.wait_vertical_blank;
        config.start_in_full_screen = c.start.start_full_screen;
        Play(c.keys);
        EXPECT_EQ(RunSystemConfigDialog(config, platform::Prompts()), c.result);
        driver.join();
        EXPECT_EQ(config.draw_mode, c.end.draw_mode);
        EXPECT_EQ(config.keep_resolution, c.end.keep_resolution);
        EXPECT_EQ(config.wait_vertical_blank, c.end.wait_vertical_blank);
        EXPECT_EQ(config.start_in_full_screen.load(), c.end.start_full_screen);
        EXPECT_EQ(ui::OwnDialogWindow(), platform::kNoWindow);
    }
}

}  // namespace
}  // namespace mirt::test

namespace mirt::test {
namespace {

// The texts of the dialogs and of menu 106 as the player reads them.
TEST(DialogTexts, TemplatesAndMenuHoldTheirJapaneseTexts) {
    const platform::DialogTemplate system = SystemConfigDialogTemplate();
    const std::pair<int, const char*> system_texts[] = {
        {1011, "通常（Direct3Dは使用しません）"},
        {1012, "Direct3Dモード"},
        {1010, "フルスクリーンモード時に解像度を変更しない(3Dモード時のみ使用)"},
        {1014, "垂直同期を待って描写する"},
        {1016, "フルスクリーンにて起動する"},
        {1015, "既定値に戻す"},
        {2, "キャンセル"},
    };
    for (const auto& [id, text] : system_texts) {
        ASSERT_NE(system.Find(id), nullptr) << id;
        EXPECT_EQ(platform::Cp932ToUtf8(system.Find(id)->text_cp932), text) << id;
    }
    const platform::DialogTemplate volume = VolumeDialogTemplate();
    EXPECT_EQ(platform::Cp932ToUtf8(volume.caption_cp932), "音量設定");
    std::vector<std::string> labels;
    for (const platform::DialogControl& c : volume.controls)
        if (c.kind == platform::DialogControlKind::kLabel) labels.push_back(platform::Cp932ToUtf8(c.text_cp932));
    EXPECT_EQ(labels, (std::vector<std::string>{"音声・効果音　音量", "小", "大", "ＣＤ音量", "小", "大"}));
    const platform::MenuHandle bar = BuildGameMenu();
    std::vector<std::string> items;
    for (const platform::MenuItem& item : platform::MenuItems(platform::SubMenuAt(bar, 0)))
        if (!item.separator) items.push_back(platform::Cp932ToUtf8(item.text_cp932));
    EXPECT_EQ(items, (std::vector<std::string>{"ロード", "セーブ", "画面", "文字速度", "画面効果", "テキストウィンドウを消す",
                                               "選択肢まで読み飛ばす", "既読部分を読み飛ばす", "オートプレイ",
                                               "タイトルへ戻る", "終了"}));
    platform::DestroyMenu(bar);
}

}  // namespace
}  // namespace mirt::test
