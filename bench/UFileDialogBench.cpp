// File dialog costs against a baseline in the same run; "ratio" is the baseline's time over ours.
// - RebuildListRows of 50,000 items after a find-text keystroke against std::sort of the same
//   item pointers with the same comparator.
// - Showing a folder of 30,000 entries in an open dialog against UFileSys::ListFolder of it alone:
//   the dialog's own overhead. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/URect.h"
#include "platform/UFileSys.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UFileDialog.h"
#include "ui/dialogs/UFileListView.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr u32 kItems = 50000;
constexpr u32 kFolderEntries = 30000;

// Names of mixed case and length from a fixed seed, so every run sorts the same work.
std::string NameOf(u32 i) {
    static const char* const kWords[] = {"report", "Notes", "draft", "IMG", "backup", "data", "Song", "letter", "doc", "x"};
    // The multiplication wraps at 32 bits and scatters neighbouring indexes. For i = 1, h is
    // 2654435761: h % 10 picks "Notes", h % 100003 is 56132 and (h >> 8) % 3 is 1, giving
    // "Notes-56132.txt". Different indexes can still produce the same name.
    u32 h = i * 2654435761u;
    std::string s = kWords[h % 10];
    s += '-';
    s += std::to_string(h % 100003);
    s += (h >> 8) % 3 ? ".txt" : ".DOC";
    return s;
}

void BM_RebuildListRowsVsSort(benchmark::State& state) {
    const SRect box = {0, 0, 400, 400}, listRect = {0, 0, 380, 360};
    SContainerView* root = UContainerView::New(nullptr, &box, kViewOptVisible);
    SFileListView* v = UFileChooser::NewFileListView(&root->header, &listRect, kViewOptVisible, 1000);
    SView* view = &v->list.scroller.header;
    // The find field must be showing before EditOf takes its edit text below.
    UView::ShowListFindField(view);
    for (u32 i = 0; i < kItems; ++i) {
        const std::string n = NameOf(i);
        SPString p{};
        // The length is a single byte; the longest name NameOf can build is 17 bytes, such as
        // "report-100002.txt".
        p.len = u8(n.size());
        std::memcpy(p.text, n.data(), n.size());
        UFileChooser::AddListItem(view, 17, kItemFile, &p, 0);
    }
    SEditText* find = UTextEditView::EditOf(v->list.findField);
    // The item pointers in the order they were added. Every baseline sort starts from a copy of
    // this, never from an already sorted list.
    std::vector<uptr> words(v->items.data, v->items.data + v->items.count);
    // Types "doc" and deletes it again, one step per iteration, so the filter both narrows and
    // widens; the sequence restarts after six.
    const char* keystrokes[] = {"d", "do", "doc", "do", "d", ""};
    double ours = 0, base = 0;
    u32 k = 0;
    for (auto _ : state) {
        const char* text = keystrokes[k++ % 6];
        UEditText::SetText(find, reinterpret_cast<const u8*>(text), u32(std::strlen(text)));
        // Only the spans between these clock readings enter the ratio. The library's own time also
        // includes setting the find text and copying the pointers.
        auto t0 = Clock::now();
        UFileChooser::RebuildListRows(view);
        auto t1 = Clock::now();
        std::vector<uptr> copy = words;
        auto t2 = Clock::now();
        // The comparator's sign becomes the less-than test std::sort needs.
        std::sort(copy.begin(), copy.end(),
                  [](uptr a, uptr b) { return UFileChooser::CompareListItems(nullptr, a, b) < 0; });
        auto t3 = Clock::now();
        ours += Seconds(t0, t1);
        base += Seconds(t2, t3);
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(UListModel::GetRowCount(v->list.list));
    }
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
    // DisposeView takes the address of a pointer, so a local one is made. The list was created
    // inside root and is not disposed separately.
    SView* r = &root->header;
    UView::DisposeView(&r);
}
BENCHMARK(BM_RebuildListRowsVsSort)->Unit(benchmark::kMillisecond);

// Passes on remove's result; a nonzero value makes nftw stop its walk.
int RemoveOne(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// A temporary folder that lives as long as the object. If mkdtemp fails, path stays empty, which
// tells the benchmark to skip and the destructor to remove nothing.
struct BigFolder {
    std::string path;
    BigFolder() {
        char tmpl[] = "/tmp/zqw-bench-folder-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        path = tmpl;
        for (u32 i = 0; i < kFolderEntries; ++i) {
            // NameOf can repeat, so the index is appended to get 30,000 separate files.
            const std::string f = path + "/" + NameOf(i) + "-" + std::to_string(i);
            const int fd = open(f.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) close(fd);
        }
    }
    ~BigFolder() {
        // FTW_DEPTH visits the files before their folder, which remove needs because it cannot
        // delete a folder that still has entries. FTW_PHYS keeps the walk from following symbolic
        // links.
        if (!path.empty()) nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
};

// Opens the root folder and then points that reference at path. The caller must dispose of the
// result or hand it on.
SFileRef* RefTo(const std::string& path) {
    SFileRef* ref = UFileSys::OpenFolder(RootFolder(), nullptr, 0, nullptr, 0);
    UFileSys::SetPath(ref, reinterpret_cast<const u8*>(path.data()), u32(path.size()));
    return ref;
}

void BM_ShowFolderVsListFolder(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    // Tested before Startup and before the files are created, so a run without a display costs
    // nothing.
    if (!display || !*display) return state.SkipWithError("no X display");
    if (!UWindow::IsStarted()) UWindow::Startup();
    UFileSys::Init();
    // Static, so that repeated calls of this function share one folder; it is deleted when the
    // process exits.
    static BigFolder folder;
    if (folder.path.empty()) return state.SkipWithError("no temporary folder");
    // The old reference is released before it is replaced, and this happens before ChooseItem
    // opens the dialog, so the dialog does not begin from a folder left by earlier use.
    UFileSys::DisposeRef(&gLastChooserFolder);
    gLastChooserFolder = RefTo("/tmp");
    SFileDialog* d = UFileChooser::ChooseItem(nullptr, nullptr, 0, 0, nullptr);
    double ours = 0, base = 0;
    for (auto _ : state) {
        // Each side gets a fresh reference, made outside the timed span. This one is handed to
        // ShowFolder and not used again here, while b is disposed of below.
        SFileRef* a = RefTo(folder.path);
        auto t0 = Clock::now();
        UFileChooser::ShowFolder(d, a);
        auto t1 = Clock::now();
        SFileRef* b = RefTo(folder.path);
        u32 size = 0;
        auto t2 = Clock::now();
        void* listing = UFileSys::ListFolder(b, 0, &size);
        auto t3 = Clock::now();
        UMemory::Free(&listing);
        UFileSys::DisposeRef(&b);
        ours += Seconds(t0, t1);
        base += Seconds(t2, t3);
        benchmark::DoNotOptimize(size);
    }
    // If listing takes 40 ms and showing 50 ms, the ratio is 0.8: the dialog adds 10 ms of its
    // own.
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
    UFileChooser::Dispose(&d);
    UFileSys::DisposeRef(&gLastChooserFolder);
}
BENCHMARK(BM_ShowFolderVsListFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
