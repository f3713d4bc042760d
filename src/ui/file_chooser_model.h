#pragma once
// What the save-file chooser knows, apart from how it looks: the folder it shows, that
// folder's entries (".." first unless at the root, then folders, then files, each sorted),
// and what OK with a typed name leads to. It works on host paths and hands back CP932;
// it never changes the current folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace mirt::ui {

struct ChooserEntry {
    std::string name_cp932;  // as shown and typed
    std::string host_name;   // as the file system has it
    bool folder = false;
    bool parent = false;     // ".."
};

class FileChooserModel {
public:
    // Starts in the request's folder (the current folder when none is given or it is not
    // there); the name field takes the initial file name.
    explicit FileChooserModel(const platform::SaveFileRequest& request);

    const std::string& folder() const { return folder_; }
    std::string FolderCp932() const;
    const std::vector<ChooserEntry>& entries() const { return entries_; }
    // Shows another folder; false (nothing changed) when it cannot be read.
    bool OpenFolder(const std::string& host_path);
    bool OpenParent();

    enum class Outcome {
        kNothing,         // nothing to do (an empty name)
        kOpenedFolder,    // the name was a folder: it is shown now
        kMissingFolder,   // the folder of the name is not there
        kInvalidName,     // the name cannot become a file name here
        kTooLong,         // the whole path does not fit the caller's buffer
        kAskOverwrite,    // the file exists: the player is to be asked first
        kChosen,          // chosen_cp932() holds the full path
    };
    // OK with this name: a file name, or a path relative to the folder shown, or a full
    // path; '\' separates like '/'. `overwrite_confirmed` after the player said yes.
    Outcome Accept(std::string_view name_cp932, bool overwrite_confirmed);
    const std::string& chosen_cp932() const { return chosen_; }
    // The name the last outcome was about (the folder or the file), in CP932.
    const std::string& subject_cp932() const { return subject_; }

private:
    void List();

    uint32_t flags_;
    size_t buffer_size_;
    std::string folder_;
    std::vector<ChooserEntry> entries_;
    std::string chosen_;
    std::string subject_;
};

}  // namespace mirt::ui
