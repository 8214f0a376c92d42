/*
 * Exercises the folder, trash, volume, launch and watch calls of UFileSys on real files inside a
 * temporary folder. The Folders fixture points both gProgramFolder and HOME there, so references
 * opened from ProgramFolder() and the home trash stay within it. Outside programs such as mount,
 * rm and the opener are swapped for recorder scripts through UOutsidePrograms::SetPath, and the
 * tests compare what those scripts logged or feed their output to the parser. Started programs run
 * on their own, so a test waits for them before it reads a log. Listings come back as one block
 * that the test releases with UMemory::Free, and references go back through DisposeRef.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/UFileSys.h"
#include "platform/UOutsidePrograms.h"
#include "platform/USystem.h"
#include "TempFolder.h"

namespace {

// Goes by len, not by an ending zero, and copies the bytes, so the result stays good after the
// block that held the string is freed.
std::string Text(const SPString* s) { return std::string(reinterpret_cast<const char*>(s->text), s->len); }

// The length comes back through n, so the path is copied without relying on an ending zero.
std::string PathOf(SFileRef* ref) {
    u32 n = 0;
    const char* p = UFileSys::GetPath(ref, &n);
    return std::string(p, n);
}

// Reaps children until waitpid has none left to report. Call it before reading a log that a
// started program writes, or the read may come too early. A child that never ends would hang it.
void WaitForChildren() {
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

struct Folders : ::testing::Test {
    TempFolder tmp;
    // Copied when the fixture is built, before SetUp overwrites the global, so TearDown can put
    // the former value back.
    SProgramFolder saved = gProgramFolder;
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    void SetUp() override {
        UFileSys::Init();
        // The global gets a bare pointer to characters taken from tmp.Path(). TearDown restores
        // the saved value while tmp still exists, since members are destroyed only after TearDown.
        gProgramFolder.path = const_cast<char*>(tmp.Path().c_str());
        gProgramFolder.length = u32(tmp.Path().size());
        setenv("HOME", tmp.Path().c_str(), 1);
    }
    void TearDown() override {
        gProgramFolder = saved;
        setenv("HOME", savedHome.c_str(), 1);
        // Walks the enumeration by number up to Count, so a program added before Count is covered
        // without a change here.
        for (u32 i = 0; i < u32(EOutsideProgram::Count); ++i) UOutsidePrograms::SetPath(EOutsideProgram(i), nullptr);
    }
    // An empty name is passed on as null, which opens the program folder itself instead of an item
    // in it. The caller disposes of the result.
    SFileRef* Folder(const std::string& name) {
        SPString n = PStr(name);
        return UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, name.empty() ? nullptr : &n, 0);
    }
    // True only when the shell ends with status 0, so a missing tool and a failing one both give
    // false. The path stands in single quotes to survive blanks; cmd is run from the temporary
    // folder, so its paths are relative to that.
    bool Run(const std::string& cmd) { return system(("cd '" + tmp.Path() + "' && " + cmd + " >/dev/null 2>&1").c_str()) == 0; }
};

// Holds copies, so the values can still be compared once the listing block is freed.
struct SEntry {
    u32 kind, itemCount;
    u64 size;
    std::string type;
};

// Reads the listing layout: the second u32 is the record count and the records start at byte 8.
// Looking up a name that was not listed with [] adds an entry with zero numbers and an empty type,
// so a missing item shows up as a failed type check instead of a crash.
std::map<std::string, SEntry> Entries(void* block) {
    std::map<std::string, SEntry> out;
    u32 count = static_cast<u32*>(block)[1];
    auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
    for (u32 i = 0; i < count; ++i)
        out[Text(records[i].name)] = {records[i].kind, records[i].itemCount, records[i].size, Text(records[i].typeName)};
    return out;
}

// Items made by real tools are listed with their kinds and identified by their names.
TEST_F(Folders, ListingOfRealFiles) {
    tmp.Mkdir("items");
    ASSERT_TRUE(Run("convert -size 4x4 xc:red items/picture.png")) << "ImageMagick";
    // Unlike convert, sox may be absent: the result is kept and the check of tone.wav is dropped
    // without it.
    bool haveSox = Run("sox -n -r 8000 -c 1 items/tone.wav synth 0.05 sine 440");
    tmp.Write("items/notes.txt", "hello");
    // notes.txt has to be written before this, since tar packs it.
    ASSERT_TRUE(Run("tar -cf items/bundle.tar items/notes.txt"));
    ASSERT_EQ(symlink("notes.txt", (tmp / "items/link").c_str()), 0);
    // Nothing named "gone" is ever made, so the link itself exists but leads nowhere.
    ASSERT_EQ(symlink("gone", (tmp / "items/dangling").c_str()), 0);
    // A plain open of a pipe for reading blocks until a writer comes, so a listing that opened it
    // that way to find its type would hang here.
    ASSERT_EQ(mkfifo((tmp / "items/pipe").c_str(), 0600), 0);
    tmp.Mkdir("items/sub");
    ASSERT_EQ(symlink("sub", (tmp / "items/sublink").c_str()), 0);
    SFileRef* items = Folder("items");
    u32 size = 0;
    void* block = UFileSys::ListFolder(items, kListSorted, &size);
    ASSERT_NE(block, nullptr);
    auto e = Entries(block);
    EXPECT_EQ(e["picture.png"].type, "image/png");
    EXPECT_EQ(e["picture.png"].kind, kItemFile);
    // The size of the picture depends on the installed convert, so the expected value is taken
    // from the file system.
    struct stat st;
    stat((tmp / "items/picture.png").c_str(), &st);
    EXPECT_EQ(e["picture.png"].size, u64(st.st_size));
    if (haveSox) {
        EXPECT_EQ(e["tone.wav"].type, "audio/wav");
    }
    EXPECT_EQ(e["bundle.tar"].type, "archive/tar");
    EXPECT_EQ(e["notes.txt"].type, "text/plain");
    EXPECT_EQ(e["link"].kind, kItemLink);
    EXPECT_EQ(e["dangling"].kind, kItemBrokenLink);
    EXPECT_EQ(e["dangling"].itemCount, 0u);
    EXPECT_EQ(e["dangling"].type, "alias/unattached");
    EXPECT_EQ(e["pipe"].kind, kItemFile);
    EXPECT_EQ(e["sub"].kind, kItemFolder);
    // The folder is empty, so 0xFFFF is not a count of its items. The link to it carries the same
    // value, while the broken link above has 0.
    EXPECT_EQ(e["sub"].itemCount, 0xFFFFu);
    EXPECT_EQ(e["sublink"].kind, kItemFolderLink);
    EXPECT_EQ(e["sublink"].itemCount, 0xFFFFu);
    EXPECT_EQ(e["sublink"].type, "alias/folder");
    // Sorted by name, and every string lies inside the block.
    u32 count = static_cast<u32*>(block)[1];
    auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
    for (u32 i = 0; i < count; ++i) {
        u8* lo = static_cast<u8*>(block);
        // The comment is an empty string inside the block, not a null pointer, so its len can be
        // read without a check.
        EXPECT_TRUE(reinterpret_cast<u8*>(records[i].comment) < lo + size && records[i].comment->len == 0);
        // Record 0 has no predecessor. The comparison ignores case and is strict, so two
        // neighbours that differ only in case would fail it.
        if (i) {
            EXPECT_LT(strcasecmp(Text(records[i - 1].name).c_str(), Text(records[i].name).c_str()), 0);
        }
    }
    UMemory::Free(&block);
    SPString subName = PStr("sub");
    SFileRef* sub = UFileSys::OpenFolder(items, nullptr, 0, &subName, 0);
    // An empty folder gives null and no error. size still holds the value of the first listing, so
    // the check for 0 shows that the call writes it in this case too.
    EXPECT_EQ(UFileSys::ListFolder(sub, 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    UFileSys::DisposeRef(&sub);
    UFileSys::DisposeRef(&items);
}

TEST_F(Folders, EncodeRefAndParents) {
    tmp.Mkdir("a");
    SFileRef* a = Folder("a");
    u32 size = 0;
    u8* flat = UFileSys::EncodeRef(a, 0, &size);
    // The encoded form is a 16-bit count, then for each path component two skipped bytes, one
    // length byte and the name. Nothing may remain after the last name, which Remaining() confirms
    // below.
    UWire::Reader in(flat, size);
    std::vector<std::string> names;
    for (u32 n = in.U16(); n; --n) {
        in.Skip(2);
        u32 len = in.U8();
        names.emplace_back(reinterpret_cast<const char*>(in.Bytes(len)), len);
    }
    EXPECT_EQ(in.Remaining(), 0u);
    // At least "tmp", the temporary folder and "a". The check of names[0] needs the temporary
    // folder to lie under /tmp.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "tmp");
    EXPECT_EQ(names.back(), "a");
    UMemory::Free(&flat);
    SPString tmpName = PStr("tmp");
    // Only a reference to work with: SetPath replaces its path at once, first with "/" and later
    // with "/tmp".
    SFileRef* top = UFileSys::OpenFolder(RootFolder(), nullptr, 0, &tmpName, 0);
    UFileSys::SetPath(top, reinterpret_cast<const u8*>("/"), 1);
    flat = UFileSys::EncodeRef(top, 0, &size);
    // The root is one component with an empty name: count 1 with the high byte first, the two
    // bytes that the loop above skips, and length 0, five bytes in all.
    const u8 root[] = {0, 1, 0, 0, 0};
    ASSERT_EQ(size, sizeof root);
    EXPECT_EQ(memcmp(flat, root, size), 0);
    UMemory::Free(&flat);
    // Items directly in the root have no parent here.
    UFileSys::SetPath(top, reinterpret_cast<const u8*>("/tmp"), 4);
    // The same missing parent gives null with kOpenMissingGivesNull and raises an error with flags
    // 0.
    EXPECT_EQ(UFileSys::GetParentFolder(top, kOpenMissingGivesNull), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::GetParentFolder(top, 0); }), 0x30068u);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::RevealInFileManager(top); }), 0x30068u);
    // The parent is a reference in its own right and is disposed of separately from a.
    SFileRef* parent = UFileSys::GetParentFolder(a, 0);
    EXPECT_EQ(PathOf(parent), tmp.Path());
    UFileSys::DisposeRef(&parent);
    UFileSys::DisposeRef(&top);
    UFileSys::DisposeRef(&a);
}

TEST_F(Folders, HomeAndTrash) {
    u8 buf[1024];
    setenv("HOME", "/", 1);
    EXPECT_EQ(UFileSys::GetHomeFolder(buf, sizeof buf), 0u);   // the trash would be "/.Trash/"
    setenv("HOME", "", 1);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::GetHomeFolder(buf, sizeof buf); }), 0x30068u);
    setenv("HOME", (tmp.Path() + "/").c_str(), 1);
    // The call fills buf and returns the length while the arguments are evaluated, before the
    // string constructor reads the bytes. The slash at the end of HOME is gone from the result.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), UFileSys::GetHomeFolder(buf, sizeof buf)), tmp.Path());
    // Name, then name + 2 taken: the item arrives as name + 3.
    tmp.Mkdir(".Trash");
    tmp.Write(".Trash/report.txt", "1");
    // A check that followed the link would find no file and wrongly take report.txt2 for a free
    // name.
    symlink("nothing", (tmp / ".Trash/report.txt2").c_str());   // a dangling link is taken too
    tmp.Write("report.txt", "new");
    SPString n = PStr("report.txt");
    SFileRef* ref = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &n, 0);
    UFileSys::MoveToTrash(ref);
    // The reference follows its item: after the move it holds the path in the trash.
    EXPECT_EQ(PathOf(ref), tmp / ".Trash/report.txt3");
    EXPECT_EQ(tmp.Read(".Trash/report.txt3"), "new");
    UFileSys::DisposeRef(&ref);
    // Emptying goes through the removal program, here a recorder; the mount table (a fixture, as
    // other tests mount volumes of their own meanwhile) holds no volume trash.
    const std::string mounts = tmp.Recorder("mount", "printf '/dev/sda1 on " + tmp.Path() + " type ext4 (rw)\\n'");
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, mounts.c_str());
    UOutsidePrograms::SetPath(EOutsideProgram::Remove, tmp.Recorder("rm").c_str());
    // A named string lives on until EmptyTrash has started the program, so the characters are
    // there whether or not SetPath keeps the pointer.
    std::string recorder = tmp / "rm";
    UOutsidePrograms::SetPath(EOutsideProgram::Remove, recorder.c_str());
    // Returns the process id of the removal program without waiting for it; the log is complete
    // only after waitpid.
    i32 pid = UFileSys::EmptyTrash();
    EXPECT_GT(pid, 0);
    waitpid(pid, nullptr, 0);
    // The recorder ends each argument with a bar and each run with a line feed, so this is one run
    // with two arguments, -R and the home trash.
    EXPECT_EQ(tmp.Read("rm.log"), "-R|" + tmp.Path() + "/.Trash|\n");
}

TEST_F(Folders, TrashRunsOutOfNames) {
    tmp.Mkdir(".Trash");
    tmp.Write(".Trash/x", "");
    // With x itself this takes thirty names, x and x2 to x30. x31 is free, yet an error is
    // expected, so the search for a name has to give up before it gets there.
    for (int i = 2; i <= 30; ++i) tmp.Write(".Trash/x" + std::to_string(i), "");
    tmp.Write("x", "keep");
    SPString n = PStr("x");
    SFileRef* ref = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &n, 0);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::MoveToTrash(ref); }), 0x30073u);
    // A move that fails leaves the item in place with its contents.
    EXPECT_EQ(tmp.Read("x"), "keep");
    UFileSys::DisposeRef(&ref);
}

TEST_F(Folders, MountLines) {
    // The defaults serve the refused lines, whose fields are not compared.
    struct Case { const char* line; bool ok; const char* path = ""; const char* type = ""; u32 kind = 0, category = 0; };
    // The rows cover both forms of a line, "type vfat (rw)" and "(ext3, read-only)", and mount
    // points with blanks, written plainly or as \040, which is octal for 32, a blank. "server:/x
    // on /x" shows that a line without a type is accepted with an empty one. The last five rows
    // are refused: mounts under /dev and /proc, and lines without the " on " part.
    const Case cases[] = {
        {"/dev/sda1 on / type ext4 (rw,relatime)", true, "/", "ext4", 0, 61},
        {"/dev/sdb1 on /media/USB STICK type vfat (rw,nosuid)", true, "/media/USB STICK", "vfat", 0, 61},
        {"/dev/sdc1 on /media/my disk (ext3, read-only)", true, "/media/my disk", "ext3", 0, 61},
        {"/dev/sdd1 on /media/a\\040b type vfat (rw)", true, "/media/a b", "vfat", 0, 61},
        {"/dev/cdrom on /mnt/cd type iso9660 (ro)", true, "/mnt/cd", "iso9660", 0x500, 63},
        {"/dev/hda2 on /old type ext2 (rw)", true, "/old", "ext2", 0x400, 61},
        {"/dev/fd0 on /floppy type msdos (rw)", true, "/floppy", "msdos", 0x700, 65},
        {"user@host:/srv on /net/srv type fuse.sshfs (rw)", true, "/net/srv", "fuse.sshfs", 0x200, 62},
        {"server:/x on /x", true, "/x", "", 0, 61},
        {"none on /dev/shm type tmpfs (rw)", false},
        {"proc on /proc type proc (rw)", false},
        {"binfmt on /proc/sys/fs/binfmt_misc type binfmt_misc (rw)", false},
        {"garbage line", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SVolumeInfo v;
        SPString name, type;
        bool ok = UFileSys::ParseMountLine(reinterpret_cast<const u8*>(c.line), u32(strlen(c.line)), &v, &name, &type);
        EXPECT_EQ(ok, c.ok);
        // A mismatch has been reported by now. Going on after a refusal would read results that
        // the parser need not have set.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(Text(&name), c.path);
        EXPECT_EQ(Text(&type), c.type);
        EXPECT_EQ(v.deviceKind, c.kind);
        EXPECT_EQ(v.category, c.category);
        EXPECT_EQ(v.itemKind, 136u);
        // A mount line tells nothing about sizes, so the capacity has all bits set instead of a
        // number that could be mistaken for a real one.
        EXPECT_EQ(v.capacityA, ~u64(0));
        // The root is compared by pointer, since it has to be the shared RootFolder() reference;
        // other volumes are compared by path.
        if (std::string(c.path) == "/") {
            EXPECT_EQ(v.ref, RootFolder());
        } else {
            EXPECT_EQ(PathOf(v.ref), c.path);
        }
    }
}

TEST_F(Folders, VolumesFromFixtures) {
    // Thirty lines give 28 records; the last line without a line feed is not read.
    std::string body = "i=0; while [ $i -lt 30 ]; do echo \"/dev/sdz$i on /media/vol $i type ext4 (rw)\"; i=$((i+1)); done; printf '/dev/x on /last type ext4'";
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, tmp.Recorder("mount", body).c_str());
    std::string script = tmp / "mount";
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, script.c_str());
    u32 size = 0;
    void* block = UFileSys::ListVolumes(0, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<u32*>(block)[1], 28u);
    auto* v = reinterpret_cast<SVolumeInfo*>(static_cast<u8*>(block) + 8);
    // Record 27 is the 28th line, so the first lines are kept, in the order in which mount printed
    // them, and the surplus at the end is dropped.
    EXPECT_EQ(Text(v[27].name), "/media/vol 27");
    EXPECT_EQ(Text(v[3].fsType), "ext4");
    // After the 8-byte header and the records come the strings, each a length byte and its text
    // without padding. "/media/vol 27" takes 1 + 13 = 14 bytes, "ext4" takes 5 and the empty
    // comment 1. The ten volumes 0 to 9 have names one character shorter, hence the 10 taken off.
    EXPECT_EQ(size, 8 + 28 * sizeof(SVolumeInfo) + 28 * (14 + 5 + 1) - 10);
    UMemory::Free(&block);
    // Volumes of paths go by whole components.
    SFileRef* home = UFileSys::GetVolumeRef(reinterpret_cast<const u8*>("/home"), 5, 61);
    // Asking again for the same path gives the same pointer, which is why volumes can be compared
    // by pointer below.
    EXPECT_EQ(UFileSys::GetVolumeRef(reinterpret_cast<const u8*>("/home"), 5, 61), home);
    UFileSys::DisposeRef(&home);   // volume references are kept
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(UFileSys::GetKind(home), kItemVolume);
    EXPECT_EQ(UFileSys::GetCategory(home), 61u);
    tmp.Write("f", "");
    SPString f = PStr("f");
    SFileRef* ref = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &f, 0);
    // Starts with the text "/home" but not with the component "home", so it belongs to the root.
    // The paths set here need not exist; GetVolumeOf is tested on the path alone.
    const char* work = "/homework/notes";
    UFileSys::SetPath(ref, reinterpret_cast<const u8*>(work), u32(strlen(work)));
    EXPECT_EQ(UFileSys::GetVolumeOf(ref), RootFolder());
    UFileSys::SetPath(ref, reinterpret_cast<const u8*>("/home/x"), 7);
    EXPECT_EQ(UFileSys::GetVolumeOf(ref), home);
    UFileSys::SetPath(ref, reinterpret_cast<const u8*>("/home"), 5);
    EXPECT_EQ(UFileSys::GetVolumeOf(ref), home);
    EXPECT_EQ(UFileSys::GetVolumeOf(home), home);
    EXPECT_EQ(UFileSys::GetVolumeOf(RootFolder()), RootFolder());
    // A volume is not an item that can be moved, so the trash refuses it with an error.
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::MoveToTrash(home); }), 0x3006au);
    // The holding mount of a path, from a fixture with a blank in a mount point.
    std::string fixture = "printf '/dev/sda1 on / type ext4 (rw)\\n/dev/sdb1 on /home type ext4 (rw)\\n/dev/sdc1 on /home/my stick type vfat (rw)\\n'";
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, tmp.Recorder("mount2", fixture).c_str());
    std::string script2 = tmp / "mount2";
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, script2.c_str());
    struct Case { const char* path; const char* mount; const char* type; };
    // Several mounts can hold one path, and the deepest wins: "/home/my stick/photo.jpg" lies
    // under "/", "/home" and "/home/my stick". With one letter more, "/home/my sticky" no longer
    // matches the last and falls back to "/home".
    const Case cases[] = {
        {"/home/my stick/photo.jpg", "/home/my stick", "vfat"}, {"/home/my sticky", "/home", "ext4"},
        {"/homework", "/", "ext4"}, {"/home", "/home", "ext4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UFileSys::SetPath(ref, reinterpret_cast<const u8*>(c.path), u32(strlen(c.path)));
        // The comment starts as "x" so that its length of 0 afterwards proves the call emptied it.
        SPString name, type, comment = PStr("x");
        // The caller supplies the strings: the call writes through these pointers and leaves the
        // pointers themselves as they were, which the last check of the loop confirms.
        SVolumeInfo info{};
        info.name = &name;
        info.fsType = &type;
        info.comment = &comment;
        UFileSys::GetVolumeInfo(ref, &info);
        EXPECT_EQ(Text(&name), c.mount);
        EXPECT_EQ(Text(&type), c.type);
        EXPECT_EQ(comment.len, 0);
        EXPECT_EQ(info.name, &name);
    }
    UFileSys::SetPath(ref, reinterpret_cast<const u8*>("relative"), 8);
    SVolumeInfo info{};
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::GetVolumeInfo(ref, &info); }), 0x3007au);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::GetVolumeInfo(ref, nullptr); }), 0x10002u);
    UFileSys::DisposeRef(&ref);
}

TEST_F(Folders, VolumesFromTheRealMount) {
    if (access("/bin/mount", X_OK) != 0) GTEST_SKIP() << "no /bin/mount";
    std::string stick = tmp / "USB stick";
    mkdir(stick.c_str(), 0755);
    // Mounting needs privileges. Without them mounted stays false and only the checks on the stick
    // are left out.
    bool mounted = mount("tmpfs", stick.c_str(), "tmpfs", 0, "size=16k") == 0;
    u32 size = 0;
    void* block = UFileSys::ListVolumes(0, &size);
    ASSERT_NE(block, nullptr);
    u32 count = static_cast<u32*>(block)[1];
    auto* v = reinterpret_cast<SVolumeInfo*>(static_cast<u8*>(block) + 8);
    bool sawRoot = false, sawStick = false;
    for (u32 i = 0; i < count; ++i) {
        std::string path = Text(v[i].name);
        EXPECT_NE(path.compare(0, 5, "/proc"), 0) << "process file systems are not volumes";
        EXPECT_EQ(path[0], '/');
        if (path == "/") sawRoot = v[i].ref == RootFolder();
        if (path == stick) sawStick = Text(v[i].fsType) == "tmpfs";
    }
    UMemory::Free(&block);
    // A list stops at 28 records, so on a machine with more mounts the root or the stick may be
    // cut off. Their presence can be demanded only when the list is not full.
    if (count < 28) {
        EXPECT_TRUE(sawRoot);
    }
    if (mounted) {
        if (count < 28) {
            EXPECT_TRUE(sawStick) << "a mount point with a blank";
        }
        tmp.Write("USB stick/file", "x");
        SPString name, type;
        SVolumeInfo info{};
        info.name = &name;
        info.fsType = &type;
        SPString fn = PStr("file");
        // Builds the same layout that EncodeRef writes: count 1, two zero bytes, a length byte and
        // the name. The whole path goes in as a single component, so it must fit in 255 bytes.
        std::vector<u8> packed(2);
        UWire::PutU16(packed.data(), 1);
        packed.insert(packed.end(), {0, 0, u8(stick.size())});
        packed.insert(packed.end(), stick.begin(), stick.end());
        SFileRef* ref = UFileSys::OpenFile(PackedBaseFolder(), packed.data(), u32(packed.size()), &fn, 0);
        UFileSys::GetVolumeInfo(ref, &info);
        EXPECT_EQ(Text(&name), stick);
        EXPECT_EQ(Text(&type), "tmpfs");
        UFileSys::DisposeRef(&ref);
        // MNT_DETACH takes the mount out of the tree at once even if something still uses it, so
        // the temporary folder can be cleared.
        umount2(stick.c_str(), MNT_DETACH);
    }
}

TEST_F(Folders, DocumentsAndPrograms) {
    std::string opener = tmp.Recorder("opener");
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, opener.c_str());
    tmp.Mkdir("docs");
    SFileRef* docs = Folder("docs");
    UFileSys::OpenWithDesktop(docs);
    WaitForChildren();
    // The opener gets two arguments, the word openURL and the path as a file: address.
    EXPECT_EQ(tmp.Read("opener.log"), "openURL|file:" + tmp.Path() + "/docs|\n");
    // An executable starts itself, in its own folder.
    tmp.Write("docs/tool", "#!/bin/sh\npwd > ran.txt\n");
    chmod((tmp / "docs/tool").c_str(), 0755);
    SPString tool = PStr("tool");
    SFileRef* program = UFileSys::OpenFile(docs, nullptr, 0, &tool, 0);
    EXPECT_TRUE(UFileSys::LaunchProgram(program));
    // Launching leaves no open descriptor behind in the reference.
    EXPECT_EQ(UFileSys::GetDescriptor(program), -1);
    WaitForChildren();
    EXPECT_EQ(tmp.Read("docs/ran.txt"), tmp.Path() + "/docs\n");
    // A folder gives false, not an error.
    EXPECT_FALSE(UFileSys::LaunchProgram(docs));
    // Revealing a file opens its folder.
    UFileSys::RevealInFileManager(program);
    WaitForChildren();
    // The log grows with each run. The second line names the folder docs and not docs/tool, since
    // revealing opens the folder that holds the file.
    EXPECT_EQ(tmp.Read("opener.log"), "openURL|file:" + tmp.Path() + "/docs|\nopenURL|file:" + tmp.Path() + "/docs|\n");
    UFileSys::DisposeRef(&program);
    UFileSys::DisposeRef(&docs);
    // A missing opener is an error of the call, not of the program.
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, "/nonexistent/opener");
    tmp.Write("doc.txt", "");
    SPString doc = PStr("doc.txt");
    SFileRef* d = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &doc, 0);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::OpenWithDesktop(d); }), 0x30066u);
    UFileSys::DisposeRef(&d);
}

// A document is only ever handed to the opener: an executable one does not run, whatever its mode.
TEST_F(Folders, OpenDocumentNeverRunsTheFile) {
    std::string opener = tmp.Recorder("opener");
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, opener.c_str());
    // The mark has an absolute path, so it would be found no matter in which folder the script
    // ran.
    tmp.Write("download.sh", "#!/bin/sh\ntouch '" + (tmp / "ran") + "'\n");
    chmod((tmp / "download.sh").c_str(), 0755);
    SPString n = PStr("download.sh");
    SFileRef* doc = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &n, 0);
    UFileSys::OpenDocument(doc);
    WaitForChildren();
    EXPECT_EQ(tmp.Read("opener.log"), "openURL|file:" + tmp.Path() + "/download.sh|\n");
    // This proves something only after WaitForChildren: a script that had been started would have
    // finished and left its mark by now.
    EXPECT_NE(access((tmp / "ran").c_str(), F_OK), 0) << "the document ran";
    // The launcher's call still starts it.
    UFileSys::OpenWithDesktop(doc);
    WaitForChildren();
    EXPECT_EQ(access((tmp / "ran").c_str(), F_OK), 0);
    UFileSys::DisposeRef(&doc);
}

// A second volume of the test's own: a tmpfs mounted inside the temporary folder (as root), taken
// away again; the tests that need it skip where mounting is not allowed.
struct SecondVolume {
    std::string path;
    bool mounted = false;
    explicit SecondVolume(const std::string& at) : path(at) {
        mkdir(path.c_str(), 0755);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    // Runs when the test body ends, also after an early return from an ASSERT, and so before the
    // fixture's tmp is destroyed. Only a mount that succeeded is undone.
    ~SecondVolume() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

// With the home trash on another volume, an item goes to its own volume's ".Trash-<uid>", made
// 0700; where that cannot be used (a planted link), the item stays where it was.
TEST_F(Folders, TheTrashOfTheItemsOwnVolume) {
    SecondVolume volume(tmp / "stick");
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << strerror(errno);
    tmp.Mkdir("stick/sub");
    tmp.Write("stick/sub/old.txt", "keep me");
    SFileRef* stick = Folder("stick");
    SPString subName = PStr("sub");
    SFileRef* sub = UFileSys::OpenFolder(stick, nullptr, 0, &subName, 0);
    // sub stays in use to the end of the test, so a reference must not depend on the one it was
    // opened from.
    UFileSys::DisposeRef(&stick);
    SPString n = PStr("old.txt");
    SFileRef* ref = UFileSys::OpenFile(sub, nullptr, 0, &n, 0);
    UFileSys::MoveToTrash(ref);
    // The name carries the effective user id, for example ".Trash-0" for root.
    const std::string trash = tmp / ("stick/.Trash-" + std::to_string(geteuid()));
    EXPECT_EQ(PathOf(ref), trash + "/old.txt");
    EXPECT_EQ(TempFolder::ReadPath(trash + "/old.txt"), "keep me");
    struct stat st;
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check instead of
    // passing as the trash.
    ASSERT_EQ(lstat(trash.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(access((tmp / ".Trash/old.txt").c_str(), F_OK), 0);
    UFileSys::DisposeRef(&ref);

    // A second item of the same name takes the next name.
    tmp.Write("stick/sub/old.txt", "second");
    ref = UFileSys::OpenFile(sub, nullptr, 0, &n, 0);
    UFileSys::MoveToTrash(ref);
    EXPECT_EQ(PathOf(ref), trash + "/old.txt2");
    UFileSys::DisposeRef(&ref);

    // Emptying the trash removes the volume's trash with the home one.
    std::string fixture = "printf 'tmpfs on " + volume.path + " type tmpfs (rw)\\n/dev/sda1 on / type ext4 (rw)\\n'";
    const std::string mountScript = tmp.Recorder("mount", fixture), rmScript = tmp.Recorder("rm");
    UOutsidePrograms::SetPath(EOutsideProgram::Mount, mountScript.c_str());
    UOutsidePrograms::SetPath(EOutsideProgram::Remove, rmScript.c_str());
    i32 pid = UFileSys::EmptyTrash();
    ASSERT_GT(pid, 0);
    waitpid(pid, nullptr, 0);
    // One run removes both, with the home trash first and the volume's after it.
    EXPECT_EQ(tmp.Read("rm.log"), "-R|" + tmp.Path() + "/.Trash|" + trash + "|\n");

    // Neither trash takes it: the item stays.
    ASSERT_EQ(std::system(("rm -rf '" + trash + "'").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), trash.c_str()), 0);
    // The target is made a real folder, so a move that followed the link would succeed. The error
    // and the missing elsewhere/third.txt show that the link was not followed.
    tmp.Mkdir("elsewhere");
    tmp.Write("stick/sub/third.txt", "stays");
    SPString third = PStr("third.txt");
    ref = UFileSys::OpenFile(sub, nullptr, 0, &third, 0);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::MoveToTrash(ref); }), 0x30078u);
    EXPECT_EQ(PathOf(ref), tmp / "stick/sub/third.txt");
    EXPECT_EQ(tmp.Read("stick/sub/third.txt"), "stays");
    EXPECT_NE(access((tmp / "elsewhere/third.txt").c_str(), F_OK), 0);
    UFileSys::DisposeRef(&ref);
    UFileSys::DisposeRef(&sub);
}

// Two parallel lists: entry i of both belongs to the same notice. The log must outlive the watch,
// which holds its address as the context.
struct SNoticeLog {
    std::vector<SFileRef*> refs;
    std::vector<u32> messages;
};

// context is the pointer that was given to WatchFolder, here the SNoticeLog of the test.
void Notice(void* context, SFileRef* ref, u32 message, u32) {
    auto* log = static_cast<SNoticeLog*>(context);
    log->refs.push_back(ref);
    log->messages.push_back(message);
}

TEST_F(Folders, NoticesArriveOnTheNextPass) {
    tmp.Mkdir("w");
    tmp.Write("w/one", "1");
    SNoticeLog log;
    SPString w = PStr("w");
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::WatchFolder(nullptr, &log, ProgramFolder(), nullptr, 0, &w, 0); }), 0x10002u);
    SFileRef* ref = UFileSys::WatchFolder(&Notice, &log, ProgramFolder(), nullptr, 0, &w, 0);
    EXPECT_TRUE(log.refs.empty()) << "never during the call";
    EXPECT_FALSE(UFileSys::TakeFolderChanged(ref));
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::TakeFolderChanges(ref, nullptr, nullptr); }), 0x10003u);
    // The first pass brings a notice although nothing in the folder changed since the watch began,
    // so a watcher gets a starting signal to read the folder.
    UDeferredTask::RunPending();
    ASSERT_EQ(log.refs.size(), 1u);
    EXPECT_EQ(log.refs[0], ref);
    EXPECT_EQ(log.messages[0], kFolderChanged);
    // A successful take uses up the watch: a second take is an error until RewatchFolder starts it
    // again. Rewatching is likewise refused while a watch is running.
    EXPECT_TRUE(UFileSys::TakeFolderChanged(ref));
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::TakeFolderChanged(ref); }), 0x10003u);
    UFileSys::RewatchFolder(ref);
    EXPECT_EQ(ErrorCodeOf([&] { UFileSys::RewatchFolder(ref); }), 0x10003u);
    void* listing = nullptr;
    // The new watch has nothing to report before the next pass, so the call gives false and no
    // error.
    EXPECT_FALSE(UFileSys::TakeFolderChanges(ref, &listing, nullptr));
    UDeferredTask::RunPending();
    EXPECT_EQ(log.refs.size(), 2u);
    u32 size = 0;
    // Takes the change and the new listing in one step. The block belongs to the caller, and its
    // count of 1 is the file w/one.
    EXPECT_TRUE(UFileSys::TakeFolderChanges(ref, &listing, &size));
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(static_cast<u32*>(listing)[1], 1u);
    UMemory::Free(&listing);
    // A forced dispatch of the watch kind notices too; a disposed reference gets nothing more.
    UFileSys::RewatchFolder(ref);
    // The notice comes during this call, without a pass of RunPending: the count is 3 right after
    // it.
    UFileSys::HandleWatchEvent(0, ref, kEventForced);
    EXPECT_EQ(log.refs.size(), 3u);
    UFileSys::DisposeRef(&ref);
    // Whatever the last watch left waiting would be delivered here; the count stays at 3 because
    // the reference is gone.
    UDeferredTask::RunPending();
    EXPECT_EQ(log.refs.size(), 3u);
}

// Save temporaries are not listed; names that only look like them are.
TEST_F(Folders, ListingLeavesOutSaveTemporaries) {
    // A name is left out only if all parts fit: a leading dot, a name, ".saving-", a process id in
    // digits, a dash and six letters or digits. Each listed row but the first and the last breaks
    // one of these, such as "abcde" with five characters at the end.
    const struct {
        const char* name;
        bool listed;
    } rows[] = {
        {"doc", true},
        {".doc.saving-123-abcdef", false},
        {".a b.txt.saving-4194304-Zz09Aa", false},
        {".doc.saving-x-abcdef", true},        // no process id
        {".doc.saving--abcdef", true},
        {"doc.saving-123-abcdef", true},       // not hidden
        {".doc.saving-123-abcde", true},       // five random bytes
        {".doc.saving-123_abcdef", true},
        {".saving-123-abcdef", true},          // no name
        {".doc.saving-12345678901-abcdef", true},   // no such process id
        {".doc.XXXXXX", true},
    };
    for (const auto& row : rows) tmp.Write(row.name, "x");
    // The empty name opens the program folder itself, where the rows were just written.
    SFileRef* folder = Folder("");
    u32 size = 0;
    void* block = UFileSys::ListFolder(folder, 0, &size);
    ASSERT_NE(block, nullptr);
    std::set<std::string> listed;
    auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
    for (u32 i = 0; i < static_cast<u32*>(block)[1]; ++i) listed.insert(Text(records[i].name));
    UMemory::Free(&block);
    UFileSys::DisposeRef(&folder);
    for (const auto& row : rows) EXPECT_EQ(listed.count(row.name) == 1, row.listed) << row.name;
}

// Files that vanish while the folder is listed are left out; the listing itself succeeds.
TEST_F(Folders, ListingSkipsItemsThatVanish) {
    tmp.Mkdir("busy");
    for (int i = 0; i < 50; ++i) tmp.Write("busy/keep" + std::to_string(i), "k");
    pid_t churn = fork();
    // The child loops until it is killed and never returns into the test framework, which would
    // otherwise run the remaining tests twice.
    if (churn == 0) {
        std::string base = tmp / "busy/churn";
        for (;;)
            for (int i = 0; i < 200; ++i) {
                std::string p = base + std::to_string(i);
                // Each file lives only for a moment, so many listings should read a name whose
                // file is gone before its details are fetched.
                int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) close(fd);
                unlink(p.c_str());
            }
    }
    SFileRef* folder = Folder("busy");
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        u32 size = 0;
        void* block = nullptr;
        // An error comes back as a code, with 0 for none, and leaves block null. Failures are
        // counted and reported after the loop, so the child is always stopped first.
        u32 code = ErrorCodeOf([&] { block = UFileSys::ListFolder(folder, kListSorted, &size); });
        failed += code != 0;
        if (block) {
            u32 keep = 0;
            auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
            // rfind with position 0 tests only the start of the name. It counts the 50 lasting
            // files and passes over the "churn" ones, whose number varies from round to round.
            for (u32 i = 0; i < static_cast<u32*>(block)[1]; ++i) keep += Text(records[i].name).rfind("keep", 0) == 0;
            EXPECT_EQ(keep, 50u);
            UMemory::Free(&block);
        }
    }
    kill(churn, SIGKILL);
    // Once the child is reaped nothing creates files any more, so the temporary folder can be
    // removed without a race.
    waitpid(churn, nullptr, 0);
    UFileSys::DisposeRef(&folder);
    EXPECT_EQ(failed, 0) << "listings failed while one file came and went";
}

}  // namespace
