// ZolvaEngine.Cubemap: construction of cube map textures, by graphics format (checked first) or by
// texture format, and the two format-utility answers texture constructors share: the graphics
// format of a texture format, and whether a format is crunch-compressed (never, in this player).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <cstdint>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture);

namespace ZolvaEngine
{
struct Cubemap
{
    Texture base;
};

namespace
{
enum : int32_t
{
    kCubemapCreationFlagNone = 0,
    kCubemapCreationFlagMipChain = 1,
    // The format usage the format check asks about (sampling).
    kCubemapFormatUsageSample = 0,
};

KAVRIN_EXTERN(Cubemap_Internal_CreateImpl,
              "ZolvaEngine.Cubemap::Internal_CreateImpl(ZolvaEngine.Cubemap,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
              bool(Cubemap*, int32_t, int32_t, int32_t, intptr_t));

bool Cubemap_IsCrunchFormat(int32_t) { return false; }

int32_t Cubemap_GetGraphicsFormat(int32_t format, bool isSRGB) { return GraphicsFormatUtility_GetGraphicsFormat(format, isSRGB); }

// The texture class's format check (its ValidateFormat: supported for sampling, else one logged
// error with the texture as context). A texture class without one accepts every format and leaves
// the refusal to the native creation.
bool Cubemap_ValidateFormat(Cubemap* self, int32_t format)
{
    static kavrin::Method* textureCheck = kavrin_class_get_method_from_name(ZolvaEngine_Texture, "ValidateFormat", 2);
    if (textureCheck == nullptr)
        return true;
    int32_t usage = kCubemapFormatUsageSample;
    void* args[2] = {&format, &usage};
    kavrin::Object* result = kavrin_runtime_invoke(textureCheck, &self->base.base.header, args, nullptr);
    return result != nullptr && *static_cast<bool*>(kavrin::ObjectData(result));
}

void Cubemap_Internal_Create(Cubemap* mono, int32_t width, int32_t format, int32_t flags, intptr_t nativeTexturePtr)
{
    if (!Cubemap_Internal_CreateImpl(mono, width, format, flags, nativeTexturePtr))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, "Failed to create cubemap texture because of invalid parameters."));
}

// By graphics format: nothing is created when the format check refuses the format.
void Cubemap_ctor_GraphicsFormat(Cubemap* self, int32_t width, int32_t format, int32_t flags)
{
    if (Cubemap_ValidateFormat(self, format))
        Cubemap_Internal_Create(self, width, format, flags, 0);
}

// By texture format: its graphics format (not sRGB), the mip flag as creation flags.
void Cubemap_ctor_TextureFormatNative(Cubemap* self, int32_t width, int32_t textureFormat, bool mipChain, intptr_t nativeTexture)
{
    const int32_t graphicsFormat = Cubemap_GetGraphicsFormat(textureFormat, false);
    Cubemap_Internal_Create(self, width, graphicsFormat, mipChain ? kCubemapCreationFlagMipChain : kCubemapCreationFlagNone, nativeTexture);
}

void Cubemap_ctor_TextureFormat(Cubemap* self, int32_t width, int32_t textureFormat, bool mipChain)
{
    Cubemap_ctor_TextureFormatNative(self, width, textureFormat, mipChain, 0);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Cubemap, ZolvaEngine::Cubemap, kCoreModuleAssembly, "public sealed class ZolvaEngine.Cubemap : ZolvaEngine.Texture")
    KAVRIN_METHOD(Cubemap_ctor_GraphicsFormat, "public .ctor(width, format, flags)")
    KAVRIN_METHOD(Cubemap_ctor_TextureFormatNative, "public .ctor(width, textureFormat, mipChain, nativeTexture)")
    KAVRIN_METHOD(Cubemap_ctor_TextureFormat, "public .ctor(width, textureFormat, mipChain)")
    KAVRIN_METHOD(Cubemap_Internal_Create, "private static Internal_Create(mono, width, format, flags, nativeTexturePtr)")
    KAVRIN_METHOD(Cubemap_Internal_CreateImpl, "private static Internal_CreateImpl(mono, ext, format, flags, nativeTex)")
    KAVRIN_METHOD(Cubemap_GetGraphicsFormat, "internal static GetGraphicsFormat(format, isSRGB)")
    KAVRIN_METHOD(Cubemap_IsCrunchFormat, "internal static IsCrunchFormat(format)")
KAVRIN_END_CLASS()
