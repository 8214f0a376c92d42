/*
 * Scrambles a 16-byte block in place as four 32-bit words, each moved, rotated and masked as a
 * table directs.
 */
#include "platform/net/UBlockTransform.h"

#include "core/UWire.h"

namespace {
// Shifting a u32 by 32 is undefined, so a rotation by a multiple of 32 returns v unchanged.
u32 RotateLeft(u32 v, u32 n) { return n % 32 ? (v << (n % 32)) | (v >> (32 - n % 32)) : v; }
u32 RotateRight(u32 v, u32 n) { return n % 32 ? (v >> (n % 32)) | (v << (32 - n % 32)) : v; }
}  // namespace

namespace UBlockTransform {

void Apply(const TransportConstants::SHeaderTransform& t, u8 block[16], u32 direction) {
    u32 in[4], out[4];
    for (int i = 0; i < 4; ++i) in[i] = UWire::GetU32(block + 4 * i);
    for (int j = 0; j < 4; ++j) {
        // The inverse undoes the steps backwards: mask, rotation, position. source must be a
        // permutation of 0 to 3, or some output word stays unset.
        if (direction) out[j] = RotateLeft(in[t.source[j]], t.rotate[j]) ^ t.mask[j];
        else out[t.source[j]] = RotateRight(in[j] ^ t.mask[j], t.rotate[j]);
    }
    for (int i = 0; i < 4; ++i) UWire::PutU32(block + 4 * i, out[i]);
}

void Transform(u8 block[16], u32 direction) { Apply(TransportConstants::kConsoleBlockTransform, block, direction); }

}  // namespace UBlockTransform
