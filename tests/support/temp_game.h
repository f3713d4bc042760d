#pragma once
// A temporary game folder for tests: files are written into it, read back from it,
// and the folder is removed with the object.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirt::test {

class TempGame {
public:
    TempGame();
    ~TempGame();
    TempGame(const TempGame&) = delete;
    TempGame& operator=(const TempGame&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file (parent folders are created) and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
    std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::optional<std::vector<uint8_t>> Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Copies every file of the bundled demo game into `game` (its README aside).
void CopyDemoGame(const TempGame& game);

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& p);

}  // namespace mirt::test
