#pragma once
// The console host's scripts: a scene written one drawing object a line, turned into the object
// streams (4001) the host sends, and drawn a second time by ImageMagick for the tests to compare
// with the client's window. Written from the remote console's protocol alone.
//
//   open W H AARRGGBB                  the open record (4000), sent at once
//   create ID L T R B [FLAGS [KIND]]   flags default 8 (visible), kind 1
//   delete ID | move ID X Y
//   fill ID L T R B C | gradient ID L T R B C1 C2 | frame ID WIDTH L T R B C | pixel ID X Y C
//   line ID WIDTH X0 Y0 X1 Y1 C | text ID FLAGS L T R B WORDS... | wrap ID FLAGS L T R B WORDS...
//   polygon ID C OX OY X,Y X,Y ... | ring ID C CX CY RADIUS POINTS | flood ID X Y C
//   copy ID DX DY SX SY W H
//   send                               the objects so far go out as one stream
// Colours are AARRGGBB in hex, A the transparency (00 opaque). "#" starts a comment line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ConsoleScript {

using Bytes = std::vector<uint8_t>;

struct Writer {
    Bytes b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    void Rect(int l, int t, int r, int bt) {
        U16(uint16_t(l));
        U16(uint16_t(t));
        U16(uint16_t(r));
        U16(uint16_t(bt));
    }
    void Zeros(size_t n) { b.insert(b.end(), n, 0); }
    void Bytes_(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

// One object: the header (type in the top 10 bits, the data length in the low 22), the data, and
// the padding up to the next object.
inline Bytes Object(uint32_t type, const Bytes& data) {
    Writer w;
    w.U32(type << 22 | uint32_t(data.size()));
    w.b.insert(w.b.end(), data.begin(), data.end());
    w.b.resize((data.size() + 7) & ~size_t(3));
    return w.b;
}

inline uint32_t Colour(const std::string& hex) { return uint32_t(std::strtoul(hex.c_str(), nullptr, 16)); }

struct Point {
    int x, y;
};

// The points of a regular polygon of n corners and the given radius around (0, 0).
inline std::vector<Point> Ring(int radius, int n) {
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) {
        const double a = i * 6.283185307179586 / n;
        p.push_back({int(std::lround(radius * std::cos(a))), int(std::lround(radius * std::sin(a)))});
    }
    return p;
}

// One parsed line.
struct Command {
    std::string verb;
    std::vector<long> n;              // numbers in order
    std::vector<uint32_t> colours;    // colours in order
    std::vector<Point> points;        // polygon and ring
    std::string text;                 // text and wrap
};

inline bool Parse(const std::string& line, Command* c) {
    std::istringstream in(line);
    if (!(in >> c->verb) || c->verb[0] == '#') return false;
    auto num = [&] {
        long v = 0;
        in >> v;
        c->n.push_back(v);
    };
    auto col = [&] {
        std::string s;
        in >> s;
        c->colours.push_back(Colour(s));
    };
    const std::string& v = c->verb;
    if (v == "open") { num(); num(); col(); }
    else if (v == "create") {
        for (int i = 0; i < 5; ++i) num();
        long flags = 8, kind = 1;
        in >> flags >> kind;
        c->n.push_back(flags);
        c->n.push_back(kind);
    } else if (v == "delete") num();
    else if (v == "move") { num(); num(); num(); }
    else if (v == "fill") { for (int i = 0; i < 5; ++i) num(); col(); }
    else if (v == "gradient") { for (int i = 0; i < 5; ++i) num(); col(); col(); }
    else if (v == "frame") { for (int i = 0; i < 6; ++i) num(); col(); }
    else if (v == "pixel") { num(); num(); num(); col(); }
    else if (v == "line") { for (int i = 0; i < 6; ++i) num(); col(); }
    else if (v == "text" || v == "wrap") {
        for (int i = 0; i < 6; ++i) num();
        std::getline(in, c->text);
        if (!c->text.empty() && c->text[0] == ' ') c->text.erase(0, 1);
    } else if (v == "polygon") {
        num(); col(); num(); num();
        std::string xy;
        while (in >> xy) {
            Point p{};
            std::sscanf(xy.c_str(), "%d,%d", &p.x, &p.y);
            c->points.push_back(p);
        }
    } else if (v == "ring") {
        num(); col(); num(); num(); num(); num();   // id, colour, cx, cy, radius, count
        c->points = Ring(int(c->n[3]), int(c->n[4]));
    } else if (v == "flood") { num(); num(); num(); col(); }
    else if (v == "copy") { for (int i = 0; i < 7; ++i) num(); }
    else if (v != "send") return false;
    return true;
}

inline void PutColour(Writer& w, uint32_t c) { w.U32(c); }   // A, R, G, B

// The object of a drawing line, empty for "open" and "send".
inline Bytes ObjectOf(const Command& c) {
    Writer w;
    const auto& n = c.n;
    const std::string& v = c.verb;
    if (v == "create") {
        w.Rect(int(n[1]), int(n[2]), int(n[3]), int(n[4]));
        w.Zeros(4);
        w.U16(uint32_t(n[0]));
        w.U16(uint32_t(n[5]));
        w.Zeros(2);
        w.U8(uint32_t(n[6]));
        w.Zeros(1);
        return Object(2, w.b);
    }
    if (v == "delete") { w.U16(uint32_t(n[0])); return Object(3, w.b); }
    if (v == "move") { w.U16(uint32_t(n[0])); w.U16(uint16_t(n[1])); w.U16(uint16_t(n[2])); return Object(4, w.b); }
    if (v == "fill") {
        w.U16(uint32_t(n[0])); w.Zeros(2); w.Rect(int(n[1]), int(n[2]), int(n[3]), int(n[4])); PutColour(w, c.colours[0]);
        return Object(100, w.b);
    }
    if (v == "gradient") {
        w.U16(uint32_t(n[0])); w.Zeros(2); w.Rect(int(n[1]), int(n[2]), int(n[3]), int(n[4]));
        PutColour(w, c.colours[0]); PutColour(w, c.colours[1]);
        return Object(101, w.b);
    }
    if (v == "frame") {
        w.U16(uint32_t(n[0])); w.U16(uint32_t(n[1])); w.Rect(int(n[2]), int(n[3]), int(n[4]), int(n[5]));
        PutColour(w, c.colours[0]);
        return Object(102, w.b);
    }
    if (v == "pixel") {
        w.U16(uint32_t(n[0])); w.Zeros(2); w.U16(uint16_t(n[1])); w.U16(uint16_t(n[2])); PutColour(w, c.colours[0]);
        return Object(103, w.b);
    }
    if (v == "line") {
        w.U16(uint32_t(n[0])); w.U8(0); w.U8(uint32_t(n[1]));
        for (int i = 2; i < 6; ++i) w.U16(uint16_t(n[i]));
        PutColour(w, c.colours[0]);
        return Object(104, w.b);
    }
    if (v == "text" || v == "wrap") {
        w.U16(uint32_t(n[0])); w.U16(uint32_t(n[1])); w.Rect(int(n[2]), int(n[3]), int(n[4]), int(n[5]));
        w.Zeros(8);
        w.Bytes_(c.text);
        return Object(v == "text" ? 105 : 106, w.b);
    }
    if (v == "polygon" || v == "ring") {
        w.U16(uint32_t(n[0])); w.Zeros(2); PutColour(w, c.colours[0]); w.U16(uint16_t(n[1])); w.U16(uint16_t(n[2]));
        for (const Point& p : c.points) { w.U16(uint16_t(p.x)); w.U16(uint16_t(p.y)); }
        return Object(107, w.b);
    }
    if (v == "flood") {
        w.U16(uint32_t(n[0])); w.Zeros(2); w.U16(uint16_t(n[1])); w.U16(uint16_t(n[2])); PutColour(w, c.colours[0]);
        return Object(108, w.b);
    }
    if (v == "copy") {
        w.U16(uint32_t(n[0])); w.Zeros(2);
        for (int i = 1; i < 7; ++i) w.U16(uint16_t(n[i]));
        return Object(109, w.b);
    }
    return {};
}

}  // namespace ConsoleScript
