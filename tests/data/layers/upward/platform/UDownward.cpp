// Includes of its own layer and the one below are allowed.
#include "core/UTime.h"
#include "platform/UTimer.h"
#include "UBeside.h"
