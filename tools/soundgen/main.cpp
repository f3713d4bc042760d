// soundgen OUT_DIR: synthesises the demo game's sounds into OUT_DIR:
//   music.ogg  a 16-second night tune (A minor, F, C, G) that loops without a seam,
//              44100 Hz stereo Ogg Vorbis;
//   voice.ogg  a short sung-spoken phrase made of vowels with formants, 22050 Hz mono;
//   click.wav  the click after each line, 22050 Hz 16-bit mono.
// Every sound is computed here; nothing is recorded or taken from elsewhere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ogg_encoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// MIDI note 69 is A at 440 Hz and twelve steps double the pitch, so 57 gives 440 * 2^-1 = 220 Hz.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// ---- writing files ----------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that the handle is released even after a short
    // write; a failure while flushing also counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    // Low byte first, as RIFF wants: 22050 (0x5622) in 4 bytes becomes 22 56 00 00. More than 4
    // bytes would shift past the width of v.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Wave(uint32_t rate, const std::vector<float>& mono) {
    std::vector<uint8_t> out;
    const uint32_t data = static_cast<uint32_t>(mono.size() * 2);
    for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
    // The RIFF size counts what follows it: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // chunk's header, then the samples. The click's 1323 samples make 2646 data bytes and a size
    // of 2682.
    Put(out, 36 + data, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, rate, 4);
    Put(out, rate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    Put(out, data, 4);
    // Clamping before the scaling keeps the rounded value inside 16 bits: -1.0 becomes -32767,
    // stored as 01 80.
    for (float s : mono) Put(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))), 2);
    return out;
}

void Normalise(std::vector<std::vector<float>>& planes, float peak) {
    // One peak is taken over all planes, so a single gain applies to both channels and the stereo
    // balance stays as mixed. Quiet input is raised as well as loud input lowered.
    float most = 0.0f;
    for (const auto& p : planes)
        for (float s : p) most = std::max(most, std::abs(s));
    // Silence has no peak to scale by; going on would divide by zero.
    if (most <= 0.0f) return;
    for (auto& p : planes)
        for (float& s : p) s *= peak / most;
}

// ---- the music ----------------------------------------------------------------------------

// Adds a note into a looping pair of planes: its tail wraps round to the start, so the
// end of the loop runs into its beginning without a seam.
void AddNote(std::vector<std::vector<float>>& planes, uint32_t rate, double start_s, double hz, double length_s,
             double level, double pan, double attack_s, double decay_per_s, bool bell) {
    // Both planes must exist, with the same nonzero length, because this one length wraps the
    // index for both.
    const size_t loop = planes[0].size();
    const size_t start = static_cast<size_t>(start_s * rate);
    const size_t n = static_cast<size_t>(length_s * rate);
    // Equal-power panning: -1 is left only, 1 is right only, and 0 gives each side about 0.707 of
    // the level, so the summed power doesn't change with position.
    const double left = level * std::cos((pan + 1.0) * kPi / 4.0);
    const double right = level * std::sin((pan + 1.0) * kPi / 4.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double attack = std::min(1.0, t / attack_s);
        // The last 50 ms fade to zero; without this the note would stop mid-wave with a click,
        // since the exponential decay alone doesn't reach zero.
        const double release = std::min(1.0, (length_s - t) / 0.05);
        const double env = attack * release * std::exp(-decay_per_s * t);
        double v = std::sin(2.0 * kPi * hz * t);
        if (bell) {
            // The overtones die away faster than the fundamental, so the strike is bright and the
            // ring ends nearly pure. The 3.01 ratio is slightly off the harmonic.
            v += 0.35 * std::sin(2.0 * kPi * hz * 2.0 * t) * std::exp(-3.0 * t);
            v += 0.12 * std::sin(2.0 * kPi * hz * 3.01 * t) * std::exp(-6.0 * t);
        } else {
            v += 0.2 * std::sin(2.0 * kPi * hz * 2.003 * t);  // a gently beating pad
        }
        // A pad chord starting at 12 s and lasting 4.6 s puts its final 0.6 s at the start of the
        // 16-second loop. Samples are added, not assigned, because notes overlap.
        const size_t at = (start + i) % loop;
        planes[0][at] += static_cast<float>(v * env * left);
        planes[1][at] += static_cast<float>(v * env * right);
    }
}

std::vector<uint8_t> Music() {
    constexpr uint32_t rate = 44100;
    constexpr double bar = 4.0;  // seconds; 60 beats a minute
    std::vector<std::vector<float>> planes(2, std::vector<float>(static_cast<size_t>(4 * bar * rate), 0.0f));
    // Am, F, C, G: pad chords, a soft bass, and an arpeggio of bells above.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 55, 64}, {55, 59, 62}};
    const int melody[4][8] = {{69, 72, 76, 72, 74, 72, 69, 67},
                              {65, 69, 72, 74, 72, 69, 67, 69},
                              {67, 72, 76, 79, 76, 74, 72, 71},
                              {67, 71, 74, 79, 78, 74, 71, 74}};
    for (int c = 0; c < 4; ++c) {
        const double t0 = c * bar;
        for (int k = 0; k < 3; ++k)
            AddNote(planes, rate, t0, NoteHz(chords[c][k]), bar + 0.6, 0.10, (k - 1) * 0.5, 0.8, 0.15, false);
        // Twelve steps below the chord's first note is one octave: 57 becomes 45, or 110 Hz.
        AddNote(planes, rate, t0, NoteHz(chords[c][0] - 12), bar, 0.16, 0.0, 0.05, 0.4, false);
        // Bells start half a second apart but last 1.6 s, so each rings over the next three,
        // alternating between left and right.
        for (int i = 0; i < 8; ++i)
            AddNote(planes, rate, t0 + i * bar / 8.0, NoteHz(melody[c][i]), 1.6, 0.12, (i % 2 == 0) ? -0.4 : 0.4, 0.004,
                    2.2, true);
    }
    // Levels are settled only after every note is in, since the height of the summed peaks isn't
    // known before.
    Normalise(planes, 0.5f);
    return mirt::EncodeOggVorbis(rate, planes, 0.0f);
}

// ---- the voice ----------------------------------------------------------------------------

struct Vowel {
    // Formant centres in Hz, each driving its own resonator in Voice.
    double f1, f2, f3;
};

// A two-pole resonator at a formant.
class Resonator {
public:
    Resonator(double hz, double bandwidth, uint32_t rate) {
        // The pole radius stays below 1 for a positive bandwidth, so the ringing dies out. A wider
        // band gives a smaller radius and a shorter ring: 90 Hz at 22050 gives about 0.987.
        const double r = std::exp(-kPi * bandwidth / rate);
        a1_ = 2.0 * r * std::cos(2.0 * kPi * hz / rate);
        a2_ = -r * r;
        gain_ = 1.0 - r;
    }
    double Step(double x) {
        const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
        // The older output must be moved first; in the other order both would hold y.
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a1_ = 0.0, a2_ = 0.0, gain_ = 1.0, y1_ = 0.0, y2_ = 0.0;
};

std::vector<uint8_t> Voice() {
    constexpr uint32_t rate = 22050;
    // "ki-re-i ... a-no ku-mo wa": vowels with a noisy onset for the consonants.
    const Vowel a{850, 1610, 2850}, i{310, 2790, 3310}, u{370, 950, 2670}, e{610, 2330, 2990}, o{450, 800, 2830};
    struct Syllable {
        Vowel v;
        // Seconds of the voiced part only; the noise comes on top, so the first syllable takes
        // 0.24 s.
        double length;
        double pitch;
        double noise;  // seconds of consonant noise before the vowel
    };
    const Syllable phrase[] = {{i, 0.20, 262, 0.04}, {e, 0.18, 277, 0.02}, {i, 0.34, 247, 0.0},
                               {a, 0.18, 233, 0.0},  {o, 0.20, 247, 0.02}, {u, 0.16, 262, 0.04},
                               {o, 0.20, 247, 0.02}, {a, 0.42, 220, 0.02}};
    std::vector<float> out;
    // The fixed seed makes the noise repeat from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Counted in cycles, 0 to 1, and kept across syllables. Adding up steps of pitch / rate lets
    // the pitch vary without jumps in the wave.
    double phase = 0.0;
    for (const Syllable& s : phrase) {
        Resonator r1(s.v.f1, 90, rate), r2(s.v.f2, 110, rate), r3(s.v.f3, 150, rate);
        Resonator hiss(4200, 1500, rate);
        const size_t consonant = static_cast<size_t>(s.noise * rate);
        const size_t voiced = static_cast<size_t>(s.length * rate);
        for (size_t k = 0; k < consonant; ++k) out.push_back(static_cast<float>(0.5 * hiss.Step(noise(random))));
        for (size_t k = 0; k < voiced; ++k) {
            const double t = static_cast<double>(k) / rate;
            const double vibrato = 1.0 + 0.015 * std::sin(2.0 * kPi * 5.5 * t);
            phase += s.pitch * vibrato / rate;
            phase -= std::floor(phase);
            // The half-sine over 0.6 of the cycle averages 0.6 * 2 / pi, about 0.38; subtracting
            // that removes the constant offset.
            const double pulse = (phase < 0.6 ? std::sin(kPi * phase / 0.6) : 0.0) - 0.38;  // a soft glottal pulse
            // Each vowel fades in over 30 ms and out over 50 ms, which hides the restart of the
            // resonators, made anew with empty state for each syllable.
            const double env = std::min(1.0, t / 0.03) * std::min(1.0, (s.length - t) / 0.05);
            const double v = 1.0 * r1.Step(pulse) + 0.6 * r2.Step(pulse) + 0.3 * r3.Step(pulse);
            out.push_back(static_cast<float>(v * env));
        }
    }
    out.resize(out.size() + rate / 5, 0.0f);  // a breath of silence after it
    std::vector<std::vector<float>> planes{out};
    Normalise(planes, 0.7f);
    return mirt::EncodeOggVorbis(rate, planes, 0.2f);
}

// ---- the clicks ---------------------------------------------------------------------------

std::vector<uint8_t> Tick(double hz, double seconds, double level) {
    constexpr uint32_t rate = 22050;
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t k = 0; k < out.size(); ++k) {
        const double t = static_cast<double>(k) / rate;
        // With a 12 ms decay constant, the level after 60 ms is down to e^-5, under 1%, so the
        // click can end without a fade.
        const double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.012);
        out[k] = static_cast<float>(level * env * (std::sin(2.0 * kPi * hz * t) + 0.4 * std::sin(2.0 * kPi * hz * 1.5 * t)));
    }
    return Wave(rate, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // All three sounds are built in memory before the first file is written.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"music.ogg", Music()},
        {"voice.ogg", Voice()},
        {"click.wav", Tick(1760.0, 0.06, 0.5)},
    };
    for (const auto& f : files) {
        // Empty bytes mean the encoder refused the format. The directory must already exist, and
        // files written before a failure stay there.
        if (f.bytes.empty() || !WriteFile(dir + "/" + f.name, f.bytes)) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", f.name);
            return 1;
        }
        std::printf("%s: %zu bytes\n", f.name, f.bytes.size());
    }
    return 0;
}
