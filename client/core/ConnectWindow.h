#pragma once
// The Connect window and connection URLs ("zqwserver:", "zqwtracker:", "zqwclient:", "zqwdcc:",
// "zqw:").
#include "core/Types.h"

// The URL handler (USocket::SetUrlHandler): connects to what the URL names.
void OpenUrl(void* context, const u8* text, u32 length);
