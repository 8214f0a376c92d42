// The Commands menu over 1,000 connection records: filling it as it opens (FillConnectionsMenu,
// then UMenu::PopUp) against UMenu::PopUp of the same 1,000 items and the program's commands
// already in the menu, in one run. "ratio" is the filling open's time over the plain open's.
// Needs DISPLAY.
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/Features.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "core/UList.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/UToolkitHooks.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_CommandsMenuOverAThousandConnections(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) return state.SkipWithError("no X display");
    UToolkitHooks::Install();
    if (!UWindow::IsStarted()) UWindow::Startup();
    AddFeatures();
    static SClientApp app = {};
    if (!app.mainWindow) ConstructApp(&app);
    Display* display = static_cast<Display*>(UWindow::GetDisplay());

    std::vector<SConnRecord> records(1000);
    for (u32 i = 0; i < records.size(); ++i) {
        SConnRecord& r = records[i];
        r.kind = i % 3 == 0 ? ConnectionKind::Server : i % 3 == 1 ? ConnectionKind::Connecting : ConnectionKind::Direct;
        r.id = NewConnectionId(&app);
        const std::string name = "Server number " + std::to_string(i * 7919 % 100000);
        UString::AppendBytes(&r.name, name.data(), u32(name.size()));
        UList::Append(&app.connections, &r);
    }
    SMenu* filling = reinterpret_cast<SIconPopupMenuButtonView*>(app.mainWindow->commandsButton)->menu;
    // The baseline: the same items, filled once, without a pop-up notice.
    UMenu::PopUp(filling, nullptr, nullptr, 0);
    const u32 flat = UMenu::GetFlatSize(filling);
    std::vector<u8> bytes(flat);
    UMenu::Flatten(filling, bytes.data(), flat);
    UMenu::Close(filling);
    SMenu* filled = UMenu::Unflatten(bytes.data(), flat);

    const SRect anchor = {100, 100, 100, 100};
    auto open = [&](SMenu* m) {
        UMenu::PopUp(m, nullptr, &anchor, 0);
        UWindow::RequestUpdate(m->window, nullptr);   // the first expose, drawn at once
        XSync(display, False);
        UMenu::Close(m);
    };
    double ours = 0, base = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        open(filling);
        const auto t1 = Clock::now();
        open(filled);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["items"] = double(UMenu::GetItemCount(filled));
    UWindow::PumpEvents();
    UMenu::Dispose(&filled);
    for (SConnRecord& r : records) UList::Remove(&app.connections, &r);
}
BENCHMARK(BM_CommandsMenuOverAThousandConnections)->Unit(benchmark::kMillisecond);

}  // namespace
