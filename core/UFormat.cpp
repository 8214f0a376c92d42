/*
 * Two formatters that write into a caller's buffer and stop at its end. FormatTemplate expands
 * caret placeholders from an array of typed parameters through PrintParam, and
 * EstimateTemplateSize makes the same scan but adds up ParamBound figures instead of writing.
 * VSPrintf parses each printf-style conversion into a Spec, from which Number and Field lay out
 * the text through Out, and Out drops whatever no longer fits. Neither formatter adds a
 * terminating NUL, so callers must rely on the returned byte count.
 */
#include "core/UFormat.h"

#include <cstring>

#include "core/UText.h"
#include "core/UTime.h"

namespace {

// Both halves are cut to 32 bits before they are joined, so stray or sign-extended upper bits in b
// cannot spill into the half that comes from c.
u64 Wide(const SFormatParam& p) { return u64(u32(p.b)) | (u64(u32(p.c)) << 32); }

// Index of a placeholder letter, or -1.
int ParamIndex(u8 c) {
    // Case matters: '7' is index 7, 'C' is 12 and 'c' is 38, which allows 62 parameters in all.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// A text parameter clipped to its limit and the room; whatever clips it, the cut falls on a
// character boundary. *cut tells that the room was too small.
u32 CopyText(const u8* text, u32 length, u32 limit, u8* out, u32 room, bool* cut) {
    if (!text) return 0;
    u32 n = length < limit ? length : limit;
    // Only lack of room sets *cut. A clip by the parameter's own limit is wanted, and the template
    // goes on after it.
    if (n > room) n = room, *cut = true;
    // Stepping back is needed only when something was clipped. "a" followed by a two-byte
    // character, with a limit of 2, copies just the "a".
    if (n < length) n = UText::CutToCharBoundary(text, n);
    if (n) std::memcpy(out, text, n);
    return n;
}

u32 PrintParam(const SFormatParam& p, u8* out, u32 room, bool* cut);

// A formatter that writes nothing when its text does not fit whole gives its leading part here.
u32 PrintLeadingPart(const SFormatParam& p, u8* out, u32 room, bool* cut) {
    u8 scratch[1024];
    // The text is printed whole into scratch and then shortened: a number that prints as 12345
    // gives 123 in a room of 3, with *cut set.
    u32 n = PrintParam(p, scratch, sizeof scratch, cut);
    if (n > room) n = room, *cut = true;
    if (n) std::memcpy(out, scratch, n);
    return n;
}

// The parameter printed into the room; *cut is set when the room was too small for all of it.
u32 PrintParam(const SFormatParam& p, u8* out, u32 room, bool* cut) {
    // The slots change meaning with the type. Text kinds carry the code point or pointer in a and
    // a length or limit in b; number kinds carry the value in b, with its upper half in c when it
    // is 64 bits wide, and flags in a where the formatter takes them.
    switch (p.type) {
        case FormatType::CodePoint: {
            u32 n = UText::EncodeUtf8(u32(p.a), out, room);
            if (n == 0) *cut = true;   // every character takes a byte at least
            return n;
        }
        case FormatType::Utf8: {
            // The given length is a clip too: one that ends inside a character drops that character.
            const u8* text = reinterpret_cast<const u8*>(p.a);
            return CopyText(text, UText::CutToCharBoundary(text, u32(p.b)), 0xFFFFFFFF, out, room, cut);
        }
        case FormatType::PString: {
            auto* s = reinterpret_cast<const SPString*>(p.a);
            if (!s) return 0;
            // A zero in b means no limit here and for CString, whereas for Utf8 b is the length
            // itself.
            return CopyText(s->text, s->len, p.b ? u32(p.b) : 0xFFFFFFFF, out, room, cut);
        }
        case FormatType::CString: {
            auto* s = reinterpret_cast<const char*>(p.a);
            if (!s) return 0;
            u32 limit = p.b && p.b < room ? u32(p.b) : room;
            // One byte past the limit tells whether the text goes on (it is terminated, so the
            // bytes before the terminator may be read).
            size_t length = strnlen(s, size_t(limit) + 1);
            // With a room of 4 and no limit, "abcdef" is measured as 5, so CopyText sees that it
            // goes on and sets *cut. With a limit of 4 and a room of 10 it is also measured as 5,
            // but is clipped without *cut.
            return CopyText(reinterpret_cast<const u8*>(s), u32(length), p.b ? u32(p.b) : 0xFFFFFFFF, out, room, cut);
        }
        case FormatType::Unsigned: return UText::FormatUnsigned(u32(p.b), out, room, u32(p.a));
        case FormatType::Signed: return UText::FormatSigned(i32(u32(p.b)), out, room, u32(p.a));
        case FormatType::Unsigned64: return UText::FormatUnsigned64(Wide(p), out, room, u32(p.a));
        case FormatType::Signed64: return UText::FormatSigned64(i64(Wide(p)), out, room, u32(p.a));
        case FormatType::ByteSize: return UText::FormatByteSize(Wide(p), out, room);
        case FormatType::Time: return UTime::FormatTime(Wide(p), out, room, u32(p.a));
        case FormatType::Duration: return UTime::FormatDuration(u32(p.b), out, room);
        case FormatType::Double: {
            u64 bits = Wide(p);
            f64 v;
            // The 64 bits are the double's representation, so they are copied rather than
            // converted as a number.
            std::memcpy(&v, &bits, 8);
            return UText::FormatDouble(v, out, room);
        }
        case FormatType::FourCharCode: return UText::FormatFourCharCode(u32(p.b), out, room, u32(p.a));
        // An unknown type prints nothing and leaves *cut alone, so the template carries on.
        default: return 0;
    }
}

// The bound a parameter counts for: the fixed figure, raised to what the formatter really writes
// where that can be more (a double such as 1e-300 prints hundreds of digits).
u64 ParamBound(const SFormatParam& p) {
    // For text kinds a is a pointer or a code point, so width has a meaning only in the integer
    // cases below.
    u32 width = u32(p.a) & NumFlag::WidthMask;
    u64 fixed = 0;
    switch (p.type) {
        case FormatType::CodePoint: return 6;
        // Text kinds are counted from their lengths and limits without being printed, so clipping
        // at a character boundary can make the real output shorter.
        case FormatType::Utf8: return p.a ? u32(p.b) : 0;
        case FormatType::PString: {
            auto* s = reinterpret_cast<const SPString*>(p.a);
            if (!s) return 0;
            return p.b && p.b < s->len ? u32(p.b) : s->len;
        }
        case FormatType::CString: {
            auto* s = reinterpret_cast<const char*>(p.a);
            if (!s) return 0;
            return p.b ? u32(p.b) : std::strlen(s);
        }
        case FormatType::Unsigned:
        // A width of 8 counts as 35 and one of 40 as 43.
        case FormatType::Signed: fixed = (width > 32 ? width : 32) + 3; break;
        case FormatType::Unsigned64:
        case FormatType::Signed64: fixed = (width > 64 ? width : 64) + 3; break;
        case FormatType::ByteSize: fixed = 32; break;
        case FormatType::Time:
        case FormatType::Double: fixed = 64; break;
        case FormatType::Duration:
        case FormatType::FourCharCode: fixed = 16; break;
        default: return 0;
    }
    u8 scratch[1024];
    bool cut = false;
    // The parameter is really printed here, so an estimate costs about as much as formatting these
    // kinds.
    u64 real = PrintParam(p, scratch, sizeof scratch, &cut);
    return real > fixed ? real : fixed;
}

// ---- printf ----

struct Out {
    // n never passes size: each method clips to the room left, which is also why size - n cannot
    // wrap.
    u8* p;
    u32 size;
    u32 n = 0;
    bool Full() const { return n >= size; }
    void Byte(u8 b) {
        if (n < size) p[n++] = b;
    }
    void Bytes(const u8* s, u32 count) {
        u32 room = size - n;
        if (count > room) count = room;
        // Skipping a zero count lets Field be called with a null prefix.
        if (count) std::memcpy(p + n, s, count);
        n += count;
    }
    // The count is 64 bits wide so that a huge width or precision is clipped to the room before
    // memset sees it.
    void Repeat(u8 b, u64 count) {
        u32 room = size - n;
        if (count > room) count = room;
        if (count) std::memset(p + n, b, count);
        n += u32(count);
    }
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    u64 width = 0;
    // Kept apart from 0, because an explicit precision of 0 prints no digits at all for the value
    // zero.
    i64 precision = -1;   // none
    bool half = false;
    int longs = 0;
};

// Text right- or left-aligned in the field; the zeros between prefix and digits are written
// straight to the output, so no precision can overrun a buffer.
void Field(Out& o, const Spec& s, const u8* prefix, u32 prefixLength, u64 zeros, const u8* text, u32 length) {
    // With width 8, prefix "-", two zeros and "42" the total is 5, so three blanks go in front: "
    // -0042".
    u64 total = prefixLength + zeros + length;
    u64 pad = s.width > total ? s.width - total : 0;
    if (!s.left) o.Repeat(' ', pad);
    o.Bytes(prefix, prefixLength);
    o.Repeat('0', zeros);
    o.Bytes(text, length);
    if (s.left) o.Repeat(' ', pad);
}

void Number(Out& o, const Spec& s, u8 conversion, u64 magnitude, bool negative) {
    u8 digits[24];
    u32 nd = 0;
    u32 base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
    const char* set = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Digits are filled in from the end of the buffer; the longest case, a 64-bit value in octal,
    // takes 22. Zero yields no digits here and gets its "0" from the default precision of 1 below.
    for (u64 v = magnitude; v; v /= base) digits[sizeof digits - 1 - nd++] = u8(set[v % base]);
    const u8* text = digits + sizeof digits - nd;

    u8 prefix[2];
    u32 prefixLength = 0;
    bool isSigned = conversion == 'd' || conversion == 'i';
    if (isSigned) {
        if (negative) prefix[prefixLength++] = '-';
        else if (s.plus) prefix[prefixLength++] = '+';
        else if (s.space) prefix[prefixLength++] = ' ';
    } else if (s.alt && (conversion == 'x' || conversion == 'X' || conversion == 'p')) {
        prefix[0] = '0';
        prefix[1] = conversion == 'p' ? 'p' : conversion;
        prefixLength = 2;
    }
    i64 precision = s.precision;
    // Without a precision a pointer has at least 8 digits. Being set here, this also keeps the
    // zero flag from having any effect on it.
    if (conversion == 'p' && precision < 0) precision = 8;
    if (precision < 0) {
        precision = 1;
        // The zero flag is turned into a precision so that the zeros fall between sign and digits:
        // "%06d" of -42 has width 6 and prefix 1, hence precision 5 and three zeros, "-00042". An
        // explicit precision skips this branch and so overrides the flag.
        if (s.zero && s.width > prefixLength) precision = i64(s.width - prefixLength);
    }
    u64 zeros = u64(precision) > nd ? u64(precision) - nd : 0;
    // Octal with '#' must begin with a zero, but gets one only if none is there yet: 8 prints as
    // "010", and 0 stays "0".
    if (conversion == 'o' && s.alt && zeros == 0 && (nd == 0 || text[0] != '0')) zeros = 1;
    Field(o, s, prefix, prefixLength, zeros, text, nd);
}

}  // namespace

namespace UFormat {

u32 FormatTemplate(const SFormatParam* params, u32 count, const u8* t, u32 length, u8* out, u32 size) {
    if (!t || !out) return 0;
    u32 n = 0;
    for (u32 i = 0; i < length && n < size; ++i) {
        if (t[i] != '^') {
            out[n++] = t[i];
            continue;
        }
        // Steps to the letter after the caret; a caret that ends the template is dropped.
        if (++i >= length) break;
        if (t[i] == '^') {
            out[n++] = '^';
            continue;
        }
        int index = ParamIndex(t[i]);
        // A placeholder without a matching parameter vanishes along with its letter, and the text
        // around it is kept.
        if (index < 0 || u32(index) >= count || !params) continue;
        // A parameter the room cuts ends the expansion, so clipped output is always the start of
        // the whole one.
        const SFormatParam& p = params[index];
        bool text = p.type == FormatType::CodePoint || p.type == FormatType::Utf8 || p.type == FormatType::PString ||
                    p.type == FormatType::CString;
        bool cut = false;
        // Text kinds clip themselves in the output. The others go through the scratch buffer,
        // since their formatters write nothing when the text does not fit.
        n += text ? PrintParam(p, out + n, size - n, &cut) : PrintLeadingPart(p, out + n, size - n, &cut);
        if (cut) break;
    }
    return n;
}

u32 EstimateTemplateSize(const SFormatParam* params, u32 count, const u8* t, u32 length) {
    if (!t) return 0;
    // This scan has to treat carets just as FormatTemplate does; a change to one must be made in
    // the other.
    u64 total = 0;
    for (u32 i = 0; i < length; ++i) {
        if (t[i] != '^') {
            ++total;
            continue;
        }
        if (++i >= length) break;
        if (t[i] == '^') {
            ++total;
            continue;
        }
        int index = ParamIndex(t[i]);
        if (index >= 0 && u32(index) < count && params) total += ParamBound(params[index]);
    }
    // The sum is held at the largest u32 instead of wrapping, which would turn a huge estimate
    // into a small one.
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(total);
}

u32 VSPrintf(va_list args, const char* format, u32 formatLength, u8* out, u32 size) {
    if (!format || !out || size == 0) return 0;
    va_list ap;
    // Arguments are taken from a copy, so the caller's args is not advanced.
    va_copy(ap, args);
    Out o{out, size};
    const u8* f = reinterpret_cast<const u8*>(format);
    u32 i = 0;
    // The format ends at formatLength or at a NUL, whichever comes first.
    auto more = [&] { return i < formatLength && f[i]; };
    // Once the buffer is full the rest of the format is not parsed and its arguments are not read.
    while (more() && !o.Full()) {
        if (f[i] != '%') {
            o.Byte(f[i++]);
            continue;
        }
        ++i;
        Spec s;
        for (; more(); ++i) {
            u8 c = f[i];
            if (c == '-') s.left = true;
            else if (c == '+') s.plus = true;
            else if (c == ' ') s.space = true;
            else if (c == '#') s.alt = true;
            else if (c == '0') s.zero = true;
            else break;
        }
        if (more() && f[i] == '*') {
            int w = va_arg(ap, int);
            if (w < 0) s.left = true;
            // A negative '*' width means left-aligned with its magnitude, so -8 gives width 8.
            // Negating in 64-bit unsigned arithmetic also covers the smallest int.
            s.width = w < 0 ? u64(0) - u64(i64(w)) : u64(w);
            ++i;
        } else {
            // Digits past the cap are still consumed but no longer added, so the width cannot
            // overflow and the parser stays in step.
            for (; more() && f[i] >= '0' && f[i] <= '9'; ++i)
                if (s.width < 0x7FFFFFFF) s.width = s.width * 10 + (f[i] - '0');
        }
        if (more() && f[i] == '.') {
            ++i;
            if (more() && f[i] == '*') {
                int p = va_arg(ap, int);
                s.precision = p < 0 ? -1 : p;
                ++i;
            } else {
                // A dot without digits counts as precision 0, not as none.
                s.precision = 0;
                for (; more() && f[i] >= '0' && f[i] <= '9'; ++i)
                    if (s.precision < 0x7FFFFFFF) s.precision = s.precision * 10 + (f[i] - '0');
            }
        }
        for (; more() && (f[i] == 'h' || f[i] == 'l' || f[i] == 'L'); ++i) {
            if (f[i] == 'h') s.half = true;
            else ++s.longs;
        }
        // Otherwise Number would fill the width with zeros: "%-05d" of 42 has to give "42" and
        // three blanks.
        if (s.left) s.zero = false;
        // A conversion cut off by the end of the format writes nothing.
        if (!more()) break;
        u8 c = f[i++];
        switch (c) {
            case '%': o.Byte('%'); break;
            case 'c': {
                u8 b = u8(va_arg(ap, int));
                Field(o, s, nullptr, 0, 0, &b, 1);
                break;
            }
            case 'd':
            case 'i': {
                i64 v = s.longs ? i64(va_arg(ap, long)) : i64(va_arg(ap, int));
                // Short arguments arrive promoted to int, so they are read as int and narrowed
                // afterwards: 70000 becomes 4464.
                if (s.half) v = i16(v);
                // The magnitude is formed in unsigned arithmetic because the most negative value
                // has no positive counterpart.
                Number(o, s, c, v < 0 ? u64(0) - u64(v) : u64(v), v < 0);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                u64 v = s.longs ? u64(va_arg(ap, unsigned long)) : u64(va_arg(ap, unsigned));
                if (s.half) v = u16(v);
                Number(o, s, c, v, false);
                break;
            }
            case 'p': Number(o, s, 'p', reinterpret_cast<uptr>(va_arg(ap, void*)), false); break;
            case 's': {
                const void* p = va_arg(ap, const void*);
                const u8* text = nullptr;
                u64 length = 0;
                // With '#' the argument is an SPString, whose length comes from its length byte
                // and not from a terminator.
                if (p && s.alt) {
                    auto* ps = static_cast<const SPString*>(p);
                    text = ps->text;
                    length = ps->len;
                    if (s.precision >= 0 && u64(s.precision) < length) length = u64(s.precision);
                } else if (p) {
                    text = static_cast<const u8*>(p);
                    // With a precision no byte beyond it is read, so such text needs no
                    // terminator.
                    length = s.precision >= 0 ? strnlen(static_cast<const char*>(p), size_t(s.precision))
                                              : std::strlen(static_cast<const char*>(p));
                }
                // A null pointer prints nothing, not even the padding of its field.
                if (text) Field(o, s, nullptr, 0, 0, text, u32(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length));
                break;
            }
            case 'n': {
                if (s.half) *va_arg(ap, short*) = short(o.n);
                else if (s.longs) *va_arg(ap, long*) = long(o.n);
                else *va_arg(ap, int*) = int(o.n);
                break;
            }
            // The type of the argument is unknown here, so the later ones could not be fetched
            // correctly; "%f" ends the output this way.
            default: va_end(ap); return o.n;   // unsupported conversions end the output
        }
    }
    va_end(ap);
    return o.n;
}

u32 SPrintf(u8* out, u32 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The format's length is not known here; 32767 is a ceiling, and the scan normally stops at
    // the NUL.
    u32 n = VSPrintf(args, format, 32767, out, size);
    va_end(args);
    return n;
}

}  // namespace UFormat
