#include "script/text_output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/text/font_table.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/text_placement.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/text.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "shell/saturate.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Markup texts and no-break groups are cut to this many bytes.
constexpr size_t kMarkupTextMax = 255;

// Characters that may not begin a line after an automatic wrap (code page 932).
constexpr const char* kNoLineStartChars[] = {
    "\x81\x41",  // 、
    "\x81\x42",  // 。
    "\x81\x76",  // 」
    "\x81\x78",  // 』
    "\x81\x6e",  // ］
    "\x81\x7a",  // 】
    "\x81\x6a",  // ）
    "\x81\x49",  // ！
    "\x81\x48",  // ？
    "\x81\x40",  // ideographic space
    "\x82\xc1",  // っ
    "\x83\x62",  // ッ
    "\x83\x40",  // ァ
    "\x83\x42",  // ィ
    "\x83\x44",  // ゥ
    "\x83\x46",  // ェ
    "\x83\x48",  // ォ
};
constexpr char kIdeographicSpace[] = "\x81\x40";

// True when the two bytes at p (stopping at a zero) are one of the characters that may
// not begin a line.
bool IsNoLineStart(const char* p) {
    if (p[0] == 0 || p[1] == 0) return false;
    for (const char* c : kNoLineStartChars)
        if (p[0] == c[0] && p[1] == c[1]) return true;
    return false;
}

// Bytes of the ideographic spaces at p.
size_t SpacesAt(const char* p) {
    size_t n = 0;
    while (p[n] == kIdeographicSpace[0] && p[n + 1] == kIdeographicSpace[1]) n += 2;
    return n;
}

size_t CharLength(const char* p) { return static_cast<size_t>(platform::NextCharCp932(p) - p); }

// Bytes of a markup item: up to and including the first ")", or up to a line break or
// the end of the text.
size_t MarkupExtent(const char* text) {
    const char* p = text;
    while (*p != 0 && *p != '\r' && *p != '\n') {
        if (*p == ')') return static_cast<size_t>(p - text) + 1;
        p = platform::NextCharCp932(p);
    }
    return static_cast<size_t>(p - text);
}

// The markup text: the bytes after the three-byte prefix up to the extent, cut to the
// limit on a character boundary.
std::string MarkupText(const char* text, size_t extent) {
    std::string body;
    const char* p = text + 3;
    const char* end = text + extent;
    while (p < end) {
        const size_t step = CharLength(p);
        if (step == 0 || body.size() + step > kMarkupTextMax) break;
        body.append(p, step);
        p += step;
    }
    return body;
}

void DropFinalParenthesis(std::string& s) {
    if (!s.empty() && s.back() == ')') s.pop_back();
}

TextEffectDefaults EffectDefaults(const TextOutput& out) { return TextEffectDefaultsFrom(out.engine().config()); }

bool LayerExists(const GraphicLayerManager* manager, const GraphicLayer* layer);

// The wait when a text window is full: show the page, let the player read it, then feed
// the page and go on at the top of the text rectangle. False when the layer is gone
// afterwards (a script the player started from the wait deleted it).
bool PageFullWait(TextOutput& out, GraphicLayer& layer) {
    EngineState& engine = out.engine();
    WindowBase* window = LayerCommandScreenOf(engine).window;
    if (window != nullptr) window->RedrawLocked();
    bool resumed_effect = false;
    if (window != nullptr && window->effect_running.load() != 0) {
        window->effect_running.store(0);
        resumed_effect = true;
    }
    WaitForFrame(engine);
    // The voices of a text that runs over a page belong to both pages.
    std::optional<std::string> voices = engine.pending_voice_names;
    engine.KeyWaitLoop();
    const int32_t window_number = engine.current_text_layer_number;
    FeedTextPage(out, std::span<const int32_t>(&window_number, 1), false);
    const bool layer_left = LayerExists(engine.layer_manager, &layer);
    if (layer_left) {
        layer.HomeTextCursor();
        layer.page_full = false;
    }
    engine.pending_voice_names = std::move(voices);
    if (window != nullptr) window->RedrawLocked();
    if (resumed_effect) window->effect_running.store(1);
    return layer_left;
}

bool LayerExists(const GraphicLayerManager* manager, const GraphicLayer* layer) {
    if (manager == nullptr || layer == nullptr) return false;
    for (const GraphicLayer* l = manager->first(); l != nullptr; l = l->next)
        if (l == layer) return true;
    return false;
}

// "@o(n)" and "@g(n)", the form StrIn gives characters of the original font and the
// graphic font in: typed as those characters again.
int32_t ParseFontImageMarkup(TextOutput& out, GraphicLayer& layer, const char* text) {
    const size_t extent = MarkupExtent(text);
    std::string body = MarkupText(text, extent);
    DropFinalParenthesis(body);
    const int32_t n = platform::Strtol(body.c_str(), static_cast<const char**>(nullptr), 0);
    if (text[1] == 'o') {
        PutOriginalFontCharDefault(layer, out.fonts(), n);
    } else {
        PutGraphicFontChar(layer, out.fonts(), n);
    }
    return static_cast<int32_t>(extent);
}

}  // namespace

TextOutput::TextOutput(EngineState& engine, FontTable& fonts)
    : history(engine.history_head, engine.history_tail),
      sleep([](uint32_t ms) { platform::SleepMs(ms); }),
      engine_(engine),
      fonts_(fonts) {
    engine.text_output = this;
}

TextOutput::~TextOutput() {
    if (engine_.text_output == this) engine_.text_output = nullptr;
}

TextOutput* TextOutputOf(const EngineState& engine) { return engine.text_output; }

GraphicLayer* CurrentTextLayer(const EngineState& engine) {
    return LayerExists(engine.layer_manager, engine.current_text_layer) ? engine.current_text_layer : nullptr;
}

int32_t OutputChar(TextOutput& out, GraphicLayer* layer, const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    if (layer == nullptr) return static_cast<int32_t>(std::strlen(text));

    // After an automatic wrap a character that may not begin a line hangs at the end of
    // the previous one, unless another such character follows it. The look-ahead passes
    // over ideographic spaces (themselves characters that may not begin a line): spaces
    // after a hanging character are dropped with it, so "、" and two ideographic spaces
    // hang the comma and drop both spaces instead of starting the line with them.
    bool hangs = false;
    if (layer->cursor_x != layer->last_x && IsNoLineStart(text) && !IsNoLineStart(text + 2 + SpacesAt(text + 2))) {
        layer->cursor_x = layer->last_x;
        layer->cursor_y = layer->last_y;
        layer->page_full = false;
        hangs = true;
    }

    if (layer->page_full && !PageFullWait(out, *layer)) return static_cast<int32_t>(std::strlen(text));

    int32_t used = 0;
    if (text[0] == '@' && text[1] == 'r') {
        used = ParseRubyMarkup(out, *layer, text);
    } else if (text[0] == '@' && text[1] == 'm') {
        used = ParseNoBreakMarkup(out, *layer, text);
    } else if (text[0] == '@' && (text[1] == 'o' || text[1] == 'g') && text[2] == '(') {
        used = ParseFontImageMarkup(out, *layer, text);
    }
    if (used == 0) {
        PutText(*layer, out.fonts(), text, EffectDefaults(out));
        used = static_cast<int32_t>(CharLength(text));
    }

    if (hangs) {
        // Ideographic spaces after a hanging character would begin the next line.
        used += static_cast<int32_t>(SpacesAt(text + used));
    }
    return used;
}

int32_t ParseRubyMarkup(TextOutput& out, GraphicLayer& layer, const char* text) {
    if (std::strncmp(text, "@r(", 3) != 0) return 0;
    const size_t extent = MarkupExtent(text);
    std::string body = MarkupText(text, extent);
    const size_t start = body.find_first_not_of(" \t");
    body.erase(0, start == std::string::npos ? body.size() : start);
    const char* comma = platform::FindCharCp932(body.c_str(), ',');
    // Without a comma there is no ruby text: the markup is consumed and nothing drawn.
    if (comma == nullptr) return static_cast<int32_t>(extent);
    const std::string count_text(body.c_str(), static_cast<size_t>(comma - body.c_str()));
    const int32_t n = platform::Strtol(count_text.c_str(), static_cast<const char**>(nullptr), 0);
    std::string ruby(comma + 1);
    DropFinalParenthesis(ruby);

    FontTable& fonts = out.fonts();
    TextSize ruby_size;
    if (!fonts.MeasureText(out.ruby_font_slot, ruby, ruby_size)) return static_cast<int32_t>(extent);
    const FontSlotMetrics metrics = fonts.Metrics(layer.font_slot);
    const int32_t cw = metrics.advance > 0 ? metrics.advance : metrics.line_height;

    const int32_t saved_x = layer.cursor_x, saved_y = layer.cursor_y;
    const int32_t saved_last_x = layer.last_x, saved_last_y = layer.last_y;
    // The page-full state is restored with the cursor: the ruby sits above characters
    // already placed, so a wrap while typing it is no new line of the page and must not
    // make the next character wait for a page feed.
    const bool saved_page_full = layer.page_full;
    layer.cursor_x = SaturateToInt32(int64_t{saved_x} - ruby_size.width / 2 - (int64_t{cw} * n) / 2);
    layer.cursor_y = SaturateToInt32(int64_t{saved_y} - ruby_size.height);
    const TextEffectDefaults defaults = EffectDefaults(out);
    for (const char* p = ruby.c_str(); *p != 0; p = platform::NextCharCp932(p))
        PutTextWithFont(layer, fonts, p, out.ruby_font_slot, defaults);
    layer.cursor_x = saved_x;
    layer.cursor_y = saved_y;
    layer.last_x = saved_last_x;
    layer.last_y = saved_last_y;
    layer.page_full = saved_page_full;
    return static_cast<int32_t>(extent);
}

int32_t ParseNoBreakMarkup(TextOutput& out, GraphicLayer& layer, const char* text) {
    if (std::strncmp(text, "@m(", 3) != 0) return 0;
    const size_t extent = MarkupExtent(text);
    std::string body = MarkupText(text, extent);
    DropFinalParenthesis(body);
    const int32_t n = body.empty() ? 0 : platform::Strtol(body.c_str(), static_cast<const char**>(nullptr), 0);

    std::string group;
    const char* p = text + extent;
    for (int32_t i = 0; i < n && *p != 0; ++i) {
        const size_t step = CharLength(p);
        if (group.size() + step > kMarkupTextMax) break;
        group.append(p, step);
        p += step;
    }
    // A layer without a text rectangle never wraps, so there is nothing to keep together.
    if (group.empty() || layer.text_rect_empty()) return static_cast<int32_t>(extent);
    TextSize size;
    if (out.fonts().MeasureText(layer.font_slot, group, size) &&
        int64_t{layer.cursor_x} + size.width >= layer.text_rect.right) {
        layer.NewLine(out.fonts().Metrics(layer.font_slot).line_height);
    }
    return static_cast<int32_t>(extent);
}

bool RecordHistory(TextOutput& out, std::span<const int32_t> layers) {
    EngineState& engine = out.engine();
    GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr) return true;
    std::vector<HistoryCharRecord> records;
    std::vector<GraphicLayer*> taken;
    bool any_piece = false;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (const int32_t number : layers) {
            GraphicLayer* layer = manager->FindLayer(number);
            if (layer == nullptr || layer->history_recorded) continue;
            // A group may name a layer twice; its text belongs on the page once.
            if (std::find(taken.begin(), taken.end(), layer) != taken.end()) continue;
            taken.push_back(layer);
            for (int32_t i = 0; i < layer->sprite_count; ++i) {
                const Sprite* s = layer->sprites[static_cast<size_t>(i)];
                if (s == nullptr || !s->is_text_kind()) continue;
                any_piece = true;
                const bool character_piece = s->kind == kSpriteText && s->character[0] != 0;
                const bool font_image_piece = s->kind == kSpriteOriginalFont || s->kind == kSpriteGraphicFont;
                if (s->kind != kSpriteLineMarker && !(s->visible && (character_piece || font_image_piece))) continue;
                HistoryCharRecord r;
                r.layer = layer->number;
                r.kind = s->kind;
                r.x = s->x - layer->text_rect.left;
                r.y = s->y - layer->text_rect.top;
                if (s->kind == kSpriteText) {
                    r.character[0] = s->character[0];
                    r.character[1] = s->character[1];
                }
                if (s->kind != kSpriteLineMarker) r.font_slot = s->font_slot;
                if (s->kind == kSpriteText || s->kind == kSpriteOriginalFont)
                    r.colour = static_cast<int32_t>(s->color);
                records.push_back(r);
            }
        }
        if (!any_piece) return true;
        // Marked only once the page is sure to be recorded.
        for (GraphicLayer* layer : taken) layer->history_recorded = true;
    }
    std::optional<std::string> voices = std::move(engine.pending_voice_names);
    engine.pending_voice_names.reset();
    out.history.Push(std::move(records), std::move(voices));
    return true;
}

void ClearHistory(EngineState& engine) {
    if (TextOutput* out = TextOutputOf(engine)) {
        out->history.Clear();
    } else {
        engine.history_head = 0;
        engine.history_tail = 0;
    }
    engine.pending_voice_names.reset();
}

void FeedTextPage(TextOutput& out, std::span<const int32_t> layers, bool every_layer) {
    EngineState& engine = out.engine();
    const SystemConfig& config = engine.config();
    const int32_t group_count = std::clamp<int32_t>(config.default_text_window_group_count, 0, kTextWindowGroupMax);
    RecordHistory(out, std::span<const int32_t>(config.default_text_window_group.data(),
                                                static_cast<size_t>(group_count)));
    if (GraphicLayerManager* manager = engine.layer_manager) {
        if (every_layer) {
            for (GraphicLayer* l = manager->first(); l != nullptr; l = l->next) l->ClearText();
        } else {
            for (const int32_t number : layers)
                if (GraphicLayer* l = manager->FindLayer(number)) l->ClearText();
        }
    }
    // Skipped text is shown once its statement is done, so the feed leaves the screen be.
    if (!engine.IsSkipping()) {
        if (WindowBase* window = LayerCommandScreenOf(engine).window) window->RedrawLocked();
    }
}

void HistorySoundIconPosition(const SystemConfig& config, Sprite& icon, const Rect& rect,
                              int32_t first_line_end, int32_t text_end) {
    // Wide arithmetic: the rectangle comes from records a save file may hold.
    const int64_t margin = config.history_rows_margin;
    const int64_t middle = (int64_t{rect.bottom} - margin - rect.top) / 2 - icon.height / 2;
    const int64_t low = int64_t{rect.bottom} - icon.height - margin;
    int64_t dx = 0, dy = 0;
    switch (config.history_sound_icon_position_type) {
        case 1: dy = middle; break;
        case 2: dy = low; break;
        case 3: dx = rect.right; break;
        case 4: dx = rect.right; dy = middle; break;
        case 5: dx = rect.right; dy = low; break;
        case 6: dx = first_line_end; break;
        case 7: dx = text_end; dy = low; break;
        case 8: dx = -icon.width; break;
        case 9: dx = -icon.width; dy = middle; break;
        case 10: dx = -icon.width; dy = low; break;
        default: break;
    }
    icon.x = SaturateToInt32(config.history_sound_icon_position_x + dx);
    icon.y = SaturateToInt32(config.history_sound_icon_position_y + dy);
}

}  // namespace mirt
