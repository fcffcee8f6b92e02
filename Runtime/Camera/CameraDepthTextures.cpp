// The textures a camera draws its scene into before the scene itself, for shaders to read: the
// depth texture (shadow-caster passes), the depth-normals texture and the world-position texture
// of a stereo cube-map render (replacement passes). Each is borrowed from the temporary pool for
// one render, published as global textures and handed back when the camera cleans up.

#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraPropertyNames.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstdio>

namespace
{
    enum
    {
        kDepthTexColorFormatDepth = 1,
        kDepthTexColorFormatARGB32 = 0,
        kDepthTexColorFormatARGBFloat = 11,
        kDepthTexDepthBits = 2,
        kDepthTexEyeTextureArray = 5,
    };

    // value + 0.5 truncated for non-negative values; negatives round toward minus infinity.
    int DepthTexRoundHalfUp(float value)
    {
        // Trace: an eye texture 1681 wide with a viewport width of 0.5 gives 840.5, then v = 841.0
        // and the result 841. For -2.7, v is -2.2 and floor gives -3, where a plain cast would
        // have cut it to -2.
        const float v = value + 0.5f;
        return v >= 0.0f ? (int)v : (int)std::floor(v);
    }

    // The size, volume depth and flags every depth texture of the camera is made with.
    struct DepthTexDescription
    {
        // Width and height stay -1 for a camera that does not draw to an eye texture and go to the
        // pool as they are. Pixel counts are put here only by the stereo branch of
        // DepthTexDescribe.
        int width = -1;
        int height = -1;
        int volumeDepth = 1;
        uint32_t flags = 0;
        int stereoDepthFormat = -1; // the eye texture's depth format, -1 without a stereo device
    };

    // Works the description out afresh for each texture, so a changed viewport or eye texture is
    // picked up at the next render. The eye's depth format is recorded whenever a stereo device
    // answers, even if this camera is not stereo; size and slices are taken from the eye texture
    // only when it is.
    DepthTexDescription DepthTexDescribe(const Camera& camera)
    {
        DepthTexDescription d;
        StereoRenderDevice* stereo = GetStereoRenderDevice();
        RenderTextureDescriptor eye;
        const bool haveEye = stereo != nullptr && stereo->GetEyeTextureDesc(eye);
        if (haveEye)
            d.stereoDepthFormat = eye.depthBufferFormat;
        if (haveEye && camera.GetStereoEnabled())
        {
            // The eye texture is scaled by the normalized viewport, so a camera covering half of a
            // 2000 pixel wide eye borrows a texture 1000 wide.
            const Rectf viewport = camera.GetNormalizedViewportRect();
            d.width = DepthTexRoundHalfUp((float)eye.width * viewport.width);
            d.height = DepthTexRoundHalfUp((float)eye.height * viewport.height);
            if (eye.dimension == kDepthTexEyeTextureArray)
            {
                // An eye texture that is an array needs a depth texture of the same shape: two
                // slices, one for each eye. Otherwise the volume depth stays 1.
                d.flags |= TempBufferFlags::kTextureArray;
                d.volumeDepth = 2;
            }
        }
        if (camera.GetAllowDynamicResolution())
            d.flags |= TempBufferFlags::kDynamicScale;
        return d;
    }

    // Borrows, names, filters by point and makes active one texture of the camera; null when the
    // pool cannot give it.
    RenderTexture* DepthTexBorrow(const DepthTexDescription& d, int colorFormat, int depthFormat, const char* name)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr)
            return nullptr;
        // The pool may refuse. The null then travels up to the render method, which stops before
        // it clears or publishes.
        RenderTexture* texture = pool->GetTempBuffer(d.width, d.height, d.volumeDepth, depthFormat, colorFormat, 1, d.flags, 1, 0);
        if (texture == nullptr)
            return nullptr;
        texture->SetName(name);
        texture->SetFilterMode(0);
        const bool array = (d.flags & TempBufferFlags::kTextureArray) != 0;
        // Leaving the new texture active is part of the contract: the render methods clear and
        // draw straight after this call without binding anything themselves. An array is bound
        // with slice -1 instead of 0, since both eyes' slices are to be drawn.
        RenderTexture::SetActive(texture, 0, -1, array ? -1 : 0);
        return texture;
    }

    // Takes the pointer by reference and nulls it even when the pool is already gone, so a second
    // call does nothing and the camera holds no pointer to a texture it has handed back.
    void DepthTexGiveBack(RenderTexture*& texture)
    {
        if (texture == nullptr)
            return;
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }

    // Writes the texture into the global property sheet under the given id. An id below 0 is a
    // name that has not been resolved, and nothing is written for it.
    void DepthTexPublish(ShaderPassContext& state, int propertyID, RenderTexture* texture)
    {
        if (propertyID < 0)
            return;
        TextureBindingInfo info;
        FillTextureBindingInfo(info, texture, false);
        FastTexturePropertyName record(propertyID);
        state.sheet.SetTextureFromBindingInfo(record, info);
    }

    // A depth-stencil texture the shaders can read: always on Metal, on OpenGL ES with native
    // depth textures and packed depth-stencil.
    bool DepthTexHasReadableDepthStencil()
    {
        // Without a device the answer comes from the capability table alone.
        GfxDevice* device = GetGfxDevicePtr();
        if (device != nullptr && device->GetRenderer() == kGfxRendererMetal)
            return true;
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.hasDepthTexture && caps.hasPackedDepthTexture;
    }

    // One subshader with lighting passes is enough. A shader with no runtime form counts as having
    // none.
    bool DepthTexShaderHasLightingPass(Shader& shader)
    {
        Glimra::RuntimeShader* runtime = shader.GetRuntimeShader();
        if (runtime == nullptr)
            return false;
        for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
            if (runtime->GetSubShader(i).m_HasLightingPasses)
                return true;
        return false;
    }

    // Screen-space shadows read the depth texture in forward.
    bool DepthTexWantsScreenSpaceShadows(const CullResults& results)
    {
        // Each test below can only say no, so all of them must pass before a depth texture is
        // forced on a forward camera. A replacement shader without lighting passes receives no
        // shadows and so needs no depth for them.
        if (results.m_ReplacementShader != nullptr && !DepthTexShaderHasLightingPass(*results.m_ReplacementShader))
            return false;
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetActiveTierSettings().useCascadedShadowMaps)
            return false;
        if (settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode != BuiltinShaderSettings::kModeBuiltin)
            return false;
        if (!results.m_ActiveLights.hasDirectionalShadows)
            return false;
        // Shadows need both a shadow setting other than 0 and a distance above 0; a quality level
        // with shadows on but a distance of 0 asks for no texture.
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetCurrent().shadows != 0 && quality->GetCurrent().shadowDistance > 0.0f;
    }

    // Asked before anything is borrowed, so an unsupported format costs a warning and not a failed
    // render target.
    bool DepthTexFormatRenderable()
    {
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat((RenderTextureFormat)kDepthTexColorFormatDepth, false);
        return GetGraphicsCaps().IsFormatSupported(format, 3, 0);
    }

    void DepthTexWarnFormat(const Camera& camera)
    {
        // Once per camera: the request repeats every frame.
        char message[512];
        // snprintf cuts a very long camera name to fit the buffer and still ends the string.
        std::snprintf(message, sizeof(message), "Camera '%s' needs a depth texture, but this device cannot render depth textures; the camera renders without one.",
                      camera.GetName());
        LogMessageOnce(message, kLogModeScriptWarning, camera.GetInstanceID());
    }

    // Keywords and textures go to the global state when there is one, so later passes and cameras
    // see them; the context handed in serves only as the fallback.
    ShaderPassContext& DepthTexGlobalState(ShaderPassContext& given)
    {
        ShaderPassContext* global = GetGlobalShaderRenderStatePtr();
        return global != nullptr ? *global : given;
    }

    // Command buffers find the rendering camera's depth textures and its stack's table.
    RenderTexture* DepthTexCommandBufferTexture(int type)
    {
        // With a camera rendering, its own textures answer. Between cameras there are none to
        // pass, so the nulls leave the stack as the only source.
        RenderManager* manager = GetRenderManagerPtr();
        if (manager == nullptr)
            return nullptr;
        if (Camera* camera = manager->GetCurrentCamera())
            return camera->GetBuiltinRenderTexture(type);
        return CameraStackRenderingState::ResolveCameraBuiltinTexture(type, nullptr, nullptr, nullptr, manager->GetCurrentCameraStack());
    }

    // Holds no data. Constructing the one instance during static initialisation registers the
    // resolver, so no start-up code has to call it.
    struct DepthTexResolverInstall
    {
        DepthTexResolverInstall() { SetCommandBufferBuiltinTextureResolver(&DepthTexCommandBufferTexture); }
    } s_DepthTexResolverInstall;

    // Carries the replacement shader and tag from the culling results to the depth pass. The
    // shader stays null for an ordinary render.
    ReplacementShaderRecord DepthTexReplacementRecord(const CullResults& results)
    {
        ReplacementShaderRecord record;
        record.shader = results.m_ReplacementShader;
        record.tagNameID = results.m_ReplacementTag;
        return record;
    }
}

// Starts from the modes requested on the camera, adds or removes bits by rendering path and
// shadows, then draws what is left. It must run before the camera binds its own target, because
// each texture drawn here becomes the active one.
void Camera::UpdateDepthTextures(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& given, int renderFlags)
{
    ShaderPassContext& state = DepthTexGlobalState(given);
    // The keyword lives in shared state and may still be on from the previous camera, so it is
    // turned off first and back on only where depth will be readable.
    state.keywords.Disable(kShaderKeywordSoftParticlesOn);
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Soft particles do not ask for the depth texture themselves. In forward they work only if
    // something else, such as the camera's mode or screen-space shadows, has set the depth bit.
    const bool softParticles = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;

    int mode = m_DepthTextureMode;
    const int path = GetRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    if (deferred)
    {
        // Depth is there for the particles either way: from the path's own target or from the
        // texture forced on just below. So the keyword does not wait for the depth bit.
        if (softParticles)
            state.keywords.Enable(kShaderKeywordSoftParticlesOn);
        // Deferred paths read depth from their own depth-stencil target when the device can.
        if (DepthTexHasReadableDepthStencil())
            mode &= ~kDepthTexDepthBit;
        else
            mode |= kDepthTexDepthBit;
        // A depth-normals request is dropped on the deferred paths.
        mode &= ~kDepthTexDepthNormalsBit;
    }
    else if (DepthTexWantsScreenSpaceShadows(results))
    {
        mode |= kDepthTexDepthBit;
    }
    // Other bits of the mode are not drawn here. Masking them off lets the test for 0 mean that
    // there is nothing to draw.
    mode &= kDepthTexDepthBit | kDepthTexDepthNormalsBit;
    if (mode == 0 || !IsValidToRender())
        return;
    // In forward this return comes before the soft-particles keyword is set, so particles do not
    // sample a texture that was never drawn.
    if (!DepthTexFormatRenderable())
    {
        DepthTexWarnFormat(*this);
        return;
    }
    if ((mode & kDepthTexDepthBit) != 0 && softParticles)
        state.keywords.Enable(kShaderKeywordSoftParticlesOn);
    if ((mode & kDepthTexDepthBit) != 0)
        RenderDepthTexture(results, scene, state, renderFlags);
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(results, scene, state, renderFlags);
    GfxDevice* device = GetGfxDevicePtr();
    const int renderer = device != nullptr ? device->GetRenderer() : 0;
    // The drawing target comes back on the devices where switching targets loses it.
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == 17)
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1, 0);
}

// Hands back the previous texture first, so each early return after that leaves the member null
// instead of pointing to an old frame's depth.
void Camera::RenderDepthTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags)
{
    (void)renderFlags;
    DepthTexGiveBack(m_DepthTexture);
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const DepthTexDescription d = DepthTexDescribe(*this);
    m_DepthTexture = DepthTexBorrow(d, kDepthTexColorFormatDepth, kDepthTexDepthBits, "Camera DepthTexture");
    if (m_DepthTexture == nullptr)
        return;
    // Pixels that no caster covers keep this value of 1 and so read as the farthest depth.
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    const RenderMatrices matrices = GetRenderMatrices();
    // The flags are 0 on purpose: with kRenderFlagSetViewport, SetupRender would bind the camera's
    // own targets in place of the texture just borrowed.
    SetupRender(state, matrices, 0);

    RenderNodeQueue queue(kMemTempJobAlloc);
    InvokeRenderEvent(kCameraEventBeforeDepthTexture, state, &queue);
    // Without a scene the texture is still published, cleared to 1, so shaders read an empty view
    // and not the last camera's.
    if (scene != nullptr)
        RenderDepthPassForScene(scene->m_RenderNodeQueue, matrices.view, DepthTexReplacementRecord(results), false, state);
    device->SetInvertWindingOrder(false);
    // Published before the after-event, so command buffers attached to that event can already
    // sample the texture by name.
    DepthTexPublish(state, CameraPropertyNames::CameraDepthTexture.index, m_DepthTexture);
    DepthTexPublish(state, CameraPropertyNames::LastCameraDepthTexture.index, m_DepthTexture);
    InvokeRenderEvent(kCameraEventAfterDepthTexture, state, &queue);
}

// Draws the scene with the depth-normals shader from the graphics settings. A disabled setting or
// an unset shader ends the call before anything is borrowed or published.
void Camera::RenderDepthNormalsTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags)
{
    (void)results;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    Shader* shader = setting.m_Mode != BuiltinShaderSettings::kModeDisabled ? setting.m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return;
    DepthTexGiveBack(m_DepthNormalsTexture);
    const DepthTexDescription d = DepthTexDescribe(*this);
    // Uses the eye texture's depth format when a stereo device gave one, and the fixed default
    // otherwise.
    const int depthFormat = d.stereoDepthFormat >= 0 ? d.stereoDepthFormat : kDepthTexDepthBits;
    m_DepthNormalsTexture = DepthTexBorrow(d, kDepthTexColorFormatARGB32, depthFormat, "Camera DepthNormalsTexture");
    if (m_DepthNormalsTexture == nullptr)
        return;
    RenderReplacementTexture(scene, state, renderFlags, shader, m_DepthNormalsTexture, CameraPropertyNames::CameraDepthNormalsTexture.index,
                             ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), CameraPropertyNames::LastCameraDepthNormalsTexture.index,
                             kCameraEventBeforeDepthNormalsTexture, kCameraEventAfterDepthNormalsTexture);
}

// Looks its shader up once and keeps it. The fallback is kept as well, so the error is logged once
// per camera as long as one of the two shaders is found; if neither is, the lookup repeats on the
// next call.
void Camera::RenderODSWorldTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags)
{
    (void)results;
    if (m_ODSWorldShader == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        m_ODSWorldShader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-ODSWorldTexture") : nullptr;
        if (m_ODSWorldShader == nullptr)
        {
            ErrorString("Unable to find ODSWorldTexture shader");
            m_ODSWorldShader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
    }
    if (m_ODSWorldShader == nullptr)
        return;
    DepthTexGiveBack(m_ODSWorldTexture);
    const DepthTexDescription d = DepthTexDescribe(*this);
    const int depthFormat = d.stereoDepthFormat >= 0 ? d.stereoDepthFormat : kDepthTexDepthBits;
    m_ODSWorldTexture = DepthTexBorrow(d, kDepthTexColorFormatARGBFloat, depthFormat, "Camera ODSWorldTexture");
    if (m_ODSWorldTexture == nullptr)
        return;
    // There is no separate name for the last world texture, so the same id is passed twice. The
    // depth-normals events are reused too, so command buffers attached to them also run around
    // this pass.
    RenderReplacementTexture(scene, state, renderFlags, m_ODSWorldShader, m_ODSWorldTexture, CameraPropertyNames::CameraODSWorldTexture.index,
                             ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), CameraPropertyNames::CameraODSWorldTexture.index,
                             kCameraEventBeforeDepthNormalsTexture, kCameraEventAfterDepthNormalsTexture);
}

// The part shared by the depth-normals and world-position passes. The clear and the draws go to
// whatever target is active, so the caller must have borrowed the texture immediately before; the
// texture argument is only used for publishing.
void Camera::RenderReplacementTexture(SharedRendererScene* scene, ShaderPassContext& state, int renderFlags, Shader* shader, RenderTexture* texture,
                                      int propertyID, const ColorRGBAf& clearColor, int secondPropertyID, int firstEvent, int secondEvent)
{
    (void)renderFlags;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    GraphicsHelper::Clear(kGfxClearAll, clearColor, 1.0f, 0, state);
    const RenderMatrices matrices = GetRenderMatrices();
    SetupRender(state, matrices, 0);
    RenderNodeQueue queue(kMemTempJobAlloc);
    InvokeRenderEvent(firstEvent, state, &queue);
    if (scene != nullptr && shader != nullptr)
        RenderReplacementPassForScene(scene->m_RenderNodeQueue, matrices.view, shader, "RenderType", state);
    // Winding goes back to normal before the after-event, so its command buffers do not inherit
    // what the pass left.
    device->SetInvertWindingOrder(false);
    DepthTexPublish(state, propertyID, texture);
    DepthTexPublish(state, secondPropertyID, texture);
    InvokeRenderEvent(secondEvent, state, &queue);
}

void Camera::ReleaseDepthTextures()
{
    DepthTexGiveBack(m_DepthTexture);
    DepthTexGiveBack(m_DepthNormalsTexture);
}

// Gives the resolver this camera's own textures together with the current stack, or a null stack
// when no render manager exists.
RenderTexture* Camera::GetBuiltinRenderTexture(int type) const
{
    RenderManager* manager = GetRenderManagerPtr();
    const CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    return CameraStackRenderingState::ResolveCameraBuiltinTexture(type, m_DepthNormalsTexture, m_DepthTexture, m_CurrentTargetTexture, stack);
}
