#pragma once
// Transaction types: the 32-bit type every message of a transaction connection carries, grouped
// by feature in hundreds, and the display name of each (the error window's "Operation:", server
// history records, the connection monitor).
#include "core/Types.h"

struct STransactionName {
    u32 type;
    const char* name;
};

// Every named type, in number order.
extern const STransactionName kTransactionNames[];
extern const u32 kTransactionNameCount;

// The type's display name: "None" for 0, "Unknown!" for a number without a name.
SPString TransactionName(u32 type);
