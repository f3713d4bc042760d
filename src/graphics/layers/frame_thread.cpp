#include "graphics/layers/frame_thread.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace mirt {

namespace {

// How deep the calling thread holds DrawLock, and the work waiting for it to leave.
thread_local int t_draw_lock_depth = 0;
thread_local std::vector<std::function<void()>>* t_after_unlock = nullptr;
// True on a frame thread: its own changes never need to wake it.
thread_local bool t_frame_thread = false;

constexpr uint32_t kStopWaitMs = 1000;

// The frame threads, and how many of them may sleep past a change unless woken.
struct FrameThreadRegistry {
    std::mutex mutex;
    std::vector<FrameThread*> threads;
    std::atomic<int> sleepers{0};
};

FrameThreadRegistry& Registry() {
    static FrameThreadRegistry* registry = new FrameThreadRegistry();  // never destroyed
    return *registry;
}

}  // namespace

void DrawLock::lock() {
    lock_.lock();
    ++t_draw_lock_depth;
}

bool DrawLock::try_lock() {
    if (!lock_.try_lock()) return false;
    ++t_draw_lock_depth;
    return true;
}

void DrawLock::unlock() {
    --t_draw_lock_depth;
    lock_.unlock();
    if (t_draw_lock_depth != 0) return;
    if (t_after_unlock != nullptr) {
        // Work deferred by this thread while it held the lock; it may take the lock
        // again itself, so the list is detached first.
        std::vector<std::function<void()>>* pending = t_after_unlock;
        t_after_unlock = nullptr;
        for (auto& work : *pending) work();
        delete pending;
    }
    // What the thread changed under the lock may want drawing.
    if (!t_frame_thread) NotifyDrawingChanged();
}

void DrawLock::LockServingMessages() {
    if (!platform::IsWindowThread()) {
        lock();
        return;
    }
    if (try_lock()) return;
    // The pump returns true once a try has taken the lock; a pending quit makes it return
    // false at once, and the tries go on a moment later.
    while (!platform::PumpMessagesUntil([this] { return try_lock(); })) platform::SleepMs(1);
}

bool DrawLock::HeldByThisThread() const { return t_draw_lock_depth > 0; }

void DrawLock::RunWhenUnlocked(std::function<void()> work) {
    if (t_draw_lock_depth == 0) {
        work();
        return;
    }
    if (t_after_unlock == nullptr) t_after_unlock = new std::vector<std::function<void()>>();
    t_after_unlock->push_back(std::move(work));
}

DrawLock& TheDrawLock() {
    static DrawLock* lock = new DrawLock();
    return *lock;
}

void NotifyDrawingChanged() {
    FrameThreadRegistry& registry = Registry();
    if (registry.sleepers.load() == 0) return;
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (FrameThread* thread : registry.threads) thread->WakeIfSleeping();
}

FrameThread::FrameThread(ClockFunction clock) : clock_(clock ? clock : &platform::TickCount) {
    FrameThreadRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.threads.push_back(this);
}

FrameThread::~FrameThread() {
    stop_.store(true, std::memory_order_relaxed);
    wake_event_.Set();
    thread_.Join(kStopWaitMs);
    thread_.Close();
    SetSleeping(false);
    FrameThreadRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::erase(registry.threads, this);
}

void FrameThread::SetSleeping(bool sleeping) {
    if (sleeping_.exchange(sleeping) == sleeping) return;
    Registry().sleepers.fetch_add(sleeping ? 1 : -1);
}

void FrameThread::WakeIfSleeping() {
    if (!sleeping_.load()) return;
    uint64_t none = 0;
    change_note_.compare_exchange_strong(none, (uint64_t{1} << 32) | Now());
    wake_event_.Set();
}

uint32_t FrameThread::NextTickDueMs() const {
    WindowBase* window = this->window();
    if (window == nullptr) return platform::kWaitInfinite;
    if (redraw_every_tick_ && redraw_every_tick_()) return 0;
    return window->NextUpdateDueMs();
}

void FrameThread::SetWindow(WindowBase* window) {
    DrawLock& lock = TheDrawLock();
    lock.LockServingMessages();
    window_.store(window, std::memory_order_relaxed);
    lock.unlock();
}

void FrameThread::SetRedrawEveryTick(std::function<bool()> predicate) {
    redraw_every_tick_ = std::move(predicate);
}

void FrameThread::SetDeviceHooks(std::function<void()> before_tick, std::function<void()> after_unlock) {
    before_tick_ = std::move(before_tick);
    after_unlock_ = std::move(after_unlock);
}

bool FrameThread::OnFrameThread() { return t_frame_thread; }

bool FrameThread::Start() {
    if (thread_.IsAlive()) return true;
    stop_.store(false, std::memory_order_relaxed);
    thread_.Close();
    return thread_.Start([this] { return Run(); });
}

bool FrameThread::Stop() {
    stop_.store(true, std::memory_order_relaxed);
    wake_event_.Set();
    thread_.Join(kStopWaitMs);
    return true;
}

void FrameThread::WaitFrame() {
    tick_requested_.store(true);
    wake_event_.Set();
    done_event_.Wait(period());
    DrawLock& lock = TheDrawLock();
    lock.lock();
    lock.unlock();
}

uint32_t FrameThread::Run() {
    platform::SetCurrentThreadName("mirt-frame");
    t_frame_thread = true;
    DrawLock& lock = TheDrawLock();
    lock.lock();
    uint32_t last = Now();  // the last tick
    uint32_t base = last;   // the next tick's elapsed time counts from here
    while (!stop_.load(std::memory_order_relaxed)) {
        // Counted as a sleeper before it looks, so that a change made after the look
        // wakes it (and notes when it came).
        change_note_.store(0);
        SetSleeping(true);
        const uint32_t due = NextTickDueMs();
        const uint32_t period_ms = period();
        uint32_t now = Now();
        uint32_t wait_ms = platform::kWaitInfinite;
        if (due != platform::kWaitInfinite) {
            // A tick comes at most once a period, and not before the next step is due.
            const uint32_t at = std::max(period_ms, due);
            const uint32_t since = now - last;
            wait_ms = since >= at ? 0 : at - since;
            // It looks again within a period anyway.
            if (wait_ms <= period_ms) SetSleeping(false);
        }
        lock.unlock();
        if (after_unlock_) after_unlock_();
        bool tick = tick_requested_.exchange(false);
        if (!tick) {
            if (wait_ms == 0) {
                platform::SleepMs(0);
                tick = true;
            } else {
                // Set by WaitFrame (a tick at once), by a change while it sleeps (a look
                // again) and by Stop.
                tick = wake_event_.Wait(wait_ms) != platform::kWaitSignalled || tick_requested_.exchange(false);
                now = Now();
            }
        }
        lock.lock();
        SetSleeping(false);
        if (stop_.load(std::memory_order_relaxed)) break;
        // Nothing moved while nothing was due: what started since counts from the change
        // that woke the loop (or from now).
        if (due == platform::kWaitInfinite) {
            const uint64_t note = change_note_.load();
            base = note != 0 ? static_cast<uint32_t>(note) : now;
        }
        if (!tick) continue;
        frame_count_.fetch_add(1, std::memory_order_relaxed);
        if (before_tick_) before_tick_();
        const uint32_t elapsed = now - base;
        last = base = now;
        if (WindowBase* window = this->window()) {
            const bool changed = window->Update(elapsed);
            if (changed || (redraw_every_tick_ && redraw_every_tick_())) window->Redraw();
        }
        done_event_.Set();
    }
    lock.unlock();
    if (after_unlock_) after_unlock_();
    return 0;
}

}  // namespace mirt
