/*
 * Detects what the GL driver can do and records it in two structures, the back end's
 * GraphicsCapsGLES and the general GraphicsCaps. InitCapsGLES settles the feature level first,
 * then reads the driver strings, sets the GPU family flags, and derives features, limits and
 * per-format usage from level, extensions and family. The order matters, because extension tests
 * read the level and later steps read flags set earlier. Near the end it copies finished general
 * values into the back end's record. The helpers answer single questions from a level, an
 * extension list and the clamped switch, which shuts off extension routes while leaving core
 * features alone.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <cstring>

namespace
{
// A borrowed pointer: the record belongs to whoever passed it to SetGraphicsCapsGLES or
// InitCapsGLES and must outlive its use here. It is null until one of them has run.
GraphicsCapsGLES* s_GraphicsCapsGLES = nullptr;

}

GraphicsCapsGLES* GetGraphicsCapsGLES() { return s_GraphicsCapsGLES; }
void SetGraphicsCapsGLES(GraphicsCapsGLES* caps) { s_GraphicsCapsGLES = caps; }

// Returns the row of a level, or null outside the ES 2.0 to GL 4.5 range. The returned row is
// static, so callers may keep the pointer.
const GLLevelInfo* GetGLLevelInfo(int level)
{
    // Built once, on first use (a function-local static is initialised exactly once).
    static const GLLevelInfo* const s_Table = [] {
        // The level number is the index, so row 0 is an empty filler and new rows must follow the
        // order of the level enumeration. The last value is the starting set of shader capability
        // bits, which InitCapsGLES then adds to or clears from.
        static const GLLevelInfo rows[kGLLevelCount] = {
            {"", 0, 0, 0},
            {"OpenGL ES 2.0", 2, 0, 0xE3},
            {"OpenGL ES 3.0", 3, 0, 0xEEB},
            {"OpenGL ES 3.1", 3, 1, 0x10CEEB},
            {"OpenGL ES 3.1 AEP", 3, 1, 0x10CEEB},
            {"OpenGL 3.2", 3, 2, 0x1EFF},
            {"OpenGL 3.3", 3, 3, 0x1EFF},
            {"OpenGL 4.0", 4, 0, 0x1EFF},
            {"OpenGL 4.1", 4, 1, 0x133EFF},
            {"OpenGL 4.2", 4, 2, 0x133EFF},
            {"OpenGL 4.3", 4, 3, 0x13FEFF},
            {"OpenGL 4.4", 4, 4, 0x13FEFF},
            {"OpenGL 4.5", 4, 5, 0x13FEFF},
        };
        return rows;
    }();
    if (level < kGLLevelES2 || level > kGLLevelGL45)
        return nullptr;
    return &s_Table[level];
}

// Gives a static string, empty for an unknown level. These arrays have no filler row, hence level
// - 1, and both must list the levels in the same order as the level table.
const char* GetGLLevelDisplayName(int level, bool noExtensions)
{
    static const char* const kNames[] = {" <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
                                         " <OpenGL 3.2>", " <OpenGL 3.3>", " <OpenGL 4.0>", " <OpenGL 4.1>",
                                         " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>"};
    static const char* const kNoExt[] = {" <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>",
                                         " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>",
                                         " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>",
                                         " <OpenGL 4.0 (no extensions)>", " <OpenGL 4.1 (no extensions)>",
                                         " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>",
                                         " <OpenGL 4.4 (no extensions)>", " <OpenGL 4.5 (no extensions)>"};
    if (level < kGLLevelES2 || level > kGLLevelGL45)
        return "";
    return noExtensions ? kNoExt[level - 1] : kNames[level - 1];
}

void ParseGLVersionString(const std::string& version, int* esVersion, std::string* driverVersion, std::string* deviceVersion)
{
    // At most four parts split at spaces (empty ones skipped); the fourth keeps the rest.
    std::vector<std::string> parts;
    // Each round skips spaces from here and then moves to the end of the part it took, so runs of
    // spaces never produce empty parts.
    size_t at = 0;
    while (parts.size() < 4)
    {
        at = version.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        // When no further space exists, find returns npos, and the minimum turns that into the
        // string's length. The fourth part runs to the end, so a driver version containing spaces
        // stays whole.
        const size_t end = parts.size() == 3 ? version.size() : std::min(version.find(' ', at), version.size());
        parts.push_back(version.substr(at, end - at));
        at = end;
    }
    *esVersion = 0;
    *driverVersion = "n/a";
    if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        *esVersion = std::atoi(parts[2].c_str());
        // A string of three parts, such as "OpenGL ES 2.0", names no driver version and keeps
        // "n/a".
        if (parts.size() == 4)
            *driverVersion = parts[3];
    }
    *deviceVersion = !parts.empty() && parts[0] == "OpenGL" ? version : "OpenGL " + version;
}

// Fills the general fields that follow from others. It reads hasSRGB and shaderCaps from caps, so
// it has to run after InitCapsGLES has set them.
void FillSharedGraphicsCaps(const GraphicsCapsGLES& gles, int renderer, GraphicsCaps& caps)
{
    caps.rendererId = renderer;
    caps.gles.featureLevel = gles.level;
    caps.driverVersionMajor = gles.glMajorVersion;
    caps.driverVersionMinor = gles.glMinorVersion;
    // Linear rendering needs sRGB textures and framebuffers.
    caps.hasLinearRendering = caps.hasSRGB;
    // Taken from the capability bit rather than the level, so compute gained through extensions
    // below GL 4.3 counts too.
    caps.hasComputeShader = (caps.shaderCaps & kShaderCapCompute) != 0;
    // Indirect draws came with compute in OpenGL ES 3.1.
    caps.hasIndirectDraw = caps.hasComputeShader;
    // Textures and the screen both start at the bottom row: rendering into a texture needs no flip.
    caps.textureOriginMatchesScreen = true;
}

// True where invalidation is core, in ES 3.0 and up or GL 4.3 and up; otherwise one of two
// extensions must be present. The core test comes before the clamped test, so clamping blocks only
// the extension route.
bool HasInvalidateFramebuffer(GLInterfaceGLES& api, int level, bool clamped)
{
    if ((level >= kGLLevelGL43 && level <= kGLLevelGL45) || (level >= kGLLevelES3 && level <= kGLLevelES31AEP))
        return true;
    if (clamped)
        return false;
    return api.HasExtension("GL_ARB_invalidate_subdata") || api.HasExtension("GL_EXT_discard_framebuffer");
}

// No level here has this as a core feature, so a clamped device never reports it.
bool HasMultisampledRenderToTexture(GLInterfaceGLES& api, bool clamped)
{
    if (clamped)
        return false;
    return api.HasExtension("GL_EXT_multisampled_render_to_texture") || api.HasExtension("GL_IMG_multisampled_render_to_texture");
}

// The level is a parameter, apart from gles.level, so that InitCapsGLES can also ask the question
// for ES 2.0 alone. It reads esVersionFromString, so the version string must have been parsed
// first.
bool HasTextureStorage(GLInterfaceGLES& api, const GraphicsCapsGLES& gles, int level, bool clamped)
{
    if ((level >= kGLLevelGL42 && level <= kGLLevelGL45) || (level >= kGLLevelES3 && level <= kGLLevelES31AEP))
        return true;
    if (clamped)
        return false;
    if (api.HasExtension("GL_ARB_texture_storage"))
        return true;
    // At ES 2.0 the EXT extension alone is not enough: the driver must also offer the
    // maximum-level extension or name an ES version above 2 in its version string. An ES 2.0 level
    // on a driver reporting "OpenGL ES 3.0" therefore qualifies.
    if (api.HasExtension("GL_EXT_texture_storage"))
        return level != kGLLevelES2 || api.HasExtension("GL_APPLE_texture_max_level") || gles.esVersionFromString > 2;
    return false;
}

// Core from ES 3.0 on, desktop levels included. At ES 2.0 the NV route needs both extensions, one
// for several draw buffers and one for the attachments they write to. Clamping has no say here.
bool HasDrawBuffers(GLInterfaceGLES& api, int level)
{
    if (level >= kGLLevelES3 && level <= kGLLevelGL45)
        return true;
    if (level == kGLLevelES2)
        return api.HasExtension("WEBGL_draw_buffers") || (api.HasExtension("GL_NV_draw_buffers") && api.HasExtension("GL_NV_fbo_color_attachments"));
    return false;
}

// Reads the family flags, so it gives a meaningful answer only after ApplyGLESWorkarounds.
bool HasDisjointTimerQuery(GLInterfaceGLES& api, const GraphicsCapsGLES& gles, bool clamped)
{
    // These families report disjoint timer queries that give no usable figures.
    if (gles.isNvidia || gles.isTegra || gles.isAdreno || clamped)
        return false;
    return api.HasExtension("GL_EXT_disjoint_timer_query");
}

namespace
{
// GraphicsFormats whose descriptor carries the flag that adds usage bit 7 to renderable entries.
bool FormatAddsRenderBlendUsage(int format)
{
    return format == 4 || format == 8 || format == 48 || format == 52 || format == 57 || (format >= 66 && format <= 72);
}

// The smallest power of two not below the physical memory in MB, divided by 4.
float VideoMemoryFromPhysicalMemory()
{
    // sysconf returns -1 on failure, which gives 0 here. The product is formed in 64 bits because
    // long may have only 32. 6000 MB rounds up to 8192 and gives 2048, while exactly 4096 stays
    // 4096 and gives 1024.
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0.0f;
    const uint64_t mb = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1048576ull;
    uint64_t p = 1;
    while (p < mb)
        p <<= 1;
    return static_cast<float>(p) / 4.0f;
}

// Everything the per-format usage table reads, decided once.
struct FormatConditionsGLES
{
    // e3 means any level but ES 2.0, desktop included, while es and dt separate the two families.
    // hR1 and fR1 decide rendering for the half and full float formats whose sampling also needs
    // rg; hR4 and fR4 decide it for formats 48 and 52. fB adds blending to the full float ones.
    bool rg, e3, es, dt, compute, sRGB, rSnorm, norm16tex, norm16, half, flt, packed, halfLinear, floatLinear, hR1, hR4, fR1, fR4,
        fB, swz, bgra, r2101010, cbPacked, rgR, s3tc, s3tcSRGB, rgtc, bptc, pvrtc, pvrtcSRGB, astc, etc2, etc1, srgbR8, srgbRG8,
        depth24, packedDepthStencil, depthTexture, shadowSamplers;
};

// The usage word of a format (the table is indexed by the format's number).
uint32_t FormatUsage(const GraphicsCaps& caps, GraphicsFormat format)
{
    // Reads the finished table, so it is of use only after FillFormatUsage. The index is not
    // checked.
    return caps.formatUsage[ToInt(format)];
}

// Builds one usage word per format from the conditions. Format 5 on ES 2.0 without rg comes out as
// sample and linear; on desktop with rg and compute it also gets render, blend and load/store, and
// the closing step adds multisampling because render is set. The case labels are the numeric
// values of GraphicsFormat and must move with that enumeration.
void FillFormatUsage(const FormatConditionsGLES& c, uint32_t usage[kGraphicsFormatCount])
{
    const uint32_t S = kFormatUsageSample, F = kFormatUsageLinear, R = kFormatUsageRender, B = kFormatUsageBlend;
    const uint32_t W = kFormatUsageLoadStore;
    // Two grades of image load/store: Wa needs compute alone, Wd also needs a desktop level.
    // Formats marked Wd therefore never report load/store on ES.
    const uint32_t Wd = c.dt && c.compute ? W : 0, Wa = c.compute ? W : 0;
    auto when = [](bool condition, uint32_t bits) { return condition ? bits : 0u; };
    // Filtering half and full float textures is a capability of its own, so these formats take the
    // linear bit from hF or fF. Many other entries carry the linear bit even when the format
    // cannot be sampled, so a caller must test the sample bit and not rely on linear alone.
    const uint32_t hF = c.halfLinear ? F : 0, fF = c.floatLinear ? F : 0;
    for (int f = 0; f < kGraphicsFormatCount; ++f)
    {
        uint32_t u = 0;
        switch (f)
        {
            case 0: u = F; break;
            case 1: u = F | when(c.srgbR8, S); break;
            case 2: u = F | when(c.srgbRG8, S); break;
            case 3: case 4: u = c.sRGB ? (S | F | R | B) : F; break;
            case 5: u = F | when(c.es || c.rg, S) | when(c.rg, R | B) | Wd; break;
            case 6: u = (c.rg ? (S | F | R | B) : F) | Wd; break;
            case 7: u = S | F | R | B; break;
            case 8: u = S | F | R | B | Wa; break;
            case 9: case 10: u = F | when(c.e3, S) | when(c.rSnorm, R | B) | Wd; break;
            case 11: u = F | when(c.e3, S) | when(c.dt, R | B); break;
            case 12: u = F | when(c.e3, S) | when(c.rSnorm, R | B) | Wa; break;
            case 13: case 14: case 17: case 18: u = F | when(c.e3, S | R | B) | Wd; break;
            case 15: case 19: u = F | when(c.e3, S | R | B); break;
            case 16: case 20: u = F | when(c.e3, S | R | B) | Wa; break;
            case 21: case 22: case 24: u = F | when(c.norm16, S) | when(c.norm16tex, R | B) | Wd; break;
            case 23: case 27: u = F | when(c.norm16, S) | when(c.dt, R | B); break;
            case 25: case 26: case 28: u = F | when(c.norm16, S) | when(c.rSnorm, R | B) | Wd; break;
            case 29: case 30: case 33: case 34: u = F | when(c.e3, S | R | B) | Wd; break;
            case 31: case 35: u = F | when(c.e3, S | R | B); break;
            case 32: case 36: u = F | when(c.e3, S | R | B) | Wa; break;
            case 37: case 41: u = F | when(c.e3, S | R | B) | Wa; break;
            case 38: case 42: u = F | when(c.e3, S | R | B) | Wd; break;
            case 39: case 43: u = F | when(c.e3, S | R | B); break;
            case 40: case 44: u = F | when(c.e3, S | R | B) | Wa; break;
            case 45: case 46: u = hF | when(c.half && c.rg, S) | when(c.hR1, R | B) | Wd; break;
            case 47: u = hF | when(c.half, S) | when(c.dt, R | B); break;
            case 48: u = hF | when(c.half, S) | when(c.hR4, R | B) | Wa; break;
            case 49: u = fF | when(c.flt && c.rg, S) | when(c.fR1, R) | when(c.fR1 && c.fB, B) | Wa; break;
            case 50: u = fF | when(c.flt && c.rg, S) | when(c.fR1, R) | when(c.fR1 && c.fB, B) | Wd; break;
            case 51: u = fF | when(c.flt, S) | when(c.dt, R | B); break;
            case 52: u = fF | when(c.flt, S) | when(c.fR4, R) | when(c.fR4 && c.fB, B) | Wa; break;
            case 53: u = F | when(!c.e3, S); break;
            case 54: u = F | when(!c.e3 || (c.rg && c.swz), S); break;
            case 55: u = F | when(c.norm16 && c.swz, S); break;
            case 56: case 58: u = F | when(c.swz, S); break;
            case 57: case 59: u = F | when(c.bgra, S); break;
            case 60: case 61: case 62: case 63: case 64: case 65: u = F | when(c.e3, S); break;
            case 66: u = F | R | when(c.dt, S); break;
            case 67: u = F | R; break;
            case 68: u = F | R | when(c.dt, S); break;
            case 69: u = S | F | R; break;
            case 70: u = F | R | when(c.es, S); break;
            case 71: u = S | F | R; break;
            case 72: u = F | when(c.dt, S | R); break;
            case 73: u = F | when(c.packed, S) | when(c.cbPacked, R | B); break;
            case 74: u = F | when(c.packed, S) | when(c.rgR, R | B) | Wd; break;
            case 75: case 76: u = (c.r2101010 ? (S | F | R | B) : F) | Wd; break;
            case 77: u = F; break;
            case 78: case 79: u = F | when(c.e3, S); break;
            // In 90 to 94 the linear bit is given only on desktop levels, unlike the colour
            // formats above.
            case 90: u = S | R | B | when(c.dt, F); break;
            case 91: u = when(c.dt, F) | when(c.depth24, S | R | B); break;
            case 92: u = R | when(c.dt, F) | when(c.packedDepthStencil, S | B); break;
            case 93: case 94: u = when(c.e3, S | R | B) | when(c.dt, F); break;
            case 95: u = F | when(c.e3, S | R | B); break;
            case 96: case 98: case 100: u = F | when(c.s3tcSRGB, S); break;
            case 97: case 99: case 101: u = F | when(c.s3tc, S); break;
            case 102: case 103: case 104: case 105: u = F | when(c.rgtc, S); break;
            case 106: case 107: case 108: case 109: u = F | when(c.bptc, S); break;
            case 110: case 112: case 114: case 116: u = F | when(c.pvrtcSRGB, S); break;
            case 111: case 113: case 115: case 117: u = F | when(c.pvrtc, S); break;
            case 118: u = F | when(c.etc1, S); break;
            case 142: case 143: u = F | R | B; break;
            case 144: u = F | when(c.depthTexture, R); break;
            case 145: u = F | when(c.shadowSamplers, R); break;
            default:
                // Two compressed blocks are given as ranges, 119 to 128 for ETC2 and 129 to 140
                // for ASTC. What remains gets the linear bit only, so it can be neither sampled
                // nor rendered to.
                if (f >= 119 && f <= 128)
                    u = F | when(c.etc2, S);
                else if (f >= 129 && f <= 140)
                    u = F | when(c.astc, S);
                else
                    u = F; // 80-89, 141 "YUV", 146 "Video"
                break;
        }
        // Renderable formats can also be multisampled, and some render and blend in one step.
        if (u & R)
            u |= kFormatUsageMSAA | when(FormatAddsRenderBlendUsage(f), kFormatUsageRenderAndBlend);
        // Assigned, not merged, so a second detection on the same record leaves nothing behind
        // from the first.
        usage[f] = u;
    }
}
}

// Runs the whole detection with a current GL context. On entry level holds the wanted feature
// level, on return the one actually used, which is never above the wanted one once that is brought
// into range. The numbered steps depend on one another, so a step may move only if all it reads is
// still set before it.
void InitCapsGLES(GLInterfaceGLES& api, GraphicsCapsGLES& gles, int* level, GraphicsCaps& caps)
{
    // 1. Level. The API layer reads flags through the published section from now on.
    SetGraphicsCapsGLES(&gles);
    // Out-of-range requests are pulled to the nearest end: 0 becomes ES 2.0 and anything above GL
    // 4.5 becomes GL 4.5.
    const int requested = *level < kGLLevelES2 ? kGLLevelES2 : (*level > kGLLevelGL45 ? kGLLevelGL45 : *level);
    int L = kGLLevelES2;
    // ES 2.0 has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so the version is filled in by
    // hand instead of asked for.
    if (requested == kGLLevelES2)
    {
        gles.glMajorVersion = 2;
        gles.glMinorVersion = 0;
    }
    else
    {
        gles.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
        gles.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
        const int major = gles.glMajorVersion, minor = gles.glMinorVersion;
        // The level the context can carry. For an ES request, 2.x and 3.0 set a limit, and any
        // other version yields GL 4.5, which works as no limit. On desktop, 4.x maps to GL 4.0
        // plus the minor number, and 3.x to GL 3.2 or 3.3.
        int derived;
        if (IsGLESLevel(requested))
            derived = major == 2 ? kGLLevelES2 : (major == 3 && minor == 0 ? kGLLevelES3 : kGLLevelGL45);
        else
            derived = major == 4 ? kGLLevelGL40 + minor : (major == 3 ? (minor < 3 ? kGLLevelGL32 : kGLLevelGL33) : kGLLevelGL45);
        // The lower of wish and ability wins. ES 3.1 AEP asked on a 3.0 context gives ES 3.0, and
        // on a 3.2 context stays as asked; GL 4.5 asked on a 4.1 context gives GL 4.1. A 4.6
        // context computes a value past the last level, which the minimum brings back to the
        // request.
        L = std::min(requested, std::max(derived, static_cast<int>(kGLLevelES2)));
    }
    *level = L;
    // Stored before the first extension test, because that test depends on it.
    gles.level = L;
    // The extension test of the API layer reads the level (one string at level 1, the indexed list above).
    const bool es = IsGLESLevel(L), dt = IsDesktopGLLevel(L), e3 = L != kGLLevelES2;
    // Covers ES 3.0, 3.1 and 3.1 AEP, and relies on those levels being adjacent in the
    // enumeration.
    const bool es3to4 = L >= kGLLevelES3 && L <= kGLLevelES31AEP;
    // L lies within the table's range by now, so the row pointer is never null. These bits are
    // only a start: later steps set or clear compute, render targets, instancing and others from
    // what the driver reports.
    caps.shaderCaps = GetGLLevelInfo(L)->shaderCaps;
    auto ext = [&api](const char* name) { return api.HasExtension(name); };

    // 2. Strings.
    gles.vendorString = api.GetDriverString(0);
    gles.rendererString = api.GetDriverString(1);
    gles.versionString = api.GetDriverString(2);
    gles.forceClamped = CommandLineHasArgument("force-clamped");
    // A condition of the form "core level, or unclamped and extension" keeps its core half when
    // clamped. Tests that call ext without unclamped still honour the extension on a clamped run.
    const bool clamped = gles.forceClamped, unclamped = !clamped;
    // Must precede the texture storage test in step 7, which reads the parsed ES version.
    ParseGLVersionString(gles.versionString, &gles.esVersionFromString, &gles.driverVersionString, &gles.deviceVersionString);
    caps.rendererString = core::string(gles.rendererString.c_str());
    caps.vendorString = core::string(gles.vendorString.c_str());
    caps.versionString = core::string(gles.versionString.c_str());
    caps.deviceVersionString = core::string(gles.deviceVersionString.c_str());
    caps.driverVersionString = core::string(gles.driverVersionString.c_str());
    caps.vendorID = 0;
    caps.rendererID = 0;

    // 3. GPU family (with the vendor table's workarounds; see ApplyGLESWorkarounds, which also
    // reads whether vertex stages can sample).
    gles.maxVertexTextureUnits = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    // From here on the family flags are valid. Steps below use them to withhold or alter features,
    // so none of those may move above this call.
    ApplyGLESWorkarounds(gles);

    // 4.
    gles.hasRenderToMipmap = e3 || ext("GL_OES_fbo_render_mipmap");
    caps.videoMemoryMB = VideoMemoryFromPhysicalMemory();
    caps.hasRenderTargetStencil = true;
    caps.minimumBlendMode = 1;
    // Stereo is a desktop query; dt is tested first so that an ES driver is never asked for an
    // enumerant it does not know.
    caps.hasStereoBuffer = dt && api.GetInteger(0x0C33 /* GL_STEREO */) == 1;
    gles.hasDebugLabel = ext("GL_EXT_debug_label");
    gles.hasDepthNonlinear = unclamped && ext("GL_NV_depth_nonlinear");
    gles.hasCoverageSample = unclamped && ext("GL_NV_coverage_sample");

    // 5. Compute.
    const bool compute = (L >= kGLLevelGL43 && L <= kGLLevelGL45) || L == kGLLevelES31 || L == kGLLevelES31AEP ||
                         (unclamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                          ext("GL_ARB_shader_storage_buffer_object"));
    // The detected result overrides the level row in both directions, so extensions can add
    // compute and its absence removes it.
    caps.shaderCaps = compute ? caps.shaderCaps | kShaderCapCompute : caps.shaderCaps & ~kShaderCapCompute;
    caps.maxRandomWriteTargets = 0;
    // Without compute these limits stay 0, and the queries, unknown to such contexts, are not
    // made.
    gles.maxShaderStorageBufferBindings = gles.maxAtomicCounterBufferBindings = 0;
    if (compute)
    {
        // Driver limits are cut to the back end's own constants, so code that loops up to these
        // counts stays within them.
        gles.maxShaderStorageBufferBindings = std::min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), static_cast<int>(kGLMaxSSBOBindings));
        gles.maxAtomicCounterBufferBindings = std::min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), static_cast<int>(kGLMaxAtomicBindings));
        // Random write targets can be images or storage buffers, so the smaller limit counts: 8
        // image units with 4 storage bindings give 4 targets. The capability bit then follows the
        // count.
        caps.maxRandomWriteTargets = std::min(api.GetInteger(GL_MAX_IMAGE_UNITS), gles.maxShaderStorageBufferBindings);
        if (caps.maxRandomWriteTargets >= 1)
            caps.shaderCaps |= kShaderCapRandomWrite;
        else
            caps.shaderCaps &= ~kShaderCapRandomWrite;
    }
    gles.hasDrawIndirect = (L >= kGLLevelGL40) || L == kGLLevelES31 || L == kGLLevelES31AEP || (unclamped && ext("GL_ARB_draw_indirect"));
    gles.hasDrawElementsBaseVertex = dt || (unclamped && (ext("GL_EXT_draw_elements_base_vertex") || ext("GL_OES_draw_elements_base_vertex") ||
                                                          ext("GL_ARB_draw_elements_base_vertex")));

    // 6. Log and multisampling.
    PrintfConsole("Renderer: %s\n", gles.rendererString.c_str());
    PrintfConsole("Vendor:   %s\n", gles.vendorString.c_str());
    PrintfConsole("Version:  %s\n", gles.versionString.c_str());
    PrintfConsole("GLES:     %d\n", gles.esVersionFromString);
    const std::string extensions = api.GetExtensionString();
    // A string that is empty or only spaces is logged as a failure. This affects the log only, and
    // detection goes on.
    if (extensions.find_first_not_of(' ') == std::string::npos)
        PrintfConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintLongTextLines(extensions.c_str(), 1023);
    gles.hasCopyBuffer = dt || es3to4 || (unclamped && ext("GL_ARB_copy_buffer"));
    gles.bufferUpdateTarget = gles.hasCopyBuffer ? 2 : 1;
    caps.hasMultisampleAutoResolve = HasMultisampledRenderToTexture(api, clamped);
    // Above ES 2.0 multisampling is core. At ES 2.0 one of three routes must exist, and the NV
    // route needs its blit extension as well, because without it the samples could not be
    // resolved.
    if (e3)
        caps.hasMultisample = true;
    else
        caps.hasMultisample = caps.hasMultisampleAutoResolve ||
                              (unclamped && (ext("GL_ARB_framebuffer_object") || ext("GL_APPLE_framebuffer_multisample"))) ||
                              (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"));
    gles.maxSamples = 1;
    if (caps.hasMultisample || caps.hasMultisampleAutoResolve)
    {
        // The IMG extension defines its own enumerant for the sample limit, so the query depends
        // on which extension is present.
        gles.maxSamples = api.GetInteger(ext("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A driver that claims multisampling but reports no samples loses both flags, and the
        // count returns to 1, the value for no multisampling.
        if (gles.maxSamples <= 0)
        {
            caps.hasMultisample = caps.hasMultisampleAutoResolve = false;
            gles.maxSamples = 1;
        }
    }

    // 7. Textures.
    gles.hasTextureSRGBDecode = unclamped && ext("GL_EXT_texture_sRGB_decode");
    // At ES 2.0 both extensions are required, one for plain and one for PVRTC textures. This is
    // stricter than c.sRGB in step 12, which asks for the first alone and governs formats 3 and 4.
    caps.hasSRGB = e3 || (ext("GL_EXT_sRGB") && ext("GL_EXT_pvrtc_sRGB"));
    gles.hasTextureView = (L >= kGLLevelGL43 && L <= kGLLevelGL45) ||
                          (unclamped && (ext("GL_ARB_texture_view") || ext("GL_OES_texture_view") || ext("GL_EXT_texture_view")));
    caps.hasLodBias = dt;
    caps.hasMipMaxLevel = e3 || (unclamped && ext("GL_APPLE_texture_max_level"));
    gles.hasTextureBaseLevel = e3;
    // The branches are tried in order, so the ES 2.0 extension is not consulted on a clamped run
    // or on VideoCore. Step 8 copies the result for render textures.
    if (e3)
        caps.npotSupport = 2;
    else if (clamped || gles.isVideoCore)
        caps.npotSupport = 1;
    else
        caps.npotSupport = ext("GL_OES_texture_npot") ? 2 : 1;
    caps.hasMirrorOnce = L >= kGLLevelGL44 ||
                         (unclamped && (ext("GL_EXT_texture_mirror_clamp_to_edge") || ext("GL_ARB_texture_mirror_clamp_to_edge") ||
                                        ext("GL_EXT_texture_mirror_clamp") || ext("GL_ATI_texture_mirror_once")));
    gles.hasTextureStorage = HasTextureStorage(api, gles, L, clamped);
    caps.hasSparseTextures = unclamped && (ext("GL_ARB_sparse_texture") || ext("GL_EXT_sparse_texture")) ? 1 : 0;
    gles.hasTextureBuffer = (L >= kGLLevelGL43 && L <= kGLLevelGL45) ||
                            (unclamped && (L == kGLLevelES31 || L == kGLLevelES31AEP) && ext("GL_EXT_texture_buffer"));
    // Marks texture storage that an ES 2.0 level has through extensions, as opposed to core
    // storage on higher levels.
    gles.hasTextureStorageES2 = L == kGLLevelES2 && HasTextureStorage(api, gles, kGLLevelES2, clamped);
    // The loop below may withdraw this flag again. Both must come before step 12, where the
    // swizzle decides several format entries.
    gles.hasTextureSwizzle = (L >= kGLLevelGL33) || es3to4 || (unclamped && (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle")));
    // These Radeon generations report swizzles they do not perform.
    for (const char* radeon : {"Radeon HD 2", "Radeon HD 3", "Radeon HD 4"})
        if (gles.rendererString.find(radeon) != std::string::npos)
            gles.hasTextureSwizzle = false;
    gles.hasTextureRG = unclamped && (e3 || ext("GL_EXT_texture_rg"));
    caps.has3DTexture = e3 || ext("GL_OES_texture_3D");
    if (e3 && !gles.isVivante)
        caps.shaderCaps |= kShaderCapTextureArrays;
    // On desktop levels below GL 4.0 an extension can supply cube arrays. ES levels do not get the
    // bit here.
    if (L >= kGLLevelGL40 || (unclamped && (L == kGLLevelGL32 || L == kGLLevelGL33) &&
                              (ext("GL_ARB_texture_cube_map_array") || ext("GL_OES_texture_cube_map_array") ||
                               ext("GL_EXT_texture_cube_map_array"))))
        caps.shaderCaps |= kShaderCapCubeArrays;
    gles.hasDirectStateAccess = L == kGLLevelGL45 || (unclamped && (ext("GL_EXT_direct_state_access") || ext("GL_ARB_direct_state_access")));
    caps.copyTextureSupport = (L >= kGLLevelGL43 && L <= kGLLevelGL45) || L == kGLLevelES31AEP ||
                                      (unclamped && (ext("GL_ARB_copy_image") || ext("GL_OES_copy_image") || ext("GL_EXT_copy_image")))
                                  ? 0x1F
                                  : 0;
    gles.isDesktopContext = dt || CommandLineHasArgument("force-desktop-glcontext");
    gles.hasSamplerObjects = L >= kGLLevelGL33 || es3to4 || (unclamped && ext("GL_ARB_sampler_objects"));
    gles.hasInternalFormatQuery2 = (L >= kGLLevelGL43 && L <= kGLLevelGL45) || (unclamped && ext("GL_ARB_internalformat_query2"));
    caps.maxTextureUnits = std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), static_cast<int>(kGLMaxTextureUnits));
    // Based on the unit count read before step 3, so the family workarounds and this flag rest on
    // the same number.
    gles.hasVertexTextures = gles.maxVertexTextureUnits > 0 ? 1 : 0;
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The layer limit is asked for only when the array bit is set, so the bit must be final first.
    // Without arrays the answer is 1, a single slice.
    caps.maxTextureArraySlices = (caps.shaderCaps & kShaderCapTextureArrays) ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.maxAnisotropy = 1.0f;
    // The anisotropy enumerant comes with the extension, so it is queried only when that is
    // present. Otherwise the maximum stays 1.0, which the next test reads as no anisotropic
    // filtering.
    if (unclamped && (ext("GL_EXT_texture_filter_anisotropic") || ext("WEBKIT_EXT_texture_filter_anisotropic")))
    {
        GLfloat a = 1.0f;
        api.gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        caps.maxAnisotropy = a;
    }
    caps.hasAnisoFilter = caps.maxAnisotropy > 1.0f;
    // Singles out Adreno at ES 2.0 without cube depth textures; the packed depth texture flag a
    // few lines on is denied to it.
    gles.disableStencilAdrenoES2 = L == kGLLevelES2 && gles.isAdreno && !ext("GL_OES_depth_texture_cube_map");
    caps.hasDepthTexture = e3 || ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") || ext("WEBGL_depth_texture") ||
                           ext("GL_WEBGL_depth_texture") || ext("GL_ARB_depth_texture");
    gles.hasPackedDepthStencil = e3 || ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil");
    caps.hasPackedDepthTexture = caps.hasDepthTexture && gles.hasPackedDepthStencil && !gles.disableStencilAdrenoES2;

    // 8. Framebuffers.
    gles.hasInvalidateFramebuffer = HasInvalidateFramebuffer(api, L, clamped);
    gles.hasBlitFramebuffer = dt || es3to4 ||
                              (unclamped && ((ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer")) || ext("GL_ARB_framebuffer_blit")));
    gles.hasMultisampleResolve = gles.hasBlitFramebuffer || ext("GL_APPLE_framebuffer_multisample");
    gles.hasBlitScaled = unclamped && ext("GL_EXT_framebuffer_multisample_blit_scaled");
    // Desktop GL without ES2 compatibility treats a framebuffer as incomplete when its draw buffer
    // names a missing colour attachment, so depth-only targets need the draw buffer set to none.
    // Two families get this even with the extension present.
    gles.depthOnlyDrawBufferNone = dt && (!ext("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    gles.hasDrawBuffers = HasDrawBuffers(api, L);
    gles.hasDepth24 = e3 || ext("GL_OES_depth24");
    caps.maxMRTs = 1;
    if (gles.hasDrawBuffers)
    {
        const int attachments = api.GetInteger(GL_MAX_COLOR_ATTACHMENTS);
        // Kept between 1 and 8: a report of 0 gives 1, and 16 gives 8. A count of 4 then sets only
        // the first of the two target bits, while 8 sets both.
        caps.maxMRTs = attachments < 1 ? 1 : std::min(attachments, 8);
    }
    // The render-target bits follow the count (the level's row may carry them already).
    caps.shaderCaps &= ~(kShaderCapMRT4 | kShaderCapMRT8);
    if (caps.maxMRTs >= 4)
        caps.shaderCaps |= kShaderCapMRT4;
    if (caps.maxMRTs >= 8)
        caps.shaderCaps |= kShaderCapMRT8;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // Only Vivante with resolve support uses the separate draw target; other devices bind the
    // combined one.
    gles.drawFramebufferTarget = gles.hasMultisampleResolve && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasES2Compatibility = L >= kGLLevelGL41 || es || (unclamped && ext("GL_ARB_ES2_compatibility"));
    caps.maxRenderbufferSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    caps.hasNativeShadowCompare = ext("GL_EXT_shadow_samplers");
    caps.hasNativeShadowCompareCopy = caps.hasNativeShadowCompare;
    caps.hasShadowSamplers = ext("GL_EXT_shadow_samplers");

    // 9. Buffers and shaders.
    const bool halfVertices = dt || es3to4 || (unclamped && ext("GL_OES_vertex_half_float"));
    // One entry per vertex format. Only the second depends on the device: it is 0 where half float
    // vertices are not supported.
    const int vertexFormats[kVertexFormatCount] = {15, halfVertices ? 10 : 0, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(vertexFormats, vertexFormats + kVertexFormatCount, caps.vertexFormatComponents);
    caps.has32BitIndexBuffer = dt || es3to4 || (unclamped && ext("GL_OES_element_index_uint"));
    gles.hasMapBuffer = dt || (unclamped && (ext("GL_OES_mapbuffer") || ext("GL_ARB_vertex_buffer_object")));
    gles.hasMapBufferRange = dt || es3to4 || (unclamped && (ext("GL_EXT_map_buffer_range") || ext("GL_ARB_map_buffer_range")));
    gles.hasVertexArrayObject = L >= kGLLevelES31;
    caps.isNewerDeviceGeneration = 0; // no platform device generation code on this platform
    gles.hasES3Compatibility = dt && ext("GL_ARB_ES3_compatibility");
    gles.hasES31Compatibility = dt && ext("GL_ARB_ES3_1_compatibility");
    // ES2 compatibility by level or extension, withheld from Intel on desktop; ES levels have it
    // by nature.
    gles.es2CompatNotIntel = es || ((L >= kGLLevelGL41 || (unclamped && ext("GL_ARB_ES2_compatibility"))) && !gles.isIntel);
    if (L == kGLLevelES2)
    {
        // GL reports zero range and zero precision for a format the stage lacks, so any nonzero
        // value means highp works in fragments. Starting from zeros makes a missing entry point
        // read as no highp.
        GLint range[2] = {0, 0}, precision = 0;
        if (api.gl.glGetShaderPrecisionFormat != nullptr)
            api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
        gles.hasShaderTextureLod = ext("GL_EXT_shader_texture_lod");
    }
    else
    {
        gles.hasHighpFragment = true;
        gles.hasShaderTextureLod = true;
    }
    caps.hasViewportLayer = ext("GL_NV_viewport_array2") || ext("GL_AMD_vertex_shader_layer") || ext("GL_ARB_shader_viewport_layer_array");
    gles.hasMultiview = unclamped && es3to4 && ext("GL_OVR_multiview");
    if (unclamped && es3to4)
        caps.hasMultiviewMultisample = ext("GL_OVR_multiview_multisampled_render_to_texture");
    if (L >= kGLLevelES31AEP || caps.hasMultiviewMultisample)
        caps.hasMultisampleArrays = true;
    gles.hasTextureMaxLevel = e3 || (unclamped && ext("GL_APPLE_texture_max_level"));
    // disableUniformBuffers is a switch that wins over level and extension. Instancing and the
    // block size below follow from this flag, as does the uniform block method of GPU skinning.
    gles.hasUniformBuffers = !gles.disableUniformBuffers && (dt || es3to4 || (unclamped && ext("GL_ARB_uniform_buffer_object")));
    gles.maxUniformBlockSize = gles.maxUniformBufferBindings = 0;
    if (gles.hasUniformBuffers)
    {
        // Queried only with uniform buffers present; otherwise both limits stay 0, and so does the
        // general constant buffer size.
        gles.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), static_cast<int>(kGLMaxUniformBindings));
    }
    caps.maxConstantBufferSize = gles.maxUniformBlockSize;
    // On the extension pack level the extension counts even when clamped, because the pack makes
    // it part of that level. Tessellation below follows the same pattern, with GL 4.0 as its core
    // level.
    if (dt || ((L == kGLLevelES31AEP || unclamped) &&
               (ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader"))))
        caps.shaderCaps |= kShaderCapGeometry;
    if (L >= kGLLevelGL40 || ((L == kGLLevelES31AEP || unclamped) &&
                              (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") || ext("GL_EXT_tessellation_shader"))))
        caps.shaderCaps |= kShaderCapTessellation;
    const bool instancedDraws = dt || es3to4 ||
                                (unclamped && (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") || ext("GL_ARB_draw_instanced") ||
                                               ext("ANGLE_instanced_arrays")));
    // Instancing needs both halves: per-instance data sits in uniform buffers, and the draw call
    // must accept an instance count. The bit is cleared if either is missing, whatever the level
    // row said.
    if (gles.hasUniformBuffers && instancedDraws)
        caps.shaderCaps |= kShaderCapInstancing;
    else
        caps.shaderCaps &= ~kShaderCapInstancing;
    // None at ES 2.0, exactly 1 below GL 4.0, and the driver's limit, cut to the back end's
    // constant, from GL 4.0 on.
    gles.maxTransformFeedbackBuffers = L == kGLLevelES2 ? 0 : (L >= kGLLevelGL40 ? std::min(api.GetInteger(0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */), static_cast<int>(kGLMaxTFBindings)) : 1);
    gles.minDataBufferSize = 64;
    // ES 2.0 reports this limit in four-component vectors and the other levels in components.
    // Multiplying by 4 gives one unit: 128 vectors become 512. GPU skinning divides by 4 again to
    // size its uniform array.
    gles.maxVertexUniformComponents = L == kGLLevelES2 ? 4 * api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.maxVertexAttribs = std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), static_cast<int>(kGLMaxVertexAttribs));

    // 10. Blending and the rest.
    caps.hasIndependentBlend = L >= kGLLevelGL40 || (dt && ext("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = e3 || ext("GL_EXT_blend_minmax");
    caps.hasAdvancedBlend = (L == kGLLevelES31AEP || unclamped) && (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced"));
    caps.hasAdvancedBlendCoherent = unclamped && (ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent"));
    gles.hasPolygonMode = dt;
    // The helper receives false for clamped because unclamped has already been tested in the same
    // expression.
    caps.hasTimerQuery = L >= kGLLevelGL33 ||
                         (unclamped && (ext("GL_ARB_timer_query") || ext("GL_NV_timer_query") || HasDisjointTimerQuery(api, gles, false)));
    gles.hasDisjointTimerQuery = HasDisjointTimerQuery(api, gles, clamped);
    gles.hasClipCullDistance = dt || (unclamped && ext("GL_EXT_clip_cull_distance"));
    // The ES drivers name the extension GL_EXT_depth_clamp.
    gles.hasDepthClamp = dt || (unclamped && (ext("GL_ARB_depth_clamp") || ext("GL_EXT_depth_clamp")));
    gles.hasFenceSync = e3;
    gles.needsProgramPointSize = dt;
    gles.isES31OrDesktop = L >= kGLLevelES31;
    caps.isES31OrDesktopGeneral = L >= kGLLevelES31;
    if (L >= kGLLevelES31)
        caps.shaderCaps |= kShaderCapES31;
    gles.hasTextureStorageMultisample = L == kGLLevelES31 || L == kGLLevelES31AEP || (L >= kGLLevelGL43 && L <= kGLLevelGL45);
    gles.isESLevel = es;
    gles.vivanteWorkaround = gles.isVivante;
    gles.bindBuffersToOwnTarget = gles.isMali;

    // 11. Program types, in the device's preference order.
    gles.programTypeCount = 0;
    // Appends in the order called. GL 4.3 ends with 6, 7, 8, GL 4.1 with 6, 7, and ES 3.1 AEP with
    // 4, 3, 2. The count is reset just above, so running detection again rebuilds the list instead
    // of growing it.
    auto addProgramType = [&gles](int type) { gles.programTypes[gles.programTypeCount++] = type; };
    if (dt)
    {
        addProgramType(6);
        if (L >= kGLLevelGL41)
            addProgramType(7);
        if (L >= kGLLevelGL43)
            addProgramType(8);
    }
    else if (L == kGLLevelES2)
        addProgramType(5);
    else
    {
        addProgramType(4);
        if (L >= kGLLevelES31)
            addProgramType(3);
        if (L == kGLLevelES31AEP)
            addProgramType(2);
    }

    // 12. Formats and defaults.
    FormatConditionsGLES c = {};
    // c starts zeroed, so a condition that no branch below assigns stays false.
    c.rg = gles.hasTextureRG;
    c.e3 = e3;
    c.es = es;
    c.dt = dt;
    c.compute = (caps.shaderCaps & kShaderCapCompute) != 0;
    c.sRGB = e3 || ext("GL_EXT_sRGB");
    c.rSnorm = dt || ext("GL_EXT_render_snorm");
    c.norm16tex = dt || ext("GL_EXT_texture_norm16");
    c.norm16 = dt || (es3to4 && ext("GL_EXT_texture_norm16"));
    // The same pattern serves flt and packed: clamped runs accept only the core route, others also
    // the ES 2.0 extensions.
    c.half = unclamped ? (L != kGLLevelES2 || ext("GL_OES_texture_half_float")) : e3;
    c.flt = unclamped ? (L != kGLLevelES2 || ext("GL_OES_texture_float")) : e3;
    c.packed = unclamped ? (L != kGLLevelES2 || ext("GL_APPLE_texture_packed_float") || ext("GL_NV_packed_float")) : e3;
    c.halfLinear = !(L == kGLLevelES2 && !ext("GL_OES_texture_half_float_linear"));
    c.floatLinear = dt || (es && ext("GL_OES_texture_float_linear"));
    const bool colorBufferFloat = ext("GL_EXT_color_buffer_float"), colorBufferHalf = ext("GL_EXT_color_buffer_half_float");
    // The first matching branch decides. With the float colour buffer extension the answer is yes
    // except on Adreno renderers whose name contains "Adreno (TM) 3", such as a 330. With only the
    // half float extension, ES 2.0 must also have rg and half float textures. If nothing matches,
    // the value stays false.
    if (dt)
        c.hR1 = true;
    else if (clamped)
        c.hR1 = false;
    else if (colorBufferFloat)
        c.hR1 = !(gles.isAdreno && gles.rendererString.find("Adreno (TM) 3") != std::string::npos);
    else if (colorBufferHalf)
        c.hR1 = es3to4 || (L == kGLLevelES2 && ext("GL_EXT_texture_rg") && ext("GL_OES_texture_half_float"));
    c.hR4 = dt || (unclamped && (colorBufferFloat || colorBufferHalf));
    c.fR1 = dt || (unclamped && colorBufferFloat);
    c.fR4 = dt || (unclamped && (ext("WEBGL_color_buffer_float") || colorBufferFloat));
    c.fB = dt || ext("GL_EXT_float_blend");
    c.swz = gles.hasTextureSwizzle;
    // Swizzling counts as BGRA support because the channels can be reordered when sampling.
    c.bgra = dt || c.swz || ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") ||
             ext("GL_IMG_texture_format_BGRA8888");
    c.r2101010 = e3 || ext("GL_EXT_texture_type_2_10_10_10_REV");
    c.cbPacked = unclamped && (es3to4 || ext("GL_APPLE_texture_packed_float")) && ext("GL_APPLE_color_buffer_packed_float");
    // Settles rendering to format 74. It is given on desktop and the extension pack level, refused
    // when clamped, and otherwise depends on extensions that differ between ES 3.x and ES 2.0.
    if (dt || L == kGLLevelES31AEP)
        c.rgR = true;
    else if (clamped)
        c.rgR = false;
    else if (L == kGLLevelES3 || L == kGLLevelES31)
        c.rgR = colorBufferFloat || ext("GL_APPLE_color_buffer_packed_float");
    else
        c.rgR = (ext("GL_APPLE_texture_packed_float") && ext("GL_APPLE_color_buffer_packed_float")) || ext("GL_NV_packed_float");
    c.s3tc = dt || (unclamped && (ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                                  ext("WEBKIT_WEBGL_compressed_texture_s3tc")));
    c.s3tcSRGB = dt || (unclamped && (ext("GL_EXT_sRGB") || ext("GL_NV_sRGB_formats") || gles.isIntel || ext("WEBGL_compressed_texture_s3tc_srgb")));
    c.rgtc = dt || (unclamped && (ext("GL_ARB_texture_compression_rgtc") || ext("GL_EXT_texture_compression_rgtc")));
    c.bptc = L >= kGLLevelGL42 || (unclamped && ext("GL_ARB_texture_compression_bptc"));
    c.pvrtc = unclamped && (ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    c.pvrtcSRGB = unclamped && ext("GL_EXT_pvrtc_sRGB");
    c.astc = (unclamped || L == kGLLevelES31AEP) && (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    c.etc2 = !gles.isAMD && (es3to4 || (L >= kGLLevelGL43 && L <= kGLLevelGL45) ||
                             (unclamped && (ext("GL_ARB_ES3_compatibility") || ext("WEBGL_compressed_texture_es3"))));
    // ETC2 decoders also read ETC1 data, so ETC2 support implies ETC1. The order of these two
    // lines therefore matters.
    c.etc1 = c.etc2 || (unclamped && (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1")));
    c.srgbR8 = ext("GL_EXT_texture_sRGB_R8");
    c.srgbRG8 = ext("GL_EXT_texture_sRGB_RG8");
    c.depth24 = gles.hasDepth24;
    c.packedDepthStencil = gles.hasPackedDepthStencil;
    c.depthTexture = caps.hasDepthTexture;
    c.shadowSamplers = caps.hasShadowSamplers;
    // The conditions must be complete by now; the default formats and the back end's format flags
    // below are read out of the resulting table.
    FillFormatUsage(c, caps.formatUsage);
    // Of the two candidates, 4 is renderable only where sRGB is available, while 8 is renderable
    // on every level.
    const int colorFormat = GetActiveColorSpace() == 1 ? 4 : 8;
    caps.defaultColorFormat = colorFormat;
    caps.defaultBackbufferFormat = 8;
    if (es)
    {
        // An ES back buffer with 5, 6 and 5 bits replaces both defaults with format 71, so that
        // textures meant to match the screen use its layout.
        const GLFramebufferBits bits = api.GetFramebufferBits();
        if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
            caps.defaultColorFormat = caps.defaultBackbufferFormat = 71;
    }
    // Without renderable half floats, HDR falls back to the ordinary colour format, which the
    // lines above must already have settled.
    caps.defaultHDRFormat = (FormatUsage(caps, GraphicsFormat::RGBA16_SFloat) & kFormatUsageRender) ? static_cast<int>(ToInt(GraphicsFormat::RGBA16_SFloat)) : caps.defaultColorFormat;
    // Takes the first format that can be sampled: 16-bit normalized, then half float, then R8,
    // which offers only 8 bits but can be sampled on every level.
    caps.singleChannel16TextureFormat = (FormatUsage(caps, GraphicsFormat::R16_UNorm) & kFormatUsageSample) ? ToInt(TextureFormat::R16) : (FormatUsage(caps, GraphicsFormat::R16_SFloat) & kFormatUsageSample) ? ToInt(TextureFormat::RHalf) : ToInt(TextureFormat::R8);
    // The first match wins: desktop, then multiview, then viewport layer. The result is 0 when
    // none applies.
    caps.singlePassStereoMode = dt ? 1 : gles.hasMultiview ? 3 : caps.hasViewportLayer ? 2 : 0;

    // The rest of the general record.
    caps.isESContext = es;
    caps.isES3OrLater = e3;
    caps.has3DTextureArrays = caps.has3DTexture && (caps.shaderCaps & kShaderCapTextureArrays);
    caps.hasRenderTargetArrayIndexFromAnyShader = false;
    caps.hasRenderTargetResolve = caps.hasRawDepthSampling = true;
    caps.isDesktopGeneral = dt;
    caps.hasCullOnBackFaces = caps.hasClearBufferDepthStencil = true;
    caps.isES2 = L == kGLLevelES2;
    // The deferred paths read depth-stencil textures and draw into several targets at once.
    caps.hasDeferredPrerequisiteA = caps.hasPackedDepthTexture;
    // e3 is tested as well because an ES 2.0 device can have draw buffers through extensions and
    // would otherwise pass.
    caps.hasDeferredPrerequisiteB = e3 && gles.hasDrawBuffers;
    caps.hasConservativeRaster = caps.hasFramebufferFetch = false;
    // Guards against a driver that reports 0 layers: a plain texture still counts as one slice.
    caps.maxTextureArraySlices = std::max(caps.maxTextureArraySlices, 1);

    // The back end's own copies and conveniences.
    gles.maxTextureUnits = caps.maxTextureUnits;
    // From here on gles receives copies of caps. A change to one of the copied values further up
    // reaches both records, but one made after its copy would leave them disagreeing.
    gles.maxTextureSize = caps.maxTextureSize;
    gles.maxCubemapSize = caps.maxCubemapSize;
    gles.maxRenderbufferSize = caps.maxRenderbufferSize;
    gles.maxTextureArraySlices = caps.maxTextureArraySlices;
    // ES 2.0 has no core 3D textures and no such query, so the limit is 0 there without asking.
    gles.max3DTextureSize = e3 ? api.GetInteger(GL_MAX_3D_TEXTURE_SIZE) : 0;
    gles.maxMRTs = caps.maxMRTs;
    gles.maxRandomWriteTargets = caps.maxRandomWriteTargets;
    gles.maxComputeWorkGroupInvocations = c.compute ? api.GetInteger(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS) : 0;
    gles.maxAnisotropy = caps.maxAnisotropy;
    gles.hasAnisoFilter = caps.hasAnisoFilter;
    gles.hasSRGB = caps.hasSRGB;
    gles.hasMultisample = caps.hasMultisample;
    gles.hasInstancing = (caps.shaderCaps & kShaderCapInstancing) != 0;
    gles.hasTransformFeedback = e3;
    gles.hasCompute = c.compute;
    gles.hasRandomWrite = (caps.shaderCaps & kShaderCapRandomWrite) != 0;
    gles.hasCopyImage = caps.copyTextureSupport != 0;
    gles.hasDebugKHR = L == kGLLevelES31AEP || L >= kGLLevelGL43 || ext("GL_KHR_debug");
    // Narrower than the general flag: the back end counts timer queries only where the disjoint
    // extension is usable, so desktop core timer queries alone do not set it.
    gles.hasTimerQuery = caps.hasTimerQuery && gles.hasDisjointTimerQuery;
    gles.hasAdvancedBlend = caps.hasAdvancedBlend;
    gles.hasAdvancedBlendCoherent = caps.hasAdvancedBlendCoherent;
    gles.hasMirrorOnce = caps.hasMirrorOnce;
    gles.hasGeometryShader = (caps.shaderCaps & kShaderCapGeometry) != 0;
    gles.hasTessellation = (caps.shaderCaps & kShaderCapTessellation) != 0;
    // This flag and those down to RGTC are read from the usage table, which keeps the extension
    // rules in one place and the flags in agreement with what the table reports.
    gles.hasFloatRenderTargets = (FormatUsage(caps, GraphicsFormat::RGBA32_SFloat) & kFormatUsageRender) != 0;
    gles.hasHalfRenderTargets = (FormatUsage(caps, GraphicsFormat::RGBA16_SFloat) & kFormatUsageRender) != 0;
    gles.hasETC1 = (FormatUsage(caps, GraphicsFormat::RGB_ETC_UNorm) & kFormatUsageSample) != 0;
    gles.hasETC2 = (FormatUsage(caps, GraphicsFormat::RGB_ETC2_UNorm) & kFormatUsageSample) != 0;
    gles.hasASTC = (FormatUsage(caps, GraphicsFormat::RGBA_ASTC4X4_UNorm) & kFormatUsageSample) != 0;
    gles.hasS3TC = (FormatUsage(caps, GraphicsFormat::RGB_DXT1_UNorm) & kFormatUsageSample) != 0;
    gles.hasRGTC = (FormatUsage(caps, GraphicsFormat::R_BC4_UNorm) & kFormatUsageSample) != 0;
    // Cube-map arrays are core in ES 3.2; on 3.1 they come with the extension pack. The shader
    // capability bit stays off at ES levels; this is the back end's own flag.
    gles.hasCubeArray = L >= kGLLevelGL40 ||
                        (L == kGLLevelES31AEP && ((gles.glMajorVersion == 3 && gles.glMinorVersion >= 2) ||
                                                  ext("GL_EXT_texture_cube_map_array") || ext("GL_OES_texture_cube_map_array")));
    // A driver may support the program binary calls and still offer no format, in which case
    // nothing could be saved; so the format count is tested, not just the level.
    gles.hasProgramBinary = e3 && api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
    gles.hasViewportLayer = caps.hasViewportLayer;
    gles.singlePassStereoMode = caps.singlePassStereoMode;
    gles.has32BitIndexBuffer = caps.has32BitIndexBuffer;
    // The rendering paths this device can run follow from the counts above.
    caps.UpdateDerivedCaps();
}

namespace
{
// Family names, then the level-1 parts too weak for the full renderer, then single workarounds.
const GLESWorkaroundRow kGLESWorkaroundTable[] = {
    {"llvmpipe", false, false, &GraphicsCapsGLES::isLLVMPipe, true},
    {"VideoCore", false, false, &GraphicsCapsGLES::isVideoCore, true},
    {"PowerVR", false, false, &GraphicsCapsGLES::isPowerVR, true},
    {"Mali", false, false, &GraphicsCapsGLES::isMali, true},
    {"Adreno", false, false, &GraphicsCapsGLES::isAdreno, true},
    {"Tegra", false, false, &GraphicsCapsGLES::isTegra, true},
    {"Intel", false, false, &GraphicsCapsGLES::isIntel, true},
    {"NVIDIA", false, false, &GraphicsCapsGLES::isNvidia, true},
    {"AMD", false, false, &GraphicsCapsGLES::isAMD, true},
    {"ATI", false, false, &GraphicsCapsGLES::isAMD, true},
    {"Vivante", true, false, &GraphicsCapsGLES::isVivante, true},
    {"Mali-200", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-300", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-400", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-450", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-470", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"PowerVR SGX", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Adreno (TM) 2", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Tegra 3", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Tegra 4", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Vivante GC1000", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"GC1000 core", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"VideoCore IV", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Bluestacks", false, true, &GraphicsCapsGLES::isLowEndES2, true},
};
}

// Hands out the static table itself, with its row count in count, which must not be null. The rows
// are constant and live as long as the program.
const GLESWorkaroundRow* GetGLESWorkaroundTable(size_t* count)
{
    *count = sizeof(kGLESWorkaroundTable) / sizeof(kGLESWorkaroundTable[0]);
    return kGLESWorkaroundTable;
}

// Sets the family flags from the driver strings and then the workarounds built on them. It reads
// the level, both strings and the vertex texture unit count, so all of these must be filled
// beforehand.
void ApplyGLESWorkarounds(GraphicsCapsGLES& caps)
{
    // Detection may run again on the same record: every family flag starts false.
    for (bool GraphicsCapsGLES::*f : {&GraphicsCapsGLES::isLLVMPipe, &GraphicsCapsGLES::isVideoCore, &GraphicsCapsGLES::isPowerVR,
                                      &GraphicsCapsGLES::isMali, &GraphicsCapsGLES::isAdreno, &GraphicsCapsGLES::isTegra,
                                      &GraphicsCapsGLES::isIntel, &GraphicsCapsGLES::isNvidia, &GraphicsCapsGLES::isAMD,
                                      &GraphicsCapsGLES::isVivante, &GraphicsCapsGLES::isLowEndES2})
        caps.*f = false;
    // All rows are tried, so one device can match several. A renderer named "Mali-400" at ES 2.0
    // sets both the Mali and the low-end flag, while at ES 3.0 the low-end row is skipped and only
    // the first is set.
    for (const GLESWorkaroundRow& row : kGLESWorkaroundTable)
    {
        if (row.onlyLevel1 && caps.level != kGLLevelES2)
            continue;
        // A row chooses which string it searches; only the general Vivante row looks at the
        // vendor.
        const std::string& subject = row.matchVendor ? caps.vendorString : caps.rendererString;
        // A case-sensitive substring search, so a short text can also match inside a longer name.
        // Check a new row against the names already covered.
        if (subject.find(row.text) != std::string::npos)
            caps.*(row.flag) = row.value;
    }
    // NVIDIA parts without vertex textures refuse the external-image extension in vertex stages.
    caps.stripExternalImageExtension = caps.isNvidia && caps.maxVertexTextureUnits == 0;
    // Every family could meet a target whose colours are all unneeded: clearing it is never wrong.
    caps.clearOnDontCareLoad = true;
}
