#pragma once
// How a dialog hands its answer to its owner: (command, code, word 5 the result, word 6 the
// modifiers) from the dialog as sender, to the owner's done callback with its context, or to the
// application's command handler when there is none.
#include "ui/view/UView.h"

using DialogDoneProc = void (*)(void* context, SViewMessage* message);

namespace UDialogAnswer {
// Nothing of the sender is read: the callback may dispose it.
void Send(DialogDoneProc done, void* context, const void* sender, u32 command, u32 code, u32 result, u32 modifiers);
}  // namespace UDialogAnswer
