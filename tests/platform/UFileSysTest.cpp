/*
 * Runs the UFileSys calls against a real temporary folder and checks results, raised error codes
 * and what is left on disk. Each fixture test makes that folder the program folder, so a bare name
 * resolves inside it; deeper places are given as packed paths or as folder references. A reference
 * comes from an open or create call, goes through reads, writes, moves or queries, and is handed
 * back to DisposeRef. Expected failures go through ErrorCodeOf, which gives 0 when nothing was
 * raised. Cases needing another user, a kill or a resource limit run in a child process, and the
 * parent then inspects the folder.
 */
#include "platform/UFileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/USystem.h"
#include "ScratchVolume.h"
#include "TempFolder.h"

namespace {

// Builds the string from the returned pointer and length, so the result is a copy that stays
// usable after the reference is renamed or disposed.
std::string PathOf(SFileRef* ref) {
    u32 n = 0;
    const char* p = UFileSys::GetPath(ref, &n);
    return std::string(p, n);
}

// A packed path: u16 count, then per item u16 0, u8 length, the bytes.
std::vector<u8> Packed(const std::vector<std::string>& items) {
    // The two bytes reserved here are filled with the item count. {"sub"} becomes 8 bytes: 2 for
    // the count, 2 zero bytes, the length 3, then the three letters. The length is cast to u8, so
    // an item must not exceed 255 bytes.
    std::vector<u8> out(2);
    UWire::PutU16(out.data(), u16(items.size()));
    for (const std::string& s : items) {
        out.push_back(0);
        out.push_back(0);
        out.push_back(u8(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Points the global program folder at a fresh temporary folder for one test. The saved copy is
// taken when the fixture is built, before SetUp overwrites the global, and TearDown puts it back
// while tmp still exists. The global borrows tmp's path string, so tmp must not go away before
// that.
struct FileSys : ::testing::Test {
    TempFolder tmp;
    SProgramFolder saved = gProgramFolder;
    void SetUp() override {
        UFileSys::Init();
        gProgramFolder.path = const_cast<char*>(tmp.Path().c_str());
        gProgramFolder.length = u32(tmp.Path().size());
    }
    void TearDown() override { gProgramFolder = saved; }
    // Opens a name directly in the program folder; the null packed path means no folders in
    // between. The caller owns the result, which is null for a missing file when
    // kOpenMissingGivesNull is set.
    SFileRef* Open(const std::string& name, u32 flags = 0) {
        SPString n = PStr(name);
        return UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &n, flags);
    }
    // Like Open, but creates the file. The last argument must not be null: CreateFileRules expects
    // 0x10002 for that.
    SFileRef* Create(const std::string& name, u32 flags = 0) {
        SPString n = PStr(name);
        return UFileSys::CreateFile(ProgramFolder(), nullptr, 0, &n, flags, "data");
    }
};

// SanitizeName works in place and returns the new length, so the check cuts the string to n first.
// Slash and zero bytes become '-', a name that is exactly "." or ".." has its first dot replaced,
// and "..." passes unchanged. The zero-byte case needs an explicit length of 3, or the string
// would end at "x".
TEST_F(FileSys, Names) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {".", "-"}, {"..", "-."}, {"a/b", "a-b"}, {std::string("x\0y", 3), "x-y"}, {"...", "..."},
        {std::string(300, 'n'), std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        u32 n = UFileSys::SanitizeName(reinterpret_cast<u8*>(s.data()), u32(s.size()));
        EXPECT_EQ(s.substr(0, n), c.out);
    }
    // The longest valid name is 255 bytes: 256 is refused, and the same buffer with length 255 is
    // accepted.
    std::string longName(256, 'a');
    EXPECT_FALSE(UFileSys::IsValidName(reinterpret_cast<const u8*>(longName.data()), 256));
    EXPECT_TRUE(UFileSys::IsValidName(reinterpret_cast<const u8*>(longName.data()), 255));
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(UFileSys::IsValidName(reinterpret_cast<const u8*>(bad), u32(strlen(bad)))) << bad;
}

// Opens the same file through a packed absolute path, through its parent's reference and through a
// path relative to the program folder, expecting the same path text each time. The malformed and
// forbidden paths follow.
TEST_F(FileSys, FolderValuesAndPackedPaths) {
    SPString tmpName = PStr("tmp");
    SFileRef* root = UFileSys::OpenFolder(FolderValue(2), nullptr, 0, &tmpName, 0);
    // The expected text has two slashes, so the joined path is compared as it stands, not in a
    // tidied form.
    EXPECT_EQ(PathOf(root), "//tmp");
    UFileSys::DisposeRef(&root);
    // DisposeRef takes the address of the reference and sets it to null, so a disposed reference
    // cannot be used again by accident.
    EXPECT_EQ(root, nullptr);

    tmp.Mkdir("sub");
    tmp.Write("sub/f", "x");
    SPString f = PStr("f");
    // With PackedBaseFolder the first item is itself a whole absolute path, slashes included; the
    // items after it are single folder names.
    std::vector<u8> packed = Packed({tmp.Path(), "sub"});
    SFileRef* ref = UFileSys::OpenFile(PackedBaseFolder(), packed.data(), u32(packed.size()), &f, 0);
    EXPECT_EQ(PathOf(ref), tmp / "sub/f");
    SFileRef* parent = UFileSys::GetParentFolder(ref, 0);
    EXPECT_EQ(PathOf(parent), tmp / "sub");
    SFileRef* viaRef = UFileSys::OpenFile(parent, nullptr, 0, &f, 0);
    EXPECT_EQ(PathOf(viaRef), tmp / "sub/f");
    UFileSys::DisposeRef(&viaRef);
    UFileSys::DisposeRef(&parent);
    UFileSys::DisposeRef(&ref);
    std::vector<u8> sub = Packed({"sub"});
    ref = UFileSys::OpenFile(ProgramFolder(), sub.data(), u32(sub.size()), &f, 0);
    EXPECT_EQ(PathOf(ref), tmp / "sub/f");
    UFileSys::DisposeRef(&ref);

    // PackedBaseFolder has no folder of its own to fall back on, so a missing block is an error
    // here, although ProgramFolder accepts one.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFile(PackedBaseFolder(), nullptr, 0, &f, 0); }), 0x3007au);
    // A block without items is not a valid path list.
    std::vector<u8> empty = Packed({});
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFile(PackedBaseFolder(), empty.data(), u32(empty.size()), &f, 0); }), 0x1000au);
    std::vector<u8> corrupt = Packed({"sub"});
    // Byte 4 is the length of the first item: two count bytes and two zero bytes come before it.
    // It now claims 40 bytes where three follow, so the parser has to check the length against the
    // end of the block.
    corrupt[4] = 40;
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFile(ProgramFolder(), corrupt.data(), u32(corrupt.size()), &f, 0); }), 0x1000au);
    std::vector<u8> dots = Packed({".."});
    // ".." is refused in both positions, with different codes. As the last name to open it is an
    // invalid name, 0x30076, like "a/b" below; as a folder on the way to another name it gives
    // 0x30068, the code for a missing folder in the path.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFolder(ProgramFolder(), dots.data(), u32(dots.size()), nullptr, 0); }), 0x30076u);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFolder(ProgramFolder(), dots.data(), u32(dots.size()), &f, 0); }), 0x30068u);
    SPString slash = PStr("a/b");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFile(ProgramFolder(), nullptr, 0, &slash, 0, "d"); }), 0x30076u);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::GetKind(FolderValue(0)); }), 0x10019u);
}

// Covers which kinds of item each open call accepts. OpenItem reports a link as a link, while
// OpenFile and Exists look at what the link leads to.
TEST_F(FileSys, OpeningKinds) {
    tmp.Write("file", "hello");
    tmp.Mkdir("dir");
    mkfifo((tmp / "fifo").c_str(), 0600);
    symlink("missing", (tmp / "dangling").c_str());
    symlink("dir", (tmp / "dirlink").c_str());
    symlink("file", (tmp / "filelink").c_str());
    // A code of 0 means the open must succeed, and kind is then compared; in the failing rows kind
    // is not looked at.
    struct Case { const char* name; u32 flags; u32 code; u32 kind; };
    const Case openItem[] = {
        {"file", 0, 0, kItemFile}, {"dir", 0, 0, kItemFolder}, {"fifo", 0, 0x30077, 0},
        {"dangling", 0, 0, kItemBrokenLink}, {"dirlink", 0, 0, kItemFolderLink}, {"filelink", 0, 0, kItemLink},
        {"nothing", 0, 0x30066, 0},
    };
    for (const Case& c : openItem) {
        SCOPED_TRACE(c.name);
        SPString n = PStr(c.name);
        // Starts as null because a raised error skips the assignment inside the lambda. The
        // failing rows therefore also hand DisposeRef a null reference.
        SFileRef* ref = nullptr;
        EXPECT_EQ(ErrorCodeOf([&] { ref = UFileSys::OpenItem(ProgramFolder(), nullptr, 0, &n, c.flags); }), c.code);
        if (ref) {
            EXPECT_EQ(UFileSys::GetKind(ref), c.kind);
            // Of these kinds, a plain file alone comes with an open descriptor; folders and links
            // are references by path, with a negative descriptor.
            EXPECT_EQ(UFileSys::GetDescriptor(ref) >= 0, c.kind == kItemFile);
        }
        UFileSys::DisposeRef(&ref);
    }
    EXPECT_EQ(ErrorCodeOf([&] { Open("dir"); }), 0x3006au);
    // The flag turns absence into null and nothing else: a folder under that name still raises the
    // same error as without the flag.
    EXPECT_EQ(ErrorCodeOf([&] { Open("dir", kOpenMissingGivesNull); }), 0x3006au);
    EXPECT_EQ(Open("nothing", kOpenMissingGivesNull), nullptr);
    // OpenFile reports a missing file as 0x30067, while OpenItem above used 0x30066 for the same
    // missing name.
    EXPECT_EQ(ErrorCodeOf([&] { Open("nothing"); }), 0x30067u);
    SPString file = PStr("file"), none = PStr("none");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &file, 0); }), 0x3006bu);
    EXPECT_EQ(UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &none, kOpenMissingGivesNull), nullptr);
    // OpenFile follows the link, so the kind is that of the target; OpenItem gave kItemLink for
    // the same name.
    SFileRef* viaLink = Open("filelink");
    EXPECT_EQ(UFileSys::GetKind(viaLink), kItemFile);
    UFileSys::DisposeRef(&viaLink);
    EXPECT_TRUE(UFileSys::Exists(ProgramFolder(), nullptr, 0, &file));
    EXPECT_FALSE(UFileSys::Exists(ProgramFolder(), nullptr, 0, &none));
    SPString dangling = PStr("dangling");
    // The link itself is present, but its target is not, and Exists answers for the target.
    EXPECT_FALSE(UFileSys::Exists(ProgramFolder(), nullptr, 0, &dangling));
}

// Checks what happens when the name is already taken, for files and for folders: without a flag
// the create is refused, kCreateOpenExisting keeps what is there, and kCreateReplace empties a
// file but does not remove a folder that is in the way.
TEST_F(FileSys, CreateFileRules) {
    tmp.Write("old", "old contents");
    SFileRef* ref = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { ref = Create("old"); }), 0x30073u);
    ref = Create("old", kCreateOpenExisting);
    // "old contents" is 12 bytes long, so an untouched size shows that the existing file was
    // opened without being cut.
    EXPECT_EQ(UFileSys::GetSize(ref, 0), 12u);
    UFileSys::DisposeRef(&ref);
    ref = Create("old", kCreateReplace);
    EXPECT_EQ(UFileSys::GetSize(ref, 0), 0u);
    UFileSys::DisposeRef(&ref);
    ref = Create("new");
    struct stat st;
    ASSERT_EQ(stat((tmp / "new").c_str(), &st), 0);
    // New files are private to their owner. ReplaceKeepsModeAndLinks uses 0640 so that a kept mode
    // can be told from this default.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Close-on-exec keeps the descriptor from leaking into programs that this process starts.
    EXPECT_EQ(fcntl(UFileSys::GetDescriptor(ref), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(UFileSys::GetOpenFlags(ref), 0x13u);
    UFileSys::DisposeRef(&ref);
    SPString n = PStr("x");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFile(ProgramFolder(), nullptr, 0, &n, 0, nullptr); }), 0x10002u);
    tmp.Mkdir("adir");
    EXPECT_EQ(ErrorCodeOf([&] { Create("adir", kCreateReplace); }), 0x30073u);
    // Folders.
    SPString d = PStr("d");
    SFileRef* folder = UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &d, 0);
    EXPECT_EQ(UFileSys::GetKind(folder), kItemFolder);
    UFileSys::DisposeRef(&folder);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &d, 0); }), 0x30073u);
    folder = UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &d, kCreateOpenExisting);
    UFileSys::DisposeRef(&folder);
    // The folder has to hold something: the point is that replacing must not throw away its
    // contents.
    tmp.Write("d/inside", "x");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &d, kCreateReplace); }), 0x30073u);
    SPString old = PStr("old");
    // Opening an existing item needs the right kind as well: "old" is a file, so asking for a
    // folder of that name is still refused.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &old, kCreateOpenExisting); }), 0x30073u);
}

// Walks one file through reads, writes, truncation, replacement and closing. The steps build on
// each other, so the expected contents at each point depend on the lines before it.
TEST_F(FileSys, ReadWriteAtOffsets) {
    SFileRef* ref = Create("data");
    UFileSys::WriteAt(ref, 0, "0123456789", 10, 0);
    // The length goes in as the number of bytes wanted and comes out as the number read. Asking
    // for 4 at offset 8 of a 10-byte file gives 2.
    u32 length = 4;
    u8* block = UFileSys::ReadAt(ref, 8, &length, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), "89");   // cut at the end
    UMemory::Free(&block);
    length = 4;
    // Offset 10 is exactly the end: that is no error but a null block and a length of 0, so there
    // is nothing to free.
    EXPECT_EQ(UFileSys::ReadAt(ref, 10, &length, 0), nullptr);
    EXPECT_EQ(length, 0u);
    length = 4;
    // The second fork reads as empty but cannot be written, so readers need no special case while
    // a write that would lose data is reported.
    EXPECT_EQ(UFileSys::ReadAt(ref, 0, &length, kSecondFork), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::WriteAt(ref, 0, "x", 1, kSecondFork); }), 0x10005u);
    char buf[16] = {};
    // Offset 3 of 10 bytes leaves 7, less than the 16 asked for; the count returned is the part of
    // the buffer that is valid.
    EXPECT_EQ(UFileSys::ReadAtInto(ref, 3, buf, 16, 0), 7u);
    EXPECT_EQ(std::string(buf, 7), "3456789");
    // Beyond 4 GiB: the offsets are 64-bit.
    const u64 far = 0x100000010ull;
    // An offset cut to 32 bits would be 0x10, and the size would come out as 19 instead of far +
    // 3. The gap before the offset is a hole on file systems with sparse files, so this need not
    // take 4 GiB of disk.
    UFileSys::WriteAt(ref, far, "far", 3, 0);
    EXPECT_EQ(UFileSys::GetSize(ref, 0), far + 3);
    EXPECT_EQ(UFileSys::ReadAtInto(ref, far, buf, 3, 0), 3u);
    EXPECT_EQ(std::string(buf, 3), "far");
    UFileSys::TruncateTo(ref, 10);
    UFileSys::TruncateTo(ref, 100);   // not longer: left alone
    EXPECT_EQ(UFileSys::GetSize(ref, 0), 10u);
    EXPECT_EQ(UFileSys::Append(ref, "AB", 2, 0), 2u);
    EXPECT_EQ(tmp.Read("data"), "0123456789AB");
    UFileSys::ReplaceContents(ref, "xyz", 3, 0);
    EXPECT_EQ(tmp.Read("data"), "xyz");
    // The reference still reads and writes the replaced file.
    EXPECT_EQ(UFileSys::ReadAtInto(ref, 0, buf, 16, 0), 3u);
    // Appending goes through the reference's descriptor, so this also shows that after the replace
    // it belongs to the new file and not to the one it displaced.
    UFileSys::Append(ref, "!", 1, 0);
    EXPECT_EQ(tmp.Read("data"), "xyz!");
    // Empty data is refused for both calls, so ReplaceContents is no way to empty a file;
    // TruncateTo or kCreateReplace works on the length instead.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::ReplaceContents(ref, "", 0, 0); }), 0x10002u);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::Append(ref, "", 0, 0); }), 0x10002u);
    void* owned = UMemory::AllocCopy("owned", 5);
    // The call takes over the block and clears the caller's pointer, so the caller must neither
    // free nor reuse it.
    UFileSys::WriteAtAndFree(ref, 0, &owned, 5, 0);
    EXPECT_EQ(owned, nullptr);
    owned = UMemory::AllocCopy("q", 1);
    EXPECT_THROW(UFileSys::WriteAtAndFree(ref, 0, &owned, 1, kSecondFork), SError);   // freed anyway
    // Closing gives up the descriptor but not the reference. Later reads and writes raise 0x3006a,
    // and the reference must still be disposed.
    UFileSys::CloseFile(ref);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::ReadAtInto(ref, 0, buf, 1, 0); }), 0x3006au);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::WriteAt(ref, 0, "x", 1, 0); }), 0x3006au);
    UFileSys::DisposeRef(&ref);
    // Reading a descriptor opened for writing only.
    SFileRef* writeOnly = Open("data", kOpenWrite);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::ReadAtInto(writeOnly, 0, buf, 1, 0); }), 0x30077u);
    UFileSys::DisposeRef(&writeOnly);
}

// A replacement puts a new file under the old name, so the old file's mode has to be carried over,
// and a link must be followed first, or the link itself would turn into a plain file.
TEST_F(FileSys, ReplaceKeepsModeAndLinks) {
    tmp.Write("target", "long old contents");
    chmod((tmp / "target").c_str(), 0640);
    symlink("target", (tmp / "link").c_str());
    SFileRef* ref = Open("link");
    UFileSys::ReplaceContents(ref, "new", 3, 0);
    UFileSys::DisposeRef(&ref);
    EXPECT_EQ(tmp.Read("target"), "new");
    struct stat st;
    ASSERT_EQ(lstat((tmp / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat((tmp / "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A write that fails part-way (here: the file-size limit) must leave the old contents whole.
TEST_F(FileSys, FailedReplaceLeavesOldContents) {
    std::string old(3000, 'o');
    tmp.Write("settings", old);
    // The limit applies to the whole process, and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child.
    pid_t child = fork();
    if (child == 0) {
        // Going over the limit sends SIGXFSZ, which kills the process by default. When it is
        // ignored, write fails with an error that ReplaceContents can report.
        signal(SIGXFSZ, SIG_IGN);
        // The old 3000 bytes fit under 4096 and the new 10000 do not, so the write breaks off
        // part-way.
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        SPString n = PStr("settings");
        SFileRef* ref = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &n, 0);
        std::string big(10000, 'n');
        u32 code = ErrorCodeOf([&] { UFileSys::ReplaceContents(ref, big.data(), u32(big.size()), 0); });
        // Exits with 1 if the replace claimed success. _exit skips the destructors of the copied
        // fixture and the test runner's own report in the child.
        _exit(code == 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the replace must report the failure";
    EXPECT_EQ(tmp.Read("settings"), old);
    DIR* d = opendir(tmp.Path().c_str());
    // Counts names that do not start with a dot, and dot names longer than two characters. That
    // leaves out "." and ".." but counts hidden temporaries, so the settings file alone gives 1.
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.' || strlen(e->d_name) > 2;
    closedir(d);
    EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

// The same promise on a full disk. Old and new contents would each fit in 64k, but 40000 and 60000
// bytes do not fit together, so a replacement that writes the new file before dropping the old one
// must run out of room.
TEST_F(FileSys, FailedReplaceOnFullFileSystem) {
    std::string disk = tmp / "small disk";
    mkdir(disk.c_str(), 0755);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string old(40000, 'o');
    {
        // The inner scope closes the stream, which flushes the old contents to disk before the
        // file is opened for replacing.
        std::ofstream out(disk + "/settings", std::ios::binary);
        out << old;
    }
    SPString n = PStr("settings");
    std::vector<u8> packed = Packed({disk});
    SFileRef* ref = UFileSys::OpenFile(PackedBaseFolder(), packed.data(), u32(packed.size()), &n, 0);
    std::string big(60000, 'n');
    u32 code = ErrorCodeOf([&] { UFileSys::ReplaceContents(ref, big.data(), u32(big.size()), 0); });
    UFileSys::DisposeRef(&ref);
    EXPECT_EQ(code, 0x30070u) << "a full disk says so";
    EXPECT_EQ(TempFolder::ReadPath(disk + "/settings"), old);
    // A lazy unmount detaches the disk from the folder even if something still holds it busy, so
    // the temporary folder can be cleared.
    umount2(disk.c_str(), MNT_DETACH);
}

// A new file in the place of an old one: made beside it, the old one into the trash, the new one
// under its name; whatever fails, the old file is where it was and no temporary is left.
TEST_F(FileSys, CreateInPlaceOfNeverLeavesTheOldFileOnlyInTheTrash) {
    const std::string home = tmp / "home", uid = std::to_string(geteuid());
    ScratchVolume volume(tmp / "volume");
    if (!volume.Mounted()) GTEST_SKIP() << "no volume of our own here (not root)";
    const char* savedHome = getenv("HOME");
    // Copied at once, because the pointer from getenv may stop being valid after the setenv calls
    // below.
    const std::string restoreHome = savedHome ? savedHome : "";
    struct Case {
        const char* name;
        std::string folder;    // where notes.txt is
        std::string homeDir;   // HOME
        bool full;             // the folder's volume has no room left
        std::string trashed;   // where the old file goes; empty: the replace fails
    };
    // A trash lies on the file's own volume: the home trash for files beside HOME, and ".Trash-"
    // plus the user id at the top of the second volume. The third row uses a plain file as HOME,
    // so no trash can be made there. The fourth fills the volume so the new file has no room. Both
    // must leave the old file in place.
    const Case cases[] = {
        {"the home volume", tmp / "plain", home, false, home + "/.Trash/notes.txt"},
        {"a second volume", volume.Path() + "/docs", home, false, volume.Path() + "/.Trash-" + uid + "/notes.txt"},
        {"a trash that takes nothing", tmp / "blocked", tmp / "home-is-a-file", false, ""},
        {"a full volume", volume.Path() + "/full", volume.Path() + "/home", true, ""},
    };
    mkdir(home.c_str(), 0755);
    std::ofstream(tmp / "home-is-a-file") << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mkdir(c.folder.c_str(), 0755);
        // Results are not checked, because some folders already exist from an earlier row, and in
        // the third row HOME is a file on purpose, so this call and the next one fail.
        mkdir(c.homeDir.c_str(), 0755);
        mkdir((c.homeDir + "/.Trash").c_str(), 0700);   // the trash exists before the disk fills
        std::ofstream(c.folder + "/notes.txt") << "the old notes";
        struct stat before;
        // The inode number identifies the old file itself. A rename within a volume keeps it, so
        // it shows later whether the name holds the same file or another one.
        ASSERT_EQ(stat((c.folder + "/notes.txt").c_str(), &before), 0);
        // Filling comes after the folders and the old file are in place; on a full volume they
        // could no longer be made.
        if (c.full) volume.Fill();
        setenv("HOME", c.homeDir.c_str(), 1);
        const std::vector<u8> packed = Packed({c.folder});
        SFileRef* folder = UFileSys::OpenFolder(PackedBaseFolder(), packed.data(), u32(packed.size()), nullptr, 0);
        const SPString name = PStr("notes.txt");
        SFileRef* made = nullptr;
        const u32 code = ErrorCodeOf([&] { made = UFileSys::CreateInPlaceOf(folder, &name, kOpenRead | kOpenWrite); });
        struct stat now;
        ASSERT_EQ(stat((c.folder + "/notes.txt").c_str(), &now), 0) << "the name is empty";
        if (c.trashed.empty()) {
            EXPECT_NE(code, 0u);
            EXPECT_EQ(made, nullptr);
            // Equal contents would not be enough: a copy put back under the name would read the
            // same but have another inode.
            EXPECT_EQ(now.st_ino, before.st_ino) << "the old file moved";
            EXPECT_EQ(TempFolder::ReadPath(c.folder + "/notes.txt"), "the old notes");
        } else {
            ASSERT_EQ(code, 0u);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(PathOf(made), c.folder + "/notes.txt");
            EXPECT_NE(now.st_ino, before.st_ino);
            // Writing through the returned reference and then reading by path shows that the
            // reference belongs to the file now under the name, and that the trashed one is
            // untouched.
            UFileSys::WriteAt(made, 0, "new", 3, 0);
            EXPECT_EQ(TempFolder::ReadPath(c.folder + "/notes.txt"), "new");
            EXPECT_EQ(TempFolder::ReadPath(c.trashed), "the old notes");
        }
        UFileSys::DisposeRef(&made);
        UFileSys::DisposeRef(&folder);
        // Nothing but the file itself is left in its folder.
        if (DIR* dir = opendir(c.folder.c_str())) {
            // Names starting with ".fill-" are let through as well; rfind at position 0 tests for
            // that prefix. A hidden temporary of any other form is reported.
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." && std::string(e->d_name) != "notes.txt" &&
                    std::string(e->d_name).rfind(".fill-", 0) != 0)
                    ADD_FAILURE() << "left behind: " << e->d_name;
            closedir(dir);
        }
    }
    // The environment belongs to the whole process, so later tests would otherwise see the HOME of
    // the last row.
    setenv("HOME", restoreHome.c_str(), 1);
}

// Descriptor 0 is a descriptor like any other.
TEST_F(FileSys, DescriptorZero) {
    tmp.Write("zero", "abc");
    // Standard input is parked on another descriptor and 0 is closed. Open gives the lowest free
    // number, so the next file opened gets descriptor 0, which code testing for fd > 0 would take
    // as "not open".
    int savedIn = dup(0);
    close(0);
    SFileRef* ref = Open("zero");
    int fd = UFileSys::GetDescriptor(ref);
    char buf[4] = {};
    u32 n = UFileSys::ReadAtInto(ref, 0, buf, 3, 0);
    UFileSys::DisposeRef(&ref);
    // fcntl gives -1 for a closed descriptor. This must be asked before dup2 puts standard input
    // back on 0, and the checks wait until after that.
    int stillOpen = fcntl(0, F_GETFD);
    dup2(savedIn, 0);
    close(savedIn);
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(stillOpen, -1) << "disposing closed descriptor 0";
}

TEST_F(FileSys, Information) {
    tmp.Mkdir("dir");
    tmp.Write("dir/a.png", "12345");
    tmp.Write("dir/b", "");
    SPString dirName = PStr("dir");
    SFileRef* dir = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &dirName, 0);
    // The caller supplies the strings that GetInfo fills. The comment starts as "junk" to show
    // that GetInfo clears a string it has nothing for, instead of leaving the old text.
    SPString name, type, comment = PStr("junk");
    SFileInfo info{};
    info.name = &name;
    info.typeName = &type;
    info.comment = &comment;
    UFileSys::GetInfo(dir, &info);
    EXPECT_EQ(info.kind, kItemFolder);
    EXPECT_EQ(info.itemCount, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name.text), name.len), "dir");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(type.text), type.len), "folder");
    EXPECT_EQ(comment.len, 0);
    // The struct's string pointers must survive the call, because the same info is passed again
    // for the file below.
    EXPECT_EQ(info.name, &name);
    struct stat st;
    stat((tmp / "dir").c_str(), &st);
    // Times count milliseconds from the start of 1900; 2208988800 is the number of seconds from
    // there to the Unix epoch. A file time of 0 would give 2208988800000, which needs 64 bits.
    EXPECT_EQ(info.modified, (u64(st.st_mtime) + 2208988800ull) * 1000);

    SPString png = PStr("a.png");
    SFileRef* file = UFileSys::OpenFile(dir, nullptr, 0, &png, 0);
    UFileSys::GetInfo(file, &info);
    EXPECT_EQ(info.kind, kItemFile);
    EXPECT_EQ(info.size, 5u);
    // The file holds just "12345", so the type can come from the extension alone and not from the
    // contents.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(type.text), type.len), "image/png");
    EXPECT_EQ(UFileSys::GetCategory(file), 19u);
    EXPECT_EQ(UFileSys::GetCategory(RootFolder()), 61u);
    u8 buf[300];
    // The call fills buf and returns its length. Both arguments are evaluated before the string
    // constructor reads buf, so filling it in the same expression works.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UFileSys::GetParentName(file, buf, sizeof buf)), "dir");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UFileSys::GetName(RootFolder(), buf, sizeof buf)), "/");
    u64 modified = 0, changed = 0, accessed = 0;
    UFileSys::GetTimes(file, &modified, &changed, &accessed);
    EXPECT_GT(modified, 0u);
    // A path that ends in a slash still has to give the last folder's name and not an empty one.
    std::string trailing = tmp / "dir/";
    UFileSys::SetPath(dir, reinterpret_cast<const u8*>(trailing.data()), u32(trailing.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UFileSys::GetName(dir, buf, sizeof buf)), "dir");
    SPString owner, group;
    // The returned mode includes the file type bits, so S_ISREG works on it; mask it with 0777 to
    // compare permissions.
    u32 mode = UFileSys::GetOwner(file, &owner, &group);
    EXPECT_TRUE(S_ISREG(mode));
    UFileSys::SetOwnerAndMode(file, 0777, 0604, nullptr, nullptr);
    stat((tmp / "dir/a.png").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    SPString nobody = PStr("no-such-user-zqw");
    // A user name the system does not know must raise an error, so that a caller does not believe
    // the owner was changed.
    EXPECT_NE(ErrorCodeOf([&] { UFileSys::SetOwnerAndMode(file, 0, 0, &nobody, nullptr); }), 0u);
    UFileSys::DisposeRef(&file);
    UFileSys::DisposeRef(&dir);
}

// A rename or move updates the reference's own path, so the same reference is used through every
// step and its path must match the disk each time.
TEST_F(FileSys, RenameMoveDelete) {
    tmp.Write("a.txt", "a");
    tmp.Write("b.txt", "b");
    tmp.Mkdir("dest");
    SFileRef* a = Open("a.txt");
    SPString b = PStr("b.txt");
    // The system's rename would silently replace b.txt. Here a taken name is refused, and the next
    // line confirms that its contents survived.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::Rename(a, &b); }), 0x30073u);
    EXPECT_EQ(tmp.Read("b.txt"), "b");
    SPString bad = PStr("x/y");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::Rename(a, &bad); }), 0x30076u);
    SPString c = PStr("c.txt");
    UFileSys::Rename(a, &c);
    EXPECT_EQ(PathOf(a), tmp / "c.txt");
    SPString destName = PStr("dest");
    SFileRef* dest = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &destName, 0);
    UFileSys::MoveTo(a, dest);
    EXPECT_EQ(PathOf(a), tmp / "dest/c.txt");
    EXPECT_EQ(tmp.Read("dest/c.txt"), "a");
    SPString d = PStr("d.txt");
    UFileSys::MoveAndRename(a, dest, &d);
    EXPECT_EQ(tmp.Read("dest/d.txt"), "a");
    // Giving a file its type's extension.
    UFileSys::SetTypeByExtension(a, FourCC("JPEG"), FourCC("GKON"));
    // Setting the type renames the file: the ".txt" extension is replaced by ".jpg", and the
    // reference follows.
    EXPECT_EQ(PathOf(a), tmp / "dest/d.jpg");
    // DeleteFile refuses a folder. DeleteFolder is used for it further down, once the one file
    // moved into it has been deleted.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::DeleteFile(dest); }), 0x3006au);
    UFileSys::DeleteFile(a);
    EXPECT_FALSE(UFileSys::Exists(dest, nullptr, 0, &d));
    UFileSys::DeleteFolder(dest);
    EXPECT_FALSE(UFileSys::Exists(ProgramFolder(), nullptr, 0, &destName));
    UFileSys::DisposeRef(&a);
    UFileSys::DisposeRef(&dest);
}

TEST_F(FileSys, AliasesResolveFromTheirFolder) {
    tmp.Mkdir("real");
    tmp.Write("real/doc", "doc");
    tmp.Mkdir("links");
    // Relative link text counts from the link's folder, not the working folder.
    symlink("../real/doc", (tmp / "links/rel").c_str());
    symlink((tmp / "real").c_str(), (tmp / "links/abs").c_str());
    symlink("nowhere", (tmp / "links/broken").c_str());
    SPString rel = PStr("rel"), abs = PStr("abs"), broken = PStr("broken"), linksName = PStr("links");
    SFileRef* links = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &linksName, 0);
    SFileRef* r = UFileSys::OpenItem(links, nullptr, 0, &rel, 0);
    EXPECT_EQ(UFileSys::GetKind(r), kItemLink);
    // Resolving changes the reference itself: the kind goes from link to file, and the path
    // becomes the target's. The result is checked by contents here, since the link text contains
    // ".." and the spelling of the path is not fixed by this test.
    EXPECT_TRUE(UFileSys::ResolveAlias(r, 0));
    EXPECT_EQ(UFileSys::GetKind(r), kItemFile);
    EXPECT_EQ(TempFolder::ReadPath(PathOf(r)), "doc");
    UFileSys::DisposeRef(&r);
    r = UFileSys::OpenItem(links, nullptr, 0, &abs, 0);
    EXPECT_EQ(UFileSys::GetKind(r), kItemFolderLink);
    UFileSys::ResolveAlias(r, 0);
    EXPECT_EQ(PathOf(r), tmp / "real");
    EXPECT_EQ(UFileSys::GetKind(r), kItemFolder);
    UFileSys::DisposeRef(&r);
    r = UFileSys::OpenItem(links, nullptr, 0, &broken, 0);
    // A link whose target is missing raises its own code, 0x3006d, although opening the link as an
    // item worked.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::ResolveAlias(r, 0); }), 0x3006du);
    UFileSys::DisposeRef(&r);
    // Creating an alias.
    SPString docName = PStr("doc"), made = PStr("made");
    std::vector<u8> real = Packed({"real"});
    SFileRef* doc = UFileSys::OpenFile(ProgramFolder(), real.data(), u32(real.size()), &docName, 0);
    // The new link is made in links and points to a file in another folder, so reading through it
    // below shows that the stored target is right from where the link lies. The reference returned
    // is to the link, not to doc.
    SFileRef* alias = UFileSys::CreateAlias(links, nullptr, 0, &made, 0, doc);
    EXPECT_EQ(UFileSys::GetKind(alias), kItemLink);
    EXPECT_EQ(TempFolder::ReadPath(tmp / "links/made"), "doc");
    UFileSys::DisposeRef(&alias);
    UFileSys::DisposeRef(&doc);
    UFileSys::DisposeRef(&links);
}

// Permissions are refused for an unprivileged user: the test binary runs itself again as
// "nobody" through setpriv with only this test selected.
TEST_F(FileSys, UnprivilegedUserIsRefused) {
    // The variable tells the two runs apart. Without it this is the privileged run that prepares
    // the files; with it, it names the folder that run prepared.
    const char* phase = getenv("ZQW_UNPRIVILEGED_DIR");
    if (phase) {
        ASSERT_NE(geteuid(), 0u);
        // The global borrows this string's characters, so dir must live until the checks are done.
        // It replaces the folder SetUp made for this second process.
        std::string dir = phase;
        gProgramFolder.path = const_cast<char*>(dir.c_str());
        gProgramFolder.length = u32(dir.size());
        EXPECT_EQ(ErrorCodeOf([&] { Open("secret"); }), 0x10014u);
        SFileRef* shared = Open("shared");   // flags 0: read-write falls back to read-only
        // 0x13 is also what a fresh read-write file reports in CreateFileRules, so the flags do
        // not show the fallback to read-only; the refused write below does.
        EXPECT_EQ(UFileSys::GetOpenFlags(shared), 0x13u);
        char buf[8];
        EXPECT_EQ(UFileSys::ReadAtInto(shared, 0, buf, 8, 0), 6u);
        EXPECT_NE(ErrorCodeOf([&] { UFileSys::WriteAt(shared, 0, "x", 1, 0); }), 0u);
        UFileSys::DisposeRef(&shared);
        // Asking for both read and write by name allows no fallback, unlike flags 0 above, so the
        // open itself is refused.
        EXPECT_EQ(ErrorCodeOf([&] { Open("shared", kOpenRead | kOpenWrite); }), 0x10014u);
        EXPECT_EQ(ErrorCodeOf([&] { Create("new"); }), 0x10014u);
        return;
    }
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    // Other users need to enter the folder to reach the files, but must not be able to create in
    // it; the refused Create above relies on that.
    chmod(tmp.Path().c_str(), 0755);
    tmp.Write("secret", "secret");
    chmod((tmp / "secret").c_str(), 0600);
    tmp.Write("shared", "shared");
    chmod((tmp / "shared").c_str(), 0644);
    char self[4096];
    // readlink does not add a terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string cmd = "ZQW_UNPRIVILEGED_DIR='" + tmp.Path() +
                      "' /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                      "' --gtest_filter=FileSys.UnprivilegedUserIsRefused >/dev/null 2>&1";
    int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    // The shell uses 126 for a program it may not run and 127 for one it cannot find. These mean
    // the second run never started, so the test is skipped, not failed.
    if (WEXITSTATUS(rc) == 126 || WEXITSTATUS(rc) == 127) GTEST_SKIP() << "the test program is out of reach of nobody";
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "the unprivileged run failed";
}

// The names on disk in a folder, "." and ".." left out.
std::set<std::string> NamesOnDisk(const std::string& folder) {
    std::set<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
    return names;
}

// The names a listing shows.
std::set<std::string> NamesListed(SFileRef* folder) {
    std::set<std::string> names;
    u32 size = 0;
    // The block starts with 8 bytes of header whose second u32 is the record count, and the
    // SFileInfo records follow. A null block counts as an empty listing. The names are copied into
    // the set before the block is freed.
    void* block = UFileSys::ListFolder(folder, 0, &size);
    if (!block) return names;
    u32 count = static_cast<u32*>(block)[1];
    auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
    for (u32 i = 0; i < count; ++i)
        names.insert(std::string(reinterpret_cast<const char*>(records[i].name->text), records[i].name->len));
    UMemory::Free(&block);
    return names;
}

// A file we may write in a folder we may not: the save is refused and the old bytes stay (a
// rewrite in place would leave a mixed file after a crash or a full disk).
TEST_F(FileSys, ReplaceWithoutASiblingIsRefused) {
    chmod(tmp.Path().c_str(), 0755);
    tmp.Write("doc", "old contents");
    // Anyone may write the file, while the folder's 0755 keeps others from adding names to it. A
    // replacement needs a new file beside the old one, so it must fail although the file is
    // writable.
    chmod((tmp / "doc").c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        // Groups go first and the user last: once the user id is dropped, the process no longer
        // has the right to change its groups.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        SFileRef* ref = Open("doc", kOpenRead | kOpenWrite);
        u32 code = ErrorCodeOf([&] { UFileSys::ReplaceContents(ref, "new", 3, 0); });
        // Exit 0 stands for the expected refusal, 1 for a save that went through, 2 for a
        // different error; 3 above means the user could not be changed.
        _exit(code == 0x10014 ? 0 : code == 0 ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved in place, 2: another error";
    EXPECT_EQ(tmp.Read("doc"), "old contents");
    EXPECT_EQ(NamesOnDisk(tmp.Path()), std::set<std::string>{"doc"});
}

// Saves killed at random points: the file is always one whole version, listings never show the
// temporaries, and the next save removes what the killed writers left.
TEST_F(FileSys, KilledSavesLeaveOneWholeVersion) {
    // 4 MiB makes a save long enough for a kill to land in the middle of it.
    constexpr u32 kSize = 4u << 20;
    constexpr int kKills = 16;
    tmp.Write("doc", std::string(kSize, 'A'));
    SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, nullptr, 0);
    // The fixed seed gives the same series of pauses on each run, though where a kill lands still
    // depends on the machine. The deadline keeps a slow one from running all 16 rounds.
    std::mt19937 random(1234);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int leftovers = 0;
    for (int k = 0; k < kKills && std::chrono::steady_clock::now() < deadline; ++k) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            // Without its own copy of the read end, the child's write fails once the parent is
            // gone, so it does not go on saving forever.
            close(ready[0]);
            SFileRef* ref = Open("doc", kOpenRead | kOpenWrite);
            // Each writer uses a single letter, 'B' for even rounds and 'C' for odd ones, and its
            // own size, so a file mixed from two versions shows up as two different letters.
            std::string contents(kSize + 1 + u32(k), char('B' + k % 2));
            for (;;) {
                if (write(ready[1], "s", 1) != 1) _exit(1);
                UFileSys::ReplaceContents(ref, contents.data(), u32(contents.size()), 0);
            }
        }
        // With the parent's copy of the write end closed, the read below returns 0 if the child
        // dies early, instead of waiting forever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        // Somewhere inside the first save (a few milliseconds long).
        timespec pause = {0, long(random() % 4000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        // Waiting makes sure the writer is really gone before the file is read, and reaps it so
        // that its process id no longer names a process.
        waitpid(child, nullptr, 0);
        close(ready[0]);
        std::string now = tmp.Read("doc");
        ASSERT_FALSE(now.empty());
        // A whole version repeats its first letter to the end, so finding any other letter means a
        // mixed file.
        EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "mixed file after kill " << k;
        EXPECT_TRUE(now.size() == kSize || now.size() > kSize) << now.size();
        EXPECT_EQ(NamesListed(folder), std::set<std::string>{"doc"}) << "kill " << k;
        // Less one for doc itself. How many temporaries remain depends on timing, so the highest
        // number is recorded for information below and not tested.
        leftovers = std::max(leftovers, int(NamesOnDisk(tmp.Path()).size()) - 1);
    }
    SFileRef* ref = Open("doc", kOpenRead | kOpenWrite);
    // No writer is alive any more, so this one save has to clear every leftover of the killed
    // ones.
    UFileSys::ReplaceContents(ref, "final", 5, 0);
    UFileSys::DisposeRef(&ref);
    UFileSys::DisposeRef(&folder);
    EXPECT_EQ(tmp.Read("doc"), "final");
    EXPECT_EQ(NamesOnDisk(tmp.Path()), std::set<std::string>{"doc"}) << "stale temporaries removed";
    RecordProperty("leftovers", leftovers);
}

// Which temporaries the next save removes: those of this file whose writer is gone.
TEST_F(FileSys, NextSaveRemovesOnlyStaleTemporaries) {
    // This child ends at once and is reaped, which leaves a process id with no process behind it.
    // An unreaped child would still hold its id.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pid_t live = fork();
    if (live == 0) {
        // The child must close its own copy of the write end, or its read would never see the end
        // of the pipe when the parent closes the other.
        close(hold[1]);
        char c;
        (void)!read(hold[0], &c, 1);
        _exit(0);
    }
    close(hold[0]);
    // Builds the name a save uses for its temporary: for doc, process 1234 and "abcdef" that is
    // ".doc.saving-1234-abcdef".
    auto temp = [](const std::string& name, pid_t pid, const char* random) {
        return "." + name + ".saving-" + std::to_string(pid) + "-" + random;
    };
    tmp.Write("doc", "old");
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {temp("doc", dead, "abcdef"), true},       // its writer has ended
        {temp("doc", getpid(), "ghijkl"), true},   // ours, from an earlier failed save
        {temp("doc", live, "mnopqr"), false},      // still being written
        {temp("other", dead, "abcdef"), false},    // another file's
        {temp("do", dead, "abcdef"), false},       // a name that is a prefix
        {".doc.saving--abcdef", false},            // no writer: not the form
        {".doc.XXXXXX", false},                    // not the form
    };
    for (const auto& row : rows) tmp.Write(row.name, "partial");
    SFileRef* ref = Open("doc", kOpenRead | kOpenWrite);
    UFileSys::ReplaceContents(ref, "new", 3, 0);
    UFileSys::DisposeRef(&ref);
    // Closing the pipe lets the live child end. This comes after the save, because the child must
    // be running while the save looks for stale files.
    close(hold[1]);
    waitpid(live, nullptr, 0);
    std::set<std::string> names = NamesOnDisk(tmp.Path());
    for (const auto& row : rows) EXPECT_EQ(names.count(row.name) == 0, row.removed) << row.name;
    EXPECT_EQ(tmp.Read("doc"), "new");
}

// A move between volumes names the reason.
TEST_F(FileSys, MoveAcrossVolumes) {
    struct stat a, b;
    // Different device numbers mean two file systems; on a single one the move would succeed and
    // there would be nothing to test.
    if (stat("/dev/shm", &a) != 0 || stat(tmp.Path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second volume";
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char name[] = "/dev/shm/zqw-move-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // Skips the 9 characters of "/dev/shm/" to leave the bare file name.
    std::string base = name + 9;
    std::vector<u8> packed = Packed({"/dev/shm"});
    SPString n = PStr(base);
    SFileRef* ref = UFileSys::OpenFile(PackedBaseFolder(), packed.data(), u32(packed.size()), &n, 0);
    SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, nullptr, 0);
    // The system's rename cannot cross file systems. The move reports this with its own code and
    // does not fall back to copying.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::MoveTo(ref, folder); }), 0x30078u);
    UFileSys::DisposeRef(&ref);
    UFileSys::DisposeRef(&folder);
    unlink(name);
}

}  // namespace

// A no-follow create opens every component below the folder value from its folder's descriptor: a
// link at any depth of a three-level path, pointing outside, raises 0x30073 and writes nothing.
TEST_F(FileSys, NoFollowCreateRefusesALinkAtEveryDepth) {
    TempFolder outside;
    const std::vector<u8> packed = Packed({"a", "b"});
    SPString leaf = PStr("c");
    struct Case { const char* what; const char* link; bool folder; };
    const Case cases[] = {
        {"first folder", "a", false},    {"second folder", "a/b", false}, {"the file itself", "a/b/c", false},
        {"first folder", "a", true},     {"second folder", "a/b", true},  {"the folder itself", "a/b/c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.folder ? " (folder)" : " (file)"));
        // Clears what the previous row left. The star stands outside the quotes so that the shell
        // expands it.
        ASSERT_EQ(std::system(("rm -rf '" + tmp.Path() + "/a' '" + outside.Path() + "'/*").c_str()), 0);
        tmp.Mkdir("a");
        tmp.Mkdir("a/b");
        std::string at = tmp / c.link;
        std::string target = outside.Path();
        // A link in the place of the last item points to an existing file outside, so a create
        // that followed it could open or empty that file. The other rows point to a folder.
        if (std::string(c.link) == "a/b/c") {
            target = outside / "victim";
            outside.Write("victim", "untouched");
        } else {
            // Removes the real folder to make room for the link. For "a" this takes b along, which
            // is why b is made again outside.
            std::system(("rm -rf '" + at + "'").c_str());
            if (std::string(c.link) == "a") outside.Mkdir("b");   // the link's target has the rest
        }
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
        for (u32 flags : {0u, kCreateReplace, kCreateOpenExisting}) {
            SCOPED_TRACE(flags);
            const u32 all = flags | kCreateNoFollow;
            const u32 code = ErrorCodeOf([&] {
                // If the create wrongly succeeds, the reference is still disposed and the code
                // stays 0, which fails the check below.
                SFileRef* ref = c.folder ? UFileSys::CreateFolder(ProgramFolder(), packed.data(), u32(packed.size()), &leaf, all)
                                         : UFileSys::CreateFile(ProgramFolder(), packed.data(), u32(packed.size()), &leaf, all, "x");
                UFileSys::DisposeRef(&ref);
            });
            EXPECT_EQ(code, 0x30073u);
            struct stat st;
            // These are the two places a followed link would have led to: c directly outside for a
            // link at a/b, and b/c for a link at a.
            EXPECT_NE(lstat((outside / "c").c_str(), &st), 0);
            EXPECT_NE(lstat((outside / "b/c").c_str(), &st), 0);
            if (std::string(c.link) == "a/b/c") {
                EXPECT_EQ(outside.Read("victim"), "untouched");
                EXPECT_EQ(lstat(at.c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode));   // the link is not replaced either
            }
        }
    }
    // Without links it creates, and the flags keep their meaning.
    ASSERT_EQ(std::system(("rm -rf '" + tmp.Path() + "/a'").c_str()), 0);
    tmp.Mkdir("a");
    tmp.Mkdir("a/b");
    SFileRef* file = UFileSys::CreateFile(ProgramFolder(), packed.data(), u32(packed.size()), &leaf, kCreateNoFollow, "x");
    EXPECT_EQ(PathOf(file), tmp / "a/b/c");
    UFileSys::WriteAt(file, 0, "new", 3, 0);
    UFileSys::DisposeRef(&file);
    EXPECT_EQ(tmp.Read("a/b/c"), "new");
    EXPECT_EQ(ErrorCodeOf([&] {
                  UFileSys::CreateFile(ProgramFolder(), packed.data(), u32(packed.size()), &leaf, kCreateNoFollow, "x");
              }),
              0x30073u);
    // Opening the existing file must keep its contents, so the read that follows expects the "new"
    // written earlier.
    file = UFileSys::CreateFile(ProgramFolder(), packed.data(), u32(packed.size()), &leaf,
                                kCreateNoFollow | kCreateOpenExisting | kOpenRead, "x");
    u32 length = 16;
    u8* got = UFileSys::ReadAt(file, 0, &length, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), length), "new");
    UMemory::Free(&got);
    UFileSys::DisposeRef(&file);
    struct stat st;
    ASSERT_EQ(stat((tmp / "a/b/c").c_str(), &st), 0);
    // The no-follow path creates the file with the same private mode as an ordinary create.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SPString sub = PStr("d");
    SFileRef* folder = UFileSys::CreateFolder(ProgramFolder(), packed.data(), u32(packed.size()), &sub, kCreateNoFollow);
    EXPECT_EQ(PathOf(folder), tmp / "a/b/d");
    UFileSys::DisposeRef(&folder);
    folder = UFileSys::CreateFolder(ProgramFolder(), packed.data(), u32(packed.size()), &sub,
                                    kCreateNoFollow | kCreateOpenExisting);
    UFileSys::DisposeRef(&folder);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::CreateFolder(ProgramFolder(), packed.data(), u32(packed.size()), &sub, kCreateNoFollow); }),
              0x30073u);
    // A missing folder on the way is reported with 0x30068 and not made, and the code differs from
    // the 0x30073 given for a link.
    const std::vector<u8> missing = Packed({"a", "nope"});
    EXPECT_EQ(ErrorCodeOf([&] {
                  UFileSys::CreateFile(ProgramFolder(), missing.data(), u32(missing.size()), &leaf, kCreateNoFollow, "x");
              }),
              0x30068u);
    // The folder value itself is the caller's: a link there is followed.
    ASSERT_EQ(symlink((tmp / "a").c_str(), (tmp / "alias").c_str()), 0);
    SPString aliasName = PStr("alias");
    // OpenFolder follows the alias, so base stands for folder a. The rule against links starts
    // with the items below it, here b and e.
    SFileRef* base = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &aliasName, 0);
    const std::vector<u8> b = Packed({"b"});
    SPString e = PStr("e");
    file = UFileSys::CreateFile(base, b.data(), u32(b.size()), &e, kCreateNoFollow, "x");
    UFileSys::DisposeRef(&file);
    UFileSys::DisposeRef(&base);
    EXPECT_EQ(access((tmp / "a/b/e").c_str(), F_OK), 0);
}
