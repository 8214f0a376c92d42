/*
 * Drives the appearance manager with menus, files and saved records, and checks the look that
 * results. The plain tests cover the packed colour lists of the built-in schemes. The others run
 * in a temporary program folder: they put files in place, fill a menu, choose items or restore
 * records, then read the menu's selection, the manager's fields and the theme's drawing state.
 * Files must be written before the menu is filled, as items are then looked up in it by name. The
 * program folder, message procedure and installed look are shared by the whole process, so each
 * test sets them up and puts them back.
 */
#include "ui/appearance/UAppearance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/TempFolder.h"
#include "platform/USystem.h"
#include "ui/menus/UMenu.h"

namespace {

// Returns a string so that the bytes, zeros included, can go straight to the temporary folder's
// Write. A missing fixture gives an empty string.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(ZQW_APPEARANCE_DIR) + "/" + name + ".vum", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stands in for the message window. The message procedure has no context argument, so the records
// are static, and SetUp must clear them between tests.
struct Shown {
    static inline std::vector<std::string> messages;
    static inline std::vector<std::string> titles;
    static inline std::vector<u32> icons;
    static void Record(u32, u32 icon, const SPString* title, const SPString* message) {
        messages.emplace_back(reinterpret_cast<const char*>(message->text), message->len);
        // A missing title is stored as an empty string, so the three lists stay the same length
        // and one index reads the same message in each.
        titles.emplace_back(title ? std::string(reinterpret_cast<const char*>(title->text), title->len) : "");
        icons.push_back(icon);
    }
};

// Turns a raised SError into its code, with 0 for no error. Exceptions of other types pass through
// and fail the test.
u32 CodeOf(const std::function<void()>& f) {
    try {
        f();
        return 0;
    } catch (const SError& e) {
        return e.code;
    }
}

std::string ItemText(SMenu* menu, u32 i) {
    u8 text[256];
    const u32 n = UMenu::GetItemText(menu, i, text, sizeof text);
    return std::string(reinterpret_cast<const char*>(text), n);
}

// A program folder of the test's own; the built-in look again afterwards.
class AppearanceManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The global receives a pointer to the temporary folder's path and not a copy, so TearDown
        // must put the old value back before tmp_ is destroyed.
        saved_ = gProgramFolder;
        gProgramFolder.path = const_cast<char*>(tmp_.Path().c_str());
        gProgramFolder.length = u32(tmp_.Path().size());
        Shown::messages.clear(), Shown::titles.clear(), Shown::icons.clear();
        UAppearance::SetMessageProc(&Shown::Record);
        m_ = UAppearance::New();
        menu_ = UMenu::New(nullptr, nullptr, 0);
    }
    void TearDown() override {
        UMenu::Dispose(&menu_);
        UAppearance::Dispose(&m_);
        UAppearance::SetMessageProc(nullptr);
        UAppearance::SetDownloadAddress(nullptr, 0);
        // Needed beside the manager's disposal because the look belongs to the process and not to
        // one manager.
        UInterface::SetAppearanceData(nullptr, 0);
        gProgramFolder = saved_;
    }
    // Gives one file for each outcome: Slate loads, Macx is meant for another system, Code0 is
    // usable everywhere, and Broken.vum carries the Colors812 data, which is refused.
    void Folder() {
        tmp_.Mkdir("Appearances");
        tmp_.Write("Appearances/Slate.vum", ReadFixture("Slate"));
        tmp_.Write("Appearances/Macx.vum", ReadFixture("Macx"));
        tmp_.Write("Appearances/Code0.vum", ReadFixture("Code0"));
        tmp_.Write("Appearances/Broken.vum", ReadFixture("Colors812"));
    }
    u32 Find(const char* text) { return UMenu::FindItemByText(menu_, reinterpret_cast<const u8*>(text), u32(std::strlen(text))); }
    TempFolder tmp_;
    SProgramFolder saved_;
    SAppearanceManager* m_ = nullptr;
    SMenu* menu_ = nullptr;
};

}  // namespace

TEST(AppearanceSchemes, PackedListsHaveTheirSizes) {
    // The size of a packed list follows from its palette: 2 count bytes, 3 bytes a palette entry
    // and 1 index byte for each of 204 colours. Scheme 1 has 2 + 3 * 108 + 204 = 530 bytes.
    const struct {
        u32 id, palette, bytes;
    } sizes[] = {{1, 108, 530}, {2, 79, 443},  {3, 83, 455},  {4, 86, 464},  {5, 86, 464},  {6, 81, 449},
                 {7, 54, 368},  {8, 78, 440},  {9, 72, 422},  {10, 78, 440}, {11, 80, 446}, {12, 78, 440},
                 {13, 82, 452}, {14, 78, 440}, {15, 77, 437}, {kSchemePink, 76, 434}};
    for (const auto& s : sizes) {
        u32 size = 0;
        const u8* packed = static_cast<const u8*>(UResource::Get(FourCC("SCHM"), s.id, &size));
        ASSERT_NE(packed, nullptr) << s.id;
        EXPECT_EQ(size, s.bytes) << s.id;
        EXPECT_EQ(packed[0], s.palette) << s.id;
        EXPECT_EQ(packed[1], 204) << s.id;
        u32 data = 0, count = 0;
        u8* block = UAppearance::MakeBuiltinData(s.id, &data, &count);
        EXPECT_EQ(data, 1020u);
        EXPECT_EQ(count, 204u);
        EXPECT_EQ(block[126], 1);
        // The word at 60 is the offset of the colours and the word at 64 their size, 204 colours
        // of 4 bytes = 816.
        EXPECT_EQ(UWire::GetU32(block + 60), 136u);
        EXPECT_EQ(UWire::GetU32(block + 64), 816u);
        EXPECT_NO_THROW(UInterface::ValidateAppearanceData(block, data));
        // Colour k is the palette entry its index names.
        const u32 k = 5, index = packed[2 + 3 * packed[0] + k];
        // An unpacked colour is a zero byte and then the three palette bytes, hence the + 1:
        // colour 5 starts at 136 + 20 = 156 and its first palette byte is at 157.
        EXPECT_EQ(block[136 + 4 * k + 1], packed[2 + 3 * index]);
        UMemory::Free(&block);
    }
    // 16 and 0 lie just outside the numbered schemes 1 to 15 and raise the same code.
    EXPECT_EQ(CodeOf([] { UAppearance::MakeBuiltinData(16, nullptr, nullptr); }), 0x1000cu);
    EXPECT_EQ(CodeOf([] { UAppearance::MakeBuiltinData(0, nullptr, nullptr); }), 0x1000cu);
}

TEST(AppearanceSchemes, UnpackColorsRefusesShortAndOddLists) {
    // A palette of two entries, (1, 2, 3) and (4, 5, 6). The resize adds 204 indexes that all name
    // entry 1, so each colour comes out as 0, 4, 5, 6 and the list is 212 bytes long.
    std::vector<u8> list = {2, 204, 1, 2, 3, 4, 5, 6};
    list.resize(2 + 6 + 204, 1);
    u32 colors[221], count = 9;
    EXPECT_TRUE(UAppearance::UnpackColors(list.data(), u32(list.size()), colors, &count));
    EXPECT_EQ(count, 204u);
    const u8 want[4] = {0, 4, 5, 6};
    EXPECT_EQ(std::memcmp(colors, want, 4), 0);
    EXPECT_FALSE(UAppearance::UnpackColors(list.data(), u32(list.size() - 1), colors, &count));
    // A refused list also sets the count to 0, so the 204 of the earlier call does not remain.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(UAppearance::UnpackColors(list.data(), 15, colors, &count));
    // The list is long enough for 203 indexes but is still refused. The count 222 tried next would
    // not fit the 221 colours of the array.
    list[1] = 203;
    EXPECT_FALSE(UAppearance::UnpackColors(list.data(), u32(list.size()), colors, &count));
    list[1] = 222;
    EXPECT_FALSE(UAppearance::UnpackColors(list.data(), u32(list.size()), colors, &count));
    list[1] = 204, list[2 + 6] = 7;   // an index past the palette reads colour 0
    EXPECT_TRUE(UAppearance::UnpackColors(list.data(), u32(list.size()), colors, &count));
    EXPECT_EQ(colors[0], 0u);
}

// Without an Appearances folder the menu offers the built-in look, schemes 1 to 15, a separator
// and "More...", 18 items in all. A scheme's item index equals its id, so item 3 sets schemeId 3.
TEST_F(AppearanceManager, MissingFolderGivesTheEighteenItems) {
    UAppearance::FillMenu(m_, menu_);
    ASSERT_EQ(UMenu::GetItemCount(menu_), 18u);
    EXPECT_EQ(ItemText(menu_, 0), "Vudo Virezudidov");
    EXPECT_EQ(ItemText(menu_, 3), "Blue Jeans");
    EXPECT_EQ(ItemText(menu_, 15), "Turquoise Hilites");
    EXPECT_TRUE(UMenu::IsSeparator(menu_, 16));
    EXPECT_EQ(ItemText(menu_, 17), "More...");
    EXPECT_EQ(UMenu::GetItemValue(menu_, 17), 109u);
    EXPECT_EQ(UMenu::GetSelection(menu_), 0);
    // A scheme chosen, then the menu filled again: its item is selected.
    UAppearance::SelectFromMenu(m_, menu_, 3);
    EXPECT_EQ(m_->schemeId, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_->name.text), m_->name.len), "Blue Jeans");
    u32 count = 0;
    // The size of the colour table tells which look is installed: 204 for a scheme,
    // kThemeColorCount for the built-in one.
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, 204u);
    // The new selection can only come from the choice held in the manager.
    UAppearance::FillMenu(m_, menu_);
    EXPECT_EQ(UMenu::GetSelection(menu_), 3);
    // "More..." with no address configured opens nothing and keeps the scheme's item.
    UAppearance::SelectFromMenu(m_, menu_, 17);
    EXPECT_EQ(UMenu::GetSelection(menu_), 3);
    // A bad address: the opener's error is caught and the menu stays usable.
    UAppearance::SetDownloadAddress(reinterpret_cast<const u8*>("not a url \x01"), 11);
    // Code 0 means that no error got out of the menu call.
    EXPECT_EQ(CodeOf([&] { UAppearance::SelectFromMenu(m_, menu_, 17); }), 0u);
    EXPECT_EQ(UMenu::GetSelection(menu_), 3);
    UAppearance::SelectFromMenu(m_, menu_, 0);
    EXPECT_EQ(m_->data, nullptr);
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, kThemeColorCount);
}

// Covers a folder with entries of several kinds. The subfolder and the pipe must be left out,
// while the symbolic link to a file is listed under its own name.
TEST_F(AppearanceManager, RealFolderListsFilesAndLinksOnly) {
    Folder();
    tmp_.Mkdir("Appearances/Sub");
    ASSERT_EQ(symlink("Slate.vum", (tmp_.Path() + "/Appearances/Link.vum").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp_.Path() + "/Appearances/Pipe").c_str(), 0644), 0);
    UAppearance::FillMenu(m_, menu_);
    std::vector<std::string> items;
    for (u32 i = 0; i < UMenu::GetItemCount(menu_); ++i) items.push_back(UMenu::IsSeparator(menu_, i) ? "-" : ItemText(menu_, i));
    EXPECT_EQ(items[0], "Vudo Virezudidov");
    EXPECT_EQ(items[1], "-");
    std::vector<std::string> files(items.begin() + 2, items.end());
    // Sorted because the order in which a folder is read is not fixed; the test requires the
    // names, not their order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Broken.vum", "Code0.vum", "Link.vum", "Macx.vum", "Slate.vum"}));
    EXPECT_EQ(UMenu::GetItemValue(menu_, 2), 256u);
    EXPECT_EQ(UMenu::GetSelection(menu_), 0);

    // A file chosen is installed and named; the previous data is freed after the new one is in.
    UAppearance::SelectFromMenu(m_, menu_, Find("Slate.vum"));
    u8 l, t, r, b;
    // Slate's top margin of 30 serves as its mark: if it is still 30 after a failed choice, the
    // look was not touched.
    UThemeDraw::GetWindowFrameMargins(0xF, &l, &t, &r, &b);
    EXPECT_EQ(t, 30);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_->name.text), m_->name.len), "Slate.vum");
    // Reconcile: a corrupt file raises 0x1000a and shows nothing; the look and its item stay.
    EXPECT_EQ(CodeOf([&] { UAppearance::SelectFromMenu(m_, menu_, Find("Broken.vum")); }), 0x1000au);
    EXPECT_TRUE(Shown::messages.empty());
    // The user's click had already picked another item, so a refused choice must move the
    // selection back to the look in force.
    EXPECT_EQ(UMenu::GetSelection(menu_), i32(Find("Slate.vum")));
    UThemeDraw::GetWindowFrameMargins(0xF, &l, &t, &r, &b);
    EXPECT_EQ(t, 30);
    // A file for another system shows its message and raises nothing.
    EXPECT_EQ(CodeOf([&] { UAppearance::SelectFromMenu(m_, menu_, Find("Macx.vum")); }), 0u);
    ASSERT_EQ(Shown::messages.size(), 1u);
    EXPECT_EQ(Shown::messages[0], "This appearance file cannot be used on your current operating system.");
    EXPECT_EQ(Shown::icons[0], 1u);
    EXPECT_EQ(UMenu::GetSelection(menu_), i32(Find("Slate.vum")));
    // Code 0 is usable everywhere.
    UAppearance::SelectFromMenu(m_, menu_, Find("Code0.vum"));
    EXPECT_EQ(UThemeDraw::GetThemeColor(2), ThemeRgb(0x00AA00));
    // The scheme fallback items are not offered here, but 'pink' always is.
    UAppearance::SelectFromMenu(m_, menu_, kSchemePink);
    // This choice leaves the name empty and the scheme id 0, so only the data pointer shows that
    // an appearance is loaded.
    EXPECT_EQ(m_->name.len, 0);
    EXPECT_EQ(m_->schemeId, 0);
    EXPECT_NE(m_->data, nullptr);
}

TEST_F(AppearanceManager, FilesOverTheLimitAndLongNamesAreRefused) {
    Folder();
    const std::string big = tmp_.Path() + "/Appearances/Big.vum";
    // truncate sets the length without writing the contents, so the 33 MB file is made quickly.
    ASSERT_EQ(system(("truncate -s 33M '" + big + "'").c_str()), 0);
    // A saved record has 116 - 21 = 95 bytes for the name, so 96 characters is one too many.
    const std::string longName(96, 'n');
    tmp_.Write("Appearances/" + longName, ReadFixture("Code0"));
    UAppearance::FillMenu(m_, menu_);
    u32 before = 0;
    // Counted after the menu is filled, so that its own allocations don't matter. Equal counts
    // around the refused load show that it left no block behind.
    UMemory::GetBlockCount(&before);
    EXPECT_EQ(CodeOf([&] { UAppearance::SelectFromMenu(m_, menu_, Find("Big.vum")); }), 0x1000eu);
    u32 after = 0;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(CodeOf([&] { UAppearance::SelectFromMenu(m_, menu_, Find(longName.c_str())); }), 0x1000bu);
    EXPECT_EQ(m_->data, nullptr);
    EXPECT_EQ(UMenu::GetSelection(menu_), 0);
}

// Follows a choice through its saved record, then feeds the manager records that are made by hand,
// point to a deleted file, name paths, or are malformed.
TEST_F(AppearanceManager, SaveAndRestore) {
    Folder();
    UAppearance::FillMenu(m_, menu_);
    UAppearance::SelectFromMenu(m_, menu_, Find("Slate.vum"));
    u32 size = 0;
    // The record is a block the caller must free. It has a four-byte head, the scheme at byte 16,
    // the name's length at byte 20 and the name from byte 21, with zeros after it. Byte 16 is 0
    // here because the choice is a file.
    u8* record = UAppearance::Save(m_, &size);
    ASSERT_EQ(size, 116u);
    const u8 head[] = {0xB7, 0x1A, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(record, head, 4), 0);
    EXPECT_EQ(record[16], 0);
    EXPECT_EQ(record[20], 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 21), 9), "Slate.vum");
    for (u32 i = 21 + 9; i < 116; ++i) EXPECT_EQ(record[i], 0) << i;

    // Scheme 3 restores "Blue Jeans" even though the folder exists.
    SAppearanceManager* other = UAppearance::New();
    std::vector<u8> scheme(116, 0);
    std::memcpy(scheme.data(), head, 4);
    scheme[16] = 3;
    const char name[] = "Blue Jeans";
    scheme[20] = 10;
    std::memcpy(scheme.data() + 21, name, 10);
    UAppearance::Restore(other, scheme.data(), 116);
    EXPECT_EQ(other->schemeId, 3);
    EXPECT_NE(other->data, nullptr);
    EXPECT_TRUE(Shown::messages.empty());
    UAppearance::Dispose(&other);
    u32 count = 0;
    UThemeDraw::GetColorTable(&count);
    // m_ still holds Slate at this point, but the look is shared, so disposing another manager
    // changes what is drawn.
    EXPECT_EQ(count, kThemeColorCount);   // disposing installed the built-in look first

    // A deleted file: the message, the built-in look kept, the name kept.
    SAppearanceManager* third = UAppearance::New();
    unlink((tmp_.Path() + "/Appearances/Slate.vum").c_str());
    UAppearance::Restore(third, record, size);
    ASSERT_EQ(Shown::messages.size(), 1u);
    // A result of 0 from rfind with position 0 means that the message starts with this text. The
    // text is 54 characters long, so a size over 55 shows that a reason follows it.
    EXPECT_EQ(Shown::messages[0].rfind("An error occurred while loading the Appearance file:\n\n", 0), 0u);
    EXPECT_GT(Shown::messages[0].size(), 55u);
    EXPECT_EQ(Shown::titles[0], "Error");
    EXPECT_EQ(Shown::icons[0], 3u);
    EXPECT_EQ(third->data, nullptr);
    EXPECT_EQ(third->name.len, 9);
    // Restoring the same choice again does nothing.
    UAppearance::Restore(third, record, size);
    // The kept name makes the second restore the same choice, so the user does not see the message
    // twice.
    EXPECT_EQ(Shown::messages.size(), 1u);
    // Names that would leave the folder never open anything outside it.
    for (const char* bad : {"..", ".", "../Appearance.vum", "a/b"}) {
        // Scheme byte 0 makes the record name a file, so the bad name itself is what gets tested.
        std::vector<u8> r(116, 0);
        std::memcpy(r.data(), head, 4);
        r[20] = u8(std::strlen(bad));
        std::memcpy(r.data() + 21, bad, r[20]);
        UAppearance::Restore(third, r.data(), 116);
        EXPECT_EQ(third->data, nullptr) << bad;
    }
    // One message from the deleted file and one for each of the four bad names.
    EXPECT_EQ(Shown::messages.size(), 5u);
    // Short or foreign records are ignored.
    UAppearance::Restore(third, scheme.data(), 115);
    // The length is right this time, but the first byte of the head is wrong. Had this record or
    // the 115 byte one been read, schemeId would be 3.
    scheme[0] = 0;
    UAppearance::Restore(third, scheme.data(), 116);
    EXPECT_EQ(third->schemeId, 0);
    UAppearance::Dispose(&third);
    UMemory::Free(&record);
}

// The startup file is loaded without a menu or a message. The same Macx data that shows a message
// when chosen from the menu is passed over silently here.
TEST_F(AppearanceManager, StartupFileAndSystemCheck) {
    tmp_.Write("Appearance.vum", ReadFixture("Macx"));
    UAppearance::LoadStartupFile(m_);
    EXPECT_EQ(m_->data, nullptr);
    EXPECT_TRUE(Shown::messages.empty());   // silent
    tmp_.Write("Appearance.vum", ReadFixture("Code0"));
    UAppearance::LoadStartupFile(m_);
    EXPECT_NE(m_->data, nullptr);
    // The startup look has no name, unlike a file chosen from the menu.
    EXPECT_EQ(m_->name.len, 0);
    tmp_.Write("Appearance.vum", ReadFixture("Colors812"));
    UAppearance::LoadStartupFile(m_);   // errors ignored, the look kept
    // Colour 2 still has Code0's value, so the failed load left the earlier look installed.
    EXPECT_EQ(UThemeDraw::GetThemeColor(2), ThemeRgb(0x00AA00));
    const std::string msft = ReadFixture("Msft"), macx = ReadFixture("Macx"), any = ReadFixture("Code0");
    EXPECT_TRUE(UAppearance::IsForOtherSystem(msft.data(), u32(msft.size()), false));
    EXPECT_TRUE(UAppearance::IsForOtherSystem(macx.data(), u32(macx.size()), false));
    EXPECT_FALSE(UAppearance::IsForOtherSystem(any.data(), u32(any.size()), false));
    // Cut to 135 bytes, the data that was just reported as another system's no longer is.
    EXPECT_FALSE(UAppearance::IsForOtherSystem(macx.data(), 135, false));
    // With both pointers null the manager's error is the one raised; a null menu has a code of its
    // own.
    EXPECT_EQ(CodeOf([] { UAppearance::FillMenu(nullptr, nullptr); }), 0x10019u);
    EXPECT_EQ(CodeOf([&] { UAppearance::FillMenu(m_, nullptr); }), 0x10002u);
    // Disposing a manager pointer that is already null must do no harm.
    SAppearanceManager* none = nullptr;
    UAppearance::Dispose(&none);
}
