/*
 * Lets scripts manage save slots and show one as a graphic layer. The SaveDataDisplaySetTo
 * commands only fill the shared SaveDisplay() record with fonts, positions and a bit for each
 * part. CommandGraphicCreateSaveData later reads that record and has BuildSlotLayer assemble
 * thumbnail, date and comments, so the settings must come first and apply to each later layer
 * until changed. The slot commands check a slot or pass it on to the save functions, and the two
 * write commands ask the host window to do the work.
 */
#include "script/commands/save_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/images/blitter.h"
#include "graphics/images/surface.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font.h"
#include "graphics/text/text_placement.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/save/date_format.h"
#include "script/save/save_display.h"
#include "script/save/save_slots.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "script/text_output.h"
#include "shell/directories.h"
#include "shell/host_messages.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Used only when the script has not set a format by the first GraphicCreateSaveData. In printf
// terms %2.2d pads with zeros, so 7 prints as 07.
constexpr const char kDefaultDateFormat[] = "%4.4d/%2.2d/%2.2d %2.2d:%2.2d";
// One two-byte character of code page 932, written as bytes so that the encoding of the source
// cannot change it.
constexpr const char kEllipsis[] = "\x81\x63";
constexpr size_t kSlotTextBytes = 255;  // the comment and second text are read into 256 bytes

// The characters that do not begin a line of comment 2 (code page 932).
constexpr const char* kNoLineStart[] = {
    "\x81\x41", "\x81\x42", "\x81\x76", "\x81\x78", "\x81\x6e", "\x81\x7a", "\x81\x6a", "\x81\x49", "\x81\x48",
    "\x81\x40", "\x82\xc1", "\x83\x62", "\x83\x40", "\x83\x42", "\x83\x44", "\x83\x46", "\x83\x48",
};

// Compares exactly two bytes. The tests for 0 come first, so the end of the text and a single last
// byte give false and nothing past the terminator is read.
bool IsNoLineStart(const char* p) {
    if (p[0] == 0 || p[1] == 0) return false;
    for (const char* c : kNoLineStart)
        if (p[0] == c[0] && p[1] == c[1]) return true;
    return false;
}

// A missing slot number means slot 0.
int32_t SlotParameter(int32_t argc, const ParameterArea& params) { return argc >= 1 ? params.Number(0) : 0; }

// The local last-write time of slot n; false when the slot has none or it cannot be
// converted.
bool SlotLocalTime(const SystemConfig& config, int32_t n, platform::LocalDateTime& time) {
    // Goes from slot number to file name, host path, time stamp and local time, and stops at the
    // first step that fails. The time is then not filled in, so a caller must test the result
    // before using it.
    const std::optional<std::string> name = SlotFileName(config, n);
    if (!name) return false;
    const std::optional<std::string> path = GameNameToHostPath(*name, false);
    if (!path) return false;
    const std::optional<platform::TimeStamp> written = platform::LastWriteTime(*path);
    return written && platform::ToLocalDateTime(*written, &time);
}

// The thumbnail sprite of a slot: the stored picture, stretched to the display size when
// its size differs. Null when the slot holds no picture that decodes.
Sprite* ThumbnailSprite(const SystemConfig& config, int32_t n) {
    std::vector<uint8_t> bytes;
    // A failed read and an empty picture are treated alike: no sprite.
    if (!SlotThumbnail(config, n, bytes) || bytes.empty()) return nullptr;
    const SaveDataDisplay& display = SaveDisplay();
    auto image = std::make_unique<Surface>();
    std::vector<uint8_t> copy = bytes;
    if (!image->LoadFromMemory(copy.data(), copy.size())) return nullptr;
    // Only a picture of another size is redrawn; one that already fits is used as decoded.
    if (image->width() != display.thumbnail_width || image->height() != display.thumbnail_height) {
        auto stretched = std::make_unique<Surface>();
        if (!stretched->Create(display.thumbnail_width, display.thumbnail_height, 32)) return nullptr;
        image->set_type(kSurfaceOpaque);
        StretchBlit(*stretched, 0, 0, stretched->width(), stretched->height(), *image, 0, 0, image->width(),
                    image->height());
        // The assignment frees the decoded original, so from here on image has the display size in
        // either case.
        image = std::move(stretched);
    }
    // Allocated with new and returned as a raw pointer, so the caller has to hand it on;
    // BuildSlotLayer gives it to the layer.
    auto* sprite = new Sprite();
    // A single frame that covers the whole image and never runs out, which makes a still picture.
    const CharacterFrame frame{0, 0, image->width(), image->height(), kFrameTimeForever, 0, 0, 0};
    // Taken before the move below empties the unique_ptr, because SetFrames still needs the
    // surface. The sprite owns the image from then on.
    Surface* raw = image.get();
    sprite->AdoptImage(std::move(image));
    sprite->SetFrames(raw, display.thumbnail_x, display.thumbnail_y, kLoopNone, false, &frame, 1);
    sprite->kind = kSpriteOwnedImage;
    return sprite;
}

// Draws the text as one string at x, y in the font, colour and effect of the display record. When
// PutString gives no sprite, nothing is shown and no error is reported.
void PutVisibleString(GraphicLayer& layer, FontTable& fonts, const std::string& text, int32_t x, int32_t y,
                      const TextEffectDefaults& defaults) {
    const SaveDataDisplay& display = SaveDisplay();
    if (Sprite* s = layer.PutString(fonts, text.c_str(), display.font_slot, static_cast<uint32_t>(display.colour), x,
                                    y, display.effect, -1, -1, defaults)) {
        // Taken only for the change of the finished sprite, not around PutString.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        s->visible = true;
        s->Invalidate();
    }
}

// Comment 2 typeset into its rectangle; a text that does not fit ends with an ellipsis.
void TypesetComment(GraphicLayer& layer, FontTable& fonts, const std::string& comment,
                    const TextEffectDefaults& defaults) {
    const SaveDataDisplay& display = SaveDisplay();
    const TextStyle style{static_cast<uint32_t>(display.colour), display.effect, -1, -1};
    // The layer's text rectangle and positions are borrowed for the comment and put back at the
    // end, so that later text output on the layer is not moved. page_full is not kept: it is left
    // false.
    const Rect kept_rect = layer.text_rect;
    const int32_t kept_x = layer.cursor_x, kept_y = layer.cursor_y;
    const int32_t kept_last_x = layer.last_x, kept_last_y = layer.last_y;
    layer.text_rect = display.comment2_rect;
    // Cursor and last position both start at the top left corner, so stepping back on the very
    // first character stays inside the rectangle.
    layer.cursor_x = layer.last_x = display.comment2_rect.left;
    layer.cursor_y = layer.last_y = display.comment2_rect.top;
    layer.page_full = false;
    for (const char* p = comment.c_str(); *p != 0;) {
        // Found before drawing, so that a two-byte character is stepped over whole and the test
        // below can look one character ahead.
        const char* next = platform::NextCharCp932(p);
        // True for a lone listed character and for the last of a run: of two in a row only the
        // second steps back. At the end of the text next is the terminator, which counts as not
        // listed.
        if (IsNoLineStart(p) && !IsNoLineStart(next)) {
            // It ends the line before instead of beginning a new one.
            layer.cursor_x = layer.last_x;
            layer.cursor_y = layer.last_y;
            layer.page_full = false;
        }
        PutChar(layer, fonts, p, display.font_slot, style, defaults);
        // Once the rectangle is full the rest of the comment is dropped.
        if (layer.page_full) break;
        p = next;
    }
    if (layer.page_full) {
        layer.cursor_x = layer.last_x;
        layer.cursor_y = layer.last_y;
        PutChar(layer, fonts, kEllipsis, display.font_slot, style, defaults);
    }
    layer.text_rect = kept_rect;
    layer.cursor_x = kept_x;
    layer.cursor_y = kept_y;
    layer.last_x = kept_last_x;
    layer.last_y = kept_last_y;
    layer.page_full = false;
}

// Parameters are the layer number, the slot, x and y. Returns 1 when the layer is built and 0 when
// the slot, its comments or the layer manager cannot be had. These tests all come before the old
// layer is deleted, so a failed call leaves that layer as it was.
int32_t BuildSlotLayer(EngineState& engine, const ParameterArea& params) {
    const SystemConfig& config = engine.config();
    SaveDataDisplay& display = SaveDisplay();
    const int32_t layer_number = params.Number(0);
    const int32_t n = params.Number(1);
    platform::LocalDateTime time;
    const bool has_time = SlotLocalTime(config, n, time);
    // SlotTime decides whether the slot exists. A local time that cannot be had is no failure: the
    // date just stays empty and is left out.
    if (!SlotTime(config, n, nullptr)) return 0;
    std::string date;
    if (has_time) {
        std::vector<int32_t> values;
        for (const int32_t code : display.date_items) {
            // A code of 0 ends the list, so items 3, 5, 0, 2 give two values and the 2 is never
            // reached.
            if (code == 0) break;
            values.push_back(DateItemValue(code, time));
        }
        date = FormatDateText(display.date_format.value_or(std::string()), values);
    }
    std::string comment;
    std::string second;
    if (!SlotComments(config, n, comment, second, kSlotTextBytes)) return 0;

    GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr) return 0;
    // A layer that already has this number is removed first, so none of its sprites remain in the
    // new picture.
    if (manager->FindLayer(layer_number) != nullptr) manager->DeleteLayer(layer_number);
    GraphicLayer* layer = manager->CreateLayer(layer_number);
    const TextEffectDefaults defaults = TextEffectDefaultsFrom(config);
    TextOutput* text = TextOutputOf(engine);

    // Each part is drawn only when its bit is set. A thumbnail that cannot be made is left out and
    // the layer is still built.
    if ((display.parts & kSaveDisplayThumbnail) != 0) {
        if (Sprite* sprite = ThumbnailSprite(config, n)) {
            if (layer->AddSprite(sprite)) {
                std::lock_guard<DrawLock> guard(TheDrawLock());
                layer->Invalidate();
                sprite->visible = true;
            }
        }
    }
    // Without a text output the layer holds at most the thumbnail, and the result is still 1.
    if (text != nullptr) {
        if ((display.parts & kSaveDisplayDate) != 0 && !date.empty())
            PutVisibleString(*layer, text->fonts(), date, display.date_x, display.date_y, defaults);
        if ((display.parts & kSaveDisplayComment1) != 0) {
            // Comment 1 is the second text without its first save_data_index_comment_start_length
            // bytes: with 4, "abcdef" shows "ef". A negative length counts as 0, and a text no
            // longer than the length shows nothing. The size test also keeps substr from throwing.
            const size_t from = static_cast<size_t>(std::max(config.save_data_index_comment_start_length, 0));
            const std::string comment1 = from < second.size() ? second.substr(from) : std::string();
            if (!comment1.empty())
                PutVisibleString(*layer, text->fonts(), comment1, display.comment1_x, display.comment1_y, defaults);
        }
        if ((display.parts & kSaveDisplayComment2) != 0 && !comment.empty()) {
            const Rect& r = display.comment2_rect;
            // A rectangle of zeros means that none was given, so the comment is drawn as one
            // string at its point. CommandSaveDataDisplaySetToComment2 stores such a rectangle
            // when it gets two or three parameters.
            if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
                PutVisibleString(*layer, text->fonts(), comment, display.comment2_x, display.comment2_y, defaults);
            } else {
                TypesetComment(*layer, text->fonts(), comment, defaults);
            }
        }
    }
    // Position and visibility come last, after every part has been added to the layer.
    layer->MoveTo(params.Number(2), params.Number(3));
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->SetVisible(true);
    }
    return 1;
}

void RemoveModeIcons(EngineState& engine) {
    for (int i = 0; i < kModeIconCount; ++i) engine.RemoveModeIcon(i);
}

}  // namespace

// The null argument asks only whether the slot has a time, which is the test for a used slot
// throughout these commands.
std::optional<ScriptValue> CommandSaveDataCheck(EngineState& engine, int32_t argc, ParameterArea& params) {
    return ScriptValue::MakeNumber(SlotTime(engine.config(), SlotParameter(argc, params), nullptr) ? 1 : 0);
}

// An unused slot is left alone, so deleting twice does no more than deleting once.
std::optional<ScriptValue> CommandSaveDataDelete(EngineState& engine, int32_t argc, ParameterArea& params) {
    const int32_t n = SlotParameter(argc, params);
    if (SlotTime(engine.config(), n, nullptr)) DeleteSlot(engine.config(), n);
    return std::nullopt;
}

// A missing comment is passed on as an empty string.
std::optional<ScriptValue> CommandSaveDataSave(EngineState& engine, int32_t argc, ParameterArea& params) {
    SavePlayerSlot(engine, SlotParameter(argc, params), argc >= 2 ? params.Text(1) : "", SaveRequester::kScript);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataLoad(EngineState& engine, int32_t argc, ParameterArea& params) {
    const int32_t n = SlotParameter(argc, params);
    // Tested before anything is changed, so a negative slot leaves the mode icons in place.
    if (n < 0) return std::nullopt;
    RemoveModeIcons(engine);
    // In Direct3D mode the next frame keeps the picture on the screen, which the
    // transition that shows the loaded picture starts from.
    WindowBase* window = GameWindowOf(engine);
    if (window != nullptr && engine.layer_manager != nullptr)
        WaitForDirect3DSnapshot(*engine.layer_manager, &engine.config());
    // Comes last: the icons must be gone and the picture kept before the load is requested.
    RequestSlotLoad(engine, n);
    return std::nullopt;
}

// Only the source slot is checked; the target number is passed on as given.
std::optional<ScriptValue> CommandSaveDataCopy(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    const int32_t a = params.Number(0);
    if (SlotTime(engine.config(), a, nullptr)) CopySlot(engine.config(), a, params.Number(1));
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataThumbnailChange(EngineState& engine, int32_t argc, ParameterArea& params) {
    // The count is tested first, so Text(1) is read only when that parameter exists.
    if (argc < 2 || params.Text(1)[0] == 0) return std::nullopt;
    if (const std::optional<std::string> name = SlotFileName(engine.config(), params.Number(0)))
        ChangeThumbnail(*name, params.Text(1));
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataCommentChange(EngineState& engine, int32_t argc, ParameterArea& params) {
    // An empty text is ignored, so this command cannot clear a comment.
    if (argc < 2 || params.Text(1)[0] == 0) return std::nullopt;
    ChangeSlotComment(engine.config(), params.Number(0), params.Text(1));
    return std::nullopt;
}

// Each parameter is optional from the right, and a missing one keeps its earlier value. With font
// 2 alone, effect and colour stay as they were.
std::optional<ScriptValue> CommandSaveDataDisplaySetToFont(EngineState&, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    if (argc >= 1) display.font_slot = params.Number(0);
    if (argc >= 2) display.effect = params.Number(1);
    if (argc >= 3) display.colour = params.Number(2);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataDisplaySetToGraphic(EngineState&, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    // The part is switched off first, so a call with fewer than two parameters hides the
    // thumbnail. Its stored position and size remain.
    display.parts &= ~kSaveDisplayThumbnail;
    if (argc >= 2) {
        display.parts |= kSaveDisplayThumbnail;
        display.thumbnail_x = params.Number(0);
        display.thumbnail_y = params.Number(1);
    }
    // The size changes only when both width and height are given; with two or three parameters the
    // earlier size is kept.
    if (argc >= 4) {
        display.thumbnail_width = params.Number(2);
        display.thumbnail_height = params.Number(3);
    }
    return std::nullopt;
}

// Parameters are x, y, the format and then the item codes. Fewer than two parameters switch the
// date off but keep the format and the codes.
std::optional<ScriptValue> CommandSaveDataDisplaySetToDate(EngineState&, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    display.parts &= ~kSaveDisplayDate;
    if (argc >= 2) {
        display.parts |= kSaveDisplayDate;
        display.date_x = params.Number(0);
        display.date_y = params.Number(1);
    }
    if (argc >= 3) display.date_format = std::string(params.Text(2));
    if (argc >= 4) {
        // Cleared first so that a shorter list does not keep the tail of the one before: 4, 5, 6
        // followed by a single 7 gives 7, 0, 0. Codes beyond kDateItemCount are dropped.
        display.date_items.fill(0);
        for (int32_t i = 3; i < argc && i - 3 < kDateItemCount; ++i)
            display.date_items[static_cast<size_t>(i - 3)] = params.Number(i);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataDisplaySetToComment1(EngineState&, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    // The bit is cleared first, so fewer than two parameters hide comment 1.
    display.parts &= ~kSaveDisplayComment1;
    if (argc >= 2) {
        display.parts |= kSaveDisplayComment1;
        display.comment1_x = params.Number(0);
        display.comment1_y = params.Number(1);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandSaveDataDisplaySetToComment2(EngineState&, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    display.parts &= ~kSaveDisplayComment2;
    if (argc >= 2) {
        display.parts |= kSaveDisplayComment2;
        display.comment2_x = params.Number(0);
        display.comment2_y = params.Number(1);
        // With four parameters the first two serve both as the point and as the start of the
        // rectangle. With fewer an empty rectangle is stored, so one from an earlier call does not
        // stay in force.
        display.comment2_rect = argc >= 4 ? Rect{params.Number(0), params.Number(1), params.Number(2), params.Number(3)}
                                          : Rect{};
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicCreateSaveData(EngineState& engine, int32_t argc, ParameterArea& params) {
    SaveDataDisplay& display = SaveDisplay();
    // The default is filled in once and never replaces a format the script has already set.
    if (display.first_call) {
        if (!display.date_format) display.date_format = std::string(kDefaultDateFormat);
        display.first_call = false;
    }
    SystemConfig& config = engine.config();
    const int32_t kept_effect = config.default_text_effect;
    // BuildSlotLayer derives its text defaults from the config, so the display effect is put there
    // for the length of the build. The earlier value is restored before the result is returned.
    config.default_text_effect = display.effect;
    // Any parameter count other than 4 builds nothing and returns 0.
    const int32_t built = argc == 4 ? BuildSlotLayer(engine, params) : 0;
    config.default_text_effect = kept_effect;
    return ScriptValue::MakeNumber(built);
}

// The host window does the writing; its reply, cut to 32 bits, becomes the value the script sees.
std::optional<ScriptValue> CommandSystemDataWrite(EngineState& engine, int32_t, ParameterArea&) {
    const intptr_t written = platform::SendToWindow(engine.config().host_window, kHostWriteSystemData, 0, 0);
    return ScriptValue::MakeNumber(static_cast<int32_t>(written));
}

std::optional<ScriptValue> CommandAlreadyDataWrite(EngineState& engine, int32_t, ParameterArea&) {
    const intptr_t written = platform::SendToWindow(engine.config().host_window, kHostWriteAlreadyData, 0, 0);
    return ScriptValue::MakeNumber(static_cast<int32_t>(written));
}

// Without a parameter the text is unset, while an empty parameter sets an empty string. The
// optional keeps the two cases apart.
std::optional<ScriptValue> CommandIndex(EngineState& engine, int32_t argc, ParameterArea& params) {
    engine.index_text.reset();
    if (argc >= 1) engine.index_text = std::string(params.Text(0));
    return std::nullopt;
}

}  // namespace mirt
