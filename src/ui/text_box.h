#pragma once
// TextBox: the text-entry box a script opens over the game picture (TextBoxSet). It is a
// single-line field at a fixed rectangle of the game screen that shows only its text (from
// its top-left corner, the selection on the highlight colour, the input method's
// composition underlined at the caret and a blinking caret) over whatever the picture has
// there: it draws into the window's overlay, which every present lays over the picture.
// While it has the keyboard it takes typed text and the editing keys, hands the player's
// other keys on to the game window (not the decide key), and the mouse inside its
// rectangle is its own, so a click there is no click of the game.
//
// Thread: the window thread only. The game window owns the box (WindowBase::text_box) and
// offers it every message first; scripts reach it through the window thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/window/window_child_control.h"
#include "ui/edit_field.h"
#include "ui/line_editor.h"
#include "ui/overlay.h"
#include "ui/ui_font.h"

namespace mirt {

// The system's selection colour as the box draws it (0xRRGGBB).
inline constexpr uint32_t kSystemHighlightColour = 0x0078D7;
// The caret blinks at this period while the box has the keyboard.
inline constexpr uint32_t kCaretBlinkMs = 530;
// The window timer of the caret's blinking.
inline constexpr uintptr_t kTextBoxBlinkTimer = 0x5442;

// The colour the selection is drawn on: the highlight colour, or 0xFF0000 when the text
// has the highlight colour itself, or 0 when that is 0xFF0000 too.
uint32_t TextBoxHighlightColour(uint32_t text_colour, uint32_t highlight = kSystemHighlightColour);

struct TextBoxSettings {
    platform::WindowHandle window = platform::kNoWindow;  // the game window
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t colour = 0;       // 0xRRGGBB
    std::string face_cp932;    // the face of font slot 0
    int32_t decide_key = 13;   // never handed on to the game window
    // Told after every change of what the box shows (text, selection, composition, caret,
    // keyboard), once the overlay has it; may be empty.
    std::function<void()> changed;
};

class TextBox : public WindowChildControl, public ui::OverlayItem {
public:
    // Takes the keyboard at once (window thread).
    explicit TextBox(TextBoxSettings settings);
    ~TextBox() override;
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    bool HandleWindowMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                             intptr_t lparam) override;

    // The box's rectangle of the game screen, and what it shows there.
    Rect Bounds() const override;
    void Draw(ui::Canvas& canvas) override;

    const std::string& text() const { return field_.editor().text(); }
    // Replaces the text (cut to the byte limit at a whole character).
    void SetText(std::string_view cp932);
    const LineEditor& editor() const { return field_.editor(); }
    bool has_keyboard() const { return has_keyboard_; }
    bool caret_shown() const { return has_keyboard_ && caret_on_; }
    const TextBoxSettings& settings() const { return settings_; }
    // Whether a game point lies in the box.
    bool Contains(int32_t x, int32_t y) const;

private:
    bool OnKey(uint32_t msg, uintptr_t key, intptr_t lparam);
    bool OnMouse(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    void TakeKeyboard();
    void LoseKeyboard();
    void PlaceInputMethod();
    // A change the player sees: the caret shows again and the picture is presented.
    void Changed();
    // The overlay draws the box again and presents it.
    void Redraw();

    TextBoxSettings settings_;
    ui::UiFont font_;
    ui::Overlay* overlay_ = nullptr;  // null without a presenter
    ui::EditField field_;
    bool has_keyboard_ = false;
    bool caret_on_ = true;
    bool shift_held_ = false;
    bool ctrl_held_ = false;
};

}  // namespace mirt
