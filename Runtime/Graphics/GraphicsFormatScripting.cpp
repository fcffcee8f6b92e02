// The script natives of ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility and the device's
// format support that ZolvaEngine.SystemInfo answers. Script enums
// arrive as plain integers: values outside the tables answer None / false instead of indexing
// past them.

#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstdint>

namespace
{
    bool InGraphicsFormatTable(int32_t format) { return format >= 0 && format < kGraphicsFormatCount; }

    int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(int32_t format, bool isSRGB)
    {
        return static_cast<int32_t>(GetGraphicsFormatForTextureFormat(static_cast<TextureFormat>(format), isSRGB));
    }

    bool GraphicsFormatUtility_IsSRGBFormat(int32_t format)
    {
        return InGraphicsFormatTable(format) && IsSRGBFormat(static_cast<GraphicsFormat>(format));
    }

    int32_t GraphicsFormatUtility_GetRenderTextureFormat(int32_t format)
    {
        if (!InGraphicsFormatTable(format))
            return static_cast<int32_t>(RenderTextureFormat::RGBA8);
        return static_cast<int32_t>(GetRenderTextureFormat(static_cast<GraphicsFormat>(format)));
    }

    // A usage outside the device's usage bits is never supported (it would shift past the word).
    bool SystemInfo_IsFormatSupported(int32_t format, int32_t usage)
    {
        return InGraphicsFormatTable(format) && usage >= 0 && usage < 32 && IsGraphicsFormatSupported(static_cast<GraphicsFormat>(format), usage);
    }

    ScriptingBindingNative s_SystemInfoIsFormatSupported("ZolvaEngine.SystemInfo::IsFormatSupported", &SystemInfo_IsFormatSupported);
    ScriptingBindingNative s_GetGraphicsFormatNative("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
                                                     &GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat);
    ScriptingBindingNative s_IsSRGBFormat("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", &GraphicsFormatUtility_IsSRGBFormat);
    ScriptingBindingNative s_GetRenderTextureFormat("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat",
                                                    &GraphicsFormatUtility_GetRenderTextureFormat);
}
