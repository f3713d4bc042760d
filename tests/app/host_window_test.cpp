/*
 * Drives the host window through its messages and checks the replies, the files written and the
 * state left in ProcessObjects. The fixture's thread plays the window thread: RunLoopWhile serves
 * messages on it while a second thread sends requests, and a posted kMsgDestroy ends the loop.
 * Results cross threads in atomics that start at values the expectations reject, so a step that
 * never ran fails the test. The last test needs no window and feeds session events straight into
 * SessionPauseState.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "graphics/window/window_base.h"
#include "media/cd_player.h"
#include "platform/session.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "shell/already_data.h"
#include "app/host_window.h"
#include "app/process_objects.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

// A host window on this thread, in a temporary game folder, with scripted prompts.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        // The tests find System.dat and Already.dat in the game folder, so the working folder has
        // to change before anything is read or written.
        std::filesystem::current_path(game_.path());
        platform::SetPrompts(&prompts_);
        platform::InitWindowSystem();
        objects_ = std::make_unique<ProcessObjects>();
        objects_->config().Reset();
        objects_->system_data().Read();  // a write is refused until a read has run
        host_ = CreateApplicationWindow(*objects_);
        // A failure here skips the test body, but GoogleTest still calls TearDown, so the working
        // folder and the prompts are put back.
        ASSERT_NE(host_, platform::kNoWindow);
    }
    // Undoes SetUp in a fixed order. The host window was created with a reference to *objects_, so
    // the window system goes first and the objects after it. The prompts pointer is cleared
    // because prompts_ dies with the fixture.
    void TearDown() override {
        platform::ShutdownWindowSystem();
        objects_.reset();
        platform::SetPrompts(nullptr);
        std::filesystem::current_path(old_dir_);
    }

    // Runs `work` on another thread while this thread runs the message loop; the work
    // ends the loop by posting kMsgDestroy to the host window.
    int RunLoopWhile(const std::function<void()>& work) {
        std::thread other([&] {
            work();
            platform::PostToWindow(host_, platform::kMsgDestroy, 0, 0);
        });
        // The loop has to run before the join: the other thread's sends are answered here, so
        // joining first would leave both threads waiting. The join is still needed after the loop,
        // since destroying a joinable std::thread ends the process.
        const int code = platform::RunMessageLoop();
        other.join();
        return code;
    }

    test::TempGame game_;
    std::filesystem::path old_dir_;
    platform::ScriptedPrompts prompts_;
    std::unique_ptr<ProcessObjects> objects_;
    platform::WindowHandle host_ = platform::kNoWindow;
};

TEST_F(HostWindowTest, WriteRequestsFromAnotherThreadAreServedWithTheirResults) {
    objects_->already_data().GetMarks("start.mts", 8)[2] = 1;
    // Three outcomes stay distinct: -1 means no reply was stored, -2 that the send returned before
    // the file existed, and 1 is the result expected of a successful write.
    std::atomic<intptr_t> system_result{-1}, already_result{-1};
    std::atomic<bool> on_window_thread{true};
    RunLoopWhile([&] {
        on_window_thread = platform::IsWindowThread();
        system_result = platform::SendToWindow(host_, kHostWriteSystemData, 0, 0);
        // The file is there as soon as the send returns.
        if (!game_.Exists("System.dat")) system_result = -2;
        already_result = platform::SendToWindow(host_, kHostWriteAlreadyData, 0, 0);
        if (!game_.Exists("Already.dat")) already_result = -2;
    });
    EXPECT_FALSE(on_window_thread);
    EXPECT_EQ(system_result, 1);
    EXPECT_EQ(already_result, 1);
    EXPECT_TRUE(prompts_.Boxes().empty());
}

// A window object that notes on which thread it was created and destroyed.
class RecordingWindow : public WindowBase {
public:
    bool Create() override {
        created_on_window_thread = platform::IsWindowThread();
        return WindowBase::Create();
    }
    bool Destroy() override {
        destroyed_on_window_thread = platform::IsWindowThread();
        return WindowBase::Destroy();
    }
    // Both flags start false, so a Create or Destroy that is never called fails the test just like
    // one called on the wrong thread.
    std::atomic<bool> created_on_window_thread{false};
    std::atomic<bool> destroyed_on_window_thread{false};
};

TEST_F(HostWindowTest, WindowObjectsOfOtherThreadsAreCreatedAndDestroyedOnTheWindowThread) {
    RecordingWindow game_window;
    game_window.SetConfig(&objects_->config());
    std::atomic<bool> had_window{false}, window_gone{false};
    // The requests come from the second thread, and the handle is read right after each one. The
    // test therefore also requires that RequestCreate and RequestDestroy return only when the
    // window exists or is gone.
    RunLoopWhile([&] {
        game_window.RequestCreate();
        had_window = game_window.window.load() != platform::kNoWindow;
        game_window.RequestDestroy();
        window_gone = game_window.window.load() == platform::kNoWindow;
    });
    EXPECT_TRUE(game_window.created_on_window_thread);
    EXPECT_TRUE(had_window);
    EXPECT_TRUE(game_window.destroyed_on_window_thread);
    EXPECT_TRUE(window_gone);
}

TEST_F(HostWindowTest, FailedWriteWithFileWriteFalseContinueReturnsZeroWithoutABox) {
    // A folder in the place of the file: no writer can replace it.
    std::filesystem::create_directory(game_ / "System.dat");
    objects_->config().file_write_false_continue = 1;
    std::atomic<intptr_t> result{-1};
    // The loop also handles its closing kMsgDestroy before the prompts are checked, so the empty
    // box list covers that message as well as the request.
    RunLoopWhile([&] { result = platform::SendToWindow(host_, kHostWriteSystemData, 0, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(HostWindowTest, PostedDestroyWritesBothFilesSetsTheFlagAndEndsTheLoop) {
    objects_->already_data().GetMarks("start.mts", 4);
    objects_->config().hero_name = "abc";
    // The work is empty, so the posted kMsgDestroy is the only message this test sends, and both
    // files must come from handling it.
    const int code = RunLoopWhile([] {});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(objects_->config().host_destroyed.load(), 1);

    auto system_dat = game_.Read("System.dat");
    // A missing file has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(system_dat.has_value());
    // The parts add up to exactly 120872 bytes, so a part left out or written at another length
    // fails the test.
    EXPECT_EQ(system_dat->size(), 104u + 40000u + 80000u + 764u + 4u);
    auto already_dat = game_.Read("Already.dat");
    ASSERT_TRUE(already_dat.has_value());
    // The size check must be fatal: the string below is built from the first 11 bytes, and a
    // shorter file would be read past its end.
    ASSERT_GE(already_dat->size(), 20u);
    EXPECT_EQ(std::string(already_dat->begin(), already_dat->begin() + 11), "MTALREADY01");
    // The host window stays alive: it serves requests until the process ends.
    EXPECT_TRUE(platform::IsWindowObject(host_));
}

TEST_F(HostWindowTest, MovieRequestsAndUnknownMessagesGiveTheDefaultResult) {
    std::atomic<intptr_t> start{-1}, stop{-1}, other{-1};
    RunLoopWhile([&] {
        start = platform::SendToWindow(host_, kHostMovieSystemStart, 0, 0);
        stop = platform::SendToWindow(host_, kHostMovieSystemStop, 0, 0);
        other = platform::SendToWindow(host_, platform::kMsgApp + 5, 0, 0);
    });
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(other, 0);
}

TEST_F(HostWindowTest, ASessionLockStopsTheRequestedCdTrackAndTheUnlockAsksForItAgain) {
    CdPlayer& cd = objects_->cd_player();
    cd.Play(3, 1);
    // This thread owns the host window, so the message is handled inside the call and the state
    // can be checked at once, without RunLoopWhile.
    platform::SendToWindow(host_, platform::kMsgSessionChange, platform::kSessionLock, 0);
    EXPECT_EQ(objects_->session_state().remembered_cd_track(), 3);
    EXPECT_EQ(cd.requested_track(), 0);
    // A second lock while paused changes nothing.
    platform::SendToWindow(host_, platform::kMsgSessionChange, platform::kSessionLock, 0);
    // The first lock set the requested track to 0. Had the second lock stored the requested track
    // again, 0 would have replaced the remembered 3.
    EXPECT_EQ(objects_->session_state().remembered_cd_track(), 3);
    // Play was given 1, so changing the mode during the pause shows whether the unlock uses the
    // current mode or the old one.
    cd.SetPlayMode(0);
    platform::SendToWindow(host_, platform::kMsgSessionChange, platform::kSessionUnlock, 0);
    // The track again, with the player's repeat mode of now.
    EXPECT_EQ(cd.requested_track(), 3);
    EXPECT_EQ(cd.GetPlayMode(), 0);
    cd.Stop();
}

TEST(HostWindowSession, LockDisconnectAndUnlockPauseAndResumeOnce) {
    using Action = SessionPauseState::Action;
    // One event with what must follow it: the action returned, then the paused and disconnected
    // flags as they stand after the event.
    struct Step {
        unsigned event;
        Action action;
        bool paused;
        bool disconnected;
    };
    struct Sequence {
        const char* label;
        std::vector<Step> steps;
    };
    // Each run of events may pause once and resume once. In the second sequence the unlock must
    // not resume, because the console is still disconnected; the connect does. In the third, a
    // connect with no pause before it has nothing to resume, and events 3 and 6 change nothing.
    const Sequence sequences[] = {
        {"lock twice, unlock",
         {{platform::kSessionLock, Action::kPause, true, false},
          {platform::kSessionLock, Action::kNone, true, false},
          {platform::kSessionUnlock, Action::kResume, false, false},
          {platform::kSessionUnlock, Action::kNone, false, false}}},
        {"disconnect, lock, unlock while disconnected, connect",
         {{platform::kSessionConsoleDisconnect, Action::kPause, true, true},
          {platform::kSessionLock, Action::kNone, true, true},
          {platform::kSessionUnlock, Action::kNone, true, true},
          {platform::kSessionConsoleConnect, Action::kResume, false, false}}},
        {"connect without a pause, other events",
         {{platform::kSessionConsoleConnect, Action::kNone, false, false},
          {3, Action::kNone, false, false},
          {6, Action::kNone, false, false}}},
    };
    for (const auto& sequence : sequences) {
        // Every sequence starts from a fresh state, while the steps within it share one, so their
        // order in the table matters.
        SessionPauseState state;
        for (const auto& step : sequence.steps) {
            EXPECT_EQ(state.OnSessionEvent(step.event), step.action) << sequence.label << " event " << step.event;
            EXPECT_EQ(state.paused(), step.paused) << sequence.label << " event " << step.event;
            EXPECT_EQ(state.disconnected(), step.disconnected) << sequence.label << " event " << step.event;
        }
    }
}

}  // namespace
}  // namespace mirt
