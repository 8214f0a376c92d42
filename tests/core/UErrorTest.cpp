/*
 * Checks how UError turns an SError record into text, how its throwers fill the record, and how
 * the two global hooks take part. FormatId writes the short ID form, and FormatMessage puts a
 * sentence before it and the detail, if there is one, after it; the upper 16 bits of a code are
 * its class and the lower 16 its number. The formatters return a length, from which the helpers
 * build their strings without relying on a terminator. A hook stays set until it is replaced, so a
 * test that installs one resets it before it ends.
 */
#include "core/UError.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

// capacity must not exceed the 255 bytes of out, since FormatId is told this number and not the
// size of the array.
std::string Id(const SError& e, u32 capacity = 255) {
    u8 out[255];
    u32 n = UError::FormatId(&e, out, capacity);
    return std::string(reinterpret_cast<char*>(out), n);
}

std::string Message(const SError& e, u32 capacity = 255) {
    u8 out[400];
    u32 n = UError::FormatMessage(&e, 0, out, capacity);
    return std::string(reinterpret_cast<char*>(out), n);
}

// Sets neither flags nor detail, which keep whatever a new SError starts with.
SError Make(u32 code, const char* text, u32 tag, i32 osError, u32 line) {
    SError e;
    e.code = code;
    e.text = text;
    e.tag = tag;
    e.osError = osError;
    e.line = line;
    return e;
}

struct IdCase {
    SError error;
    const char* id;
};

TEST(Error, IdTextChoosesAmongTheSixForms) {
    // 0x30066 is class 3 and number 0x66 = 102. A nonzero osError appears in brackets, a text
    // gives "@ x #5", a tag is joined to the line number as in "F5", and with neither text nor tag
    // no place is shown.
    const IdCase cases[] = {
        {Make(0x30066, "x", 0, 2, 5), "ID 3/102 [2] @ x #5"},
        {Make(0x30066, "x", 0, 0, 5), "ID 3/102 @ x #5"},
        {Make(0x30066, nullptr, ModuleTag("F"), 2, 5), "ID 3/102 [2] @ F5"},
        {Make(0x20065, nullptr, ModuleTag("MSC"), 0, 41), "ID 2/101 @ MSC41"},
        {Make(0x4006b, nullptr, ModuleTag("N"), 111, 7), "ID 4/107 [111] @ N7"},
        {Make(0x10002, nullptr, 0, 0, 0), "ID 1/2"},
        {Make(0x10002, nullptr, 0, -3, 0), "ID 1/2 [-3]"},
        {Make(0x10002, "", ModuleTag("DT"), 0, 9), "ID 1/2 @ DT9"},  // empty text falls back to the tag
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Id(c.error), c.id);
    }
}

TEST(Error, FullMessageJoinsTextIdAndDetail) {
    EXPECT_EQ(Message(Make(0x10002, nullptr, 0, 0, 0)),
              "An unknown error has occurred (invalid value). (ID 1/2)");
    // 7/9 has no sentence of its own and gets the general one.
    EXPECT_EQ(Message(Make(0x70009, nullptr, 0, 0, 0)), "An unknown error has occurred. (ID 7/9)");
    EXPECT_EQ(Message(Make(0x20065, nullptr, ModuleTag("MSC"), 0, 12)),
              "Not enough memory.  Try closing some windows. (ID 2/101 @ MSC12)");
    EXPECT_EQ(Message(Make(0x40072, nullptr, 0, 0, 0)),
              "The protocol version of the remote host is too OLD. (ID 4/114)");

    SError flood = Make(0x40077, nullptr, ModuleTag("N"), 0, 3);
    UError::SetDetail(&flood, reinterpret_cast<const u8*>("10.1.2.3"), 8);
    EXPECT_EQ(Message(flood), "Banned for flooding. (ID 4/119 @ N3) (10.1.2.3)");
}

TEST(Error, EveryTableCodeHasItsText) {
    // The first and last rows, and every class's first row.
    const std::pair<u32, const char*> rows[] = {
        {0x10001, "An unknown error has occurred."}, {0x1001e, "Invalid name."},
        {0x20064, "An unknown memory related error has occurred."},
        {0x30064, "An unknown file system error has occurred."},
        {0x3007a, "Specified volume does not exist."},
        {0x40064, "An unknown network error has occurred."},
        {0x50066, "Failed to open sound input."},
    };
    for (auto& [code, text] : rows) {
        const u8* found = nullptr;
        u32 n = UError::LookUpBuiltinText(code, &found);
        ASSERT_GT(n, 0u) << std::hex << code;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(found), n), text);
    }
    // Codes between rows have no text.
    for (u32 code : {0u, 0x10000u, 0x1001fu, 0x20063u, 0x3007bu, 0x40078u, 0x50067u, 0x640001u}) {
        // The codes tried include direct neighbours of the rows, such as 0x1001f just after
        // 0x1001e and 0x20063 just before 0x20064, where a look-up that is off by one would show.
        const u8* found = nullptr;
        EXPECT_EQ(UError::LookUpBuiltinText(code, &found), 0u) << std::hex << code;
    }
}

TEST(Error, CapacityCutsTheMessageAnywhere) {
    SError e = Make(0x10002, nullptr, 0, 0, 0);
    std::string full = Message(e);
    // Covers both ends: 0 gives an empty string, and the full size cuts nothing.
    for (u32 cap = 0; cap <= full.size(); ++cap) EXPECT_EQ(Message(e, cap), full.substr(0, cap));
    // Cut inside the ID: no closing parenthesis.
    std::string cut = Message(e, u32(full.size() - 1));
    EXPECT_EQ(cut.back(), '2');
    EXPECT_EQ(Id(e, 4), "ID 1");
}

// Writes 9 bytes without a terminator and returns their count. A return of 0 means that the hook
// has no text for this code, or too little room for it.
u8 TestHook(void*, u32 code, u8* buffer, u32 capacity) {
    if (code != 0x640004 || capacity < 9) return 0;
    std::memcpy(buffer, "Flooding.", 9);
    return 9;
}

TEST(Error, MessageHookIsAskedFirstAndFallsBackOnZero) {
    UError::SetMessageHook(&TestHook, nullptr);
    EXPECT_EQ(Message(Make(0x640004, nullptr, 0, 0, 0)), "Flooding. (ID 100/4)");
    EXPECT_EQ(Message(Make(0x1000c, nullptr, 0, 0, 0)), "Specified item does not exist. (ID 1/12)");
    UError::SetMessageHook(nullptr, nullptr);
    EXPECT_EQ(Message(Make(0x640004, nullptr, 0, 0, 0)), "An unknown error has occurred. (ID 100/4)");
}

struct ReportLog {
    int calls = 0;
    u32 code = 0;
};

TEST(Error, ReportGivesTheHookACopyAndSwallowsWhatItThrows) {
    static ReportLog log;
    UError::SetReportHook(
        +[](void* ctx, SError* copy) {
            auto* l = static_cast<ReportLog*>(ctx);
            ++l->calls;
            l->code = copy->code;
            copy->code = 0;  // a copy: the caller's record is untouched
            throw 42;
        },
        &log);
    SError e = Make(0x1000a, nullptr, 0, 0, 0);
    // The hook throws an int and not an SError, so Report has to stop exceptions of foreign types
    // as well.
    EXPECT_NO_THROW(UError::Report(&e));
    // A null record does not reach the hook, so calls stays at 1.
    UError::Report(nullptr);
    UError::SetReportHook(nullptr, nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.code, 0x1000au);
    EXPECT_EQ(e.code, 0x1000au);
}

TEST(Error, ThrowersSetOnlyTheirFields) {
    try {
        UError::ThrowWithFlags(0x10003, nullptr, 0, kErrorSilent);
    } catch (const SError& e) {
        EXPECT_EQ(e.code, 0x10003u);
        EXPECT_EQ(e.flags, kErrorSilent);
        EXPECT_EQ(e.tag, 0u);
        EXPECT_EQ(e.detail[0], 0);
    }
    try {
        UError::ThrowWithTextAt(0x10004, "place", ModuleTag("MSC"), 77);
    } catch (const SError& e) {
        // The letters are packed towards the low end: 'M', 'S' and 'C' are 0x4D, 0x53 and 0x43,
        // and the unused high byte is zero.
        EXPECT_EQ(e.tag, 0x004D5343u);
        EXPECT_STREQ(e.text, "place");
        EXPECT_EQ(e.line, 77u);
    }
    SError original = Make(0x4006a, nullptr, ModuleTag("N"), 104, 1);
    try {
        UError::ThrowRecord(&original);
    } catch (const SError& e) {
        EXPECT_EQ(e.code, original.code);
        EXPECT_EQ(e.osError, 104);
    }
}

TEST(Error, DetailIsCutAt63Bytes) {
    SError e;
    std::string long_(100, 'd');
    UError::SetDetail(&e, reinterpret_cast<const u8*>(long_.data()), u32(long_.size()));
    // detail[0] is the length byte: of the 100 bytes given, 63 are kept.
    EXPECT_EQ(e.detail[0], 63);
}

// A cut ID text is the start of the whole one: nothing after the cut shows, so no line number
// stands where the tag belongs.
TEST(Error, CutIdTextIsAPrefix) {
    const SError errors[] = {
        Make(0x30066, nullptr, ModuleTag("MSC"), 0, 7),
        Make(0x30066, nullptr, ModuleTag("F"), 2, 1234),
        Make(0x40069, nullptr, ModuleTag("UP"), 98, 42),
        Make(0x30066, "place", 0, 2, 5),
        Make(0x20065, nullptr, 0, 0, 0),
    };
    for (const SError& e : errors) {
        const std::string full = Id(e);
        // For "ID 3/102 @ MSC7" a capacity of 13 gives "ID 3/102 @ MS", and 14 gives the whole tag
        // without its line.
        for (u32 cap = 0; cap <= full.size(); ++cap) EXPECT_EQ(Id(e, cap), full.substr(0, cap)) << full;
    }
}

}  // namespace
