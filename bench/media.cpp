// Media benchmark, run by hand: bench/bench_media [seconds [movie|midi]]
//
// Movie: a 640x480 MPEG-1 movie at 30 frames a second with MP2 sound (20 s by default),
// made by ffmpeg, played in real time by our playback graph into a headless game window
// and SDL's dummy audio device. Reported: the process's CPU time over the playback as a
// share of one core, and as a ratio to `ffmpeg -threads 1 -i same.mpg -f null -` run on
// the same file in the same run.
//
// MIDI: a 16-channel General MIDI song made here (one minute), rendered as fast as it
// goes by our sequencer and synthesiser, against the fluidsynth tool's fast render of the
// same file with the same sound font. Reported: CPU seconds per second of sound, both
// with the sound font's loading.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_device.h"
#include "platform/audio_mixer.h"
#include "platform/game_window.h"
#include "platform/midi.h"
#include "platform/midi_file.h"
#include "platform/movie.h"
#include "platform/window.h"

extern char** environ;

namespace {

using mirt::platform::AudioMixer;

double CpuSeconds(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double SelfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuSeconds(r);
}

// Runs a program (output discarded) and returns its CPU seconds, or -1.
double ChildCpu(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return CpuSeconds(r);
}

bool Run(const std::vector<std::string>& args) { return ChildCpu(args) >= 0; }

// Every thread of this process with its CPU seconds so far (from /proc).
void PrintThreadCpu() {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        if (FILE* f = std::fopen((entry.path() / "comm").c_str(), "r")) {
            char buffer[64] = {};
            if (std::fgets(buffer, sizeof buffer, f) != nullptr) name = buffer;
            std::fclose(f);
        }
        if (!name.empty() && name.back() == '\n') name.pop_back();
        unsigned long utime = 0;
        unsigned long stime = 0;
        if (FILE* f = std::fopen((entry.path() / "stat").c_str(), "r")) {
            char buffer[1024] = {};
            if (std::fgets(buffer, sizeof buffer, f) != nullptr) {
                const char* after = std::strrchr(buffer, ')');
                if (after != nullptr)
                    std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
            }
            std::fclose(f);
        }
        std::printf("    thread %-16s %.3f s\n", name.c_str(), (utime + stime) / tick);
    }
}

void BenchMovie(const std::filesystem::path& dir, int seconds) {
    const std::string movie = (dir / "bench.mpg").string();
    const std::string d = std::to_string(seconds);
    if (!Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=s=640x480:r=30:d=" + d,
              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d, "-c:v", "mpeg1video", "-b:v",
              "2500k", "-c:a", "mp2", "-b:a", "192k", movie})) {
        std::printf("movie: ffmpeg could not make the movie\n");
        return;
    }
    const double ffmpeg_cpu = ChildCpu({"ffmpeg", "-nostdin", "-threads", "1", "-i", movie, "-f", "null", "-"});

    mirt::platform::InitWindowSystem();
    mirt::platform::GameWindowOptions options;
    options.style = mirt::platform::kStyleVisible;
    const mirt::platform::WindowHandle window = mirt::platform::CreateGameWindow(
        options, [](mirt::platform::WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    static AudioMixer* mixer = new AudioMixer();
    mirt::platform::OpenAudioDevice(*mixer, true);

    mirt::platform::MovieGraph graph(*mixer);
    if (!graph.RenderFile(movie) || !graph.SetOwner(window) || !graph.SetWindowPosition(0, 0, 640, 480)) {
        std::printf("movie: our graph could not open the movie\n");
        return;
    }
    graph.SetVisible(true);
    const double cpu_before = SelfCpu();
    const auto start = std::chrono::steady_clock::now();
    graph.Run();
    // The window thread runs its loop as the program's does; the end is told by a waiter.
    std::thread waiter([&] {
        while (graph.WaitForCompletion(1000) != mirt::platform::MovieWaitResult::kCompleted) {
        }
        mirt::platform::PostQuit(0);
    });
    mirt::platform::RunMessageLoop();
    waiter.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ours = SelfCpu() - cpu_before;
    std::printf("movie %d s 640x480 MPEG-1 30 fps + MP2: wall %.2f s, %llu pictures presented\n", seconds, wall,
                static_cast<unsigned long long>(graph.frames_presented()));
    std::printf("  ours:   %.3f s CPU = %.1f %% of one core\n", ours, 100.0 * ours / wall);
    if (ffmpeg_cpu > 0) {
        std::printf("  ffmpeg -threads 1 -f null: %.3f s CPU; ours / ffmpeg = %.2f\n", ffmpeg_cpu, ours / ffmpeg_cpu);
    }
    PrintThreadCpu();
    mirt::platform::CloseAudioDevice();
}

// A song of `seconds` on 16 channels: chords, runs and drums at 120 bpm.
std::vector<uint8_t> SixteenChannelSong(int seconds) {
    auto vlq = [](std::vector<uint8_t>& out, uint32_t v) {
        uint8_t bytes[5];
        int n = 0;
        bytes[n++] = v & 0x7F;
        while ((v >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
        while (n > 0) out.push_back(bytes[--n]);
    };
    std::vector<uint8_t> track;
    for (int ch = 0; ch < 16; ++ch) {
        vlq(track, 0);
        track.insert(track.end(), {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>((ch * 8) % 128)});
    }
    const int eighths = seconds * 4;  // 120 bpm, 480 ticks a quarter: an eighth is 240 ticks
    uint32_t pending = 0;
    for (int e = 0; e < eighths; ++e) {
        for (int ch = 0; ch < 16; ++ch) {
            const int key = ch == 9 ? (e % 2 == 0 ? 36 : 42) : 48 + (ch * 5 + e * 3) % 24;
            vlq(track, pending);
            pending = 0;
            track.insert(track.end(), {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), 90});
        }
        pending = 230;
        for (int ch = 0; ch < 16; ++ch) {
            const int key = ch == 9 ? (e % 2 == 0 ? 36 : 42) : 48 + (ch * 5 + e * 3) % 24;
            vlq(track, pending);
            pending = 0;
            track.insert(track.end(), {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0});
        }
        pending = 10;
    }
    vlq(track, pending);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void BenchMidi(const std::filesystem::path& dir) {
    const auto font = mirt::platform::FindGeneralMidiSoundFont();
    if (!font) {
        std::printf("midi: no sound font\n");
        return;
    }
    const std::vector<uint8_t> bytes = SixteenChannelSong(60);
    const std::string song_path = (dir / "bench.mid").string();
    if (FILE* f = std::fopen(song_path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const auto song = mirt::platform::ReadMidiFile(bytes.data(), bytes.size());
    if (!song) return;

    const double before = SelfCpu();
    {
        mirt::platform::MidiSynth synth;
        synth.LoadSoundFont(*font);
        mirt::platform::MidiRenderer renderer(synth, *song);
        std::vector<float> block(2 * 1024);
        while (renderer.Render(block.data(), 1024) > 0) {
        }
    }
    const double ours = SelfCpu() - before;
    const double ours_seconds = static_cast<double>(song->length_samples) / mirt::platform::kMixerRate;

    const std::string raw = (dir / "fluidsynth.raw").string();
    const double theirs = ChildCpu({"fluidsynth", "-ni", "-q", "-F", raw, "-T", "raw", "-r", "44100", "-g", "0.5", "-o",
                                    "synth.polyphony=256", *font, song_path});
    std::error_code ec;
    const double their_seconds = static_cast<double>(std::filesystem::file_size(raw, ec)) / (4.0 * 44100.0);
    std::printf("midi 16 channels, %.1f s of song:\n", ours_seconds);
    std::printf("  ours:       %.3f s CPU = %.4f s per second of sound\n", ours, ours / ours_seconds);
    if (theirs > 0 && their_seconds > 0) {
        std::printf("  fluidsynth: %.3f s CPU for %.1f s of sound = %.4f s per second\n", theirs, their_seconds,
                    theirs / their_seconds);
        std::printf("  ours / fluidsynth per second of sound = %.2f\n", (ours / ours_seconds) / (theirs / their_seconds));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "mirt-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path dir = pattern;
    const std::string only = argc > 2 ? argv[2] : "";
    if (only != "movie") BenchMidi(dir);
    if (only != "midi") BenchMovie(dir, seconds > 0 ? seconds : 20);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
