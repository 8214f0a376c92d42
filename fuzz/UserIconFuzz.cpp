// The user icon decoder on any bytes, then the row of a user with whatever it decoded, large and
// small, in every selection state: no read past the palette or the pixels, whatever the values.
#include <cstring>
#include <initializer_list>

#include "client/core/UserIcons.h"
#include "client/core/UserRows.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UString.h"
#include "graphics/UImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SImagePort* port = UImage::New(420, 40);
    SUserRecord* user = NewUserRecord();
    try {
        const u32 length = size > 4096 ? 4096 : u32(size);
        DecodeUserIcon(&user->icon, data, length);
        UString::FromCString(&user->name, "Fuzz", 63);
        UString::FromCString(&user->status, "decoding", 127);
        user->miniIcon = length ? data[length - 1] : 0;
        user->flags = length > 1 ? data[1] : 0;
        const SRect rows[] = {{0, 0, 420, 32}, {-20, 20, 100, 39}, {400, -5, 430, 10}};
        for (const SRect& r : rows)
            for (u32 state : {0u, 1u, 0x100u, 0x101u})
                for (bool small : {false, true}) DrawUserRow(user, port, &r, 0, state, small, state & 1);
        // The pixmap alone, as a caller holding any icon would draw it small.
        const SPoint at = {3, 3};
        DrawSmallUserIcon(port, &at, &user->icon);
    } catch (const SError&) {
    }
    ReleaseUserRecord(&user);
    return 0;
}
