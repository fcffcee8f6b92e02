// ZolvaEngine.RenderTexture and its descriptor: off-screen targets made from a descriptor, from
// another render texture or from a size and a format. The script side checks descriptors before
// anything is created and chooses sRGB reading and writing from the read-write mode or, by
// default, from the active colour space; the rest is the engine's.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RenderTexture.h"

namespace ZolvaEngine
{
// Constructs render textures for script code and stops bad sizes and descriptors before native
// creation. The public constructors check their arguments, call Internal_Create, and then hand
// over a whole descriptor or set size, depth, format and sRGB mode one by one; the shorter ones
// forward to RenderTexture_ctor_Format. The texture's settings live on the native side, and the
// shared static here is a small depth table that the descriptor's static constructor fills and
// validation reads. Bad sizes and descriptors raise, while an unusable graphics format ends
// construction early.
bool Texture_ValidateFormat(Texture* self, int32_t format, int32_t usage);

namespace
{
struct RenderTextureDescriptorStatics
{
    // Maps the descriptor's depth index to a number of bits. RenderTextureDescriptor_cctor has to
    // fill it before get_depthBufferBits reads it.
    kavrin::ArrayOf<int32_t>* depthFormatBits;
};

// The format usage a render target needs.
constexpr int32_t kFormatUsageRender = 3;
// Sample counts 1, 2, 4 and 8 as bits over 0..8.
constexpr uint32_t kValidSampleCountMask = 0x116;

// The constructors call this before any of the native setters, which then act on the texture it
// made.
KAVRIN_EXTERN(RenderTexture_Internal_Create_Native, "ZolvaEngine.RenderTexture::Internal_Create(ZolvaEngine.RenderTexture)", void(RenderTexture*));
KAVRIN_EXTERN(RenderTexture_SetRenderTextureDescriptor_Native,
              "ZolvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor(ZolvaEngine.RenderTexture,ZolvaEngine.RenderTextureDescriptor&)",
              void(RenderTexture*, RenderTextureDescriptor&));
// Fills the descriptor through a reference; RenderTexture_GetDescriptor wraps it to return a
// value.
KAVRIN_EXTERN(RenderTexture_GetDescriptor_Native,
              "ZolvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor(ZolvaEngine.RenderTexture,ZolvaEngine.RenderTextureDescriptor&)",
              void(RenderTexture*, RenderTextureDescriptor&));
KAVRIN_EXTERN(RenderTexture_get_width_Native, "ZolvaEngine.RenderTexture::get_width()", int32_t(RenderTexture*));
KAVRIN_EXTERN(RenderTexture_set_width_Native, "ZolvaEngine.RenderTexture::set_width(System.Int32)", void(RenderTexture*, int32_t));
KAVRIN_EXTERN(RenderTexture_get_height_Native, "ZolvaEngine.RenderTexture::get_height()", int32_t(RenderTexture*));
KAVRIN_EXTERN(RenderTexture_set_height_Native, "ZolvaEngine.RenderTexture::set_height(System.Int32)", void(RenderTexture*, int32_t));
KAVRIN_EXTERN(RenderTexture_set_depth_Native, "ZolvaEngine.RenderTexture::set_depth(System.Int32)", void(RenderTexture*, int32_t));
KAVRIN_EXTERN(RenderTexture_set_format_Native, "ZolvaEngine.RenderTexture::set_format(ZolvaEngine.RenderTextureFormat)",
              void(RenderTexture*, RenderTextureFormat));
KAVRIN_EXTERN(RenderTexture_SetSRGBReadWrite_Native, "ZolvaEngine.RenderTexture::SetSRGBReadWrite(System.Boolean)", void(RenderTexture*, bool));
// Turns a graphics format into the number that set_format takes, so both families of size-taking
// constructors can share that setter.
KAVRIN_EXTERN(RenderTexture_GetRenderTextureFormat_Native,
              "ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(ZolvaEngine.Experimental.Rendering.GraphicsFormat)",
              int32_t(int32_t));
KAVRIN_EXTERN(RenderTexture_IsSRGBFormat_Native,
              "ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(ZolvaEngine.Experimental.Rendering.GraphicsFormat)",
              bool(int32_t));
KAVRIN_EXTERN(RenderTexture_get_active_Native, "ZolvaEngine.RenderTexture::get_active()", RenderTexture*());
KAVRIN_EXTERN(RenderTexture_set_active_Native, "ZolvaEngine.RenderTexture::set_active(ZolvaEngine.RenderTexture)", void(RenderTexture*));
// Comes back as a plain integer, which RenderTexture_ctor_Format compares with kColorSpaceLinear.
KAVRIN_EXTERN(RenderTexture_activeColorSpace_Native, "ZolvaEngine.QualitySettings::get_activeColorSpace()", int32_t());

// ---- the descriptor ----

void RenderTextureDescriptor_cctor()
{
    auto* statics = kavrin::ClassStatics<RenderTextureDescriptorStatics>(ZolvaEngine_RenderTextureDescriptor);
    // The table is indexed by _depthBufferBits, which is therefore an index and not a bit count,
    // whatever its name says: 0 stands for no depth bits, 1 for 16 and 2 for 24.
    statics->depthFormatBits = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 3));
    int32_t* bits = statics->depthFormatBits->data();
    bits[0] = 0;
    bits[1] = 16;
    bits[2] = 24;
}

int32_t RenderTextureDescriptor_get_width(RenderTextureDescriptor* self) { return self->_width; }
// This setter and those for height, samples and volume depth store whatever they are given. Zero
// or negative values are caught only when a texture is made from the descriptor.
void RenderTextureDescriptor_set_width(RenderTextureDescriptor* self, int32_t value) { self->_width = value; }
int32_t RenderTextureDescriptor_get_height(RenderTextureDescriptor* self) { return self->_height; }
void RenderTextureDescriptor_set_height(RenderTextureDescriptor* self, int32_t value) { self->_height = value; }
int32_t RenderTextureDescriptor_get_msaaSamples(RenderTextureDescriptor* self) { return self->_msaaSamples; }
// A count such as 3 is stored without complaint here and refused later by
// RenderTexture_ValidateRenderTextureDesc.
void RenderTextureDescriptor_set_msaaSamples(RenderTextureDescriptor* self, int32_t value) { self->_msaaSamples = value; }
int32_t RenderTextureDescriptor_get_volumeDepth(RenderTextureDescriptor* self) { return self->_volumeDepth; }
// Has to be at least 1 by the time of validation, so a descriptor built from zeros needs it set
// even for a target with a single slice.
void RenderTextureDescriptor_set_volumeDepth(RenderTextureDescriptor* self, int32_t value) { self->_volumeDepth = value; }
}

// The depth bits of the descriptor's depth-buffer index; an index outside the table raises.
int32_t RenderTextureDescriptor_get_depthBufferBits(RenderTextureDescriptor* self)
{
    auto* statics = kavrin::ClassStatics<RenderTextureDescriptorStatics>(ZolvaEngine_RenderTextureDescriptor);
    kavrin::ArrayOf<int32_t>* table = statics->depthFormatBits;
    // With three entries the indices 0 to 2 pass: 1 gives 16 bits, while -1 or 3 raises.
    if (self->_depthBufferBits < 0 || static_cast<uintptr_t>(self->_depthBufferBits) >= static_cast<uintptr_t>(table->length))
        kavrin_raise_index_out_of_range();
    return table->data()[self->_depthBufferBits];
}

// Checks in a fixed order; the first failure names the descriptor parameter, its message the field.
void RenderTexture_ValidateRenderTextureDesc(RenderTextureDescriptor desc)
{
    // Zero is refused along with negative values, so a descriptor that was never filled in fails
    // at this first check.
    if (desc._width <= 0)
        kavrin_raise_argument("RenderTextureDesc width must be greater than zero.", "desc");
    if (desc._height <= 0)
        kavrin_raise_argument("RenderTextureDesc height must be greater than zero.", "desc");
    if (desc._volumeDepth <= 0)
        kavrin_raise_argument("RenderTextureDesc volumeDepth must be greater than zero.", "desc");
    const int32_t samples = desc._msaaSamples;
    // The range test must come first, because shifting a 32-bit value by a negative count or by 32
    // or more is undefined. Bits 1, 2, 4 and 8 of the mask are set. For 4 samples, 0x116 >> 4 is
    // 0x11, whose low bit is 1, so 4 passes; for 3 it is 0x22 with low bit 0, so 3 is refused. Bit
    // 0 is clear, so 0 is refused too.
    if (samples < 0 || samples > 8 || ((kValidSampleCountMask >> samples) & 1u) == 0)
        kavrin_raise_argument("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "desc");
    // An index outside the table raises the index error inside this call, so the argument error
    // below is not what the caller sees then.
    const int32_t depth = RenderTextureDescriptor_get_depthBufferBits(&desc);
    // The three values written by the static constructor all pass, so this test matters only if
    // the table gets other entries.
    if (depth != 0 && depth != 16 && depth != 24)
        kavrin_raise_argument("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "desc");
}

// This getter and the setter below have external linkage for C++ callers in other files. The
// script-side accessors are registered straight on the native bindings, so a change made here
// would not reach script code.
RenderTexture* RenderTexture_get_active() { return RenderTexture_get_active_Native(); }
void RenderTexture_set_active(RenderTexture* value) { RenderTexture_set_active_Native(value); }

namespace
{
// ---- the render texture ----

RenderTextureDescriptor RenderTexture_GetDescriptor(RenderTexture* self)
{
    // Zeroed first, so the returned fields are defined even where the binding writes nothing.
    RenderTextureDescriptor desc = {};
    RenderTexture_GetDescriptor_Native(self, desc);
    return desc;
}

void RenderTexture_SetRenderTextureDescriptor(RenderTexture* self, RenderTextureDescriptor desc)
{
    // The parameter is a copy, so the binding gets a reference to that copy and cannot change the
    // caller's descriptor.
    RenderTexture_SetRenderTextureDescriptor_Native(self, desc);
}

// The size-taking constructors create nothing for a size no target can have (the engine would
// keep it and fail only when the texture is first used).
void RenderTexture_CheckSize(int32_t width, int32_t height)
{
    // The error names the argument itself, unlike descriptor validation, which names desc for each
    // field. Width is tested first, so it is the one reported when both are bad.
    if (width <= 0)
        kavrin_raise_argument("A render texture's width must be greater than zero.", "width");
    if (height <= 0)
        kavrin_raise_argument("A render texture's height must be greater than zero.", "height");
}

// Does no native work. It is registered as protected, which leaves it to derived script classes,
// and an object built this way has no native texture yet.
void RenderTexture_ctor(RenderTexture*) {}

void RenderTexture_ctor_Descriptor(RenderTexture* self, RenderTextureDescriptor desc)
{
    // Validation comes before creation, so a bad descriptor raises while there is still no native
    // texture.
    RenderTexture_ValidateRenderTextureDesc(desc);
    RenderTexture_Internal_Create_Native(self);
    // The whole descriptor goes over in one call, so this path needs none of the single setters
    // that the size-taking constructors use.
    RenderTexture_SetRenderTextureDescriptor_Native(self, desc);
}

void RenderTexture_ctor_Copy(RenderTexture* self, RenderTexture* textureToCopy)
{
    // The pointer test comes first, since the second test takes the address of a base inside the
    // object. That second test catches a reference which is not null as a pointer but which the
    // engine's equality treats as null.
    if (textureToCopy == nullptr || Object_op_Equality(&textureToCopy->base.base, nullptr))
        kavrin_raise_argument_null("textureToCopy");
    // The source's own settings go through the same checks as a descriptor given by a caller,
    // again before anything is created.
    RenderTexture_ValidateRenderTextureDesc(RenderTexture_GetDescriptor(textureToCopy));
    RenderTexture_Internal_Create_Native(self);
    // The descriptor checked above was a temporary, so it is read from the source again. Only
    // these settings pass to the new texture; no call here copies pixels.
    RenderTextureDescriptor desc = RenderTexture_GetDescriptor(textureToCopy);
    RenderTexture_SetRenderTextureDescriptor_Native(self, desc);
}

void RenderTexture_ctor_GraphicsFormat(RenderTexture* self, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    // The size is checked before the format, so a bad size raises even when the format is unusable
    // as well.
    RenderTexture_CheckSize(width, height);
    // An unusable format is logged; the object stays without a native texture.
    if (!Texture_ValidateFormat(&self->base, format, kFormatUsageRender))
        return;
    // Creation must come before the setters below. The object has passed both checks by now, so no
    // early return leaves it half set up.
    RenderTexture_Internal_Create_Native(self);
    RenderTexture_set_width_Native(self, width);
    RenderTexture_set_height_Native(self, height);
    RenderTexture_set_depth_Native(self, depth);
    // The argument is a graphics format number while the setter wants a RenderTextureFormat, hence
    // the conversion. The sRGB side of the format is sent separately on the next line.
    RenderTexture_set_format_Native(self, static_cast<RenderTextureFormat>(RenderTexture_GetRenderTextureFormat_Native(format)));
    // The sRGB mode follows from the format itself here; the active colour space is not consulted,
    // unlike in RenderTexture_ctor_Format.
    RenderTexture_SetSRGBReadWrite_Native(self, RenderTexture_IsSRGBFormat_Native(format));
}

void RenderTexture_ctor_Format(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
                               RenderTextureReadWrite readWrite)
{
    // The size is the only argument checked here: depth and format go to the engine as given.
    // Three public constructors end up in this function, so the check covers them all.
    RenderTexture_CheckSize(width, height);
    RenderTexture_Internal_Create_Native(self);
    RenderTexture_set_width_Native(self, width);
    RenderTexture_set_height_Native(self, height);
    RenderTexture_set_depth_Native(self, depth);
    RenderTexture_set_format_Native(self, format);
    const bool linearSpace = RenderTexture_activeColorSpace_Native() == kColorSpaceLinear;
    // An explicit mode wins: Linear gives false and sRGB gives true, whatever the colour space.
    // Default gives true when the active space is linear and false otherwise.
    const bool sRGB = readWrite != RenderTextureReadWrite::Default ? readWrite == RenderTextureReadWrite::sRGB : linearSpace;
    RenderTexture_SetSRGBReadWrite_Native(self, sRGB);
}

void RenderTexture_ctor_FormatDefaultMode(RenderTexture* self, int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
{
    // Passing Default leaves the sRGB choice to the active colour space.
    RenderTexture_ctor_Format(self, width, height, depth, format, RenderTextureReadWrite::Default);
}

void RenderTexture_ctor_Size(RenderTexture* self, int32_t width, int32_t height, int32_t depth)
{
    // RenderTextureFormat::Default is a value of its own, registered as 7 below, and is handed to
    // the engine unchanged; which real format it becomes is not decided here.
    RenderTexture_ctor_Format(self, width, height, depth, RenderTextureFormat::Default, RenderTextureReadWrite::Default);
}

// Returns a copy, so editing its fields does not change the texture.
RenderTextureDescriptor RenderTexture_get_descriptor(RenderTexture* self) { return RenderTexture_GetDescriptor(self); }
}
}

using namespace ZolvaEngine;

// The numbers matter, because RenderTexture_ctor_GraphicsFormat casts a bare integer from the
// engine to this enum. The descriptor registered further down goes to the engine by reference, so
// its field order and types must stay in step with what the engine reads. In the RenderTexture
// table, width, height, depth, format and the active texture are registered directly on the native
// bindings and run no checks on the way.
KAVRIN_BEGIN_CLASS(ZolvaEngine_RenderTextureFormat, RenderTextureFormat, kCoreModuleAssembly, "public enum ZolvaEngine.RenderTextureFormat : int")
    KAVRIN_ENUM_VALUE(ARGB32, 0)
    KAVRIN_ENUM_VALUE(Depth, 1)
    KAVRIN_ENUM_VALUE(ARGBHalf, 2)
    KAVRIN_ENUM_VALUE(Shadowmap, 3)
    KAVRIN_ENUM_VALUE(RGB565, 4)
    KAVRIN_ENUM_VALUE(ARGB4444, 5)
    KAVRIN_ENUM_VALUE(ARGB1555, 6)
    KAVRIN_ENUM_VALUE(Default, 7)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RenderTextureReadWrite, RenderTextureReadWrite, kCoreModuleAssembly, "public enum ZolvaEngine.RenderTextureReadWrite : int")
    KAVRIN_ENUM_VALUE(Default, 0)
    KAVRIN_ENUM_VALUE(Linear, 1)
    KAVRIN_ENUM_VALUE(sRGB, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RenderTextureDescriptor, RenderTextureDescriptor, kCoreModuleAssembly, "public struct ZolvaEngine.RenderTextureDescriptor")
    KAVRIN_FIELD(_width, "private")
    KAVRIN_FIELD(_height, "private")
    KAVRIN_FIELD(_msaaSamples, "private")
    KAVRIN_FIELD(_volumeDepth, "private")
    KAVRIN_FIELD(_graphicsFormat, "private")
    KAVRIN_FIELD(_depthBufferBits, "private")
    KAVRIN_FIELD(_dimension, "private")
    KAVRIN_FIELD(_shadowSamplingMode, "private")
    KAVRIN_FIELD(_vrUsage, "private")
    KAVRIN_FIELD(_flags, "private")
    KAVRIN_FIELD(_memoryless, "private")
    KAVRIN_STATICS(RenderTextureDescriptorStatics)
    KAVRIN_STATIC_FIELD(depthFormatBits, "private static")
    KAVRIN_METHOD(RenderTextureDescriptor_cctor, "private static .cctor()")
    KAVRIN_METHOD(RenderTextureDescriptor_get_width, "public get_width()")
    KAVRIN_METHOD(RenderTextureDescriptor_set_width, "public set_width(value)")
    KAVRIN_METHOD(RenderTextureDescriptor_get_height, "public get_height()")
    KAVRIN_METHOD(RenderTextureDescriptor_set_height, "public set_height(value)")
    KAVRIN_METHOD(RenderTextureDescriptor_get_msaaSamples, "public get_msaaSamples()")
    KAVRIN_METHOD(RenderTextureDescriptor_set_msaaSamples, "public set_msaaSamples(value)")
    KAVRIN_METHOD(RenderTextureDescriptor_get_volumeDepth, "public get_volumeDepth()")
    KAVRIN_METHOD(RenderTextureDescriptor_set_volumeDepth, "public set_volumeDepth(value)")
    KAVRIN_METHOD(RenderTextureDescriptor_get_depthBufferBits, "public get_depthBufferBits()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RenderTexture, RenderTexture, kCoreModuleAssembly, "public class ZolvaEngine.RenderTexture : ZolvaEngine.Texture")
    KAVRIN_METHOD(RenderTexture_ctor, "protected .ctor()")
    KAVRIN_METHOD(RenderTexture_ctor_Descriptor, "public .ctor(desc)")
    KAVRIN_METHOD(RenderTexture_ctor_Copy, "public .ctor(textureToCopy)")
    KAVRIN_METHOD(RenderTexture_ctor_GraphicsFormat, "public .ctor(width, height, depth, graphicsFormat)")
    KAVRIN_METHOD(RenderTexture_ctor_Format, "public .ctor(width, height, depth, format, readWrite)")
    KAVRIN_METHOD(RenderTexture_ctor_FormatDefaultMode, "public .ctor(width, height, depth, format)")
    KAVRIN_METHOD(RenderTexture_ctor_Size, "public .ctor(width, height, depth)")
    KAVRIN_METHOD(RenderTexture_Internal_Create_Native, "private static Internal_Create(rt)")
    KAVRIN_METHOD(RenderTexture_SetRenderTextureDescriptor_Native, "private INTERNAL_CALL_SetRenderTextureDescriptor(ref desc)")
    KAVRIN_METHOD(RenderTexture_GetDescriptor_Native, "private INTERNAL_CALL_GetDescriptor(out value)")
    KAVRIN_METHOD(RenderTexture_SetRenderTextureDescriptor, "private SetRenderTextureDescriptor(desc)")
    KAVRIN_METHOD(RenderTexture_GetDescriptor, "private GetDescriptor()")
    KAVRIN_METHOD(RenderTexture_get_descriptor, "public get_descriptor()")
    KAVRIN_METHOD(RenderTexture_ValidateRenderTextureDesc, "private static ValidateRenderTextureDesc(desc)")
    KAVRIN_METHOD(RenderTexture_get_width_Native, "public override get_width()")
    KAVRIN_METHOD(RenderTexture_set_width_Native, "public override set_width(value)")
    KAVRIN_METHOD(RenderTexture_get_height_Native, "public override get_height()")
    KAVRIN_METHOD(RenderTexture_set_height_Native, "public override set_height(value)")
    KAVRIN_METHOD(RenderTexture_set_depth_Native, "public set_depth(value)")
    KAVRIN_METHOD(RenderTexture_set_format_Native, "public set_format(value)")
    KAVRIN_METHOD(RenderTexture_SetSRGBReadWrite_Native, "private SetSRGBReadWrite(sRGB)")
    KAVRIN_METHOD(RenderTexture_get_active_Native, "public static get_active()")
    KAVRIN_METHOD(RenderTexture_set_active_Native, "public static set_active(value)")
KAVRIN_END_CLASS()
