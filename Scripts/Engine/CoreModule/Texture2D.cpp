// ZolvaEngine.Texture2D: creation from a texture format, pixel access through the engine's bindings
// and the readability guard in front of the accesses that need the CPU copy (per-pixel reads and
// writes, colour blocks, reading the render target, uploads). The 32-bit block operations and
// GetPixels leave that check to their natives, which report unreadable textures themselves.

#include "Scripts/Engine/CoreModule/Texture.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <algorithm>
#include <cstdint>

namespace ZolvaEngine
{
namespace
{
// Creates 2D textures and moves pixels between script arrays or values and the engine. Each
// constructor ends in Texture2D_ctor_Core, which translates the texture format and flags and
// raises if native creation fails. The guarded accesses call GuardTexture2DReadable before their
// native pixel call, so an unreadable texture raises before that call can touch it. Short
// overloads fill in defaults and forward either to the full version, inheriting its guard, or
// straight to a native. No state is kept on this side; readability is asked of the engine on every
// guarded call.
KAVRIN_EXTERN(Texture2D_Internal_CreateImpl_Native,
              "ZolvaEngine.Texture2D::Internal_CreateImpl(ZolvaEngine.Texture2D,System.Int32,System.Int32,ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
              bool(Texture2D*, int32_t, int32_t, int32_t, int32_t, intptr_t));
// Registered directly as the public script member, so there is no wrapper in which to add a check.
KAVRIN_EXTERN(Texture2D_get_mipmapCount_Native, "ZolvaEngine.Texture2D::get_mipmapCount()", int32_t(Texture2D*));
KAVRIN_EXTERN(Texture2D_get_whiteTexture_Native, "ZolvaEngine.Texture2D::get_whiteTexture()", Texture2D*());
KAVRIN_EXTERN(Texture2D_IsReadable_Native, "ZolvaEngine.Texture2D::IsReadable()", bool(Texture2D*));
KAVRIN_EXTERN(Texture2D_ApplyImpl_Native, "ZolvaEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void(Texture2D*, bool, bool));
// The injected bindings take structs by reference, so the wrappers below pass the address of a
// parameter or local that lives until the call returns.
KAVRIN_EXTERN(Texture2D_SetPixelImpl_Injected_Native, "ZolvaEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, int32_t, int32_t, Color&));
KAVRIN_EXTERN(Texture2D_GetPixelImpl_Injected_Native, "ZolvaEngine.Texture2D::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, int32_t, int32_t, Color&));
KAVRIN_EXTERN(Texture2D_GetPixelBilinearImpl_Injected_Native,
              "ZolvaEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,ZolvaEngine.Color&)",
              void(Texture2D*, int32_t, float, float, Color&));
KAVRIN_EXTERN(Texture2D_ReadPixelsImpl_Injected_Native, "ZolvaEngine.Texture2D::ReadPixelsImpl_Injected(ZolvaEngine.Rect&,System.Int32,System.Int32,System.Boolean)",
              void(Texture2D*, Rect&, int32_t, int32_t, bool));
// The last two numbers are the mip level and the frame, in that order.
KAVRIN_EXTERN(Texture2D_SetPixelsImpl_Native,
              "ZolvaEngine.Texture2D::SetPixelsImpl(System.Int32,System.Int32,System.Int32,System.Int32,ZolvaEngine.Color[],System.Int32,System.Int32)",
              void(Texture2D*, int32_t, int32_t, int32_t, int32_t, kavrin::ArrayOf<Color>*, int32_t, int32_t));
KAVRIN_EXTERN(Texture2D_SetBlockOfPixels32_Native,
              "ZolvaEngine.Texture2D::SetBlockOfPixels32(System.Int32,System.Int32,System.Int32,System.Int32,ZolvaEngine.Color32[],System.Int32)",
              void(Texture2D*, int32_t, int32_t, int32_t, int32_t, kavrin::ArrayOf<Color32>*, int32_t));
KAVRIN_EXTERN(Texture2D_GetPixels_Native, "ZolvaEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)",
              kavrin::ArrayOf<Color>*(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t));
KAVRIN_EXTERN(Texture2D_GetPixels32_Native, "ZolvaEngine.Texture2D::GetPixels32(System.Int32)", kavrin::ArrayOf<Color32>*(Texture2D*, int32_t));

// Raises before any native call when the texture keeps no CPU copy.
void GuardTexture2DReadable(Texture2D* self)
{
    // The texture is passed twice, as receiver and as the subject of the message. The helper
    // returns a ZolvaException, and the raise call needs the exception header inside it.
    if (!Texture2D_IsReadable_Native(self))
        kavrin_raise_exception(&Texture_CreateNonReadableException(&self->base, &self->base)->base.header);
}

// ---- construction ----

void Texture2D_ctor_Core(Texture2D* self, int32_t width, int32_t height, int32_t textureFormat, bool withMips, bool linear, intptr_t nativeTexture)
{
    // The second argument is the opposite of linear, so the public constructors, which pass linear
    // as false, ask for the conversion with true.
    const int32_t graphicsFormat = GraphicsFormatUtility_GetGraphicsFormat(textureFormat, !linear);
    int32_t flags = withMips ? kTextureCreationFlagMipChain : kTextureCreationFlagNone;
    // The crunch bit is added to the mip choice, not put in its place: a crunched format with mips
    // gives 0x40 | 1 = 0x41.
    if (GraphicsFormatUtility_IsCrunchFormat(textureFormat))
        flags |= kTextureCreationFlagCrunch;
    // Native creation reports failure only by its result. Raising here keeps the constructor from
    // returning normally with a texture object whose creation was refused.
    if (!Texture2D_Internal_CreateImpl_Native(self, width, height, graphicsFormat, flags, nativeTexture))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, "Failed to create texture because of invalid parameters."));
}

// Defaults are RGBA32, a mip chain, non-linear data and no existing native texture (0).
void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height) { Texture2D_ctor_Core(self, width, height, kTextureFormatRGBA32, true, false, 0); }

// Leaves the format and mip choice to the caller, but still fixes linear to false and the native
// texture to 0.
void Texture2D_ctor_Format(Texture2D* self, int32_t width, int32_t height, int32_t textureFormat, bool withMips)
{
    Texture2D_ctor_Core(self, width, height, textureFormat, withMips, false, 0);
}

// ---- guarded accesses ----

bool Texture2D_get_isReadable(Texture2D* self) { return Texture2D_IsReadable_Native(self); }

// The guard runs whatever the two flags are, so a texture that is already unreadable raises even
// when no mip update is asked for.
void Texture2D_Apply(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    GuardTexture2DReadable(self);
    Texture2D_ApplyImpl_Native(self, updateMipmaps, makeNoLongerReadable);
}
// The defaults rebuild the mip levels and leave the texture readable for further edits.
void Texture2D_ApplyDefault(Texture2D* self) { Texture2D_Apply(self, true, false); }

// The colour is a by-value copy, so the reference handed to the binding cannot change the caller's
// value. The 0 is the image index.
void Texture2D_SetPixel(Texture2D* self, int32_t x, int32_t y, Color color)
{
    GuardTexture2DReadable(self);
    Texture2D_SetPixelImpl_Injected_Native(self, 0, x, y, color);
}

Color Texture2D_GetPixel(Texture2D* self, int32_t x, int32_t y)
{
    GuardTexture2DReadable(self);
    // Zeroed first because the binding returns nothing and delivers the colour through this
    // reference.
    Color color = {};
    Texture2D_GetPixelImpl_Injected_Native(self, 0, x, y, color);
    return color;
}

// Takes float coordinates u and v instead of pixel indices, and like the other single-pixel
// members uses image 0.
Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v)
{
    GuardTexture2DReadable(self);
    Color color = {};
    Texture2D_GetPixelBilinearImpl_Injected_Native(self, 0, u, v, color);
    return color;
}

// The guard concerns the destination, which is this texture. The rectangle is a local copy passed
// by reference, and the destination position goes on to the binding unchanged.
void Texture2D_ReadPixels(Texture2D* self, Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    GuardTexture2DReadable(self);
    Texture2D_ReadPixelsImpl_Injected_Native(self, source, destX, destY, recalculateMipMaps);
}
// Recalculates the mip levels by default; callers that do several reads in a row can pass false
// through the full version.
void Texture2D_ReadPixelsDefault(Texture2D* self, Rect source, int32_t destX, int32_t destY) { Texture2D_ReadPixels(self, source, destX, destY, true); }

// The block, array length and mip level are not checked here and go to the native as given. The
// final 0 is the frame.
void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, kavrin::ArrayOf<Color>* colors, int32_t miplevel)
{
    GuardTexture2DReadable(self);
    Texture2D_SetPixelsImpl_Native(self, x, y, blockWidth, blockHeight, colors, miplevel, 0);
}
// Covers mip level 0 from the origin. Both sizes are read while the arguments are evaluated, so
// those two native calls come before the guard inside Texture2D_SetPixels.
void Texture2D_SetPixelsWhole(Texture2D* self, kavrin::ArrayOf<Color>* colors)
{
    Texture2D_SetPixels(self, 0, 0, Texture_get_width(&self->base), Texture_get_height(&self->base), colors, 0);
}

// ---- unguarded block operations ----

void Texture2D_SetPixels32Block(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, kavrin::ArrayOf<Color32>* colors, int32_t miplevel)
{
    Texture2D_SetBlockOfPixels32_Native(self, x, y, blockWidth, blockHeight, colors, miplevel);
}
// Fixes the mip level to 0 and otherwise passes the same arguments.
void Texture2D_SetPixels32BlockTop(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, kavrin::ArrayOf<Color32>* colors)
{
    Texture2D_SetBlockOfPixels32_Native(self, x, y, blockWidth, blockHeight, colors, 0);
}
// A whole level: its size is the texture's shifted by the level, at least 1.
void Texture2D_SetPixels32Level(Texture2D* self, kavrin::ArrayOf<Color32>* colors, int32_t miplevel)
{
    // Shifting a 32-bit integer by a negative count or by 32 and more is undefined, so the shift
    // is clamped. The mip level itself is passed on unclamped, which leaves judging an invalid
    // level to the native.
    const int32_t shift = std::clamp(miplevel, 0, 31);
    // Each level halves the size and stops at 1: a 256 by 64 texture at level 7 gives 256 >> 7 = 2
    // and 64 >> 7 = 0, raised to 1, so the block is 2 by 1.
    const int32_t width = std::max(Texture_get_width(&self->base) >> shift, 1);
    const int32_t height = std::max(Texture_get_height(&self->base) >> shift, 1);
    Texture2D_SetBlockOfPixels32_Native(self, 0, 0, width, height, colors, miplevel);
}
// Reads a block from mip level 0; the overload that takes a level is the native itself.
kavrin::ArrayOf<Color>* Texture2D_GetPixelsTop(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    return Texture2D_GetPixels_Native(self, x, y, blockWidth, blockHeight, 0);
}
// The array comes straight from the native, read from mip level 0.
kavrin::ArrayOf<Color32>* Texture2D_GetPixels32Top(Texture2D* self) { return Texture2D_GetPixels32_Native(self, 0); }
}
}

using namespace ZolvaEngine;

// Script overloads share one name but need separate C++ functions, told apart here by their
// parameter lists: three functions register as SetPixels32. GetPixels and GetPixels32 with a mip
// level are registered as natives, so a change to the C++ wrappers does not affect them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture2D, ZolvaEngine::Texture2D, kCoreModuleAssembly, "public sealed class ZolvaEngine.Texture2D : ZolvaEngine.Texture")
    KAVRIN_METHOD(Texture2D_ctor, "public .ctor(width, height)")
    KAVRIN_METHOD(Texture2D_ctor_Format, "public .ctor(width, height, textureFormat, withMips)")
    KAVRIN_METHOD(Texture2D_ctor_Core, "internal .ctor(width, height, textureFormat, withMips, linear, nativeTexture)")
    KAVRIN_METHOD(Texture2D_Internal_CreateImpl_Native, "private static Internal_CreateImpl(mono, w, h, format, flags, nativeTex)")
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
    KAVRIN_METHOD(Texture2D_GetPixelsTop, "public GetPixels(x, y, blockWidth, blockHeight)")
    KAVRIN_METHOD(Texture2D_GetPixels32_Native, "public GetPixels32(miplevel)")
    KAVRIN_METHOD(Texture2D_GetPixels32Top, "public GetPixels32()")
    KAVRIN_METHOD(Texture2D_SetPixel, "public SetPixel(x, y, color)")
    KAVRIN_METHOD(Texture2D_GetPixel, "public GetPixel(x, y)")
    KAVRIN_METHOD(Texture2D_GetPixelBilinear, "public GetPixelBilinear(u, v)")
    KAVRIN_METHOD(Texture2D_ReadPixels, "public ReadPixels(source, destX, destY, recalculateMipMaps)")
    KAVRIN_METHOD(Texture2D_ReadPixelsDefault, "public ReadPixels(source, destX, destY)")
    KAVRIN_METHOD(Texture2D_SetPixels, "public SetPixels(x, y, blockWidth, blockHeight, colors, miplevel)")
    KAVRIN_METHOD(Texture2D_SetPixelsWhole, "public SetPixels(colors)")
    KAVRIN_METHOD(Texture2D_SetPixels32Block, "public SetPixels32(x, y, blockWidth, blockHeight, colors, miplevel)")
    KAVRIN_METHOD(Texture2D_SetPixels32BlockTop, "public SetPixels32(x, y, blockWidth, blockHeight, colors)")
    KAVRIN_METHOD(Texture2D_SetPixels32Level, "public SetPixels32(colors, miplevel)")
KAVRIN_END_CLASS()
