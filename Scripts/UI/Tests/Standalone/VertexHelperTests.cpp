// The widget library's vertex helper over the engine's own meshes and the canvas renderer's
// stream natives, in its own process: the channels each append form stores, record reads and
// writes at and past the last vertex, the stream conversions, quads, the mesh limit of 64999
// vertices, reading a mesh back, and a disposed helper.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Scripts/UI/VertexHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Drives the vertex helper's functions directly and compares what comes back with records computed
// from small numbers. The fixture starts the object layer and managed runtime for the suite; each
// test then builds its own helpers, meshes and lists, which Keep roots with collector handles
// until TearDown frees them. Most tests append through Quad or Record, read back through At or
// Indices, and compare with Same. Calls that may be refused run inside RaisedBy, which turns a
// managed exception into plain strings. Static initialisation is left out of the boot options, and
// the start-up work happens in SetUpTestSuite instead.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace VertexHelperTests
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// The exception of a refused call as plain strings, copied so that they do not depend on the
// managed object. An empty type means that the call returned normally, which is why accepted cases
// are compared with "".
struct Raised
{
    std::string type;
    std::string message;
};

// Runs the callable and reports the managed exception it raised, with the type as a full name such
// as System.ArgumentException. Only managed exceptions are caught here; a C++ exception of another
// type passes through to the test framework.
template <class F>
Raised RaisedBy(F&& f)
{
    try
    {
        f();
    }
    catch (const kavrin::ManagedException& e)
    {
        kavrin::Object* exception = e.exception();
        size_t length = 0;
        // The text is a separate allocation that this function has to free. The string copies it
        // by length first, and the free comes last, since the copy would otherwise read released
        // memory.
        char* text = kavrin_string_to_utf8(kavrin_exception_get_message(exception), &length);
        Raised raised{kavrin_class_get_full_name(kavrin_object_get_class(exception)), std::string(text, length)};
        kavrin_free(text);
        return raised;
    }
    return {};
}

// The comparisons are exact, with no tolerance. That works because the tests expect channels to be
// stored and returned without arithmetic; a channel holding not-a-number would never compare
// equal, not even to itself.
bool Same(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(Vector4 a, Vector4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool Same(Color32 a, Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Compares all eight channels, uv2 and uv3 included. An expected record for a vertex that went
// through an append form therefore needs those two set to zero first.
bool Same(const UIVertex& a, const UIVertex& b)
{
    return Same(a.position, b.position) && Same(a.normal, b.normal) && Same(a.tangent, b.tangent) && Same(a.color, b.color) && Same(a.uv0, b.uv0) &&
           Same(a.uv1, b.uv1) && Same(a.uv2, b.uv2) && Same(a.uv3, b.uv3);
}

// A record whose every channel is distinct and derived from `n`.
UIVertex Record(float n)
{
    UIVertex v{};
    v.position = {n, n + 0.5f, 0.25f};
    v.normal = {0.0f, n, 1.0f};
    v.tangent = {n, 0.0f, 0.0f, 1.0f};
    // The red channel is n converted to a byte, so n has to stay within 0 to 255 and its fraction
    // is lost. The tests use whole numbers up to 99, which keeps the colours of different records
    // apart.
    v.color = {static_cast<uint8_t>(n), 20, 30, 255};
    v.uv0 = {n / 10.0f, 0.1f};
    v.uv1 = {0.2f, n};
    // The same nonzero value in every record, so dropping this channel is visible even for
    // Record(0), whose uv3 is zero anyway.
    v.uv2 = {5.0f, 5.0f};
    v.uv3 = {n, n};
    return v;
}

// The shared fixture: SetUpTestSuite starts the runtime once for the suite, and each test gets a
// fresh handle list. Objects made through Helper, NewMesh and Records are already rooted; anything
// a test creates by hand goes through Keep.
class VertexHelperTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.UIModule.dll", 4);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        LogCapture quiet;
        manager->PostLoadStartup();
    }

    // Frees the collector handles, after which the raw pointers a test held must not be used.
    // Helpers are not disposed here, so the pool lists of a helper that a test leaves undisposed
    // stay counted as active.
    void TearDown() override
    {
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
        m_Keep.clear();
    }

    // Roots the object with a collector handle until TearDown and returns the same pointer, so
    // that creating and rooting fit in one expression. The test body itself holds nothing but raw
    // pointers.
    template <class T>
    T* Keep(T* object)
    {
        m_Keep.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(object), false));
        return object;
    }

    VertexHelper* Helper() { return Keep(VertexHelper_New()); }
    Mesh* NewMesh() { return Keep(Mesh_New()); }

    // Builds a managed list from the given records, copied whole with uv2 and uv3. An empty
    // initialiser gives an empty list, which the stream test uses as the destination to fill.
    UIVertexList* Records(std::initializer_list<UIVertex> records)
    {
        auto* list = Keep(reinterpret_cast<UIVertexList*>(kavrin_object_new(List_UIVertex)));
        for (const UIVertex& v : records)
            kavrin::list_detail::Add(list, v);
        return list;
    }

    // Copies the index list out of the helper's own field, so that a whole sequence can be
    // compared at once. The helper must not be disposed, since its index list is null from then
    // on.
    static std::vector<int32_t> Indices(VertexHelper* helper)
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(helper->m_Indices); ++i)
            indices.push_back(kavrin::list_detail::GetItem(helper->m_Indices, i));
        return indices;
    }

    // Reads through the helper's own record read, so the index must be in range: a refused read
    // raises from here, outside RaisedBy, and fails the test.
    static UIVertex At(VertexHelper* helper, int32_t i)
    {
        UIVertex v{};
        VertexHelper_PopulateUIVertex(helper, v, i);
        return v;
    }

    // A quad of four records 0..3 with the two triangles of the default quad.
    void Quad(VertexHelper* helper)
    {
        // The triangle indices below are absolute and are not shifted by what the helper already
        // holds. On a helper with four vertices a second call adds vertices 4 to 7, but its
        // triangles name 0 to 3 again; tests that look at indices call it once, on an empty
        // helper.
        for (int32_t i = 0; i < 4; ++i)
            VertexHelper_AddVert(helper, Record(static_cast<float>(i)));
        VertexHelper_AddTriangle(helper, 0, 1, 2);
        VertexHelper_AddTriangle(helper, 2, 3, 0);
    }

    static int32_t MeshVertexCount(Mesh* mesh) { return Mesh_get_vertexCount(mesh); }

    std::vector<uint32_t> m_Keep;
};

TEST_F(VertexHelperTest, AFreshHelperIsEmptyAndEmptiesTheMeshItFills)
{
    VertexHelper* helper = Helper();
    EXPECT_EQ(0, VertexHelper_get_currentVertCount(helper));
    EXPECT_EQ(0, VertexHelper_get_currentIndexCount(helper));

    Mesh* mesh = NewMesh();
    // The mesh gets four vertices from another helper first. Without that step the zero at the end
    // would prove nothing, because a new mesh could have been empty all along.
    VertexHelper* full = Helper();
    Quad(full);
    VertexHelper_FillMesh(full, mesh);
    ASSERT_EQ(4, MeshVertexCount(mesh));
    VertexHelper_FillMesh(helper, mesh);
    EXPECT_EQ(0, MeshVertexCount(mesh));
    EXPECT_EQ(0u, Mesh_get_triangles(mesh)->length);
}

TEST_F(VertexHelperTest, EachAppendFormStoresItsChannels)
{
    const Vector3 position{1, 2, 3};
    const Color32 color{10, 20, 30, 40};
    const Vector2 uv0{0.5f, 0.75f};
    const UIVertex record = Record(7);
    struct Case
    {
        const char* name;
        std::function<void(VertexHelper*)> append;
        UIVertex expected;
    };
    // The short form leaves out normal, tangent and uv1, so this record states the defaults:
    // normal (0, 0, -1), tangent (1, 0, 0, -1) and zero for the remaining coordinates.
    UIVertex shortForm{position, {0, 0, -1}, {1, 0, 0, -1}, color, uv0, {0, 0}, {0, 0}, {0, 0}};
    // The six-argument call takes uv1 before normal and tangent, while the record holds it after
    // them. The values of the three differ, so arguments stored in the wrong channel would show
    // up.
    UIVertex fullForm{position, {0, 1, 0}, {0, 0, 1, 1}, color, uv0, {3, 4}, {0, 0}, {0, 0}};
    UIVertex recordForm = record;
    recordForm.uv2 = {0, 0};
    recordForm.uv3 = {0, 0};
    const Case cases[] = {
        {"three arguments", [&](VertexHelper* h) { VertexHelper_AddVert(h, position, color, uv0); }, shortForm},
        {"six arguments", [&](VertexHelper* h) { VertexHelper_AddVert(h, position, color, uv0, {3, 4}, {0, 1, 0}, {0, 0, 1, 1}); }, fullForm},
        {"a record, its third and fourth coordinates dropped", [&](VertexHelper* h) { VertexHelper_AddVert(h, record); }, recordForm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexHelper* helper = Helper();
        c.append(helper);
        ASSERT_EQ(1, VertexHelper_get_currentVertCount(helper));
        EXPECT_TRUE(Same(c.expected, At(helper, 0)));
        EXPECT_EQ(0, VertexHelper_get_currentIndexCount(helper));
    }

    // Overwriting keeps every channel of the record, the third and fourth coordinates included.
    VertexHelper* helper = Helper();
    // Appending drops uv2 and uv3, and the overwrite then has to restore them. Checking uv2
    // against the literal (5, 5) shows that the channel really holds a nonzero value.
    VertexHelper_AddVert(helper, record);
    VertexHelper_SetUIVertex(helper, record, 0);
    EXPECT_TRUE(Same(record, At(helper, 0)));
    EXPECT_TRUE(Same(Vector2{5, 5}, At(helper, 0).uv2));
}

TEST_F(VertexHelperTest, RecordReadsAndWritesStopAtTheLastVertex)
{
    VertexHelper* helper = Helper();
    Quad(helper);
    struct Case
    {
        int32_t index;
        bool valid;
    };
    // Both sides of each end of a four-vertex helper: 0 and 3 are the first and last valid
    // indices, 4 equals the count and -1 lies before the start.
    const Case cases[] = {{0, true}, {3, true}, {4, false}, {-1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // A marker that no vertex in the helper matches. An accepted read has to replace it, and a
        // refused read has to leave every channel of it in place.
        UIVertex untouched = Record(99);
        Raised read = RaisedBy([&] { VertexHelper_PopulateUIVertex(helper, untouched, c.index); });
        // The write comes after the read on purpose: the read still sees the appended
        // Record(index), and only then does the vertex become Record(50). Listing one index twice
        // in the cases would break the expectation of the second read.
        Raised write = RaisedBy([&] { VertexHelper_SetUIVertex(helper, Record(50), c.index); });
        if (c.valid)
        {
            EXPECT_EQ("", read.type);
            UIVertex appended = Record(static_cast<float>(c.index));
            appended.uv2 = appended.uv3 = {0, 0};
            EXPECT_TRUE(Same(appended, untouched));
            EXPECT_EQ("", write.type);
            EXPECT_TRUE(Same(Record(50), At(helper, c.index)));
        }
        else
        {
            EXPECT_EQ("System.ArgumentOutOfRangeException", read.type);
            EXPECT_TRUE(Same(Record(99), untouched)) << "a refused read changes nothing";
            EXPECT_EQ("System.ArgumentOutOfRangeException", write.type);
        }
    }
    EXPECT_EQ(4, VertexHelper_get_currentVertCount(helper));
    // A channel shorter than the others (a helper read from a mesh missing it) refuses the index
    // before anything is written.
    kavrin::list_detail::RemoveAt(helper->m_Uv3S, 3);
    // The helper still counts four vertices here, so index 3 is within the count and the refusal
    // comes from the shortened uv3 list. Position 3 must still be that of Record(50), written by
    // the loop above, and not that of Record(77).
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { VertexHelper_SetUIVertex(helper, Record(77), 3); }).type);
    EXPECT_TRUE(Same(Record(50).position, kavrin::list_detail::GetItem(helper->m_Positions, 3)));
}

TEST_F(VertexHelperTest, QuadsAppendFourVerticesAndTwoTrianglesAfterWhatIsThere)
{
    struct Case
    {
        // Either 0 or 4: any nonzero value makes the test add one default quad before the quad
        // under test.
        int32_t before;
        std::vector<int32_t> indices;
    };
    // The new triangles are shifted by the vertex count before the call. With four vertices
    // present, 0 1 2 2 3 0 becomes 4 5 6 6 7 4, and the older indices stay in front.
    const Case cases[] = {
        {0, {0, 1, 2, 2, 3, 0}},
        {4, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        VertexHelper* helper = Helper();
        if (c.before)
            Quad(helper);
        auto* quad = Keep(reinterpret_cast<kavrin::ArrayOf<UIVertex>*>(kavrin_array_new(ZolvaEngine_UIVertex, 4)));
        // Records 10 to 13 cannot be mistaken for the 0 to 3 of the quad already there. The third
        // one, Record(12), must land at index before + 2, that is at 2 or at 6.
        for (uint32_t i = 0; i < 4; ++i)
            (*quad)[i] = Record(10.0f + static_cast<float>(i));
        VertexHelper_AddUIVertexQuad(helper, quad);
        EXPECT_EQ(c.before + 4, VertexHelper_get_currentVertCount(helper));
        EXPECT_EQ(c.indices, Indices(helper));
        UIVertex expected = Record(12);
        expected.uv2 = expected.uv3 = {0, 0};
        EXPECT_TRUE(Same(expected, At(helper, c.before + 2)));
    }

    // Three records: appended, then the missing fourth raises; no triangles are added.
    VertexHelper* helper = Helper();
    auto* shortQuad = Keep(reinterpret_cast<kavrin::ArrayOf<UIVertex>*>(kavrin_array_new(ZolvaEngine_UIVertex, 3)));
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { VertexHelper_AddUIVertexQuad(helper, shortQuad); }).type);
    EXPECT_EQ(3, VertexHelper_get_currentVertCount(helper));
    EXPECT_EQ(0, VertexHelper_get_currentIndexCount(helper));
}

TEST_F(VertexHelperTest, StreamsExpandTheIndexedMeshAndComeBackAsATriangleList)
{
    VertexHelper* helper = Helper();
    Quad(helper);
    UIVertexList* stream = Records({});
    VertexHelper_GetUIVertexStream(helper, stream);
    // Entry i of the stream is a copy of vertex order[i], so four vertices and six indices give
    // six records, with vertices 0 and 2 appearing twice.
    const int32_t order[] = {0, 1, 2, 2, 3, 0};
    ASSERT_EQ(6, kavrin::list_detail::GetCount(stream));
    for (int32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        UIVertex expected = Record(static_cast<float>(order[i]));
        expected.uv2 = expected.uv3 = {0, 0};
        EXPECT_TRUE(Same(expected, kavrin::list_detail::GetItem(stream, i)));
    }

    // The stream holds copies of the vertices, so it survives the clear and can be fed back into
    // the same helper.
    VertexHelper_Clear(helper);
    VertexHelper_AddUIVertexTriangleStream(helper, stream);
    EXPECT_EQ(6, VertexHelper_get_currentVertCount(helper));
    // The way back does not merge equal vertices: six records give six vertices, numbered in
    // sequence. Vertices 0 and 5 are equal because both came from the original vertex 0.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), Indices(helper));
    EXPECT_TRUE(Same(At(helper, 0), At(helper, 5)));

    // A triangle stream replaces the indices a helper held.
    VertexHelper_AddUIVertexTriangleStream(helper, Records({Record(1), Record(2), Record(3)}));
    EXPECT_EQ(3, VertexHelper_get_currentVertCount(helper));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Indices(helper));
}

TEST_F(VertexHelperTest, AVertexStreamReplacesTheVerticesAndAppendsTheIndices)
{
    VertexHelper* helper = Helper();
    Quad(helper);
    auto* indices = Keep(reinterpret_cast<IndexList*>(kavrin_object_new(List_MeshInt32)));
    for (int32_t i : {0, 2, 1})
        kavrin::list_detail::Add(indices, i);
    VertexHelper_AddUIVertexStream(helper, Records({Record(20), Record(21), Record(22)}), indices);
    EXPECT_EQ(3, VertexHelper_get_currentVertCount(helper));
    // Unlike the append form, this stream keeps uv2 and uv3, so the expected record is compared
    // without zeroing them.
    EXPECT_TRUE(Same(Record(21), At(helper, 1))) << "every channel comes from the records";
    // The six indices already held stay in front of the three new ones and are not renumbered,
    // although the four old vertices are gone. A caller that wants nothing but the new triangles
    // has to clear the helper first.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 0, 2, 1}), Indices(helper));

    // Absent lists are skipped.
    VertexHelper_AddUIVertexStream(helper, nullptr, nullptr);
    VertexHelper_AddUIVertexTriangleStream(helper, nullptr);
    VertexHelper_GetUIVertexStream(helper, nullptr);
    EXPECT_EQ(3, VertexHelper_get_currentVertCount(helper));
    EXPECT_EQ(9, VertexHelper_get_currentIndexCount(helper));
}

TEST_F(VertexHelperTest, AMeshTakesAtMost64999Vertices)
{
    struct Case
    {
        int32_t vertices;
        bool fills;
    };
    const Case cases[] = {{64999, true}, {65000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        Mesh* mesh = NewMesh();
        VertexHelper* quad = Helper();
        // The mesh starts with four vertices so that the refused case can show the order inside
        // the fill: the mesh is cleared before the exception is raised, and its old contents do
        // not return.
        Quad(quad);
        VertexHelper_FillMesh(quad, mesh);
        ASSERT_EQ(4, MeshVertexCount(mesh));

        VertexHelper* helper = Helper();
        // Places the vertices on a grid 300 wide so that their positions differ; the last of
        // 64999, number 64998, sits at (198, 216).
        for (int32_t i = 0; i < c.vertices; ++i)
            VertexHelper_AddVert(helper, Vector3{static_cast<float>(i % 300), static_cast<float>(i / 300), 0}, Color32{255, 255, 255, 255},
                                 Vector2{0, 0});
        // Uses whole triangles only and drops the remainder. For 64999 vertices that is 21666
        // triangles, or 64998 indices, which is what c.vertices / 3 * 3 gives below.
        for (int32_t i = 0; i + 2 < c.vertices; i += 3)
            VertexHelper_AddTriangle(helper, i, i + 1, i + 2);
        Raised raised = RaisedBy([&] { VertexHelper_FillMesh(helper, mesh); });
        if (c.fills)
        {
            EXPECT_EQ("", raised.type);
            EXPECT_EQ(c.vertices, MeshVertexCount(mesh));
            EXPECT_EQ(static_cast<uint32_t>(c.vertices / 3 * 3), Mesh_get_triangles(mesh)->length);
        }
        else
        {
            EXPECT_EQ("System.ArgumentException", raised.type);
            EXPECT_EQ("The vertex helper holds more vertices than one mesh can take (64999 at most).", raised.message);
            EXPECT_EQ(0, MeshVertexCount(mesh)) << "the refused mesh stays cleared";
        }
    }
}

TEST_F(VertexHelperTest, AHelperReadFromAMeshHoldsItsChannelsAndIndices)
{
    VertexHelper* source = Helper();
    Quad(source);
    Mesh* mesh = NewMesh();
    VertexHelper_FillMesh(source, mesh);
    VertexHelper* copy = Keep(VertexHelper_NewFromMesh(mesh));
    EXPECT_EQ(4, VertexHelper_get_currentVertCount(copy));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0}), Indices(copy));
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        UIVertex expected = Record(static_cast<float>(i));
        // The copy shows zero for uv2 and uv3 because the source helper had already dropped them
        // when the quad was appended.
        expected.uv2 = expected.uv3 = {0, 0};
        EXPECT_TRUE(Same(expected, At(copy, i)));
    }

    // A mesh with positions only: the other channels stay empty.
    Mesh* bare = NewMesh();
    auto* positions = Keep(reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 3)));
    Mesh_set_vertices(bare, positions);
    VertexHelper* partial = Keep(VertexHelper_NewFromMesh(bare));
    // The vertex count follows the positions alone. Channels the mesh lacks come back as empty
    // lists and are not padded to three entries.
    EXPECT_EQ(3, VertexHelper_get_currentVertCount(partial));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(partial->m_Colors));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(partial->m_Tangents));
}

TEST_F(VertexHelperTest, ClearKeepsTheListsStorage)
{
    VertexHelper* helper = Helper();
    for (int i = 0; i < 10; ++i)
        Quad(helper);
    // After ten quads the helper holds 40 vertices and 60 indices. The capacities are compared
    // with themselves later, so the test does not depend on how the lists grow.
    const int32_t capacity = kavrin::list_detail::GetCapacity(helper->m_Positions);
    const int32_t indexCapacity = kavrin::list_detail::GetCapacity(helper->m_Indices);
    VertexHelper_Clear(helper);
    EXPECT_EQ(0, VertexHelper_get_currentVertCount(helper));
    EXPECT_EQ(0, VertexHelper_get_currentIndexCount(helper));
    EXPECT_EQ(capacity, kavrin::list_detail::GetCapacity(helper->m_Positions));
    EXPECT_EQ(indexCapacity, kavrin::list_detail::GetCapacity(helper->m_Indices));
    for (int i = 0; i < 10; ++i)
        Quad(helper);
    EXPECT_EQ(capacity, kavrin::list_detail::GetCapacity(helper->m_Positions)) << "refilling to the same size allocates nothing";
}

TEST_F(VertexHelperTest, DisposeGivesTheListsBackAndLeavesAHelperThatRaises)
{
    // The pools are shared by the whole process, and helpers of earlier tests may still hold
    // lists, so the counts are measured against this starting point and not against zero.
    const int32_t activeVector2 = ObjectPool_get_countActive(ValueListPool_Pool<Vector2>());
    const int32_t activeVector3 = ObjectPool_get_countActive(ValueListPool_Pool<Vector3>());
    const int32_t activeIndices = ObjectPool_get_countActive(ValueListPool_Pool<int32_t>());
    VertexHelper* helper = Helper();
    // Creating a helper takes its lists from the pools at once: four of Vector2 for uv0 to uv3,
    // and two of Vector3 for positions and normals.
    EXPECT_EQ(activeVector2 + 4, ObjectPool_get_countActive(ValueListPool_Pool<Vector2>()));
    EXPECT_EQ(activeVector3 + 2, ObjectPool_get_countActive(ValueListPool_Pool<Vector3>()));
    Quad(helper);
    VertexHelper_Dispose(helper);
    EXPECT_EQ(activeVector2, ObjectPool_get_countActive(ValueListPool_Pool<Vector2>()));
    EXPECT_EQ(activeVector3, ObjectPool_get_countActive(ValueListPool_Pool<Vector3>()));
    EXPECT_EQ(activeIndices, ObjectPool_get_countActive(ValueListPool_Pool<int32_t>()));
    // Disposing sets the list fields to null. That is what the operations below run into, and why
    // they raise a null reference exception instead of working on lists that now belong to the
    // pool.
    EXPECT_EQ(nullptr, helper->m_Positions);
    EXPECT_EQ(nullptr, helper->m_Indices);

    // A list given back comes out of the pool empty.
    IndexList* reused = ValueListPool_Get<int32_t>();
    EXPECT_EQ(0, kavrin::list_detail::GetCount(reused));
    ValueListPool_Release(reused);

    Mesh* mesh = NewMesh();
    // A live helper skips a null list without raising, so the stream operations are given a real
    // one here. Disposing twice is in the table too: the second call raises like the others.
    UIVertexList* records = Records({Record(1)});
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Clear", [&] { VertexHelper_Clear(helper); }},
        {"currentVertCount", [&] { VertexHelper_get_currentVertCount(helper); }},
        {"currentIndexCount", [&] { VertexHelper_get_currentIndexCount(helper); }},
        {"AddVert", [&] { VertexHelper_AddVert(helper, Record(1)); }},
        {"AddTriangle", [&] { VertexHelper_AddTriangle(helper, 0, 1, 2); }},
        {"SetUIVertex", [&] { VertexHelper_SetUIVertex(helper, Record(1), 0); }},
        {"FillMesh", [&] { VertexHelper_FillMesh(helper, mesh); }},
        {"AddUIVertexTriangleStream", [&] { VertexHelper_AddUIVertexTriangleStream(helper, records); }},
        {"GetUIVertexStream", [&] { VertexHelper_GetUIVertexStream(helper, records); }},
        {"Dispose", [&] { VertexHelper_Dispose(helper); }},
    };
    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ("System.NullReferenceException", RaisedBy(operation).type);
    }
}

TEST_F(VertexHelperTest, TheScriptMembersReachTheSameOperations)
{
    kavrin::Class* klass = ZolvaEngine_UI_VertexHelper;
    // Allocates the object without constructing it and then runs the registered constructor by
    // name. This test goes through the script members, where the other tests call the C++
    // functions.
    auto* helper = Keep(reinterpret_cast<VertexHelper*>(kavrin_object_new(klass)));
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, ".ctor", 0), helper, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    Vector3 position{4, 5, 6};
    Color32 color{1, 2, 3, 4};
    Vector2 uv{0.25f, 0.5f};
    // Value-type arguments are passed as pointers to the values, in the order position, color,
    // uv0.
    void* args[] = {&position, &color, &uv};
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, "AddVert", 3), helper, args, &exception);
    ASSERT_EQ(nullptr, exception);
    kavrin::Object* count = kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, "get_currentVertCount", 0), helper, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    // The result of an invoked getter comes back boxed, so the integer is read from the object's
    // data.
    EXPECT_EQ(1, *static_cast<int32_t*>(kavrin::ObjectData(count)));
    EXPECT_TRUE(Same(Vector3{0, 0, -1}, At(helper, 0).normal));
    EXPECT_TRUE(Same(Vector4{1, 0, 0, -1}, At(helper, 0).tangent));
    EXPECT_NE(nullptr, kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(helper), System_IDisposable));
}
}
