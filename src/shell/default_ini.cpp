/*
 * Turns the text of default.ini into settings. ReadIni fetches the bytes, ApplyIniText cuts them
 * into lines, SplitLine makes a key and its values of a line, and IniApplier stores them through a
 * small setter for the kind of value. Lines take effect one by one in text order, so a later
 * scalar setting replaces an earlier one while list settings add up. Some lines do more than
 * store: cursor files are loaded, and a missing save folder can bring up a question while the text
 * is still being worked through.
 */
#include "shell/default_ini.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/text.h"
#include "shell/cursors.h"
#include "shell/directories.h"
#include "shell/file_search.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

constexpr size_t kLineBufferSize = 1024;  // a line and its terminating zero
constexpr size_t kMaxValues = 16;
constexpr size_t kFolderMax = 259;        // the folder and its final backslash

// The literal is split after \x81 because a hex escape takes in every hex digit that follows:
// \x81B would be one escape, not a byte and the letter B. Format fills in the single %s.
constexpr char kCreateFolderText[] =
    "%s\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B\x83t\x83H\x83\x8B\x83_\x82\xF0\x8D\xEC"
    "\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H";  // "%s does not exist. Create the folder?"
constexpr char kConfirmCaption[] = "\x8Am\x94" "F";  // "Confirm"

struct IniLine {
    std::string key;
    std::vector<std::string> values;
};

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\0'; }

// Splits one line (already cut at its end) into key and values; nullopt for a line to
// ignore (no key, or two words before "=").
std::optional<IniLine> SplitLine(std::string line) {
    // Separators and the comment become zero bytes; double-byte characters stay whole.
    for (size_t i = 0; i < line.size();) {
        const size_t length = platform::CharLengthCp932(line, i);
        if (length == 0) {
            line.resize(i);
            break;
        }
        if (length == 1) {
            // A comment may start anywhere, also inside a word: "Key = a//b" gives the value "a".
            if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
                line.resize(i);
                break;
            }
            if (IsSeparator(line[i])) line[i] = '\0';
        }
        i += length;
    }
    // "WindowSize = 800, 600" is now WindowSize, a zero, =, a zero, 800, two zeros, 600. The scan
    // below yields the key and the values "800" and "600", a run of zeros counting as one gap.
    size_t at = 0;
    while (at < line.size() && line[at] == '\0') ++at;
    const size_t key_start = at;
    while (at < line.size() && line[at] != '\0' && line[at] != '=') at += platform::CharLengthCp932(line, at);
    if (at == key_start) return std::nullopt;
    IniLine result;
    result.key = line.substr(key_start, at - key_start);
    while (at < line.size() && line[at] == '\0') ++at;
    if (at >= line.size()) return result;  // no "=": a key without values
    if (line[at] != '=') {
        // A second word: the line is ignored when an "=" follows, else the key has no values.
        return line.find('=', at) == std::string::npos ? std::optional<IniLine>(result) : std::nullopt;
    }
    ++at;
    // Only a zero byte ends a value, so a later "=" is ordinary text: "Key = a=b" gives the one
    // value "a=b". Values beyond kMaxValues are dropped.
    while (at < line.size() && result.values.size() < kMaxValues) {
        while (at < line.size() && line[at] == '\0') ++at;
        if (at >= line.size()) break;
        const size_t start = at;
        while (at < line.size() && line[at] != '\0') at += platform::CharLengthCp932(line, at);
        result.values.push_back(line.substr(start, at - start));
    }
    return result;
}

// Base 0 follows the C convention: "0x10" is 16, "010" is 8, and text without a leading number is
// 0.
int32_t Number(const std::string& text) { return platform::Strtol(text.c_str(), static_cast<const char**>(nullptr), 0); }

// The last byte alone is not enough: the double-byte character 95 5C ends in the backslash's code.
// The answer is then false, and SaveFolder still appends a real backslash.
bool EndsWithBackslash(const std::string& text) {
    bool last_is_backslash = false;
    for (size_t i = 0; i < text.size();) {
        const size_t length = platform::CharLengthCp932(text, i);
        if (length == 0) break;
        last_is_backslash = length == 1 && text[i] == '\\';
        i += length;
    }
    return last_is_backslash;
}

class IniApplier {
public:
    IniApplier(SystemConfig& config, FileSearch& files, platform::UiPrompts& prompts)
        : c_(config), files_(files), prompts_(prompts) {}

    void Apply(const IniLine& line) {
        const std::string& k = line.key;
        const auto& v = line.values;
        if (k == "WindowSize") return TwoInts(v, c_.window_width, c_.window_height);
        if (k == "NomalCursor") return Cursor(v, c_.configured_normal_cursor_name, c_.current_normal_cursor_name, true);
        if (k == "SelectCursor") return Cursor(v, c_.configured_select_cursor_name, c_.current_select_cursor_name, false);
        if (k == "SaveDataIndexCommentStartLength") return Int(v, c_.save_data_index_comment_start_length);
        if (k == "TransitionWaitType") return Int(v, c_.transition_wait_type);
        // Takes effect at once, so it can help only the cursor lines below it. Without a value it
        // sets the empty text, which matches any label, rather than switching the volume pass off.
        if (k == "FileSearchVolumeName") return files_.SetVolumeName(v.empty() ? std::string() : v[0]);
        // Two keys share one field; the later line wins.
        if (k == "SelectPointSaveDataEnable" || k == "SaveDataIntoSelectPointData")
            return Bool(v, c_.select_point_save_data_enable);
        if (k == "SaveDataIntoHistoryData") return Bool(v, c_.save_data_into_history_data);
        if (k == "SaveDataDirectory") return SaveFolder(v);
        if (k == "FileWriteFalseContinue") return Bool(v, c_.file_write_false_continue);
        if (k == "HistoryStringVisibleCompleteOnly") return Bool(v, c_.history_string_visible_complete_only);
        if (k == "HistoryRowsMargin") return Int(v, c_.history_rows_margin);
        if (k == "HistorySoundIconPositionType") return Int(v, c_.history_sound_icon_position_type);
        if (k == "HistorySoundIconPositionSet")
            return TwoInts(v, c_.history_sound_icon_position_x, c_.history_sound_icon_position_y);
        if (k == "PopmenuDisableHistoryMode") return Bool(v, c_.popmenu_disable_history_mode);
        if (k == "PopmenuDisableViewMode") return Bool(v, c_.popmenu_disable_view_mode);
        if (k == "SkipDrawSmooth") return Bool(v, c_.skip_draw_smooth);
        if (k == "SelectIDAutoSet") return Bool(v, c_.select_id_auto_set);
        if (k == "SoundVolumeType") {
            Bool(v, c_.voice_volume_log_scale);
            return Bool(v, c_.movie_volume_log_scale);
        }
        if (k == "FontShadowThickSize") return Int(v, c_.font_shadow_thick_size);
        if (k == "FontBorderThickSize") return Int(v, c_.font_border_thick_size);
        if (k == "SaveDataIntoKeyWaitIconNumber") return Bool(v, c_.save_data_into_key_wait_icon_number);
        if (k == "SaveDataIntoMouseCursor") return Bool(v, c_.save_data_into_mouse_cursor);
        if (k == "SaveDataWithoutScriptData") return Bool(v, c_.save_data_without_script_data);
        if (k == "SaveDataWithoutGraphicTransmittance") return List(v, c_.save_data_without_graphic_transmittance);
        if (k == "SaveDataWithoutGraphicLayer") return List(v, c_.save_data_without_graphic_layer);
        if (k == "SpriteWithoutGraphicAttribute") return List(v, c_.sprite_without_graphic_attribute);
        // "DebugMode_SaveDataWithoutScriptData" is recognised and ignored, like any other key.
    }

private:
    // A missing value leaves the field as it was, unlike Bool, which then stores 0.
    static void Int(const std::vector<std::string>& v, int32_t& field) {
        if (!v.empty()) field = Number(v[0]);
    }
    static void Bool(const std::vector<std::string>& v, uint8_t& field) {
        field = (!v.empty() && Number(v[0]) != 0) ? 1 : 0;
    }
    // Both or neither: a single value changes nothing.
    static void TwoInts(const std::vector<std::string>& v, int32_t& first, int32_t& second) {
        if (v.size() < 2) return;
        first = Number(v[0]);
        second = Number(v[1]);
    }
    // Appends, so repeated lines add up: "1, 2" and then "3" put 1, 2, 3 behind whatever the list
    // held. A list longer than one line may carry can be spread this way.
    static void List(const std::vector<std::string>& v, std::vector<int32_t>& list) {
        for (const std::string& value : v) list.push_back(Number(value));
    }

    // The two names differ after a failed load: configured holds what the ini asked for, while
    // current changes only once the new cursor is in place. A name over the limit changes neither.
    void Cursor(const std::vector<std::string>& v, std::string& configured, std::string& current, bool normal) {
        if (v.empty() || v[0].size() > kCursorNameMax) return;
        configured = v[0];
        auto cursor = LoadCursorFile(files_, v[0]);
        if (!cursor) return;
        if (normal) {
            c_.SetNormalCursor(std::move(cursor));
        } else {
            c_.SetSelectCursor(std::move(cursor));
        }
        current = v[0];
    }

    void SaveFolder(const std::vector<std::string>& v) {
        if (v.empty()) return;
        std::string folder = v[0];
        // Added before the length test so that the limit covers it: a name of 259 bytes without a
        // backslash grows to 260 and is refused.
        if (!EndsWithBackslash(folder)) folder += '\\';
        if (folder.size() > kFolderMax) return;
        // Stored before the folder is looked for, so the setting stands even when the player
        // declines or the creation fails.
        c_.save_data_directory = folder;
        c_.save_folder_set = 1;
        if (DirectoryExists(folder)) return;
        const std::string question = Format(kCreateFolderText, folder);
        const int answer = prompts_.MessageBox(platform::kNoWindow, question, kConfirmCaption,
                                               platform::kBoxOkCancel | platform::kBoxIconInformation);
        if (answer != platform::kAnswerOk) return;
        if (!CreateDirectoryTree(folder)) {
            prompts_.MessageBox(platform::kNoWindow, Format("Directory Create Error [%s]", folder), "Error",
                                platform::kBoxOk | platform::kBoxIconStop);
        }
    }

    static std::string Format(const char* format, const std::string& argument) {
        // The two bytes of %s are replaced, so this size holds the result and its zero, given a
        // format with one %s and no other directive.
        std::vector<char> buffer(std::strlen(format) + argument.size() + 1);
        std::snprintf(buffer.data(), buffer.size(), format, argument.c_str());
        return buffer.data();
    }

    SystemConfig& c_;
    FileSearch& files_;
    platform::UiPrompts& prompts_;
};

}  // namespace

void ApplyIniText(std::string_view text, SystemConfig& config, FileSearch& files, platform::UiPrompts& prompts) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    IniApplier applier(config, files, prompts);
    size_t at = 0;
    while (at < text.size()) {
        // Each CR and each LF ends a line; a double-byte character is taken whole even
        // when its second byte is a CR or an LF.
        std::string line;
        bool too_long = false;
        while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
            const size_t length = platform::CharLengthCp932(text, at);
            // Strictly less leaves room for the terminating zero: at most 1023 bytes are accepted.
            if (line.size() + length < kLineBufferSize) {
                line.append(text.substr(at, length));
            } else {
                // Reading goes on to the line's end, so the remainder is not taken for a line of
                // its own.
                too_long = true;
            }
            at += length;
        }
        // In a CR LF pair the LF then ends an empty line, which is skipped.
        if (at < text.size()) ++at;  // the CR or LF
        if (line.empty() || too_long) continue;  // a line that does not fit is refused whole
        if (auto parsed = SplitLine(std::move(line))) applier.Apply(*parsed);
    }
}

bool ReadIni(SystemConfig& config, FileSearch& files, platform::UiPrompts& prompts) {
    std::vector<uint8_t> data;
    size_t size = 0;
    if (!files.FindOrReadFile("default.ini", data, size)) return false;
    ApplyIniText(std::string_view(reinterpret_cast<const char*>(data.data()), size), config, files, prompts);
    return true;
}

}  // namespace mirt
