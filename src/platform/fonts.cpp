/*
 * Finds a font file for a CP932 face name, then measures and draws CP932 text with it into 32-bit
 * pixels. A process-wide FontSystem picks the file through fontconfig with its own alias rules and
 * opens it with FreeType; lookups and opened faces are cached there. LogicalFont::Create gives
 * each font its own FT_Size on a face that other fonts may share, so Measure and Draw must
 * activate that size before asking for a glyph. The entry points take FontSystem's mutex
 * themselves, because the active size, the glyph slot and the caches are shared between threads.
 */
#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/text.h"

namespace mirt::platform {

namespace {

// --- The alias table ----------------------------------------------------------------
// Windows Japanese face names (UTF-8) and the IPA family that stands in for each.
struct FaceAlias {
    const char* windows_name;
    const char* ipa_family;
};

// Used in two ways: the last XML rule appends it to every request, and Match asks for it directly
// when the first attempt gives no usable face.
constexpr const char* kFallbackFamily = "IPAGothic";

// The rules run in table order on the same pattern, so a name in the right column must not also
// appear in the left one, or a later rule would replace it again. Spellings with an ideographic
// space have rows of their own.
constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ　ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ　Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ　明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ　Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"メイリオ", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},
    {"游ゴシック", "IPAPGothic"},
    {"Yu Gothic", "IPAPGothic"},
    {"Yu Gothic UI", "IPAPGothic"},
    {"游明朝", "IPAPMincho"},
    {"Yu Mincho", "IPAPMincho"},
    {"ＭＳ ゴシック体", "IPAGothic"},
    {"ＭＳ 明朝体", "IPAMincho"},
};

// Escapes what XML element text needs. Quotes may pass because the text goes between tags, never
// into an attribute. Working byte by byte is fine for UTF-8: the bytes of a multi-byte character
// are all 0x80 or above.
void AppendXmlText(std::string& xml, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': xml += "&amp;"; break;
            case '<': xml += "&lt;"; break;
            case '>': xml += "&gt;"; break;
            default: xml += c;
        }
    }
}

// One rule per alias replaces the whole family list, so nothing else can come first;
// the last rule puts the fallback family behind whatever was asked for.
std::string AliasConfigXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const FaceAlias& alias : kFaceAliases) {
        xml += "<match target=\"pattern\"><test name=\"family\" compare=\"eq\" ignore-blanks=\"true\"><string>";
        AppendXmlText(xml, alias.windows_name);
        xml += "</string></test><edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>";
        AppendXmlText(xml, alias.ipa_family);
        xml += "</string></edit></match>\n";
    }
    // This rule has no test, so it also applies to a request without a family, whose list then
    // holds the fallback alone.
    xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\" binding=\"strong\"><string>";
    xml += kFallbackFamily;
    xml += "</string></edit></match>\n</fontconfig>\n";
    return xml;
}

// --- The font system ----------------------------------------------------------------
struct ResolvedFace {
    std::string path;
    // Number of the face inside the file; a font collection holds several.
    int index = 0;
    // The family fontconfig chose, which may differ from the name asked for.
    std::string family;
    // Tells Create that the file is already bold, so no emboldening is added on top.
    bool face_is_bold = false;
};

// Holds the FreeType library, the usable fonts and the caches. Its methods do not lock; callers
// hold mutex() for as long as they use a returned pointer or face.
class FontSystem {
public:
    static FontSystem& Get() {
        // Never destroyed: a thread may still draw text while the process ends.
        static FontSystem* const system = new FontSystem();
        return *system;
    }

    std::recursive_mutex& mutex() { return mutex_; }
    // Reports on FreeType alone. If fontconfig fails, matching finds nothing and the family list
    // is empty.
    bool ok() const { return library_ != nullptr; }

    // Face name (UTF-8) and boldness to a font file; cached. Caller holds the lock.
    const ResolvedFace* Resolve(const std::string& face_utf8, bool bold) {
        // The result points into the cache, so it is valid until a later call clears the map.
        // Create and ResolveFontFile copy what they need before unlocking.
        const std::pair<std::string, bool> key{face_utf8, bold};
        if (auto it = resolved_.find(key); it != resolved_.end()) return &it->second;
        ResolvedFace face;
        // A failure is not cached; the next request for the same name searches again.
        if (!Match(face_utf8, bold, face)) return nullptr;
        // Dropping all entries at once bounds the memory used by arbitrary names. Opened faces
        // live in a separate map and are not affected.
        if (resolved_.size() >= kResolvedCacheMax) resolved_.clear();
        return &resolved_.emplace(key, std::move(face)).first->second;
    }

    // The opened face of a file; faces stay open for the process. Caller holds the lock.
    FT_Face OpenFace(const ResolvedFace& resolved) {
        // Keyed by file and index, not by name, so different names that resolve to the same font
        // share one FT_Face.
        const std::pair<std::string, int> key{resolved.path, resolved.index};
        if (auto it = faces_.find(key); it != faces_.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, resolved.path.c_str(), resolved.index, &face) != 0) return nullptr;
        // ForEachGlyph looks glyphs up by Unicode code point and Create sets arbitrary sizes, so a
        // face lacking either ability is closed and reported as a failure.
        if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        faces_.emplace(key, face);
        return face;
    }

    std::vector<std::string> Families() {
        std::vector<std::string> names;
        if (fonts_ == nullptr) return names;
        for (int i = 0; i < fonts_->nfont; ++i) {
            FcPattern* font = fonts_->fonts[i];
            FcLangSet* langs = nullptr;
            if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) continue;
            // Keeps fonts whose language set covers Japanese exactly; a match that differs in
            // territory is not enough.
            if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangEqual) continue;
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
            const std::string utf8 = reinterpret_cast<const char*>(family);
            const std::string cp932 = Utf8ToCp932(utf8);
            // Conversion to CP932 may lose characters. A name is kept if it converts back to the
            // same UTF-8, so that it still names this family when it is passed in again as CP932.
            if (cp932.empty() || Cp932ToUtf8(cp932) != utf8) continue;  // no CP932 form
            names.push_back(cp932);
        }
        // unique removes neighbouring duplicates only, hence the sort first. Duplicates arise when
        // a family has several styles, each a font of its own.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

    // Code point of one CP932 character (1 or 2 bytes). Caller holds the lock.
    char32_t CodePoint(const char* p, size_t length) {
        const uint8_t b0 = static_cast<uint8_t>(p[0]);
        if (length == 1) {
            if (b0 < 0x80) return b0;
            // The half-width block has the same order in both encodings: 0xB1 gives 0xFF61 + 0x10
            // = 0xFF71.
            if (b0 >= 0xA1 && b0 <= 0xDF) return 0xFF61 + (b0 - 0xA1);  // half-width katakana
            if (IsLeadByte(b0)) return 0xFFFD;  // a lone lead byte at the end
            return Convert(std::string_view(p, 1));
        }
        const uint8_t b1 = static_cast<uint8_t>(p[1]);
        // Packs the lead bytes 0x81-0x9F into rows 0-30 and 0xE0-0xFC into rows 31-59. For 0x82
        // 0xA0 the row is 1 and the entry 1 * 256 + 160 = 416. Any other lead byte would index
        // outside the table.
        const size_t lead_index = b0 <= 0x9F ? b0 - 0x81 : b0 - 0xE0 + 31;
        char32_t& entry = double_byte_[lead_index * 256 + b1];
        // Zero marks an entry not converted yet. Convert yields 0xFFFD for a pair without a single
        // code point, so failures are remembered too.
        if (entry == 0) entry = Convert(std::string_view(p, 2));
        return entry;
    }

private:
    static constexpr size_t kResolvedCacheMax = 256;

    FontSystem() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        system_config_ = FcInitLoadConfigAndFonts();
        // A separate configuration holding just the alias rules, so the substitution rules of the
        // system do not change which family is picked.
        rules_ = FcConfigCreate();
        if (rules_ != nullptr) {
            const std::string xml = AliasConfigXml();
            FcConfigParseAndLoadFromMemory(rules_, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
        }
        // Only outline fonts can be drawn at every size.
        fonts_ = FcFontSetCreate();
        FcFontSet* all = system_config_ != nullptr ? FcConfigGetFonts(system_config_, FcSetSystem) : nullptr;
        if (all != nullptr && fonts_ != nullptr) {
            for (int i = 0; i < all->nfont; ++i) {
                FcBool scalable = FcFalse;
                if (FcPatternGetBool(all->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
                // The font set takes over one reference per pattern and releases it when
                // destroyed. The system configuration keeps its own, so the set needs an extra
                // one.
                FcPatternReference(all->fonts[i]);
                FcFontSetAdd(fonts_, all->fonts[i]);
            }
        }
    }

    // Returns the replacement character unless the bytes give exactly one code point.
    static char32_t Convert(std::string_view bytes) {
        const std::u32string converted = Cp932ToUtf32(bytes);
        return converted.size() == 1 ? converted[0] : 0xFFFD;
    }

    // Makes one fontconfig request and fills out if it yields a file. fontconfig returns the
    // nearest font rather than an exact one, so an unknown family normally still finds something.
    bool MatchOnce(const std::string& face_utf8, bool bold, bool use_rules, ResolvedFace& out) {
        if (fonts_ == nullptr || fonts_->nfont == 0) return false;
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) return false;
        if (!face_utf8.empty()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face_utf8.c_str()));
        }
        FcLangSet* japanese = FcLangSetCreate();
        FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, japanese);
        // The pattern stores its own copy of the language set, so this one can be freed at once.
        FcLangSetDestroy(japanese);
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        // The rules must run before the defaults are filled in and before matching. The fallback
        // attempt skips them and looks its name up as it stands.
        if (use_rules && rules_ != nullptr) FcConfigSubstitute(rules_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* sets[] = {fonts_};
        FcPattern* match = FcFontSetMatch(rules_, sets, 1, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) return false;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        int weight = FC_WEIGHT_REGULAR;
        const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
        if (found) {
            // The strings belong to the match pattern and must be copied before it is destroyed
            // below.
            out.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
                out.family = reinterpret_cast<const char*>(family);
            }
            if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
                out.face_is_bold = weight >= FC_WEIGHT_DEMIBOLD;
            }
        }
        FcPatternDestroy(match);
        return found;
    }

    // Opens the face as part of the test, so a file that fontconfig knows but FreeType cannot use
    // leads to the fallback instead of an error. Resolve therefore caches only faces that have
    // opened.
    bool Match(const std::string& face_utf8, bool bold, ResolvedFace& out) {
        if (MatchOnce(face_utf8, bold, true, out) && OpenFace(out) != nullptr) return true;
        // The failed attempt may have filled some fields; clear them so that they do not mix with
        // the fallback's.
        out = ResolvedFace{};
        if (MatchOnce(kFallbackFamily, bold, false, out) && OpenFace(out) != nullptr) return true;
        return false;
    }

    // Recursive because ~State locks it and can run while Create already holds it.
    std::recursive_mutex mutex_;
    FT_Library library_ = nullptr;
    FcConfig* system_config_ = nullptr;
    FcConfig* rules_ = nullptr;
    FcFontSet* fonts_ = nullptr;
    std::map<std::pair<std::string, bool>, ResolvedFace> resolved_;
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    // 60 lead bytes by 256 trail bytes, filled on first use by CodePoint.
    std::array<char32_t, 60 * 256> double_byte_{};
};

// Halves round away from zero: 17.5 gives 18.
int32_t RoundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

// Largest em the rasteriser is asked for; larger cells keep their metrics.
constexpr double kMaxEmPixels = 4096.0;
// Bounds the requested height so that the metrics computed from it stay well inside int32_t for
// ordinary fonts.
constexpr int32_t kMaxCellHeight = 1 << 20;

}  // namespace

// The scaled form of a font. It owns size but only borrows face, which FontSystem keeps open and
// other fonts may use at the same time.
struct LogicalFont::State {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int32_t cell_height = 0;
    int32_t ascent = 0;
    bool bold = false;
    FT_Pos bold_strength = 0;   // 26.6 pixels the outline grows by
    int32_t bold_advance = 0;  // pixels added to every advance
    std::string path;
    std::string family;

    // Freeing a size changes the list of sizes held by the shared face, so it needs the lock as
    // well.
    ~State() {
        if (size != nullptr) {
            std::lock_guard<std::recursive_mutex> lock(FontSystem::Get().mutex());
            FT_Done_Size(size);
        }
    }

    // Caller holds the lock and has activated the size.
    int32_t Advance(FT_UInt glyph) const {
        FT_Fixed advance = 0;
        // The advance is taken unhinted for both rendering modes, so Measure and Draw agree on
        // positions. A glyph without an advance counts as zero wide, without the bold addition.
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING, &advance) != 0) return 0;
        // FreeType reports 16.16 pixels; adding one half before the shift rounds to the nearest.
        // 7.5 pixels is 0x78000, plus 0x8000 is 0x80000, which gives 8.
        return static_cast<int32_t>((advance + 0x8000) >> 16) + bold_advance;
    }

    // Calls per_glyph in text order, stopping at the first zero byte. A character the face lacks
    // gives glyph index 0, the font's missing-glyph shape, and is still passed on.
    template <typename PerGlyph>
    void ForEachGlyph(std::string_view text, PerGlyph per_glyph) const {
        FontSystem& system = FontSystem::Get();
        const size_t zero = text.find('\0');
        if (zero != std::string_view::npos) text = text.substr(0, zero);
        for (size_t i = 0; i < text.size();) {
            const size_t length = CharLengthCp932(text, i);
            // A zero length would never move i forward, so the loop ends here.
            if (length == 0) break;
            const char32_t code = system.CodePoint(text.data() + i, length);
            per_glyph(FT_Get_Char_Index(face, code));
            i += length;
        }
    }
};

LogicalFont::LogicalFont(std::unique_ptr<State> state) : state_(std::move(state)) {}
LogicalFont::~LogicalFont() = default;

// Returns nullptr when no usable face is found or FreeType refuses the size. A positive height is
// the height of the whole cell, a negative one the em height, and zero means an em of 16 pixels.
std::unique_ptr<LogicalFont> LogicalFont::Create(const FontDescription& description) {
    FontSystem& system = FontSystem::Get();
    if (!system.ok()) return nullptr;
    const bool bold = description.weight >= 700;
    const std::string face_utf8 = Cp932ToUtf8(description.face);
    // Declared before state, so on an early return state is destroyed first, with the lock still
    // held, and ~State then locks a second time on this thread.
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    const ResolvedFace* resolved = system.Resolve(face_utf8, bold);
    if (resolved == nullptr) return nullptr;
    FT_Face face = system.OpenFace(*resolved);
    if (face == nullptr) return nullptr;

    auto state = std::make_unique<State>();
    state->face = face;
    state->path = resolved->path;
    state->family = resolved->family;

    const double units_per_em = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    double win_ascent = face->ascender;
    // FreeType gives the descender as a negative number below the baseline; here it is a positive
    // distance.
    double win_descent = -face->descender;
    // The OS/2 Windows metrics take priority over the ascender and descender. FreeType marks an
    // absent table with version 0xFFFF, and metrics that are both zero are ignored as well.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        win_ascent = os2->usWinAscent;
        win_descent = os2->usWinDescent;
    }
    // Guards the divisions below: without usable metrics the cell is exactly one em, all of it
    // above the baseline.
    if (win_ascent + win_descent <= 0) {
        win_ascent = units_per_em;
        win_descent = 0;
    }
    const double cell_units = win_ascent + win_descent;

    double em_y = 0;
    if (description.height > 0) {
        const int32_t cell = std::min(description.height, kMaxCellHeight);
        // With 1000 units per em, ascent 880 and descent 220, a cell of 22 gives an em of 22 *
        // 1000 / 1100 = 20 and an ascent of 17.6, rounded to 18.
        em_y = cell * units_per_em / cell_units;
        state->cell_height = cell;
        state->ascent = RoundToInt(cell * win_ascent / cell_units);
    } else {
        // Converting to double before negating keeps the smallest int32_t from overflowing. With
        // the same metrics, -20 gives ascent 18 and descent 4.4, rounded to 4, so the cell is 22.
        em_y = description.height < 0 ? std::min<double>(-static_cast<double>(description.height), kMaxCellHeight)
                                      : 16.0;
        state->ascent = RoundToInt(win_ascent * em_y / units_per_em);
        state->cell_height = state->ascent + RoundToInt(win_descent * em_y / units_per_em);
    }
    // The width is that of a half-width character, half an em: 10 asks for an em 20 pixels wide.
    // Zero keeps the natural proportions.
    double em_x = description.width != 0 ? 2.0 * std::abs(static_cast<double>(description.width)) : em_y;
    // Clamped after the cell height and ascent are stored, so this limits the glyph shapes and not
    // the line metrics.
    em_y = std::clamp(em_y, 1.0, kMaxEmPixels);
    em_x = std::clamp(em_x, 1.0, kMaxEmPixels);

    // Scaling the shared face directly would change every other font that uses it.
    if (FT_New_Size(face, &state->size) != 0) {
        state->size = nullptr;
        return nullptr;
    }
    // FT_Set_Char_Size acts on the active size, and a new size is not active by itself.
    FT_Activate_Size(state->size);
    // Sizes are in 1/64 point, and at 72 dpi one point is one pixel: an em of 20 is passed as
    // 1280.
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(em_x * 64)),
                         static_cast<FT_F26Dot6>(std::lround(em_y * 64)), 72, 72) != 0) {
        return nullptr;
    }
    if (bold && !resolved->face_is_bold) {
        state->bold = true;
        // Grows by 1/24 em but at least one pixel: an em of 48 gives 2 pixels, stored as 128 in
        // 26.6 units, and an advance 2 pixels wider.
        const double strength = std::max(1.0, em_x / 24.0);
        state->bold_strength = static_cast<FT_Pos>(std::lround(strength * 64));
        state->bold_advance = std::max(1, RoundToInt(strength));
    }
    return std::unique_ptr<LogicalFont>(new LogicalFont(std::move(state)));
}

// Treats the text as a single line; empty text has zero width but the full cell height. The sum is
// 64-bit and capped, so very long text cannot wrap to a negative width.
TextExtent LogicalFont::Measure(std::string_view cp932) const {
    std::lock_guard<std::recursive_mutex> lock(FontSystem::Get().mutex());
    FT_Activate_Size(state_->size);
    int64_t width = 0;
    state_->ForEachGlyph(cp932, [&](FT_UInt glyph) { width += state_->Advance(glyph); });
    return TextExtent{static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), state_->cell_height};
}

namespace {

// Coverage blend of two pixels, each channel rounded to the nearest value: red and blue
// share one 32-bit lane pair, green goes alone.
uint32_t Blend(uint32_t below, uint32_t colour, uint32_t coverage) {
    if (coverage >= 255) return colour;
    if (coverage == 0) return below;
    const uint32_t inverse = 255 - coverage;
    auto divide_by_255 = [](uint32_t lanes) {
        // Adds 128 to both lanes, then uses (v + v / 256) / 256 in place of a division by 255.
        // Blending 200 over 100 at coverage 128 gives v = 38300 + 128 = 38428, then (38428 + 150)
        // / 256 = 150. A lane reaches at most 65407, so nothing carries into its neighbour.
        lanes += 0x00800080u;
        return ((lanes + ((lanes >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    // The two weights add up to 255, so a lane holds at most 255 * 255 = 65025 and fits its 16
    // bits.
    const uint32_t red_blue = divide_by_255((below & 0xFF00FFu) * inverse + (colour & 0xFF00FFu) * coverage);
    const uint32_t green = divide_by_255(((below >> 8) & 0xFFu) * inverse + ((colour >> 8) & 0xFFu) * coverage);
    return red_blue | (green << 8);
}

// Fills a rectangle clipped to the target; right and bottom are exclusive. Coordinates are 64-bit
// because the caller adds a text width to a 32-bit position.
void FillCell(const PixelTarget& target, int64_t left, int64_t top, int64_t right, int64_t bottom,
              uint32_t colour) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, target.width);
    bottom = std::min<int64_t>(bottom, target.height);
    for (int64_t y = top; y < bottom; ++y) {
        // row_step counts pixels, not bytes, since it is added to a uint32_t pointer.
        uint32_t* row = target.top_row + y * target.row_step;
        // When the cell lies wholly beside the target, right can end up below left; the max turns
        // that into an empty range. A left of 100 on a target 80 wide fills from 100 to 100.
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

void BlitGlyph(const PixelTarget& target, const FT_Bitmap& bitmap, int64_t x0, int64_t y0,
               uint32_t colour) {
    // The limits are in bitmap coordinates. On a target 80 wide, x0 = -3 starts at column 3, and
    // x0 = 75 with a bitmap 10 wide stops before column 5.
    const int64_t first_row = std::max<int64_t>(0, -y0);
    const int64_t last_row = std::min<int64_t>(bitmap.rows, target.height - y0);
    const int64_t first_column = std::max<int64_t>(0, -x0);
    const int64_t last_column = std::min<int64_t>(bitmap.width, target.width - x0);
    for (int64_t r = first_row; r < last_row; ++r) {
        // Rows are pitch bytes apart, which may be more than the pixels need because of padding.
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        uint32_t* row = target.top_row + (y0 + r) * target.row_step + x0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int64_t c = first_column; c < last_column; ++c) {
                // Eight pixels per byte, the leftmost in the highest bit: column 10 is byte 1,
                // mask 0x20.
                if ((src[c >> 3] & (0x80 >> (c & 7))) != 0) row[c] = colour;
            }
        } else {
            for (int64_t c = first_column; c < last_column; ++c) {
                if (src[c] != 0) row[c] = Blend(row[c], colour, src[c]);
            }
        }
    }
}

}  // namespace

// Draws one line whose cell has its top left corner at x, y; parts outside the target are clipped.
void LogicalFont::Draw(const PixelTarget& target, int32_t x, int32_t y, std::string_view cp932,
                       const TextDrawStyle& style) const {
    if (target.top_row == nullptr || target.width <= 0 || target.height <= 0) return;
    std::lock_guard<std::recursive_mutex> lock(FontSystem::Get().mutex());
    State& s = *state_;
    // Another font may have left its own size active on the shared face.
    FT_Activate_Size(s.size);
    const bool mono = style.rendering == GlyphRendering::kMonochrome;
    // The whole background is filled before the first glyph. Filling cell by cell would erase the
    // parts of a glyph that reach into the next cell.
    if (style.opaque) {
        int64_t width = 0;
        s.ForEachGlyph(cp932, [&](FT_UInt glyph) { width += s.Advance(glyph); });
        FillCell(target, x, y, int64_t{x} + width, int64_t{y} + s.cell_height, style.background_colour);
    }
    // Embedded bitmaps are refused because emboldening needs an outline. Monochrome glyphs are
    // hinted for one-bit output, smooth ones are left unhinted.
    const FT_Int32 load_flags =
        FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : (FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL));
    const FT_Render_Mode render_mode = mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    int64_t pen = x;
    const int64_t baseline = int64_t{y} + s.ascent;
    s.ForEachGlyph(cp932, [&](FT_UInt glyph) {
        const int32_t advance = s.Advance(glyph);
        // A glyph may reach beyond its advance (bearings, emboldening): skip only those
        // that lie more than a cell outside the target.
        const bool may_show = pen - s.cell_height < target.width && pen + advance + s.cell_height > 0;
        // If loading or rendering fails, the glyph is left out but the pen still moves, so the
        // following text stays in place.
        if (may_show && FT_Load_Glyph(s.face, glyph, load_flags) == 0) {
            FT_GlyphSlot slot = s.face->glyph;
            if (s.bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                // Must come between loading and rendering. It widens horizontally only, so the
                // glyph still fits the cell height.
                FT_Outline_EmboldenXY(&slot->outline, s.bold_strength, 0);
            }
            if (FT_Render_Glyph(slot, render_mode) == 0) {
                // bitmap_top counts upwards from the baseline, hence the subtraction: baseline 18
                // and top 15 start at row 3. The slot is reused by the next load, so its bitmap
                // has to be copied now.
                BlitGlyph(target, slot->bitmap, pen + slot->bitmap_left, baseline - slot->bitmap_top,
                          style.text_colour);
            }
        }
        pen += advance;
    });
}

int32_t LogicalFont::cell_height() const { return state_->cell_height; }
int32_t LogicalFont::ascent() const { return state_->ascent; }
// True when the boldness is added here; false also for a bold request served by a bold file.
bool LogicalFont::synthetic_bold() const { return state_->bold; }
const std::string& LogicalFont::file_path() const { return state_->path; }
const std::string& LogicalFont::family() const { return state_->family; }

// Uses the same lookup and the same limit of 700 as Create, so it names the file Create would
// choose. Empty when nothing usable is found.
std::string ResolveFontFile(std::string_view face_cp932, int32_t weight) {
    FontSystem& system = FontSystem::Get();
    const std::string face_utf8 = Cp932ToUtf8(face_cp932);
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    const ResolvedFace* resolved = system.Resolve(face_utf8, weight >= 700);
    return resolved != nullptr ? resolved->path : std::string();
}

std::vector<std::string> EnumerateFontFamilies() {
    FontSystem& system = FontSystem::Get();
    std::lock_guard<std::recursive_mutex> lock(system.mutex());
    return system.Families();
}

}  // namespace mirt::platform
