/*
 * Reads cursor files through FileSearch, decodes them with DecodeCursorFile and installs the
 * results in SystemConfig. ReloadCursors treats the normal and the select cursor separately, so
 * failing to load one does not stop the other.
 */
#include "shell/cursors.h"

#include <vector>

#include "shell/cursor_file.h"
#include "shell/file_search.h"
#include "shell/system_config.h"

namespace mirt {

std::shared_ptr<platform::Cursor> LoadCursorFile(FileSearch& files, std::string_view name_cp932) {
    std::vector<uint8_t> data;
    size_t size = 0;
    if (!files.FindOrReadFile(name_cp932, data, size)) return nullptr;
    return platform::Cursor::FromFrames(DecodeCursorFile(data.data(), size));
}

void ReloadCursors(SystemConfig& config, FileSearch& files) {
    const std::string& normal_name = config.current_normal_cursor_name.empty()
                                         ? config.configured_normal_cursor_name
                                         : config.current_normal_cursor_name;
    // On a null result the setter is not called, so the cursor set before stays in use.
    if (auto cursor = LoadCursorFile(files, normal_name)) config.SetNormalCursor(std::move(cursor));
    const std::string& select_name = config.current_select_cursor_name.empty()
                                         ? config.configured_select_cursor_name
                                         : config.current_select_cursor_name;
    if (auto cursor = LoadCursorFile(files, select_name)) config.SetSelectCursor(std::move(cursor));
}

}  // namespace mirt
