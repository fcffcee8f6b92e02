// ZolvaEngine.Texture3D: a volume texture. The constructor from a graphics format checks the format
// first and creates nothing when the device refuses it (the script object then compares equal to
// null); the one from a texture format translates it (never sRGB) and does not check.

#include "Scripts/Engine/CoreModule/Texture.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Texture3D_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture3D::Internal_CreateImpl(ZolvaEngine.Texture3D,System.Int32,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags)",
              bool(Texture3D*, int32_t, int32_t, int32_t, int32_t, int32_t));

void Texture3D_Create(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (!Texture3D_Internal_CreateImpl_Native(self, width, height, depth, graphicsFormat, flags))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, "Failed to create texture because of invalid parameters."));
}

void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (Texture_ValidateFormat(&self->base, graphicsFormat, 0))
        Texture3D_Create(self, width, height, depth, graphicsFormat, flags);
}

void Texture3D_ctor_Format(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain)
{
    int32_t flags = mipChain ? kTextureCreationFlagMipChain : kTextureCreationFlagNone;
    if (GraphicsFormatUtility_IsCrunchFormat(textureFormat))
        flags |= kTextureCreationFlagCrunch;
    Texture3D_Create(self, width, height, depth, GraphicsFormatUtility_GetGraphicsFormat(textureFormat, false), flags);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture3D, ZolvaEngine::Texture3D, kCoreModuleAssembly, "public sealed class ZolvaEngine.Texture3D : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture3D_ctor, "public .ctor(width, height, depth, format, flags)")
    KAVRIN_METHOD(Texture3D_ctor_Format, "public .ctor(width, height, depth, textureFormat, mipChain)")
    KAVRIN_METHOD(Texture3D_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, d, format, flags)")
KAVRIN_END_CLASS()
