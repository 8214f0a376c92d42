#pragma once
// The records of account administration as the client reads and writes them: the account class
// record (503 read, 504 written), the account record (510 read, 507 and 511 written), the account
// list (513) with its visible-row index, the checks made before an account is saved, and random
// passwords. Numbers are big-endian; readers raise 0x40074 for a record shorter than its header and
// 0x1000a for texts or entries past the end, before anything changes.
#include "client/core/AccountClasses.h"
#include "core/Types.h"
#include "core/UEncrypt.h"
#include "core/UMemory.h"
#include "core/UTime.h"
#include "core/UVarArray.h"


// Transactions of accounts, classes and the own password.
namespace AccountTransaction {
constexpr u32 GetClass = 502;
constexpr u32 ClassInfo = 503;
constexpr u32 SetClass = 504;
constexpr u32 GetClassList = kTypeGetAccountClassList;
constexpr u32 ClassList = kTypeAccountClassList;
constexpr u32 Create = 507;
constexpr u32 Delete = 508;
constexpr u32 Get = 509;
constexpr u32 Info = 510;
constexpr u32 Set = 511;
constexpr u32 GetList = 512;
constexpr u32 List = 513;
constexpr u32 Deleted = 515;
constexpr u32 ChangeOwnPassword = 550;
constexpr u32 OwnPasswordChanged = 551;
}  // namespace AccountTransaction

// ---- account class record ----

constexpr u32 kClassRecordHeader = 56;
constexpr u32 kClassRecordNameMax = 127;
constexpr u32 kCommentsMax = 255;
constexpr u32 kClassRecordMax = kClassRecordHeader + kClassRecordNameMax + kCommentsMax;

struct SAccountClassRecord {
    SPrivilegeMap privileges;
    STime modified;        // read only
    u8 flood;              // the value of a "flod" menu item
    u16 speedLimit;        // outgoing KB/s; 0 = no limit
    u8 classIndex;
    SColor color;
    SPString name;
    SPString comments;
    SPString modifiedBy;   // read only
};

void ParseAccountClassInfo(const u8* data, u32 length, SAccountClassRecord* out);
// 56 + name (at most 127 bytes) + comments; unused and read-only fields are zero.
u32 BuildAccountClassRecord(const SAccountClassRecord& record, u8* out, u32 capacity);

// ---- account record ----

constexpr u32 kAccountRecordHeader = 128;
constexpr u32 kAccountLoginMax = 63;
constexpr u32 kAccountNameMax = 63;
constexpr u32 kAccountRecordMax = kAccountRecordHeader + kAccountLoginMax + kAccountNameMax + kCommentsMax + kAccountLoginMax;
constexpr u8 kNoClass = 255;

struct SAccountRecord {
    SPrivilegeMap own;
    SPrivilegeMap override;
    SPassphraseKey digest;   // written: all zero keeps the current password
    u8 hasPassword;          // read: byte 32 non-zero
    STime created, modified, lastLogin;   // read only; a last login of 0 is never
    u8 classIndex;           // kNoClass when none is chosen
    SColor color;
    SPString login;
    SPString name;
    SPString comments;
    SPString fourth;         // read: last modified by; written: the login as opened (empty = new)
};

void ParseAccountInfo(const u8* data, u32 length, SAccountRecord* out);
// 128 + login, name (63 bytes each), comments (255), login as opened (63); 507 when the last is
// empty, else 511 (AccountRecordType).
u32 BuildAccountRecord(const SAccountRecord& record, u8* out, u32 capacity);
u32 AccountRecordType(const SAccountRecord& record);

// A login as sent: carriage returns, line feeds and tabs removed, lower-cased, trimmed, at most 63
// bytes cut on a character. Returns the length written to out (63 bytes of room).
u32 CleanAccountLogin(const u8* text, u32 length, u8* out);

// What SaveAccount checks, in order; the first that fails gives its message.
struct SAccountSaveCheck {
    bool boxesEqual;         // the two password boxes hold the same
    bool emptyPassword;      // "Empty Password" is checked
    bool firstBoxEmpty;
    bool isNew;              // "Delete" is disabled
    const u8* login;         // as typed
    u32 loginLength;
    u32 commentsLength;
};
const char* CheckAccountSave(const SAccountSaveCheck& check);   // null: the account may be saved

// A random password of 18 to 22 characters from 90, or from the 62 letters and digits. out has room
// for kRandomPasswordMax bytes; the random bytes are wiped after use.
constexpr u32 kRandomPasswordMax = 22;
u32 MakeRandomPassword(u8* out, bool lettersAndDigits);

// ---- account list ----

constexpr u32 kAccountEntryHeader = 40;
constexpr u32 kMaxAccounts = 65535;
constexpr u32 kAccountAdded = 1;     // privileges added to the class's
constexpr u32 kAccountRemoved = 2;   // privileges removed
constexpr u32 kAccountDeleted = 4;   // set by the client

// One entry as drawn and compared. A too-short entry reads as empty texts (and dates 0 below the
// header); `whole` tells that the header and both texts fit.
struct SAccountEntry {
    STime modified;
    STime lastLogin;
    u32 flags;
    u8 classIndex;
    SColor color;
    const u8* login;
    u32 loginLength;
    const u8* name;
    u32 nameLength;
    bool whole;
};
void ReadAccountEntry(const u8* item, u32 size, SAccountEntry* out);

// Replaces the entries with those of a 513 reply (count, entries). The array is emptied first, and
// stays empty when the reply raises.
void LoadAccountEntries(SVarArray* entries, const u8* data, u32 length);
// Sets the deleted flag of the first entry with exactly this login; its index, or -1 for none.
i32 MarkAccountEntryDeleted(SVarArray* entries, const u8* login, u32 length);

// Account list columns, and the comparator that orders by each (a column's id in the list): texts
// ascending, dates newest first, equal keys in the server's order. The class column's compares the
// names of the classes the row index is built with.
enum EAccountColumn : u32 { kAccountLogin, kAccountClassColumn, kAccountName, kAccountLastLogin, kAccountModified };
constexpr u32 kAccountColumnCount = 5;
extern const VarCompareProc kAccountOrders[kAccountColumnCount];

// The "+", "-" or "±" beside an entry's class name, "" for none.
const char* AccountPrivilegeMark(u32 flags);

// The visible rows: entry indices in the order's (null: by login), only those whose login, name or
// class name holds the find text (ignoring case) when one is given. Null and 0 for none.
UMemory::Owned<u32> BuildAccountRows(const SVarArray* entries, const SAccountClass* classes, u32 classCount,
                                     VarCompareProc order, const u8* find, u32 findLength, u32* countOut);
