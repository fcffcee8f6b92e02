// The renderer's stored form (bytes written by hand from the layout, both directions; type trees;
// fields missing from old data; truncated data; the flag fields' widths) and its animation
// bindings (material slots, material properties, the rounding of the animated sorting order).

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // The defaults fit the bit widths that the flag fields keep, so a full round trip gives the
    // same bytes back. Sorting order -1 is stored as 0xFFFF and shows that the sign survives the
    // 16-bit field.
    struct RendererSerStoredValues
    {
        uint8_t castShadows = 2, receiveShadows = 0, dynamicOccludee = 1, motionVectors = 2, lightProbes = 3, reflectionProbes = 2;
        int32_t materials[2] = {1234, 5678};
        int16_t sortingLayer = 3, sortingOrder = -1;
    };

    // A reference takes 12 bytes: the id in the first four and zeros in the other eight. The id
    // written here is the instance id the tests expect after the read, so 91 comes back as 91 with
    // no object behind it.
    void RendererSerPPtr(SerializationTests::LayoutBytes& w, int32_t id) { w.U32((uint32_t)id).Zeros(8); }

    // The renderer's fields as the layout stores them (no game object), then the mesh renderer's
    // own reference (additional vertex streams, none).
    std::vector<uint8_t> RendererSerBytes(const RendererSerStoredValues& v)
    {
        // The offsets other tests poke follow from this order: enabled at 12, flag bytes at 13 to
        // 18, layer mask at 20, material count at 60, materials at 64 and 76, batch info at 88. A
        // field added or moved here shifts those offsets and the cut points of the truncation
        // test.
        SerializationTests::LayoutBytes w;
        RendererSerPPtr(w, 0);                  // m_GameObject
        w.U8(1);                                // m_Enabled
        w.U8(v.castShadows).U8(v.receiveShadows).U8(v.dynamicOccludee).U8(v.motionVectors).U8(v.lightProbes).U8(v.reflectionProbes);
        // The game object, the enabled byte and six flag bytes make 19 bytes, so this adds one
        // padding byte and the mask starts at 20.
        w.Align();
        w.U32(0x55u);                           // m_RenderingLayerMask
        w.U16(3).U16(0xFFFF);                   // m_LightmapIndex, m_LightmapIndexDynamic
        w.F32(0.5f).F32(0.25f).F32(0.125f).F32(-1.0f);
        w.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
        w.U32(2);                               // m_Materials
        RendererSerPPtr(w, v.materials[0]);
        RendererSerPPtr(w, v.materials[1]);
        // With two materials the list ends at 88, already a multiple of four, so nothing is added.
        // The step still belongs to the layout.
        w.Align();
        w.U16(1).U16(2);                        // m_StaticBatchInfo
        RendererSerPPtr(w, 91);                 // m_StaticBatchRoot
        RendererSerPPtr(w, 92);                 // m_ProbeAnchor
        RendererSerPPtr(w, 93);                 // m_LightProbeVolumeOverride
        w.Align();
        w.U32(777);                             // m_SortingLayerID
        // Both values go through an unsigned cast because the writer takes raw 16-bit words; the
        // bit pattern is unchanged, so the reader sees 3 and -1 again.
        w.U16((uint16_t)v.sortingLayer).U16((uint16_t)v.sortingOrder);
        w.Align();
        RendererSerPPtr(w, 0);                  // MeshRenderer: m_AdditionalVertexStreams
        return w.b;
    }

    // Holds only for two materials: 88 bytes up to the end of the list, 4 for the batch info, 36
    // for three references, 4 for the layer id and 4 for layer and order. The mesh renderer's own
    // 12-byte reference comes on top, 148 in all.
    const size_t kRendererSerRendererBytes = 136;

    // Returns the first node of that name in tree order, so a name used by several fields, such as
    // "data", gives the earliest one. When nothing matches, the result is null and index is left
    // as it was.
    const TypeTreeNode* RendererSerFindNode(const TypeTree& tree, const char* name, size_t* index = nullptr)
    {
        const auto& nodes = tree.GetNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (std::strcmp(tree.GetString(nodes[i].m_NameStrOffset), name) == 0)
            {
                if (index != nullptr)
                    *index = i;
                return &nodes[i];
            }
        return nullptr;
    }

    // The stored form of an older build: a few fields under the renderer's type name.
    struct RendererSerOldRenderer
    {
        // The same type name as the current class lets the old tree stand for a stored
        // MeshRenderer, so the reader matches its fields by name.
        static const char* GetTypeString() { return "MeshRenderer"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        uint8_t m_CastShadows = 3;
        int16_t m_SortingOrder = 9;
        template<class T> void Transfer(T& transfer)
        {
            TRANSFER(m_CastShadows);
            // The one-byte flag is padded to four bytes before the 16-bit order, and the order is
            // padded after it, so the whole record is 8 bytes. The tree is built from this same
            // function and therefore carries the same alignment.
            transfer.Align();
            transfer.Transfer(m_SortingOrder, "m_SortingOrder");
            transfer.Align();
        }
    };

    class RendererSerializationTest : public ObjectOperationsFixture
    {
    protected:
        // Each call makes a separate renderer, so the tests that loop over cases start every case
        // from default values. The instance id is recorded in the fixture's asset list rather than
        // the pointer.
        MeshRenderer& NewRenderer()
        {
            MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
            m_Assets.push_back(renderer->GetInstanceID());
            return *renderer;
        }
    };
}

TEST_F(RendererSerializationTest, HandWrittenStreamReadsIntoEveryFieldAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> bytes = RendererSerBytes(RendererSerStoredValues());
    // A wrong size here means the hand-written layout itself is off, so the test stops before it
    // compares fields: 136 + 12 = 148.
    ASSERT_EQ(kRendererSerRendererBytes + 12, bytes.size()) << "two materials: 136 bytes of renderer data";

    MeshRenderer& renderer = NewRenderer();
    // The returned count has to equal the whole record, which catches a read that stops early even
    // if the fields checked below happen to match.
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(renderer, bytes));
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_EQ(2, renderer.GetCastShadows());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_TRUE(renderer.GetDynamicOccludee());
    EXPECT_EQ(2, renderer.GetMotionVectors());
    EXPECT_EQ(3, renderer.GetLightProbeUsage());
    EXPECT_EQ(2, renderer.GetReflectionProbeUsage());
    EXPECT_EQ(0x55u, renderer.GetRenderingLayerMask());
    EXPECT_EQ(3, renderer.GetLightmapIndex());
    EXPECT_EQ(0xFFFF, renderer.GetLightmapIndexDynamic());
    EXPECT_EQ(0.125f, renderer.GetLightmapST().z);
    EXPECT_EQ(-1.0f, renderer.GetLightmapST().w);
    EXPECT_EQ(4.0f, renderer.GetLightmapSTDynamic().w);
    ASSERT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(1234, renderer.GetMaterialID(0));
    EXPECT_EQ(5678, renderer.GetMaterialID(1));
    EXPECT_EQ(1, renderer.GetStaticBatchInfo().firstSubMesh);
    EXPECT_EQ(2, renderer.GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(91, renderer.GetStaticBatchRoot().GetInstanceID());
    EXPECT_EQ(92, renderer.GetProbeAnchor().GetInstanceID());
    EXPECT_EQ(93, renderer.GetLightProbeVolumeOverride().GetInstanceID());
    EXPECT_EQ(777, renderer.GetSortingLayerIDField());
    EXPECT_EQ(3, renderer.GetSortingLayerValue()) << "the layer is stored before the order";
    EXPECT_EQ(-1, renderer.GetSortingOrder());
    // The key is not part of the stored bytes but is rebuilt from layer and order. For layer 3 and
    // order -1 the low word is 0x80037FFF.
    EXPECT_EQ(BaseRenderer::ComputeSortingWordLow(3, -1), (uint32_t)renderer.GetSortingWord()) << "the sorting key follows the read";

    // Writing back has to give the same 148 bytes, padding included, so the read and write
    // directions cannot drift apart unnoticed.
    EXPECT_EQ(bytes, SerializationTests::Write(renderer));
}

TEST_F(RendererSerializationTest, FlagFieldsKeepOnlyTheirWidthAndDefaultToTheCurrentValue)
{
    // Offsets in the stream: the game object (12) and the enabled byte come first.
    struct Case { size_t offset; uint8_t stored; int (*read)(const Renderer&); int expected; };
    // Stored bytes are cut to the field's low bits. 6 is binary 110 and keeps 10, which is 2; 3 in
    // a one-bit flag keeps 1, while 2 keeps 0; 9 is binary 1001 and loses its top bit, giving 1.
    // Wider values must not spill into neighbouring flags, since they share one word.
    const Case cases[] = {
        {13, 6, [](const Renderer& r) { return r.GetCastShadows(); }, 2},
        {13, 2, [](const Renderer& r) { return r.GetCastShadows(); }, 2},
        {14, 3, [](const Renderer& r) { return (int)r.GetReceiveShadows(); }, 1},
        {15, 2, [](const Renderer& r) { return (int)r.GetDynamicOccludee(); }, 0},
        {16, 7, [](const Renderer& r) { return r.GetMotionVectors(); }, 3},
        {17, 9, [](const Renderer& r) { return r.GetLightProbeUsage(); }, 1},
        {18, 5, [](const Renderer& r) { return r.GetReflectionProbeUsage(); }, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = RendererSerBytes(RendererSerStoredValues());
        // Only one byte differs from the valid record, so a wrong result points at that field
        // alone.
        bytes[c.offset] = c.stored;
        MeshRenderer& renderer = NewRenderer();
        SerializationTests::ReadBinary(renderer, bytes);
        EXPECT_EQ(c.expected, c.read(renderer)) << "offset " << c.offset << " stored " << (int)c.stored;
        // The masked value is what goes back out.
        EXPECT_EQ(c.expected, SerializationTests::Write(renderer)[c.offset]) << "offset " << c.offset;
    }
    // Other bits of the word are left alone: the visible bit and the renderer type.
    MeshRenderer& renderer = NewRenderer();
    // The low six bits are taken from a fresh renderer before the read and compared after it.
    // Reading the flag fields has to merge into the word, not replace it.
    const uint32_t typeBits = renderer.GetRendererData().m_Flags & 0x3Fu;
    SerializationTests::ReadBinary(renderer, RendererSerBytes(RendererSerStoredValues()));
    EXPECT_EQ(typeBits, renderer.GetRendererData().m_Flags & 0x3Fu);
    EXPECT_FALSE(renderer.IsVisibleFlagSet());
}

TEST_F(RendererSerializationTest, TypeTreeNamesTypesAndFlagsFollowTheLayout)
{
    MeshRenderer& renderer = NewRenderer();
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(renderer, "MeshRenderer");
    struct Case { const char* name; const char* type; uint32_t meta; };
    // The rows are in stored order, since the loop also checks that each node comes later in the
    // tree than the one before. The children firstSubMesh and subMeshCount therefore stand between
    // their parent and the batch root.
    const Case cases[] = {
        {"m_Enabled", "bool", 0x1},
        {"m_CastShadows", "UInt8", 0x0},
        {"m_ReceiveShadows", "UInt8", 0x100},
        {"m_DynamicOccludee", "UInt8", 0x100},
        {"m_MotionVectors", "UInt8", 0x0},
        {"m_LightProbeUsage", "UInt8", 0x0},
        {"m_ReflectionProbeUsage", "UInt8", 0x4000},
        {"m_RenderingLayerMask", "unsigned int", 0x0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001},
        {"m_Materials", "vector", 0x0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 0x1},
        // Children inherit their field's flags.
        {"firstSubMesh", "UInt16", 0x1},
        {"subMeshCount", "UInt16", 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 0x1},
        {"m_ProbeAnchor", "PPtr<Transform>", 0x0},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0x4000},
        {"m_SortingLayerID", "int", 0x800001},
        {"m_SortingLayer", "SInt16", 0x1},
        {"m_SortingOrder", "SInt16", 0x4001},
    };
    // The root is node 0 and every field must have a greater index, so zero is the right start for
    // the order check.
    size_t previous = 0;
    for (const Case& c : cases)
    {
        size_t index = 0;
        const TypeTreeNode* node = RendererSerFindNode(*tree, c.name, &index);
        ASSERT_NE(nullptr, node) << c.name;
        EXPECT_STREQ(c.type, tree->GetString(node->m_TypeStrOffset)) << c.name;
        // The mask holds the expected bits plus 0x1, 0x100 and 0x800000, so those three must also
        // be absent where they are not listed. For m_CastShadows the expected value is 0 and all
        // three have to be clear. An unlisted 0x4000 is not compared.
        EXPECT_EQ(c.meta, node->m_MetaFlag & (c.meta | 0x800101u)) << c.name;
        if (c.meta & 0x4000)
        {
            EXPECT_NE(0u, node->m_MetaFlag & 0x4000u) << c.name << " aligns after itself";
        }
        EXPECT_GT(index, previous) << c.name << " comes after the field before it";
        previous = index;
    }
    // The search returns the first "data" node, which has to be the element of the material list.
    const TypeTreeNode* data = RendererSerFindNode(*tree, "data");
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("PPtr<Material>", tree->GetString(data->m_TypeStrOffset));
}

TEST_F(RendererSerializationTest, OldTreesKeepMissingFields)
{
    RendererSerOldRenderer old;
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(old, "MeshRenderer");
    const std::vector<uint8_t> bytes = SerializationTests::Write(old);
    MeshRenderer& renderer = NewRenderer();
    // These values differ from a new renderer's defaults, so the checks below can tell a field
    // that was kept from one that was reset. They must be set before the read.
    renderer.SetLightmapIndex(42);
    renderer.SetSortingLayerValue(5);
    renderer.SetMotionVectors(2);
    // The byte source is declared before the reader because the reader works through its cacher
    // and must not outlive it.
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer read(0, renderer.GetMemoryLabel());
    // The tree passed in is the old one, so the reader follows the stored layout and not that of
    // the current class. It has to be set up before the transfer runs.
    read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    renderer.TransferTypeTreeRead(read);
    EXPECT_EQ(3, renderer.GetCastShadows());
    EXPECT_EQ(9, renderer.GetSortingOrder());
    EXPECT_EQ(42, renderer.GetLightmapIndex()) << "absent fields keep their values";
    EXPECT_EQ(5, renderer.GetSortingLayerValue());
    EXPECT_EQ(2, renderer.GetMotionVectors());
    // The key mixes a kept layer with a read order: layer 5 and order 9 give 0x80058009. It has to
    // be rebuilt even when only one of the two fields was in the data.
    EXPECT_EQ(BaseRenderer::ComputeSortingWordLow(5, 9), (uint32_t)renderer.GetSortingWord());
}

TEST_F(RendererSerializationTest, TruncatedRecordsAreReportedAndKeepWhatWasRead)
{
    const std::vector<uint8_t> full = RendererSerBytes(RendererSerStoredValues());
    // Cut inside the flag bytes, inside the material list, and inside the sorting fields.
    struct Case { size_t cut; bool materialsRead; };
    // 15 leaves the first two flag bytes, 13 and 14. 70 falls within the first material, after a
    // count of 2 was read at 60. 126 lies within the volume override at 116 to 127, so both
    // materials are complete but layer and order at 132 to 135 are gone.
    const Case cases[] = {{15, false}, {70, false}, {126, true}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(full.begin(), full.begin() + c.cut);
        MeshRenderer& renderer = NewRenderer();
        // The log is captured before the read, since the read reports the missing data as an error
        // message and not through a result.
        LogCapture log;
        SerializationTests::ReadBinary(renderer, bytes);
        EXPECT_GE(log.Count(LogExpectation().Type(kLogTypeError)), 1u) << "cut at " << c.cut;
        EXPECT_EQ(2, renderer.GetCastShadows()) << "cut at " << c.cut << ": the first flag byte was read";
        if (c.materialsRead)
        {
            EXPECT_EQ(5678, renderer.GetMaterialID(1)) << "cut at " << c.cut;
        }
        EXPECT_EQ(0, renderer.GetSortingLayerValue()) << "cut at " << c.cut << ": nothing past the cut";
        EXPECT_LE(renderer.GetMaterialCount(), 2) << "cut at " << c.cut << ": no count beyond the data";
        // After a cut the batch info may not agree with the material list. The consistency check
        // brings the sub-mesh count within the number of materials, which the next line relies on.
        renderer.CheckConsistency();
        EXPECT_LE(renderer.GetStaticBatchInfo().subMeshCount, renderer.GetMaterialCount()) << "cut at " << c.cut;
    }
}

TEST_F(RendererSerializationTest, StaticBatchRangesBeyondTheMaterialsAreCutBack)
{
    std::vector<uint8_t> bytes = RendererSerBytes(RendererSerStoredValues());
    // m_StaticBatchInfo's count (offset 90) claims 40 sub-meshes for two materials.
    bytes[90] = 40;
    MeshRenderer& renderer = NewRenderer();
    SerializationTests::ReadBinary(renderer, bytes);
    // The read stores the claimed 40 as it is; the limit is applied by CheckConsistency, so code
    // that looks at the range between the two steps still sees 40.
    EXPECT_EQ(40, renderer.GetStaticBatchInfo().subMeshCount);
    renderer.CheckConsistency();
    EXPECT_EQ(2, renderer.GetStaticBatchInfo().subMeshCount);
    // Material slots outside the list are refused.
    EXPECT_FALSE(renderer.SetMaterialSlot(2, 99));
    EXPECT_FALSE(renderer.SetMaterialSlot(-1, 99));
    EXPECT_EQ(kInstanceIDNone, renderer.GetMaterialID(2));
}

// ---- animation bindings ----

TEST_F(RendererSerializationTest, MaterialSlotAttributesBindOnlyObjectReferenceCurves)
{
    RendererAnimationBinding binding;
    struct Case { const char* text; bool pptr; bool binds; uint32_t slot; };
    // The index is read leniently: a space and a plus sign are accepted, and text without digits
    // counts as 0, so [x] binds slot 0. A negative index, a missing closing bracket, another array
    // name or the size field is refused, and so is the right text on a curve that is not an object
    // reference.
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[ +7]", true, true, 7},
        {"m_Materials.Array.data[x]", true, true, 0},
        {"m_Materials.Array.data[3", true, false, 0},
        {"m_Other.Array.data[1]", true, false, 0},
        {"m_Materials.Array.size", true, false, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic = {};
        // The marker shows that a refused text leaves the attribute untouched, because 0xDEAD must
        // still be there afterwards.
        generic.attribute = 0xDEAD;
        EXPECT_EQ(c.binds, binding.GenerateBinding(c.text, c.pptr, generic)) << c.text;
        EXPECT_EQ(c.binds ? c.slot : 0xDEADu, generic.attribute) << c.text;
    }

    MeshRenderer& renderer = NewRenderer();
    renderer.SetMaterialCount(3);
    GenericBinding generic = {};
    ASSERT_TRUE(binding.GenerateBinding("m_Materials.Array.data[2]", true, generic));
    BoundCurve bound = {};
    bound.targetObject = &renderer;
    // Binding reports Material as the value's type, and the bound curve then carries the slot, so
    // the later get and set calls need only the curve.
    EXPECT_EQ(TypeOf<Material>(), binding.BindValue(renderer, generic, bound));
    binding.SetPPtrValue(bound, 4321);
    EXPECT_EQ(4321, renderer.GetMaterialID(2));
    EXPECT_EQ(4321, binding.GetPPtrValue(bound));
    // An object-reference curve has no number to give, so a float read answers 0.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));
    // A slot past the list is ignored both ways.
    renderer.SetMaterialCount(2);
    binding.SetPPtrValue(bound, 99);
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(kInstanceIDNone, binding.GetPPtrValue(bound));
}

TEST_F(RendererSerializationTest, MaterialPropertyAttributesEncodeNameComponentAndKind)
{
    RendererMaterialAnimationBinding binding;
    const uint32_t crc28Color = ComputeCRC32("_Color", 6) & 0x0FFFFFFFu;
    struct Case { const char* text; bool binds; const char* name; uint32_t component; uint32_t kind; };
    // The suffix decides the kind: r to a is 1, x to w is 0, and no suffix is 2. The component is
    // the letter's place in its group, so .a is 3 and .z is 2. A suffix of several letters, an
    // unknown letter, an empty suffix or a missing "material." prefix does not bind.
    const Case cases[] = {
        {"material._Color.a", true, "_Color", 3, 1},
        {"material._Color.r", true, "_Color", 0, 1},
        {"material._MainTex_ST.z", true, "_MainTex_ST", 2, 0},
        {"material._MainTex_ST.y", true, "_MainTex_ST", 1, 0},
        {"material._Glossiness", true, "_Glossiness", 0, 2},
        {"material._Color.rgb", false, nullptr, 0, 0},
        {"material._Color.q", false, nullptr, 0, 0},
        {"material._Color.", false, nullptr, 0, 0},
        {"_Color.a", false, nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic = {};
        EXPECT_EQ(c.binds, binding.GenerateBinding(c.text, false, generic)) << c.text;
        if (!c.binds)
            continue;
        // The name's hash fills the low 28 bits, the component bits 28 and 29, and the kind bits
        // 30 and 31. For material._Color.a, component 3 and kind 1 make the top hex digit 7; for
        // material._Glossiness it is 8.
        const uint32_t expected = (ComputeCRC32(c.name, std::strlen(c.name)) & 0x0FFFFFFFu) | (c.component << 28) | (c.kind << 30);
        EXPECT_EQ(expected, generic.attribute) << c.text;
    }
    GenericBinding generic = {};
    EXPECT_FALSE(binding.GenerateBinding("material._Color.a", true, generic)) << "object-reference curves never bind";
    // The property registry has to use the same 28-bit hash as the attribute, or a bound name
    // could not be turned back into a property id.
    EXPECT_EQ(crc28Color, ComputePropertyNameHash("_Color"));
}

TEST_F(RendererSerializationTest, AnimatedMaterialPropertiesGoToTheRendererSheetNotTheMaterial)
{
    RendererMaterialAnimationBinding binding;
    Material& material = MakeAsset<Material>("m");
    // Asking for the ids registers both names. Binding has only the hash to go by, so a name that
    // is not registered would end up with no property, as the last part of this test shows.
    const int colorID = PropertyNameToID("_AnimColor");
    const int glossID = PropertyNameToID("_AnimGloss");
    material.SetColor(colorID, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    material.SetFloat(glossID, 0.75f);
    MeshRenderer& renderer = NewRenderer();
    renderer.SetMaterialCount(2);
    // Slot 0 stays empty, so the reads below have to get past it to find the material in slot 1.
    renderer.SetMaterial(PPtr<Material>(&material), 1);

    auto bind = [&](const char* text) {
        GenericBinding generic = {};
        EXPECT_TRUE(binding.GenerateBinding(text, false, generic)) << text;
        BoundCurve bound = {};
        bound.targetObject = &renderer;
        EXPECT_EQ(&ValueTypeRecord::Float, binding.BindValue(renderer, generic, bound)) << text;
        return bound;
    };
    const BoundCurve alpha = bind("material._AnimColor.a");
    const BoundCurve gloss = bind("material._AnimGloss");
    EXPECT_EQ((uint32_t)colorID & 0x0FFFFFFFu, (uint32_t)alpha.customBoundIndex & 0x0FFFFFFFu) << "bound to the property id";
    // The bound index keeps the component in bits 28 and 29, as the attribute does, but its low 28
    // bits now hold the property id and not the hash.
    EXPECT_EQ(3u, ((uint32_t)alpha.customBoundIndex >> 28) & 3u);

    // Read from the material while the renderer has no sheet.
    EXPECT_FLOAT_EQ(0.4f, binding.GetFloatValue(alpha));
    EXPECT_FLOAT_EQ(0.75f, binding.GetFloatValue(gloss));
    // Reading must not create a sheet; the first write does that.
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());

    binding.SetFloatValue(alpha, 0.9f);
    binding.SetFloatValue(gloss, 0.25f);
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    EXPECT_FLOAT_EQ(0.9f, binding.GetFloatValue(alpha)) << "the sheet answers first";
    EXPECT_FLOAT_EQ(0.25f, binding.GetFloatValue(gloss));
    float stored[4];
    const ShaderPropertySheet& sheet = *renderer.GetCustomProperties();
    sheet.GetVector(sheet.FindPropertyIndex(colorID, ShaderPropertySheet::kVector), stored);
    // Only the animated component is filled in. Red is 0 here and not the material's 0.1, so
    // animating alpha alone does not carry the material's other channels into the sheet.
    EXPECT_EQ(0.0f, stored[0]) << "a new vector starts from zero";
    EXPECT_FLOAT_EQ(0.9f, stored[3]);
    EXPECT_FLOAT_EQ(0.4f, material.GetColor(colorID).a) << "the material is left unchanged";
    EXPECT_FLOAT_EQ(0.75f, material.GetFloat(glossID));

    // A sheet shared with a render node is copied before the write.
    ShaderPropertySheet* held = renderer.GetCustomProperties();
    // The extra reference makes the sheet shared. Without it the write could change the sheet in
    // place, and held would no longer show the old value of 0.25.
    held->Retain();
    binding.SetFloatValue(gloss, 0.5f);
    EXPECT_NE(held, renderer.GetCustomProperties());
    EXPECT_FLOAT_EQ(0.25f, held->GetFloat(held->FindPropertyIndex(glossID, ShaderPropertySheet::kFloat)));
    EXPECT_FLOAT_EQ(0.5f, binding.GetFloatValue(gloss));
    // Balances the Retain above. The renderer has moved to its own copy by now, so held must not
    // be used after this.
    held->Release();

    // A name nobody registered binds to no property: reads 0, writes nothing.
    GenericBinding generic = {};
    generic.attribute = MakeRendererMaterialAttribute(0x0ABCDEFu, 0, kRendererMaterialFloat);
    BoundCurve unknown = {};
    unknown.targetObject = &renderer;
    binding.BindValue(renderer, generic, unknown);
    // The low 28 bits are all ones, the mark of a missing property, so both get and set can
    // recognise it without another lookup.
    EXPECT_EQ(0x0FFFFFFFu, (uint32_t)unknown.customBoundIndex & 0x0FFFFFFFu);
    const int before = renderer.GetCustomProperties()->GetPropertyCount();
    binding.SetFloatValue(unknown, 3.0f);
    EXPECT_EQ(0.0f, binding.GetFloatValue(unknown));
    EXPECT_EQ(before, renderer.GetCustomProperties()->GetPropertyCount());
}

TEST_F(RendererSerializationTest, AnimatedSortingOrderRoundsHalfUpAndSkipsUnchangedValues)
{
    MeshRenderer& renderer = NewRenderer();
    struct Case { float value; int expected; };
    // The result is the floor of value + 0.5. -2.5 gives floor(-2.0) = -2, -2.6 gives floor(-2.1)
    // = -3, and -0.51 gives floor(-0.01) = -1. Halves therefore go up towards positive infinity
    // and not away from zero.
    const Case cases[] = {{2.5f, 3}, {-2.5f, -2}, {-2.6f, -3}, {2.49f, 2}, {-0.5f, 0}, {-0.51f, -1}, {0.0f, 0}};
    for (const Case& c : cases)
    {
        renderer.SetSortingOrderFromAnimation(c.value);
        EXPECT_EQ(c.expected, renderer.GetSortingOrder()) << c.value;
        EXPECT_EQ(BaseRenderer::ComputeSortingWordLow(0, (int16_t)c.expected), (uint32_t)renderer.GetSortingWord()) << c.value;
    }
    // An unchanged order leaves the key as it is (here, a key set apart from the order).
    renderer.SetSortingOrderFromAnimation(4.0f);
    renderer.SetSortingWord(0x1234);
    // 3.7 rounds to 4, the order already set, so the call has to return before it rebuilds the
    // key. 0x1234 is a key no rebuild would give for order 4, which makes a needless rebuild
    // visible.
    renderer.SetSortingOrderFromAnimation(3.7f);
    EXPECT_EQ(0x1234u, (uint32_t)renderer.GetSortingWord());
    renderer.SetSortingOrderFromAnimation(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, renderer.GetSortingOrder()) << "not a number reads as 0";
}

namespace
{
    // Records each visited reference with its meta flags and answers it moved by 1000.
    class RendererSerRemapRecorder : public GenerateIDFunctor
    {
    public:
        int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) override
        {
            visits.push_back({oldInstanceID, metaFlags & 0x1u});
            // A null reference stays null, so it is still recorded as a visit but never becomes id
            // 1000.
            return oldInstanceID != 0 ? oldInstanceID + 1000 : 0;
        }
        std::vector<std::pair<int32_t, uint32_t>> visits;
    };
}

TEST_F(RendererSerializationTest, ReferenceRemappingVisitsMaterialsThenTheBatchRootAnchorAndVolume)
{
    MeshRenderer& renderer = NewRenderer();
    SerializationTests::ReadBinary(renderer, RendererSerBytes(RendererSerStoredValues()));
    RendererSerRemapRecorder recorder;
    PPtrRemapTransfer remap(0, &recorder, true);
    renderer.TransferPPtrRemap(remap);
    // The game object (flagged by the component), the two materials, the batch root (flag 0x1
    // pushed), the anchor, the volume override, then the mesh renderer's own flagged reference.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{0, 1}, {1234, 0}, {5678, 0}, {91, 1}, {92, 0}, {93, 0}, {0, 1}};
    // The comparison covers order, flags and number of visits, so a reference visited twice or
    // left out fails here too.
    EXPECT_EQ(expected, recorder.visits);
    EXPECT_EQ(2234, renderer.GetMaterialID(0));
    EXPECT_EQ(6678, renderer.GetMaterialID(1));
    EXPECT_EQ(1091, renderer.GetStaticBatchRoot().GetInstanceID());
    EXPECT_EQ(1092, renderer.GetProbeAnchor().GetInstanceID());
    EXPECT_EQ(1093, renderer.GetLightProbeVolumeOverride().GetInstanceID());
}

namespace
{
    class RendererSerRecordingAnimation : public IAnimation
    {
    public:
        void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override
        {
            // Registrations are kept in call order, because the test checks the order as well as
            // the type numbers.
            registrations.push_back({bindingType, binding});
            EXPECT_EQ(TypeOf<Renderer>(), &type);
        }
        std::vector<std::pair<int, IAnimationBinding*>> registrations;
    };

    // The emission hook is a plain function pointer without a context argument, so its results go
    // into globals. A test must clear the call count before it installs the hook.
    int g_RendererSerEmissionCalls = 0;
    float g_RendererSerEmissionBlue = 0.0f;
    void RendererSerRecordEmission(Renderer&, const float colour[4])
    {
        ++g_RendererSerEmissionCalls;
        g_RendererSerEmissionBlue = colour[2];
    }
}

TEST_F(RendererSerializationTest, TheClassRegistersSlotPropertyAndGenericBindingsInOrder)
{
    RendererSerRecordingAnimation module;
    // The recording module has to be in place before InitializeClass, which looks for it when it
    // registers. The class is cleaned up first so that the initialisation runs afresh.
    SetAnimationInterface(&module);
    Renderer::CleanupClass();
    Renderer::InitializeClass();
    ASSERT_EQ(3u, module.registrations.size());
    EXPECT_EQ(21, module.registrations[0].first);
    EXPECT_EQ(GetRendererMaterialSlotBinding(), module.registrations[0].second);
    EXPECT_EQ(22, module.registrations[1].first);
    EXPECT_EQ(GetRendererMaterialPropertyBinding(), module.registrations[1].second);
    EXPECT_EQ(26, module.registrations[2].first);
    // The cast brings the getter's result to the interface type, so it is compared with the
    // pointer as it was registered.
    EXPECT_EQ(static_cast<IAnimationBinding*>(GetRendererAnimationBinding()), module.registrations[2].second);
    Renderer::CleanupClass();
    // The module is a local object, so the global interface pointer must be cleared before the
    // test ends.
    SetAnimationInterface(nullptr);
    EXPECT_EQ(nullptr, GetRendererMaterialSlotBinding());
    EXPECT_EQ(nullptr, GetRendererMaterialPropertyBinding());
    // Leaves the class initialised again for the tests that run after this one.
    Renderer::InitializeClass();
    EXPECT_EQ(nullptr, GetRendererMaterialSlotBinding()) << "without the animation module nothing registers";
}

TEST_F(RendererSerializationTest, OnlyTheBlueChannelOfAnAnimatedEmissionReachesTheGIRuntime)
{
    RendererMaterialAnimationBinding binding;
    MeshRenderer& renderer = NewRenderer();
    // The id is not needed, but the call registers the name; otherwise both curves would bind to
    // no property and the writes would do nothing.
    PropertyNameToID("_EmissionColor");
    auto bind = [&](const char* text) {
        GenericBinding generic = {};
        EXPECT_TRUE(binding.GenerateBinding(text, false, generic)) << text;
        BoundCurve bound = {};
        bound.targetObject = &renderer;
        binding.BindValue(renderer, generic, bound);
        return bound;
    };
    const BoundCurve red = bind("material._EmissionColor.r");
    const BoundCurve blue = bind("material._EmissionColor.b");
    g_RendererSerEmissionCalls = 0;
    SetRendererEmissionUpdateFunction(&RendererSerRecordEmission);
    // Index 3 stands for a real realtime lightmap, which the hand-over requires. With 0xFFFE,
    // further down, the same blue write makes no call.
    renderer.SetLightmapIndexDynamic(3);
    binding.SetFloatValue(red, 0.5f);
    EXPECT_EQ(0, g_RendererSerEmissionCalls) << "red writes hand nothing on";
    binding.SetFloatValue(blue, 0.25f);
    EXPECT_EQ(1, g_RendererSerEmissionCalls);
    EXPECT_FLOAT_EQ(0.25f, g_RendererSerEmissionBlue);
    // Without a realtime lightmap (0xFFFE, 0xFFFF) nothing is handed on.
    renderer.SetLightmapIndexDynamic(0xFFFE);
    binding.SetFloatValue(blue, 0.75f);
    EXPECT_EQ(1, g_RendererSerEmissionCalls);
    // The hook is global, so it is taken out before the test ends and later tests do not call into
    // this one's counters.
    SetRendererEmissionUpdateFunction(nullptr);
    binding.SetFloatValue(blue, 0.75f);
    EXPECT_EQ(1, g_RendererSerEmissionCalls);
}
