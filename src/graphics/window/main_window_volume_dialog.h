#pragma once
// The volume dialog (dialog 110) the game window opens on kMsgVolumeDialog: one trackbar
// for the wave output (voices and sound effects) and one for the CD line, each on a 0 to
// 1000 scale over its mixer line's control.
#include <cstdint>
#include <memory>

#include "platform/ui_dialog.h"
#include "platform/ui_mixer.h"

namespace mirt {

inline constexpr int kVolumeDialogWaveTrackbar = 1001;
inline constexpr int kVolumeDialogCdTrackbar = 1002;

// A volume control of one mixer line on a 0 to 1000 scale. A line that is not there
// leaves it closed: it reads 0 and setting it does nothing.
class MixerVolume {
public:
    MixerVolume() = default;
    ~MixerVolume() { Close(); }
    MixerVolume(const MixerVolume&) = delete;
    MixerVolume& operator=(const MixerVolume&) = delete;

    // Finds the line and has changes to it posted to `notify` (kNoWindow: none).
    bool Open(platform::WindowHandle notify, uint32_t component_type);
    bool FindLine(uint32_t component_type);
    void Close();
    bool is_open() const { return open_; }

    // value / (maximum - minimum) x 1000, truncated; 0 when closed or the range is empty.
    int32_t Get() const;
    // value := (maximum - minimum) x v x 0.001, truncated.
    void Set(int32_t v);
    // The control value Set(v) would write.
    uint32_t ValueFor(int32_t v) const;
    uint32_t RawValue() const;

private:
    std::shared_ptr<platform::MixerLineControl> line_;
    uint32_t listener_ = 0;
    bool open_ = false;
    uint32_t minimum_ = 0;
    uint32_t maximum_ = 0;
};

// The dialog's template and procedure.
platform::DialogTemplate VolumeDialogTemplate();

class VolumeDialogProcedure : public platform::DialogProcedure {
public:
    void OnInit(platform::DialogHost& host) override;
    void OnCommand(platform::DialogHost& host, int id) override;
    void OnTrackbar(platform::DialogHost& host, int id) override;
    void OnMessage(platform::DialogHost& host, uint32_t msg, uintptr_t wparam, intptr_t lparam) override;
    void OnClose(platform::DialogHost& host) override;
    // Both lines are closed however the dialog ends.
    void OnEnd(platform::DialogHost& host) override;

private:
    MixerVolume& LineOf(int trackbar) { return trackbar == kVolumeDialogWaveTrackbar ? wave_ : cd_; }
    void ShowLines(platform::DialogHost& host);

    MixerVolume wave_;
    MixerVolume cd_;
};

}  // namespace mirt
