/*
 * Turns a texture's stored sampler record into the device's sampler state, and computes the decode
 * vectors and binding data that go with a texture. BuildSamplingParams works on copies and leaves
 * the record as it is; Apply and ApplyToCurrentDevice hand its result to a device. The anisotropy
 * limits are process-wide and read during each build, so changing them affects a texture only when
 * its settings are applied again. The two Clear functions do change the record: they look up what
 * the device supports for the format and may force point filtering.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cmath>

int gUserMinAniso = 1;
int gUserMaxAniso = 16;

TextureSettings::TextureSettings()
    : m_FilterMode(kTexFilterBilinear), m_Aniso(1), m_MipBias(0.0f), m_WrapU(kTexWrapRepeat), m_WrapV(kTexWrapRepeat), m_WrapW(kTexWrapRepeat)
{
}

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Older data keeps one wrap mode for both axes.
        int wrapMode = m_WrapU;
        transfer.Transfer(wrapMode, "m_WrapMode");
        m_WrapU = m_WrapV = wrapMode;
    }
    else
    {
        TRANSFER(m_WrapU);
        TRANSFER(m_WrapV);
        TRANSFER(m_WrapW);
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(TextureSettings)

void TextureSettings::CheckConsistency()
{
    // m_Aniso is not bounded here; BuildSamplingParams limits it on each build.
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = std::clamp(m_WrapU, 0, 3);
    m_WrapV = std::clamp(m_WrapV, 0, 3);
    m_WrapW = std::clamp(m_WrapW, 0, 3);
}

void TextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

GfxTextureSamplingParams TextureSettings::BuildSamplingParams(int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const
{
    GfxTextureSamplingParams p = {};
    // The fallbacks below edit this clamped copy, so an out-of-range wrap value does not reach the
    // device and the record keeps what was stored.
    int wrap[3] = { std::clamp(m_WrapU, 0, 3), std::clamp(m_WrapV, 0, 3), std::clamp(m_WrapW, 0, 3) };
    const GraphicsCaps& caps = GetGraphicsCaps();
    // This runs before the mirror-once check, so a texture forced to clamp here does not also
    // raise the warning below.
    if (isNonPowerOfTwo && dimension == kTexDim2D && caps.npotSupport < 2)
        wrap[0] = wrap[1] = wrap[2] = kTexWrapClamp;
    // One axis is enough to warn, but only the axes that use mirror once change: mirror once,
    // repeat, clamp becomes mirror, repeat, clamp.
    if (!caps.hasMirrorOnce && (wrap[0] == kTexWrapMirrorOnce || wrap[1] == kTexWrapMirrorOnce || wrap[2] == kTexWrapMirrorOnce))
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        for (int& w : wrap)
            if (w == kTexWrapMirrorOnce)
                w = kTexWrapMirror;
    }
    // Trilinear blends between mip levels, so with no mips it comes down to bilinear.
    p.filterMode = (m_FilterMode == kTexFilterTrilinear && !hasMipMaps) ? kTexFilterBilinear : m_FilterMode;
    // Level 0 and point filtering opt out and ignore the user minimum. With limits 4 and 16, a
    // level of 0 gives 1, 1 gives 4, 8 stays 8 and 20 gives 16.
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        p.anisoLevel = 1;
    else if (m_Aniso < gUserMinAniso)
        p.anisoLevel = gUserMinAniso;
    else if (m_Aniso > gUserMaxAniso)
        p.anisoLevel = gUserMaxAniso;
    else
        p.anisoLevel = m_Aniso;
    p.wrapU = wrap[0];
    p.wrapV = wrap[1];
    p.wrapW = wrap[2];
    p.mipBias = m_MipBias;
    // The device's record carries the pass-through words in its comparison and reserved fields
    // and the mip range in its level bounds.
    p.compareMode = extra1;
    p.reserved = (uint32_t)extra2;
    p.minLod = 0.0f;
    // Without mips both bounds are 0, which holds sampling at the top level; 1000 is beyond any
    // real mip chain and so restricts nothing.
    p.maxLod = hasMipMaps ? 1000.0f : 0.0f;
    (void)dimension;
    return p;
}

void TextureSettings::Apply(GfxDevice& device, TextureID textureId, int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const
{
    device.SetTextureParams(textureId, BuildSamplingParams(dimension, hasMipMaps, extra1, extra2, isNonPowerOfTwo));
}

void TextureSettings::ApplyToCurrentDevice(TextureID textureId, int dimension, bool hasMipMaps, int extra1, int extra2, bool isNonPowerOfTwo) const
{
    GfxDevice* device = GetGfxDeviceForResources();
    if (device != nullptr)
        Apply(*device, textureId, dimension, hasMipMaps, extra1, extra2, isNonPowerOfTwo);
}

namespace
{
// The first format along the fallback chain that has the usage (the format itself when it does).
GraphicsFormat ResolveFormatForUsage(GraphicsFormat format, uint32_t usage)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsFormat current = format;
    // The step cap ends the walk even if the fallback chain loops without coming back to its
    // starting format.
    for (int steps = 0; steps < kGraphicsFormatCount; ++steps)
    {
        if (caps.IsFormatSupported((int)ToInt(current), usage))
            return current;
        const GraphicsFormat next = GetGraphicsFormatDesc(current).fallbackFormat;
        if (next == GraphicsFormat::None || next == format || next == current)
            break;
        current = next;
    }
    // Nothing along the chain has the usage, so the caller goes on with the format it asked about.
    return format;
}
}

void TextureSettings::ClearFilteringIfUnsupported(TextureFormat textureFormat)
{
    // Linear support is checked on the format the chain resolves to, which can differ from the one
    // the texture format maps to.
    const GraphicsFormat gf = ResolveFormatForUsage(GetGraphicsFormatForTextureFormat(textureFormat, false), kFormatUsageSample);
    if (!GetGraphicsCaps().IsFormatSupported((int)ToInt(gf), kFormatUsageLinear))
        m_FilterMode = kTexFilterNearest;
}

void TextureSettings::ClearRenderFilteringIfUnsupported(RenderTextureFormat renderTextureFormat)
{
    // Same test as for plain textures, but the chain is searched for a format that can be rendered
    // to rather than sampled.
    const GraphicsFormat gf = ResolveFormatForUsage(GetGraphicsFormatForRenderTextureFormat(renderTextureFormat, false), kFormatUsageRender);
    if (!GetGraphicsCaps().IsFormatSupported((int)ToInt(gf), kFormatUsageLinear))
        m_FilterMode = kTexFilterNearest;
}

Vector4f GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
        case 2: case 5: case 9:
            // 34.493244 is 5 raised to 2.2, so the linear scale is the other branch's scale of 5
            // put through a 2.2 power curve.
            return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
        case 1: case 7:
            // 4.594794 is likewise 2 raised to 2.2.
            return linear ? Vector4f(4.594794f, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
        case 4:
            // Scale 2 and bias -1 spread 0..1 over -1..1: 0 gives -1, 0.5 gives 0 and 1 gives 1.
            return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

namespace
{
}

Vector4f GetTextureDecodeValuesScaled(int usageMode, bool linear, int colorSpace, float intensity)
{
    // Used by mode 0 and the non-linear side of modes 2, 5 and 9; the other intensity cases choose
    // their conversion by the linear argument instead.
    const float s = colorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    switch (usageMode)
    {
        case 0:
            return Vector4f(s, 1.0f, 0.0f, 0.0f);
        case 1: case 7:
            // The doubling happens before the conversion, so the factor of 2 goes through the
            // curve together with the intensity.
            return Vector4f(linear ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
        case 2: case 5: case 9:
            return linear ? Vector4f(GammaToLinearSpace(intensity) * 34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f * s, 1.0f, 0.0f, 1.0f);
        case 4:
            // The intensity has no effect on this mode or on the default.
            return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

void FillTextureBindingInfo(TextureBindingInfo& info, const Texture* texture, bool useGpuSize)
{
    if (texture == nullptr)
    {
        // Only the id is written for a null texture; the other fields keep whatever they held.
        info.textureID = 0;
        return;
    }
    // The id and the width and height below follow useGpuSize together; the texel size does not
    // depend on it.
    info.textureID = useGpuSize ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    info.dimension = texture->GetDimension();
    info.bindingWord = 0;
    info.bindingFlag = texture->IsBoundAsMultisampled() ? 1 : 0;
    const Vector2f texel = texture->GetTexelSize();
    info.texelSize[0] = texel.x;
    info.texelSize[1] = texel.y;
    info.texelSize[2] = (float)(useGpuSize ? texture->GetGLWidth() : texture->GetDataWidth());
    info.texelSize[3] = (float)(useGpuSize ? texture->GetGLHeight() : texture->GetDataHeight());
    const Vector4f decode = GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace() != 0);
    info.decodeValues[0] = decode.x;
    info.decodeValues[1] = decode.y;
    info.decodeValues[2] = decode.z;
    info.decodeValues[3] = decode.w;
}
