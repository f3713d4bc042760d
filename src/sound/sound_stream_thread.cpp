#include "sound/sound_stream_thread.h"

#include <algorithm>

#include "sound/direct_sound_voice.h"
#include "sound/sound_system.h"

namespace mirt {

namespace {

constexpr uint32_t kPassEveryMs = 100;

}  // namespace

SoundStreamThread::SoundStreamThread() {
    if (TheSoundStreamThread() == nullptr) SetTheSoundStreamThread(this);
}

SoundStreamThread::~SoundStreamThread() {
    StopThread(1000);
    if (TheSoundStreamThread() == this) SetTheSoundStreamThread(nullptr);
}

bool SoundStreamThread::StartThread() {
    if (IsRunning()) return true;
    return StartWith([this](ThreadObject&) { return Procedure(); });
}

uint32_t SoundStreamThread::StopThread(uint32_t timeout_ms) { return Stop(timeout_ms); }

uint32_t SoundStreamThread::Procedure() {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::kTimeCritical);
    while (!StopRequested()) {
        // While streams play they are refilled at least every 100 ms; with none there is
        // nothing to do until one is added (Add posts) or the thread is stopped.
        if (RegisteredCount() > 0) {
            wake_.Wait(kPassEveryMs);
        } else {
            wake_.Wait();
        }
        // One pass serves every post made so far.
        wake_.Drain();
        if (StopRequested()) break;
        RunPass();
    }
    return 0;
}

void SoundStreamThread::RunPass() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<DirectSoundVoice*> run_out;
    for (DirectSoundVoice* voice : table_) {
        voice->Refill();
        if (voice->TakeRunOut()) run_out.push_back(voice);
    }
    // Taken out after the walk, so that no voice of the table is passed over.
    for (DirectSoundVoice* voice : run_out) table_.erase(std::remove(table_.begin(), table_.end(), voice), table_.end());
    table_.insert(table_.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void SoundStreamThread::Add(DirectSoundVoice* voice) {
    if (voice == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.push_back(voice);
    }
    wake_.Post();
}

void SoundStreamThread::Remove(DirectSoundVoice* voice) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        table_.erase(std::remove(table_.begin(), table_.end(), voice), table_.end());
        pending_.erase(std::remove(pending_.begin(), pending_.end(), voice), pending_.end());
    }
    wake_.Post();
}

size_t SoundStreamThread::RegisteredCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return table_.size() + pending_.size();
}

}  // namespace mirt
