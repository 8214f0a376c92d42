#pragma once
// The table that names the privileges and orders them for display, and the three maps a privilege
// list edits: a class's map (class mode), or an account's own map and override mask shown against
// its class's map (account mode). Bits the table does not name are never changed here.
#include "client/core/AccountClasses.h"
#include "core/Types.h"

constexpr u32 kPrivilegeHeading = 0xFFFFFFFF;   // a bit of 128 or more is a heading too

struct SPrivilegeRow {
    SPString text;
    u32 bit;
};

constexpr u32 kPrivilegeRowCount = 58;
extern const SPrivilegeRow kPrivilegeTable[kPrivilegeRowCount];

// The state a privilege list edits; all zero when made.
struct SPrivilegeMaps {
    SPrivilegeMap own;        // account mode: the account's own values
    SPrivilegeMap override;   // account mode: a set bit means the own value replaces the class value
    SPrivilegeMap classMap;   // the class's values: edited in class mode, shown for comparison else
    u8 classMode;             // non-zero: class mode
};

// An account's privilege as the first check box shows it.
enum class EPrivilegeState : u8 { AsClass, Granted, Denied };

bool IsPrivilegeHeading(const SPrivilegeRow& row);
EPrivilegeState GetPrivilegeState(const SPrivilegeMaps& maps, u32 bit);
bool GetEffectivePrivilege(const SPrivilegeMaps& maps, u32 bit);   // the own bit when overridden
// A click on table row `row`: class mode toggles the class bit; account mode steps the cycle
// as class -> granted -> denied -> as class. False (nothing changed) for a heading or a row past the table.
bool StepPrivilegeRow(SPrivilegeMaps* maps, u32 row);
