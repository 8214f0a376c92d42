// The Commands menu over 1,000 connection records: filling it as it opens (FillConnectionsMenu,
// then UMenu::PopUp) against UMenu::PopUp of the same 1,000 items and the program's commands
// already in the menu, in one run. "ratio" is the plain open's time over the filling open's
// (BenchRatio: above 1, ours is faster). Needs DISPLAY.
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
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
    BenchRatio::Measure(state, [&] { open(filling); }, [&] { open(filled); });
    state.counters["items"] = double(UMenu::GetItemCount(filled));
    UWindow::PumpEvents();
    UMenu::Dispose(&filled);
    for (SConnRecord& r : records) UList::Remove(&app.connections, &r);
}
BENCHMARK(BM_CommandsMenuOverAThousandConnections)->Unit(benchmark::kMillisecond);

}  // namespace
