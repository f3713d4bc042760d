#include "graphics/layers/frame_thread.h"

#include <utility>

#include "graphics/window/window_base.h"
#include "platform/clock.h"

namespace mirt {

namespace {

// How deep the calling thread holds DrawLock, and the work waiting for it to leave.
thread_local int t_draw_lock_depth = 0;
thread_local std::vector<std::function<void()>>* t_after_unlock = nullptr;
thread_local bool t_frame_thread = false;

constexpr uint32_t kStopWaitMs = 1000;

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
    if (t_draw_lock_depth == 0 && t_after_unlock != nullptr) {
        // Work deferred by this thread while it held the lock; it may take the lock
        // again itself, so the list is detached first.
        std::vector<std::function<void()>>* pending = t_after_unlock;
        t_after_unlock = nullptr;
        for (auto& work : *pending) work();
        delete pending;
    }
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

FrameThread::FrameThread(ClockFunction clock) : clock_(clock ? clock : &platform::TickCount) {}

FrameThread::~FrameThread() {
    stop_.store(true, std::memory_order_relaxed);
    wake_event_.Set();
    thread_.Join(kStopWaitMs);
    thread_.Close();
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
    wake_event_.Set();
    done_event_.Wait(period());
    DrawLock& lock = TheDrawLock();
    lock.lock();
    lock.unlock();
}

uint32_t FrameThread::Run() {
    t_frame_thread = true;
    DrawLock& lock = TheDrawLock();
    uint32_t last = Now();
    lock.lock();
    while (!stop_.load(std::memory_order_relaxed)) {
        uint32_t now = Now();
        lock.unlock();
        if (after_unlock_) after_unlock_();
        const uint32_t period_ms = period();
        if (now - last < period_ms) {
            wake_event_.Wait(period_ms - (now - last));
            now = Now();
        } else {
            platform::SleepMs(0);
        }
        lock.lock();
        if (stop_.load(std::memory_order_relaxed)) break;
        frame_count_.fetch_add(1, std::memory_order_relaxed);
        if (before_tick_) before_tick_();
        const uint32_t elapsed = now - last;
        last = now;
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
