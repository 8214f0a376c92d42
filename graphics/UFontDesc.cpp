/*
 * Manages font handles. A value below 256 names a built-in font and needs no memory; a larger one
 * is the address of a reference-counted object that holds attributes, a data pointer and a strike
 * offset. Objects made from a file in the "Fonts" folder share one record in the gFontFiles list,
 * which has its own count and goes when its last user does. New resolves a name or id, Release
 * undoes it, and Flatten and Unflatten carry a font through bytes. Text calls resolve the handle
 * with GetFontData and leave the glyph work to UBuiltinFont.
 */
#include "graphics/UFontDesc.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UFileSys.h"
#include "platform/UWindow.h"

namespace {
constexpr u32 kTag = ModuleTag("FD");
constexpr u32 kMaxFontFile = 0x8000000;  // 128 MiB

// The value is an id that UBuiltinFont::FindById knows. Id 103 has no row, because it names the
// same family as 102 at another size.
struct SBuiltinFamily {
    u32 value;
    const u8* (*data)();
};

// The built-in families in the order the choosers offer them.
constexpr SBuiltinFamily kChooserFamilies[] = {
    {100, UBuiltinFont::Quillenta},
    {101, UBuiltinFont::BrisketLune},
    {102, UBuiltinFont::HollowTide},
    {104, UBuiltinFont::Vermoli},
};

// Head of the list of loaded files. A record stays linked while its count is above zero, so a
// second font from the same file shares the data.
SFontFileRecord* gFontFiles = nullptr;
SFontDesc gDefaultHolder = 0;  // keeps the default font's data alive while it is the default

// The byte length of the first character, as the decoder counts it.
u32 CharLength(const u8* p, u32 n) {
    // Uses the same decoder as measuring and fitting, so offsets computed from this length fall on
    // the same character borders.
    u32 consumed = 0;
    UText::DecodeUtf8(p, n, &consumed);
    return consumed;
}

// Callers sort out ids below 256 first, since a small nonzero number would be read here as an
// address.
SFontObject* ObjectOf(SFontDesc font) {
    auto* o = reinterpret_cast<SFontObject*>(font);
    if (!o || o->magic != kFontObjectMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return o;
}

// An object operation that an id cannot take.
SFontObject* ObjectOnly(SFontDesc font) {
    // Ids have no storage of their own, so there is nothing a setter could change.
    if (font < 256) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return ObjectOf(font);
}

// The names of the folder's files, gathered as SPStrings back to back.
// The block is freed with the record.
struct SNameBlock {
    // The destructor owns this block, which is why copying is deleted: two copies would free it
    // twice.
    u8* bytes = nullptr;
    // The fields keep used = textBytes + count, since each name costs one length byte besides its
    // text. ListFamilies sizes its block from the last two.
    u32 used = 0, capacity = 0, count = 0, textBytes = 0;
    SNameBlock() = default;
    SNameBlock(const SNameBlock&) = delete;
    SNameBlock& operator=(const SNameBlock&) = delete;
    ~SNameBlock() { UMemory::Free(&bytes); }
};

void AddName(SNameBlock* b, const u8* name, u32 length) {
    // The length must fit the single byte in front of the text.
    if (length > 255) return;
    if (b->capacity - b->used < 1 + length) {
        // Capacity goes 0, 1024, 3072, 7168. A step adds at least 1024 bytes and a name needs at
        // most 256, so growing once is enough.
        u32 grown = b->capacity * 2 + 1024;
        b->bytes = static_cast<u8*>(UMemory::Resize(b->bytes, grown));
        b->capacity = grown;
    }
    b->bytes[b->used] = u8(length);
    std::memcpy(b->bytes + b->used + 1, name, length);
    b->used += 1 + length;
    b->count++;
    b->textBytes += length;
}

// The "Fonts" folder beside the program; null when it cannot be opened.
SFileRef* OpenFontsFolder() {
    static const SPString kFonts = {5, {'F', 'o', 'n', 't', 's'}};
    // A folder that is missing or unreadable is an ordinary case here, so the error becomes null.
    try {
        return UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &kFonts, 0);
    } catch (const SError&) {
        return nullptr;
    }
}

// Every regular file or symbolic link of the "Fonts" folder, in listing order; false when the
// folder cannot be listed.
bool ListFontsFolder(SNameBlock* names) {
    SFileRef* folder = OpenFontsFolder();
    if (!folder) return false;
    void* block = nullptr;
    try {
        block = UFileSys::ListFolder(folder, 0, nullptr);
    } catch (const SError&) {
        // The folder reference is given back on the failing path as well as on the normal one
        // below.
        UFileSys::DisposeRef(&folder);
        return false;
    }
    UFileSys::DisposeRef(&folder);
    if (!block) return true;   // an empty folder
    // Frees the listing on return, and also if AddName throws while the block grows.
    UMemory::Owned<void> owned(block);
    // The listing starts with two 32-bit words, of which the second is the entry count; the
    // entries follow at byte 8.
    u32 count = static_cast<const u32*>(block)[1];
    const auto* entries = reinterpret_cast<const SFileInfo*>(static_cast<const u8*>(block) + 8);
    for (u32 i = 0; i < count; ++i) {
        const SFileInfo& e = entries[i];
        // The file kind is compared as a whole, while the link kind is tested as a bit that may be
        // set along with others.
        if (e.kind != kItemFile && !(e.kind & kItemLink)) continue;
        if (UFontDesc::IsAcceptableFileName(e.name->text, e.name->len)) AddName(names, e.name->text, e.name->len);
    }
    return true;
}

bool SameName(const SPString* a, const u8* text, u32 length) {
    return a->len == length && std::memcmp(a->text, text, length) == 0;
}

// The name a font is known by: its file name, else the family name inside its data.
u32 FontName(SFontDesc font, u8* out) {
    u8 size = 0;
    u32 strike = 0;
    const SPString* name;
    if (font < 256) {
        name = UBuiltinFont::GetFamilyName(UBuiltinFont::FindById(u32(font), &strike, &size));
    } else {
        SFontObject* o = ObjectOf(font);
        // The file name comes first because New looks fonts up by it; the family name inside the
        // file may differ.
        name = o->file ? &o->file->name : UBuiltinFont::GetFamilyName(o->data);
    }
    std::memcpy(out, name->text, name->len);
    return name->len;
}

void DropFileRecord(SFontFileRecord* file) {
    // Null is accepted because fonts without a file pass their empty file pointer here.
    if (!file || --file->refCount) return;
    // Walks the links rather than the records, so removing the head needs no case of its own.
    for (SFontFileRecord** at = &gFontFiles; *at; at = &(*at)->next)
        if (*at == file) {
            *at = file->next;
            break;
        }
    // The record holds the pointer to the data, so the data must be freed first.
    UMemory::Free(&file->data);
    UMemory::Free(&file);
}

}  // namespace

namespace UFontDesc {

// Accepts what can name one entry directly inside a folder: no separator, no zero byte and neither
// of the two dot entries. A name such as "..a" passes.
bool IsAcceptableFileName(const u8* name, u32 length) {
    if (!name || length == 0 || length > 255) return false;
    if (length == 1 && name[0] == '.') return false;
    if (length == 2 && name[0] == '.' && name[1] == '.') return false;
    for (u32 i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == 0) return false;
    return true;
}

// Leaves the count alone; a caller that keeps the record must raise it.
SFontFileRecord* FindLoadedFile(const SPString* name) {
    if (!name) return nullptr;
    for (SFontFileRecord* r = gFontFiles; r; r = r->next)
        if (SameName(&r->name, name->text, name->len)) return r;
    return nullptr;
}

// Null means there is no such file to open, and the caller may fall back; a file that opens but
// holds no valid font throws. The record returned carries one reference for the caller. Loaded
// files are not searched here, so FindLoadedFile comes first.
SFontFileRecord* LoadFontFile(const SPString* name) {
    // A name from settings must not reach outside the "Fonts" folder.
    if (!name || !IsAcceptableFileName(name->text, name->len)) return nullptr;
    SFileRef* folder = OpenFontsFolder();
    if (!folder) return nullptr;
    SFileRef* file = nullptr;
    try {
        file = UFileSys::OpenFile(folder, nullptr, 0, name, kOpenRead);
    } catch (const SError&) {   // missing, a folder or unreadable: not a font file
    }
    UFileSys::DisposeRef(&folder);
    if (!file) return nullptr;
    u8* data = nullptr;
    SFontFileRecord* record = nullptr;
    try {
        u64 total = UFileSys::GetSize(file, 0);
        // A longer file is read up to the limit, and Validate then decides whether the font fits
        // into that part.
        u32 size = total > kMaxFontFile ? kMaxFontFile : u32(total);
        // An empty file leaves data null, which Validate reports as corrupt.
        if (size) {
            data = static_cast<u8*>(UMemory::Alloc(size));
            // From here on the size is what the read returned, so validation and the record go by
            // that.
            size = UFileSys::ReadAtInto(file, 0, data, size, 0);
        }
        u32 code = 0;
        if (!UBuiltinFont::Validate(data, size, &code)) UError::ThrowAt(code, kTag, __LINE__);
        record = static_cast<SFontFileRecord*>(UMemory::AllocClear(sizeof(SFontFileRecord)));
        // Copies the length byte together with the text.
        std::memcpy(&record->name, name, 1 + name->len);
        record->data = data;
        record->size = size;
        record->refCount = 1;
    } catch (SError& e) {
        // Nothing has been linked into the list yet, so freeing the file reference and the data
        // undoes the whole load before the error goes on with the file name attached.
        UFileSys::DisposeRef(&file);
        UMemory::Free(&data);
        static const char kWhile[] = "While loading font file: ";
        // Room for the prefix without its closing zero and for the longest name.
        u8 detail[sizeof kWhile - 1 + 255];
        std::memcpy(detail, kWhile, sizeof kWhile - 1);
        std::memcpy(detail + sizeof kWhile - 1, name->text, name->len);
        UError::SetDetail(&e, detail, u32(sizeof kWhile - 1 + name->len));
        UError::ThrowRecord(&e);
    }
    UFileSys::DisposeRef(&file);
    // Linking comes last, after the steps that can throw, so the list holds finished records.
    SFontFileRecord** tail = &gFontFiles;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    return record;
}

// Picks the data in a fixed order: a built-in family of that name, a file already loaded, a file
// in the "Fonts" folder, and last the built-in id, where an unknown id means the default font.
SFontDesc New(const SFontSpec* spec) {
    if (!spec) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    auto owned = UMemory::AllocClearOwned<SFontObject>(sizeof(SFontObject));
    SFontObject* o = owned.get();
    o->size = spec->size;
    o->alignment = spec->alignment;
    o->flags = spec->flags;
    o->color = spec->color;
    o->color2 = spec->color2;
    o->themeColorIndex = spec->themeColorIndex;
    o->builtinId = spec->builtinId;
    o->styleA = spec->styleA;
    o->styleB = spec->styleB;
    o->extra = spec->extra;
    SFontFileRecord* file = nullptr;
    // The guard captures file by reference, so it sees the record found later and gives the
    // reference back if a step below throws.
    UMemory::Guard drop([&file] { DropFileRecord(file); });
    const u8* data = nullptr;
    // The family pointer may carry an id from 1 to 255 in place of an address, so it is tested as
    // a number before it is followed.
    uptr family = reinterpret_cast<uptr>(spec->family);
    if (family >= 1 && family <= 255) {
        o->builtinId = u16(family);
    } else if (spec->family && spec->family->len) {
        data = UBuiltinFont::FindByName(spec->family);
        if (!data) {
            file = FindLoadedFile(spec->family);
            // A shared record gains a reference here, while LoadFontFile returns one already
            // counted.
            if (file) file->refCount++;
            else file = LoadFontFile(spec->family);
            if (file) data = file->data;
        }
    }
    if (!data) data = UBuiltinFont::FindById(o->builtinId, nullptr, nullptr);
    u8 strikeSize = 0;
    o->strike = UBuiltinFont::FindStrike(data, spec->style, spec->size, &strikeSize);
    // Replaces the size asked with that of the strike found: asking 13 from strikes 12 and 15
    // stores 15.
    o->size = strikeSize;
    o->data = data;
    o->file = file;
    // The object now holds the file reference and Release will drop it, so the guard must not.
    drop.Dismiss();
    o->refCount = 1;
    o->magic = kFontObjectMagic;
    return reinterpret_cast<SFontDesc>(owned.release());
}

SFontDesc NewFromFields(const SPString* family, const SPString* style, u16 size, u32 flags, u16 alignment, SColor color) {
    // Fields not set below stay zero. With no family given, the built-in id 0 then leads New to
    // the default font.
    SFontSpec spec{};
    spec.family = family;
    spec.style = style;
    spec.size = size;
    spec.flags = flags;
    spec.alignment = alignment;
    spec.color = color;
    return New(&spec);
}

// The data is borrowed, not copied: the caller keeps it alive until the last font made from it is
// gone. The family in the spec is not used.
SFontDesc NewFromData(const u8* data, u32 size, const SFontSpec* spec) {
    if (!spec) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 code = 0;
    if (!UBuiltinFont::Validate(data, size, &code)) UError::ThrowAt(code, kTag, __LINE__);
    auto* o = static_cast<SFontObject*>(UMemory::AllocClear(sizeof(SFontObject)));
    o->alignment = spec->alignment;
    o->flags = spec->flags;
    o->color = spec->color;
    o->color2 = spec->color2;
    o->themeColorIndex = spec->themeColorIndex;
    o->styleA = spec->styleA;
    o->styleB = spec->styleB;
    o->extra = spec->extra;
    o->data = data;
    o->strike = UBuiltinFont::FindStrike(data, spec->style, spec->size, nullptr);
    o->size = spec->size;  // the size asked, not the strike's
    o->refCount = 1;
    o->magic = kFontObjectMagic;
    return reinterpret_cast<SFontDesc>(o);
}

// The copy has its own attributes but shares the font data. An id is a plain value, so it is its
// own copy.
SFontDesc Copy(SFontDesc font) {
    if (font < 256) return font;
    SFontObject* from = ObjectOf(font);
    auto* o = static_cast<SFontObject*>(UMemory::AllocCopy(from, sizeof(SFontObject)));
    // The copied bytes include the count of the original, so it is set anew for the single new
    // handle.
    o->refCount = 1;
    // Both objects will drop the file record when they are released, so it needs a reference for
    // each.
    if (o->file) o->file->refCount++;
    return reinterpret_cast<SFontDesc>(o);
}

SFontDesc Retain(SFontDesc font) {
    if (font < 256) return font;
    ObjectOf(font)->refCount++;
    return font;
}

// Clears the caller's handle in every case but a null ref, so a second call through the same
// variable finds 0 and does nothing.
void Release(SFontDesc* ref) {
    if (!ref) return;
    SFontDesc font = *ref;
    *ref = 0;
    if (font < 256) return;
    auto* o = reinterpret_cast<SFontObject*>(font);
    // An object without the magic is passed over, where ObjectOf would throw.
    if (o->magic != kFontObjectMagic || --o->refCount) return;
    DropFileRecord(o->file);
    o->magic = 0;
    UMemory::Free(&o);
}

// True means the size asked differs from the stored one, not that another strike was found. With
// 15 stored and strikes 12 and 15, asking 13 returns true and stores 15 again.
bool SetSize(SFontDesc font, u16 size) {
    SFontObject* o = ObjectOnly(font);
    if (o->size == size) return false;
    u8 strikeSize = 0;
    o->strike = UBuiltinFont::FindStrike(o->data, nullptr, size, &strikeSize);
    o->size = strikeSize;
    return true;
}

// For an id this is the size of the strike really used, which can differ from the size asked that
// GetFamilyName reports.
u16 GetSize(SFontDesc font) {
    if (font >= 256) return ObjectOf(font)->size;
    u32 strike = 0;
    const u8* data = UBuiltinFont::FindById(u32(font), &strike, nullptr);
    return UBuiltinFont::GetStrikeSize(data, strike);
}

void SetFlags(SFontDesc font, u32 v) { ObjectOnly(font)->flags = v; }
// The getters, unlike the setters, accept ids and answer with fixed values.
u32 GetFlags(SFontDesc font) { return font < 256 ? 0 : ObjectOf(font)->flags; }
void SetColor(SFontDesc font, SColor v) { ObjectOnly(font)->color = v; }
SColor GetColor(SFontDesc font) { return font < 256 ? 0 : ObjectOf(font)->color; }
void SetColor2(SFontDesc font, SColor v) { ObjectOnly(font)->color2 = v; }
SColor GetColor2(SFontDesc font) { return font < 256 ? 0 : ObjectOf(font)->color2; }
void SetThemeColorIndex(SFontDesc font, u16 v) { ObjectOnly(font)->themeColorIndex = v; }
u16 GetThemeColorIndex(SFontDesc font) { return font < 256 ? 5 : ObjectOf(font)->themeColorIndex; }
void SetAlignment(SFontDesc font, u16 v) { ObjectOnly(font)->alignment = v; }
u16 GetAlignment(SFontDesc font) {
    if (font < 256) return font == 3 ? 4 : 1;
    return ObjectOf(font)->alignment;
}
void SetExtra(SFontDesc font, u32 v) { ObjectOnly(font)->extra = v; }
u32 GetExtra(SFontDesc font) { return font < 256 ? 0 : ObjectOf(font)->extra; }

// The pointer is borrowed and stays good while the font is held. An id is resolved anew at each
// call, so it follows a change of the default font.
const u8* GetFontData(SFontDesc font, u32* strike) {
    if (font < 256) return UBuiltinFont::FindById(u32(font), strike, nullptr);
    SFontObject* o = ObjectOf(font);
    if (strike) *strike = o->strike;
    return o->data;
}

u32 GetFamilyName(SFontDesc font, u8* buffer, u32 capacity, u16* size) {
    u8 name[255];
    u32 length = FontName(font, name);
    if (size) {
        if (font < 256) {
            u8 asked = 0;
            UBuiltinFont::FindById(u32(font), nullptr, &asked);
            *size = asked;
        } else {
            *size = ObjectOf(font)->size;
        }
    }
    // A null buffer is allowed for callers that want just the size.
    if (!buffer) return 0;
    // A longer name is cut to the capacity, and no closing zero is added.
    u32 n = length < capacity ? length : capacity;
    std::memcpy(buffer, name, n);
    return n;
}

u32 MeasureText(SFontDesc font, const u8* text, u32 length) {
    u32 strike = 0;
    const u8* data = GetFontData(font, &strike);
    return UBuiltinFont::MeasureText(data, strike, text, length);
}

u32 FitText(SFontDesc font, const u8* text, u32 length, i32 maxWidth, u32* width) {
    u32 strike = 0;
    const u8* data = GetFontData(font, &strike);
    return UBuiltinFont::FitText(data, strike, text, length, maxWidth, width);
}

// Returns the bytes that go on this line, including the break character. A line feed among the
// fitting bytes wins, then the end of the text, then the last space or slash, and last a cut at
// the width.
u32 BreakLine(SFontDesc font, const u8* text, u32 length, i32 width) {
    if (length == 0) return 0;
    u32 n = FitText(font, text, length, width, nullptr);
    // Not even one character fits: the line still takes one whole character, never half of one.
    if (n == 0) return CharLength(text, length);
    for (u32 i = 0; i < n; ++i)
        if (text[i] == 10) return i + 1;
    // This test follows the search for a line feed, since text that fits as a whole may still hold
    // one.
    if (n >= length) return length;
    // If 4 bytes of "ab cd" fit, the search goes back from 'c' to the space and returns 3, so the
    // next line starts with "cd".
    for (u32 i = n; i > 0; --i)
        if (text[i - 1] == ' ' || text[i - 1] == '/') return i;
    return n;
}

u32 GetOffsetAtX(SFontDesc font, const u8* text, u32 length, i32 x) {
    u32 w = 0;
    u32 n = FitText(font, text, length, x, &w);
    if (n >= length) return n;
    u32 l = CharLength(text + n, length - n);
    u32 cw = MeasureText(font, text + n, l);
    // Past the middle of a character the offset behind it is taken. With w 20 and cw 7 the half is
    // 3, so x 23 gives n and x 24 gives n + l. The signed 64-bit compare keeps a negative x below
    // w.
    return i64(x) > i64(w) + cw / 2 ? n + l : n;
}

u32 GetLineHeight(SFontDesc font) {
    u32 strike = 0;
    const u8* data = GetFontData(font, &strike);
    return UBuiltinFont::GetLineHeight(data, strike);
}

// Unlike GetLineHeight, leaves out the extra spacing between lines.
u32 GetTextHeight(SFontDesc font) {
    u32 strike = 0;
    const u8* data = GetFontData(font, &strike);
    return UBuiltinFont::GetStrikeSize(data, strike);
}

u32 Flatten(SFontDesc font, u8* buffer, u32 capacity) {
    if (font < 256) {
        if (!buffer || capacity < 4) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
        buffer[0] = 'F';
        buffer[1] = 'D';
        // The id sits where an object record has the number 256, and that is how Unflatten tells
        // the two forms apart.
        UWire::PutU16(buffer + 2, u16(font));
        return 4;
    }
    SFontObject* o = ObjectOf(font);
    u8 name[255];
    // A font with a built-in id is found again by that id, so its name is left out.
    u32 nameLength = o->builtinId ? 0 : FontName(font, name);
    // Rounds up to a multiple of four, so 49 bytes become 52. Unflatten computes the record length
    // by the same rule.
    u32 recordSize = (kFlatFontHeader + nameLength + 3) & ~3u;
    if (!buffer || capacity < recordSize) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
    UWire::Writer out(buffer, recordSize, kTag);
    out.U8('F');
    out.U8('D');
    out.U16(256);
    out.U16(o->size);
    out.U16(o->alignment);
    out.U32(o->flags);
    // Copied as memory bytes rather than written as a number, and read back the same way.
    out.Bytes(&o->color, 4);   // memory bytes A, R, G, B
    out.Bytes(&o->color2, 4);
    out.U16(o->themeColorIndex);
    out.U8(u8(o->styleA));
    out.U8(u8(o->styleB));
    out.U32(o->extra);
    // Unflatten skips the same 13 bytes; the two must change together.
    out.Zeros(13);
    out.U8(u8(o->builtinId));
    out.U8(u8(nameLength));
    // The length of the style name: none is written, and Unflatten then passes no style to New.
    out.U8(0);
    out.Bytes(name, nameLength);
    out.Zeros(recordSize - out.Length());
    return recordSize;
}

SFontDesc Unflatten(const u8* record, u32 size, u32* recordSize) {
    if (!record || size < 4) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::Reader in(record, size, kTag);
    if (in.U8() != 'F' || in.U8() != 'D') UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    u16 version = in.U16();
    // A value below 256 is the whole font, so the handle is returned without an object being made.
    if (version < 256) {
        if (recordSize) *recordSize = 4;
        return version;
    }
    if (version != 256) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    if (size < kFlatFontHeader) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    SFontSpec spec{};
    spec.size = in.U16();
    spec.alignment = in.U16();
    spec.flags = in.U32();
    in.Copy(&spec.color, 4);
    in.Copy(&spec.color2, 4);
    spec.themeColorIndex = in.U16();
    spec.styleA = in.U8();
    spec.styleB = in.U8();
    spec.extra = in.U32();
    in.Skip(13);
    spec.builtinId = in.U8();
    u32 familyLength = in.U8();
    u32 styleLength = in.U8();
    u32 total = (kFlatFontHeader + familyLength + styleLength + 3) & ~3u;
    // Must come before the copies below, because both lengths are taken from the record.
    if (size < total) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // These can live on the stack, since New reads them during the call and a loaded file keeps
    // its own copy of the name.
    SPString family, style;
    family.len = u8(familyLength);
    in.Copy(family.text, familyLength);
    style.len = u8(styleLength);
    in.Copy(style.text, styleLength);
    spec.family = &family;
    spec.style = styleLength ? &style : nullptr;
    SFontDesc font = New(&spec);
    // The padded length, so a caller can step to whatever follows the record.
    if (recordSize) *recordSize = total;
    return font;
}

SFontChoiceList* ListFamilies(SFontDesc font, u32, u32* byteCount) {
    u8 name[255];
    u32 nameLength = 0;
    // Without a font no row is preselected, and selected stays -1.
    bool hasName = font != 0;
    if (hasName) nameLength = FontName(font, name);

    SNameBlock files;
    const bool listed = ListFontsFolder(&files);
    u32 builtinBytes = 0;
    for (const SBuiltinFamily& f : kChooserFamilies) builtinBytes += UBuiltinFont::GetFamilyName(f.data())->len;
    // The 4 is the length of kChooserFamilies and must change with it. The extra row is the empty
    // one between the built-in families and the files.
    u32 rows = 4 + (listed ? 1 + files.count : 0);
    // An exact size, not a bound: a row costs its record, one length byte and its text. The 64-bit
    // sum is tested before it is narrowed.
    u64 blockSize = sizeof(SFontChoiceList) + u64(rows) * (sizeof(SFontChoice) + 1) + builtinBytes + (listed ? files.textBytes : 0);
    if (blockSize > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    auto* list = static_cast<SFontChoiceList*>(UMemory::AllocClear(u32(blockSize)));
    list->count = rows;
    list->selected = -1;
    SFontChoice* row = FontChoiceRows(list);
    u8* strings = reinterpret_cast<u8*>(row + rows);
    // Fills the next row and puts its string behind the previous one, moving both positions on.
    auto add = [&](u32 value, const u8* text, u32 length) {
        auto* s = reinterpret_cast<SPString*>(strings);
        s->len = u8(length);
        if (length) std::memcpy(s->text, text, length);
        *row++ = {value, 0, s};
        strings += 1 + length;
    };
    for (const SBuiltinFamily& f : kChooserFamilies) {
        const SPString* family = UBuiltinFont::GetFamilyName(f.data());
        // Taken before add moves row on, so the index is that of the row about to be written. The
        // first match wins, so a built-in family goes before a file of the same name.
        if (hasName && list->selected < 0 && SameName(family, name, nameLength)) list->selected = i32(row - FontChoiceRows(list));
        add(f.value, family->text, family->len);
    }
    if (listed) {
        add(0, nullptr, 0);
        // Steps over the length byte and the text to the next name.
        for (u32 at = 0; at < files.used; at += 1u + files.bytes[at]) {
            if (hasName && list->selected < 0 && SameName(reinterpret_cast<const SPString*>(files.bytes + at), name, nameLength))
                list->selected = i32(row - FontChoiceRows(list));
            // Files have no id; a chooser tells them by their text.
            add(0, files.bytes + at + 1, files.bytes[at]);
        }
    }
    u32 used = u32(strings - reinterpret_cast<u8*>(list));
    // The strings must fill the block exactly; a difference means that the size sum and the rows
    // added no longer agree.
    if (used != blockSize) {
        UMemory::Free(&list);
        UError::ThrowAt(ErrCode::Unknown, kTag, __LINE__);
    }
    if (byteCount) *byteCount = used;
    return list;
}

// Font 0 is refused here, while ListFamilies accepts it as nothing chosen.
SFontChoiceList* ListSizes(SFontDesc font, u32, u32* byteCount) {
    if (!font) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const u8* data = GetFontData(font, nullptr);
    return UBuiltinFont::ListSizes(data, nullptr, GetSize(font), byteCount);
}

void FillFamilyMenu(SMenu* menu, SFontDesc font) {
    if (!menu) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SMenuOps* ops = UMenuOps::Get();
    if (!ops) return;  // no menu module: nothing to fill
    for (const SBuiltinFamily& f : kChooserFamilies) {
        const SPString* name = UBuiltinFont::GetFamilyName(f.data());
        ops->InsertItemText(menu, u32(-1), 0, name->text, name->len, 0, f.value, 0);
    }
    {
        SNameBlock files;
        if (ListFontsFolder(&files)) {
            // Added even when the folder is empty, as with the blank row of ListFamilies.
            ops->AppendSeparator(menu);
            for (u32 at = 0; at < files.used; at += 1u + files.bytes[at])
                ops->InsertItemText(menu, u32(-1), 0, files.bytes + at + 1, files.bytes[at], 0, 0, 0);
        }
    }
    // Font 0 fills the menu but selects nothing.
    if (!font) return;
    u8 name[255];
    u32 length = FontName(font, name);
    // Files carry no id, so the current font is found by its text.
    u32 index = ops->FindItemByText(menu, name, length);
    if (index != u32(-1)) ops->SetSelection(menu, index);
}

void FillSizeMenu(SMenu* menu, SFontDesc font) {
    if (!menu || !font) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const u8* data = GetFontData(font, nullptr);
    UBuiltinFont::FillSizeMenu(menu, data, nullptr, GetSize(font));
}

void SetDefaultFont(SFontDesc font) {
    const u8* data;
    u8 size = 0;
    if (font < 256) {
        data = UBuiltinFont::FindById(u32(font), nullptr, &size);
    } else {
        SFontObject* o = ObjectOf(font);
        data = o->data;
        size = u8(o->size);
    }
    // Compared before the globals are overwritten, so that windows are redrawn just when the
    // default really changes.
    bool changed = data != gDefaultFontData || size != gDefaultFontSize;
    // The default keeps its own reference, so a font file it uses stays loaded while it is the default.
    SFontDesc old = gDefaultHolder;
    // The new reference is taken before the old one is released, so setting the same font again
    // does not let its count reach zero.
    gDefaultHolder = Retain(font);
    gDefaultFontData = data;
    gDefaultFontSize = size;
    Release(&old);
    if (changed) UWindow::InvalidateAllWindows();
}

}  // namespace UFontDesc
