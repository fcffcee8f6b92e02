#pragma once

// Camera: the component that defines a view of the scene. Where it looks from is its game
// object's transform; how it projects is one of three modes (an explicit matrix set by script,
// the implicit perspective or orthographic projection, or a physical lens with sensor, focal
// length and lens shift); where it draws is a normalized rectangle of its target texture or of
// the screen. The render manager keeps the enabled cameras in depth order and renders them each
// frame. Main thread only: render jobs read copies of the matrices taken when a render starts.
//
// Matrices are column-major like the rest of the engine; "row 3" is (m30, m31, m32, m33).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <cstdint>

class RenderTexture;
class RenderSurfaceBase;
class RenderingCommandBuffer;
class Shader;
class Material;
class Texture;
class RenderNodeQueue;
class RenderLoop;
class SharedRendererScene;
struct RenderLoopCameraSteps;
struct CullResults;
struct CameraCullingParameters;
struct SceneCullingParameters;
class CameraStackRenderingState;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;
class ScriptableRenderContext;
using ScriptableRenderLoopCallback = void (*)(ScriptableRenderContext& context, void* userData);

// A layer mask as stored in files: one 32-bit word of bits.
struct BitField
{
    uint32_t m_Bits;
};

class Camera : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum ClearFlags { kSkybox = 1, kSolidColor = 2, kDepthOnly = 3, kDontClear = 4 };
    enum ProjectionMatrixMode { kProjectionMatrixModeExplicit = 0, kProjectionMatrixModeImplicit = 1, kProjectionMatrixModePhysical = 2 };
    enum RenderingPath { kRenderPathUseGraphicsSettings = -1, kRenderPathVertex = 0, kRenderPathForward = 1, kRenderPathPrePass = 2, kRenderPathDeferred = 3 };
    enum CameraType { kCameraTypeGame = 1, kCameraTypePreview = 4, kCameraTypeVR = 8, kCameraTypeReflection = 16 };
    enum { kRenderEventCount = kCameraEventCount, kMaxTargetColorBuffers = 8, kLayerCount = 32 };
    // The eye argument of the conversions and matrices: 0 left, 1 right, 2 (or more) the mono view.
    enum MonoOrStereoscopicEye { kLeftEye = 0, kRightEye = 1, kMonoEye = 2 };
    // The near clip distance a perspective camera is raised to, and the far distance kept beyond it.
    static constexpr float kMinNearClip = 0.01f;
    static constexpr float kMinFieldOfView = 0.00001f;
    static constexpr float kMaxFieldOfView = 179.0f;

    // The render entry's customisation point: by default the camera's render loop.
    class PerformRenderFunction
    {
    public:
        virtual ~PerformRenderFunction() = default;
        virtual void operator()(Camera& camera, ShaderPassContext& passContext, const CullResults* cullResults) = 0;
    };
    // Calls the installed render loop (SetCameraRenderLoopFunction); nothing for a null camera or
    // null results.
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void operator()(Camera& camera, ShaderPassContext& passContext, const CullResults* cullResults) override;
        static DefaultPerformRenderFunction& Instance();
    };
    // Per-eye counterpart used by stereo renders: draws one eye from that eye's culling results.
    class PerformEyeRenderFunction
    {
    public:
        virtual ~PerformEyeRenderFunction() = default;
        virtual void operator()(Camera* camera, CullResults* renderContext, int renderFlags) = 0;
    };
    // Renders the eye with the camera's current matrices and the global shader state; nothing
    // unless both camera and culling results are given.
    class DefaultPerformEyeRenderFunction : public PerformEyeRenderFunction
    {
    public:
        void operator()(Camera* camera, CullResults* renderContext, int renderFlags) override;
        static DefaultPerformEyeRenderFunction& Instance();
    };

    // Saved and restored around special renders.
    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f nonJitteredProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitNonJitteredProjection;
    };

    // Explicit render targets set by script: up to eight colour surfaces and one depth surface.
    struct TargetBuffers
    {
        RenderSurfaceBase* color[kMaxTargetColorBuffers];
        int colorCount;
        RenderSurfaceBase* depth;
        // The render textures behind the colour surfaces (null for the back buffer).
        RenderTexture* textures[kMaxTargetColorBuffers];
    };

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    // The accepted former field name and the render manager.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- matrices ----
    Matrix4x4f GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Matrix4x4f CalculateImplicitWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetNonJitteredProjectionMatrix() const;
    Matrix4x4f GetCullingMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetStereoViewMatrix(int eye) const;
    Matrix4x4f GetStereoProjectionMatrix(int eye) const;
    const Matrix4x4f& GetStereoWorldToClipMatrix(int eye) const;
    Matrix4x4f GetPassProjectionMatrix() const;
    Matrix4x4f GetStereoPassProjectionMatrix(int eye) const;
    void SetPassProjectionMatrix(const Matrix4x4f& matrix);
    void ClearPassProjectionMatrix() { m_HasPassProjection = false; }
    Matrix4x4f GetProjectionWithNear(float zNear) const;
    Matrix4x4f GetStereoProjectionWithNear(float zNear, int eye) const;
    // The implicit projection for these clip distances, field of view and aspect.
    Matrix4x4f CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect) const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void ResetProjectionMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }
    MatrixState GetMatrices() const;
    void SetMatrices(const MatrixState& state);
    void SetCurrentViewProjection(const Matrix4x4f& matrix) { m_CurrentViewProjectionMatrix = matrix; }
    void SetStereoCurrentViewProjection(const Matrix4x4f& matrix, int eye);
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjectionMatrix; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjectionMatrix; }
    const Matrix4x4f& GetStereoPreviousViewProjection(int eye) const { return m_StereoPreviousViewProjectionMatrices[eye == kRightEye ? 1 : 0]; }
    void UpdatePreviousViewProjection();
    // Current and previous view-projection from the projection and view as the device sees them.
    void InitializeViewProjectionHistory();
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    // (width, height) of the view at a distance.
    Vector2f GetFrustumSize(float distance) const;
    float GetFrustumWidthAtFar() const;
    Vector3f GetLensShiftOffset() const;
    // The "_ZBufferParams" vector for this camera's clip distances. Degenerate distances (a near of
    // 0 or less, a far not beyond the near) are replaced by the nearest usable ones, so the vector
    // is always finite.
    Vector4f CalculateZBufferParams(bool reversedDepth) const;
    // The transform and the projection give finite matrices.
    bool HasFiniteMatrices() const;

    // ---- rectangles and validity ----
    Rectf GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    Rectf GetPixelRect() const { return GetCameraRect(false); }
    // The pixel rectangle against the target's size, its dynamically scaled size when asked.
    Rectf GetCameraRect(bool scaledSize) const;
    RectInt GetScreenViewportRect() const;
    bool IsValidToRender() const;
    int GetRenderingPath() const;
    void CalculateImplicitAspect();
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect() { CalculateImplicitAspect(); }
    bool IsDynamicResolutionEnabled() const;

    // ---- stereo (no stereo device exists here; the screen may report stereo) ----
    bool GetStereoEnabled() const;
    float GetStereoSeparation() const { return m_StereoSeparation; }
    bool GetStereoSinglePassAllowed() const;
    // The temporary pool's stereo mode while this camera renders: 0 mono, 1 two-pass, 2 single-pass.
    int GetTempBufferStereoMode() const { return GetStereoEnabled() ? (GetStereoSinglePassAllowed() ? 2 : 1) : 0; }
    int GetSinglePassStereoTextureLayoutFactor() const;

    // ---- conversions (eye: 0, 1 or the mono view) ----
    Vector3f WorldToScreenPoint(const Vector3f& p, int eye = kMonoEye, bool* success = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p, int eye = kMonoEye) const;
    Ray ScreenPointToRay(const Vector2f& p, int eye = kMonoEye) const;
    Vector3f WorldToViewportPoint(const Vector3f& p, int eye = kMonoEye) const;
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p, int eye = kMonoEye) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p, int eye = kMonoEye) const;
    // Bottom-left, top-left, top-right, bottom-right, in camera space at the distance.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4]) const;

    // ---- per-frame ----
    void UpdateVelocity();
    // Cull and render entries of the frame. Culling fills the results; the render runs the
    // camera's perform-render function and its post-scene stage.
    void Cull(CullResults& results, int cullingFlags = 0);
    void CleanupAfterRender();

    // ---- render ----
    // Render flags, passed through a render.
    enum RenderFlag
    {
        kRenderFlagStandalone = 1,            // render even when the camera is disabled
        kRenderFlagSinglePassStereo = 2,
        kRenderFlagSetViewport = 4,           // the viewport comes from the camera's rectangle
        kRenderFlagDontRestoreState = 0x10,   // a stand-alone render leaves the device state as it is
        kRenderFlagReplacementShader = 0x40,  // no pre/post-render messages, no GUI layer
        kRenderFlagStereoInstancing = 0x100,
        kRenderFlagStereoMultiview = 0x200,
    };
    // Taken from the camera when a render sets up the device.
    struct RenderMatrices
    {
        Matrix4x4f view;
        Matrix4x4f projection;
        Vector3f position;
        float stereoSeparation;
    };
    // The device and manager state a stand-alone or cube-map render puts back afterwards.
    struct CameraRenderState
    {
        RectInt viewport;
        RectInt scissorRect;
        bool scissorEnabled;
        bool sRGBWrite;
        RenderTexture* activeTexture;
        InstanceID currentCamera;
        CameraStackRenderingState* currentStack;
        Matrix4x4f world, view, projection;
        // "_CameraDepthTexture" and "_CameraDepthNormalsTexture", each value record whole.
        bool hadDepthTexture, hadDepthNormalsTexture;
        uint8_t depthTexture[36];
        uint8_t depthNormalsTexture[36];
    };

    // The render of a culled camera (null pass context: the global one).
    void Render(CullResults& results, ShaderPassContext& passContext, const RenderMatrices* matrices, int renderFlags,
                PerformRenderFunction* performRender = nullptr, void (*postSceneCallback)(Camera&) = nullptr);
    void Render(CullResults& results, ShaderPassContext& passContext, int renderFlags, PerformRenderFunction* performRender = nullptr,
                void (*postSceneCallback)(Camera&) = nullptr)
    {
        Render(results, passContext, nullptr, renderFlags, performRender, postSceneCallback);
    }
    // Cull and render outside the frame loop; the device state is put back unless flag 0x10.
    void StandaloneRender(int renderFlags, Shader* replacementShader, const core::string& replacementTag, PerformRenderFunction* performRender);
    void RenderWithShader(int renderFlags, Shader* shader, const core::string& tag);
    // The script render: flags 4, no replacement shader.
    void RenderFromScript();
    // A stand-alone render handed to the scriptable pipeline.
    void RenderScriptable(ShaderPassContext& passContext, int renderFlags, ScriptableRenderLoopCallback callback, void* callbackData);
    // The six faces (those of faceMask) into a cube map texture or a cube render texture.
    bool RenderToCubemap(Texture* target, int faceMask, ScriptableRenderLoopCallback callback, void* callbackData, int sizeMultiplier, int eye);
    // Clears the camera's target area by its clear flags.
    void Clear(bool colorOnly);
    void RenderSkybox();
    Material* GetSkyboxMaterial() const;
    // The event's command buffers. Image filters never run here: their chains belong to the
    // loop's image-filter steps (RenderImageFilters), which fire their own events around them.
    void InvokeRenderEvent(int event, ShaderPassContext& passContext, RenderNodeQueue* queue);
    void SetupRender(ShaderPassContext& passContext, const RenderMatrices& matrices, int renderFlags);
    void SetCameraShaderProps(ShaderPassContext& passContext, const RenderMatrices& matrices);
    RenderMatrices GetRenderMatrices() const;
    void SaveRenderState(CameraRenderState& state, ShaderPassContext& passContext) const;
    static void RestoreRenderState(const CameraRenderState& state, ShaderPassContext& passContext);
    // Renders a stereo camera eye by eye through the eye render function (nothing without a
    // stereo device).
    void RenderStereo(int renderFlags, int cullingFlags, PerformEyeRenderFunction* eyeRender);
    bool IsRenderingStereoPath() const { return m_StereoPath; }
    bool IsStandaloneRendering() const { return m_IsStandaloneRendering; }
    bool GetTargetIsHDR() const { return m_TargetIsHDR; }

    // ---- depth textures (CameraDepthTextures.cpp) ----
    // Bits of the depth texture mode.
    enum { kDepthTexDepthBit = 1, kDepthTexDepthNormalsBit = 2, kDepthTexMotionVectorsBit = 4 };
    // Decides which of the depth and depth-normals textures this render needs (the requested
    // mode, the rendering path, soft particles, screen-space shadows) and renders them; sets or
    // clears SOFTPARTICLES_ON in the render state.
    void UpdateDepthTextures(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags);
    // Each replaces the camera's previous texture of its kind.
    void RenderDepthTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags);
    void RenderDepthNormalsTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags);
    void RenderODSWorldTexture(const CullResults& results, SharedRendererScene* scene, ShaderPassContext& state, int renderFlags);
    // Clears the active texture with the colour, draws the scene with the replacement shader by
    // "RenderType" between the two camera events and publishes the texture under both names.
    void RenderReplacementTexture(SharedRendererScene* scene, ShaderPassContext& state, int renderFlags, Shader* shader, RenderTexture* texture,
                                  int propertyID, const ColorRGBAf& clearColor, int secondPropertyID, int firstEvent, int secondEvent);
    // The depth and depth-normals textures back to the pool.
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    RenderTexture* GetODSWorldTexture() const { return m_ODSWorldTexture; }
    // The built-in render texture of a type as command buffers see it: 4 the depth-normals
    // texture, 3 the depth texture, 2 the current target; otherwise the current stack's.
    RenderTexture* GetBuiltinRenderTexture(int type) const;

    // ---- properties, targets ----
    // Refused (warned) while the stereo device controls the field of view; else clamped to
    // [0.00001, 179].
    void SetFieldOfView(float fieldOfView);
    float GetFieldOfView() const;
    bool IsFieldOfViewLockedByStereo() const;
    void SetReplacementShader(Shader* shader, const core::string& tag);
    void ResetReplacementShader();
    Shader* GetReplacementShader() const;
    void SetTargetTexture(RenderTexture* texture);
    void SetTargetBuffersImpl(RenderTexture* texture, int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                              RenderTexture* const* textures);
    // Script-set colour and depth surfaces (no target texture); they stay the camera's target
    // until a target texture is set.
    void SetTargetBuffers(int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface, RenderTexture* const* textures);
    bool HasExplicitTargetBuffers() const { return m_ExplicitTargetBuffers; }
    void SetActiveTargets();
    bool GetIsRendering() const { return m_IsRendering; }
    // The render texture's release and destruction: cameras that drew into it fall back to the screen.
    static void OnRenderSurfacesReleased(RenderSurfaceBase* surface, RenderTexture* texture);
    static void OnTargetTextureReleased(RenderTexture* texture);
    // The image filters live in the camera's render loop, which runs them.
    void AddImageFilter(const ImageFilter& filter) { GetImageFilters().AddImageFilter(filter); }
    void RemoveImageFilter(const ImageFilter& filter) { GetImageFilters().RemoveImageFilter(filter); }
    ImageFilters& GetImageFilters();
    bool HasImageFilters() const;
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    bool HasCommandBuffers() const;
    dynamic_array<RenderingCommandBuffer*>& GetRenderEventBuffers(int event) { return m_RenderEvents[event]; }
    // Cameras in the render manager's on-screen and off-screen lists.
    static int GetAllCamerasCount();
    static int GetAllCamerasImpl(Camera** out, int capacity);

    // ---- culling (CameraCulling.cpp) ----
    // What a stereo device tells culling: the two eye views, the tolerance for their rotations
    // and the centre the eyes lie around. No device exists here; tests install a fake.
    struct StereoCullingDevice
    {
        Matrix4x4f eyeViews[2];
        float rotationTolerance;
        Vector3f eyeCenter;
    };
    // Sends "OnPreCull" to the camera's scripts and fires the script-side pre-cull delegate.
    typedef void (*PreCullScriptInvoker)(Camera& camera);
    static void SetPreCullScriptInvoker(PreCullScriptInvoker invoker);
    static PreCullScriptInvoker GetPreCullScriptInvoker();
    static void SetStereoCullingDevice(const StereoCullingDevice* device);
    static const StereoCullingDevice* GetStereoCullingDevice();

    // Stand-alone renders: culls even a disabled camera, with a replacement shader and tag.
    void CullForStandaloneRender(Shader* replacementShader, const char* replacementTag, CullResults& results);
    // The cull itself; the results stay invalid when it does not run (recursion, a camera not
    // valid to render, a camera a pre-cull script disabled).
    void CustomCull(const CameraCullingParameters& parameters, CullResults& results, bool runPreCull);
    void PrepareCullingParameters(const CameraCullingParameters& parameters, int renderingPath, CullResults& results);
    // LOD parameters, planes, mask and layer distances of this camera.
    void CalculateCullingParameters(SceneCullingParameters& parameters) const;
    void CalculateLODGroupData(CullResults& results) const;
    // One cull may serve both eyes: the eye views agree in rotation and both eyes lie near the
    // device's centre.
    bool CanUseCombinedStereoCulling() const;
    // The pre-cull scripts; false when they left the camera unable to cull.
    bool PreCull(int cullingFlags);
    // 32 per-layer cull distances (0: no limit of the layer's own).
    void SetLayerCullDistances(const float* distances);
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }

    // ---- fields ----
    int GetClearFlags() const { return (int)m_ClearFlags; }
    void SetClearFlags(int flags) { m_ClearFlags = (uint32_t)flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetProjectionMatrixMode() const { return m_projectionMatrixMode; }
    void SetProjectionMatrixMode(int mode);
    bool GetUsePhysicalProperties() const { return m_projectionMatrixMode == kProjectionMatrixModePhysical; }
    Vector2f GetSensorSize() const { return m_SensorSize; }
    void SetSensorSize(const Vector2f& size);
    Vector2f GetLensShift() const { return m_LensShift; }
    void SetLensShift(const Vector2f& shift);
    float GetFocalLength() const { return m_FocalLength; }
    // Stores it; in physical mode the field of view follows.
    void SetFocalLength(float focalLength);
    float GetNear() const { return m_NearClip; }
    void SetNear(float zNear);
    float GetFar() const { return m_FarClip; }
    void SetFar(float zFar);
    float GetFov() const { return m_FieldOfView; }
    // In physical mode the focal length follows.
    void SetFov(float fieldOfView);
    float GetPhysicalFieldOfView() const { return m_PhysicalFieldOfView; }
    float GetPhysicalVerticalShift() const { return m_PhysicalVerticalShift; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    int GetSerializedRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    RenderTexture* GetTargetTexture() const;
    InstanceID GetTargetTextureID() const { return m_TargetTexture.GetInstanceID(); }
    void SetTargetTextureID(InstanceID id) { m_TargetTexture.SetInstanceID(id); }
    // On this platform every camera draws to display 0, whatever it stored.
    int GetTargetDisplay() const { return 0; }
    int GetSerializedTargetDisplay() const { return m_TargetDisplay; }
    int GetTargetEye() const { return m_TargetEye; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    // The deferred loop clears the stencil once its lights are drawn when this is set.
    bool GetClearStencilAfterLighting() const { return m_ClearStencilAfterLighting; }
    void SetClearStencilAfterLighting(bool clear) { m_ClearStencilAfterLighting = clear; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    bool GetImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitNonJitteredProjectionMatrix() const { return m_ImplicitNonJitteredProjectionMatrix; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const TargetBuffers& GetTargetBuffers() const { return m_TargetBuffers; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    bool IsRendering() const { return m_IsRendering; }
    bool IsCulling() const { return m_IsCulling; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    // ---- script-facing: event mask and replacement shader ----
    int GetEventMask() const { return m_EventMask; }
    void SetEventMask(int mask) { m_EventMask = mask; }
    // The shader's instance ID (0 for none) and the tag it replaces by.
    void SetReplacementShaderID(InstanceID shader, const core::string& tag);
    void ResetReplacementShaderID() { SetReplacementShaderID(kInstanceIDNone, core::string()); }
    InstanceID GetReplacementShaderID() const { return m_ReplacementShader.GetInstanceID(); }
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    // Enabled and the game object active in the hierarchy.
    bool IsEnabledAndActive() const;
    // The render manager's once-per-episode warning about a transform that is not finite.
    bool& NonFiniteWarningGiven() { return m_NonFiniteWarningGiven; }

    // Focal length and field of view of a sensor height, clamped to the usable range.
    static float FocalLengthToFieldOfView(float focalLength, float sensorHeight);
    static float FieldOfViewToFocalLength(float fieldOfView, float sensorHeight);

private:
    // The start both renders share: a camera already rendering is refused with a warning (the
    // scriptable render words it its own way); otherwise the device frame is begun when needed, the
    // camera is marked rendering and the before-render callbacks run. False: do not render.
    bool BeginRenderOrRefuse(bool scriptable);
    // After the pre-render callbacks: a camera no longer valid to render is warned about and
    // unmarked. False: do not render.
    bool StillValidAfterPreRender(bool scriptable);
    void UpdateProjectionMatrix(Matrix4x4f& matrix) const;
    float ProjectionPlaneDistance(float side, float stored) const;
    // The focal-length conversion: clamped focal length, field of view, then the physical values.
    void ApplyFocalLength();
    void UpdatePhysicalValues();
    void MarkProjectionsDirty() { m_DirtyProjectionMatrix = true; m_DirtyNonJitteredProjectionMatrix = true; }
    Vector2f GetTargetSize(bool scaledSize) const;

    // ---- serialized (class version 2) ----
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    int32_t m_projectionMatrixMode;
    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    float m_FocalLength;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;

    // ---- run-time ----
    float m_Aspect;
    bool m_ImplicitAspect;
    Matrix4x4f m_WorldToCameraMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable Matrix4x4f m_NonJitteredProjectionMatrix;
    mutable bool m_DirtyNonJitteredProjectionMatrix;
    bool m_ImplicitNonJitteredProjectionMatrix;
    Matrix4x4f m_CullingMatrix;
    bool m_ImplicitCullingMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_StereoWorldToClipMatrices[2];
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_PassProjectionMatrix;
    bool m_HasPassProjection;
    float m_PhysicalFieldOfView;
    Vector2f m_PhysicalLensShift;
    float m_PhysicalVerticalShift;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_CurrentViewProjectionMatrix;
    Matrix4x4f m_StereoPreviousViewProjectionMatrices[2];
    Matrix4x4f m_StereoCurrentViewProjectionMatrices[2];
    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    float m_LayerCullDistances[kLayerCount];
    bool m_LayerCullSpherical;
    int32_t m_EventMask;
    int32_t m_DepthTextureMode;
    int32_t m_CameraType;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    int32_t m_OpaqueSortMode;
    bool m_ClearStencilAfterLighting;
    PPtr<Shader> m_ReplacementShader;
    core::string m_ReplacementTag;
    TargetBuffers m_TargetBuffers;
    RenderTexture* m_CurrentTargetTexture;
    bool m_IsRendering;
    bool m_IsStandaloneRendering;
    bool m_IsCulling;
    bool m_NonFiniteWarningGiven;
    dynamic_array<RenderingCommandBuffer*> m_RenderEvents[kRenderEventCount];
    // ---- render run-time ----
    // Made with the camera, freed with it; holds the image filters and the current render's context.
    RenderLoop* m_RenderLoop;
    bool m_ExplicitTargetBuffers;
    bool m_StereoPath;
    bool m_TargetIsHDR;
    float m_SavedFieldOfView;
    // Lent by the pool for the current render, null when none.
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    RenderTexture* m_ODSWorldTexture;
    Shader* m_ODSWorldShader;
};

// The camera operations of the script layer that reach physics.
namespace CameraScripting
{
    // A physics raycast: the game object of the first hit within the distance on the layers, or
    // null. Installed by a physics module; this program has none, so the slots start empty.
    typedef GameObject* (*PhysicsRaycastFunction)(const Ray& ray, float distance, uint32_t layerMask);
    void SetPhysicsRaycast(bool twoD, PhysicsRaycastFunction raycast);
    // The installed raycast (null: none), for callers that choose their own layers.
    PhysicsRaycastFunction GetPhysicsRaycast(bool twoD);
    // Null for a distance below the float epsilon, a direction of length 0.00001 or less, or no
    // physics. The layers are always the camera's culling and event masks without layer 2,
    // whatever mask the script gave.
    GameObject* RaycastTry(const Camera& camera, const Ray& ray, float distance, int layerMask);
    GameObject* RaycastTry2D(const Camera& camera, const Ray& ray, float distance, int layerMask);
}

// The render loop the default perform-render function calls. It starts as the camera's own
// RenderLoop (forward drawing of the culled scene); null puts that back.
typedef void (*CameraRenderLoopFunction)(Camera& camera, ShaderPassContext& passContext, const CullResults& cullResults);
void SetCameraRenderLoopFunction(CameraRenderLoopFunction function);
CameraRenderLoopFunction GetCameraRenderLoopFunction();
// What the loops call back into the camera render: its clear, its target set-up, its command
// buffers of an event and its sky. The loops start with these installed.
RenderLoopCameraSteps GetCameraRenderLoopSteps();
// Sends the script message of that name to every enabled script behaviour of the game object
// (how "OnPreRender" and "OnPostRender" reach scripts); the scripting layer may replace it.
typedef void (*CameraMessageSender)(Camera& camera, const char* message);
void SetCameraMessageSender(CameraMessageSender sender);
// The scripting layer's static camera delegates (pre-render 0, post-render 1), null when none.
typedef void (*CameraDelegate)(Camera& camera);
void SetCameraRenderDelegate(int which, CameraDelegate callback);
// Engine callbacks: before every camera render, and before a stand-alone render.
CallbackArray1<Camera*>& GetBeforeCameraRenderCallbacks();
CallbackArray1<Camera*>& GetBeforeStandaloneRenderCallbacks();

// Every constructed camera, enabled or not (order not kept), copied under the list's lock: the
// batch-delete thread frees cameras while the main thread makes others. Consulted when a render
// texture is released, never for rendering.
dynamic_array<Camera*> GetAllCameras();

// World point to screen point through a camera-to-world and world-to-clip matrix and a viewport.
// False (and (0, 0, 0)) when the point is on the camera's plane.
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport,
                   Vector3f& out);
// Screen point (z = distance in front of the camera) back to the world through the inverse
// world-to-clip matrix. False (and (0, 0, 0)) when it cannot be inverted there.
bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport,
                     Vector3f& out);
// Any off-diagonal element of the upper-left 3x3 is non-zero.
bool IsNotDiagonal3x3(const Matrix4x4f& m);
