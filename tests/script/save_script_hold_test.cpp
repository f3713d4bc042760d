// Holding the script thread for a save from another thread: the hold is granted only once
// the script thread has stopped, at a statement or inside a key wait, and it stays stopped
// until the hold is released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "key_wait_fixture.h"
#include "platform/thread.h"
#include "script/save/script_hold.h"

namespace mirt::test {
namespace {

using std::chrono::milliseconds;

class ScriptHoldTest : public KeyWaitFixture {
protected:
    void TearDown() override {
        config->quit_flag = 1;
        if (script_.joinable()) script_.join();
        KeyWaitFixture::TearDown();
    }
    void StartScript(const std::string& source) {
        WriteScript("start.mts", source);
        engine->statement_budget = 0;
        engine->RunScriptFile("start.mts");
        script_ = std::thread([this] { engine->RunInterpreter(); });
    }
    platform::Event* RunEvent() { return &*engine->run_event; }

    std::thread script_;
};

TEST_F(ScriptHoldTest, AHeldScriptThreadRunsNoStatement) {
    StartScript("again\nFlag[0] = Flag[0] + 1\nScriptJump(again)\n");
    ASSERT_TRUE(WaitUntil([this] { return FlagNow(0) > 10; }));
    ASSERT_TRUE(engine->script_hold.Hold(RunEvent(), 5000));
    const int32_t held_at = FlagNow(0);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(FlagNow(0), held_at) << "not one statement while held";
    engine->script_hold.Release(RunEvent());
    EXPECT_TRUE(WaitUntil([&] { return FlagNow(0) > held_at; }));
}

TEST_F(ScriptHoldTest, AScriptThreadInAKeyWaitIsHeldWhereItWaits) {
    StartScript("Flag[0] = 1\nKeyWait()\nFlag[0] = 2\n");
    ASSERT_TRUE(WaitUntil([this] { return HookInstalled(); }));
    ASSERT_TRUE(engine->script_hold.Hold(RunEvent(), 5000)) << "granted inside the wait";
    Click();  // the wait ends, but the thread must stay until the hold ends
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(FlagNow(0), 1);
    engine->script_hold.Release(RunEvent());
    EXPECT_TRUE(WaitUntil([this] { return FlagNow(0) == 2; }));
}

TEST_F(ScriptHoldTest, AHoldThatIsNeverAcknowledgedIsGivenUp) {
    ScriptHold hold;
    platform::Event run_event(true, true);
    EXPECT_FALSE(hold.Hold(&run_event, 30));
    EXPECT_FALSE(hold.IsHeld());
    EXPECT_TRUE(run_event.IsSet()) << "the script thread is not left stopped";
}

}  // namespace
}  // namespace mirt::test
