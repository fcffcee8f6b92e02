// Mesh filters and mesh renderers on a game object: the filter's mesh reaching the renderer
// (assignment, adding the renderer later, clearing), the renderer's local bounds from the mesh,
// one sub-mesh or a static-batch range, a deleted mesh, and the render node it fills.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Runs each test against a recording graphics device that SetUp installs globally. MakeMesh
    // and MakeObject note the instance ID of what they create, and TearDown resolves those IDs
    // again, so a test may destroy one of its objects itself. Components made through Add are not
    // noted; they belong to their game object.
    class MeshRendererTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void SetUp() override { SetGfxDevice(&m_Device); }
        // Objects go first, while the device is still installed; the global device pointer is
        // cleared last, because m_Device dies with the fixture and the pointer would outlive it.
        void TearDown() override
        {
            // The ID lookup gives null for an object the test has already destroyed, as the
            // deletion test does with its mesh, so nothing is destroyed twice.
            for (InstanceID id : m_Objects)
                if (Object* o = Object::IDToPointer(id))
                    DestroyObjectHighLevel(o);
            SetGfxDevice(nullptr);
        }

        // A mesh with one sub-mesh per list of points (each a triangle list over its own points).
        Mesh& MakeMesh(const std::vector<std::vector<Vector3f>>& subMeshPoints)
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            m_Objects.push_back(mesh->GetInstanceID());
            std::vector<Vector3f> all;
            for (const std::vector<Vector3f>& s : subMeshPoints)
                all.insert(all.end(), s.begin(), s.end());
            EXPECT_TRUE(mesh->SetVertices(all.data(), uint32_t(all.size())));
            // The sub-mesh count has to be in place before the loop below assigns indices to
            // sub-mesh s.
            mesh->SetSubMeshCount(uint32_t(subMeshPoints.size()), false);
            uint32_t base = 0;
            // All points share one vertex buffer, so each sub-mesh's indices are shifted by the
            // points before it. With kThreeParts, sub-mesh 0 gets 0, 1, 2 and sub-mesh 1 gets 3,
            // 4, 5.
            for (size_t s = 0; s < subMeshPoints.size(); ++s)
            {
                std::vector<uint32_t> idx(subMeshPoints[s].size());
                for (uint32_t k = 0; k < idx.size(); ++k)
                    idx[k] = base + k;
                base += uint32_t(idx.size());
                EXPECT_TRUE(mesh->SetSubMeshIndices(idx.data(), uint32_t(idx.size()), uint32_t(s), kPrimitiveTriangles, 0));
            }
            // Runs after the last sub-mesh has its indices, so the bounds cover the finished mesh.
            mesh->RecalculateBounds();
            return *mesh;
        }

        GameObject& MakeObject()
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            m_Objects.push_back(go->GetInstanceID());
            return *go;
        }
        template<class T> T& Add(GameObject& go)
        {
            // The component is created from T's runtime type, which is what makes the unchecked
            // cast back to T valid.
            return *static_cast<T*>(AddComponent(go, TypeOf<T>()));
        }

        // Takes corners but compares centre and extent, the half size, since those are what the
        // box exposes. Corners (9, -2, -3) and (11, 2, 3) mean centre (10, 0, 0) and extent (1, 2,
        // 3).
        static void ExpectBox(const AABB& box, Vector3f min, Vector3f max)
        {
            EXPECT_FLOAT_EQ((min.x + max.x) / 2, box.GetCenter().x);
            EXPECT_FLOAT_EQ((min.y + max.y) / 2, box.GetCenter().y);
            EXPECT_FLOAT_EQ((min.z + max.z) / 2, box.GetCenter().z);
            EXPECT_FLOAT_EQ((max.x - min.x) / 2, box.GetExtent().x);
            EXPECT_FLOAT_EQ((max.y - min.y) / 2, box.GetExtent().y);
            EXPECT_FLOAT_EQ((max.z - min.z) / 2, box.GetExtent().z);
        }

        RecordingGfxDevice m_Device;
        std::vector<InstanceID> m_Objects;
    };

    // Holds four parts, in spite of the name. The first three together span (-2, -3, 0) to (6, 7,
    // 9); the fourth sits near 100 on each axis, so a range that takes in one part too many gives
    // a visibly different box.
    const std::vector<std::vector<Vector3f>> kThreeParts = {
        { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        { Vector3f(5, 5, 5), Vector3f(6, 5, 5), Vector3f(5, 7, 5) },
        { Vector3f(-2, 0, 9), Vector3f(0, 0, 9), Vector3f(0, -3, 9) },
        { Vector3f(100, 100, 100), Vector3f(101, 100, 100), Vector3f(100, 101, 100) },
    };
}

TEST_F(MeshRendererTest, FilterMeshReachesTheRendererAddedBeforeOrAfter)
{
    Mesh& mesh = MakeMesh(kThreeParts);
    // Renderer added after the filter: the filter's mesh arrives through the add message.
    GameObject& a = MakeObject();
    MeshFilter& filterA = Add<MeshFilter>(a);
    // No renderer exists yet, so the mesh can't be forwarded here; it has to arrive when the
    // renderer is added.
    filterA.SetSharedMesh(&mesh);
    MeshRenderer& rendererA = Add<MeshRenderer>(a);
    EXPECT_EQ(&mesh, rendererA.GetCachedMesh());

    // Renderer first: assignment forwards the mesh at once.
    GameObject& b = MakeObject();
    MeshRenderer& rendererB = Add<MeshRenderer>(b);
    MeshFilter& filterB = Add<MeshFilter>(b);
    // The filter has no mesh so far, so adding it must leave the renderer without one.
    EXPECT_EQ(nullptr, rendererB.GetCachedMesh());
    filterB.SetSharedMesh(&mesh);
    EXPECT_EQ(&mesh, rendererB.GetCachedMesh());
    // The box spans all four parts: the third gives the low x and y, the first the low z, and the
    // fourth all the high values.
    ExpectBox(rendererB.GetLocalAABB(), Vector3f(-2, -3, 0), Vector3f(101, 101, 100));

    // Cleared: no mesh, zero bounds, no node.
    filterB.SetSharedMesh(static_cast<Mesh*>(nullptr));
    EXPECT_EQ(nullptr, rendererB.GetCachedMesh());
    ExpectBox(rendererB.GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemDefault);
    // -1 means no node was made, and the node count confirms that nothing was appended to the
    // queue.
    EXPECT_EQ(-1, rendererB.FillRenderNode(queue, Matrix4x4f(Matrix4x4f::kIdentity), 0));
    EXPECT_EQ(0u, queue.GetNodeCount());
}

TEST_F(MeshRendererTest, StaticBatchRangeSetsBoundsAndAnotherMeshClearsIt)
{
    Mesh& mesh = MakeMesh(kThreeParts);
    GameObject& go = MakeObject();
    MeshFilter& filter = Add<MeshFilter>(go);
    MeshRenderer& renderer = Add<MeshRenderer>(go);
    filter.SetSharedMesh(&mesh);
    EXPECT_EQ(kInstanceIDNone, renderer.GetStaticBatchMeshID());

    // The arguments are the first sub-mesh and the count. (1, 1) selects the second part alone,
    // and (0, 3) below selects parts 0 to 2 without the distant fourth.
    renderer.SetStaticBatchInfo(1, 1);
    ExpectBox(renderer.GetLocalAABB(), Vector3f(5, 5, 5), Vector3f(6, 7, 5));
    renderer.SetStaticBatchInfo(0, 3);
    ExpectBox(renderer.GetLocalAABB(), Vector3f(-2, -3, 0), Vector3f(6, 7, 9));
    // The batch mesh ID was none before a range was set; with a range it is the ID of the filter's
    // mesh.
    EXPECT_EQ(mesh.GetInstanceID(), renderer.GetStaticBatchMeshID());

    // This mesh has a single sub-mesh, so the old range of three would not fit it. Changing the
    // mesh therefore resets the range, and the bounds come from the whole new mesh.
    Mesh& other = MakeMesh({ kThreeParts[3] });
    filter.SetSharedMesh(&other);
    EXPECT_EQ(0, renderer.GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(kInstanceIDNone, renderer.GetStaticBatchMeshID());
    ExpectBox(renderer.GetLocalAABB(), Vector3f(100, 100, 100), Vector3f(101, 101, 100));
}

TEST_F(MeshRendererTest, MeshEditsAndDeletionReachTheRenderer)
{
    Mesh& mesh = MakeMesh({ kThreeParts[0] });
    GameObject& go = MakeObject();
    MeshFilter& filter = Add<MeshFilter>(go);
    MeshRenderer& renderer = Add<MeshRenderer>(go);
    filter.SetSharedMesh(&mesh);
    ExpectBox(renderer.GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(1, 1, 0));

    // New bounds on the mesh reach the renderer through its user list.
    mesh.SetBounds(AABB(Vector3f(10, 0, 0), Vector3f(1, 2, 3)));
    // The new centre (10, 0, 0) and extent (1, 2, 3) give x 9 to 11, y -2 to 2 and z -3 to 3, with
    // no further call on the filter.
    ExpectBox(renderer.GetLocalAABB(), Vector3f(9, -2, -3), Vector3f(11, 2, 3));

    // The filter is not told to clear its mesh; the destruction alone has to make the renderer
    // drop its cached pointer. After this line the mesh reference must not be used.
    DestroyObjectHighLevel(&mesh);
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    ExpectBox(renderer.GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemDefault);
    EXPECT_EQ(-1, renderer.FillRenderNode(queue, Matrix4x4f(Matrix4x4f::kIdentity), 0));
}

TEST_F(MeshRendererTest, RenderNodeCarriesTheMeshAndTheWorldBox)
{
    Mesh& mesh = MakeMesh({ kThreeParts[1] });
    GameObject& go = MakeObject();
    MeshFilter& filter = Add<MeshFilter>(go);
    MeshRenderer& renderer = Add<MeshRenderer>(go);
    filter.SetSharedMesh(&mesh);

    // Scale x by 2, rotate 90 degrees about z (x -> y), move by (1, 2, 3).
    Matrix4x4f world(Matrix4x4f::kIdentity);
    // Get takes row and column. Row 0 becomes (0, -1, 0, 1) and row 1 (2, 0, 0, 2), so the doubled
    // x ends up in y. The corner (5, 7, 5) maps to (-6, 12, 8).
    world.Get(0, 0) = 0; world.Get(0, 1) = -1;
    world.Get(1, 0) = 2; world.Get(1, 1) = 0;
    world.Get(0, 3) = 1; world.Get(1, 3) = 2; world.Get(2, 3) = 3;
    RenderNodeQueue queue(kMemDefault);
    const int index = renderer.FillRenderNode(queue, world, 0);
    // An assert rather than an expectation, because GetNode(0) is read right after it.
    ASSERT_EQ(0, index);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(int(mesh.GetMeshID()), node.m_MeshID);
    EXPECT_EQ(renderer.GetInstanceID(), node.m_RendererInstanceID);
    EXPECT_EQ(uint32_t(MeshRenderer::kRendererType), node.GetRendererType());
    EXPECT_EQ(&DrawMeshRenderNode, node.m_DrawCallback);
    EXPECT_EQ(&RenderMeshBatch, node.m_BatchCallback);
    EXPECT_EQ(&Instancing::DrawMeshRenderNodesInstanced, GetInstancedMeshBatchDrawer()) << "runs with an instancing layout draw instanced";
    // Local box (5..6, 5..7, 5): corners map to x' = 1 - y, y' = 2 + 2x, z' = 3 + z.
    ExpectBox(node.m_WorldAABB, Vector3f(1 - 7, 2 + 10, 8), Vector3f(1 - 5, 2 + 12, 8));
    // The node holds the mesh data: it was uploaded before the node was filled.
    EXPECT_EQ(0, mesh.GetDirtyFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty));
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.m_CustomData);
    ASSERT_NE(nullptr, data);
    // Compares addresses: the node's snapshot refers to the mesh's own shared data, not to a copy.
    EXPECT_EQ(&mesh.GetSharedMeshData(), data->snapshot.sharedData);
    // The nodes are cleared before the mesh's buffers are released, since their snapshots refer to
    // that mesh. The buffers were made on m_Device and go back to it while it still exists.
    queue.Clear(false);
    const_cast<SharedMeshRenderingData&>(mesh.GetSharedMeshRenderingData()).ReleaseBuffers(m_Device);
}

// The camera's node preparation fills a slot through the renderer's virtual fill: the mesh's draw
// data must come with it (a node without it draws nothing), and no mesh leaves the slot unused.
TEST_F(MeshRendererTest, CameraNodeFillCarriesTheMeshDrawData)
{
    Mesh& mesh = MakeMesh({ kThreeParts[1] });
    GameObject& go = MakeObject();
    MeshFilter& filter = Add<MeshFilter>(go);
    MeshRenderer& renderer = Add<MeshRenderer>(go);
    filter.SetSharedMesh(&mesh);

    RenderNodeQueue queue(kMemDefault);
    // This fill writes into a slot that must already exist instead of appending one, so the queue
    // is sized by hand and its slots start uninitialised. Using slot 1 shows that the index passed
    // in is respected.
    queue.m_Nodes.resize_uninitialized(2);
    RenderNodeLinearWriter writer(queue.GetAllocator());
    // Going through the base type picks the overload that Renderer declares and dispatches it
    // virtually, whatever FillRenderNode overloads MeshRenderer has of its own.
    Renderer& asRenderer = renderer;
    ASSERT_EQ(1, asRenderer.FillRenderNode(queue, 1, writer, 0.0f, 0));
    const RenderNode& node = queue.GetNode(1);
    EXPECT_EQ(&DrawMeshRenderNode, node.m_DrawCallback);
    EXPECT_EQ(&RenderMeshBatch, node.m_BatchCallback);
    EXPECT_EQ(int(mesh.GetMeshID()), node.m_MeshID);
    EXPECT_EQ(renderer.GetInstanceID(), node.m_RendererInstanceID);
    EXPECT_EQ(&renderer, node.m_Renderer);
    EXPECT_EQ(0, mesh.GetDirtyFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty)) << "uploaded before the node was filled";
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.m_CustomData);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(&mesh.GetSharedMeshData(), data->snapshot.sharedData);
    // Cleans up slot 1 alone; slot 0 was never filled and holds nothing to release.
    CleanupMeshRenderNode(queue, 1);

    filter.SetSharedMesh(nullptr);
    EXPECT_EQ(-1, asRenderer.FillRenderNode(queue, 0, writer, 0.0f, 0));
    // Slot 0 is still uninitialised, so the queue is emptied by hand before it goes out of scope.
    queue.m_Nodes.resize_uninitialized(0);
    const_cast<SharedMeshRenderingData&>(mesh.GetSharedMeshRenderingData()).ReleaseBuffers(m_Device);
}

// A renderer is drawn with its own transform, with the static batch's root while it draws a
// static-batch range, and with the hidden identity transform when that batch has no root.
TEST_F(MeshRendererTest, TransformForRenderingFollowsTheStaticBatchRange)
{
    GameObject& go = MakeObject();
    Transform* own = go.QueryComponent<Transform>();
    // Adds a transform only where the new game object did not come with one.
    if (own == nullptr)
        own = &Add<Transform>(go);
    MeshRenderer& renderer = Add<MeshRenderer>(go);
    GameObject& rootObject = MakeObject();
    Transform* root = rootObject.QueryComponent<Transform>();
    if (root == nullptr)
        root = &Add<Transform>(rootObject);
    // The two must differ, or the checks below could not tell which transform was returned.
    ASSERT_NE(own, root);
    EXPECT_EQ(own, renderer.GetRendererTransform());
    renderer.SetStaticBatchRoot(root);
    EXPECT_EQ(own, renderer.GetRendererTransform()) << "without a range the root is not used";
    // The renderer has no mesh here; a non-zero sub-mesh count is enough to switch to the batch
    // root.
    renderer.SetStaticBatchInfo(1, 2);
    EXPECT_EQ(root, renderer.GetRendererTransform());
    renderer.SetStaticBatchRoot(nullptr);
    EXPECT_EQ(Renderer::GetInternalIdentityTransform(), renderer.GetRendererTransform()) << "a batch without a root is drawn in world space";
    EXPECT_EQ(Matrix4x4f(Matrix4x4f::kIdentity), renderer.GetRendererTransformMatrix());
    // A count of 0 ends the batch, so the renderer's own transform counts again even though the
    // root is still null.
    renderer.SetStaticBatchInfo(0, 0);
    EXPECT_EQ(own, renderer.GetRendererTransform());
}
