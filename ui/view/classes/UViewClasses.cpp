/*
 * Makes the standard view classes known to the registry by running the registration function of
 * each in turn, keeping no list or state of its own.
 */
#include "ui/view/classes/UViewClasses.h"

#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UColorButtonView.h"
#include "ui/view/classes/UFontButtonView.h"
#include "ui/view/classes/UGroupBoxView.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/UIconView.h"
#include "ui/view/classes/UImageView.h"
#include "ui/view/classes/UInvisibleButtonView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UProgressBarView.h"
#include "ui/view/classes/USeparatorView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UViewScrollerView.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UHotKeyView.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UButtonBarView.h"

namespace UViewClasses {

// No flag remembers an earlier call, so a repeat is harmless only while every registration called
// here accepts being run twice. A class added to the set needs both its header above and a call
// here.
void RegisterStandard() {
    UView::RegisterIconButton();
    UView::RegisterInvisibleButton();
    UView::RegisterCheckBox();
    UView::RegisterGroupBox();
    UView::RegisterSeparator();
    // Hands over the address of a constant table with static storage, so the pointer stays valid
    // for the whole run.
    UView::RegisterViewScroller();
    UView::RegisterImageView();
    UView::RegisterSlider();
    UView::RegisterColorButton();
    UView::RegisterFontButton();
    UView::RegisterSplitter();
    UView::RegisterProgressBar();
    UView::RegisterPasswordView();
    UView::RegisterHotKeyView();
    UView::RegisterMenuBarView();
    UView::RegisterButtonBarView();
    UView::RegisterPopupMenuButton();
    UView::RegisterIconPopupMenuButton();
    UView::RegisterIconView();
}

}  // namespace UViewClasses
