/*
 * Holds one camera's settings and turns them into the view, projection, culling and clip matrices,
 * pixel rectangles and target sizes that rendering asks for. Setters store a value and mark the
 * projections dirty; the projection getters rebuild their cached matrix on the next read, while
 * the view matrix is derived from the Transform on each call unless one was set. The projection
 * mode decides the source: the field of view, the physical lens or an explicit matrix. Aspect
 * feeds both computed modes, so it has to be current before anything reads a projection.
 * Constructed cameras are also kept in a mutex-guarded list, apart from the RenderManager's own
 * registration.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroupManager.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
    // Degrees of the full angle whose half has the tangent t: 2 atan(t) · 180 / π.
    constexpr float kTwoAtanToDegrees = 114.59156f;
    // Bounds for h / focal length, where h is half the sensor height. ApplyFocalLength divides h
    // by them, so this larger factor gives the shortest focal length: with a 24 high sensor, 12 /
    // 114.588 is about 0.105, a field of view of 179 degrees.
    constexpr float kMinFocalLengthFactor = 114.58831f;      // tan(89.5°)
    constexpr float kMaxFocalLengthFactor = 8.726646e-8f;     // tan(0.000005°)
    constexpr float kMinSensorSize = 0.1f;

    struct SerializedVector2f
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector2f)
        float x, y;
    };

    template<class TransferFunction>
    void SerializedVector2f::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    template<class TransferFunction>
    void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name, int flags = 0)
    {
        SerializedVector2f stored = {value.x, value.y};
        transfer.Transfer(stored, name, flags);
        if (transfer.IsReading())
            value = Vector2f(stored.x, stored.y);
    }

    struct SerializedRectf
    {
        DECLARE_SERIALIZE_NO_PPTR(Rectf)
        float x, y, width, height;
    };

    template<class TransferFunction>
    void SerializedRectf::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(width);
        TRANSFER(height);
    }

    struct SerializedBitField
    {
        DECLARE_SERIALIZE_NO_PPTR(BitField)
        uint32_t m_Bits;
    };

    // Version 1 data used bit 5 for a group of layers that now has its own bits. A loaded mask of
    // 0x21 becomes 0xFFFF0021: the old bit stays and the upper sixteen are added. Raising the
    // version again must keep this step for the oldest data.
    template<class TransferFunction>
    void SerializedBitField::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
        // Version 1 masks had one bit for what later became the sixteen upper layers.
        if (transfer.IsVersionSmallerOrEqual(1) && (m_Bits & (1u << 5)) != 0)
            m_Bits |= 0xFFFF0000u;
    }

    float Deg2Rad(float degrees) { return degrees * (kPI / 180.0f); }

    // Tests each element of the matrix, so a single NaN or infinity is enough to fail it.
    bool IsFinite(const Matrix4x4f& m)
    {
        for (float f : m.m_Data)
            if (!IsFiniteBits(f))
                return false;
        return true;
    }
}

ZOLVA_IMPLEMENT_CLASS(Camera, 20, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
    // The list and the mutex that guards it. Take the mutex before touching cameras; the functions
    // here hold it only for one add, remove or copy.
    struct AllCamerasList
    {
        Mutex mutex;
        dynamic_array<Camera*> cameras{kMemManager};
    };

    AllCamerasList& AllCameras()
    {
        // Built on the first call, so a camera constructed during static initialization of another
        // unit still finds a ready list.
        static AllCamerasList list;
        return list;
    }

    void CameraAddToAll(Camera* camera)
    {
        AllCamerasList& all = AllCameras();
        Mutex::AutoLock lock(all.mutex);
        all.cameras.push_back(camera);
    }
}

// Returns a copy made under the lock, so the caller can iterate while cameras are added or
// removed. The copy does not keep the cameras alive: a pointer in it is good only as long as its
// camera exists.
dynamic_array<Camera*> GetAllCameras()
{
    AllCamerasList& all = AllCameras();
    Mutex::AutoLock lock(all.mutex);
    return all.cameras;
}

Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ClearFlags(kSkybox),
      m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f),
      m_projectionMatrixMode(kProjectionMatrixModeImplicit),
      m_SensorSize(36.0f, 24.0f),
      m_LensShift(0.0f, 0.0f),
      m_FocalLength(50.0f),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f),
      m_NearClip(0.3f),
      m_FarClip(1000.0f),
      m_FieldOfView(60.0f),
      m_Orthographic(false),
      m_OrthographicSize(5.0f),
      m_Depth(0.0f),
      m_CullingMask{0xFFFFFFFFu},
      m_RenderingPath(kRenderPathUseGraphicsSettings),
      m_TargetDisplay(0),
      m_TargetEye(3),
      m_HDR(true),
      m_AllowMSAA(true),
      m_AllowDynamicResolution(false),
      m_ForceIntoRT(false),
      m_OcclusionCulling(true),
      m_StereoConvergence(10.0f),
      m_StereoSeparation(0.022f),
      m_Aspect(1.0f),
      m_ImplicitAspect(true),
      m_WorldToCameraMatrix(Matrix4x4f::kIdentity),
      m_ImplicitWorldToCameraMatrix(true),
      m_ProjectionMatrix(Matrix4x4f::kIdentity),
      m_DirtyProjectionMatrix(true),
      m_NonJitteredProjectionMatrix(Matrix4x4f::kIdentity),
      m_DirtyNonJitteredProjectionMatrix(true),
      m_ImplicitNonJitteredProjectionMatrix(true),
      m_CullingMatrix(Matrix4x4f::kIdentity),
      m_ImplicitCullingMatrix(true),
      m_WorldToClipMatrix(Matrix4x4f::kIdentity),
      m_PassProjectionMatrix(Matrix4x4f::kIdentity),
      m_HasPassProjection(false),
      m_PhysicalFieldOfView(60.0f),
      m_PhysicalLensShift(0.0f, 0.0f),
      m_PhysicalVerticalShift(0.0f),
      m_PreviousViewProjectionMatrix(Matrix4x4f::kIdentity),
      m_CurrentViewProjectionMatrix(Matrix4x4f::kIdentity),
      m_LastPosition(0.0f, 0.0f, 0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_LayerCullSpherical(false),
      m_EventMask(-1),
      m_DepthTextureMode(0),
      m_CameraType(kCameraTypeGame),
      m_TransparencySortMode(0),
      m_TransparencySortAxis(0.0f, 0.0f, 1.0f),
      m_OpaqueSortMode(0),
      m_ClearStencilAfterLighting(false),
      m_TargetBuffers{},
      m_CurrentTargetTexture(nullptr),
      m_IsRendering(false),
      m_IsStandaloneRendering(false),
      m_IsCulling(false),
      m_NonFiniteWarningGiven(false),
      m_RenderLoop(CreateRenderLoop()),
      m_ExplicitTargetBuffers(false),
      m_StereoPath(false),
      m_TargetIsHDR(false),
      m_SavedFieldOfView(60.0f), m_DepthTexture(nullptr), m_DepthNormalsTexture(nullptr), m_ODSWorldTexture(nullptr),
      m_ODSWorldShader(nullptr)
{
    // One colour slot is declared from the start, with null surfaces. GetTargetSize and
    // IsDynamicResolutionEnabled read slot 0 and treat null as no buffer.
    m_TargetBuffers.colorCount = 1;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoWorldToClipMatrices[eye] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoViewMatrices[eye] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoProjectionMatrices[eye] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoPreviousViewProjectionMatrices[eye] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoCurrentViewProjectionMatrices[eye] = Matrix4x4f(Matrix4x4f::kIdentity);
    }
    for (float& d : m_LayerCullDistances)
        d = 0.0f;
    for (dynamic_array<RenderingCommandBuffer*>& list : m_RenderEvents)
        list.set_memory_label(label);
    // Comes last, so that other threads can find the camera through GetAllCameras only after its
    // fields and lists are set up.
    CameraAddToAll(this);
}

namespace
{
    // Moves the last entry into the freed slot, so the list order is not stable. A camera that is
    // not found is ignored, which lets both MainThreadCleanup and the destructor call this for the
    // same camera.
    void CameraRemoveFromAll(Camera* camera)
    {
        AllCamerasList& list = AllCameras();
        Mutex::AutoLock lock(list.mutex);
        dynamic_array<Camera*>& all = list.cameras;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (all[i] == camera)
            {
                all[i] = all.back();
                all.pop_back();
                return;
            }
        }
    }
}

Camera::~Camera()
{
    // A camera freed without its clean-up (memory-only deletion) must not stay in the list.
    CameraRemoveFromAll(this);
    // The render loop is made in the constructor and lives exactly as long as the camera, so
    // m_RenderLoop can be used without a null check in the other methods.
    DeleteRenderLoop(m_RenderLoop);
}

ImageFilters& Camera::GetImageFilters()
{
    return m_RenderLoop->GetImageFilters();
}

bool Camera::HasImageFilters() const
{
    const ImageFilters& filters = m_RenderLoop->GetImageFilters();
    return !filters.m_Filters.empty() || !filters.m_AfterOpaqueFilters.empty();
}

namespace
{
    // What a script pipeline culls with.
    bool ScriptableValuesOfCamera(const Camera& camera, ScriptableCameraValues& values)
    {
        // Goes through the getters rather than the fields, so the pipeline gets matrices brought
        // up to date from the current Transform and projection settings, and the pixel rectangle
        // of the current target.
        values.instanceID = camera.GetInstanceID();
        values.cullingMask = camera.GetCullingMask();
        const Rectf pixels = camera.GetPixelRect();
        const Rectf viewport = camera.GetNormalizedViewportRect();
        const float pixelRect[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
        const float normalized[4] = {viewport.x, viewport.y, viewport.width, viewport.height};
        for (int i = 0; i < 4; ++i)
        {
            values.pixelRect[i] = pixelRect[i];
            values.normalizedViewport[i] = normalized[i];
        }
        values.worldToCamera = camera.GetWorldToCameraMatrix();
        values.cameraToWorld = camera.GetCameraToWorldMatrix();
        values.projection = camera.GetProjectionMatrix();
        values.nearClip = camera.GetNear();
        values.farClip = camera.GetFar();
        for (int i = 0; i < Camera::kLayerCount; ++i)
            values.layerCullDistances[i] = camera.GetLayerCullDistances()[i];
        values.layerCullSpherical = camera.GetLayerCullSpherical();
        values.stereoEnabled = camera.GetStereoEnabled();
        values.stereoSeparation = camera.GetStereoSeparation();
        return true;
    }
}

namespace
{
    // Temporary textures of size -1 take the size of the camera being rendered.
    bool CurrentCameraPixelRect(RectInt* rect)
    {
        // Without a manager or a current camera the result is false and rect is left untouched, so
        // the caller must check the result before it reads the rectangle.
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return false;
        *rect = camera->GetScreenViewportRect();
        return true;
    }
}

// Installs the callbacks through which other modules ask about cameras. CleanupClass takes them
// out again before it shuts the RenderManager down, because CurrentCameraPixelRect calls into that
// manager.
void Camera::InitializeClass()
{
    // Data saved under the old key is read into the field that Transfer now calls "orthographic".
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RenderManager::InitializeClass();
    SetScriptableCameraValuesQuery(&ScriptableValuesOfCamera);
    SetCurrentCameraPixelRectQuery(&CurrentCameraPixelRect);
}

void Camera::CleanupClass()
{
    SetScriptableCameraValuesQuery(nullptr);
    SetCurrentCameraPixelRectQuery(nullptr);
    RenderManager::CleanupClass();
    DestroyCameraIntermediateRenderersMap();
}

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_projectionMatrixMode, "m_projectionMatrixMode");
    transfer.Align();
    TransferVector2(transfer, m_SensorSize, "m_SensorSize");
    TransferVector2(transfer, m_LensShift, "m_LensShift");
    transfer.Transfer(m_FocalLength, "m_FocalLength", kTransferMetaFlag0x800000);
    SerializedRectf rect = {m_NormalizedViewPortRect.x, m_NormalizedViewPortRect.y, m_NormalizedViewPortRect.width,
                            m_NormalizedViewPortRect.height};
    transfer.Transfer(rect, "m_NormalizedViewPortRect");
    if (transfer.IsReading())
        m_NormalizedViewPortRect = Rectf(rect.x, rect.y, rect.width, rect.height);
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kTransferMetaFlag0x800000);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    SerializedBitField mask = {m_CullingMask.m_Bits};
    transfer.Transfer(mask, "m_CullingMask");
    if (transfer.IsReading())
        m_CullingMask.m_Bits = mask.m_Bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kTransferMetaFlag0x800000);
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kTransferMetaFlag0x800000);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kTransferMetaFlag0x800000);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

// ---- life cycle ----

void Camera::Reset()
{
    // Puts the stored settings back to the same values as the constructor. A view or culling
    // matrix set from outside stays in force, since its implicit flag is not touched here.
    Super::Reset();
    m_ClearFlags = kSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_projectionMatrixMode = kProjectionMatrixModeImplicit;
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_RenderingPath = kRenderPathUseGraphicsSettings;
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = true;
    m_AllowMSAA = true;
    m_AllowDynamicResolution = false;
    m_ForceIntoRT = false;
    m_OcclusionCulling = true;
    m_StereoConvergence = 10.0f;
    m_StereoSeparation = 0.022f;
    m_Aspect = 1.0f;
    m_projectionMatrixMode = kProjectionMatrixModeImplicit;
    // The sort settings come from the project-wide graphics settings. Without those the camera
    // keeps the values it has.
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    MarkProjectionsDirty();
}

// Repairs values after loading or editing. The order matters: near is fixed before far is measured
// against it, orthographic forces the implicit mode before the physical branch is tested, and the
// physical branch writes m_FieldOfView before that is clamped.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = m_RenderingPath < -1 ? -1 : (m_RenderingPath > 3 ? 3 : m_RenderingPath);
    // NaN compares false: a NaN distance is replaced like a too small one.
    if (!m_Orthographic && !(m_NearClip >= kMinNearClip))
        m_NearClip = kMinNearClip;
    // Positive infinity passes the test above, and an orthographic camera skips that test
    // altogether, so that its near plane may be zero or negative. This catches what is left:
    // infinity and NaN.
    if (!IsFiniteBits(m_NearClip))
        m_NearClip = kMinNearClip;
    // Keeps the depth range from being empty or reversed, since the projection divides by far
    // minus near. With near 0.3 and far 0.2, far becomes 0.31.
    if (!(m_FarClip >= m_NearClip + 0.01f))
        m_FarClip = m_NearClip + 0.01f;
    if (m_Orthographic)
    {
        m_projectionMatrixMode = kProjectionMatrixModeImplicit;
        m_ImplicitNonJitteredProjectionMatrix = true;
    }
    if (m_projectionMatrixMode == kProjectionMatrixModePhysical)
    {
        if (!(m_SensorSize.x >= kMinSensorSize))
            m_SensorSize.x = kMinSensorSize;
        if (!(m_SensorSize.y >= kMinSensorSize))
            m_SensorSize.y = kMinSensorSize;
        // The sensor sizes are clamped first because this divides by the sensor width. It takes
        // the aspect from the target again, replacing one given through SetAspect, and
        // ApplyFocalLength then derives its values from the new aspect.
        CalculateImplicitAspect();
        ApplyFocalLength();
    }
    if (m_projectionMatrixMode == kProjectionMatrixModeImplicit || m_projectionMatrixMode == kProjectionMatrixModePhysical)
        m_ImplicitNonJitteredProjectionMatrix = true;
    if (!(m_FieldOfView >= kMinFieldOfView))
        m_FieldOfView = kMinFieldOfView;
    if (m_FieldOfView > kMaxFieldOfView)
        m_FieldOfView = kMaxFieldOfView;
    MarkProjectionsDirty();
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The list or the order may have changed with the loaded values.
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
    // Loading writes the fields directly, past the setters that would mark the cached projections.
    // The viewport rectangle may have changed as well, so an implicit aspect is worked out again;
    // an explicit one is kept.
    MarkProjectionsDirty();
    if (m_ImplicitAspect)
        CalculateImplicitAspect();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    // The aspect has to be set before the history is initialized, because the history multiplies
    // in the projection. This call also ends the effect of an earlier SetAspect.
    CalculateImplicitAspect();
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    // Starting from the current position keeps the first UpdateVelocity from measuring a jump from
    // a position left over from before the camera was added.
    m_LastPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    InitializeViewProjectionHistory();
}

void Camera::RemoveFromManager()
{
    // Only empties the camera's list of intermediate renderers; the map entry itself goes in
    // MainThreadCleanup.
    GetCameraIntermediateRenderersMap().ResizeList(GetInstanceID(), 0);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::MainThreadCleanup()
{
    // Each entry in the event lists stands for one reference held by the camera. A buffer listed
    // twice is therefore released twice, and the lists are cleared so that no released pointer
    // remains.
    for (dynamic_array<RenderingCommandBuffer*>& list : m_RenderEvents)
    {
        for (RenderingCommandBuffer* buffer : list)
            buffer->Release();
        list.clear();
    }
    CleanupAfterRender();
    CameraRemoveFromAll(this);
    // The LOD data and the intermediate renderers are keyed by instance ID, so both are removed
    // before the base class finishes its own clean-up.
    if (LODGroupManager* lods = GetLODGroupManagerPtr())
        lods->RemoveCameraData(GetInstanceID());
    GetCameraIntermediateRenderersMap().Remove(GetInstanceID());
    Super::MainThreadCleanup();
}

// Gives back what one render borrowed: the loop context, shadow maps, depth textures and the ODS
// texture. It is also run from MainThreadCleanup, and the null test and reset of m_ODSWorldTexture
// make a repeated call return that texture only once.
void Camera::CleanupAfterRender()
{
    m_CurrentTargetTexture = nullptr;
    // The render's context goes first: it points at the shadow maps of the same render.
    ReleaseRenderLoopContext(*m_RenderLoop);
    m_RenderLoop->m_ShadowMapCache.ReleaseAll();
    ReleaseDepthTextures();
    if (m_ODSWorldTexture != nullptr)
    {
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(m_ODSWorldTexture);
        m_ODSWorldTexture = nullptr;
    }
}

bool Camera::IsEnabledAndActive() const
{
    return GetEnabled() && m_GameObject != nullptr && m_GameObject->IsActive();
}

// ---- matrices ----

Matrix4x4f Camera::CalculateImplicitWorldToCameraMatrix() const
{
    Matrix4x4f view;
    // View space looks down negative z while a Transform looks along positive z, hence the flip.
    // For an unrotated camera at the origin, a point 5 units ahead gets z = -5. The Transform's
    // scale is left out, so scaling the object does not change the picture. Without a Transform
    // only the flip remains.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    if (transform != nullptr)
        view *= transform->GetWorldToLocalMatrixNoScale();
    return view;
}

Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    return m_ImplicitWorldToCameraMatrix ? CalculateImplicitWorldToCameraMatrix() : m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    // Inverts whichever view matrix is in force, set or implicit. Nothing is cached, so a caller
    // that needs the result several times should keep it.
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

Matrix4x4f Camera::CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect) const
{
    Matrix4x4f m;
    // m_OrthographicSize is half the height of the view volume. Size 5 with aspect 2 spans -10 to
    // 10 across and -5 to 5 up. The field of view has no effect here.
    if (m_Orthographic)
        m.SetOrtho(-m_OrthographicSize * aspect, m_OrthographicSize * aspect, -m_OrthographicSize, m_OrthographicSize, zNear, zFar);
    else
        m.SetPerspective(fieldOfView, aspect, zNear, zFar);
    return m;
}

// Writes the matrix for the physical and implicit modes. In explicit mode it leaves the argument
// as it was, which is why the callers handle that mode themselves.
void Camera::UpdateProjectionMatrix(Matrix4x4f& matrix) const
{
    if (m_projectionMatrixMode == kProjectionMatrixModePhysical)
    {
        // The sensor width is fitted to the image and the visible height follows from the aspect.
        // With a 36 x 24 sensor, focal length 50 and aspect 16:9, the visible height is 20.25,
        // giving about 22.9 degrees. m_FieldOfView is based on the full sensor height and would be
        // about 27.
        const float fov = std::atan((m_SensorSize.x / m_Aspect) / 2.0f / m_FocalLength) * kTwoAtanToDegrees;
        matrix.SetPerspective(fov, m_Aspect, m_NearClip, m_FarClip);
        // The shifts are fractions of the sensor size, and clip space is two units wide, hence the
        // factor 2. The vertical one is rescaled from sensor height to visible height: for the
        // same 16:9 example, a shift of 0.1 becomes 0.2 x 1.185, about 0.237.
        matrix.Get(0, 2) = 2.0f * m_LensShift.x;
        matrix.Get(1, 2) = 2.0f * m_LensShift.y * m_Aspect * m_SensorSize.y / m_SensorSize.x;
    }
    else if (m_projectionMatrixMode == kProjectionMatrixModeImplicit)
        matrix = CalculateProjectionMatrix(m_NearClip, m_FarClip, m_FieldOfView, m_Aspect);
}

// Rebuilds the cached matrix only if a setter marked it dirty, so const does not mean that nothing
// is written. The returned reference is to the cache and shows later changes; copy it to keep a
// fixed value.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_projectionMatrixMode != kProjectionMatrixModeExplicit)
        UpdateProjectionMatrix(m_ProjectionMatrix);
    m_DirtyProjectionMatrix = false;
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix() const
{
    // A matrix stored by SetProjectionMatrix clears the implicit flag and is returned as it is.
    // Otherwise explicit mode copies the projection, and the other modes compute the matrix afresh
    // from the settings.
    if (m_DirtyNonJitteredProjectionMatrix && m_ImplicitNonJitteredProjectionMatrix)
    {
        if (m_projectionMatrixMode == kProjectionMatrixModeExplicit)
            m_NonJitteredProjectionMatrix = GetProjectionMatrix();
        else
            UpdateProjectionMatrix(m_NonJitteredProjectionMatrix);
    }
    m_DirtyNonJitteredProjectionMatrix = false;
    return m_NonJitteredProjectionMatrix;
}

Matrix4x4f Camera::GetCullingMatrix() const
{
    if (!m_ImplicitCullingMatrix)
        return m_CullingMatrix;
    // Without an override, culling uses the same projection and view as drawing. An override stays
    // in place when the camera moves, until the implicit flag is set again.
    Matrix4x4f culling;
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), culling);
    return culling;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // Recomputed on each call, because the Transform can move without telling the camera. The
    // reference is to a member that the next call overwrites.
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

// No stereo device exists on this platform: the per-eye matrices are the stored ones.
Matrix4x4f Camera::GetStereoViewMatrix(int eye) const
{
    return m_StereoViewMatrices[eye == kRightEye ? 1 : 0];
}

Matrix4x4f Camera::GetStereoProjectionMatrix(int eye) const
{
    return m_StereoProjectionMatrices[eye == kRightEye ? 1 : 0];
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int eye) const
{
    // The index is passed on as an eye value, so this relies on kRightEye being 1. The loops over
    // eye 0 and 1 in the history methods rely on the same thing.
    const int e = eye == kRightEye ? 1 : 0;
    MultiplyMatrices4x4(GetStereoProjectionMatrix(e), GetStereoViewMatrix(e), m_StereoWorldToClipMatrices[e]);
    return m_StereoWorldToClipMatrices[e];
}

void Camera::SetPassProjectionMatrix(const Matrix4x4f& matrix)
{
    // While set, this one matrix replaces the camera's own projection and also that of both eyes
    // in the pass getters. GetProjectionMatrix is not affected.
    m_PassProjectionMatrix = matrix;
    m_HasPassProjection = true;
}

Matrix4x4f Camera::GetPassProjectionMatrix() const
{
    return m_HasPassProjection ? m_PassProjectionMatrix : GetProjectionMatrix();
}

Matrix4x4f Camera::GetStereoPassProjectionMatrix(int eye) const
{
    return m_HasPassProjection ? m_PassProjectionMatrix : GetStereoProjectionMatrix(eye);
}

namespace
{
    // m22 and m23 of a projection rewritten for a new depth range.
    Matrix4x4f WithDepthRange(Matrix4x4f m, float zNear, float zFar)
    {
        // zNear and zFar must differ. With near 1 and far 3 a perspective matrix gets -2 and -3: a
        // point at z = -1 gives clip z -1 with w 1, and one at z = -3 gives 3 with w 3, so depth
        // runs from -1 to 1. The orthographic terms, -1 and -2, map the same two points to -1 and
        // 1.
        const float range = zFar - zNear;
        if (m.IsPerspective())
        {
            m.Get(2, 2) = -(zNear + zFar) / range;
            m.Get(2, 3) = -2.0f * zNear * zFar / range;
        }
        else
        {
            m.Get(2, 2) = -2.0f / range;
            m.Get(2, 3) = -(zNear + zFar) / range;
        }
        return m;
    }
}

Matrix4x4f Camera::GetProjectionWithNear(float zNear) const
{
    // Only the depth terms change, so the picture stays where it was. Starting from the
    // non-jittered matrix keeps any sub-pixel offset of the main projection out of the result.
    return WithDepthRange(GetNonJitteredProjectionMatrix(), zNear, m_FarClip);
}

Matrix4x4f Camera::GetStereoProjectionWithNear(float zNear, int eye) const
{
    return WithDepthRange(GetStereoProjectionMatrix(eye), zNear, m_FarClip);
}

// Switches to explicit mode, after which changes to field of view, clip planes or aspect no longer
// alter the projection. A centred matrix also becomes the non-jittered one. A matrix with an x or
// y shift leaves the non-jittered matrix as it was, so a caller that adds jitter can set the
// centred matrix first.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_DirtyProjectionMatrix = false;
    m_projectionMatrixMode = kProjectionMatrixModeExplicit;
    // Off-centre terms are the x and y shifts of the projected centre (m02, m12).
    if (matrix.Get(0, 2) == 0.0f && matrix.Get(1, 2) == 0.0f)
    {
        m_NonJitteredProjectionMatrix = matrix;
        m_ImplicitNonJitteredProjectionMatrix = false;
        m_DirtyNonJitteredProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    // Goes to the implicit mode even if the camera was physical before the matrix was set; the
    // physical mode has to be chosen again.
    m_projectionMatrixMode = kProjectionMatrixModeImplicit;
    m_ImplicitNonJitteredProjectionMatrix = true;
    MarkProjectionsDirty();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

// Copies the raw members without bringing them up to date. A matrix whose implicit flag is true
// may be stale in the state, which does no harm because SetMatrices marks the projections dirty
// and they are computed again.
Camera::MatrixState Camera::GetMatrices() const
{
    MatrixState state;
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.nonJitteredProjection = m_NonJitteredProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_projectionMatrixMode != kProjectionMatrixModeExplicit;
    state.implicitNonJitteredProjection = m_ImplicitNonJitteredProjectionMatrix;
    return state;
}

void Camera::SetMatrices(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonJitteredProjectionMatrix = state.nonJitteredProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    // The state only records whether the projection was explicit. A camera that is still physical
    // stays physical, but one that went from physical to explicit since GetMatrices comes back as
    // implicit.
    if (state.implicitProjection && m_projectionMatrixMode == kProjectionMatrixModeExplicit)
        m_projectionMatrixMode = kProjectionMatrixModeImplicit;
    else if (!state.implicitProjection)
        m_projectionMatrixMode = kProjectionMatrixModeExplicit;
    m_ImplicitNonJitteredProjectionMatrix = state.implicitNonJitteredProjection;
    MarkProjectionsDirty();
}

void Camera::SetStereoCurrentViewProjection(const Matrix4x4f& matrix, int eye)
{
    m_StereoCurrentViewProjectionMatrices[eye == kRightEye ? 1 : 0] = matrix;
}

void Camera::UpdatePreviousViewProjection()
{
    // Has to run before the new frame's matrices are stored as current. If it ran afterwards,
    // previous and current would be equal and no camera motion could be derived from them.
    m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
    if (GetStereoEnabled())
        for (int eye = 0; eye < 2; ++eye)
            m_StereoPreviousViewProjectionMatrices[eye] = m_StereoCurrentViewProjectionMatrices[eye];
}

void Camera::InitializeViewProjectionHistory()
{
    // The device projection of this back end keeps the engine's clip-space convention.
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_CurrentViewProjectionMatrix);
    // Previous starts equal to current, so the first frame shows no motion.
    m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
    if (GetStereoEnabled())
        for (int eye = 0; eye < 2; ++eye)
        {
            MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), GetStereoViewMatrix(eye), m_StereoCurrentViewProjectionMatrices[eye]);
            m_StereoPreviousViewProjectionMatrices[eye] = m_StereoCurrentViewProjectionMatrices[eye];
        }
}

// Covers the third column too, so the off-centre terms m02 and m12 count. The comparison with zero
// is exact.
bool IsNotDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

// The distance of the near (side -1) or far (side +1) clip plane of a projection: the plane is
// row 3 - side · row 2, normalized by its first three columns.
float Camera::ProjectionPlaneDistance(float side, float stored) const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    // Implicit projections are built from the stored distances, so those are exact already. For
    // shifted or otherwise skewed matrices the formula below is not used and the stored distance
    // is returned.
    if (m_projectionMatrixMode == kProjectionMatrixModeImplicit || IsNotDiagonal3x3(m))
        return stored;
    const Vector3f plane(m.Get(3, 0) - side * m.Get(2, 0), m.Get(3, 1) - side * m.Get(2, 1), m.Get(3, 2) - side * m.Get(2, 2));
    const float length = Magnitude(plane);
    // A projection with its far plane at infinity has m22 equal to m32, which makes the far
    // plane's normal zero. The stored distance then stands in; a NaN length ends up here as well.
    if (!(length > 0.0f))
        return stored;
    // With near 1 and far 3, m22 is -2, m23 is -3 and m32 is -1. For near the normal's z is -3,
    // and -1 x (0 - 3) / 3 gives 1. For far it is 1, and (0 + 3) / 1 gives 3.
    return side * (m.Get(3, 3) - side * m.Get(2, 3)) / length;
}

float Camera::GetProjectionNear() const
{
    return ProjectionPlaneDistance(-1.0f, m_NearClip);
}

float Camera::GetProjectionFar() const
{
    return ProjectionPlaneDistance(1.0f, m_FarClip);
}

// Width and height of the view volume at a distance. An orthographic volume is equally large at
// any distance. At 90 degrees and distance 10 the height is 2 x 10 x tan 45, that is 20. In
// physical mode the aspect-corrected angle is used, which UpdatePhysicalValues must have
// refreshed.
Vector2f Camera::GetFrustumSize(float distance) const
{
    float height;
    if (m_Orthographic)
        height = 2.0f * m_OrthographicSize;
    else
    {
        const float fov = m_projectionMatrixMode == kProjectionMatrixModePhysical ? m_PhysicalFieldOfView : m_FieldOfView;
        height = 2.0f * distance * std::tan(Deg2Rad(fov) * 0.5f);
    }
    return Vector2f(height * m_Aspect, height);
}

Vector4f Camera::CalculateZBufferParams(bool reversedDepth) const
{
    float zNear = GetProjectionNear();
    float zFar = GetProjectionFar();
    // An orthographic near of 0 (or a negative one) has no ratio; the smallest perspective near
    // keeps the vector finite and the depth ordering intact.
    if (!(zNear >= kMinNearClip) || !IsFiniteBits(zNear))
        zNear = kMinNearClip;
    if (!(zFar > zNear) || !IsFiniteBits(zFar))
        zFar = zNear + 0.01f;
    // Made so that 1 / (x d + y) is depth as a fraction of far, and 1 / (z d + w) is the distance
    // itself. Near 0.5 and far 100 give (-199, 200, -1.99, 2): d = 0 yields 0.5 and d = 1 yields
    // 100. Reversed depth gives (199, 1, 1.99, 0.01), where d = 1 is the near plane.
    const float ratio = zFar / zNear;
    if (reversedDepth)
    {
        const float x = -(1.0f - ratio);
        return Vector4f(x, 1.0f, x / zFar, 1.0f / zFar);
    }
    const float x = 1.0f - ratio;
    return Vector4f(x, ratio, x / zFar, ratio / zFar);
}

bool Camera::HasFiniteMatrices() const
{
    return IsFinite(GetWorldToCameraMatrix()) && IsFinite(GetProjectionMatrix());
}

// ---- physical lens ----

float Camera::FocalLengthToFieldOfView(float focalLength, float sensorHeight)
{
    const float h = sensorHeight * 0.5f;
    return std::atan(h / focalLength) * kTwoAtanToDegrees;
}

float Camera::FieldOfViewToFocalLength(float fieldOfView, float sensorHeight)
{
    // Clamping keeps the tangent away from zero and from the pole at 180 degrees. NaN and infinity
    // become the smallest angle. The factor pi / 360 converts to radians and halves in one step:
    // 90 degrees on a 24 high sensor gives a focal length of 12.
    const float fov = fieldOfView < kMinFieldOfView || !IsFiniteBits(fieldOfView) ? kMinFieldOfView
                    : (fieldOfView > kMaxFieldOfView ? kMaxFieldOfView : fieldOfView);
    return (sensorHeight * 0.5f) / std::tan(fov * kPI / 360.0f);
}

// Brings the focal length into range and derives the rest from it. In physical mode the focal
// length is the leading value and m_FieldOfView follows, so anything written to m_FieldOfView
// beforehand is lost. A NaN focal length becomes the lowest one.
void Camera::ApplyFocalLength()
{
    const float h = m_SensorSize.y * 0.5f;
    const float lowest = h / kMinFocalLengthFactor;
    const float highest = h / kMaxFocalLengthFactor;
    if (!(m_FocalLength >= lowest))
        m_FocalLength = lowest;
    if (m_FocalLength > highest)
        m_FocalLength = highest;
    m_FieldOfView = FocalLengthToFieldOfView(m_FocalLength, m_SensorSize.y);
    MarkProjectionsDirty();
    UpdatePhysicalValues();
}

// Keeps copies of the lens values that UpdateProjectionMatrix works out for itself, and the two
// formulas must stay in step. Call it after a change of aspect, sensor size, shift or focal
// length. The vertical shift here lacks the factor 2 of the matrix term.
void Camera::UpdatePhysicalValues()
{
    m_PhysicalFieldOfView = std::atan((m_SensorSize.x / m_Aspect) / 2.0f / m_FocalLength) * kTwoAtanToDegrees;
    m_PhysicalLensShift = m_LensShift;
    m_PhysicalVerticalShift = m_LensShift.y * m_Aspect * m_SensorSize.y / m_SensorSize.x;
}

void Camera::SetProjectionMatrixMode(int mode)
{
    m_projectionMatrixMode = mode;
    // Entering the physical mode replaces m_FieldOfView with the lens angle, and that angle stays
    // when the mode is switched back to implicit.
    if (mode == kProjectionMatrixModePhysical)
        ApplyFocalLength();
    if (mode != kProjectionMatrixModeExplicit)
        m_ImplicitNonJitteredProjectionMatrix = true;
    MarkProjectionsDirty();
}

void Camera::SetSensorSize(const Vector2f& size)
{
    // The size is stored in each mode but takes effect only in the physical one;
    // SetProjectionMatrixMode applies it later. NaN fails the comparison and becomes the minimum.
    m_SensorSize = Vector2f(size.x >= kMinSensorSize ? size.x : kMinSensorSize, size.y >= kMinSensorSize ? size.y : kMinSensorSize);
    if (GetUsePhysicalProperties())
        ApplyFocalLength();
}

void Camera::SetLensShift(const Vector2f& shift)
{
    m_LensShift = shift;
    MarkProjectionsDirty();
    if (GetUsePhysicalProperties())
        UpdatePhysicalValues();
}

void Camera::SetFocalLength(float focalLength)
{
    // Stored unclamped outside the physical mode. ApplyFocalLength limits it once that mode is
    // active.
    m_FocalLength = focalLength;
    if (GetUsePhysicalProperties())
        ApplyFocalLength();
}

void Camera::SetFov(float fieldOfView)
{
    if (GetUsePhysicalProperties())
    {
        // The angle is turned into a focal length using the full sensor height, and
        // ApplyFocalLength then writes m_FieldOfView back from it. On a 24 high sensor, 60 degrees
        // becomes a focal length of about 20.8.
        m_FocalLength = FieldOfViewToFocalLength(fieldOfView, m_SensorSize.y);
        ApplyFocalLength();
        return;
    }
    // Taken as given, like the values in SetNear and SetFar. Unusable combinations are rejected by
    // IsValidToRender or corrected by CheckConsistency.
    m_FieldOfView = fieldOfView;
    MarkProjectionsDirty();
}

void Camera::SetNear(float zNear)
{
    m_NearClip = zNear;
    MarkProjectionsDirty();
}

void Camera::SetFar(float zFar)
{
    m_FarClip = zFar;
    MarkProjectionsDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    if (orthographic == m_Orthographic)
        return;
    // The physical mode builds a perspective matrix whatever m_Orthographic says, and an explicit
    // matrix ignores it. Changing the flag in either direction therefore returns to the implicit
    // mode first.
    if (m_projectionMatrixMode != kProjectionMatrixModeImplicit)
        SetProjectionMatrixMode(kProjectionMatrixModeImplicit);
    m_Orthographic = orthographic;
    if (orthographic)
        m_ImplicitNonJitteredProjectionMatrix = true;
    MarkProjectionsDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionsDirty();
}

// ---- rectangles ----

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Get();
}

// Looks for the size in order: target texture, colour buffer 0 or else the depth buffer, screen.
// With none of them the size is zero, which CalculateImplicitAspect must cope with. scaledSize
// makes a difference only for a target texture.
Vector2f Camera::GetTargetSize(bool scaledSize) const
{
    if (RenderTexture* texture = GetTargetTexture())
    {
        if (scaledSize)
            return Vector2f(float(texture->GetScaledWidth()), float(texture->GetScaledHeight()));
        return Vector2f(float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    const RenderSurfaceBase* buffer = m_TargetBuffers.color[0] != nullptr ? m_TargetBuffers.color[0] : m_TargetBuffers.depth;
    if (buffer != nullptr && !buffer->backBuffer)
        return Vector2f(float(buffer->width), float(buffer->height));
    if (buffer != nullptr)
        return Vector2f(float(buffer->width), float(buffer->height));
    if (ScreenManager* screen = GetScreenManagerPtr())
        return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    return Vector2f(0.0f, 0.0f);
}

Rectf Camera::GetCameraRect(bool scaledSize) const
{
    const Vector2f size = GetTargetSize(scaledSize);
    const Rectf& n = GetNormalizedViewportRect();
    // The normalized rectangle scales with the target and is then clamped to it. The right half of
    // a 1920 x 1080 target is x 960, width 960, height 1080.
    Rectf rect(n.x * size.x, n.y * size.y, n.width * size.x, n.height * size.y);
    rect.Clamp(size.x, size.y);
    return rect;
}

RectInt Camera::GetScreenViewportRect() const
{
    const Rectf r = GetPixelRect();
    RectInt out;
    out.x = int32_t(std::floor(r.x + 0.5f));
    out.y = int32_t(std::floor(r.y + 0.5f));
    // Rounds the far edge and subtracts the rounded origin, rather than rounding the size, so
    // neighbouring viewports meet without a gap or overlap. Two halves of a target 1001 wide
    // become 0 to 501 and 501 to 1001, with widths 501 and 500.
    out.width = int32_t(r.x + r.width + 0.5f) - out.x;
    out.height = int32_t(r.y + r.height + 0.5f) - out.y;
    return out;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        CalculateImplicitAspect();
    else if (GetUsePhysicalProperties())
        UpdatePhysicalValues();
}

void Camera::CalculateImplicitAspect()
{
    const Rectf r = GetPixelRect();
    // A zero height, as when no target or screen exists yet, gives aspect 1 instead of a division
    // by zero. Calling this also makes the aspect implicit again.
    m_Aspect = r.height == 0.0f ? 1.0f : r.width / r.height;
    MarkProjectionsDirty();
    m_ImplicitAspect = true;
    if (GetUsePhysicalProperties())
        UpdatePhysicalValues();
}

// Fixes the aspect, so that later changes to the viewport rectangle leave it alone until
// CalculateImplicitAspect runs.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionsDirty();
    m_ImplicitAspect = false;
    if (GetUsePhysicalProperties())
        UpdatePhysicalValues();
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // Written so that NaN fails every test.
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f))
        return false;
    // The rectangle must overlap the target, not lie inside it. With x = -0.5, a width of 0.6
    // passes and a width of 0.4 fails.
    if (!(r.x < 1.0f) || !(r.x + r.width > 0.0f))
        return false;
    if (!(r.y < 1.0f) || !(r.y + r.height > 0.0f))
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // An orthographic camera may have a near plane at or behind its position, so only the size is
    // tested, by magnitude.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    // A straight angle has no perspective: its projection cannot be inverted.
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f && std::fabs(m_FieldOfView) < 180.0f;
}

// Returns the path that can really be used, which may differ from the stored setting. The setting
// is first resolved through the graphics tier, then falls back to forward if the device lacks
// support.
int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderPathUseGraphicsSettings)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetTierRenderingPath() : kRenderPathForward;
    }
    if (path == kRenderPathVertex || path == kRenderPathForward)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((path == kRenderPathPrePass && !caps.supportsRenderingPath2) || (path == kRenderPathDeferred && !caps.supportsRenderingPath3))
        return kRenderPathForward;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // The two remaining paths are kept only for a centred perspective projection. An orthographic
    // camera, a physical lens with a shift or a jittered explicit matrix gets forward.
    if (m_Orthographic || projection.Get(0, 2) != 0.0f || projection.Get(1, 2) != 0.0f)
        return kRenderPathForward;
    return path;
}

bool Camera::IsDynamicResolutionEnabled() const
{
    // The first target that exists decides: the texture of the running render, then colour buffer
    // 0, then depth. A later one is not consulted even if the first says no.
    if (m_CurrentTargetTexture != nullptr)
        return m_CurrentTargetTexture->IsDynamicallyScaled();
    if (m_TargetBuffers.color[0] != nullptr)
        return (m_TargetBuffers.color[0]->flags & kSurfaceCreateDynamicScale) != 0;
    if (m_TargetBuffers.depth != nullptr)
        return (m_TargetBuffers.depth->flags & kSurfaceCreateDynamicScale) != 0;
    // No device of this program resizes its targets dynamically.
    return false;
}

bool Camera::GetStereoEnabled() const
{
    // Eye by eye through the stereo render, a camera with a target texture counts as stereo too.
    if (m_StereoPath)
        return true;
    ScreenManager* screen = GetScreenManagerPtr();
    const bool stereoScreen = screen != nullptr && screen->IsStereoDisplay();
    if (!stereoScreen)
        return false;
    return GetTargetTexture() == nullptr || m_CameraType == kCameraTypeVR;
}

bool Camera::GetStereoSinglePassAllowed() const
{
    // A view matrix given through SetWorldToCameraMatrix rules single pass out, even on a stereo
    // display.
    return GetStereoEnabled() && m_TargetEye == 3 && m_ImplicitWorldToCameraMatrix;
}

int Camera::GetSinglePassStereoTextureLayoutFactor() const
{
    // The player renders stereo in multiple passes here.
    return 0;
}

// ---- per frame ----

void Camera::UpdateVelocity()
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const TimeManager* time = GetTimeManagerPtr();
    const float perSecond = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Displacement times the inverse frame time: 0.1 units in a frame of 0.02 s gives 5 units per
    // second. Meant to run once per frame, since a second call finds no displacement and sets the
    // velocity to zero. Without a TimeManager the velocity is zero, but the position is still
    // recorded.
    m_Velocity = (position - m_LastPosition) * perSecond;
    m_LastPosition = position;
}
