// The news window inside the application: the divider and the outline's columns are what the
// settings file remembers, and a save takes them back.
// The toolkit's headers come before the X11 ones the fixture brings.
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/news/NewsWindow.h"
#include "ui/models/UColumnHeader.h"
#include "ui/view/classes/UColumnHierListView.h"
#include "ui/view/classes/USplitterView.h"
#include "client/core/AppFixture.h"

using namespace ZqwClientTest;

namespace {

class NewsWindowX11 : public AppFixture {};

i32 OutlineHeight(const SNewsWindow* w) { return w->outline->bounds.bottom - w->outline->bounds.top; }

TEST_F(NewsWindowX11, TheDividerAndColumnsAreKeptInTheSettings) {
    if (IsSkipped()) return;
    Construct();
    SNewsWindow* w = NewsWindowOf(app.get());
    ASSERT_NE(w, nullptr);
    SColumnHeader* header = UColumnHierListView::HeaderOf(w->outline);
    // Nothing remembered: the layout's own sizes.
    EXPECT_EQ(OutlineHeight(w), 105);
    EXPECT_EQ(UColumnHeader::GetColumnWidth(header, 1), 70);

    UView::SetSplitterPosition(w->divider, 160, false);
    ASSERT_TRUE(UColumnHeader::SetColumnWidth(header, 1, 90, 70, 60, 100));
    AppTables::RunStartupSteps(app.get(), kSettingsSaveStep);
    EXPECT_EQ(app->newsPaneSize, 160);

    // Changed again, then the remembered state applied as a start-up does it.
    UView::SetSplitterPosition(w->divider, 60, false);
    ASSERT_TRUE(UColumnHeader::SetColumnWidth(header, 1, 60, 70, 60, 100));
    AppTables::RunStartupSteps(app.get(), ConstructionStep(8));
    EXPECT_EQ(OutlineHeight(w), 160);
    EXPECT_EQ(UColumnHeader::GetColumnWidth(header, 1), 90);
}

}  // namespace
