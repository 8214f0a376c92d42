/*
 * Turns the text of a window layout into big-endian binary records. Tokenize splits the source
 * into numbered lines of words, Compile walks those lines with a stack of open blocks and fills
 * one Window and a tree of Views, and Emit then writes the window record followed by the views,
 * depth first. Checks that concern one line run while that line is read; checks that need a
 * finished view, such as nesting depth or sibling order, wait until its record is written. A
 * failed check throws a Refusal, which Compile turns into an empty result with a message and a
 * line number.
 */
#include "tools/LayoutCompiler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

// Has no std::exception base, so it has to be caught by this type, as Compile does. For checks
// made while writing, line is the line that opened the view.
struct Refusal {
    std::string what;
    int line;
};

[[noreturn]] void Refuse(int line, const std::string& what) { throw Refusal{what, line}; }

// Put8, Put16 and Put32 write the high byte first and drop bits that do not fit, so ranges have to
// be checked before the call. Put32 of 0x00010203 appends 00 01 02 03.
void Put8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v >> 16), Put16(b, v & 0xFFFF); }
// Aligns to the length of the whole buffer, so it belongs on the final output and not on a block
// that is copied into it later. A size of 98 grows to 100; 100 stays.
void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

// Tokenize keeps no line without words, which is why the other functions read words[0] unchecked.
// quoted has one entry for each word.
struct Line {
    int number;
    std::vector<std::string> words;   // a quoted text keeps its quotes off and is marked by quoted
    std::vector<bool> quoted;
};

// Blank and comment lines are counted but not kept, so the numbers match the source as an editor
// shows it.
std::vector<Line> Tokenize(const std::string& source) {
    std::vector<Line> lines;
    int number = 0;
    size_t at = 0;
    // After a final newline, at equals the size; that last empty line still gets its turn, and the
    // break below ends the loop. An empty source takes one turn and gives no lines.
    while (at <= source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        const std::string text = source.substr(at, end - at);
        at = end + 1;
        ++number;
        Line line{number, {}, {}};
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            // Taking '\r' as a blank keeps it off the last word of a line that ends in CR LF.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                std::string word;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    // A backslash makes the next character literal whatever it is, so \n gives the
                    // letter n. One at the very end of a line has nothing to protect and is kept
                    // as text, and the text is then refused as unclosed.
                    if (text[i] == '\\' && i + 1 < text.size()) {
                        word += text[i + 1];
                        i += 2;
                    } else if (text[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        word += text[i++];
                    }
                }
                if (!closed) Refuse(number, "a text without its closing quote");
                line.words.push_back(word);
                line.quoted.push_back(true);
            } else {
                // An unquoted word also ends at '#', so 10#x gives the word 10 and a comment. A
                // quote in the middle of such a word is an ordinary character.
                size_t j = i;
                while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '#') ++j;
                line.words.push_back(text.substr(i, j - i));
                line.quoted.push_back(false);
                i = j;
            }
        }
        if (!line.words.empty()) lines.push_back(line);
        if (end == source.size()) break;
    }
    return lines;
}

// Base 0 lets the prefix pick the notation: 0x10 is 16, and a leading zero means octal, so 010 is
// 8.
int64_t Number(const Line& l, size_t i) {
    if (i >= l.words.size()) Refuse(l.number, "'" + l.words[0] + "' needs more values");
    const std::string& w = l.words[i];
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, 0);
    // A character left at end means the word was only partly a number, as in 12px. The empty text
    // "" needs its own test, since there end already points at the terminator.
    if (w.empty() || *end) Refuse(l.number, "not a number: " + w);
    return v;
}

// Both limits are allowed values. Callers pass the limits of the field to be written, so the
// narrowing casts that follow lose nothing.
int64_t Ranged(const Line& l, size_t i, int64_t lo, int64_t hi) {
    const int64_t v = Number(l, i);
    if (v < lo || v > hi) Refuse(l.number, "out of range: " + l.words[i]);
    return v;
}

// The first character lands in the top byte, so "KNTR" becomes 0x4B4E5452 and Put32 writes it back
// in reading order.
uint32_t Code(const Line& l, size_t i, bool zeroAllowed) {
    if (i >= l.words.size()) Refuse(l.number, "'" + l.words[0] + "' needs a code");
    const std::string& w = l.words[i];
    // Has to come before the length test, which would refuse a single character.
    if (zeroAllowed && w == "0") return 0;
    if (w.size() != 4) Refuse(l.number, "a code has four characters: " + w);
    uint32_t v = 0;
    for (char c : w) {
        // char may be signed; the casts keep bytes above 0x7F from turning negative and spoiling
        // the comparison and the shift.
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) Refuse(l.number, "a code is printable ASCII: " + w);
        v = (v << 8) | uint8_t(c);
    }
    return v;
}

// n includes the keyword: 'bounds' with its four values passes 5, and the message takes the one
// off again.
void Count(const Line& l, size_t n) {
    if (l.words.size() != n) Refuse(l.number, "'" + l.words[0] + "' takes " + std::to_string(n - 1) + " values");
}

constexpr uint32_t kKntr = 0x4B4E5452, kTxts = 0x54585453, kHold = 0x484F4C44;

// Children are held by pointer, so a View stays at its address while its parent's list grows. The
// stack of raw pointers in Compile depends on that.
struct View {
    int line = 0;
    uint32_t code = 0;
    int64_t bounds[4] = {};
    uint32_t id = 0, command = 0;
    uint32_t flags = 0;
    // -1 means that no 'version' line was given; EmitView then picks the default for the class.
    int version = -1;
    uint32_t anchors = 0;
    // Filled by 'data' and 'words' lines, each adding to what is there already.
    Bytes data;
    // Set by any one of default, cancel and keys. Without them the record gets no such block, not
    // even a zero one.
    bool containerData = false;
    uint32_t kntr[3] = {};
    // A view without a single class item line leaves this false and is written with no class data,
    // not with a block of zeros.
    bool classItems = false;                      // the class data comes from the class's own items
    std::map<std::string, int64_t> numbers;       // class items: numbers and marks (1)
    std::map<std::string, std::string> texts;     // class items: texts
    std::map<std::string, std::vector<uint32_t>> codes;   // class items: view ids
    std::vector<std::unique_ptr<View>> children;
};

// The initial values stand for items the source leaves out, so a window block with nothing in it
// still compiles.
struct Window {
    bool seen = false;
    int64_t rect[4] = {};
    uint32_t style = 0, close = 0, extra = 0;
    uint32_t limits[4] = {};
    // kind is 2 for the default background, 0 for an rgb one, and otherwise the theme colour
    // number. The rgb bytes are written in every case.
    uint8_t kind = 2, rgb[3] = {};
    std::string title;
};

// Each table ends with a null name, which is what stops the search in NamedBits.
struct BitName {
    const char* name;
    uint32_t bit;
};

// Names, numbers and "raw N" or'ed together; a bit outside allowed is refused.
uint32_t NamedBits(const Line& l, const BitName* names, uint32_t allowed) {
    // A keyword with nothing after it gives 0. "visible enabled raw 0x2" gives 0x8 | 0x10 | 0x2 =
    // 0x1A.
    uint32_t bits = 0;
    for (size_t i = 1; i < l.words.size(); ++i) {
        const BitName* n = names;
        while (n->name && l.words[i] != n->name) ++n;
        if (n->name) {
            bits |= n->bit;
            continue;
        }
        // 'raw' is only stepped over. As the last word it is read as a number itself and so
        // refused.
        if (l.words[i] == "raw" && i + 1 < l.words.size()) ++i;
        const uint32_t v = uint32_t(Ranged(l, i, 0, 0xFFFFFFFFLL));
        // Only numbers are tested here, so the bits in a name table have to lie within allowed
        // already.
        if (v & ~allowed) Refuse(l.number, "bits with no meaning here: " + l.words[i]);
        bits |= v;
    }
    return bits;
}

constexpr BitName kViewFlagNames[] = {{"visible", 0x8}, {"enabled", 0x10}, {"focus", 0x4}, {nullptr, 0}};
constexpr BitName kAnchorNames[] = {{"left", 0x1},  {"top", 0x2},      {"right", 0x4},
                                    {"bottom", 0x8}, {"report", 0x40}, {nullptr, 0}};
// Text fields: the edit options the field and its edit object read, the pane flags worth a name,
// and the validation rules (0x08 and 0x10 mean nothing to the validator).
constexpr BitName kEditOptionNames[] = {{"readonly", 0x1}, {"noselect", 0x2}, {"escapeclears", 0x4},
                                        {"changes", 0x8},  {"return", 0x10},  {"enter", 0x20},
                                        {nullptr, 0}};
constexpr BitName kPaneNames[] = {{"hbar", 0x1},         {"vbar", 0x2},        {"growroom", 0x10},
                                  {"noframe", 0x80},     {"nobackground", 0x100}, {"nofocuslook", 0x200},
                                  {"arrowkeys", 0x2000}, {"keypad", 0x4000},   {nullptr, 0}};
constexpr BitName kValidateNames[] = {{"trim", 0x01},       {"nowhitespace", 0x02}, {"singleline", 0x04},
                                      {"ignorecase", 0x20}, {"integer", 0x40},      {"email", 0x80},
                                      {nullptr, 0}};

// The class items of the view classes: numbers with their range, marks (a word alone) and texts
// with their longest length; EmitClassData lays them out as each class reads them.
struct ClassItem {
    // Code and name together are the key: "title" or "maximum" may differ in kind or limit from
    // class to class.
    uint32_t code;
    const char* name;
    char kind;          // 'n' number, 's' signed 32-bit number, 'm' mark, 't' text, 'c' view ids,
                        // 'r' a resource id (code or 0), 'b' named bits
    int64_t high;       // numbers: the largest value; texts: the longest length; ids: the most;
                        // bits: the bits allowed
    const BitName* names = nullptr;   // 'b': the names of its bits
};
// Packs like Code but at compile time, so the result can be a case label. The array reference
// takes only literals of four characters.
constexpr uint32_t C4(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
// Each class listed here needs a case in EmitClassData too; without one its items would be
// accepted and its class data left empty. Text limits follow the width of the length field: 255
// for one byte, 0xFFFF for two.
const ClassItem kClassItems[] = {
    {C4("BUTN"), "title", 't', 255},     {C4("BUTN"), "ring", 'm', 1},
    {C4("IBTN"), "title", 't', 255},     {C4("IBTN"), "icon", 'n', 0xFFFFFFFFLL}, {C4("IBTN"), "style", 'n', 0xFFFFFFFFLL},
    {C4("INVB"), "options", 'n', 0xFFFFFFFFLL},
    {C4("TIKB"), "title", 't', 255},     {C4("TIKB"), "radio", 'm', 1},   {C4("TIKB"), "checked", 'm', 1},
    {C4("TIKB"), "mixed", 'm', 1},
    {C4("KLBL"), "text", 't', 0xFFFF},   {C4("KLBL"), "align", 'n', 0xFFFF},
    {C4("LABL"), "text", 't', 0xFFFF},   {C4("LABL"), "align", 'n', 0xFFFF},
    {C4("BOX!"), "title", 't', 255},     {C4("BOX!"), "style", 'n', 255},
    {C4("IMGS"), "permissions", 'n', 0xFFFFFFFFLL}, {C4("IMGS"), "pane", 'n', 0xFFFFFFFFLL},
    {C4("IMGS"), "minwidth", 'n', 0xFFFFFFFFLL},    {C4("IMGS"), "minheight", 'n', 0xFFFFFFFFLL},
    {C4("IMGS"), "maxwidth", 'n', 0xFFFFFFFFLL},    {C4("IMGS"), "maxheight", 'n', 0xFFFFFFFFLL},
    {C4("SLDR"), "value", 'n', 0xFFFFFFFFLL}, {C4("SLDR"), "maximum", 'n', 0xFFFFFFFFLL}, {C4("SLDR"), "large", 'm', 1},
    {C4("SPRZ"), "horizontal", 'm', 1},  {C4("SPRZ"), "collapse1", 'm', 1}, {C4("SPRZ"), "collapse2", 'm', 1},
    {C4("SPRZ"), "frame", 'm', 1},       {C4("SPRZ"), "min1", 'n', 0xFFFF},  {C4("SPRZ"), "max1", 'n', 0xFFFF},
    {C4("SPRZ"), "min2", 'n', 0xFFFF},   {C4("SPRZ"), "max2", 'n', 0xFFFF},
    {C4("SPRZ"), "side1", 'c', 6},       {C4("SPRZ"), "side2", 'c', 6},
    {C4("PRGS"), "value", 'n', INT64_MAX}, {C4("PRGS"), "maximum", 'n', INT64_MAX},
    {C4("KOLR"), "color", 'n', 0xFFFFFFFFLL},
    // Pop-up buttons and icons.
    {C4("BPMN"), "menu", 'r', 0},        {C4("BPMN"), "menuflags", 'n', 0xFFFFFFFFLL},
    {C4("IPMN"), "icon", 'n', 0xFFFFFFFFLL}, {C4("IPMN"), "style", 'n', 0xFFFFFFFFLL},
    {C4("IPMN"), "menu", 'r', 0},        {C4("IPMN"), "menuflags", 'n', 0xFFFFFFFFLL},
    {C4("IPMN"), "title", 't', 255},
    {C4("IKON"), "icon", 'r', 0},        {C4("IKON"), "align", 'n', 0xFFFF},
    {C4("SIKN"), "picture", 'n', 191},
    // Text fields.
    {C4("TXTS"), "text", 't', 0xFFFF},   {C4("TXTS"), "options", 'b', 0xFF, kEditOptionNames},
    {C4("TXTS"), "pane", 'b', 0xFFFFFFFFLL, kPaneNames},
    {C4("TXTS"), "minimum", 's', 0},     {C4("TXTS"), "maximum", 's', 0},
    {C4("TXTS"), "validate", 'b', 0xE7, kValidateNames},
    {C4("TXTS"), "name", 't', 255},      {C4("TXTS"), "forbidden", 't', 255},
};

const ClassItem* FindClassItem(uint32_t code, const std::string& name) {
    for (const ClassItem& c : kClassItems)
        if (c.code == code && name == c.name) return &c;
    return nullptr;
}

// Returns false only when the class has no such item, and leaves the refusal to ViewItem; a known
// item with bad values throws here. Giving an item again replaces its earlier value.
bool ClassItemLine(View& v, const Line& l) {
    const ClassItem* c = FindClassItem(v.code, l.words[0]);
    if (!c) return false;
    if (c->kind == 'm') {
        Count(l, 1);
        v.numbers[c->name] = 1;
    } else if (c->kind == 'r') {
        Count(l, 2);
        v.numbers[c->name] = Code(l, 1, true);
    } else if (c->kind == 'c') {
        if (l.words.size() < 2 || int64_t(l.words.size()) - 1 > c->high)
            Refuse(l.number, std::string("'") + c->name + "' takes 1 to " + std::to_string(c->high) + " view ids");
        std::vector<uint32_t>& ids = v.codes[c->name];
        // Without this a second line for the same side would add to the first instead of replacing
        // it.
        ids.clear();
        for (size_t i = 1; i < l.words.size(); ++i) ids.push_back(Code(l, i, false));
    } else if (c->kind == 'n') {
        Count(l, 2);
        v.numbers[c->name] = Ranged(l, 1, 0, c->high);
    } else if (c->kind == 's') {
        Count(l, 2);
        v.numbers[c->name] = Ranged(l, 1, INT32_MIN, INT32_MAX);
    } else if (c->kind == 'b') {
        if (l.words.size() < 2) Refuse(l.number, std::string("'") + c->name + "' needs a name or a number");
        v.numbers[c->name] = NamedBits(l, c->names, uint32_t(c->high));
    } else {
        // The quotes are required even for a single word.
        if (l.words.size() != 2 || !l.quoted[1]) Refuse(l.number, std::string("'") + c->name + "' takes one quoted text");
        if (int64_t(l.words[1].size()) > c->high) Refuse(l.number, std::string("'") + c->name + "' is too long");
        v.texts[c->name] = l.words[1];
    }
    v.classItems = true;
    return true;
}

void PutZeros(Bytes& b, int n) {
    for (int i = 0; i < n; ++i) Put8(b, 0);
}
// One length byte and no terminator: "OK" becomes 02 4F 4B. The limit of 255 set where texts are
// read keeps the length from wrapping.
void PutTitle(Bytes& b, const std::string& t) {
    Put8(b, uint32_t(t.size()));
    b.insert(b.end(), t.begin(), t.end());
}

// Items left out read as 0 or as an empty text, so the fixed part of a class keeps its size
// whichever lines were given. A BUTN with the title "OK" gets 10 zeros, the mark byte and 02 4F
// 4B, 14 bytes in all.
Bytes EmitClassData(const View& v) {
    auto num = [&v](const char* n) { auto it = v.numbers.find(n); return it == v.numbers.end() ? 0 : it->second; };
    auto text = [&v](const char* n) { auto it = v.texts.find(n); return it == v.texts.end() ? std::string() : it->second; };
    Bytes d;
    switch (v.code) {
    case C4("BUTN"):
        PutZeros(d, 10);
        Put8(d, num("ring") ? 0x1 : 0);
        PutTitle(d, text("title"));
        break;
    case C4("IBTN"):
        Put32(d, uint32_t(num("icon")));
        Put32(d, uint32_t(num("style")));
        PutZeros(d, 11);
        PutTitle(d, text("title"));
        break;
    case C4("INVB"):
        Put32(d, uint32_t(num("options")));
        Put32(d, 0);
        break;
    case C4("TIKB"):
        PutZeros(d, 14);
        // One bit for each mark: checked and mixed together give 0x6.
        Put8(d, uint32_t((num("radio") ? 0x1 : 0) | (num("checked") ? 0x2 : 0) | (num("mixed") ? 0x4 : 0)));
        PutTitle(d, text("title"));
        break;
    case C4("KLBL"):
    case C4("LABL"): {
        const std::string t = text("text");
        Put16(d, 0);
        Put16(d, uint32_t(num("align")));
        PutZeros(d, 6);
        // A two-byte length, unlike PutTitle, since these texts may reach 0xFFFF bytes. The text
        // starts at byte 12.
        Put16(d, uint32_t(t.size()));
        d.insert(d.end(), t.begin(), t.end());
        break;
    }
    case C4("BOX!"):
        PutZeros(d, 10);
        Put8(d, uint32_t(num("style")));
        PutTitle(d, text("title"));
        break;
    case C4("BPMN"):
        Put32(d, uint32_t(num("menu")));
        Put32(d, uint32_t(num("menuflags")));
        Put32(d, 0);
        break;
    case C4("IPMN"):
        Put32(d, uint32_t(num("icon")));
        Put32(d, uint32_t(num("style")));
        Put32(d, uint32_t(num("menu")));
        Put32(d, uint32_t(num("menuflags")));
        PutZeros(d, 15);
        PutTitle(d, text("title"));
        break;
    case C4("IKON"):
        Put32(d, uint32_t(num("icon")));
        Put16(d, uint32_t(num("align")));
        PutZeros(d, 10);
        break;
    case C4("SIKN"):
        Put32(d, uint32_t(num("picture")));
        break;
    case C4("IMGS"):
        // The order of this list is the order of the fields in the output.
        for (const char* n : {"permissions", "pane", "minwidth", "minheight", "maxwidth", "maxheight"})
            Put32(d, uint32_t(num(n)));
        PutZeros(d, 16);
        break;
    case C4("SPRZ"): {
        // horizontal with frame gives 0x9.
        Put32(d, uint32_t((num("horizontal") ? 0x1 : 0) | (num("collapse1") ? 0x2 : 0) | (num("collapse2") ? 0x4 : 0) |
                          (num("frame") ? 0x8 : 0)));
        Put16(d, uint32_t(num("min1")));
        Put16(d, uint32_t(num("max1")));
        Put16(d, uint32_t(num("min2")));
        Put16(d, uint32_t(num("max2")));
        PutZeros(d, 8);
        for (const char* side : {"side1", "side2"}) {
            auto it = v.codes.find(side);
            // Each side always fills six slots, with zeros after the ids given, so the block stays
            // 68 bytes long.
            for (size_t i = 0; i < 6; ++i) Put32(d, it != v.codes.end() && i < it->second.size() ? it->second[i] : 0);
        }
        break;
    }
    case C4("PRGS"):
        // 64-bit values go out as two halves, high half first: 0x100000002 becomes 00000001
        // 00000002.
        Put32(d, uint32_t(uint64_t(num("value")) >> 32));
        Put32(d, uint32_t(num("value")));
        Put32(d, uint32_t(uint64_t(num("maximum")) >> 32));
        Put32(d, uint32_t(num("maximum")));
        Put32(d, 0);
        break;
    case C4("KOLR"):
        Put32(d, uint32_t(num("color")));
        PutZeros(d, 4);
        break;
    case C4("TXTS"): {
        // A maximum of 0 means no limit and skips the first test below: minimum 5 with maximum 0
        // passes, while 5 with 3 is refused.
        const int64_t minimum = num("minimum"), maximum = num("maximum");
        const bool integer = num("validate") & 0x40;
        // The validator would refuse every text of such a field.
        if (maximum && minimum > maximum) Refuse(v.line, "a text field's minimum is above its maximum");
        // With 'integer' the limits are values, not lengths, so -10 to -1 is a fair range there.
        if (!integer && maximum < 0) Refuse(v.line, "a text field's length maximum is negative");
        const std::string t = text("text");
        Put32(d, 0);
        Put32(d, uint32_t(num("options")));
        Put32(d, uint32_t(num("pane")));
        Put32(d, 0);
        // Signed limits are kept in two's complement, so -1 is stored as FFFFFFFF.
        Put32(d, uint32_t(int32_t(minimum)));
        Put32(d, uint32_t(int32_t(maximum)));
        Put16(d, uint32_t(num("validate")));
        Put16(d, uint32_t(t.size()));
        // name and forbidden follow the text directly, so their positions depend on its length.
        d.insert(d.end(), t.begin(), t.end());
        PutTitle(d, text("name"));
        PutTitle(d, text("forbidden"));
        break;
    }
    case C4("SLDR"):
        Put32(d, uint32_t(num("value")));
        Put32(d, uint32_t(num("maximum")));
        PutZeros(d, 3);
        Put8(d, num("large") ? 0x1 : 0);
        break;
    default:
        break;
    }
    return d;
}

// The items common to all classes are matched first and class items last, so a class item named
// "id" or "data" would never be reached.
void ViewItem(View& v, const Line& l) {
    const std::string& k = l.words[0];
    if (k == "bounds") {
        Count(l, 5);
        for (int i = 0; i < 4; ++i) v.bounds[i] = Ranged(l, size_t(i) + 1, -32768, 32767);
    } else if (k == "id") {
        Count(l, 2);
        v.id = Code(l, 1, true);
    } else if (k == "command") {
        Count(l, 2);
        v.command = uint32_t(Ranged(l, 1, 0, 0xFFFFFFFFLL));
    } else if (k == "flags") {
        v.flags = NamedBits(l, kViewFlagNames, 0xFFFF);
    } else if (k == "anchors") {
        v.anchors = NamedBits(l, kAnchorNames, 0xFF);
    } else if (k == "version") {
        Count(l, 2);
        v.version = int(Ranged(l, 1, 0, 255));
    } else if (k == "data") {
        // Bytes are read like other numbers: 10 adds the byte ten and 0x10 adds sixteen. Several
        // 'data' lines add up.
        for (size_t i = 1; i < l.words.size(); ++i) v.data.push_back(uint8_t(Ranged(l, i, 0, 255)));
    } else if (k == "default" || k == "cancel" || k == "keys") {
        if (v.code != kKntr) Refuse(l.number, "'" + k + "' belongs to a KNTR record");
        Count(l, 2);
        // Slots 0 and 1 are written as 32 bits and slot 2 as 16, hence its lower limit.
        const int slot = k == "default" ? 0 : k == "cancel" ? 1 : 2;
        v.kntr[slot] = uint32_t(Ranged(l, 1, 0, slot == 2 ? 0xFFFF : 0xFFFFFFFFLL));
        v.containerData = true;
    } else if (k == "words") {
        if (v.code != kHold) Refuse(l.number, "'words' belongs to a HOLD record");
        Count(l, 3);
        Put32(v.data, uint32_t(Ranged(l, 1, 0, 0xFFFFFFFFLL)));
        Put32(v.data, uint32_t(Ranged(l, 2, 0, 0xFFFFFFFFLL)));
    } else if (!ClassItemLine(v, l)) {
        Refuse(l.number, "unknown view item: " + k);
    }
}

void WindowItem(Window& w, const Line& l) {
    const std::string& k = l.words[0];
    if (k == "rect") {
        Count(l, 5);
        for (int i = 0; i < 4; ++i) w.rect[i] = Ranged(l, size_t(i) + 1, -32768, 32767);
    } else if (k == "style") {
        Count(l, 2);
        w.style = uint32_t(Ranged(l, 1, 0, 0xFFFFFFFFLL));
    } else if (k == "close") {
        Count(l, 2);
        w.close = uint32_t(Ranged(l, 1, 0, 0xFFFFFFFFLL));
    } else if (k == "extra") {
        Count(l, 2);
        w.extra = uint32_t(Ranged(l, 1, 0, 0xFFFFFFFFLL));
    } else if (k == "limits") {
        Count(l, 5);
        for (int i = 0; i < 4; ++i) w.limits[i] = uint32_t(Ranged(l, size_t(i) + 1, 0, 0xFFFF));
    } else if (k == "background") {
        if (l.words.size() == 2 && l.words[1] == "default") {
            w.kind = 2;
        } else if (l.words.size() == 3 && l.words[1] == "theme") {
            w.kind = uint8_t(Ranged(l, 2, 1, 220));
            // 2 is the kind that marks the default background, so as a theme number it could not
            // be told apart from it.
            if (w.kind == 2) Refuse(l.number, "theme colour 2 is written 'background default'");
        } else if (l.words.size() == 5 && l.words[1] == "rgb") {
            // 0 lies outside the theme range of 1 to 220, so it is free to mark an rgb colour.
            w.kind = 0;
            for (int i = 0; i < 3; ++i) w.rgb[i] = uint8_t(Ranged(l, size_t(i) + 2, 0, 255));
        } else {
            Refuse(l.number, "background default, theme N or rgb R G B");
        }
    } else if (k == "title") {
        if (l.words.size() != 2 || !l.quoted[1]) Refuse(l.number, "title takes one quoted text");
        // The length is stored in a single byte.
        if (l.words[1].size() > 255) Refuse(l.number, "a title has at most 255 bytes");
        w.title = l.words[1];
    } else {
        Refuse(l.number, "unknown window item: " + k);
    }
}

constexpr int kMaxDepth = 16;   // the reader refuses deeper nesting

// Writes a view's record and then its children's, in source order. Nothing marks the end of the
// children but the count in the parent's record.
void EmitView(Bytes& out, const View& v, int depth) {
    // The top view has depth 0, so 15 is the deepest allowed. Compile builds the tree without a
    // limit, which leaves the check to this place.
    if (depth >= kMaxDepth) Refuse(v.line, "views nest at most " + std::to_string(kMaxDepth) + " deep");
    Bytes data = v.data;
    if (v.classItems) {
        // The class items replace the data as a whole, so bytes given by hand would be lost
        // without a word.
        if (!v.data.empty()) Refuse(v.line, "'data' and class items do not mix");
        data = EmitClassData(v);
    }
    if (v.containerData) {
        Bytes k;
        Put32(k, v.kntr[0]);
        Put32(k, v.kntr[1]);
        Put16(k, v.kntr[2]);
        Put16(k, 0);
        // The KNTR block of 4 + 4 + 2 + 2 = 12 bytes goes in front of any bytes from 'data' lines.
        data.insert(data.begin(), k.begin(), k.end());
    }
    // Without a 'version' line a TXTS record gets 1 and the others 0, so only an explicit wrong
    // version fails the next check.
    int version = v.version < 0 ? (v.code == kTxts ? 1 : 0) : v.version;
    if (v.code == kTxts && version != 1) Refuse(v.line, "a TXTS record has class-data version 1");
    if (!v.children.empty() && v.code != kKntr) Refuse(v.line, "only KNTR records have children");
    if (v.children.size() > 0xFFFF) Refuse(v.line, "too many children");
    Put32(out, v.code);
    // Negative coordinates go out in two's complement: -1 becomes FFFF.
    for (int64_t b : v.bounds) Put16(out, uint32_t(uint16_t(int16_t(b))));
    Put32(out, v.id);
    Put32(out, v.command);
    // The length leaves out the padding: class data of 14 bytes says 14 here and takes up 16.
    Put32(out, uint32_t(data.size()));
    for (int i = 0; i < 8; ++i) Put8(out, 0);
    Put16(out, v.flags);
    Put8(out, uint32_t(version));
    Put8(out, v.anchors);
    Put16(out, 0);
    Put16(out, uint32_t(v.children.size()));
    out.insert(out.end(), data.begin(), data.end());
    Pad4(out);
    // A splitter finds its side views among the siblings already built when it is read.
    std::vector<uint32_t> earlier;
    for (const auto& c : v.children) {
        // Only direct siblings count, not views nested inside them.
        for (const auto& [side, ids] : c->codes)
            for (uint32_t id : ids)
                if (std::find(earlier.begin(), earlier.end(), id) == earlier.end())
                    Refuse(c->line, "'" + side + "' names a view that is not an earlier sibling");
        // Added after the check, so a view cannot name itself. Id 0 means none and is not
        // recorded.
        if (c->id) earlier.push_back(c->id);
        EmitView(out, *c, depth + 1);
    }
}

Bytes Emit(const Window& w, const View& top) {
    Bytes out;
    Put32(out, 0x25514141);   // "%QAA"
    Put16(out, 1);
    Put16(out, 0);
    Put32(out, 0x5657494E);   // "VWIN"
    for (int64_t r : w.rect) Put16(out, uint32_t(uint16_t(int16_t(r))));
    for (int i = 0; i < 8; ++i) Put8(out, 0);
    // Counts from the style through the title, without padding; the fixed part is 4 + 4 + 4 + 8 +
    // 1 + 3 + 19 + 1 = 44. The title "Sample" gives 50, which ends at byte 98, so after padding
    // the first view starts at 100.
    Put32(out, uint32_t(44 + w.title.size()));
    for (int i = 0; i < 12; ++i) Put8(out, 0);
    Put32(out, 1);
    Put32(out, w.style);
    Put32(out, w.close);
    Put32(out, w.extra);
    for (uint32_t limit : w.limits) Put16(out, limit);
    Put8(out, w.kind);
    for (uint8_t c : w.rgb) Put8(out, c);
    for (int i = 0; i < 19; ++i) Put8(out, 0);
    Put8(out, uint32_t(w.title.size()));
    out.insert(out.end(), w.title.begin(), w.title.end());
    Pad4(out);
    EmitView(out, top, 0);
    return out;
}

}  // namespace

namespace LayoutCompiler {

// A successful result starts with the header and so is never empty, which makes an empty one
// enough to tell a refusal. Other exceptions, such as a failed allocation, pass through to the
// caller.
std::vector<uint8_t> Compile(const std::string& source, std::string* error, int* line) {
    try {
        const std::vector<Line> lines = Tokenize(source);
        Window window;
        std::unique_ptr<View> top;
        // The views still waiting for their 'end', innermost last. The pointers do not own: top
        // and the children lists do.
        std::vector<View*> open;
        bool inWindow = false;
        for (const Line& l : lines) {
            const std::string& k = l.words[0];
            if (k == "window") {
                Count(l, 1);
                if (window.seen || inWindow || !open.empty()) Refuse(l.number, "one window block, before the views");
                window.seen = inWindow = true;
            } else if (k == "view") {
                Count(l, 2);
                if (inWindow) Refuse(l.number, "the window block ends with 'end' before the views");
                if (!window.seen) Refuse(l.number, "the window block comes first");
                auto v = std::make_unique<View>();
                v->line = l.number;
                v->code = Code(l, 1, false);
                // Taken before the move below, which leaves v empty.
                View* raw = v.get();
                if (open.empty()) {
                    if (top) Refuse(l.number, "a layout has one top-level record");
                    if (v->code != kKntr) Refuse(l.number, "the top-level record is a KNTR");
                    top = std::move(v);
                } else {
                    open.back()->children.push_back(std::move(v));
                }
                open.push_back(raw);
            } else if (k == "end") {
                Count(l, 1);
                // A window and a view are never open together, as each refuses to start inside the
                // other, so 'end' has one block it can mean.
                if (inWindow) inWindow = false;
                else if (!open.empty()) open.pop_back();
                else Refuse(l.number, "'end' without a block");
            } else if (inWindow) {
                WindowItem(window, l);
            } else if (!open.empty()) {
                // After a nested view's 'end' the outer view is on top again, so its own items may
                // also follow its children.
                ViewItem(*open.back(), l);
            } else {
                Refuse(l.number, "an item outside a block: " + k);
            }
        }
        // The last line with words on it, since blank lines are not kept; 1 when there are none.
        const int last = lines.empty() ? 1 : lines.back().number;
        if (inWindow || !open.empty()) Refuse(last, "a block without its 'end'");
        if (!top) Refuse(last, "a layout has one top-level KNTR record");
        return Emit(window, *top);
    } catch (const Refusal& r) {
        // Either pointer may be null when the caller does not want that detail.
        if (error) *error = r.what;
        if (line) *line = r.line;
        return {};
    }
}

}  // namespace LayoutCompiler
