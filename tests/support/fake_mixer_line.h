#pragma once
// A mixer line for the volume dialog's tests: one control of 0 to 65535 (or another range)
// that records what was written, registered under a component type while it lives.
#include <atomic>
#include <memory>

#include "platform/ui_mixer.h"

namespace mirt::test {

class FakeMixerLine : public platform::MixerLineControl {
public:
    FakeMixerLine(uint32_t minimum, uint32_t maximum, uint32_t value)
        : minimum_(minimum), maximum_(maximum), value_(value) {}
    uint32_t Minimum() const override { return minimum_; }
    uint32_t Maximum() const override { return maximum_; }
    uint32_t Value() const override { return value_.load(); }
    void SetValue(uint32_t value) override {
        value_ = value < minimum_ ? minimum_ : value > maximum_ ? maximum_ : value;
        ++writes;
    }
    std::atomic<int> writes{0};

private:
    uint32_t minimum_;
    uint32_t maximum_;
    std::atomic<uint32_t> value_;
};

// Registers a fresh line for the scope of a test.
class ScopedMixerLine {
public:
    ScopedMixerLine(uint32_t type, uint32_t value, uint32_t maximum = 65535, uint32_t minimum = 0)
        : type_(type), line_(std::make_shared<FakeMixerLine>(minimum, maximum, value)) {
        platform::RegisterMixerLine(type_, line_);
    }
    ~ScopedMixerLine() { platform::UnregisterMixerLine(type_); }
    FakeMixerLine& line() { return *line_; }
    // Another part of the program changes the line (and tells the listeners).
    void ChangeFromElsewhere(uint32_t value) {
        line_->SetValue(value);
        platform::NotifyMixerLineChanged(type_);
    }
    // Whether anyone besides the registry and this holder keeps the line open.
    bool HeldByOthers() const { return line_.use_count() > 2; }

private:
    uint32_t type_;
    std::shared_ptr<FakeMixerLine> line_;
};

}  // namespace mirt::test
