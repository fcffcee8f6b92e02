// ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility: texture-format to graphics-format
// mapping and format questions, each a call of its engine binding.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

// Answers format questions for scripts by handing plain format numbers to engine natives. One
// wrapper, GetGraphicsFormat, forwards to its private native; the sRGB test and the render-texture
// mapping are registered as the natives themselves, and the crunch test is answered without a
// native call. Formats of different enums all travel as int32_t, so the compiler does not catch a
// number of the wrong enum.
KAVRIN_EXTERN(GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat_Native,
              "ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(ZolvaEngine.TextureFormat,System.Boolean)", int32_t(int32_t, bool));
// Expects a GraphicsFormat number, such as GetGraphicsFormat returns, and not the TextureFormat
// number that goes into it.
KAVRIN_EXTERN(GraphicsFormatUtility_IsSRGBFormat_Native, "ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(ZolvaEngine.Experimental.Rendering.GraphicsFormat)",
              bool(int32_t));
// Maps from GraphicsFormat to another numbering, so its result must not be fed back in as a
// GraphicsFormat.
KAVRIN_EXTERN(GraphicsFormatUtility_GetRenderTextureFormat_Native,
              "ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(ZolvaEngine.Experimental.Rendering.GraphicsFormat)", int32_t(int32_t));

namespace ZolvaEngine
{
int32_t GraphicsFormatUtility_GetGraphicsFormat(int32_t format, bool isSRGB) { return GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat_Native(format, isSRGB); }
// Returns false for every format; the parameter is unnamed because it is not read.
bool GraphicsFormatUtility_IsCrunchFormat(int32_t) { return false; }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Experimental_Rendering_GraphicsFormatUtility, kavrin::Object, kCoreModuleAssembly,
                   "public static class ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility")
    KAVRIN_METHOD(GraphicsFormatUtility_GetGraphicsFormat, "public static GetGraphicsFormat(format, isSRGB)")
    KAVRIN_METHOD(GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat_Native, "private static GetGraphicsFormat_Native_TextureFormat(format, isSRGB)")
    KAVRIN_METHOD(GraphicsFormatUtility_IsCrunchFormat, "public static IsCrunchFormat(format)")
    KAVRIN_METHOD(GraphicsFormatUtility_IsSRGBFormat_Native, "public static IsSRGBFormat(format)")
    KAVRIN_METHOD(GraphicsFormatUtility_GetRenderTextureFormat_Native, "public static GetRenderTextureFormat(format)")
KAVRIN_END_CLASS()
