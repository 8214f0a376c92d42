#pragma once
// The random password of the account and own-password windows: 18 to 22 characters (only letters
// and digits with Alt held) put into both password boxes and on the clipboard. The window keeps a
// copy so that, when it goes, it can take the password off the clipboard again if it still lies
// there unchanged; the copy is wiped then.
#include "client/admin/AccountRecords.h"

struct SPasswordBox;

struct SRandomPasswordCopy {
    u8 text[kRandomPasswordMax];
    u32 length;
};

// modifiers: the click's; 0x2 (Alt) gives letters and digits only.
void GenerateRandomPassword(SPasswordBox* first, SPasswordBox* second, u32 modifiers, SRandomPasswordCopy* copy);
// The clipboard is given up when it still holds the copy (not when another program copied since);
// the copy is wiped either way.
void ReleaseRandomPassword(SRandomPasswordCopy* copy);
// The key of a box's password; false (key untouched) for an empty or unset box.
bool MakeBoxKey(SPasswordBox* box, SPassphraseKey* key);
