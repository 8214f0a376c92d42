#pragma once
// SViewMessage: the record a view sends to its window's handler, and a menu to its selection handler.
// Eleven words; the first two are pointer-wide because they carry a window or context and a sender.
#include "core/Types.h"

struct SViewMessage {
    void* target;     // word 0: the window the message reached (0 while it travels), a handler's context
    void* sender;     // word 1: the sending view, list or menu
    u32 senderId;     // word 2: the sender's view id (window commands: the command)
    u32 command;      // word 3
    u32 code;         // word 4
    u32 extra[4];     // words 5 to 8, by code (word 6 is usually the event's modifier bits)
    u32 word9;        // words 9 and 10: 0 in the records views build; menus: the item's index and value
    u32 word10;
};
