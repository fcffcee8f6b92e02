/*
 * Runs a camera's image filters in order and provides the full-target copies they are joined with.
 * Adding a filter places it in one of two sorted lists, and RenderAfterOpaque or RenderFinal hands
 * one of these to DoRender, which passes the image from filter to filter through pooled
 * temporaries. Copies go from Blit through BlitWithMaterial to DoBlit, which draws one quad per
 * pass and puts the device state it changed back afterwards. The copy materials are made on first
 * use and kept in a global table.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ZolvaPropertySheet.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>

// Indexed by the kBlitMaterial constants, as is g_BlitMaterials, so an entry's position matters:
// moving a name would make GetBlitMaterial return another shader's material for that constant.
const char* const kBlitMaterialShaderNames[kBlitMaterialCount] = {
    "Hidden/BlitCopy",        "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",  "Hidden/BlitToDepth",          "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA"};

namespace
{
CachedEngineMaterial g_BlitMaterials[kBlitMaterialCount];
CachedEngineMaterial g_BlitFallbackMaterial;

// Adapts ClearBlitMaterialCache to the signature the registration below takes; the argument is not
// used.
void ForgetBlitMaterials(void*) { ClearBlitMaterialCache(); }
StaticInitRegistration g_BlitMaterialCacheNode(nullptr, &ForgetBlitMaterials, 0);

// (kind, index of the component among its game object's components; -1 without one).
int ComponentOrder(const Behaviour* component)
{
    // A component without a game object gets -1 and so sorts ahead of attached ones of its kind.
    const GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// Drops every equal entry and keeps the rest in order, which the sorted lists depend on.
void RemoveEqual(std::vector<ImageFilter>& list, const ImageFilter& filter)
{
    list.erase(std::remove(list.begin(), list.end(), filter), list.end());
}

bool IsTextureArray(const RenderTexture* texture) { return texture != nullptr && texture->GetDescriptor().dimension == 5; }

// Creates the target when needed and tells the device its old contents are not needed (the
// screen's own surfaces keep theirs). The back buffer (null) is left alone.
void PrepareTarget(RenderTexture* target)
{
    // The surface is fetched only after creation, since a target not yet created may have nothing
    // to discard. Callers must be about to overwrite the whole image.
    if (target == nullptr || RenderTexture::CreateIfNeeded(target) == nullptr)
        return;
    RenderSurfaceBase* color = target->GetColorSurface();
    if (color != nullptr && !color->backBuffer && IsGfxDevice())
        GetGfxDevice().DiscardContents(color);
}

// A temporary for the filter that writes into it: the reading texture's description at one
// sample without depth, in the chain's HDR or LDR format.
RenderTexture* GetFilterTemporary(const ImageFilterCamera& camera, const RenderTexture* current, bool hdr, bool readerAfterScale)
{
    // The caller owns the result and gives it back through ReleaseTemporary; it is null when there
    // is no pool.
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDescriptor desc;
    if (current != nullptr)
        desc = current->GetDescriptor();
    else
    {
        // A null current is the back buffer, which has no descriptor to copy, so the size comes
        // from the camera.
        desc = RenderBufferManager::MakeTempBufferDesc(camera.screenWidth, camera.screenHeight, 1, 0, 0, 0, 0, 1, 0);
        desc.flags &= ~RenderTextureCreationFlags::SRGB;
    }
    desc.antiAliasing = 1;
    desc.depthBufferFormat = 0;
    // Replaces the format copied from current, which lets the chain drop from HDR to LDR partway.
    desc.colorFormat = hdr ? camera.hdrFormat : camera.ldrFormat;
    // A filter that runs after scaling reads a target that dynamic scaling must not shrink.
    if (readerAfterScale)
        desc.flags &= ~RenderTextureCreationFlags::DynamicallyScalable;
    if (GetActiveColorSpace() == 1)
        desc.flags |= RenderTextureCreationFlags::SRGB;
    RenderTexture* texture = pool->GetTempBufferDesc(desc);
    if (texture != nullptr)
    {
        texture->SetName("ImageEffects Temp");
        texture->CorrectVerticalTexelSize(true);
    }
    return texture;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}

// Gives 0 when there is no usable shader. DoBlit then draws nothing for pass -1 and reports any
// explicit pass as invalid.
int FirstSubShaderPassCount(Shader* shader)
{
    Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetSubShader(0).m_PassCount;
}
}

// ---- filter lists ----

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // Removing from both lists first makes a repeated add move the filter instead of running it
    // twice.
    RemoveEqual(m_AfterOpaqueFilters, filter);
    RemoveEqual(m_Filters, filter);
    std::vector<ImageFilter>& list = filter.m_Kind == kImageFilterAfterOpaque ? m_AfterOpaqueFilters : m_Filters;
    const int order = ComponentOrder(filter.m_Component);
    size_t position = 0;
    // Searches from the back for the last entry that belongs before the new one, by kind and then
    // by component index. With indices 1 and 3 of the same kind, a new 2 passes 3, stops at 1 and
    // is inserted at position 1. Equal entries keep their order of arrival; if none belongs before
    // it, position stays 0.
    for (size_t i = list.size(); i > 0; --i)
    {
        const ImageFilter& other = list[i - 1];
        if (other.m_Kind < filter.m_Kind || (other.m_Kind == filter.m_Kind && ComponentOrder(other.m_Component) <= order))
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveEqual(m_AfterOpaqueFilters, filter);
    RemoveEqual(m_Filters, filter);
}

RenderTexture* ImageFilters::RenderAfterOpaque(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* currentTarget)
{
    // Source and destination are the same target, so an empty list costs nothing and a single
    // filter takes the detour through a temporary in DoRender.
    DoRender(context, camera, currentTarget, currentTarget, m_AfterOpaqueFilters);
    return currentTarget;
}

RenderTexture* ImageFilters::RenderFinal(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* currentTarget, RenderTexture* finalTarget)
{
    DoRender(context, camera, currentTarget, finalTarget, m_Filters);
    return finalTarget;
}

// ---- running a chain ----

void ImageFilters::DoRender(ShaderRenderState& context, const ImageFilterCamera& camera, RenderTexture* source, RenderTexture* destination,
                            const std::vector<ImageFilter>& filters)
{
    // With filters S to D through A, B and C, A writes T1 from S, B writes T2 from T1, T1 is
    // released, C writes D from T2 and T2 is released. No more than two chain temporaries are held
    // at a time.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const Vector2f unitScale(1.0f, 1.0f), zero(0.0f, 0.0f);
    const size_t n = filters.size();
    if (n == 0)
    {
        if (source == destination)
            return;
        PrepareTarget(destination);
        const int slice = IsTextureArray(destination) ? -1 : 0;
        const RectInt viewport = device.GetViewport();
        uint32_t flags = kBlitBindDestination;
        // Limits the copy to the camera's own rectangle. kBlitKeepViewport is needed with it,
        // because DoBlit binds the destination and would otherwise not ask for this viewport to be
        // kept.
        if (destination != nullptr && camera.lastOfStack)
        {
            device.SetViewport(camera.pixelRect);
            flags |= kBlitKeepViewport;
        }
        Blit(context, source, destination, slice, unitScale, zero, flags);
        device.SetViewport(viewport);
        return;
    }

    // A null source counts as LDR.
    bool hdr = source != nullptr && IsHDRRenderTextureFormat(static_cast<RenderTextureFormat>(source->GetResolvedColorFormat()));
    RenderTexture* current = source;
    // A first filter that runs after scaling must read an image of screen size, so the source is
    // copied into one. A single filter working in place skips this, as it goes through a temporary
    // at the end anyway.
    if (filters[0].m_Kind == kImageFilterAfterScale && (source != destination || n >= 2))
    {
        RenderTextureDescriptor desc = RenderBufferManager::MakeTempBufferDesc(camera.screenWidth, camera.screenHeight, IsTextureArray(source) ? 2 : 1, 0,
                                                                               hdr ? camera.hdrFormat : camera.ldrFormat, 0,
                                                                               IsTextureArray(source) ? uint32_t(TempBufferFlags::kTextureArray) : 0u, 1, 0);
        if (GetRenderBufferManagerPtr() != nullptr)
            current = GetRenderBufferManager().GetTempBufferDesc(desc);
        if (current != nullptr)
            current->SetName("ImageEffects Temp");
        PrepareTarget(current);
        Blit(context, source, current, 0, unitScale, zero, kBlitBindDestination);
    }
    for (size_t k = 0; k + 1 < n; ++k)
    {
        // Updated before the output is made, so the filter that converts to LDR already writes an
        // LDR target. Once false, it stays false for the rest of the chain.
        hdr = hdr && !filters[k].m_TransformsToLDR;
        // Looks at filter k + 1 because that is the one that will read this target.
        RenderTexture* out = GetFilterTemporary(camera, current, hdr, filters[k + 1].m_Kind == kImageFilterAfterScale);
        PrepareTarget(out);
        if (filters[k].m_Callback != nullptr)
            filters[k].m_Callback(filters[k].m_Component, current, out);
        // The source belongs to the caller and must not go back to the pool. The release waits
        // until the callback has read the texture.
        if (current != source)
            ReleaseTemporary(current);
        current = out;
    }
    // The last filter writes the destination, unless it also reads it.
    const ImageFilter& last = filters[n - 1];
    RenderTexture* out = destination;
    // True for a single filter in place, also on the back buffer, where both are null. A texture
    // cannot be read and written in the same draw.
    const bool throughTemporary = destination == current;
    if (throughTemporary)
        out = GetFilterTemporary(camera, current, hdr, last.m_Kind == kImageFilterAfterScale);
    PrepareTarget(out);
    if (last.m_Callback != nullptr)
        last.m_Callback(last.m_Component, current, out);
    if (current != source)
        ReleaseTemporary(current);
    if (throughTemporary && out != nullptr)
    {
        // The destination's contents may be discarded only now, after the last filter has read
        // them.
        PrepareTarget(destination);
        Blit(context, out, destination, IsTextureArray(destination) ? -1 : 0, unitScale, zero, kBlitBindDestination);
        ReleaseTemporary(out);
    }
}

// ---- blits ----

void ImageFilters::Blit(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, const Vector2f& scale,
                        const Vector2f& offset, uint32_t flags)
{
    // A null source means the screen: its pixels are grabbed into the destination. Slice, scale,
    // offset and flags play no part on this path.
    if (source == nullptr)
    {
        if (destination == nullptr)
            return;
        // Covers the whole destination until GetCurrentCameraPixelRect is given the chance to
        // change it.
        RectInt rect = {0, 0, destination->GetDataWidth(), destination->GetDataHeight()};
        GetCurrentCameraPixelRect(&rect);
        destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        return;
    }
    if (source == destination)
        return;
    // Depth textures have a copy shader of their own.
    const bool depthSource = source->IsDepthRenderTexture();
    Material* material = GetBlitMaterial(depthSource ? kBlitMaterialCopyDepth : kBlitMaterialCopy);
    if (material == nullptr)
        return;
    // Pass -1 draws all passes of the first subshader.
    BlitWithMaterial(context, source, destination, depthSlice, material, -1, flags, -1, scale, offset);
}

void ImageFilters::BlitWithMaterial(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, Material* material, int pass,
                                    uint32_t flags, int cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    if (material == nullptr)
        return;
    static const int kMainTex = PropertyNameToID("_MainTex");
    // A material that declares _MainTex gets the source without the caller asking. One that does
    // not is given it only if the caller set the flag.
    if (!(flags & kBlitSetMainTex) && material->HasProperty(kMainTex))
        flags |= kBlitSetMainTex;
    DoBlit(context, source, destination, depthSlice, *material, material->GetName(), material->GetShader(), pass, flags, cubeFace, scale, offset);
}

void ImageFilters::DoBlit(ShaderRenderState& context, Texture* source, RenderTexture* destination, int depthSlice, Material& material,
                          const char* materialName, Shader* shader, int pass, uint32_t flags, int cubeFace, const Vector2f& scale,
                          const Vector2f& offset)
{
    if (!IsGfxDevice())
        return;
    const int passes = FirstSubShaderPassCount(shader);
    int firstPass = 0, endPass = passes;
    if (pass != -1)
    {
        // Checked before any device state is touched, so returning here leaves nothing to restore.
        // With 3 passes, pass 2 is accepted and gives the range 2 to 3; pass 3 is refused.
        if (pass < 0 || pass >= passes)
        {
            ErrorStringFormat("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, materialName != nullptr ? materialName : "",
                              passes);
            return;
        }
        firstPass = pass;
        endPass = pass + 1;
    }
    GfxDevice& device = GetGfxDevice();
    // From here to the end of the method there must be no early return, or later drawing would
    // inherit the blit's matrices, sRGB and stereo settings.
    const Matrix4x4f savedWorld = device.GetWorldMatrix(), savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
    const bool savedSRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    // A destination that is no stereo texture is drawn with the device's stereo mode off.
    const int savedStereo = device.GetSinglePassStereo();
    const bool stereoDestination = destination != nullptr && destination->GetVRUsage() != 0;
    if (savedStereo != 0 && !stereoDestination)
        device.SetSinglePassStereo(0);

    Matrix4x4f identity(Matrix4x4f::kIdentity), ortho;
    // Maps the quad from 0 to 1 in x and y onto the entire viewport.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(ortho);

    RenderSurfaceBase* bound = device.GetActiveRenderColorSurface(0);
    const bool boundMultisampled = bound != nullptr && bound->samples > 1;
    const bool insideRenderPass = device.GetCurrentSubPass() >= 0;
    // Without one of these conditions the draw goes to whatever target is already bound, and
    // destination then matters only for the stereo choice above.
    if ((flags & kBlitBindDestination) || boundMultisampled || insideRenderPass)
        RenderTexture::SetActive(destination, 0, cubeFace, depthSlice, (flags & kBlitKeepViewport) ? 1u : 0u);

    // A negative texel height marks an image stored upside down, which the quad's texture
    // coordinates have to undo.
    const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
    // The texture goes into a temporary sheet and not into the material, because the blit
    // materials are cached and shared between calls.
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.ReserveProperties(8);
    sheet.ReserveValueBytes(160);
    if ((flags & kBlitSetMainTex) && source != nullptr)
    {
        static const int kMainTex = PropertyNameToID("_MainTex");
        FastTexturePropertyName name(kMainTex);
        TextureBindingInfo info = {};
        // If the lookup fails, the scale and offset are still set but no texture is.
        if (ResolveSavedTexture(source->GetInstanceID(), info))
            sheet.SetTextureFromBindingInfo(name, info);
        const float s[2] = {scale.x, scale.y}, o[2] = {offset.x, offset.y};
        sheet.SetTextureScaleOffset(name, s, o);
    }

    DynamicVBOChunkHandle chunk;
    // The quad is filled once and reused by every pass. When there is no pass or the fill fails,
    // only the drawing is skipped and the restoring below still happens.
    if (endPass > firstPass && FillBlitQuad(device, flip, RectFloat{0.0f, 0.0f, 1.0f, 1.0f}, chunk))
    {
        for (int p = firstPass; p < endPass; ++p)
        {
            const int channels = material.SetPass(p, context, 0);
            // A pass that cannot be set is left out, and the ones after it are still tried.
            if (channels == -1)
                continue;
            device.SetShaderPropertiesCopied(sheet);
            DrawBlitQuad(device, uint32_t(channels), chunk);
        }
    }

    // The condition must match the one that switched stereo off.
    if (savedStereo != 0 && !stereoDestination)
        device.SetSinglePassStereo(savedStereo);
    device.SetSRGBWrite(savedSRGBWrite);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    device.SetWorldMatrix(savedWorld);
}

// ---- blit materials ----

Material* CachedEngineMaterial::Get() const
{
    // Material objects can be destroyed elsewhere, so the pointer is trusted only while its id
    // still leads to it. The stored pointer is compared but not dereferenced, which makes a stale
    // one harmless here.
    return id != kInstanceIDNone && Object::IDToPointer(id) == material ? material : nullptr;
}

void CachedEngineMaterial::Set(Material* made)
{
    material = made;
    // Setting null stores kInstanceIDNone, which Get treats as an empty slot.
    id = made != nullptr ? made->GetInstanceID() : kInstanceIDNone;
}

Material* GetBlitMaterial(int index)
{
    // Null is a normal answer, here and when no shader can be found; Blit then draws nothing.
    if (index < 0 || index >= kBlitMaterialCount)
        return nullptr;
    if (Material* cached = g_BlitMaterials[index].Get())
        return cached;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitMaterialShaderNames[index]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        // Drawn with the error shader so the missing copy shows; the table stays empty and the
        // next blit looks for the shader again.
        Shader* fallback = Shader::GetDefaultIfLoaded();
        if (fallback == nullptr)
            return nullptr;
        Material* material = g_BlitFallbackMaterial.Get();
        // One fallback material serves all indices. It is made again if it was destroyed or if the
        // default shader is now a different one.
        if (material == nullptr || material->GetShader() != fallback)
        {
            material = Material::CreateMaterial(fallback, 61);
            g_BlitFallbackMaterial.Set(material);
        }
        return material;
    }
    Material* material = Material::CreateMaterial(shader, 61);
    // Stored only when the real shader was found, so later calls skip the lookup by name.
    g_BlitMaterials[index].Set(material);
    return material;
}

Material* GetConvertTextureMaterial() { return GetBlitMaterial(kBlitMaterialConvertTexture); }

void ClearBlitMaterialCache()
{
    for (CachedEngineMaterial& material : g_BlitMaterials)
        material.Forget();
    // The fallback sits outside the table and has to be dropped separately.
    g_BlitFallbackMaterial.Forget();
}
