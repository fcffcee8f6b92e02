/*
 * Draws filtered copies of cubemaps face by face through three cached materials. BlendCubemap
 * mixes two cubes into a third, while ConvolveCubemap bounces a blur between a probe and a scratch
 * cube and then gathers the result in the probe. Both draw through DrawCubemapFace under a
 * full-screen orthographic matrix and unbind the target after the last face. A convolution can be
 * spread over several calls: odd mips land in the scratch cube and are copied back, so the next
 * call finds the earlier mips in the probe.
 */
#include "Runtime/Camera/CubemapFiltering.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cmath>

const float kCubemapFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

namespace
{
// The values index both kCubeShaderNames and g_CubeMaterials, so a new material needs its shader
// name at the same position and must stand before kCubeMaterialCount.
enum CubeMaterial
{
    kCubeBlend,
    kCubeBlur,
    kCubeCopy,
    kCubeMaterialCount
};
const char* const kCubeShaderNames[kCubeMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeBlur", "Hidden/CubeCopy"};
CachedEngineMaterial g_CubeMaterials[kCubeMaterialCount];

void ForgetCubeMaterials(void*) { CleanupCubemapFilteringMaterials(); }
StaticInitRegistration g_CubeMaterialsNode(nullptr, &ForgetCubeMaterials, 0);

// 1 - 2^-16: the first face's depth; each further face is 2^-16 nearer.
const float kFirstFaceDepth = 0.9999847f;
const float kFaceDepthStep = 1.0f / 65536.0f;

// Creates the material on the first call that finds its shader and hands out the cached one
// afterwards. A missing mapper or shader gives null and caches nothing, so a later call tries
// again.
Material* GetCubeMaterial(int which)
{
    if (Material* m = g_CubeMaterials[which].Get())
        return m;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kCubeShaderNames[which]) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    g_CubeMaterials[which].Set(material);
    return material;
}

// Halves v until it reaches 1 and counts the steps: 128 gives 7, 100 gives 6, and 1 or less gives
// 0. For a cube's width this is the index of its 1x1 mip.
int Log2Floor(int v)
{
    int r = 0;
    while (v > 1)
    {
        v >>= 1;
        ++r;
    }
    return r;
}

struct Names
{
    int mainTex = PropertyNameToID("_MainTex");
    int texel = PropertyNameToID("_Texel");
    int level = PropertyNameToID("_Level");
    int scale = PropertyNameToID("_Scale");
    int radius = PropertyNameToID("_Radius");
    int texA = PropertyNameToID("_TexA");
    int texB = PropertyNameToID("_TexB");
    int value = PropertyNameToID("_value");
};
const Names& PropertyNames()
{
    // Built on the first call, not during static initialisation, so the property ids are looked up
    // once and then shared.
    static const Names names;
    return names;
}

// Draws the faces of faceMask into mip of target, each at the next depth.
void DrawFaces(GfxDevice& device, Material& material, RenderTexture& target, int mip, uint32_t faceMask, float& z)
{
    // z is a reference, so the depth keeps falling across the mips and passes of one convolution.
    // A face left out by the mask uses up no step: mask 33 draws faces 0 and 5 one step apart.
    for (int face = 0; face < 6; ++face)
    {
        if (!(faceMask & (1u << face)))
            continue;
        DrawCubemapFace(device, material, target, mip, face, z);
        z -= kFaceDepthStep;
    }
}

// mip is the level written and level the one sampled. They are equal in plain copies and differ
// when ConvolveCubemap draws the final convolution levels.
void CopyMip(GfxDevice& device, Material& copy, RenderTexture& from, RenderTexture& to, int mip, float level, uint32_t faceMask, float& z)
{
    copy.SetTexture(PropertyNames().mainTex, &from);
    copy.SetFloat(PropertyNames().level, level);
    DrawFaces(device, copy, to, mip, faceMask, z);
}
}

void DrawCubemapFace(GfxDevice& device, Material& material, RenderTexture& target, int mip, int face, float z)
{
    // The target is bound before the pass is applied and stays bound on return, even when a null
    // state or a pass result of -1 ends the call without drawing. The callers unbind it once after
    // their last face.
    RenderTexture::SetActive(&target, mip, face, 0);
    ShaderRenderState* state = GetGlobalShaderRenderStatePtr();
    if (state == nullptr)
        return;
    const int channels = material.SetPass(0, *state, 0);
    if (channels == -1)
        return;
    const float(*c)[3] = kCubemapFaceCorners[face];
    static const int kCornerOrder[4] = {0, 3, 2, 1};
    static const float kVertices[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        const float* d = c[kCornerOrder[i]];
        device.ImmediateTexCoordAll(d[0], d[1], d[2]);
        device.ImmediateVertex(kVertices[i][0], kVertices[i][1], z);
    }
    device.ImmediateEnd();
}

bool BlendCubemap(RenderTexture* a, RenderTexture* b, RenderTexture* target, float factor)
{
    // The material is checked before the target, so a missing shader gives false even with a null
    // target, while a null target or no device counts as success with nothing drawn.
    Material* material = GetCubeMaterial(kCubeBlend);
    if (material == nullptr)
        return false;
    if (target == nullptr || !IsGfxDevice())
        return true;
    GfxDevice& device = GetGfxDevice();
    const Names& names = PropertyNames();
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::clamp(factor, 0.0f, 1.0f));
    {
        SavedMVPMatrices saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        const bool mips = (target->GetDescriptor().flags & RenderTextureCreationFlags::MipMap) != 0;
        const bool autoMips = (target->GetDescriptor().flags & RenderTextureCreationFlags::AutoGenerateMips) != 0;
        // Only mip 0 is drawn when the target has no mips or generates them itself. Otherwise a
        // width of 4 gives mips 0, 1 and 2, each sampling the same level of both sources. The
        // depth can stay constant because no mip and face pair is drawn twice.
        for (int mip = 0, size = target->GetDataWidth(); size > 0; ++mip, size /= 2)
        {
            material->SetFloat(names.level, float(mip));
            for (int face = 0; face < 6; ++face)
                DrawCubemapFace(device, *material, *target, mip, face, kFirstFaceDepth);
            if (!mips || autoMips)
                break;
        }
        RenderTexture::SetActive(nullptr);
    }
    return true;
}

float ConvolutionLevelForMip(int mip, int width)
{
    const int lastMip = Log2Floor(std::max(1, width));
    if (mip >= lastMip)
        return 7.0f;
    // Amounts to log2(c) - 1 with straight lines between the powers of two. For mip 3 of a 128
    // wide cube c is 0.5^1.9 x 256, about 68.6, so f is 6, p is 64 and the level is 5 + 4.6 / 64,
    // about 5.07. With f capped at 8 the fraction may reach 1 or more: mip 6 at width 256 has c =
    // 512 and gives 8.
    float c = std::pow(float(mip) / 6.0f, 1.9f) * 2.0f * float(width);
    int f = 8;
    while (f > 0 && float(1 << f) > c)
        --f;
    const float p = float(1 << f);
    return float(f - 1) + (c - p) / p;
}

int ConvolveCubemap(RenderTexture* a, RenderTexture* b, uint32_t skipCopyFlags, uint32_t faceMask, int firstMip, int lastMip, bool finish)
{
    if (a == nullptr || b == nullptr)
        return -1;
    Material* copy = GetCubeMaterial(kCubeCopy);
    Material* blur = GetCubeMaterial(kCubeBlur);
    if (copy == nullptr || blur == nullptr)
        return -1;
    if (!IsGfxDevice())
        return 0;
    GfxDevice& device = GetGfxDevice();
    const Names& names = PropertyNames();
    // Filter mode 0 holds while whole levels are read. The probe keeps it after a call that
    // returns 0 and gets mode 2 only once the result is nonzero.
    a->SetFilterMode(0);
    b->SetFilterMode(0);
    // Opens a frame only when the caller has none open, and the same flag decides about EndFrame,
    // so a caller's own frame is left running.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    int result = 0;
    {
        SavedMVPMatrices saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        float z = kFirstFaceDepth;
        const int width = a->GetDataWidth();
        const int oneByOneMip = Log2Floor(std::max(1, width));

        // Blur: odd mips read A into B, even ones B into A, each from the mip above.
        if (width >= 2)
        {
            for (int i = 1, s = width / 2; s >= 1; ++i, s /= 2)
            {
                // With width 8 and the range 1 to 3, mip 1 goes from A to B, mip 2 from B to A and
                // mip 3 from A to B. When the range starts at an even mip, the odd mip before it
                // is needed in B but was copied back to A by the earlier call, so the other branch
                // restores it. Bit 0 of skipCopyFlags suppresses that copy.
                if (i >= firstMip && i <= lastMip)
                {
                    blur->SetFloat(names.texel, 1.0f / float(s));
                    blur->SetFloat(names.scale, 1.0f);
                    blur->SetFloat(names.radius, 3.0f);
                    blur->SetFloat(names.level, float(i - 1));
                    RenderTexture* from = (i & 1) ? a : b;
                    RenderTexture* to = (i & 1) ? b : a;
                    blur->SetTexture(names.mainTex, from);
                    DrawFaces(device, *blur, *to, i, faceMask, z);
                }
                else if (i == firstMip - 1 && (i & 1) && a != b && !(skipCopyFlags & 1))
                    CopyMip(device, *copy, *a, *b, i, float(i), faceMask, z);
            }
        }
        const bool reached = lastMip >= oneByOneMip;
        if (reached && finish)
        {
            // B must hold the whole chain before the final pass reads it. Even mips were blurred
            // into A, and mips below firstMip lie there from earlier calls; the odd mips of this
            // call are in B already.
            for (int j = 0, s = width; s >= 1; ++j, s /= 2)
                if (j < firstMip || (j & 1) == 0)
                    CopyMip(device, *copy, *a, *b, j, float(j), faceMask, z);
            b->SetFilterMode(2);
            // Redraws the probe's mips from 1 up out of B at fractional levels; mip 0 keeps the
            // source image. Reading from B matters, since these draws overwrite the blur chain in
            // A.
            for (int v = 1; v <= oneByOneMip; ++v)
                CopyMip(device, *copy, *b, *a, v, ConvolutionLevelForMip(v, width), faceMask, z);
            result = (faceMask >> 5) & 1;
        }
        else if (a != b && width >= 2)
        {
            int lastCopied = -1;
            // Brings the odd mips of this call back from B, so that A holds the full range and a
            // later call can go on from it.
            for (int i = 1; i <= oneByOneMip; i += 2)
            {
                if (i < firstMip || i > lastMip)
                    continue;
                CopyMip(device, *copy, *b, *a, i, float(i), faceMask, z);
                lastCopied = i;
            }
            result = lastCopied == oneByOneMip ? int((faceMask >> 5) & 1) : 0;
        }
        RenderTexture::SetActive(nullptr);
    }
    if (beganFrame)
        device.EndFrame();
    if (result != 0)
        a->SetFilterMode(2);
    return result;
}

void CleanupCubemapFilteringMaterials()
{
    for (CachedEngineMaterial& material : g_CubeMaterials)
        material.Forget();
}
