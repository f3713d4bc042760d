// The volume dialog and its mixer lines, with scripted prompts: the scale of MixerVolume,
// the trackbars following and moving the lines, and both lines closed however it ends.
#include <gtest/gtest.h>

#include "graphics/window/main_window_volume_dialog.h"
#include "main_window_fixture.h"
#include "support/fake_mixer_line.h"

namespace mirt::test {
namespace {

using platform::DialogStep;

TEST(MixerVolumeScale, ReadsAndWritesTheLineOnAThousandScale) {
    MixerVolume closed;
    EXPECT_FALSE(closed.Open(platform::kNoWindow, 0x7777));  // no such line
    EXPECT_EQ(closed.Get(), 0);
    closed.Set(500);  // does nothing
    ScopedMixerLine wave(platform::kMixerLineWave, 32767);
    MixerVolume volume;
    ASSERT_TRUE(volume.Open(platform::kNoWindow, platform::kMixerLineWave));
    struct Case {
        uint32_t value;
        int32_t volume;
    } reads[] = {{0, 0}, {32767, 499}, {65535, 1000}, {655, 9}};
    for (const Case& c : reads) {
        wave.line().SetValue(c.value);
        EXPECT_EQ(volume.Get(), c.volume) << c.value;
    }
    volume.Set(537);
    EXPECT_EQ(wave.line().Value(), 35192u);  // 65535 x 0.537, truncated
    volume.Set(1000);
    EXPECT_EQ(wave.line().Value(), 65535u);
    volume.Close();
    EXPECT_FALSE(wave.HeldByOthers());
    // A line whose range is empty reads 0 instead of dividing by it.
    ScopedMixerLine flat(0x1234, 5, 5, 5);
    MixerVolume empty_range;
    ASSERT_TRUE(empty_range.Open(platform::kNoWindow, 0x1234));
    EXPECT_EQ(empty_range.Get(), 0);
}

TEST_F(MainWindowTest, VolumeDialogFollowsAndMovesTheLinesAndClosesThemAtTheEnd) {
    ScopedMixerLine wave(platform::kMixerLineWave, 65535 / 2);
    ScopedMixerLine cd(platform::kMixerLineCompactDisc, 65535);
    prompts.QueueDialogSteps({
        DialogStep{DialogStep::Kind::kTrackbar, kVolumeDialogWaveTrackbar, 250},
        DialogStep{DialogStep::Kind::kTrackbar, kVolumeDialogCdTrackbar, 1200},  // kept in range
        DialogStep{DialogStep::Kind::kMessage, 0, 0, platform::kMsgMixerControlChange},
        DialogStep{DialogStep::Kind::kClick, platform::kDialogOk},
    });
    Send(kMsgVolumeDialog);
    const auto dialogs = prompts.TemplateDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].resource_id, 110);
    EXPECT_EQ(dialogs[0].caption_cp932, "\x89\xB9\x97\xCA\x90\xDD\x92\xE8");
    EXPECT_EQ(dialogs[0].result, platform::kDialogOk);
    const platform::TrackbarState initial = dialogs[0].initial.Trackbar(kVolumeDialogWaveTrackbar);
    EXPECT_EQ(initial.minimum, 0);
    EXPECT_EQ(initial.maximum, 1000);
    EXPECT_EQ(initial.page, 100);
    EXPECT_EQ(initial.tick_frequency, 100);
    EXPECT_EQ(initial.position, 499);
    EXPECT_EQ(dialogs[0].initial.Trackbar(kVolumeDialogCdTrackbar).position, 1000);
    EXPECT_EQ(wave.line().Value(), 16383u);  // 65535 x 0.25
    EXPECT_EQ(cd.line().Value(), 65535u);
    // The change notice left the positions the player set.
    EXPECT_EQ(dialogs[0].final.Trackbar(kVolumeDialogWaveTrackbar).position, 250);
    // Both lines are let go at the end, by OK as by the close box.
    EXPECT_FALSE(wave.HeldByOthers());
    EXPECT_FALSE(cd.HeldByOthers());
    prompts.QueueDialogSteps({DialogStep{DialogStep::Kind::kClose}});
    Send(kMsgVolumeDialog);
    EXPECT_EQ(prompts.TemplateDialogs().back().result, platform::kDialogCancel);
    EXPECT_FALSE(wave.HeldByOthers());
}

TEST_F(MainWindowTest, VolumeDialogWithoutLinesReadsZeroAndChangesNothing) {
    prompts.QueueDialogSteps({DialogStep{DialogStep::Kind::kTrackbar, kVolumeDialogCdTrackbar, 700}});
    Send(kMsgVolumeDialog);
    const auto dialogs = prompts.TemplateDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].initial.Trackbar(kVolumeDialogCdTrackbar).position, 0);
    EXPECT_EQ(dialogs[0].initial.Trackbar(kVolumeDialogWaveTrackbar).position, 0);
}

}  // namespace
}  // namespace mirt::test
