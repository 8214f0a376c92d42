// Any entry line through the chat commands: the line given back fits its record, the skip stays
// inside what was typed, and a line that is not handled was a long unknown command.
#include <cstring>
#include <memory>

#include "client/chat/ChatCommands.h"
#include "client/core/ClientApp.h"
#include "platform/UAppHooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 255) return 0;
    static SClientApp* app = new SClientApp();
    SPString line = {};
    line.len = u8(size);
    std::memcpy(line.text, data, size);
    line.text[0] = data[0] & 1 ? '/' : '\\';
    u32 skip = 0;
    const bool handled = ParseChatCommand(app, &line, &skip);
    if (skip > size || (skip && !handled)) __builtin_trap();
    if (!handled && (size < 16 || line.len != 15)) __builtin_trap();
    UAppHooks::ResetQuitState();
    return 0;
}
