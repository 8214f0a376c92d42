#pragma once
// Fixed values every party of the transaction protocol must share. They are public, not secrets:
// a peer that speaks to us needs the same bytes. Known-answer tests pin each one.
#include "core/Types.h"

namespace TransportConstants {

// The key that stands for the empty passphrase. Its bytes 20..27 differ from bytes 0..7, so no
// non-empty passphrase can derive it.
constexpr u8 kEmptyPassphraseKey[32] = {
    0x42, 0x51, 0x8f, 0x3d, 0x65, 0xd5, 0xea, 0x9e, 0xff, 0xfa, 0x15, 0x2d, 0x3f, 0xd0, 0x2e, 0x58,
    0x71, 0xfc, 0xd4, 0xb1, 0x44, 0xe6, 0x87, 0x11, 0xac, 0xd4, 0x09, 0x1f, 0x98, 0xd4, 0x64, 0x99};

}  // namespace TransportConstants
