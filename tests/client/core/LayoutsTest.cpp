// The client's own window layouts against what their owners bind: every bound id names a view of
// the class the owner's field expects, in the compiled resources the program carries.
#include <gtest/gtest.h>

#include "core/UResource.h"
#include "support/LayoutBindingCheck.h"

namespace {

using ZqwLayoutCheck::SBoundClass;

// Checked against two layouts, "maan" and "mnsm", so an entry added here must exist with the same
// class in both.
constexpr SBoundClass kMainWindow[] = {
    {FourCC("kmds"), FourCC("IPMN")}, {FourCC("knkt"), FourCC("IPMN")}, {FourCC("kknt"), FourCC("LABL")},
    {FourCC("tknt"), FourCC("LABL")}, {FourCC("sikn"), FourCC("HOLD")}, {FourCC("msgs"), FourCC("HOLD")},
    // Not bound, but the small bar has the same views as the column.
    {FourCC("adrb"), FourCC("IBTN")}, {FourCC("ftrn"), FourCC("IBTN")}, {FourCC("news"), FourCC("IBTN")},
    {FourCC("usrl"), FourCC("IBTN")}, {FourCC("exit"), FourCC("IBTN")},
};
constexpr SBoundClass kErrorWindow[] = {
    {FourCC("intr"), FourCC("LABL")}, {FourCC("mesg"), FourCC("LABL")}, {FourCC("oper"), FourCC("LABL")},
    {FourCC("svrn"), FourCC("LABL")}, {FourCC("time"), FourCC("LABL")}, {FourCC("okay"), FourCC("BUTN")},
    {FourCC("prev"), FourCC("BUTN")}, {FourCC("next"), FourCC("BUTN")}, {FourCC("nxto"), FourCC("BUTN")},
};
constexpr SBoundClass kIdentityWindow[] = {{FourCC("name"), FourCC("TXTS")}};
constexpr SBoundClass kConnectWindow[] = {
    {FourCC("kntr"), FourCC("KNTR")}, {FourCC("type"), FourCC("BPMN")}, {FourCC("naam"), FourCC("TXTS")},
    {FourCC("addr"), FourCC("TXTS")}, {FourCC("lgin"), FourCC("TXTS")}, {FourCC("pasw"), FourCC("PASW")},
};
constexpr SBoundClass kConnectingWindow[] = {
    {FourCC("name"), FourCC("LABL")}, {FourCC("addr"), FourCC("LABL")}, {FourCC("stat"), FourCC("LABL")},
};
// The codes are compared as four raw characters, so case and punctuation count; "box!" and "BOX!"
// are an id and a class, not the same code.
constexpr SBoundClass kUsersWindow[] = {
    {FourCC("svrm"), FourCC("BPMN")}, {FourCC("kwnt"), FourCC("LABL")}, {FourCC("list"), FourCC("HOLD")},
    {FourCC("box!"), FourCC("BOX!")},
};
constexpr SBoundClass kAddressBookWindow[] = {{FourCC("list"), FourCC("HOLD")}};
constexpr SBoundClass kAddressBookEditWindow[] = {
    {FourCC("type"), FourCC("BPMN")}, {FourCC("naam"), FourCC("TXTS")}, {FourCC("adrs"), FourCC("TXTS")},
    {FourCC("lgin"), FourCC("TXTS")}, {FourCC("pasw"), FourCC("PASW")}, {FourCC("desc"), FourCC("TXTS")},
    {FourCC("kmnt"), FourCC("TXTS")}, {FourCC("kolr"), FourCC("BPMN")}, {FourCC("shim"), FourCC("TIKB")},
    {FourCC("snws"), FourCC("TIKB")}, {FourCC("scht"), FourCC("TIKB")}, {FourCC("sfil"), FourCC("TIKB")},
    {FourCC("susr"), FourCC("TIKB")}, {FourCC("skmn"), FourCC("TIKB")}, {FourCC("kasu"), FourCC("TIKB")},
    {FourCC("ency"), FourCC("TIKB")},
};

// Fetches each layout's resource by its four-character id and hands the raw bytes, with the table
// of expected ids and classes, to the binding check.
TEST(Layouts, TheClientsWindowsBindWhatTheirOwnersExpect) {
    struct Case {
        const char* layout;
        const SBoundClass* bound;
        u32 count;
    };
    // The counts are written by hand and must equal the table lengths. A count too small leaves
    // the last entries unchecked, one too large runs past the array: a fifth entry in kUsersWindow
    // needs its 4 changed to 5.
    const Case kCases[] = {
        {"maan", kMainWindow, 11}, {"mnsm", kMainWindow, 11}, {"erro", kErrorWindow, 9}, {"name", kIdentityWindow, 1},
        {"knkt", kConnectWindow, 6}, {"kntg", kConnectingWindow, 3},
        {"usrl", kUsersWindow, 4}, {"adbk", kAddressBookWindow, 1}, {"adbe", kAddressBookEditWindow, 16},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.layout);
        u32 size = 0;
        // Packs the characters with the first in the highest byte, so "maan" becomes 0x6D61616E.
        // Each layout name must have four characters, and the u8 casts keep a character above 0x7F
        // from spreading its sign bit over the others.
        const u32 id = u32(u8(c.layout[0])) << 24 | u32(u8(c.layout[1])) << 16 | u32(u8(c.layout[2])) << 8 | u8(c.layout[3]);
        const void* data = UResource::Get(FourCC("VWIN"), id, &size);
        // A layout that is not found ends the whole test, since there are no bytes to check; a
        // failed binding below is only recorded, and the remaining layouts still run.
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(data, size, c.bound, c.count));
    }
}

}  // namespace
