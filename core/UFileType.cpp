/*
 * Translates between type names such as "image/png", type numbers, Mac type and creator codes and
 * file-name extensions, and edits the extensions in names. One constexpr table describes the
 * types; two index arrays built from it serve the look-ups by name and by number, while extensions
 * and Mac codes have tables of their own. A type outside the tables still gets a name, "mactype/"
 * plus its codes or "exttype/" plus three letters, which other functions here take apart again.
 * Text results are byte counts without a terminator. The item name reader is the only state that
 * changes, and item names are empty until it is set.
 */
#include "core/UFileType.h"

#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"

namespace {

constexpr u32 kNone = 0;

// A creator written as three letters and one more byte.
constexpr u32 Code3(const char (&s)[4], u8 last) {
    // The last byte comes as a number because the values used, such as 0xC8 and 0x91, lie outside
    // ASCII. Code3("V@M", 0x91) gives 0x56404D91, first letter in the high byte like the other
    // codes.
    return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | last;
}
constexpr u32 F(const char (&s)[5]) { return FourCC(s); }

// The position of a row is what the index arrays store, and they follow by themselves when rows
// move. Type numbers must be unique and below kFileTypeNumberLimit. No row uses number 0, which
// lets 0 stand for an unknown type.
constexpr SFileTypeInfo kTable[kFileTypeCount] = {
    {"data", "dat", 1, 17, F("DATA"), F("DATA"), F("dat "), 0},
    {"data/truncated", "prt", 2, 24, F("PrTl"), Code3("ZQW", 0xC8), F("prt "), 0},
    {"folder", "", 3, 40, F("DATA"), F("DATA"), F("dat "), 0},
    {"folder/dropbox", "", 4, 44, F("DATA"), F("DATA"), F("dat "), 0},
    {"folder/uploads", "", 5, 43, F("DATA"), F("DATA"), F("dat "), 0},
    {"alias", "", 6, 16, F("DATA"), F("DATA"), F("lnk "), 0},
    {"alias/unattached", "", 7, 16, F("DATA"), F("DATA"), F("lnk "), 0},
    {"alias/folder", "", 8, 40, F("DATA"), F("DATA"), F("lnk "), 0},
    {"volume", "", 9, 61, F("DATA"), F("DATA"), F("dat "), 0},
    {"device", "", 10, 61, F("DATA"), F("DATA"), F("dat "), 0},
    {"text/standard", "", 15, 18, F("DATA"), F("DATA"), F("dat "), 0},
    {"text/plain", "txt", 16, 18, F("TEXT"), 0xA09058A0, F("txt "), 0},
    {"text/source", "", 17, 18, F("TEXT"), F("CWIE"), F("txt "), 0},
    {"text/html", "html", 18, 18, F("TEXT"), F("MSIE"), F("htm "), 0},
    {"executable/program", "", 20, 10, F("DATA"), F("DATA"), F("dat "), 0},
    {"executable/library", "lib", 21, 12, F("DATA"), F("DATA"), F("dat "), 0},
    {"executable/plugin", "", 22, 11, F("DATA"), F("DATA"), F("dat "), 0},
    {"executable/settings", "stg", 23, 17, F("pref"), F("DATA"), F("stg "), 0},
    {"image/standard", "", 30, 19, F("DATA"), F("DATA"), F("dat "), 0},
    {"image/jpeg", "jpg", 31, 19, F("JPEG"), F("GKON"), F("jpg "), 0},
    {"image/tiff", "tif", 32, 19, F("TIFF"), F("GKON"), F("tif "), 0},
    {"image/gif", "gif", 33, 19, F("GIFf"), F("GKON"), F("gif "), 0},
    {"image/bmp", "bmp", 34, 19, F("BMP "), F("GKON"), F("bmp "), 0},
    {"image/png", "png", 35, 19, F("PNGf"), F("GKON"), F("png "), 0},
    {"image/photoshop", "psd", 36, 19, F("8BPS"), F("8BIM"), F("psd "), 0},
    {"image/macpict", "", 37, 19, F("PICT"), F("ttxt"), F("pct "), 0},
    {"image/icon", "ikn", 38, 19, F("%IKN"), Code3("QAA", 0x91), F("ikn "), 0},
    {"audio/standard", "snd", 40, 20, F("%SND"), Code3("QAA", 0x91), F("snd "), 0},
    {"audio/wav", "wav", 41, 20, F("WAVE"), F("SCPL"), F("wav "), 0},
    {"audio/aiff", "aif", 42, 20, F("AIFF"), F("SCPL"), F("aif "), 0},
    {"audio/midi", "mid", 43, 20, F("Midi"), F("SCPL"), F("mid "), 0},
    {"audio/mpeg", "mp3", 44, 20, F("MP3 "), F("SCPL"), F("mp3 "), 0},
    {"audio/mpeg4", "m4a", 45, 20, F("M4A "), F("hook"), F("m4a "), 0},
    {"video/standard", "", 50, 21, F("DATA"), F("DATA"), F("dat "), 0},
    {"video/mpeg", "mpg", 51, 21, F("MPEG"), F("TVOD"), F("mpg "), 0},
    {"video/quicktime", "mov", 52, 21, F("MooV"), F("TVOD"), F("mov "), 0},
    {"video/avi", "avi", 53, 21, F("VfW "), F("TVOD"), F("avi "), 0},
    {"video/mpeg4", "mp4", 54, 21, F("MP4 "), F("hook"), F("mp4 "), 0},
    {"archive/standard", "", 60, 23, F("DATA"), F("DATA"), F("dat "), 0},
    {"archive/zip", "zip", 61, 23, F("ZIP "), F("SITx"), F("zip "), 0},
    {"archive/gzip", "gz", 62, 23, F("Gzip"), F("SITx"), F("gz  "), 0},
    {"archive/tar", "tar", 63, 23, F("TARF"), F("SITx"), F("tar "), 0},
    {"archive/stuffit", "sit", 64, 23, F("SITD"), F("SITx"), F("sit "), 0},
    {"archive/diskimage", "dimg", 65, 23, F("disk"), F("SITx"), F("dat "), 0},
    {"archive/rar", "rar", 66, 23, F("RARf"), F("uRAR"), F("rar "), 0},
    {"font/standard", "fnt", 70, 22, F("%FNT"), 0xC49654E8, F("fnt "), 0},
    {"font/ttf", "ttf", 71, 22, F("sfnt"), F("movr"), F("ttf "), 0},
    {"app/pdf", "pdf", 75, 17, F("PDF "), F("CARO"), F("pdf "), 0},
    {"app/appleworks", "cwk", 76, 17, F("CWWP"), F("BOBO"), F("cwk "), 0},
    {"app/msword", "doc", 77, 17, F("W8BN"), F("MSWD"), F("doc "), 0},
    {"app/msexcel", "xls", 78, 17, F("XLS8"), F("XCEL"), F("xls "), 0},
    {"app/mspowerpoint", "ppt", 79, 17, F("SLD3"), F("PPT3"), F("ppt "), 0},
    {"system/appearance", "vum", 100, 17, F("DATA"), Code3("V@M", 0x91), F("vum "), 0},
    {"url", "url", 101, 17, F("LINK"), F("MSIE"), F("url "), 0},
};

// Extensions known to the file-name look-ups, in ascending code order. A null type name or a zero
// Mac type marks what the look-up does not know.
struct SExtensionRow {
    // Lower case, first letter in the high byte, padded with blanks. FileExtensionCode builds its
    // codes the same way, so the two compare as plain numbers.
    u32 code;
    const char* typeName;
    u32 macType;
    u32 macCreator;
};

// The order is that of the packed number, and a blank is smaller than a letter: "htm " comes
// before "html" and "c   " before "cpp ". A row out of place can make the binary search miss it or
// its neighbours.
constexpr SExtensionRow kExtensions[] = {
    {F("aif "), "audio/aiff", F("AIFF"), F("SCPL")},
    {F("avi "), "video/avi", F("VfW "), F("TVOD")},
    {F("bmp "), "image/bmp", F("BMP "), F("GKON")},
    {F("c   "), "text/source", F("TEXT"), F("CWIE")},
    {F("cpp "), "text/source", F("TEXT"), F("CWIE")},
    {F("dat "), "data", F("DATA"), F("DATA")},
    {F("dll "), "executable/library", kNone, kNone},
    {F("doc "), "app/msword", F("W8BN"), F("MSWD")},
    {F("exe "), "executable/program", F("DEXE"), F("CWIE")},
    {F("fnt "), "font/standard", kNone, kNone},
    {F("gif "), "image/gif", F("GIFf"), F("GKON")},
    {F("gz  "), "archive/gzip", F("Gzip"), F("SITx")},
    {F("h   "), "text/source", F("TEXT"), F("CWIE")},
    {F("hpp "), "text/source", F("TEXT"), F("CWIE")},
    {F("htm "), "text/html", F("TEXT"), F("MSIE")},
    {F("html"), "text/html", F("TEXT"), F("MSIE")},
    {F("jpg "), "image/jpeg", F("JPEG"), F("GKON")},
    {F("lnk "), "alias", kNone, kNone},
    {F("m4a "), "audio/mpeg4", F("M4A "), F("hook")},
    {F("mov "), "video/quicktime", F("MooV"), F("TVOD")},
    {F("mp3 "), "audio/mpeg", F("MPEG"), F("SCPL")},
    {F("mp4 "), "video/mpeg4", F("MP4 "), F("hook")},
    {F("mpg "), "video/mpeg", F("MPEG"), F("TVOD")},
    {F("pdf "), "app/pdf", F("PDF "), F("CARO")},
    {F("png "), "image/png", F("PNGf"), F("GKON")},
    {F("ppt "), "app/mspowerpoint", F("SLD3"), F("PPT3")},
    {F("prt "), "data/truncated", F("PrTl"), Code3("ZQW", 0xC8)},
    {F("psd "), "image/photoshop", F("8BPS"), F("8BIM")},
    {F("rar "), "archive/rar", F("RARf"), F("uRAR")},
    {F("sit "), "archive/stuffit", F("SITD"), F("SITx")},
    {F("sitx"), "archive/stuffit", F("SITX"), F("SIT!")},
    {F("tar "), "archive/tar", F("TARF"), F("SITx")},
    {F("tif "), "image/tiff", F("TIFF"), F("GKON")},
    {F("ttf "), "font/ttf", F("sfnt"), F("movr")},
    {F("txt "), "text/plain", F("TEXT"), 0xA09058A0},
    {F("url "), nullptr, F("LINK"), F("MSIE")},
    {F("vum "), "system/appearance", F("DATA"), Code3("V@M", 0x91)},
    {F("wav "), "audio/wav", F("WAVE"), F("SCPL")},
    {F("xls "), "app/msexcel", F("XLS8"), F("XCEL")},
    {F("zip "), "archive/zip", F("ZIP "), F("SITx")},
};

// Mac codes to type names. A zero creator matches any creator; rows with a creator come before
// the catch-all row of the same type.
struct SMacRow {
    u32 type;
    u32 creator;
    const char* typeName;
};

// Scanned from the top, and the first match wins. Type MPEG with creator SCPL or hook is
// audio/mpeg, while MPEG with another creator runs on to the later catch-all row and becomes
// video/mpeg. Placing that row first would hide the audio rows.
constexpr SMacRow kMacTypes[] = {
    {F("CWWP"), 0, "app/appleworks"},
    {F("XLS8"), 0, "app/msexcel"},
    {F("XLS "), 0, "app/msexcel"},
    {F("SLD3"), 0, "app/mspowerpoint"},
    {F("W8BN"), 0, "app/msword"},
    {F("WDBN"), 0, "app/msword"},
    {F("PDF "), 0, "app/pdf"},
    {F("GImg"), 0, "archive/diskimage"},
    {F("hImg"), 0, "archive/diskimage"},
    {F("rohd"), 0, "archive/diskimage"},
    {F("Gzip"), 0, "archive/gzip"},
    {F("RARf"), 0, "archive/rar"},
    {F("SITD"), 0, "archive/stuffit"},
    {F("SIT5"), 0, "archive/stuffit"},
    {F("SITX"), 0, "archive/stuffit"},
    {F("TARF"), 0, "archive/tar"},
    {F("ZIP "), 0, "archive/zip"},
    {F("AIFF"), 0, "audio/aiff"},
    {F("AIFC"), 0, "audio/aiff"},
    {F("MP3 "), 0, "audio/mpeg"},
    {F("Mp3 "), 0, "audio/mpeg"},
    {F("MPG3"), 0, "audio/mpeg"},
    {F("MPEG"), F("SCPL"), "audio/mpeg"},
    {F("MPEG"), F("hook"), "audio/mpeg"},
    {F("M4A "), 0, "audio/mpeg4"},
    {F("WAVE"), 0, "audio/wav"},
    {F(".WAV"), 0, "audio/wav"},
    {F("DATA"), Code3("V@M", 0x91), "system/appearance"},
    {0, 0, "data"},
    {F("DATA"), 0, "data"},
    {F("PrTl"), 0, "data/truncated"},
    {F("APPL"), 0, "executable/program"},
    {F("%FNT"), 0, "font/standard"},
    {F("sfnt"), 0, "font/ttf"},
    {F("BMP "), 0, "image/bmp"},
    {F("GIFf"), 0, "image/gif"},
    {F("JPEG"), 0, "image/jpeg"},
    {F("PICT"), 0, "image/macpict"},
    {F("8BPS"), 0, "image/photoshop"},
    {F("PNGf"), 0, "image/png"},
    {F("TIFF"), 0, "image/tiff"},
    {F("TEXT"), F("MSIE"), "text/html"},
    {F("TEXT"), F("iCAB"), "text/html"},
    {F("TEXT"), F("CWIE"), "text/source"},
    {F("TEXT"), 0, "text/plain"},
    {F("ttro"), 0, "text/plain"},
    {F("VfW "), 0, "video/avi"},
    {F("MPG "), 0, "video/mpeg"},
    {F("MPEG"), 0, "video/mpeg"},
    {F("MP4 "), 0, "video/mpeg4"},
    {F("MooV"), 0, "video/quicktime"},
    {F("SWFL"), 0, "video/quicktime"},
};

constexpr u32 Length(const char* s) {
    u32 n = 0;
    while (s[n]) ++n;
    return n;
}

// Unsigned byte order; a prefix sorts first.
constexpr int CompareSized(const u8* a, u32 an, const u8* b, u32 bn) {
    // FindTypeInfo searches with this comparison in an order made by CompareNames, so both must
    // rank bytes alike. "data" against "data/truncated" is equal over 4 bytes and then smaller by
    // length, the same answer CompareNames gets from the NUL.
    u32 n = an < bn ? an : bn;
    for (u32 i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return an < bn ? -1 : (an > bn ? 1 : 0);
}

constexpr int CompareNames(const char* a, const char* b) {
    for (u32 i = 0;; ++i) {
        u8 x = u8(a[i]), y = u8(b[i]);
        if (x != y) return x < y ? -1 : 1;   // the NUL of a prefix is the smaller byte
        if (!x) return 0;
    }
}

struct SSortedTable {
    // Each entry is a row index of the type table in one byte, so the table cannot grow past what
    // a u8 can number.
    u8 rows[kFileTypeCount];
};

// The index tables are derived from the type table at compile time, so they can never drift.
constexpr SSortedTable BuildSortedByName() {
    SSortedTable t{};
    for (u32 i = 0; i < kFileTypeCount; ++i) t.rows[i] = u8(i);
    // Insertion sort: each new entry moves left past larger names. Only the indices are swapped;
    // the type table keeps its own order, which BuildNumberToRow depends on as well.
    for (u32 i = 1; i < kFileTypeCount; ++i)
        for (u32 j = i; j > 0 && CompareNames(kTable[t.rows[j - 1]].typeName, kTable[t.rows[j]].typeName) > 0; --j) {
            u8 x = t.rows[j];
            t.rows[j] = t.rows[j - 1];
            t.rows[j - 1] = x;
        }
    return t;
}

struct SNumberTable {
    u8 rows[kFileTypeNumberLimit];
};

constexpr SNumberTable BuildNumberToRow() {
    SNumberTable t{};
    // 255 marks a number without a type, such as 11 to 14, so no real row may have index 255.
    for (u32 i = 0; i < kFileTypeNumberLimit; ++i) t.rows[i] = 255;
    // This runs in a constant expression, so a type number beyond the array stops the build
    // instead of writing outside it.
    for (u32 i = 0; i < kFileTypeCount; ++i) t.rows[kTable[i].typeNumber] = u8(i);
    return t;
}

constexpr SSortedTable kSortedByTypeStr = BuildSortedByName();
constexpr SNumberTable kTypeNumToIndex = BuildNumberToRow();
// A spot check on the sort: "alias" is the smallest name in the table.
static_assert(CompareNames(kTable[kSortedByTypeStr.rows[0]].typeName, "alias") == 0);

const u8* AsBytes(const char* s) { return reinterpret_cast<const u8*>(s); }

// Cuts the text at capacity and adds no NUL. A null buffer gives 0, not the length that would be
// needed, so this cannot be used to ask for a size.
u32 CopyText(const char* text, u8* buffer, u32 capacity) {
    u32 n = Length(text);
    if (n > capacity) n = capacity;
    if (n && buffer) std::memcpy(buffer, text, n);
    return buffer ? n : 0;
}

u8 LowerAscii(u8 c) { return (c >= 'A' && c <= 'Z') ? u8(c + 32) : c; }

// The extension code of the last five bytes of a name.
u32 FileExtensionCode(const u8* name, u32 length) {
    // Five bytes hold a dot and up to four letters, the longest extension a code can carry.
    u8 b[5];
    for (u32 i = 0; i < 5; ++i) {
        u32 back = 5 - i;   // bytes before the name count as blanks
        b[i] = back <= length ? LowerAscii(name[length - back]) : ' ';
    }
    auto pack = [](u8 c0, u8 c1, u8 c2, u8 c3) { return (u32(c0) << 24) | (u32(c1) << 16) | (u32(c2) << 8) | c3; };
    // The dot nearest the end is tried first, so "a.b.c" gives "c   " and not "b.c ". For "a.gz"
    // the bytes are blank, a, dot, g, z, and the dot at b[2] gives "gz  ". Longer extensions leave
    // no dot in the window and give 0.
    if (b[3] == '.') return pack(b[4], ' ', ' ', ' ');
    if (b[2] == '.') return pack(b[3], b[4], ' ', ' ');
    if (b[1] == '.') return pack(b[2], b[3], b[4], ' ');
    if (b[0] == '.') return pack(b[1], b[2], b[3], b[4]);
    return 0;
}

// Code 0 is the answer for a name without an extension and is turned away before the search. The
// index is used only after a hit.
const SExtensionRow* FindExtension(u32 code) {
    if (code == 0) return nullptr;
    u32 i;
    const bool found = UArray::SearchBy(
        u32(sizeof kExtensions / sizeof kExtensions[0]),
        [code](u32 at) { return code < kExtensions[at].code ? -1 : code > kExtensions[at].code ? 1 : 0; }, &i,
        UArray::kSearchAny);
    return found ? &kExtensions[i] : nullptr;
}

int HexDigit(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Needs eight readable bytes at p. *out is written only after all eight have proved to be hex
// digits, so a failed parse leaves the caller's value alone.
bool ParseHex8(const u8* p, u32* out) {
    u32 v = 0;
    for (u32 i = 0; i < 8; ++i) {
        int d = HexDigit(p[i]);
        if (d < 0) return false;
        v = (v << 4) | u32(d);
    }
    *out = v;
    return true;
}

}  // namespace

namespace {
UFileType::ItemNameProc gItemName = nullptr;
}  // namespace

namespace UFileType {

const SFileTypeInfo* GetTable() { return kTable; }
// These are row indices, not rows: GetTable()[GetSortedByName()[0]] is "alias".
const u8* GetSortedByName() { return kSortedByTypeStr.rows; }
// Indexed by type number. An entry of 255 has no row and must be tested for before it is used as
// an index.
const u8* GetNumberToRow() { return kTypeNumToIndex.rows; }
u32 TypeNameLength(const SFileTypeInfo* info) { return info ? Length(info->typeName) : 0; }

const SFileTypeInfo* FindTypeInfo(const u8* name, u32 length) {
    // A null name is accepted with length 0; the search then finds nothing, since no row has an
    // empty name.
    if (!name && length) return nullptr;
    // The search runs over sorted positions, and this maps a position to its row. The same mapping
    // turns the found position into the result. The match is exact, letter case included.
    auto rowAt = [](u32 at) { return &kTable[kSortedByTypeStr.rows[at]]; };
    u32 i;
    const bool found = UArray::SearchBy(
        kFileTypeCount,
        [&](u32 at) { return CompareSized(name, length, AsBytes(rowAt(at)->typeName), Length(rowAt(at)->typeName)); },
        &i, UArray::kSearchFrontFirst);
    return found ? rowAt(i) : nullptr;
}

u16 GetTypeNumber(const u8* name, u32 length) {
    const SFileTypeInfo* row = FindTypeInfo(name, length);
    return row ? row->typeNumber : 0;
}

u16 GetCategory(const u8* name, u32 length) {
    const SFileTypeInfo* row = FindTypeInfo(name, length);
    return row ? row->category : kUnknownTypeCategory;
}

u32 GetTypeName(u32 typeNumber, u8* buffer, u32 capacity, u16* category) {
    // Numbers past the array are folded to 0, whose entry is 255 because no row has that number,
    // so they take the same unknown path as a gap.
    if (typeNumber >= kFileTypeNumberLimit) typeNumber = 0;
    u8 row = kTypeNumToIndex.rows[typeNumber];
    if (row == 255) {
        // The category is set on this path too, so a caller can use it without testing the
        // returned length.
        if (category) *category = kUnknownTypeCategory;
        return 0;
    }
    if (category) *category = kTable[row].category;
    return CopyText(kTable[row].typeName, buffer, capacity);
}

bool GetMacTypeAndCreator(const u8* name, u32 length, u32* type, u32* creator) {
    // Unknown names still yield DATA/DATA; the return value tells a default from a real match.
    u32 t = F("DATA"), c = F("DATA");
    bool known = false;
    // 16 bytes are the shortest form, the 8-byte prefix and two raw codes of 4 bytes. It is
    // handled before the table look-up, which has no such names.
    if (name && length >= 16 && std::memcmp(name, "mactype/", 8) == 0) {
        // The written form is 16 hex digits; a name that is not that form is read as raw bytes.
        u32 ht = 0, hc = 0;
        // "mactype/5445585474747874" gives type 0x54455854 (TEXT) and creator 0x74747874 (ttxt).
        // The results land in ht and hc first, so if only the first half parses, both codes are
        // still read as raw bytes and never mixed.
        if (length >= 24 && ParseHex8(name + 8, &ht) && ParseHex8(name + 16, &hc)) {
            t = ht;
            c = hc;
        } else {
            t = UWire::GetU32(name + 8);
            c = UWire::GetU32(name + 12);
        }
        known = true;
    } else if (const SFileTypeInfo* row = FindTypeInfo(name, length)) {
        t = row->macType;
        c = row->macCreator;
        known = true;
    }
    if (type) *type = t;
    if (creator) *creator = c;
    return known;
}

u32 GetTypeNameOfMacType(u32 type, u32 creator, u8* buffer, u32 capacity) {
    // A creator of 0 in the row stands for any creator. A creator of 0 passed by the caller is not
    // a wildcard and matches only those catch-all rows.
    for (const SMacRow& row : kMacTypes)
        if (row.type == type && (row.creator == 0 || row.creator == creator)) return CopyText(row.typeName, buffer, capacity);
    // The hex name takes 8 + 8 + 8 = 24 bytes and is written whole or not at all, since a
    // shortened one would name other codes.
    if (capacity <= 23 || !buffer) return 0;
    static const char kHex[] = "0123456789ABCDEF";
    std::memcpy(buffer, "mactype/", 8);
    for (u32 i = 0; i < 8; ++i) {
        // Shifts run from 28 down to 0, so the highest digit comes first: 0x54455854 is written as
        // 54455854. GetMacTypeAndCreator reads this form back.
        buffer[8 + i] = u8(kHex[(type >> (28 - 4 * i)) & 0xF]);
        buffer[16 + i] = u8(kHex[(creator >> (28 - 4 * i)) & 0xF]);
    }
    return 24;
}

u32 GetTypeExtension(const u8* name, u32 length, u8* buffer, u32 capacity) {
    // Four bytes are required even for a short extension, because the table path writes the whole
    // code and then trims the blanks by count.
    if (capacity < 4 || !buffer) return 0;
    // More than 10 means at least the 8-byte prefix and the three letters copied below.
    if (name && length > 10 && std::memcmp(name, "exttype/", 8) == 0) {
        std::memcpy(buffer, name + 8, 3);
        return 3;
    }
    const SFileTypeInfo* row = FindTypeInfo(name, length);
    if (!row) return 0;
    u32 code = row->extensionCode;
    u32 n = 4;
    // The high byte goes first. For "gz  " four bytes are written and the blank count brings the
    // result down to 2; a code of blanks alone would end at 0.
    for (u32 i = 0; i < 4; ++i) buffer[i] = u8(code >> (24 - 8 * i));
    while (n > 0 && buffer[n - 1] == ' ') --n;
    return n;
}

u32 CopyTypeExtension(const u8* name, u32 length, u8* buffer, u32 capacity) {
    return GetTypeExtension(name, length, buffer, capacity);
}

u32 GetTypeNameOfFile(const u8* fileName, u32 length, u32 kind, u8* buffer, u32 capacity) {
    // The bits are tested in this order and the first one set decides: kind 0x42 gives
    // "alias/folder", not "folder". The file name matters only when none of them is set.
    if (kind & 0x20) return CopyText("alias/unattached", buffer, capacity);
    if (kind & 0x40) return CopyText("alias/folder", buffer, capacity);
    if (kind & 0x02) return CopyText("folder", buffer, capacity);
    u32 code = fileName ? FileExtensionCode(fileName, length) : 0;
    if (code == 0) return CopyText("data", buffer, capacity);
    const SExtensionRow* row = FindExtension(code);
    // A row with a null type name falls through to the made-up name, so "site.url" becomes
    // "exttype/url".
    if (row && row->typeName) return CopyText(row->typeName, buffer, capacity);
    // 8 + 3 bytes are needed. Only three letters of the code are kept: "x.json" gives
    // "exttype/jso", and a two-letter extension ends in a blank.
    if (capacity <= 10 || !buffer) return 0;
    std::memcpy(buffer, "exttype/", 8);
    buffer[8] = u8(code >> 24);
    buffer[9] = u8(code >> 16);
    buffer[10] = u8(code >> 8);
    return 11;
}

bool GetMacTypeOfFile(const u8* fileName, u32 length, u32* type, u32* creator) {
    const SExtensionRow* row = fileName ? FindExtension(FileExtensionCode(fileName, length)) : nullptr;
    // A row can be known by name and still have no Mac type, as "dll " does; it then reports false
    // with DATA/DATA, although GetTypeNameOfFile finds a name for it.
    bool known = row && row->macType != kNone;
    if (type) *type = known ? row->macType : F("DATA");
    if (creator) *creator = known ? row->macCreator : F("DATA");
    return known;
}

u32 GetExtensionLength(const u8* fileName, u32 length) {
    if (!fileName) return 0;
    // Nine bytes are the dot and up to eight letters; a dot further back is taken as part of the
    // name. The length limit keeps the index from going before the start.
    u32 look = length < 9 ? length : 9;
    for (u32 i = 1; i <= look; ++i)
        if (fileName[length - i] == '.') return i - 1;
    return 0;
}

bool HasExtension(const u8* fileName, u32 length, const SPString* extension) {
    u32 n = GetExtensionLength(fileName, length);
    u32 en = extension ? extension->len : 0;
    if (n != en) return false;
    return UText::Equal(fileName + length - n, n, extension ? extension->text : nullptr, en, true);
}

u32 CopyExtension(const u8* fileName, u32 length, u8* buffer, u32 capacity) {
    u32 n = GetExtensionLength(fileName, length);
    if (n == 0 || !buffer) return 0;
    return UText::MapChars(fileName + length - n, n, buffer, capacity, UText::LowerCaseTable());
}

u32 GetExtensionCode(const u8* fileName, u32 length) {
    u32 n = GetExtensionLength(fileName, length);
    if (n == 0) return 0;
    u8 lowered[16];
    u32 ln = UText::ToLower(fileName + length - n, n, lowered, sizeof lowered);
    if (ln < 1 || ln > 4) return 0;
    u32 code = 0;
    for (u32 i = 0; i < 4; ++i) code = (code << 8) | (i < ln ? lowered[i] : u8(' '));
    return code;
}

void ReplaceExtension(SPString* fileName, const SPString* extension) {
    if (!fileName) UError::Throw(ErrCode::InvalidValue);
    u32 len = fileName->len;
    u32 ext = GetExtensionLength(fileName->text, len);
    if (ext) len -= ext + 1;
    else if (len && fileName->text[len - 1] == '.') --len;
    u8 lowered[254];
    u32 en = extension ? UText::ToLower(extension->text, extension->len, lowered, sizeof lowered) : 0;
    if (en) {
        if (len + 1 + en > 255) len = 255 - 1 - en;
        fileName->text[len] = '.';
        std::memcpy(fileName->text + len + 1, lowered, en);
        len += 1 + en;
    }
    fileName->len = u8(len);
}

void AppendToBaseName(SPString* fileName, const SPString* suffix) {
    if (!fileName) UError::Throw(ErrCode::InvalidValue);
    u32 sn = suffix ? suffix->len : 0;
    u32 len = fileName->len;
    u32 ext = GetExtensionLength(fileName->text, len);
    if (ext == 0) {
        u32 room = 255 - len;
        u32 n = sn < room ? sn : room;
        if (n) std::memcpy(fileName->text + len, suffix->text, n);
        fileName->len = u8(len + n);
        return;
    }
    u8 saved[63];
    len = fileName->len - ext - 1;
    ext = UText::ToLower(fileName->text + fileName->len - ext, ext, saved, sizeof saved);
    u32 limit = 255 - 1 - ext;
    u32 n = sn;
    if (len + n > limit) n = len < limit ? limit - len : 0;
    if (n) std::memcpy(fileName->text + len, suffix->text, n);
    len += n;
    if (len > limit) len = limit;
    len = UText::CutToCharBoundary(fileName->text, len);
    fileName->text[len] = '.';
    std::memcpy(fileName->text + len + 1, saved, ext);
    fileName->len = u8(len + 1 + ext);
}

int CompareByTypeName(const SFileTypeInfo* a, const SFileTypeInfo* b) { return CompareNames(a->typeName, b->typeName); }
int CompareByTypeNumber(const SFileTypeInfo* a, const SFileTypeInfo* b) {
    return a->typeNumber < b->typeNumber ? -1 : (a->typeNumber > b->typeNumber ? 1 : 0);
}
int CompareByExtension(const SFileTypeInfo* a, const SFileTypeInfo* b) {
    return a->extensionCode < b->extensionCode ? -1 : (a->extensionCode > b->extensionCode ? 1 : 0);
}
void SetItemNameReader(ItemNameProc proc) { gItemName = proc; }

void GetItemName(SFileRef* ref, SPString* out) {
    if (!out) UError::Throw(ErrCode::InvalidValue);
    out->len = gItemName ? u8(gItemName(ref, out->text, 255)) : 0;
}

int CompareItemNames(const SFileInfo* a, const SFileInfo* b) {
    const SPString* x = a->name;
    const SPString* y = b->name;
    return UText::Compare(x ? x->text : nullptr, x ? x->len : 0, y ? y->text : nullptr, y ? y->len : 0, 0);
}

void SortFolderItems(void* list) {
    if (!list) UError::Throw(ErrCode::InvalidValue);
    u32 count = reinterpret_cast<u32*>(list)[1];
    if (count < 2) return;
    SFileInfo* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(list) + 8);
    auto** order = static_cast<SFileInfo**>(UMemory::Alloc(u32(count * sizeof(SFileInfo*))));
    auto* copy = static_cast<SFileInfo*>(UMemory::Alloc(u32(count * sizeof(SFileInfo))));
    for (u32 i = 0; i < count; ++i) order[i] = &records[i];
    UArray::HeapSort(
        reinterpret_cast<uptr*>(order), count,
        [](void*, uptr a, uptr b) {
            return CompareItemNames(reinterpret_cast<const SFileInfo*>(a), reinterpret_cast<const SFileInfo*>(b));
        },
        nullptr);
    for (u32 i = 0; i < count; ++i) copy[i] = *order[i];
    std::memcpy(records, copy, count * sizeof(SFileInfo));
    UMemory::Free(&order);
    UMemory::Free(&copy);
}

}  // namespace UFileType
