// Hook slots of WindowBase: installing, removing with its announcement, and the end of
// every hook when the window is destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/window/window_base.h"

namespace mirt {
namespace {

// The hooks here log each message together with whether they were still installed when it arrived,
// and the tests read those logs to check the order in which the window notifies and removes them.
// That order can't be seen afterwards, when the slots are already empty. The window keeps plain
// pointers to hooks the tests own, so a test takes its hooks out before they are destroyed, or
// lets the window's end do it.
struct Seen {
    uint32_t msg;
    bool own_slot_still_set;
};

class RecordingHook : public WindowMessageHook {
public:
    explicit RecordingHook(WindowBase* window, int32_t kind = kHookClickRegionWait)
        : WindowMessageHook(kind), window_(window) {}
    // Looks through the slots during the call itself, which tells an announcement made before the
    // slot is cleared from one made after.
    void HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t, intptr_t) override {
        bool in_slot = false;
        for (int i = 0; i < kHookSlots; ++i)
            if (window_->hook_slot(i) == this) in_slot = true;
        seen.push_back({msg, in_slot});
    }
    int Count(uint32_t msg) const {
        int n = 0;
        for (const Seen& s : seen) n += s.msg == msg;
        return n;
    }
    std::vector<Seen> seen;

private:
    WindowBase* window_;
};

// A refused duplicate must not use up a slot: after adding the first hook twice the count is 1, so
// 15 more still fit and the seventeenth is refused.
TEST(HookSlots, SameHookTwiceTakesOneSlotAndSeventeenthIsRefused) {
    WindowBase window;
    std::vector<std::unique_ptr<RecordingHook>> hooks;
    for (int i = 0; i < 17; ++i) hooks.push_back(std::make_unique<RecordingHook>(&window));
    EXPECT_TRUE(window.AddHook(hooks[0].get()));
    EXPECT_FALSE(window.AddHook(hooks[0].get()));
    EXPECT_EQ(window.used_hook_count(), 1);
    for (int i = 1; i < 16; ++i) EXPECT_TRUE(window.AddHook(hooks[static_cast<size_t>(i)].get()));
    EXPECT_EQ(window.used_hook_count(), 16);
    EXPECT_FALSE(window.AddHook(hooks[16].get()));
    // The hooks were declared after the window and so are destroyed before it. All 16 are removed
    // while every one is alive, because each removal is announced to those still installed.
    for (int i = 0; i < 16; ++i) window.RemoveHook(hooks[static_cast<size_t>(i)].get());
}

TEST(HookSlots, RemovingAnnouncesItToEveryHookBeforeTheSlotIsCleared) {
    WindowBase window;
    RecordingHook leaving(&window);
    RecordingHook staying(&window);
    ASSERT_TRUE(window.AddHook(&leaving));
    ASSERT_TRUE(window.AddHook(&staying));
    window.RemoveHook(&leaving);
    ASSERT_EQ(leaving.seen.size(), 1u);
    EXPECT_EQ(leaving.seen[0].msg, kMsgHookRemoved);
    EXPECT_TRUE(leaving.seen[0].own_slot_still_set);
    EXPECT_EQ(staying.Count(kMsgHookRemoved), 1);
    EXPECT_EQ(window.hook_slot(0), nullptr);
    // The emptied slot is reused first; a hook not installed is removed silently.
    RecordingHook later(&window);
    EXPECT_TRUE(window.AddHook(&later));
    // The remaining hook was not moved down to fill the gap, so slot 0 was free for the newcomer.
    EXPECT_EQ(window.hook_slot(0), &later);
    RecordingHook stranger(&window);
    window.RemoveHook(&stranger);
    EXPECT_TRUE(stranger.seen.empty());
    EXPECT_EQ(staying.Count(kMsgHookRemoved), 1);
    window.RemoveHook(&later);
    window.RemoveHook(&staying);
}

TEST(HookSlots, DestroyEndsEveryHookFirstThenRemovesThem) {
    WindowBase window;
    RecordingHook first(&window);
    RecordingHook second(&window);
    ASSERT_TRUE(window.AddHook(&first));
    ASSERT_TRUE(window.AddHook(&second));
    // The window's end runs in two rounds: every hook gets the destroy message while all are
    // installed, then they are removed one at a time.
    window.HandleMessage(platform::kNoWindow, platform::kMsgDestroy, 0, 0);
    for (RecordingHook* hook : {&first, &second}) {
        ASSERT_FALSE(hook->seen.empty());
        // The end reaches each hook while it is still installed, before any removal.
        EXPECT_EQ(hook->seen[0].msg, platform::kMsgDestroy);
        EXPECT_TRUE(hook->seen[0].own_slot_still_set);
        EXPECT_EQ(hook->Count(platform::kMsgDestroy), 1);
        EXPECT_GE(hook->Count(kMsgHookRemoved), 1);
    }
    // The first hook leaves first and sees only its own removal; the second sees both.
    EXPECT_EQ(first.Count(kMsgHookRemoved), 1);
    // It is still installed when the first hook's removal is announced, and then hears its own.
    EXPECT_EQ(second.Count(kMsgHookRemoved), 2);
    for (int i = 0; i < kHookSlots; ++i) EXPECT_EQ(window.hook_slot(i), nullptr);
    EXPECT_EQ(window.destroyed.load(), 1);
}

TEST(HookSlots, KindsOfInstalledHooksAreVisible) {
    WindowBase window;
    RecordingHook wait(&window, kHookClickRegionWait);
    RecordingHook movie(&window, kHookMoviePlayer);
    window.AddHook(&wait);
    // A hook of another kind is installed at this point, so the question is answered by kind and
    // not by whether a slot is in use.
    EXPECT_FALSE(window.HasHookOfKind(kHookMoviePlayer));
    window.AddHook(&movie);
    EXPECT_TRUE(window.HasHookOfKind(kHookMoviePlayer));
    window.RemoveHook(&movie);
    EXPECT_FALSE(window.HasHookOfKind(kHookMoviePlayer));
    window.RemoveHook(&wait);
}

}  // namespace
}  // namespace mirt
