/*
 * Packs a dialog's result into a zeroed message on the stack and hands it over directly, so a
 * callback must copy whatever it wants to keep.
 */
#include "ui/dialogs/UDialogAnswer.h"

#include "platform/UAppHooks.h"

namespace UDialogAnswer {

void Send(DialogDoneProc done, void* context, const void* sender, u32 command, u32 code, u32 result, u32 modifiers) {
    SViewMessage m = {};
    m.context = uptr(context);
    m.sender = uptr(sender);
    m.command = command;
    m.code = code;
    m.word5 = result;
    m.modifiers = modifiers;
    if (done) done(context, &m);
    else UAppHooks::ForwardCommand(&m);
}

}  // namespace UDialogAnswer
