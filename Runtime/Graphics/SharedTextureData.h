#pragma once

// A texture's pixel block shared with the render thread: the texture, upload records and the
// graphics device each hold a counted reference; the last holder (often the device, on its own
// thread) destroys it and frees it under the label it was allocated with. So far only the
// counted record itself.

#include "Runtime/Utilities/SharedObject.h"

class SharedTextureData : public ThreadSharedObject<SharedTextureData>
{
public:
    explicit SharedTextureData(MemLabelId label) : ThreadSharedObject<SharedTextureData>(label) {}
};
