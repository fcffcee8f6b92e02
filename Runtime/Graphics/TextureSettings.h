#pragma once

// The sampler record every texture carries ("m_TextureSettings", type "GLTextureSettings"), the
// process-wide anisotropy limits, the translation of the record into the device's sampler state,
// and the binding record (id, sizes, decode vector) that render loops fill from a texture.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;
class Texture;

// Limits every texture's anisotropy is clamped into when applied (1 and 16 at start).
extern int gUserMinAniso;
extern int gUserMaxAniso;

enum TextureFilterMode { kTexFilterNearest = 0, kTexFilterBilinear = 1, kTexFilterTrilinear = 2 };
enum TextureWrapMode { kTexWrapRepeat = 0, kTexWrapClamp = 1, kTexWrapMirror = 2, kTexWrapMirrorOnce = 3 };
enum TextureDimensionKind { kTexDimNone = 0, kTexDimAny = 1, kTexDim2D = 2, kTexDim3D = 3, kTexDimCUBE = 4, kTexDim2DArray = 5, kTexDimCubeArray = 6 };

struct TextureSettings
{
    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)

    int m_FilterMode;
    int m_Aniso;
    float m_MipBias;
    int m_WrapU;
    int m_WrapV;
    int m_WrapW;

    TextureSettings();

    // Filter mode into 0..2, each wrap mode into 0..3.
    void CheckConsistency();

    // Stores both limits; an out-of-range value is reported and kept.
    static void SetAnisoLimits(int minimum, int maximum);

    // The device's sampler state for this record (wrap, npot, mirror-once and filter fallbacks).
    GfxTextureSamplingParams BuildSamplingParams(int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const;
    void Apply(GfxDevice& device, TextureID textureId, int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const;
    void ApplyToCurrentDevice(TextureID textureId, int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const;

    // Point filtering when the device cannot filter the format; never raises the filter mode.
    void ClearFilteringIfUnsupported(TextureFormat textureFormat);
    void ClearRenderFilteringIfUnsupported(RenderTextureFormat renderTextureFormat);
};


// The sheet's binding record of a texture: id, dimension, the two render-texture words (binding
// word and flag), texel size and size ("_TexelSize"), decode vector ("_HDR").
void FillTextureBindingInfo(TextureBindingInfo& info, const Texture* texture, bool useGpuSize);
// (scale, exponent, bias, alpha flag) turning a sampled colour of the usage mode into a linear one.
Vector4f GetTextureDecodeValues(int usageMode, bool linear);
Vector4f GetTextureDecodeValuesScaled(int usageMode, bool linear, int colorSpace, float intensity);
