// ZolvaEngine.Texture, Texture2D, Texture3D, Texture2DArray, Cubemap and ImageConversion: sizes, sampler
// settings, creation, pixel access and image files, each a call of its engine binding. Creation
// that the engine refuses raises ZolvaException from the constructor.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <algorithm>
#include <cstdint>

namespace ZolvaEngine
{
struct Texture2D { Texture base; };
struct Texture3D { Texture base; };
struct Texture2DArray { Texture base; };
struct Cubemap { Texture base; };

namespace
{
// Texture formats, graphics formats and creation flags travel as their enum values.
enum : int32_t
{
    kTextureFormatRGBA32 = 4,
    kCreationFlagNone = 0,
    kCreationFlagMipChain = 1,
};

KAVRIN_EXTERN(Texture_GetDataWidth_Native, "ZolvaEngine.Texture::GetDataWidth()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_GetDataHeight_Native, "ZolvaEngine.Texture::GetDataHeight()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_get_wrapMode_Native, "ZolvaEngine.Texture::get_wrapMode()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_set_wrapMode_Native, "ZolvaEngine.Texture::set_wrapMode(ZolvaEngine.TextureWrapMode)", void(Texture*, int32_t));
KAVRIN_EXTERN(Texture_get_filterMode_Native, "ZolvaEngine.Texture::get_filterMode()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_set_filterMode_Native, "ZolvaEngine.Texture::set_filterMode(ZolvaEngine.FilterMode)", void(Texture*, int32_t));
KAVRIN_EXTERN(Texture_get_texelSize_Injected_Native, "ZolvaEngine.Texture::get_texelSize_Injected(ZolvaEngine.Vector2&)", void(Texture*, Vector2&));

KAVRIN_EXTERN(Texture2D_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture2D::Internal_CreateImpl(ZolvaEngine.Texture2D,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
              bool(Texture2D*, int32_t, int32_t, int32_t, int32_t, intptr_t));
KAVRIN_EXTERN(Texture2D_get_mipmapCount_Native, "ZolvaEngine.Texture2D::get_mipmapCount()", int32_t(Texture2D*));
KAVRIN_EXTERN(Texture2D_get_whiteTexture_Native, "ZolvaEngine.Texture2D::get_whiteTexture()", Texture2D*());
KAVRIN_EXTERN(Texture2D_IsReadable_Native, "ZolvaEngine.Texture2D::IsReadable()", bool(Texture2D*));
KAVRIN_EXTERN(Texture2D_ApplyImpl_Native, "ZolvaEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void(Texture2D*, bool, bool));
KAVRIN_EXTERN(Texture2D_SetPixelImpl_Injected_Native, "ZolvaEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, int32_t, int32_t, Color&));
KAVRIN_EXTERN(Texture2D_GetPixelImpl_Injected_Native, "ZolvaEngine.Texture2D::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, int32_t, int32_t, Color&));
KAVRIN_EXTERN(Texture2D_GetPixelBilinearImpl_Injected_Native,
              "ZolvaEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, float, float, Color&));
KAVRIN_EXTERN(Texture2D_ReadPixelsImpl_Injected_Native, "ZolvaEngine.Texture2D::ReadPixelsImpl_Injected(ZolvaEngine.Rect&,System.Int32,System.Int32,System.Boolean)",
              void(Texture2D*, Rect&, int32_t, int32_t, bool));
KAVRIN_EXTERN(Texture2D_SetPixelsImpl_Native,
              "ZolvaEngine.Texture2D::SetPixelsImpl(System.Int32,System.Int32,System.Int32,System.Int32,ZolvaEngine.Color[],System.Int32,System.Int32)",
              void(Texture2D*, int32_t, int32_t, int32_t, int32_t, kavrin::ArrayOf<Color>*, int32_t, int32_t));
KAVRIN_EXTERN(Texture2D_SetBlockOfPixels32_Native,
              "ZolvaEngine.Texture2D::SetBlockOfPixels32(System.Int32,System.Int32,System.Int32,System.Int32,ZolvaEngine.Color32[],System.Int32)",
              void(Texture2D*, int32_t, int32_t, int32_t, int32_t, kavrin::ArrayOf<Color32>*, int32_t));
KAVRIN_EXTERN(Texture2D_GetPixels_Native, "ZolvaEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)",
              kavrin::ArrayOf<Color>*(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t));
KAVRIN_EXTERN(Texture2D_GetPixels32_Native, "ZolvaEngine.Texture2D::GetPixels32(System.Int32)", kavrin::ArrayOf<Color32>*(Texture2D*, int32_t));

KAVRIN_EXTERN(Texture3D_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture3D::Internal_CreateImpl(ZolvaEngine.Texture3D,System.Int32,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags)",
              bool(Texture3D*, int32_t, int32_t, int32_t, int32_t, int32_t));
KAVRIN_EXTERN(Texture2DArray_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture2DArray::Internal_CreateImpl(ZolvaEngine.Texture2DArray,System.Int32,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags)",
              bool(Texture2DArray*, int32_t, int32_t, int32_t, int32_t, int32_t));
KAVRIN_EXTERN(Cubemap_Internal_CreateImpl_Native,
              "ZolvaEngine.Cubemap::Internal_CreateImpl(ZolvaEngine.Cubemap,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
              bool(Cubemap*, int32_t, int32_t, int32_t, intptr_t));

KAVRIN_EXTERN(ImageConversion_EncodeToPNG_Native, "ZolvaEngine.ImageConversion::EncodeToPNG(ZolvaEngine.Texture2D)", kavrin::ArrayOf<uint8_t>*(Texture2D*));
KAVRIN_EXTERN(ImageConversion_LoadImage_Native, "ZolvaEngine.ImageConversion::LoadImage(ZolvaEngine.Texture2D,System.Byte[],System.Boolean)",
              bool(Texture2D*, kavrin::ArrayOf<uint8_t>*, bool));

[[noreturn]] void RaiseInvalidTextureParameters()
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, "Failed to create texture because of invalid parameters."));
}

// ---- Texture ----

int32_t Texture_get_width(Texture* self) { return Texture_GetDataWidth_Native(self); }
int32_t Texture_get_height(Texture* self) { return Texture_GetDataHeight_Native(self); }
// Only render textures can be resized; the base refuses.
void Texture_set_width(Texture*, int32_t) { kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotImplementedException, "A texture's width can not be set")); }
void Texture_set_height(Texture*, int32_t) { kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotImplementedException, "A texture's height can not be set")); }

KAVRIN_EXTERN(Texture_IsFormatSupported_Native,
              "ZolvaEngine.SystemInfo::IsFormatSupported(ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental."
              "Rendering.FormatUsage)",
              bool(int32_t, int32_t));
}

// A format the device cannot use is logged against the texture; the caller then creates nothing.
// The texture usually has no native object yet, so its name is asked only when it has one.
bool Texture_ValidateFormat(Texture* self, int32_t format, int32_t usage)
{
    if (Texture_IsFormatSupported_Native(format, usage))
        return true;
    const std::string name = Object_op_Implicit(&self->base) ? ScriptText(Object_get_name(&self->base)) : std::string();
    const std::string text = "Texture creation failed. '" + name + "': graphics format " + std::to_string(format) +
                             " is not supported for usage " + std::to_string(usage) + " on this device.";
    Debug_LogText(LogType::Error, text.c_str(), &self->base);
    return false;
}

namespace
{
Vector2 Texture_get_texelSize(Texture* self)
{
    Vector2 size = {};
    Texture_get_texelSize_Injected_Native(self, size);
    return size;
}

// ---- Texture2D ----

int32_t GraphicsFormatOf(int32_t textureFormat, bool linear) { return GraphicsFormatUtility_GetGraphicsFormat(textureFormat, !linear); }

void Texture2D_Internal_Create(Texture2D* self, int32_t width, int32_t height, int32_t graphicsFormat, int32_t flags, intptr_t nativeTexture)
{
    if (!Texture2D_Internal_CreateImpl_Native(self, width, height, graphicsFormat, flags, nativeTexture))
        RaiseInvalidTextureParameters();
}

void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height)
{
    Texture2D_Internal_Create(self, width, height, GraphicsFormatOf(kTextureFormatRGBA32, false), kCreationFlagMipChain, 0);
}

void Texture2D_ctor_Format(Texture2D* self, int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear)
{
    Texture2D_Internal_Create(self, width, height, GraphicsFormatOf(textureFormat, linear), mipChain ? kCreationFlagMipChain : kCreationFlagNone, 0);
}

bool Texture2D_get_isReadable(Texture2D* self) { return Texture2D_IsReadable_Native(self); }
void Texture2D_Apply(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable) { Texture2D_ApplyImpl_Native(self, updateMipmaps, makeNoLongerReadable); }
void Texture2D_ApplyDefault(Texture2D* self) { Texture2D_ApplyImpl_Native(self, true, false); }
void Texture2D_SetPixel(Texture2D* self, int32_t x, int32_t y, Color color) { Texture2D_SetPixelImpl_Injected_Native(self, 0, x, y, color); }
Color Texture2D_GetPixel(Texture2D* self, int32_t x, int32_t y)
{
    Color color = {};
    Texture2D_GetPixelImpl_Injected_Native(self, 0, x, y, color);
    return color;
}
Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v)
{
    Color color = {};
    Texture2D_GetPixelBilinearImpl_Injected_Native(self, 0, u, v, color);
    return color;
}
void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    Texture2D_ReadPixelsImpl_Injected_Native(self, source, destX, destY, recalculateMipMaps);
}
void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, kavrin::ArrayOf<Color>* colors, int32_t miplevel)
{
    Texture2D_SetPixelsImpl_Native(self, x, y, blockWidth, blockHeight, colors, miplevel, 0);
}
void Texture2D_SetPixels32Block(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, kavrin::ArrayOf<Color32>* colors, int32_t miplevel)
{
    Texture2D_SetBlockOfPixels32_Native(self, x, y, blockWidth, blockHeight, colors, miplevel);
}
// The whole level: its size is the texture's shifted by the level, at least 1.
void Texture2D_SetPixels32(Texture2D* self, kavrin::ArrayOf<Color32>* colors, int32_t miplevel)
{
    const int32_t shift = std::clamp(miplevel, 0, 31);
    const int32_t width = std::max(Texture_GetDataWidth_Native(&self->base) >> shift, 1);
    const int32_t height = std::max(Texture_GetDataHeight_Native(&self->base) >> shift, 1);
    Texture2D_SetBlockOfPixels32_Native(self, 0, 0, width, height, colors, miplevel);
}
kavrin::ArrayOf<Color32>* Texture2D_GetPixels32Default(Texture2D* self) { return Texture2D_GetPixels32_Native(self, 0); }

// ---- arrays and volumes ----

void Texture3D_ctor(Texture3D* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (!Texture3D_Internal_CreateImpl_Native(self, width, height, depth, graphicsFormat, flags))
        RaiseInvalidTextureParameters();
}

void Texture2DArray_ctor(Texture2DArray* self, int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (!Texture2DArray_Internal_CreateImpl_Native(self, width, height, depth, graphicsFormat, flags))
        RaiseInvalidTextureParameters();
}

void Cubemap_Internal_Create(Cubemap* self, int32_t width, int32_t graphicsFormat, int32_t flags, intptr_t nativeTexture)
{
    if (!Cubemap_Internal_CreateImpl_Native(self, width, graphicsFormat, flags, nativeTexture))
        RaiseInvalidTextureParameters();
}

void Cubemap_ctor(Cubemap* self, int32_t width, int32_t graphicsFormat, int32_t flags)
{
    Cubemap_Internal_Create(self, width, graphicsFormat, flags, 0);
}

// ---- ImageConversion ----

bool ImageConversion_LoadImageReadable(Texture2D* texture, kavrin::ArrayOf<uint8_t>* data) { return ImageConversion_LoadImage_Native(texture, data, false); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture, Texture, kCoreModuleAssembly, "public class ZolvaEngine.Texture : ZolvaEngine.Object")
    KAVRIN_METHOD(Texture_GetDataWidth_Native, "private GetDataWidth()")
    KAVRIN_METHOD(Texture_GetDataHeight_Native, "private GetDataHeight()")
    KAVRIN_METHOD(Texture_get_width, "public virtual get_width()")
    KAVRIN_METHOD(Texture_get_height, "public virtual get_height()")
    KAVRIN_METHOD(Texture_set_width, "public virtual set_width(value)")
    KAVRIN_METHOD(Texture_set_height, "public virtual set_height(value)")
    KAVRIN_METHOD(Texture_ValidateFormat, "internal ValidateFormat(format, usage)")
    KAVRIN_METHOD(Texture_get_wrapMode_Native, "public get_wrapMode()")
    KAVRIN_METHOD(Texture_set_wrapMode_Native, "public set_wrapMode(value)")
    KAVRIN_METHOD(Texture_get_filterMode_Native, "public get_filterMode()")
    KAVRIN_METHOD(Texture_set_filterMode_Native, "public set_filterMode(value)")
    KAVRIN_METHOD(Texture_get_texelSize_Injected_Native, "private get_texelSize_Injected(out ret)")
    KAVRIN_METHOD(Texture_get_texelSize, "public get_texelSize()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture2D, ZolvaEngine::Texture2D, kCoreModuleAssembly, "public sealed class ZolvaEngine.Texture2D : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture2D_ctor, "public .ctor(width, height)")
    KAVRIN_METHOD(Texture2D_ctor_Format, "public .ctor(width, height, textureFormat, mipChain, linear)")
    KAVRIN_METHOD(Texture2D_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, format, flags, nativeTex)")
    KAVRIN_METHOD(Texture2D_Internal_Create, "private static Internal_Create(mono, w, h, format, flags, nativeTex)")
    KAVRIN_METHOD(Texture2D_get_mipmapCount_Native, "public get_mipmapCount()")
    KAVRIN_METHOD(Texture2D_get_whiteTexture_Native, "public static get_whiteTexture()")
    KAVRIN_METHOD(Texture2D_IsReadable_Native, "private IsReadable()")
    KAVRIN_METHOD(Texture2D_get_isReadable, "public get_isReadable()")
    KAVRIN_METHOD(Texture2D_ApplyImpl_Native, "private ApplyImpl(updateMipmaps, makeNoLongerReadable)")
    KAVRIN_METHOD(Texture2D_Apply, "public Apply(updateMipmaps, makeNoLongerReadable)")
    KAVRIN_METHOD(Texture2D_ApplyDefault, "public Apply()")
    KAVRIN_METHOD(Texture2D_SetPixelImpl_Injected_Native, "private SetPixelImpl_Injected(image, x, y, ref color)")
    KAVRIN_METHOD(Texture2D_GetPixelImpl_Injected_Native, "private GetPixelImpl_Injected(image, x, y, out ret)")
    KAVRIN_METHOD(Texture2D_GetPixelBilinearImpl_Injected_Native, "private GetPixelBilinearImpl_Injected(image, u, v, out ret)")
    KAVRIN_METHOD(Texture2D_ReadPixelsImpl_Injected_Native, "private ReadPixelsImpl_Injected(ref source, destX, destY, recalculateMipMaps)")
    KAVRIN_METHOD(Texture2D_SetPixelsImpl_Native, "private SetPixelsImpl(x, y, w, h, pixel, miplevel, frame)")
    KAVRIN_METHOD(Texture2D_SetBlockOfPixels32_Native, "private SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel)")
    KAVRIN_METHOD(Texture2D_GetPixels_Native, "public GetPixels(x, y, blockWidth, blockHeight, miplevel)")
    KAVRIN_METHOD(Texture2D_GetPixels32_Native, "public GetPixels32(miplevel)")
    KAVRIN_METHOD(Texture2D_GetPixels32Default, "public GetPixels32()")
    KAVRIN_METHOD(Texture2D_SetPixel, "public SetPixel(x, y, color)")
    KAVRIN_METHOD(Texture2D_GetPixel, "public GetPixel(x, y)")
    KAVRIN_METHOD(Texture2D_GetPixelBilinear, "public GetPixelBilinear(u, v)")
    KAVRIN_METHOD(Texture2D_ReadPixels, "public ReadPixels(source, destX, destY, recalculateMipMaps)")
    KAVRIN_METHOD(Texture2D_SetPixels, "public SetPixels(x, y, blockWidth, blockHeight, colors, miplevel)")
    KAVRIN_METHOD(Texture2D_SetPixels32Block, "public SetPixels32(x, y, blockWidth, blockHeight, colors, miplevel)")
    KAVRIN_METHOD(Texture2D_SetPixels32, "public SetPixels32(colors, miplevel)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture3D, ZolvaEngine::Texture3D, kCoreModuleAssembly, "public sealed class ZolvaEngine.Texture3D : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture3D_ctor, "public .ctor(width, height, depth, format, flags)")
    KAVRIN_METHOD(Texture3D_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, d, format, flags)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture2DArray, ZolvaEngine::Texture2DArray, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.Texture2DArray : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture2DArray_ctor, "public .ctor(width, height, depth, format, flags)")
    KAVRIN_METHOD(Texture2DArray_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, d, format, flags)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Cubemap, ZolvaEngine::Cubemap, kCoreModuleAssembly, "public sealed class ZolvaEngine.Cubemap : ZolvaEngine.Texture")
    KAVRIN_METHOD(Cubemap_ctor, "public .ctor(width, format, flags)")
    KAVRIN_METHOD(Cubemap_Internal_Create, "private static Internal_Create(mono, width, format, flags, nativeTexturePtr)")
    KAVRIN_METHOD(Cubemap_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, ext, format, flags, nativeTex)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ImageConversion, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.ImageConversion")
    KAVRIN_METHOD(ImageConversion_EncodeToPNG_Native, "public static EncodeToPNG(tex)")
    KAVRIN_METHOD(ImageConversion_LoadImage_Native, "public static LoadImage(tex, data, markNonReadable)")
    KAVRIN_METHOD(ImageConversion_LoadImageReadable, "public static LoadImage(tex, data)")
KAVRIN_END_CLASS()
