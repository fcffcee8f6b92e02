// Script meshes over the engine's mesh natives: the typed channel accessors and their routines,
// the submesh checks, the refusals of a mesh scripts may not access (logged, never raised) and bad
// input that leaves the engine mesh as it was. Runs in its own process: the runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Calls the script Mesh class through its managed methods and compares the outcome with the native
// Mesh behind the wrapper. NewMesh runs the script constructor, finds the native mesh by instance
// ID and records it so that TearDown can destroy it. Small helpers turn raw bytes, floats and
// integers into script arrays and lists, and turn script arrays back into vectors for comparison.
// Tests of refused input capture the log around the call, then check both the message and that the
// native mesh kept its state. All tests share the one runtime started for the suite, so each
// builds its own meshes.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Scripting and the object layer are started later, by SetUpTestSuite.
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kMeshTestAssembly[] = "MeshScriptTests.dll";
// Holds nothing but the object header; the tests do not create instances of it.
struct MeshTestProbe
{
    kavrin::Object header;
};
}

// Registered under the same assembly name that SetUpTestSuite starts scripting with, so the two
// must stay in step.
KAVRIN_BEGIN_CLASS(MeshTests_Probe, MeshTestProbe, kMeshTestAssembly, "public class MeshTests.Probe")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(List_MeshInt32);
// ListOf takes the element size separately, so callers must pair it with the class: 8 bytes for
// Vector2, 12 for Vector3, 16 for Vector4, 4 for Color32.
KAVRIN_DECLARE_CLASS(List_MeshVector2);
KAVRIN_DECLARE_CLASS(List_MeshVector3);
KAVRIN_DECLARE_CLASS(List_MeshVector4);
KAVRIN_DECLARE_CLASS(List_MeshColor32);

namespace
{
using Obj = kavrin::Object*;
using scripttest::Invoke;
using scripttest::M;

// Bytes 1, 2, 3 ... of `count` elements of `size` bytes, offset by `seed`: distinct per channel.
std::vector<uint8_t> MeshTestBytes(size_t count, size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(count * size);
    // The cast wraps past 255. With seed 40 and four 4-byte elements the values run from 40 to 55,
    // so no wrap occurs there.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

// Float components: small integers so that every conversion is exact.
std::vector<float> MeshTestFloats(size_t count, float seed)
{
    // The count is in floats, not elements: four Vector3 values need 12.
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = seed + float(i);
    return values;
}

// Copies raw bytes into a new script array of a core class. The element size must be that class's
// real size, since it sets both the address step and the number of bytes copied.
kavrin::Array* ArrayOfBytes(const char* elementClass, size_t elementSize, const void* data, size_t count)
{
    kavrin::Array* array = kavrin_array_new(scripttest::CoreClass(elementClass), count);
    // An empty array has no first element to address, and the data pointer may then be null.
    if (count != 0)
        std::memcpy(kavrin::ArrayElementAddress(array, 0, elementSize), data, count * elementSize);
    return array;
}

// Null and an empty array both give an empty vector, so a caller that must tell them apart checks
// the pointer first.
std::vector<uint8_t> BytesOf(kavrin::Array* array, size_t elementSize)
{
    if (array == nullptr)
        return {};
    const uint8_t* data = static_cast<const uint8_t*>(kavrin::ArrayElementAddress(array, 0, elementSize));
    return std::vector<uint8_t>(data, data + array->length * elementSize);
}

std::vector<int32_t> IntsOf(kavrin::Array* array)
{
    std::vector<int32_t> values;
    // The null test sits in the loop condition, so a null array simply yields no values.
    for (uint32_t i = 0; array != nullptr && i < array->length; ++i)
        values.push_back(kavrin::ArrayElements<int32_t>(array)[i]);
    return values;
}

// A list with `capacity` slots holding the first `count` elements of the bytes.
Obj ListOf(kavrin::Class* listClass, size_t elementSize, const void* data, int32_t count, int32_t capacity)
{
    // No list constructor is run; the storage and the size are filled in by hand below.
    Obj list = kavrin_object_new(listClass);
    // Viewed as a list of bytes just to reach _items and _size; the real element size comes from
    // the parameter.
    auto* raw = reinterpret_cast<kavrin::List<uint8_t>*>(list);
    // The element class is read from the list itself, so the storage has the right array type. The
    // capacity must be at least the count, because the copy below relies on it.
    raw->_items = kavrin_array_new(kavrin::list_detail::ElementClass(list), (uintptr_t)capacity);
    if (count != 0)
        std::memcpy(kavrin::ArrayElementAddress(raw->_items, 0, elementSize), data, size_t(count) * elementSize);
    // Keeping the size below the storage length is what lets a test tell the list's count from its
    // capacity, for example 5 elements in 16 slots.
    raw->_size = count;
    return list;
}

// The storage is System_Int32, so the values can be copied as one block of 4-byte integers.
kavrin::Array* IntArray(std::initializer_list<int32_t> values)
{
    kavrin::Array* array = kavrin_array_new(System_Int32, values.size());
    std::memcpy(kavrin::ArrayElements<int32_t>(array), values.begin(), values.size() * sizeof(int32_t));
    return array;
}

// The index write of the whole mesh (submesh -1), as script code reaches it through SetIndicesImpl.
bool SetWholeMeshIndices(Obj mesh, kavrin::Array* indices)
{
    // Reads the array's length for the arraySize argument, so the array must not be null. Topology
    // 0 is handled as triangles: a count that is not a multiple of 3 is refused with the triangle
    // message.
    return Invoke<bool>(M("Mesh", "SetIndicesImpl", {"submesh", "topology", "indices", "arraySize", "calculateBounds", "baseVertex"}), mesh,
                        int32_t(-1), int32_t(0), indices, int32_t(indices->length), true, int32_t(0));
}

// Shares one runtime across the tests and owns the native meshes they create. The script wrappers
// are not tracked; TearDown destroys just the native side.
class MeshScript : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kMeshTestAssembly);
        // A tag manager is added only if startup left none in the context.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void TearDown() override
    {
        // The list need not be cleared afterwards: googletest builds a new fixture object for each
        // test.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

    // A mesh made by the script constructor, named, with `vertices` positions (0,0,0), (1,1,1) ...
    Obj NewMesh(const char* name, int vertices)
    {
        // Allocation alone leaves the wrapper without a native mesh; the constructor call on the
        // next line has to come before the lookup.
        Obj script = kavrin_object_new(scripttest::CoreClass("Mesh"));
        Invoke<void>(M("Mesh", ".ctor", {}), script);
        Mesh* mesh = dynamic_zolva_cast<Mesh>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(script)));
        // An ASSERT macro returns void and cannot be used in a function that returns a value, so
        // the failure is recorded here and the early return follows by hand.
        EXPECT_NE(nullptr, mesh);
        if (mesh == nullptr)
            return script;
        // Recorded before anything else is done with the mesh, so TearDown covers it even if the
        // test stops early.
        m_Objects.push_back(mesh);
        // The name matters to the access tests, whose expected messages quote it.
        mesh->SetName(name);
        std::vector<Vector3f> positions;
        for (int i = 0; i < vertices; ++i)
            positions.push_back(Vector3f(float(i), float(i), float(i)));
        // With no vertices the setter is skipped and the mesh stays as the constructor left it.
        if (vertices != 0)
            mesh->SetVertices(positions.data(), uint32_t(vertices));
        return script;
    }

    // Looks the mesh up again on each call and dereferences the result unchecked, so the script
    // object must have a living native mesh.
    static Mesh& Native(Obj script) { return *dynamic_zolva_cast<Mesh>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(script))); }

    static std::vector<uint32_t> NativeIndices(Obj script, int subMesh)
    {
        // The engine fills a temporary array; the values are copied to a vector that outlives it
        // and compares directly in EXPECT_EQ.
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        Native(script).GetIndices(indices, subMesh, false);
        return std::vector<uint32_t>(indices.begin(), indices.end());
    }

    // Native meshes made by NewMesh during the current test, destroyed in TearDown.
    std::vector<Object*> m_Objects;
};
}

TEST_F(MeshScript, TheRuntimeStartedWithEveryMeshClassRegistered)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.Mesh", "ZolvaEngine.MeshFilter", "ZolvaEngine.MeshRenderer",
                                                                                 "ZolvaEngine.NoAllocHelpers"});
    // The exact count catches a binding that drops out of the listing, which an empty
    // unimplemented list would not reveal. It has to change when bindings are added to or removed
    // from these four classes.
    EXPECT_EQ(21, coverage.listed);
    EXPECT_TRUE(coverage.unimplemented.empty());
}

// The default dimension of every channel number and the channel of every UV set; numbers outside
// the tables raise argument errors.
TEST_F(MeshScript, ChannelAndUVSetTables)
{
    // Zero can mark a raising case because no valid answer is zero: dimensions run from 2 to 4 and
    // UV channels from 4 to 11.
    struct Case
    {
        int32_t value;
        int32_t dimension;     // 0: raises
        int32_t uvChannel;     // 0: raises
    };
    // The same number is tried as a channel and as a UV set. As a set, 7 maps to channel 11, which
    // is 4 plus the index; 8 is still a channel, of dimension 2, but no longer a set; 12 is
    // neither.
    const Case cases[] = {
        {-1, 0, 0}, {0, 3, 4}, {1, 3, 5}, {2, 4, 6}, {3, 4, 7}, {4, 2, 8}, {7, 2, 11}, {8, 2, 0}, {11, 2, 0}, {12, 0, 0}, {1000, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Reset for each case: if a valid number raised, the variable would stay 0 and the
        // comparison below would fail.
        int32_t dimension = 0;
        const scripttest::Raised badChannel = scripttest::RaisedBy(
            [&] { dimension = Invoke<int32_t>(M("Mesh", "DefaultDimensionForChannel", {"channel"}), nullptr, c.value); });
        if (c.dimension != 0)
            EXPECT_EQ(c.dimension, dimension);
        else
            EXPECT_EQ("System.ArgumentException: Bad vertex channel", badChannel.type + ": " + badChannel.message);

        // From here the value is read as a UV set index rather than a channel number.
        int32_t channel = 0;
        const scripttest::Raised badSet =
            scripttest::RaisedBy([&] { channel = Invoke<int32_t>(M("Mesh", "GetUVChannel", {"uvIndex"}), nullptr, c.value); });
        if (c.uvChannel != 0)
            EXPECT_EQ(c.uvChannel, channel);
        else
            EXPECT_EQ("System.ArgumentException: Bad UV index", badSet.type + ": " + badSet.message);
    }
}

// Each typed accessor writes its channel in the element layout of its type and reads the same
// bytes back; the engine mesh holds the values.
TEST_F(MeshScript, TypedArrayAccessorsRoundTripThroughTheEngineMesh)
{
    // One row per channel. The size is in bytes per element, so size / 4 is the number of float
    // components for all rows but the colour one, whose elements are four single bytes.
    struct Accessor
    {
        const char* setter;    // nullptr: read-only, written through the engine
        const char* getter;
        const char* element;
        size_t size;
        // Cast to ShaderChannel for the engine read. 3 is the colour channel, and 4 upward are the
        // UV sets.
        int channel;
    };
    const Accessor accessors[] = {
        {"set_vertices", "get_vertices", "Vector3", 12, 0}, {nullptr, "get_normals", "Vector3", 12, 1},
        {"set_tangents", "get_tangents", "Vector4", 16, 2}, {"set_colors32", "get_colors32", "Color32", 4, 3},
        {"set_uv", "get_uv", "Vector2", 8, 4},              {nullptr, "get_uv2", "Vector2", 8, 5},
        {nullptr, "get_uv3", "Vector2", 8, 6},               {nullptr, "get_uv4", "Vector2", 8, 7},
    };
    LogCapture log;
    // A round trip that gives the right bytes but logs an error still fails.
    log.Forbid(kLogTypeError);
    Obj script = NewMesh("Accessors", 4);
    float seed = 10.0f;
    for (const Accessor& a : accessors)
    {
        SCOPED_TRACE(a.getter);
        std::vector<uint8_t> bytes;
        if (a.channel == 3)
            bytes = MeshTestBytes(4, 4, 40);
        else
        {
            // Four vertices of a.size bytes, divided by 4 bytes per float: a Vector3 row gives 48
            // / 4 = 12 floats.
            const std::vector<float> floats = MeshTestFloats(4 * a.size / 4, seed);
            bytes.assign(reinterpret_cast<const uint8_t*>(floats.data()), reinterpret_cast<const uint8_t*>(floats.data()) + floats.size() * 4);
        }
        // A row uses at most 16 floats, so steps of 100 keep the ranges apart: vertices 10 to 21,
        // normals 110 to 121, tangents 210 to 225. Data read from the wrong channel cannot match.
        seed += 100.0f;
        // Rows without a setter are written natively, normals by their own call and the others as
        // UV sets. get_uv2 has channel 5, which becomes set 5 - 4 = 1.
        if (a.setter != nullptr)
            Invoke<void>(M("Mesh", a.setter, {"value"}), script, ArrayOfBytes(a.element, a.size, bytes.data(), 4));
        else if (a.channel == 1)
            Native(script).SetNormals(reinterpret_cast<const Vector3f*>(bytes.data()), 4);
        else
            Native(script).SetUVs(a.channel - 4, reinterpret_cast<const float*>(bytes.data()), 2, 4);

        kavrin::Array* read = Invoke<kavrin::Array*>(M("Mesh", a.getter, {}), script);
        ASSERT_NE(nullptr, read);
        // Equal bytes would not reveal a wrong element type, so the array's class name is checked
        // as well.
        EXPECT_STREQ((std::string("ZolvaEngine.") + a.element + "[]").c_str(), kavrin_class_get_full_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(read))));
        EXPECT_EQ(bytes, BytesOf(read, a.size));
        // Colours are bytes, not floats, so their row rests on the round trip above.
        if (a.channel != 3)
        {
            std::vector<float> engine(4 * a.size / 4);
            ASSERT_TRUE(Native(script).ExtractChannelAsFloats(static_cast<ShaderChannel>(a.channel), int(a.size / 4), engine.data()));
            EXPECT_EQ(0, std::memcmp(engine.data(), bytes.data(), bytes.size()));
        }
    }
    // Writing the other channels must not have changed the number of vertices.
    EXPECT_EQ(4, Invoke<int32_t>(M("Mesh", "get_vertexCount", {}), script));

    // A null array writes the channel with a count of 0.
    Invoke<void>(M("Mesh", "set_vertices", {"value"}), script, (kavrin::Array*)nullptr);
    EXPECT_EQ(0u, Native(script).GetVertexCount());
}

// Channels the mesh lacks read as empty arrays without a message; an unsupported dimension reads
// back null through the generic routine.
TEST_F(MeshScript, MissingChannelsReadEmptyWithoutLogging)
{
    LogCapture log;
    // Stricter than forbidding errors: a warning or a plain message fails the test too.
    log.ForbidAll();
    Obj script = NewMesh("Plain", 3);
    for (const char* getter : {"get_colors32", "get_normals", "get_tangents", "get_uv", "get_uv2", "get_uv4"})
    {
        SCOPED_TRACE(getter);
        kavrin::Array* read = Invoke<kavrin::Array*>(M("Mesh", getter, {}), script);
        // A missing channel gives an empty array, not null; the length below could not be read
        // otherwise.
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(0u, read->length);
    }
    // The script object is itself the binding's Mesh, so it can be cast and handed to the routine
    // directly. That allows a dimension of 5, which the typed getters do not ask for.
    ZolvaEngine::Mesh* mesh = reinterpret_cast<ZolvaEngine::Mesh*>(script);
    EXPECT_EQ(nullptr, ZolvaEngine::Mesh_GetAllocArrayFromChannelOf(mesh, ZolvaEngine::InternalShaderChannel::Vertex,
                                                                   ZolvaEngine::InternalVertexChannelType::Float, 5, ZolvaEngine_Vector3));
    // The same call with dimension 3 succeeds with one element per vertex, so the null above came
    // from the dimension alone.
    kavrin::Array* positions = ZolvaEngine::Mesh_GetAllocArrayFromChannelOf(mesh, ZolvaEngine::InternalShaderChannel::Vertex,
                                                                            ZolvaEngine::InternalVertexChannelType::Float, 3, ZolvaEngine_Vector3);
    ASSERT_NE(nullptr, positions);
    EXPECT_EQ(3u, positions->length);
}

// The list setters hand over the list's storage with its count: only the list's elements are
// written. SetUVs checks its set index first and only logs.
TEST_F(MeshScript, ListSettersWriteOnlyTheListsElements)
{
    // The mesh starts empty, so the vertex count afterwards comes from the list alone.
    Obj script = NewMesh("Lists", 0);
    const std::vector<float> positions = MeshTestFloats(5 * 3, 1.0f);
    // Five elements in 16 slots: taking the storage length for the count would give 16 vertices.
    Obj list = ListOf(List_MeshVector3, 12, positions.data(), 5, 16);
    Invoke<void>(M("Mesh", "SetVertices", {"inVertices"}), script, list);
    EXPECT_EQ(5u, Native(script).GetVertexCount()) << "capacity 16, five elements";
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(positions.data()), reinterpret_cast<const uint8_t*>(positions.data()) + 60),
              BytesOf(Invoke<kavrin::Array*>(M("Mesh", "get_vertices", {}), script), 12));

    // Dimension 0 marks the colour row, where just the channel's presence is checked because its
    // data is not floats.
    struct ListCase
    {
        const char* member;
        std::initializer_list<const char*> params;
        kavrin::Class* listClass;
        size_t size;
        int channel;
        int dimension;
    };
    // These channels must match the vertex count, so the five positions have to be written first.
    const ListCase cases[] = {
        {"SetNormals", {"inNormals"}, List_MeshVector3, 12, 1, 3},
        {"SetTangents", {"inTangents"}, List_MeshVector4, 16, 2, 4},
        {"SetColors", {"inColors"}, List_MeshColor32, 4, 3, 0},
        {"SetUVs", {"channel", "uvs"}, List_MeshVector2, 8, 4, 2},
    };
    float seed = 50.0f;
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.member);
        // Five elements of c.size bytes, counted in floats: 15 for normals, 20 for tangents. For
        // colours the five floats merely serve as 20 bytes of data.
        const std::vector<float> values = MeshTestFloats(5 * c.size / 4, seed);
        seed += 100.0f;
        // Capacity 9 does not match the five vertices, so passing it as the count would be refused
        // as a wrong length.
        Obj elements = ListOf(c.listClass, c.size, values.data(), 5, 9);
        // SetUVs takes the set index before the list; set 0 is channel 4.
        if (c.channel == 4)
            Invoke<void>(M("Mesh", c.member, c.params), script, int32_t(0), elements);
        else
            Invoke<void>(M("Mesh", c.member, c.params), script, elements);
        EXPECT_TRUE(Native(script).GetVertexData().HasChannel(static_cast<ShaderChannel>(c.channel)));
        if (c.dimension != 0)
        {
            std::vector<float> engine(values.size());
            ASSERT_TRUE(Native(script).ExtractChannelAsFloats(static_cast<ShaderChannel>(c.channel), c.dimension, engine.data()));
            EXPECT_EQ(values, engine);
        }
    }

    // Invalid UV sets: the error, and channel 4 keeps its values.
    std::vector<float> before(10);
    // Snapshot of set 0: five vertices with two floats each make the 10 values.
    Native(script).ExtractChannelAsFloats(ShaderChannel::TexCoord0, 2, before.data());
    // Starts at 900, well away from the values stored in set 0, so an unwanted write would show in
    // the comparison.
    const std::vector<float> other = MeshTestFloats(10, 900.0f);
    // 8 is the first index past the last set; -1 and 100 cover a negative and a distant one.
    for (int32_t set : {8, -1, 100})
    {
        SCOPED_TRACE(set);
        LogCapture log;
        Invoke<void>(M("Mesh", "SetUVs", {"channel", "uvs"}), script, set, ListOf(List_MeshVector2, 8, other.data(), 5, 5));
        // The expectation is stated after the call; the capture already holds what the call
        // logged.
        log.Expect(kLogTypeError, "The uv index is invalid. Must be in the range 0 to 7.");
    }
    std::vector<float> after(10);
    Native(script).ExtractChannelAsFloats(ShaderChannel::TexCoord0, 2, after.data());
    EXPECT_EQ(before, after);
    // The last set staying absent shows that an index of 8 or 100 was not clamped to 7.
    EXPECT_FALSE(Native(script).GetVertexData().HasChannel(ShaderChannel::TexCoord7));
}

// Triangles and indices: all submeshes through `triangles`, one through GetIndices (with and
// without the base vertex), and the submesh check's two wordings.
TEST_F(MeshScript, SubmeshIndexChecks)
{
    Obj script = NewMesh("Indexed", 6);
    // Submesh 1 has to exist before indices are written to it; writing does not add submeshes.
    Native(script).SetSubMeshCount(2);
    const int32_t first[] = {0, 1, 2};
    const int32_t second[] = {0, 1, 2, 2, 1, 0};
    Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), script, ListOf(List_MeshInt32, 4, first, 3, 8), int32_t(0));
    // Base vertex 3 shifts 0, 1, 2, 2, 1, 0 to 3, 4, 5, 5, 4, 3. The highest, 2 + 3 = 5, is still
    // within the six vertices.
    Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh", "calculateBounds", "baseVertex"}), script,
                 ListOf(List_MeshInt32, 4, second, 6, 6), int32_t(1), true, int32_t(3));
    // All submeshes in order, with each one's base vertex already added.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 5, 4, 3}), IntsOf(Invoke<kavrin::Array*>(M("Mesh", "get_triangles", {}), script)));
    // Without the applyBaseVertex argument the shifted indices come back; passing false, as below,
    // returns them as they were supplied.
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 5, 4, 3}), IntsOf(Invoke<kavrin::Array*>(M("Mesh", "GetIndices", {"submesh"}), script, int32_t(1))));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 1, 0}),
              IntsOf(Invoke<kavrin::Array*>(M("Mesh", "GetIndices", {"submesh", "applyBaseVertex"}), script, int32_t(1), false)));

    const int meshID = Native(script).GetInstanceID();
    // One below the range, the first past the two submeshes, and one far past.
    for (int32_t submesh : {-1, 2, 7})
    {
        SCOPED_TRACE(submesh);
        LogCapture log;
        kavrin::Array* indices = Invoke<kavrin::Array*>(M("Mesh", "GetIndices", {"submesh"}), script, submesh);
        ASSERT_NE(nullptr, indices);
        EXPECT_EQ(0u, indices->length);
        log.Expect(kLogTypeError, "Failed getting indices. Submesh index is out of bounds.").InstanceID(meshID);
        // Settles the read's message before the write logs its own, so the two wordings are
        // matched separately.
        log.Verify();
        // The indices themselves are valid, leaving the submesh number as the sole cause of the
        // refusal.
        Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), script, ListOf(List_MeshInt32, 4, first, 3, 3), submesh);
        log.Expect(kLogTypeError, "Failed getting triangles. Submesh index is out of bounds.").InstanceID(meshID);
        // The mesh must not grow to fit submesh 2 or 7.
        EXPECT_EQ(2u, Native(script).GetSubMeshCount());
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), NativeIndices(script, 0));
    }
}

// Index and channel writes the engine refuses: logged, and the mesh keeps its indices, its vertex
// count and its channels.
TEST_F(MeshScript, BadInputLeavesTheMeshUnchanged)
{
    // Pairs a write with the single error it should log. Each write gets a fresh mesh with four
    // vertices, two submeshes and one triangle.
    struct Case
    {
        const char* what;
        std::function<void(Obj)> write;
        const char* error;
    };
    // With four vertices the valid indices are 0 to 3, so 4 is the first one out of range.
    const int32_t outOfRange[] = {0, 1, 4};
    // Valid as it stands; it fails once base vertex 2 is added, since 2 + 2 = 4.
    const int32_t inRange[] = {0, 1, 2};
    // Every index is in range, so just the count of 4 can be refused.
    const int32_t notThree[] = {0, 1, 2, 3};
    const std::vector<float> three = MeshTestFloats(9, 1.0f);
    const std::vector<float> five = MeshTestFloats(20, 1.0f);
    const std::vector<float> two = MeshTestFloats(6, 1.0f);
    // The channel rows supply 3 normals, 5 tangents and 3 UVs against four vertices, so both too
    // few and too many are covered. The last row shrinks the mesh to two vertices while its
    // triangle still uses vertex 3.
    const Case cases[] = {
        {"triangles out of range",
         [&](Obj m) { Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), m, ListOf(List_MeshInt32, 4, outOfRange, 3, 3), int32_t(0)); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"base vertex past the end",
         [&](Obj m) {
             Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh", "calculateBounds", "baseVertex"}), m,
                          ListOf(List_MeshInt32, 4, inRange, 3, 3), int32_t(0), true, int32_t(2));
         },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"not a multiple of 3",
         [&](Obj m) { Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), m, ListOf(List_MeshInt32, 4, notThree, 4, 4), int32_t(0)); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"normals of the wrong length",
         [&](Obj m) { Invoke<void>(M("Mesh", "SetNormals", {"inNormals"}), m, ListOf(List_MeshVector3, 12, three.data(), 3, 3)); },
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
        {"tangents of the wrong length",
         [&](Obj m) { Invoke<void>(M("Mesh", "set_tangents", {"value"}), m, ArrayOfBytes("Vector4", 16, five.data(), 5)); },
         "Mesh.tangents is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
        {"uvs of the wrong length",
         [&](Obj m) { Invoke<void>(M("Mesh", "set_uv", {"value"}), m, ArrayOfBytes("Vector2", 8, two.data(), 3)); },
         "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
        {"the whole mesh, indices out of range", [&](Obj m) { SetWholeMeshIndices(m, IntArray({0, 1, 4})); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"the whole mesh, not a multiple of 3", [&](Obj m) { SetWholeMeshIndices(m, IntArray({0, 1, 2, 3})); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"fewer vertices than the triangles use",
         [&](Obj m) { Invoke<void>(M("Mesh", "set_vertices", {"value"}), m, ArrayOfBytes("Vector3", 12, three.data(), 2)); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new mesh per case, so that damage done by one write cannot affect the next.
        Obj script = NewMesh("Checked", 4);
        // An accepted whole-mesh write leaves one submesh, so a count that stays at 2 shows the
        // refusal came before any change.
        Native(script).SetSubMeshCount(2);
        // Differs from every index list in the table, so a write that got through would be
        // noticed, and it uses the last vertex, which the shrinking case depends on.
        const int32_t triangle[] = {3, 2, 1};
        Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), script, ListOf(List_MeshInt32, 4, triangle, 3, 3), int32_t(0));
        // Taken after the setup and before the write; a channel added by a refused write would
        // change the mask.
        const uint32_t channels = Native(script).GetVertexData().GetChannelMask();
        {
            // The inner scope ends the capture before the state checks begin.
            LogCapture log;
            c.write(script);
            log.Expect(kLogTypeError, c.error);
        }
        EXPECT_EQ(4u, Native(script).GetVertexCount());
        EXPECT_EQ(2u, Native(script).GetSubMeshCount());
        EXPECT_EQ((std::vector<uint32_t>{3, 2, 1}), NativeIndices(script, 0));
        EXPECT_EQ(channels, Native(script).GetVertexData().GetChannelMask());
    }

    // Accepted indices for the whole mesh make it one submesh.
    Obj whole = NewMesh("Whole", 4);
    // Starts at three submeshes so that the drop to one is visible.
    Native(whole).SetSubMeshCount(3);
    EXPECT_TRUE(SetWholeMeshIndices(whole, IntArray({0, 1, 3})));
    EXPECT_EQ(1u, Native(whole).GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}), NativeIndices(whole, 0));
}

// A mesh that scripts may not access: every read logs and answers an empty array, every write
// logs and changes nothing; nothing is raised.
TEST_F(MeshScript, ANonReadableMeshRefusesWithItsErrorTexts)
{
    Obj script = NewMesh("Locked", 3);
    const int32_t triangle[] = {0, 1, 2};
    Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), script, ListOf(List_MeshInt32, 4, triangle, 3, 3), int32_t(0));
    // The triangle has to be written before this point, because script writes are refused from
    // here on.
    Native(script).SetIsReadable(false);
    EXPECT_FALSE(Invoke<bool>(M("Mesh", "get_canAccess", {}), script));
    // Values from 7 upward differ from the mesh's own 0 to 2, so a write that got through would
    // show at the end.
    const std::vector<float> positions = MeshTestFloats(9, 7.0f);
    // Three colours of four bytes. The mesh has no colour channel, so even zero bytes would be
    // noticed, as a new channel.
    const uint8_t colors[12] = {};

    const std::string indicesError = "Not allowed to access triangles/indices on mesh 'Locked' (isReadable is false; Read/Write must be enabled in import settings)";
    // Takes the word the message uses, which can differ from the accessor's name: both
    // get_colors32 and SetColors report "colors".
    auto channelError = [](const char* channel) {
        return std::string("Not allowed to access ") + channel + " on mesh 'Locked' (isReadable is false; Read/Write must be enabled in import settings)";
    };
    struct Case
    {
        const char* what;
        std::function<kavrin::Array*(Obj)> call;   // null result for writes
        std::string error;
    };
    // Reads return their array for the length check; writes and recalculations return null.
    const Case cases[] = {
        {"vertices", [](Obj m) { return Invoke<kavrin::Array*>(M("Mesh", "get_vertices", {}), m); }, channelError("vertices")},
        {"colors32", [](Obj m) { return Invoke<kavrin::Array*>(M("Mesh", "get_colors32", {}), m); }, channelError("colors")},
        {"uv3", [](Obj m) { return Invoke<kavrin::Array*>(M("Mesh", "get_uv3", {}), m); }, channelError("uv3")},
        {"triangles", [](Obj m) { return Invoke<kavrin::Array*>(M("Mesh", "get_triangles", {}), m); }, indicesError},
        {"GetIndices", [](Obj m) { return Invoke<kavrin::Array*>(M("Mesh", "GetIndices", {"submesh"}), m, int32_t(0)); }, indicesError},
        {"set vertices",
         [&](Obj m) {
             Invoke<void>(M("Mesh", "set_vertices", {"value"}), m, ArrayOfBytes("Vector3", 12, positions.data(), 3));
             return nullptr;
         },
         channelError("vertices")},
        {"SetColors",
         [&](Obj m) {
             Invoke<void>(M("Mesh", "SetColors", {"inColors"}), m, ListOf(List_MeshColor32, 4, colors, 3, 3));
             return nullptr;
         },
         channelError("colors")},
        {"SetTriangles",
         [&](Obj m) {
             // The stored triangle reversed, so an accepted write would change the final index
             // check.
             const int32_t reversed[] = {2, 1, 0};
             Invoke<void>(M("Mesh", "SetTriangles", {"triangles", "submesh"}), m, ListOf(List_MeshInt32, 4, reversed, 3, 3), int32_t(0));
             return nullptr;
         },
         indicesError},
        {"RecalculateBounds",
         [](Obj m) {
             Invoke<void>(M("Mesh", "RecalculateBounds", {}), m);
             return nullptr;
         },
         "Not allowed to call RecalculateBounds() on mesh 'Locked'"},
        {"RecalculateNormals",
         [](Obj m) {
             Invoke<void>(M("Mesh", "RecalculateNormals", {}), m);
             return nullptr;
         },
         "Not allowed to call RecalculateNormals() on mesh 'Locked'"},
    };
    // Taken once, as every case uses the same mesh.
    const int meshID = Native(script).GetInstanceID();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        kavrin::Array* result = nullptr;
        // Catches a raised exception so that the loop can report it for the case; an empty type
        // means nothing was raised.
        const scripttest::Raised raised = scripttest::RaisedBy([&] { result = c.call(script); });
        EXPECT_EQ("", raised.type);
        // The script layer's own texts carry the mesh as their context.
        LogExpectation& expected = log.Expect(kLogTypeError, c.error);
        // rfind with position 0 matches only at the start of the text, so it works as a prefix
        // test. The channel errors are checked by their text alone.
        if (c.error == indicesError || c.error.rfind("Not allowed to call", 0) == 0)
            expected.InstanceID(meshID);
        // Writes leave the result null, so the length applies to reads.
        if (result != nullptr)
        {
            EXPECT_EQ(0u, result->length);
        }
        log.Verify();
    }
    // The engine can still extract the channel while the mesh is locked to scripts, which makes it
    // possible to check that nothing changed.
    std::vector<float> engine(9);
    ASSERT_TRUE(Native(script).ExtractChannelAsFloats(ShaderChannel::Position, 3, engine.data()));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1, 1, 2, 2, 2}), engine);
    EXPECT_FALSE(Native(script).GetVertexData().HasChannel(ShaderChannel::Color));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), NativeIndices(script, 0));
}

// Bounds, Clear and the NoAllocHelpers' lengths.
TEST_F(MeshScript, BoundsClearAndListHelpers)
{
    Obj script = NewMesh("Small", 3);
    // Centre first, then extent. Six different numbers, so swapped members or axes cannot pass.
    ZolvaEngine::Bounds bounds = {{1, 2, 3}, {4, 5, 6}};
    Invoke<void>(M("Mesh", "set_bounds", {"value"}), script, bounds);
    EXPECT_EQ(Vector3f(1, 2, 3), Native(script).GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(4, 5, 6), Native(script).GetBounds().GetExtent());
    Invoke<void>(M("Mesh", "Clear", {}), script);
    EXPECT_EQ(0u, Native(script).GetVertexCount());

    const int32_t values[] = {4, 5, 6};
    // Two elements in seven slots, so the two lengths checked below cannot be confused.
    Obj list = ListOf(List_MeshInt32, 4, values, 2, 7);
    kavrin::Array* storage = Invoke<kavrin::Array*>(M("NoAllocHelpers", "ExtractArrayFromList", {"list"}), nullptr, list);
    EXPECT_EQ(reinterpret_cast<kavrin::List<int32_t>*>(list)->_items, storage) << "the storage itself, not a copy";
    // The cast gives the null a type, since a bare nullptr would not reach Invoke as an object
    // reference.
    EXPECT_EQ(nullptr, Invoke<kavrin::Array*>(M("NoAllocHelpers", "ExtractArrayFromList", {"list"}), nullptr, (Obj) nullptr));
    // The array's length is the list's capacity, 7, while the list's own length further down is 2.
    EXPECT_EQ(7, Invoke<int32_t>(M("NoAllocHelpers", "SafeLength", {"values"}), nullptr, storage));
    EXPECT_EQ(0, Invoke<int32_t>(M("NoAllocHelpers", "SafeLength", {"values"}), nullptr, (kavrin::Array*)nullptr));
    EXPECT_EQ(2, ZolvaEngine::NoAllocHelpers_SafeLengthOfList(list));
    // A null list counts as empty, as a null array does.
    EXPECT_EQ(0, ZolvaEngine::NoAllocHelpers_SafeLengthOfList(nullptr));
}
