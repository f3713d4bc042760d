// Text rendering benchmark: characters rendered per second by a 24-pixel IPAGothic slot
// for each of the four text effects, one character sprite at a time (as text is typed)
// and as whole 20-character strings, and measuring with and without a fixed advance.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/text/font_table.h"
#include "graphics/layers/sprite.h"

namespace {

using Clock = std::chrono::steady_clock;

// A mix of kana, kanji and ASCII as a script's text has them (CP932).
std::vector<std::string> SampleCharacters() {
    const char* text =
        "\x82\xB1\x82\xEA\x82\xCD\x83\x65\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42\x8D\xA1\x93\xFA\x82\xCD"
        "\x93\x56\x8B\x43\x82\xAA\x82\xA2\x82\xA2\x81\x41\x95\xB6\x8E\x9A\x82\xF0\x95\x60\x82\xAD"
        "Hello, world 0123";
    std::vector<std::string> characters;
    for (const char* p = text; *p != '\0';) {
        // In CP932 a byte from 0x81 to 0x9F, or from 0xE0 up, starts a two-byte character; 0xA1 to
        // 0xDF are single bytes. The casts matter where char is signed, as 0x82 would compare as
        // negative. The text must not end in a lone lead byte, or the step of two would pass the
        // terminator.
        const bool lead = (static_cast<unsigned char>(*p) >= 0x81 && static_cast<unsigned char>(*p) <= 0x9F) ||
                          static_cast<unsigned char>(*p) >= 0xE0;
        characters.emplace_back(p, lead ? 2 : 1);
        p += lead ? 2 : 1;
    }
    return characters;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    mirt::FontTable table;
    table.DefineSlot(0, mirt::FontSlotDefinition{"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", 24, 0, 400});
    const mirt::TextEffectDefaults defaults;
    const std::vector<std::string> characters = SampleCharacters();
    std::string line;
    // The sample has 40 characters, 23 of two bytes and then 17 ASCII, so the line is its first
    // 20, all double-byte. The modulo only matters for a sample shorter than 20.
    for (size_t i = 0; i < 20; ++i) line += characters[i % characters.size()];
    const int line_characters = 20;

    std::printf("text rendering, IPAGothic via the alias table, cell height 24\n");
    for (int effect = 1; effect <= 4; ++effect) {
        // One sprite per character.
        int rendered = 0;
        const auto start = Clock::now();
        // The clock is checked once per pass over the sample, so the loop overruns a little.
        // Dividing by the time really elapsed corrects for it: 40,000 characters in 1.25 s give
        // 32,000 per second.
        while (Seconds(start) < 1.0) {
            for (const std::string& c : characters) {
                mirt::Sprite sprite;
                c.copy(sprite.character, c.size());
                sprite.color = 0xFFFFFF;
                sprite.effect = effect;
                sprite.shadow_color = -1;
                sprite.border_color = -1;
                table.RenderCharText(0, sprite, defaults);
                ++rendered;
            }
        }
        const double per_char = rendered / Seconds(start);
        // Whole strings.
        int strings = 0;
        const auto string_start = Clock::now();
        while (Seconds(string_start) < 1.0) {
            mirt::Sprite sprite;
            // Made inside the loop, so copying the line is part of the timed cost.
            sprite.text = std::make_shared<const std::string>(line);
            sprite.effect = effect;
            table.RenderStringText(0, sprite, defaults);
            ++strings;
        }
        // Counted in characters to compare with the figure above: 5,000 strings in one second are
        // 100,000 characters.
        const double per_string = strings * line_characters / Seconds(string_start);
        std::printf("effect %d: %9.0f characters/s as character sprites, %9.0f characters/s in strings\n",
                    effect, per_char, per_string);
    }

    // Redefines slot 0, so it has to come after the rendering loops. 24 is the fixed advance and 0
    // measures without one.
    for (const int advance : {24, 0}) {
        table.DefineSlot(0, mirt::FontSlotDefinition{"IPAGothic", 24, 0, 400, true, advance, 24});
        int measured = 0;
        const auto start = Clock::now();
        while (Seconds(start) < 0.5) {
            mirt::TextSize size;
            table.MeasureText(0, line, size);
            ++measured;
        }
        std::printf("measure, advance %2d: %9.0f lines of 20 characters/s\n", advance, measured / Seconds(start));
    }
    // Fixed text, not measured here; it needs editing by hand when the font table's caching
    // changes.
    std::printf("glyph bitmaps are not cached; kept: one open face per font file, at most 256 resolved\n"
                "face names, a 60 KiB table of converted double-byte codes, and one glyph image per slot\n");
    return 0;
}
