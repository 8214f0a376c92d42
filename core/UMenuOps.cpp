/*
 * Shares one menu-operations record by pointer; the record must outlive its use.
 */
#include "core/UMenuOps.h"

namespace {
const SMenuOps* gOps = nullptr;
}

namespace UMenuOps {
void Install(const SMenuOps* ops) { gOps = ops; }
const SMenuOps* Get() { return gOps; }
}  // namespace UMenuOps
