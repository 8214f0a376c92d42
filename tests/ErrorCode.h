#pragma once
// The tests' one helper for "expect this error code": the code of the SError that f raises, 0 when
// it returns normally. The raising module's tag goes to *tag when asked for.
#include "core/UError.h"

template <class F>
u32 ErrorCodeOf(F&& f, u32* tag = nullptr) {
    try {
        f();
    } catch (const SError& e) {
        if (tag) *tag = e.tag;
        return e.code;
    }
    return 0;
}
