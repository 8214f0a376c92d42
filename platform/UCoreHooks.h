#pragma once
// The platform's part of the core's hooks, installed by the platform's start-up (USystem::Startup):
// the clocks (UTimer) for dates and the random pool, the debug journal (UJournalFile in the
// program's folder) and the alert sound (USound) for debug output, and the file layer's path
// encoding (UFileSys::EncodeRef) for flattened path lists and its item names (UFileSys::GetName)
// for the file types. Idempotent.
namespace UCoreHooks {
void Install();
}  // namespace UCoreHooks
