/*
 * Passes a frame's cameras to the script render pipeline and computes the culling values its
 * render loops use. Each render call builds a context on the stack, stores the callback, invokes
 * the script entry with the context's address, and reads back the last culling result before the
 * context's destructor frees the memory, buffers and results it gathered. Default materials take a
 * separate path: a query installed at startup calls a method on the pipeline asset. Culling
 * parameters start from camera values supplied by an installed query and are derived in one pass,
 * where later fields depend on earlier ones. The blit material, the camera query and the
 * shadow-caster pool are process-wide state.
 */
#include "Runtime/Graphics/ScriptableRenderContext.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cmath>
#include <cstring>

namespace
{
// Hide and do not save, not unloaded by unused-asset sweeps.
constexpr int kBlitMaterialHideFlags = 61;
// Held as an ID, not a pointer, so a material destroyed elsewhere resolves to null and is noticed
// instead of leaving a dangling pointer.
InstanceID s_BlitMaterial = kInstanceIDNone;
bool (*s_CameraValuesQuery)(const Camera&, ScriptableCameraValues&) = nullptr;

// Indexed directly by DefaultMaterialKind, so the order here must match the enum.
const char* const kDefaultMaterialMethodNames[kDefaultMaterialKindCount] = {
    "GetDefaultMaterial",   "GetDefaultParticleMaterial", "GetDefaultLineMaterial",           "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial", "GetDefaultUIOverdrawMaterial", "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial"};

// Runs for each new context. It returns at once while the stored ID still resolves, so a shader
// missing at first only delays creation until a later context finds it.
void EnsureBlitMaterial()
{
    if (s_BlitMaterial != kInstanceIDNone && Object::IDToPointer(s_BlitMaterial) != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    Material* material = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    s_BlitMaterial = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
}

// The pipeline asset's script object (the cached one, else the one its handle resolves to).
ScriptingObjectPtr PipelineScriptObject(MonoBehaviour* asset)
{
    return asset != nullptr ? asset->GetInstance() : nullptr;
}
}

// ---- context ----

ScriptableRenderContext::ScriptableRenderContext()
    : m_TempRTs(kMemDynamicArray)
    , m_TempRTBytes(kMemTempAlloc)
    , m_RenderCallback(nullptr)
    , m_RenderCallbackUserData(nullptr)
    , m_Reserved(0)
    , m_TempData(kMemTempAlloc)
    , m_NestedArrays(kMemTempAlloc)
    , m_CommandBuffers(kMemTempAlloc)
    , m_CullResults(kMemTempJobAlloc)
    , m_Scratch(kMemTempAlloc)
    , m_Words{0, 0}
{
    m_Allocations.label = kMemTempJobAlloc;
    m_Allocations.name = "ScriptableRenderContext";
    m_Allocations.blockCount = 0;
    m_Allocations.handedOut.store(0, std::memory_order_relaxed);
    // The cursor starts null, so no block is taken until the first Allocate. The allocator points
    // into this same object, which ties it to the context's address.
    m_Allocator = {&m_Allocations, nullptr, nullptr};
    m_TempRTs.reserve(128);
    EnsureBlitMaterial();
}

// Culling results go first, while buffers, temporary textures and allocation blocks still exist,
// and the blocks go last. Objects placed in memory from Allocate get no destructor call here,
// since just the raw blocks are freed.
ScriptableRenderContext::~ScriptableRenderContext()
{
    for (ScriptableCullResults* results : m_CullResults)
    {
        // The destructor call and the free are separate steps, so a result must have been
        // allocated under kMemTempJobAlloc.
        results->~ScriptableCullResults();
        FreeWithLabel(results, kMemTempJobAlloc);
    }
    // Balances the Retain in AddCommandBuffer. A buffer added twice holds two references and is
    // released twice.
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    ReleaseCommandBufferTempRTs(m_TempRTs);
    m_TempRTBytes.clear_dealloc();
    for (NestedArray& nested : m_NestedArrays)
        nested.items.clear_dealloc();
    for (int32_t i = 0; i < m_Allocations.blockCount; ++i)
        FreeWithLabel(m_Allocations.blocks[i], m_Allocations.label);
    m_Allocations.blockCount = 0;
}

// Bumps a cursor through the newest block and opens another block when the request does not fit.
// The cursor is a plain pointer, so calls on one context must not overlap.
void* ScriptableRenderContext::Allocate(size_t size, size_t alignment)
{
    // A power of two shares no bit with the value below it: 16 & 15 is 0 and passes, 24 & 23 is 16
    // and is refused. Zero is tested separately because it would pass the bit test. The size limit
    // keeps the later size + alignment from wrapping.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 4096 || size > (size_t(1) << 40))
        return nullptr;
    LinearAllocator& a = m_Allocator;
    if (a.cursor != nullptr)
    {
        // Rounds the cursor up to the alignment: 0x1003 with alignment 16 becomes 0x1012, then
        // 0x1010 once the low bits are masked off.
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(a.cursor) + alignment - 1) & ~(uintptr_t)(alignment - 1));
        // The first test must come before the subtraction: aligning can push the address past the
        // end, and the negative difference would turn into a huge size_t.
        if (aligned <= a.end && size <= size_t(a.end - aligned))
        {
            a.cursor = aligned + size;
            a.list->handedOut.fetch_add(1, std::memory_order_relaxed);
            return aligned;
        }
    }
    if (a.list->blockCount >= kMaxAllocationBlocks)
    {
        ErrorString("ScriptableRenderContext: the context's allocation list is full");
        return nullptr;
    }
    // A request larger than a block gets a block of its own.
    const size_t blockSize = size + alignment > kAllocationBlockSize ? size + alignment : size_t(kAllocationBlockSize);
    // The extra alignment bytes leave room for rounding up. A request of 20000 bytes at alignment
    // 16 gets a block of 20016, while one of 100 bytes gets the usual 16384.
    char* block = static_cast<char*>(MallocWithLabel(blockSize, 16, a.list->label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    // The unused tail of the previous block is given up, because the cursor moves to the new
    // block. The old block stays in the list until the destructor frees it.
    a.list->blocks[a.list->blockCount++] = block;
    a.cursor = block;
    a.end = block + blockSize;
    // Recurses one level at most, since the new block was sized to hold the request even after
    // alignment.
    return Allocate(size, alignment);
}

void ScriptableRenderContext::AddCommandBuffer(RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->Retain();
    m_CommandBuffers.push_back(buffer);
}

// Add each record once: the destructor destroys every entry in the list, so a duplicate would be
// destroyed twice. The record added last is the one InvokeRenderPipeline returns.
void ScriptableRenderContext::AddCullResults(ScriptableCullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

ScriptableCullResults* ScriptableRenderContext::GetLastCullResults() const
{
    return m_CullResults.empty() ? nullptr : m_CullResults.back();
}

// Looks up the ID on every call and creates nothing, so it returns null until a context has been
// constructed. The type test guards the downcast.
Material* ScriptableRenderContext::GetBlitMaterial()
{
    Object* object = s_BlitMaterial != kInstanceIDNone ? Object::IDToPointer(s_BlitMaterial) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// ---- pipeline asset ----

MonoBehaviour* GetCustomRenderPipeline()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetCustomRenderPipeline().Get() : nullptr;
}

bool IsScriptableRenderPipelineActive()
{
    return GetMonoManagerPtr() != nullptr && GetCustomRenderPipeline() != nullptr;
}

ScriptableCullResults* InvokeRenderPipeline(Camera* const* cameras, size_t count, ScriptableRenderContext& context,
                                            ScriptableRenderLoopCallback callback, void* userData)
{
    if (GetMonoManagerPtr() == nullptr)
        return nullptr;
    ScriptingObjectPtr asset = PipelineScriptObject(GetCustomRenderPipeline());
    // Set before the script runs, so that operations the script performs on the context can
    // already find the callback.
    context.SetRenderCallback(callback, userData);

    CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ScriptingMethodPtr entry = classes->Method(kCoreRenderPipelineManagerDoRenderLoopInternal);
    ScriptingClassPtr cameraClass = classes->Class(kCoreCamera);
    // The context may already hold results from its caller, so the early exits return its last one
    // and not plain null.
    if (entry == nullptr || cameraClass == nullptr)
        return context.GetLastCullResults();

    // Made empty first and filled one element at a time: no script object waits in native memory.
    ScriptingArrayPtr cameraArray = ScriptingArrayNew(cameraClass, (int)sizeof(ScriptingObjectPtr), cameras != nullptr ? count : 0);
    if (cameraArray == nullptr)
        return context.GetLastCullResults();
    for (size_t i = 0; cameras != nullptr && i < count; ++i)
        ScriptingArraySetObject(cameraArray, i, ScriptingWrapperFor(cameras[i]));

    // The arguments are positional: pipeline asset, camera array, context address. Their order and
    // types must match the script entry's signature. A null camera list still reaches the script,
    // as an empty array.
    ScriptingInvocation invocation(entry);
    invocation.AddObject(asset);
    invocation.AddArray(cameraArray);
    invocation.AddIntPtr(&context);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return context.GetLastCullResults();
}

void RenderCamerasWithScriptablePipeline(Camera* const* cameras, size_t count, ScriptableRenderLoopCallback callback, void* userData)
{
    {
        // The inner scope destroys the context, and with it the command buffers and culling
        // results, before the intermediate renderers are cleared below.
        ScriptableRenderContext context;
        InvokeRenderPipeline(cameras, count, context, callback, userData);
    }
    // The cameras' intermediate renderers were for this frame's pipeline call only.
    if (void (*clearAll)() = GetPlayerGraphicsServices().clearIntermediateRenderers)
        clearAll();
}

// ---- default materials ----

const char* GetDefaultMaterialMethodName(int kind)
{
    return kind >= 0 && kind < kDefaultMaterialKindCount ? kDefaultMaterialMethodNames[kind] : nullptr;
}

// Returns null at the first missing link, so callers need a fallback of their own. An exception
// thrown by the script method also counts as no material.
Material* GetDefaultMaterialFromPipeline(int kind)
{
    const char* methodName = GetDefaultMaterialMethodName(kind);
    if (methodName == nullptr)
        return nullptr;
    MonoBehaviour* asset = GetCustomRenderPipeline();
    if (asset == nullptr || GetMonoManagerPtr() == nullptr)
        return nullptr;
    ScriptingMethodPtr method = GetMethodByName(asset->GetClass(), methodName);
    ScriptingObjectPtr instance = PipelineScriptObject(asset);
    if (method == nullptr || instance == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, method);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return nullptr;
    // The script returns a wrapper object. The native object behind it may be gone or be of
    // another type, so both are tested before the cast.
    Object* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(result));
    return native != nullptr && native->Is<Material>() ? static_cast<Material*>(native) : nullptr;
}

void InstallRenderPipelineDefaultMaterialQuery()
{
    // The lambda captures nothing, which lets it convert to a plain function pointer. It answers
    // for kDefaultMaterial; the other kinds must be requested through
    // GetDefaultMaterialFromPipeline.
    SetRenderPipelineDefaultMaterialQuery([]() { return GetDefaultMaterialFromPipeline(kDefaultMaterial); });
}

// ---- shadow-caster records ----

ScriptableShadowCasterData::ScriptableShadowCasterData(MemLabelId label)
    : Base(label), m_Value(0), m_Queue(label), m_Casters(label), m_Splits(label), m_Bounds(label)
{
}

ScriptableShadowCasterData::~ScriptableShadowCasterData() { m_Queue.Clear(false); }

// Called by the pool's Put before the record goes on the free stack. The arrays give their storage
// back instead of keeping capacity, so an idle record holds no array memory and a reused one grows
// its arrays again.
void ScriptableShadowCasterData::Reset()
{
    m_Queue.Clear(true);
    m_Value = 0;
    m_Casters.clear_dealloc();
    m_Splits.clear_dealloc();
    m_Bounds.clear_dealloc();
}

namespace
{
struct ShadowCasterDataPool : ThreadSharedObjectPool<ScriptableShadowCasterData>
{
    // This label serves both for creating records in Take and for freeing them in the pool's
    // destructor, so the two must stay the same.
    ShadowCasterDataPool() : ThreadSharedObjectPool<ScriptableShadowCasterData>(kMemRenderer) {}
};
RuntimeStatic<ShadowCasterDataPool> s_ShadowCasterDataPool(kMemThread, 16, "", "", true);

void InstallDefaultMaterialQueryAtStartup(void*) { InstallRenderPipelineDefaultMaterialQuery(); }
// Registers the installer during static initialization, so no other code has to call it by name.
StaticInitRegistration s_DefaultMaterialQueryRegistration(&InstallDefaultMaterialQueryAtStartup, nullptr, 0);
}

// Specialized here so that the header's template code, such as PoolReleaseOp::Release, reaches the
// single pool defined in this unit.
template<>
ThreadSharedObjectPool<ScriptableShadowCasterData>& ThreadSharedObjectPool<ScriptableShadowCasterData>::Get()
{
    return *s_ShadowCasterDataPool.Get();
}

template<>
bool ThreadSharedObjectPool<ScriptableShadowCasterData>::Exists()
{
    return s_ShadowCasterDataPool.Exists();
}

// ---- render-loop routines ----

bool IsRenderNodeInstancable(const RenderNode& node, const Glimra::Pass& pass, int materialIndex)
{
    if (!pass.m_HasInstancingVariant)
        return false;
    // Custom properties on this material slot rule out instancing for the node.
    if (node.GetCustomProperties(materialIndex) != nullptr)
        return false;
    const uint32_t type = node.m_Flags & RendererData::kRendererTypeMask;
    if (type != kRendererTypeMesh && type != kRendererTypeMeshBasedFirst)
        return false;
    // Reads the three-bit field at bits 15 to 17 and refuses the value 4. Flags of 0x20000 shift
    // down to 4 and are refused; 0x28000 gives 5 and goes on to the next test.
    if (((node.m_Flags >> 15) & 7u) == 4u)
        return false;
    // A node with any other draw callback is refused even if its type is a mesh type.
    return node.m_DrawCallback == &DrawMeshRenderNode;
}

// Passing null uninstalls the query, after which the Camera overload of
// ComputeCameraCullingParameters returns false.
void SetScriptableCameraValuesQuery(bool (*query)(const Camera&, ScriptableCameraValues&)) { s_CameraValuesQuery = query; }

namespace
{
bool QueryCameraValues(const Camera& camera, ScriptableCameraValues& values)
{
    // Resets to defaults and fills in the ID before asking the query. With no query installed the
    // values are therefore still defined, which GetCameraKey relies on.
    values = ScriptableCameraValues();
    values.instanceID = camera.GetInstanceID();
    return s_CameraValuesQuery != nullptr && s_CameraValuesQuery(camera, values);
}

// Near and far distances of a perspective projection (clip depth -1..1); false for others.
bool ProjectionNearFar(const Matrix4x4f& projection, float& nearDistance, float& farDistance)
{
    if (!projection.IsPerspective())
        return false;
    // With n and f as the distances, these entries are -(f + n) / (f - n) and -2fn / (f - n). For
    // n = 1 and f = 3 they are -2 and -3, and the divisions below give -3 / -3 = 1 and -3 / -1 =
    // 3.
    const float a = projection.Get(2, 2);
    const float b = projection.Get(2, 3);
    // Either value would make one of the divisors below zero; -1 is what a projection with an
    // infinite far plane has.
    if (a == 1.0f || a == -1.0f)
        return false;
    nearDistance = b / (a - 1.0f);
    farDistance = b / (a + 1.0f);
    return std::isfinite(nearDistance) && std::isfinite(farDistance) && nearDistance > 0.0f && farDistance > nearDistance;
}

// The eight frustum corners of a view-projection's inverse: four near, then four far.
void FrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8])
{
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Corners i and i + 4 share the same x and y, so they form the two ends of one frustum edge.
    // The skew test depends on that pairing.
    for (int i = 0; i < 8; ++i)
        inverseViewProjection.PerspectiveMultiplyPoint3(Vector3f(kCorner[i & 3][0], kCorner[i & 3][1], i < 4 ? -1.0f : 1.0f), corners[i]);
}
}

// Leaves key.owner untouched, so the caller may set it before or after this call.
void GetCameraKey(const ScriptableCameraValues& camera, ScriptableCameraKey& key)
{
    key.cullingMask = camera.cullingMask;
    key.instanceID = camera.instanceID;
    key.reserved = 0;
}

void GetCameraKey(const Camera& camera, ScriptableCameraKey& key)
{
    ScriptableCameraValues values;
    // The result is ignored on purpose of the key: without an installed query it still carries the
    // camera's ID, together with the default mask of all layers.
    QueryCameraValues(camera, values);
    GetCameraKey(values, key);
}

bool ComputeCameraCullingParameters(const ScriptableCameraValues& camera, bool useStereo, ScriptableCullingParameters& p)
{
    // A camera with an empty viewport or clipping range sees nothing.
    const float* v = camera.normalizedViewport;
    // The viewport is x, y, width, height and must overlap the unit square. With x = -0.5 and
    // width 0.5 the right edge lies at 0, so the camera is refused. Writing the test as a negated
    // conjunction also refuses NaN, for which every comparison is false. Both early exits happen
    // before p is written.
    if (!(v[2] > 0.0f && v[3] > 0.0f && v[0] < 1.0f && v[1] < 1.0f && v[0] + v[2] > 0.0f && v[1] + v[3] > 0.0f))
        return false;
    if (!(camera.farClip > camera.nearClip) || !std::isfinite(camera.nearClip) || !std::isfinite(camera.farClip))
        return false;

    const bool stereo = useStereo && camera.stereoEnabled;
    // Cleared before the stereo branch and only added to afterwards, so kFlagStereo survives the
    // later |=. Without stereo, the stereo matrix and separation in p keep whatever they held.
    p.flags = 0;
    if (stereo)
    {
        MultiplyMatrices4x4(camera.stereoCombinedProjection, camera.stereoCombinedView, p.stereoCullingMatrix);
        p.stereoSeparation = camera.stereoSeparation;
        p.flags |= ScriptableCullingParameters::kFlagStereo;
    }
    p.position = camera.cameraToWorld.GetPosition();

    p.flags |= ScriptableCullingParameters::kFlagCullShadowCasters | ScriptableCullingParameters::kFlagCullReflectionProbes;
    GetCameraKey(camera, p.cameraKey);
    p.layerMask = camera.cullingMask;
    // This default is replaced near the end when the camera supplies a scene mask of its own.
    p.sceneMask = 0x8000000000000000ull;

    std::memcpy(p.pixelRect, camera.pixelRect, sizeof(p.pixelRect));
    const Vector3f axisZ = camera.cameraToWorld.GetAxisZ();
    // The camera looks along its negative z axis, hence the sign.
    p.viewDirection = NormalizeSafe(-1.0f * axisZ);

    p.worldToCamera = stereo ? camera.stereoCombinedView : camera.worldToCamera;
    p.projection = stereo ? camera.stereoCombinedProjection : camera.projection;
    // Prefers the distances encoded in the matrix, since a custom projection can differ from the
    // camera's clip values. The function may write its outputs before it fails, so the fallback
    // must assign both.
    if (!ProjectionNearFar(p.projection, p.cullingNear, p.cullingFar))
    {
        p.cullingNear = camera.nearClip;
        p.cullingFar = camera.farClip;
    }
    p.cameraNear = camera.nearClip;
    p.cameraFar = camera.farClip;

    if (!InvertMatrix4x4Full(p.worldToCamera, p.cameraToWorld))
        p.cameraToWorld = camera.cameraToWorld;
    if (!InvertMatrix4x4Full(p.projection, p.inverseProjection))
        p.inverseProjection.SetIdentity();
    p.forward = NormalizeSafe(-1.0f * axisZ);
    p.up = NormalizeSafe(camera.cameraToWorld.GetAxisY());
    // For an unrotated camera, forward (0, 0, -1) crossed with up (0, 1, 0) gives (1, 0, 0).
    // Swapping the operands would flip the sign.
    p.right = NormalizeSafe(Cross(p.forward, p.up));
    p.rotation = camera.cameraToWorld;
    p.rotation.SetPosition(Vector3f(0, 0, 0));
    p.lodViewSize = camera.lodViewSize;

    // The ordinary culling matrix, unless its far corners do not lie on the rays from the camera
    // through its near corners (an oblique near plane): then a plain frustum through the near
    // corners replaces it.
    MultiplyMatrices4x4(p.projection, p.worldToCamera, p.cullingViewProjection);
    if (!InvertMatrix4x4Full(p.cullingViewProjection, p.inverseCullingViewProjection))
        p.inverseCullingViewProjection.SetIdentity();
    p.cullingMatrixRebuilt = false;
    Vector3f corners[8];
    FrustumCorners(p.inverseCullingViewProjection, corners);
    bool skewed = false;
    const float ratio = p.cullingFar / p.cullingNear;
    // Orthographic edges are parallel and do not meet at the camera, so the test applies to
    // perspective projections alone.
    for (int i = 0; i < 4 && p.projection.IsPerspective(); ++i)
    {
        const Vector3f& n = corners[i];
        const Vector3f& f = corners[i + 4];
        // Scales the near corner's offset by far / near. With distances 1 and 3, an offset of
        // (0.5, 0, -1) predicts a far corner at (1.5, 0, -3).
        const Vector3f predicted = p.position + ratio * (n - p.position);
        // Both sides are squared, so 0.01 allows an error of a tenth of the edge length: an edge
        // of 10 units tolerates 1 unit.
        if (SqrMagnitude(predicted - f) > 0.01f * SqrMagnitude(f - n))
            skewed = true;
    }
    if (skewed)
    {
        float left = 0, right = 0, bottom = 0, top = 0;
        for (int i = 0; i < 4; ++i)
        {
            // Moves the corner into camera space and slides it along its ray to the plane at
            // cullingNear. A corner at (2, 1, -4) with cullingNear 2 has depth 4 and lands at x =
            // 1, y = 0.5. The four results give the bounding rectangle for the new frustum.
            const Vector3f local = p.worldToCamera.MultiplyPoint3(corners[i]);
            const float depth = -local.z;
            const float x = depth != 0.0f ? local.x * p.cullingNear / depth : 0.0f;
            const float y = depth != 0.0f ? local.y * p.cullingNear / depth : 0.0f;
            // The first corner seeds the bounds. Starting from the zeros above would force the
            // rectangle to include the view axis, which is wrong for an off-centre frustum.
            left = i == 0 ? x : std::min(left, x);
            right = i == 0 ? x : std::max(right, x);
            bottom = i == 0 ? y : std::min(bottom, y);
            top = i == 0 ? y : std::max(top, y);
        }
        Matrix4x4f frustum;
        frustum.SetZero();
        const float n = p.cullingNear, f = p.cullingFar;
        // An off-centre perspective matrix with clip depth -1 to 1, in the same form
        // ProjectionNearFar decodes. For near 1 and far 3 the depth entries are -2 and -3, so z =
        // -1 maps to -1 and z = -3 maps to 1.
        frustum.Get(0, 0) = 2.0f * n / (right - left);
        frustum.Get(0, 2) = (right + left) / (right - left);
        frustum.Get(1, 1) = 2.0f * n / (top - bottom);
        frustum.Get(1, 2) = (top + bottom) / (top - bottom);
        frustum.Get(2, 2) = -(f + n) / (f - n);
        frustum.Get(2, 3) = -2.0f * f * n / (f - n);
        frustum.Get(3, 2) = -1.0f;
        // Replaces the culling matrix and its inverse together. p.projection and
        // p.inverseProjection keep the camera's own projection, so they no longer match the
        // culling matrix; cullingMatrixRebuilt tells the reader so.
        MultiplyMatrices4x4(frustum, p.worldToCamera, p.cullingViewProjection);
        if (!InvertMatrix4x4Full(p.cullingViewProjection, p.inverseCullingViewProjection))
            p.inverseCullingViewProjection.SetIdentity();
        p.cullingMatrixRebuilt = true;
    }

    // Shadows reach no further than the camera's far plane, nor than the quality setting's
    // distance while the built-in loops render.
    p.shadowDistance = camera.farClip;
    // With a far plane of 1000 and a quality distance of 150, the result is 150 without a pipeline
    // asset and 1000 with one.
    if (GetCustomRenderPipeline() == nullptr)
    {
        if (const QualitySettings* quality = GetQualitySettingsPtr())
            p.shadowDistance = std::min(p.shadowDistance, quality->GetShadowDistance());
    }

    std::memcpy(p.layerCullDistances, camera.layerCullDistances, sizeof(p.layerCullDistances));
    p.layerCullSpherical = camera.layerCullSpherical;
    // Copied whether or not stereo is in use, so readers should check kFlagStereo before relying
    // on them.
    p.stereoViewProjection[0] = camera.stereoViewProjection[0];
    p.stereoViewProjection[1] = camera.stereoViewProjection[1];
    if (camera.hasSceneCullingMask)
        p.sceneMask = camera.sceneCullingMask;
    return true;
}

bool ComputeCameraCullingParameters(const Camera& camera, bool useStereo, ScriptableCullingParameters& parameters)
{
    ScriptableCameraValues values;
    // A failed or absent query leaves the caller's parameters unchanged.
    if (!QueryCameraValues(camera, values))
        return false;
    return ComputeCameraCullingParameters(values, useStereo, parameters);
}
