#pragma once
// A reversible, keyless scramble of one 16-byte block: the header hook of remote console
// connections, and the mechanism behind every header scrambler.
#include "core/Types.h"
#include "core/TransportConstants.h"

namespace UBlockTransform {
// direction non-zero: forward (outgoing headers); 0: the inverse (incoming headers).
void Transform(u8 block[16], u32 direction);
void Apply(const TransportConstants::SHeaderTransform& t, u8 block[16], u32 direction);
}  // namespace UBlockTransform
