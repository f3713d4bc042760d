// History viewer benchmark, each figure beside what it is measured against, in one run:
// - a page step in one-page mode over pages of 200 characters (the old page released, the
//   new one laid out, the window redrawn), against typing the same page with StrOutNW and
//   one redraw;
// - opening list mode over 1000 recorded pages (views, the start index, the first
//   layout, the redraw), against laying the pages it shows out once and one redraw.
// The viewer runs for real: the engine thread runs EngineState::HistoryLoop and a player
// thread, standing in for the window thread, presses the keys and times each step from
// the key to the viewer waiting again. Best of several rounds; medians printed as well.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/text/font_table.h"
#include "graphics/window/window_base.h"
#include "platform/ui.h"
#include "script/commands/font_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/commands/text_commands.h"
#include "script/engine_state.h"
#include "script/history_viewer.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLeftKey = 37;
constexpr int kRightKey = 39;

// 200 characters: kana, kanji and a few ASCII letters (CP932), different per page.
std::string PageText(int page, int characters) {
    static const char* kPieces[] = {"\x82\xa0", "\x82\xa2", "\x8a\xbf", "\x8e\x9a", "\x82\xa9", "\x82\xf1",
                                    "\x81\x41", "\x93\xfa", "\x96\x7b", "A",        "b"};
    std::string text;
    for (int i = 0; i < characters; ++i) text += kPieces[(i + page) % 11];
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double Best(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

class Bench {
public:
    Bench() {
        mirt::platform::SetPrompts(&prompts_);
        engine_ = std::make_unique<mirt::EngineState>(config_);
        window_.SetConfig(&config_);
        window_.CreateSurfaces();
        engine_->layer_manager = window_.layer_manager();
        mirt::BindLayerCommandScreen(*engine_, mirt::LayerCommandScreen{&window_, nullptr});
        mirt::FontSlotDefinition font;
        font.face = "IPAGothic";
        font.height = 24;
        font.weight = 400;
        fonts_.DefineSlot(0, font);
        out_ = std::make_unique<mirt::TextOutput>(*engine_, fonts_);
        out_->sleep = [](uint32_t) {};
        mirt::GraphicLayer* backdrop = manager().CreateLayer(0);
        backdrop->surface.Create(640, 480, 32);
        backdrop->surface.Fill(0x203040);
        backdrop->SetVisible(true);
        text_ = manager().CreateLayer(10);
        text_->text_rect = mirt::Rect{20, 20, 620, 460};
        text_->HomeTextCursor();
        text_->SetVisible(true);
        mirt::SelectTextLayer(*engine_, 10);
        config_.default_text_window_group[0] = 10;
        config_.default_text_window_group_count = 1;
        engine_->PushFrame();
    }
    ~Bench() {
        out_.reset();
        mirt::BindLayerCommandScreen(*engine_, mirt::LayerCommandScreen{});
        engine_->layer_manager = nullptr;
    }

    mirt::GraphicLayerManager& manager() { return *window_.layer_manager(); }

    void Record(int pages, int characters) {
        for (int p = 0; p < pages; ++p) {
            const std::string text = PageText(p, characters);
            for (const char* c = text.c_str(); *c != 0;) c += mirt::OutputChar(*out_, text_, c);
            mirt::FeedTextPage(*out_, {}, true);
        }
    }

    // The baseline of a page step: StrOutNW types the page (drawing held), one redraw.
    double TypeWithStrOutNW(const std::string& text) {
        mirt::ParameterArea params;
        params.SetText(0, 0, text.c_str());
        const auto start = Clock::now();
        text_->ClearText();
        engine_->top_frame->text_progress.fill(0);
        while (engine_->top_frame->text_progress[0] < text.size())
            mirt::CommandStrOutNW(*engine_, 1, params);
        window_.RedrawLocked();
        return Ms(start, Clock::now());
    }

    // The baseline of the opening: the shown pages laid out once each, one redraw.
    double LayOutShownPagesOnce(int first, int count, mirt::HistoryLayoutContext& context) {
        std::vector<mirt::HistoryEntryView> views(static_cast<size_t>(count));
        const auto start = Clock::now();
        int32_t offset = 0;
        for (int i = 0; i < count; ++i) {
            views[static_cast<size_t>(i)].entry = &out_->history.slot(first + i);
            mirt::LayoutHistoryPage(views[static_cast<size_t>(i)], offset, context, 10000 + i, true);
            offset += views[static_cast<size_t>(i)].height();
        }
        manager().AddDirtyRect(0, 0, 640, 480);
        window_.RedrawLocked();
        const double ms = Ms(start, Clock::now());
        for (auto& v : views) mirt::ReleaseHistoryView(v, nullptr);
        return ms;
    }

    bool HookInstalled() const {
        for (int i = 0; i < mirt::kHookSlots; ++i)
            if (window_.hook_slot(i) != nullptr) return true;
        return false;
    }
    void Key(int code) {
        window_.HandleMessage(mirt::platform::kNoWindow, mirt::platform::kMsgKeyDown, static_cast<uintptr_t>(code), 1);
    }
    void Close() {
        const intptr_t point = 630 | (470 << 16);
        window_.HandleMessage(mirt::platform::kNoWindow, mirt::platform::kMsgMouseMove, 0, point);
        window_.HandleMessage(mirt::platform::kNoWindow, mirt::platform::kMsgLeftDown, 1, point);
    }
    // Spins until the viewer's wait is installed again after it went.
    void AwaitNextWait() {
        while (HookInstalled()) std::this_thread::yield();
        while (!HookInstalled()) std::this_thread::yield();
    }

    // Runs the viewer on this thread while `player` plays it on another.
    void RunViewer(const std::function<void()>& player) {
        std::thread t(player);
        engine_->HistoryLoop();
        t.join();
    }

    mirt::platform::ScriptedPrompts prompts_;
    mirt::SystemConfig config_;
    std::unique_ptr<mirt::EngineState> engine_;
    mirt::WindowBase window_;
    mirt::FontTable fonts_;
    std::unique_ptr<mirt::TextOutput> out_;
    mirt::GraphicLayer* text_ = nullptr;
};

void PageStep() {
    Bench bench;
    bench.Record(8, 200);
    std::vector<double> typed;
    for (int i = 0; i < 30; ++i) typed.push_back(bench.TypeWithStrOutNW(PageText(i % 8, 200)));
    bench.text_->ClearText();
    std::vector<double> steps;
    bench.RunViewer([&] {
        while (!bench.HookInstalled()) std::this_thread::yield();
        for (int i = 0; i < 60; ++i) {
            const auto start = Clock::now();
            bench.Key(i % 14 < 7 ? kLeftKey : kRightKey);
            bench.AwaitNextWait();
            steps.push_back(Ms(start, Clock::now()));
        }
        bench.Close();
    });
    std::printf("page step, one-page mode, 200 characters: best %.3f ms (median %.3f)\n", Best(steps),
                Median(steps));
    std::printf("typing it with StrOutNW and one redraw:   best %.3f ms (median %.3f)\n", Best(typed),
                Median(typed));
    std::printf("  ratio %.2f (best), %.2f (median); goal <= 1.2\n", Best(steps) / Best(typed),
                Median(steps) / Median(typed));
}

void OpenList() {
    Bench bench;
    bench.Record(1000, 40);
    mirt::GraphicLayer* list = bench.manager().CreateLayer(20);
    list->text_rect = mirt::Rect{20, 20, 620, 460};
    bench.engine_->history_window_set = 1;
    bench.engine_->history_window_layer = 20;

    // How many pages the list shows: as many of the newest as fit.
    mirt::HistoryLayoutContext context;
    context.manager = &bench.manager();
    context.fonts = &bench.fonts_;
    context.config = &bench.config_;
    context.list_mode = true;
    context.viewing_layer = list;
    int shown = 0;
    {
        int32_t height = 0;
        for (int i = 999; i >= 0; --i) {
            mirt::HistoryEntryView v;
            v.entry = &bench.out_->history.slot((bench.out_->history.tail() + i) % mirt::kHistoryRingSize);
            mirt::LayoutHistoryPage(v, 0, context, 10000, false);
            height += v.height();
            mirt::ReleaseHistoryView(v, nullptr);
            if (height > 440) break;
            ++shown;
        }
    }
    const int first = (bench.out_->history.head() - shown + mirt::kHistoryRingSize) % mirt::kHistoryRingSize;
    std::vector<double> once;
    for (int i = 0; i < 20; ++i) once.push_back(bench.LayOutShownPagesOnce(first, shown, context));

    std::vector<double> openings;
    for (int round = 0; round < 20; ++round) {
        Clock::time_point start;
        double ms = 0.0;
        start = Clock::now();
        bench.RunViewer([&] {
            while (!bench.HookInstalled()) std::this_thread::yield();
            ms = Ms(start, Clock::now());
            bench.Close();
        });
        openings.push_back(ms);
    }
    std::printf("opening list mode over 1000 pages (%d shown): best %.3f ms (median %.3f)\n", shown,
                Best(openings), Median(openings));
    std::printf("laying the %d shown pages out once, one redraw: best %.3f ms (median %.3f)\n", shown, Best(once),
                Median(once));
    std::printf("  ratio %.2f (best), %.2f (median); goal <= 1.5\n", Best(openings) / Best(once),
                Median(openings) / Median(once));
}

}  // namespace

int main() {
    PageStep();
    OpenList();
    return 0;
}
