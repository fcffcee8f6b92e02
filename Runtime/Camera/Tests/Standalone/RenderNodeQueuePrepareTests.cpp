// Building render node queues from culled renderer lists: job-filled nodes first and in list
// order, main-thread items after them, the default material standing in for a missing one, a
// node without a page skipped holding nothing, no allocation per node; and the one-frame
// intermediate renderers with their per-camera lists. Runs in its own process: it starts the
// object layer and the job system.

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Kept apart from kRendererTypeDefault so that one scene can mix renderers filled by jobs with
    // renderers filled on the main thread.
    constexpr uint32_t kJobFilledType = 5;

    // The tag identifies a renderer throughout these tests: a fill copies it into the node's
    // m_MeshID, so the order of a finished queue can be read back as a list of tags.
    class TestRenderer : public BaseRenderer
    {
    public:
        TestRenderer(uint32_t type, int tag) : m_Tag(tag) { m_RendererData.Reset(type); }
        // Returns the node index when the slot was filled and -1 when it was not, so a caller can
        // offer the same slot to the next renderer.
        int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override
        {
            RenderNode& node = queue.GetNode(nodeIndex);
            FlattenBasicData(*this, node, lodFade);
            if (!FlattenSharedMaterialData(*this, writer, node))
            {
                // FlattenBasicData has already run on this node, so whatever references it holds
                // go back before the slot is reported as unused.
                ReleaseRenderNodeReferences(queue, nodeIndex);
                return -1;
            }
            node.m_MeshID = m_Tag;
            return (int)nodeIndex;
        }
        // Masking keeps the layer within 0 to 31 for any tag; tag 40 gives layer 8.
        // CheckMixedQueue applies the same mask to m_MeshID.
        int GetLayer() const override { return m_Tag & 31; }
        int GetMaterialCount() const override { return (int)materials.size(); }
        InstanceID GetMaterialID(int index) const override { return materials[index]; }
        PPtr<Material> GetMaterialPPtr(int index) const override { return PPtr<Material>(materials[index]); }

        int m_Tag;
        // Held as instance IDs rather than pointers, so a test can list a material that has
        // already been destroyed.
        std::vector<InstanceID> materials;
    };

    // The job fill of kJobFilledType: writes one node per item except for tags ending in 1.
    struct JobTypeContext
    {
        // Setup and cleanup are expected once per build, whatever the number of jobs. The counts
        // are not reset between builds, so the first test expects 1 and then 2.
        int setups = 0;
        int cleanups = 0;
        // Atomic because fills of one build may run on several workers at once, all sharing this
        // context.
        std::atomic<int> fills{0};
    };
    JobTypeContext g_JobType;

    // The pointer returned here comes back as args.typeContext in FillJobType and as the argument
    // of CleanupJobType.
    void* SetupJobType(uint32_t) { ++g_JobType.setups; return &g_JobType; }
    void CleanupJobType(void* context) { ++static_cast<JobTypeContext*>(context)->cleanups; }
    // Writes its nodes without gaps from args.nextNode and returns how many it wrote, which may be
    // fewer than count.
    int FillJobType(RenderNodeFillArgs& args, const RenderNodeFillItem* items, int count)
    {
        static_cast<JobTypeContext*>(args.typeContext)->fills.fetch_add(1);
        int written = 0;
        for (int i = 0; i < count; ++i)
        {
            TestRenderer& renderer = *static_cast<TestRenderer*>(items[i].renderer);
            if (renderer.m_Tag % 10 == 1)
                continue;
            // Offsetting by written instead of i closes the gap a skipped item would leave. Items
            // tagged 13, 11 and 10 with nextNode 4 put 13 in node 4 and 10 in node 5.
            RenderNode& node = args.queue->GetNode(args.nextNode + written);
            BaseRenderer::FlattenBasicData(renderer, node, items[i].lodFade);
            node.m_MeshID = renderer.m_Tag;
            ++written;
        }
        return written;
    }

    // A scene of renderers and a cull that finds them in view in the given order.
    struct TestScene
    {
        // Owns the renderers, while the scene nodes hold plain pointers to them. A queue built
        // from the scene must not use its nodes' m_Renderer after this vector is cleared.
        std::vector<std::unique_ptr<BaseRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<int> inView;
        CullResults results;

        // Takes ownership of the renderer. Adding may reallocate the node array that the cull
        // results point into, so CullAll has to run again before the next build.
        void Add(BaseRenderer* renderer, uint32_t sceneFlags = 0)
        {
            renderers.emplace_back(renderer);
            SceneNode node = SceneNode::MakeDefault();
            node.m_Renderer = renderer;
            node.m_Flags = sceneFlags;
            nodes.push_back(node);
        }
        // Marks the whole scene as in view. Reversing makes list order differ from scene order,
        // with three nodes listed as 2, 1, 0, so a build that walked the scene instead of the list
        // would be caught.
        void CullAll(bool reversed)
        {
            inView.clear();
            for (int i = 0; i < (int)nodes.size(); ++i)
                inView.push_back(reversed ? (int)nodes.size() - 1 - i : i);
            // The results store raw pointers into nodes and inView, so both vectors must stay
            // unchanged until the build has finished.
            results.m_SceneLists[kRendererListScene] = RendererCullingList{nodes.data(), nullptr, (int)nodes.size()};
            results.m_SceneOutput.lists[kRendererListScene] = CullingIndexList{inView.data(), (int)inView.size(), (int)inView.size()};
        }
    };

    // Works for nodes written by TestRenderer or FillJobType, which put the tag in m_MeshID; other
    // fills give no meaningful tag.
    std::vector<int> NodeTags(const RenderNodeQueue& queue)
    {
        std::vector<int> tags;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
            tags.push_back(queue.GetNode(i).m_MeshID);
        return tags;
    }

    // Mixed scene: every third renderer has no job fill (main thread); of those every ninth is
    // marked not to be filled there.
    void BuildMixedScene(TestScene& scene, int count)
    {
        // The tag equals the index in scene.renderers, which CheckMixedQueue relies on. Tags 1 and
        // 2 go to jobs, 3 and 6 to the main thread, and 0, 9 and 18 are main-thread types flagged
        // to be left out.
        for (int i = 0; i < count; ++i)
        {
            const bool mainThread = i % 3 == 0;
            scene.Add(new TestRenderer(mainThread ? kRendererTypeDefault : kJobFilledType, i),
                      mainThread && i % 9 == 0 ? (uint32_t)SceneNode::kFlagNoMainThreadFill : 0u);
        }
        scene.CullAll(true);
    }

    // Works out the expected queue from the in-view list alone, so the same check serves the
    // serial, parallel and dispatched builds. For 1000 renderers it expects 599 job nodes followed
    // by 222 main-thread nodes.
    void CheckMixedQueue(const TestScene& scene, const RenderNodeQueue& queue)
    {
        std::vector<int> jobTags, mainTags;
        for (int index : scene.inView)
        {
            const int tag = static_cast<TestRenderer*>(scene.nodes[index].m_Renderer)->m_Tag;
            if (tag % 3 != 0)
            {
                // Mirrors the skip in FillJobType. It applies to job types alone: tag 31 is
                // dropped, while tag 21, a multiple of 3, is filled on the main thread and stays.
                if (tag % 10 != 1)
                    jobTags.push_back(tag);
            }
            else if (tag % 9 != 0)
                mainTags.push_back(tag);
        }
        std::vector<int> expected = jobTags;
        expected.insert(expected.end(), mainTags.begin(), mainTags.end());
        EXPECT_EQ(expected, NodeTags(queue));
        EXPECT_EQ((int)jobTags.size(), queue.GetJobNodeCount());
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // Tags double as indices into renderers, so this proves that the node's tag and its
            // renderer pointer were written for the same item.
            ASSERT_EQ(scene.renderers[node.m_MeshID].get(), node.m_Renderer);
            EXPECT_EQ(node.m_MeshID & 31, node.m_Layer);
        }
    }

    // Installs a plain device as the real one for the length of a scope. The destructor body runs
    // before m_Device is destroyed, so the global pointer is cleared while the device still
    // exists.
    class GraphicsScope
    {
    public:
        GraphicsScope() { SetRealGfxDevice(&m_Device); }
        ~GraphicsScope() { SetRealGfxDevice(nullptr); }

    private:
        GfxDevice m_Device;
    };

    // The caller owns the material and ends it with DestroySingleObject. The custom render queue
    // is a recognisable number that should turn up in customRenderQueue of a filled node.
    Material* CreateTestMaterial(int renderQueue)
    {
        std::string error;
        // The static local is built on the first call and then shared by the later materials, so
        // the shader outlives each test that uses it.
        static Shader* shader = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/NodeQueue", "Property _Value Float 0\n").c_str(), &error);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetCustomRenderQueue(renderQueue);
        return material;
    }
}

// The build without workers (one job on this thread) and with the job system's workers gives
// the same queue: job-filled nodes in list order, then the main-thread ones in list order.
TEST(RenderNodeQueuePrepare, JobFilledNodesComeFirstThenMainThreadItemsWithAndWithoutWorkers)
{
    // The serial half needs a process without workers, so a test that creates the job system must
    // also stop and destroy it before it ends.
    ASSERT_FALSE(IsJobSystemCreated());
    RegisterRendererType(kJobFilledType, nullptr, &FillJobType, &SetupJobType, &CleanupJobType);
    GraphicsScope graphics;
    TestScene scene;
    BuildMixedScene(scene, 1000);

    RenderNodeQueue serial(kMemDefault);
    EXPECT_TRUE(PrepareRenderNodeQueue(scene.results, 0, serial));
    CheckMixedQueue(scene, serial);
    // One setup for a thousand renderers shows that the context belongs to the build, not to a job
    // or an item.
    EXPECT_EQ(1, g_JobType.setups);
    EXPECT_EQ(1, g_JobType.cleanups);

    CreateJobSystem();
    ASSERT_GT(GetJobWorkerCount(), 0);
    RenderNodeQueue parallel(kMemDefault);
    // Begin returns a context that must be handed to End with the same queue; the queue is checked
    // after End, when the main-thread nodes are in place too.
    RenderNodeQueuePrepareContext* context = RenderNodeQueuePrepareBegin(scene.results, 0, parallel);
    ASSERT_NE(nullptr, context);
    EXPECT_TRUE(RenderNodeQueuePrepareEnd(context, parallel));
    CheckMixedQueue(scene, parallel);
    EXPECT_EQ(2, g_JobType.setups);
    EXPECT_EQ(2, g_JobType.cleanups);
    // Every run went through the type's fill with the build's context.
    EXPECT_GT(g_JobType.fills.load(), 0);

    // Through a caller's dispatcher: held until kicked.
    {
        JobBatchDispatcher dispatcher;
        RenderNodeQueue dispatched(kMemDefault);
        RenderNodeQueuePrepareContext* held = RenderNodeQueuePrepareBegin(scene.results, 0, dispatched, &dispatcher);
        ASSERT_NE(nullptr, held);
        // The kick comes before End, so the held jobs have been released by the time their nodes
        // are collected.
        dispatcher.KickJobs();
        EXPECT_TRUE(RenderNodeQueuePrepareEnd(held, dispatched));
        CheckMixedQueue(scene, dispatched);
    }

    // A second build over the same cull appends to what the queue holds.
    const uint32_t before = parallel.GetNodeCount();
    // The 821 nodes already in the queue stay and another 821 follow, so a caller wanting a fresh
    // queue has to clear it first.
    EXPECT_TRUE(PrepareRenderNodeQueue(scene.results, 0, parallel));
    EXPECT_EQ(2 * before, parallel.GetNodeCount());

    StopJobSystem();
    DestroyJobSystem();
    // The registration is global to the process, so it is replaced with null callbacks to keep
    // later tests from reaching these functions.
    RegisterRendererType(kJobFilledType, nullptr, nullptr, nullptr, nullptr);
}

TEST(RenderNodeQueuePrepare, NothingInViewMakesNoContextAndAsksNoSource)
{
    // Static so that the lambda below can count without a capture; a lambda that captures nothing
    // converts to a plain function pointer.
    static int asked = 0;
    RegisterRenderNodeSource(7, [](RenderNodeQueue&, uint32_t, RenderNodeLinearWriter&, void*) { ++asked; return true; }, nullptr);
    TestScene scene;
    scene.Add(new TestRenderer(kRendererTypeDefault, 1));
    // The scene list names one node but the cull output is left at its default, so there is a
    // renderer in the scene and none in view.
    scene.results.m_SceneLists[kRendererListScene] = RendererCullingList{scene.nodes.data(), nullptr, 1};
    RenderNodeQueue queue(kMemDefault);
    // A null context means there is nothing to build, and no matching End is called.
    // PrepareRenderNodeQueue reports the same case as false.
    EXPECT_EQ(nullptr, RenderNodeQueuePrepareBegin(scene.results, kPrepareRenderNodeQueueAllowSources, queue));
    EXPECT_FALSE(PrepareRenderNodeQueue(scene.results, kPrepareRenderNodeQueueAllowSources, queue));
    EXPECT_EQ(0u, queue.GetNodeCount());
    EXPECT_EQ(0, asked);

    // In view, the source appends its node after the renderer's, when the flag allows.
    GraphicsScope graphics;
    scene.CullAll(false);
    EXPECT_TRUE(PrepareRenderNodeQueue(scene.results, 0, queue));
    EXPECT_EQ(1u, queue.GetNodeCount());
    EXPECT_EQ(0, asked);
    // Builds append, so without this clear the next count would include the node of the previous
    // build.
    queue.Clear(true);
    EXPECT_TRUE(PrepareRenderNodeQueue(scene.results, kPrepareRenderNodeQueueAllowSources, queue));
    ASSERT_EQ(2u, queue.GetNodeCount());
    EXPECT_EQ(1, asked);
    EXPECT_EQ(1, queue.GetSourceNodeCount());
    EXPECT_EQ((int)RenderNode::kNodeKindSource, queue.GetNode(1).m_NodeKind);
    // The layer of a source node is the number the source was registered under, not that of a
    // renderer.
    EXPECT_EQ(7, queue.GetNode(1).m_Layer);
    // Sources are registered globally, so this one is removed before other tests build queues that
    // allow sources.
    UnregisterRenderNodeSource(7);
}

TEST(RenderNodeQueuePrepare, MissingMaterialTakesTheDefaultMaterialAndQueueMinusOne)
{
    GraphicsScope graphics;
    Material* first = CreateTestMaterial(2100);
    Material* gone = CreateTestMaterial(3000);
    Material* third = CreateTestMaterial(2450);
    // The ID is read while the material still exists, then used to refer to it after its
    // destruction.
    const InstanceID goneID = gone->GetInstanceID();
    DestroySingleObject(gone);

    TestScene scene;
    // The scene owns the renderer once it is added; the raw pointer is kept to fill in the
    // materials beforehand.
    TestRenderer* renderer = new TestRenderer(kRendererTypeDefault, 4);
    renderer->materials = {first->GetInstanceID(), goneID, third->GetInstanceID()};
    scene.Add(renderer);
    scene.CullAll(false);
    {
        // The inner scope ends the queue's life before the reference counts are read again below.
        RenderNodeQueue queue(kMemDefault);
        ASSERT_TRUE(PrepareRenderNodeQueue(scene.results, 0, queue));
        ASSERT_EQ(1u, queue.GetNodeCount());
        const RenderNode& node = queue.GetNode(0);
        ASSERT_EQ(3, node.m_MaterialCount);
        EXPECT_EQ(first->GetSharedMaterialData(), node.m_Materials[0].sharedData);
        EXPECT_EQ(2100, node.m_Materials[0].customRenderQueue);
        Material* fallback = Material::GetDefaultMaterial();
        ASSERT_NE(nullptr, fallback);
        EXPECT_EQ(fallback->GetSharedMaterialData(), node.m_Materials[1].sharedData);
        // The lost material's queue of 3000 is not carried over; -1 marks an entry without a
        // custom render queue. The neighbours keep their positions, so entry i still matches
        // material i.
        EXPECT_EQ(-1, node.m_Materials[1].customRenderQueue);
        EXPECT_EQ(third->GetSharedMaterialData(), node.m_Materials[2].sharedData);
        EXPECT_EQ(2450, node.m_Materials[2].customRenderQueue);
        // One reference belongs to the material itself and one to the node.
        EXPECT_EQ(2, first->GetSharedMaterialData()->GetRefCount());
    }
    // The queue gave its references back.
    EXPECT_EQ(1, first->GetSharedMaterialData()->GetRefCount());

    // The job form takes only built data; one stale material refuses the node, holding nothing.
    TestRenderer present(kRendererTypeDefault, 5);
    // This renderer lives on the stack and belongs to no scene, since the flatten functions are
    // called on it directly.
    present.materials = {first->GetInstanceID(), third->GetInstanceID()};
    renderer = &present;
    RenderNodeQueue queue(kMemDefault);
    // The writer carves material arrays from the queue's own pages, so a node's m_Materials is
    // valid only until the queue is cleared.
    RenderNodeLinearWriter writer(queue.GetAllocator());
    const uint32_t index = queue.AddNode();
    EXPECT_TRUE(BaseRenderer::FlattenSharedMaterialDataJob(*renderer, writer, queue.GetNode(index)));
    EXPECT_EQ(2, first->GetSharedMaterialData()->GetRefCount());
    queue.Clear(true);
    // Makes the third material's built data stale while leaving the first one usable, so the job
    // form fails after it has already met a good entry.
    third->InvalidateStateHashes();
    const uint32_t again = queue.AddNode();
    EXPECT_FALSE(BaseRenderer::FlattenSharedMaterialDataJob(*renderer, writer, queue.GetNode(again)));
    EXPECT_EQ(nullptr, queue.GetNode(again).m_Materials);
    // The count is back at 1, so the refused node keeps no reference to the first material even
    // though that entry was fine.
    EXPECT_EQ(1, first->GetSharedMaterialData()->GetRefCount());
    // The main-thread form rebuilds it.
    EXPECT_TRUE(BaseRenderer::FlattenSharedMaterialData(*renderer, writer, queue.GetNode(again)));
    queue.Clear(true);
    EXPECT_EQ(1, third->GetSharedMaterialData()->GetRefCount());

    DestroySingleObject(first);
    DestroySingleObject(third);
}

// With one page, nodes whose material entries find no room are skipped: the error is logged, the
// node count is what fitted, and a skipped node keeps no reference to its renderer's sheet.
TEST(RenderNodeQueuePrepare, ExhaustedPagesSkipTheirNodes)
{
    GraphicsScope graphics;
    Material* material = CreateTestMaterial(2000);
    TestScene scene;
    const int kRenderers = 3000;
    // Each renderer has one material, so a node costs one entry and a single page holds this many.
    // If an entry took 16 bytes, a 32 KB page would fit 2048 nodes and 952 of the 3000 would be
    // skipped.
    const int kFit = int(RenderNodePageAllocator::kPageSize / sizeof(RenderNodeMaterial));
    for (int i = 0; i < kRenderers; ++i)
    {
        IntermediateRenderer* renderer = new IntermediateRenderer();
        renderer->Initialize(Matrix4x4f(Matrix4x4f::kIdentity), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Material>(material), 3, 1, 1);
        // Gives each renderer a sheet of its own, so the sheet's reference count shows whether a
        // node is still holding it.
        ShaderPropertySheet* sheet = renderer->GetWritableCustomProperties(kMemDefault);
        const float value[4] = {float(i), 0, 0, 0};
        sheet->SetVector(7, value, 0);
        scene.Add(renderer);
    }
    scene.CullAll(false);
    LogCapture log;
    {
        // The second argument caps the allocator at one page, which is what makes it run out.
        RenderNodeQueue queue(kMemDefault, 1);
        ASSERT_TRUE(PrepareRenderNodeQueue(scene.results, 0, queue));
        ASSERT_EQ((uint32_t)kFit, queue.GetNodeCount());
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            ASSERT_NE(nullptr, queue.GetNode(i).m_Materials);
            // Renderers are filled in list order, so the ones that found room are the first kFit
            // and node i still belongs to renderer i.
            EXPECT_EQ(scene.renderers[i].get(), queue.GetNode(i).m_Renderer);
        }
        // One error is logged for each skipped node, not one for the whole build.
        EXPECT_EQ((size_t)(kRenderers - kFit),
                  log.Count(LogExpectation().Type(kLogTypeError).Message("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 32.0 KB")));
        // Filled nodes hold the renderer's sheet; skipped ones let theirs go.
        EXPECT_EQ(scene.renderers[0]->GetCustomProperties(), queue.GetNode(0).m_CustomProperties);
        // The renderer holds one reference and the filled node another. The last renderer, whose
        // node was skipped, is left with its own alone.
        EXPECT_EQ(2, scene.renderers[0]->GetCustomProperties()->GetRefCount());
        EXPECT_EQ(1, scene.renderers[kRenderers - 1]->GetCustomProperties()->GetRefCount());
    }
    EXPECT_EQ(1, scene.renderers[0]->GetCustomProperties()->GetRefCount());
    EXPECT_EQ(1, material->GetSharedMaterialData()->GetRefCount());
    // The renderers refer to the material, so they go before it is destroyed.
    scene.renderers.clear();
    DestroySingleObject(material);
}

// 10,000 renderers: the build allocates per page and per build, never per node.
TEST(RenderNodeQueuePrepare, TenThousandRenderersAllocateNothingPerNode)
{
    GraphicsScope graphics;
    CreateJobSystem();
    Material* material = CreateTestMaterial(2000);
    TestScene scene;
    for (int i = 0; i < 10000; ++i)
    {
        IntermediateRenderer* renderer = new IntermediateRenderer();
        renderer->Initialize(Matrix4x4f(Matrix4x4f::kIdentity), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Material>(material), 0, 1, 1);
        scene.Add(renderer);
    }
    scene.CullAll(false);
    RenderNodeQueue queue(kMemDefault);
    // Warm the job system and the default material once.
    ASSERT_TRUE(PrepareRenderNodeQueue(scene.results, 0, queue));
    queue.Clear(false);
    // Read after the warm-up, so one-time allocations such as creating the default material stay
    // out of the difference.
    const uint64_t before = MemoryManager::GetAllocationCount();
    ASSERT_TRUE(PrepareRenderNodeQueue(scene.results, 0, queue));
    const uint64_t allocations = MemoryManager::GetAllocationCount() - before;
    EXPECT_EQ(10000u, queue.GetNodeCount());
    // Node array, context, item list, a handful of 32 KB pages and the job group.
    EXPECT_LT(allocations, 64u);
    // The nodes point at the renderers and hold references to their material data, so the queue is
    // emptied before either goes away.
    queue.Clear(false);
    scene.renderers.clear();
    DestroySingleObject(material);
    StopJobSystem();
    DestroyJobSystem();
}

// ---- Intermediate renderers ----

TEST(IntermediateRenderer, InitializeStoresLayerFlagsTransformKindAndWorldBounds)
{
    struct Case
    {
        Matrix4x4f matrix;
        // As the cases show, 0 stands for no scale, 1 for uniform scale and 2 for scale that
        // differs between axes.
        int expectedType;
    };
    Matrix4x4f rotation(Matrix4x4f::kIdentity);
    // 90 degrees about z, then moved by (5, -2, 1).
    rotation.Get(0, 0) = 0;
    // With the entries below this maps (x, y) to (-y, x). Its axes keep length 1, so a pure
    // rotation with a translation still counts as unscaled.
    rotation.Get(0, 1) = -1;
    rotation.Get(1, 0) = 1;
    rotation.Get(1, 1) = 0;
    rotation.Get(0, 3) = 5;
    rotation.Get(1, 3) = -2;
    rotation.Get(2, 3) = 1;
    Matrix4x4f uniform(Matrix4x4f::kIdentity);
    uniform.Get(0, 0) = uniform.Get(1, 1) = uniform.Get(2, 2) = 2;
    Matrix4x4f nonUniform(Matrix4x4f::kIdentity);
    nonUniform.Get(1, 1) = 3;
    Matrix4x4f nearlyOne(Matrix4x4f::kIdentity);
    // Off by four millionths, this must still count as unscaled, so the scale comparison needs a
    // tolerance rather than exact equality.
    nearlyOne.Get(0, 0) = 1.000004f;
    const Case cases[] = {{rotation, 0}, {uniform, 1}, {nonUniform, 2}, {nearlyOne, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expectedType, ComputeIntermediateTransformType(c.matrix));

    IntermediateRenderer renderer;
    renderer.Initialize(rotation, AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1.5f, 2)), PPtr<Material>(), 40, 2, 1);
    EXPECT_EQ(0, renderer.GetLayer()); // layer 40 is out of range
    const uint32_t flags = renderer.GetRendererData().m_Flags;
    EXPECT_EQ(12u, flags & 0x3F);
    // Bits 6 and 7 hold the shadow-casting argument, 2 here. The next check reads bit 8, which
    // follows the last argument and turns to 0 when Initialize is called again below.
    EXPECT_EQ(2u, (flags >> 6) & 3);
    EXPECT_EQ(1u, (flags >> 8) & 1);
    EXPECT_EQ(0u, (flags >> 10) & 3); // no motion vectors
    EXPECT_EQ(1u, (flags >> 12) & 1);
    EXPECT_EQ(1u, (flags >> 18) & 1); // bits above 12 keep their defaults
    // Centre: rotated (1, 2, 3) -> (-2, 1, 3), moved -> (3, -1, 4); extents swap x and y.
    const AABB& world = renderer.GetRendererData().m_WorldAABB;
    EXPECT_FLOAT_EQ(3.0f, world.GetCenter().x);
    EXPECT_FLOAT_EQ(-1.0f, world.GetCenter().y);
    EXPECT_FLOAT_EQ(4.0f, world.GetCenter().z);
    // Extents go through the absolute values of the matrix: x becomes |0| * 0.5 + |-1| * 1.5 =
    // 1.5. Using the signed entries would give a negative extent.
    EXPECT_FLOAT_EQ(1.5f, world.GetExtent().x);
    EXPECT_FLOAT_EQ(0.5f, world.GetExtent().y);
    EXPECT_FLOAT_EQ(2.0f, world.GetExtent().z);
    // An empty material pointer still counts as one material slot.
    EXPECT_EQ(1, renderer.GetMaterialCount());

    // Calling Initialize again on the same renderer replaces the earlier values; 31 is the highest
    // layer accepted, where 40 fell back to 0.
    renderer.Initialize(rotation, AABB(), PPtr<Material>(), 31, 1, 0);
    EXPECT_EQ(31, renderer.GetLayer());
    EXPECT_EQ(0u, (renderer.GetRendererData().m_Flags >> 8) & 1);
}

namespace
{
    // Counts its own deletions, so the tests can tell when a list frees what it owns. The counter
    // must outlive the renderer, since the destructor writes through the pointer.
    struct CountedRenderer : IntermediateRenderer
    {
        explicit CountedRenderer(int* deleted) : m_Deleted(deleted) {}
        ~CountedRenderer() override { ++*m_Deleted; }
        int* m_Deleted;
    };
}

TEST(IntermediateRenderers, AddRefusedAfterCullingFreesTheRendererAndResizeDeletes)
{
    int deleted = 0;
    IntermediateRenderers list;
    CountedRenderer* kept = new CountedRenderer(&deleted);
    kept->Initialize(Matrix4x4f(Matrix4x4f::kIdentity), AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), PPtr<Material>(), 9, 3, 1);
    // The list owns the renderer from here on; the second argument ends up as the node's scene
    // culling mask.
    EXPECT_TRUE(list.Add(kept, 0x5ull));
    ASSERT_EQ(1u, list.GetCount());
    // This reference points into the list's storage, so it is read before another renderer is
    // added.
    const SceneNode& node = list.GetSceneNodes()[0];
    EXPECT_EQ(kept, node.m_Renderer);
    EXPECT_EQ(9, node.m_Layer);
    EXPECT_EQ(0x5ull, node.m_SceneCullingMask);
    // The shadow-casting argument 3 given to Initialize lands in the top two bits of the node's
    // flags.
    EXPECT_EQ(3u, node.m_Flags >> 30);
    EXPECT_EQ(-1, node.m_StaticObjectIndex);
    EXPECT_EQ(65536u, node.m_LODData);
    EXPECT_EQ(0u, node.m_LODIndexMask);
    EXPECT_EQ(3u << 30, node.m_Flags) << "only the shadow-casting bits on top of the default";
    EXPECT_EQ(0u, node.m_RendererFlags);
    // The world bounds of the renderer, all six floats (the matrix is the identity).
    const AABB& box = list.GetBoundingBoxes()[0];
    EXPECT_EQ((std::vector<float>{1, 1, 1, 2, 2, 2}),
              (std::vector<float>{box.GetCenter().x, box.GetCenter().y, box.GetCenter().z, box.GetExtent().x, box.GetExtent().y, box.GetExtent().z}));

    list.PreventAdd();
    {
        LogCapture log;
        log.Expect(kLogTypeError,
                   "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
                   "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for "
                   "example.")
            .Times(1);
        // Ownership passes even when Add refuses: the renderer is deleted inside the call, so a
        // caller must not touch or delete it after a false result.
        EXPECT_FALSE(list.Add(new CountedRenderer(&deleted), 1));
    }
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(1u, list.GetCount());
    list.AllowAdd();
    EXPECT_TRUE(list.Add(new CountedRenderer(&deleted), 1));
    // Shrinking deletes the renderers past the new size, so the one just added goes and the first
    // stays.
    list.Resize(1);
    EXPECT_EQ(2, deleted);
    EXPECT_EQ(1u, list.GetCount());
    list.Resize(0);
    EXPECT_EQ(3, deleted);
    // Resizing an empty list to 0 is allowed and deletes nothing more.
    list.Resize(0);
    EXPECT_EQ(0u, list.GetCount());
}

TEST(CameraIntermediateRenderersMap, ListsPerCameraSurviveGrowthAndClearAllAndRemoveFreesThem)
{
    CameraIntermediateRenderersMap map(kMemDefault, kMemDefault);
    EXPECT_EQ(nullptr, map.Find(1));
    // Find, ResizeList and Remove create nothing for an unknown camera, and the table has no
    // buckets until the first GetOrCreate.
    map.ResizeList(1, 0); // absent: nothing
    map.Remove(1);
    EXPECT_EQ(0u, map.GetBucketCount());

    // Lists keep their renderers while the table grows from 64 buckets.
    int deleted = 0;
    // The reference is held across the growth below on purpose: lists must keep their address when
    // the table is rebuilt.
    IntermediateRenderers& first = map.GetOrCreate(1000);
    first.Add(new CountedRenderer(&deleted), 1);
    EXPECT_EQ(64u, map.GetBucketCount());
    // Adds 199 cameras to the first one, more than the starting 64 buckets can hold.
    for (int id = 2; id <= 200; ++id)
        map.GetOrCreate(id * 1000);
    EXPECT_EQ(200u, map.GetCount());
    EXPECT_GT(map.GetBucketCount(), 200u);
    EXPECT_EQ(&first, map.Find(1000));
    EXPECT_EQ(1u, first.GetCount());
    for (int id = 1; id <= 200; ++id)
        ASSERT_NE(nullptr, map.Find(id * 1000)) << id;

    // ClearAll empties every list (deleting its renderers) and keeps the lists.
    IntermediateRenderers& list = map.GetOrCreate(3000);
    list.Add(new CountedRenderer(&deleted), 1);
    list.Add(new CountedRenderer(&deleted), 1);
    map.ClearAll();
    // One renderer came from the list of camera 1000 and two from that of camera 3000.
    EXPECT_EQ(3, deleted);
    EXPECT_EQ(&list, map.Find(3000));
    EXPECT_EQ(0u, list.GetCount());
    EXPECT_EQ(200u, map.GetCount());

    // Remove frees the list and its renderers; GetOrCreate then gives a new, empty one.
    map.GetOrCreate(3000).Add(new CountedRenderer(&deleted), 1);
    // Shrinking to 0 deletes the renderer but leaves the camera's list in the map, whereas Remove
    // below takes both.
    map.ResizeList(3000, 0);
    EXPECT_EQ(4, deleted);
    map.GetOrCreate(3000).Add(new CountedRenderer(&deleted), 1);
    map.Remove(3000);
    EXPECT_EQ(5, deleted);
    EXPECT_EQ(nullptr, map.Find(3000));
    EXPECT_EQ(199u, map.GetCount());
    // Asking again after Remove must give an empty list. The earlier reference named list is not
    // valid any more and is not used from here on.
    EXPECT_EQ(0u, map.GetOrCreate(3000).GetCount());
    EXPECT_EQ(200u, map.GetCount());
    EXPECT_EQ(map.Find(3000), &map.GetOrCreate(3000)) << "the list asked for last and removed is not handed out again";
    // Asked for in turn, each camera gets its own list.
    EXPECT_EQ(map.Find(2000), &map.GetOrCreate(2000));
    EXPECT_EQ(map.Find(3000), &map.GetOrCreate(3000));
    // Alternating between two cameras guards against a remembered last lookup being returned for
    // the wrong one.
    EXPECT_NE(&map.GetOrCreate(2000), &map.GetOrCreate(3000));

    // Removing and re-adding cameras reuses deleted buckets: the table does not grow.
    const size_t buckets = map.GetBucketCount();
    // Makes 4000 removals and insertions with the count back at 200 each time. If removed buckets
    // were not reused, they would pile up and force the table to grow.
    for (int round = 0; round < 20; ++round)
        for (int id = 1; id <= 200; ++id)
        {
            map.Remove(id * 1000);
            map.GetOrCreate(id * 1000);
        }
    EXPECT_EQ(buckets, map.GetBucketCount());
    EXPECT_EQ(200u, map.GetCount());

    // ClearAll reaches the lists made again after those removals, and no removed one.
    int cleared = 0;
    // Picks cameras 1000, 51000, 101000 and 151000. Removing 51000 deletes one renderer, and
    // ClearAll deletes the other three, which gives 4.
    for (int id = 1; id <= 200; id += 50)
        map.GetOrCreate(id * 1000).Add(new CountedRenderer(&cleared), 1);
    map.Remove(51000);
    EXPECT_EQ(1, cleared);
    map.ClearAll();
    EXPECT_EQ(4, cleared);
    for (int id = 1; id <= 200; ++id)
    {
        // Camera 51000 was removed above, so Find may return null here.
        if (IntermediateRenderers* l = map.Find(id * 1000))
        {
            EXPECT_EQ(0u, l->GetCount()) << id;
        }
    }
}

TEST(CameraIntermediateRenderersMap, TheGlobalMapIsOneUntilDestroyed)
{
    CameraIntermediateRenderersMap& map = GetCameraIntermediateRenderersMap();
    EXPECT_EQ(&map, &GetCameraIntermediateRenderersMap());
    int deleted = 0;
    map.GetOrCreate(5).Add(new CountedRenderer(&deleted), 1);
    // Ends the life of the map reference taken above; the next call to the getter creates a new
    // map.
    DestroyCameraIntermediateRenderersMap();
    EXPECT_EQ(1, deleted); // the lists went with the map
    EXPECT_EQ(nullptr, GetCameraIntermediateRenderersMap().Find(5));
    // The check before this one created a fresh map just by asking for it, so it is destroyed as
    // well.
    DestroyCameraIntermediateRenderersMap();
}

TEST(IntermediateRenderer, WritableSheetIsCopiedOnlyWhenShared)
{
    IntermediateRenderer renderer;
    // The first request creates the sheet. While the renderer is its sole holder, later requests
    // return the same one, so it can be changed in place.
    ShaderPropertySheet* first = renderer.GetWritableCustomProperties(kMemDefault);
    ASSERT_NE(nullptr, first);
    const float value[4] = {1, 2, 3, 4};
    first->SetVector(11, value, 0);
    EXPECT_EQ(first, renderer.GetWritableCustomProperties(kMemDefault));
    // Stands in for a queued node. Writing to the sheet now would change what that node draws
    // with, so the renderer has to switch to a copy.
    first->Retain(); // a node holds it
    ShaderPropertySheet* copy = renderer.GetWritableCustomProperties(kMemDefault);
    EXPECT_NE(first, copy);
    // The renderer dropped its reference when it switched to the copy, so the one left is the
    // Retain above, balanced by the Release at the end.
    EXPECT_EQ(1, first->GetRefCount());
    ASSERT_GE(copy->FindVectorIndex(11), 0);
    float read[4];
    copy->GetVector(copy->FindVectorIndex(11), read);
    EXPECT_EQ(3.0f, read[2]);
    first->Release();
}

TEST(IntermediateRenderer, FilledNodeCarriesItsDataAndNoProbeState)
{
    GraphicsScope graphics;
    Material* material = CreateTestMaterial(2200);
    IntermediateRenderer renderer;
    Matrix4x4f world(Matrix4x4f::kIdentity);
    world.Get(0, 3) = 4;
    renderer.Initialize(world, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Material>(material), 6, 1, 1);
    // Set on purpose so that the check of bits 13 to 17 below proves the fill clears them rather
    // than finding them already zero.
    renderer.GetRendererData().m_Flags |= (3u << 13) | (1u << 15); // probe usage bits set
    // The upper 32 bits become the node's sorting group, 0x12345ABC, and the lower 32 bits its
    // sorting key, 0x00018002.
    renderer.SetSortingWord(0x12345ABC00018002ull);
    RendererData& data = renderer.GetRendererData();
    data.m_LightmapIndex = 0xFFFE;
    data.m_LightmapIndexDynamic = 0xFFFF;
    // Argument 0 reads m_LightmapIndex and 1 reads m_LightmapIndexDynamic. The value 0xFFFF comes
    // back as -1, while 0xFFFE is returned unchanged.
    EXPECT_EQ(0xFFFE, renderer.GetLightmapIndexInt(0));
    EXPECT_EQ(-1, renderer.GetLightmapIndexInt(1));

    RenderNodeQueue queue(kMemDefault);
    RenderNodeLinearWriter writer(queue.GetAllocator());
    // The node's memory is left uninitialised, so the values checked below have to come from the
    // fill itself.
    queue.m_Nodes.resize_uninitialized(1);
    // The 0 expected here is the index of the filled node; a failed fill would return -1.
    ASSERT_EQ(0, renderer.FillRenderNode(queue, 0, writer, 0.25f, 0));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(6, node.m_Layer);
    EXPECT_EQ(0.25f, node.m_LODFade);
    EXPECT_EQ(4.0f, node.m_WorldAABB.GetCenter().x);
    EXPECT_EQ(0x00018002u, node.m_SortingKey);
    EXPECT_EQ(0x12345ABCu, node.m_SortingGroup);
    EXPECT_EQ(0u, node.m_Flags & (0x1Fu << 13));
    EXPECT_EQ(0xFFFF, node.m_ForcedReflectionProbe);
    EXPECT_EQ(0xFFFF, node.m_ForcedReflectionProbeImportance);
    EXPECT_EQ(0xFFFF, node.m_LightProbeProxyIndex);
    EXPECT_EQ(0, node.m_RendererInstanceID);
    EXPECT_EQ(&renderer, node.m_Renderer);
    ASSERT_EQ(1, node.m_MaterialCount);
    EXPECT_EQ(material->GetSharedMaterialData(), node.m_Materials[0].sharedData);
    EXPECT_EQ(2200, node.m_Materials[0].customRenderQueue);
    queue.Clear(true);
    EXPECT_EQ(1, material->GetSharedMaterialData()->GetRefCount());
    DestroySingleObject(material);
}

// A writer kept across a clear of its queue takes a new page instead of carving from the freed one.
TEST(RenderNodeQueue, WriterKeptAcrossAClearTakesANewPage)
{
    RenderNodeQueue queue(kMemDefault);
    // The writer remembers its place in the current page between calls, so it has to notice that a
    // clear has freed that page.
    RenderNodeLinearWriter writer(queue.GetAllocator());
    ASSERT_NE(nullptr, writer.Allocate(64));
    EXPECT_EQ(1, queue.GetAllocator().GetPageCount());
    queue.Clear(true);
    EXPECT_EQ(0, queue.GetAllocator().GetPageCount());
    uint8_t* block = static_cast<uint8_t*>(writer.Allocate(64));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, queue.GetAllocator().GetPageCount());
    // Touches the whole block, so memory carved from a freed page would show up under a memory
    // checker.
    std::memset(block, 1, 64);
}

namespace
{
    // Notes each fill (its tag, node slot and fade); tags ending in 7 write nothing.
    struct RunFill
    {
        int tag;
        // The slot that was offered, recorded even when the fill then reports that it wrote
        // nothing.
        uint32_t slot;
        float fade;
    };
    // Shared by the run tests, which clear it before each part because fills only append.
    std::vector<RunFill> g_RunFills;

    // Records the call and leaves the node untouched, so the run tests can use slot numbers
    // without first adding nodes to the queue.
    class RunRecordingRenderer : public BaseRenderer
    {
    public:
        RunRecordingRenderer(uint32_t type, int tag) : m_Tag(tag) { m_RendererData.Reset(type); }
        int FillRenderNode(RenderNodeQueue&, uint32_t nodeIndex, RenderNodeLinearWriter&, float lodFade, uint32_t) override
        {
            g_RunFills.push_back({m_Tag, nodeIndex, lodFade});
            return m_Tag % 10 == 7 ? -1 : (int)nodeIndex;
        }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
        PPtr<Material> GetMaterialPPtr(int) const override { return PPtr<Material>(); }
        int m_Tag;
    };
}

TEST(RenderNodeRun, PrepareFillsOneRunOfATypeAndAdvancesPastNodesThatWriteNothing)
{
    // Types by position: 3 3 3 3 | 4 | 3.
    std::vector<std::unique_ptr<RunRecordingRenderer>> renderers;
    const uint32_t types[] = {3, 3, 3, 3, 4, 3};
    const int tags[] = {10, 17, 12, 13, 14, 15};
    std::vector<SceneNode> nodes;
    for (int i = 0; i < 6; ++i)
    {
        renderers.emplace_back(new RunRecordingRenderer(types[i], tags[i]));
        SceneNode node = SceneNode::MakeDefault();
        node.m_Renderer = renderers.back().get();
        nodes.push_back(node);
    }
    // LOD groups: node 2 in group 1 (fading), node 3 in group 2 (no fade mode).
    nodes[2].m_Flags = 1;
    // The low flag bits hold the LOD group, used as an index into fadeModes and fades. Group 2 has
    // a fade of 0.75 but mode 0, so its node is filled with 0.
    nodes[3].m_Flags = 2;
    const uint8_t fadeModes[3] = {0, 1, 0};
    const float fades[3] = {0.0f, 0.25f, 0.75f};
    const int indices[] = {0, 1, 2, 3, 4, 5};
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodeLinearWriter writer(queue.GetAllocator());
    RenderNodeRunState state = {};
    // Starts away from 0 so that the output slot and the list position cannot be mistaken for each
    // other.
    state.outputIndex = 5;
    state.indices = indices;
    state.count = 6;
    state.nodes = nodes.data();
    state.queue = &queue;
    state.writer = &writer;
    state.lodFadeModes = fadeModes;
    state.lodFades = fades;
    state.lodGroupCount = 3;

    g_RunFills.clear();
    PrepareRenderNodeRun(state);
    ASSERT_EQ(4u, g_RunFills.size()) << "the run ends at the node of another type";
    // Tag 17 is offered slot 6 and returns -1, so tag 12 is offered slot 6 again and 13 gets slot
    // 7.
    const RunFill expected[4] = {{10, 5, 0.0f}, {17, 6, 0.0f}, {12, 6, 0.25f}, {13, 7, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].tag, g_RunFills[i].tag) << i;
        EXPECT_EQ(expected[i].slot, g_RunFills[i].slot) << i << ": a fill of -1 leaves the slot free";
        EXPECT_EQ(expected[i].fade, g_RunFills[i].fade) << i << ": only a group with a fade mode fades";
    }
    // Four items were walked but three wrote a node: the output moves from 5 to 8 while the
    // position moves from 0 to 4.
    EXPECT_EQ(8, state.outputIndex);
    EXPECT_EQ(4, state.position);

    // A run of one node, then the last run.
    g_RunFills.clear();
    // The state carries over between calls, so this run starts at position 4 with tag 14. It and
    // the run after it write slots 8 and 9, which leaves outputIndex at 10.
    PrepareRenderNodeRun(state);
    EXPECT_EQ(1u, g_RunFills.size());
    EXPECT_EQ(5, state.position);
    PrepareRenderNodeRun(state);
    EXPECT_EQ(6, state.position);
    EXPECT_EQ(10, state.outputIndex);
    // At the end of the list the walk returns at once.
    g_RunFills.clear();
    PrepareRenderNodeRun(state);
    // No deferred list is set in this state, so the end of the list has to be noticed before
    // anything is appended.
    DeferRenderNodeRun(state);
    EXPECT_TRUE(g_RunFills.empty());
    EXPECT_EQ(6, state.position);
}

TEST(RenderNodeRun, DeferNotesVisibleNodesOfTheRunAndSkipsHiddenOnes)
{
    std::vector<std::unique_ptr<RunRecordingRenderer>> renderers;
    std::vector<SceneNode> nodes;
    const uint32_t types[] = {9, 9, 9, 2};
    for (int i = 0; i < 4; ++i)
    {
        renderers.emplace_back(new RunRecordingRenderer(types[i], i));
        SceneNode node = SceneNode::MakeDefault();
        node.m_Renderer = renderers.back().get();
        nodes.push_back(node);
    }
    // Hides the middle node of the type 9 run.
    nodes[1].m_Flags = SceneNode::kFlagRemovalPending;
    // Position 0 holds the node of type 2 and the walk starts at position 1, so list positions and
    // node indices differ from the start.
    const int indices[] = {3, 0, 1, 2};
    dynamic_array<RenderNodeDeferredEntry> deferred(kMemTempAlloc);
    RenderNodeRunState state = {};
    state.listId = 2;
    state.position = 1;
    state.indices = indices;
    state.count = 4;
    state.nodes = nodes.data();
    state.deferred = &deferred;
    g_RunFills.clear();
    DeferRenderNodeRun(state);
    EXPECT_TRUE(g_RunFills.empty()) << "nothing is filled";
    // The walk passes the hidden node at position 2 and still reaches node 2 at position 3, then
    // stops at the end of the list.
    EXPECT_EQ(4, state.position) << "the hidden node does not end the run";
    ASSERT_EQ(2u, deferred.size());
    EXPECT_EQ(2, deferred[0].listId);
    // Entries store the position in the index list, not the node index: node 0 is noted as 1 and
    // node 2 as 3. Position 2, the hidden node, is missing.
    EXPECT_EQ(1, deferred[0].position);
    EXPECT_EQ(3, deferred[1].position);
}
