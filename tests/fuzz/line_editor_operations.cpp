// Drives the single-line editor with arbitrary sequences of typed characters, pasted and
// set texts, compositions, editing keys and mouse actions. After every step the text stays
// within the byte limit, within the width limit unless a text was set (a set text may be
// wider), and the caret and the selection's other end lie on character boundaries, so no
// double-byte character is ever split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "ui/line_editor.h"

namespace {

// Whether `position` starts a character of the text (or is its end).
bool IsBoundary(const std::string& text, size_t position) {
    size_t i = 0;
    while (i < position) {
        const size_t length = mirt::platform::CharLengthCp932(text, i);
        if (length == 0) return false;
        i += length;
    }
    return i == position;
}

int32_t Measure(std::string_view ch) { return ch.size() == 2 ? 14 : 7; }

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string Bytes(size_t n) {
        n = std::min(n, size_ - pos_);
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr int32_t kKeys[] = {mirt::kKeyLeft,  mirt::kKeyRight, mirt::kKeyUp,        mirt::kKeyDown,
                             mirt::kKeyHome,  mirt::kKeyEnd,   mirt::kKeyBackspace, mirt::kKeyDelete,
                             mirt::kKeyA,     mirt::kKeyC,     mirt::kKeyX,         mirt::kKeyV};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Reader in(data, size);
    const size_t max_bytes = 1 + in.Byte() % 40;
    const int32_t max_width = in.Byte() % 2 == 0 ? mirt::kNoWidthLimit : 7 * (in.Byte() % 30);
    mirt::LineEditor editor(mirt::LineEditorLimits{max_bytes, max_width}, Measure);
    std::string clipboard;
    const mirt::EditClipboard access{[&] { return clipboard; },
                                     [&](std::string_view t) { clipboard = std::string(t); }};
    bool text_was_set = false;

    while (!in.done()) {
        const uint8_t op = in.Byte();
        switch (op % 9) {
            case 0: {
                const std::string ch = in.Bytes(1 + op / 128);
                const size_t before = editor.text().size() - (editor.selection_end() - editor.selection_start());
                if (editor.TypeChar(ch) && editor.text().size() != before + ch.size()) std::abort();
                break;
            }
            case 1: editor.TypeText(in.Bytes(in.Byte() % 16)); break;
            case 2:
                editor.SetText(in.Bytes(in.Byte() % 64));
                text_was_set = true;
                break;
            case 3: {
                const uint8_t k = in.Byte();
                editor.ApplyKey(kKeys[k % std::size(kKeys)], (k & 0x40) != 0, (k & 0x80) != 0, &access);
                break;
            }
            case 4: editor.SetComposition(in.Bytes(in.Byte() % 16), in.Byte()); break;
            case 5: editor.PressAt(in.Byte() * 2 - 40, (op & 0x40) != 0, (op & 0x80) != 0); break;
            case 6: editor.DragTo(in.Byte() * 2 - 40); break;
            case 7: editor.Select(in.Byte(), in.Byte()); break;
            case 8: clipboard = mirt::platform::Utf8ToCp932(in.Bytes(in.Byte() % 16)); break;
        }
        const std::string& text = editor.text();
        if (text.size() > max_bytes) std::abort();
        if (text.find('\0') != std::string::npos) std::abort();
        if (!IsBoundary(text, editor.caret()) || !IsBoundary(text, editor.anchor())) std::abort();
        if (!text_was_set && max_width >= 0 && editor.TextWidth() > max_width) std::abort();
        for (const mirt::EditRun& run : editor.Runs()) (void)run;
        if (editor.composition_caret() > editor.composition().size()) std::abort();
        if (!IsBoundary(editor.composition(), editor.composition_caret())) std::abort();
    }
    return 0;
}
