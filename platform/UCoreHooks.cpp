/*
 * Connects the core's hook points to the platform's clock, journal file, sound and file system, so
 * that the core reaches them through function pointers and needs no platform header.
 */
#include "platform/UCoreHooks.h"

#include "core/UDebug.h"
#include "core/UFileType.h"
#include "core/UFlatStrings.h"
#include "platform/UFileSys.h"
#include "platform/UJournalFile.h"
#include "platform/USound.h"
#include "platform/UTimer.h"

namespace {

void* OpenDebugJournal() {
    static const SPString kName = {17, {'D', 'e', 'b', 'u', 'g', ' ', 'J', 'o', 'u', 'r', 'n', 'a', 'l', '.', 't', 'x', 't'}};
    static const SPString kType = {10, {'t', 'e', 'x', 't', '/', 'p', 'l', 'a', 'i', 'n'}};
    return UJournalFile::Open(ProgramFolder(), nullptr, 0, &kName, &kType, kJournalAddByteOrderMark);
}

void AppendDebugLine(void* journal, const u8* text, u32 length) {
    UJournalFile::AppendLine(static_cast<SJournalFile*>(journal), text, length, 0);
}

void CloseDebugJournal(void** journal) {
    // The caller's pointer is cleared before the file is disposed, so debug output made during the
    // disposal does not find a half-closed journal there.
    auto* file = static_cast<SJournalFile*>(*journal);
    *journal = nullptr;
    UJournalFile::Dispose(&file);
}

}  // namespace

namespace UCoreHooks {

void Install() {
    UTimer::InstallCoreClock();
    // Static, so the table's address stays valid after Install returns.
    static const SDebugHooks kDebug = {&OpenDebugJournal, &AppendDebugLine, &CloseDebugJournal, &USound::Beep};
    UDebug::SetHooks(&kDebug);
    UFlatStrings::SetPathEncoder(&UFileSys::EncodeRef);
    UFileType::SetItemNameReader(&UFileSys::GetName);
}

}  // namespace UCoreHooks
