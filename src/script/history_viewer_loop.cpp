// EngineState::HistoryLoop: opening the viewer (the text windows' sprites taken aside),
// the main loop over the pages, and closing (everything given back as it was).
#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "script/engine_state.h"
#include "script/history_ring.h"
#include "script/history_viewer.h"
#include "script/skip_modes.h"
#include "script/system_area.h"
#include "script/text_output.h"
#include "shell/saturate.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "sound/sound_voice.h"

namespace mirt {
namespace {

constexpr int32_t kUpArrowKey = 38;
constexpr int32_t kDownArrowKey = 40;
// A replay ends, and the voices a replay cuts short end, with a fade of this length.
constexpr int32_t kReplayFadeMs = 100;
constexpr uint32_t kFadePollMs = 10;

using SoundGuard = std::lock_guard<platform::RecursiveLock>;

// Waits for the fades started on the voices as long as a blocking fade would, outside
// SoundLock (the sound timer needs it to run them); a voice still fading then is stopped.
void WaitForFades(const std::vector<SoundVoice*>& voices) {
    if (voices.empty()) return;
    const auto fading = [&] {
        SoundGuard guard(SoundLock());
        return std::any_of(voices.begin(), voices.end(), [](const SoundVoice* v) { return v->FadeRunning(); });
    };
    const uint32_t start = platform::TickCount();
    while (fading() && platform::TickCount() - start < FadeWaitLimitMs(kReplayFadeMs)) platform::SleepMs(kFadePollMs);
    SoundGuard guard(SoundLock());
    for (SoundVoice* v : voices)
        if (v->FadeRunning()) v->Stop();
}

// A layer whose text the viewer replaces while it runs, as it was before.
struct SavedLayer {
    GraphicLayer* layer = nullptr;
    bool visible = false;
    std::vector<Sprite*> sprites;  // its whole sprite array, empty slots included
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;
    int32_t last_x = 0;
    int32_t last_y = 0;
    bool history_recorded = false;
};

class HistoryViewer {
public:
    HistoryViewer(EngineState& engine, WindowBase& window, TextOutput& out, GraphicLayer& viewing, bool list_mode)
        : engine_(engine),
          config_(engine.config()),
          window_(window),
          out_(out),
          viewing_(viewing),
          list_mode_(list_mode),
          wait_(&window) {}
    HistoryViewer(const HistoryViewer&) = delete;
    HistoryViewer& operator=(const HistoryViewer&) = delete;

    void Run();

private:
    GraphicLayerManager& manager() const { return *engine_.layer_manager; }
    void Open();
    void BuildViews();
    void PrepareLayout();
    int32_t FindListStart();
    void BuildWait();
    void EnableEndRegions(int32_t index);
    // Lays out the pages shown from `index` on and redraws.
    void Show(int32_t index);
    // What the result of a wait does: false closes the viewer; otherwise `move` is the
    // number of pages to go (negative: back).
    bool Act(int32_t id, int32_t index, int64_t& move);
    void ReplayVoice(int32_t view_index);
    // Fades out and deletes the voice of the last replay.
    void EndReplay();
    void Close();

    EngineState& engine_;
    SystemConfig& config_;
    WindowBase& window_;
    TextOutput& out_;
    GraphicLayer& viewing_;
    const bool list_mode_;
    ClickRegionWait wait_;

    uint8_t save_enabled_ = 0;
    bool menu_taken_ = false;
    uintptr_t taken_menu_ = 0;
    std::vector<int32_t> group_;
    std::vector<SavedLayer> saved_;
    std::vector<HistoryEntryView> views_;
    std::vector<uint8_t> group_holds_text_;
    HistoryLayoutContext context_;
    std::vector<PlacedSprite> area_sprites_;
    // The regions of the areas that are disabled at the oldest and at the newest page.
    std::vector<ClickRegion*> head_end_regions_;
    std::vector<ClickRegion*> last_end_regions_;
    int32_t upper_ = 0;
    SoundVoice* replay_voice_ = nullptr;  // made by the viewer, in engine_.sound
};

void HistoryViewer::Open() {
    save_enabled_ = config_.save_enabled.load();
    config_.save_enabled = 0;
    // The menu is looked at and taken on the window thread, which reads it for a right click.
    if (config_.popmenu_disable_history_mode == 1) {
        taken_menu_ = window_.ExchangePopupMenu(0);
        menu_taken_ = taken_menu_ != 0;
    }

    const int32_t count = std::clamp<int32_t>(config_.default_text_window_group_count, 0, kTextWindowGroupMax);
    group_.assign(config_.default_text_window_group.begin(), config_.default_text_window_group.begin() + count);
    std::vector<GraphicLayer*> layers;
    for (const int32_t number : group_)
        if (GraphicLayer* layer = manager().FindLayer(number)) layers.push_back(layer);
    // The viewing layer's own text is given back too, also when it is not one of the
    // group's text windows.
    layers.push_back(&viewing_);

    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (GraphicLayer* layer : layers) {
        if (std::any_of(saved_.begin(), saved_.end(), [&](const SavedLayer& s) { return s.layer == layer; }))
            continue;
        SavedLayer saved;
        saved.layer = layer;
        saved.visible = layer->visible;
        saved.sprites.assign(layer->sprites.begin(), layer->sprites.begin() + layer->sprite_count);
        std::fill(layer->sprites.begin(), layer->sprites.begin() + layer->sprite_count, nullptr);
        layer->sprite_count = 0;
        // Window frames and other pictures stay; the text goes.
        for (const Sprite* sprite : saved.sprites) {
            if (sprite == nullptr || sprite->is_text_kind()) continue;
            auto* copy = new Sprite();
            copy->CopyFrom(*sprite);
            layer->AddSprite(copy);
        }
        saved.cursor_x = layer->cursor_x;
        saved.cursor_y = layer->cursor_y;
        saved.last_x = layer->last_x;
        saved.last_y = layer->last_y;
        saved.history_recorded = layer->history_recorded;
        layer->SetVisible(false);
        saved_.push_back(std::move(saved));
    }
    viewing_.SetVisible(true);
    viewing_.ClearText();
}

void HistoryViewer::BuildViews() {
    const HistoryRing& ring = out_.history;
    for (int32_t i = ring.tail(); i != ring.head(); i = (i + 1) % kHistoryRingSize) {
        HistoryEntryView view;
        view.entry = &ring.slot(i);
        views_.push_back(std::move(view));
    }
}

void HistoryViewer::PrepareLayout() {
    context_.manager = &manager();
    context_.fonts = &out_.fonts();
    context_.config = &config_;
    context_.defaults = TextEffectDefaultsFrom(config_);
    context_.list_mode = list_mode_;
    context_.viewing_layer = &viewing_;
    context_.group = group_;
    group_holds_text_.assign(group_.size(), 0);
    context_.group_holds_text = &group_holds_text_;
    if (engine_.history_text_colour_set != 0) {
        context_.colour = static_cast<uint32_t>(engine_.history_text_colour);
        context_.voice_colour = static_cast<uint32_t>(engine_.history_text_colour_already);
    }
    context_.wait = &wait_;
    if (engine_.history_voice_icon_set != 0) {
        context_.icon_layer = manager().FindLayer(engine_.history_voice_icon_layer);
        context_.icon_normal_cell = engine_.history_voice_icon_x;
        context_.icon_focused_cell = engine_.history_voice_icon_y;
    }
}

int32_t HistoryViewer::FindListStart() {
    const int32_t last = static_cast<int32_t>(views_.size()) - 1;
    const Rect& text = viewing_.text_rect;
    window_.effect_running.store(1);
    // The pages laid out here stay laid out (hidden): the first pass only moves them.
    const int32_t start = HistoryListStart(last, text.bottom - text.top, [&](int32_t i) {
        HistoryEntryView& view = views_[static_cast<size_t>(i)];
        LayoutHistoryPage(view, 0, context_, kHistoryFirstVoicePage + i, false);
        return view.height();
    });
    window_.effect_running.store(0);
    return start;
}

void HistoryViewer::BuildWait() {
    const KeySettings& keys = config_.keys;
    SystemAreaSet& areas = engine_.areas;
    auto area = [&](HistoryArea which, int32_t id) {
        return engine_.AddSystemArea(areas.History(which), id, 1, 0, wait_, area_sprites_, false);
    };
    if (areas.History(HistoryArea::Exit).enabled == 0)
        wait_.AddRegion(kHistoryClickClose)->SetRect(0, 0, window_.client_width, window_.client_height);
    wait_.AddRegion(kHistoryWindowErase)->SetKey(keys.window_erase);
    wait_.AddRegion(kHistoryBack)->SetKeyRepeat(keys.history, true);
    wait_.AddRegion(kHistoryBack)->SetKeyRepeat(kUpArrowKey, true);
    ClickRegion* prev = area(HistoryArea::Prev, kHistoryBack);
    wait_.AddRegion(kHistoryForward)->SetKeyRepeat(keys.history_next, true);
    wait_.AddRegion(kHistoryForward)->SetKeyRepeat(kDownArrowKey, true);
    ClickRegion* next = area(HistoryArea::Next, kHistoryForward);
    wait_.AddRegion(kHistoryWheelBack)->SetMouseButton(kRegionWheelForward);
    wait_.AddRegion(kHistoryWheelForward)->SetMouseButton(kRegionWheelBackward);
    area(HistoryArea::Exit, kHistoryExit);
    // The right button closes; the MouseR area only lends it its decide sound.
    ClickRegion* right = wait_.AddRegion(kHistoryRightClick);
    right->SetMouseButton(kRegionButtonRight);
    const SystemArea& mouse_r = areas.History(HistoryArea::MouseR);
    if (mouse_r.enabled != 0 && mouse_r.decide_sound >= 0) right->decide_sound = engine_.sound.Find(mouse_r.decide_sound);
    wait_.AddRegion(kHistoryPageBack)->SetKeyRepeat(keys.history_page, true);
    ClickRegion* page_prev = area(HistoryArea::PagePrev, kHistoryPageBack);
    wait_.AddRegion(kHistoryPageForward)->SetKeyRepeat(keys.history_page_next, true);
    ClickRegion* page_next = area(HistoryArea::PageNext, kHistoryPageForward);
    ClickRegion* head = area(HistoryArea::Head, kHistoryHead);
    ClickRegion* last = area(HistoryArea::Last, kHistoryLast);
    int32_t position = 0;
    for (const ScriptArea& node : areas.script_areas) {
        if (node.area.IsHistoryViewerArea())
            engine_.AddSystemArea(node.area, kHistoryFirstIndicateArea + position, 1, 0, wait_, area_sprites_, true);
        ++position;
    }
    for (ClickRegion* r : {prev, page_prev, head})
        if (r != nullptr) head_end_regions_.push_back(r);
    for (ClickRegion* r : {next, page_next, last})
        if (r != nullptr) last_end_regions_.push_back(r);
    wait_.navigation_mode = kListNavigation;
    wait_.lose_focus_on_leave = true;
    wait_.quiet_start = true;
}

void HistoryViewer::EnableEndRegions(int32_t index) {
    for (ClickRegion* r : head_end_regions_) r->disabled = index == 0 ? 1 : 0;
    for (ClickRegion* r : last_end_regions_) r->disabled = list_mode_ && index >= upper_ ? 1 : 0;
    // A region disabled under the focus keeps neither the focus nor the decide key.
    if (wait_.focused() != nullptr && wait_.focused()->disabled != 0) wait_.SetFocus(nullptr);
}

void HistoryViewer::Show(int32_t index) {
    window_.effect_running.store(1);
    const int32_t count = static_cast<int32_t>(views_.size());
    for (int32_t i = 0; i < std::min(index, count); ++i) ReleaseHistoryView(views_[static_cast<size_t>(i)], &wait_);
    int32_t end = index;  // one past the last page laid out
    std::fill(group_holds_text_.begin(), group_holds_text_.end(), 0);
    if (!list_mode_) {
        if (index < count) {
            LayoutHistoryPage(views_[static_cast<size_t>(index)], 0, context_, kHistoryFirstVoicePage + index, true);
            end = index + 1;
        }
    } else {
        const Rect& text = viewing_.text_rect;
        const int64_t height = int64_t{text.bottom} - text.top;
        int64_t offset = 0;
        while (end < count && offset < height) {
            HistoryEntryView& view = views_[static_cast<size_t>(end)];
            LayoutHistoryPage(view, static_cast<int32_t>(offset), context_, kHistoryFirstVoicePage + end, false);
            UpdateTextVisibility(view, text.bottom, config_);
            offset += view.height();
            ++end;
        }
    }
    for (int32_t i = end; i < count; ++i) ReleaseHistoryView(views_[static_cast<size_t>(i)], &wait_);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        viewing_.Invalidate();
        if (!list_mode_) {
            // Exactly the text windows this page has text on are shown.
            for (size_t g = 0; g < group_.size(); ++g)
                if (GraphicLayer* layer = manager().FindLayer(group_[g])) layer->SetVisible(group_holds_text_[g] != 0);
            viewing_.SetVisible(true);
        }
    }
    window_.effect_running.store(0);
    // A page shown on its text windows marks what it adds and removes; a list moves the
    // pages it keeps, so all of it is drawn again.
    if (list_mode_) manager().AddDirtyRect(0, 0, window_.client_width, window_.client_height);
    wait_.UpdateRegionStates();
    window_.RedrawLocked();
}

bool HistoryViewer::Act(int32_t id, int32_t index, int64_t& move) {
    const int64_t page_step = list_mode_ ? std::max<int32_t>(engine_.history_page_size, 1) : 1;
    move = 0;
    switch (id) {
        case kHistoryWindowErase: {
            const GraphicLayer* text = CurrentTextLayer(engine_);
            if (text == nullptr || !text->visible) return false;
            engine_.HideTextWindowsUntilClick();
            return true;
        }
        case kHistoryBack:
        case kHistoryWheelBack: move = -1; return true;
        case kHistoryForward:
        case kHistoryWheelForward: move = 1; return true;
        case kHistoryPageBack: move = -page_step; return true;
        case kHistoryPageForward: move = page_step; return true;
        case kHistoryHead: move = -int64_t{index}; return true;
        case kHistoryLast: move = int64_t{upper_} - index; return true;
        default: break;
    }
    const int64_t page = int64_t{id} - kHistoryFirstVoicePage;
    if (page >= 0 && page < static_cast<int64_t>(views_.size())) {
        ReplayVoice(static_cast<int32_t>(page));
        return true;
    }
    return false;  // a click, Exit, the right button and anything else close the viewer
}

void HistoryViewer::EndReplay() {
    if (replay_voice_ == nullptr) return;
    SoundVoice* voice = replay_voice_;
    replay_voice_ = nullptr;
    voice->StartFadeOut(kReplayFadeMs, true, false);
    WaitForFades({voice});
    {
        // Exactly this voice goes, also when a voice of the game has its number.
        SoundGuard guard(SoundLock());
        voice->delete_when_finished = 1;
    }
    engine_.sound.PurgeFinished();
}

void HistoryViewer::ReplayVoice(int32_t view_index) {
    const HistoryEntry* entry = views_[static_cast<size_t>(view_index)].entry;
    EndReplay();
    SoundManager& sound = engine_.sound;
    if (config_.keep_voices_on_click.load() == 0) {
        // The voices a click would stop fade out first.
        std::vector<SoundVoice*> fading;
        {
            SoundGuard guard(SoundLock());
            sound.ForEachVoice([&](SoundVoice& v) {
                if (v.playing.load() == 0 || v.loop.load() != 0 || !sound.IsAutomodeSkip(v.number)) return;
                v.StartFadeOut(kReplayFadeMs, true, false);
                fading.push_back(&v);
            });
        }
        WaitForFades(fading);
    }
    if (entry == nullptr || !entry->voice_names) return;
    SoundVoice* voice = nullptr;
    {
        SoundGuard guard(SoundLock());
        const int32_t number = config_.history_sound_number_set != 0 ? config_.history_sound_number
                               : sound.last() != nullptr ? SaturateToInt32(int64_t{sound.last()->number} + 1)
                                                         : 1;
        voice = sound.Create(number);
    }
    if (voice == nullptr) return;
    replay_voice_ = voice;
    // A page on which several voices played keeps their names joined by TAB: the first
    // is heard again. A voice that cannot be loaded is simply not heard.
    const std::string name = FirstVoiceName(*entry->voice_names);
    if (voice->Load(name.c_str())) voice->PlayOnce();
}

void HistoryViewer::Close() {
    window_.decide_key.Consume();
    window_.left_button.Consume();
    EndReplay();
    RemovePlacedSprites(engine_.layer_manager, area_sprites_);
    for (HistoryEntryView& view : views_) ReleaseHistoryView(view, &wait_);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (SavedLayer& saved : saved_) {
            GraphicLayer* layer = saved.layer;
            layer->SetVisible(saved.visible);
            layer->DeleteAllSprites();
            std::copy(saved.sprites.begin(), saved.sprites.end(), layer->sprites.begin());
            layer->sprite_count = static_cast<int32_t>(saved.sprites.size());
            layer->Invalidate();
            layer->cursor_x = saved.cursor_x;
            layer->cursor_y = saved.cursor_y;
            layer->last_x = saved.last_x;
            layer->last_y = saved.last_y;
            layer->history_recorded = saved.history_recorded;
        }
        saved_.clear();
        manager().MarkAllDirty();
    }
    window_.RedrawLocked();
    if (menu_taken_) window_.ExchangePopupMenu(taken_menu_);
    config_.save_enabled = save_enabled_;
    wait_.Clear();
}

void HistoryViewer::Run() {
    Open();
    BuildViews();
    PrepareLayout();
    const int32_t last = static_cast<int32_t>(views_.size()) - 1;
    const int32_t start = list_mode_ ? FindListStart() : std::max(last, 0);
    upper_ = list_mode_ ? start : std::max(last, 0);
    BuildWait();

    int64_t index = start;
    int64_t move = 1;
    bool opening = true;
    for (;;) {
        index += move;
        // Going on past the newest page returns to the game; not on the way in.
        if (config_.history_exit_to_next != 0 && index > upper_ && !opening) break;
        opening = false;
        index = std::clamp<int64_t>(index, 0, upper_);
        EnableEndRegions(static_cast<int32_t>(index));
        Show(static_cast<int32_t>(index));

        const int32_t id = wait_.WaitForever();
        if (engine_.StopRequested()) break;
        if (!Act(id, static_cast<int32_t>(index), move)) break;
    }
    Close();
}

}  // namespace

void EngineState::HistoryLoop() {
    TextOutput* out = TextOutputOf(*this);
    WindowBase* window = GameWindowOf(*this);
    if (out == nullptr || window == nullptr || layer_manager == nullptr) return;
    const bool list_mode = history_window_set != 0;
    if (!list_mode && out->history.empty()) return;
    GraphicLayer* viewing = list_mode ? layer_manager->FindLayer(history_window_layer) : CurrentTextLayer(*this);
    if (viewing == nullptr) return;
    HistoryViewer viewer(*this, *window, *out, *viewing, list_mode);
    viewer.Run();
}

}  // namespace mirt
