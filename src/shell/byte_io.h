#pragma once
// Little-endian fields of binary files, read from and written to byte buffers. Readers
// give 0 for a field that does not lie wholly inside the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

inline uint32_t ReadU32(const uint8_t* bytes, size_t size, size_t offset) {
    if (offset > size || size - offset < 4) return 0;
    const uint8_t* p = bytes + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset) {
    return ReadU32(bytes.data(), bytes.size(), offset);
}
inline int32_t ReadI32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(ReadU32(bytes, offset));
}

// Overwrites the four bytes at `offset`, which the caller has checked lie inside.
inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// True when [offset, offset + size) lies inside a buffer of `total` bytes.
inline bool RangeInside(uint64_t offset, uint64_t size, uint64_t total) {
    return offset <= total && size <= total - offset;
}

// The text of a stored block at [offset, offset + size), which the caller has checked
// lies inside the buffer: its bytes up to the first zero.
inline std::string TextAt(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(size), 0);
    return std::string(begin, end);
}

// A block of a file held in memory, [begin, end) inside the file's bytes, with the checks
// a reader of stored offsets needs. Offsets and sizes are taken in 64 bits, so no sum of
// two stored 32-bit values wraps.
struct ByteBlock {
    const uint8_t* file = nullptr;
    uint64_t begin = 0;
    uint64_t end = 0;

    // True when [offset, offset + size) lies inside the block.
    bool Contains(uint64_t offset, uint64_t size) const {
        return offset >= begin && offset <= end && size <= end - offset;
    }
    // The stored text of `size` bytes at `offset`: it must lie inside the block and hold its
    // terminating zero; the text is the bytes before the first zero.
    bool Text(uint64_t offset, uint64_t size, std::string& out) const {
        if (size == 0 || !Contains(offset, size)) return false;
        const uint8_t* p = file + offset;
        const void* zero = std::memchr(p, 0, static_cast<size_t>(size));
        if (zero == nullptr) return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(zero) - p));
        return true;
    }
    const uint8_t* At(uint64_t offset) const { return file + offset; }
    // A block inside this one (the caller has checked Contains).
    ByteBlock Sub(uint64_t offset, uint64_t size) const { return ByteBlock{file, offset, offset + size}; }
};

inline void WriteU32(uint8_t* p, uint32_t v);

// What a reader may copy out of a block: at most as many bytes as the block holds. In a
// file that is not forged every stored block is copied once, so they fit; a forged file
// whose records all point at the same bytes cannot make the reader take more memory than
// the file itself.
class CopyBudget {
public:
    explicit CopyBudget(uint64_t bytes) : left_(bytes) {}
    bool Take(uint64_t bytes) {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }

private:
    uint64_t left_;
};

// Appends little-endian fields to a growing buffer, or overwrites them in place.
class ByteWriter {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U8(uint8_t v) { bytes_.push_back(v); }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Many 32-bit values at once (the large tables of a file).
    void U32s(const uint32_t* values, size_t count) {
        const size_t at = bytes_.size();
        bytes_.resize(at + count * 4);
        uint8_t* p = bytes_.data() + at;
        for (size_t i = 0; i < count; ++i, p += 4) WriteU32(p, values[i]);
    }
    void Reserve(size_t bytes) { bytes_.reserve(bytes); }
    // A text with its terminating zero, and `extra_zeros` more zero bytes.
    void Text(std::string_view text, size_t extra_zeros = 0) {
        Bytes(text.data(), text.size());
        Zeros(1 + extra_zeros);
    }
    void PutU32(size_t offset, uint32_t v) { mirt::PutU32(bytes_, offset, v); }
    size_t Position() const { return bytes_.size(); }
    std::vector<uint8_t>& Buffer() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Fields at a pointer whose range the caller has already checked.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
inline int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }

inline double ReadF64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void WriteF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace mirt
