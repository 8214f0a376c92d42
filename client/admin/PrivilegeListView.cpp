/*
 * Shows the privilege table as a list of headings and check boxes, and edits the maps stored in
 * the view itself. In class mode a row shows the class's bit alone; otherwise it shows a setting
 * of as class, granted or denied beside the class's value. A click steps the maps and redraws its
 * own row, while code that changes them through PrivilegeMapsOf has to call RedrawPrivilegeList
 * afterwards.
 */
#include "client/admin/PrivilegeListView.h"

#include "core/UError.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

namespace {
constexpr u32 kTag = ModuleTag("PRV");
constexpr u32 kOnColor = 5;    // theme colours of a privilege's text: on, off
constexpr u32 kOffColor = 7;
constexpr u32 kTextFlags = 1 | UImage::kTextMiddle;
constexpr u32 kChecked = 8, kMixed = 16, kDisabled = 2;

SPrivilegeListView* Field(SView* view) { return reinterpret_cast<SPrivilegeListView*>(view); }

SPrivilegeListView* Live(const void* view) {
    SView* v = UView::Check(view, kTag);
    // The view class alone would fit any UListView, so the draw callback tells this list apart.
    // The list pointer is tested before it is followed.
    if (v->viewClass != UListView::GetClass() || !Field(v)->list.list ||
        Field(v)->list.list->callbacks.drawRow.proc != &DrawPrivilegeRow)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Field(v);
}

void Box(SImagePort* port, const SRect& row, i32 from, i32 to, u32 state) {
    const SRect r = {row.left + from, row.top, row.left + to, row.bottom};
    const SThemeLabelInfo info = {state, 0, nullptr, 0, 0};
    UThemeDraw::DrawCheckBox(port, &r, &info);
}

void Text(SImagePort* port, const SRect& row, i32 from, const SPString& text, u32 color) {
    const SRect r = {row.left + from, row.top, row.right, row.bottom};
    UImage::SetPenThemeColor(port, color);
    UImage::DrawText(port, 0, &r, text.text, text.len, kTextFlags);
}

void Heading(SImagePort* port, const SRect& row, const SPString& text) {
    const i32 top = (row.top + row.bottom - 2) / 2;
    const SRect before = {row.left + 5, top, row.left + 30, top + 2};
    UThemeDraw::DrawSeparator(port, &before);
    Text(port, row, 35, text, kOnColor);
    const SRect after = {row.left + 40 + i32(UFontDesc::MeasureText(0, text.text, text.len)), top, row.right - 5,
                         top + 2};
    // With the row's left at 0, its right at 300 and text 80 wide, this line runs from 120 to 295.
    // Text that leaves no room for it gets none.
    if (after.left < after.right) UThemeDraw::DrawSeparator(port, &after);
}
}  // namespace

SView* CreatePrivilegeListView(SView* parent, const SRect* rect, u32 options) {
    SView* view = UListView::Build(sizeof(SPrivilegeListView), parent, rect, options, 0, kPaneVBar,
                                   ListFlag::NoSelection, &UView::DrawListPart, &ClickPrivilegeRow);
    // If a later step throws, the list is disposed of before the view that holds it; Dismiss ends
    // this once the view is complete.
    UMemory::Guard undo([&view] {
        UListView::Dispose(view);
        UView::DisposeView(&view);
    });
    SListModel* list = Field(view)->list.list;
    UListModel::SetDrawRowCallback(list, &DrawPrivilegeRow, view);
    UListModel::InsertRows(list, 0, nullptr, kPrivilegeRowCount, kPrivilegeRowHeight);
    view->viewClass = UListView::GetClass();
    UListView::LayOutContent(view);
    undo.Dismiss();
    return view;
}

SPrivilegeMaps* PrivilegeMapsOf(SView* view) { return &Live(view)->maps; }

void RedrawPrivilegeList(SView* view) {
    SPrivilegeListView* v = Live(view);
    UListModel::InvalidateRows(v->list.list, 0, kPrivilegeRowCount);
}

void DrawPrivilegeRow(void* view, void*, u32 row, u32, SImagePort* port, const SRect* rowRect, const SRect*) {
    if (row >= kPrivilegeRowCount) return;
    const SPrivilegeRow& entry = kPrivilegeTable[row];
    if (IsPrivilegeHeading(entry)) return Heading(port, *rowRect, entry.text);
    const SPrivilegeMaps& maps = Field(static_cast<SView*>(view))->maps;
    const bool classBit = TestMapBit(maps.classMap.bytes, entry.bit);
    if (maps.classMode) {
        Box(port, *rowRect, 10, 24, classBit ? kChecked : 0);
        return Text(port, *rowRect, 35, entry.text, classBit ? kOnColor : kOffColor);
    }
    // Indexed by the state's number, so the order here must match the enum's. A denied privilege
    // that the class grants shows an empty box beside a checked, disabled one.
    static constexpr u32 kStateBox[] = {kMixed, kChecked, 0};   // as class, granted, denied
    Box(port, *rowRect, 10, 24, kStateBox[u32(GetPrivilegeState(maps, entry.bit))]);
    Box(port, *rowRect, 30, 44, kDisabled | (classBit ? kChecked : 0));
    Text(port, *rowRect, 54, entry.text, GetEffectivePrivilege(maps, entry.bit) ? kOnColor : kOffColor);
}

void ClickPrivilegeRow(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent || kind != kEventMouseDown) return;
    SPrivilegeListView* v = Live(view);
    const SPoint at = {event->x, event->y};
    const u32 row = UListModel::GetRowAtPoint(v->list.list, &at);
    // The whole row is the target, not just its box. A click outside the rows must stop at kNoRow,
    // before the step uses it as a row number.
    if (row != kNoRow && StepPrivilegeRow(&v->maps, row)) UListModel::InvalidateRow(v->list.list, row);
}
