#pragma once
// The test server's encoder of "View Display Update" (903) pixel streams, written from the remote
// display's protocol alone: a screen of x1R5G5B5 pixels (bit 15 clear), optionally against the
// frame the client already holds, coded in one chosen form or a mix of all four. Pixels equal to
// the client's are sent as the marker 0x6C59; a real pixel of that value cannot be sent at all,
// so pictures are taken through NudgeMarker first.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace DisplayEncoder {

constexpr uint16_t kMarker = 0x6C59;

enum class Form { Literal, Run, Pattern, Bitmap, Mixed };

inline uint16_t NudgeMarker(uint16_t pixel) { return pixel == kMarker ? uint16_t(kMarker - 1) : pixel; }

// 8-bit channels cut to five bits each.
inline uint16_t From888(uint8_t r, uint8_t g, uint8_t b) {
    return NudgeMarker(uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
}

class Stream {
public:
    void Word(uint32_t w) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    void Literal(uint16_t p) { Word(p); }
    void Run(uint16_t p, uint32_t n) {
        while (n) {
            const uint32_t k = std::min<uint32_t>(n, 32767);
            Word(0x8000 | p);
            Word(k);
            n -= k;
        }
    }
    // Up to 15 pixels of colours a (bit clear) and b (bit set); pixel i's bit is L - 1 - i, and the
    // first L - 12 pixels must be a (there are only 12 bits).
    void Pattern(uint16_t a, uint16_t b, const std::vector<bool>& second) {
        const uint32_t l = uint32_t(second.size());
        uint32_t bits = 0;
        for (uint32_t i = 0; i < l; ++i)
            if (second[i]) bits |= 1u << (l - 1 - i);
        const uint32_t v = l << 12 | (bits & 0xFFF);
        Word(0x8000 | a);
        Word(0x8000 | (v & 0x7FFF));
        Word((v & 0x8000) | b);
    }
    // Up to 4095 pixels of colours a and b, then their bits in whole 16-bit words.
    void Bitmap(uint16_t a, uint16_t b, const std::vector<bool>& second) {
        const uint32_t n = uint32_t(second.size());
        Word(0x8000 | a);
        Word(0x8000 | n);
        Word(b);
        std::vector<uint8_t> map(((n + 15) & ~15u) / 8, 0);
        for (uint32_t i = 0; i < n; ++i)
            if (second[i]) map[i / 8] |= uint8_t(0x80 >> (i % 8));
        bytes.insert(bytes.end(), map.begin(), map.end());
    }
    std::vector<uint8_t> bytes;
};

// What the client must show for pixel i: the new value, or the marker where it already has it.
inline std::vector<uint16_t> Wanted(const std::vector<uint16_t>& now, const std::vector<uint16_t>* before) {
    std::vector<uint16_t> want(now);
    if (before && before->size() == now.size())
        for (size_t i = 0; i < now.size(); ++i)
            if ((*before)[i] == now[i]) want[i] = kMarker;
    return want;
}

// The longest stretch from i of at most two values and at most max pixels; a and b get the values.
inline size_t TwoColourStretch(const std::vector<uint16_t>& v, size_t i, size_t max, uint16_t* a, uint16_t* b) {
    *a = v[i];
    *b = v[i];
    size_t n = 1;
    while (i + n < v.size() && n < max) {
        const uint16_t p = v[i + n];
        if (p != *a && p != *b) {
            if (*a != *b) break;
            *b = p;
        }
        ++n;
    }
    return n;
}

inline size_t RunLength(const std::vector<uint16_t>& v, size_t i) {
    size_t n = 1;
    while (i + n < v.size() && v[i + n] == v[i]) ++n;
    return n;
}

inline void EmitPattern(Stream& s, const std::vector<uint16_t>& v, size_t i, size_t n, uint16_t a, uint16_t b) {
    std::vector<bool> bits(n);
    for (size_t k = 0; k < n; ++k) bits[k] = v[i + k] == b && b != a;
    s.Pattern(a, b, bits);
}

inline void EmitBitmap(Stream& s, const std::vector<uint16_t>& v, size_t i, size_t n, uint16_t a, uint16_t b) {
    std::vector<bool> bits(n);
    for (size_t k = 0; k < n; ++k) bits[k] = v[i + k] == b && b != a;
    s.Bitmap(a, b, bits);
}

// The pattern form takes at most 12 free pixels, 15 when the first ones have colour a.
inline size_t PatternLength(const std::vector<uint16_t>& v, size_t i, size_t n, uint16_t a) {
    if (n <= 12) return n;
    size_t lead = 0;
    while (lead < n - 12 && v[i + lead] == a) ++lead;
    return lead == n - 12 ? n : 12;
}

inline std::vector<uint8_t> Encode(const std::vector<uint16_t>& now, const std::vector<uint16_t>* before, Form form) {
    const std::vector<uint16_t> v = Wanted(now, before);
    Stream s;
    size_t i = 0;
    while (i < v.size()) {
        uint16_t a, b;
        switch (form) {
        case Form::Literal:
            s.Literal(v[i++]);
            break;
        case Form::Run: {
            const size_t n = RunLength(v, i);
            if (n == 1) s.Literal(v[i]);
            else s.Run(v[i], uint32_t(n));
            i += n;
            break;
        }
        case Form::Pattern: {
            size_t n = TwoColourStretch(v, i, 15, &a, &b);
            n = PatternLength(v, i, n, a);
            EmitPattern(s, v, i, n, a, b);
            i += n;
            break;
        }
        case Form::Bitmap: {
            const size_t n = TwoColourStretch(v, i, 4095, &a, &b);
            EmitBitmap(s, v, i, n, a, b);
            i += n;
            break;
        }
        case Form::Mixed: {
            const size_t run = RunLength(v, i);
            if (run >= 4) {
                s.Run(v[i], uint32_t(run));
                i += run;
                break;
            }
            const size_t n = TwoColourStretch(v, i, 4095, &a, &b);
            if (n >= 40) {
                EmitBitmap(s, v, i, n, a, b);
                i += n;
            } else if (n >= 4) {
                const size_t k = PatternLength(v, i, std::min<size_t>(n, 15), a);
                EmitPattern(s, v, i, k, a, b);
                i += k;
            } else {
                s.Literal(v[i++]);
            }
            break;
        }
        }
    }
    return s.bytes;
}

// The smallest rectangle holding every pixel that differs from before (all of it without before).
struct Rect {
    uint16_t left, top, right, bottom;
};
inline Rect DirtyArea(const std::vector<uint16_t>& now, const std::vector<uint16_t>* before, int w, int h) {
    if (!before || before->size() != now.size()) return Rect{0, 0, uint16_t(w), uint16_t(h)};
    int l = w, t = h, r = 0, b = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (now[size_t(y) * w + x] != (*before)[size_t(y) * w + x]) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x + 1);
                b = std::max(b, y + 1);
            }
    if (r == 0) return Rect{0, 0, 0, 0};
    return Rect{uint16_t(l), uint16_t(t), uint16_t(r), uint16_t(b)};
}

}  // namespace DisplayEncoder
