#pragma once
// The registry entries of the view classes the layouts name: the toolkit's start-up registers them
// once, so the layout reader finds them by code. The animation view is left to its users.
namespace UViewClasses {
void RegisterStandard();   // idempotent
}  // namespace UViewClasses
