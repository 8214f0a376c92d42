#include "client/core/ConnectWindow.h"

// stand-in until connecting exists: a URL opens nothing (and none reaches us on this platform).
void OpenUrl(void*, const u8*, u32) {}
