/*
 * Keeps a row of titles and runs the one menu that belongs to the highlighted title. Mouse presses
 * and moves become a title index in TitleAtPoint and go to SelectTitle, which closes the open menu
 * and has the owner's callbacks place and fill a fresh one. A choice comes back through
 * HandleMenuChoice, which closes the title first and then reports to the owner. The owner's
 * callbacks may dispose the bar, so the code that calls them holds the record and tests its magic
 * before going on.
 */
#include "ui/menubar/UMenuBar.h"

#include <cstddef>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UFontDesc.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

namespace {
// Operations that call out hold the record: an owner may dispose it meanwhile.
using Hold = UMemory::CallHold<SMenuBar>;

constexpr u32 kTag = ModuleTag("MB");
// A title is allocated up to this offset plus its length byte and text, not at the full size of
// SPString.
constexpr u32 kTitleOffset = u32(offsetof(SMenuBarTitle, title));
// As an index it lies past any title count: InsertTitle clamps it to the end and SelectTitle reads
// it as no title.
constexpr u32 kNone = 0xFFFFFFFF;

// Frees a menu that SelectTitle has not yet handed to the bar, on an early return as well as on an
// exception.
struct SDisposeMenu {
    void operator()(SMenu* m) const { UMenu::Dispose(&m); }
};
using OwnedMenu = std::unique_ptr<SMenu, SDisposeMenu>;

// Dispose clears the magic at once but leaves the block to FreeWhenIdle, so under a Hold this can
// still be read after a callback disposed the bar.
bool Alive(const SMenuBar* b) { return b->magic == kMenuBarMagic; }

SMenuBar* Check(SMenuBar* bar) {
    if (!bar || !Alive(bar)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return bar;
}

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// The left edge of title index (index == count: the end of the titles). 64-bit: a bar far to the
// right with wide titles must not wrap.
i64 LeftOf(const SMenuBar* b, u32 index) {
    // With bounds left 10 and widths 40 and 60, index 0 gives 15, index 1 gives 55 and index 2,
    // the end, gives 115.
    i64 x = i64(b->bounds.left) + kMenuBarInset;
    for (u32 i = 0; i < index && i < b->titleCount; ++i) x += b->titles[i]->width;
    return x;
}

// The lower limit is -0x7FFFFFFF and not the smallest i32, so a result can be negated without
// overflow.
i32 Clamp32(i64 v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : i32(v); }

SRect Span(const SMenuBar* b, i64 left, i64 right) {
    return {Clamp32(left), b->bounds.top, Clamp32(right), b->bounds.bottom};
}

// SelectTitle passes kMenuBarNone here too: 255 is past the 32 possible titles and gives the zero
// rect.
SRect TitleRect(const SMenuBar* b, u32 index) {
    if (index >= b->titleCount) return {0, 0, 0, 0};
    const i64 left = LeftOf(b, index);
    return Span(b, left, left + b->titles[index]->width);
}

void Invalidate(SMenuBar* b, const SRect& r) {
    if (b->invalidate) b->invalidate(b->invalidateContext, &r);
}

// The title with two blanks before and two after, in font 0.
u32 MeasureTitle(const SPString* title) {
    u8 text[4 + 255];
    text[0] = text[1] = ' ';
    UMemory::Copy(text + 2, title->text, title->len);
    text[2 + title->len] = text[3 + title->len] = ' ';
    return UFontDesc::MeasureText(0, text, 4u + title->len);
}

}  // namespace

namespace UMenuBar {

SMenuBar* New(const SRect* bounds) {
    Need(bounds);
    auto* b = static_cast<SMenuBar*>(UMemory::AllocClear(sizeof(SMenuBar)));
    b->bounds = *bounds;
    // The cleared value 0 would mean that the first title is open.
    b->highlighted = kMenuBarNone;
    b->magic = kMenuBarMagic;
    return b;
}

void Dispose(SMenuBar** ref) {
    if (!ref || !*ref) return;
    SMenuBar* b = *ref;
    *ref = nullptr;
    if (!Alive(b)) return;
    // Cleared before the menu and the titles go, so an operation still on the stack finds the bar
    // dead when control returns to it.
    b->magic = 0;
    UMenu::Dispose(&b->openMenu);
    for (u32 i = 0; i < b->titleCount; ++i) UMemory::Free(&b->titles[i]);
    b->titleCount = 0;
    UMemory::FreeWhenIdle(b);
}

void SetBounds(SMenuBar* bar, const SRect* rect) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(rect);
    b->bounds = *rect;
}

void GetBounds(SMenuBar* bar, SRect* rect) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(rect);
    *rect = b->bounds;
}

bool GetTitleRect(SMenuBar* bar, u32 index, SRect* rect) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(rect);
    *rect = TitleRect(b, index);
    return index < b->titleCount;
}

u32 InsertTitle(SMenuBar* bar, u32 index, const SPString* title) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    if (!title || title->len == 0) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (b->titleCount >= kMenuBarMaxTitles) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // Measured before anything is allocated or moved, so a failure here leaves the bar as it was.
    const u32 width = MeasureTitle(title);
    // The 1 is the length byte: a title of 4 bytes takes kTitleOffset + 5.
    auto* t = static_cast<SMenuBarTitle*>(UMemory::AllocClear(kTitleOffset + 1 + title->len));
    t->width = width;
    t->text = t->title.text;
    t->title.len = title->len;
    UMemory::Copy(t->title.text, title->text, title->len);
    if (index > b->titleCount) index = b->titleCount;
    // Shifted from the end downwards, so no pointer is overwritten before it has been copied.
    for (u32 i = b->titleCount; i > index; --i) b->titles[i] = b->titles[i - 1];
    b->titles[index] = t;
    ++b->titleCount;
    b->totalWidth += width;
    // The highlight follows its title: with title 2 open, an insertion at 1 or 2 makes it 3, and
    // one at 3 leaves it at 2.
    if (b->highlighted != kMenuBarNone && b->highlighted >= index) ++b->highlighted;
    // The new title and those pushed right by it need redrawing, so the span is taken after the
    // insertion and reaches the new end.
    if (b->invalidate) Invalidate(b, Span(b, LeftOf(b, index), LeftOf(b, b->titleCount)));
    return index;
}

u32 AppendTitle(SMenuBar* bar, const SPString* title) { return InsertTitle(bar, kNone, title); }

bool RemoveTitle(SMenuBar* bar, u32 index) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    if (index >= b->titleCount) return false;
    // Taken before the removal, while the titles still reach their old right end; later the strip
    // freed by the last title would be missed.
    const SRect gone = Span(b, LeftOf(b, index), LeftOf(b, b->titleCount));
    SMenuBarTitle* t = b->titles[index];
    b->totalWidth -= t->width;
    for (u32 i = index; i + 1 < b->titleCount; ++i) b->titles[i] = b->titles[i + 1];
    --b->titleCount;
    b->titles[b->titleCount] = nullptr;
    UMemory::Free(&t);
    if (b->highlighted == index) {
        b->highlighted = kMenuBarNone;
        UMenu::Dispose(&b->openMenu);
    } else if (b->highlighted != kMenuBarNone && b->highlighted > index) {
        --b->highlighted;
    }
    Invalidate(b, gone);
    return true;
}

u32 GetTitleCount(SMenuBar* bar) { return Check(bar)->titleCount; }

u32 GetTitleWidth(SMenuBar* bar, u32 index) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    return index < b->titleCount ? b->titles[index]->width : 0;
}

u32 GetHighlightedTitle(SMenuBar* bar) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    return b->highlighted == kMenuBarNone ? kNone : b->highlighted;
}

void SetInvalidateCallback(SMenuBar* bar, MenuBarInvalidateProc proc, void* context) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    b->invalidate = proc;
    b->invalidateContext = context;
}

void SetGetOriginCallback(SMenuBar* bar, MenuBarGetOriginProc proc, void* context) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    b->getOrigin = proc;
    b->getOriginContext = context;
}

void SetBuildMenuCallback(SMenuBar* bar, MenuBarBuildMenuProc proc, void* context) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    b->buildMenu = proc;
    b->buildMenuContext = context;
}

void SetChoiceCallback(SMenuBar* bar, MenuBarChoiceProc proc, void* context) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    b->choice = proc;
    b->choiceContext = context;
}

// A shared edge belongs to the title on its right. With bounds left 0 and a first title 40 wide, x
// 5 to 44 is title 0, x 45 is title 1 and x 0 to 4 is none.
i32 TitleAtPoint(SMenuBar* bar, const SPoint* point) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(point);
    const SRect& r = b->bounds;
    if (point->x < r.left || point->x >= r.right || point->y < r.top || point->y >= r.bottom) return -1;
    i64 left = i64(r.left) + kMenuBarInset;
    for (u32 i = 0; i < b->titleCount; ++i) {
        const i64 right = left + b->titles[i]->width;
        if (point->x >= left && point->x < right) return i32(i);
        left = right;
    }
    return -1;
}

void SelectTitle(SMenuBar* bar, u32 index, const SInputEvent* event) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(event);
    const u8 now = index < b->titleCount ? u8(index) : kMenuBarNone;
    // Moves within the open title end here, so its menu is not rebuilt for each mouse event.
    if (now == b->highlighted) return;
    const SRect oldRect = b->highlighted != kMenuBarNone ? TitleRect(b, b->highlighted) : SRect{0, 0, 0, 0};
    const SInputEvent opening = *event;   // the callbacks may change what the caller's record says
    b->highlighted = now;
    UMenu::Dispose(&b->openMenu);
    // Without both callbacks the title is highlighted but opens nothing.
    if (now != kMenuBarNone && b->buildMenu && b->getOrigin) {
        try {
            i32 ox = 0, oy = 0;
            b->getOrigin(b->getOriginContext, &ox, &oy);
            if (!Alive(b)) return;
            SRect anchor = TitleRect(b, now);
            // The bottom is drawn up by one, so the menu overlaps the bar's last pixel row: bounds
            // bottom 20 with oy 100 puts the menu's frame at y 119.
            anchor = {anchor.left + ox, anchor.top + oy, anchor.right + ox, anchor.bottom + oy - 1};
            // The event moves to the screen with the anchor, because UMenu compares the opening
            // point with the later release in screen coordinates.
            SInputEvent moved = opening;
            moved.x += ox;
            moved.y += oy;
            OwnedMenu menu(UMenu::New(&UMenuBar::HandleMenuChoice, b, kMenuCommands));
            b->buildMenu(b->buildMenuContext, now, menu.get(), opening.modifiers);
            if (!Alive(b)) return;
            // IsMenu searches the live menus by address and does not read through the pointer, so
            // it can be asked about a menu that is gone.
            if (!UMenu::IsMenu(menu.get())) {
                menu.release();   // the callback disposed it
            } else {
                UMenu::PopUp(menu.get(), &moved, &anchor, kMenuBarPlacement);
                if (!Alive(b)) return;
                // The bar owns the menu from here on; until now OwnedMenu would have disposed it.
                b->openMenu = menu.release();
            }
        } catch (...) {
            // No menu came up: no title stays highlighted without one.
            if (Alive(b) && b->highlighted == now && !b->openMenu) b->highlighted = kMenuBarNone;
            // The highlight was taken back only if it was still this title's, since a callback may
            // have selected another one meanwhile.
            throw;
        }
    }
    if (b->invalidate) {
        SRect both;
        URect::Union(&both, oldRect, TitleRect(b, b->highlighted));
        if (!URect::IsEmpty(both)) Invalidate(b, both);
    }
}

void HandleMenuChoice(void* context, SViewMessage* message) {
    SMenuBar* b = Check(static_cast<SMenuBar*>(context));
    Hold hold(b);
    Need(message);
    // The message may live in the menu, which closing the bar disposes.
    SViewMessage copy = *message;
    // Read before SelectTitle clears it, as the owner is told which title the choice came from.
    const u32 title = b->highlighted;
    const SInputEvent none = {};
    // UMenu reports a cancel through this same handler, so Escape or a click outside also closes
    // the title here and is passed on, with the message's code telling the two apart.
    SelectTitle(b, kNone, &none);
    if (!Alive(b) || !b->choice) return;
    copy.context = uptr(b->choiceContext);
    copy.sender = uptr(b);
    copy.word5 = title == kMenuBarNone ? kNone : title;
    b->choice(b->choiceContext, &copy);
}

void Draw(SMenuBar* bar, SImagePort* image, const SRect* clip) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    if (!image || !clip) return;
    UThemeDraw::DrawMenuFrame(image, &b->bounds);
    for (u32 i = 0; i < b->titleCount; ++i) {
        const SRect r = TitleRect(b, i);
        if (!URect::Overlaps(r, *clip)) continue;
        SThemeLabelInfo info = {};
        info.state = i == b->highlighted ? 1 : 0;
        info.font = 0;
        info.text = b->titles[i]->text;
        info.length = b->titles[i]->title.len;
        UThemeDraw::DrawMenuTitle(image, &r, &info);
    }
}

void MouseDown(SMenuBar* bar, const SInputEvent* event) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(event);
    // Without this test, a click on the open title would find its menu already closed and open it
    // again at once.
    if (event->modifiers & kModDismissedPopups) return;
    if (b->highlighted != kMenuBarNone) return SelectTitle(b, kNone, event);
    const SPoint p = {event->x, event->y};
    // A miss is -1, which as u32 is past the titles; nothing is open at this point, so SelectTitle
    // returns without a change.
    SelectTitle(b, u32(TitleAtPoint(b, &p)), event);
}

void MouseMove(SMenuBar* bar, const SInputEvent* event) {
    SMenuBar* b = Check(bar);
    Hold hold(b);
    Need(event);
    if (b->highlighted == kMenuBarNone) return;
    const SPoint p = {event->x, event->y};
    const SRect& r = b->bounds;
    // TitleAtPoint gives -1 both outside the bar and beside the titles. Outside, the menu must
    // stay open while the pointer is over it; inside but beside the titles, the -1 closes it.
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return;
    SelectTitle(b, u32(TitleAtPoint(b, &p)), event);
}

void MouseUp(SMenuBar* bar, const SInputEvent*) { Check(bar); }
void MouseLeave(SMenuBar* bar, const SInputEvent*) { Check(bar); }

}  // namespace UMenuBar
