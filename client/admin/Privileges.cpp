/*
 * Ties each privilege text to its bit number, and reads or changes that bit in the three maps of
 * SPrivilegeMaps. A click arrives as a table row: StepPrivilegeRow looks up the bit, then toggles
 * it in the class map or moves the account's setting to its next state. An account's state is
 * spread over two maps, the override bit telling whether the own bit counts; where it is clear,
 * the class map supplies the value.
 */
#include "client/admin/Privileges.h"

#include "core/UString.h"

namespace {
using UString::Literal;
// Stands in the bit column of heading rows. The table's size is fixed by kPrivilegeRowCount:
// surplus rows do not compile, but a missing one is zero-filled and would pass for a privilege
// with bit 0.
constexpr u32 H = kPrivilegeHeading;
}  // namespace

// The display order is not the bit order: this table is the only place that ties a text to a bit.
constexpr SPrivilegeRow kPrivilegeTable[kPrivilegeRowCount] = {
    {Literal("File System"), H},
    {Literal("Can Download Files/Folders"), 10},
    {Literal("Can Upload Files/Folders"), 11},
    {Literal("Can Create Aliases"), 15},
    {Literal("Can Move Files/Folders"), 16},
    {Literal("Can Rename Files/Folders"), 17},
    {Literal("Can Delete Files/Folders"), 18},
    {Literal("Can Empty Trash"), 13},
    {Literal("Can Set File/Folder Attributes"), 20},
    {Literal("Has Custom Base Folder"), 23},
    {Literal("Can See All Bases"), 24},
    {Literal("Can See All Volumes"), 22},
    {Literal("Allow Simultaneous Downloads"), 25},
    {Literal("Ignore Speed Limits"), 26},
    {Literal("Can View Folder Access"), 27},
    {Literal("Can Modify Folder Access"), 28},
    {Literal("Chat & Messaging"), H},
    {Literal("Can Create/Modify Chats"), 37},
    {Literal("Can Join Chat"), 30},
    {Literal("Can Send Chat"), 31},
    {Literal("Can Create Private Chat"), 34},
    {Literal("Can Set Chat Topic"), 35},
    {Literal("Join Chat On Connect"), 36},
    {Literal("Can Send Messages"), 32},
    {Literal("Can Broadcast Messages"), 33},
    {Literal("Users"), H},
    {Literal("Can Get User Info"), 40},
    {Literal("Can Disconnect Users"), 41},
    {Literal("Cannot Be Disconnected"), 42},
    {Literal("Can Ban Users"), 43},
    {Literal("Accounts"), H},
    {Literal("Can View Accounts"), 50},
    {Literal("Can Create Accounts"), 51},
    {Literal("Can Modify Accounts"), 52},
    {Literal("Can Change Own Password"), 53},
    {Literal("Protected Account"), 54},
    {Literal("News"), H},
    {Literal("Can View News"), 70},
    {Literal("Can Post News"), 71},
    {Literal("Can Delete News Messages"), 72},
    {Literal("Can Create/Modify Newsgroups"), 73},
    {Literal("Can See Logins In News"), 74},
    {Literal("Processes"), H},
    {Literal("Can View Processes"), 80},
    {Literal("Can Terminate Processes"), 81},
    {Literal("Can Launch Programs"), 82},
    {Literal("View Display"), H},
    {Literal("Can View Display"), 66},
    {Literal("Can Control Display"), 67},
    {Literal("Miscellaneous"), H},
    {Literal("Can Login"), 4},
    {Literal("Color Overrides Class"), 3},
    {Literal("Can Use Any Name"), 60},
    {Literal("Can Modify Server Settings"), 61},
    {Literal("Don't Show Greeting"), 62},
    {Literal("Can View Server History"), 63},
    {Literal("Can Shutdown Server"), 64},
    {Literal("Can Disable Encryption"), 65},
};

bool IsPrivilegeHeading(const SPrivilegeRow& row) { return row.bit >= kPrivilegeBits; }

// The override bit is tested first because the own bit means nothing without it: a clear override
// gives AsClass whatever own holds.
EPrivilegeState GetPrivilegeState(const SPrivilegeMaps& maps, u32 bit) {
    if (!TestMapBit(maps.override.bytes, bit)) return EPrivilegeState::AsClass;
    return TestMapBit(maps.own.bytes, bit) ? EPrivilegeState::Granted : EPrivilegeState::Denied;
}

// Chooses the map, then tests the bit in it. With bit 10 set in override and clear in own, the
// result is false even when the class has bit 10 set.
bool GetEffectivePrivilege(const SPrivilegeMaps& maps, u32 bit) {
    return TestMapBit(TestMapBit(maps.override.bytes, bit) ? maps.own.bytes : maps.classMap.bytes, bit);
}

bool StepPrivilegeRow(SPrivilegeMaps* maps, u32 row) {
    // The range test has to precede the table lookup, and the heading test keeps 0xFFFFFFFF from
    // being used as an index into the maps.
    if (row >= kPrivilegeRowCount || IsPrivilegeHeading(kPrivilegeTable[row])) return false;
    const u32 bit = kPrivilegeTable[row].bit;
    if (maps->classMode) {
        SetMapBit(maps->classMap.bytes, bit, !TestMapBit(maps->classMap.bytes, bit));
        return true;
    }
    switch (GetPrivilegeState(*maps, bit)) {
        case EPrivilegeState::AsClass:
            // For row 1, bit 10, the first click sets override and own (granted), the second
            // clears own (denied), and the third clears override, so the class value counts again.
            SetMapBit(maps->override.bytes, bit, true);
            SetMapBit(maps->own.bytes, bit, true);
            break;
        case EPrivilegeState::Granted:
            SetMapBit(maps->own.bytes, bit, false);
            break;
        case EPrivilegeState::Denied:
            SetMapBit(maps->override.bytes, bit, false);
            SetMapBit(maps->own.bytes, bit, false);
            break;
    }
    return true;
}
