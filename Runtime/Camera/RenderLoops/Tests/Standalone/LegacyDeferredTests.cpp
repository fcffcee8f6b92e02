// The light pre-pass rules without a device: stencil bits of light layers, a light's stencil read
// mask, the base pass's stencil reference, and the order the opaque list is drawn in. Runs in its
// own process with the other loop tests' layout.

#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks pure functions against tables of inputs and expected results, so no device is created.
// The stencil tests go from a mask of left-out layers to a bit per layer, then to the mask a light
// reads and the reference an object writes. The order test fills one queue with nodes, points
// small object records at them by index, and asks the comparator about each pair in both
// directions. Layer bits must be assigned before a read mask is computed from the map.
TEST(LegacyDeferredStencil, TheFirstFourLeftOutLayersGetBits3To0InAscendingOrder)
{
    LightLayerStencilMap layers;
    layers.AssignLayerStencilBits((1u << 2) | (1u << 5) | (1u << 9) | (1u << 17) | (1u << 30));
    // Only four bits exist, so layer 30, the fifth in the mask, gets -1 just like layers 0 and 31,
    // which are not in it.
    const struct
    {
        int layer, bit;
    } rows[] = {{2, 3}, {5, 2}, {9, 1}, {17, 0}, {30, -1}, {0, -1}, {31, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(r.bit, layers.stencilBit[r.layer]) << "layer " << r.layer;

    // The same map is reused on purpose: layers 2, 5, 9 and 17 still hold bits here, so the call
    // has to clear earlier assignments.
    layers.AssignLayerStencilBits(0);
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(-1, layers.stencilBit[layer]) << "a mask without layers leaves every bit unassigned";
}

// The read mask comes from the layers missing in the culling mask. Leaving out 5 and 17, which
// hold bits 2 and 0, gives 4 | 1 = 5; a culling mask of 0 collects all four bits, 0x0F.
TEST(LegacyDeferredStencil, ALightReadsTheBitsOfTheLayersItLeavesOut)
{
    LightLayerStencilMap layers;
    layers.AssignLayerStencilBits((1u << 2) | (1u << 5) | (1u << 9) | (1u << 17) | (1u << 30));
    const struct
    {
        const char* what;
        uint32_t cullingMask, readMask;
    } rows[] = {
        {"every layer lit", 0xFFFFFFFFu, 0u},
        {"layer 2 left out", ~(1u << 2), 1u << 3},
        {"layers 5 and 17 left out", ~((1u << 5) | (1u << 17)), (1u << 2) | (1u << 0)},
        {"the fifth layer has no bit to read", ~(1u << 30), 0u},
        {"layers without bits add nothing", ~((1u << 0) | (1u << 9)), 1u << 1},
        {"no layer lit", 0u, 0x0Fu},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.readMask, GetLightStencilReadMask(r.cullingMask, layers)) << r.what;
}

// The reference is a sum of marks: 0x80 in every row, 0x40 unless the object is lightmapped or in
// mode 2, and 1 << layerBit when that is not -1. Layer bit 2 without a lightmap gives 0x80 + 0x40
// + 4 = 0xC4.
TEST(LegacyDeferredStencil, TheBasePassReferenceMarksDrawnNotLightmappedAndTheLayer)
{
    const struct
    {
        const char* what;
        int layerBit, lightingMode;
        uint16_t lightmapIndex;
        uint32_t reference;
    } rows[] = {
        {"ambient-only object without a lightmap", -1, 1, 0xFFFF, 0xC0},
        {"with layer bit 2", 2, 1, 0xFFFF, 0xC4},
        {"lightmap index 0xFFFE counts as none", 0, 0, 0xFFFE, 0xC1},
        {"a lightmapped object", 3, 0, 0x0003, 0x88},
        {"probe-lit objects are not marked", -1, 2, 0xFFFF, 0x80},
    };
    for (const auto& r : rows)
    {
        const uint32_t reference = LegacyDeferredBaseStencilRef(r.layerBit, r.lightingMode, r.lightmapIndex);
        EXPECT_EQ(r.reference, reference) << r.what;
        EXPECT_EQ(0u, reference & ~uint32_t(kLegacyDeferredBaseWriteMask)) << "bits 4 and 5 are never written: " << r.what;
    }
}

namespace
{
struct LegacyOrderNodes
{
    LegacyOrderNodes() : queue(kMemDefault) {}
    // A staticCount of 0 stands for an object that is not statically batched. The returned index
    // is what object records store as nodeIndex.
    uint32_t Add(uint16_t lightmap, uint16_t staticCount, uint16_t firstSubMesh, int meshID, uint16_t tieBreak)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.m_LightmapIndex = lightmap;
        // Held constant so that only m_LightmapIndex can tell two nodes' lightmaps apart.
        node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_StaticBatchSubMeshCount = staticCount;
        node.m_StaticBatchFirstSubMesh = firstSubMesh;
        node.m_MeshID = meshID;
        node.m_SortTieBreak = tieBreak;
        return index;
    }
    RenderNodeQueue queue;
};

RenderObjectData LegacyOrderObject(uint32_t node, uint32_t sortingKey, int16_t queue, float distance, uint32_t batchKey, uint32_t instancing)
{
    RenderObjectData o;
    // Fields not set below are zero in both objects of a pair, so they cannot decide a comparison.
    std::memset(&o, 0, sizeof(o));
    o.nodeIndex = node;
    o.sortingKey = sortingKey;
    o.queue = queue;
    o.sortDistance = distance;
    o.batchKey = batchKey;
    o.instancingKey = instancing;
    return o;
}
}

TEST(LegacyDeferredOrder, OpaqueObjectsSortByKeysBucketsBatchingLightmapsAndBatchFields)
{
    LegacyOrderNodes n;
    const uint32_t plain = n.Add(0xFFFF, 0, 0, 1, 5);
    const uint32_t plainHighTie = n.Add(0xFFFF, 0, 0, 1, 9);
    const uint32_t lightmapped = n.Add(3, 0, 0, 1, 5);
    const uint32_t batchedA = n.Add(0xFFFF, 2, 4, 7, 0);
    const uint32_t batchedB = n.Add(0xFFFF, 2, 1, 7, 0);
    // Its first submesh, 0, is lower than batchedA's 4 while its mesh ID is higher, so the mesh
    // row passes only if the mesh is compared before the submesh.
    const uint32_t batchedOtherMesh = n.Add(0xFFFF, 2, 0, 9, 0);
    struct Row
    {
        const char* what;
        RenderObjectData first, second;
        bool buckets;
    };
    // In the first five rows the expected winner has the worse batch key, 9 against 1, so an
    // earlier criterion must decide. The last row turns buckets off: batch key 3 beats 4 although
    // the distances, 256 and 2, would decide the other way with buckets.
    const Row rows[] = {
        {"sorting key first", LegacyOrderObject(plain, 1, 3000, 1.0f, 9, 0), LegacyOrderObject(plain, 2, 1000, 9.0f, 1, 0), true},
        {"then queue", LegacyOrderObject(plain, 1, 1000, 1.0f, 9, 0), LegacyOrderObject(plain, 1, 2000, 9.0f, 1, 0), true},
        {"then the distance bucket", LegacyOrderObject(plain, 1, 2000, 2.0f, 9, 0), LegacyOrderObject(plain, 1, 2000, 256.0f, 1, 0), true},
        {"statically batched before not batched", LegacyOrderObject(batchedA, 1, 2000, 2.0f, 9, 0), LegacyOrderObject(plain, 1, 2000, 2.0f, 1, 0), true},
        {"lightmap word ascending", LegacyOrderObject(lightmapped, 1, 2000, 2.0f, 9, 0), LegacyOrderObject(plain, 1, 2000, 2.0f, 1, 0), true},
        {"equal batch keys: instancing key descending", LegacyOrderObject(plain, 1, 2000, 2.0f, 4, 8), LegacyOrderObject(plain, 1, 2000, 3.0f, 4, 2), true},
        {"equal batch keys: nearer first", LegacyOrderObject(plain, 1, 2000, 3.0f, 4, 2), LegacyOrderObject(plain, 1, 2000, 2.0f, 4, 2), true},
        {"equal batch keys: tie-break descending", LegacyOrderObject(plainHighTie, 1, 2000, 3.0f, 4, 2), LegacyOrderObject(plain, 1, 2000, 3.0f, 4, 2),
         true},
        {"different batch keys ascending", LegacyOrderObject(plain, 1, 2000, 2.0f, 3, 0), LegacyOrderObject(plain, 1, 2000, 3.0f, 4, 0), true},
        {"both batched, equal keys: mesh ascending", LegacyOrderObject(batchedA, 1, 2000, 2.0f, 4, 0), LegacyOrderObject(batchedOtherMesh, 1, 2000, 2.0f, 4, 0),
         true},
        {"both batched, equal keys and mesh: first submesh ascending", LegacyOrderObject(batchedB, 1, 2000, 2.0f, 4, 0),
         LegacyOrderObject(batchedA, 1, 2000, 2.0f, 4, 0), true},
        {"without buckets the distance waits for the batch fields", LegacyOrderObject(plain, 1, 2000, 256.0f, 3, 0),
         LegacyOrderObject(plain, 1, 2000, 2.0f, 4, 0), false},
    };
    for (const Row& r : rows)
    {
        EXPECT_TRUE(LegacyDeferredOpaqueLess(r.first, r.second, n.queue, r.buckets)) << r.what;
        // The reverse check catches a comparator that answers true both ways, or one that ignores
        // the field under test.
        EXPECT_FALSE(LegacyDeferredOpaqueLess(r.second, r.first, n.queue, r.buckets)) << r.what;
    }
    // Sorting needs a strict order, so an object must not come before itself even when every key
    // ties.
    const RenderObjectData same = LegacyOrderObject(plain, 1, 2000, 2.0f, 4, 2);
    EXPECT_FALSE(LegacyDeferredOpaqueLess(same, same, n.queue, true)) << "irreflexive";
}
