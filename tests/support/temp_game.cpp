/*
 * Creates a uniquely named folder under the system's temporary directory and removes it with
 * everything inside on destruction. Write and Read resolve their names against that folder, and
 * CopyDemoGame fills it from the source tree.
 */
#include "support/temp_game.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mirt::test {

TempGame::TempGame() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirt-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempGame::~TempGame() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempGame::Write(const std::string& name, const std::string& bytes) const {
    return Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::filesystem::path TempGame::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    // An existing file is replaced; the stream closes on return, so the caller finds the bytes
    // flushed.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::optional<std::vector<uint8_t>> TempGame::Read(const std::string& name) const {
    return ReadFileBytes(path_ / name);
}

bool TempGame::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

void CopyDemoGame(const TempGame& game) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MIRT_SOURCE_DIR) / "demo")) {
        // Only the top level is copied; subfolders are passed over.
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        std::filesystem::copy_file(entry.path(), game / entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    // Stream buffer iterators take the bytes raw, white space included; an empty file gives an
    // empty vector, not nullopt.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mirt::test
