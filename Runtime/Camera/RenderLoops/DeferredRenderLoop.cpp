/*
 * Draws a camera's opaque objects through deferred shading and hands the rest to the forward loop.
 * The entry function copies the object list into a reference-counted loop object, sorts it in one
 * job and splits it in a second that waits for the first; then it fills the G-buffer, collects
 * lights, copies depth, and runs reflections, lighting and, without HDR, a final pass into the
 * camera target. The split writes the subshader indices, forward marks, receiver bounds and layer
 * stencil bits that later steps read, so its fence must be synced before they are used. Textures
 * come from the current camera stack, or from the pool outside one.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoopShadows.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// Element i is the camera stack slot that RenderGBuffer asks for when it makes target i. Slots 4,
// 5 and 6 are taken by the depth-normals, depth copy and base-pass depth textures below.
const int kDeferredGBufferBuiltinSlots[kDeferredMaxGBufferTargets] = {10, 11, 12, 13, 16};
// Global names in target order. They are set only for the targets in use, so the last one is left
// alone when there is no shadowmask target.
const char* const kDeferredGBufferTextureNames[kDeferredMaxGBufferTargets] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                                              "_CameraGBufferTexture3", "_CameraGBufferTexture4"};

namespace
{
    // The subshader of each shader for the deferred path (rendering path index of DEFERRED passes).
    constexpr int kDeferredShaderPath = 4;
    // RenderTextureFormat values of the G-buffer.
    constexpr int kDeferredFormatARGB32 = 0;
    constexpr int kDeferredFormatARGB2101010 = 8;
    // RenderGBuffer tests support with this number but creates the texture with the one above, so
    // the two must describe the same layout and change together.
    constexpr int kDeferredGraphicsFormat2101010 = 75;
    // Stencil comparison and operations (device numbering).
    constexpr uint8_t kDeferredCompareAlways = 8;
    constexpr uint8_t kDeferredOpKeep = 0;
    constexpr uint8_t kDeferredOpReplace = 2;
    // The renderer flag of a node that receives shadows.
    constexpr uint32_t kDeferredNodeReceiveShadows = 0x100;

    // Copies the bytes, because reading a float through an integer pointer breaks the C++ aliasing
    // rules. Among floats of one sign the bits order by magnitude, which the distance buckets of
    // DeferredOpaqueLess rely on.
    uint32_t DeferredFloatBits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    // Packs both indices into one word, static in the low 16 bits and dynamic in the high 16, so
    // that one comparison covers the pair. Static 3 with dynamic 0xFFFF gives 0xFFFF0003. The cast
    // comes before the shift, as a high index shifted as a signed int would overflow.
    uint32_t DeferredLightmapWord(const RenderNode& node)
    {
        return (uint32_t)node.m_LightmapIndex | ((uint32_t)node.m_LightmapIndexDynamic << 16);
    }

    // The path's materials, kept between renders; reached only while their ids still name them.
    CachedEngineMaterial g_DeferredShadingMaterial;
    CachedEngineMaterial g_DeferredReflectionsMaterial;
    // Filled by RenderDepthNormalsFromGBuffer from a shader found by name, not from a graphics
    // setting like the two above.
    CachedEngineMaterial g_DeferredDepthNormalsMaterial;

    // The setting's material through the kept slot (made when missing); null without the shader.
    Material* DeferredResolveMaterial(const BuiltinShaderSettings& setting, CachedEngineMaterial& cache, int minPasses)
    {
        // The kept material goes in and the slot is stored again before the shader is tested, so
        // the cache follows whatever the call left in it, even when the caller gets null.
        Material* slot = cache.Get();
        Shader* shader = GetBuiltinShaderMaterial(setting, slot, minPasses);
        cache.Set(slot);
        return shader != nullptr ? slot : nullptr;
    }

    // A shader and its G-buffer subshader for an object: the chosen one, or the shader's
    // deferred subshader.
    int DeferredGBufferSubShader(const RenderObjectData& object)
    {
        Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return -1;
        // -1 means that no subshader was chosen for the object, so the deferred entry of the
        // shader's path table decides.
        int index = object.subShaderIndex;
        if (index == -1)
            index = runtime->m_SubShaderByRenderPath[kDeferredShaderPath];
        // Catches a negative table entry as well as an index past the end. SplitDeferredObjects
        // turns the -1 into a forward draw.
        if (index < 0 || index >= runtime->GetSubShaderCount())
            return -1;
        return index;
    }

    // Static indices below 0xFFFE count as lightmapped; 0xFFFE and 0xFFFF do not. The split and
    // the G-buffer draws both ask here, so they put an object in the same class.
    int DeferredObjectLightingMode(const RenderNode& node)
    {
        ForwardLightingSettings settings;
        settings.flags = node.m_LightmapIndex < 0xFFFE ? ForwardLightingSettings::kFlagLightmapped : 0;
        return GetObjectLightingMode(settings, node, false);
    }

    // The built-in textures of the current camera stack (none outside one: the pool is asked).
    RenderTexture* DeferredBuiltinTexture(int slot, int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags)
    {
        // Decides ownership along with the texture: inside a camera stack the stack keeps it,
        // outside one the pool lends it and DeferredReturnLooseTexture has to give it back. The
        // result can be null, for instance with neither stack nor pool, so callers test it.
        RenderManager* manager = GetRenderManagerPtr();
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        if (stack != nullptr)
            return stack->GetBuiltinTexture(slot, width, height, depthFormat, colorFormat, readWrite, flags, 1, 0);
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        return pool != nullptr ? pool->GetTempBuffer(width, height, 1, depthFormat, colorFormat, readWrite, flags, 1, 0) : nullptr;
    }
    // Gives back a texture that no camera stack keeps.
    void DeferredReturnLooseTexture(RenderTexture* texture)
    {
        // Asks the same question as DeferredBuiltinTexture. The answer has to be the same for both
        // calls: if a stack began or ended in between, a pool texture would stay out or a stack's
        // texture would be released.
        RenderManager* manager = GetRenderManagerPtr();
        if (texture == nullptr || (manager != nullptr && manager->GetCurrentCameraStack() != nullptr))
            return;
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(texture);
    }

    // Takes the size from the camera target, else from the active render target, else from the
    // context's render rectangle. The G-buffer and the textures made beside it are sized by this,
    // so they match each other. Without a camera target the answer depends on what is bound when
    // it is called.
    void DeferredTargetSize(RenderLoopContext& context, RenderTexture* cameraTarget, int& width, int& height)
    {
        if (cameraTarget != nullptr)
        {
            width = cameraTarget->GetDataWidth();
            height = cameraTarget->GetDataHeight();
            return;
        }
        GfxDevice& device = GetGfxDevice();
        width = device.GetActiveRenderTargetWidth();
        height = device.GetActiveRenderTargetHeight();
        // Last resort, for a device that reports no size. Fractions are cut off, so a rectangle of
        // 1280 by 719.9 gives 1280 by 719.
        if ((width <= 0 || height <= 0) && context.m_RenderRect[2] > 0.0f)
        {
            width = (int)context.m_RenderRect[2];
            height = (int)context.m_RenderRect[3];
        }
    }

    // The objects a deferred render handed out for its G-buffer release after the render.
    struct DeferredTargets
    {
        RenderTexture* textures[kDeferredMaxGBufferTargets] = {};
        bool loose = false;
    };
}

// ---- Global values ----

void SetDeferredGlobalVector(ShaderPassContext& state, const char* name, const Vector4f& v)
{
    // A name known as a built-in vector goes to the device's built-in values and any other to the
    // pass context's property sheet, so one name lands in exactly one of the two places.
    int builtin = -1;
    if (LookupBuiltinVector(name, &builtin))
    {
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(builtin, v);
        return;
    }
    const float values[4] = {v.x, v.y, v.z, v.w};
    state.sheet.SetVector(PropertyNameToID(name), values, 0);
}

// A null texture is not skipped: a zeroed binding record is written under the name, in place of
// the texture an earlier render put there.
void SetDeferredGlobalTexture(ShaderPassContext& state, const char* name, Texture* texture)
{
    FastTexturePropertyName record(PropertyNameToID(name));
    TextureBindingInfo info;
    std::memset(&info, 0, sizeof(info));
    if (texture != nullptr)
        FillTextureBindingInfo(info, texture, false);
    state.sheet.SetTextureFromBindingInfo(record, info);
}

// ---- Records ----

void LightLayerStencilMap::AssignLayerStencilBits(uint32_t layerMask)
{
    // Gives the layers of the mask the stencil bits 3, 2, 1 and 0 in rising layer order; from the
    // fifth layer on they stay at -1. Mask 0x122 (layers 1, 5 and 8) gives layer 1 bit 3, layer 5
    // bit 2, layer 8 bit 1 and a count of 3.
    mask = layerMask;
    count = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        stencilBit[layer] = -1;
        if ((layerMask & (1u << layer)) == 0)
            continue;
        if (count < 4)
            stencilBit[layer] = 3 - count;
        // Counts each layer of the mask, also those left without a bit, so a count above 4 tells
        // that the bits ran out.
        ++count;
    }
}

// Joins the stencil values of the layers that a light's culling mask leaves out. The G-buffer
// draws write the same per-layer values, so testing against these bits keeps the light off those
// pixels. A mask of all ones gives 0.
uint32_t LightLayerStencilMap::GetExcludedLayerBits(uint32_t cullingMask) const
{
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0)
            bits |= GetLayerStencilValue(layer);
    return bits;
}

// A difference in any of these fields means new device state and so a new batch in
// RenderGBufferScratch. The shader is not compared: the pass pointer stands for it, being reached
// through the shader's own runtime data. A new field that changes state has to be added here too.
bool DeferredBatchKeyDiffers(const DeferredBatchKey& a, const DeferredBatchKey& b)
{
    return a.material != b.material || a.pass != b.pass || a.flags != b.flags || a.lightmapIndex != b.lightmapIndex || a.stencil != b.stencil;
}

// ---- The loop object ----

DeferredRenderLoop::DeferredRenderLoop(RenderLoopContext& context)
    : m_Context(&context), m_LightmapSettings(context.m_SceneData.lightmapSettings), m_Objects(kMemTempJobAlloc), m_DrawOrder(kMemTempJobAlloc),
      m_ForwardReceivers(0), m_Leftovers(nullptr), m_ForwardMarks(kMemTempJobAlloc), m_LightmapHDR(1, 1, 0, 0), m_DynamicLightmapHDR(1, 1, 0, 0),
      m_Flags(0), m_DistanceBuckets(false), m_LayerMask(0), m_ShadowDistance(0.0f), m_MainScratch(nullptr), m_ShadingMaterial(nullptr),
      m_ReflectionsMaterial(nullptr), m_RefCount(1)
{
    // Starts the probe record as zero bytes, so that its ambient vectors read as zero when there
    // are no render settings to fill them.
    std::memset(static_cast<void*>(&m_Ambient), 0, sizeof(m_Ambient));
    // Inverted infinities mean empty bounds. The first box grown in replaces them on each axis;
    // until then the minimum lies above the maximum, and CollectDeferredLights starts no shadow
    // map job.
    const float inf = std::numeric_limits<float>::infinity();
    m_ReceiverBounds[0] = m_ReceiverBounds[1] = m_ReceiverBounds[2] = inf;
    m_ReceiverBounds[3] = m_ReceiverBounds[4] = m_ReceiverBounds[5] = -inf;
    // The jobs and the asynchronous G-buffer command reach the context through the loop, so the
    // loop holds a reference until its destructor.
    context.Retain();
}

DeferredRenderLoop::~DeferredRenderLoop()
{
    m_Context->Release();
}

// The count starts at 1 for the creator, and whoever drops the last reference deletes the loop
// with the memory label it was allocated under. The acquire-release order makes the writes of the
// other holders visible before the destructor runs.
void DeferredRenderLoop::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ZOLVA_DELETE(this, kMemTempJobAlloc);
}

// The layout is minimum x, y, z, then maximum x, y, z. A box with centre (1, 0, 0) and extent (2,
// 1, 1), grown into empty bounds, gives (-1, -1, -1, 3, 1, 1).
void DeferredRenderLoop::GrowReceiverBounds(const AABB& bounds)
{
    const Vector3f lo = bounds.GetCenter() - bounds.GetExtent();
    const Vector3f hi = bounds.GetCenter() + bounds.GetExtent();
    m_ReceiverBounds[0] = std::min(m_ReceiverBounds[0], lo.x);
    m_ReceiverBounds[1] = std::min(m_ReceiverBounds[1], lo.y);
    m_ReceiverBounds[2] = std::min(m_ReceiverBounds[2], lo.z);
    m_ReceiverBounds[3] = std::max(m_ReceiverBounds[3], hi.x);
    m_ReceiverBounds[4] = std::max(m_ReceiverBounds[4], hi.y);
    m_ReceiverBounds[5] = std::max(m_ReceiverBounds[5], hi.z);
}

DeferredRenderLoopScratch::DeferredRenderLoopScratch(const ShaderPassContext& cameraState, RenderLoopContext& context)
    : m_State(kMemTempJobAlloc), m_StateFlag(0), m_Context(&context), m_StencilState(nullptr), m_ShadowmaskMode(kShadowmaskNone), m_MainLightBakeFlag(0),
      m_Begin(0), m_End(0)
{
    // The scratch works on a state object of its own, taken from the camera's at this moment. A
    // later change to the camera's state that the draws need has to be made here as well, as the
    // entry function does with setStencilState.
    m_State = cameraState;
    m_StateFlag = (uint8_t)(cameraState.setStencilState != 0 ? 1 : 0);
    context.Retain();
}

DeferredRenderLoopScratch::~DeferredRenderLoopScratch()
{
    // The pointer is null when Release ran first, so the context reference is dropped exactly
    // once.
    if (m_Context != nullptr)
        m_Context->Release();
}

// Gives up the context reference early but frees no memory: the main scratch lives on the stack,
// and RenderGBuffer deletes its own after this call.
void DeferredRenderLoopScratch::Release()
{
    if (m_Context != nullptr)
    {
        m_Context->Release();
        m_Context = nullptr;
    }
}

// ---- Sort and split ----

bool DeferredOpaqueLess(const DeferredSortContext& c, const RenderObjectData& a, const RenderObjectData& b)
{
    // Each test returns only on a difference, so the later ones break the ties of the earlier
    // ones. std::sort needs a strict weak order: a new test must give opposite answers when a and
    // b change places, and false for equal objects.
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (c.distanceBuckets)
    {
        // Keeps the sign and the upper seven exponent bits, so a bucket spans a factor of four:
        // distances from 2 up to 8 fall into 0x40, from 8 up to 32 into 0x41. Among values of one
        // sign the smaller magnitude comes first, as -2 gives 0xC0 and -8 gives 0xC1.
        const uint32_t ba = DeferredFloatBits(a.sortDistance) >> 24, bb = DeferredFloatBits(b.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    const RenderNode& na = c.nodes[a.nodeIndex];
    const RenderNode& nb = c.nodes[b.nodeIndex];
    const bool sa = na.m_StaticBatchSubMeshCount != 0, sb = nb.m_StaticBatchSubMeshCount != 0;
    // Two static-batched objects are settled completely in this block, so that parts of one
    // combined mesh come out side by side in submesh order. Their lightmaps, instancing keys and
    // exact distances are not consulted.
    if (sa && sb)
    {
        if (a.batchKey != b.batchKey)
            return a.batchKey < b.batchKey;
        if (na.m_MeshID != nb.m_MeshID)
            return (int32_t)na.m_MeshID < (int32_t)nb.m_MeshID;
        return na.m_StaticBatchFirstSubMesh < nb.m_StaticBatchFirstSubMesh;
    }
    // Static-batched objects go first. Mixed pairs end here, so the tests below see two objects
    // that are both outside static batches.
    if (sa != sb)
        return sa;
    // The lightmap pair is part of the batch key of the G-buffer draws, so each change of it costs
    // a flush; sorting by it keeps equal pairs together.
    const uint32_t la = DeferredLightmapWord(na), lb = DeferredLightmapWord(nb);
    if (la != lb)
        return la < lb;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    // The larger value goes first. For negative distances that is the smaller magnitude, the same
    // direction as the buckets.
    return a.sortDistance > b.sortDistance;
}

// Job body. It reorders the objects themselves; the draw order keeps its numbering 0, 1, 2 and so
// on, and thereby names sorted positions. The split reads and writes the same array, so it has to
// wait for this job. std::sort is not stable: objects equal in each test come out in no fixed
// order.
void SortDeferredObjects(void* data)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(data);
    if (loop.m_Context->m_Nodes == nullptr)
        return;
    DeferredSortContext context{loop.m_Context->m_Nodes->GetNodes(), loop.m_DistanceBuckets};
    std::sort(loop.m_Objects.begin(), loop.m_Objects.end(),
              [&context](const RenderObjectData& a, const RenderObjectData& b) { return DeferredOpaqueLess(context, a, b); });
}

// Gives the layers that at least one light leaves out, as only these need a stencil bit. Masks
// 0xFFFFFFFF and 0xFFFFFFFD have 0xFFFFFFFD in common, so the result is 0x2, layer 1. A light with
// mask 0 is passed over, since it would turn the result into all 32 layers and use up the four
// bits.
uint32_t ComputeLightLayerMask(const ActiveLights& lights)
{
    if (lights.lights.empty())
        return 0;
    uint32_t all = ~0u;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            all &= light.cullingMask;
    return ~all;
}

// Job body, run after the sort. It decides for each object between G-buffer and forward list, and
// on the way gathers the bounds of near shadow receivers and the layers in use. It reads the main
// scratch and appends to the caller's leftovers, so both must stay alive and untouched until the
// split fence is synced.
void SplitDeferredObjects(void* data)
{
    DeferredRenderLoop& loop = *static_cast<DeferredRenderLoop*>(data);
    const RenderNodeQueue& queue = *loop.m_Context->m_Nodes;
    const DeferredRenderLoopScratch* scratch = loop.m_MainScratch;
    const int shadowmaskMode = scratch != nullptr ? scratch->m_ShadowmaskMode : 0;
    const bool bakeFlag = scratch != nullptr && scratch->m_MainLightBakeFlag != 0;
    const float d = loop.m_ShadowDistance;
    const float* view = loop.m_Context->m_ViewMatrix.GetPtr();
    // These three elements are the matrix row that yields view-space z. With their absolute values
    // the extents of a world box add up to its half size along the view direction, whichever way
    // the camera looks.
    const Vector3f viewRow(std::fabs(view[2]), std::fabs(view[6]), std::fabs(view[10]));

    // One mark for each object, indexed by its position in the sorted array and not by its place
    // in the draw order.
    loop.m_ForwardMarks.resize_initialized(loop.m_Objects.size(), 0);
    std::fill(loop.m_ForwardMarks.begin(), loop.m_ForwardMarks.end(), uint8_t(0));
    loop.m_ForwardReceivers = 0;
    uint32_t layers = 0;
    for (int index : loop.m_DrawOrder)
    {
        RenderObjectData& object = loop.m_Objects[(size_t)index];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const AABB& bounds = node.m_WorldAABB;
        const Vector3f e = bounds.GetExtent();
        const float extent = e.x * viewRow.x + e.y * viewRow.y + e.z * viewRow.z;
        // An object is far only when both its depth and its depth less the half size lie beyond
        // the shadow distance. With distance 50 and depth 52, a half size of 3 reaches back to 49
        // and counts as near, while a half size of 1 stops at 51 and is far. The negated form also
        // takes a NaN depth as near.
        const bool near = !(object.viewDepth > d && object.viewDepth - extent > d);
        const bool receives = (node.m_Flags & kDeferredNodeReceiveShadows) != 0;
        bool grew = false;
        if (near && receives)
        {
            // Done before the path is chosen, so that a receiver that ends up in the forward list
            // still widens the area the shadow map jobs are started for.
            loop.GrowReceiverBounds(bounds);
            grew = true;
        }
        const int subShader = DeferredGBufferSubShader(object);
        if (subShader < 0)
        {
            // Set before the push, so that the copy in the leftovers carries the -1 and the
            // forward loop makes its own choice of subshader.
            object.subShaderIndex = -1;
            if (loop.m_Leftovers != nullptr)
                loop.m_Leftovers->push_back(object);
            loop.m_ForwardMarks[(size_t)index] = DeferredRenderLoop::kForwardMarkForward;
            if (grew)
                loop.m_ForwardReceivers = 1;
            continue;
        }
        const int lightingMode = DeferredObjectLightingMode(node);
        const bool bakedOrProbes = node.m_LightmapIndex < 0xFFFE || lightingMode >= kLightingModeProbes;
        // Two cases go forward although a deferred subshader exists. In the first the main light's
        // bake state is 1 and the object is lightmapped or lit by probes. In the second the
        // shadowmask has no fifth target to go to and the object has a static lightmap index other
        // than 0xFFFF. The value 0xFFFE counts as an index in the second test but not as a
        // lightmap in the first.
        if ((bakedOrProbes && bakeFlag) || (node.m_LightmapIndex != 0xFFFF && shadowmaskMode == DeferredRenderLoopScratch::kShadowmaskForward))
        {
            // Handed back with its chosen subshader left for the forward loop to choose.
            if (loop.m_Leftovers != nullptr)
                loop.m_Leftovers->push_back(object);
            loop.m_ForwardMarks[(size_t)index] = DeferredRenderLoop::kForwardMarkForward;
            if (near && receives)
                loop.m_ForwardReceivers = 1;
            // Together with the mark this keeps the object out of the G-buffer draws.
            object.subShaderIndex = -1;
            continue;
        }
        // Written back because the draws read the choice from the object. It has to fit 15 bits,
        // which is all the field and the batch key have room for.
        object.subShaderIndex = int16_t(subShader);
        // Only objects that go into the G-buffer count here, so a layer seen only in the forward
        // list takes no stencil bit. The mask keeps the shift below 32.
        layers |= 1u << (node.m_Layer & 31);
    }
    // A layer gets one of the four bits when it is both drawn in the G-buffer and left out by some
    // light. This has to be done before the first G-buffer draw, which writes the bits into the
    // stencil.
    loop.m_LayerStencil.AssignLayerStencilBits(layers & loop.m_LayerMask);
}

// ---- Lights ----

void CollectDeferredLights(DeferredLightRecords& records, const ActiveLights& lights, const CullResults* results, const ShadowMapCache* cache,
                           const float receiverBounds[6], const RenderLoopContext* context)
{
    (void)results;
    // Makes one record for each light that is not excluded and keeps the main light apart from the
    // list. The old list is dropped without releasing its jobs, so records must come in empty or
    // already released. Only hasMainLight tells whether the main record is valid.
    records.lights.clear_dealloc();
    records.hasMainLight = false;
    const ActiveLight* main = lights.GetMainLight();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool shadowsOn = quality != nullptr && quality->GetCurrent().shadows != 0;
    // Empty receiver bounds start no job: nothing would read the map.
    const bool receivers = receiverBounds != nullptr && receiverBounds[0] <= receiverBounds[3] && receiverBounds[1] <= receiverBounds[4] &&
                           receiverBounds[2] <= receiverBounds[5];
    // The measurement depends on the nodes and not on the light, so it is made for the first light
    // that starts a job and reused for the others. A view without such a light skips it.
    ShadowCasterBounds casters;
    bool castersMeasured = false;
    for (const ActiveLight& light : lights.lights)
    {
        if (light.lightData == nullptr || light.isExcluded)
            continue;
        // The record points into the caller's light list, which therefore must neither be freed
        // nor grow until the lighting is done.
        DeferredLightRecord record = {&light, nullptr, nullptr};
        // A map the camera rendered earlier for this light, else this camera's own job.
        if (cache != nullptr)
            record.cachedShadowMap = cache->Find(light.lightData->lightInstanceID);
        // A job starts only without a cached map, with shadows on in the quality level, with
        // non-empty receiver bounds and for a light that casts shadows in view. When both pointers
        // stay null the light is drawn unshadowed.
        if (record.cachedShadowMap == nullptr && shadowsOn && receivers && context != nullptr && context->m_Camera != nullptr &&
            context->m_Nodes != nullptr && LightCastsShadowsInView(&light))
        {
            if (!castersMeasured)
            {
                casters = MeasureShadowCasters(*context->m_Nodes);
                castersMeasured = true;
            }
            record.shadowMapJob = StartShadowMapJob(*context, light, casters);
        }
        // The main light is recognised by its address, so GetMainLight has to return an element of
        // this same list.
        if (&light == main)
        {
            records.mainLight = record;
            records.hasMainLight = true;
        }
        else
            records.lights.push_back(record);
    }
}

// Drops the reference each record holds on its shadow map job, so it must run after the lighting
// has used the maps. The main record is tested without asking hasMainLight, hence its job pointer
// must be null when unused. Everything is reset, so a second call finds nothing to release.
void ReleaseDeferredLights(DeferredLightRecords& records)
{
    for (DeferredLightRecord& record : records.lights)
        if (record.shadowMapJob != nullptr)
            static_cast<ShadowMapJobHeader*>(record.shadowMapJob)->Release();
    if (records.mainLight.shadowMapJob != nullptr)
        static_cast<ShadowMapJobHeader*>(records.mainLight.shadowMapJob)->Release();
    records.lights.clear_dealloc();
    records.mainLight = DeferredLightRecord{nullptr, nullptr, nullptr};
    records.hasMainLight = false;
}

// ---- Depth textures ----

void RenderDeferredDepthCopy(GfxDevice& device, int depthFormat, int width, int height, RenderTexture** depthTexture, TextureID* depthTextureID,
                             bool* depthIsOwnTarget)
{
    // On other renderers the outputs keep what the caller put there: the texture pointer still
    // names G-buffer target 0 and the own-target flag stays false. The same holds when no copy
    // texture can be had.
    if (device.GetRenderer() != kGfxRendererOpenGLES3x && device.GetRenderer() != kGfxRendererOpenGLCore)
        return;
    RenderTexture* copy = DeferredBuiltinTexture(5, width, height, depthFormat, 1, 1, 4);
    if (copy == nullptr)
        return;
    copy->SetName("Deferred Depth");
    copy->SetFilterMode(0);
    if (!copy->IsCreated())
        copy->Create();
    device.ResolveDepthIntoTexture(copy->GetColorSurface(), copy->GetDepthSurface());
    *depthTexture = copy;
    *depthTextureID = copy->GetTextureID();
    *depthIsOwnTarget = true;
}

// Draws forward objects into the depth surface the G-buffer used, so that a depth copy made
// afterwards holds them too. When the camera asked for a depth texture all leftovers are drawn,
// otherwise just those that receive shadows.
void RenderForwardObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget, const dynamic_array<RenderObjectData>& leftovers,
                               RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool cameraDepthTexture, ShaderPassContext& passContext)
{
    (void)cameraTarget;
    if (context.m_Nodes == nullptr || leftovers.empty())
        return;
    dynamic_array<RenderObjectData> drawn(kMemTempAlloc);
    for (const RenderObjectData& object : leftovers)
    {
        const RenderNode& node = context.m_Nodes->GetNode(object.nodeIndex);
        if (cameraDepthTexture || (node.m_Flags & kDeferredNodeReceiveShadows) != 0)
            drawn.push_back(object);
    }
    if (drawn.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // One colour target stays bound with the depth after this, so the caller has to bind its own
    // set again.
    RenderTexture::SetActiveMRT(1, &colorSurface, depthSurface, nullptr, 0, -1, 0, 0);
    (void)device;
    RenderDepthPassForObjects(drawn, *context.m_Nodes, context.m_ViewMatrix, context.m_Replacement, false, passContext);
}

// Makes the combined depth and normals texture with a full blit. The blit gets no source texture,
// so what the shader reads has to be bound as global textures before this call. Without the
// shader, the material or the texture the result is null and the globals are not touched.
RenderTexture* RenderDepthNormalsFromGBuffer(ShaderPassContext& passContext, int width, int height)
{
    Material* material = g_DeferredDepthNormalsMaterial.Get();
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(shader, 61);
        g_DeferredDepthNormalsMaterial.Set(material);
        if (material == nullptr)
            return nullptr;
    }
    RenderTexture* texture = DeferredBuiltinTexture(4, width, height, 0, 0, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Camera DepthNormals");
    texture->SetFilterMode(0);
    // Changes the active render target and does not put the old one back; the entry function binds
    // the camera target after this call.
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ImageFilters::BlitWithMaterial(passContext, nullptr, texture, 0, material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    SetDeferredGlobalTexture(passContext, "_CameraDepthNormalsTexture", texture);
    SetDeferredGlobalTexture(passContext, "_LastCameraDepthNormalsTexture", texture);
    return texture;
}

// Draws the light pre-pass base passes of the objects, one at a time, into a texture with its own
// depth. The entries of order are positions in objects, and those out of range are skipped.
// Without nodes the texture comes back neither cleared nor drawn.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const dynamic_array<int>& order,
                                   ShaderPassContext& passContext)
{
    int width = 0, height = 0;
    RenderTexture* cameraTarget = context.m_Camera != nullptr ? context.m_Camera->GetCurrentTargetTexture() : nullptr;
    DeferredTargetSize(context, cameraTarget, width, height);
    RenderTexture* texture = DeferredBuiltinTexture(6, width, height, 2, 1, 1, 0);
    if (texture == nullptr || context.m_Nodes == nullptr)
        return texture;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    RenderTexture::SetActive(texture);
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.m_ViewMatrix);
    const RenderNodeQueue& queue = *context.m_Nodes;
    NodeBatcher batcher(passContext, queue, false, false, true, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // The light pre-pass subshader of a shader (rendering path index of PREPASSBASE passes).
    constexpr int kPrePassShaderPath = 3;
    for (int index : order)
    {
        if (index < 0 || (size_t)index >= objects.size())
            continue;
        const RenderObjectData& object = objects[(size_t)index];
        Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // The -1 for an absent runtime makes the next test true at its first half, before runtime
        // is dereferenced.
        const int subShaderIndex = runtime != nullptr ? runtime->m_SubShaderByRenderPath[kPrePassShaderPath] : -1;
        if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // The lowest bit of materialSlot is not part of the index: a value of 5 means material 2.
        // The G-buffer draws and the property sheet lookup use the same shift.
        SharedMaterialData* material = node.m_Materials[object.materialSlot >> 1].sharedData;
        if (material == nullptr)
            continue;
        SetLODFadeDirect(builtins, passContext, node.m_LODFade);
        // The bit of value 4 in the transform type asks for flipped triangle winding. The setting
        // stays on the device, so it is written for each object, also to switch it off again.
        NodeBatcher::SetFlipWinding(builtins, (node.m_TransformType & 4) != 0);
        Glimra::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
        {
            Glimra::Pass& pass = *subShader.m_Passes[p];
            if (pass.m_PassType == kShaderLightModePrepassBase)
                batcher.RenderSingle(passContext, *material, object.shader, pass, (int)p, object.nodeIndex, object.subMeshIndex, false);
        }
    }
    // Without this the winding of the last object drawn would carry over into later draws.
    NodeBatcher::SetFlipWinding(builtins, false);
    return texture;
}

namespace
{
    // A vector the object's own property sheet sets, or the fallback.
    Vector4f DeferredCustomVector(const ShaderPropertySheet* customProperties, int name, const Vector4f& fallback)
    {
        // A negative offset means that there is no sheet or that it does not set this vector.
        const int offset = customProperties != nullptr ? customProperties->GetVectorValueOffset(name) : -1;
        if (offset < 0)
            return fallback;
        Vector4f value;
        std::memcpy(&value, customProperties->GetValueAt(offset), sizeof(value));
        return value;
    }
}

// Chooses the occlusion for one object: (1, 1, 1, 1) when switched off or when the lighting mode
// is below the probe modes, the object's own property for custom SH, else a value interpolated
// from the scene's probes. The first test relies on the numeric order of the modes.
Vector4f SetupProbeOcclusion(const LightProbeContext& context, bool enabled, int lightingMode, const RenderNode& node,
                             const ShaderPropertySheet* customProperties)
{
    const Vector4f white(1, 1, 1, 1);
    if (lightingMode < kLightingModeProbes || !enabled)
        return white;
    if (lightingMode == kLightingModeCustomSH)
    {
        // Looked up once, at the first object that needs it; C++ guards the setup of a local
        // static against several threads arriving together.
        static const int kProbesOcclusion = PropertyNameToID("zolva_ProbesOcclusion");
        return DeferredCustomVector(customProperties, kProbesOcclusion, white);
    }
    return InterpolateLightProbeOcclusion(context, GetNodeLightProbeSample(node));
}

// Fills out from one of three sources: the probe modes interpolate at the node, custom SH reads
// the object's own sheet, and the other modes copy the ambient vectors kept in the context. With
// custom SH each vector falls back to its own default, so a sheet that sets just some of them
// still gives a full set.
void SetupDeferredObjectSH(const LightProbeContext& context, int lightingMode, const RenderNode& node, const ShaderPropertySheet* customProperties,
                           Vector4f out[kSHShaderVectorCount])
{
    if (lightingMode == kLightingModeProbes || lightingMode == kLightingModeLightmapAndProbes || lightingMode == kLightingModeProbesLOD)
    {
        SphericalHarmonicsL2 sh;
        InterpolateNodeLightProbeSH(context, node, sh);
        GetShaderConstantsFromNormalizedSH(sh, out);
        return;
    }
    if (lightingMode == kLightingModeCustomSH)
    {
        static const auto kNames = [] {
            std::array<int, kSHShaderVectorCount> names;
            for (int i = 0; i < kSHShaderVectorCount; ++i)
                names[(size_t)i] = PropertyNameToID(kSHShaderVectorNames[i]);
            return names;
        }();
        for (int i = 0; i < kSHShaderVectorCount; ++i)
            out[i] = DeferredCustomVector(customProperties, kNames[(size_t)i], kSHDefaultShaderVectors[i]);
        return;
    }
    std::memcpy(out, context.shVectors, sizeof(Vector4f) * kSHShaderVectorCount);
}

// ---- The G-buffer ----

const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    // A pixel that passes the depth test has the reference written through the write mask,
    // whatever the stencil held before; one that fails keeps its value, so the stencil describes
    // the surface left visible. The reference is not part of this state: the draws pass it with
    // each batch.
    GfxStencilState stencil;
    std::memset(&stencil, 0, sizeof(stencil));
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = kDeferredStencilGBufferWriteMask;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kDeferredCompareAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kDeferredOpReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kDeferredOpKeep;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kDeferredOpKeep;
    return device.CreateStencilState(stencil);
}

// Makes, clears and fills the G-buffer. It returns false at the first texture that cannot be made,
// before anything is cleared or drawn; the split job may then still be running, which is why the
// caller syncs the fence itself.
bool DeferredRenderLoop::RenderGBuffer(DeferredRenderLoop* loop, RenderTexture* cameraTarget, RenderTexture* targets[kDeferredMaxGBufferTargets], bool hdr,
                                       const JobFence& splitFence, DeferredRenderLoopScratch& mainScratch, int* targetCount,
                                       RenderSurfaceBase* depthOverride, ShaderPassContext& passContext)
{
    RenderLoopContext& context = *loop->m_Context;
    GfxDevice& device = GetGfxDevice();
    device.SetInvertWindingOrder(false);

    mainScratch.m_StencilState = CreateGBufferStencilState(device);

    int width = 0, height = 0;
    DeferredTargetSize(context, cameraTarget, width, height);
    const bool shadowmaskTarget = mainScratch.m_ShadowmaskMode == DeferredRenderLoopScratch::kShadowmaskInGBuffer;
    // The fifth target exists only in the mode that puts the shadowmask into the G-buffer, which
    // the entry function chooses on devices with at least five render targets.
    const int count = shadowmaskTarget ? 5 : 4;
    const bool tenBit = GetGraphicsCaps().IsFormatSupported((GraphicsFormat)kDeferredGraphicsFormat2101010, 3, 0);
    const int normalFormat = tenBit ? kDeferredFormatARGB2101010 : kDeferredFormatARGB32;
    // The textures are bound together with the camera target's depth surface, so they follow its
    // dynamic scaling.
    const uint32_t dynamicFlag = cameraTarget != nullptr && cameraTarget->IsDynamicallyScaled() ? uint32_t(TempBufferFlags::kDynamicScale) : 0u;
    for (int i = 0; i < kDeferredMaxGBufferTargets; ++i)
        targets[i] = nullptr;
    for (int i = 0; i < count; ++i)
    {
        // With HDR the lighting buffer is the camera target itself, so light is added straight
        // into it. The pointer is borrowed, and the entry function compares with it later in order
        // not to give it back.
        if (i == 3 && hdr)
        {
            targets[3] = cameraTarget;
            continue;
        }
        // Targets 2 and 3 share the ten-bit format where the device has it. Targets 0 and 1 are
        // made for sRGB and the others are not.
        const int format = (i == 2 || i == 3) ? normalFormat : kDeferredFormatARGB32;
        const bool srgb = i < 2;
        RenderTexture* texture = DeferredBuiltinTexture(kDeferredGBufferBuiltinSlots[i], width, height, 0, format, srgb ? 2 : 1, dynamicFlag);
        if (texture == nullptr)
        {
            ErrorString("Deferred shading could not make its G-buffer; the camera's opaque objects are drawn forward");
            return false;
        }
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(0);
        if (!texture->IsCreated())
            texture->Create();
        targets[i] = texture;
    }
    *targetCount = count;

    // An explicit target buffer's depth comes first, then the camera target's, then the back
    // buffer's.
    RenderSurfaceBase* depth = depthOverride;
    if (depth == nullptr && cameraTarget != nullptr)
        depth = cameraTarget->GetDepthSurface();
    if (depth == nullptr)
        depth = device.GetBackBufferDepthSurface();

    Camera* camera = context.m_Camera;
    // A camera that clears nothing keeps the depth and stencil of what was drawn before it. The
    // colours are cleared even then, as a reused texture may hold an earlier image.
    const bool clearsNothing = camera != nullptr && camera->GetClearFlags() == Camera::kDontClear;
    const uint32_t clearFlags = clearsNothing ? kGfxClearColor : kGfxClearAll;
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    // Runs the camera's own clear on its target first: light is added on top of that background,
    // and the clears below leave target 3 out.
    if (hdr && camera != nullptr && steps.clearTarget != nullptr)
    {
        RenderTexture::SetActive(cameraTarget);
        steps.clearTarget(*camera, passContext);
    }

    RenderSurfaceBase* colors[kDeferredMaxGBufferTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = targets[i] != nullptr ? targets[i]->GetColorSurface() : nullptr;
    if (shadowmaskTarget)
    {
        // This target starts at one while the others start at zero, and a clear has a single
        // colour for all bound targets, so it is cleared alone.
        RenderTexture::SetActiveMRT(1, &colors[4], depth, targets[4], 0, -1, 0, 0);
        device.Clear(clearFlags, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    }
    // The lighting target of an HDR camera was cleared as its background: it is bound, not cleared.
    const int clearCount = hdr ? 3 : std::min(count, 4);
    // In this stereo mode the targets are cleared one after another, which leaves just the last of
    // them bound.
    if (device.GetSinglePassStereo() == 1)
    {
        for (int i = 0; i < clearCount; ++i)
        {
            RenderTexture::SetActiveMRT(1, &colors[i], depth, targets[i], 0, -1, 0, 0);
            device.Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        }
    }
    else
    {
        RenderTexture::SetActiveMRT(clearCount, colors, depth, targets[0], 0, -1, 0, 0);
        device.Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    // Binds the full set when the clear left fewer targets bound: HDR clears three of its four,
    // stereo one at a time. With four targets and neither of these, the binding of the clear
    // already fits.
    if (clearCount != count || device.GetSinglePassStereo() == 1)
        RenderTexture::SetActiveMRT(count, colors, depth, targets[0], 0, -1, 0, 0);

    device.SetViewMatrix(context.m_ViewMatrix);
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventBeforeGBuffer, passContext);

    if (loop->m_LightmapSettings != nullptr)
    {
        loop->m_LightmapHDR = loop->m_LightmapSettings->hdrDecode;
        loop->m_DynamicLightmapHDR = loop->m_LightmapSettings->dynamicHdrDecode;
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    loop->m_Flags = uint8_t((loop->m_Flags & ~kFlagDynamicBatching) | (build != nullptr && build->enableDynamicBatching ? kFlagDynamicBatching : 0));

    // One scratch: every back end runs the scratches of an asynchronous command one after another.
    const uint32_t n = (uint32_t)loop->m_DrawOrder.size();
    DeferredRenderLoopScratch* scratch = ZOLVA_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(mainScratch.m_State, context);
    scratch->device = &device;
    scratch->m_StateFlag = mainScratch.m_StateFlag;
    scratch->m_State.setStencilState = 0;
    scratch->m_StencilState = mainScratch.m_StencilState;
    scratch->m_ShadowmaskMode = mainScratch.m_ShadowmaskMode;
    scratch->m_MainLightBakeFlag = mainScratch.m_MainLightBakeFlag;
    scratch->m_Begin = 0;
    // The draws work on the range from m_Begin up to but not including m_End, here the whole draw
    // order.
    scratch->m_End = n;
    GfxDeviceAsyncCommand::ArgScratch* scratches[1] = {scratch};
    // The command gets the split fence because it reads the marks, subshader indices and stencil
    // bits the split writes. Nothing on this thread may change the loop's object data while it
    // runs.
    device.ExecuteAsync(1, &DeferredRenderLoop::RenderGBufferScratch, scratches, loop, splitFence);
    SyncFence(const_cast<JobFence&>(splitFence));
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventAfterGBuffer, passContext);
    scratch->Release();
    ZOLVA_DELETE(scratch, kMemTempJobAlloc);
    return true;
}

// Draws a range of the draw order into the bound G-buffer. Device state is set only when the batch
// key changes; in between, nodes are just added to the batcher. The loop is read through a const
// reference and state changes go into the scratch, as this may run on the render thread.
void DeferredRenderLoop::RenderGBufferScratch(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(base);
    const DeferredRenderLoop& loop = *static_cast<const DeferredRenderLoop*>(arg);
    const RenderLoopContext& context = *loop.m_Context;
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    const RenderNodeQueue& queue = *context.m_Nodes;
    ShaderPassContext& state = scratch.m_State;

    if (loop.m_LightmapSettings != nullptr)
        SetLightmapDecodeValues(*loop.m_LightmapSettings, state);
    NodeBatcher batcher(state, queue, (loop.m_Flags & kFlagDynamicBatching) != 0, true, false, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);
    SHDrawState shState;
    shState.Init(batcher, builtins, state);
    ProbeOcclusionDrawState probeOcclusion;
    probeOcclusion.Init(batcher, builtins);
    NodeLightmapState lightmapState(batcher, builtins, state);
    SetLightmapST(lightmapState, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));

    DeferredBatchKey applied;
    std::memset(&applied, 0, sizeof(applied));
    // The zeroed key above is no real state. This flag, not a comparison with it, forces the first
    // object to set everything up.
    bool appliedValid = false;
    const bool probeOcclusionInGBuffer = scratch.m_ShadowmaskMode == DeferredRenderLoopScratch::kShadowmaskInGBuffer;
    for (uint32_t k = scratch.m_Begin; k < scratch.m_End; ++k)
    {
        const int index = loop.m_DrawOrder[k];
        const RenderObjectData& object = loop.m_Objects[(size_t)index];
        // The size test covers a mark array that was never filled; then the subshader index alone
        // decides.
        if (object.subShaderIndex < 0 || (loop.m_ForwardMarks.size() > (size_t)index && (loop.m_ForwardMarks[(size_t)index] & kForwardMarkForward) != 0))
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        SharedMaterialData* material = node.m_Materials[object.materialSlot >> 1].sharedData;
        Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (material == nullptr || runtime == nullptr || object.subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        Glimra::SubShader& subShader = runtime->GetSubShader(object.subShaderIndex);
        const int lightingMode = DeferredObjectLightingMode(node);

        SetNodeLightmapST(lightmapState, node);
        lodFade.Set(node.m_LODFade);
        const ShaderPropertySheet* customProperties = node.GetCustomProperties(object.materialSlot >> 1);
        Vector4f shVectors[kSHShaderVectorCount];
        SetupDeferredObjectSH(loop.m_Ambient, lightingMode, node, customProperties, shVectors);
        shState.Set(batcher, state, shVectors, lightingMode != kLightingModeLightmapped);
        // Occlusion is looked up only when the shadowmask goes into the G-buffer and the node has
        // no static lightmap index; otherwise the value is (1, 1, 1, 1).
        probeOcclusion.Set(SetupProbeOcclusion(loop.m_Ambient, probeOcclusionInGBuffer && node.m_LightmapIndex == 0xFFFF, lightingMode, node, customProperties));

        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
        {
            Glimra::Pass& pass = *subShader.m_Passes[p];
            if (pass.m_PassType != kShaderLightModeDeferred)
                continue;
            bool disabled = false;
            for (int32_t tag : material->m_DisabledPasses)
                disabled = disabled || tag == kShaderLightModeTagIds[kShaderLightModeDeferred];
            // An object whose deferred pass the material switches off is not drawn at all: the
            // split has already kept it out of the forward list.
            if (disabled)
                continue;
            // 128 marks geometry, and 192 adds the bit of value 64 for objects with neither probes
            // nor a static lightmap, the realtime-only ones. With a layer value of 8 such an
            // object writes 200, a lightmapped one 136.
            uint32_t stencil = (lightingMode < kLightingModeProbes && node.m_LightmapIndex >= 0xFFFE) ? 192u : 128u;
            stencil |= loop.m_LayerStencil.GetLayerStencilValue(node.m_Layer);
            DeferredBatchKey key;
            key.material = material;
            key.shader = object.shader;
            key.pass = &pass;
            // Bits 0 to 14 hold the subshader, bit 15 the flipped winding and bit 16 whether a LOD
            // fade is running. Subshader 2, flipped and without fade, gives 0x8002. The bits are
            // read again below to set keyword and winding.
            key.flags = (uint32_t)(object.subShaderIndex & 0x7FFF) | ((node.m_TransformType & 4) != 0 ? (1u << 15) : 0) |
                        (node.m_LODFade > 0.0f ? (1u << 16) : 0);
            key.lightmapIndex = DeferredLightmapWord(node);
            key.stencil = stencil;
            if (!appliedValid || DeferredBatchKeyDiffers(key, applied))
            {
                // Has to come before any of the state below is set: the nodes already added belong
                // to the previous key and would otherwise be drawn with the new state.
                batcher.Flush();
                applied = key;
                appliedValid = true;
                SetLODCrossFadeKeyword(state, (key.flags & (1u << 16)) != 0);
                NodeBatcher::SetFlipWinding(builtins, (key.flags & (1u << 15)) != 0);
                if (loop.m_LightmapSettings != nullptr)
                    SetupLightmaps(*loop.m_LightmapSettings, node.m_LightmapIndex, node.m_LightmapIndexDynamic, state, builtins, false);
                batcher.ApplyPass(state, *material, object.shader, pass, (int)p, node.m_DrawFlags, false, probeOcclusionInGBuffer);
                // Set after the pass is applied, so that the G-buffer's stencil state is the one
                // in force when the batch is drawn.
                device.SetStencilState(scratch.m_StencilState, (int)stencil);
            }
            batcher.Add(object.nodeIndex, object.subMeshIndex);
        }
    }
    // The last batch is still waiting here, as a flush otherwise happens only when a new key
    // arrives.
    batcher.Flush();
    Instancing::SetBatchMode(state.keywords.bits[0], 0);
    device.SetInvertWindingOrder(false);
}

// ---- The final pass ----

void DeferredRenderLoop::RenderFinalPass(DeferredRenderLoop* loop, RenderTexture* cameraTarget, RenderTexture* lightingBuffer,
                                         RenderSurfaceBase* depthSurface, ShaderPassContext& passContext)
{
    // Needed only without HDR, where the light was gathered in a texture of its own. Pass 1 of the
    // shading material brings it into the camera target over the background colour. Without that
    // material just the background and the command buffers remain.
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = *loop->m_Context;
    device.SetInvertWindingOrder(false);
    RenderSurfaceBase* color = cameraTarget != nullptr ? cameraTarget->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderTexture::SetActiveMRT(1, &color, depthSurface, cameraTarget, 0, -1, 0, 0);
    // The pass is drawn with sRGB conversion off. The setting outlives this function, so the old
    // value is put back at the end.
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    // The same 128 that the G-buffer draws write for geometry, handed to the shader as a float.
    passContext.sheet.SetFloat(PropertyNameToID("_StencilNonBackground"), 0, 128.0f);
    // The background fills the pixels the lighting buffer does not cover; depth and stencil keep
    // the G-buffer's.
    Camera* camera = context.m_Camera;
    if (camera != nullptr && camera->GetClearFlags() != Camera::kDontClear)
    {
        const ColorRGBAf background = camera->GetBackgroundColor();
        device.Clear(kGfxClearColor, background, 1.0f, 0);
    }
    SetDeferredGlobalTexture(passContext, "_LightBuffer", lightingBuffer);
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventBeforeFinalPass, passContext);
    // Read mask and reference are both the geometry bit, so pixels without geometry keep the
    // background.
    if (loop->m_ShadingMaterial != nullptr)
        DrawDeferredFullScreenPass(*loop->m_ShadingMaterial, 1, kDeferredStencilNonBackground, kDeferredStencilNonBackground, camera, passContext);
    if (camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*camera, kCameraEventAfterFinalPass, passContext);
    device.SetSRGBWrite(srgbWrite);
}

// ---- The entry ----

bool DeviceSupportsDeferredShading()
{
    // Targets 0 to 3 are bound together while the G-buffer is drawn. The fifth is optional and
    // tested separately.
    return GetGraphicsCaps().maxMRTs >= 4;
}


// Returns true when the opaque objects were dealt with: drawn here or appended to leftovers for
// the forward loop. On false the leftovers are as they came in, the outputs are null and false,
// and the caller draws the whole list forward. Outside a camera stack the depth and depth-normals
// textures handed out are not given back to the pool here.
bool RunDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& leftovers,
                           const CullResults& results, RenderTexture** depthTexture, RenderTexture** depthNormalsTexture, bool* depthIsOwnTarget,
                           ShaderPassContext& passContext)
{
    *depthTexture = nullptr;
    *depthNormalsTexture = nullptr;
    *depthIsOwnTarget = false;
    if (context.m_Nodes == nullptr || context.m_Camera == nullptr)
        return false;
    Camera& camera = *context.m_Camera;
    if (!DeviceSupportsDeferredShading())
    {
        LogMessageOnce("Deferred shading needs at least 4 simultaneous render targets; this device has fewer, so cameras draw forward.",
                       kLogModeScriptWarning, camera.GetInstanceID());
        return false;
    }
    // Remembered because the keyword is switched off after the lighting and has to be restored on
    // the way out.
    const bool stereoCubemap = passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn);

    // The shading material: the graphics settings' shader, with at least the light and final passes.
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* shadingMaterial =
        settings != nullptr ? DeferredResolveMaterial(settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading), g_DeferredShadingMaterial, 2)
                            : nullptr;
    if (shadingMaterial == nullptr)
    {
        LogMessageOnce("Deferred shading has no shading shader; the camera's opaque objects are drawn forward.", kLogModeScriptWarning,
                       camera.GetInstanceID());
        return false;
    }

    // The list may already hold entries of the caller, so this is the length to cut back to when
    // the G-buffer fails.
    const size_t leftoversBefore = leftovers.size();
    // Starts with one reference, held by this function. Each return from here on has to release
    // it.
    DeferredRenderLoop* loop = ZOLVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(context);
    loop->m_ShadingMaterial = shadingMaterial;
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->enableDynamicBatching)
        loop->m_Flags |= DeferredRenderLoop::kFlagDynamicBatching;
    // A copy, because the sort reorders the objects and the split rewrites their subshader
    // indices, while the caller needs its own list unchanged if it must draw everything forward.
    loop->m_Objects.assign(objects.begin(), objects.end());
    loop->m_DrawOrder.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop->m_DrawOrder[i] = (int)i;
    // Sort mode 2 leaves the distance buckets out, so that static batches and lightmaps decide
    // right after the queue.
    loop->m_DistanceBuckets = context.m_OpaqueSortMode != 2;
    const QualitySettings* quality = GetQualitySettingsPtr();
    loop->m_ShadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;

    JobFence sortFence;
    // The job can start at once, so the objects and the bucket choice it reads must be final
    // before this line.
    ScheduleRenderLoopJob(sortFence, &SortDeferredObjects, loop, JobFence());

    AmbientLightProbeSource probes;
    RenderSettings* renderSettings = GetRenderSettingsPtr();
    // May run beside the sort job, which does not touch the ambient record.
    if (renderSettings != nullptr)
        SetupAmbientForRendering(loop->m_Ambient, *renderSettings, probes);
    // The G-buffer draws sample the scene's probes from this record on the render thread.
    SetupLightProbeContext(loop->m_Ambient, GetSceneLightProbeSource());

    DeferredRenderLoopScratch mainScratch(passContext, context);
    static const ActiveLights kNoLights;
    const ActiveLights& lights = context.m_SceneData.lights != nullptr ? *context.m_SceneData.lights : kNoLights;
    if (const ActiveLight* main = lights.GetMainLight())
        mainScratch.m_MainLightBakeFlag = main->lightmapBakeState == 1 ? 1 : 0;
    // The shadowmask needs a fifth target. With fewer, the forward mode makes the split send
    // objects with a static lightmap index to the forward loop.
    if (lights.hasDirectionalMixedMode2 || lights.hasLocalMixedMode2)
        mainScratch.m_ShadowmaskMode = GetGraphicsCaps().maxMRTs < 5 ? DeferredRenderLoopScratch::kShadowmaskForward
                                                                        : DeferredRenderLoopScratch::kShadowmaskInGBuffer;
    // The split reads these three fields, so they are set before it is scheduled. The main scratch
    // is a local of this function, hence the pointer is cleared again before the loop is released.
    loop->m_Leftovers = &leftovers;
    loop->m_MainScratch = &mainScratch;
    loop->m_LayerMask = ComputeLightLayerMask(lights);

    JobFence splitFence;
    ScheduleRenderLoopJob(splitFence, &SplitDeferredObjects, loop, sortFence);
    // Only the sort is waited for here. The split may go on running, and its fence travels to the
    // G-buffer command.
    SyncFence(sortFence);

    // The ambient colour the base passes add as emission.
    if (renderSettings != nullptr)
    {
        renderSettings->SetupAmbient(GetGfxDevice());
        const ColorRGBAf ambient = renderSettings->GetAmbientSkyColor();
        SetDeferredGlobalVector(passContext, "zolva_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    // The flag stays off in both states while this path sets stencil itself. The saved value is
    // put back after the lighting and on the failure return.
    const uint32_t savedStencilFlag = passContext.setStencilState;
    passContext.setStencilState = 0;
    mainScratch.m_State.setStencilState = 0;

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();
    const BuiltinShaderSettings* reflectionsSetting =
        settings != nullptr ? &settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections) : nullptr;
    // With the setting disabled or without its shader the flag and the material stay unset, and
    // the whole reflections step is skipped.
    Material* reflections = reflectionsSetting != nullptr && reflectionsSetting->m_Mode != BuiltinShaderSettings::kModeDisabled
                                ? DeferredResolveMaterial(*reflectionsSetting, g_DeferredReflectionsMaterial, 1)
                                : nullptr;
    if (reflections != nullptr)
    {
        loop->m_Flags |= DeferredRenderLoop::kFlagReflections;
        loop->m_ReflectionsMaterial = reflections;
    }
    const Vector4f fade(0.0f, 0.0f, 1.0f, 1.0f);
    SetDeferredGlobalVector(passContext, "zolva_LightmapFade", fade);

    const bool hdr = camera.GetTargetIsHDR();
    RenderSurfaceBase* explicitDepth = camera.HasExplicitTargetBuffers() ? camera.GetTargetBuffers().depth : nullptr;
    RenderTexture* targets[kDeferredMaxGBufferTargets] = {};
    int targetCount = 0;
    GfxDevice& device = GetGfxDevice();
    // The same choice RenderGBuffer makes, so that reflections, lighting and the final pass test
    // the depth and stencil the objects wrote.
    RenderSurfaceBase* depthSurface = explicitDepth;
    if (depthSurface == nullptr)
        depthSurface = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
    const bool drew = DeferredRenderLoop::RenderGBuffer(loop, cameraTarget, targets, hdr, splitFence, mainScratch, &targetCount, explicitDepth, passContext);
    // Matters for the failure return, where RenderGBuffer left before syncing: the split could
    // still be appending to leftovers while they are cut back below.
    SyncFence(splitFence);
    if (!drew)
    {
        // The caller draws the whole list forward: nothing is handed over.
        leftovers.resize_uninitialized(leftoversBefore);
        passContext.setStencilState = savedStencilFlag;
        loop->m_MainScratch = nullptr;
        mainScratch.Release();
        loop->Release();
        return false;
    }
    *depthTexture = targets[0];
    // Widens filled bounds by 0.01 on each side, so a flat receiver gets some thickness: y from 2
    // to 2 becomes 1.99 to 2.01. Empty bounds are left alone, as they tell the next step to start
    // no shadow jobs.
    if (!loop->ReceiverBoundsEmpty())
    {
        for (int i = 0; i < 3; ++i)
        {
            loop->m_ReceiverBounds[i] -= 0.01f;
            loop->m_ReceiverBounds[i + 3] += 0.01f;
        }
    }

    DeferredLightRecords records;
    CollectDeferredLights(records, lights, &results, context.m_ShadowMapCache, loop->m_ReceiverBounds, &context);

    int width = 0, height = 0;
    DeferredTargetSize(context, cameraTarget, width, height);
    TextureID depthTextureID = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool depthTextures = caps.hasDepthTexture;
    const ActiveLight* mainLight = lights.GetMainLight();
    const bool mainShadows = mainLight != nullptr && mainLight->lightType == kLightDirectional && mainLight->castsShadowsInView;
    // Forward objects are put into the depth when the camera wants a depth texture, or when the
    // main directional light casts shadows in view and receivers need their depth.
    if (depthTextures && ((camera.GetDepthTextureMode() & 1) != 0 || mainShadows))
    {
        RenderSurfaceBase* color0 = targets[0] != nullptr ? targets[0]->GetColorSurface() : nullptr;
        RenderForwardObjectsDepth(context, cameraTarget, leftovers, color0, depthSurface, (camera.GetDepthTextureMode() & 1) != 0, passContext);
        RenderSurfaceBase* colors[kDeferredMaxGBufferTargets] = {};
        for (int i = 0; i < targetCount; ++i)
            colors[i] = targets[i] != nullptr ? targets[i]->GetColorSurface() : nullptr;
        // The depth draws bound a single colour target, so the whole G-buffer is bound again
        // before the depth copy is made.
        RenderTexture::SetActiveMRT(targetCount, colors, depthSurface, targets[0], 0, -1, 0, 0);
    }
    RenderDeferredDepthCopy(device, cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : 2, width, height, depthTexture, &depthTextureID,
                            depthIsOwnTarget);
    if (depthTextures && *depthIsOwnTarget)
    {
        SetDeferredGlobalTexture(passContext, "_CameraDepthTexture", *depthTexture);
        SetDeferredGlobalTexture(passContext, "_LastCameraDepthTexture", *depthTexture);
    }
    for (int i = 0; i < targetCount; ++i)
        SetDeferredGlobalTexture(passContext, kDeferredGBufferTextureNames[i], targets[i]);

    if ((loop->m_Flags & DeferredRenderLoop::kFlagReflections) != 0)
    {
        RenderTexture* reflectionsBuffer = nullptr;
        RenderDeferredReflections(*loop, cameraTarget, depthSurface, &reflectionsBuffer, passContext);
        CombineDeferredReflections(*loop, reflectionsBuffer, targets[3], depthSurface, passContext);
    }
    SetDeferredGlobalVector(passContext, "zolva_LightmapFade", fade);
    RenderDeferredLighting(*loop, records, cameraTarget, targets, targetCount, fade, loop->m_LayerStencil, loop->m_ForwardReceivers != 0, depthSurface,
                           passContext);
    passContext.setStencilState = savedStencilFlag;

    passContext.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    // With HDR the light is already in the camera target and there is nothing to combine. The
    // command buffers of both final pass events still run, so buffers attached there work with and
    // without HDR.
    if (hdr)
    {
        if (steps.runCommandBuffers != nullptr)
        {
            steps.runCommandBuffers(camera, kCameraEventBeforeFinalPass, passContext);
            steps.runCommandBuffers(camera, kCameraEventAfterFinalPass, passContext);
        }
    }
    else
        DeferredRenderLoop::RenderFinalPass(loop, cameraTarget, targets[3], depthSurface, passContext);

    // Done while the G-buffer textures are still held, and before the camera target is bound
    // again, since it changes the active target.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        *depthNormalsTexture = RenderDepthNormalsFromGBuffer(passContext, width, height);

    RenderSurfaceBase* color = cameraTarget != nullptr ? cameraTarget->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderTexture::SetActiveMRT(1, &color, depthSurface, cameraTarget, 0, -1, 0, 0);
    // Waits until here because the lighting and the final pass test the stencil the G-buffer
    // wrote.
    if (camera.GetClearStencilAfterLighting())
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.m_ViewMatrix);
    device.SetInvertWindingOrder(false);
    NodeBatcher::SetFlipWinding(device.GetBuiltinParamValues(), false);
    // The lights have been drawn, so nothing here reads the shadow map jobs any more.
    ReleaseDeferredLights(records);

    // G-buffer textures outside a camera stack go back to the pool now.
    const bool ownDepth = *depthIsOwnTarget;
    // In an HDR render target 3 is the camera's own texture and must not go to the pool. Inside a
    // camera stack the call does nothing, as the stack keeps the textures.
    for (int i = 0; i < targetCount; ++i)
        if (targets[i] != cameraTarget && !(i == 0 && !ownDepth))
            DeferredReturnLooseTexture(targets[i]);
    // Without a copy of its own the pointer still names G-buffer target 0, which holds no depth;
    // null tells the caller that there is no depth texture.
    if (!ownDepth)
        *depthTexture = nullptr;

    loop->m_MainScratch = nullptr;
    mainScratch.Release();
    loop->Release();
    if (stereoCubemap)
        passContext.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
    return true;
}
