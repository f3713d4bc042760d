// The movie player: pictures over the client area and the tone in the mix for the three
// container and codec pairs, the volume's attenuation, skipping, the window's end and
// the menu's, the cursor, and movies that cannot be shown.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "movie_fixture.h"
#include "tone_power.h"
#include "platform/game_window.h"

namespace mirt {
namespace {

using test::kBlue;
using test::kRed;
using test::MovieFixture;

// Plays short generated movies through the MovieFixture and judges them by what comes out: the
// picture the window shows, the samples mixed, the message boxes and the time Play took.
// PlayServing runs Play on a second thread while the test thread serves messages, and its callback
// is where a test samples the picture or presses a key in the middle of a movie. Host start and
// stop counts, together with HasGraph, tell whether the playback graph was made and freed. Colours
// are compared loosely, since the codecs are lossy.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF);
        const int y = static_cast<int>((b >> shift) & 0xFF);
        // For red, 0xD70000 still passes with a difference of 40 and 0xD60000 does not.
        if (std::abs(x - y) > 40) return false;
    }
    return true;
}

bool AllNear(const std::vector<uint32_t>& pixels, uint32_t colour) {
    // Shown gives an empty vector before the first picture, and all_of is true for an empty range,
    // so without the first test no picture would count as any colour.
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return Near(p, colour); });
}


TEST_F(MovieFixture, ThePicturesCoverTheClientAreaAndTheToneIsMixed) {
    struct Case {
        const char* file;
        const char* video;
        const char* audio;
    };
    for (const Case& c : {Case{"colours.mpg", "mpeg1video", "mp2"}, Case{"colours.avi", "mpeg4", "libmp3lame"},
                          Case{"colours.wmv", "wmv2", "wmav2"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(test::MakeColourMovie(game_ / c.file, c.video, c.audio));
        bool saw_red = false;
        bool saw_blue = false;
        // The mixing thread runs on between movies, so each case looks only at the samples added
        // after this mark.
        const size_t mixed_before = Mixed().size();
        // Upper case: the name is found as every game file is.
        std::string name = c.file;
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        EXPECT_TRUE(PlayServing(name, false, [&](int64_t) {
            const std::vector<uint32_t> shown = Shown();
            saw_red = saw_red || AllNear(shown, kRed);
            // Blue counts only once red was seen, which checks the order of the two halves as
            // well.
            saw_blue = saw_blue || (saw_red && AllNear(shown, kBlue));
        }));
        EXPECT_TRUE(saw_red);
        EXPECT_TRUE(saw_blue);
        EXPECT_TRUE(prompts_.Boxes().empty());
        const std::vector<int16_t> mixed = Mixed();
        // Mixed holds one channel, so 44100 samples are one second of the two-second movie. It
        // also keeps the 8820 samples read from the middle within the vector, as at least 22050
        // follow that point.
        ASSERT_GT(mixed.size(), mixed_before + 44100);
        const size_t middle = mixed_before + (mixed.size() - mixed_before) / 2;
        EXPECT_GT(test::TonePower(mixed, middle, 8820, 1, 440.0), 50.0 * test::TonePower(mixed, middle, 8820, 1, 700.0));
        // The graph was made for the movie and freed after it; the hook is gone.
        EXPECT_FALSE(player_->HasGraph());
        // Either no hook slot was used or the first one is empty again.
        EXPECT_EQ(window_->used_hook_count() == 0 || window_->hook_slot(0) == nullptr, true);
    }
    EXPECT_EQ(system_starts_, 3);
    EXPECT_EQ(system_stops_, 3);
}

TEST(MovieVolume, AttenuationsOfVolumesInAndOutsideTheRange) {
    struct Case {
        int32_t volume;
        int32_t linear;
        int32_t logarithmic;
    };
    // The linear column is volume * 10 - 10000, so 500 gives -5000. The logarithmic one fits
    // log10(volume / 1000) * 10000 / 3, which is -1003.4 at 500 and -10000 at 1. Zero has no
    // logarithm and takes the floor, and volumes outside 0 to 1000 read as the nearer end.
    for (const Case& c : {Case{0, -10000, -10000}, Case{1, -9990, -10000}, Case{500, -5000, -1003},
                          Case{1000, 0, 0}, Case{-5, -10000, -10000}, Case{2000, 0, 0}}) {
        EXPECT_EQ(MovieAttenuation(c.volume, false), c.linear) << c.volume;
        EXPECT_EQ(MovieAttenuation(c.volume, true), c.logarithmic) << c.volume;
    }
}

TEST_F(MovieFixture, AKeyOrAClickEndsASkippableMovieAndIsIgnoredOtherwise) {
    ASSERT_TRUE(test::MakeColourMovie(game_ / "long.mpg", "mpeg1video", "mp2", 4.0));
    for (const uint32_t press : {platform::kMsgKeyDown, platform::kMsgLeftDown}) {
        bool pressed = false;
        EXPECT_TRUE(PlayServing("long.mpg", true, [&](int64_t ms) {
            // The milliseconds count from before Play is called, so running() is asked as well,
            // and the flag keeps it to one press.
            if (!pressed && ms > 1500 && player_->running()) {
                window_->HandleMessage(window_->window.load(), press, 13, 0);
                pressed = true;
            }
        }));
        // Without this, a movie that broke off early by itself would pass the time limit below.
        EXPECT_TRUE(pressed);
        // Ended well before the movie's eight seconds: the press and the fade's half second.
        EXPECT_LT(played_ms_, 6500);
    }
    ASSERT_TRUE(test::MakeColourMovie(game_ / "short.mpg", "mpeg1video", "mp2", 0.75));
    bool pressed = false;
    // Both kinds of press are sent to a movie of 1.5 seconds that is not skippable, and it must
    // still take its whole length.
    EXPECT_TRUE(PlayServing("short.mpg", false, [&](int64_t ms) {
        if (!pressed && ms > 500 && player_->running()) {
            window_->HandleMessage(window_->window.load(), platform::kMsgKeyDown, 13, 0);
            window_->HandleMessage(window_->window.load(), platform::kMsgLeftDown, 1, 0);
            pressed = true;
        }
    }));
    EXPECT_TRUE(pressed);
    EXPECT_GE(played_ms_, 1500);  // played to its end
}

TEST_F(MovieFixture, TheMenusEndOfWaitsEndsTheMovieAndTheNextOnePlays) {
    ASSERT_TRUE(test::MakeColourMovie(game_ / "long.mpg", "mpeg1video", "mp2", 4.0));
    bool ended = false;
    EXPECT_TRUE(PlayServing("long.mpg", false, [&](int64_t ms) {
        if (!ended && ms > 1000 && player_->running()) {
            // What the game window's menu does to end a running wait.
            window_->DeliverToHooks(window_->window.load(), platform::kMsgDestroy, 0, 0);
            ended = true;
        }
    }));
    // The movie lasts eight seconds, so this bound shows that the message cut it short.
    EXPECT_LT(played_ms_, 6500);
    EXPECT_FALSE(window_->HasHookOfKind(kHookMoviePlayer));
    EXPECT_EQ(system_stops_, 1);
    EXPECT_FALSE(player_->HasGraph());

    // A second movie on the same window and player shows that the ended wait left nothing behind
    // that would end this one too.
    ASSERT_TRUE(test::MakeColourMovie(game_ / "next.mpg", "mpeg1video", "", 0.5));
    bool saw_blue = false;
    EXPECT_TRUE(PlayServing("next.mpg", false, [&](int64_t) { saw_blue = saw_blue || AllNear(Shown(), kBlue); }));
    EXPECT_TRUE(saw_blue);
    EXPECT_EQ(system_stops_, 2);
}

TEST_F(MovieFixture, DestroyingTheWindowAbortsWithoutFreeingTheGraphUntilTheNextMovie) {
    ASSERT_TRUE(test::MakeColourMovie(game_ / "long.mpg", "mpeg1video", "mp2", 4.0));
    bool destroyed = false;
    PlayServing("long.mpg", false, [&](int64_t ms) {
        if (!destroyed && ms > 1000 && player_->running()) {
            // Unlike the message to the hooks in the test before, this takes the window itself
            // away while Play is still using it on the other thread.
            window_->Destroy();
            destroyed = true;
        }
    });
    EXPECT_TRUE(destroyed);
    EXPECT_LT(played_ms_, 6500);
    EXPECT_EQ(system_starts_, 1);
    // No stop reached the host, which is why the graph is still there.
    EXPECT_EQ(system_stops_, 0);
    EXPECT_TRUE(player_->HasGraph());
    // The next movie frees the graph left behind first.
    window_->SetConfig(nullptr);
    // The old window is let go of its configuration first, as in TearDown, and a new one takes its
    // place for the next movie.
    MakeWindow();
    ASSERT_TRUE(test::MakeColourMovie(game_ / "next.mpg", "mpeg1video", "", 0.5));
    EXPECT_TRUE(PlayServing("next.mpg", false));
    // Two graphs are gone but only one stop was counted, so the one left behind was freed without
    // a stop message of its own.
    EXPECT_EQ(system_stops_, 1);
    EXPECT_FALSE(player_->HasGraph());
}

TEST_F(MovieFixture, TheCursorHidesDuringAMovieAndComesBackAsItWas) {
    ASSERT_TRUE(test::MakeColourMovie(game_ / "short.mpg", "mpeg1video", "", 0.5));
    // Both starting states are tried, because a player that simply showed the cursor at the end
    // would pass with the visible one alone.
    for (const bool hidden_before : {false, true}) {
        SCOPED_TRACE(hidden_before);
        window_->HandleMessage(window_->window.load(), hidden_before ? kMsgCursorHide : kMsgCursorShow, 0, 0);
        bool hidden_during = false;
        EXPECT_TRUE(PlayServing("short.mpg", false, [&](int64_t) {
            if (player_->running()) hidden_during = window_->cursor_hidden.load() != 0;
        }));
        EXPECT_TRUE(hidden_during);
        EXPECT_EQ(window_->cursor_hidden.load() != 0, hidden_before);
        // A show count below zero means hidden, so the platform's state must agree with the
        // window's own flag.
        EXPECT_EQ(platform::CursorShowCount() < 0, hidden_before);
    }
    // A mouse move during the movie shows the cursor again.
    window_->HandleMessage(window_->window.load(), kMsgCursorShow, 0, 0);
    ASSERT_TRUE(test::MakeColourMovie(game_ / "long.mpg", "mpeg1video", "", 1.5));
    bool moved = false;
    bool shown_after_move = false;
    PlayServing("long.mpg", false, [&](int64_t ms) {
        // The cursor comes back when the movie ends anyway, so a reading taken after that would
        // pass without the mouse move having done anything.
        if (!player_->running()) return;
        if (!moved && ms > 800) {
            // The position is packed as y in the high word and x in the low one, here 30, 20.
            window_->HandleMessage(window_->window.load(), platform::kMsgMouseMove, 0, (20 << 16) | 30);
            moved = true;
        } else if (moved && window_->cursor_hidden.load() == 0) {
            shown_after_move = true;
        }
    });
    EXPECT_TRUE(shown_after_move);
}

TEST_F(MovieFixture, MoviesThatCannotBeShownGiveTheDecoderBox) {
    game_.Write("text.mpg", std::string("this is no movie at all\n"));
    ASSERT_TRUE(test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "mp2",
                                 (game_ / "sound.mpg").string()}));
    const std::string long_name = std::string(300, 'm') + ".mpg";
    // In turn: a file that is no movie, a file that does not exist, sound without pictures, and a
    // name of 304 characters.
    for (const std::string& name : {std::string("text.mpg"), std::string("missing.mpg"), std::string("sound.mpg"),
                                    long_name}) {
        SCOPED_TRACE(name.substr(0, 20));
        // The prompts keep every box since the test began, so each case checks for exactly one
        // more.
        const size_t boxes = prompts_.Boxes().size();
        EXPECT_FALSE(PlayServing(name, true));
        ASSERT_EQ(prompts_.Boxes().size(), boxes + 1);
        EXPECT_EQ(prompts_.Boxes().back().text_cp932, "DirectShow VideoDecoderError");
        EXPECT_EQ(prompts_.Boxes().back().caption_cp932, "Error");
        EXPECT_FALSE(player_->HasGraph());
    }
}

TEST_F(MovieFixture, ATruncatedMovieEndsAtTheEndOfItsInput) {
    ASSERT_TRUE(test::MakeColourMovie(game_ / "whole.mpg", "mpeg1video", "mp2", 1.0));
    const auto bytes = game_.Read("whole.mpg");
    ASSERT_TRUE(bytes.has_value());
    // The first half of the bytes holds the start of the red part, so only red is asked for;
    // running out of input must count as a normal end, with Play true and no box.
    game_.Write("cut.mpg", std::vector<uint8_t>(bytes->begin(), bytes->begin() + bytes->size() / 2));
    bool saw_red = false;
    EXPECT_TRUE(PlayServing("cut.mpg", false, [&](int64_t) { saw_red = saw_red || AllNear(Shown(), kRed); }));
    EXPECT_TRUE(saw_red);
    EXPECT_TRUE(prompts_.Boxes().empty());
}

}  // namespace
}  // namespace mirt
