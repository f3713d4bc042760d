/*
 * Prints a list of integers through a printf-style format without calling printf. FormatDateText
 * walks the format once, copying plain bytes and handing each supported conversion to Convert with
 * the layout it has parsed. One ValueSource serves the whole walk, so a "*" width, a "*" precision
 * and the converted value are taken from the list in that order. DateItemValue stands apart and
 * picks one number out of a local time.
 */
#include "script/save/date_format.h"

#include <algorithm>
#include <cstring>

namespace mirt {
namespace {

// Width and precision are limited so that one conversion cannot grow without bound; the
// text is cut to kDateTextMax anyway.
constexpr int64_t kFieldMax = 512;

class ValueSource {
public:
    // Only the span is kept, so the integers must outlive the source.
    explicit ValueSource(std::span<const int32_t> values) : values_(values) {}
    // At the end next_ stays put and further calls give 0, so a format may ask for more values
    // than there are.
    int32_t Next() { return next_ < values_.size() ? values_[next_++] : 0; }

private:
    std::span<const int32_t> values_;
    size_t next_ = 0;
};

// A width or precision of -1 means none was given. Precision 0 is a different case: it can drop
// the digit of a zero value.
struct FieldLayout {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int64_t width = -1;
    int64_t precision = -1;
};

std::string Digits(uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The body runs once even for 0, which gives "0" and not an empty text. Digits come out lowest
    // first, hence the reversal.
    do {
        out.push_back(digits[value % base]);
        value /= base;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

// One integer conversion, laid out as printf does.
std::string Convert(char conversion, int32_t value, const FieldLayout& field) {
    std::string sign;
    std::string prefix;
    std::string body;
    switch (conversion) {
        case 'd':
        case 'i': {
            const int64_t v = value;
            // Negating in 64 bits keeps -2147483648 from overflowing.
            body = Digits(static_cast<uint64_t>(v < 0 ? -v : v), 10, false);
            if (v < 0) sign = "-";
            else if (field.plus) sign = "+";
            else if (field.space) sign = " ";
            break;
        }
        case 'u': body = Digits(static_cast<uint32_t>(value), 10, false); break;
        case 'o':
            body = Digits(static_cast<uint32_t>(value), 8, false);
            // 8 becomes "010", while 0 is already "0" and gets no second zero.
            if (field.alternate && body[0] != '0') body.insert(body.begin(), '0');
            break;
        case 'x':
        case 'X':
            body = Digits(static_cast<uint32_t>(value), 16, conversion == 'X');
            if (field.alternate && value != 0) prefix = conversion == 'X' ? "0X" : "0x";
            break;
        case 'c': {
            // A character is padded with spaces only and returns early, so precision, sign and the
            // zero flag have no effect on it.
            std::string text(1, static_cast<char>(static_cast<uint8_t>(value)));
            const size_t width = static_cast<size_t>(std::max<int64_t>(field.width, 0));
            if (text.size() < width) {
                if (field.left) text.append(width - text.size(), ' ');
                else text.insert(0, width - text.size(), ' ');
            }
            return text;
        }
        default: break;
    }
    if (field.precision >= 0) {
        // An explicit precision of 0 prints nothing for the value 0.
        if (field.precision == 0 && value == 0 && conversion != 'o') body.clear();
        // Precision pads the digits alone, before sign and prefix are joined: 7 under "%5.3d" is
        // "007" here and gets two spaces in front below.
        if (static_cast<int64_t>(body.size()) < field.precision)
            body.insert(0, static_cast<size_t>(field.precision) - body.size(), '0');
    }
    const size_t width = static_cast<size_t>(std::max<int64_t>(field.width, 0));
    const size_t used = sign.size() + prefix.size() + body.size();
    std::string out;
    // Zeros go between sign or prefix and the digits: -42 under "%05d" gives "-0042".
    // Left-justifying or an explicit precision turns this off and spaces fill the width.
    if (used < width && !field.left && field.zero && field.precision < 0) {
        out = sign + prefix + std::string(width - used, '0') + body;
    } else {
        out = sign + prefix + body;
        if (out.size() < width) {
            if (field.left) out.append(width - out.size(), ' ');
            else out.insert(0, width - out.size(), ' ');
        }
    }
    return out;
}

// A width or precision: digits or "*" (a value; a negative width means left-justified).
int64_t ReadNumber(std::string_view format, size_t& i, ValueSource& values, bool* from_value) {
    if (i < format.size() && format[i] == '*') {
        ++i;
        *from_value = true;
        // The value is returned as it is, negative or large; the caller applies the limit.
        return values.Next();
    }
    int64_t n = 0;
    bool any = false;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Limiting after every digit keeps n small however long the digit run is, so it cannot
        // overflow.
        n = std::min<int64_t>(n * 10 + (format[i] - '0'), kFieldMax);
        ++i;
        any = true;
    }
    return any ? n : -1;
}

}  // namespace

std::string FormatDateText(std::string_view format, std::span<const int32_t> values) {
    ValueSource source(values);
    std::string out;
    size_t i = 0;
    while (i < format.size() && format[i] != 0 && out.size() < kDateTextMax) {
        if (format[i] != '%') {
            out.push_back(format[i++]);
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        FieldLayout field;
        // A leading 0 is taken here as a flag, before the width is read: "%05d" means zero padding
        // and width 5.
        for (; i < format.size(); ++i) {
            const char c = format[i];
            if (c == '-') field.left = true;
            else if (c == '+') field.plus = true;
            else if (c == ' ') field.space = true;
            else if (c == '#') field.alternate = true;
            else if (c == '0') field.zero = true;
            else break;
        }
        bool from_value = false;
        field.width = ReadNumber(format, i, source, &from_value);
        if (from_value && field.width < 0) {
            // A value of -8 means left-justified in 8 columns. The width is 64-bit, so the
            // negation cannot overflow.
            field.left = true;
            field.width = std::min<int64_t>(-field.width, kFieldMax);
        }
        field.width = std::min<int64_t>(field.width, kFieldMax);
        if (i < format.size() && format[i] == '.') {
            ++i;
            bool precision_from_value = false;
            // A negative precision taken from a value stays negative, which Convert treats as no
            // precision.
            field.precision = ReadNumber(format, i, source, &precision_from_value);
            if (field.precision < 0 && !precision_from_value) field.precision = 0;  // "." alone means 0
            field.precision = std::min<int64_t>(field.precision, kFieldMax);
        }
        while (i < format.size() && format[i] != 0 && std::strchr("hlLqjzt", format[i]) != nullptr) ++i;
        // Ruling out a zero byte here also matters for the strchr below, which would otherwise
        // match its own terminator.
        if (i >= format.size() || format[i] == 0) {
            out.append(format.substr(start, i - start));  // an unfinished conversion stays text
            break;
        }
        const char conversion = format[i++];
        if (std::strchr("diuxXoc", conversion) != nullptr) {
            out += Convert(conversion, source.Next(), field);
        } else {
            // The conversion takes no value of its own, but values already taken by "*" stay used
            // up.
            out.append(format.substr(start, i - start));
        }
    }
    // The loop checks the length only between pieces, so the last conversion can run past the
    // limit.
    if (out.size() > kDateTextMax) out.resize(kDateTextMax);
    return out;
}

int32_t DateItemValue(int32_t code, const platform::LocalDateTime& time) {
    switch (code) {
        case 1: return time.year;
        case 2: return time.year % 100;
        case 3: return time.month;
        case 4: return time.day;
        // Midnight and noon both give 0, and 23 gives 11.
        case 11: return time.hour % 12;
        case 12: return time.hour;
        case 13: return time.minute;
        case 14: return time.second;
        default: return 0;
    }
}

}  // namespace mirt
