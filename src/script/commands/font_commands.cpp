/*
 * Implements the script commands that choose the layer receiving text, set its rectangle, colours
 * and font slot, define fonts and read shown text back. A handler gets its parameter count and
 * parameter area, and a count that fits no form usually ends it with no change. The engine keeps
 * the current text layer both as a number and as a pointer; SelectTextLayer updates the two, and
 * the one-parameter colour commands go by the number. The default commands write to the system
 * configuration instead of a layer. Only CommandRubyFontSet and CommandStrIn hand a value back to
 * the script.
 */
#include "script/commands/font_commands.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "graphics/text/font_set_images.h"
#include "graphics/text/font_table.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/text_placement.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

constexpr uint32_t kLargestColour = 0xFFFFFF;

// Null covers both a missing layer manager and a missing layer, so callers need one test, and a
// command naming an absent layer changes no layer.
GraphicLayer* FindLayer(const EngineState& engine, int32_t number) {
    return engine.layer_manager != nullptr ? engine.layer_manager->FindLayer(number) : nullptr;
}

// A colour parameter of TextColor and its siblings: anything above 0xFFFFFF, read as an
// unsigned number (so every negative one too), means no colour.
int32_t LayerColour(int32_t value) {
    // The cast folds two range checks into one: -5 becomes 0xFFFFFFFB, which is above the limit
    // and gives -1, as does 0x1000000, while 0xFFFFFF passes unchanged.
    return static_cast<uint32_t>(value) > kLargestColour ? -1 : value;
}

// The layer a colour command names: the current text layer number with one parameter,
// parameter 1 with two; other counts name none.
GraphicLayer* ColourTarget(EngineState& engine, int32_t argc, const ParameterArea& params, int32_t& colour) {
    // Goes by the current number, not the current layer pointer: after selecting a number that has
    // no layer, this finds nothing even though the pointer may still refer to the earlier layer.
    if (argc == 1) {
        colour = LayerColour(params.Number(0));
        return FindLayer(engine, engine.current_text_layer_number);
    }
    // The layer number comes first here, so the colour moves from parameter 0 to parameter 1.
    if (argc == 2) {
        colour = LayerColour(params.Number(1));
        return FindLayer(engine, params.Number(0));
    }
    // `colour` is left untouched on this path, which is why the callers initialise it to -1.
    return nullptr;
}

// The sign is tested before the cast, so the unsigned comparison sees only non-negative values.
// The result is -1 or a colour in 0..0xFFFFFF.
int32_t DefaultColour(int32_t value) {
    return value >= 0 && static_cast<uint32_t>(value) <= kLargestColour ? value : -1;
}

}  // namespace

bool SelectTextLayer(EngineState& engine, int32_t n) {
    // Stored before the lookup and whatever its outcome, so a layer created later under this
    // number is found by ColourTarget without another selection.
    engine.current_text_layer_number = n;
    GraphicLayer* layer = FindLayer(engine, n);
    if (layer != nullptr) engine.current_text_layer = layer;
    return layer != nullptr;
}

void AppendToTextWindowGroup(SystemConfig& config, int32_t layer) {
    // A negative count is treated as zero, which keeps the index below from becoming a huge
    // size_t. With 15 entries the new one goes to index 15 and the count becomes 16; the next call
    // returns early.
    const int32_t count = std::max(config.default_text_window_group_count, 0);
    if (count >= kTextWindowGroupMax) return;
    config.default_text_window_group[static_cast<size_t>(count)] = layer;
    config.default_text_window_group_count = count + 1;
}

std::optional<ScriptValue> CommandTextWindowSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    // One to four parameters select the layer, five also set its rectangle; more is no
    // form of the command.
    if (argc < 1 || argc > 5) return std::nullopt;
    const int32_t n = params.Number(0);
    // The result is not needed: the number is selected even when no such layer exists, and the
    // rectangle step does its own lookup.
    SelectTextLayer(engine, n);
    if (argc >= 5) {
        if (GraphicLayer* layer = FindLayer(engine, n)) {
            layer->text_rect = Rect{params.Number(1), params.Number(2), params.Number(3), params.Number(4)};
            // Called after the rectangle is assigned, so the cursor is homed with the new
            // rectangle already in place.
            layer->HomeTextCursor();
        }
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandDefaultTextWindowGroup(EngineState& engine, int32_t argc, ParameterArea& params) {
    SystemConfig& config = engine.config();
    // Resetting the count first makes the command replace the group rather than extend it; without
    // parameters the group ends up empty. Parameters that are not numbers are skipped without
    // leaving a gap, so 10, a text and 12 give a group of two: 10, 12.
    config.default_text_window_group_count = 0;
    for (int32_t i = 0; i < argc; ++i)
        if (params.IsNumber(i)) AppendToTextWindowGroup(config, params.Number(i));
    return std::nullopt;
}

std::optional<ScriptValue> CommandFontSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    // Layer and slot are both required; further parameters are ignored.
    if (argc < 2) return std::nullopt;
    // A slot outside 0..9 is kept as given; the font table reads it as slot 0.
    if (GraphicLayer* layer = FindLayer(engine, params.Number(0))) layer->font_slot = params.Number(1);
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    int32_t colour = -1;
    // The text colour field takes an unsigned value, so "no colour" is stored as 0xFFFFFFFF here,
    // while the shadow and border commands pass the signed -1 on.
    if (GraphicLayer* layer = ColourTarget(engine, argc, params, colour))
        layer->text_color = static_cast<uint32_t>(colour);
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextShadowColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    int32_t colour = -1;
    if (GraphicLayer* layer = ColourTarget(engine, argc, params, colour)) layer->shadow_color = colour;
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextBorderColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    int32_t colour = -1;
    if (GraphicLayer* layer = ColourTarget(engine, argc, params, colour)) layer->border_color = colour;
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextAlreadyColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    // Calling the command without parameters sets -1. A given number is stored as it is, without
    // the range check the other colour commands apply.
    engine.config().text_already_colour = argc >= 1 ? params.Number(0) : -1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandDefaultFontEffect(EngineState& engine, int32_t argc, ParameterArea& params) {
    // The stored number is one higher than the script's: 0 is kept as 1, and -1 as 0. The addition
    // is unsigned because adding 1 to the largest int32_t would be signed overflow.
    if (argc < 1) return std::nullopt;
    // Scripts number the effects from 0.
    engine.config().default_text_effect = static_cast<int32_t>(static_cast<uint32_t>(params.Number(0)) + 1u);
    return std::nullopt;
}

std::optional<ScriptValue> CommandDefaultTextShadowColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    // Changes only the configured default; no layer is touched here.
    engine.config().default_shadow_colour = DefaultColour(params.Number(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandDefaultTextBorderColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    engine.config().default_border_colour = DefaultColour(params.Number(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandDefaultFontSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr || argc < 4 || argc > 7) return std::nullopt;
    FontSlotDefinition definition;
    definition.face = params.Text(1);
    definition.height = params.Number(2);
    // The count decides the layout after slot, face and height. Four parameters add the weight;
    // five add width, weight; six add weight, advance, line height; seven add width, weight,
    // advance, line height. `next` walks over the optional width: with six, the weight is
    // parameter 3 and the line height 5; with seven, they are 4 and 6.
    const bool has_width = argc == 5 || argc == 7;
    int32_t next = 3;
    definition.width = has_width ? params.Number(next++) : 0;
    definition.weight = params.Number(next++);
    if (argc >= 6) {
        definition.has_metrics = true;
        definition.advance = params.Number(next++);
        definition.line_height = params.Number(next++);
    }
    // A slot outside 0..9 is ignored.
    out->fonts().DefineSlot(params.Number(0), definition);
    return std::nullopt;
}

std::optional<ScriptValue> CommandRubyFontSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr) return ScriptValue::MakeNumber(0);
    // Without parameters the command is a pure query; with one, it returns the slot just set.
    if (argc >= 1) out->ruby_font_slot = params.Number(0);
    return ScriptValue::MakeNumber(out->ruby_font_slot);
}

std::optional<ScriptValue> CommandGraphicFontSet(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    // Held for the whole load, so code that draws under the same lock cannot run while the image
    // is being replaced.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    LoadGraphicFontImage(params.Text(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandOriginalFontSet(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    LoadOriginalFontImage(params.Text(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicFont(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    GraphicLayer* layer = CurrentTextLayer(engine);
    // The text output supplies the font table and the layer receives the character, so both must
    // exist before either is dereferenced.
    if (argc < 1 || out == nullptr || layer == nullptr) return std::nullopt;
    PutGraphicFontChar(*layer, out->fonts(), params.Number(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandOriginalFont(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    GraphicLayer* layer = CurrentTextLayer(engine);
    if (argc < 1 || out == nullptr || layer == nullptr) return std::nullopt;
    PutOriginalFontCharDefault(*layer, out->fonts(), params.Number(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandStrIn(EngineState& engine, int32_t argc, ParameterArea& params) {
    // No parameter gives an empty value, whereas a layer that does not exist gives a text value
    // with nothing in it.
    if (argc < 1) return ScriptValue::MakeEmpty();
    std::string text;
    if (GraphicLayer* layer = FindLayer(engine, params.Number(0))) {
        // The lock spans the whole walk, so threads that take it cannot change the sprite list
        // between reading the count and reading the entries.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (int32_t i = 0; i < layer->sprite_count; ++i) {
            const Sprite* s = layer->sprites[static_cast<size_t>(i)];
            if (s == nullptr) continue;
            if (s->kind == kSpriteText) {
                // A sprite without a string carries its character in a small byte array: two
                // non-zero bytes append both, a zero second byte appends one, and a zero first
                // byte appends nothing.
                if (s->text != nullptr)
                    text += *s->text;
                else
                    text.append(s->character, s->character[0] != 0 && s->character[1] != 0 ? 2 : s->character[0] != 0);
            } else if (s->kind == kSpriteOriginalFont) {
                // Bitmap font characters have no text, so they read back as a tag with the
                // sprite's slot number: 5 gives "@o(5)" here and "@g(5)" for the graphic font.
                // Sprites of other kinds add nothing.
                text += FormatText("@o(%d)", s->font_slot);
            } else if (s->kind == kSpriteGraphicFont) {
                text += FormatText("@g(%d)", s->font_slot);
            }
        }
    }
    return ScriptValue::MakeText(text);
}

}  // namespace mirt
