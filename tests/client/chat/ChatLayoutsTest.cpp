// The chat invitation's layout against what its window binds.
#include <gtest/gtest.h>

#include "core/UResource.h"
#include "support/LayoutBindingCheck.h"

namespace {

using ZqwLayoutCheck::SBoundClass;

// Pairs each field code of the chat invitation with the class its window binds, and checks the
// table against the layout resource.
constexpr SBoundClass kInvitation[] = {
    {FourCC("user"), FourCC("HOLD")}, {FourCC("chnm"), FourCC("LABL")}, {FourCC("svrn"), FourCC("LABL")},
    {FourCC("usrc"), FourCC("LABL")}, {FourCC("usri"), FourCC("LABL")}, {FourCC("time"), FourCC("LABL")},
    {FourCC("mesg"), FourCC("TXTS")},
};

TEST(ChatLayouts, TheInvitationBindsWhatItsWindowExpects) {
    u32 size = 0;
    const void* data = UResource::Get(FourCC("VWIN"), FourCC("civn"), &size);
    // Without the resource there is nothing to check, so the test stops here.
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(data, size, kInvitation, sizeof kInvitation / sizeof kInvitation[0]));
}

}  // namespace
