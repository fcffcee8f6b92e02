#pragma once

// The render context a script render pipeline receives: the address of the engine's native
// context, valid during one render call.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdint>

namespace ZolvaEngine
{
struct ScriptableRenderContext
{
    intptr_t m_Ptr;
};
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_ScriptableRenderContext);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_IRenderPipelineAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_IRenderPipeline);
