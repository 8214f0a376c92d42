#pragma once
// "SMJS", the journal view: a scroller view over one journal engine, 1536 pixels wide, that keeps
// the newest line in sight as long as the user has not scrolled away from the bottom. Made only by
// code (it has no class data); UView::RegisterLogView puts it in the registry.
#include "ui/view/classes/UScrollerView.h"

struct SJournalView;

struct SLogView {
    SScrollerView scroller;
    SJournalView* journal;         // owned
};

constexpr i32 kLogContentWidth = 1536;
constexpr u32 kLogPaneFlags = 0x1c00;      // added to the caller's (0 gives both bars)
constexpr u8 kLogPaneBorder = 2;
constexpr u32 kLogBackground = 10;

namespace ULogView {
constexpr u32 kCode = FourCC("SMJS");
const SViewClass* GetClass();
SJournalView* JournalOf(SView* view);          // 0x10019 unless a live journal view
}  // namespace ULogView

namespace UView {
void RegisterLogView();
// Text size 0 is the engine's default; below 512 raises 0x10002. A failure releases what was built.
SView* NewLogView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 textSize);
void AppendLogLine(SView* view, const u8* source, u32 sourceLength, const u8* text, u32 textLength);   // live views only
void ClearLogView(SView* view);

// The pane's callbacks, the view as context.
void DrawLogViewPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                     const SRect* update, void* argument);
void LogViewPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
}  // namespace UView
