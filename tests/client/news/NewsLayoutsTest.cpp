// The news windows' layouts against what their owners bind, in the compiled resources the
// program carries.
#include <gtest/gtest.h>

#include "core/UResource.h"
#include "support/LayoutBindingCheck.h"

namespace {

using ZqwLayoutCheck::SBoundClass;

// The rows are handed to the check as a bare pointer, so each table's length is repeated by hand
// in kCases, here as 5. A row added without raising that number would not be passed on.
constexpr SBoundClass kNewsWindow[] = {
    {FourCC("grpl"), FourCC("HOLD")}, {FourCC("msgs"), FourCC("HOLD")}, {FourCC("hspr"), FourCC("HOLD")},
    {FourCC("sort"), FourCC("BPMN")}, {FourCC("post"), FourCC("BUTN")},
};
constexpr SBoundClass kNewsgroupWindow[] = {
    {FourCC("svrn"), FourCC("LABL")}, {FourCC("naam"), FourCC("TXTS")}, {FourCC("desk"), FourCC("TXTS")},
    {FourCC("arks"), FourCC("TXTS")}, {FourCC("akss"), FourCC("HOLD")}, {FourCC("dele"), FourCC("BUTN")},
};
constexpr SBoundClass kPostWindow[] = {
    {FourCC("grup"), FourCC("LABL")}, {FourCC("svrn"), FourCC("LABL")}, {FourCC("subj"), FourCC("TXTS")},
    {FourCC("body"), FourCC("TXTS")},
};

TEST(NewsLayouts, BindWhatTheirOwnersExpect) {
    struct Case {
        u32 layout;
        const SBoundClass* bound;
        u32 count;
    };
    const Case kCases[] = {
        {FourCC("news"), kNewsWindow, 5}, {FourCC("nwsg"), kNewsgroupWindow, 6}, {FourCC("nwpm"), kPostWindow, 4}};
    for (const Case& c : kCases) {
        // The trace prints the layout's code as a plain number, which is what tells one failing
        // layout from another.
        SCOPED_TRACE(c.layout);
        u32 size = 0;
        const void* data = UResource::Get(FourCC("VWIN"), c.layout, &size);
        // A missing layout ends the whole test here, with later layouts unvisited, while a failed
        // binding check lets the loop go on.
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(data, size, c.bound, c.count));
    }
}

}  // namespace
