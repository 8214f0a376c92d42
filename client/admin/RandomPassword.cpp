/*
 * Puts one generated password into two boxes and onto the clipboard, and takes it off the
 * clipboard again with the copy the caller keeps between the two calls.
 */
#include "client/admin/RandomPassword.h"

#include "core/UString.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UPasswordBox.h"

void GenerateRandomPassword(SPasswordBox* first, SPasswordBox* second, u32 modifiers, SRandomPasswordCopy* copy) {
    // The earlier password is given up before its copy is overwritten. The copy has to start
    // zeroed, because a length of 0 means that nothing is held.
    ReleaseRandomPassword(copy);
    copy->length = MakeRandomPassword(copy->text, (modifiers & kModAlt) != 0);
    UPasswordBox::SetValue(first, copy->text, copy->length);
    UPasswordBox::SetValue(second, copy->text, copy->length);
    UWindow::SetClipboardText(copy->text, copy->length);
    static constexpr SPString kCopied = UString::Literal("The random password has been copied to the clipboard.");
    UMessageWindow::ShowMessage(0, 2, nullptr, &kCopied, 0);
}

void ReleaseRandomPassword(SRandomPasswordCopy* copy) {
    if (copy->length) UWindow::ReleaseClipboardText(copy->text, copy->length);
    UMemory::Wipe(copy, sizeof *copy);
}

bool MakeBoxKey(SPasswordBox* box, SPassphraseKey* key) {
    u32 length = 0;
    const u8* value = UPasswordBox::GetValuePtr(box, &length);
    if (UPasswordBox::IsUnset(box) || length == 0) return false;
    UEncrypt::MakePassphraseKey(value, length, key);
    return true;
}
