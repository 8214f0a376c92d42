#pragma once
// The graphics layer's start-up: installs its parts of the window system's hooks (UWindowHooks):
// the appearance's frames and theme colours, and image ports as the clipboard's pictures.
// Idempotent; the toolkit's start-up (UToolkitHooks::Install) calls it.
namespace UGraphicsHooks {
void Install();
}  // namespace UGraphicsHooks
