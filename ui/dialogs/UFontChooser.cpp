#include "ui/dialogs/UFontChooser.h"

#include "core/UResource.h"

namespace UFontChooser {

const u8* GetSampleText(u32* length) {
    return static_cast<const u8*>(UResource::Get(FourCC("TEXT"), kSampleTextId, length));
}

}  // namespace UFontChooser
