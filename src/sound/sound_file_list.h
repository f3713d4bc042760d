#pragma once
// The file names of a sound voice: one name, or several joined by TAB characters (a
// streamed voice plays them one after another; a whole sound joins them). The fields are
// found code-page-932-aware, so a TAB is never the trail byte of a double-byte character.
#include <optional>
#include <string>

namespace mirt {

inline constexpr char kSoundFieldSeparator = '\t';

// The number of TAB-separated fields of a name list (a name without TAB is one field; an
// empty or null text has none).
int CountSoundFields(const char* names);
// Field n (from 0), or nullopt when there is no such field.
std::optional<std::string> SoundField(const char* names, int n);

}  // namespace mirt
