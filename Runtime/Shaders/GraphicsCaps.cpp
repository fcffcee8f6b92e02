/*
 * Holds the process-wide record of GPU abilities and answers questions about it. Back-end tables
 * become one usage mask per graphics format, and the format queries test bits of those masks. Both
 * table loaders assign every mask before ORing bits in, so running one discards what was there.
 * UpdateDerivedCaps reads fields set by the back end and must run after them.
 */
#include "Runtime/Shaders/GraphicsCaps.h"

#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Utilities/Word.h"

#include <unistd.h>

GraphicsCaps& GetGraphicsCaps()
{
    // Lives until the process ends: back ends and late shutdown code read it.
    static GraphicsCaps caps;
    return caps;
}

bool IsInstancingSupported()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapInstancing) != 0;
}

void ReleaseCapsStrings(GraphicsCaps& caps)
{
    // Only the texts are reset; the numeric limits and format masks keep their values.
    for (core::string* text : {&caps.rendererString, &caps.vendorString, &caps.versionString, &caps.deviceVersionString, &caps.driverVersionString})
        *text = core::string();
}

core::string GetGPURequirementError(const GraphicsCaps& caps, int colorSpace)
{
    const char* device = caps.rendererString.c_str();
    // Checked before any version, so this message wins when both checks would fail. Renderer 4,
    // the null device, is exempt.
    if (!caps.hasLinearRendering && caps.rendererId != 4 && colorSpace == 1)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", device);
    const int major = caps.driverVersionMajor;
    const int minor = caps.driverVersionMinor;
    // Packs the version into one number for the comparisons below: 3.1 becomes 31, so a limit of
    // "<= 30" rejects 3.0 and accepts 3.1. This relies on minor versions below 10.
    const int version = major * 10 + minor;
    if (caps.rendererId == 8 || caps.rendererId == 11)
    {
        switch (caps.gles.featureLevel)
        {
        case 3:
        case 4:
            if (version <= 30)
                return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        case 1:
            if (version <= 19)
                return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        case 2:
            // 0 means that both version fields still hold 0, so the message leaves the number out.
            if (version == 0)
                return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", device);
            if (version <= 29)
                return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", device, major, minor);
            break;
        default:
            break;
        }
    }
    else if (caps.rendererId == 17 && version <= 31)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", device, major, minor);
    // Renderers other than 8, 11 and 17 reach this with only the linear rendering check applied.
    return core::string();
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, int usageBit, int mode) const
{
    // usageBit is a bit number, not a mask: 3 tests 0x8. It must lie in 0 to 31.
    const uint32_t bit = 1u << usageBit;
    if (formatUsage[ToInt(format)] & bit)
        return true;
    if (mode != 1)
        return false;
    GraphicsFormat current = format;
    // The walk stops at None, at a format that falls back to itself and on return to the start.
    // The step limit ends a chain that loops without passing the start again.
    for (int steps = 0; steps < kGraphicsFormatCount; ++steps)
    {
        const GraphicsFormat next = GetGraphicsFormatDesc(current).fallbackFormat;
        if (next == GraphicsFormat::None || next == format || next == current)
            return false;
        if (formatUsage[ToInt(next)] & bit)
            return true;
        current = next;
    }
    return false;
}

namespace
{
// Metal pixel-format slots 0..65 and the two formats each one serves (0: none).
const uint8_t kMetalFormatPairs[66][2] = {
    {83, 0}, {0, 54}, {0, 67}, {0, 7}, {3, 8}, {4, 88}, {87, 89}, {0, 69}, {0, 58}, {56, 21}, {0, 97}, {96, 99}, {98, 101}, {100, 66},
    {0, 59}, {57, 45}, {0, 46}, {0, 48}, {0, 49}, {0, 50}, {0, 52}, {0, 141}, {0, 73}, {0, 51}, {0, 106}, {0, 109}, {108, 102}, {0, 104},
    {0, 97}, {96, 101}, {100, 111}, {110, 115}, {114, 113}, {112, 117}, {116, 118}, {119, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 125}, {0, 126}, {0, 127}, {0, 128}, {0, 120}, {119, 122}, {121, 124}, {123, 130}, {129, 132}, {131, 134}, {133, 136}, {135, 138},
    {137, 140}, {139, 130}, {129, 132}, {131, 134}, {133, 136}, {135, 138}, {137, 140}, {139, 118}, {0, 124}, {0, 6}, {0, 5}, {0, 118}, {119, 124},
};
}

void GraphicsCaps::SetFormatCapsFromMetal(uint32_t baseBits, const uint8_t* metalFormatBytes, const uint8_t* renderTextureFormatBytes)
{
    for (uint32_t& word : formatUsage)
        word = baseBits | kDefaultFormatUsage;
    for (int i = 0; i < 66; ++i)
    {
        // A first format of 0 lands in the word of "None".
        formatUsage[kMetalFormatPairs[i][0]] |= metalFormatBytes[i];
        // A second format of 0 means the slot serves only one. Several slots can name the same
        // format, so their bytes accumulate by OR.
        if (kMetalFormatPairs[i][1] != 0)
            formatUsage[kMetalFormatPairs[i][1]] |= metalFormatBytes[i];
    }
    const uint32_t render = 1u << 3;
    for (int j = 0; j < ToInt(RenderTextureFormat::Count); ++j)
    {
        if (renderTextureFormatBytes[j] == 0)
            continue;
        const RenderTextureFormat rt = static_cast<RenderTextureFormat>(j);
        // Linear and sRGB formats both get the render bit here for every supported entry, whereas
        // InitFormatCaps grants sRGB to four entries only.
        formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(rt, false))] |= render;
        formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(rt, true))] |= render;
    }
}

void InitFormatCaps(GraphicsCaps& caps, uint32_t mask, const uint8_t* textureFormatBytes, const uint8_t* renderTextureFormatBytes)
{
    for (uint32_t& word : caps.formatUsage)
        word = mask | GraphicsCaps::kDefaultFormatUsage;
    for (int i = 0; i < 66; ++i)
    {
        if (textureFormatBytes[i] == 0)
            continue;
        const TextureFormat tf = static_cast<TextureFormat>(i);
        const GraphicsFormat linear = GetGraphicsFormatForTextureFormat(tf, false);
        const GraphicsFormat srgb = GetGraphicsFormatForTextureFormat(tf, true);
        // A format without a linear or sRGB counterpart is skipped for that half, which keeps the
        // word of None free of its bits.
        if (linear != GraphicsFormat::None)
            caps.formatUsage[ToInt(linear)] |= textureFormatBytes[i];
        if (srgb != GraphicsFormat::None)
            caps.formatUsage[ToInt(srgb)] |= textureFormatBytes[i];
    }
    for (int j = 0; j < ToInt(RenderTextureFormat::Count); ++j)
    {
        if (renderTextureFormatBytes[j] == 0)
            continue;
        const RenderTextureFormat rt = static_cast<RenderTextureFormat>(j);
        const GraphicsFormat linear = GetGraphicsFormatForRenderTextureFormat(rt, false);
        if (linear != GraphicsFormat::None)
            caps.formatUsage[ToInt(linear)] |= kFormatUsageRender;
        if (j == 0 || j == 20 || j == 26 || j == 27)
        {
            const GraphicsFormat srgb = GetGraphicsFormatForRenderTextureFormat(rt, true);
            if (srgb != GraphicsFormat::None)
                caps.formatUsage[ToInt(srgb)] |= kFormatUsageRender;
        }
    }
}

int GetPhysicalMemoryMB()
{
    static const int megabytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        // sysconf reports failure as -1, which ends up as 0, unknown. The product is taken in 64
        // bits so that it cannot overflow a 32-bit long; 262144 pages of 4096 bytes give 1024.
        return pages > 0 && pageSize > 0 ? (int)((int64_t)pages * pageSize / (1024 * 1024)) : 0;
    }();
    return megabytes;
}

void GraphicsCaps::UpdateDerivedCaps() { UpdateDerivedCaps(GetPhysicalMemoryMB()); }

void GraphicsCaps::UpdateDerivedCaps(int physicalMemoryMB)
{
    // 449 fails and 450 passes. Path 3 builds on the same prerequisites, so it is never on without
    // path 2.
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= 450;
    const bool prerequisites = hasDeferredPrerequisiteA && hasDeferredPrerequisiteB && enoughMemory;
    supportsRenderingPath2 = prerequisites;
    supportsRenderingPath3 = prerequisites && maxMRTs > 3 && (rendererId != 16 || metalSupportsDeferred);
}

bool IsGraphicsFormatSupported(GraphicsFormat format, int usage)
{
    // The range test also keeps the shift below within 32 bits.
    if (format == GraphicsFormat::None || usage < 0 || usage > 31)
        return false;
    const uint32_t w = GetGraphicsCaps().formatUsage[ToInt(format)];
    const uint32_t m = 1u << usage;
    // Bit 0 is required for usage 1 as well. The default word 0x112 lacks bits 0 and 3, so on its
    // own it satisfies none of the usages 0 to 12.
    const bool hasTexture = (w & 1u) != 0 && GetTextureFormatFromGraphicsFormat(format) != TextureFormat::None;
    const bool hasRender = (w & (1u << 3)) != 0 && GetRenderTextureFormat(format) != RenderTextureFormat::Count;
    if (usage > 12)
        return (w & m) != 0;
    // 0x1F98 has bits 3, 4 and 7 to 12 set, the usages that need a render-texture format. Usages
    // 2, 5 and 6 fall through to the plain bit test at the end.
    if ((0x1F98u >> usage) & 1u)
        return (w & m) != 0 && hasRender;
    if (usage <= 1)
        return (w & m) != 0 && hasTexture;
    return (w & m) != 0;
}

// The result has its own text, so it outlives a later ReleaseCapsStrings.
core::string GetGraphicsDeviceName() { return core::string(GetGraphicsCaps().rendererString.c_str()); }
core::string GetGraphicsDeviceVersion() { return core::string(GetGraphicsCaps().deviceVersionString.c_str()); }
