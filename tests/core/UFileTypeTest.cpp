/*
 * Checks the file type table and the look-ups around it, which lead between type names, type
 * numbers, categories, file name extensions and the four-character type and creator codes of Mac
 * files. Two index tables, by name and by number, refer to rows of the main table, and their order
 * and uniqueness are pinned first. Input without a row gets a fallback such as number 0, category
 * 17 or the code DATA, while unknown extensions and code pairs can be written into the name
 * itself, as "exttype/" or "mactype/". The rest covers editing extensions in counted strings and
 * sorting listing blocks by name.
 */
#include "core/UFileType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/UError.h"
#include "core/HexHelp.h"

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }
u32 L(const char* s) { return u32(strlen(s)); }

// The default kind, 1, goes by the extension. capacity must not exceed the 64 bytes of buf, and a
// returned length of 0 gives an empty string.
std::string TypeOfFile(const char* name, u32 kind = 1, u32 capacity = 64) {
    u8 buf[64] = {};
    u32 n = UFileType::GetTypeNameOfFile(B(name), L(name), kind, buf, capacity);
    return std::string(reinterpret_cast<char*>(buf), n);
}

// The length is a single byte, so s must not exceed 255 bytes. No terminator is copied.
SPString P(const char* s) {
    SPString p{};
    p.len = u8(strlen(s));
    std::memcpy(p.text, s, p.len);
    return p;
}

// Upper case is not allowed, in line with the look-up, which compares names exactly and finds
// "alias" but not "Alias".
bool IsTypeNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'; }

TEST(FileType, TableInvariants) {
    const SFileTypeInfo* t = UFileType::GetTable();
    u32 previous = 0;
    for (u32 i = 0; i < kFileTypeCount; ++i) {
        SCOPED_TRACE(t[i].typeName);
        // Strictly rising from 0, so this also rules out number 0 and duplicate numbers.
        EXPECT_GT(t[i].typeNumber, previous) << "rows are in type-number order";
        EXPECT_LE(t[i].typeNumber, 101);
        previous = t[i].typeNumber;
        for (const char* c = t[i].typeName; *c; ++c) EXPECT_TRUE(IsTypeNameChar(*c));
        // Four characters are what the packed extension code below has room for.
        EXPECT_LE(strlen(t[i].defaultExtension), 4u);
        EXPECT_EQ(t[i].reserved, 0u);
        // The extension code is lower case, left-aligned and padded with blanks.
        bool padding = false;
        // Goes from the high byte down, because the first character sits there. For "gz  " the two
        // blanks set padding, and a character after a blank would fail.
        for (int b = 3; b >= 0; --b) {
            u8 c = u8(t[i].extensionCode >> (8 * b));
            if (c == ' ') {
                padding = true;
            } else {
                EXPECT_FALSE(padding) << "blank inside the code";
                EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << int(c);
            }
        }
        // Four blanks would pass the loop above, so the first character is checked by itself.
        EXPECT_NE(u8(t[i].extensionCode >> 24), ' ');
        // Every name is found again by the look-up and has its own row.
        EXPECT_EQ(UFileType::FindTypeInfo(B(t[i].typeName), L(t[i].typeName)), &t[i]);
        for (u32 j = 0; j < i; ++j) EXPECT_STRNE(t[i].typeName, t[j].typeName);
    }
    EXPECT_EQ(t[0].typeNumber, 1);
    EXPECT_EQ(t[kFileTypeCount - 1].typeNumber, 101);
}

TEST(FileType, IndexTables) {
    const SFileTypeInfo* t = UFileType::GetTable();
    const u8* sorted = UFileType::GetSortedByName();
    // kFileTypeCount entries, each in range and none repeated, can only be a permutation of the
    // rows.
    bool seen[kFileTypeCount] = {};
    for (u32 i = 0; i < kFileTypeCount; ++i) {
        ASSERT_LT(sorted[i], kFileTypeCount);
        EXPECT_FALSE(seen[sorted[i]]);
        seen[sorted[i]] = true;
        if (i) {
            EXPECT_LT(strcmp(t[sorted[i - 1]].typeName, t[sorted[i]].typeName), 0);
        }
    }
    EXPECT_STREQ(t[sorted[0]].typeName, "alias");

    const u8* byNumber = UFileType::GetNumberToRow();
    u32 used = 0;
    for (u32 n = 0; n < kFileTypeNumberLimit; ++n) {
        // These numbers have no row. Their entry is 255, which therefore must not be a valid row
        // index.
        bool gap = n == 0 || (n >= 11 && n <= 14) || n == 19 || (n >= 24 && n <= 29) || n == 39 ||
                   (n >= 46 && n <= 49) || (n >= 55 && n <= 59) || (n >= 67 && n <= 69) ||
                   (n >= 72 && n <= 74) || (n >= 80 && n <= 99);
        SCOPED_TRACE(n);
        if (gap) {
            EXPECT_EQ(byNumber[n], 255);
        } else {
            ASSERT_LT(byNumber[n], kFileTypeCount);
            EXPECT_EQ(t[byNumber[n]].typeNumber, n);
            ++used;
        }
    }
    // Each hit stands for a different number, so equal counts mean that each row can be reached.
    // The gaps leave 54 of the numbers 1 to 101.
    EXPECT_EQ(used, kFileTypeCount);
}

TEST(FileType, RowsWithUnusualCodes) {
    struct Case { const char* name; u32 type, creator; u16 number, category; };
    // The creators given in hex hold at least one byte above 0x7F, for which plain ASCII has no
    // character.
    const Case cases[] = {
        {"data/truncated", FourCC("PrTl"), 0x5A5157C8, 2, 24},
        {"text/plain", FourCC("TEXT"), 0xA09058A0, 16, 18},
        {"image/icon", FourCC("%IKN"), 0x51414191, 38, 19},
        {"font/standard", FourCC("%FNT"), 0xC49654E8, 70, 22},
        {"system/appearance", FourCC("DATA"), 0x56404D91, 100, 17},
        {"folder/dropbox", FourCC("DATA"), FourCC("DATA"), 4, 44},
        {"executable/settings", FourCC("pref"), FourCC("DATA"), 23, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u32 type = 0, creator = 0;
        EXPECT_TRUE(UFileType::GetMacTypeAndCreator(B(c.name), L(c.name), &type, &creator));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(creator, c.creator);
        EXPECT_EQ(UFileType::GetTypeNumber(B(c.name), L(c.name)), c.number);
        EXPECT_EQ(UFileType::GetCategory(B(c.name), L(c.name)), c.category);
    }
}

TEST(FileType, NameLookupEdges) {
    // Length and case both count: the first nine bytes of "text/plain" find nothing, although a
    // name starts that way. "aaa" tries a place before the first name in sorted order, "alias".
    EXPECT_NE(UFileType::FindTypeInfo(B("alias"), 5), nullptr);
    EXPECT_EQ(UFileType::FindTypeInfo(B("Alias"), 5), nullptr);
    EXPECT_EQ(UFileType::FindTypeInfo(B("aaa"), 3), nullptr);
    EXPECT_EQ(UFileType::FindTypeInfo(B("text/plai"), 9), nullptr);
    EXPECT_EQ(UFileType::FindTypeInfo(B("zzz"), 3), nullptr);
    EXPECT_EQ(UFileType::GetTypeNumber(B("nope"), 4), 0);
    // Known names such as "executable/settings" have category 17 too, so 17 alone does not show
    // that a name is unknown. The number 0 does, since no row has it.
    EXPECT_EQ(UFileType::GetCategory(B("nope"), 4), 17);
    u32 type = 0, creator = 0;
    // The result is false, but both outputs are still set, here to DATA.
    EXPECT_FALSE(UFileType::GetMacTypeAndCreator(B("nope"), 4, &type, &creator));
    EXPECT_EQ(type, FourCC("DATA"));
    EXPECT_EQ(creator, FourCC("DATA"));
}

TEST(FileType, NumberToName) {
    // 0, 11 and 99 lie in gaps of the number table, and 250 lies past its last number, 101. The
    // category is set all the same, but the buffer keeps its 0xAA.
    for (u32 n : {0u, 11u, 99u, 250u}) {
        u8 buf[8] = {0xAA};
        u16 category = 0;
        EXPECT_EQ(UFileType::GetTypeName(n, buf, sizeof buf, &category), 0u);
        EXPECT_EQ(category, 17);
        EXPECT_EQ(buf[0], 0xAA);
    }
    u8 buf[64];
    u16 category = 0;
    u32 n = UFileType::GetTypeName(35, buf, sizeof buf, &category);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "image/png");
    EXPECT_EQ(category, 19);
    // Five bytes leave "image" of "image/png". The category pointer may be null.
    EXPECT_EQ(UFileType::GetTypeName(35, buf, 5, nullptr), 5u);   // cut to the buffer
}

TEST(FileType, FileNames) {
    struct Case { const char* name; u32 kind; const char* type; };
    // The text after the last dot decides, whatever its case, so "backup.tar.gz" goes by gz. An
    // unknown extension of one to four characters is written as exactly three: "q" is padded with
    // blanks and "abcd" loses its last letter, while one of seven gives "data". Kind 2 is a folder
    // even with an extension. 36 is 4 + 32 and 68 is 4 + 64, and both give alias types, yet 4
    // alone still goes by the extension.
    const Case cases[] = {
        {"photo.JPG", 1, "image/jpeg"},     {"photo.jpg", 1, "image/jpeg"},
        {"backup.tar.gz", 1, "archive/gzip"}, {"page.html", 1, "text/html"},
        {"README", 1, "data"},              {"notes.xyz", 1, "exttype/xyz"},
        {"a.q", 1, "exttype/q  "},          {"link.url", 1, "exttype/url"},
        {"main.c", 1, "text/source"},       {"x.SITX", 1, "archive/stuffit"},
        {"long.abcdefg", 1, "data"},        {"four.abcd", 1, "exttype/abc"},
        {"z.dll", 1, "executable/library"}, {"song.mp3", 1, "audio/mpeg"},
        {"anything.png", 2, "folder"},      {"x", 36, "alias/unattached"},
        {"x", 68, "alias/folder"},          {"x.txt", 4, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeOfFile(c.name, c.kind), c.type);
    }
    u8 buf[10] = {0x55};
    // "exttype/xyz" needs 11 bytes. A buffer of 10 is refused and left untouched, where
    // GetTypeName would cut the name to fit.
    EXPECT_EQ(UFileType::GetTypeNameOfFile(B("notes.xyz"), 9, 1, buf, 10), 0u);
    EXPECT_EQ(buf[0], 0x55);
}

TEST(FileType, MacCodesOfFiles) {
    struct Case { const char* name; bool known; u32 type, creator; };
    // A file can have a type name and still no known codes: dll gives "executable/library" in the
    // FileNames test, but here the result is false and both outputs are DATA.
    const Case cases[] = {
        {"a.mp3", true, FourCC("MPEG"), FourCC("SCPL")},  // the extension table, not the type row
        {"a.exe", true, FourCC("DEXE"), FourCC("CWIE")},
        {"a.url", true, FourCC("LINK"), FourCC("MSIE")},
        {"a.sitx", true, FourCC("SITX"), FourCC("SIT!")},
        {"a.prt", true, FourCC("PrTl"), 0x5A5157C8},
        {"a.dll", false, FourCC("DATA"), FourCC("DATA")},
        {"README", false, FourCC("DATA"), FourCC("DATA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u32 type = 0, creator = 0;
        EXPECT_EQ(UFileType::GetMacTypeOfFile(B(c.name), L(c.name), &type, &creator), c.known);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(creator, c.creator);
    }
}

TEST(FileType, MacCodesToNames) {
    struct Case { u32 type, creator; const char* name; };
    // The type code alone can be ambiguous: TEXT becomes html, source or plain text depending on
    // the creator, and MPEG becomes audio or video. A creator that singles nothing out leaves the
    // general name, as TEXT with "abcd" gives "text/plain".
    const Case cases[] = {
        {FourCC("TEXT"), FourCC("MSIE"), "text/html"},    {FourCC("TEXT"), FourCC("iCAB"), "text/html"},
        {FourCC("TEXT"), FourCC("CWIE"), "text/source"},  {FourCC("TEXT"), FourCC("abcd"), "text/plain"},
        {FourCC("MPEG"), FourCC("hook"), "audio/mpeg"},   {FourCC("MPEG"), FourCC("TVOD"), "video/mpeg"},
        {FourCC("DATA"), 0x56404D91, "system/appearance"}, {FourCC("DATA"), FourCC("xxxx"), "data"},
        {0, FourCC("xxxx"), "data"},                       {FourCC("SWFL"), 0, "video/quicktime"},
        {FourCC("ttro"), 0, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 buf[64];
        u32 n = UFileType::GetTypeNameOfMacType(c.type, c.creator, buf, sizeof buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), c.name);
    }
    u8 buf[32];
    // A pair without a name is spelled out in 8 hex digits for each code; 'Q' is 0x51. With the 8
    // bytes of "mactype/" that makes 24, so the capacity of 23 below is one too few and yields
    // nothing.
    u32 n = UFileType::GetTypeNameOfMacType(0x12AB34CD, FourCC("QQQQ"), buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "mactype/12AB34CD51515151");
    EXPECT_EQ(UFileType::GetTypeNameOfMacType(0x12AB34CD, 0, buf, 23), 0u);
    // The written form reads back.
    u32 type = 0, creator = 0;
    EXPECT_TRUE(UFileType::GetMacTypeAndCreator(buf, n, &type, &creator));
    EXPECT_EQ(type, 0x12AB34CDu);
    EXPECT_EQ(creator, FourCC("QQQQ"));
    // Raw bytes after "mactype/" are read as they stand; 15 characters are a plain look-up.
    EXPECT_TRUE(UFileType::GetMacTypeAndCreator(B("mactype/ABCDWXYZ"), 16, &type, &creator));
    // The raw form is 16 bytes long, the prefix and four bytes for each code, against 24 for the
    // hex form above.
    EXPECT_EQ(type, FourCC("ABCD"));
    EXPECT_EQ(creator, FourCC("WXYZ"));
    EXPECT_FALSE(UFileType::GetMacTypeAndCreator(B("mactype/ABCDWXY"), 15, &type, &creator));
}

TEST(FileType, TypeExtensions) {
    u8 buf[8];
    // The result counts the real characters, but four bytes are written, filled up with blanks:
    // gzip returns 2 and leaves "gz  ". A capacity of 3 is thus refused even for the three letters
    // of "htm".
    EXPECT_EQ(UFileType::GetTypeExtension(B("text/html"), 9, buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "htm");
    EXPECT_EQ(UFileType::GetTypeExtension(B("archive/gzip"), 12, buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "gz  ");
    // An "exttype/" name carries its extension in itself, so this works without a row in the
    // table.
    EXPECT_EQ(UFileType::CopyTypeExtension(B("exttype/abc"), 11, buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
    EXPECT_EQ(UFileType::GetTypeExtension(B("text/html"), 9, buf, 3), 0u);
    EXPECT_EQ(UFileType::GetTypeExtension(B("nope"), 4, buf, sizeof buf), 0u);
}

TEST(FileType, ExtensionHelpers) {
    // Nine characters after the dot are too many to count as an extension. Seven are accepted,
    // even when the dot is the first character of the name.
    EXPECT_EQ(UFileType::GetExtensionLength(B("archive.extension"), 17), 0u);
    EXPECT_EQ(UFileType::GetExtensionLength(B(".profile"), 8), 7u);
    EXPECT_EQ(UFileType::GetExtensionLength(B("a.tar.gz"), 8), 2u);
    EXPECT_EQ(UFileType::GetExtensionLength(B("noext"), 5), 0u);
    SPString jpg = P("JpG");
    // The match ignores case but needs the whole extension, so "jpeg" does not match "JpG". A null
    // extension matches even a name that has none.
    EXPECT_TRUE(UFileType::HasExtension(B("photo.jpg"), 9, &jpg));
    EXPECT_FALSE(UFileType::HasExtension(B("photo.jpeg"), 10, &jpg));
    EXPECT_TRUE(UFileType::HasExtension(B("photo"), 5, nullptr));
    u8 buf[8];
    EXPECT_EQ(UFileType::CopyExtension(B("Photo.JPEG"), 10, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "jpeg");
    // The code is folded to lower case and padded with blanks to four bytes. Five characters do
    // not fit, and the result is 0.
    EXPECT_EQ(UFileType::GetExtensionCode(B("a.GZ"), 4), FourCC("gz  "));
    EXPECT_EQ(UFileType::GetExtensionCode(B("a.abcde"), 7), 0u);
    // Case is folded by character, so a UTF-8 lead byte is never changed on its own.
    EXPECT_EQ(UFileType::CopyExtension(B("x.\xC3\x80" "B"), 5, buf, sizeof buf), 3u);
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // escape before it. The bytes C3 80 are a capital A with a grave accent in UTF-8, and C3 A0
    // are the small one.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "\xC3\xA0" "b");
    SPString accented = P("\xC3\xA0" "B");
    EXPECT_TRUE(UFileType::HasExtension(B("x.\xC3\x80" "b"), 5, &accented));
}

TEST(FileType, ReplaceAndAppend) {
    struct Case { const char* name; const char* ext; const char* result; };
    // The new extension is written in lower case, an empty one takes the dot away as well, and a
    // name that already ends in a dot does not get a second.
    const Case replace[] = {
        {"photo.JPG", "PNG", "photo.png"}, {"photo.JPG", "", "photo"}, {"photo", "png", "photo.png"},
        {"photo.", "png", "photo.png"},
    };
    for (const Case& c : replace) {
        SCOPED_TRACE(c.name);
        SPString name = P(c.name), ext = P(c.ext);
        UFileType::ReplaceExtension(&name, &ext);
        EXPECT_EQ(S(name), c.result);
    }
    SPString name = P("photo.JPG"), suffix = P(" copy");
    // The suffix goes in front of the extension, which comes back in lower case.
    UFileType::AppendToBaseName(&name, &suffix);
    EXPECT_EQ(S(name), "photo copy.jpg");
    name = P("notes");
    UFileType::AppendToBaseName(&name, &suffix);
    EXPECT_EQ(S(name), "notes copy");
    // A full name keeps its extension; the base is cut.
    name = P((std::string(247, 'x') + ".txt").c_str());
    // 247 + 4 + 5 bytes make 256, one more than the length byte can hold, so one 'x' is dropped
    // and ".txt" starts at 251.
    UFileType::AppendToBaseName(&name, &suffix);
    EXPECT_EQ(name.len, 255);
    EXPECT_EQ(S(name).substr(251), ".txt");
    SPString longExt = P("png");
    name = P(std::string(255, 'y').c_str());
    // The 255 bytes hold no extension to replace, so the last four give way to ".png".
    UFileType::ReplaceExtension(&name, &longExt);
    EXPECT_EQ(name.len, 255);
    EXPECT_EQ(S(name).substr(251), ".png");
    try {
        UFileType::ReplaceExtension(nullptr, &longExt);
        FAIL();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, 0x10002u);
    }
}

}  // namespace

namespace {

SPString Name(const char* text) {
    SPString s = {};
    s.len = u8(std::strlen(text));
    std::memcpy(s.text, text, s.len);
    return s;
}

// A listing block sorts by name in the text order (case ignored); records travel whole.
TEST(FileTypeItems, FolderItemsSortByNameAndKeepTheirRecords) {
    SPString names[5] = {Name("delta"), Name("Alpha"), Name("charlie"), Name("bravo"), Name("alpha2")};
    // Mirrors the layout that SortFolderItems reads: the count in the second u32 and the records
    // right behind it. The function accepts a pointer to this local type, so the compiler would
    // not notice a layout that differs.
    struct Block {
        u32 word;
        u32 count;
        SFileInfo records[5];
    } block = {};
    block.count = 5;
    for (u32 i = 0; i < 5; ++i) {
        // The record only points at its name, so names has to outlive the block.
        block.records[i].name = &names[i];
        // The size carries the starting index, which shows after sorting that a record moved
        // together with its name: "Alpha" began at index 1 and still has 101.
        block.records[i].size = 100 + i;
    }
    UFileType::SortFolderItems(&block);
    std::string order;
    for (const SFileInfo& r : block.records)
        order += std::string(reinterpret_cast<const char*>(r.name->text), r.name->len) + ":" + std::to_string(r.size) + " ";
    EXPECT_EQ(order, "Alpha:101 alpha2:104 bravo:103 charlie:102 delta:100 ");
    EXPECT_THROW(UFileType::SortFolderItems(nullptr), SError);
    // Takes two records, not two names. The block is sorted by now, so these are "Alpha" and
    // "alpha2", and the shorter name comes first.
    EXPECT_LT(UFileType::CompareItemNames(&block.records[0], &block.records[1]), 0);
}

// Without the file layer's name reader an item's name is empty.
TEST(FileTypeItems, WithoutTheFileLayerAnItemHasNoName) {
    UFileType::SetItemNameReader(nullptr);
    // Starts out non-empty, so a length of 0 afterwards shows that the old name was cleared.
    SPString out = Name("stale");
    UFileType::GetItemName(nullptr, &out);
    EXPECT_EQ(out.len, 0);
    // With no reader set, a null item is accepted, but there must be a string to write the name
    // to.
    EXPECT_THROW(UFileType::GetItemName(nullptr, nullptr), SError);
}

}  // namespace
