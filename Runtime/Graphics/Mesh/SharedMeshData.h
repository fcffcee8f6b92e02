#pragma once

// A mesh's geometry as the render thread and jobs see it: counted references taken on the main
// thread, the last holder (often the graphics device, on its own thread) destroys it and frees
// it under the label it was allocated with. So far only the counted record itself.

#include "Runtime/Utilities/SharedObject.h"

class SharedMeshData : public ThreadSharedObject<SharedMeshData>
{
public:
    explicit SharedMeshData(MemLabelId label) : ThreadSharedObject<SharedMeshData>(label) {}
};
