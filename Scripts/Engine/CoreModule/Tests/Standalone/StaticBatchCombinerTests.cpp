// Static batching of scene objects from script, over the engine's game objects, meshes, renderers
// and the native combiners: the candidate order, the skip tests, the 64000-vertex cut, the names
// of the combined meshes and what the members' filters and renderers point at afterwards. Runs in
// its own process: the runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Builds small scenes natively, runs the script-side combiner on them and reads the outcome back
// from the native filters, renderers and meshes. The fixture keeps what it makes in two lists, one
// for game objects and one for other objects, because the two kinds are destroyed through
// different calls and in a fixed order. Scripting starts once for the suite, while the graphics
// device and a shared material are set up afresh for each test. Combined meshes are made by the
// code under test and are in neither list, so the fixture's teardown does not reach them.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kBatchTestAssembly[] = "StaticBatchCombinerTests.dll";
struct BatchTestProbe
{
    // Just the object header: the class has no fields or methods, but registering it puts a class
    // into kBatchTestAssembly, the assembly the suite starts scripting with.
    kavrin::Object header;
};
}

KAVRIN_BEGIN_CLASS(BatchTests_Probe, BatchTestProbe, kBatchTestAssembly, "public class BatchTests.Probe")
KAVRIN_END_CLASS()

namespace
{
using Obj = kavrin::Object*;
using scripttest::Invoke;

kavrin::Class* CombinerClass() { return scripttest::CoreClass("StaticBatchCombiner"); }
kavrin::Class* NestedOfCombiner(const char* name) { return scripttest::NestedClass("StaticBatchCombiner", name); }
// The parameter names go into the lookup beside the method name, so a change to a parameter name
// in the script signature has to be repeated in the calls here.
kavrin::Method* CombinerMember(const char* name, std::initializer_list<const char*> params)
{
    return scripttest::FindMember(CombinerClass(), name, params);
}

// Script methods take wrappers, not native pointers. The sort test also compares two results of
// this call for equality, which relies on one native object having one wrapper.
Obj Wrap(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }

// Owns the scene of one test. Game objects go through DestroyObjectHighLevel, while meshes,
// materials and shaders go through DestroySingleObject, hence the two lists.
class StaticBatching : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kBatchTestAssembly);
        // Created only when start-up left no tag manager in the context, so an existing one is
        // never replaced.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void SetUp() override
    {
        // The device comes before the first object, because the material on the next line and the
        // tests' meshes are made while it is in place.
        SetRealGfxDevice(&m_Device);
        m_Material = &Own(CreateObjectFromCode<Material>());
    }

    // Newest first: children go before the roots that would take them along.
    void DestroyGameObjects()
    {
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        // Emptying the list makes a second call harmless: the vertex-limit test calls this after
        // each row and TearDown calls it once more.
        m_GameObjects.clear();
    }

    void TearDown() override
    {
        // The game objects go first, so no live filter or renderer is left pointing at a mesh or
        // material destroyed in the loop below. The device is taken away last and so stays set
        // during both steps.
        DestroyGameObjects();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        SetRealGfxDevice(nullptr);
    }

    // Takes the object over until TearDown and hands back a reference for use. A test must not
    // destroy such an object itself, or TearDown would destroy it a second time.
    template <class T>
    T& Own(T* object)
    {
        m_Objects.push_back(object);
        return *object;
    }

    // A readable mesh of `vertices` positions (i, 0, 0) with `subMeshes` submeshes of one triangle
    // each (none when it has fewer than 3 vertices).
    Mesh& MakeMesh(const char* name, int vertices, int subMeshes = 1)
    {
        Mesh& mesh = Own(CreateObjectFromCode<Mesh>());
        // An object created from code has not been through loading, so the reset and the awake
        // call are made by hand before any data goes in.
        mesh.Reset();
        mesh.AwakeFromLoad(kAwakeFromLoadAfterClone);
        mesh.SetName(name);
        std::vector<Vector3f> positions;
        for (int i = 0; i < vertices; ++i)
            positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
        // With no vertices the vector's data pointer may be null, so the call is skipped and the
        // mesh stays empty as Reset left it.
        if (vertices != 0)
            mesh.SetVertices(positions.data(), uint32_t(vertices));
        // The count is set before the indices because SetSubMeshIndices below addresses a submesh
        // by its number.
        mesh.SetSubMeshCount(uint32_t(subMeshes));
        const uint32_t triangle[] = {0, 1, 2};
        // The submeshes all reuse vertices 0, 1 and 2, so more submeshes do not mean more
        // vertices: MakeMesh("TwoParts", 4, 2) has 4 vertices and two equal triangles. With fewer
        // than 3 vertices those indices would point past the end, so the loop does not run.
        for (int s = 0; vertices >= 3 && s < subMeshes; ++s)
            EXPECT_TRUE(mesh.SetSubMeshIndices(triangle, 3, uint32_t(s), 0, 0));
        return mesh;
    }

    // A game object with the given components; a mesh and materials when it has a filter and a
    // renderer.
    GameObject& MakeObject(const char* name, Mesh* mesh, std::vector<Material*> materials, bool filter = true, bool renderer = true)
    {
        // The component names are a variable argument list ended by nullptr, so each combination
        // of filter and renderer needs a call of its own.
        GameObject* gameObject = filter && renderer ? CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr)
                                 : filter           ? CreateGameObject(name, "Transform", "MeshFilter", nullptr)
                                 : renderer         ? CreateGameObject(name, "Transform", "MeshRenderer", nullptr)
                                                    : CreateGameObject(name, "Transform", nullptr);
        // Kept in creation order, which DestroyGameObjects walks backwards. A root therefore has
        // to be made before the objects that are parented to it.
        m_GameObjects.push_back(gameObject);
        // Mesh and materials are applied just where the component exists, so a caller may ask for
        // an object without a filter or renderer and the unused arguments are ignored.
        if (MeshFilter* meshFilter = gameObject->QueryComponent<MeshFilter>())
            meshFilter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
        if (MeshRenderer* meshRenderer = gameObject->QueryComponent<MeshRenderer>())
        {
            // The count comes first because it makes the slots that SetMaterial fills by index. A
            // null entry becomes an empty slot and is not dropped: {nullptr, &unbatchable} gives
            // an empty slot 0 and the material in slot 1.
            meshRenderer->SetMaterialCount(int(materials.size()));
            for (size_t i = 0; i < materials.size(); ++i)
                meshRenderer->SetMaterial(PPtr<Material>(materials[i] != nullptr ? materials[i]->GetInstanceID() : kInstanceIDNone), int(i));
        }
        return *gameObject;
    }

    // An object the pass accepts as it stands, with a readable mesh, an enabled renderer and one
    // material. Object and mesh get the same name, so a filter that was left alone can be told by
    // its mesh's name.
    GameObject& MakeGood(const char* name, int vertices = 3) { return MakeObject(name, &MakeMesh(name, vertices), {m_Material}); }

    // Null both for an object without a filter and for a filter without a mesh. The skip test
    // relies on this when it compares a refused candidate's mesh before and after.
    static Mesh* FilterMesh(GameObject& gameObject)
    {
        MeshFilter* filter = gameObject.QueryComponent<MeshFilter>();
        return filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    }

    static std::string FilterMeshName(GameObject& gameObject)
    {
        Mesh* mesh = FilterMesh(gameObject);
        return mesh != nullptr ? mesh->GetName() : "<none>";
    }

    // Keeps the order of `objects`. The combiner sorts the script array it is given, so a test
    // that still needs the first order must keep its own vector.
    static kavrin::Array* GameObjectArray(const std::vector<GameObject*>& objects)
    {
        kavrin::Array* array = kavrin_array_new(scripttest::CoreClass("GameObject"), objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
            kavrin_array_set_ref(array, uint32_t(i), Wrap(objects[i]));
        return array;
    }

    // A null root stands for the whole scene, and the combined mesh is then named after "scene"
    // and not after an object.
    static void CombineObjects(kavrin::Array* objects, GameObject* root, bool includeUnreadable)
    {
        Invoke<void>(CombinerMember("CombineObjects", {"gos", "staticBatchRoot", "includeUnreadable"}), nullptr, objects,
                     root != nullptr ? Wrap(root) : nullptr, includeUnreadable);
    }

    GfxDevice m_Device;
    // Borrowed from m_Objects, which holds the ownership. It is replaced in every SetUp and must
    // not be destroyed through this pointer.
    Material* m_Material = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};
}

TEST_F(StaticBatching, TheRecordsAndClassesAreRegistered)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    // The two sizes pin the layout of the records: a field added, removed or resized in one of
    // them normally changes its size and fails here.
    EXPECT_EQ(108, kavrin_class_value_size(scripttest::NestedClass("MeshSubsetCombineUtility", "MeshInstance")));
    EXPECT_EQ(80, kavrin_class_value_size(scripttest::NestedClass("MeshSubsetCombineUtility", "SubMeshInstance")));
}

// Each row adds one object to two plain ones and says whether the pass takes it.
TEST_F(StaticBatching, TheSkipTestsOfACandidate)
{
    std::string error;
    // The shader differs from a plain one by its DisableBatching tag. The row that uses it puts
    // the material in slot 1 behind an empty slot 0, so the skip test has to look past the first
    // material to refuse the object.
    Shader* noBatching = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/NoBatching", "", "Tag DisableBatching True\n").c_str(), &error);
    ASSERT_NE(nullptr, noBatching) << error;
    Own(noBatching);
    Material& unbatchable = Own(CreateObjectFromCode<Material>());
    unbatchable.SetShader(noBatching);

    struct Case
    {
        const char* what;
        // Called inside the loop, so a row's object exists only during its own pass and is not
        // around when the other rows are combined.
        std::function<GameObject&()> make;
        bool includeUnreadable;
        bool accepted;
    };
    const Case cases[] = {
        {"a plain object", [&]() -> GameObject& { return MakeGood("Case"); }, false, true},
        {"no mesh filter", [&]() -> GameObject& { return MakeObject("Case", nullptr, {m_Material}, false, true); }, false, false},
        {"a filter without a mesh", [&]() -> GameObject& { return MakeObject("Case", nullptr, {m_Material}); }, false, false},
        {"a mesh scripts may not read",
         [&]() -> GameObject& {
             Mesh& mesh = MakeMesh("Case", 3);
             mesh.SetIsReadable(false);
             return MakeObject("Case", &mesh, {m_Material});
         },
         false, false},
        {"a mesh scripts may not read, unreadable included",
         [&]() -> GameObject& {
             Mesh& mesh = MakeMesh("Case", 3);
             mesh.SetIsReadable(false);
             return MakeObject("Case", &mesh, {m_Material});
         },
         true, true},
        {"no renderer", [&]() -> GameObject& { return MakeObject("Case", &MakeMesh("Case", 3), {}, true, false); }, false, false},
        {"a disabled renderer",
         [&]() -> GameObject& {
             GameObject& made = MakeGood("Case");
             made.QueryComponent<MeshRenderer>()->SetEnabled(false);
             return made;
         },
         false, false},
        {"a renderer in a static batch already",
         [&]() -> GameObject& {
             GameObject& made = MakeGood("Case");
             // First submesh 0 and a count of 1: a range that is not empty marks the renderer as
             // already belonging to a batch.
             made.QueryComponent<MeshRenderer>()->SetStaticBatchInfo(0, 1);
             return made;
         },
         false, false},
        {"a shader that disables batching", [&]() -> GameObject& { return MakeObject("Case", &MakeMesh("Case", 3), {nullptr, &unbatchable}); }, false, false},
        {"a null material among others", [&]() -> GameObject& { return MakeObject("Case", &MakeMesh("Case", 3), {nullptr}); }, false, true},
        {"a mesh without vertices", [&]() -> GameObject& { return MakeObject("Case", &MakeMesh("Case", 0), {m_Material}); }, false, false},
        {"extra streams of another vertex count",
         [&]() -> GameObject& {
             GameObject& made = MakeGood("Case");
             // Four stream vertices against the three of the object's own mesh, so the object is
             // refused. The next row supplies three and is accepted.
             made.QueryComponent<MeshRenderer>()->SetAdditionalVertexStreams(&MakeMesh("Streams", 4));
             return made;
         },
         false, false},
        {"extra streams of the same vertex count",
         [&]() -> GameObject& {
             GameObject& made = MakeGood("Case");
             made.QueryComponent<MeshRenderer>()->SetAdditionalVertexStreams(&MakeMesh("Streams", 3));
             return made;
         },
         false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& first = MakeGood("First");
        GameObject& second = MakeGood("Second");
        GameObject& candidate = c.make();
        // Read before the pass, because an accepted candidate's filter points at the combined mesh
        // afterwards.
        Mesh* own = FilterMesh(candidate);
        CombineObjects(GameObjectArray({&first, &candidate, &second}), nullptr, c.includeUnreadable);

        Mesh* combined = FilterMesh(first);
        // First and Second are enough for a batch by themselves, so a combined mesh is expected
        // even when the candidate is refused.
        ASSERT_NE(nullptr, combined);
        EXPECT_EQ("Combined Mesh (root: scene)", FilterMeshName(first));
        EXPECT_EQ(combined, FilterMesh(second));
        // Three vertices per object: 3 + 3 + 3 = 9 with the candidate, 3 + 3 = 6 without it.
        EXPECT_EQ(c.accepted ? 9u : 6u, combined->GetVertexCount());
        // A refused candidate keeps what it had. For the rows without a filter or without a mesh
        // that is null on both sides.
        EXPECT_EQ(c.accepted ? combined : own, FilterMesh(candidate));
        if (MeshRenderer* renderer = candidate.QueryComponent<MeshRenderer>(); renderer != nullptr && c.accepted)
        {
            EXPECT_EQ(nullptr, renderer->GetAdditionalVertexStreams()) << "the combined mesh carries the streams";
            EXPECT_TRUE(renderer->GetEnabled());
        }
        for (GameObject* gameObject : {&first, &candidate, &second})
        {
            DestroyObjectHighLevel(gameObject);
            // Taken off the list as well as destroyed; a pointer left behind would be destroyed
            // again by TearDown.
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
        }
        // No list holds the combined mesh, so the row destroys it, after the objects whose filters
        // point at it.
        DestroySingleObject(combined);
    }
}

// Candidates sort by the shared material's id, then by the baked lightmap index; the objects'
// array itself is sorted.
TEST_F(StaticBatching, CandidatesSortByMaterialThenLightmap)
{
    kavrin::Class* orderClass = NestedOfCombiner("BatchOrder");
    kavrin::Method* materialKey = scripttest::FindMember(orderClass, "MaterialKey", {"renderer"});
    kavrin::Method* lightmapKey = scripttest::FindMember(orderClass, "LightmapKey", {"renderer"});
    kavrin::Method* rendererOf = scripttest::FindMember(orderClass, "RendererOf", {"go"});
    kavrin::Method* compare = scripttest::FindMember(orderClass, "Compare", {"a", "b"});
    // Compare is called on an instance, while the three helpers above are called without one.
    Obj order = kavrin_object_new(orderClass);

    // A missing renderer gets the same keys as a renderer with no material (0) and no lightmap
    // (-1), so the comparison needs no special case for it.
    EXPECT_EQ(0, Invoke<int32_t>(materialKey, nullptr, (Obj) nullptr));
    EXPECT_EQ(-1, Invoke<int32_t>(lightmapKey, nullptr, (Obj) nullptr));
    EXPECT_EQ(nullptr, Invoke<Obj>(rendererOf, nullptr, (Obj) nullptr));
    EXPECT_EQ(nullptr, Invoke<Obj>(rendererOf, nullptr, Wrap(&MakeObject("Bare", nullptr, {}, false, true)))) << "no mesh filter";

    Material& low = *m_Material;
    Material& high = Own(CreateObjectFromCode<Material>());
    Material* byId[2] = {&low, &high};
    // The order in which instance ids are handed out is not relied on: the two materials are put
    // in id order here, so that rows can speak of the lower and the higher one.
    if (low.GetInstanceID() > high.GetInstanceID())
        std::swap(byId[0], byId[1]);
    struct Row
    {
        int material;      // 0 lower id, 1 higher id, -1 none
        int lightmap;      // 0xFFFF: none
    };
    // Rows 0 and 5 have equal keys and must compare as 0 although they are different objects. Row
    // 2 has no lightmap, which counts as -1, so it sorts before row 0 of the same material: -1 is
    // below 3.
    const Row rows[] = {{1, 3}, {0, 7}, {1, 0xFFFF}, {-1, 2}, {0, 2}, {1, 3}};
    std::vector<GameObject*> objects;
    for (const Row& row : rows)
    {
        GameObject& made = MakeObject("Sorted", &MakeMesh("Sorted", 3), {row.material >= 0 ? byId[row.material] : nullptr});
        made.QueryComponent<MeshRenderer>()->SetLightmapIndex(uint16_t(row.lightmap));
        objects.push_back(&made);
    }
    // Reads an object's sort keys through the script helpers and not from the native renderer, so
    // the checks below use the values the combiner itself sorts by.
    auto keyOf = [&](GameObject* gameObject) {
        Obj renderer = Invoke<Obj>(rendererOf, nullptr, Wrap(gameObject));
        EXPECT_EQ(Wrap(gameObject->QueryComponent<MeshRenderer>()), renderer);
        return std::make_pair(Invoke<int32_t>(materialKey, nullptr, renderer), Invoke<int32_t>(lightmapKey, nullptr, renderer));
    };
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const std::pair<int32_t, int32_t> key = keyOf(objects[i]);
        EXPECT_EQ(rows[i].material >= 0 ? byId[rows[i].material]->GetInstanceID() : 0, key.first);
        EXPECT_EQ(rows[i].lightmap == 0xFFFF ? -1 : rows[i].lightmap, key.second);
        for (size_t j = 0; j < objects.size(); ++j)
        {
            const std::pair<int32_t, int32_t> other = keyOf(objects[j]);
            // Pairs compare by material id first and by lightmap second, the order Compare has to
            // follow. Row 4 (lower id, 2) against row 1 (lower id, 7) gives -1, and the reverse
            // gives 1.
            const int32_t expected = i == j ? 0 : (key < other ? -1 : (other < key ? 1 : 0));
            EXPECT_EQ(expected, Invoke<int32_t>(compare, order, Wrap(objects[i]), Wrap(objects[j]))) << i << " against " << j;
        }
    }

    kavrin::Array* array = GameObjectArray(objects);
    // The sorted order is read from this same array afterwards, so the array must be the one
    // passed in and not a copy.
    CombineObjects(array, nullptr, false);
    std::vector<std::pair<int32_t, int32_t>> sorted;
    // The elements are script wrappers now; the instance id leads back to the native object that
    // keyOf expects.
    for (uint32_t i = 0; i < array->length; ++i)
        sorted.push_back(keyOf(static_cast<GameObject*>(
            GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(kavrin::ArrayElements<Obj>(array)[i])))));
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(objects.size(), sorted.size());
}

// Batches hold at most 64000 vertices; a batch of one object is left alone; later batches of one
// pass carry their number in the combined mesh's name.
TEST_F(StaticBatching, TheVertexLimitCutsBatches)
{
    struct Case
    {
        std::vector<int> vertices;
        std::vector<const char*> names;   // the filter mesh's name of each object afterwards
    };
    // In row one 40000 + 40000 passes the limit, leaving two batches of one that keep their own
    // meshes. In row two 32000 + 32000 is exactly 64000 and still fits. In row three the first two
    // make 60000, and the third would bring 90000, so it starts a new batch and stays alone there.
    // In row four that second batch gets a partner and the name ending in 2.
    const Case cases[] = {
        {{40000, 40000}, {"Own0", "Own1"}},
        {{32000, 32000}, {"Combined Mesh (root: Level)", "Combined Mesh (root: Level)"}},
        {{30000, 30000, 30000}, {"Combined Mesh (root: Level)", "Combined Mesh (root: Level)", "Own2"}},
        {{30000, 30000, 30000, 30000},
         {"Combined Mesh (root: Level)", "Combined Mesh (root: Level)", "Combined Mesh (root: Level) 2", "Combined Mesh (root: Level) 2"}},
        // The lone first object still used up batch number 1.
        {{40000, 30000, 30000}, {"Own0", "Combined Mesh (root: Level) 2", "Combined Mesh (root: Level) 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices.size());
        // The root has neither filter nor renderer and is not in the array; it supplies the name
        // "Level" and the parent. It is made first so that its children are destroyed before it.
        GameObject& root = MakeObject("Level", nullptr, {}, false, false);
        std::vector<GameObject*> objects;
        for (size_t i = 0; i < c.vertices.size(); ++i)
        {
            const std::string name = "Own" + std::to_string(i);
            objects.push_back(&MakeObject(name.c_str(), &MakeMesh(name.c_str(), c.vertices[i]), {m_Material}));
            objects.back()->QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
        }
        CombineObjects(GameObjectArray(objects), &root, false);
        std::vector<Mesh*> combined;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            EXPECT_EQ(c.names[i], FilterMeshName(*objects[i])) << i;
            // The rfind call with position 0 is a test for the prefix "Combined". Several filters
            // share one mesh, so a mesh is collected the first time it is met and destroyed once
            // below.
            if (FilterMeshName(*objects[i]).rfind("Combined", 0) == 0 && std::find(combined.begin(), combined.end(), FilterMesh(*objects[i])) == combined.end())
                combined.push_back(FilterMesh(*objects[i]));
        }
        for (Mesh* mesh : combined)
        {
            EXPECT_LE(mesh->GetVertexCount(), 64000u);
            DestroySingleObject(mesh);
        }
        // The rows reuse the names and the root, so the scene is emptied before the next one.
        DestroyGameObjects();
    }
}

// The public front end over a real hierarchy: the objects under the root share one combined mesh
// in the root's space, each renderer draws its own submesh range, a renderer with more materials
// than submeshes is warned about and cut back, and objects outside the root are left alone.
TEST_F(StaticBatching, CombiningUnderARootPointsRenderersAtTheCombinedMesh)
{
    GameObject& root = MakeObject("Level", nullptr, {}, false, false);
    Transform& rootTransform = *root.QueryComponent<Transform>();
    // The offset makes the choice of space visible: in world space the centre checked below would
    // lie at x = 7 and not at x = 2.
    rootTransform.SetPosition(Vector3f(5, 0, 0));
    Material& second = Own(CreateObjectFromCode<Material>());
    Material& third = Own(CreateObjectFromCode<Material>());
    // The wide object's shared material has the lower id, so it sorts first.
    Material* lower = m_Material;
    Material* higher = &second;
    if (lower->GetInstanceID() > higher->GetInstanceID())
        std::swap(lower, higher);
    // Two submeshes under three materials are what sets off the warning and the cut to two
    // materials.
    Mesh& twoParts = MakeMesh("TwoParts", 4, 2);
    GameObject& wide = MakeObject("Wide", &twoParts, {lower, higher, &third});
    GameObject& plain = MakeObject("Plain", &MakeMesh("Plain", 3), {higher});
    GameObject& outside = MakeGood("Outside");
    Mesh* outsideMesh = FilterMesh(outside);
    wide.QueryComponent<Transform>()->SetParent(&rootTransform);
    // Set after the parenting, so the value is relative to the root whatever SetParent did to the
    // position.
    wide.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
    plain.QueryComponent<Transform>()->SetParent(&rootTransform);
    plain.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 2, 0));

    // Starts right before the call, so the log of the scene's set-up is not part of what Verify
    // sees. The expected warning must also carry the wide object's renderer as its context.
    LogCapture log;
    Invoke<void>(scripttest::M("StaticBatchingUtility", "Combine", {"staticBatchRoot"}), nullptr, Wrap(&root));
    log.Expect(kLogTypeWarning, "Mesh 'TwoParts' has 2 submeshes but the renderer has 3 materials. Only the first 2 materials are kept for static batching.")
        .InstanceID(wide.QueryComponent<MeshRenderer>()->GetInstanceID());
    log.Verify();

    Mesh* combined = FilterMesh(wide);
    ASSERT_NE(nullptr, combined);
    EXPECT_EQ(std::string("Combined Mesh (root: Level)"), combined->GetName());
    EXPECT_EQ(combined, FilterMesh(plain));
    EXPECT_EQ(outsideMesh, FilterMesh(outside));
    // 4 + 3 vertices and, on the next line, 2 + 1 submeshes.
    EXPECT_EQ(7u, combined->GetVertexCount());
    EXPECT_EQ(3u, combined->GetSubMeshCount());
    EXPECT_EQ(2, wide.QueryComponent<MeshRenderer>()->GetMaterialCount());

    // The wide object's two submeshes come first.
    const StaticBatchInfo& wideRange = wide.QueryComponent<MeshRenderer>()->GetStaticBatchInfo();
    const StaticBatchInfo& plainRange = plain.QueryComponent<MeshRenderer>()->GetStaticBatchInfo();
    EXPECT_EQ(0, wideRange.firstSubMesh);
    EXPECT_EQ(2, wideRange.subMeshCount);
    // The wide object takes submeshes 0 and 1, so the plain object's single one is number 2.
    EXPECT_EQ(2, plainRange.firstSubMesh);
    EXPECT_EQ(1, plainRange.subMeshCount);
    for (GameObject* member : {&wide, &plain})
    {
        MeshRenderer& renderer = *member->QueryComponent<MeshRenderer>();
        EXPECT_EQ(rootTransform.GetInstanceID(), renderer.GetStaticBatchRoot().GetInstanceID());
        // The batch index is the combined mesh's own instance id, so the members of one batch
        // share it.
        EXPECT_EQ(combined->GetInstanceID(), renderer.GetStaticBatchIndex());
        EXPECT_TRUE(renderer.GetEnabled());
    }

    // Vertices in the root's space (the root's own offset taken off): the wide object's (0..3, 0, 0)
    // moved 1 along x, the plain object's (0..2, 0, 0) moved 2 up. The combined mesh keeps only
    // its box and indices once uploaded; the plain object's indices follow the wide object's four
    // vertices.
    EXPECT_EQ(Vector3f(2, 1, 0), combined->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(2, 1, 0), combined->GetBounds().GetExtent());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    ASSERT_TRUE(combined->GetIndices(indices, 2, true));
    // The plain object's triangle 0, 1, 2 moved up by the wide object's 4 vertices.
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6}), std::vector<uint32_t>(indices.begin(), indices.end()));

    // Combined renderers are not taken again.
    Invoke<void>(scripttest::M("StaticBatchingUtility", "Combine", {"staticBatchRoot"}), nullptr, Wrap(&root));
    // Both renderers now have a submesh range, so the second call skips them and the filter keeps
    // its mesh.
    EXPECT_EQ(combined, FilterMesh(wide));
    DestroySingleObject(combined);
}

// Without a root every game object of the scene is a candidate; with only static objects asked
// for, none qualifies (the engine answers that no game object is static-batchable).
TEST_F(StaticBatching, CollectingWithoutARootAndOnlyStatic)
{
    GameObject& first = MakeGood("First");
    GameObject& second = MakeGood("Second");
    Mesh* own = FilterMesh(first);
    // The arguments are no root, only static objects, and no unreadable meshes. The unchanged
    // filter shows that nothing was combined.
    Invoke<void>(CombinerMember("CollectAndCombine", {"staticBatchRoot", "onlyStatic", "includeUnreadable"}), nullptr, (Obj) nullptr, true, false);
    EXPECT_EQ(own, FilterMesh(first));

    Invoke<void>(CombinerMember("CombineUnderRoot", {"staticBatchRoot"}), nullptr, (Obj) nullptr);
    // The whole scene is collected here, so an object left over from elsewhere could join the
    // batch or take its place in the order. The fixture's clean-up after each test keeps that from
    // happening.
    EXPECT_EQ("Combined Mesh (root: scene)", FilterMeshName(first));
    EXPECT_EQ(FilterMesh(first), FilterMesh(second));
    // Both filters share this mesh, so it is destroyed once.
    DestroySingleObject(FilterMesh(first));
}
