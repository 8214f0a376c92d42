#pragma once
// File type identification: the table of known type names with their numbers, categories,
// extensions and Mac codes, the look-ups between them, and small file-name extension helpers.
#include "core/Types.h"

struct SFileRef;

// Item information of the file layer (platform/UFileSys.h). In memory only: the name, type and comment pointers are the caller's
// buffers (or point into a listing block).
struct SFileInfo {
    u64 size;
    u64 modified;         // STime
    u64 statusChanged;    // STime
    u8 reserved1[8];
    u32 kind;
    u8 reserved2[12];
    u32 itemCount;        // folders: entries without "." and ".."; 0xFFFF in listings
    SPString* name;       // 256-byte buffer or null
    SPString* typeName;   // buffer or null; at most 63 bytes (48 in listings)
    SPString* comment;    // buffer or null; always empty here
};


// One row of the type table (constant data).
struct SFileTypeInfo {
    const char* typeName;          // NUL-terminated for readability; lengths come from TypeNameLength
    const char* defaultExtension;  // without the dot; empty when the type has none
    u16 typeNumber;                // 1 to 101
    u16 category;                  // theme picture shown for the type in file lists
    u32 macType;
    u32 macCreator;
    u32 extensionCode;             // lower case, padded with blanks
    u32 reserved;
};

constexpr u32 kFileTypeCount = 54;
constexpr u32 kFileTypeNumberLimit = 102;      // numbers 102 and above count as 0
constexpr u16 kUnknownTypeCategory = 17;

namespace UFileType {
// The constant tables, for readers that want to walk them.
const SFileTypeInfo* GetTable();               // kFileTypeCount rows in type-number order
const u8* GetSortedByName();                   // kFileTypeCount row numbers by type name
const u8* GetNumberToRow();                    // kFileTypeNumberLimit entries, 255 for none
u32 TypeNameLength(const SFileTypeInfo* info);

const SFileTypeInfo* FindTypeInfo(const u8* name, u32 length);            // null when unknown
u16 GetTypeNumber(const u8* name, u32 length);                            // 0 when unknown
u16 GetCategory(const u8* name, u32 length);                              // 17 when unknown
u32 GetTypeName(u32 typeNumber, u8* buffer, u32 capacity, u16* category);
bool GetMacTypeAndCreator(const u8* name, u32 length, u32* type, u32* creator);
u32 GetTypeNameOfMacType(u32 type, u32 creator, u8* buffer, u32 capacity);
u32 GetTypeExtension(const u8* name, u32 length, u8* buffer, u32 capacity);
u32 CopyTypeExtension(const u8* name, u32 length, u8* buffer, u32 capacity);
u32 GetTypeNameOfFile(const u8* fileName, u32 length, u32 kind, u8* buffer, u32 capacity);
bool GetMacTypeOfFile(const u8* fileName, u32 length, u32* type, u32* creator);

// File-name extensions.
u32 GetExtensionLength(const u8* fileName, u32 length);   // the text after the last "." of the last 9 bytes
bool HasExtension(const u8* fileName, u32 length, const SPString* extension);
u32 CopyExtension(const u8* fileName, u32 length, u8* buffer, u32 capacity);
u32 GetExtensionCode(const u8* fileName, u32 length);     // 1 to 4 characters as a code, else 0
void ReplaceExtension(SPString* fileName, const SPString* extension);
void AppendToBaseName(SPString* fileName, const SPString* suffix);

// Items of the file system. The item name is read through the file layer, which the platform's
// start-up installs (UCoreHooks); without it the name is empty.
using ItemNameProc = u32 (*)(SFileRef* ref, u8* buffer, u32 capacity);
void SetItemNameReader(ItemNameProc proc);
void GetItemName(SFileRef* ref, SPString* out);
void SortFolderItems(void* list);     // a listing block (u32 word, u32 count, SFileInfo records) by name
int CompareItemNames(const SFileInfo* a, const SFileInfo* b);

// Comparators of the sorts.
int CompareByTypeName(const SFileTypeInfo* a, const SFileTypeInfo* b);
int CompareByTypeNumber(const SFileTypeInfo* a, const SFileTypeInfo* b);
int CompareByExtension(const SFileTypeInfo* a, const SFileTypeInfo* b);
}  // namespace UFileType
