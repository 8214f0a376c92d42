#include "ui/view/classes/UViewClasses.h"

#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UGroupBoxView.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UInvisibleButtonView.h"
#include "ui/view/classes/USeparatorView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UViewScrollerView.h"

namespace UViewClasses {

void RegisterStandard() {
    UView::RegisterIconButton();
    UView::RegisterInvisibleButton();
    UView::RegisterCheckBox();
    UView::RegisterGroupBox();
    UView::RegisterSeparator();
    UView::RegisterViewScroller();
    UView::RegisterSlider();
}

}  // namespace UViewClasses
