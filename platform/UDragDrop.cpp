/*
 * Answers drag-and-drop calls on a platform without drags: starting or querying raises
 * Unimplemented, while accepting and refusing return quietly.
 */
#include "platform/UDragDrop.h"

#include "core/UError.h"

namespace {
constexpr u32 kTag = ModuleTag("DD");

// Takes the caller's line, so the error tells which of the functions was called.
[[noreturn]] void Unimplemented(u32 line) { UError::ThrowAt(ErrCode::Unimplemented, kTag, line); }
}  // namespace

namespace UDragDrop {

void StartDrag(const SDragItems*) { Unimplemented(__LINE__); }
SDragText GetDroppedText(SDrag*) { Unimplemented(__LINE__); }
bool DragHasText(SDrag*) { Unimplemented(__LINE__); }
SFileRef* GetDroppedFiles(SDrag*) { Unimplemented(__LINE__); }
bool DragHasFiles(SDrag*) { Unimplemented(__LINE__); }
void AcceptDrop(SDrag*) {}
void RefuseDrop(SDrag*) {}

}  // namespace UDragDrop
