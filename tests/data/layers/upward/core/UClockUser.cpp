// A core file that reads the platform's clock directly: the one upward include of this fixture.
#include "core/UTime.h"
#  include  "platform/UTimer.h"
