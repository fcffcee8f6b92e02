#pragma once

// A set of shader property overrides shared between a renderer and the render nodes that draw
// with it. The count changes atomically: render nodes filled on other threads take their own
// references, and the last release destroys the sheet and frees it under its own label.

#include "Runtime/Utilities/SharedObject.h"

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label) : ThreadSharedObject<ShaderPropertySheet>(label) {}
    ~ShaderPropertySheet() override {}
};
