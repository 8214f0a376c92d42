/*
 * Checks that the five drag queries throw SError with code Unimplemented and module tag DD, while
 * the two answer calls accept null and return.
 */
#include "platform/UDragDrop.h"

#include <gtest/gtest.h>

#include "core/UError.h"

namespace {

TEST(DragDrop, QueriesAreUnimplementedAndAnswersDoNothing) {
    void (*const calls[])() = {
        [] { UDragDrop::StartDrag(nullptr); },     [] { UDragDrop::GetDroppedText(nullptr); },
        [] { UDragDrop::DragHasText(nullptr); },   [] { UDragDrop::GetDroppedFiles(nullptr); },
        [] { UDragDrop::DragHasFiles(nullptr); },
    };
    // ADD_FAILURE does not stop the loop, so one run can show several queries that returned.
    for (auto call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const SError& e) {
            EXPECT_EQ(e.code, ErrCode::Unimplemented);
            EXPECT_EQ(e.tag, ModuleTag("DD"));
        }
    }
    UDragDrop::AcceptDrop(nullptr);
    UDragDrop::RefuseDrop(nullptr);
}

}  // namespace
