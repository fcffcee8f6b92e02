/*
 * Checks the culling filters by running them on small hand-made scenes and comparing the surviving
 * node indices with a plainly written rule or a list worked out by hand. Nodes and their bounds
 * sit in parallel arrays, and an index list refers to both by position; the in-place filters
 * compact such a list and lower its count. Parameter structs point at layer distances and light
 * data owned by the test, so a change made between two calls is seen by the next one. The last
 * part covers the planes and distances for shadow casters, checked against frustum corners and the
 * sphere formula.
 */
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Geometry/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // Deterministic values in [lo, hi).
    struct CullTestRandom
    {
        // The fixed seed makes runs repeatable. The order in which function arguments are
        // evaluated is up to the compiler, however, so the numbers may land in different
        // coordinates elsewhere. Expected results must therefore be computed from the generated
        // boxes, not written down as constants.
        uint32_t state = 12345u;
        float Range(float lo, float hi)
        {
            // Unsigned arithmetic wraps at 32 bits by definition, and the generator relies on it.
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves a number below 2^24, which a float holds exactly, so
            // the fraction stays below 1.
            return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
        }
    };

    // The rule written out plainly: outside one plane when -(n . c) - d > |n| . e.
    bool ReferenceOutsideAnyPlane(const AABB& box, const std::vector<Plane>& planes)
    {
        // The comparison is strict, so a touching box counts as inside. A box from 0 to 2 against
        // x >= 2 has 1 on both sides and stays; at x >= 2.001 the left side is 1.001 and the box
        // is out. The normals need not have unit length, since both sides scale with them. No
        // planes means not outside.
        for (const Plane& p : planes)
        {
            const Vector3f& n = p.normal;
            const float lhs = -(n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z) - p.distance;
            const float rhs = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
            if (lhs > rhs)
                return true;
        }
        return false;
    }

    struct CullTestScene
    {
        // Owns the renderers, while the nodes hold plain pointers to them. The scene must outlive
        // any use of its nodes; growing the vector is harmless because the renderers themselves do
        // not move.
        std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;

        void Add(const AABB& box, int layer, uint32_t flags = 0, int lightmapIndex = -1)
        {
            IntermediateRenderer* renderer = new IntermediateRenderer();
            Matrix4x4f world(Matrix4x4f::kIdentity);
            // The translation goes into the world matrix and the local box is centred on the
            // origin, so the renderer's world box equals the one stored in bounds.
            world.Get(0, 3) = box.m_Center.x;
            world.Get(1, 3) = box.m_Center.y;
            world.Get(2, 3) = box.m_Center.z;
            renderer->Initialize(world, AABB(Vector3f(0, 0, 0), box.m_Extent), PPtr<Material>(), layer, 1, 1);
            // A negative argument means no lightmap, which the renderer data expresses as 0xFFFF.
            renderer->GetRendererData().m_LightmapIndex = lightmapIndex < 0 ? 0xFFFF : (uint16_t)lightmapIndex;
            renderers.emplace_back(renderer);
            SceneNode node = SceneNode::MakeDefault();
            node.m_Renderer = renderer;
            node.m_Layer = layer;
            node.m_Flags = flags;
            nodes.push_back(node);
            // Pushed together with the node so that both arrays keep the same index; the filters
            // look up a node and its box by one number.
            bounds.push_back(box);
        }
    };

    // A list naming each node once in order, the starting point for the filters that work in
    // place. Those overwrite the vector, so a new one is made before each run.
    std::vector<int> AllIndices(int n)
    {
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = i;
        return v;
    }

    // The casting mode is a field inside the node flags, shifted into place here: 1 casts shadows,
    // 3 casts them without being drawn, and 0 casts none.
    const uint32_t kCastsShadows = 1u << SceneNode::kFlagShadowCastingShift;
    const uint32_t kShadowsOnly = 3u << SceneNode::kFlagShadowCastingShift;
}

TEST(CullingFilters, BoxesAgainstPlaneTablesMatchThePlainRuleForEveryPlaneCountAndDistanceMode)
{
    CullTestRandom random;
    CullTestScene scene;
    for (int i = 0; i < 600; ++i)
        scene.Add(AABB(Vector3f(random.Range(-20, 20), random.Range(-20, 20), random.Range(-20, 20)),
                       Vector3f(random.Range(0, 3), random.Range(0, 3), random.Range(0, 3))), i % 32);

    LayerCullData layerCull = {};
    // Every third layer gets 0, the others 5 plus their number, so layer 1 reaches 6 and layer 31
    // reaches 36.
    for (int l = 0; l < kLayerCount; ++l)
        layerCull.layerCullDistances[l] = (l % 3 == 0) ? 0.0f : 5.0f + l;
    layerCull.eyePosition = Vector3f(1, 2, 3);

    for (int planeCount = 1; planeCount <= kMaxCullingPlanes; ++planeCount)
    {
        std::vector<Plane> planes;
        for (int p = 0; p < planeCount; ++p)
        {
            Vector3f n(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1));
            planes.push_back(Plane(n, random.Range(0, 25)));
        }
        for (int mode = 0; mode <= 2; ++mode)
        {
            CullingParameters params;
            // More planes than the table holds are refused, so a failure here would make the
            // comparison below meaningless.
            ASSERT_TRUE(params.SetCullingPlanes(planes.data(), planeCount));
            layerCull.layerCullMode = mode;
            params.layerCull = &layerCull;
            // The mode is set in the layer data and in the parameters, and the two are kept equal.
            // Mode 1 measures along a plane, 2 from the eye, and 0 applies no distance.
            params.distanceMode = mode;
            params.layerCullPlane = Vector3f(0, 0, -1);

            std::vector<int> expected;
            for (int i = 0; i < (int)scene.nodes.size(); ++i)
            {
                const AABB& b = scene.bounds[i];
                // Node i was added on layer i % 32, so the limit can be looked up from the index.
                // A limit of 0 means no limit in the spherical rule only; the planar rule uses it
                // as it stands, as the plane z = 0.
                const float d = layerCull.layerCullDistances[i % 32];
                // Spherical distance looks at the box centre and ignores the extent. Both sides
                // are squared, and a centre exactly at the limit stays.
                if (mode == 2 && d != 0.0f && SqrMagnitude(b.m_Center - layerCull.eyePosition) > d * d)
                    continue;
                // Planar: beyond the plane z = d (normal -z, distance d) when -c.z + d + e.z < 0.
                if (mode == 1 && -b.m_Center.z + d + b.m_Extent.z < 0.0f)
                    continue;
                if (!ReferenceOutsideAnyPlane(b, planes))
                    expected.push_back(i);
            }

            std::vector<int> out(scene.nodes.size());
            // The three members are the storage, the current count and the capacity. The storage
            // has room for the whole scene, since in principle each node could survive.
            CullingIndexList list = {out.data(), 0, (int)out.size()};
            CullNodesByPlanes(list, params, scene.nodes.data(), scene.bounds.data(), 0, (int)scene.nodes.size());
            EXPECT_EQ(expected, std::vector<int>(out.begin(), out.begin() + list.count)) << planeCount << " planes, mode " << mode;

            // Without a distance rule the planes alone decide, so the in-place filter and the
            // single-box test must agree with the full pass.
            if (mode == 0)
            {
                std::vector<int> all = AllIndices((int)scene.nodes.size());
                CullingIndexList filtered = {all.data(), (int)all.size(), (int)all.size()};
                FilterByPlanes(params.cullingPlanes, planeCount, scene.bounds.data(), filtered);
                EXPECT_EQ(expected, std::vector<int>(all.begin(), all.begin() + filtered.count));
                for (int i = 0; i < (int)scene.nodes.size(); ++i)
                    ASSERT_EQ(IntersectAABBPlane(scene.bounds[i], planes.data(), planeCount), !ReferenceOutsideAnyPlane(scene.bounds[i], planes));
            }
        }
    }
}

TEST(CullingFilters, PlaneBordersZeroPlanesAndNaNBoxes)
{
    // Box [0, 2] on x against the plane x >= 2 (normal +x, distance -2): touching from inside stays.
    const Plane plane(Vector3f(1, 0, 0), -2.0f);
    // One thousandth further out than the touching plane, which is enough to cull the box and so
    // pins the border from the other side.
    const Plane beyond(Vector3f(1, 0, 0), -2.001f);
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBPlane(box, &plane, 1));
    EXPECT_FALSE(IntersectAABBPlane(box, &beyond, 1));
    PlaneGroup groups[1];
    ASSERT_EQ(1, PrepareOptimizedPlanes(&plane, 1, groups, 1));
    EXPECT_TRUE(IntersectAABBPlaneBounds(box, groups, 1));
    ASSERT_EQ(1, PrepareOptimizedPlanes(&beyond, 1, groups, 1));
    EXPECT_FALSE(IntersectAABBPlaneBounds(box, groups, 1));
    // Not enough room for the groups: nothing written.
    Plane five[5] = {plane, plane, plane, plane, plane};
    // Five planes do not fit into one group. The call reports 0 groups instead of packing the
    // first few, which would cull against an incomplete set.
    EXPECT_EQ(0, PrepareOptimizedPlanes(five, 5, groups, 1));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    CullTestScene scene;
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0);
    scene.Add(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)), 0);
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, nan, 1)), 0);
    scene.Add(AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), 0);
    // This plane keeps everything from x = -100 on, so the two ordinary boxes are well inside and
    // a box can only be dropped for its NaN.
    const Plane wide(Vector3f(1, 0, 0), 100.0f);
    CullingParameters params;
    params.SetCullingPlanes(&wide, 1);
    std::vector<int> out(4, -7);
    CullingIndexList list = {out.data(), 0, 4};
    CullNodesByPlanes(list, params, scene.nodes.data(), scene.bounds.data(), 0, 4);
    // The plain rule would keep a NaN box, because its "outside" comparison is false. The filter
    // must therefore ask whether a box is proven inside, and a NaN in either the centre or the
    // extent fails that.
    ASSERT_EQ(2, list.count);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(3, out[1]);

    // Spherical distance and caster sphere tests also drop the NaN box.
    LayerCullData layerCull = {};
    layerCull.layerCullDistances[0] = 1000.0f;
    layerCull.layerCullMode = kLayerCullSpherical;
    params.layerCull = &layerCull;
    EXPECT_FALSE(PassesLayerCullDistance(scene.nodes[1], scene.bounds[1], params));
    EXPECT_TRUE(PassesLayerCullDistance(scene.nodes[0], scene.bounds[0], params));
    ShadowCasterCullParams caster;
    caster.lightRadius = 1000.0f;
    // Makes each node a caster, so the missing flag cannot be the cause when one is dropped.
    for (SceneNode& node : scene.nodes)
        node.m_Flags = kCastsShadows;
    std::vector<int> all = AllIndices(4);
    CullingIndexList casters = {all.data(), 4, 4};
    FilterCastersBySphere(casters, scene.nodes.data(), scene.bounds.data(), caster);
    EXPECT_EQ((std::vector<int>{0, 3}), std::vector<int>(all.begin(), all.begin() + casters.count));

    // No planes: nothing is in view, whatever the list held before.
    CullingParameters none;
    // The count starts at 3 on purpose: the function has to reset the list, not append to it or
    // leave it alone.
    CullingIndexList stale = {out.data(), 3, 4};
    CullNodesByPlanes(stale, none, scene.nodes.data(), scene.bounds.data(), 0, 4);
    EXPECT_EQ(0, stale.count);
    CullingIndexList filtered = {all.data(), 2, 4};
    FilterByPlanes(none.cullingPlanes, 0, scene.bounds.data(), filtered);
    // With zero planes the in-place filter empties the list as well, although a loop over no
    // planes would reject nothing.
    EXPECT_EQ(0, filtered.count);
    // Thirteen planes are refused.
    Plane thirteen[13];
    for (Plane& p : thirteen)
        p = wide;
    {
        LogCapture log;
        EXPECT_FALSE(none.SetCullingPlanes(thirteen, 13));
        log.Expect(kLogTypeError, "Culling takes at most 12 planes, 13 given");
    }
    // The refused call must leave the parameters as they were, here without planes, instead of
    // storing the first twelve.
    EXPECT_EQ(0, none.planeCount);
}

TEST(CullingFilters, MaskTestTable)
{
    CullTestScene scene;
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 4);
    // Indexed by LOD group; the entry holds the levels active in that group. Group 1 has level bit
    // 0x1 and group 2 has bits 0x2 and 0x4. Index 0 stands for no group, and such a node passes
    // whatever this entry says.
    const uint8_t groupMasks[3] = {0, 0x1, 0x6};
    const uint8_t* lodArrays[1] = {groupMasks};
    const uint32_t lodSizes[1] = {3};

    struct Case
    {
        const char* name;
        uint32_t cullingMask;
        uint64_t sceneMask;
        bool nullRenderer;
        uint32_t flags;
        uint32_t lodMask;
        bool passes;
    };
    // The low flag bits carry the LOD group. Group 2 with level 0x2 shares a bit with 0x6 and
    // passes, while level 0x1 does not. Group 7 lies past the three entries and must be rejected
    // before the array is read. The disjoint scene mask row relies on a default node not having
    // scene bit 0.
    const Case cases[] = {
        {"all pass", 1u << 4, ~0ull, false, 0, 0, true},
        {"layer not in mask", ~(1u << 4), ~0ull, false, 0, 0, false},
        {"scene mask disjoint", ~0u, 1ull, false, 0, 0, false},
        {"no renderer", ~0u, ~0ull, true, 0, 0, false},
        {"hidden", ~0u, ~0ull, false, SceneNode::kFlagRemovalPending, 0, false},
        {"LOD group active level", ~0u, ~0ull, false, 2, 0x2, true},
        {"LOD group other level", ~0u, ~0ull, false, 2, 0x1, false},
        {"LOD group 1", ~0u, ~0ull, false, 1, 0x1, true},
        {"LOD group beyond the array", ~0u, ~0ull, false, 7, 0xFF, false},
        {"shadow casting bits do not matter", ~0u, ~0ull, false, kShadowsOnly, 0, true},
    };
    for (const Case& c : cases)
    {
        // Works on a copy, so the changes of one row do not reach the next.
        SceneNode node = scene.nodes[0];
        if (c.nullRenderer)
            node.m_Renderer = nullptr;
        node.m_Flags = c.flags;
        node.m_LODIndexMask = c.lodMask;
        CullingParameters params;
        params.cullingMask = c.cullingMask;
        params.sceneMask = c.sceneMask;
        params.lodData = lodArrays;
        params.lodDataCount = 1;
        params.lodDataSizes = lodSizes;
        EXPECT_EQ(c.passes, PassesNodeMasks(node, params)) << c.name;
    }
}

TEST(CullingFilters, LayerDistancesInBothModesAndTheShadowOnlyRule)
{
    CullTestScene scene;
    scene.Add(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), 0);            // layer 0, no limit
    scene.Add(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), 1);            // layer 1, limit 5
    scene.Add(AABB(Vector3f(0, 0, 3), Vector3f(1, 1, 1)), 1);
    scene.Add(AABB(Vector3f(0, 0, 3), Vector3f(1, 1, 1)), 1, kShadowsOnly);
    scene.Add(AABB(Vector3f(0, 0, 6), Vector3f(1, 1, 1)), 1);             // planar: box reaches z = 5

    LayerCullData layerCull = {};
    layerCull.layerCullDistances[1] = 5.0f;
    layerCull.eyePosition = Vector3f(0, 0, 0);
    CullingParameters params;
    params.layerCull = &layerCull;
    params.layerCullPlane = Vector3f(0, 0, -1);

    layerCull.layerCullMode = kLayerCullSpherical;
    EXPECT_FALSE(IsBeyondSphericalLayerDistance(0, Vector3f(0, 0, 1e6f), params));
    EXPECT_TRUE(IsBeyondSphericalLayerDistance(1, Vector3f(0, 0, 5.01f), params));
    // The vector (0, 3, 4) has length 5, equal to the limit, and equality is not beyond.
    EXPECT_FALSE(IsBeyondSphericalLayerDistance(1, Vector3f(0, 3, 4), params));  // exactly 5 away
    std::vector<int> all = AllIndices(5);
    CullingIndexList list = {all.data(), 5, 5};
    FilterByMasksAndDistance(params, scene.nodes.data(), scene.bounds.data(), list);
    // Node 1 is 10 away and node 4 is 6 away, both past the limit of 5. The extent that brings
    // node 4 to z = 5 does not count here.
    EXPECT_EQ((std::vector<int>{0, 2, 3}), std::vector<int>(all.begin(), all.begin() + list.count));

    all = AllIndices(5);
    list = {all.data(), 5, 5};
    FilterCameraDrawn(params, scene.nodes.data(), scene.bounds.data(), list);
    // Node 3 is gone this time because it exists for shadows only, which the camera pass does not
    // draw.
    EXPECT_EQ((std::vector<int>{0, 2}), std::vector<int>(all.begin(), all.begin() + list.count));

    std::vector<int> out(5);
    CullingIndexList masked = {out.data(), 0, 5};
    CullNodesByMasks(params, scene.nodes.data(), 0, 5, masked);
    // The mask pass ignores distance, so nodes 1 and 4 are still listed, but it already leaves out
    // the shadows-only node.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4}), std::vector<int>(out.begin(), out.begin() + masked.count));

    // Planar: the camera stores its far distance for layers without a limit.
    layerCull.layerCullMode = kLayerCullPlanar;
    // The planar rule has no special case for 0: it would place the plane at z = 0 and cull node
    // 0, whose box begins at z = 9.
    layerCull.layerCullDistances[0] = 100.0f;
    all = AllIndices(5);
    list = {all.data(), 5, 5};
    FilterByLayerDistance(params, scene.nodes.data(), scene.bounds.data(), list);
    // Node 4 has -6 + 5 + 1 = 0, which is not below zero, so it stays. Node 1 has -10 + 5 + 1 = -4
    // and goes. This filter looks at distance alone, so the shadows-only node 3 remains.
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), std::vector<int>(all.begin(), all.begin() + list.count));

    // Partition by key: non-zero keys stay, zero keys follow in order.
    scene.nodes[1].m_LODData = 0;
    scene.nodes[3].m_LODData = 0;
    all = AllIndices(5);
    list = {all.data(), 5, 5};
    std::vector<int> secondStore(5);
    CullingIndexList second = {secondStore.data(), 0, 5};
    // Zero-key indices move to the second list, which starts empty and needs room for them. The
    // other nodes keep the default key, which must be non-zero for this expectation to hold.
    PartitionByKey(scene.nodes.data(), list, second);
    EXPECT_EQ((std::vector<int>{0, 2, 4}), std::vector<int>(all.begin(), all.begin() + list.count));
    EXPECT_EQ((std::vector<int>{1, 3}), std::vector<int>(secondStore.begin(), secondStore.begin() + second.count));
}

TEST(CullingFilters, CasterFiltersSphereAndVolume)
{
    CullTestScene scene;
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0);                  // casts nothing
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, kShadowsOnly);       // shadows only
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, kCastsShadows, 3);    // lightmapped
    scene.Add(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 2, kCastsShadows);       // layer 2
    scene.Add(AABB(Vector3f(0, 0, 20), Vector3f(1, 1, 1)), 0, kCastsShadows);      // far

    LayerCullData layerCull = {};
    layerCull.layerCullMode = kLayerCullSpherical;
    CullingParameters camera;
    camera.layerCull = &layerCull;
    ShadowCasterCullParams caster;
    caster.cullingParameters = &camera;
    caster.cullingMask = ~(1u << 2);
    // Casters have their own distance per layer, separate from the camera's layer limits, which
    // stay 0 here. Node 4 at z = 20 is therefore out for a limit of 10 in the spherical mode.
    caster.shadowCullDistances[0] = 10.0f;

    EXPECT_FALSE(PassesCasterFilters(caster, scene.nodes[0], scene.bounds[0]));
    EXPECT_TRUE(PassesCasterFilters(caster, scene.nodes[1], scene.bounds[1]));
    EXPECT_TRUE(PassesCasterFilters(caster, scene.nodes[2], scene.bounds[2]));
    // Affects the node with lightmap index 3 and leaves the others alone, as the check on node 1
    // confirms.
    caster.excludeLightmapped = true;
    EXPECT_FALSE(PassesCasterFilters(caster, scene.nodes[2], scene.bounds[2]));
    EXPECT_TRUE(PassesCasterFilters(caster, scene.nodes[1], scene.bounds[1]));
    EXPECT_FALSE(PassesCasterFilters(caster, scene.nodes[3], scene.bounds[3]));
    EXPECT_FALSE(PassesCasterFilters(caster, scene.nodes[4], scene.bounds[4]));
    layerCull.layerCullMode = kLayerCullPlanar;
    camera.layerCullPlane = Vector3f(0, 0, -1);
    EXPECT_FALSE(PassesCasterFilters(caster, scene.nodes[4], scene.bounds[4]));
    caster.shadowCullDistances[0] = 19.0f;  // the box starts at z = 19
    // In the planar mode -20 + 19 + 1 is 0, so a box touching the plane is kept.
    EXPECT_TRUE(PassesCasterFilters(caster, scene.nodes[4], scene.bounds[4]));

    // Sphere: gap (2, 0, 0) from (3, 0, 0) to a box reaching x = 1; touching at r = 2 is culled.
    caster.excludeLightmapped = false;
    caster.lightCenter = Vector3f(3, 0, 0);
    // The sphere treats its border differently from the planes: a caster is kept only if the gap
    // is smaller than the radius, so touching is not enough.
    for (float radius : {2.0f, 2.001f})
    {
        caster.lightRadius = radius;
        std::vector<int> all = {1};
        CullingIndexList list = {all.data(), 1, 1};
        FilterCastersBySphere(list, scene.nodes.data(), scene.bounds.data(), caster);
        EXPECT_EQ(radius > 2.0f ? 1 : 0, list.count) << radius;
    }

    // Volume: a unit box rotated 45 degrees about z. Its world box reaches 2 along the diagonal n,
    // the oriented box only 1, so the plane n . x >= offset culls it for offsets above 1 through
    // the oriented stage alone.
    IntermediateRenderer* rotated = scene.renderers[1].get();
    // The columns are the box axes turned by 45 degrees, so the first axis points along n and the
    // box extends exactly 1 in that direction.
    Matrix4x4f m(Matrix4x4f::kIdentity);
    const float c = std::sqrt(0.5f);
    m.Get(0, 0) = c; m.Get(0, 1) = -c; m.Get(1, 0) = c; m.Get(1, 1) = c;
    rotated->GetRendererData().m_WorldMatrix = m;
    rotated->GetRendererData().m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The bounds array does not follow the renderer, so the box around the rotated shape is
    // entered by hand. Its half size of about 1.414 in x and y gives 0.7071 * 1.414 * 2 = 2 along
    // n.
    scene.bounds[1] = AABB(Vector3f(0, 0, 0), Vector3f(2 * c, 2 * c, 1));
    const Vector3f n = Vector3f(c, c, 0);
    for (float offset : {0.9f, 1.1f, 2.1f})
    {
        caster.volumePlanes[0] = Plane(n, -offset);
        caster.volumePlaneCount = 1;
        EXPECT_EQ(offset < 2.0f, IntersectAABBPlane(scene.bounds[1], caster.volumePlanes, 1));
        std::vector<int> all = {1};
        CullingIndexList list = {all.data(), 1, 1};
        FilterCastersByVolume(list, scene.nodes.data(), scene.bounds.data(), caster);
        // At 0.9 both stages keep the box. At 1.1 the world box still passes and the oriented one
        // rejects it. At 2.1 the world box is already out.
        EXPECT_EQ(offset < 1.0f ? 1 : 0, list.count) << offset;
    }
}

TEST(CullingFilters, BoundsAccumulationAndBakedLights)
{
    const AABB boxes[3] = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 1)), AABB(Vector3f(-9, 0, 0), Vector3f(1, 1, 1))};
    // The list names the first two boxes only, so the third, at x = -9, must not widen the result.
    int indices[2] = {0, 1};
    const CullingIndexList list = {indices, 2, 2};
    const MinMaxBox bounds = ComputeListBounds(boxes, list);
    EXPECT_EQ(Vector3f(-1, -2, -1), bounds.m_Min);
    EXPECT_EQ(Vector3f(6, 2, 1), bounds.m_Max);
    const CullingIndexList empty = {indices, 0, 2};
    EXPECT_TRUE(ComputeListBounds(boxes, empty).IsEmpty());

    // An empty box is the neutral start: the first part replaces it, whereas a zero box would pull
    // the origin into the result.
    MinMaxBox acc = MinMaxBox::Empty();
    const MinMaxBox parts[2] = {bounds, AABBToMinMaxBox(boxes[2])};
    AccumulateMinMaxBounds(parts, 2, &acc);
    EXPECT_EQ(Vector3f(-10, -2, -1), acc.m_Min);
    EXPECT_EQ(Vector3f(6, 2, 1), acc.m_Max);
    // A null result pointer has to be tolerated; the call merely has to return.
    AccumulateMinMaxBounds(parts, 2, nullptr);

    struct Case { int type, bake, mixedMode, channel, casterMode; bool def, baked, excludes; };
    // Fully baked lights exclude lightmapped casters in any case. A mixed light that is not fully
    // baked needs an occlusion channel first, so channel -1 gives false even with caster mode 1.
    // With a channel, caster mode 0 follows the default passed in and mode 1 excludes regardless
    // of it. A realtime point or spot light excludes nothing.
    const Case cases[] = {
        {kLightArea, kLightmapBakeRealtime, 0, 0, 0, false, true, true},
        {kLightPoint, kLightmapBakeBaked, 0, 0, 0, false, true, true},
        {kLightPoint, kLightmapBakeMixed, 1, 0, 0, false, true, true},
        {kLightPoint, kLightmapBakeMixed, 0, -1, 1, true, false, false},
        {kLightPoint, kLightmapBakeMixed, 0, 2, 0, true, false, true},
        {kLightPoint, kLightmapBakeMixed, 0, 2, 0, false, false, false},
        {kLightSpot, kLightmapBakeMixed, 0, 2, 1, false, false, true},
        {kLightSpot, kLightmapBakeRealtime, 0, 2, 2, true, false, false},
    };
    // The light data is reference counted and released at the end of the test. The checks in
    // between do not return early, so the release is reached.
    SharedLightData* light = NewSharedObject<SharedLightData>(kMemDefault);
    light->ResetToDefaults();
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.baked, IsLightFullyBaked(c.type, c.bake, c.mixedMode));
        EXPECT_EQ(c.excludes, ExcludesLightmappedCasters(c.type, c.bake, c.mixedMode, c.channel, c.casterMode, c.def));
        // The same through a light: baked output carries the bake mode.
        light->m_Type = c.type;
        // Without this flag the bake mode stored below would be ignored, as the last check of the
        // test shows.
        light->m_BakingOutput.isBaked = true;
        light->m_BakingOutput.lightmapBakeMode = LightmapBakeMode{c.bake, c.mixedMode};
        light->m_BakingOutput.occlusionMaskChannel = c.channel;
        light->m_LightShadowCasterMode = c.casterMode;
        EXPECT_EQ(c.baked, IsLightFullyBaked(*light));
        EXPECT_EQ(c.excludes, ExcludesLightmappedCasters(*light, c.def));
    }
    // Not baked yet: treated as realtime whatever the bake mode says.
    light->m_Type = kLightPoint;
    light->m_BakingOutput.isBaked = false;
    light->m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightmapBakeBaked, 0};
    EXPECT_FALSE(IsLightFullyBaked(*light));
    light->Release();
}

TEST(CullingFilters, SpheresIntoStatesTouchOnlyTheirBit)
{
    const Plane plane(Vector3f(1, 0, 0), 0.0f);  // x >= 0
    PlaneGroup groups[1];
    PrepareOptimizedPlanes(&plane, 1, groups, 1);
    const Vector4f spheres[3] = {Vector4f(1, 0, 0, 0.5f), Vector4f(-2, 0, 0, 1.0f), Vector4f(-1, 0, 0, 1.0f)};
    uint8_t states[3] = {0x01, 0x81, 0x01};
    // The mask 0x80 names the bit to update. Sphere 0 is inside and gains it. Sphere 1 ends at x =
    // -1, outside, and loses it. Sphere 2 reaches exactly x = 0 and gains it. The low bit 0x01
    // survives in each state.
    CullSpheresIntoStates(groups, 1, spheres, 0, 3, states, 0x80, true);
    EXPECT_EQ(0x81, states[0]);
    EXPECT_EQ(0x01, states[1]);
    EXPECT_EQ(0x81, states[2]);  // touching
    states[1] = 0x80;
    // The range covers sphere 1 alone. With the last argument false an outside sphere keeps its
    // bit, where the call above cleared it.
    CullSpheresIntoStates(groups, 1, spheres, 1, 2, states, 0x80, false);
    EXPECT_EQ(0x80, states[1]);
}

namespace
{
    struct ShadowPlaneCamera
    {
        Matrix4x4f viewProjection;
        Matrix4x4f inverse;
        Plane planes[6];
        Vector3f corners[8];

        ShadowPlaneCamera()
        {
            // Camera at the origin looking down -z, 60 degrees, near 1, far 50.
            viewProjection.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
            // Planes and inverse are derived from the matrix, so it has to be set first. There is
            // no view part: the camera sits at the origin and view space equals world space.
            ExtractProjectionPlanes(viewProjection, planes);
            InvertMatrix4x4Full(viewProjection, inverse);
            for (int k = 0; k < 8; ++k)
            {
                // The three bits of k choose the signs of x, y and z. Number 5 is binary 101, the
                // right, bottom, far corner; 0 to 3 lie on the near plane and 4 to 7 on the far
                // plane.
                const Vector3f device((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
                inverse.PerspectiveMultiplyPoint3(device, corners[k]);
            }
        }
    };
}

TEST(ShadowCullingPlanes, APointLightInsideKeepsTheSixCameraPlanes)
{
    ShadowPlaneCamera camera;
    Plane out[kMaxShadowCullingPlanes];
    const int count = CalculateShadowCullingPlanes(false, camera.planes, camera.inverse, Vector3f(0, 0, 0), kLightPoint,
                                                   Vector3f(0.5f, -0.3f, -10.0f), out, nullptr, 1.0f, 1.0f);
    ASSERT_EQ(6, count);
    for (int i = 0; i < 6; ++i)
    {
        // Compared exactly, because with the light inside the frustum the camera planes are to be
        // passed on in their order and not recomputed.
        EXPECT_EQ(camera.planes[i].normal, out[i].normal);
        EXPECT_EQ(camera.planes[i].distance, out[i].distance);
    }
    // A disabled plane is left out.
    const bool disabled[6] = {false, false, false, false, true, false};
    EXPECT_EQ(5, CalculateShadowCullingPlanes(false, camera.planes, camera.inverse, Vector3f(0, 0, 0), kLightPoint,
                                              Vector3f(0.5f, -0.3f, -10.0f), out, disabled, 1.0f, 1.0f));
}

TEST(ShadowCullingPlanes, DirectionalLightsGiveAVolumeHoldingTheFrustumSweptTowardsTheLight)
{
    ShadowPlaneCamera camera;
    const Vector3f directions[] = {Vector3f(0, 0, -1), Normalize(Vector3f(1, -1, -1)), Normalize(Vector3f(0.2f, 1, 0.3f)), Vector3f(1, 0, 0)};
    for (const Vector3f& light : directions)
    {
        Plane out[kMaxShadowCullingPlanes];
        const int count = CalculateShadowCullingPlanes(false, camera.planes, camera.inverse, Vector3f(0, 0, 0), kLightDirectional,
                                                       light, out, nullptr, 1.0f, 1.0f);
        ASSERT_LE(count, (int)kMaxShadowCullingPlanes);
        // Plane normals point into the frustum, so a negative dot product marks a plane through
        // which the light leaves it. Such a plane can bound the swept volume: moving a point
        // against the light only increases its distance from the plane.
        int facing = 0;
        for (const Plane& p : camera.planes)
            facing += Dot(p.normal, light) < 0.0f ? 1 : 0;
        // Keeps the loops below within the planes that were actually written.
        ASSERT_GE(count, facing);
        // The first planes are the camera planes facing the light, in order.
        int next = 0;
        // Walks the camera planes in order and advances next on those facing the light only, so a
        // changed order fails as well as a missing plane.
        for (const Plane& p : camera.planes)
        {
            if (Dot(p.normal, light) < 0.0f)
            {
                EXPECT_EQ(p.normal, out[next].normal);
                ++next;
            }
        }
        // Edge planes run along the light: they contain its direction.
        for (int i = facing; i < count; ++i)
            EXPECT_NEAR(0.0f, Dot(out[i].normal, light), 1e-4f);
        // Casters between the light and any frustum point stay inside.
        for (const Vector3f& corner : camera.corners)
        {
            // The steps run from the corner itself to far towards the light. A plane that cuts the
            // swept volume would leave one of these points on its negative side.
            for (float t : {0.0f, 10.0f, 1000.0f})
            {
                // The vector is the direction in which the light travels, so subtracting it moves
                // towards the light.
                const Vector3f p = corner - light * t;
                for (int i = 0; i < count; ++i)
                    EXPECT_GE(Dot(out[i].normal, p) + out[i].distance, -1e-3f * (1.0f + t)) << "plane " << i;
            }
        }
    }
    // Straight along the view: only the far plane faces the light, and its four edges close the volume.
    Plane out[kMaxShadowCullingPlanes];
    EXPECT_EQ(5, CalculateShadowCullingPlanes(false, camera.planes, camera.inverse, Vector3f(0, 0, 0), kLightDirectional,
                                              Vector3f(0, 0, -1), out, nullptr, 1.0f, 1.0f));
}

TEST(ShadowCullData, SphereFromTheFieldOfViewAndTheDistanceTests)
{
    ShadowCullCameraInput camera = {};
    camera.position = Vector3f(1, 2, 3);
    camera.forward = Vector3f(0, 0, 1);
    camera.fieldOfView = 60.0f;
    ShadowCullData data;
    SetupShadowCullData(camera, nullptr, nullptr, true, data, 30.0f);
    // For 60 degrees f is 0.4 * (1 - 1/3), about 0.267. The centre then lies 8 units ahead at z =
    // 11 and the radius is 22, so the far end of the sphere meets the shadow distance at 3 + 30 =
    // 33.
    const float f = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_TRUE(data.useSphereCulling);
    EXPECT_NEAR(3.0f + f * 30.0f, data.shadowCullCenter.z, 1e-4f);
    EXPECT_NEAR((1.0f - f) * 30.0f, data.shadowCullRadius, 1e-4f);
    EXPECT_NEAR(data.shadowCullRadius * data.shadowCullRadius, data.shadowCullSquareRadius, 1e-2f);

    const float far = data.shadowCullCenter.z + data.shadowCullRadius;
    EXPECT_TRUE(WithinShadowDistance(data, AABB(data.shadowCullCenter, Vector3f(0, 0, 0))));
    // The box centre is past the sphere but its near side is 0.1 inside, so it counts. In the next
    // check the near side is 0.1 outside.
    EXPECT_TRUE(WithinShadowDistance(data, AABB(Vector3f(1, 2, far + 0.9f), Vector3f(1, 1, 1))));
    EXPECT_FALSE(WithinShadowDistance(data, AABB(Vector3f(1, 2, far + 1.1f), Vector3f(1, 1, 1))));

    camera.orthographic = true;
    SetupShadowCullData(camera, nullptr, nullptr, true, data, 30.0f);
    // An orthographic camera ignores the field of view, which is still 60 here, and uses f = 0.4:
    // the centre is 12 ahead and the radius 18, again ending at 33.
    EXPECT_NEAR(3.0f + 12.0f, data.shadowCullCenter.z, 1e-4f);
    EXPECT_NEAR(18.0f, data.shadowCullRadius, 1e-4f);

    SetupShadowCullData(camera, nullptr, nullptr, false, data, 30.0f);
    EXPECT_FALSE(data.useSphereCulling);
    // The radius becomes so large that a distance test based on it rejects nothing in practice.
    EXPECT_EQ(1e15f, data.shadowCullRadius);
    // Without the sphere the plane at the shadow distance decides: z = 33.
    EXPECT_TRUE(WithinShadowDistance(data, AABB(Vector3f(50, 2, 33.9f), Vector3f(1, 1, 1))));
    // This box begins at z = 33.1, past the plane, while the one above begins at 32.9 and is kept
    // even though it is far to the side. Only depth along the view matters without the sphere.
    EXPECT_FALSE(WithinShadowDistance(data, AABB(Vector3f(0, 2, 34.1f), Vector3f(1, 1, 1))));
}
