// Includes of its own layer and the one below are allowed, in either spelling, and system headers.
#include <vector>
#include <X11/Xlib.h>
#include "core/UTime.h"
#include <core/UError.h>
#include "platform/UTimer.h"
#include "UBeside.h"
