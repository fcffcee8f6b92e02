#pragma once

// Image filters: render-image callbacks of script components on a camera's game object, run as a
// chain after the opaque geometry (after-opaque filters) and at the end of the camera (the
// others), each filter's output feeding the next through pooled temporaries. The same unit holds
// the engine's blit: a full-screen quad drawn with a material from a source texture into a
// destination target, and the table of built-in blit materials.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

class Behaviour;
class Material;
class RenderTexture;
class Shader;
class Texture;
struct ShaderRenderState;

typedef void (*ImageFilterCallback)(Behaviour* component, RenderTexture* source, RenderTexture* destination);

enum ImageFilterKind : int32_t
{
    kImageFilterAfterOpaque = 0,
    kImageFilterDefault = 1,
    kImageFilterAfterScale = 2
};

struct ImageFilter
{
    Behaviour* m_Component = nullptr;
    ImageFilterCallback m_Callback = nullptr;
    bool m_TransformsToLDR = false;
    int32_t m_Kind = kImageFilterDefault;

    // The same filter: the same component with the same callback.
    bool operator==(const ImageFilter& other) const { return m_Component == other.m_Component && m_Callback == other.m_Callback; }
};

// What a chain needs of the camera being rendered; the camera fills it.
struct ImageFilterCamera
{
    RectInt pixelRect = {0, 0, 0, 0};
    int screenWidth = 0, screenHeight = 0;
    // The camera is the last of its stack (its final copy keeps its pixel rectangle).
    bool lastOfStack = true;
    // Render-texture formats of HDR and LDR temporaries.
    int hdrFormat = 9;
    int ldrFormat = 7;
};

// Blit flags.
enum : uint32_t
{
    kBlitBindDestination = 1, // always re-bind the destination
    kBlitSetMainTex = 2,      // "_MainTex" := the source
    kBlitKeepViewport = 4     // passed to the destination's binding: the viewport set before stays
};

class ImageFilters
{
public:
    // Removes any equal filter from both lists, then inserts it by (kind, component order).
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // The after-opaque chain reads and writes the camera's current target; the final chain reads
    // it and writes the final target. Each returns the camera's current target afterwards.
    RenderTexture* RenderAfterOpaque(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* currentTarget);
    RenderTexture* RenderFinal(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* currentTarget, RenderTexture* finalTarget);

    static void DoRender(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* source, RenderTexture* destination,
                         const std::vector<ImageFilter>& filters);

    // Copies with the built-in copy material (the depth copy for a depth source); a null source
    // grabs the current target into the destination.
    static void Blit(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, const Vector2f& scale,
                     const Vector2f& offset, uint32_t flags);
    // Pass -1 draws every pass of the shader's first subshader.
    static void BlitWithMaterial(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, Material* material, int pass,
                                 uint32_t flags, int cubeFace, const Vector2f& scale, const Vector2f& offset);
    static void DoBlit(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, Material& material, const char* materialName,
                       Shader* shader, int pass, uint32_t flags, int cubeFace, const Vector2f& scale, const Vector2f& offset);

    std::vector<ImageFilter> m_AfterOpaqueFilters;
    std::vector<ImageFilter> m_Filters;
};

// A material the engine makes once and keeps: reached only while its instance id still names it,
// so one destroyed elsewhere is made again rather than touched.
struct CachedEngineMaterial
{
    int32_t id = 0;
    Material* material = nullptr;

    Material* Get() const;
    void Set(Material* made);
    void Forget() { *this = CachedEngineMaterial(); }
};

// The built-in blit materials, made on first use.
enum BuiltinBlitMaterial
{
    kBlitMaterialCopy = 0,
    kBlitMaterialTexArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialToDepth = 4,
    kBlitMaterialToDepthMSAA = 5,
    kBlitMaterialTexArraySliceToDepth = 6,
    kBlitMaterialTexArraySliceToDepthMSAA = 7,
    kBlitMaterialCount = 8
};
extern const char* const kBlitMaterialShaderNames[kBlitMaterialCount];
// A missing shader logs "Unable to blit. Shader is not yet initialized!" and gives a material on
// the error shader (not cached, so the next call looks again); null when that is missing too.
Material* GetBlitMaterial(int index);
Material* GetConvertTextureMaterial();
// Forgets the cached materials (they are not destroyed here).
void ClearBlitMaterialCache();
