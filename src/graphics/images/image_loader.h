#pragma once
// Reading image files into Surfaces: the archives first, then the game folder, with the
// "File Access Error" boxes. A file that cannot be opened asks Abort / Retry / Ignore; a
// file that cannot be decoded is read once more without a word, then asks the same with
// code 1001 (colour) or 1002 (mask). Abort ends the program with exit code 3.
//
// The operations themselves are Surface members (LoadFile, LoadMask, LoadWithMask,
// LoadFromMemory, ExportBmp); this header holds what they share with the start-up code.
#include <cstdint>
#include <string_view>

#include "shell/file_access_box.h"  // kAbortExitCode, kFileAccessErrorCaption

namespace mirt {

class FileSearch;

inline constexpr uint32_t kColourDecodeErrorCode = 1001;
inline constexpr uint32_t kMaskDecodeErrorCode = 1002;
inline constexpr char kDecodeErrorComment[] = " graphic format decode error(data broken or file read error)";

// The archives the loaders search first; null (the default) reads plain files only.
// Set once by the start-up sequence; the object must outlive every load.
void SetImageFileSearch(FileSearch* search);
FileSearch* ImageFileSearch();

}  // namespace mirt
