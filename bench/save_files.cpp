// Speed of saving and loading a full game state (64 layers of 200 sprites, strings, a
// history, three frames) next to replacing and reading a file of as many bytes, and of the
// save thumbnail (the 640 x 480 screen to 80 x 60 with smoothing, then the BMP image) next
// to pixman's box-filtered scale of the same picture. Prints at the end what each costs
// over its reference (the goals: a save or a load at most 2 times, the thumbnail at most
// 1.5 times).
//
//   bench_save_files [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "graphics/window/window_base.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "ratio_reporter.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/save/save_image.h"
#include "script/save/save_restore.h"
#include "script/save/save_slots.h"
#include "script/save/save_writer.h"
#include "script/script_frame.h"
#include "script/text_output.h"
#include "shell/system_config.h"

#if MIRT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Together 12,800 sprites with two frames each. Changing either count changes the size of the
// save, and the file references follow, since they take their bytes from the saved slot.
constexpr int kLayers = 64;
constexpr int kSpritesPerLayer = 200;

// An engine with a 640 x 480 game window (no system window) and a full state.
struct Game {
    // Members are built in this order and destroyed in reverse: the engine is constructed from
    // `config`, so `config` must come first. `out` is a pointer because it can only be built in
    // the constructor body, once the window and the layers are in place.
    mirt::SystemConfig config;
    mirt::EngineState engine{config};
    mirt::WindowBase window;
    mirt::FontTable fonts;
    std::unique_ptr<mirt::TextOutput> out;

    Game() {
        window.client_width = 640;
        window.client_height = 480;
        window.CreateSurfaces();
        // The fixed seed gives the same noise picture in every run, so timings of the scaling
        // compare like with like.
        std::mt19937 random(7);
        for (size_t i = 0; i < window.composition_surface.pixel_count(); ++i)
            window.composition_surface.pixels()[i] = random() & 0x00FFFFFF;
        // The engine only borrows the window's layer manager. Fill() dereferences this pointer, so
        // it has to be set first.
        engine.layer_manager = window.layer_manager();
        mirt::BindLayerCommandScreen(engine, mirt::LayerCommandScreen{&window, nullptr});
        out = std::make_unique<mirt::TextOutput>(engine, fonts);
    }
    // The engine is declared before the window and so outlives it. The frames, the text output and
    // the pointers into the window are therefore dropped here, while everything they refer to
    // still exists.
    ~Game() {
        engine.PopAllFrames();
        out.reset();
        mirt::BindLayerCommandScreen(engine, mirt::LayerCommandScreen{});
        engine.layer_manager = nullptr;
    }

    void Fill() {
        mirt::GraphicLayerManager& manager = *engine.layer_manager;
        // Layer 0 holds no sprites, just the 64 x 64 picture that every sprite below points into.
        // It must keep its surface as long as those sprites are in use.
        mirt::GraphicLayer* image = manager.CreateLayer(0);
        image->surface.Create(64, 64, 32);
        for (int n = 1; n <= kLayers; ++n) {
            mirt::GraphicLayer* layer = manager.CreateLayer(n);
            layer->visible = true;
            for (int s = 0; s < kSpritesPerLayer; ++s) {
                auto* sprite = new mirt::Sprite();
                sprite->kind = mirt::kSpriteLayerPart;
                sprite->image = &image->surface;
                // Sprites overlap heavily: each is 8 wide and one pixel right of the last, so a
                // layer spans x 0 to 206, and layer n covers rows n to n + 7.
                sprite->x = s;
                sprite->y = n;
                sprite->width = sprite->height = 8;
                sprite->frames = {mirt::CharacterFrame{0, 0, 8, 8, 100, 2, 0, 0},
                                  mirt::CharacterFrame{8, 0, 8, 8, 100, 0, 0, 0}};
                sprite->visible = true;
                layer->AddSprite(sprite);
            }
        }
        // Strings go to every seventh index, from 0 to 13,993 (1999 * 7), so the used entries are
        // spread out rather than adjacent.
        for (int i = 0; i < 2000; ++i) engine.strings[static_cast<size_t>(i * 7)] = "a string of the game " + std::to_string(i);
        for (int i = 0; i < 1000; ++i) engine.flags[static_cast<size_t>(i)] = i;
        // 200 pages of 60 default records make 12,000 records. The vector is made anew for each
        // page because Push is given it by move.
        for (int page = 0; page < 200; ++page) {
            std::vector<mirt::HistoryCharRecord> records(60);
            out->history.Push(std::move(records), std::string("voice.ogg"));
        }
        for (int f = 0; f < 3; ++f) {
            mirt::ScriptFrame* frame = engine.PushFrame();
            frame->name = "start.mts";
            frame->script.code.assign(4000, 0);
            frame->script.tokens.assign(1, mirt::ScriptToken{0, 0, 0, 0});
            frame->script.data.assign({'S', 'c', 'r', 'i', 'p', 't', 0, 0});
        }
    }
};

struct Folder {
    std::string path;
    std::string previous;
    Folder() {
        // mkdtemp overwrites the six X in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/mirt-bench-save-XXXXXX";
        path = mkdtemp(name);
        // Read before the switch below, otherwise the destructor would return to the temporary
        // folder itself.
        previous = mirt::platform::CurrentDirectory();
        mirt::platform::SetCurrentDirectory(path);
    }
    ~Folder() {
        mirt::platform::SetCurrentDirectory(previous);
        std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Every benchmark calls this first, since a filter can make any of them the first to run. The
// folder is set up before the game, so that slot 1 is written inside it, and the save made here
// gives the load benchmarks a file even when SaveFullState is filtered out.
Game& SavedGame() {
    static Folder* folder = new Folder();
    (void)folder;
    static Game* game = [] {
        auto* g = new Game();
        g->Fill();
        mirt::SaveSlot(g->engine, 1);
        return g;
    }();
    return *game;
}

// Uses the current directory at the time of the call, so SavedGame() must have run before it.
std::string SlotPath() { return mirt::platform::JoinPath(mirt::platform::CurrentDirectory(), "savedata.001"); }

void SaveFullState(benchmark::State& state) {
    Game& game = SavedGame();
    for (auto _ : state) {
        if (!mirt::SaveSlot(game.engine, 1)) state.SkipWithError("save failed");
    }
    // The size is looked up once, after the timed loop: 100 saves of a 2 MB file count as 200 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(*mirt::platform::FileSize(SlotPath())));
}
// main() finds the result by the function's name, so a rename must be made there too. The reporter
// keeps times in the unit chosen here, so both sides of a ratio need the same one: 3 ms over 2 ms
// is 1.5, but 3000 us over 2 ms would come out as 1500.
BENCHMARK(SaveFullState)->Unit(benchmark::kMillisecond);

void ReplaceSameBytes(benchmark::State& state) {
    SavedGame();
    const std::vector<uint8_t> bytes = *mirt::platform::ReadWholeFile(SlotPath());
    // A separate file, so the slot that the load benchmarks read is left alone.
    const std::string path = mirt::platform::JoinPath(mirt::platform::CurrentDirectory(), "plain.bin");
    for (auto _ : state) mirt::platform::ReplaceFileAtomically(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(ReplaceSameBytes)->Unit(benchmark::kMillisecond);

void LoadFullState(benchmark::State& state) {
    SavedGame();
    // A second game that never gets Fill(), so loading leaves the saved one untouched. It is
    // static because the library may call this function several times, and building a game each
    // time would be wasted.
    static Game* fresh = new Game();
    for (auto _ : state) {
        // Clears frames left by the previous pass. This is inside the loop, so its time counts as
        // part of the load.
        fresh->engine.PopAllFrames();
        if (!mirt::LoadSlot(fresh->engine, 1)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(*mirt::platform::FileSize(SlotPath())));
}
BENCHMARK(LoadFullState)->Unit(benchmark::kMillisecond);

void ReadSameBytes(benchmark::State& state) {
    SavedGame();
    const std::string path = SlotPath();
    for (auto _ : state) benchmark::DoNotOptimize(mirt::platform::ReadWholeFile(path));
}
BENCHMARK(ReadSameBytes)->Unit(benchmark::kMillisecond);

// The parts of a save and a load: building the file in memory, and checking a file
// read into memory (without the restore).
void BuildFileOnly(benchmark::State& state) {
    Game& game = SavedGame();
    for (auto _ : state) benchmark::DoNotOptimize(mirt::BuildSaveFile(game.engine, mirt::SaveFileInputs{}));
}
BENCHMARK(BuildFileOnly)->Unit(benchmark::kMillisecond);

void CheckFileOnly(benchmark::State& state) {
    SavedGame();
    const std::vector<uint8_t> bytes = *mirt::platform::ReadWholeFile(SlotPath());
    // The result is a temporary destroyed at the end of each pass, so freeing it is timed as well,
    // as the label in main() says.
    for (auto _ : state) benchmark::DoNotOptimize(mirt::ParseSaveImage(bytes, mirt::SaveReadOptions{}));
}
BENCHMARK(CheckFileOnly)->Unit(benchmark::kMillisecond);

// The rest of a load: a checked file applied to the engine, and the redraw of the whole
// game screen that follows it.
void ApplyOnly(benchmark::State& state) {
    SavedGame();
    static Game* fresh = new Game();
    const std::vector<uint8_t> bytes = *mirt::platform::ReadWholeFile(SlotPath());
    // Parsed once, outside the timing. The image is const, so every pass applies the same content.
    const std::optional<mirt::SaveImage> image = mirt::ParseSaveImage(bytes, mirt::SaveReadOptions{});
    if (!image) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        fresh->engine.PopAllFrames();
        mirt::ApplySaveImage(fresh->engine, *image, 0);
    }
}
BENCHMARK(ApplyOnly)->Unit(benchmark::kMillisecond);

void RedrawOnly(benchmark::State& state) {
    SavedGame();
    static Game* fresh = new Game();
    fresh->engine.PopAllFrames();
    mirt::LoadSlot(fresh->engine, 1);
    for (auto _ : state) {
        // The whole screen is marked again on each pass, so that each redraw has the full 640 x
        // 480 to do.
        fresh->window.layer_manager()->AddDirtyRect(0, 0, 640, 480);
        fresh->window.RedrawLocked();
    }
}
BENCHMARK(RedrawOnly)->Unit(benchmark::kMillisecond);

void Thumbnail(benchmark::State& state) {
    Game& game = SavedGame();
    for (auto _ : state) benchmark::DoNotOptimize(mirt::BuildThumbnail(game.engine, 80, 60));
}
BENCHMARK(Thumbnail)->Unit(benchmark::kMicrosecond);

#if MIRT_HAVE_PIXMAN
// The same downscale by pixman: a box filter over each destination pixel's footprint, as
// our smoothing averages the pixels it covers.
void PixmanScale(benchmark::State& state) {
    Game& game = SavedGame();
    mirt::Surface& screen = game.window.composition_surface;
    // pixman works directly on the window's pixels without owning them. The last argument is the
    // row length in bytes, 2560, which takes the rows to be packed with 4 bytes a pixel.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, 640, 480, screen.pixels(), 640 * 4);
    std::vector<uint32_t> target(80 * 60);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_x8r8g8b8, 80, 60, target.data(), 80 * 4);
    pixman_transform_t transform;
    // The transform maps destination to source, so a factor of 8 shrinks: destination column 79
    // starts at source column 632, the last block of 8.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(8.0), pixman_double_to_fixed(8.0));
    pixman_image_set_transform(source, &transform);
    int params_count = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &params_count, pixman_double_to_fixed(8.0), pixman_double_to_fixed(8.0), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, params_count);
    // pixman_image_set_filter keeps its own copy of the parameters, so the array can go now.
    free(params);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, 80, 60);
        benchmark::ClobberMemory();
    }
    // Releases the image objects only; the pixels belong to `target` and to the game's window.
    pixman_image_unref(destination);
    pixman_image_unref(source);
}
// In microseconds like Thumbnail, as their ratio needs. When built without pixman this name has no
// time, and PrintCost leaves the thumbnail line out.
BENCHMARK(PixmanScale)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    mirt::platform::ScriptedPrompts prompts;
    // Installed before any benchmark runs. `prompts` lives on this stack frame, so it is
    // unregistered again before main() returns.
    mirt::platform::SetPrompts(&prompts);
    mirt::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCost over the reference (our time / its time):\n");
    // Must follow the run, which fills the reporter's times. A save of 3 ms against 2 ms prints
    // 1.50 x and meets the goal; a pair with either side filtered out prints nothing.
    reporter.PrintCost("save vs replacing as many bytes", "ReplaceSameBytes", {"SaveFullState"}, 2.0);
    reporter.PrintCost("load vs reading as many bytes", "ReadSameBytes", {"LoadFullState"}, 2.0);
    reporter.PrintCost("thumbnail and BMP vs pixman box scale", "PixmanScale", {"Thumbnail"}, 1.5);
    std::printf("\nThe parts of a load over reading as many bytes (no goal):\n");
    reporter.PrintCost("  checking the file (with freeing it)", "ReadSameBytes", {"CheckFileOnly"}, 0);
    reporter.PrintCost("  applying it to the engine", "ReadSameBytes", {"ApplyOnly"}, 0);
    reporter.PrintCost("  redrawing the game screen", "ReadSameBytes", {"RedrawOnly"}, 0);
    std::printf("The parts of a save over replacing as many bytes (no goal):\n");
    reporter.PrintCost("  building the file in memory", "ReplaceSameBytes", {"BuildFileOnly"}, 0);
    benchmark::Shutdown();
    mirt::platform::SetPrompts(nullptr);
    return 0;
}
