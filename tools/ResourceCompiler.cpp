// Compiles the readable resource sources named in a list file into one "%REZ" container, written
// as a binary file (for tests and inspection) and as a C++ source that embeds it in read-only data.
//
//   zqw_rezc LIST OUT.rez OUT.cpp
//
// Each list line is "TYPE ID FILE" (a code is four characters or 0x followed by hex digits; the
// file is relative to the list). The file's extension picks its compiler:
//   .txt   the bytes as they stand
//   .hex   whitespace-separated hex bytes ("#" starts a comment)
//   .ikon  a multi-size icon drawn as character rows, compiled to "%IKN"
//   .pics  the theme pictures drawn as character rows, compiled to a picture section
//   .layout  a window layout, compiled to "VWIN" (tools/LayoutCompiler.h)
//   .ctls  the images of the built-in controls as rows of role letters, compiled to "%CTL"
//   .menu  a menu, one line per item, compiled to "%MNU"
//   .scheme  a built-in colour scheme, compiled to its packed colour list (palette size n, colour
//          count m, n RGB triples, m palette indices); refused unless n and the byte count are
//          exactly the scheme's own
//   .appearance  the built-in appearance (info text, colours, a .pics source), compiled to "%VUM"
//   .inverted  a text kept in the program with every bit inverted: the lines joined as they
//          stand (a line break is not part of the text), with the escapes \n \r \t \\ and \xHH
//   .sha1  words kept only as their SHA-1 digests: one word a line (a line starting with "#" is a
//          comment, blank lines are skipped), 20 bytes each, in order
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/USHA1.h"
#include "tools/LayoutCompiler.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: error: %s\n", where.c_str(), line, what.c_str());
    std::exit(1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, 0, "cannot open");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// The blank-separated words of a line; a line whose first word starts with "#" is a comment, and
// with trailingComments so is the rest of a line from such a word.
std::vector<std::string> Words(const std::string& line, bool trailingComments = false) {
    std::istringstream s(line);
    std::vector<std::string> w;
    for (std::string x; s >> x;) {
        if (x[0] == '#' && (w.empty() || trailingComments)) break;
        w.push_back(x);
    }
    return w;
}

bool ParseCode(const std::string& s, uint32_t* out) {
    if (s.size() == 4) {
        *out = (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
               (uint32_t(uint8_t(s[2])) << 8) | uint8_t(s[3]);
        return true;
    }
    if (s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        char* end = nullptr;
        unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
        if (*end) return false;
        *out = uint32_t(v);
        return true;
    }
    return false;
}

Bytes CompileHex(const std::string& path) {
    Bytes out;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        for (const std::string& w : Words(line, true)) {
            char* end = nullptr;
            unsigned long v = std::strtoul(w.c_str(), &end, 16);
            if (*end || w.size() > 2) Fail(path, n, "not a hex byte: " + w);
            out.push_back(uint8_t(v));
        }
    }
    return out;
}

// ---- hidden texts ----

Bytes CompileInverted(const std::string& path) {
    Bytes out;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\') {
                if (i + 1 >= line.size()) Fail(path, n, "a \\ at the end of a line");
                const char e = line[++i];
                if (e == 'n') c = '\n';
                else if (e == 'r') c = '\r';
                else if (e == 't') c = '\t';
                else if (e == '\\') c = '\\';
                else if (e == 'x' && i + 2 < line.size() && std::isxdigit(uint8_t(line[i + 1])) &&
                         std::isxdigit(uint8_t(line[i + 2]))) {
                    c = char(std::strtoul(line.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    Fail(path, n, std::string("unknown escape \\") + e);
                }
            }
            out.push_back(uint8_t(~uint8_t(c)));
        }
    }
    if (out.empty()) Fail(path, 0, "no text");
    return out;
}

Bytes CompileDigests(const std::string& path) {
    Bytes out;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) continue;
        if (std::isspace(uint8_t(line.front())) || std::isspace(uint8_t(line.back())))
            Fail(path, n, "a word with blanks at its ends");
        uint8_t digest[20];
        USHA1::Digest(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), digest);
        out.insert(out.end(), digest, digest + 20);
    }
    if (out.empty()) Fail(path, 0, "no words");
    return out;
}

// ---- icons ----
//
//   color C RRGGBB              a pixel character and its colour (before the entries or inside one)
//   ramp C RRGGBB RRGGBB N across|down
//                               a pixel character whose colour steps from the first to the second in N
//                               palette entries across the entry (by column) or down it (by row)
//   entry W H [scale N] [transparent C]
//   ... H / N rows of W / N characters
//
// The palette is the entry's colours in the order they were declared, a ramp's N colours in one
// run; its size picks the depth (2 colours 1 bit, 4 2 bits, 16 4 bits, 256 8 bits). A two-colour
// black-then-white palette is swapped to white then black so that the entry can be drawn as a shape.

struct SIconEntry {
    uint32_t width = 0, height = 0, bits = 0;
    bool transparent = false;
    uint32_t transparentIndex = 0;
    std::vector<uint32_t> palette;
    Bytes pixels;  // packed rows
};

uint32_t RowBytes(uint32_t width, uint32_t bits) { return ((width * bits + 31) / 32) * 4; }

struct SRamp {
    uint32_t from = 0, to = 0, count = 0;
    bool down = false;
};

// Step i of n from one colour to another, each channel rounded.
uint32_t RampColor(const SRamp& r, uint32_t i) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int a = int((r.from >> shift) & 0xFF), b = int((r.to >> shift) & 0xFF);
        const int n = int(r.count) - 1;
        const int v = n > 0 ? a + ((b - a) * int(i) * 2 + (b > a ? n : -n)) / (2 * n) : a;
        out |= uint32_t(v) << shift;
    }
    return out;
}

SIconEntry BuildEntry(const std::string& path, int line, uint32_t w, uint32_t h, uint32_t scale, int transparentKey,
                      const std::map<char, uint32_t>& colors, const std::vector<char>& order,
                      const std::vector<std::string>& rows, const std::map<char, SRamp>& ramps = {}) {
    SIconEntry e;
    e.width = w;
    e.height = h;
    std::vector<bool> used(256, false);
    for (const std::string& r : rows)
        for (char c : r) {
            if (!colors.count(c) && !ramps.count(c)) Fail(path, line, std::string("no colour for '") + c + "'");
            used[uint8_t(c)] = true;
        }
    if (transparentKey >= 0) used[transparentKey] = true;

    std::map<char, uint32_t> index;
    for (char c : order) {
        if (!used[uint8_t(c)]) continue;
        if (auto ramp = ramps.find(c); ramp != ramps.end()) {
            index[c] = uint32_t(e.palette.size());
            for (uint32_t i = 0; i < ramp->second.count; ++i) e.palette.push_back(RampColor(ramp->second, i));
            continue;
        }
        uint32_t color = colors.at(c);
        auto at = std::find(e.palette.begin(), e.palette.end(), color);
        if (at == e.palette.end()) {
            index[c] = uint32_t(e.palette.size());
            e.palette.push_back(color);
        } else {
            index[c] = uint32_t(at - e.palette.begin());
        }
    }
    if (e.palette.size() == 2 && e.palette[0] == 0x000000 && e.palette[1] == 0xFFFFFF) {
        std::swap(e.palette[0], e.palette[1]);
        for (auto& [c, i] : index) i ^= 1;
    }
    size_t n = e.palette.size();
    e.bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : n <= 256 ? 8 : 0;
    if (e.bits == 0) Fail(path, line, "more than 256 colours");
    if (transparentKey >= 0) {
        e.transparent = true;
        e.transparentIndex = index.at(char(transparentKey));
    }

    uint32_t rowBytes = RowBytes(w, e.bits);
    e.pixels.assign(size_t(rowBytes) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const char c = rows[y / scale][x / scale];
            uint32_t v = index.at(c);
            if (auto ramp = ramps.find(c); ramp != ramps.end())
                v += ramp->second.down ? y * ramp->second.count / h : x * ramp->second.count / w;
            uint32_t bit = x * e.bits;
            uint8_t& byte = e.pixels[size_t(y) * rowBytes + bit / 8];
            byte |= uint8_t(v << (8 - e.bits - bit % 8));
        }
    return e;
}

Bytes CompileIcon(const std::string& path) {
    std::vector<std::string> lines = Lines(ReadFile(path));
    std::map<char, uint32_t> globalColors;
    std::map<char, SRamp> ramps;
    std::vector<char> globalOrder;
    std::vector<SIconEntry> entries;

    size_t i = 0;
    while (i < lines.size()) {
        int lineNo = int(i + 1);
        std::vector<std::string> w = Words(lines[i++]);
        if (w.empty()) continue;
        if (w[0] == "color") {
            if (w.size() != 3 || w[1].size() != 1 || w[2].size() != 6) Fail(path, lineNo, "color C RRGGBB");
            if (!globalColors.count(w[1][0])) globalOrder.push_back(w[1][0]);
            globalColors[w[1][0]] = uint32_t(std::strtoul(w[2].c_str(), nullptr, 16));
            continue;
        }
        if (w[0] == "ramp") {
            if (w.size() != 6 || w[1].size() != 1 || w[2].size() != 6 || w[3].size() != 6 ||
                (w[5] != "across" && w[5] != "down") || globalColors.count(w[1][0]) || ramps.count(w[1][0]))
                Fail(path, lineNo, "ramp C RRGGBB RRGGBB N across|down, C not yet used");
            SRamp r;
            r.from = uint32_t(std::strtoul(w[2].c_str(), nullptr, 16));
            r.to = uint32_t(std::strtoul(w[3].c_str(), nullptr, 16));
            r.count = uint32_t(std::atoi(w[4].c_str()));
            r.down = w[5] == "down";
            if (r.count < 1 || r.count > 256) Fail(path, lineNo, "a ramp has 1 to 256 steps");
            ramps[w[1][0]] = r;
            globalOrder.push_back(w[1][0]);
            continue;
        }
        if (w[0] != "entry" || w.size() < 3) Fail(path, lineNo, "expected color, ramp or entry");
        uint32_t width = uint32_t(std::atoi(w[1].c_str())), height = uint32_t(std::atoi(w[2].c_str()));
        uint32_t scale = 1;
        int transparentKey = -1;
        for (size_t k = 3; k + 1 < w.size(); k += 2) {
            if (w[k] == "scale")
                scale = uint32_t(std::atoi(w[k + 1].c_str()));
            else if (w[k] == "transparent" && w[k + 1].size() == 1)
                transparentKey = uint8_t(w[k + 1][0]);
            else
                Fail(path, lineNo, "unknown entry option " + w[k]);
        }
        if (width < 1 || height < 1 || width > 16384 || height > 16384 || scale < 1 || width % scale ||
            height % scale)
            Fail(path, lineNo, "bad entry size");
        std::map<char, uint32_t> colors = globalColors;
        std::vector<char> order = globalOrder;
        std::vector<std::string> rows;
        while (rows.size() < height / scale) {
            if (i >= lines.size()) Fail(path, lineNo, "entry ends early");
            std::string row = lines[i++];
            std::vector<std::string> rw = Words(row);
            if (rows.empty() && !rw.empty() && rw[0] == "color" && rw.size() == 3 && rw[1].size() == 1) {
                if (!colors.count(rw[1][0])) order.push_back(rw[1][0]);
                colors[rw[1][0]] = uint32_t(std::strtoul(rw[2].c_str(), nullptr, 16));
                continue;
            }
            while (!row.empty() && row.back() == ' ') row.pop_back();
            if (row.size() != width / scale)
                Fail(path, int(i), "row has " + std::to_string(row.size()) + " pixels, wants " +
                                       std::to_string(width / scale));
            rows.push_back(row);
        }
        if (transparentKey >= 0 && !colors.count(char(transparentKey)))
            Fail(path, lineNo, "transparent key has no colour");
        entries.push_back(BuildEntry(path, lineNo, width, height, scale, transparentKey, colors, order, rows, ramps));
    }
    if (entries.size() > 255) Fail(path, 0, "more than 255 entries");

    Bytes out;
    Put32(out, 0x25494B4E);  // "%IKN"
    Put16(out, 1);
    out.push_back(0);
    out.push_back(uint8_t(entries.size()));
    uint32_t offset = uint32_t(8 + 12 * entries.size());
    for (const SIconEntry& e : entries) {
        Put16(out, e.width);
        Put16(out, e.height);
        out.push_back(e.transparent ? 1 : 0);
        out.push_back(uint8_t(e.bits));
        out.push_back(uint8_t(e.palette.size() - 1));
        out.push_back(uint8_t(e.transparentIndex));
        Put32(out, offset);
        offset += uint32_t(4 * e.palette.size() + e.pixels.size());
    }
    for (const SIconEntry& e : entries) {
        for (uint32_t c : e.palette) Put32(out, c & 0xFFFFFF);
        out.insert(out.end(), e.pixels.begin(), e.pixels.end());
    }
    return out;
}


// ---- theme pictures ----
//
//   color C RRGGBB              a pixel character and its colour (anywhere between pictures)
//   picture N                   N below 192
//   small W H [transparent C]   then H rows of W characters
//   large W H [transparent C]   likewise; or "large W H from small" resamples the small rows
//   sketch W H                  rows that only a following "large ... from small" resamples
//
// The section is a table of 192 entries of 16 bytes (offsets of the small and large records from
// the section's start, 0 for none, and 8 reserved bytes), then the records: u16 width, u16 height,
// u8 flags (1: the palette entry named next is transparent), u8 bits, u8 palette count - 1,
// u8 transparent index, the palette as 00 RR GG BB words, and rows padded to 32 bits.

constexpr uint32_t kPictureCount = 192;

Bytes PictureRecord(const SIconEntry& e) {
    Bytes out;
    Put16(out, e.width);
    Put16(out, e.height);
    out.push_back(e.transparent ? 1 : 0);
    out.push_back(uint8_t(e.bits));
    out.push_back(uint8_t(e.palette.size() - 1));
    out.push_back(uint8_t(e.transparentIndex));
    for (uint32_t c : e.palette) Put32(out, c & 0xFFFFFF);
    out.insert(out.end(), e.pixels.begin(), e.pixels.end());
    return out;
}

Bytes CompilePictures(const std::string& path) {
    std::vector<std::string> lines = Lines(ReadFile(path));
    std::map<char, uint32_t> colors;
    std::vector<char> order;
    std::vector<Bytes> small(kPictureCount), large(kPictureCount);
    int current = -1;
    std::vector<std::string> lastSmallRows;
    size_t i = 0;
    while (i < lines.size()) {
        int lineNo = int(i + 1);
        std::vector<std::string> w = Words(lines[i++]);
        if (w.empty()) continue;
        if (w[0] == "color") {
            if (w.size() != 3 || w[1].size() != 1 || w[2].size() != 6) Fail(path, lineNo, "color C RRGGBB");
            if (!colors.count(w[1][0])) order.push_back(w[1][0]);
            colors[w[1][0]] = uint32_t(std::strtoul(w[2].c_str(), nullptr, 16));
            continue;
        }
        if (w[0] == "picture") {
            if (w.size() != 2) Fail(path, lineNo, "picture N");
            current = std::atoi(w[1].c_str());
            if (current < 0 || current >= int(kPictureCount)) Fail(path, lineNo, "picture number out of range");
            if (!small[current].empty() || !large[current].empty()) Fail(path, lineNo, "picture given twice");
            lastSmallRows.clear();
            continue;
        }
        if ((w[0] != "small" && w[0] != "large" && w[0] != "sketch") || w.size() < 3)
            Fail(path, lineNo, "expected color, picture, small, sketch or large");
        if (current < 0) Fail(path, lineNo, "a size before its picture");
        uint32_t width = uint32_t(std::atoi(w[1].c_str())), height = uint32_t(std::atoi(w[2].c_str()));
        if (width < 1 || height < 1 || width > 16384 || height > 16384) Fail(path, lineNo, "bad picture size");
        int transparentKey = -1;
        bool fromSmall = false;
        for (size_t k = 3; k < w.size(); ++k) {
            if (w[k] == "transparent" && k + 1 < w.size() && w[k + 1].size() == 1)
                transparentKey = uint8_t(w[++k][0]);
            else if (w[k] == "from" && k + 1 < w.size() && w[k + 1] == "small" && w[0] == "large")
                fromSmall = true, ++k;
            else
                Fail(path, lineNo, "unknown picture option " + w[k]);
        }
        std::vector<std::string> rows;
        if (fromSmall) {
            if (lastSmallRows.empty()) Fail(path, lineNo, "no small rows to resample");
            const uint32_t sh = uint32_t(lastSmallRows.size()), sw = uint32_t(lastSmallRows[0].size());
            for (uint32_t y = 0; y < height; ++y) {
                std::string row;
                for (uint32_t x = 0; x < width; ++x) row += lastSmallRows[y * sh / height][x * sw / width];
                rows.push_back(row);
            }
        } else {
            while (rows.size() < height) {
                if (i >= lines.size()) Fail(path, lineNo, "picture ends early");
                std::string row = lines[i++];
                while (!row.empty() && row.back() == ' ') row.pop_back();
                if (row.size() != width)
                    Fail(path, int(i), "row has " + std::to_string(row.size()) + " pixels, wants " + std::to_string(width));
                rows.push_back(row);
            }
        }
        if (transparentKey >= 0 && !colors.count(char(transparentKey)))
            Fail(path, lineNo, "transparent key has no colour");
        if (w[0] == "sketch") {
            lastSmallRows = rows;
            continue;
        }
        SIconEntry e = BuildEntry(path, lineNo, width, height, 1, transparentKey, colors, order, rows);
        if (w[0] == "small") {
            small[current] = PictureRecord(e);
            lastSmallRows = rows;
        } else {
            large[current] = PictureRecord(e);
        }
    }

    Bytes out(kPictureCount * 16, 0);
    for (uint32_t n = 0; n < kPictureCount; ++n) {
        for (int variant = 0; variant < 2; ++variant) {
            Bytes& record = variant ? large[n] : small[n];
            if (record.empty()) continue;
            while (out.size() % 4) out.push_back(0);
            Set32(out, n * 16 + variant * 4, uint32_t(out.size()));
            out.insert(out.end(), record.begin(), record.end());
        }
    }
    return out;
}

// ---- control images ----
//
//   roles C=INDEX ...          the letters of the images that follow and the palette index each names
//   image N W H                then H rows of W letters
//   colors N RRGGBB ...        a fixed palette of up to 256 colours
//
// "%CTL", u16 version 1, u16 image count, u16 palette count, u16 0; per image {u16 number, u16 width,
// u16 height, u16 0, u32 offset}; per palette {u16 number, u16 count, u32 offset}; then the pixels
// (one palette index per byte, rows top first) and the palettes (00 RR GG BB words).

Bytes CompileControls(const std::string& path) {
    struct Image { uint32_t number, width, height; Bytes pixels; };
    struct Palette { uint32_t number; std::vector<uint32_t> colors; };
    std::vector<std::string> lines = Lines(ReadFile(path));
    std::map<char, uint8_t> roles;
    std::vector<Image> images;
    std::vector<Palette> palettes;
    size_t i = 0;
    while (i < lines.size()) {
        int lineNo = int(i + 1);
        std::vector<std::string> w = Words(lines[i++]);
        if (w.empty()) continue;
        if (w[0] == "roles") {
            roles.clear();
            for (size_t k = 1; k < w.size(); ++k) {
                if (w[k].size() < 3 || w[k][1] != '=') Fail(path, lineNo, "roles C=INDEX ...");
                int v = std::atoi(w[k].c_str() + 2);
                if (v < 0 || v > 255) Fail(path, lineNo, "role index out of range");
                roles[w[k][0]] = uint8_t(v);
            }
            continue;
        }
        if (w[0] == "colors") {
            if (w.size() < 3 || w.size() > 258) Fail(path, lineNo, "colors N RRGGBB ...");
            Palette pal{uint32_t(std::atoi(w[1].c_str())), {}};
            for (size_t k = 2; k < w.size(); ++k) {
                if (w[k].size() != 6) Fail(path, lineNo, "colour is RRGGBB");
                pal.colors.push_back(uint32_t(std::strtoul(w[k].c_str(), nullptr, 16)));
            }
            for (const Palette& o : palettes)
                if (o.number == pal.number) Fail(path, lineNo, "palette given twice");
            palettes.push_back(std::move(pal));
            continue;
        }
        w = Words(lines[i - 1], true);
        if (w[0] != "image" || w.size() != 4) Fail(path, lineNo, "expected roles, colors or image N W H");
        Image img{uint32_t(std::atoi(w[1].c_str())), uint32_t(std::atoi(w[2].c_str())),
                  uint32_t(std::atoi(w[3].c_str())), {}};
        if (img.number < 1 || img.number > 0xFFFF || img.width < 1 || img.height < 1 || img.width > 256 ||
            img.height > 256)
            Fail(path, lineNo, "bad image number or size");
        for (const Image& o : images)
            if (o.number == img.number) Fail(path, lineNo, "image given twice");
        for (uint32_t y = 0; y < img.height; ++y) {
            if (i >= lines.size()) Fail(path, lineNo, "image ends early");
            std::string row = lines[i++];
            while (!row.empty() && row.back() == ' ') row.pop_back();
            if (row.size() != img.width)
                Fail(path, int(i), "row has " + std::to_string(row.size()) + " pixels, wants " +
                                       std::to_string(img.width));
            for (char c : row) {
                auto at = roles.find(c);
                if (at == roles.end()) Fail(path, int(i), std::string("no role for '") + c + "'");
                img.pixels.push_back(at->second);
            }
        }
        images.push_back(std::move(img));
    }
    Bytes out;
    Put32(out, 0x2543544C);  // "%CTL"
    Put16(out, 1);
    Put16(out, uint32_t(images.size()));
    Put16(out, uint32_t(palettes.size()));
    Put16(out, 0);
    uint32_t offset = uint32_t(12 + 12 * images.size() + 8 * palettes.size());
    for (const Image& img : images) {
        Put16(out, img.number);
        Put16(out, img.width);
        Put16(out, img.height);
        Put16(out, 0);
        Put32(out, offset);
        offset += uint32_t(img.pixels.size());
    }
    for (const Palette& pal : palettes) {
        while (offset % 4) ++offset;
        Put16(out, pal.number);
        Put16(out, uint32_t(pal.colors.size()));
        Put32(out, offset);
        offset += uint32_t(4 * pal.colors.size());
    }
    for (const Image& img : images) out.insert(out.end(), img.pixels.begin(), img.pixels.end());
    for (const Palette& pal : palettes) {
        while (out.size() % 4) out.push_back(0);
        for (uint32_t c : pal.colors) Put32(out, c & 0xFFFFFF);
    }
    return out;
}

// ---- menus ----
//
//   flags N                     the menu flags
//   title "TEXT"                optional
//   item "TEXT" [option ...]    options: command N, value N, key C (one character), modifiers N,
//                               picture N (a theme picture: bit 0x10), color RRGGBB (bit 0x20),
//                               ikon N (an icon resource id), disabled, checked, submenu, dash
//   separator                   an item without text, command 0 and bits 0x05
//
// Numbers are decimal or 0x hex. The block is "%MNU" version 1: a 40-byte header, the title padded to
// 4 bytes, then per item a 56-byte record and its text padded to 4 bytes (see ui/menus/UMenu.h).

struct SMenuSourceItem {
    uint32_t command = 0, value = 0, bits = 0, icon = 0, key = 0, modifiers = 0;
    std::string text;
};

// The quoted text at line[at]; at moves past the closing quote. \" and \\ stand for themselves.
std::string QuotedText(const std::string& path, int n, const std::string& line, size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size() || line[at] != '"') Fail(path, n, "a quoted text is wanted");
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        text += line[at];
    }
    if (at >= line.size()) Fail(path, n, "the text has no closing quote");
    ++at;
    if (text.size() > 255) Fail(path, n, "a text of more than 255 bytes");
    return text;
}

uint32_t MenuNumber(const std::string& path, int n, const std::string& word) {
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end || v > 0xFFFFFFFFul) Fail(path, n, "not a number: " + word);
    return uint32_t(v);
}

Bytes CompileMenu(const std::string& path) {
    uint32_t flags = 0;
    std::string title;
    std::vector<SMenuSourceItem> items;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "flags" && w.size() == 2) {
            flags = MenuNumber(path, n, w[1]);
        } else if (w[0] == "title") {
            size_t at = line.find("title") + 5;
            title = QuotedText(path, n, line, at);
        } else if (w[0] == "separator" && w.size() == 1) {
            SMenuSourceItem item;
            item.bits = 0x05;
            items.push_back(item);
        } else if (w[0] == "item") {
            SMenuSourceItem item;
            size_t at = line.find("item") + 4;
            item.text = QuotedText(path, n, line, at);
            std::vector<std::string> o = Words(line.substr(at), true);
            for (size_t k = 0; k < o.size(); ++k) {
                const std::string& name = o[k];
                bool hasArg = k + 1 < o.size();
                if (name == "disabled") item.bits |= 0x04;
                else if (name == "checked") item.bits |= 0x02;
                else if (name == "submenu") item.bits |= 0x08;
                else if (name == "dash") item.bits |= 0x40;
                else if (!hasArg) Fail(path, n, "option " + name + " needs a value");
                else if (name == "command") item.command = MenuNumber(path, n, o[++k]);
                else if (name == "value") item.value = MenuNumber(path, n, o[++k]);
                else if (name == "modifiers") item.modifiers = MenuNumber(path, n, o[++k]) & 0xFFFF;
                else if (name == "picture") item.icon = MenuNumber(path, n, o[++k]), item.bits |= 0x10;
                else if (name == "ikon") item.icon = MenuNumber(path, n, o[++k]);
                else if (name == "color") item.icon = MenuNumber(path, n, "0x" + o[++k]), item.bits |= 0x20;
                else if (name == "key") {
                    if (o[k + 1].size() != 1) Fail(path, n, "a key is one character");
                    item.key = uint8_t(o[++k][0]);
                } else {
                    Fail(path, n, "unknown item option " + name);
                }
            }
            items.push_back(item);
        } else {
            Fail(path, n, "expected flags, title, item or separator");
        }
    }

    Bytes out;
    Put32(out, 0x254D4E55);  // "%MNU"
    Put16(out, 1);
    out.push_back(uint8_t(title.size()));
    out.push_back(0);
    out.resize(out.size() + 20, 0);
    Put32(out, flags);
    Put32(out, 0xFFFFFFFF);  // nothing selected
    Put32(out, uint32_t(items.size()));
    out.insert(out.end(), title.begin(), title.end());
    out.resize((out.size() + 3) & ~size_t(3), 0);
    for (const SMenuSourceItem& item : items) {
        size_t start = out.size();
        Put32(out, item.command);
        Put32(out, item.value);
        out.push_back(0);
        out.push_back(uint8_t(item.bits));
        Put16(out, 0);
        Put32(out, item.icon);
        out.resize(out.size() + 8, 0);
        Put16(out, item.key);
        Put16(out, item.modifiers);
        out.resize(out.size() + 24, 0);   // reserved; the two extra bytes at 33 and 35 stay 0
        out.push_back(uint8_t(item.text.size()));
        out.resize(out.size() + 3, 0);
        out.insert(out.end(), item.text.begin(), item.text.end());
        out.resize(start + ((56 + item.text.size() + 3) & ~size_t(3)), 0);
    }
    return out;
}

// ---- the container ----

struct SResource {
    uint32_t type, id;
    Bytes data;
};

Bytes BuildContainer(std::vector<SResource>& items) {
    std::sort(items.begin(), items.end(),
              [](const SResource& a, const SResource& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
    Bytes out;
    Put32(out, 0x2552455A);  // "%REZ"
    Put32(out, 0x00010000);
    Put32(out, 0);  // total, set below
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, uint32_t(items.size()));
    size_t dir = out.size();
    out.resize(dir + 20 * items.size(), 0);
    for (size_t k = 0; k < items.size(); ++k) {
        while (out.size() % 8) out.push_back(0);
        size_t e = dir + 20 * k;
        Set32(out, e, items[k].type);
        Set32(out, e + 4, items[k].id);
        Set32(out, e + 12, uint32_t(items[k].data.size()));
        Set32(out, e + 16, uint32_t(out.size()));
        out.insert(out.end(), items[k].data.begin(), items[k].data.end());
    }
    while (out.size() % 8) out.push_back(0);
    Set32(out, 8, uint32_t(out.size()));
    return out;
}

void WriteOut(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Fail(path, 0, "cannot write");
}

// The packed colour lists: "scheme ID" (1 to 15 or pink), "palette NAME RRGGBB" in palette order,
// "color K NAME" for every theme colour 0 to m - 1.
Bytes CompileScheme(const std::string& path) {
    struct Size { const char* id; uint32_t palette, bytes; };
    static const Size kSizes[] = {{"1", 108, 530}, {"2", 79, 443},  {"3", 83, 455},  {"4", 86, 464},
                                  {"5", 86, 464},  {"6", 81, 449},  {"7", 54, 368},  {"8", 78, 440},
                                  {"9", 72, 422},  {"10", 78, 440}, {"11", 80, 446}, {"12", 78, 440},
                                  {"13", 82, 452}, {"14", 78, 440}, {"15", 77, 437}, {"pink", 76, 434}};
    std::string id;
    std::vector<std::string> names;
    std::vector<uint32_t> rgb;
    std::map<uint32_t, uint32_t> colors;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "scheme" && w.size() == 2) {
            id = w[1];
        } else if (w[0] == "palette" && w.size() == 3 && w[2].size() == 6) {
            if (std::find(names.begin(), names.end(), w[1]) != names.end()) Fail(path, n, "palette name given twice");
            names.push_back(w[1]);
            rgb.push_back(uint32_t(std::strtoul(w[2].c_str(), nullptr, 16)));
        } else if (w[0] == "color" && w.size() == 3) {
            const uint32_t k = uint32_t(std::strtoul(w[1].c_str(), nullptr, 10));
            const auto it = std::find(names.begin(), names.end(), w[2]);
            if (it == names.end()) Fail(path, n, "colour names no palette entry");
            if (!colors.emplace(k, uint32_t(it - names.begin())).second) Fail(path, n, "colour given twice");
        } else {
            Fail(path, n, "scheme ID, palette NAME RRGGBB or color K NAME");
        }
    }
    const Size* size = nullptr;
    for (const Size& s : kSizes)
        if (id == s.id) size = &s;
    if (!size) Fail(path, 0, "no scheme '" + id + "'");
    const uint32_t m = uint32_t(colors.size());
    if (m < 204 || m > 221 || colors.rbegin()->first != m - 1) Fail(path, 0, "a scheme has colours 0 to m - 1, m from 204 to 221");
    if (names.size() != size->palette) Fail(path, 0, "scheme " + id + " has " + std::to_string(size->palette) + " palette colours");
    Bytes out = {uint8_t(names.size()), uint8_t(m)};
    for (uint32_t c : rgb) out.push_back(uint8_t(c >> 16)), out.push_back(uint8_t(c >> 8)), out.push_back(uint8_t(c));
    for (const auto& c : colors) out.push_back(uint8_t(c.second));
    if (out.size() != size->bytes) Fail(path, 0, "scheme " + id + " packs to " + std::to_string(size->bytes) + " bytes");
    return out;
}

// The built-in appearance: "info TEXT" (the rest of the line), "flags A B C D", "pictures FILE"
// (a .pics source, relative to this file) and "colors K RRGGBB..." lines giving colours K, K + 1,
// ... in order; all 221 theme colours must be given, once each. Compiled to "%VUM" data with the
// information, colour and picture sections and no element images.
Bytes CompileAppearance(const std::string& path) {
    constexpr uint32_t kColors = 221;
    std::string info, pictures;
    uint8_t flags[4] = {};
    std::map<uint32_t, uint32_t> colors;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(path))) {
        ++n;
        if (line.rfind("info ", 0) == 0) {
            info = line.substr(5);
            continue;
        }
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "flags" && w.size() == 5) {
            for (int i = 0; i < 4; ++i) flags[i] = uint8_t(std::strtoul(w[size_t(i) + 1].c_str(), nullptr, 0));
        } else if (w[0] == "pictures" && w.size() == 2) {
            pictures = path.substr(0, path.find_last_of('/') + 1) + w[1];
        } else if (w[0] == "colors" && w.size() >= 3) {
            uint32_t k = uint32_t(std::strtoul(w[1].c_str(), nullptr, 10));
            for (size_t i = 2; i < w.size(); ++i, ++k) {
                char* end = nullptr;
                const uint32_t c = uint32_t(std::strtoul(w[i].c_str(), &end, 16));
                if (w[i].size() != 6 || *end) Fail(path, n, "a colour is RRGGBB");
                if (k >= kColors || !colors.emplace(k, c).second) Fail(path, n, "colour beyond 220 or given twice");
            }
        } else {
            Fail(path, n, "info TEXT, flags A B C D, pictures FILE or colors K RRGGBB...");
        }
    }
    if (colors.size() != kColors) Fail(path, 0, "the built-in appearance has 221 colours");
    if (info.empty() || pictures.empty()) Fail(path, 0, "info and pictures are wanted");
    const Bytes pics = CompilePictures(pictures);
    Bytes out(136, 0);
    Set32(out, 0, 0x2556554D);   // "%VUM"
    out[5] = 1;                  // version
    for (int i = 0; i < 4; ++i) out[124 + size_t(i)] = flags[i];
    auto section = [&](size_t i, const Bytes& bytes) {
        Set32(out, 44 + 8 * i, uint32_t(out.size())), Set32(out, 48 + 8 * i, uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    };
    section(0, Bytes(info.begin(), info.end()));
    Bytes words;
    for (const auto& c : colors) Put32(words, c.second);
    section(2, words);
    section(3, pics);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIST OUT.rez OUT.cpp\n", argv[0]);
        return 2;
    }
    std::string list = argv[1];
    std::string base = list.substr(0, list.find_last_of('/') + 1);
    std::vector<SResource> items;
    int n = 0;
    for (const std::string& line : Lines(ReadFile(list))) {
        ++n;
        std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        SResource r;
        if (w.size() != 3 || !ParseCode(w[0], &r.type) || !ParseCode(w[1], &r.id)) Fail(list, n, "TYPE ID FILE");
        for (const SResource& o : items)
            if (o.type == r.type && o.id == r.id) Fail(list, n, "duplicate resource");
        std::string file = base + w[2];
        std::string ext = file.substr(file.find_last_of('.') + 1);
        if (ext == "txt") {
            std::string t = ReadFile(file);
            r.data.assign(t.begin(), t.end());
        } else if (ext == "hex") {
            r.data = CompileHex(file);
        } else if (ext == "ikon") {
            r.data = CompileIcon(file);
        } else if (ext == "pics") {
            r.data = CompilePictures(file);
        } else if (ext == "layout") {
            std::string error;
            int at = 0;
            r.data = LayoutCompiler::Compile(ReadFile(file), &error, &at);
            if (r.data.empty()) Fail(file, at, error);
        } else if (ext == "ctls") {
            r.data = CompileControls(file);
        } else if (ext == "menu") {
            r.data = CompileMenu(file);
        } else if (ext == "scheme") {
            r.data = CompileScheme(file);
        } else if (ext == "appearance") {
            r.data = CompileAppearance(file);
        } else if (ext == "inverted") {
            r.data = CompileInverted(file);
        } else if (ext == "sha1") {
            r.data = CompileDigests(file);
        } else {
            Fail(list, n, "no compiler for ." + ext);
        }
        items.push_back(std::move(r));
    }
    Bytes rez = BuildContainer(items);
    WriteOut(argv[2], std::string(rez.begin(), rez.end()));

    std::ostringstream cpp;
    // Only the list's name: generated sources carry no path of the machine that built them.
    const std::string listName = std::string(list).substr(std::string(list).find_last_of('/') + 1);
    cpp << "// Generated by zqw_rezc from " << listName << "; do not edit.\n"
        << "#include \"core/Types.h\"\n\nnamespace UResourceData {\n"
        << "extern const u8 kContainer[];\nextern const u32 kContainerSize;\n"
        << "alignas(8) const u8 kContainer[] = {";
    for (size_t k = 0; k < rez.size(); ++k) cpp << (k % 24 ? "" : "\n") << unsigned(rez[k]) << ',';
    cpp << "\n};\nconst u32 kContainerSize = " << rez.size() << ";\n}  // namespace UResourceData\n";
    WriteOut(argv[3], cpp.str());
    return 0;
}
