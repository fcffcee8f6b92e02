// A culled camera into pixels: the callbacks around the render, the device and shader state of
// the camera, the clears and the sky the render loops call, the stand-alone and cube-map renders.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/BillboardRenderer.h"
#include "Runtime/Misc/QualitySettings.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraPropertyNames.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// SaveRenderState and RestoreRenderState move these records with memcpy between the property sheet
// and plain byte arrays. If the sizes drifted apart, a copy would cut a record short or run past
// it.
static_assert(sizeof(TextureProperty) == sizeof(Camera::CameraRenderState::depthTexture), "the saved global depth textures are whole value records");

namespace
{
    // The camera's own loop: the culled scene's snapshot, a context for this render (released when
    // the render cleans up) and the loop of the camera's rendering path.
    void CameraRenderOwnLoop(Camera& camera, ShaderPassContext& passContext, const CullResults& cullResults)
    {
        // A camera without a loop, or a run without a graphics device, draws nothing and reports
        // nothing.
        RenderLoop* loop = camera.GetRenderLoop();
        if (loop == nullptr || GetGfxDevicePtr() == nullptr)
            return;
        // The snapshot is built once per culling result and kept with it; the results the camera
        // render holds are its own, so building it here changes nothing the caller reads.
        SharedRendererScene* scene = const_cast<CullResults&>(cullResults).GetOrCreateScene();
        if (scene == nullptr)
            return;
        // A context still held from an earlier render is released before the new one is made for
        // this camera and scene.
        ReleaseRenderLoopContext(*loop);
        CreateRenderLoopContext(&camera, scene, GetRenderLoopSceneData(*scene), *loop);
        DoRenderLoop(*loop, camera.GetRenderingPath(), cullResults, &loop->m_ShadowMapCache, false, passContext);
    }

    // Starts as the camera's own loop, and the setter puts that back when given null.
    CameraRenderLoopFunction g_CameraRenderLoop = &CameraRenderOwnLoop;
    // Slot 0 runs after the OnPreRender message and slot 1 after OnPostRender. A null slot is
    // skipped.
    CameraDelegate g_CameraRenderDelegates[2] = {nullptr, nullptr};

    // Calls the named method on the enabled scripts of the camera's game object. The count is read
    // again on every pass because a script may add or remove components during its call; a count
    // taken beforehand could run the index past the end.
    void CameraRenderSendScriptMessage(Camera& camera, const char* message)
    {
        GameObject* go = camera.GetGameObject();
        if (go == nullptr)
            return;
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Zolva::Component* component = go->GetComponentAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            if (behaviour->GetEnabled())
                behaviour->CallMethodByName(message);
        }
    }
    CameraMessageSender g_CameraMessageSender = &CameraRenderSendScriptMessage;

    // The built-in vectors and matrices the camera sets, by name, resolved once.
    struct CameraRenderBuiltins
    {
        // These are indices into the device's built-in parameter tables and not values.
        // clipPlanes0 is the first of six vectors in a row, reached as clipPlanes0 + i.
        int worldSpaceCameraPos, projectionParams, screenParams, zBufferParams, orthoParams, clipPlanes0, halfStereoSeparation, stereoEyeIndex;
        int worldToCamera, cameraToWorld, cameraProjection, cameraInvProjection;
        CameraRenderBuiltins()
        {
            LookupBuiltinVector("_WorldSpaceCameraPos", &worldSpaceCameraPos);
            LookupBuiltinVector("_ProjectionParams", &projectionParams);
            LookupBuiltinVector("_ScreenParams", &screenParams);
            LookupBuiltinVector("_ZBufferParams", &zBufferParams);
            LookupBuiltinVector("zolva_OrthoParams", &orthoParams);
            LookupBuiltinVector("zolva_CameraWorldClipPlanes0", &clipPlanes0);
            LookupBuiltinVector("zolva_HalfStereoSeparation", &halfStereoSeparation);
            LookupBuiltinVector("zolva_StereoEyeIndex", &stereoEyeIndex);
            LookupBuiltinMatrix("zolva_WorldToCamera", &worldToCamera);
            LookupBuiltinMatrix("zolva_CameraToWorld", &cameraToWorld);
            LookupBuiltinMatrix("zolva_CameraProjection", &cameraProjection);
            LookupBuiltinMatrix("zolva_CameraInvProjection", &cameraInvProjection);
        }
    };
    // The names are looked up on the first call and not during static initialisation, so the order
    // in which files initialise does not matter.
    const CameraRenderBuiltins& GetCameraRenderBuiltins()
    {
        static const CameraRenderBuiltins builtins;
        return builtins;
    }

    // Gives stand-alone renders a context even when no global one exists. The fallback is a single
    // static object, so keywords and textures set on it last from one render to the next.
    ShaderPassContext& CameraRenderGlobalContext()
    {
        if (ShaderPassContext* global = GetGlobalShaderRenderStatePtr())
            return *global;
        static ShaderPassContext fallback(kMemRenderer);
        return fallback;
    }

    // Decides the sign in _ProjectionParams.x: -1 when the device inverts the projection matrix, 1
    // when it does not.
    bool CameraRenderIsFlipped(GfxDevice& device) { return device.GetInvertProjectionMatrix(); }

    // The matrix callback of the render is not used by this system: the render takes its
    // matrices from the camera, or from the caller (an eye of a stereo pair).
    Camera::RenderMatrices CameraRenderMatricesOr(const Camera& camera, const Camera::RenderMatrices* given)
    {
        return given != nullptr ? *given : camera.GetRenderMatrices();
    }

    // Stereo begin and end: keyword and device mode by the render flags.
    int CameraRenderBeginStereo(Camera& camera, ShaderPassContext& passContext, int renderFlags)
    {
        GfxDevice* device = GetGfxDevicePtr();
        if (device == nullptr)
            return -1;
        // At most one mode is chosen, and the first matching flag wins: single-pass, then
        // instancing, then multiview. The keyword returned, or -1 for none, must be given to
        // CameraRenderEndStereo.
        int keyword = -1;
        if ((renderFlags & Camera::kRenderFlagSinglePassStereo) != 0)
        {
            device->SetSinglePassStereo(GetGraphicsCaps().singlePassStereoMode);
            keyword = kShaderKeywordSinglePassStereo;
        }
        else if ((renderFlags & Camera::kRenderFlagStereoInstancing) != 0)
        {
            device->SetSinglePassStereo(2);
            keyword = kShaderKeywordStereoInstancingOn;
        }
        else if ((renderFlags & Camera::kRenderFlagStereoMultiview) != 0)
        {
            device->SetSinglePassStereo(GetGraphicsCaps().singlePassStereoMode);
            keyword = kShaderKeywordStereoMultiviewOn;
        }
        if (keyword < 0)
            return -1;
        passContext.keywords.Enable((ShaderKeyword)keyword);
        // Loads view and projection for each eye in the target-eye mask: a mask of 2 skips eye 0
        // and sets eye 1. The combined matrix is updated last because it depends on both.
        for (int eye = 0; eye < 2; ++eye)
        {
            if ((camera.GetTargetEye() & (1 << eye)) == 0)
                continue;
            device->SetStereoMatrix(eye, kShaderMatView, camera.GetStereoViewMatrix(eye));
            device->SetStereoMatrix(eye, kShaderMatProj, camera.GetStereoProjectionMatrix(eye));
            device->UpdateStereoViewProjection(eye);
        }
        return keyword;
    }

    // Undoes exactly what the matching begin did. A keyword of -1 means stereo was never turned
    // on, so the device mode is left alone.
    void CameraRenderEndStereo(ShaderPassContext& passContext, int keyword)
    {
        if (keyword < 0)
            return;
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetSinglePassStereo(0);
        passContext.keywords.Disable((ShaderKeyword)keyword);
    }

    // A stack whose first camera keeps what is on the real target (clear flags 3 or 4) starts its
    // intermediate target with a copy of it.
    void CameraRenderCopyIntoStackTarget(Camera& camera, ShaderPassContext& passContext)
    {
        RenderTexture* source = camera.GetTargetTexture();
        RenderTexture* destination = camera.GetCurrentTargetTexture();
        // Nothing to copy when the camera already draws straight into its own target.
        if (source == destination || destination == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        RenderTexture* previous = RenderTexture::GetActive();
        const RectInt rect = camera.GetScreenViewportRect();
        // The viewport rectangle is flipped vertically for a texture whose origin differs from the
        // screen's. With a source 1080 high, y 100 and height 400, the copy starts at 1080 - 100 -
        // 400 = 580. The screen itself, a null source, keeps y as it is.
        int y = rect.y;
        if (source != nullptr && !GetGraphicsCaps().textureOriginMatchesScreen && source->GetDataHeight() > 0)
            y = source->GetDataHeight() - rect.y - rect.height;
        RenderTexture::SetActive(source);
        // The screen, or a source with another sample count, goes through a temporary texture and
        // a blit. Only a texture with the same sample count is grabbed straight into the
        // destination.
        const bool viaTemporary = source == nullptr || source->GetDescriptor().antiAliasing != destination->GetDescriptor().antiAliasing;
        if (viaTemporary)
        {
            RenderBufferManager* pool = GetRenderBufferManagerPtr();
            // If the pool gives no temporary, the copy is skipped and the render goes on without
            // the earlier picture.
            RenderTexture* temporary =
                pool != nullptr ? pool->GetTempBuffer(rect.width, rect.height, 0, destination->GetColorFormat(), 0, 0, 1, 0) : nullptr;
            if (temporary != nullptr)
            {
                // GrabPixels reads from the active target, which is why the source was made active
                // above.
                temporary->GrabPixels(rect.x, y, rect.width, rect.height);
                ImageFilters::Blit(passContext, temporary, destination, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), kBlitBindDestination);
                pool->ReleaseTempBuffer(temporary);
            }
        }
        else
        {
            destination->GrabPixels(rect.x, y, rect.width, rect.height);
        }
        // The copy brings over colour only. A depth-only camera clears depth later in Clear, but
        // for kDontClear that method returns at once, so leftover depth and stencil in the
        // intermediate have to be cleared here.
        if (camera.GetClearFlags() == Camera::kDontClear)
        {
            RenderTexture::SetActive(destination);
            device.Clear((kGfxClearDepth | kGfxClearStencil), ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        }
        // Puts back the target that was active on entry, since the copy has bound others on the
        // way.
        RenderTexture::SetActive(previous);
    }

    // The view of each cube-map face (+X, -X, +Y, -Y, +Z, -Z): the rows right, up and backwards of
    // a camera looking along the face's axis with the face's up.
    Matrix4x4f CameraRenderCubeFaceRotation(int face)
    {
        // Both tables are indexed by face number, the same number used for the bits of the face
        // mask, so their order must stay in step.
        static const Vector3f kForward[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
        static const Vector3f kUp[6] = {Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, -1, 0)};
        // Trace for face 0: f is (1,0,0) and the up entry (0,-1,0), which gives s = (0,0,-1) and u
        // = (0,-1,0). A point 5 units along +X then gets view z = -5, in front of a camera that
        // looks down its negative Z axis.
        const Vector3f f = kForward[face];
        const Vector3f s = Cross(f, kUp[face]);
        const Vector3f u = Cross(s, f);
        Matrix4x4f m;
        m.SetFromRows(s, u, -f);
        return m;
    }

    // Most of the accepted formats do not depend on the device. Format 7 is accepted on three
    // renderers only, so it is refused when the caller passes 0 for want of a device.
    bool CameraRenderCubemapFormatAccepted(int format, int renderer)
    {
        switch (format)
        {
            case 3: case 4: case 5: case 6: case 17: case 20: case 62:
                return true;
            case 7:
                return renderer == kGfxRendererOpenGLES20 || renderer == 11 || renderer == kGfxRendererMetal;
            default:
                return false;
        }
    }
}

// ---- hooks ----

void SetCameraRenderLoopFunction(CameraRenderLoopFunction function) { g_CameraRenderLoop = function != nullptr ? function : &CameraRenderOwnLoop; }
CameraRenderLoopFunction GetCameraRenderLoopFunction() { return g_CameraRenderLoop; }
// A null sender puts the script sender back, so the pointer is never null and Render can call it
// without a test.
void SetCameraMessageSender(CameraMessageSender sender) { g_CameraMessageSender = sender != nullptr ? sender : &CameraRenderSendScriptMessage; }
// Passing null removes a callback, and an index other than 0 or 1 is ignored.
void SetCameraRenderDelegate(int which, CameraDelegate callback)
{
    if (which == 0 || which == 1)
        g_CameraRenderDelegates[which] = callback;
}
// The list is built on the first call, so code in static initialisers can register before this
// file's own statics are set up.
CallbackArray1<Camera*>& GetBeforeCameraRenderCallbacks()
{
    static CallbackArray1<Camera*> callbacks;
    return callbacks;
}
// Invoked by StandaloneRender alone, and not for preview cameras.
CallbackArray1<Camera*>& GetBeforeStandaloneRenderCallbacks()
{
    static CallbackArray1<Camera*> callbacks;
    return callbacks;
}

// ---- perform functions ----

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Instance()
{
    // One shared object, used when a caller does not bring its own function.
    static DefaultPerformRenderFunction instance;
    return instance;
}

// Goes through the replaceable loop hook, so a loop set with SetCameraRenderLoopFunction also
// takes effect in stand-alone, cube-map and stereo renders that use this default. Without culling
// results nothing is drawn.
void Camera::DefaultPerformRenderFunction::operator()(Camera& camera, ShaderPassContext& passContext, const CullResults* cullResults)
{
    if (cullResults == nullptr || g_CameraRenderLoop == nullptr)
        return;
    g_CameraRenderLoop(camera, passContext, *cullResults);
}

Camera::DefaultPerformEyeRenderFunction& Camera::DefaultPerformEyeRenderFunction::Instance()
{
    static DefaultPerformEyeRenderFunction instance;
    return instance;
}

// Reads the matrices from the camera at the moment of the call. The caller must therefore have set
// the eye's view and projection already, as RenderStereo does before each call.
void Camera::DefaultPerformEyeRenderFunction::operator()(Camera* camera, CullResults* renderContext, int renderFlags)
{
    if (camera == nullptr || renderContext == nullptr)
        return;
    const RenderMatrices matrices = camera->GetRenderMatrices();
    camera->Render(*renderContext, CameraRenderGlobalContext(), &matrices, renderFlags, &DefaultPerformRenderFunction::Instance());
}

// ---- the render ----

Camera::RenderMatrices Camera::GetRenderMatrices() const
{
    // Takes the matrices as they stand now, including any set explicitly on the camera. The
    // position comes from the camera-to-world matrix, so it agrees with such an override and not
    // with the transform.
    RenderMatrices m;
    m.view = GetWorldToCameraMatrix();
    m.projection = GetProjectionMatrix();
    m.position = GetCameraToWorldMatrix().GetPosition();
    m.stereoSeparation = m_StereoSeparation;
    return m;
}

// Guards against a camera rendering itself again from within its own render. When it returns true
// the camera is marked as rendering, and the caller must see that m_IsRendering is cleared on
// every way out, or all later renders are refused.
bool Camera::BeginRenderOrRefuse(bool scriptable)
{
    if (m_IsRendering)
    {
        if (scriptable)
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                            "Attempting to render from camera '%s' that is current being used for rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
                            GetName());
        else
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                            "Attempting to render from camera '%s' that is currently being used to render. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
                            GetName());
        return false;
    }
    // Opens a frame only if none is open, so a stand-alone render that began its own does not get
    // a second.
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    // Set before the callbacks run, so a callback that tries to render this same camera is turned
    // away.
    m_IsRendering = true;
    GetBeforeCameraRenderCallbacks().Invoke(this);
    return true;
}

// Scripts may have changed the camera during the callbacks. On failure this clears m_IsRendering
// itself, so the caller can simply return.
bool Camera::StillValidAfterPreRender(bool scriptable)
{
    if (IsValidToRender())
        return true;
    if (scriptable)
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                        "After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.", GetName());
    else
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, GetInstanceID(),
                        "After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.", GetName());
    m_IsRendering = false;
    return false;
}

// Runs one camera from culled results to final image: script callbacks, depth textures, choice of
// target, shader state, the render loop, then flares, image filters and GUI. The order matters,
// since scripts may change the camera, the depth passes change the active target, and SetupRender
// needs the final target. A null matrices argument means the camera's own, and a null
// performRender means the default loop.
void Camera::Render(CullResults& results, ShaderPassContext& passContext, const RenderMatrices* matrices, int renderFlags,
                    PerformRenderFunction* performRender, void (*postSceneCallback)(Camera&))
{
    // Checked before the camera is marked as rendering, so this return has nothing to undo.
    if (!IsValidToRender() || !results.m_IsValid)
        return;
    if (!BeginRenderOrRefuse(false))
        return;
    GfxDevice* device = GetGfxDevicePtr();

    // A render with a replacement shader skips the script messages, the two delegates and the GUI
    // layer.
    const bool replacement = (renderFlags & kRenderFlagReplacementShader) != 0;
    if (!replacement)
    {
        RendererScene* scene = GetRendererScenePtr();
        // The scene stays locked while the pre-render scripts run. It is unlocked before the
        // validity check below, so the early return there leaves no lock behind.
        if (scene != nullptr)
            scene->SetLocked(true);
        const uint32_t hideFlags = GetHideFlags();
        // Remembers whether the flag was there already, so a camera that carried it before the
        // render still has it afterwards.
        const bool hadFlag = (hideFlags & 0x40u) != 0;
        SetHideFlags(hideFlags | 0x40u);
        // A script may change the render target in OnPreRender. Comparing before and after shows
        // when the viewport has to be set again for the new one.
        RenderTexture* targetBefore = m_CurrentTargetTexture;
        g_CameraMessageSender(*this, "OnPreRender");
        if (targetBefore != m_CurrentTargetTexture && device != nullptr && (renderFlags & kRenderFlagSetViewport) != 0)
            device->SetViewport(GetScreenViewportRect());
        // The script-side delegate runs while the camera still carries the extra hide flag.
        if (g_CameraRenderDelegates[0] != nullptr)
            g_CameraRenderDelegates[0](*this);
        // Reads the flags again and drops the one bit, so other flags changed by a script in the
        // meantime survive.
        if (!hadFlag)
            SetHideFlags(GetHideFlags() & ~0x40u);
        if (scene != nullptr)
            scene->SetLocked(false);
    }
    if (!StillValidAfterPreRender(false))
        return;

    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->PrepareFrameForRendering();
    // Starts again from the camera's own target, since a script may have assigned another one.
    m_CurrentTargetTexture = GetTargetTexture();
    // The depth textures are drawn before the camera's own target is set up.
    if (device != nullptr)
    {
        // The scene snapshot is kept with the results, so the render loop later gets this same one
        // and does not build it twice.
        SharedRendererScene* depthScene = results.GetOrCreateScene();
        UpdateDepthTextures(results, depthScene, passContext, renderFlags);
        // The keyword is switched on by RenderToCubemap for the left or right eye, so ordinary
        // renders skip this pass.
        if (passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn))
            RenderODSWorldTexture(results, depthScene, passContext, renderFlags);
    }
    // The stack decides where this camera draws: its target, an intermediate or the screen.
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    // The stack's target is used only when this camera is the one the stack is drawing now. A
    // camera rendered on the side keeps its own.
    if (stack != nullptr && stack->GetCurrentCamera() == this)
        m_CurrentTargetTexture = stack->GetOrCreateTargetTexture();

    // With no matrices given they are read here, after the scripts, so a camera moved in
    // OnPreRender renders from its new place.
    const RenderMatrices renderMatrices = CameraRenderMatricesOr(*this, matrices);
    if (device != nullptr)
    {
        // The depth passes have set matrices of their own and left their textures active. This
        // call, with the real flags, brings the camera's state back and, with
        // kRenderFlagSetViewport, its targets too.
        SetupRender(passContext, renderMatrices, renderFlags);
        // Ambient follows the camera: each render pushes the scene's values again.
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->SetupAmbient(*device);
    }

    // Asked again because the depth passes ran command buffers after the first check. If the
    // camera has become invalid, the loop and OnPostRender are skipped.
    if (IsValidToRender())
    {
        const int stereoKeyword = CameraRenderBeginStereo(*this, passContext, renderFlags);
        // Only the first camera of a stack that draws into an intermediate needs the copy, and
        // only if its clear flags keep the colour. Later cameras find the earlier picture already
        // in the intermediate.
        if (stack != nullptr && device != nullptr && stack->m_TargetType == CameraStackRenderingState::kTargetIntermediate &&
            stack->m_FirstCamera == GetInstanceID() && (GetClearFlags() == kDepthOnly || GetClearFlags() == kDontClear))
            CameraRenderCopyIntoStackTarget(*this, passContext);
        PerformRenderFunction& perform = performRender != nullptr ? *performRender : DefaultPerformRenderFunction::Instance();
        perform(*this, passContext, &results);
        if (!replacement)
        {
            // Sent while stereo is still on and the target still bound, so whatever a script draws
            // here lands in the same image.
            g_CameraMessageSender(*this, "OnPostRender");
            if (g_CameraRenderDelegates[1] != nullptr)
                g_CameraRenderDelegates[1](*this);
        }
        CameraRenderEndStereo(passContext, stereoKeyword);
        if (device != nullptr)
            device->SetInvertWindingOrder(false);
    }

    // A disabled camera that is rendered as part of a larger pass gets the scene only, without
    // flares, image filters, GUI or the last event.
    const bool drawsExtras = (renderFlags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (drawsExtras)
    {
        // Stereo is turned on a second time for the extras because the block above has already
        // ended it. Each begin has its own end, with its own keyword.
        const int stereoKeyword = CameraRenderBeginStereo(*this, passContext, renderFlags);
        // Flares, the post-scene events and the render-object callbacks are left out when the
        // results carry a replacement shader; the image filters below still run.
        if (results.m_ReplacementShader == nullptr)
        {
            RenderNodeQueue queue(kMemTempJobAlloc);
            InvokeRenderEvent(kCameraEventBeforePostScene, passContext, &queue);
            // Flares need a game object with an enabled flare layer. A camera without one goes
            // straight on to the callback.
            FlareLayer* flareLayer = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<FlareLayer>() : nullptr;
            if (flareLayer != nullptr && flareLayer->GetEnabled() && device != nullptr)
                GetFlareManager().RenderFlares(GetWorldToCameraMatrix());
            if (postSceneCallback != nullptr)
                postSceneCallback(*this);
            InvokeRenderEvent(kCameraEventAfterPostScene, passContext, &queue);
            if (manager != nullptr)
                manager->InvokeOnRenderObjectCallbacks();
        }
        // The end of the loop: the final image filters, and for the last camera of a stack drawing
        // into an intermediate the copy into the real target (the screen or the target texture).
        if (device != nullptr)
            RenderCameraImageFilters(*this, passContext, false);
        CameraRenderEndStereo(passContext, stereoKeyword);
    }
    // While the stereo path is on, the current target is kept for the caller. Otherwise it returns
    // to the camera's own, so no pointer to a stack intermediate is left behind.
    if (!m_StereoPath)
        m_CurrentTargetTexture = GetTargetTexture();
    // Cleared before the GUI layer and the last event, which therefore run with the camera no
    // longer counted as rendering.
    m_IsRendering = false;
    if (drawsExtras)
    {
        GUILayer* guiLayer = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<GUILayer>() : nullptr;
        if (!replacement && guiLayer != nullptr && guiLayer->GetEnabled())
            guiLayer->RenderGUILayer(GetCullingMask(), GetPixelRect(), passContext);
        RenderNodeQueue queue(kMemTempJobAlloc);
        InvokeRenderEvent(kCameraEventAfterEverything, passContext, &queue);
    }
    // Waits for culling work still attached to the results before cleaning up, since the results
    // belong to the caller and may be destroyed soon after the return.
    if (!results.m_SceneCullingFence.IsEmpty())
        SyncFence(results.m_SceneCullingFence);
    CleanupAfterRender();
}

// Loads matrices and shader values for a camera or an eye. The device must get projection and view
// before SetCameraShaderProps runs, because that method reads the combined matrix back from the
// device to find the clip planes.
void Camera::SetupRender(ShaderPassContext& passContext, const RenderMatrices& matrices, int renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // The pool's stereo mode holds only for the length of this method and is set to 0 at the end,
    // so later borrowers do not inherit this camera's mode.
    if (pool != nullptr)
        pool->m_StereoRenderMode = GetTempBufferStereoMode();
    // Drawing to the screen, a null target, counts as not HDR. The keyword is set either way, so
    // it does not carry over from the previous camera.
    const bool hdr = m_CurrentTargetTexture != nullptr && IsHDRRenderTextureFormat((RenderTextureFormat)m_CurrentTargetTexture->GetColorFormat());
    m_TargetIsHDR = hdr;
    passContext.keywords.Set(kShaderKeywordHDROn, hdr);
    // Without this flag the active target and viewport are left alone. The depth passes and
    // RestoreRenderState rely on that.
    if ((renderFlags & kRenderFlagSetViewport) != 0)
    {
        SetActiveTargets();
        device.SetViewport(GetScreenViewportRect());
    }
    device.SetProjectionMatrix(matrices.projection);
    device.SetViewMatrix(matrices.view);
    SetCameraShaderProps(passContext, matrices);
    // Without quality settings, billboards do not face the camera position.
    const QualitySettings* quality = GetQualitySettingsPtr();
    SetBillboardParams(passContext.keywords, device.GetBuiltinParamValues(), quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition,
                       matrices.view, matrices.position);
    if (pool != nullptr)
        pool->m_StereoRenderMode = 0;
}

void Camera::SetCameraShaderProps(ShaderPassContext& passContext, const RenderMatrices& matrices)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const CameraRenderBuiltins& b = GetCameraRenderBuiltins();
    values.SetVectorParam(b.worldSpaceCameraPos, Vector4f(matrices.position.x, matrices.position.y, matrices.position.z, 0.0f));

    // The view matrix looks down negative Z, while the matrix given to shaders has Z growing
    // forwards. A point 5 units ahead has view z = -5, and the flip makes it 5.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(flipZ, matrices.view, worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    values.SetMatrixParam(b.worldToCamera, worldToCamera);
    values.SetMatrixParam(b.cameraToWorld, cameraToWorld);

    // The reflection matrix keeps only directions: the translation is removed and y is scaled by
    // -1.
    Matrix4x4f reflection = worldToCamera;
    reflection.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    reflection.Scale(Vector3f(1.0f, -1.0f, 1.0f));
    passContext.sheet.SetMatrix(CameraPropertyNames::Reflection.index, reflection, 0);

    Plane planes[6];
    // Uses the product the device made from the matrices last set on it, not the matrices
    // argument, so a caller must have set those on the device first.
    ExtractProjectionPlanes(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj), planes);
    for (int i = 0; i < 6; ++i)
        values.SetVectorParam(b.clipPlanes0 + i, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));

    // Example: near 0.3 and far 1000 on a device that does not flip give (1, 0.3, 1000, 0.001).
    const float zNear = GetProjectionNear();
    const float zFar = GetProjectionFar();
    // A far of 0 has no reciprocal: the depth range is then empty and 0 stands for it.
    values.SetVectorParam(b.projectionParams, Vector4f(CameraRenderIsFlipped(device) ? -1.0f : 1.0f, zNear, zFar, zFar != 0.0f ? 1.0f / zFar : 0.0f));
    const Rectf pixels = GetPixelRect();
    // z and w hold 1 plus the size of a pixel, so shaders can get 1/width by subtracting 1. A
    // width of 1000 gives 1.001, and an empty rectangle gives plain 1 instead of a division by
    // zero.
    const float w = pixels.width, h = pixels.height;
    values.SetVectorParam(b.screenParams, Vector4f(w, h, w > 0.0f ? 1.0f + 1.0f / w : 1.0f, h > 0.0f ? 1.0f + 1.0f / h : 1.0f));
    values.SetVectorParam(b.zBufferParams, CalculateZBufferParams(device.UsesReversedDepth()));
    // Judged by the matrix and not by the camera's orthographic setting, so a projection set by
    // hand is classed correctly. A bottom row of (0,0,0,1) leaves w at 1, which means no
    // perspective.
    const bool orthographicProjection = matrices.projection.Get(3, 0) == 0.0f && matrices.projection.Get(3, 1) == 0.0f &&
                                        matrices.projection.Get(3, 2) == 0.0f && matrices.projection.Get(3, 3) == 1.0f;
    // Half extents of the orthographic view: size 5 with aspect 1.6 gives 8 and 5. They are
    // written for perspective cameras too, so a shader has to look at w before using them.
    values.SetVectorParam(b.orthoParams, Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicProjection ? 1.0f : 0.0f));
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(matrices.projection, inverseProjection);
    values.SetMatrixParam(b.cameraProjection, matrices.projection);
    values.SetMatrixParam(b.cameraInvProjection, inverseProjection);
    if (passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn))
    {
        // Reads back the eye index that RenderToCubemap stored. With a separation of 0.064, eye 0
        // gets -0.032 and the other eye 0.032.
        const int eye = int(values.GetVectorParam(b.stereoEyeIndex).x);
        const float half = matrices.stereoSeparation * (eye == 0 ? -0.5f : 0.5f);
        values.SetVectorParam(b.halfStereoSeparation, Vector4f(half, 0.0f, 0.0f, 0.0f));
    }
}

// ---- clears and sky ----

Material* Camera::GetSkyboxMaterial() const
{
    // Skybox components of game objects are not part of this program: the scene's sky serves.
    RenderSettings* settings = GetRenderSettingsPtr();
    // Null when there are no render settings or no sky. Clear then treats a skybox camera as one
    // with a solid colour.
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// Clears the camera's part of its target according to the clear flags. The viewport and scissor
// are changed only around the device clear and put back, so the caller's state is the same
// afterwards. With colorOnly, depth and stencil are left alone.
void Camera::Clear(bool colorOnly)
{
    GfxDevice* devicePtr = GetGfxDevicePtr();
    if (devicePtr == nullptr)
        return;
    GfxDevice& device = *devicePtr;
    const auto started = std::chrono::steady_clock::now();
    const bool skybox = GetSkyboxMaterial() != nullptr;
    int type = GetClearFlags();
    ColorRGBAf color = m_BackGroundColor;
    if (type == kSkybox && skybox)
    {
        // The sky will cover the colour, so the background colour does not matter here.
        color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    else
    {
        // On two renderers the active colour space says whether the target is linear; on the
        // others the device's sRGB write state does. The background colour is converted to match,
        // and alpha is left as it is.
        const int renderer = device.GetRenderer();
        const bool playerDecides = renderer == kGfxRendererOpenGLES20 || renderer == 11;
        const bool linear = playerDecides ? GetActiveColorSpace() == 1 : device.GetSRGBWrite();
        if (linear)
        {
            color.r = GammaToLinearSpace(color.r);
            color.g = GammaToLinearSpace(color.g);
            color.b = GammaToLinearSpace(color.b);
        }
    }
    uint32_t bits = 0;
    switch (type)
    {
        case kSkybox:
            // With a sky to draw, clearing colour would be wasted work. It is cleared all the same
            // when there is no sky material or when the device needs drawn clears.
            bits = skybox && !GetGraphicsCaps().forceDrawnClears ? (kGfxClearDepth | kGfxClearStencil) : kGfxClearAll;
            break;
        case kSolidColor:
            bits = kGfxClearAll;
            break;
        case kDepthOnly:
            bits = (kGfxClearDepth | kGfxClearStencil);
            break;
        // kDontClear ends here, before any viewport or scissor has been touched.
        default:
            return;
    }
    // For a depth-only camera this leaves no bits, and the test below returns without a device
    // call.
    if (colorOnly)
        bits &= kGfxClearColor;
    if (bits == 0)
        return;
    // A camera drawing into an intermediate of its stack clears all of it.
    RectInt rect = GetScreenViewportRect();
    // The target counts as an intermediate when it is neither the camera's own texture nor the
    // first of its explicit target buffers.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture() &&
        (m_TargetBuffers.textures[0] == nullptr || m_CurrentTargetTexture != m_TargetBuffers.textures[0]))
        rect = RectInt{0, 0, m_CurrentTargetTexture->GetDataWidth(), m_CurrentTargetTexture->GetDataHeight()};
    const RectInt previous = device.GetViewport();
    const int stereoMode = device.GetSinglePassStereo();
    RectInt previousEyes[2];
    if (stereoMode != 0)
    {
        // Both eyes at once: side by side halves of a double-wide target, else the whole rectangle.
        for (int eye = 0; eye < 2; ++eye)
        {
            previousEyes[eye] = device.GetStereoEyeViewport(eye);
            RectInt eyeRect = rect;
            // Side by side, a rectangle 2000 wide at x 0 gives each eye 1000 pixels, with eye 0 at
            // x 0 and eye 1 at x 1000. In the other stereo modes both eyes get the whole
            // rectangle.
            if (stereoMode == 1)
            {
                eyeRect.width = int(std::lround(rect.width * 0.5f));
                eyeRect.x = rect.x + eye * eyeRect.width;
            }
            device.SetStereoEyeViewport(eye, eyeRect);
        }
    }
    else
    {
        device.SetViewport(rect);
    }
    // Device clears cover the whole target whatever the viewport (GL's rule); a camera that draws
    // into part of it (split screen, picture in picture) clears only its part, through the
    // scissor box (the overlap when a box is already on), which is put back afterwards.
    const Vector2f targetSize = GetTargetSize(true);
    // For a target of 1920 by 1080, the right half of a split screen has x = 960 and so counts as
    // partial. Stereo clears never use the scissor path.
    const bool partial = stereoMode == 0 && (rect.x > 0 || rect.y > 0 || rect.x + rect.width < int(targetSize.x + 0.5f) ||
                                             rect.y + rect.height < int(targetSize.y + 0.5f));
    const bool hadScissor = device.IsScissorEnabled();
    const RectInt previousScissor = device.GetScissorRect();
    if (partial)
    {
        RectInt area = rect;
        if (hadScissor)
        {
            // Example: a rectangle (0, 0, 960, 1080) with a scissor of (800, 100, 400, 200) gives
            // the area (800, 100, 160, 200). When the two do not meet, the size is held at 0
            // instead of going negative.
            const int x0 = std::max(rect.x, previousScissor.x), y0 = std::max(rect.y, previousScissor.y);
            const int x1 = std::min(rect.x + rect.width, previousScissor.x + previousScissor.width);
            const int y1 = std::min(rect.y + rect.height, previousScissor.y + previousScissor.height);
            area = RectInt{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        device.SetScissorRect(area);
    }
    device.Clear(bits, color, 1.0f, 0);
    if (partial)
    {
        if (hadScissor)
            device.SetScissorRect(previousScissor);
        else
            device.DisableScissor();
    }
    // Puts back the same viewport that was replaced above: the two eye viewports in stereo, the
    // single one otherwise.
    if (stereoMode != 0)
        for (int eye = 0; eye < 2; ++eye)
            device.SetStereoEyeViewport(eye, previousEyes[eye]);
    else
        device.SetViewport(previous);
    const auto spent = std::chrono::steady_clock::now() - started;
    // Added to the running total, so several clears in one frame sum up.
    device.GetFrameStats().clearTime += std::chrono::duration<float>(spent).count();
}

namespace
{
    // The sky alone; the callers fire the sky's camera events around it.
    void CameraRenderDrawSky(Camera& camera, Material& material)
    {
        // Uses the camera's current matrices, so an eye or a cube-map face set on the camera
        // beforehand gets its own sky.
        SkyboxCameraView view;
        view.position = camera.GetCameraToWorldMatrix().GetPosition();
        view.nearClip = camera.GetProjectionNear();
        view.farClip = camera.GetProjectionFar();
        view.viewMatrix = camera.GetWorldToCameraMatrix();
        view.projectionMatrix = camera.GetProjectionMatrix();
        view.stereoWithoutInfiniteProjection = false;
        view.projectionFromIdentity = false;
        ::RenderSkybox(&material, view);
    }

    // This and the next three functions give the render loops plain function pointers to call the
    // camera through.
    void CameraRenderStepClear(Camera& camera, ShaderPassContext&) { camera.Clear(false); }
    void CameraRenderStepSetupTarget(Camera& camera, int)
    {
        // The target is bound before the viewport is set, so the viewport applies to the new
        // target.
        camera.SetActiveTargets();
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetViewport(camera.GetScreenViewportRect());
    }
    void CameraRenderStepCommandBuffers(Camera& camera, int cameraEvent, ShaderPassContext& passContext)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        camera.InvokeRenderEvent(cameraEvent, passContext, &queue);
    }
    // Draws without firing the skybox events; the loop runs those through the command-buffer step.
    // Camera::RenderSkybox below fires them itself, so calling both for one render would draw the
    // sky twice.
    void CameraRenderStepSkybox(Camera& camera, ShaderPassContext&)
    {
        if (camera.GetClearFlags() != Camera::kSkybox)
            return;
        if (Material* material = camera.GetSkyboxMaterial())
            CameraRenderDrawSky(camera, *material);
    }
}

// A new step needs its pointer filled in here as well.
RenderLoopCameraSteps GetCameraRenderLoopSteps()
{
    RenderLoopCameraSteps steps;
    steps.clearTarget = &CameraRenderStepClear;
    steps.setupTarget = &CameraRenderStepSetupTarget;
    steps.runCommandBuffers = &CameraRenderStepCommandBuffers;
    steps.renderSkybox = &CameraRenderStepSkybox;
    return steps;
}

// The stand-alone way to draw the sky, using the global context. A camera with other clear flags
// or no sky material returns before the events, so buffers attached to them do not run either.
void Camera::RenderSkybox()
{
    if (GetClearFlags() != kSkybox)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    RenderNodeQueue queue(kMemTempJobAlloc);
    ShaderPassContext& context = CameraRenderGlobalContext();
    InvokeRenderEvent(kCameraEventBeforeSkybox, context, &queue);
    CameraRenderDrawSky(*this, *material);
    InvokeRenderEvent(kCameraEventAfterSkybox, context, &queue);
}

bool Camera::HasCommandBuffers() const
{
    for (const dynamic_array<RenderingCommandBuffer*>& list : m_RenderEvents)
        if (!list.empty())
            return true;
    return false;
}

// Runs the command buffers attached to one event, in the order of the list. An event number out of
// range is ignored, and empty slots are skipped.
void Camera::InvokeRenderEvent(int event, ShaderPassContext& passContext, RenderNodeQueue* queue)
{
    if (event < 0 || event >= kRenderEventCount)
        return;
    // Buffers may remove themselves while they run: the list is walked by index.
    dynamic_array<RenderingCommandBuffer*>& buffers = m_RenderEvents[event];
    // The size is read on each pass, so a list that shrinks during the loop ends it early instead
    // of reading past the end.
    for (size_t i = 0; i < buffers.size(); ++i)
        if (RenderingCommandBuffer* buffer = buffers[i])
            ExecuteCommandBuffer(*buffer, passContext, queue, false, nullptr, buffer->GetQueue(), nullptr);
}

// ---- saved state ----

void Camera::SaveRenderState(CameraRenderState& state, ShaderPassContext& passContext) const
{
    // Some fields, such as the texture bytes, are filled in only under a condition; they stay zero
    // otherwise.
    std::memset(&state, 0, sizeof(state));
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    state.scissorRect = device.GetScissorRect();
    state.scissorEnabled = device.IsScissorEnabled();
    state.sRGBWrite = device.GetSRGBWrite();
    state.activeTexture = RenderTexture::GetActive();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // The camera is kept by instance id and not by pointer, so the restore looks it up afresh in
    // case it has been destroyed meanwhile.
    state.currentCamera = current != nullptr ? current->GetInstanceID() : kInstanceIDNone;
    state.currentStack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    state.world = device.GetWorldMatrix();
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
    // A negative offset means the sheet has no such texture yet. The flag records that, because
    // the restore treats a texture that was absent differently from one that was present.
    const int depthOffset = passContext.sheet.GetTextureValueOffset(CameraPropertyNames::CameraDepthTexture.index);
    state.hadDepthTexture = depthOffset >= 0;
    if (state.hadDepthTexture)
        std::memcpy(state.depthTexture, passContext.sheet.GetValueAt(depthOffset), sizeof(state.depthTexture));
    const int normalsOffset = passContext.sheet.GetTextureValueOffset(CameraPropertyNames::CameraDepthNormalsTexture.index);
    state.hadDepthNormalsTexture = normalsOffset >= 0;
    if (state.hadDepthNormalsTexture)
        std::memcpy(state.depthNormalsTexture, passContext.sheet.GetValueAt(normalsOffset), sizeof(state.depthNormalsTexture));
}

// Goes from coarse to fine: first the outer camera's whole setup, then the saved device values on
// top. In the other order SetupRender would overwrite the exact matrices that were saved.
void Camera::RestoreRenderState(const CameraRenderState& state, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* current = PPtr<Camera>(state.currentCamera);
    if (manager != nullptr)
        manager->SetCurrentCamera(current, state.currentStack);
    // Brings back the shader values of the camera that was rendering. Flags of 0 keep this from
    // binding its targets, because the saved active texture is restored next.
    if (current != nullptr && current->IsValidToRender())
        current->SetupRender(passContext, current->GetRenderMatrices(), 0);
    RenderTexture::SetActive(state.activeTexture);
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    if (state.scissorEnabled)
        device.SetScissorRect(state.scissorRect);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    // SetupRender computed the planes from the camera's own matrices, but the saved ones may
    // differ, for example for an eye. They are therefore computed again once the saved view and
    // projection are on the device.
    Plane planes[6];
    ExtractProjectionPlanes(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj), planes);
    const CameraRenderBuiltins& b = GetCameraRenderBuiltins();
    for (int i = 0; i < 6; ++i)
        device.GetBuiltinParamValues().SetVectorParam(b.clipPlanes0 + i, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
    const struct { const FastPropertyName* name; bool had; const uint8_t* bytes; } textures[2] = {
        {&CameraPropertyNames::CameraDepthTexture, state.hadDepthTexture, state.depthTexture},
        {&CameraPropertyNames::CameraDepthNormalsTexture, state.hadDepthNormalsTexture, state.depthNormalsTexture},
    };
    // Three cases: a texture saved earlier is put back, one that first appeared during the render
    // is emptied, and one absent both times is left alone.
    for (const auto& t : textures)
    {
        TextureProperty record;
        if (t.had)
            std::memcpy(&record, t.bytes, sizeof(record));
        else if (passContext.sheet.GetTextureValueOffset(t.name->index) >= 0)
        {
            // Set during the render where there was none before: it names no texture again.
            std::memcpy(&record, passContext.sheet.GetValueAt(passContext.sheet.GetTextureValueOffset(t.name->index)), sizeof(record));
            record.textureID = 0;
        }
        else
            continue;
        passContext.sheet.SetTextureProperty(t.name->index, record);
    }
}

// ---- stand-alone renders ----

void Camera::StandaloneRender(int renderFlags, Shader* replacementShader, const core::string& replacementTag, PerformRenderFunction* performRender)
{
    // A nested call for the same camera, say from one of its callbacks, is dropped without a
    // message.
    if (m_IsStandaloneRendering)
        return;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    m_IsStandaloneRendering = true;
    RenderManager& manager = GetRenderManager();
    manager.PrepareFrameForRendering();
    if (m_CameraType != kCameraTypePreview)
        GetBeforeStandaloneRenderCallbacks().Invoke(this);
    ShaderPassContext& passContext = CameraRenderGlobalContext();
    CameraRenderState saved;
    // The caller can give up the restore with a flag, which also saves the work of capturing the
    // state.
    const bool restore = (renderFlags & kRenderFlagDontRestoreState) == 0;
    if (restore)
        SaveRenderState(saved, passContext);
    {
        // Puts the camera in a stack of its own until the end of the block, so that it does not
        // draw into the stack of a camera being rendered around it.
        StandaloneCameraStackScope stackScope(*this);
        if (m_ImplicitAspect)
            CalculateImplicitAspect();
        // Only a frame opened here is closed here; within an outer frame both steps are left out.
        const bool beganFrame = !device->IsInsideFrame();
        if (beganFrame)
            device->BeginFrame();
        if (!device->IsValidState())
        {
            // The flag has to be cleared on this way out too, or the camera could never be
            // rendered stand-alone again.
            m_IsStandaloneRendering = false;
            if (beganFrame)
                device->EndFrame();
            return;
        }
        UpdateVelocity();
        if (IsScriptableRenderPipelineActive())
        {
            // The scriptable pipeline does its own culling and drawing, so no culling results are
            // made on this branch.
            RenderScriptable(passContext, renderFlags | kRenderFlagStandalone, nullptr, nullptr);
        }
        else
        {
            CullResults results;
            // The replacement shader reaches the loops through the culling results.
            CullForStandaloneRender(replacementShader, replacementTag.c_str(), results);
            // The stand-alone flag makes Render draw flares, filters and GUI even for a disabled
            // camera. The replacement flag keeps its script callbacks from running.
            const int flags = renderFlags | kRenderFlagStandalone | (replacementShader != nullptr ? kRenderFlagReplacementShader | kRenderFlagStandalone : 0);
            Render(results, passContext, nullptr, flags, performRender);
            // Empties the list of intermediate renderers kept for this camera, so they are not
            // drawn again in its next render.
            GetCameraIntermediateRenderersMap().ResizeList(GetInstanceID(), 0);
        }
        if (restore)
            RestoreRenderState(saved, passContext);
        if (beganFrame)
            device->EndFrame();
    }
    m_IsStandaloneRendering = false;
}

void Camera::RenderWithShader(int renderFlags, Shader* shader, const core::string& tag)
{
    StandaloneRender(renderFlags, shader, tag, &DefaultPerformRenderFunction::Instance());
}

void Camera::RenderFromScript()
{
    // Asks for the viewport flag, so SetupRender binds the camera's targets and does not draw into
    // whatever was active.
    StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(), &DefaultPerformRenderFunction::Instance());
}

// The counterpart of Render for a scriptable pipeline. It shares the same guard and warnings, but
// leaves culling and drawing to the pipeline.
void Camera::RenderScriptable(ShaderPassContext& passContext, int renderFlags, ScriptableRenderLoopCallback callback, void* callbackData)
{
    if (!IsValidToRender())
        return;
    // The order matters: the first call marks the camera as rendering and runs the callbacks, and
    // the second checks what they left and takes the mark off again on failure.
    if (!BeginRenderOrRefuse(true) || !StillValidAfterPreRender(true))
        return;
    GetRenderManager().PrepareFrameForRendering();
    // The pipeline takes an array of cameras, so one camera is passed as the address of a local
    // pointer.
    Camera* self = this;
    RenderCamerasWithScriptablePipeline(&self, 1, callback, callbackData);
    if (!m_StereoPath)
        m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    RenderNodeQueue queue(kMemTempJobAlloc);
    InvokeRenderEvent(kCameraEventAfterEverything, passContext, &queue);
}

// ---- cube maps ----

bool Camera::RenderToCubemap(Texture* target, int faceMask, ScriptableRenderLoopCallback callback, void* callbackData, int sizeMultiplier, int eye)
{
    // At most one of the two pointers is set, and the rest of the method tells the kinds of target
    // apart by which one it is.
    Cubemap* cubemap = target != nullptr && target->IsDerivedFrom(*TypeOf<Cubemap>()) ? static_cast<Cubemap*>(target) : nullptr;
    RenderTexture* cubeTexture = target != nullptr && target->IsDerivedFrom(*TypeOf<RenderTexture>()) ? static_cast<RenderTexture*>(target) : nullptr;
    GfxDevice* device = GetGfxDevicePtr();
    int renderFormat = 7;
    if (cubemap != nullptr)
    {
        // The faces are read back into the cube map's own pixel data, so it has to be readable.
        if (!cubemap->GetIsReadable())
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(),
                            "Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.", GetName());
            return false;
        }
        // A format of -1 is tested as 5, which is on the accepted list.
        int format = (int)cubemap->GetTextureFormat();
        if (format == -1)
            format = 5;
        if (!CameraRenderCubemapFormatAccepted(format, device != nullptr ? device->GetRenderer() : 0))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(),
                            "Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf.",
                            GetName());
            return false;
        }
        renderFormat = 7;
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDescriptor().dimension != 4)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(), "Render texture must be a cubemap for camera with name '%s'", GetName());
            return false;
        }
        renderFormat = cubeTexture->GetColorFormat();
    }
    else
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(),
                        "A valid cubemap texture or render texture must be provided for camera with name '%s'.", GetName());
        return false;
    }
    // This refusal is silent, unlike the ones above, so a caller has only the return value to go
    // by.
    if (!GetGraphicsCaps().hasRenderToCubemap || device == nullptr)
        return false;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    // From here on every early return must close the frame if it was opened here.
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    RenderManager& manager = GetRenderManager();
    manager.PrepareFrameForRendering();
    // Faces may be rendered larger and then scaled down. A multiplier of 2 with a face size of 512
    // renders at 1024 by 1024; values below 1 count as 1.
    const int multiplier = sizeMultiplier < 1 ? 1 : sizeMultiplier;
    const int faceSize = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTexture->GetDescriptor().width;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    const int antiAliasing = cubeTexture != nullptr ? cubeTexture->GetDescriptor().antiAliasing : 1;
    // One flat texture serves for all faces in turn: each is rendered into it and copied out
    // before the next one starts.
    RenderTexture* temporary =
        pool != nullptr && faceSize > 0 ? pool->GetTempBuffer(faceSize * multiplier, faceSize * multiplier, 2, renderFormat, 0, 0, antiAliasing, 0) : nullptr;
    if (temporary == nullptr)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(),
                        "Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", GetName());
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    ShaderPassContext& passContext = CameraRenderGlobalContext();
    CameraRenderState savedState;
    SaveRenderState(savedState, passContext);
    // From here the camera is borrowed for the faces: target, path, field of view, aspect, type
    // and matrices are overwritten. Each is saved first and put back after the loop.
    const InstanceID savedTarget = m_TargetTexture.GetInstanceID();
    m_TargetTexture.SetInstanceID(temporary->GetInstanceID());
    const MatrixState savedMatrices = GetMatrices();
    const int savedPath = m_RenderingPath;
    const float savedFov = m_FieldOfView;
    const float savedAspect = m_Aspect;
    const bool savedImplicitAspect = m_ImplicitAspect;
    const int savedType = m_CameraType;
    const bool savedStereoPath = m_StereoPath;
    const bool savedWinding = device->GetInvertWindingOrder();
    {
        StandaloneCameraStackScope stackScope(*this);
        // A 90 degree view with aspect 1 covers exactly one side of a cube, so the six views join
        // without gaps or overlap.
        m_FieldOfView = 90.0f;
        m_Aspect = 1.0f;
        m_ImplicitAspect = false;
        // The fields were written directly, so the cached projection has to be marked as out of
        // date.
        MarkProjectionsDirty();
        // Only forward and deferred are used for faces; a camera on another path is rendered in
        // forward.
        if (m_RenderingPath != kRenderPathForward && m_RenderingPath != kRenderPathDeferred)
            m_RenderingPath = kRenderPathForward;
        device->SetInvertWindingOrder(true);
        if (cubeTexture != nullptr)
            cubeTexture->DiscardContents(true, true);
        if (GetStereoEnabled())
            m_CameraType = kCameraTypeGame;
        // Read before the loop, because each face sets its own view matrix on the camera and a
        // position taken later would depend on it.
        const Vector3f position = GetCameraToWorldMatrix().GetPosition();
        for (int face = 0; face < 6; ++face)
        {
            // Bit n stands for face n: a mask of 5 renders faces 0 and 2, and 63 renders all six.
            if ((faceMask & (1 << face)) == 0)
                continue;
            m_CurrentTargetTexture = temporary;
            const bool stereoEye = eye == kLeftEye || eye == kRightEye;
            if (stereoEye)
            {
                // The keyword makes Render draw the world-position texture and makes
                // SetCameraShaderProps write the half separation, whose sign it takes from the eye
                // index stored here.
                passContext.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
                device->GetBuiltinParamValues().SetVectorParam(GetCameraRenderBuiltins().stereoEyeIndex, Vector4f(float(eye), 0.0f, 0.0f, 0.0f));
            }
            Matrix4x4f translation;
            // The world is moved to the camera first and then turned to the face. With the camera
            // at (2,0,0), a point at (7,0,0) becomes (5,0,0), and face 0 gives it view z = -5.
            translation.SetTranslate(-position);
            Matrix4x4f view;
            MultiplyMatrices4x4(CameraRenderCubeFaceRotation(face), translation, view);
            SetWorldToCameraMatrix(view);
            // Each face looks another way and so needs culling results of its own.
            CullResults results;
            UpdateVelocity();
            if (IsScriptableRenderPipelineActive())
            {
                RenderScriptable(passContext, kRenderFlagStandalone | kRenderFlagSetViewport, callback, callbackData);
            }
            else
            {
                CullForStandaloneRender(nullptr, nullptr, results);
                Render(results, passContext, nullptr, kRenderFlagStandalone | kRenderFlagSetViewport, &DefaultPerformRenderFunction::Instance());
                GetCameraIntermediateRenderersMap().ResizeList(GetInstanceID(), 0);
            }
            // Turned off before the copy, so the blit below does not run with the stereo cube-map
            // keyword.
            if (eye != kMonoEye)
                passContext.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);
            if (cubeTexture != nullptr)
            {
                // The face is bound here by hand, and the blit is called without
                // kBlitBindDestination so that it draws into this binding.
                RenderTexture::SetActive(cubeTexture, 0, face, 0);
                ImageFilters::Blit(passContext, temporary, cubeTexture, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), 0);
            }
            else if (multiplier < 2)
            {
                // ReadPixels takes its data from the active texture, so the rendered face has to
                // be active first.
                RenderTexture::SetActive(temporary);
                cubemap->ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, 0);
            }
            else
            {
                // An oversized face is scaled down on the graphics device first, because the read
                // copies pixels one to one at the face size.
                RenderTexture* faceTexture = pool->GetTempBuffer(faceSize, faceSize, 0, renderFormat, 0, 0, 1, 0);
                if (faceTexture == nullptr)
                {
                    LogStringFormat(__FILE__, __LINE__, kLogModeScriptError, GetInstanceID(),
                                    "Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", GetName());
                    // This face keeps its earlier pixels, and the remaining faces are still
                    // rendered.
                    continue;
                }
                ImageFilters::Blit(passContext, temporary, faceTexture, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), kBlitBindDestination);
                RenderTexture::SetActive(faceTexture);
                cubemap->ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, 0);
                pool->ReleaseTempBuffer(faceTexture);
            }
        }
    }
    m_TargetTexture.SetInstanceID(savedTarget);
    m_CurrentTargetTexture = nullptr;
    // The matrices go back before the path and projection fields, which are then set directly. The
    // projection is marked out of date once all of them are in place.
    SetMatrices(savedMatrices);
    m_RenderingPath = savedPath;
    m_FieldOfView = savedFov;
    m_Aspect = savedAspect;
    m_ImplicitAspect = savedImplicitAspect;
    m_CameraType = savedType;
    m_StereoPath = savedStereoPath;
    // The reset removes the last face's view. Only a view that had been set explicitly is put
    // back; otherwise the camera follows its transform again.
    ResetWorldToCameraMatrix();
    if (!savedMatrices.implicitWorldToCamera)
        SetWorldToCameraMatrix(savedMatrices.worldToCamera);
    MarkProjectionsDirty();
    // Comes after the camera's own fields are back, since the camera being restored may be this
    // very one and its setup reads those fields.
    RestoreRenderState(savedState, passContext);
    device->SetInvertWindingOrder(savedWinding);
    // Released only now, when the saved active texture has been bound again in its place.
    pool->ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        // The faces were read into the cube map's own data, so they are sent to the graphics
        // device once, after the last face.
        cubemap->ApplySettings();
        cubemap->UploadTexture(0);
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}

// ---- stereo ----

void Camera::RenderStereo(int renderFlags, int cullingFlags, PerformEyeRenderFunction* eyeRender)
{
    StereoRenderDevice* stereo = GetStereoRenderDevice();
    if (eyeRender == nullptr || stereo == nullptr)
        return;
    // While this is set, Render leaves the current target alone at its end instead of going back
    // to the camera's own.
    m_StereoPath = true;
    const MatrixState savedMatrices = GetMatrices();
    const Rectf savedViewport = m_NormalizedViewPortRect;
    // The mask gives the range of the loops: 1 runs eye 0 only, 2 runs eye 1 only and 3 runs both.
    // A mask of 0 gives first 1 and last 0, so the loops do not run.
    const int firstEye = (m_TargetEye & 1) != 0 ? 0 : 1;
    const int lastEye = (m_TargetEye & 2) != 0 ? 1 : 0;
    const float aspect = stereo->BeginCamera(*this, firstEye, GetSinglePassStereoTextureLayoutFactor(), m_NormalizedViewPortRect);
    // An aspect of 0 or less from the device leaves the camera's own in force.
    if (aspect > 0.0f)
        SetAspect(aspect);
    const bool combined = GetStereoSinglePassAllowed() && stereo->WantsCombinedCull();
    CullResults eyeResults[2];
    // Shared culling uses the first slot. When the eyes are culled apart, that slot belongs to eye
    // 0.
    CullResults& shared = eyeResults[0];
    if (combined)
    {
        // One view and projection supplied by the device stands for both eyes during culling.
        SetWorldToCameraMatrix(stereo->GetCullingView());
        SetProjectionMatrix(stereo->GetCullingProjection());
        Cull(shared, cullingFlags | 0x10);
    }
    else
    {
        // The flag stays off for the rest of this branch, so each eye's Render returns to the
        // camera's own target when it ends.
        m_StereoPath = false;
        for (int eye = firstEye; eye <= lastEye; ++eye)
        {
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            Cull(eyeResults[eye], cullingFlags);
        }
    }
    UpdateVelocity();
    const int stereoMode = GetSinglePassStereoTextureLayoutFactor();
    // A single pass needs shared culling results; with separate ones the eyes are drawn one after
    // the other even if a stereo layout is set.
    if (stereoMode != 0 && combined)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->SetStereoActiveEye(m_TargetEye);
        stereo->BeginEye(0, stereoMode);
        // The camera itself carries eye 0's matrices. Those of both eyes reach the device in
        // CameraRenderBeginStereo, which the mode flag below switches on.
        SetWorldToCameraMatrix(GetStereoViewMatrix(0));
        SetProjectionMatrix(GetStereoProjectionMatrix(0));
        // Layout 1 becomes single-pass, 2 instancing, and any other non-zero value multiview.
        const int modeFlag = stereoMode == 1 ? kRenderFlagSinglePassStereo : stereoMode == 2 ? kRenderFlagStereoInstancing : kRenderFlagStereoMultiview;
        (*eyeRender)(this, &shared, renderFlags | modeFlag);
        stereo->EndEye(0);
    }
    else
    {
        for (int eye = firstEye; eye <= lastEye; ++eye)
        {
            stereo->BeginEye(eye, stereoMode);
            // Set before the call, because the eye function reads its matrices back from the
            // camera.
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            (*eyeRender)(this, combined ? &shared : &eyeResults[eye], renderFlags);
            stereo->EndEye(eye);
            // Each eye starts from the camera's own viewport, whatever was done to it during the
            // last one.
            m_NormalizedViewPortRect = savedViewport;
        }
    }
    m_StereoPath = false;
    GetCameraIntermediateRenderersMap().ResizeList(GetInstanceID(), 0);
    // Lets go of the eye target before binding, so SetActiveTargets binds what the camera draws to
    // outside stereo.
    SetTargetTexture(nullptr);
    m_CurrentTargetTexture = GetTargetTexture();
    SetActiveTargets();
    m_NormalizedViewPortRect = savedViewport;
    SetMatrices(savedMatrices);
    // Runs last, after the aspect from the device and the eye matrices have served their purpose.
    CalculateImplicitAspect();
}
