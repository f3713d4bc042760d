/*
 * Connects two trackbars to two mixer lines and keeps them in step both ways. OnInit opens each
 * line with the dialog's window as listener and places its trackbar. Moving a trackbar writes the
 * line through Set, and a mixer change message leads through OnMessage to ShowLines, which moves
 * the trackbars to the lines' values. OnEnd closes both lines, so no listener outlasts the dialog.
 */
#include "graphics/window/main_window_volume_dialog.h"

#include <cmath>

namespace mirt {

// ---- MixerVolume ------------------------------------------------------------------------

bool MixerVolume::FindLine(uint32_t component_type) {
    line_ = platform::FindMixerLine(component_type);
    if (line_ == nullptr) return false;
    minimum_ = line_->Minimum();
    maximum_ = line_->Maximum();
    open_ = true;
    return true;
}

bool MixerVolume::Open(platform::WindowHandle notify, uint32_t component_type) {
    // A second Open first gives back the old listener; its id would otherwise be overwritten and
    // could not be removed.
    Close();
    if (!FindLine(component_type)) return false;
    listener_ = platform::AddMixerListener(notify);
    return true;
}

void MixerVolume::Close() {
    // Zero stands for no listener, so Close may run again: the destructor calls it after OnEnd
    // already has.
    if (listener_ != 0) platform::RemoveMixerListener(listener_);
    listener_ = 0;
    line_.reset();
    open_ = false;
}

uint32_t MixerVolume::RawValue() const { return open_ ? line_->Value() : 0; }

int32_t MixerVolume::Get() const {
    // This also keeps the unsigned subtraction below from wrapping and the division from having a
    // zero divisor.
    if (!open_ || maximum_ <= minimum_) return 0;
    // With a range of 0 to 65535, a value of 32767 gives 499.99, which is cut to 499.
    return static_cast<int32_t>(static_cast<double>(line_->Value()) / static_cast<double>(maximum_ - minimum_) * 1000.0);
}

uint32_t MixerVolume::ValueFor(int32_t v) const {
    if (!open_ || maximum_ <= minimum_) return 0;
    const double value = static_cast<double>(maximum_ - minimum_) * v * 0.001;
    // A negative double must not be converted to an unsigned type, so it becomes 0 first. With a
    // range of 0 to 65535, v = 500 gives 32767.5, written as 32767.
    return value <= 0 ? 0 : static_cast<uint32_t>(value);
}

void MixerVolume::Set(int32_t v) {
    if (open_) line_->SetValue(ValueFor(v));
}

// ---- the dialog ------------------------------------------------------------------------

platform::DialogTemplate VolumeDialogTemplate() {
    using platform::DialogControl;
    using platform::DialogControlKind;
    platform::DialogTemplate dialog;
    dialog.resource_id = 110;
    dialog.caption_cp932 = "\x89\xB9\x97\xCA\x90\xDD\x92\xE8";  // 音量設定
    dialog.width = 185;
    dialog.height = 105;
    auto add = [&](DialogControlKind kind, int id, const char* text, int x, int y, int width, int height,
                   bool align_right = false) {
        dialog.controls.push_back(DialogControl{kind, id, text, x, y, width, height, false, align_right});
    };
    const char* small = "\x8F\xAC";  // 小
    const char* large = "\x91\xE5";  // 大
    // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
    // and E is one.
    add(DialogControlKind::kLabel, -1, "\x89\xB9\x90\xBA\x81" "E\x8C\xF8\x89\xCA\x89\xB9\x81\x40\x89\xB9\x97\xCA", 7, 7,
        171, 9);  // 音声・効果音　音量
    add(DialogControlKind::kTrackbar, kVolumeDialogWaveTrackbar, "", 7, 19, 171, 15);
    add(DialogControlKind::kLabel, -1, small, 7, 34, 20, 9);
    add(DialogControlKind::kLabel, -1, large, 158, 34, 20, 9, true);
    add(DialogControlKind::kLabel, -1, "\x82" "b\x82" "c\x89\xB9\x97\xCA", 7, 49, 171, 9);  // ＣＤ音量
    add(DialogControlKind::kTrackbar, kVolumeDialogCdTrackbar, "", 7, 58, 171, 15);
    add(DialogControlKind::kLabel, -1, small, 7, 73, 20, 9);
    add(DialogControlKind::kLabel, -1, large, 158, 73, 20, 9, true);
    add(DialogControlKind::kButton, platform::kDialogOk, "OK", 128, 84, 50, 14);
    dialog.default_button = platform::kDialogOk;
    dialog.cancel_button = 0;  // Escape closes it like the close box
    return dialog;
}

void VolumeDialogProcedure::ShowLines(platform::DialogHost& host) {
    for (const int id : {kVolumeDialogWaveTrackbar, kVolumeDialogCdTrackbar}) {
        // On a 0 to 65535 line, position 500 writes 32767, which Get reads back as 499. Comparing
        // control values keeps the thumb at 500.
        MixerVolume& line = LineOf(id);
        // A position that already stands for the line's value stays (the scale is finer
        // than the trackbar only by truncation).
        if (line.is_open() && line.ValueFor(host.Trackbar(id).position) == line.RawValue()) continue;
        host.SetTrackbarPosition(id, line.Get());
    }
}

void VolumeDialogProcedure::OnInit(platform::DialogHost& host) {
    wave_.Open(host.window(), platform::kMixerLineWave);
    cd_.Open(host.window(), platform::kMixerLineCompactDisc);
    for (const int id : {kVolumeDialogWaveTrackbar, kVolumeDialogCdTrackbar}) {
        host.SetTrackbarRange(id, 0, 1000, 100, 100);
        // A line that was not found reads 0, so its trackbar starts at the low end.
        host.SetTrackbarPosition(id, LineOf(id).Get());
    }
}

void VolumeDialogProcedure::OnCommand(platform::DialogHost& host, int id) {
    // Nothing is applied here: the volumes were written while the trackbars moved.
    if (id == platform::kDialogOk) host.End(platform::kDialogOk);
}

void VolumeDialogProcedure::OnTrackbar(platform::DialogHost& host, int id) {
    LineOf(id).Set(host.Trackbar(id).position);
}

void VolumeDialogProcedure::OnMessage(platform::DialogHost& host, uint32_t msg, uintptr_t, intptr_t) {
    if (msg == platform::kMsgMixerControlChange) ShowLines(host);
}

void VolumeDialogProcedure::OnClose(platform::DialogHost& host) { host.End(platform::kDialogCancel); }

void VolumeDialogProcedure::OnEnd(platform::DialogHost&) {
    wave_.Close();
    cd_.Close();
}

}  // namespace mirt
