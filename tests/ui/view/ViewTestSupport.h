#pragma once
// Helpers of the view tests: a recording host that stands where a window would, events, and the
// expected-error check.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UView.h"
#include "ErrorCode.h"

// The older name of ErrorCodeOf (ErrorCode.h), kept for the tests that use it.
template <class F>
u32 ErrorOf(F&& f) {
    return ErrorCodeOf(f);
}

namespace ZqwViewTest {

inline u32 LiveBlocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// A host with one child, recording what comes up from it: invalidations, redraws, messages.
struct SRecordingHost {
    SView header;
    std::vector<SRect>* invalidated;
    std::vector<SViewMessage>* messages;
    SView* child;
};

inline u32 HostAdd(SView* host, SView* child) {
    reinterpret_cast<SRecordingHost*>(host)->child = child;
    UView::SetStateBits(child, kViewActivation, host->state);
    return 0;
}
inline void HostRemove(SView* host, SView* child) {
    auto* h = reinterpret_cast<SRecordingHost*>(host);
    if (h->child == child) h->child = nullptr;
}
inline void HostInvalidate(SView* host, SView*, const SRect* r) {
    reinterpret_cast<SRecordingHost*>(host)->invalidated->push_back(*r);
}
inline void HostMessage(SView* host, SView*, SViewMessage* m) {
    reinterpret_cast<SRecordingHost*>(host)->messages->push_back(*m);
}
inline void HostOrigin(SView*, SView*, i32* x, i32* y) {
    if (x) *x = 1000;
    if (y) *y = 2000;
}

constexpr SViewClass MakeHostClass() {
    SViewClass c = UView::MakeClass(SViewClass{}, FourCC("tsth"), sizeof(SRecordingHost));
    c.AddChild = &HostAdd;
    c.RemoveChild = &HostRemove;
    c.InvalidateChildRect = &HostInvalidate;
    c.RedrawChildRect = &HostInvalidate;
    c.ChildMessage = &HostMessage;
    c.GetChildOrigin = &HostOrigin;
    return c;
}
inline constexpr SViewClass kHostClass = MakeHostClass();

// Owns a recording host on the stack; its state stands for the window's activation bits.
struct Host {
    SRecordingHost record = {};
    std::vector<SRect> invalidated;
    std::vector<SViewMessage> messages;
    explicit Host(u16 activation = kViewWindowShown | kViewFocused) {
        record.header.magic = kViewMagic;
        record.header.viewClass = &kHostClass;
        record.header.state = activation;
        record.invalidated = &invalidated;
        record.messages = &messages;
    }
    ~Host() { record.header.magic = 0; }
    SView* view() { return &record.header; }
};

inline SInputEvent Mouse(u32 kind, i32 x, i32 y, u8 button = 1, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = modifiers;
    return e;
}

inline SInputEvent Key(u32 keyCode, u32 character, u32 modifiers = 0, u32 kind = kEventKeyDown) {
    SInputEvent e = {};
    e.kind = kind;
    e.keyCode = keyCode;
    e.character = character;
    e.modifiers = modifiers;
    return e;
}

// The address of a rect written in place; valid to the end of the statement.
inline const SRect* Rp(const SRect& r) { return &r; }

inline bool SameRect(const SRect& a, const SRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline u32 CountCode(const std::vector<SViewMessage>& ms, u32 code) {
    u32 n = 0;
    for (const SViewMessage& m : ms) n += m.code == code;
    return n;
}

// Every message has v as its sender, with its id and command.
inline void ExpectAllFrom(const std::vector<SViewMessage>& ms, SView* v, u32 id, u32 command) {
    for (const SViewMessage& m : ms) {
        EXPECT_EQ(m.sender, uptr(v));
        EXPECT_EQ(m.senderId, id);
        EXPECT_EQ(m.command, command);
    }
}

// A tree view clicked, then double-clicked, 60 px into its second 16-px row; answers the content
// origin the clicks were made from.
inline SPoint ClickTwiceOnSecondRow(SView* v, SScrollPane* pane) {
    SPoint o = {0, 0};
    UScrollPane::GetContentOrigin(pane, &o.x, &o.y);
    SInputEvent down = Mouse(kEventMouseDown, o.x + 60, o.y + 16 + 4), up = Mouse(kEventMouseUp, o.x + 60, o.y + 16 + 4);
    UView::MouseDown(v, &down);
    UView::MouseUp(v, &up);
    down.modifiers = up.modifiers = kModDoubleClick;
    UView::MouseDown(v, &down);
    UView::MouseUp(v, &up);
    return o;
}

}  // namespace ZqwViewTest
