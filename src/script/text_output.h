#pragma once
// Text output: the one-character typesetter of the text windows with its inline markup
// ("@r(n,ruby)" ruby over the previous n characters, "@m(n)" keeps the next n characters
// on one line), hanging punctuation after an automatic wrap, the page-full wait, and the
// recording of a finished page into the history.
//
// TextOutput holds what the typesetter needs beside the engine state: the font slots, the
// history ring (over the engine state's head and tail), the ruby font slot and the two
// flags a text statement keeps from its first run to its last. It binds itself to its
// engine while it lives; the commands find it with TextOutputOf. An engine without one
// types nothing: its texts count as finished at once.
#include <cstdint>
#include <functional>
#include <span>

#include "script/history_ring.h"

namespace mirt {

class EngineState;
class FontTable;
class GraphicLayer;
class Sprite;
struct Rect;
struct SystemConfig;

class TextOutput {
public:
    TextOutput(EngineState& engine, FontTable& fonts);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    EngineState& engine() const { return engine_; }
    FontTable& fonts() const { return fonts_; }

    HistoryRing history;
    int32_t ruby_font_slot = 0;  // RubyFontSet
    bool draw_held = false;      // this statement holds the drawing until it is typed
    bool already_colour = false; // this statement is typed in the already-read colour
    // The pause between characters (milliseconds); a plain sleep unless replaced.
    std::function<void(uint32_t)> sleep;

private:
    EngineState& engine_;
    FontTable& fonts_;
};

// The text output bound to an engine, or null.
TextOutput* TextOutputOf(const EngineState& engine);

// The engine's current text layer when it is still a layer of the engine's layer manager
// (the engine keeps the pointer of the last layer TextWindowSet found), else null.
GraphicLayer* CurrentTextLayer(const EngineState& engine);

// Types one character or one markup item of `text` on the layer; returns the bytes of
// the text consumed (0 for a null or empty text). Without a layer the whole text counts
// as consumed and nothing is drawn. Always consumes at least one byte of a non-empty
// text: "@r" or "@m" without "(" is typed as the plain character "@".
int32_t OutputChar(TextOutput& out, GraphicLayer* layer, const char* text);
// The two markups at the start of `text`; 0 when it does not begin with "@r(" / "@m(".
int32_t ParseRubyMarkup(TextOutput& out, GraphicLayer& layer, const char* text);
int32_t ParseNoBreakMarkup(TextOutput& out, GraphicLayer& layer, const char* text);

// Records the text of the listed layers that exist and are not recorded yet as one page
// of the history, with the pending voice names; true (also when nothing was recorded).
bool RecordHistory(TextOutput& out, std::span<const int32_t> layers);

// Empties the history: every page freed, head and tail 0, no pending voice names.
void ClearHistory(EngineState& engine);

// The page feed: records the text window group into the history, then clears the text of
// every layer (`every_layer`) or of the listed layers that exist, and redraws the game
// window unless text is being skipped.
void FeedTextPage(TextOutput& out, std::span<const int32_t> layers, bool every_layer);

// Where the history viewer puts a page's voice icon: HistorySoundIconPositionSet plus the
// offset HistorySoundIconPositionType chooses within the page's rectangle.
void HistorySoundIconPosition(const SystemConfig& config, Sprite& icon, const Rect& rect,
                              int32_t first_line_end, int32_t text_end);

}  // namespace mirt
