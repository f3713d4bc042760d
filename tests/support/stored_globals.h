#pragma once
// The global variables a game's System.dat holds, read back with the program's own reader:
// what scenario tests look at after the program has ended.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirt {
class SystemConfig;
}

namespace mirt::test {

class StoredGlobals {
public:
    explicit StoredGlobals(const std::vector<uint8_t>& system_dat);
    ~StoredGlobals();

    int32_t Flag(int n) const;
    // The text, or "unset" for a GlobalString never set.
    std::string String(int n) const;

private:
    std::unique_ptr<SystemConfig> config_;
};

}  // namespace mirt::test
