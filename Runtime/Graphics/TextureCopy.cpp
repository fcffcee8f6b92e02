/*
 * Checks pairs of textures and copies pixels between them, keeping readable CPU bytes in step with
 * the device where both sides have such bytes. The copy functions validate first, then write the
 * CPU bytes, then call the device, so a rejected call stops before the device is reached. CPU
 * access goes through GetCopyData, which points an ElementData straight into a texture's own
 * buffer. Conversion takes another path: it draws into a temporary render texture through
 * BlitToActiveTarget and copies on the device alone, so it has to save and restore the active
 * target and the sRGB write state.
 */
#include "Runtime/Graphics/TextureCopy.h"

#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

// Dereferences the object for its instance id, hence the plain ErrorString calls for null textures
// in CheckCopyTextures.
#define COPY_ERROR(object, ...) LogStringFormat(__FILE__, __LINE__, kLogModeError, (object)->GetInstanceID(), __VA_ARGS__)

namespace
{
// The readable CPU copy of one element of a texture: its bytes and their layout.
struct ElementData
{
    // Points into the texture's own buffer: nothing here frees it, and a write through it changes
    // the texture.
    uint8_t* data = nullptr;
    // Byte count from data to the end of the element with its mips; the mip and region copies hold
    // their offsets against it.
    uint64_t size = 0;
    // Size of mip 0. Smaller mips are derived from it with MipSide and the format size helpers.
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA32;
};

// The whole CPU copy (element -1) or one element of it; false when the texture has none.
bool GetCopyData(Texture* texture, int element, ElementData& out)
{
    if (Texture2D* t = dynamic_cast<Texture2D*>(texture))
    {
        SharedTextureData* block = t->GetSharedTextureData();
        if (block == nullptr || block->GetData() == nullptr)
            return false;
        // Only the upper bound is tested, because -1 has to pass and select the whole block below.
        if (element >= block->GetImageCount())
            return false;
        out.data = element < 0 ? block->GetData() : block->GetImageData(element);
        out.size = element < 0 ? block->GetDataSize() : block->GetImageSize();
        out.width = block->GetWidth();
        out.height = block->GetHeight();
        out.format = block->GetFormat();
        return true;
    }
    // The volume and array classes hand out their owned buffer read-only; the copy writes into it
    // the same way their own setters do.
    const uint8_t* data = nullptr;
    uint64_t total = 0, slice = 0;
    if (Texture2DArray* a = dynamic_cast<Texture2DArray*>(texture))
    {
        data = a->GetData();
        total = a->GetDataSize();
        slice = a->GetSliceSize();
        out.format = a->GetTextureFormat();
    }
    else if (Texture3D* v = dynamic_cast<Texture3D*>(texture))
    {
        data = v->GetData();
        total = v->GetDataSize();
        // The slices of a volume are equal parts of the buffer: 4096 bytes over a depth of 16 give
        // 256 each. A depth of zero yields a slice of 0 instead of a division by zero.
        slice = v->GetDepth() > 0 ? total / static_cast<uint64_t>(v->GetDepth()) : 0;
        out.format = v->GetTextureFormat();
    }
    // Also the way out for a texture of none of the three classes, since data was then never set.
    if (data == nullptr)
        return false;
    out.width = texture->GetDataWidth();
    out.height = texture->GetDataHeight();
    out.data = const_cast<uint8_t*>(data) + (element < 0 ? 0 : static_cast<uint64_t>(element) * slice);
    out.size = element < 0 ? total : slice;
    // The element must end inside the buffer: with 256-byte slices and 1024 bytes in total,
    // element 3 ends at 1024 and passes, while element 4 would end at 1280 and fails. The output
    // is already filled at this point, so callers may use it only after a true result.
    return element < 0 || static_cast<uint64_t>(element + 1) * slice <= total;
}

int ElementCount(const Texture* t) { return t->GetSliceCount(); }

// Halves the side once per mip, rounding down, and stops at 1: a side of 20 gives 10, 5, 2 and 1
// for mips 1 to 4, and mip 5, which would shift to 0, stays at 1.
int MipSide(int side, int mip) { return std::max(1, side >> mip); }

// True at once for anything but a render texture. For a render texture the question has a side
// effect: it asks for the texture to be created, so that the later device copy has something to
// work on.
bool IsCreatableRenderTexture(Texture* t)
{
    RenderTexture* rt = dynamic_cast<RenderTexture*>(t);
    return rt == nullptr || RenderTexture::CreateIfNeeded(rt) != nullptr;
}
}

// First gate of the copies and of CheckCopyTextureElements. The null tests lead because all later
// steps, the error macro included, dereference the pointers. Passing it can create either render
// texture, so it is more than a pure query.
bool Graphics::CheckCopyTextures(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    if (!IsCreatableRenderTexture(source))
    {
        COPY_ERROR(source, "Graphics.CopyTexture source render texture could not be created.");
        return false;
    }
    if (!IsCreatableRenderTexture(destination))
    {
        COPY_ERROR(source, "Graphics.CopyTexture destination render texture could not be created.");
        return false;
    }
    return true;
}

// Copies everything at once, so dimension, size, element count and mip count must all agree.
// Formats are not compared by name; a difference shows up here only as unequal byte totals, and
// only when both CPU copies exist.
bool Graphics::CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckCopyTextures(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(), destination->GetDimension());
        return false;
    }
    if (source->GetDataWidth() != destination->GetDataWidth() || source->GetDataHeight() != destination->GetDataHeight() ||
        ElementCount(source) != ElementCount(destination))
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetDataWidth(),
                   source->GetDataHeight(), ElementCount(source), destination->GetDataWidth(), destination->GetDataHeight(), ElementCount(destination));
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    // One texture on both sides would also give memcpy overlapping ranges, which it does not
    // allow.
    if (source->GetTextureID() == destination->GetTextureID())
    {
        COPY_ERROR(source, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    // CPU bytes are moved only between two textures of the same one of these classes; any other
    // pair goes to the device alone.
    const bool sameKind = (dynamic_cast<Texture2D*>(source) && dynamic_cast<Texture2D*>(destination)) ||
                          (dynamic_cast<Texture3D*>(source) && dynamic_cast<Texture3D*>(destination)) ||
                          (dynamic_cast<Texture2DArray*>(source) && dynamic_cast<Texture2DArray*>(destination));
    if (sameKind)
    {
        // Unsharing has to precede GetCopyData: pointers fetched earlier would go stale if a
        // texture then switched to a block of its own.
        if (Texture2D* t = dynamic_cast<Texture2D*>(source))
            t->UnshareTextureData();
        if (Texture2D* t = dynamic_cast<Texture2D*>(destination))
            t->UnshareTextureData();
        ElementData from, to;
        if (GetCopyData(source, -1, from) && GetCopyData(destination, -1, to))
        {
            // Bytes are moved raw, without conversion, so the totals must match exactly or memcpy
            // would overrun one of the buffers. Returning here leaves both the CPU copy and the
            // device texture as they were.
            if (from.size != to.size)
            {
                COPY_ERROR(source, "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                           int(from.size), int(to.size));
                return false;
            }
            std::memcpy(to.data, from.data, from.size);
        }
    }
    // Reached with or without a CPU copy: a texture that has no readable data still gets its
    // device copy.
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Adds index checks to CheckCopyTextures. Mips and elements count from 0, so a texture with 5 mips
// accepts 0 to 4. Sizes are not compared here, because a region copy may join mips of different
// sizes.
bool Graphics::CheckCopyTextureElements(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (!CheckCopyTextures(source, destination))
        return false;
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, source->GetMipmapCount());
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        COPY_ERROR(destination, "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip,
                   destination->GetMipmapCount());
        return false;
    }
    if (sourceElement < 0 || sourceElement >= ElementCount(source))
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement, ElementCount(source));
        return false;
    }
    if (destinationElement < 0 || destinationElement >= ElementCount(destination))
    {
        COPY_ERROR(destination, "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)", destinationElement,
                   ElementCount(destination));
        return false;
    }
    // Copies within one texture are allowed as long as the element or the mip differs, for example
    // from layer 0 to layer 1 at the same mip.
    if (sourceMip == destinationMip && sourceElement == destinationElement && source->GetTextureID() == destination->GetTextureID())
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                   sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

// Copies the full mip chain of one element. Mip 0 stands in for the index checks here; sizes are
// left to CopyTextureMip, which also repeats the checks for the mip it is given.
bool Graphics::CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if (!CheckCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    // A mip that fails ends the loop, and the mips copied before it keep their new contents.
    for (int mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTextureMip(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

// The two mip levels may differ as long as their pixel sizes match: mip 1 of a 256x256 texture
// fits mip 0 of a 128x128 one, since 256 >> 1 is 128.
bool Graphics::CopyTextureMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (!CheckCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int sw = MipSide(source->GetDataWidth(), sourceMip), sh = MipSide(source->GetDataHeight(), sourceMip);
    const int dw = MipSide(destination->GetDataWidth(), destinationMip), dh = MipSide(destination->GetDataHeight(), destinationMip);
    if (sw != dw || sh != dh)
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh);
        return false;
    }
    ElementData from, to;
    if (GetCopyData(source, sourceElement, from) && GetCopyData(destination, destinationElement, to))
    {
        // The bytes of all larger mips come first, so their sum is the offset of this one. In an
        // 8x8 RGBA32 image mip 2 starts at 256 + 64 = 320 and holds 2 x 2 x 4 = 16 bytes.
        const uint64_t fromOffset = CalculateImageMipMapSize(from.width, from.height, from.format, sourceMip);
        const uint64_t fromSize = CalculateMipLevelSize(from.width, from.height, from.format, sourceMip);
        const uint64_t toOffset = CalculateImageMipMapSize(to.width, to.height, to.format, destinationMip);
        const uint64_t toSize = CalculateMipLevelSize(to.width, to.height, to.format, destinationMip);
        // Equal pixel sizes do not imply equal byte sizes when the formats differ. This is an
        // error and stops the device copy too, unlike a block that is merely too short.
        if (fromSize != toSize)
        {
            COPY_ERROR(source, "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                       int(fromSize), int(toSize));
            return false;
        }
        // A block shorter than its layout says is not read or written past its end.
        if (fromOffset + fromSize <= from.size && toOffset + toSize <= to.size)
            std::memcpy(to.data + toOffset, from.data + fromOffset, fromSize);
    }
    // Runs even when the CPU step was skipped, be it for lack of readable data or for a block that
    // is too short. The mip counts go along with the indices of element and mip.
    GetGfxDevice().CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(), destination->GetTextureID(),
                                      destinationElement, destinationMip, destination->GetMipmapCount());
    return true;
}

// Copies a rectangle without scaling: width and height apply to both sides, and only the origins
// differ. An empty rectangle passes the checks.
bool Graphics::CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int x, int y, int width, int height, Texture* destination,
                                 int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (!CheckCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    // Must come before the fit tests, which look only at the far edge: x = -4 with a width of 8
    // ends at 4 and would pass them.
    if (x < 0 || y < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                   x, y, width, height, destinationX, destinationY);
        return false;
    }
    const int sw = MipSide(source->GetDataWidth(), sourceMip), sh = MipSide(source->GetDataHeight(), sourceMip);
    // The sum is made in 64 bits because it can overflow an int: x = 2147483647 plus a width of 1
    // would wrap to a negative number and seem to fit.
    if (int64_t(x) + width > sw || int64_t(y) + height > sh)
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)", x, y,
                   width, height, sourceMip);
        return false;
    }
    const int dw = MipSide(destination->GetDataWidth(), destinationMip), dh = MipSide(destination->GetDataHeight(), destinationMip);
    if (int64_t(destinationX) + width > dw || int64_t(destinationY) + height > dh)
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                   destinationX, destinationY, width, height, destinationMip);
        return false;
    }
    ElementData from, to;
    if (GetCopyData(source, sourceElement, from) && GetCopyData(destination, destinationElement, to))
    {
        // Compressed formats store blocks instead of single pixels, so a pixel rectangle cannot be
        // cut out row by row. The CPU bytes are then left alone with a warning, while the device
        // copy below still goes ahead.
        if (IsCompressedTextureFormat(from.format))
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, source->GetInstanceID(),
                            "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)",
                            ToInt(from.format));
        else if (IsCompressedTextureFormat(to.format))
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, destination->GetInstanceID(),
                            "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format %i)",
                            ToInt(to.format));
        else
        {
            const uint64_t fromOffset = CalculateImageMipMapSize(from.width, from.height, from.format, sourceMip);
            const uint64_t toOffset = CalculateImageMipMapSize(to.width, to.height, to.format, destinationMip);
            const int fw = MipSide(from.width, sourceMip), fh = MipSide(from.height, sourceMip);
            const int tw = MipSide(to.width, destinationMip), th = MipSide(to.height, destinationMip);
            // Tested again with the CPU copy's own size, which comes from another source than the
            // texture's data size used above. The int sums cannot overflow here, as they were
            // already bounded by the mip sides.
            if (fromOffset + CalculateMipLevelSize(from.width, from.height, from.format, sourceMip) <= from.size &&
                toOffset + CalculateMipLevelSize(to.width, to.height, to.format, destinationMip) <= to.size && x + width <= fw && y + height <= fh &&
                destinationX + width <= tw && destinationY + height <= th)
            {
                // Each image wraps the bytes of one mip in place, with the row length worked out
                // from that mip's width and format.
                const ImageRef fromImage(fw, fh, ComputeTextureRowBytes(fw, from.format), from.format, from.data + fromOffset);
                const ImageRef toImage(tw, th, ComputeTextureRowBytes(tw, to.format), to.format, to.data + toOffset);
                // The destination rectangle is a view into the mip, so the blit writes straight
                // into the texture's CPU bytes and leaves the pixels around it alone.
                ImageRef target = toImage.GetSubImage(destinationX, destinationY, width, height);
                target.BlitFrom(fromImage.GetSubImage(x, y, width, height));
            }
        }
    }
    GfxDevice& device = GetGfxDevice();
    if (!source->IsDepthRenderTexture())
    {
        device.CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, x, y, width, height, destination->GetTextureID(), destinationElement,
                                 destinationMip, destinationX, destinationY);
        return true;
    }
    // A depth source takes the element copy below, which has no rectangle arguments; hence the
    // region must cover the full source mip.
    if (x != 0 || y != 0 || width != sw || height != sh)
    {
        COPY_ERROR(source, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource");
        return false;
    }
    device.CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(), destination->GetTextureID(), destinationElement,
                              destinationMip, destination->GetMipmapCount());
    return true;
}

// ---- conversion ----

namespace
{
// Destination texture formats a conversion can render, with the render-texture format used.
int ConversionRenderTextureFormat(TextureFormat format)
{
    // Each pair is a texture format number followed by a render texture format number. Several
    // inputs share one result: 3, 4 and 5 all give 0.
    static const int kPairs[][2] = {{2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {13, 5}, {15, 15}, {16, 13},
                                    {17, 2}, {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16}};
    for (const auto& pair : kPairs)
        if (pair[0] == ToInt(format))
            return pair[1];
    // 0 is a valid result, so a missing pair needs a negative number; ConvertTexture rejects it.
    return -1;
}

TextureFormat TextureFormatOf(Texture* t)
{
    if (Texture2D* t2 = dynamic_cast<Texture2D*>(t))
        return t2->GetTextureFormat();
    if (Texture2DArray* a = dynamic_cast<Texture2DArray*>(t))
        return a->GetTextureFormat();
    if (Texture3D* v = dynamic_cast<Texture3D*>(t))
        return v->GetTextureFormat();
    // A texture of any other class is treated as RGBA32, so the lookup in ConvertTexture always
    // gets a format.
    return TextureFormat::RGBA32;
}
}

// Has no result to report: without a material or a render state it returns and draws nothing. The
// caller must have made its target active beforehand, because the target is read from
// RenderTexture::GetActive.
void Graphics::BlitToActiveTarget(GfxDevice& device, Texture* source, Material* material, int pass, float scaleX, float scaleY, float offsetX,
                                  float offsetY)
{
    if (material == nullptr)
        material = GetBlitMaterial(kBlitMaterialCopy);
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    if (material == nullptr || state == nullptr)
        return;
    // The blit keeps the bound target.
    ImageFilters::BlitWithMaterial(*state, source, RenderTexture::GetActive(), 0, material, pass, 0, -1, Vector2f(scaleX, scaleY), Vector2f(offsetX, offsetY));
}

// Sizes need not match, since the draw stretches the source over a target of the destination's
// size. Only the device texture changes; the destination's readable CPU bytes are not updated.
bool Graphics::ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if (!GetGraphicsCaps().hasConvertTexture)
    {
        ErrorString("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    if (dynamic_cast<RenderTexture*>(destination) != nullptr)
    {
        COPY_ERROR(source, "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.");
        return false;
    }
    if (!CheckCopyTextures(source, destination) || !CheckCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    const TextureFormat destinationFormat = TextureFormatOf(destination);
    const int rtFormat = ConversionRenderTextureFormat(destinationFormat);
    // The negative test has to come first, so that -1 is never cast to a render texture format and
    // looked up.
    if (rtFormat < 0 || !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(rtFormat), false), 3, 0))
    {
        COPY_ERROR(source,
                   "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this format as a "
                   "rendertarget format.",
                   ToInt(destinationFormat));
        return false;
    }
    const int sourceDim = source->GetDimension(), destinationDim = destination->GetDimension();
    // Only the source's dimension is restricted; the destination's appears just in the message.
    if (sourceDim != 2)
    {
        COPY_ERROR(source, "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)", sourceDim, destinationDim);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    RenderTexture* temporary = CreateObjectFromCode<RenderTexture>();
    RenderTextureDescriptor desc;
    // Taking the destination's size lets the mips be copied one to one afterwards, as those copies
    // do not scale.
    desc.width = destination->GetDataWidth();
    desc.height = destination->GetDataHeight();
    desc.depthBufferFormat = 0;
    desc.colorFormat = rtFormat;
    // Mips are requested only when the destination has them, which matches the two copy branches
    // below.
    desc.flags = RenderTextureCreationFlags::SampleMSAADepth | (destination->HasMipMap() ? RenderTextureCreationFlags::MipMap : 0u);
    // Both conditions are needed for the flag, and the same flag later sets the device's sRGB
    // write, so the target and the write state agree.
    if (GetActiveColorSpace() == 1 && destination->GetStoredColorSpace() != 0)
        desc.flags |= RenderTextureCreationFlags::SRGB;
    temporary->SetRenderTextureDescriptor(desc);
    temporary->AwakeFromLoad(kAwakeFromLoadDefault);
    // Nothing on the device has been changed yet, so a failed creation has only the temporary
    // object to clean up.
    if (!temporary->Create())
    {
        temporary->MainThreadCleanup();
        DestroySingleObject(temporary);
        return false;
    }
    // Both states belong to the device and outlive this call, so they are saved before the draw
    // changes them.
    RenderTexture* previous = RenderTexture::GetActive(0);
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite((desc.flags & RenderTextureCreationFlags::SRGB) != 0);
    // Has to precede the draw, which goes to whatever target is active.
    RenderTexture::SetActive(temporary);
    Graphics::BlitToActiveTarget(device, source);
    device.SetSRGBWrite(sRGBWrite);
    if (destination->HasMipMap())
    {
        // The draw fills only mip 0, so the others are generated from it before the loop copies
        // them.
        temporary->GenerateMips();
        for (int mip = 0; mip < temporary->GetMipmapCount(); ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), 0, mip, temporary->GetMipmapCount(), destination->GetTextureID(), destinationElement, mip,
                                      destination->GetMipmapCount());
    }
    else
        device.CopyTextureElement(temporary->GetTextureID(), 0, 0, 1, destination->GetTextureID(), destinationElement, 0, destination->GetMipmapCount());
    // The previous target is made active again before the temporary is destroyed, so that the
    // active target never refers to a destroyed object.
    RenderTexture::SetActive(previous);
    temporary->MainThreadCleanup();
    DestroySingleObject(temporary);
    return true;
}
#undef COPY_ERROR
