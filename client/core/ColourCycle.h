#pragma once
// The hue walk shared by the users' colour animation and the About window's fire: a colour on the
// edges of the RGB cube that run red, yellow, green, cyan, blue, magenta and back to red moves on
// by a step along them.
#include "core/Types.h"
#include "graphics/UColor.h"

// The next colour of the walk, opaque. A colour on none of the edges (no channel 0) stays.
SColor NextTintColour(SColor colour, u32 step);
