// An upward include in angle brackets is refused as well.
#include <ui/models/UKeyboard.h>
