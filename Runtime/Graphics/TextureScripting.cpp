// The script natives of ZolvaEngine.Texture, Texture2D, Texture3D, Texture2DArray and
// ImageConversion. Pixel arrays are read and written in place; a native's checks come before
// the engine operation runs, which never sees a null texture.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingArrayConversions.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Platform/Kavrin/KavrinCorlib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Texture2DScripting
{
// Copies the active render target's rectangle into image 0 at (destX, destY): the rectangle's
// floats truncate toward zero; the device's upside-down flag is the low byte of the options, the
// mip rebuild request the second.
void ReadPixels(Texture2D& texture, float x, float y, float width, float height, int destX, int destY, bool recalculateMipMaps)
{
    // A missing device is tolerated here: the read then goes ahead as not upside down.
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    // The && binds before the ?:, so the projection is asked for only when there is a device, and
    // the result is exactly 0 or 1. It has to stay within the low byte, because the next line adds
    // the mip request with a bitwise or at 0x100.
    const uint32_t flipped = device != nullptr && device->GetInvertProjectionMatrix() ? 1u : 0u;
    // Position and size are truncated separately, not as edges: x = 0.9 with width = 10.9 reads 10
    // pixels from column 0, although the rectangle's right edge lies at 11.8.
    texture.ReadPixels(0, (int)x, (int)y, (int)width, (int)height, destX, destY, flipped | (recalculateMipMaps ? 0x100u : 0u));
}

// The block, mip and image are handed on as given. The element count goes along with the pointer,
// so the engine call has the array's real size to compare with the block;
// Texture2D_SetBlockOfPixels32 below has to make that comparison itself, since its engine call
// takes no count.
void SetPixels(Texture2D& texture, int x, int y, int blockWidth, int blockHeight, ScriptingArrayPtr colors, int mip, int image)
{
    // The view stands over the script array's own elements, so it is meant for use within this
    // call only and must not be kept.
    dynamic_array<ColorRGBAf> view;
    ScriptingArrayView(colors, view);
    texture.SetPixels(x, y, blockWidth, blockHeight, view.data(), (int)view.size(), mip, image);
}
}

namespace
{
    // Takes one argument, the texture's name. ReadableTexture2D and ImageConversion_EncodeToPNG
    // share the text but raise different exception kinds with it.
    const char kNotReadableText[] =
        "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";

    // Turns the script object a native was called on into its engine object, checked against T's
    // run-time type. The result is dereferenced at once, so this counts on ScriptingEngineSelf to
    // hand back a live object of that type; the natives below therefore make no null test on their
    // self.
    template<class T>
    T& TextureSelf(ScriptingObjectPtr self)
    {
        return *static_cast<T*>(ScriptingEngineSelf(self, *TypeOf<T>()));
    }

    // The engine texture of a script argument; null for null or destroyed.
    Texture2D* Texture2DArgument(ScriptingObjectPtr object)
    {
        // The lookup goes through the instance ID instead of a stored pointer, which is how a
        // wrapper whose engine object has been destroyed comes out as null.
        Object* native = object != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object)) : nullptr;
        // An object of another type gives null as well, so a caller cannot tell a wrong type from
        // a missing texture.
        return native != nullptr ? dynamic_zolva_cast<Texture2D>(native) : nullptr;
    }

    // TextureSelf plus the readability test, for the natives that copy whole blocks of pixels:
    // SetBlockOfPixels32, GetPixels and GetPixels32. It is their first step, so an unreadable
    // texture raises before any mip or size argument is looked at.
    Texture2D& ReadableTexture2D(ScriptingObjectPtr self)
    {
        Texture2D& texture = TextureSelf<Texture2D>(self);
        // An unreadable texture raises a script exception, while a bad mip or array size in the
        // callers only logs or returns null.
        if (!texture.GetIsReadable())
            RaiseZolvaException(kNotReadableText, texture.GetName());
        return texture;
    }

    // Finds the script class for the elements of a new colour array. The class table itself may be
    // absent, or it may lack the entry; both end in the same exception.
    ScriptingClassPtr CoreValueClass(int entry)
    {
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingClassPtr klass = classes != nullptr ? classes->Class(entry) : nullptr;
        // The callers use the result directly as an argument of ScriptingArrayNew, so raising here
        // stops them before an array is made with a null element class.
        if (klass == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        return klass;
    }

    // Creation: steps shared by the texture classes; Init runs the class's own initialisation.
    template<class T, class Init>
    bool CreateTextureForScript(ScriptingObjectPtr self, GraphicsFormat format, Init init)
    {
        // The order matters from here on: the object gets its defaults, then its storage, then its
        // colour space, and only then is it tied to the script object and awakened. Init therefore
        // works on a reset object, and AwakeFromLoad sees a complete one.
        T* texture = CreateObjectFromCode<T>();
        texture->Reset();
        // Init receives the older TextureFormat, translated from the graphics format, and returns
        // false when it could not set up the texture.
        if (!init(*texture, GetTextureFormatFromGraphicsFormat(format)))
        {
            // The wrapper has not been connected yet, so the half-made object can be destroyed
            // without leaving self pointing at it. The script side learns of the failure from the
            // false result.
            DestroySingleObject(texture);
            return false;
        }
        // Taken from the graphics format and not from the TextureFormat that init was given: an
        // sRGB format stores 1, any other stores 0. It is set before AwakeFromLoad so that the
        // value is already in place there.
        texture->SetStoredColorSpace(IsSRGBFormat(format) ? 1 : 0);
        // From here the script object reaches the engine object, so this must come after the last
        // step that can fail.
        ConnectScriptingWrapper(self, texture);
        texture->AwakeFromLoad(kAwakeFromLoadAfterClone);
        return true;
    }

    // Guards the cast of a script integer to GraphicsFormat and the format lookups that follow it.
    // Zero is accepted; kGraphicsFormatCount itself is the first value refused.
    bool InGraphicsFormatTable(int32_t format) { return format >= 0 && format < kGraphicsFormatCount; }

    // ---- Texture ----

    int32_t Texture_GetDataWidth(ScriptingObjectPtr self) { return TextureSelf<Texture>(self).GetDataWidth(); }
    int32_t Texture_GetDataHeight(ScriptingObjectPtr self) { return TextureSelf<Texture>(self).GetDataHeight(); }
    // Reports the U axis only, so if the axes have different modes the others do not show here.
    int32_t Texture_get_wrapMode(ScriptingObjectPtr self) { return TextureSelf<Texture>(self).GetWrapModeU(); }
    void Texture_set_wrapMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf<Texture>(self).SetWrapMode(mode); }
    int32_t Texture_get_filterMode(ScriptingObjectPtr self) { return TextureSelf<Texture>(self).GetFilterMode(); }
    void Texture_set_filterMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf<Texture>(self).SetFilterMode(mode); }
    // The vector is returned through a reference instead of by value. The other natives whose
    // names end in _Injected pass their structs by reference in the same way.
    void Texture_get_texelSize_Injected(ScriptingObjectPtr self, Vector2f& ret) { ret = TextureSelf<Texture>(self).GetNpotTexelSize(); }

    // ---- Texture2D ----

    bool Texture2D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t flags, intptr_t nativeTexture)
    {
        // Tested before any engine object exists, so a refusal leaves nothing to clean up. It logs
        // and returns false instead of raising.
        if (!InGraphicsFormatTable(format))
        {
            ErrorStringFormat("Invalid graphics format (%d) for Texture2D", format);
            return false;
        }
        // The lambda captures the arguments by reference, which holds because
        // CreateTextureForScript calls it before returning and does not keep it.
        return CreateTextureForScript<Texture2D>(self, static_cast<GraphicsFormat>(format), [&](Texture2D& texture, TextureFormat textureFormat) {
            // The script side passes the native texture as a pointer-sized integer; zero turns
            // into a null pointer.
            return texture.InitTexture(width, height, textureFormat, (uint32_t)flags, 1, -1, reinterpret_cast<void*>(nativeTexture), 2);
        });
    }

    int32_t Texture2D_get_mipmapCount(ScriptingObjectPtr self) { return TextureSelf<Texture2D>(self).CountDataMipmaps(); }
    ScriptingObjectPtr Texture2D_get_whiteTexture() { return ScriptingWrapperFor(GetWhiteTexture()); }
    bool Texture2D_IsReadable(ScriptingObjectPtr self) { return TextureSelf<Texture2D>(self).GetIsReadable(); }

    void Texture2D_ApplyImpl(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
    {
        TextureSelf<Texture2D>(self).Apply(updateMipmaps, makeNoLongerReadable);
    }

    void Texture2D_SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, ColorRGBAf& color)
    {
        TextureSelf<Texture2D>(self).SetPixel(image, x, y, color);
    }

    void Texture2D_GetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, ColorRGBAf& ret)
    {
        ret = TextureSelf<Texture2D>(self).GetPixel(image, x, y);
    }

    void Texture2D_GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v, ColorRGBAf& ret)
    {
        ret = TextureSelf<Texture2D>(self).GetPixelBilinear(image, u, v);
    }

    // Receives the script side's rectangle by reference, so the order and type of these four
    // floats are a memory layout shared with the script struct and must not change on one side
    // alone.
    struct ScriptRect { float x, y, width, height; };

    void Texture2D_ReadPixelsImpl_Injected(ScriptingObjectPtr self, ScriptRect& source, int32_t destX, int32_t destY, bool recalculateMipMaps)
    {
        Texture2DScripting::ReadPixels(TextureSelf<Texture2D>(self), source.x, source.y, source.width, source.height, destX, destY, recalculateMipMaps);
    }

    void Texture2D_SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t w, int32_t h, ScriptingArrayPtr colors, int32_t mip, int32_t image)
    {
        Texture2DScripting::SetPixels(TextureSelf<Texture2D>(self), x, y, w, h, colors, mip, image);
    }

    // Checks run in order: readability, mip level, then array size. The first raises; the other
    // two log an error against this texture and return with no pixel written.
    void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ScriptingArrayPtr colors, int32_t mip)
    {
        Texture2D& texture = ReadableTexture2D(self);
        const int mipCount = texture.CountDataMipmaps();
        // Valid levels are 0 to mipCount - 1: a texture with 4 levels accepts 3 and refuses 4.
        if (mip < 0 || mip >= mipCount)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, texture.GetInstanceID(), "SetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
            return;
        }
        dynamic_array<ColorRGBA32> view;
        ScriptingArrayView(colors, view);
        // Multiplied in 64 bits because a 32-bit product can wrap: 65536 x 65536 would become 0
        // and fit any array, but here it is 4294967296 and is refused below.
        const int64_t area = (int64_t)blockWidth * (int64_t)blockHeight;
        // The array may be larger than the block, and the surplus is ignored: 20 colours serve a 4
        // x 4 block, 15 do not. A block with one negative side gives a negative area and is
        // refused too.
        if (area < 0 || area > INT32_MAX || area > (int64_t)view.size())
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, texture.GetInstanceID(), "SetPixels32 failed: array of size %d cannot contain %dx%d area", (int)view.size(), blockWidth, blockHeight);
            return;
        }
        // This call takes no element count, which is why the area is compared with the array
        // beforehand.
        texture.SetBlockOfPixels32(x, y, blockWidth, blockHeight, mip, view.data());
    }

    // Returns a new array with one Color per pixel of the block. A size that is negative or
    // overflows gives null, without a log entry, while a block with a zero side and no negative
    // width gives an empty array. The position and mip level go to the engine call as they are.
    ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip)
    {
        Texture2D& texture = ReadableTexture2D(self);
        // The multiplication is done unsigned, where wrapping is well defined, and the next line
        // divides back to find out whether it wrapped. For 50000 x 50000 the area becomes
        // -1794967296, and dividing by 50000 gives -35899 instead of 50000, so null is returned. A
        // zero width skips the division.
        const int32_t area = (int32_t)((uint32_t)blockWidth * (uint32_t)blockHeight);
        if (blockWidth != 0 && area / blockWidth != blockHeight)
            return nullptr;
        // A negative size has no array: the engine call below would refuse it anyway.
        if (area < 0 || blockWidth < 0)
            return nullptr;
        // The element class is looked up first, so its exception comes before any allocation.
        ScriptingArrayPtr colors = ScriptingArrayNew(CoreValueClass(kCoreColor), sizeof(ColorRGBAf), (size_t)area);
        // An empty array has no element 0 to point at, so the engine call is skipped for it.
        if (area > 0)
            texture.GetPixels(x, y, blockWidth, blockHeight, mip, static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBAf))));
        return colors;
    }

    // Reads one whole mip level into a new Color32 array. Unlike GetPixels it takes no block, so
    // the array's size has to be worked out here from the texture's size, the level and the
    // format.
    ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int32_t mip)
    {
        Texture2D& texture = ReadableTexture2D(self);
        const int mipCount = texture.CountDataMipmaps();
        if (mip < 0 || mip >= mipCount)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, texture.GetInstanceID(), "GetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
            return nullptr;
        }
        // Some formats cannot store a level smaller than a certain side, so the halved sides are
        // held at that minimum. With a minimum of 4, a texture 16 wide has 16 >> 3 = 2 at level 3,
        // which is raised to 4. The clamp also stops small levels from reaching a side of 0 when
        // the minimum is at least 1.
        const int minimum = GetTextureFormatMinimumMipSize(texture.GetTextureFormat());
        const int width = std::max(texture.GetDataWidth() >> mip, minimum);
        const int height = std::max(texture.GetDataHeight() >> mip, minimum);
        // Both sides are widened before multiplying, so the product is not formed in int.
        const size_t count = (size_t)width * (size_t)height;
        ScriptingArrayPtr colors = ScriptingArrayNew(CoreValueClass(kCoreColor32), sizeof(ColorRGBA32), count);
        // The pixel count is passed with the pointer, telling the engine call how many elements
        // the array has.
        if (count > 0)
            texture.GetPixels32(mip, static_cast<ColorRGBA32*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBA32))), (int)count);
        return colors;
    }

    // ---- arrays and volumes ----

    template<class T>
    bool CreateLayeredTexture(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
    {
        // The same test as for Texture2D. The message takes the class name from T's type
        // information, so one template serves both Texture3D and Texture2DArray.
        if (!InGraphicsFormatTable(format))
        {
            ErrorStringFormat("Invalid graphics format (%d) for %s", format, TypeOf<T>()->className);
            return false;
        }
        return CreateTextureForScript<T>(self, static_cast<GraphicsFormat>(format), [&](T& texture, TextureFormat textureFormat) {
            // The flags shrink to a yes or no here: any non-zero value counts as true, and the
            // individual bits are lost. Texture2D and Cubemap pass theirs on whole.
            return texture.InitTexture(width, height, depth, textureFormat, flags != 0);
        });
    }

    bool Texture3D_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
    {
        return CreateLayeredTexture<Texture3D>(self, width, height, depth, format, flags);
    }

    bool Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
    {
        return CreateLayeredTexture<Texture2DArray>(self, width, height, depth, format, flags);
    }

    // ---- Cubemap ----

    bool Cubemap_Internal_CreateImpl(ScriptingObjectPtr self, int32_t size, int32_t format, int32_t flags, intptr_t nativeTexture)
    {
        if (!InGraphicsFormatTable(format))
        {
            ErrorStringFormat("Invalid graphics format (%d) for Cubemap", format);
            return false;
        }
        return CreateTextureForScript<Cubemap>(self, static_cast<GraphicsFormat>(format), [&](Cubemap& cube, TextureFormat textureFormat) {
            // The one size is used for both width and height, so faces made from scripts are
            // square.
            return cube.Initialize(size, size, textureFormat, (uint32_t)flags, 6, -1, reinterpret_cast<void*>(nativeTexture));
        });
    }

    // ---- RenderTexture ----

    int32_t RenderTexture_get_width(ScriptingObjectPtr self) { return TextureSelf<RenderTexture>(self).GetDescriptor().width; }
    int32_t RenderTexture_get_height(ScriptingObjectPtr self) { return TextureSelf<RenderTexture>(self).GetDescriptor().height; }
    void RenderTexture_set_width(ScriptingObjectPtr self, int32_t width) { TextureSelf<RenderTexture>(self).SetWidth(width); }
    void RenderTexture_set_height(ScriptingObjectPtr self, int32_t height) { TextureSelf<RenderTexture>(self).SetHeight(height); }
    void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format) { TextureSelf<RenderTexture>(self).SetColorFormat(format); }
    void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB) { TextureSelf<RenderTexture>(self).SetSRGBReadWrite(sRGB); }

    // A bit count: none, 16 bits or 24 with stencil.
    void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
    {
        // Zero and negative counts give 0, 1 to 16 give 1, and everything above gives 2, so 24 and
        // 32 select the same depth format.
        TextureSelf<RenderTexture>(self).SetDepthFormat(bits <= 0 ? 0 : bits <= 16 ? 1 : 2);
    }

    // Not created on the device until used or asked.
    // The colour target draws and pixel reads go to; null is the screen.
    ScriptingObjectPtr RenderTexture_get_active() { return ScriptingWrapperFor(RenderTexture::GetActive()); }
    // Makes a render texture the current target. Null selects the screen, and so does a wrapper
    // whose engine object is destroyed or is not a RenderTexture, since each of them reaches
    // SetActive as null.
    void RenderTexture_set_active(ScriptingObjectPtr texture)
    {
        Object* native = texture != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(texture)) : nullptr;
        RenderTexture::SetActive(native != nullptr ? dynamic_zolva_cast<RenderTexture>(native) : nullptr);
    }

    // Does not go through CreateTextureForScript, as there is no format to translate and no
    // initialisation that could fail. Only self comes in: size and formats are given afterwards,
    // by the setters or by a whole descriptor.
    void RenderTexture_Internal_Create(ScriptingObjectPtr self)
    {
        RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
        texture->SetCreationFlag(RenderTextureCreationFlags::CreatedFromScript, true);
        texture->Reset();
        ConnectScriptingWrapper(self, texture);
        texture->AwakeFromLoad(kAwakeFromLoadAfterClone);
    }

    void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(ScriptingObjectPtr self, const RenderTextureDescriptor& desc)
    {
        RenderTexture& texture = TextureSelf<RenderTexture>(self);
        texture.SetRenderTextureDescriptor(desc);
        // Set after the descriptor, so that the texture stays marked as made by a script whatever
        // flags the descriptor brought with it.
        texture.SetCreationFlag(RenderTextureCreationFlags::CreatedFromScript, true);
    }

    void RenderTexture_INTERNAL_CALL_GetDescriptor(ScriptingObjectPtr self, RenderTextureDescriptor& desc)
    {
        // A byte copy into the caller's struct, so the script side's descriptor must have the same
        // layout and size as the engine's.
        std::memcpy(&desc, &TextureSelf<RenderTexture>(self).GetDescriptor(), sizeof(RenderTextureDescriptor));
    }

    // ---- ImageConversion ----

    ScriptingArrayPtr ImageConversion_EncodeToPNG(ScriptingObjectPtr textureObject)
    {
        // No texture is not an error here: null, a destroyed object or an object of another type
        // makes the result null. Only a texture that exists but cannot be read raises.
        Texture2D* texture = Texture2DArgument(textureObject);
        if (texture == nullptr)
            return nullptr;
        if (!texture->GetIsReadable())
            RaiseArgumentException(kNotReadableText, texture->GetName());
        // Stays null when encoding fails, so the script side gets null and not an empty array.
        ScriptingArrayPtr bytes = nullptr;
        {
            // The encoder's output size is not known beforehand, so it is gathered in a temporary
            // buffer. The inner block releases that buffer before the function returns.
            dynamic_array<uint8_t> png(kMemTempAlloc);
            if (ImageConversion::EncodeTextureToPNG(*texture, png))
            {
                // Allocated only after encoding has succeeded, at exactly the encoded length. The
                // bytes must be copied because the buffer ends with the block.
                bytes = ScriptingArrayNew(System_Byte, 1, png.size());
                std::memcpy(ScriptingArrayElementPtr(bytes, 0, 1), png.data(), png.size());
            }
        }
        return bytes;
    }

    bool ImageConversion_LoadImage(ScriptingObjectPtr textureObject, ScriptingArrayPtr data, bool markNonReadable)
    {
        // The encoded image is read straight from the script's byte array, so the view has to last
        // until LoadImage returns.
        dynamic_array<uint8_t> view;
        ScriptingByteArrayView(data, view);
        return ImageConversion::LoadImage(Texture2DArgument(textureObject), view.data(), view.size(), markNonReadable);
    }

    // Each object below pairs a script method's full name with the function that implements it.
    // They are globals, so their constructors run during static initialisation, without a call
    // from this code. The name has to match the script declaration exactly, and the function's
    // parameters have to match what the script side passes, with self first for instance methods.
    ScriptingBindingNative s_TextureGetDataWidth("ZolvaEngine.Texture::GetDataWidth", &Texture_GetDataWidth);
    ScriptingBindingNative s_TextureGetDataHeight("ZolvaEngine.Texture::GetDataHeight", &Texture_GetDataHeight);
    ScriptingBindingNative s_TextureGetWrapMode("ZolvaEngine.Texture::get_wrapMode", &Texture_get_wrapMode);
    ScriptingBindingNative s_TextureSetWrapMode("ZolvaEngine.Texture::set_wrapMode", &Texture_set_wrapMode);
    ScriptingBindingNative s_TextureGetFilterMode("ZolvaEngine.Texture::get_filterMode", &Texture_get_filterMode);
    ScriptingBindingNative s_TextureSetFilterMode("ZolvaEngine.Texture::set_filterMode", &Texture_set_filterMode);
    ScriptingBindingNative s_TextureGetTexelSize("ZolvaEngine.Texture::get_texelSize_Injected", &Texture_get_texelSize_Injected);
    ScriptingBindingNative s_Texture2DCreate("ZolvaEngine.Texture2D::Internal_CreateImpl", &Texture2D_Internal_CreateImpl);
    ScriptingBindingNative s_Texture2DMipmapCount("ZolvaEngine.Texture2D::get_mipmapCount", &Texture2D_get_mipmapCount);
    // A static property, so its function takes no self. The active render texture's getter and
    // setter further down are static in the same way.
    ScriptingBindingNative s_Texture2DWhite("ZolvaEngine.Texture2D::get_whiteTexture", &Texture2D_get_whiteTexture);
    ScriptingBindingNative s_Texture2DIsReadable("ZolvaEngine.Texture2D::IsReadable", &Texture2D_IsReadable);
    ScriptingBindingNative s_Texture2DApply("ZolvaEngine.Texture2D::ApplyImpl", &Texture2D_ApplyImpl);
    ScriptingBindingNative s_Texture2DSetPixel("ZolvaEngine.Texture2D::SetPixelImpl_Injected", &Texture2D_SetPixelImpl_Injected);
    ScriptingBindingNative s_Texture2DGetPixel("ZolvaEngine.Texture2D::GetPixelImpl_Injected", &Texture2D_GetPixelImpl_Injected);
    ScriptingBindingNative s_Texture2DGetPixelBilinear("ZolvaEngine.Texture2D::GetPixelBilinearImpl_Injected", &Texture2D_GetPixelBilinearImpl_Injected);
    ScriptingBindingNative s_Texture2DReadPixels("ZolvaEngine.Texture2D::ReadPixelsImpl_Injected", &Texture2D_ReadPixelsImpl_Injected);
    ScriptingBindingNative s_Texture2DSetPixels("ZolvaEngine.Texture2D::SetPixelsImpl", &Texture2D_SetPixelsImpl);
    ScriptingBindingNative s_Texture2DSetBlock32("ZolvaEngine.Texture2D::SetBlockOfPixels32", &Texture2D_SetBlockOfPixels32);
    ScriptingBindingNative s_Texture2DGetPixels("ZolvaEngine.Texture2D::GetPixels", &Texture2D_GetPixels);
    ScriptingBindingNative s_Texture2DGetPixels32("ZolvaEngine.Texture2D::GetPixels32", &Texture2D_GetPixels32);
    ScriptingBindingNative s_Texture3DCreate("ZolvaEngine.Texture3D::Internal_CreateImpl", &Texture3D_Internal_CreateImpl);
    ScriptingBindingNative s_Texture2DArrayCreate("ZolvaEngine.Texture2DArray::Internal_CreateImpl", &Texture2DArray_Internal_CreateImpl);
    ScriptingBindingNative s_CubemapCreate("ZolvaEngine.Cubemap::Internal_CreateImpl", &Cubemap_Internal_CreateImpl);
    ScriptingBindingNative s_RenderTextureGetWidth("ZolvaEngine.RenderTexture::get_width", &RenderTexture_get_width);
    ScriptingBindingNative s_RenderTextureGetHeight("ZolvaEngine.RenderTexture::get_height", &RenderTexture_get_height);
    ScriptingBindingNative s_RenderTextureSetWidth("ZolvaEngine.RenderTexture::set_width", &RenderTexture_set_width);
    ScriptingBindingNative s_RenderTextureSetHeight("ZolvaEngine.RenderTexture::set_height", &RenderTexture_set_height);
    ScriptingBindingNative s_RenderTextureSetFormat("ZolvaEngine.RenderTexture::set_format", &RenderTexture_set_format);
    ScriptingBindingNative s_RenderTextureSetSRGB("ZolvaEngine.RenderTexture::SetSRGBReadWrite", &RenderTexture_SetSRGBReadWrite);
    ScriptingBindingNative s_RenderTextureSetDepth("ZolvaEngine.RenderTexture::set_depth", &RenderTexture_set_depth);
    ScriptingBindingNative s_RenderTextureCreate("ZolvaEngine.RenderTexture::Internal_Create", &RenderTexture_Internal_Create);
    ScriptingBindingNative s_RenderTextureGetActive("ZolvaEngine.RenderTexture::get_active", &RenderTexture_get_active);
    ScriptingBindingNative s_RenderTextureSetActive("ZolvaEngine.RenderTexture::set_active", &RenderTexture_set_active);
    // The two descriptor natives carry the INTERNAL_CALL_ prefix as part of the registered name,
    // so it must be kept in the string as well as in the function.
    ScriptingBindingNative s_RenderTextureSetDescriptor("ZolvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor",
                                                        &RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor);
    ScriptingBindingNative s_RenderTextureGetDescriptor("ZolvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor", &RenderTexture_INTERNAL_CALL_GetDescriptor);
    // Here the texture is an ordinary argument and not a self, which is why both functions resolve
    // it with Texture2DArgument, where a missing texture gives null, and not with TextureSelf.
    ScriptingBindingNative s_ImageConversionEncodeToPNG("ZolvaEngine.ImageConversion::EncodeToPNG", &ImageConversion_EncodeToPNG);
    ScriptingBindingNative s_ImageConversionLoadImage("ZolvaEngine.ImageConversion::LoadImage", &ImageConversion_LoadImage);
}
