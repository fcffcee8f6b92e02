// The light probe asset and its interpolation: the stored layout written by hand, loads refusing
// broken indices and counts, the realtime slot, the probe-set lookup, the cell walk against
// weights the test computes by Cramer's rule and by solving the outer cells' determinant itself,
// the blends of lighting and occlusion, and a node's probe lighting reaching the forward lights
// block. Runs in its own process: it installs the lightmap settings and the render settings.

#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/Camera/LightProbes/Tests/LightProbeTestCells.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace LightProbeTestCells;
using SerializationTests::LayoutBytes;

namespace
{
// Counts how often lightProbesUpdated is raised. It is shared by the whole process, so SetUp
// zeroes it, and a test whose preparation already raises the callback (SetData, tree building,
// writing) zeroes it again just before the step it measures.
int gChangedCalls = 0;
void CountChanged() { ++gChangedCalls; }

// A probe's lighting the test can tell apart: every coefficient depends on the probe and slot.
SphericalHarmonicsL2 ProbeSH(int probe, float scale = 1.0f)
{
    SphericalHarmonicsL2 sh;
    // The formula runs over all 27 slots. Slots 0, 9 and 18 also get the probe number itself,
    // which keeps neighbouring probes far apart there: probe 2, slot 9 is 0.3 + 0.09 + 2 = 2.39,
    // while probe 2, slot 10 is 0.3 + 0.1 = 0.4. A blend of wrong corners or of shifted slots
    // therefore changes the result by much more than the tests' tolerances.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = scale * (0.1f * float(probe + 1) + 0.01f * float(i) + (i % 9 == 0 ? float(probe) : 0.0f));
    return sh;
}

// Consistent probe data that a test may break on purpose before handing it over. By default it has
// four probes and five cells: inner cell 0 and outer cells 1 to 4, one per hull face. With grid
// set it has (gridSize + 1)^3 probes and six inner cells per cube, so size 2 gives 27 probes and
// 48 inner cells, which come before the outer ones.
struct ProbeFixture
{
    LightProbeData data;
    dynamic_array<SphericalHarmonicsL2> baked;
    dynamic_array<LightProbeOcclusion> occlusion;

    explicit ProbeFixture(bool grid = false, int gridSize = 2)
    {
        if (grid)
            BuildGrid(gridSize, data);
        else
            BuildSingleTetrahedron(data);
        // One coefficient set and one occlusion record per probe, in probe order. Loading and
        // SetData refuse the data when either count differs from the number of positions.
        for (int i = 0; i < data.GetProbeCount(); ++i)
        {
            baked.push_back(ProbeSH(i));
            LightProbeOcclusion o;
            // Light 7 on channel (i % 2), light 9 on channel 3.
            o.m_ProbeOcclusionLightIndex[0] = 7;
            // For the four-probe fixture light 7 gets 0.2, 0.4, 0.6, 0.8 here and light 9 gets
            // 1.0, 0.9, 0.8, 0.7 below. The two series run in opposite directions, so taking one
            // light's factor for the other's shows in a blend.
            o.m_Occlusion[0] = 0.2f * float(i + 1);
            o.m_OcclusionMaskChannel[0] = int8_t(i % 2);
            o.m_ProbeOcclusionLightIndex[1] = 9;
            o.m_Occlusion[1] = 1.0f - 0.1f * float(i);
            o.m_OcclusionMaskChannel[1] = 3;
            occlusion.push_back(o);
        }
        // The single set spans exactly all the probes, from offset 0. Moving its offset to 1 is
        // thus enough to make it run past the end (1 + 4 > 4), which the refused-load cases use.
        ProbeSetIndex set;
        set.m_Hash = Hash128(0x1122334455667788ull, 0x99ull);
        set.m_Offset = 0;
        set.m_Size = data.GetProbeCount();
        data.m_ProbeSets.push_back(set);
        data.m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(Hash128(3, 4), 0));
    }
};

// The stored layout, field by field, from the fixture's values.
LayoutBytes WriteLayout(const char* name, const ProbeFixture& f, uint32_t occlusionCount = 4)
{
    // Written by hand rather than through the engine's own writer, so a mistake that reading and
    // writing share can't cancel out. The order of the sections is part of the format: name,
    // cells, hull rays, probe sets, positions, the hash map, coefficients, occlusion. Tests that
    // patch bytes by offset rely on this order too.
    LayoutBytes b;
    b.Str(name);
    const auto& cells = f.data.m_Tetrahedralization.m_Tetrahedra;
    b.U32(uint32_t(cells.size()));
    // Each cell takes 80 bytes: four corners, four neighbours and twelve matrix floats written row
    // by row. A negative corner, as in an outer cell's fourth slot, is stored as its two's
    // complement bit pattern through the cast.
    for (const Tetrahedron& t : cells)
    {
        for (int i = 0; i < 4; ++i)
            b.U32(uint32_t(t.indices[i]));
        for (int i = 0; i < 4; ++i)
            b.U32(uint32_t(t.neighbors[i]));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                b.F32(t.matrix.Get(r, c));
    }
    b.U32(uint32_t(f.data.m_Tetrahedralization.m_HullRays.size()));
    for (const Vector3f& v : f.data.m_Tetrahedralization.m_HullRays)
        b.F32(v.x).F32(v.y).F32(v.z);
    b.U32(uint32_t(f.data.m_ProbeSets.size()));
    for (const ProbeSetIndex& s : f.data.m_ProbeSets)
    {
        for (int i = 0; i < 16; ++i)
            b.U8(s.m_Hash.hashData.bytes[i]);
        b.U32(uint32_t(s.m_Offset)).U32(uint32_t(s.m_Size));
    }
    b.U32(uint32_t(f.data.m_Positions.size()));
    for (const Vector3f& v : f.data.m_Positions)
        b.F32(v.x).F32(v.y).F32(v.z);
    b.U32(uint32_t(f.data.m_NonTetrahedralizedProbeSetIndexMap.size()));
    for (const auto& e : f.data.m_NonTetrahedralizedProbeSetIndexMap)
    {
        for (int i = 0; i < 16; ++i)
            b.U8(e.first.hashData.bytes[i]);
        b.U32(uint32_t(e.second));
    }
    b.U32(uint32_t(f.baked.size()));
    for (const SphericalHarmonicsL2& sh : f.baked)
        for (float v : sh.sh)
            b.F32(v);
    b.U32(uint32_t(f.occlusion.size()));
    // Each of the three arrays carries its own count. With four entries a record is 20 + 20 + 8 =
    // 48 bytes. With six it is 28 + 28 + 10, and the closing Align pads the six channel bytes by
    // two, giving 68.
    for (const LightProbeOcclusion& o : f.occlusion)
    {
        // A stored count above four keeps four entries; the extra ones are still passed over.
        b.U32(occlusionCount);
        // Entries past the fourth get values the fixture does not use (lights 1004 and 1005,
        // factor 55), so keeping one by mistake would show. Their channel, 2, is in the valid
        // range and so can't be what gets a record refused.
        for (uint32_t j = 0; j < occlusionCount; ++j)
            b.U32(uint32_t(j < 4 ? o.m_ProbeOcclusionLightIndex[j] : 1000 + int(j)));
        b.U32(occlusionCount);
        for (uint32_t j = 0; j < occlusionCount; ++j)
            b.F32(j < 4 ? o.m_Occlusion[j] : 55.0f);
        b.U32(occlusionCount);
        for (uint32_t j = 0; j < occlusionCount; ++j)
            b.U8(uint8_t(j < 4 ? o.m_OcclusionMaskChannel[j] : 2));
        b.Align();
    }
    return b;
}

// Runs the binary read over the bytes and returns what EndRead reports. Callers compare that with
// the size of the input to see that the reader went through the whole layout, neither stopping
// early nor running on.
size_t ReadInto(LightProbes& probes, const std::vector<uint8_t>& bytes)
{
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer reader(0, probes.GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, bytes.size());
    probes.TransferBinaryRead(reader);
    return reader.EndRead();
}

// Compares loaded probes with the fixture they were written from. The size checks come before the
// loops and the memcmp because those index both sides with one count. A failed ASSERT here leaves
// only this helper; the calling test goes on, so its cleanup still runs.
void ExpectSameData(const ProbeFixture& f, const LightProbes& p)
{
    const LightProbeData& d = p.GetData();
    ASSERT_EQ(f.data.m_Tetrahedralization.m_Tetrahedra.size(), d.m_Tetrahedralization.m_Tetrahedra.size());
    // Compares bits, not values: links and corners must match exactly, and in the matrix even 0.0
    // and -0.0 would count as different.
    EXPECT_EQ(0, std::memcmp(f.data.m_Tetrahedralization.m_Tetrahedra.data(), d.m_Tetrahedralization.m_Tetrahedra.data(),
                             d.m_Tetrahedralization.m_Tetrahedra.size() * sizeof(Tetrahedron)));
    ASSERT_EQ(f.data.m_Positions.size(), d.m_Positions.size());
    // One index serves four arrays because position i, hull ray i, coefficient set i and occlusion
    // record i all belong to probe i.
    for (size_t i = 0; i < d.m_Positions.size(); ++i)
    {
        EXPECT_EQ(f.data.m_Positions[i], d.m_Positions[i]) << i;
        EXPECT_EQ(f.data.m_Tetrahedralization.m_HullRays[i], d.m_Tetrahedralization.m_HullRays[i]) << i;
        EXPECT_EQ(f.baked[i], p.GetBakedCoefficients()[i]) << i;
        EXPECT_EQ(0, std::memcmp(&f.occlusion[i], &p.GetBakedLightOcclusion()[i], sizeof(LightProbeOcclusion))) << i;
    }
    ASSERT_EQ(1u, d.m_ProbeSets.size());
    EXPECT_EQ(f.data.m_ProbeSets[0].m_Hash, d.m_ProbeSets[0].m_Hash);
    EXPECT_EQ(f.data.m_ProbeSets[0].m_Size, d.m_ProbeSets[0].m_Size);
    ASSERT_EQ(1u, d.m_NonTetrahedralizedProbeSetIndexMap.size());
    EXPECT_EQ(Hash128(3, 4), d.m_NonTetrahedralizedProbeSetIndexMap[0].first);
}

// A stored object of the class with none of its fields.
struct LightProbesNoFields
{
    DECLARE_SERIALIZE_NO_PPTR(LightProbes)
    int unrelated = 3;
};
template<class TransferFunction>
void LightProbesNoFields::Transfer(TransferFunction& transfer)
{
    // The only stored field has a name that the probes' layout does not contain, so a read by type
    // tree finds nothing to match and leaves each field of the probes at its default.
    transfer.Transfer(unrelated, "m_Unrelated");
}

// Gives each test an empty LightProbes object and a counted callback, but no scene probes. A test
// that needs the scene to see the probes calls InstallProbes first and then takes a Context; one
// that skips InstallProbes runs with no lightmap settings installed.
class LightProbesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is zeroed and registered before the object is made, and tests still expect a
        // count of exactly 1 after their first transfer. Creating and naming the object must
        // therefore not raise the callback.
        gChangedCalls = 0;
        GlobalCallbacks::Get().lightProbesUpdated.Register(&CountChanged);
        m_Probes = CreateObjectFromCode<LightProbes>();
        m_Probes->SetName("Probes");
    }
    void TearDown() override
    {
        // Unregistered before anything is destroyed, so nothing that happens during teardown is
        // counted and the next test's SetUp registers afresh.
        GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountChanged);
        // The settings exist only if InstallProbes ran. The manager slot is emptied before they
        // are destroyed, so it never points at a dead object, and they go before the probes they
        // refer to.
        if (m_Settings != nullptr)
        {
            SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        DestroySingleObject(m_Probes);
    }
    // Installs lightmap settings that reference the probes.
    void InstallProbes(const ProbeFixture& f, float indirectScale = 1.0f)
    {
        // If SetData refuses the data, the ASSERT leaves this helper with m_Settings still null,
        // which TearDown handles. Call this at most once per test: m_Settings holds one object and
        // TearDown destroys only that one. To change the data later, call SetData on m_Probes
        // directly.
        ASSERT_TRUE(m_Probes->SetData(f.data, f.baked, f.occlusion));
        m_Settings = CreateObjectFromCode<LightmapSettings>();
        m_Settings->SetLightProbes(m_Probes);
        m_Settings->GetGISettings().m_IndirectOutputScale = indirectScale;
        SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    LightProbeContext Context()
    {
        // Zeroed first, so whatever SetupLightProbeContext does not fill reads as zero and not as
        // stack contents. Tests that change the probes afterwards take a new context instead of
        // reusing an old one.
        LightProbeContext c;
        std::memset(&c, 0, sizeof(c));
        SetupLightProbeContext(c, GetSceneLightProbeSource());
        return c;
    }

    LightProbes* m_Probes = nullptr;
    // Owned by the test fixture and null until InstallProbes. It refers to m_Probes, so it must be
    // destroyed first.
    LightmapSettings* m_Settings = nullptr;
};
}

// ---- stored layout ----

TEST_F(LightProbesTest, HandWrittenLayoutReadsWritesBackAndRaisesTheCallbackOnce)
{
    const ProbeFixture f;
    const LayoutBytes bytes = WriteLayout("Probes", f);
    // Name 12, cells 4 + 5 x 80, rays and positions 4 + 4 x 12 each, one set 4 + 24, one map
    // entry 4 + 20, coefficients 4 + 4 x 108, occlusion 4 + 4 x 48.
    ASSERT_EQ(12u + 404 + 52 + 28 + 52 + 24 + 436 + 196, bytes.b.size());
    // The returned size equals the input size only if every section was read with its exact
    // length. The name takes 12 bytes: a four-byte length, six letters and two bytes of padding.
    EXPECT_EQ(bytes.b.size(), ReadInto(*m_Probes, bytes.b));
    EXPECT_EQ(1, gChangedCalls);
    EXPECT_STREQ("Probes", m_Probes->GetName());
    ExpectSameData(f, *m_Probes);
    EXPECT_EQ(4, m_Probes->GetData().GetProbeCount());
    // Writing must give back the same bytes, which also covers what ExpectSameData leaves out,
    // such as the probe set's offset and the map entry's value.
    EXPECT_EQ(bytes.b, ContentBuilder::WriteBinary(*m_Probes, 0));
    EXPECT_EQ(2, gChangedCalls) << "the writing transfer raises it too";
}

TEST_F(LightProbesTest, OcclusionRecordsAre48BytesAndKeepFourOfMoreStoredEntries)
{
    ProbeFixture f;
    const LayoutBytes four = WriteLayout("Probes", f, 4);
    const LayoutBytes six = WriteLayout("Probes", f, 6);
    // Two more entries of 4 + 4 + 1 bytes (padded) per record.
    EXPECT_EQ(four.b.size() + 4 * (8 + 8 + 4), six.b.size());
    // Taking up all the bytes shows that the extra entries were stepped over. If they were not,
    // the next count would be read from the middle of a record and the records after the first
    // would come out wrong.
    EXPECT_EQ(six.b.size(), ReadInto(*m_Probes, six.b));
    ExpectSameData(f, *m_Probes);
}

TEST_F(LightProbesTest, TypeTreeNamesTheLayoutAndReadsItBack)
{
    const ProbeFixture f;
    ASSERT_TRUE(m_Probes->SetData(f.data, f.baked, f.occlusion));
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(*m_Probes, "LightProbes");
    struct Case { const char* name; const char* type; };
    // Listed in the order the fields must appear. The search for each name starts at the node
    // found for the previous one, so a field that exists but sits too early fails just like a
    // missing one. The blank in "sh[ 0]" and "sh[ 9]" is part of the stored name.
    const Case cases[] = {
        {"m_Name", "string"}, {"m_Data", "LightProbeData"}, {"m_Tetrahedralization", "ProbeSetTetrahedralization"},
        {"m_Tetrahedra", "vector"}, {"indices[0]", "int"}, {"indices[3]", "int"}, {"neighbors[0]", "int"}, {"neighbors[3]", "int"},
        {"matrix", "Matrix3x4f"}, {"e00", "float"}, {"e01", "float"}, {"e02", "float"}, {"e03", "float"}, {"e10", "float"}, {"e23", "float"},
        {"m_HullRays", "vector"}, {"m_ProbeSets", "vector"}, {"m_Hash", "Hash128"}, {"bytes[0]", "UInt8"}, {"bytes[15]", "UInt8"},
        {"m_Offset", "int"}, {"m_Size", "int"}, {"m_Positions", "vector"}, {"m_NonTetrahedralizedProbeSetIndexMap", "map"},
        {"first", "Hash128"}, {"second", "int"}, {"m_BakedCoefficients", "vector"}, {"sh[ 0]", "float"}, {"sh[ 9]", "float"},
        {"sh[26]", "float"}, {"m_BakedLightOcclusion", "vector"}, {"m_ProbeOcclusionLightIndex", "staticvector"},
        {"m_Occlusion", "staticvector"}, {"m_OcclusionMaskChannel", "staticvector"},
    };
    const auto& nodes = tree->GetNodes();
    size_t previous = 0;
    for (const Case& c : cases)
    {
        size_t found = nodes.size();
        for (size_t i = previous; i < nodes.size() && found == nodes.size(); ++i)
            if (std::strcmp(tree->GetString(nodes[i].m_NameStrOffset), c.name) == 0)
                found = i;
        // A name that was not found leaves found at nodes.size(). This has to stop the test, since
        // the next line would index the node array with it.
        ASSERT_LT(found, nodes.size()) << c.name << " after the field before it";
        EXPECT_STREQ(c.type, tree->GetString(nodes[found].m_TypeStrOffset)) << c.name;
        previous = found;
    }
    // Vector3f and SInt8 are looked for by type anywhere in the tree, without tying them to a
    // field name or a place in the order.
    bool vector3 = false, signedBytes = false;
    for (const TypeTreeNode& n : nodes)
    {
        vector3 = vector3 || std::strcmp(tree->GetString(n.m_TypeStrOffset), "Vector3f") == 0;
        signedBytes = signedBytes || std::strcmp(tree->GetString(n.m_TypeStrOffset), "SInt8") == 0;
    }
    EXPECT_TRUE(vector3);
    EXPECT_TRUE(signedBytes);

    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(*m_Probes, 0);
    LightProbes* read = CreateObjectFromCode<LightProbes>();
    // SetData, building the tree and writing have all raised the callback by now, so the count
    // restarts here to measure the read alone.
    gChangedCalls = 0;
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(0);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    read->TransferTypeTreeRead(reader);
    EXPECT_EQ(bytes.size(), reader.EndRead());
    EXPECT_EQ(1, gChangedCalls);
    ExpectSameData(f, *read);
    DestroySingleObject(read);
}

TEST_F(LightProbesTest, EveryTransferRaisesTheCallbackEvenWithNoFields)
{
    // A stored tree naming none of the fields: the read keeps the defaults and still raises it.
    LightProbesNoFields stored;
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(stored, 0);
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(stored, "LightProbes", 0);
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(0);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    m_Probes->TransferTypeTreeRead(reader);
    reader.EndRead();
    EXPECT_EQ(1, gChangedCalls);
    EXPECT_EQ(0, m_Probes->GetData().GetProbeCount());

    // Building a type tree is a transfer as well, although it loads nothing, so it raises the
    // callback a second time.
    TypeTree built(kMemTypeTree);
    TypeTreeBuildTransfer build(built, 0);
    m_Probes->TransferTypeTreeBuild(build);
    EXPECT_EQ(2, gChangedCalls);
}

// ---- bad input ----

TEST_F(LightProbesTest, BrokenIndicesAndCountsAreRefusedAtLoadWithALog)
{
    // One way to break a good fixture. The function pointer takes a lambda without captures, and
    // message is the part of the log text that names the check expected to refuse it. Each entry
    // breaks one thing only, because the test wants exactly one error per load.
    struct Case
    {
        const char* what;
        void (*breakIt)(ProbeFixture&);
        const char* message;
    };
    // With four probes and five cells, valid corners are 0 to 3 and valid neighbours 0 to 4, so
    // corner 4 and neighbour 5 are the first values past the end. An outer cell's fourth corner
    // may be negative but still has an upper limit. Mask channels run from -1 (none) to 3, so 4
    // and -2 lie just outside on either side.
    const Case cases[] = {
        {"corner beyond the probes", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_Tetrahedra[0].indices[2] = 4; }, "cell corner"},
        {"negative inner corner", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_Tetrahedra[0].indices[0] = -3; }, "cell corner"},
        {"outer cell fourth corner too large", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_Tetrahedra[2].indices[3] = 9; }, "cell corner"},
        {"neighbour -1", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_Tetrahedra[3].neighbors[1] = -1; }, "neighbour"},
        {"neighbour past the cells", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_Tetrahedra[1].neighbors[3] = 5; }, "neighbour"},
        {"hull rays short", [](ProbeFixture& f) { f.data.m_Tetrahedralization.m_HullRays.pop_back(); }, "hull ray"},
        {"occlusion short", [](ProbeFixture& f) { f.occlusion.pop_back(); }, "occlusion record count"},
        {"coefficients long", [](ProbeFixture& f) { f.baked.push_back(ProbeSH(9)); }, "coefficient count"},
        {"mask channel 4", [](ProbeFixture& f) { f.occlusion[2].m_OcclusionMaskChannel[1] = 4; }, "mask channel"},
        {"mask channel -2", [](ProbeFixture& f) { f.occlusion[0].m_OcclusionMaskChannel[3] = -2; }, "mask channel"},
        {"probe set past the probes", [](ProbeFixture& f) { f.data.m_ProbeSets[0].m_Offset = 1; }, "probe set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProbeFixture f;
        c.breakIt(f);
        LogCapture log;
        ReadInto(*m_Probes, WriteLayout("Probes", f).b);
        // Must stop the case on failure, since the next line takes the first log entry without
        // checking that there is one.
        ASSERT_EQ(1u, log.Count(kLogTypeError));
        const std::string message = log.Entries()[0].message;
        EXPECT_NE(std::string::npos, message.find("Light probes 'Probes' are refused")) << message;
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
        // A refusal empties everything, including the parts that were good. A cell list kept
        // without its matching positions would let the walk index out of range.
        EXPECT_EQ(0, m_Probes->GetData().GetProbeCount());
        EXPECT_TRUE(m_Probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty());
        EXPECT_TRUE(m_Probes->GetBakedLightOcclusion().empty());
        // The same data given in memory is refused the same way.
        LogCapture again;
        EXPECT_FALSE(m_Probes->SetData(f.data, f.baked, f.occlusion));
        EXPECT_EQ(1u, again.Count(kLogTypeError));
    }
}

TEST_F(LightProbesTest, CountsBeyondTheBytesLeftAreRefused)
{
    const ProbeFixture f;
    const LayoutBytes good = WriteLayout("Probes", f);
    // The cell count (after the 12-byte name) and the position count, each made huge.
    const size_t positionsAt = 12 + 404 + 52 + 28;
    // Offset 12 is the cell count, right behind the name. positionsAt is 496: the name, the cells,
    // the hull rays and the probe set that come before the position count.
    for (size_t at : {size_t(12), positionsAt})
    {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bad = good.b;
        // Stored low byte first, the count becomes 0x0FFFFFFF, about 268 million. At 80 bytes a
        // cell that would be some 21 GB. The top byte stays at 0x0F so the number is also positive
        // as a signed int, and a check for negative counts alone would not catch it.
        bad[at + 0] = 0xFF;
        bad[at + 1] = 0xFF;
        bad[at + 2] = 0xFF;
        bad[at + 3] = 0x0F;
        LogCapture log;
        ReadInto(*m_Probes, bad);
        // At least one error and not exactly one: the reader may report the bad count and the
        // probes may then refuse what is left. Either wording is accepted below.
        EXPECT_GE(log.Count(kLogTypeError), 1u);
        bool refused = false;
        for (const CapturedLogEntry& e : log.Entries())
            refused = refused || e.message.find("refused") != std::string::npos || e.message.find("corrupted") != std::string::npos;
        EXPECT_TRUE(refused);
        // Whatever was taken, nothing the walk would follow out of range remains.
        EXPECT_EQ(nullptr, LightProbes::FindInconsistency(m_Probes->GetData(), m_Probes->GetBakedCoefficients().size(),
                                                          m_Probes->GetBakedLightOcclusion().size()));
        // The fixture has five cells, so a small bound is enough to show that the list was not
        // sized from the false count.
        EXPECT_LT(m_Probes->GetData().m_Tetrahedralization.m_Tetrahedra.size(), 100u);
    }
}

// ---- realtime slot and lookup ----

TEST_F(LightProbesTest, RealtimeCoefficientsNeedOnePerProbe)
{
    ProbeFixture f(true, 1); // 8 probes
    ASSERT_TRUE(m_Probes->SetData(f.data, f.baked, f.occlusion));
    const int n = f.data.GetProbeCount();
    dynamic_array<SphericalHarmonicsL2> right(size_t(n), kMemDynamicArray), shorter(size_t(n - 1), kMemDynamicArray);
    gChangedCalls = 0;
    // The slot keeps the caller's pointer, as the next check shows, so the array has to outlive
    // its use. Here it is a local and the slot is set back to null before the test ends. The
    // callback is raised when the slot changes, and not for the array of seven that is turned
    // down.
    m_Probes->SetRealtimeCoefficients(&right);
    EXPECT_EQ(&right, m_Probes->GetRealtimeCoefficients());
    EXPECT_EQ(1, gChangedCalls);
    m_Probes->SetRealtimeCoefficients(&shorter);
    EXPECT_EQ(&right, m_Probes->GetRealtimeCoefficients()) << "a wrong-sized array leaves the previous one";
    EXPECT_EQ(1, gChangedCalls);
    m_Probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(nullptr, m_Probes->GetRealtimeCoefficients());
    EXPECT_EQ(2, gChangedCalls);
}

TEST(LightProbeSetLookup, OrdersByTheFirstHalfThenTheSecond)
{
    LightProbeData data;
    ProbeSetIndex a, b, c;
    // Added in neither hash order nor offset order, so a lookup that merely copied the sets would
    // fail the order checks below.
    a.m_Hash = Hash128(1, 0);
    a.m_Offset = 10;
    b.m_Hash = Hash128(0, 5);
    b.m_Offset = 20;
    c.m_Hash = Hash128(0, 0xFFFFFFFFFFFFFFFFull);
    c.m_Offset = 30;
    data.m_ProbeSets.push_back(a);
    data.m_ProbeSets.push_back(b);
    data.m_ProbeSets.push_back(c);
    ProbeSetLookup lookup;
    lookup.push_back(std::make_pair(Hash128(9, 9), a)); // emptied first
    BuildProbeSetLookup(data, lookup);
    ASSERT_EQ(3u, lookup.size());
    EXPECT_EQ(Hash128(0, 5), lookup[0].first);
    EXPECT_EQ(Hash128(0, 0xFFFFFFFFFFFFFFFFull), lookup[1].first) << "unsigned order";
    EXPECT_EQ(Hash128(1, 0), lookup[2].first);
    EXPECT_EQ(10, FindProbeSetOffset(lookup, Hash128(1, 0)));
    EXPECT_EQ(20, FindProbeSetOffset(lookup, Hash128(0, 5)));
    // Two misses at the ends: (1, 1) would sort behind the last entry and (0, 4) before the first.
    // Both also share their first half with a stored hash, so comparing that half alone would find
    // a false match.
    EXPECT_EQ(-1, FindProbeSetOffset(lookup, Hash128(1, 1)));
    EXPECT_EQ(-1, FindProbeSetOffset(lookup, Hash128(0, 4)));
    EXPECT_EQ(-1, FindProbeSetOffset(ProbeSetLookup(), Hash128(1, 0)));
}

// ---- the walk ----

TEST(LightProbeCells, FixtureCellsCloseTheSet)
{
    for (bool grid : {false, true})
    {
        ProbeFixture f(grid);
        // A null result means consistent. The walk tests below build on these fixtures, so this
        // failing points at the cell builder and not at the walk.
        EXPECT_EQ(nullptr, LightProbes::FindInconsistency(f.data, f.baked.size(), f.occlusion.size()));
        // The single cell has four hull faces; the 2 x 2 x 2 grid 6 x 4 x 2 = 48.
        const size_t outer = f.data.m_Tetrahedralization.m_Tetrahedra.size() - (grid ? 48u : 1u);
        EXPECT_EQ(grid ? 48u : 4u, outer);
    }
}

TEST(LightProbeWalk, InnerWeightsAtCornersCentreAndSharedFaces)
{
    ProbeFixture f;
    const Tetrahedron& cell = f.data.m_Tetrahedralization.m_Tetrahedra[0];
    // A corner lies on the hull: rounding may end the walk in an outer cell through it, but the
    // corner's probe carries all the weight either way.
    for (int corner = 0; corner < 4; ++corner)
    {
        int index = 0;
        float w[4];
        GetTetrahedronWeights(f.data, f.data.m_Positions[cell.indices[corner]], index, w);
        const Tetrahedron& found = f.data.m_Tetrahedralization.m_Tetrahedra[index];
        // Weights are gathered per probe, not per slot, because the cell the walk ends in may list
        // its corners in another order. In an outer cell only three slots name probes; the fourth
        // is negative and must not be used as an index.
        double probeWeight[4] = {0, 0, 0, 0};
        for (int i = 0; i < (found.indices[3] < 0 ? 3 : 4); ++i)
        {
            EXPECT_GE(w[i], -1e-5f) << corner;
            probeWeight[found.indices[i]] += w[i];
        }
        for (int probe = 0; probe < 4; ++probe)
            EXPECT_NEAR(probe == cell.indices[corner] ? 1.0 : 0.0, probeWeight[probe], 1e-5) << corner << " " << probe;
    }
    Vector3f centre(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        centre += f.data.m_Positions[i] * 0.25f;
    // Starting cells: none (-1), the right one, an outer one, the first index past the five cells,
    // and one far past them. An unusable start must neither be followed nor change the answer.
    const int starts[] = {-1, 0, 3, 5, 1000};
    for (int start : starts)
    {
        int index = start;
        float w[4];
        GetTetrahedronWeights(f.data, centre, index, w);
        EXPECT_EQ(0, index) << start;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(0.25, w[i], 1e-5) << start;
    }
    // A point on the face shared by two grid cells stops in the first cell the walk tests.
    ProbeFixture g(true);
    const Tetrahedron& first = g.data.m_Tetrahedralization.m_Tetrahedra[0];
    // The mean of corners 1, 2 and 3 gives corner 0 a weight of zero, which puts the point on the
    // face opposite corner 0, and neighbors[0] is the cell across it. Grid cell 0 has corners
    // (0,0,0), (1,0,0), (1,1,0) and (1,1,1), so the point is (1, 2/3, 1/3) on the side shared with
    // the next cube. Rounding may leave a weight slightly below zero, hence the small tolerance.
    const Vector3f onFace = (g.data.m_Positions[first.indices[1]] + g.data.m_Positions[first.indices[2]] + g.data.m_Positions[first.indices[3]]) * (1.0f / 3.0f);
    const int across = first.neighbors[0];
    for (int start : {0, across})
    {
        int index = start;
        float w[4];
        GetTetrahedronWeights(g.data, onFace, index, w);
        EXPECT_EQ(start, index);
        for (int i = 0; i < 4; ++i)
            EXPECT_GE(w[i], -1e-6f);
    }
}

TEST(LightProbeWalk, GridPointsEndInTheirCellWithCramersWeights)
{
    ProbeFixture g(true, 3);
    const auto& cells = g.data.m_Tetrahedralization.m_Tetrahedra;
    // Carried from point to point, as a renderer keeps it from frame to frame: the first walk
    // starts without a cell and each later one starts wherever the previous point was found.
    int hint = -1;
    uint32_t state = 12345;
    // A small fixed generator, so each run tests the same points. The upper 24 bits divided by
    // 2^24 fit a float exactly and stay below 1, and the state wraps as unsigned arithmetic does.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int k = 0; k < 200; ++k)
    {
        // Coordinates lie between 0.01 and 2.99 in a grid reaching from 0 to 3. The margin keeps
        // points off the hull, where rounding could rightly end the walk in an outer cell.
        const Vector3f p(0.01f + 2.98f * next(), 0.01f + 2.98f * next(), 0.01f + 2.98f * next());
        float w[4];
        GetTetrahedronWeights(g.data, p, hint, w);
        ASSERT_GE(hint, 0);
        const Tetrahedron& cell = cells[hint];
        ASSERT_GE(cell.indices[3], 0) << "a point inside the grid ends in an inner cell";
        double expected[4];
        ReferenceInnerWeights(g.data, cell, p, expected);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(expected[i], w[i], 2e-5) << k;
            EXPECT_GE(w[i], -1e-5f) << k;
        }
    }
}

TEST(LightProbeWalk, OutsidePointsEndInOuterCellsWithThePushedFacesWeights)
{
    ProbeFixture f;
    const auto& cells = f.data.m_Tetrahedralization.m_Tetrahedra;
    Vector3f centre(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        centre += f.data.m_Positions[i] * 0.25f;
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(-1, -1, -1), Vector3f(0.3f, -0.8f, 0.5f),
                                   Vector3f(-0.6f, 0.2f, 0.9f), Vector3f(0.1f, 0.1f, -1.0f)};
    int outerSeen = 0;
    for (const Vector3f& dir : directions)
        for (float distance : {4.0f, 9.0f})
        {
            // Dividing by the direction's length makes distance a true distance from the centre,
            // whatever the length of the listed vector.
            const Vector3f p = centre + dir * (distance / Magnitude(dir));
            int index = -1;
            float w[4];
            GetTetrahedronWeights(f.data, p, index, w);
            ASSERT_GE(index, 1) << "outside the hull the walk leaves the inner cell";
            const Tetrahedron& cell = cells[index];
            // The builder puts -1 in the fourth corner when the cell's equation is truly cubic and
            // -2 when the cubic term vanishes. Rays that spread from the centre give the cubic
            // kind, so this test covers that branch and the flat grid side below covers the other.
            ASSERT_EQ(-1, cell.indices[3]);
            double expected[3];
            ASSERT_TRUE(ReferenceOuterWeights(f.data, cell, p, expected));
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(expected[i], w[i], 2e-4) << distance;
                EXPECT_GE(w[i], -1e-4f);
            }
            EXPECT_EQ(0.0f, w[3]);
            ++outerSeen;
        }
    // Seven directions at two distances each, which shows that no combination was skipped.
    EXPECT_EQ(14, outerSeen);
}

TEST(LightProbeWalk, ABackAndForthBetweenTwoCellsStopsTheWalk)
{
    // Eleven cells; cells 0 and 1 each send the walk to the other (weights -1, 1, 0, 1 whatever
    // the point). The walk stops on returning to cell 0 rather than running eleven steps (which
    // would end in cell 1). A cell with a NaN weight moves on as if the weight were negative.
    LightProbeData data;
    // All probes sit at the origin, so the offset from the fourth corner is the point itself and
    // the weights can be read straight from the matrix.
    for (int i = 0; i < 4; ++i)
        data.m_Positions.push_back(Vector3f(0, 0, 0));
    for (int k = 0; k < 11; ++k)
    {
        Tetrahedron t;
        for (int i = 0; i < 4; ++i)
        {
            t.indices[i] = i;
            t.neighbors[i] = 2;
        }
        // For the point (1, 0, 0) only the first column counts: w0 = -1, w1 = 1, w2 = 0 and w3 = 1
        // - (-1 + 1 + 0) = 1. The lowest weight is w0, so a cell moves on through neighbour 0,
        // which is cell 1 from cell 0 and cell 0 from the others.
        t.matrix.Get(0, 0) = -1.0f;
        t.matrix.Get(1, 0) = 1.0f;
        t.neighbors[0] = k == 0 ? 1 : 0;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(t);
    }
    data.m_Tetrahedralization.m_Tetrahedra[2].matrix.Get(2, 0) = NAN;
    data.m_Tetrahedralization.m_Tetrahedra[2].neighbors[3] = 5;
    // With these two entries cleared, cell 5 gives weights 0, 0, 0, 1. None is negative, so the
    // walk ends there.
    data.m_Tetrahedralization.m_Tetrahedra[5].matrix.Get(0, 0) = 0.0f;
    data.m_Tetrahedralization.m_Tetrahedra[5].matrix.Get(1, 0) = 0.0f;
    float w[4];
    int index = 0;
    // The third argument is both the starting cell and the result. When the walk gives up, the
    // weights of the cell it stops in are returned as they are, so a negative weight can reach the
    // caller.
    GetTetrahedronWeights(data, Vector3f(1, 0, 0), index, w);
    EXPECT_EQ(0, index);
    EXPECT_EQ(-1.0f, w[0]);
    EXPECT_EQ(1.0f, w[1]);
    // From cell 2: w2 and so w3 are NaN, counted below w0 = -1, and the tie between them goes to
    // neighbour 3 (cell 5, whose weights are all >= 0); a NaN taken as a number would stop here.
    index = 2;
    GetTetrahedronWeights(data, Vector3f(1, 0, 0), index, w);
    EXPECT_EQ(5, index);
}

TEST(LightProbeWalk, InnerSideOfAHullFaceSendsTheWalkInward)
{
    ProbeFixture f;
    const Tetrahedron& outer = f.data.m_Tetrahedralization.m_Tetrahedra[1];
    Vector3f centre(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        centre += f.data.m_Positions[i] * 0.25f;
    const Vector3f corners[3] = {f.data.m_Positions[outer.indices[0]], f.data.m_Positions[outer.indices[1]], f.data.m_Positions[outer.indices[2]]};
    const Vector3f rays[3] = {f.data.m_Tetrahedralization.m_HullRays[outer.indices[0]], f.data.m_Tetrahedralization.m_HullRays[outer.indices[1]],
                              f.data.m_Tetrahedralization.m_HullRays[outer.indices[2]]};
    float w[4];
    // For a point on the inner side of the face no pushed triangle is wanted. The function answers
    // with zeros and -1 in the fourth place, and since that is the only negative weight, the walk
    // leaves through neighbour 3, which the builder links to the inner cell behind the face.
    GetOuterCellWeights(corners, rays, centre, outer, w);
    EXPECT_EQ(0.0f, w[0]);
    EXPECT_EQ(0.0f, w[1]);
    EXPECT_EQ(0.0f, w[2]);
    EXPECT_EQ(-1.0f, w[3]);
    int index = 1;
    GetTetrahedronWeights(f.data, centre, index, w);
    EXPECT_EQ(0, index);
}

TEST(LightProbeWalk, CubicAndQuadraticRootsAndAClampedCosine)
{
    // (t - r0)(t - r1)(t - r2), the roots given in units of `unit`: the smallest root >= 0, or
    // the largest when all are negative.
    // With normal numbers the cosine's argument of a double root rounds to at most 1 in size; where
    // the cubic's terms are subnormal (roots near 1e-52) it lands past 1 (the first two tiny cases)
    // or below -1 (the last two), and an unclamped arc cosine would give no root at all.
    struct Case { double r[3]; double expected; double unit; };
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, 1.0, 1.0}, {{-1.0, 0.5, 4.0}, 0.5, 1.0}, {{-3.0, -2.0, 2.5}, 2.5, 1.0}, {{-3.0, -2.0, -0.5}, -0.5, 1.0},
        {{0.25, 0.25, 0.25}, 0.25, 1.0}, {{2.0, 2.0, -1.0}, 2.0, 1.0}, {{0.01, 1.0, 5.0}, 0.01, 1.0},
        {{1.0, 1.0, 2.0}, 1.0, 3e-52}, {{-5.0, -5.0, -4.0}, -4.0, 3e-52}, {{2.0, 2.0, 1.0}, 1.0, 3e-52}, {{-2.0, -2.0, -3.0}, -2.0, 3e-52},
    };
    for (const Case& c : cases)
    {
        const double r0 = c.r[0] * c.unit, r1 = c.r[1] * c.unit, r2 = c.r[2] * c.unit;
        // The coefficients come from multiplying out the three factors. Roots -1, 0.5 and 4 give
        // t^3 - 3.5 t^2 - 2.5 t + 2, for which the solver must return 0.5: it is the smallest root
        // that is not negative, while -1 is passed over.
        const double a = -(r0 + r1 + r2);
        const double b = r0 * r1 + r0 * r2 + r1 * r2;
        const double d = -r0 * r1 * r2;
        // The tolerance shrinks with the unit. A fixed 1e-4 would accept any tiny number, zero
        // included, for the cases near 1e-52.
        EXPECT_NEAR(c.expected * c.unit, SolveOuterCellPolynomial(a, b, d, true), 1e-4 * c.unit) << c.r[0] << " " << c.r[1] << " " << c.r[2] << " x " << c.unit;
    }
    // One real root: (t - 2)(t^2 + 1).
    EXPECT_NEAR(2.0, SolveOuterCellPolynomial(-2.0, 1.0, -2.0, true), 1e-9);
    // Double roots at ordinary scales: still a number, and a root.
    for (double r : {0.1, 1.0 / 3.0, 7.0, 1e3})
    {
        // These are the coefficients of (t - r)^2 (t - 0.5); r = 7 gives -14.5, 56 and -24.5. The
        // check below puts t back into the cubic instead of comparing it with a chosen root,
        // because rounding can blur a double root without making the answer useless.
        const double t = SolveOuterCellPolynomial(-(2.0 * r + 0.5), r * r + r, -r * r * 0.5, true);
        EXPECT_TRUE(std::isfinite(t)) << r;
        const double cubic = t * t * t - (2.0 * r + 0.5) * t * t + (r * r + r) * t - r * r * 0.5;
        EXPECT_NEAR(0.0, cubic, 1e-6 * (1.0 + r * r * r)) << r;
    }
    // Double roots over a range of scales: every answer is a root.
    int checked = 0;
    for (int i = 1; i <= 60; ++i)
        for (double s : {-2.0, 0.5, 3.0})
        {
            const double r = 0.173 * i * i;
            // The same idea with the single root s free: (t - r)^2 (t - s), for r from 0.173 up to
            // about 623. The allowed residual grows with the coefficients and with t, since the
            // rounding error of the sum grows with them too.
            const double a = -(2.0 * r + s), b = r * r + 2.0 * r * s, c = -r * r * s;
            const double t = SolveOuterCellPolynomial(a, b, c, true);
            ASSERT_TRUE(std::isfinite(t)) << r << " " << s;
            const double scale = 1.0 + std::fabs(r * r * s) + r * r;
            EXPECT_NEAR(0.0, ((t + a) * t + b) * t + c, 1e-6 * scale * (1.0 + std::fabs(t))) << r << " " << s;
            ++checked;
        }
    EXPECT_EQ(180, checked);
    // Quadratics: a t^2 + b t + c.
    EXPECT_NEAR(2.0, SolveOuterCellPolynomial(1.0, -1.0, -2.0, false), 1e-12);
    // With no square term the equation is linear, 2 t - 3 = 0. With neither a square nor a linear
    // term, or with no real root, the solver returns 0 and not a NaN or an infinity from a
    // division.
    EXPECT_NEAR(1.5, SolveOuterCellPolynomial(0.0, 2.0, -3.0, false), 1e-12);
    EXPECT_EQ(0.0, SolveOuterCellPolynomial(0.0, 0.0, 7.0, false));
    EXPECT_EQ(0.0, SolveOuterCellPolynomial(1.0, 0.0, 1.0, false)) << "no real root";
}

TEST(LightProbeWalk, AFlatGridSideIsAPrismOfParallelRays)
{
    ProbeFixture g(true, 3);
    // Above the middle of the top side, away from its edges: the cell is a prism (parallel
    // rays), the weights are those of the point dropped onto the side.
    const Vector3f p(1.3f, 1.6f, 6.0f);
    int index = 0;
    float w[4];
    GetTetrahedronWeights(g.data, p, index, w);
    const Tetrahedron& cell = g.data.m_Tetrahedralization.m_Tetrahedra[index];
    // The probes around this spot touch only faces of the top side, so their rays all point
    // straight up and the pushed triangle keeps its size. The terms in t^3 and t^2 then vanish and
    // the equation is linear in t, so this walk goes through the solver's non-cubic path.
    ASSERT_LT(cell.indices[3], 0);
    Vector3f dropped(0, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(w[i], -1e-5f);
        dropped += g.data.m_Positions[cell.indices[i]] * w[i];
    }
    // The weights sum to 1 and all three probes have z = 3, so the rebuilt point keeps x and y of
    // p and lands on the side at z = 3, wherever above it p was.
    EXPECT_NEAR(1.3f, dropped.x, 1e-5);
    EXPECT_NEAR(1.6f, dropped.y, 1e-5);
    EXPECT_NEAR(3.0f, dropped.z, 1e-5);
}

// ---- blends ----

TEST_F(LightProbesTest, LightingBlendsTheCornersByTheirWeightsPerMode)
{
    ProbeFixture f;
    InstallProbes(f, 0.5f);
    dynamic_array<SphericalHarmonicsL2> realtime;
    // Realtime values use probe numbers 10 to 13 and a negative scale, so they can't be taken for
    // the baked ones. The slot points at this local array and is reset to null further down,
    // before the array goes out of scope.
    for (int i = 0; i < 4; ++i)
        realtime.push_back(ProbeSH(i + 10, -0.3f));
    m_Probes->SetRealtimeCoefficients(&realtime);
    const LightProbeContext context = Context();

    const Vector3f p = f.data.m_Positions[0] * 0.1f + f.data.m_Positions[1] * 0.2f + f.data.m_Positions[2] * 0.3f + f.data.m_Positions[3] * 0.4f;
    LightProbeSamplingCoordinates q;
    ASSERT_TRUE(LightProbes::FindTetrahedron(context, p, 3, q));
    EXPECT_TRUE(q.valid);
    EXPECT_EQ(0, q.index);
    double weights[4];
    ReferenceInnerWeights(f.data, f.data.m_Tetrahedralization.m_Tetrahedra[0], p, weights);
    // Mode 2 is baked, 3 realtime, 4 their sum; 1 and 5 must give zero. For slot 0 with weights
    // 0.1 to 0.4 the baked blend is 2.3 and the realtime blend -3.99. The indirect scale of 0.5
    // applies to the realtime part only, so mode 4 gives 2.3 - 1.995 = 0.305.
    for (int mode : {2, 3, 4, 1, 5})
    {
        SphericalHarmonicsL2 sh;
        InterpolateLightProbeSH(context, q, mode, sh);
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
        {
            double expected = 0.0;
            for (int i = 0; i < 4; ++i)
            {
                if (mode == 2 || mode == 4)
                    expected += weights[i] * f.baked[i].sh[k];
                if (mode == 3 || mode == 4)
                    expected += weights[i] * realtime[i].sh[k] * 0.5;
            }
            EXPECT_NEAR(expected, sh.sh[k], 1e-5) << mode << " " << k;
        }
    }
    // Not valid: the single probe, unweighted; outside the probes nothing.
    SphericalHarmonicsL2 single;
    InterpolateLightProbeSH(context, LightProbes::MakeSingleProbeCoordinates(2), 2, single);
    EXPECT_EQ(f.baked[2], single);
    InterpolateLightProbeSH(context, LightProbes::MakeSingleProbeCoordinates(4), 4, single);
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    EXPECT_EQ(zero, single);
    // Mode 3 without realtime coefficients is dark; mode 4 is the baked lighting alone.
    m_Probes->SetRealtimeCoefficients(nullptr);
    const LightProbeContext bakedOnly = Context();
    InterpolateLightProbeSH(bakedOnly, LightProbes::MakeSingleProbeCoordinates(1), 3, single);
    EXPECT_EQ(zero, single);
    InterpolateLightProbeSH(bakedOnly, LightProbes::MakeSingleProbeCoordinates(1), 4, single);
    EXPECT_EQ(f.baked[1], single);
}

TEST_F(LightProbesTest, OutsideTheHullTheThreeFaceProbesBlend)
{
    ProbeFixture f;
    InstallProbes(f);
    const LightProbeContext context = Context();
    const Vector3f p(6.0f, 5.0f, -4.0f);
    LightProbeSamplingCoordinates q;
    ASSERT_TRUE(LightProbes::FindTetrahedron(context, p, -1, q));
    const Tetrahedron& cell = f.data.m_Tetrahedralization.m_Tetrahedra[q.index];
    ASSERT_LT(cell.indices[3], 0);
    double weights[3];
    ASSERT_TRUE(ReferenceOuterWeights(f.data, cell, p, weights));
    SphericalHarmonicsL2 sh;
    InterpolateLightProbeSH(context, q, 2, sh);
    for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
    {
        double expected = 0.0;
        // An outer cell has three probes and its fourth corner is negative, so the sum stops at
        // three. The weights come from the bisection reference and not from the walk under test.
        for (int i = 0; i < 3; ++i)
            expected += weights[i] * f.baked[cell.indices[i]].sh[k];
        EXPECT_NEAR(expected, sh.sh[k], 1e-3) << k;
    }
}

TEST_F(LightProbesTest, OcclusionPerChannelAndPerLight)
{
    ProbeFixture f;
    InstallProbes(f);
    const LightProbeContext context = Context();
    LightProbeSamplingCoordinates q;
    // The sample is filled by hand instead of by a walk, so the weights are exactly known and a
    // failure here can only come from the blending.
    q.valid = true;
    q.index = 0;
    const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(q.weights, w, sizeof(w));
    const Tetrahedron& cell = f.data.m_Tetrahedralization.m_Tetrahedra[0];
    // Channel (probe % 2) gets light 7's factor, channel 3 light 9's; channel 2 nobody's.
    double channels[4] = {0, 0, 0, 0}, light7 = 0, light9 = 0;
    // With weights 0.1 to 0.4, channel 0 gets 0.1 x 0.2 + 0.3 x 0.6 = 0.20 and channel 1 gets 0.2
    // x 0.4 + 0.4 x 0.8 = 0.40. Probes that do not use a channel add nothing to it, and the sum is
    // not scaled up to make up for them. Asked per light instead, light 7 gives the full 0.60 and
    // light 9 gives 0.80.
    for (int i = 0; i < 4; ++i)
    {
        const LightProbeOcclusion& o = f.occlusion[cell.indices[i]];
        channels[cell.indices[i] % 2] += w[i] * o.m_Occlusion[0];
        channels[3] += w[i] * o.m_Occlusion[1];
        light7 += w[i] * o.m_Occlusion[0];
        light9 += w[i] * o.m_Occlusion[1];
    }
    const Vector4f o = InterpolateLightProbeOcclusion(context, q);
    EXPECT_NEAR(channels[0], o.x, 1e-6);
    EXPECT_NEAR(channels[1], o.y, 1e-6);
    EXPECT_EQ(1.0f, o.z);
    EXPECT_NEAR(channels[3], o.w, 1e-6);
    EXPECT_NEAR(light7, InterpolateLightOcclusion(context, q, 7), 1e-6);
    EXPECT_NEAR(light9, InterpolateLightOcclusion(context, q, 9), 1e-6);
    EXPECT_NEAR(1.0, InterpolateLightOcclusion(context, q, 8), 1e-6) << "a light no probe lists";
    EXPECT_EQ(1.0f, InterpolateLightOcclusion(context, q, -1));
    EXPECT_EQ(f.occlusion[2].m_Occlusion[1], InterpolateLightOcclusion(context, LightProbes::MakeSingleProbeCoordinates(2), 9));
    // A cell index past the five cells must count as no sample: fully unoccluded, with no cell
    // read.
    q.index = 99;
    EXPECT_EQ(Vector4f(1, 1, 1, 1), InterpolateLightProbeOcclusion(context, q));
    EXPECT_EQ(1.0f, InterpolateLightOcclusion(context, q, 7));

    // Records whose four channels are all -1 leave every channel at 1.
    for (LightProbeOcclusion& r : f.occlusion)
        for (int j = 0; j < 4; ++j)
            r.m_OcclusionMaskChannel[j] = -1;
    ASSERT_TRUE(m_Probes->SetData(f.data, f.baked, f.occlusion));
    q.index = 0;
    EXPECT_EQ(Vector4f(1, 1, 1, 1), InterpolateLightProbeOcclusion(Context(), q));
}

TEST_F(LightProbesTest, WithoutProbesNothingIsFoundAndNothingLights)
{
    const LightProbeContext context = Context();
    LightProbeSamplingCoordinates q;
    // Set beforehand to values a search could not leave by chance, so the checks can tell which
    // fields a failed search writes: the index becomes -1 and the weights stay untouched.
    q.weights[0] = 0.5f;
    q.index = 3;
    EXPECT_FALSE(LightProbes::FindTetrahedron(context, Vector3f(1, 2, 3), 0, q));
    EXPECT_EQ(-1, q.index);
    EXPECT_EQ(0.5f, q.weights[0]) << "the other fields stay";
    SphericalHarmonicsL2 zero, sh;
    zero.SetZero();
    for (int mode : {2, 3, 4})
    {
        InterpolateLightProbeSH(context, q, mode, sh);
        EXPECT_EQ(zero, sh) << mode;
    }
    EXPECT_EQ(Vector4f(1, 1, 1, 1), InterpolateLightProbeOcclusion(context, q));
    EXPECT_EQ(1.0f, InterpolateLightOcclusion(context, q, 7));
}

// ---- render nodes and the forward lights block ----

TEST_F(LightProbesTest, NodeFillByProbeUsage)
{
    ProbeFixture g(true);
    InstallProbes(g);
    const LightProbeContext context = Context();
    RenderNode node;
    // Rebuilds the node from zero for each case, which also wipes the sample of the case before.
    // The usage sits in three bits from bit 15 up, and a proxy index of 0xFFFF means there is no
    // proxy volume.
    auto reset = [&node](uint32_t usage) {
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_WorldAABB = AABB(Vector3f(1.25f, 0.5f, 0.75f), Vector3f(0.1f, 0.1f, 0.1f));
        node.m_Flags = usage << 15;
    };
    // Usage 1: the walk at the bounds' centre, the cell kept as the next hint.
    reset(1);
    int hint = -1;
    FillNodeLightProbeSample(context, nullptr, hint, node);
    LightProbeSamplingCoordinates q = GetNodeLightProbeSample(node);
    EXPECT_TRUE(q.valid);
    EXPECT_EQ(hint, q.index);
    double expected[4];
    ReferenceInnerWeights(g.data, g.data.m_Tetrahedralization.m_Tetrahedra[q.index], Vector3f(1.25f, 0.5f, 0.75f), expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], q.weights[i], 1e-5);
    // The anchor's position wins over the bounds.
    const Vector3f anchor(0.2f, 1.7f, 0.4f);
    FillNodeLightProbeSample(context, &anchor, hint, node);
    q = GetNodeLightProbeSample(node);
    // The reference weights alone would match in any cell. The check that none is below zero, in
    // the loop that follows, is what proves that the cell found really contains the anchor.
    ReferenceInnerWeights(g.data, g.data.m_Tetrahedralization.m_Tetrahedra[q.index], anchor, expected);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i], q.weights[i], 1e-5);
        EXPECT_GE(expected[i], -1e-6);
    }
    // Usage 2 without a proxy volume becomes 1.
    reset(2);
    FillNodeLightProbeSample(context, nullptr, hint, node);
    // The fill changes the node itself: it rewrites the usage bits, so later readers of the node
    // see 1 and use the sample from the walk.
    EXPECT_EQ(1u, (node.m_Flags >> 15) & 7);
    EXPECT_TRUE(GetNodeLightProbeSample(node).valid);
    // Usage 3: the single probe kept in the hint.
    reset(3);
    // For this usage the hint holds a probe index and not a cell index. It is passed through
    // unchanged, and the sample is marked not valid so that blending takes that probe unweighted.
    int probe = 5;
    FillNodeLightProbeSample(context, nullptr, probe, node);
    q = GetNodeLightProbeSample(node);
    EXPECT_FALSE(q.valid);
    EXPECT_EQ(5, q.index);
    EXPECT_EQ(5, probe);
    // Usage 0 and above 4 leave the node alone.
    for (uint32_t usage : {0u, 5u})
    {
        reset(usage);
        hint = 7;
        FillNodeLightProbeSample(context, nullptr, hint, node);
        EXPECT_EQ(7, hint);
        // The 0 is what the reset left behind, so it shows that the node's sample was not written.
        EXPECT_EQ(0, GetNodeLightProbeSample(node).index);
    }
}

TEST_F(LightProbesTest, ANaNPositionGetsTheAmbientLighting)
{
    ProbeFixture g(true);
    InstallProbes(g);
    LightProbeContext context = Context();
    // Probe number 40 lies beyond the grid's 27 probes, so lighting equal to it can only have come
    // from the ambient field.
    context.ambientProbe = ProbeSH(40);
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.m_LightProbeProxyIndex = 0xFFFF;
    node.m_WorldAABB = AABB(Vector3f(NAN, 0.5f, 0.5f), Vector3f(0.1f, 0.1f, 0.1f));
    node.m_Flags = 1u << 15;
    int hint = 4;
    FillNodeLightProbeSample(context, nullptr, hint, node);
    EXPECT_EQ(4, hint) << "the hint stays for the next frame";
    // An index of -1 is how the failed search reaches the shading step, which then falls back to
    // the ambient lighting. The caller's hint is kept apart from it, so one bad frame does not
    // lose the last good cell.
    EXPECT_EQ(-1, GetNodeLightProbeSample(node).index);
    SphericalHarmonicsL2 sh;
    InterpolateNodeLightProbeSH(context, node, sh);
    EXPECT_EQ(ProbeSH(40), sh);
    // A found cell blends its probes as usual; usage 3 naming no probe stays dark.
    node.m_WorldAABB = AABB(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.1f, 0.1f, 0.1f));
    FillNodeLightProbeSample(context, nullptr, hint, node);
    InterpolateNodeLightProbeSH(context, node, sh);
    SphericalHarmonicsL2 blended;
    InterpolateLightProbeSH(context, GetNodeLightProbeSample(node), kLightProbeSHBakedAndRealtime, blended);
    EXPECT_EQ(blended, sh);
    EXPECT_NE(ProbeSH(40), sh);
    // The same index of -1 means something else here: usage 3 asks for one named probe, and naming
    // none gives zero lighting and not the ambient fallback.
    node.m_Flags = 3u << 15;
    int none = -1;
    FillNodeLightProbeSample(context, nullptr, none, node);
    InterpolateNodeLightProbeSH(context, node, sh);
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    EXPECT_EQ(zero, sh);
}

namespace
{
// A node at p whose probe sample the scene's probes filled (light-probe usage 1).
RenderNode ProbeSampledNode(const LightProbeContext& context, const Vector3f& p)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.m_LightProbeProxyIndex = 0xFFFF;
    // With 0xFFFF in both places the node has no lightmap, so the lighting mode chosen for it
    // comes from its probe usage.
    node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
    node.m_WorldAABB = AABB(p, Vector3f(0.1f, 0.1f, 0.1f));
    node.m_Flags = 1u << 15;
    int hint = -1;
    FillNodeLightProbeSample(context, nullptr, hint, node);
    return node;
}

// The shader vectors of the fixture's baked probes blended at p by the reference weights of cell 0.
void ExpectedProbeVectors(const ProbeFixture& f, const Vector3f& p, Vector4f out[kSHShaderVectorCount], double weights[4])
{
    // Only right for points inside cell 0 and for probes without realtime coefficients, since it
    // blends the baked ones alone. The sum is kept in double and rounded once at the end. The
    // weights are handed back so that a caller can build its expected occlusion from them as well.
    ReferenceInnerWeights(f.data, f.data.m_Tetrahedralization.m_Tetrahedra[0], p, weights);
    SphericalHarmonicsL2 blended;
    for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
    {
        double v = 0.0;
        for (int i = 0; i < 4; ++i)
            v += weights[i] * f.baked[i].sh[k];
        blended.sh[k] = float(v);
    }
    GetShaderConstantsFromNormalizedSH(blended, out);
}

// Both pointers must lead to kSHShaderVectorCount vectors. The label tells apart the several
// comparisons one test can make.
void ExpectVectorsNear(const Vector4f* want, const Vector4f* got, const char* what)
{
    for (int i = 0; i < kSHShaderVectorCount; ++i)
    {
        EXPECT_NEAR(want[i].x, got[i].x, 1e-5) << what << " " << i;
        EXPECT_NEAR(want[i].y, got[i].y, 1e-5) << what << " " << i;
        EXPECT_NEAR(want[i].z, got[i].z, 1e-5) << what << " " << i;
        EXPECT_NEAR(want[i].w, got[i].w, 1e-5) << what << " " << i;
    }
}
}

TEST_F(LightProbesTest, ForwardLightsBlockTakesTheNodesProbeLighting)
{
    ProbeFixture f;
    InstallProbes(f);
    const Vector3f p = f.data.m_Positions[0] * 0.4f + f.data.m_Positions[1] * 0.3f + f.data.m_Positions[2] * 0.2f + f.data.m_Positions[3] * 0.1f;
    const RenderNode node = ProbeSampledNode(Context(), p);

    ForwardLightingSettings settings;
    settings.options = ForwardLightingSettings::kOptionProbesForUsage1And2;
    // The ambient is zero, so any lighting found in the block must have come from the probes.
    settings.ambientSH.SetZero();
    // The mode is derived from the settings and the node, and must be stored before the block is
    // built. The ASSERT after it stops the test if another mode is chosen, as the vectors compared
    // below would then mean something else.
    settings.SetLightingMode(GetObjectLightingMode(settings, node, false));
    ASSERT_EQ(kLightingModeProbesLOD, settings.GetLightingMode());
    ActiveLights lights;
    GrowableBuffer buffer(kMemTempAlloc);
    const size_t offset = BuildForwardLightsBlock(buffer, nullptr, 0, lights, node, nullptr, false, settings, 0.0f, &GetSceneForwardLightProbeContext());
    // The build returns an offset, and the block is looked up only once building is done. The
    // reference points into buffer, so buffer has to stay alive and unchanged while it is read.
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);

    Vector4f vectors[kSHShaderVectorCount];
    double weights[4];
    ExpectedProbeVectors(f, p, vectors, weights);
    ExpectVectorsNear(vectors, block.sh, "forward");
}

TEST_F(LightProbesTest, GBufferDrawsTakeTheNodesProbeLightingAndOcclusionByLightingMode)
{
    ProbeFixture f;
    InstallProbes(f);
    const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const Vector3f p = f.data.m_Positions[0] * w[0] + f.data.m_Positions[1] * w[1] + f.data.m_Positions[2] * w[2] + f.data.m_Positions[3] * w[3];
    const RenderNode node = ProbeSampledNode(Context(), p);

    // The record the G-buffer draws read: an ambient of its own, then the scene's probes.
    LightProbeContext context = Context();
    // Made-up ambient vectors, different for each index and unlike the probe blend, so a mode that
    // took the wrong source would not pass by accident.
    for (int i = 0; i < kSHShaderVectorCount; ++i)
        context.shVectors[i] = Vector4f(0.01f * float(i), 0.5f, -0.25f, 1.0f + float(i));
    Vector4f probeVectors[kSHShaderVectorCount];
    double weights[4];
    ExpectedProbeVectors(f, p, probeVectors, weights);

    // Probe modes take the blend; the ambient modes keep the record's own vectors.
    for (int mode : {kLightingModeProbes, kLightingModeLightmapAndProbes, kLightingModeProbesLOD, kLightingModeAmbientOnly, kLightingModeLightmapped})
    {
        Vector4f out[kSHShaderVectorCount];
        SetupDeferredObjectSH(context, mode, node, nullptr, out);
        // Relies on the order of the mode constants: of the five listed, the probe modes are at or
        // above kLightingModeProbes and the two ambient ones below it. The custom mode is checked
        // apart because its vectors come from neither source.
        ExpectVectorsNear(mode >= kLightingModeProbes ? probeVectors : context.shVectors, out, mode >= kLightingModeProbes ? "probes" : "ambient");
    }
    // Mode 5 without a property sheet: the default vectors.
    Vector4f custom[kSHShaderVectorCount];
    SetupDeferredObjectSH(context, kLightingModeCustomSH, node, nullptr, custom);
    for (int i = 0; i < kSHShaderVectorCount; ++i)
        EXPECT_EQ(kSHDefaultShaderVectors[i], custom[i]) << i;

    // Occlusion: sampled per mask channel for probe-lit objects only when enabled.
    const Tetrahedron& cell = f.data.m_Tetrahedralization.m_Tetrahedra[0];
    double channels[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        const LightProbeOcclusion& o = f.occlusion[cell.indices[i]];
        // Expected values from the reference weights: about 0.20 in channel 0, 0.40 in channel 1
        // and 0.80 in channel 3, while channel 2 stays at 1 because no light uses it.
        channels[cell.indices[i] % 2] += weights[i] * o.m_Occlusion[0];
        channels[3] += weights[i] * o.m_Occlusion[1];
    }
    const Vector4f sampled = SetupProbeOcclusion(context, true, kLightingModeProbesLOD, node, nullptr);
    EXPECT_NEAR(channels[0], sampled.x, 1e-5);
    EXPECT_NEAR(channels[1], sampled.y, 1e-5);
    EXPECT_EQ(1.0f, sampled.z);
    EXPECT_NEAR(channels[3], sampled.w, 1e-5);
    EXPECT_LT(sampled.x, 0.99f) << "the fixture must occlude, or white proves nothing";
    // Three ways to get plain white: sampling switched off, an object lit by ambient only, and
    // custom vectors without a property sheet. The node is the same one that gave occluded values
    // above, so white here comes from the switch or the mode and not from the probes.
    EXPECT_EQ(Vector4f(1, 1, 1, 1), SetupProbeOcclusion(context, false, kLightingModeProbesLOD, node, nullptr));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), SetupProbeOcclusion(context, true, kLightingModeAmbientOnly, node, nullptr));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), SetupProbeOcclusion(context, true, kLightingModeCustomSH, node, nullptr));
}
