// The save-file chooser over a folder of arbitrary file names (any bytes a Linux name may
// hold) and arbitrary typed names: listing, opening entries and OK never crash, never
// leave the chooser outside an existing folder, and never change the current folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "ui/file_chooser_model.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/mirt-fuzz-chooser-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::filesystem::path(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path folder = Folder();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) std::filesystem::remove_all(entry.path(), error);
    // The input: names separated by zero bytes; the last piece is what the player types.
    std::vector<std::string> names;
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            names.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    const std::string typed = piece;
    for (size_t i = 0; i < names.size() && i < 16; ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.size() > 200)
            continue;
        const std::filesystem::path path = folder / name;
        if (i % 3 == 0) std::filesystem::create_directory(path, error);
        else if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
    const std::string cwd = mirt::platform::CurrentDirectory();
    mirt::platform::SaveFileRequest request;
    request.initial_folder = folder.string();
    request.flags = mirt::platform::kSaveOverwritePrompt | mirt::platform::kSavePathMustExist;
    request.buffer_size = 64 + (size & 255);
    mirt::ui::FileChooserModel model(request);
    for (size_t i = 0; i < model.entries().size(); ++i) {
        const mirt::ui::ChooserEntry entry = model.entries()[i];
        if (entry.parent) continue;
        model.Accept(entry.name_cp932, false);
        model.OpenFolder(folder.string());
    }
    const auto outcome = model.Accept(typed, true);
    if (outcome == mirt::ui::FileChooserModel::Outcome::kChosen && model.chosen_cp932().size() + 1 > request.buffer_size)
        std::abort();
    if (!mirt::platform::DirectoryExists(model.folder())) std::abort();
    if (mirt::platform::CurrentDirectory() != cwd) std::abort();
    return 0;
}
