#include "client/core/ColourCycle.h"

namespace {

u8 Clamp(i64 value) { return u8(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

SColor NextTintColour(SColor colour, u32 step) {
    i64 r = UColor::Red(colour), g = UColor::Green(colour), b = UColor::Blue(colour);
    const i64 s = step;
    if (r == 0) {
        // Green to blue, then blue towards magenta.
        if (b == 255) {
            if (g != 0) g -= s;
            else r = s;
        } else {
            b += s;
        }
    } else if (g == 0) {
        // Magenta to red, then red towards yellow.
        if (r == 255) {
            if (b != 0) b -= s;
            else g = s;
        } else {
            r += s;
        }
    } else if (b == 0) {
        // Yellow to green.
        if (g == 255) r -= s;
        else g += s;
    }
    return UColor::Make(Clamp(r), Clamp(g), Clamp(b));
}
