#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace mirt::platform {

const char* NextCharCp932(const char* p) {
    if (p == nullptr || *p == '\0') return p;
    if (IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != '\0') return p + 2;
    return p + 1;
}

size_t CharLengthCp932(std::string_view text, size_t i) {
    if (i >= text.size() || text[i] == '\0') return 0;
    if (IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0') return 2;
    return 1;
}

const char* FindCharCp932(const char* text, char c) {
    if (text == nullptr || c == '\0') return nullptr;
    for (const char* p = text; *p != '\0'; p = NextCharCp932(p)) {
        if (*p == c) return p;
    }
    return nullptr;
}

namespace {

std::string_view UpToZero(std::string_view s) {
    const size_t zero = s.find('\0');
    return zero == std::string_view::npos ? s : s.substr(0, zero);
}

// One iconv descriptor per thread and direction: descriptors carry state and must not
// be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in; on a byte sequence that cannot be converted, appends replacement
    // and skips skip_bad(in, i) bytes.
    template <typename SkipBad>
    std::string Run(std::string_view in, std::string_view replacement, SkipBad skip_bad) {
        std::string out;
        if (!ok()) {
            for (size_t i = 0; i < in.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(in[i]);
                if (c < 0x80) out.push_back(static_cast<char>(c));
                else out.append(replacement);
            }
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 2 + 8);
        size_t pos = 0;
        char buffer[512];
        while (pos < in.size()) {
            char* src = const_cast<char*>(in.data() + pos);
            size_t src_left = in.size() - pos;
            char* dst = buffer;
            size_t dst_left = sizeof buffer;
            const size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
            const int err = errno;
            out.append(buffer, static_cast<size_t>(dst - buffer));
            pos = in.size() - src_left;
            if (r != static_cast<size_t>(-1)) continue;
            if (err == E2BIG) continue;
            // EILSEQ (invalid) or EINVAL (truncated at the end): replace and skip.
            out.append(replacement);
            pos += skip_bad(in, pos);
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t SkipBadCp932(std::string_view in, size_t pos) {
    // A lead byte takes a following byte with it only when that byte could be a trail
    // byte; otherwise the next byte (for instance an ASCII letter) is kept.
    const uint8_t c = static_cast<uint8_t>(in[pos]);
    if (IsLeadByte(c) && pos + 1 < in.size()) {
        const uint8_t t = static_cast<uint8_t>(in[pos + 1]);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) return 2;
    }
    return 1;
}

size_t SkipBadUtf8(std::string_view in, size_t pos) {
    // Skip one whole UTF-8 sequence when it is well-formed (a character without a CP932
    // form), else one byte.
    const uint8_t c = static_cast<uint8_t>(in[pos]);
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    if (pos + len > in.size()) return 1;
    for (size_t k = 1; k < len; ++k) {
        if ((static_cast<uint8_t>(in[pos + k]) & 0xC0) != 0x80) return 1;
    }
    return len;
}

Converter& ToUtf8() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& FromUtf8() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return ToUtf8().Run(UpToZero(cp932), "\xEF\xBF\xBD", SkipBadCp932);
}

std::u32string Cp932ToUtf32(std::string_view cp932) {
    const std::string utf8 = Cp932ToUtf8(cp932);
    std::u32string out;
    out.reserve(utf8.size());
    // The UTF-8 here comes from iconv and is well-formed.
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = static_cast<uint8_t>(utf8[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) { cp = c & 0x07; len = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
        if (i + len > utf8.size()) break;
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    return FromUtf8().Run(UpToZero(utf8), "?", SkipBadUtf8);
}

std::string Utf8ToCp932Strict(std::string_view utf8) { return FromUtf8().Run(UpToZero(utf8), "", SkipBadUtf8); }

bool EqualsIgnoreCaseCp932(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        const size_t len = IsLeadByte(static_cast<uint8_t>(a[i])) && i + 1 < a.size() ? 2 : 1;
        if (len == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace mirt::platform
