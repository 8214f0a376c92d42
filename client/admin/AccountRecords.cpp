/*
 * Converts account and class records between wire bytes and structs, checks what is typed before a
 * save, and orders the account list for display. The parsers fill a local record and copy it out
 * last, so a reply that raises leaves the caller's record untouched. The builders write the same
 * layout, with zeros for what the server alone supplies. List entries stay as raw bytes: the
 * filter and comparators read them in place at fixed offsets, and BuildAccountRows returns indices
 * instead of moving entries.
 */
#include "client/admin/AccountRecords.h"

#include <cstring>

#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/URandom.h"
#include "core/UString.h"
#include "core/UText.h"
#include "core/UVarArray.h"
#include "core/UWire.h"
#include "graphics/UColor.h"

namespace {
constexpr u32 kTag = ModuleTag("ACR");
// 36 and 37 are where an entry keeps its login and name lengths. ReadAccountEntry, Whole and
// TextOf use the same offsets, so they must change together.
constexpr SRecordListShape kAccountShape = {kAccountEntryHeader, {36, 37}, 2, kMaxAccounts};

SColor ReadColor(UWire::Reader& in) {
    // Separate declarations fix the order of the reads; as arguments of one call they could be
    // evaluated in any order and swap the colours.
    const u8 r = in.U8(), g = in.U8(), b = in.U8();
    return UColor::Make(r, g, b);
}
void WriteColor(UWire::Writer& out, SColor color) {
    out.U8(UColor::Red(color));
    out.U8(UColor::Green(color));
    out.U8(UColor::Blue(color));
}

// Callers pass a length read from a single byte, so the narrowing loses nothing.
void ReadText(UWire::Reader& in, u32 length, SPString* out) {
    out->len = u8(length);
    in.Copy(out->text, length);
}

}  // namespace

// ---- account class record ----

void ParseAccountClassInfo(const u8* data, u32 length, SAccountClassRecord* out) {
    if (!data || length < kClassRecordHeader) UError::ThrowAt(kBadReply, kTag, __LINE__);
    UWire::Reader in(data, length, kTag);
    SAccountClassRecord r{};
    // With the 16-byte map, the date is at 16, flood at 37, the speed limit at 38, the class index
    // at 48, the colour at 49 and the three lengths at 52. The texts start at 56, the header's
    // size, so a changed skip shifts everything after it.
    in.Copy(r.privileges.bytes, sizeof r.privileges.bytes);
    r.modified = in.U64();
    in.Skip(13);
    r.flood = in.U8();
    r.speedLimit = in.U16();
    in.Skip(8);
    r.classIndex = in.U8();
    r.color = ReadColor(in);
    // The lengths stand together ahead of the texts, so all three are read before the first text
    // is copied.
    const u32 nameLength = in.U8(), commentsLength = in.U8(), byLength = in.U8();
    in.Skip(1);
    ReadText(in, nameLength, &r.name);
    ReadText(in, commentsLength, &r.comments);
    ReadText(in, byLength, &r.modifiedBy);
    *out = r;
}

u32 BuildAccountClassRecord(const SAccountClassRecord& record, u8* out, u32 capacity) {
    UWire::Writer w(out, capacity, kTag);
    // The cut lengths go into both the header and the text copies, so the two agree. The longest
    // record is 56 + 127 + 255 = 438 bytes.
    const u8 nameLength = CutTextLength(record.name, kClassRecordNameMax);
    const u8 commentsLength = CutTextLength(record.comments, kCommentsMax);
    w.Bytes(record.privileges.bytes, sizeof record.privileges.bytes);
    w.Zeros(8 + 13);
    w.U8(record.flood);
    w.U16(record.speedLimit);
    w.Zeros(8);
    w.U8(record.classIndex);
    WriteColor(w, record.color);
    w.U8(nameLength);
    w.U8(commentsLength);
    // One zero is the length of the modifier's name, which is not sent; the other is the byte the
    // parser skips.
    w.Zeros(2);
    w.Bytes(record.name.text, nameLength);
    w.Bytes(record.comments.text, commentsLength);
    return u32(w.Length());
}

// ---- account record ----

void ParseAccountInfo(const u8* data, u32 length, SAccountRecord* out) {
    if (!data || length < kAccountRecordHeader) UError::ThrowAt(kBadReply, kTag, __LINE__);
    UWire::Reader in(data, length, kTag);
    SAccountRecord r{};
    in.Copy(r.own.bytes, sizeof r.own.bytes);
    in.Copy(r.override.bytes, sizeof r.override.bytes);
    // These 32 bytes differ by direction: a reply has a flag in the first, while
    // BuildAccountRecord puts the password digest there.
    r.hasPassword = in.U8() != 0;
    in.Skip(31);
    r.created = in.U64();
    r.modified = in.U64();
    r.lastLogin = in.U64();
    in.Skip(30);
    r.classIndex = in.U8();
    r.color = ReadColor(in);
    const u32 loginLength = in.U8(), nameLength = in.U8(), commentsLength = in.U8(), fourthLength = in.U8();
    in.Skip(2);
    ReadText(in, loginLength, &r.login);
    ReadText(in, nameLength, &r.name);
    ReadText(in, commentsLength, &r.comments);
    ReadText(in, fourthLength, &r.fourth);
    *out = r;
}

u32 BuildAccountRecord(const SAccountRecord& record, u8* out, u32 capacity) {
    UWire::Writer w(out, capacity, kTag);
    // The order login, name, comments, fourth must match the text copies below, since the lengths
    // alone tell where each text starts.
    const u8 lengths[4] = {CutTextLength(record.login, kAccountLoginMax), CutTextLength(record.name, kAccountNameMax),
                           CutTextLength(record.comments, kCommentsMax), CutTextLength(record.fourth, kAccountLoginMax)};
    w.Bytes(record.own.bytes, sizeof record.own.bytes);
    w.Bytes(record.override.bytes, sizeof record.override.bytes);
    w.Bytes(record.digest.words, sizeof record.digest.words);
    // Three dates and 30 unused bytes: 54 in all, from offset 64 to the class index at 118.
    w.Zeros(8 * 3 + 30);
    w.U8(record.classIndex);
    WriteColor(w, record.color);
    w.Bytes(lengths, sizeof lengths);
    w.Zeros(2);
    w.Bytes(record.login.text, lengths[0]);
    w.Bytes(record.name.text, lengths[1]);
    w.Bytes(record.comments.text, lengths[2]);
    w.Bytes(record.fourth.text, lengths[3]);
    return u32(w.Length());
}

u32 AccountRecordType(const SAccountRecord& record) {
    return record.fourth.len == 0 ? AccountTransaction::Create : AccountTransaction::Set;
}

// " Ann\r\n" becomes " Ann", then " ann", then "ann". Input beyond 255 bytes is dropped before
// cleaning.
u32 CleanAccountLogin(const u8* text, u32 length, u8* out) {
    static constexpr SPString kControls = UString::Literal("\r\n\t");
    u8 kept[255], lower[255];
    if (length > sizeof kept) length = sizeof kept;
    u32 n = UText::RemoveChars(&kControls, text, length, kept, sizeof kept);
    n = UText::ToLower(kept, n, lower, sizeof lower);
    const u8* start = lower;
    if (n) UText::Trim(&start, &n);
    // Cut after trimming, so outer spaces take none of the 63 bytes. A two-byte character in bytes
    // 63 and 64 is dropped whole, leaving 62.
    if (n > kAccountLoginMax) n = UText::CutToCharBoundary(start, kAccountLoginMax);
    std::memcpy(out, start, n);
    return n;
}

const char* CheckAccountSave(const SAccountSaveCheck& check) {
    if (!check.boxesEqual) return "Passwords do not match.  Type the same password in both boxes.";
    // An existing account passes with an empty box; a new one needs a password or the explicit
    // choice of none.
    if (!check.emptyPassword && check.firstBoxEmpty && check.isNew) return "You must enter a password.";
    u8 login[kAccountLoginMax];
    // Judged in its cleaned form, so a login of nothing but spaces or tabs counts as empty.
    if (CleanAccountLogin(check.login, check.loginLength, login) == 0) return "You must enter a login.";
    if (check.commentsLength > kCommentsMax) return "Comments too big. Maximum is 255 characters.";
    return nullptr;
}

u32 MakeRandomPassword(u8* out, bool lettersAndDigits) {
    // Letters and digits must stay in front, since the shorter alphabet is simply the first 62
    // characters.
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~!?@#$%^&*-=+()[]{}<>\\|/;:,.";
    static_assert(sizeof kAlphabet - 1 == 90);
    const u32 size = lettersAndDigits ? 62 : 90;
    u8 random[32];
    URandom::GetBytes(random, sizeof random);
    // The last byte sets the length and the characters use at most bytes 0 to 21, so no byte
    // serves twice. A byte of 200 gives a length of 18 here; as a character it gives 'o' from 62
    // or 'u' from 90. No terminator is written.
    const u32 length = 18 + random[31] % 5;
    for (u32 i = 0; i < length; ++i) out[i] = u8(kAlphabet[random[i] % size]);
    UMemory::Wipe(random, sizeof random);
    return length;
}

// ---- account list ----

void ReadAccountEntry(const u8* item, u32 size, SAccountEntry* out) {
    *out = SAccountEntry{};
    if (!item || size < kAccountEntryHeader) return;
    out->modified = UWire::GetU64(item);
    out->lastLogin = UWire::GetU64(item + 8);
    out->flags = UWire::GetU32(item + 24);
    out->classIndex = item[32];
    out->color = UColor::Make(item[33], item[34], item[35]);
    const u32 loginLength = item[36], nameLength = item[37];
    // Lengths of 5 and 10 need 55 bytes; in an entry of 54 the texts stay empty and whole stays
    // false, though the dates, flags and colour are already set.
    if (kAccountEntryHeader + loginLength + nameLength > size) return;
    // The texts point into the item itself, so they last no longer than its bytes do.
    out->login = item + kAccountEntryHeader;
    out->loginLength = loginLength;
    out->name = out->login + loginLength;
    out->nameLength = nameLength;
    out->whole = true;
}

void LoadAccountEntries(SVarArray* entries, const u8* data, u32 length) {
    LoadRecordList(entries, data, length, kAccountShape);
}

i32 MarkAccountEntryDeleted(SVarArray* entries, const u8* login, u32 length) {
    // 24 is the offset of the flags that ReadAccountEntry reads, so the mark shows when the entry
    // is next read.
    return MarkListEntry(entries, kAccountShape, 24, kAccountDeleted, login, length);
}

const char* AccountPrivilegeMark(u32 flags) {
    static constexpr const char* kMarks[4] = {"", "+", "-", "\xC2\xB1"};
    // The mask keeps the index within 0 to 3 and drops the deleted flag: flags of 5 still give
    // "+".
    return kMarks[flags & (kAccountAdded | kAccountRemoved)];
}

namespace {
// What the row index is built with; the comparators' context.
struct SAccountOrder {
    const SAccountClass* classes;
    u32 classCount;
    const u8* find;
    u32 findLength;
};

const SPString& ClassNameOf(const SAccountOrder& order, u32 index) {
    // Static, so the returned reference stays valid. An entry whose class is not found is ordered
    // and searched as if its class name were empty.
    static constexpr SPString kNone = {};
    const SAccountClass* c = GetAccountClass(order.classes, order.classCount, index);
    return c ? c->name : kNone;
}

bool Holds(const SAccountOrder& order, const u8* text, u32 length) {
    return UText::Find(order.find, order.findLength, text, length, true) != nullptr;
}

bool KeepAccount(void* context, const u8* item, u32 size) {
    const SAccountOrder& order = *static_cast<const SAccountOrder*>(context);
    SAccountEntry e;
    ReadAccountEntry(item, size, &e);
    // A damaged entry is hidden during a search, but remains listed when there is no find text and
    // so no filter.
    if (!e.whole) return false;
    const SPString& className = ClassNameOf(order, e.classIndex);
    return Holds(order, e.login, e.loginLength) || Holds(order, e.name, e.nameLength) ||
           Holds(order, className.text, className.len);
}

// The comparators read only the field they order by: they run n log n times on lists of 65535.
bool Whole(const u8* item, u32 size) {
    // The size test must come first: it is what allows bytes 36 and 37 to be read.
    return size >= kAccountEntryHeader && kAccountEntryHeader + item[36] + item[37] <= size;
}
u32 TextOf(const u8* item, u32 size, bool name, const u8** text) {
    *text = nullptr;
    // A damaged entry compares as an empty text instead of being read past its end.
    if (!Whole(item, size)) return 0;
    *text = item + kAccountEntryHeader + (name ? item[36] : 0);
    return name ? item[37] : item[36];
}
STime DateOf(const u8* item, u32 size, u32 offset) {
    // An entry too short for its dates gets 0, which NewestFirst places after real dates, as with
    // an account that never logged in.
    return size >= kAccountEntryHeader ? UWire::GetU64(item + offset) : 0;
}

// Equal keys keep the order the server listed them in, so a re-sort never shuffles rows.
int Settle(int result, const u8* a, const u8* b) { return result ? result : a < b ? -1 : a > b ? 1 : 0; }
// Compares rather than subtracts, since a difference of 64-bit times may not fit the int returned.
int NewestFirst(STime a, STime b) { return a > b ? -1 : a < b ? 1 : 0; }

int CompareText(const u8* a, u32 aSize, const u8* b, u32 bSize, bool name) {
    const u8 *x, *y;
    const u32 xLength = TextOf(a, aSize, name, &x), yLength = TextOf(b, bSize, name, &y);
    return Settle(UText::Compare(x, xLength, y, yLength, 0), a, b);
}
int CompareLogins(void*, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    return CompareText(a, aSize, b, bSize, false);
}
int CompareNames(void*, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    return CompareText(a, aSize, b, bSize, true);
}
int CompareClasses(void* context, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    const SAccountOrder& order = *static_cast<const SAccountOrder*>(context);
    // An entry shorter than its header has no class byte to read, so it is looked up as kNoClass.
    const SPString& x = ClassNameOf(order, aSize >= kAccountEntryHeader ? a[32] : kNoClass);
    const SPString& y = ClassNameOf(order, bSize >= kAccountEntryHeader ? b[32] : kNoClass);
    return Settle(UText::Compare(x.text, x.len, y.text, y.len, 0), a, b);
}
int CompareLastLogins(void*, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    return Settle(NewestFirst(DateOf(a, aSize, 8), DateOf(b, bSize, 8)), a, b);
}
int CompareModified(void*, const u8* a, u32 aSize, const u8* b, u32 bSize) {
    return Settle(NewestFirst(DateOf(a, aSize, 0), DateOf(b, bSize, 0)), a, b);
}
}  // namespace

// Indexed by EAccountColumn, so the order must follow that enum: the class comes second, before
// the name.
const VarCompareProc kAccountOrders[kAccountColumnCount] = {&CompareLogins, &CompareClasses, &CompareNames,
                                                            &CompareLastLogins, &CompareModified};

UMemory::Owned<u32> BuildAccountRows(const SVarArray* entries, const SAccountClass* classes, u32 classCount,
                                     VarCompareProc order, const u8* find, u32 findLength, u32* countOut) {
    *countOut = 0;
    if (!entries) return nullptr;
    SAccountOrder context = {classes, classCount, find, findLength};
    // An empty find text turns filtering off altogether, so damaged entries are kept too.
    const VarFilterProc filter = find && findLength ? KeepAccount : nullptr;
    // The owner returned takes over the index array. The classes and find text are borrowed
    // through the context for the sort and are not kept in the result.
    return UMemory::Owned<u32>(
        UVarArray::FilterSortIndices(entries, filter, order ? order : &CompareLogins, &context, countOut));
}
