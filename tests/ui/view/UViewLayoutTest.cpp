/*
 * Checks how compiled window layouts and single view records turn into live views, and how bad
 * bytes are turned down. Layout fetches a compiled fixture, while Record and Cat assemble
 * big-endian records by hand, a parent first and its children after it. Detached gives those
 * records a live container to hang under and an owner whose pointer fields receive bound views.
 * Failure tests compare the live block count before and after, so a half-built tree left behind
 * shows up. The resource container is shared state, so whoever sets it also clears it.
 */
#include "ui/view/UViewLayout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/UResource.h"
#include "core/UWire.h"
#include "support/LayoutBindingCheck.h"
#include "ui/view/UPlaceholderView.h"
#include "ViewTestSupport.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

using Bytes = std::vector<u8>;

const Bytes& Fixtures() { return ZqwUiTest::LayoutFixtures(); }

// Copies the resource out before the container is cleared, so the result stays usable with no
// container set.
Bytes Layout(u32 id) {
    UResource::SetContainer(Fixtures().data(), u32(Fixtures().size()));
    u32 size = 0;
    const auto* p = static_cast<const u8*>(UResource::Get(UView::kLayoutType, id, &size));
    Bytes b(p, p + size);
    UResource::SetContainer(nullptr, 0);
    return b;
}

// Skips the 48-byte header and the window data, then rounds up to 4: the sample's 57 data bytes
// give 105, so its first record starts at 108.
u32 FirstRecord(const Bytes& b) { return (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u; }

// One view record with the given class, data and children appended after it.
Bytes Record(const char (&code)[5], u32 id, u16 flags, const Bytes& data = {}, u16 children = 0, u8 anchors = 0) {
    // The fixed part is 40 bytes. The length field at 20 holds the data size without padding, so
    // one data byte is written as 1 while the record grows to 44. The child count is only written
    // down; the caller has to append that many records.
    Bytes r(40, 0);
    UWire::PutU32(r.data(), FourCC(code));
    UWire::PutU16(r.data() + 8, 40);
    UWire::PutU16(r.data() + 10, 30);
    UWire::PutU32(r.data() + 12, id);
    UWire::PutU32(r.data() + 20, u32(data.size()));
    UWire::PutU16(r.data() + 32, flags);
    r[35] = anchors;
    UWire::PutU16(r.data() + 38, children);
    r.insert(r.end(), data.begin(), data.end());
    while (r.size() % 4) r.push_back(0);
    return r;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An owner record bound by a fake window object: the bindings need only its header.
struct SOwner {
    // Must stay first: Build passes the address of this header as the owner, and binding offsets
    // count from the same address.
    SWindow window;
    SView* first;
    SView* second;
    SView* untouched;
};

struct Detached {
    SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 100, 100}), 0x100);
    SOwner owner = {};
    Detached() {
        owner.window.magic = kViewMagic;
        owner.window.viewClass = UView::GetWindowClass();
        owner.window.recordSize = sizeof(SOwner);
    }
    // Views built under root go with it, so tests using Build do not dispose of them one by one.
    ~Detached() {
        SView* v = &root->header;
        UView::DisposeView(&v);
    }
    SView* Build(const Bytes& b, const SViewBinding* bindings = nullptr, u32 count = 0, u32* consumed = nullptr) {
        return UView::BuildViewFromRecord(&root->header, b.data(), u32(b.size()), 0, &owner.window, bindings, count,
                                          consumed);
    }
};

}  // namespace

TEST(ViewLayout, CompiledSampleHasTheFieldsTheReaderExpects) {
    const Bytes b = Layout(FourCC("samp"));
    ASSERT_GE(b.size(), 48u + 44u);
    EXPECT_EQ(UWire::GetU32(b.data()), FourCC("%QAA"));
    EXPECT_EQ(UWire::GetU16(b.data() + 4), 1u);
    EXPECT_EQ(UWire::GetU32(b.data() + 8), FourCC("VWIN"));
    EXPECT_EQ(UWire::GetU32(b.data() + 28), 44u + 13u);   // "Sample Layout"
    EXPECT_EQ(UWire::GetU32(b.data() + 44), 1u);
    EXPECT_EQ(UWire::GetU32(b.data() + 48), 0x1000000Fu);
    EXPECT_EQ(UWire::GetU32(b.data() + 52), 1100u);
    EXPECT_EQ(b[68], 2u);
    // The title's length byte is the last of the 44 fixed window data bytes, at 48 + 43 = 91; the
    // 13 characters follow it.
    EXPECT_EQ(b[91], 13u);
    EXPECT_EQ(UWire::GetU32(b.data() + FirstRecord(b)), FourCC("KNTR"));
}

// The owner's table against the compiled layout: the routine every layout owner's test uses.
TEST(ViewLayout, BindingCheckFindsWrongAndMissingIds) {
    const Bytes b = Layout(FourCC("samp"));
    using ZqwLayoutCheck::SBoundClass;
    const SBoundClass good[] = {{FourCC("root"), FourCC("KNTR")}, {FourCC("hold"), FourCC("HOLD")},
                                {FourCC("grow"), FourCC("QAA!")}};
    EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(b.data(), u32(b.size()), good, 3));
    const SBoundClass wrong[] = {{FourCC("hold"), FourCC("QAA!")}};
    EXPECT_FALSE(ZqwLayoutCheck::CheckBindings(b.data(), u32(b.size()), wrong, 1));
    const SBoundClass missing[] = {{FourCC("nope"), FourCC("QAA!")}};
    EXPECT_FALSE(ZqwLayoutCheck::CheckBindings(b.data(), u32(b.size()), missing, 1));
}

// Each header check with its code, in the reader's order; nothing is left behind.
TEST(ViewLayout, HeaderChecksInOrder) {
    const Bytes sample = Layout(FourCC("samp"));
    struct Case { const char* what; u32 code; void (*edit)(Bytes&); };
    // The codes show the order: eight bytes are enough for the magic to be judged, and the version
    // comes before the 48-byte minimum, so 20 bytes with version 2 give 0x10008. For window data
    // at the end, 48 + size - 46 runs 2 bytes too far. The huge length plus 48 would wrap to 32 in
    // 32 bits and look small. With 92 bytes a title of 200 starts exactly at the end; a title of
    // 20 needs 44 + 20 = 64 of the 57 data bytes.
    const Case kCases[] = {
        {"seven bytes", 0x1000A, [](Bytes& b) { b.resize(7); }},
        {"bad magic", 0x10009, [](Bytes& b) { b[0] = 'X'; }},
        {"bad magic, short", 0x10009, [](Bytes& b) { b[1] = 'X', b.resize(8); }},
        {"version 2", 0x10008, [](Bytes& b) { b[5] = 2; }},
        {"version 2 before the length", 0x10008, [](Bytes& b) { b[5] = 2, b.resize(20); }},
        {"47 bytes", 0x1000A, [](Bytes& b) { b.resize(47); }},
        {"type MENU", 0x1000A, [](Bytes& b) { UWire::PutU32(b.data() + 8, FourCC("MENU")); }},
        {"window data 43", 0x1000A, [](Bytes& b) { UWire::PutU32(b.data() + 28, 43); }},
        {"window data past the end", 0x1000A, [](Bytes& b) { UWire::PutU32(b.data() + 28, u32(b.size()) + 1); }},
        {"window data at the end", 0x1000A, [](Bytes& b) { UWire::PutU32(b.data() + 28, u32(b.size()) - 46); }},
        {"huge window data", 0x1000A, [](Bytes& b) { UWire::PutU32(b.data() + 28, 0xFFFFFFF0u); }},
        {"title past the end", 0x1000A, [](Bytes& b) { b.resize(92); UWire::PutU32(b.data() + 28, 44); b[91] = 200; }},
        {"title past the window data", 0x1000A, [](Bytes& b) { b[91] = 20; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes b = sample;
        c.edit(b);
        const u32 before = LiveBlocks();
        EXPECT_EQ(ErrorOf([&] { UView::BuildWindowFromLayout(64, b.data(), u32(b.size()), 0, nullptr, 0, 0, nullptr); }),
                  c.code);
        EXPECT_EQ(LiveBlocks(), before);
    }
}

// A binding inside the window header, past the record or off a pointer's alignment is refused
// before anything is built.
TEST(ViewLayout, BindingsOutsideTheOwnerFieldsAreRefused) {
    const Bytes b = Layout(FourCC("samp"));
    struct Case { u32 offset; u32 recordSize; u32 code; };
    // A slot is 8 bytes wide and must lie wholly between the window header and the record's end.
    // The third case starts 4 bytes before the header's end, the fourth sits between two pointers,
    // and the sixth begins inside the record but loses its last 4 bytes to the shorter size.
    constexpr Case kCases[] = {
        {0, sizeof(SOwner), 0x10002},
        {offsetof(SWindow, root), sizeof(SOwner), 0x10002},
        {sizeof(SWindow) - 4, sizeof(SOwner), 0x10002},
        {offsetof(SOwner, first) + 4, sizeof(SOwner), 0x10002},
        {sizeof(SOwner), sizeof(SOwner), 0x10002},
        {offsetof(SOwner, untouched), sizeof(SOwner) - 4, 0x10002},
        {offsetof(SOwner, first), 40, 0x10002},   // the 32-bit layout's numbers do not fit our header
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offset);
        // The id exists in the sample, so only the offset can cause the refusal.
        const SViewBinding binding = {FourCC("root"), c.offset};
        const u32 before = LiveBlocks();
        EXPECT_EQ(ErrorOf([&] { UView::BuildWindowFromLayout(c.recordSize, b.data(), u32(b.size()), 0, &binding, 1, 0, nullptr); }),
                  c.code);
        EXPECT_EQ(LiveBlocks(), before);
    }
}

TEST(ViewLayout, RecordChecksEachWithItsCode) {
    struct Case { const char* what; u32 code; Bytes bytes; bool deadParent = false; bool plainParent = false; };
    Bytes shortData = Record("QAA!", 0, 0x18);
    // The record is 40 bytes with no data, so a stated length of 41 reaches to 81.
    UWire::PutU32(shortData.data() + 20, 41);
    Bytes padPast = Record("QAA!", 0, 0x18, Bytes(1, 0));
    // The single data byte fits in 41 bytes; the three padding bytes that would round the record
    // to 44 do not.
    padPast.resize(41);
    Bytes deep;
    // Built from the inside out: the first pass makes a container without children and each later
    // one wraps the result. That gives 17 nested records whose child counts are right, so depth is
    // the only thing to refuse.
    for (int i = 0; i < 17; ++i) deep = Cat({Record("KNTR", 0, 0x18, {}, i ? 1 : 0), deep});
    // The bad grandchild comes after an outer container, a plain view and an inner container, so
    // the failure strikes with part of the tree already read.
    const Case kCases[] = {
        {"39 bytes", 0x1000A, Bytes(39, 0)},
        {"class data past the end", 0x1000A, shortData},
        {"padding past the end", 0x1000A, padPast},
        {"unknown class", 0x10017, Record("zzzz", 0, 0x18)},
        {"a text field of data version 0", 0x10008, Record("TXTS", 0, 0x18)},
        {"children under a plain view", 0x1000A, Cat({Record("QAA!", 0, 0x18, {}, 1), Record("QAA!", 0, 0x18)})},
        {"a missing child", 0x1000A, Record("KNTR", 0, 0x18, {}, 1)},
        {"a bad grandchild", 0x10017, Cat({Record("KNTR", 0, 0x18, {}, 2), Record("QAA!", 0, 0x18),
                                            Record("KNTR", 0, 0x18, {}, 1), Record("what", 0, 0x18)})},
        {"seventeen deep", 0x1000A, deep},
        {"a dead parent", 0x10019, Record("QAA!", 0, 0x18), true},
        {"a parent without children", 0x10002, Record("QAA!", 0, 0x18), false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Detached d;
        const u32 before = LiveBlocks();
        // An all-zero view lacks kViewMagic, which makes it count as dead.
        SView dead = {};
        SView* plain = c.plainParent ? UView::NewPlainView(0, nullptr, Rp({0, 0, 1, 1}), 0) : nullptr;
        SView* parent = c.deadParent ? &dead : c.plainParent ? plain : &d.root->header;
        EXPECT_EQ(ErrorOf([&] {
                      UView::BuildViewFromRecord(parent, c.bytes.data(), u32(c.bytes.size()), 0, nullptr, nullptr, 0, nullptr);
                  }),
                  c.code);
        // plain was made after the count was taken, so it has to go before the comparison; in the
        // other cases it is null, which DisposeView accepts.
        UView::DisposeView(&plain);
        EXPECT_EQ(LiveBlocks(), before);
        EXPECT_EQ(UContainerView::CountChildren(d.root), 0u);
    }
}

TEST(ViewLayout, ChildrenAreBuiltInOrderAndTheBytesCounted) {
    Detached d;
    // 0x02BC is 700 and 0x02BD is 701, the two commands; the next two bytes hold 3, the key
    // options.
    const Bytes kntrData = {0, 0, 0x02, 0xBC, 0, 0, 0x02, 0xBD, 0, 3, 0, 0};
    const Bytes b = Cat({Record("KNTR", FourCC("outr"), 0x18, kntrData, 2, 0x0C), Record("QAA!", FourCC("aaaa"), 0x18),
                         Record("HOLD", FourCC("hold"), 0x1C, {0, 0, 0, 7, 0, 0, 0, 9}), Record("QAA!", 0, 0x18)});
    u32 consumed = 0;
    SView* v = d.Build(b, nullptr, 0, &consumed);
    EXPECT_EQ(consumed, u32(b.size()) - 40);   // the trailing sibling is not this record's
    auto* outer = reinterpret_cast<SContainerView*>(v);
    EXPECT_EQ(UView::GetClassCode(v), FourCC("KNTR"));
    EXPECT_EQ(outer->defaultCommand, 700u);
    EXPECT_EQ(outer->cancelCommand, 701u);
    EXPECT_EQ(outer->keyOptions, 3u);
    EXPECT_EQ(v->anchors, 0x0C);
    EXPECT_TRUE(SameRect(v->bounds, (SRect{0, 0, 40, 30})));
    ASSERT_EQ(UContainerView::CountChildren(outer), 2u);
    SView* hold = UContainerView::GetChild(outer, 1);
    EXPECT_EQ(UView::GetClassCode(hold), FourCC("HOLD"));
    EXPECT_EQ(hold->state & kViewVisible, 0);   // visible flag or not
    EXPECT_EQ(reinterpret_cast<SPlaceholderView*>(hold)->ownerWords[0], 7u);
    EXPECT_EQ(reinterpret_cast<SPlaceholderView*>(hold)->ownerWords[1], 9u);
    SView* plain = UContainerView::GetChild(outer, 0);
    EXPECT_EQ(plain->state & 0x1F, 0x19);       // (flags & 0x18) | 0x1, the host's activation
}

TEST(ViewLayout, TheFocusFlagMakesTheFocusChild) {
    Detached d;
    // 0x1C is 0x18 plus the focus flag 0x4, set only on the second child.
    const Bytes b = Cat({Record("KNTR", 0, 0x18, {}, 2), Record("KNTR", FourCC("nfoc"), 0x18),
                         Record("KNTR", FourCC("focs"), 0x1C)});
    SView* v = d.Build(b);
    auto* c = reinterpret_cast<SContainerView*>(v);
    ASSERT_NE(c->focusChild, nullptr);
    EXPECT_EQ(c->focusChild->viewId, FourCC("focs"));
    UView::SetStateBits(v, 7, 6);   // the window becomes active
    EXPECT_EQ(c->focusChild->state & kViewFocused, kViewFocused);
}

TEST(ViewLayout, BindingsTakeTheFirstPairAndTheLastRecordWins) {
    Detached d;
    // A marker value that survives only if no binding writes here: the third pair repeats an id
    // already matched by the first, and the fourth names an id found in no record.
    d.owner.untouched = reinterpret_cast<SView*>(uptr(0x1234));
    const Bytes b = Cat({Record("KNTR", FourCC("same"), 0x18, {}, 2), Record("QAA!", FourCC("same"), 0x18),
                         Record("QAA!", FourCC("kid2"), 0x18)});
    const SViewBinding bindings[] = {{FourCC("kid2"), offsetof(SOwner, first)},
                                     {FourCC("same"), offsetof(SOwner, second)},
                                     {FourCC("kid2"), offsetof(SOwner, untouched)},
                                     {FourCC("gone"), offsetof(SOwner, untouched)}};
    SView* v = d.Build(b, bindings, 4);
    EXPECT_EQ(d.owner.second, v);   // the parent's record ends after its child's
    ASSERT_NE(d.owner.first, nullptr);
    EXPECT_EQ(d.owner.first->viewId, FourCC("kid2"));
    EXPECT_EQ(d.owner.untouched, reinterpret_cast<SView*>(uptr(0x1234)));
    EXPECT_EQ(d.owner.window.root, nullptr);   // no window slot was written
}

TEST(ViewLayout, AFailureDisposesEveryViewBuiltSoFar) {
    static int disposed = 0;
    // Static because the registry keeps the pointer, not a copy, and still holds it after the test
    // returns.
    static SViewClass counted = UView::MakeClass(*UContainerView::GetClass(), FourCC("tcnt"), 0);
    counted.Dispose = [](SView* v) {
        ++disposed;
        UContainerView::GetClass()->Dispose(v);
    };
    UView::RegisterClass(&counted);
    Detached d;
    disposed = 0;
    // The parent and its first child are complete when the unknown second child fails, hence two
    // disposals.
    const Bytes b = Cat({Record("tcnt", 0, 0x18, {}, 2), Record("tcnt", 0, 0x18), Record("zzzz", 0, 0x18)});
    const u32 before = LiveBlocks();
    EXPECT_EQ(ErrorOf([&] { d.Build(b); }), 0x10017u);
    EXPECT_EQ(disposed, 2);   // the class's Dispose ran for both built views
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(ViewLayout, AMissingResourceIsReported) {
    UResource::SetContainer(Fixtures().data(), u32(Fixtures().size()));
    // The fixture container is set, so the error comes from the id alone.
    EXPECT_EQ(ErrorOf([] { UView::NewWindowFromResource(64, FourCC("none"), nullptr, 0, 0, nullptr); }), 0x10011u);
    UResource::SetContainer(nullptr, 0);
}
