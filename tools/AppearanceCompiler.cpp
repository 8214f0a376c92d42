// Writes one "%VUM" appearance file from a readable source.
//
//   zqw_vumc SOURCE OUT.vum
//
// Source lines ("#" starts a comment):
//   magic %VUM | version 1 | platform 0|MACX|MSFT | flags a b c d | info TEXT...
//   colors N                 a colour section of N words (00 R G B); colours not named are 000000
//   color K RRGGBB           colour K of that section
//   element N                starts element N (0..511); its lines follow until "end":
//     mode M key K text RRGGBB insets L T R B place L T R B depth D gap G
//                            (any subset, on one or more lines; gap = bytes before the record,
//                            to place it off a word boundary)
//     palette C RRGGBB       the next palette entry, drawn with the character C
//     rows                   then one line per pixel row, one palette character per pixel
//   end
//   section I OFFSET LENGTH  overrides section I's header fields after layout
//   element-offset N VALUE   overrides element N's offset after layout
//   size N                   cuts or zero-extends the whole file to N bytes
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a line-based text description into one big-endian binary file. main reads the whole source
// first, collecting header values, colours, elements and overrides, and only then lays out the
// output: a fixed header, then the info text, the elements and the colours, each registered in the
// header as it is appended. Record turns one element into bytes, and the small Put and Pad helpers
// write into buffers that already have room. Overrides and the final size come last, so that they
// replace computed values. Errors go through Fail, which ends the process and reads the source
// name and line number kept here.
std::string gSource;
// Stays 0 until the first line is read, and keeps the last line's number during layout, so errors
// raised by Record name that line and not the element's own.
int gLine = 0;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s:%d: error: %s\n", gSource.c_str(), gLine, what.c_str());
    std::exit(1);
}

// Base 0 lets the prefix choose the radix: 0x10 is 16, 16 is 16, and 010 is octal 8. Text left
// after the digits is an error, as is a value above 32 bits.
uint32_t Number(const std::string& s) {
    if (s.empty()) Fail("missing number");
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFull) Fail("bad number '" + s + "'");
    return uint32_t(v);
}

uint32_t Rgb(const std::string& s) {
    if (s.size() != 6) Fail("colour must be RRGGBB: '" + s + "'");
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (*end) Fail("bad colour '" + s + "'");
    return uint32_t(v);
}

// The first character lands in the top byte, so Put32 writes the code to the file in reading
// order. A lone "0" gives the zero code.
uint32_t Code(const std::string& s) {
    if (s == "0") return 0;
    if (s.size() != 4) Fail("a code has four characters: '" + s + "'");
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Writes the high byte first. The buffer must already reach past the last byte written, since
// nothing here grows it.
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }
void Put32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
}
// Rounds the size up to a multiple of 4 with zero bytes: 141 becomes 144, and 144 stays.
void Pad4(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

// Rows are padded to whole 4-byte words. For 9 pixels, depth 1 gives 32 bits or 4 bytes, depth 4
// gives 16 pixels or 8 bytes, and depth 8 gives 12 bytes.
uint32_t RowBytes(uint32_t w, uint32_t depth) {
    if (depth == 1) return ((w + 31) & ~31u) / 8;
    if (depth == 2) return ((w + 15) & ~15u) / 4;
    if (depth == 4) return ((w + 7) & ~7u) / 2;
    return (w + 3) & ~3u;
}

struct Element {
    uint32_t mode = 0, key = 0, text = 0, depth = 8, gap = 0;
    uint8_t insets[4] = {}, place[4] = {};
    std::vector<std::pair<char, uint32_t>> palette;
    std::vector<std::string> rows;
};

// Lays out a 20-byte header, 4 bytes per palette entry, the packed pixel rows and, for some modes,
// a mask. Every part is a multiple of 4 bytes long, so a record keeps the alignment it starts
// with.
Bytes Record(const Element& e) {
    if (e.rows.empty()) Fail("element without rows");
    if (e.palette.empty() || e.palette.size() > 256) Fail("an element needs 1 to 256 palette entries");
    const uint32_t w = uint32_t(e.rows[0].size()), h = uint32_t(e.rows.size());
    if (e.depth != 1 && e.depth != 2 && e.depth != 4 && e.depth != 8) Fail("depth must be 1, 2, 4 or 8");
    if (e.palette.size() > (1u << e.depth)) Fail("more palette entries than the depth can index");
    std::map<char, uint32_t> index;
    // A pixel's value is the position of its character in the palette. If a character is listed
    // twice, both entries are written but pixels use the later one.
    for (size_t i = 0; i < e.palette.size(); ++i) index[e.palette[i].first] = uint32_t(i);
    Bytes b(20, 0);
    Put16(b, 0, w), Put16(b, 2, h);
    // The palette count is stored less one so that 256 entries fit in a byte as 255.
    b[4] = uint8_t(e.mode), b[5] = uint8_t(e.depth), b[6] = uint8_t(e.palette.size() - 1), b[7] = uint8_t(e.key);
    b[8] = 0, b[9] = uint8_t(e.text >> 16), b[10] = uint8_t(e.text >> 8), b[11] = uint8_t(e.text);
    for (int i = 0; i < 4; ++i) b[12 + i] = e.insets[i], b[16 + i] = e.place[i];
    for (const auto& p : e.palette) {
        b.push_back(0), b.push_back(uint8_t(p.second >> 16)), b.push_back(uint8_t(p.second >> 8)), b.push_back(uint8_t(p.second));
    }
    const uint32_t rb = RowBytes(w, e.depth);
    for (const std::string& row : e.rows) {
        if (row.size() != w) Fail("rows of one element must be equally long");
        Bytes line(rb, 0);
        for (uint32_t x = 0; x < w; ++x) {
            const auto it = index.find(row[x]);
            if (it == index.end()) Fail(std::string("character '") + row[x] + "' is not in the palette");
            const uint32_t bit = x * e.depth;
            // Pixels fill each byte from the high bits down. At depth 2, pixel 5 starts at bit 10,
            // so it goes into byte 1 shifted left by 4. The permitted depths divide 8, so no pixel
            // straddles two bytes.
            line[bit / 8] |= uint8_t(it->second << (8 - e.depth - bit % 8));
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    const uint32_t maskDepth = e.mode & 0xF;
    // The low four bits of the mode choose the mask depth. Only 2, 4 and 8 append a mask, with
    // every bit set including the row padding; 9 by 3 pixels at mask depth 4 adds 24 bytes.
    if (maskDepth == 2 || maskDepth == 4 || maskDepth == 8) b.resize(b.size() + size_t(h) * RowBytes(w, maskDepth), 0xFF);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zqw_vumc SOURCE OUT.vum\n");
        return 2;
    }
    gSource = argv[1];
    std::ifstream in(gSource);
    if (!in) Fail("cannot open");
    uint32_t magic = Code("%VUM"), version = 1, platform = 0, colorCount = 0;
    uint8_t flags[4] = {};
    std::string info;
    std::map<uint32_t, uint32_t> colors;
    std::map<uint32_t, Element> elements;
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> sectionOverrides;
    std::vector<std::pair<uint32_t, uint32_t>> offsetOverrides;
    // Negative means no size line was given, which keeps an explicit size of 0 distinct.
    long long size = -1;
    Element* open = nullptr;
    bool inRows = false;
    std::string line;
    while (std::getline(in, line)) {
        ++gLine;
        // Rows are taken before comments are stripped and words split, so spaces count as pixels.
        // A line that is exactly "end" closes both the rows and the element.
        if (inRows) {
            if (line == "end") {
                inRows = false, open = nullptr;
                continue;
            }
            open->rows.push_back(line);
            continue;
        }
        const size_t hash = line.find('#');
        const std::string code = hash == std::string::npos ? line : line.substr(0, hash);
        std::istringstream words(code);
        std::string word;
        if (!(words >> word)) continue;
        auto next = [&] {
            std::string w;
            if (!(words >> w)) Fail("'" + word + "' needs more values");
            return w;
        };
        if (open) {
            if (word == "end") {
                open = nullptr;
                continue;
            }
            if (word == "palette") {
                const std::string c = next();
                if (c.size() != 1) Fail("a palette character is one character");
                open->palette.push_back({c[0], Rgb(next())});
                continue;
            }
            if (word == "rows") {
                inRows = true;
                continue;
            }
            // The first field name is already in word, so the test comes at the bottom and fetches
            // the next name on the same line.
            do {
                if (word == "mode") open->mode = Number(next());
                else if (word == "key") open->key = Number(next());
                else if (word == "text") open->text = Rgb(next());
                else if (word == "depth") open->depth = Number(next());
                else if (word == "gap") open->gap = Number(next());
                else if (word == "insets") for (auto& v : open->insets) v = uint8_t(Number(next()));
                else if (word == "place") for (auto& v : open->place) v = uint8_t(Number(next()));
                else Fail("unknown element field '" + word + "'");
            } while (words >> word);
            continue;
        }
        if (word == "magic") magic = Code(next());
        else if (word == "version") version = Number(next());
        else if (word == "platform") platform = Code(next());
        else if (word == "flags") for (auto& f : flags) f = uint8_t(Number(next()));
        else if (word == "info") std::getline(words >> std::ws, info);
        else if (word == "colors") colorCount = Number(next());
        else if (word == "color") {
            // The number is read in its own statement because an assignment evaluates its right
            // side first, which would take the colour before the index.
            const uint32_t k = Number(next());
            colors[k] = Rgb(next());
        } else if (word == "element") {
            const uint32_t n = Number(next());
            if (n >= 512) Fail("element numbers run from 0 to 511");
            if (elements.count(n)) Fail("element given twice");
            open = &elements[n];
        } else if (word == "section") {
            const uint32_t i = Number(next());
            if (i >= 5) Fail("sections run from 0 to 4");
            const uint32_t off = Number(next());
            sectionOverrides.push_back({i, {off, Number(next())}});
        } else if (word == "element-offset") {
            const uint32_t n = Number(next());
            if (n >= 512) Fail("element numbers run from 0 to 511");
            offsetOverrides.push_back({n, Number(next())});
        } else if (word == "size") size = Number(next());
        else Fail("unknown line '" + word + "'");
    }
    if (open || inRows) Fail("element not ended");
    // Checked only now because the "colors" line may follow the colours it counts.
    for (const auto& c : colors)
        if (c.first >= colorCount) Fail("colour " + std::to_string(c.first) + " beyond the colour count");

    Bytes out(136, 0);
    Put32(out, 0, magic), Put16(out, 4, version), Put32(out, 8, platform);
    for (int i = 0; i < 4; ++i) out[124 + i] = flags[i];
    // Must be called before the data is appended, while out.size() is still the section's start.
    // An empty section gets offset 0.
    auto section = [&](uint32_t i, size_t offset, size_t length) {
        Put32(out, 44 + 8 * i, length ? uint32_t(offset) : 0), Put32(out, 48 + 8 * i, uint32_t(length));
    };
    if (!info.empty()) {
        section(0, out.size(), info.size());
        // The recorded length excludes the padding: 5 bytes of text sit at 136 with length 5, and
        // the next section starts at 144.
        out.insert(out.end(), info.begin(), info.end());
        Pad4(out);
    }
    if (!elements.empty()) {
        // 64 bytes plus 512 four-byte offsets make 2112; an element not given keeps offset 0.
        Bytes s(2112, 0);
        for (auto& [n, e] : elements) {
            s.resize(s.size() + e.gap, 0);
            // Taken after the gap is added, so it points at the record itself, counted from the
            // section's start. A gap of 1 before the first element gives 2113, and later records
            // stay shifted too.
            Put32(s, 64 + 4 * n, uint32_t(s.size()));
            const Bytes r = Record(e);
            s.insert(s.end(), r.begin(), r.end());
        }
        for (const auto& o : offsetOverrides) Put32(s, 64 + 4 * o.first, o.second);
        Pad4(s);
        section(1, out.size(), s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    if (colorCount) {
        section(2, out.size(), 4 * size_t(colorCount));
        for (uint32_t k = 0; k < colorCount; ++k) {
            const uint32_t c = colors.count(k) ? colors[k] : 0;
            out.push_back(0), out.push_back(uint8_t(c >> 16)), out.push_back(uint8_t(c >> 8)), out.push_back(uint8_t(c));
        }
    }
    for (const auto& o : sectionOverrides) Put32(out, 44 + 8 * o.first, o.second.first), Put32(out, 48 + 8 * o.first, o.second.second);
    // Changes the bytes only; the header fields keep their values even when they now point past
    // the end.
    if (size >= 0) out.resize(size_t(size), 0);
    // Opened only after layout has succeeded, so an error in the source leaves an existing output
    // file untouched.
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) Fail("cannot write the output");
    return 0;
}
