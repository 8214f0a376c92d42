#pragma once
// Running the real event loop in a test until a condition holds. RunPassesUntil checks on every
// pass (a deferred task keeps the passes from waiting), so it works on a clock that stands still;
// its bound is real time and only ends a hang.
#include <chrono>
#include <functional>

#include "core/UDeferredTask.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"

namespace loop {

struct PassState {
    std::function<bool()> done;
    std::chrono::steady_clock::time_point giveUp;
    std::function<void()> eachPass;
    bool timedOut = false;
};

inline void CheckOnPass(void* context, SDeferredTask*) {
    auto* p = static_cast<PassState*>(context);
    if (p->eachPass) p->eachPass();
    if (p->done()) {
        UAppHooks::SetQuitFlag();
    } else if (std::chrono::steady_clock::now() > p->giveUp) {
        p->timedOut = true;
        UAppHooks::SetQuitFlag();
    }
}

// eachPass (optional) runs first on every pass, e.g. to move a fake clock on.
inline bool RunPassesUntil(std::function<bool()> done, int seconds = 60, std::function<void()> eachPass = {}) {
    PassState p{std::move(done), std::chrono::steady_clock::now() + std::chrono::seconds(seconds),
                std::move(eachPass)};
    UAppHooks::ResetQuitState();
    if (p.done()) return true;
    SDeferredTask* task = UDeferredTask::NewScheduled(&CheckOnPass, &p, kDeferredRepeat);
    UEventLoop::Run();
    UDeferredTask::Dispose(&task);
    UAppHooks::ResetQuitState();
    return !p.timedOut;
}

// Runs passes for a stretch of real time, whatever happens meanwhile.
inline void RunFor(int milliseconds, std::function<void()> eachPass = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    RunPassesUntil([&] { return std::chrono::steady_clock::now() >= until; }, milliseconds / 1000 + 5,
                   std::move(eachPass));
}

}  // namespace loop
