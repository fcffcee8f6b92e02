// ZolvaEngine.Texture2DArray: an array of 2D slices. The constructor from a graphics format checks
// the format first and creates nothing when the device refuses it; the ones from a texture format
// translate it (sRGB unless linear) and do not check.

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
KAVRIN_EXTERN(Texture2DArray_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture2DArray::Internal_CreateImpl(ZolvaEngine.Texture2DArray,System.Int32,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags)",
              bool(Texture2DArray*, int32_t, int32_t, int32_t, int32_t, int32_t));

void Texture2DArray_Create(Texture2DArray* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (!Texture2DArray_Internal_CreateImpl_Native(self, width, height, depth, graphicsFormat, flags))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, "Failed to create 2D array texture because of invalid parameters."));
}

void Texture2DArray_ctor(Texture2DArray* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (Texture_ValidateFormat(&self->base, graphicsFormat, 0))
        Texture2DArray_Create(self, width, height, depth, graphicsFormat, flags);
}

void Texture2DArray_ctor_Linear(Texture2DArray* self, int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain, bool linear)
{
    int32_t flags = mipChain ? kTextureCreationFlagMipChain : kTextureCreationFlagNone;
    if (GraphicsFormatUtility_IsCrunchFormat(textureFormat))
        flags |= kTextureCreationFlagCrunch;
    Texture2DArray_Create(self, width, height, depth, GraphicsFormatUtility_GetGraphicsFormat(textureFormat, !linear), flags);
}

void Texture2DArray_ctor_Format(Texture2DArray* self, int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain)
{
    Texture2DArray_ctor_Linear(self, width, height, depth, textureFormat, mipChain, false);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture2DArray, ZolvaEngine::Texture2DArray, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.Texture2DArray : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture2DArray_ctor, "public .ctor(width, height, depth, format, flags)")
    KAVRIN_METHOD(Texture2DArray_ctor_Linear, "public .ctor(width, height, depth, textureFormat, mipChain, linear)")
    KAVRIN_METHOD(Texture2DArray_ctor_Format, "public .ctor(width, height, depth, textureFormat, mipChain)")
    KAVRIN_METHOD(Texture2DArray_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, d, format, flags)")
KAVRIN_END_CLASS()
