// Build-time font converter: reads X11 bitmap fonts (PCF, optionally gzip-compressed) and our own
// glyph drawings, and writes the built-in "%FNT" fonts plus a C++ file that embeds them.
//
//   FontConvert --defs FILE --glyphs FILE --sources DIR --out DIR [--info FONT]
//
// The defs file names each family, its strikes, the source face of each strike and the code points
// every strike must cover; a code point that no source and no drawing provides stops the build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "FontConvert: %s\n", why.c_str());
    std::exit(1);
}

// One glyph as an ink box: rows of pixels, placed relative to the line's top-left pen position.
struct Glyph {
    int advance = 0;
    int xOffset = 0, yOffset = 0;      // of the bitmap from the pen and from the line top
    int width = 0, height = 0;
    std::vector<uint8_t> ink;           // width × height, 1 = ink
};

// ---- PCF ---------------------------------------------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// gzip runs as a child so the tool needs no compression library.
std::vector<uint8_t> ReadMaybeGzip(const std::string& path) {
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0) return ReadFile(path);
    ReadFile(path);  // fails early with a clear message when absent
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execlp("gzip", "gzip", "-dc", "--", path.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("gzip failed on " + path);
    return out;
}

class PcfReader {
public:
    PcfReader(const std::vector<uint8_t>& d, size_t at, size_t end, bool msb) : d_(d), pos_(at), end_(end), msb_(msb) {}
    uint32_t U32() {
        Need(4);
        const uint8_t* p = &d_[pos_];
        pos_ += 4;
        return msb_ ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                    : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    uint16_t U16() {
        Need(2);
        const uint8_t* p = &d_[pos_];
        pos_ += 2;
        return msb_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    int16_t I16() { return int16_t(U16()); }
    uint8_t U8() {
        Need(1);
        return d_[pos_++];
    }
    size_t Pos() const { return pos_; }
    void Need(size_t n) const {
        if (pos_ > end_ || n > end_ - pos_) Fail("PCF table truncated");
    }

private:
    const std::vector<uint8_t>& d_;
    size_t pos_, end_;
    bool msb_;
};

struct PcfMetrics {
    int lsb, rsb, width, ascent, descent;
};

struct PcfFont {
    int fontAscent = 0, fontDescent = 0;
    std::map<uint32_t, Glyph> glyphs;    // by code point; ink boxes relative to the baseline origin
};

constexpr uint32_t kPcfAccel = 2, kPcfMetrics = 4, kPcfBitmaps = 8, kPcfEncodings = 32, kPcfBdfAccel = 256;

PcfFont LoadPcf(const std::string& path) {
    std::vector<uint8_t> d = ReadMaybeGzip(path);
    if (d.size() < 8 || std::memcmp(d.data(), "\1fcp", 4) != 0) Fail(path + ": not a PCF font");
    PcfReader head(d, 4, d.size(), false);
    uint32_t count = head.U32();
    struct Toc { uint32_t type, format, size, offset; };
    std::map<uint32_t, Toc> toc;
    for (uint32_t i = 0; i < count; ++i) {
        Toc t{head.U32(), head.U32(), head.U32(), head.U32()};
        if (t.offset > d.size()) Fail(path + ": bad table of contents");
        t.size = uint32_t(std::min<size_t>(t.size, d.size() - t.offset));  // writers may round the last table up
        toc[t.type] = t;
    }
    auto table = [&](uint32_t type, uint32_t* format) {
        auto it = toc.find(type);
        if (it == toc.end()) Fail(path + ": missing PCF table");
        PcfReader le(d, it->second.offset, it->second.offset + it->second.size, false);
        *format = le.U32();
        return PcfReader(d, le.Pos(), it->second.offset + it->second.size, (*format & 4) != 0);
    };

    PcfFont font;
    uint32_t format = 0;
    {
        PcfReader r = table(toc.count(kPcfBdfAccel) ? kPcfBdfAccel : kPcfAccel, &format);
        for (int i = 0; i < 8; ++i) r.U8();
        font.fontAscent = int32_t(r.U32());
        font.fontDescent = int32_t(r.U32());
    }
    std::vector<PcfMetrics> metrics;
    {
        PcfReader r = table(kPcfMetrics, &format);
        if (format & 0x100) {
            uint32_t n = r.U16();
            for (uint32_t i = 0; i < n; ++i) {
                PcfMetrics m;
                m.lsb = int(r.U8()) - 0x80;
                m.rsb = int(r.U8()) - 0x80;
                m.width = int(r.U8()) - 0x80;
                m.ascent = int(r.U8()) - 0x80;
                m.descent = int(r.U8()) - 0x80;
                metrics.push_back(m);
            }
        } else {
            uint32_t n = r.U32();
            for (uint32_t i = 0; i < n; ++i) {
                PcfMetrics m;
                m.lsb = r.I16();
                m.rsb = r.I16();
                m.width = r.I16();
                m.ascent = r.I16();
                m.descent = r.I16();
                r.U16();
                metrics.push_back(m);
            }
        }
    }
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> bits;
    uint32_t bitmapFormat = 0;
    {
        PcfReader r = table(kPcfBitmaps, &bitmapFormat);
        uint32_t n = r.U32();
        if (n != metrics.size()) Fail(path + ": bitmap and metric counts differ");
        for (uint32_t i = 0; i < n; ++i) offsets.push_back(r.U32());
        uint32_t sizes[4];
        for (uint32_t& s : sizes) s = r.U32();
        uint32_t size = sizes[bitmapFormat & 3];
        r.Need(size);
        bits.assign(d.begin() + long(r.Pos()), d.begin() + long(r.Pos() + size));
    }
    // Bring the bitmaps to most-significant-bit-first bytes in reading order.
    bool msbBit = (bitmapFormat & 8) != 0, msbByte = (bitmapFormat & 4) != 0;
    if (!msbBit)
        for (uint8_t& b : bits) {
            uint8_t v = 0;
            for (int i = 0; i < 8; ++i) v = uint8_t(v | (((b >> i) & 1) << (7 - i)));
            b = v;
        }
    uint32_t unit = 1u << ((bitmapFormat >> 4) & 3);
    if (msbBit != msbByte && unit > 1)
        for (size_t i = 0; i + unit <= bits.size(); i += unit) std::reverse(bits.begin() + long(i), bits.begin() + long(i + unit));
    uint32_t pad = 1u << (bitmapFormat & 3);

    PcfReader r = table(kPcfEncodings, &format);
    int min2 = r.I16(), max2 = r.I16(), min1 = r.I16(), max1 = r.I16();
    r.I16();  // default char
    for (int b1 = min1; b1 <= max1; ++b1)
        for (int b2 = min2; b2 <= max2; ++b2) {
            uint16_t index = r.U16();
            if (index == 0xffff) continue;
            if (index >= metrics.size()) Fail(path + ": glyph index out of range");
            const PcfMetrics& m = metrics[index];
            Glyph g;
            g.advance = m.width;
            g.width = m.rsb - m.lsb;
            g.height = m.ascent + m.descent;
            g.xOffset = m.lsb;
            g.yOffset = -m.ascent;  // from the baseline for now
            if (g.width < 0 || g.height < 0) Fail(path + ": negative glyph box");
            size_t rowBytes = ((size_t(g.width) + 7) / 8 + pad - 1) / pad * pad;
            size_t at = offsets[index];
            if (at > bits.size() || rowBytes * size_t(g.height) > bits.size() - at) Fail(path + ": bitmap out of range");
            g.ink.resize(size_t(g.width) * size_t(g.height));
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.ink[size_t(y * g.width + x)] = (bits[at + size_t(y) * rowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1;
            font.glyphs[uint32_t(b1 << 8 | b2)] = std::move(g);
        }
    return font;
}

// ---- Our own drawings --------------------------------------------------------------------------

// "glyph U+001A cell 9x15" followed by exactly 15 rows of 9 characters, '#' ink and '.' none.
std::map<std::string, Glyph> LoadDrawings(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot read " + path);
    std::map<std::string, Glyph> out;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word, code, cellWord, cell;
        words >> word >> code >> cellWord >> cell;
        if (word != "glyph" || cellWord != "cell" || code.rfind("U+", 0) != 0) Fail(path + ":" + std::to_string(lineNo) + ": expected 'glyph U+XXXX cell WxH'");
        int w = 0, h = 0;
        if (std::sscanf(cell.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 255 || h > 255) Fail(path + ": bad cell " + cell);
        Glyph g;
        g.advance = w;
        g.width = w;
        g.height = h;
        g.ink.resize(size_t(w * h));
        for (int y = 0; y < h; ++y) {
            if (!std::getline(in, line)) Fail(path + ": drawing of " + code + " ends early");
            ++lineNo;
            if (int(line.size()) != w) Fail(path + ":" + std::to_string(lineNo) + ": row must be " + std::to_string(w) + " wide");
            for (int x = 0; x < w; ++x) {
                if (line[size_t(x)] != '#' && line[size_t(x)] != '.') Fail(path + ":" + std::to_string(lineNo) + ": only '#' and '.'");
                g.ink[size_t(y * w + x)] = line[size_t(x)] == '#';
            }
        }
        out[code.substr(2) + "/" + cell] = std::move(g);
    }
    return out;
}

// ---- Definitions -------------------------------------------------------------------------------

struct StrikeDef {
    int size = 0, extra = 0;
    std::vector<std::string> sources;   // first is the face, the rest fill its gaps
    int pad = 0;                        // rows added above the source's ascent
    int tab = 0;                        // advance of U+0009
    std::string cell;                   // which drawings fit this strike
};

struct FontDef {
    std::string family, maker, symbol;
    std::vector<StrikeDef> strikes;
    std::vector<uint32_t> cover;
};

std::vector<FontDef> LoadDefs(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot read " + path);
    std::vector<FontDef> defs;
    std::map<std::string, std::vector<uint32_t>> sets;
    std::string line;
    int lineNo = 0;
    auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
    auto ranges = [&](std::istringstream& words, std::vector<uint32_t>& into) {
        std::string item;
        while (words >> item) {
            if (sets.count(item)) {
                into.insert(into.end(), sets[item].begin(), sets[item].end());
                continue;
            }
            unsigned a = 0, b = 0;
            if (std::sscanf(item.c_str(), "%x-%x", &a, &b) == 2) {
            } else if (std::sscanf(item.c_str(), "%x", &a) == 1) {
                b = a;
            } else {
                Fail(where() + "bad code point " + item);
            }
            if (b < a || b > 0x10ffff) Fail(where() + "bad range " + item);
            for (unsigned c = a; c <= b; ++c) into.push_back(c);
        }
    };
    std::string currentSet;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "set") {
            words >> currentSet;
            ranges(words, sets[currentSet]);
        } else if (key == "font") {
            FontDef f;
            words >> f.symbol;
            std::getline(words >> std::ws, f.family);
            defs.push_back(f);
        } else if (defs.empty()) {
            Fail(where() + "'" + key + "' before any 'font'");
        } else if (key == "maker") {
            std::getline(words >> std::ws, defs.back().maker);
        } else if (key == "cover") {
            ranges(words, defs.back().cover);
        } else if (key == "strike") {
            StrikeDef s;
            std::string word;
            words >> s.size >> s.extra;
            while (words >> word) {
                std::string value;
                words >> value;
                if (word == "source") s.sources.push_back(value);
                else if (word == "pad") s.pad = std::stoi(value);
                else if (word == "tab") s.tab = std::stoi(value);
                else if (word == "cell") s.cell = value;
                else Fail(where() + "unknown strike field " + word);
            }
            if (s.size <= 0 || s.size > 255 || s.sources.empty() || s.cell.empty()) Fail(where() + "incomplete strike");
            defs.back().strikes.push_back(s);
        } else {
            Fail(where() + "unknown line " + key);
        }
    }
    return defs;
}

// ---- Output ------------------------------------------------------------------------------------

void Put16(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    o[at] = uint8_t(v >> 8);
    o[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    o[at] = uint8_t(v >> 24);
    o[at + 1] = uint8_t(v >> 16);
    o[at + 2] = uint8_t(v >> 8);
    o[at + 3] = uint8_t(v);
}
void PutName(std::vector<uint8_t>& o, size_t at, const std::string& s, size_t max) {
    if (s.size() > max) Fail("name too long: " + s);
    o[at] = uint8_t(s.size());
    std::memcpy(&o[at + 1], s.data(), s.size());
}

// Cuts a glyph to its ink, and to the line box [0, size) vertically and x >= 0.
Glyph Trim(const Glyph& g, int size, const std::string& what) {
    int x0 = g.width, x1 = 0, y0 = g.height, y1 = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink[size_t(y * g.width + x)]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    Glyph t;
    t.advance = g.advance;
    if (x0 >= x1) return t;  // no ink
    int lineTop = -g.yOffset, lineLeft = -g.xOffset;   // in bitmap coordinates
    int cx0 = std::max(x0, lineLeft), cy0 = std::max(y0, lineTop), cy1 = std::min(y1, lineTop + size);
    if (cx0 != x0 || cy0 != y0 || cy1 != y1) std::fprintf(stderr, "FontConvert: note: %s cut to the line box\n", what.c_str());
    if (cx0 >= x1 || cy0 >= cy1) return t;
    t.width = x1 - cx0;
    t.height = cy1 - cy0;
    t.xOffset = g.xOffset + cx0;
    t.yOffset = g.yOffset + cy0;
    if (t.width > 255 || t.height > 255 || t.advance > 255 || t.advance < 0) Fail(what + ": glyph too large");
    t.ink.resize(size_t(t.width * t.height));
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) t.ink[size_t(y * t.width + x)] = g.ink[size_t((y + cy0) * g.width + x + cx0)];
    return t;
}

std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", c);
    return b;
}

std::vector<uint8_t> BuildFont(const FontDef& def, const std::string& sourceDir, const std::map<std::string, Glyph>& drawings,
                               std::map<std::string, PcfFont>& cache) {
    std::vector<uint32_t> cover = def.cover;
    std::sort(cover.begin(), cover.end());
    cover.erase(std::unique(cover.begin(), cover.end()), cover.end());
    std::vector<uint32_t> high;
    for (uint32_t c : cover)
        if (c > 255) high.push_back(c);
    size_t glyphCount = 256 + high.size();

    const size_t faceAt = 184, strikeTableAt = faceAt + 84;
    size_t glyphTablesAt = strikeTableAt + 24 * def.strikes.size();
    std::vector<uint8_t> out(glyphTablesAt + 16 * glyphCount * def.strikes.size(), 0);
    std::memcpy(&out[0], "%FNT", 4);
    Put16(out, 4, 2);
    out[7] = 1;
    PutName(out, 24, def.family, 63);
    PutName(out, 88, def.maker, 95);
    out[faceAt + 11] = uint8_t(def.strikes.size());
    Put32(out, faceAt + 12, uint32_t(strikeTableAt));

    for (size_t s = 0; s < def.strikes.size(); ++s) {
        const StrikeDef& sd = def.strikes[s];
        std::vector<const PcfFont*> sources;
        for (const std::string& name : sd.sources) {
            if (!cache.count(name)) cache[name] = LoadPcf(sourceDir + "/" + name);
            sources.push_back(&cache[name]);
        }
        const PcfFont& face = *sources[0];
        if (face.fontAscent + face.fontDescent + sd.pad > sd.size)
            std::fprintf(stderr, "FontConvert: note: %s %d: source is taller than the strike\n", def.family.c_str(), sd.size);
        size_t strikeAt = strikeTableAt + 24 * s;
        size_t tableAt = glyphTablesAt + 16 * glyphCount * s;
        out[strikeAt] = uint8_t(sd.size);
        out[strikeAt + 1] = uint8_t(sd.extra);
        out[strikeAt + 2] = 1;
        Put32(out, strikeAt + 16, uint32_t(glyphCount));
        Put32(out, strikeAt + 20, uint32_t(tableAt));

        auto glyphFor = [&](uint32_t c, Glyph* g) {
            // Control code points are ours alone; elsewhere a drawing only fills what no source has.
            std::string key = Hex(c) + "/" + sd.cell;
            auto drawn = drawings.find(key);
            if (c < 0x20 && drawn != drawings.end()) {
                *g = drawn->second;
                return true;
            }
            for (const PcfFont* f : sources) {
                auto it = f->glyphs.find(c);
                if (it == f->glyphs.end()) continue;
                *g = it->second;
                g->yOffset += face.fontAscent + sd.pad;  // baseline-relative to line-top-relative
                return true;
            }
            if (drawn == drawings.end()) return false;
            *g = drawn->second;
            return true;
        };
        for (size_t i = 0; i < glyphCount; ++i) {
            uint32_t c = i < 256 ? uint32_t(i) : high[i - 256];
            size_t at = tableAt + 16 * i;
            Put32(out, at, c);
            Put32(out, at + 4, uint32_t(out.size()));
            if (c < 256 && !std::binary_search(cover.begin(), cover.end(), c)) continue;
            if (c == 9) {
                out[at + 12] = uint8_t(sd.tab);
                continue;
            }
            Glyph g;
            if (!glyphFor(c, &g)) Fail(def.family + " " + std::to_string(sd.size) + ": no glyph for U+" + Hex(c));
            Glyph t = Trim(g, sd.size, def.family + " " + std::to_string(sd.size) + " U+" + Hex(c));
            if (t.advance == 0) Fail(def.family + ": U+" + Hex(c) + " has no advance");
            out[at + 8] = uint8_t(t.width);
            out[at + 9] = uint8_t(t.height);
            out[at + 10] = uint8_t(t.xOffset);
            out[at + 11] = uint8_t(t.yOffset);
            out[at + 12] = uint8_t(t.advance);
            size_t rowBytes = (size_t(t.width) + 7) / 8;
            size_t bitsAt = out.size();
            out.resize(bitsAt + rowBytes * size_t(t.height), 0);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    if (t.ink[size_t(y * t.width + x)]) out[bitsAt + size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    Put32(out, 8, uint32_t(out.size()));
    return out;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream o(path, std::ios::binary);
    o << text;
    if (!o) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string defsPath, glyphsPath, sourceDir, outDir, info;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--defs") defsPath = v;
        else if (k == "--glyphs") glyphsPath = v;
        else if (k == "--sources") sourceDir = v;
        else if (k == "--out") outDir = v;
        else if (k == "--info") info = v;
        else Fail("unknown option " + k);
    }
    if (!info.empty()) {  // coverage and metrics of one source face, for choosing faces
        PcfFont f = LoadPcf(info);
        std::printf("ascent %d descent %d glyphs %zu\n", f.fontAscent, f.fontDescent, f.glyphs.size());
        if (!defsPath.empty())
            for (const FontDef& d : LoadDefs(defsPath))
                for (uint32_t c : d.cover)
                    if (c > 31 && c != 127 && !f.glyphs.count(c)) std::printf("%s: lacks U+%s\n", d.family.c_str(), Hex(c).c_str());
        return 0;
    }
    if (defsPath.empty() || glyphsPath.empty() || sourceDir.empty() || outDir.empty()) Fail("usage: --defs F --glyphs F --sources DIR --out DIR");
    std::vector<FontDef> defs = LoadDefs(defsPath);
    std::map<std::string, Glyph> drawings = LoadDrawings(glyphsPath);
    std::map<std::string, PcfFont> cache;
    std::ostringstream cpp;
    // Only the file's name: generated sources carry no path of the machine that built them.
    const std::string defsName = defsPath.substr(defsPath.find_last_of('/') + 1);
    cpp << "// Generated by FontConvert from " << defsName << "; do not edit.\n#include <cstddef>\n\n";
    for (const FontDef& d : defs) {
        std::vector<uint8_t> blob = BuildFont(d, sourceDir, drawings, cache);
        WriteFile(outDir + "/" + d.symbol + ".fnt", std::string(blob.begin(), blob.end()));
        cpp << "alignas(4) extern const unsigned char " << d.symbol << "[] = {";
        for (size_t i = 0; i < blob.size(); ++i) cpp << (i % 24 ? "" : "\n") << unsigned(blob[i]) << ",";
        cpp << "\n};\nextern const size_t " << d.symbol << "Size = sizeof(" << d.symbol << ");\n\n";
    }
    WriteFile(outDir + "/BuiltinFontData.cpp", cpp.str());
    return 0;
}
