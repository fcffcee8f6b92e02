// The widget library's graphic base over real game objects, rect transforms, canvases, canvas
// groups and canvas renderers, in its own process: the default quad read back from the renderer,
// dirty marking and what it queues, the rebuild stages, culling, the mesh limit (the old mesh
// kept), mesh and material modifiers, the raycast filter walk, cross-fades, the per-canvas
// registry, and a graphic destroyed in its own rebuild.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/Graphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The flag leaves out the boot's static-init step; SetUpTestSuite below brings up the object
// layer, the managed runtime, the managers, the job system and the device itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace GraphicTests
{
// The class registrations, the assembly list in SetUpTestSuite and the lookups in AddScript all go
// through this one name; if they differed, the test classes would not be found.
const char kAssembly[] = "GraphicTests.dll";
using namespace ZolvaEngine::UI;
using ZolvaEngine::Color;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using ScriptMaterial = ZolvaEngine::Material;

// A graphic on the vertex-helper road; it may add vertices after its quad, or destroy its own
// object while it is rebuilt.
struct TestGraphic
{
    // The base has to stay the first member: AddScript<Graphic> hands the instance out as a
    // Graphic*, and tests cast that pointer back to TestGraphic* to set the fields below.
    Graphic base;
    // The constructor sets neither this nor destroyInRebuild. The checks for a plain four-vertex
    // quad count on a new instance starting with zero and false.
    int32_t extraVertices;
    bool destroyInRebuild;
};

// A graphic that keeps the mesh road and answers its own colour.
struct LegacyGraphic
{
    Graphic base;
};

// Logs each call and adds one vertex, so the count the next modifier logs shows both that this one
// ran and that it ran first.
struct MeshModifier
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
};

struct MaterialModifier
{
    ZolvaEngine::MonoBehaviour base;
    // Returned whatever base material comes in, so a test can tell the modifier's result from the
    // graphic's own material by comparing pointers.
    ScriptMaterial* replacement;
};

// A raycast filter with a fixed answer; the tag in the call log shows which filters were asked and
// in what order.
struct Filter
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
    bool answer;
};

// One log in call order for all the test classes. Tests compare it whole, so an extra, missing or
// swapped call fails; they clear it just before the step they check.
std::vector<std::string> g_Calls;

// Graphic_ctor leaves the legacy flag on, which LegacyGraphic relies on, so it is cleared only
// after the base constructor has run.
void TestGraphic_ctor(TestGraphic* self)
{
    Graphic_ctor(&self->base);
    self->base.m_UseLegacyMeshGeneration = false;
}

// The base call comes first, so the quad keeps vertices 0 to 3 and its six indices. The extra
// vertices follow at the origin without triangles: they raise the vertex count and nothing else.
void TestGraphic_OnPopulateMesh(TestGraphic* self, VertexHelper* vh)
{
    Graphic_OnPopulateMesh(&self->base, vh);
    for (int32_t i = 0; i < self->extraVertices; ++i)
        VertexHelper_AddVert(vh, Vector3{0, 0, 0}, ZolvaEngine::Color32{0, 0, 0, 255}, Vector2{0, 0});
    // Destroys the whole game object, renderer included, while the caller is still in the middle
    // of rebuilding this graphic. It comes last because self is not to be used for further work
    // afterwards.
    if (self->destroyInRebuild)
        ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::Component_get_gameObject(&self->base.base.base.base.base)));
}

void LegacyGraphic_ctor(LegacyGraphic* self) { Graphic_ctor(&self->base); }
// Leaves m_Color alone, which stays white. A quad built from the field would come out with green
// at 255, one built through the virtual getter with green at 0.
Color LegacyGraphic_get_color(LegacyGraphic*) { return Color{1, 0, 0, 1}; }
// Logs the call, then hands on to the base version, so the mesh is still built and can be read
// back from the renderer.
void LegacyGraphic_UpdateGeometry(LegacyGraphic* self)
{
    g_Calls.push_back("legacy geometry");
    Graphic_UpdateGeometry(&self->base);
}

// The count is taken before this modifier adds its own vertex. On a plain quad the first modifier
// logs 4 and the second 5, and the mesh ends with 6 vertices.
void MeshModifier_ModifyMesh(MeshModifier* self, VertexHelper* verts)
{
    g_Calls.push_back("modify " + std::to_string(self->tag) + " at " + std::to_string(VertexHelper_get_currentVertCount(verts)));
    VertexHelper_AddVert(verts, Vector3{100, 100, 0}, ZolvaEngine::Color32{1, 2, 3, 4}, Vector2{0, 0});
}
// The overload for the mesh road. Its log text differs from the one above, so a graphic that took
// the wrong road would show up in the compared call list.
void MeshModifier_ModifyMeshLegacy(MeshModifier* self, ZolvaEngine::Mesh*) { g_Calls.push_back("modify mesh " + std::to_string(self->tag)); }

// The log records only whether a base material was passed, not which one; the answer is the
// replacement field as it stands, null included.
ScriptMaterial* MaterialModifier_GetModifiedMaterial(MaterialModifier* self, ScriptMaterial* baseMaterial)
{
    g_Calls.push_back(std::string("material from ") + (baseMaterial ? "a material" : "none"));
    return self->replacement;
}

bool Filter_IsRaycastLocationValid(Filter* self, Vector2, ZolvaEngine::Camera*)
{
    g_Calls.push_back("filter " + std::to_string(self->tag));
    return self->answer;
}
}

// These blocks make the structs above known to the managed runtime. The class name in the
// declaration must match the string given to AddScript, and a method text with "override" stands
// for a slot of the base class, which the dispatch tests depend on.
KAVRIN_BEGIN_CLASS(GraphicTests_TestGraphic, GraphicTests::TestGraphic, GraphicTests::kAssembly,
                   "public class GraphicTests.TestGraphic : ZolvaEngine.UI.Graphic")
    KAVRIN_FIELD(extraVertices, "public")
    KAVRIN_FIELD(destroyInRebuild, "public")
    KAVRIN_METHOD(GraphicTests::TestGraphic_ctor, "public .ctor()")
    KAVRIN_METHOD(GraphicTests::TestGraphic_OnPopulateMesh, "protected override OnPopulateMesh(vh)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(GraphicTests_LegacyGraphic, GraphicTests::LegacyGraphic, GraphicTests::kAssembly,
                   "public class GraphicTests.LegacyGraphic : ZolvaEngine.UI.Graphic")
    KAVRIN_METHOD(GraphicTests::LegacyGraphic_ctor, "public .ctor()")
    KAVRIN_METHOD(GraphicTests::LegacyGraphic_get_color, "public override get_color()")
    KAVRIN_METHOD(GraphicTests::LegacyGraphic_UpdateGeometry, "protected override UpdateGeometry()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(GraphicTests_MeshModifier, GraphicTests::MeshModifier, GraphicTests::kAssembly,
                   "public class GraphicTests.MeshModifier : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.IMeshModifier")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(GraphicTests::MeshModifier_ModifyMesh, "public virtual ModifyMesh(verts)")
    KAVRIN_METHOD(GraphicTests::MeshModifier_ModifyMeshLegacy, "public virtual ModifyMesh(mesh)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(GraphicTests_MaterialModifier, GraphicTests::MaterialModifier, GraphicTests::kAssembly,
                   "public class GraphicTests.MaterialModifier : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.IMaterialModifier")
    KAVRIN_FIELD(replacement, "public")
    KAVRIN_METHOD(GraphicTests::MaterialModifier_GetModifiedMaterial, "public virtual GetModifiedMaterial(baseMaterial)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(GraphicTests_Filter, GraphicTests::Filter, GraphicTests::kAssembly,
                   "public class GraphicTests.Filter : ZolvaEngine.MonoBehaviour, ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(answer, "public")
    KAVRIN_METHOD(GraphicTests::Filter_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(sp, eventCamera)")
KAVRIN_END_CLASS()

namespace GraphicTests
{
// Only x and y are kept from a vertex position; Positions drops z.
struct Corner
{
    float x, y;
};

class GraphicTest : public testing::Test
{
protected:
    // Runs once for the suite, and its order matters: the runtime first, then the two extra
    // assemblies in the manager's lists, then PostLoadStartup, which works from those lists. The
    // device is set before the global shader state is created.
    static void SetUpTestSuite()
    {
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.UIModule.dll", 4);
        // Names and types are parallel lists, so each name needs its entry in the other list at
        // the same position.
        for (const char* name : {"ZolvaEngine.UI.dll", kAssembly})
        {
            manager->GetAssemblyNames().push_back(name);
            manager->GetAssemblyTypes().push_back(0);
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Holds the messages logged during start-up; its scope ends right after the call, so
            // later logging is not affected by it.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // This and the two checks further down create only what is still missing, so a part that
        // start-up has already made is not made twice.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
        SetGfxDevice(&Device());
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
    }
    static RecordingGfxDevice& Device()
    {
        // A function-local static, because SetGfxDevice receives its address and the device must
        // outlive each single test.
        static RecordingGfxDevice device;
        return device;
    }

    // The two registries, the graphic statics and the call log are shared by the whole process.
    // Without these resets a queue entry or cached object from one test could change the counts of
    // the next.
    void SetUp() override
    {
        g_Calls.clear();
        CanvasUpdateRegistry_ResetForTests();
        GraphicRegistry_ResetForTests();
        Graphic_ResetStaticsForTests();
    }

    void TearDown() override
    {
        // The list holds instance IDs, not pointers, because tests destroy some objects
        // themselves: a destroyed one resolves to null and is passed over. Going backwards removes
        // the latest roots first.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        CanvasUpdateRegistry_ResetForTests();
        GraphicRegistry_ResetForTests();
        // The handles go last, so the managed objects they hold stay valid while the native
        // objects are destroyed and the registries are reset.
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        // Runs after each test, so a component list borrowed from the pool and not returned on any
        // path the test took shows up here.
        EXPECT_EQ(0, ObjectPool_get_countActive(ListPool_Pool())) << "every borrowed component list is given back";
    }

    // Makes an object with a RectTransform and, if named, one more component. Only a node without
    // a parent is recorded for TearDown, since children are destroyed with their parent. A test
    // that later detaches a child must record it itself.
    GameObject& Node(const char* name, GameObject* parent, const char* component = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", component, nullptr);
        // The false keeps the child's local values instead of its world position, so the rect set
        // by a test is not recomputed by the reparenting.
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            m_Objects.push_back(go->GetInstanceID());
        return *go;
    }

    // T is not checked against className: it must be the struct registered under that name, or the
    // one it starts with, as Graphic does for TestGraphic. On an active object a graphic is
    // already enabled and registered with its canvas when this returns.
    template <class T>
    T* AddScript(GameObject& go, const char* className)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class is set before the component joins the object, so the component already
        // has its managed instance when the object takes it in.
        behaviour->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "GraphicTests", className));
        go.AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // A canvas root with a child that carries a canvas renderer and the graphic.
    struct Scene
    {
        GameObject* root;
        GameObject* leaf;
        Graphic* graphic;
    };
    // The script is added last, when the canvas, the renderer and the rect are in place, because
    // enabling the graphic looks up its canvas and registers with it. The pivot and size given
    // here put the corners at plus or minus 50 and 25.
    Scene MakeScene(const char* graphicClass = "TestGraphic")
    {
        GameObject& root = Node("Root", nullptr, "Canvas");
        GameObject& leaf = Node("Leaf", &root, "CanvasRenderer");
        SetRect(leaf, {0.5f, 0.5f}, {100, 50});
        auto* graphic = AddScript<Graphic>(leaf, graphicClass);
        return {&root, &leaf, graphic};
    }

    // Both anchors sit on the same point, so the parent's size adds nothing and the rect's size is
    // exactly sizeDelta. That also lets a test give a negative width or height.
    static void SetRect(GameObject& go, Vector2f pivot, Vector2f size)
    {
        UI::RectTransform* rect = go.QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
        rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
        rect->SetPivot(pivot);
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(Vector2f(0, 0));
    }

    static UI::CanvasRenderer& RendererOf(GameObject& go) { return *go.QueryComponent<UI::CanvasRenderer>(); }

    // The canvases' will-render event, as the canvas system raises it each frame.
    static void Frame()
    {
        // Checks only what escapes the event itself. An exception thrown inside one graphic's
        // rebuild is logged instead, so a test that expects such a failure counts log entries and
        // this check still passes.
        kavrin::Method* send = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "SendWillRenderCanvases", 0);
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(send, nullptr, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
    }

    // Reads the corners back from the mesh the renderer holds, so the result covers the whole way
    // from rect to renderer. A cleared renderer and a mesh without vertices both give an empty
    // list; a test that must tell them apart looks at GetMeshData.
    static std::vector<Corner> Positions(GameObject& go)
    {
        std::vector<Corner> corners;
        const SharedMeshData* data = RendererOf(go).GetMeshData();
        if (data == nullptr)
            return corners;
        const VertexData& vertices = data->GetVertexData();
        const uint8_t* p = vertices.GetChannelDataPtr(ShaderChannel::Position);
        const uint32_t stride = vertices.GetChannelStride(ShaderChannel::Position);
        for (uint32_t i = 0; p != nullptr && i < vertices.GetVertexCount(); ++i)
        {
            // Vertices may be interleaved with other channels, so each position is found by stride
            // and copied out byte by byte rather than read through a float pointer.
            float xyz[3];
            std::memcpy(xyz, p + i * stride, sizeof(xyz));
            corners.push_back({xyz[0], xyz[1]});
        }
        return corners;
    }

    static std::vector<uint32_t> MeshIndices(GameObject& go)
    {
        std::vector<uint32_t> indices;
        const SharedMeshData* data = RendererOf(go).GetMeshData();
        if (data == nullptr)
            return indices;
        // The buffer's size is divided by the size of one index: with 2-byte indices, 12 bytes
        // give the 6 indices of a quad.
        for (size_t i = 0; i < data->m_IndexBuffer.size() / data->GetIndexSize(); ++i)
            indices.push_back(data->GetIndex(i));
        return indices;
    }

    // Precondition: the renderer has a mesh. The quad test therefore leaves its loop body before
    // this call when no corners are expected.
    static std::vector<ColorRGBA32> MeshColors(GameObject& go)
    {
        std::vector<ColorRGBA32> colors;
        const SharedMeshData* data = RendererOf(go).GetMeshData();
        const VertexData& vertices = data->GetVertexData();
        const uint8_t* p = vertices.GetChannelDataPtr(ShaderChannel::Color);
        const uint32_t stride = vertices.GetChannelStride(ShaderChannel::Color);
        for (uint32_t i = 0; p != nullptr && i < vertices.GetVertexCount(); ++i)
        {
            ColorRGBA32 c;
            std::memcpy(&c, p + i * stride, sizeof(c));
            colors.push_back(c);
        }
        return colors;
    }

    // Looks only in the graphic rebuild queue; a graphic waiting for a layout rebuild alone does
    // not count as queued.
    static bool Queued(Graphic* graphic)
    {
        return IndexedSet_Contains(CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue, reinterpret_cast<kavrin::Object*>(graphic));
    }

    // Looks the method up on the base class by name and parameter count, so the result is
    // Graphic's own entry even when the object's class overrides it.
    static kavrin::Method* GraphicMember(const char* name, int params)
    {
        return kavrin_class_get_method_from_name(ZolvaEngine_UI_Graphic, name, params);
    }

    // Runs a message the engine sends by name (resolved to the most derived override).
    static void Message(Graphic* graphic, const char* name)
    {
        // The base entry only names the slot; the object's class then decides which override is
        // run, as with a message from the engine.
        kavrin::Object* target = reinterpret_cast<kavrin::Object*>(graphic);
        kavrin::Method* method = kavrin_object_get_virtual_method(target, GraphicMember(name, 0));
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(method, target, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
    }

    // Counts the calls of a dirty callback.
    ZolvaEngine::Events::ZolvaAction* Counter(int* count)
    {
        static int* s_Target = nullptr;
        (void)s_Target;
        // The position in the list picks the slot, and there are three slots, so one test can have
        // at most three counters. The int must live as long as the callback can still run; tests
        // use locals.
        m_Counters.push_back(count);
        return CounterDelegate(m_Counters.size() - 1);
    }
    // Defined further down, because its body needs the registered class GraphicTests_Counters,
    // which in turn needs the slot functions that follow this fixture.
    ZolvaEngine::Events::ZolvaAction* CounterDelegate(size_t index);

    static ZolvaEngine::Object* ScriptOf(Object* native) { return reinterpret_cast<ZolvaEngine::Object*>(ScriptingWrapperFor(native)); }
    static ZolvaEngine::Canvas* ScriptCanvas(GameObject& go) { return reinterpret_cast<ZolvaEngine::Canvas*>(ScriptOf(go.QueryComponent<UI::Canvas>())); }

    // Puts a strong handle on a managed object that only native locals refer to, so a collection
    // in the middle of a test cannot take it. TearDown frees the handle.
    uint32_t Keep(void* object)
    {
        m_Handles.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(object), false));
        return m_Handles.back();
    }

    // Root objects only, by instance ID; see Node and TearDown.
    std::vector<InstanceID> m_Objects;
    std::vector<uint32_t> m_Handles;
    std::vector<int*> m_Counters;
};

// Dirty callbacks: static methods that bump one of a few counters.
int* g_CounterSlots[3] = {};
// A dirty callback takes no argument and the delegate has no target, so each function reaches its
// test's counter through a global slot of its own.
void CountSlot0() { ++*g_CounterSlots[0]; }
void CountSlot1() { ++*g_CounterSlots[1]; }
void CountSlot2() { ++*g_CounterSlots[2]; }
}

KAVRIN_BEGIN_CLASS(GraphicTests_Counters, kavrin::Object, GraphicTests::kAssembly, "public static class GraphicTests.Counters")
    KAVRIN_METHOD(GraphicTests::CountSlot0, "public static Count0()")
    KAVRIN_METHOD(GraphicTests::CountSlot1, "public static Count1()")
    KAVRIN_METHOD(GraphicTests::CountSlot2, "public static Count2()")
KAVRIN_END_CLASS()

namespace GraphicTests
{
// Ties one counter to one static method. For index 1, slot 1 points at the second counter, the
// name becomes "Count1", and the delegate runs CountSlot1.
ZolvaEngine::Events::ZolvaAction* GraphicTest::CounterDelegate(size_t index)
{
    g_CounterSlots[index] = m_Counters[index];
    const std::string name = "Count" + std::to_string(index);
    kavrin::Method* method = kavrin_class_get_method_from_name(GraphicTests_Counters, name.c_str(), 0);
    // The target is null because the method is static.
    auto* action = reinterpret_cast<ZolvaEngine::Events::ZolvaAction*>(kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, method));
    Keep(action);
    return action;
}

// The corners run lower left, upper left, upper right, lower right, each measured from the pivot.
// Pivot 0.5 and width 100 give x from -50 to 50; pivot 0 and width 30 give 0 to 30.
TEST_F(GraphicTest, TheDefaultQuadCoversTheRectInTheGraphicsColour)
{
    struct Case
    {
        const char* name;
        Vector2f pivot;
        Vector2f size;
        // An empty list means that no vertex is expected, which differs from the zero-size case,
        // where four vertices fall on one point.
        std::vector<Corner> corners;
    };
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {100, 50}, {{-50, -25}, {-50, 25}, {50, 25}, {50, -25}}},
        {"lower left pivot", {0, 0}, {30, 40}, {{0, 0}, {0, 40}, {30, 40}, {30, 0}}},
        {"zero size still populates", {0.5f, 0.5f}, {0, 0}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"negative width draws nothing", {0.5f, 0.5f}, {-10, 20}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene = MakeScene();
        SetRect(*scene.leaf, c.pivot, c.size);
        // Green at 0.5 checks the rounding and alpha at 2 checks the clamp.
        Graphic_set_color(scene.graphic, Color{1.0f, 0.5f, 0.0f, 2.0f});
        Frame();
        std::vector<Corner> corners = Positions(*scene.leaf);
        ASSERT_EQ(c.corners.size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
        {
            EXPECT_EQ(c.corners[i].x, corners[i].x) << i;
            EXPECT_EQ(c.corners[i].y, corners[i].y) << i;
        }
        if (c.corners.empty())
            continue;
        // Two triangles, 0-1-2 and 2-3-0, that share the diagonal from lower left to upper right.
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0}), MeshIndices(*scene.leaf));
        for (const ColorRGBA32& color : MeshColors(*scene.leaf))
        {
            // Clamped to 0..1, times 255, truncated: 0.5 gives 127, 2 gives 255.
            EXPECT_EQ(255, color.r);
            EXPECT_EQ(127, color.g);
            EXPECT_EQ(0, color.b);
            EXPECT_EQ(255, color.a);
        }
        EXPECT_FALSE(scene.graphic->m_VertsDirty);
        EXPECT_FALSE(scene.graphic->m_MaterialDirty);
    }
}
}

namespace GraphicTests
{
TEST_F(GraphicTest, ColourAndMaterialSettersMarkOnlyRealChanges)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    // Enabling the graphic marked everything. This frame clears those flags, so that the cases
    // which expect no mark start from a clean state.
    Frame();
    int verts = 0, material = 0;
    Graphic_RegisterDirtyVerticesCallback(scene.graphic, Counter(&verts));
    Graphic_RegisterDirtyMaterialCallback(scene.graphic, Counter(&material));
    struct Case
    {
        const char* name;
        Color value;
        bool marks;
    };
    // The cases build on each other: each compares with the colour the one before left behind, so
    // "the same again" only works right after "alpha alone".
    const Case cases[] = {
        {"equal in all four channels", {1, 1, 1, 1}, false},
        {"alpha alone", {1, 1, 1, 0.5f}, true},
        {"the same again", {1, 1, 1, 0.5f}, false},
        {"red alone", {0.25f, 1, 1, 0.5f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        verts = 0;
        Graphic_Virtual_set_color(scene.graphic, c.value);
        // The setter calls back synchronously, so the count is complete before any frame runs; the
        // flag and the queue entry must agree with it.
        EXPECT_EQ(c.marks ? 1 : 0, verts);
        EXPECT_EQ(c.marks, scene.graphic->m_VertsDirty);
        EXPECT_EQ(c.marks, Queued(scene.graphic));
        // Rebuilds the graphic and clears its flag and queue entry, so the next case sees only its
        // own effect.
        Frame();
    }

    // Material: none gives the default; the same object twice marks once.
    ScriptMaterial* defaultMaterial = Graphic_Virtual_get_defaultMaterial(scene.graphic);
    EXPECT_EQ(defaultMaterial, Graphic_Virtual_get_material(scene.graphic));
    // The material callback has been registered since before the colour cases, so zero here also
    // shows that a colour change leaves the material unmarked.
    EXPECT_EQ(0, material);
    Graphic_Virtual_set_material(scene.graphic, nullptr);
    EXPECT_EQ(0, material) << "none over none is no change";
    auto* own = reinterpret_cast<ScriptMaterial*>(ScriptOf(CreateObjectFromCode<Material>()));
    Graphic_Virtual_set_material(scene.graphic, own);
    Graphic_Virtual_set_material(scene.graphic, own);
    EXPECT_EQ(1, material);
    EXPECT_EQ(own, Graphic_Virtual_get_material(scene.graphic));
    Graphic_Virtual_set_material(scene.graphic, nullptr);
    // Going back to none is a real change, from own to null, and brings the count from 1 to 2.
    EXPECT_EQ(2, material);
    EXPECT_EQ(defaultMaterial, Graphic_Virtual_get_material(scene.graphic));
}

TEST_F(GraphicTest, ADisabledGraphicIgnoresEveryDirtyCall)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    // Clears the flags set on enabling; otherwise the checks below that both flags are false would
    // fail for that reason alone.
    Frame();
    int layout = 0, verts = 0, material = 0;
    Graphic_RegisterDirtyLayoutCallback(scene.graphic, Counter(&layout));
    Graphic_RegisterDirtyVerticesCallback(scene.graphic, Counter(&verts));
    Graphic_RegisterDirtyMaterialCallback(scene.graphic, Counter(&material));
    ZolvaEngine::Behaviour_set_enabled(&scene.graphic->base.base.base, false);
    g_Calls.clear();
    for (const char* call : {"SetAllDirty", "SetLayoutDirty", "SetVerticesDirty", "SetMaterialDirty"})
    {
        SCOPED_TRACE(call);
        kavrin::Object* exception = nullptr;
        // Calls each method straight on the disabled graphic, so the refusal has to come from the
        // method itself and not from a caller.
        kavrin_runtime_invoke(GraphicMember(call, 0), scene.graphic, nullptr, &exception);
        ASSERT_EQ(nullptr, exception);
    }
    // The counters only go up, so a sum of zero means that none of the three ran.
    EXPECT_EQ(0, layout + verts + material);
    EXPECT_FALSE(scene.graphic->m_VertsDirty);
    EXPECT_FALSE(scene.graphic->m_MaterialDirty);
    EXPECT_FALSE(Queued(scene.graphic));

    // Enabled again: everything is marked once, each callback runs once.
    ZolvaEngine::Behaviour_set_enabled(&scene.graphic->base.base.base, true);
    EXPECT_EQ(1, layout);
    EXPECT_EQ(1, verts);
    EXPECT_EQ(1, material);
    EXPECT_TRUE(Queued(scene.graphic));
}

TEST_F(GraphicTest, ADisabledGraphicLeavesItsCanvasTheQueuesAndItsRenderer)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    ZolvaEngine::Canvas* canvas = ScriptCanvas(*scene.root);
    EXPECT_EQ(canvas, Graphic_get_canvas(scene.graphic));
    EXPECT_TRUE(IndexedSet_Contains(GraphicRegistry_GetGraphicsForCanvas(canvas), reinterpret_cast<kavrin::Object*>(scene.graphic)));
    Frame();
    ASSERT_EQ(4u, Positions(*scene.leaf).size());
    // Puts the graphic in the queue first; otherwise finding it absent after the disable would
    // prove nothing.
    Graphic_Virtual_SetVerticesDirty(scene.graphic);
    ASSERT_TRUE(Queued(scene.graphic));
    ZolvaEngine::Behaviour_set_enabled(&scene.graphic->base.base.base, false);
    EXPECT_FALSE(Queued(scene.graphic));
    // Holds whether the canvas still has an entry or the lookup answers with the shared empty set.
    EXPECT_EQ(0, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(canvas)));
    EXPECT_EQ(nullptr, RendererOf(*scene.leaf).GetMeshData()) << "the renderer is cleared";
    EXPECT_TRUE(scene.graphic->m_VertsDirty) << "the flags keep their values";
}

// The cached renderer reads as none once destroyed, so the one added after it is found.
TEST_F(GraphicTest, ARendererDestroyedSinceItWasCachedIsLookedUpAgain)
{
    Scene scene = MakeScene();
    UI::CanvasRenderer* first = &RendererOf(*scene.leaf);
    // By this call at the latest the first renderer is cached, so the last check cannot pass
    // merely because the cache was still empty.
    ASSERT_EQ(ScriptingWrapperFor(first), reinterpret_cast<void*>(Graphic_get_canvasRenderer(scene.graphic)));
    DestroyObjectHighLevel(first);
    Zolva::Component* second = AddComponentByName(*scene.leaf, "CanvasRenderer");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(ScriptingWrapperFor(second), reinterpret_cast<void*>(Graphic_get_canvasRenderer(scene.graphic)));
}

TEST_F(GraphicTest, RebuildWorksOnlyAtPreRenderAndWaitsWhileCulled)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    Frame();
    Graphic_Virtual_SetVerticesDirty(scene.graphic);
    Graphic_Virtual_SetMaterialDirty(scene.graphic);
    // Both flags stay on but the queue is emptied, so the Queued checks below show only what
    // OnCullingChanged adds.
    CanvasUpdateRegistry_ResetForTests();
    // Every stage listed here is other than PreRender; a rebuild at any of them must return
    // without clearing a flag.
    for (CanvasUpdate stage : {CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout, CanvasUpdate::LatePreRender})
    {
        SCOPED_TRACE(static_cast<int>(stage));
        Graphic_Virtual_Rebuild(scene.graphic, stage);
        EXPECT_TRUE(scene.graphic->m_VertsDirty);
        EXPECT_TRUE(scene.graphic->m_MaterialDirty);
    }
    RendererOf(*scene.leaf).SetCull(true);
    // The right stage, but the renderer is culled: the work is put off, not dropped, and the flags
    // remember it until the graphic is seen again.
    Graphic_Virtual_Rebuild(scene.graphic, CanvasUpdate::PreRender);
    EXPECT_TRUE(scene.graphic->m_VertsDirty) << "a culled graphic keeps its flags";
    Graphic_Virtual_OnCullingChanged(scene.graphic);
    EXPECT_FALSE(Queued(scene.graphic)) << "still culled: not queued";
    RendererOf(*scene.leaf).SetCull(false);
    Graphic_Virtual_OnCullingChanged(scene.graphic);
    EXPECT_TRUE(Queued(scene.graphic)) << "unculled with dirty flags: queued again";
    // The requeued graphic is now rebuilt at PreRender by the registry, which clears both flags.
    Frame();
    EXPECT_FALSE(scene.graphic->m_VertsDirty);
    EXPECT_FALSE(scene.graphic->m_MaterialDirty);
    Graphic_Virtual_OnCullingChanged(scene.graphic);
    EXPECT_FALSE(Queued(scene.graphic)) << "nothing dirty: not queued";
}

TEST_F(GraphicTest, DimensionChangesDuringALayoutRebuildMarkTheVerticesOnly)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    Frame();
    int layout = 0, verts = 0;
    Graphic_RegisterDirtyLayoutCallback(scene.graphic, Counter(&layout));
    Graphic_RegisterDirtyVerticesCallback(scene.graphic, Counter(&verts));
    struct Case
    {
        // With the flag off the change marks layout and vertices once each; with it on only the
        // vertices, since a graphic must not ask for a new layout while one is being worked out.
        bool rebuildingLayout;
        int layout;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 0}})
    {
        SCOPED_TRACE(c.rebuildingLayout);
        layout = verts = 0;
        // Set by hand to stand for a running layout pass, and taken back right after the message
        // so that it does not reach the next case.
        CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = c.rebuildingLayout;
        Message(scene.graphic, "OnRectTransformDimensionsChange");
        CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate = false;
        EXPECT_EQ(1, verts);
        EXPECT_EQ(c.layout, layout);
    }
    // An inactive object marks nothing.
    layout = verts = 0;
    // The component is still there and the message is still delivered by hand, so the method
    // itself has to notice that the object is inactive.
    scene.leaf->SetActive(false);
    Message(scene.graphic, "OnRectTransformDimensionsChange");
    EXPECT_EQ(0, layout + verts);
}

TEST_F(GraphicTest, InternalCallsGoThroughTheVirtualSlots)
{
    LogCapture quiet;
    Scene scene = MakeScene("LegacyGraphic");
    // Exactly one log entry is expected afterwards: one frame calls the geometry override once.
    Frame();
    // The legacy road: the override of UpdateGeometry runs, and the quad takes the overridden colour.
    EXPECT_EQ((std::vector<std::string>{"legacy geometry"}), g_Calls);
    for (const ColorRGBA32& color : MeshColors(*scene.leaf))
    {
        EXPECT_EQ(255, color.r);
        EXPECT_EQ(0, color.g);
    }
    EXPECT_EQ(4u, Positions(*scene.leaf).size());
}

TEST_F(GraphicTest, MeshAndMaterialModifiersRunInComponentOrder)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    // Expected trace: the quad makes 4 vertices, modifier 1 sees 4 and adds one, modifier 2 sees 5
    // and adds one, which leaves 6.
    AddScript<MeshModifier>(*scene.leaf, "MeshModifier")->tag = 1;
    ZolvaEngine::Behaviour* disabled = reinterpret_cast<ZolvaEngine::Behaviour*>(AddScript<MeshModifier>(*scene.leaf, "MeshModifier"));
    reinterpret_cast<MeshModifier*>(disabled)->tag = 2;
    ZolvaEngine::Behaviour_set_enabled(disabled, false);
    auto* replacement = reinterpret_cast<ScriptMaterial*>(ScriptOf(CreateObjectFromCode<Material>()));
    AddScript<MaterialModifier>(*scene.leaf, "MaterialModifier")->replacement = replacement;
    // Gives the graphic a material of its own, so getting the replacement back below shows that
    // the modifier's answer wins over it.
    Graphic_Virtual_set_material(scene.graphic, reinterpret_cast<ScriptMaterial*>(ScriptOf(CreateObjectFromCode<Material>())));
    g_Calls.clear();
    Frame();
    EXPECT_EQ((std::vector<std::string>{"modify 1 at 4", "modify 2 at 5", "material from a material"}), g_Calls)
        << "a disabled modifier is still called";
    EXPECT_EQ(6u, Positions(*scene.leaf).size());
    EXPECT_EQ(replacement, Graphic_Virtual_get_materialForRendering(scene.graphic));

    // A negative size: no quad, the modifiers still run on the empty helper.
    g_Calls.clear();
    // Only the vertices are marked this time, so no material entry is expected. Without a quad
    // modifier 1 starts at 0 and modifier 2 at 1, and the mesh holds just their two vertices.
    SetRect(*scene.leaf, {0.5f, 0.5f}, {10, -1});
    Graphic_Virtual_SetVerticesDirty(scene.graphic);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"modify 1 at 0", "modify 2 at 1"}), g_Calls);
    EXPECT_EQ(2u, Positions(*scene.leaf).size());
}

TEST_F(GraphicTest, AMeshOverTheLimitLeavesTheOldMeshAndTheVerticesDirty)
{
    struct Case
    {
        // Added to the quad's 4: 64995 gives 64999, the largest mesh allowed, and 64996 gives
        // 65000, one too many.
        int32_t extra;
        bool fills;
    };
    // The quad's four vertices plus the extra ones: 64999 and 65000 in all.
    for (const Case& c : {Case{64995, true}, Case{64996, false}})
    {
        SCOPED_TRACE(c.extra + 4);
        LogCapture log;
        Scene scene = MakeScene();
        Frame();
        ASSERT_EQ(4u, Positions(*scene.leaf).size());
        // Kept for comparison by pointer: after a refused mesh the renderer must still hold this
        // same data, not an equal copy.
        const SharedMeshData* before = RendererOf(*scene.leaf).GetMeshData();
        reinterpret_cast<TestGraphic*>(scene.graphic)->extraVertices = c.extra;
        Graphic_Virtual_SetVerticesDirty(scene.graphic);
        // Drops what was logged while the scene was built, so the exception count covers the next
        // frame alone.
        log.Clear();
        Frame();
        if (c.fills)
        {
            EXPECT_EQ(static_cast<size_t>(c.extra + 4), Positions(*scene.leaf).size());
            EXPECT_FALSE(scene.graphic->m_VertsDirty);
            EXPECT_EQ(0u, log.Count(kLogTypeException));
        }
        else
        {
            EXPECT_EQ(before, RendererOf(*scene.leaf).GetMeshData()) << "the renderer keeps its previous mesh";
            EXPECT_EQ(4u, Positions(*scene.leaf).size());
            EXPECT_TRUE(scene.graphic->m_VertsDirty) << "dirty until a rebuild succeeds";
            // The rebuild's exception ends up in the log once and does not leave Frame, whose own
            // check has already passed.
            ASSERT_EQ(1u, log.Count(kLogTypeException));
            EXPECT_NE(std::string::npos,
                      log.Entries().back().message.find(
                          "ArgumentException: The vertex helper holds more vertices than one mesh can take (64999 at most)."))
                << log.Entries().back().message;
            // The next frame with a mesh that fits succeeds.
            reinterpret_cast<TestGraphic*>(scene.graphic)->extraVertices = 0;
            // Marks the vertices again so that the graphic is queued for this frame; with no extra
            // vertices the rebuild succeeds and the flag is cleared at last.
            Graphic_Virtual_SetVerticesDirty(scene.graphic);
            Frame();
            EXPECT_FALSE(scene.graphic->m_VertsDirty);
        }
    }
}

TEST_F(GraphicTest, AGraphicDestroyedInItsOwnRebuildEndsTheFrameCleanly)
{
    LogCapture log;
    Scene scene = MakeScene();
    Scene other = MakeScene();
    Frame();
    reinterpret_cast<TestGraphic*>(scene.graphic)->destroyInRebuild = true;
    // The order of these two calls matters: the graphic that destroys itself is queued first, so
    // the other one is still waiting when that happens.
    Graphic_Virtual_SetVerticesDirty(scene.graphic);
    Graphic_Virtual_SetVerticesDirty(other.graphic);
    Frame();
    // Only the native object is gone; the managed instance can still be read and reports that it
    // was destroyed.
    EXPECT_TRUE(UIBehaviour_IsDestroyed(&scene.graphic->base));
    EXPECT_FALSE(other.graphic->m_VertsDirty) << "the graphic queued after it is still rebuilt";
    EXPECT_FALSE(CanvasUpdateRegistry_IsRebuildingGraphics());
    EXPECT_EQ(0, IndexedSet_get_Count(CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue));
    // A further frame must also pass without an exception, which Frame checks, so nothing of the
    // destroyed graphic may be left in the queue.
    Frame();
}

TEST_F(GraphicTest, RaycastAsksEveryFilterUpThePathUntilACanvasOverridesSorting)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    kavrin::Object* camera = nullptr;
    auto raycast = [&] { return Graphic_Virtual_Raycast(scene.graphic, Vector2{1, 2}, reinterpret_cast<ZolvaEngine::Camera*>(camera)); };
    EXPECT_TRUE(raycast()) << "no filter anywhere";

    GameObject& middle = Node("Middle", scene.root);
    // The path upward is now leaf, middle, root, with one filter on each from here on.
    scene.leaf->QueryComponent<Transform>()->SetParent(middle.QueryComponent<Transform>(), false);
    auto* own = AddScript<Filter>(*scene.leaf, "Filter");
    own->tag = 1;
    own->answer = true;
    auto* up = AddScript<Filter>(middle, "Filter");
    up->tag = 2;
    up->answer = true;
    auto* top = AddScript<Filter>(*scene.root, "Filter");
    top->tag = 3;
    // Only the last filter on the path refuses, so the ray is refused only if the walk gets all
    // the way to the root.
    top->answer = false;
    g_Calls.clear();
    EXPECT_FALSE(raycast());
    EXPECT_EQ((std::vector<std::string>{"filter 1", "filter 2", "filter 3"}), g_Calls);

    // A nested canvas that overrides sorting stops the climb after its own object's filters.
    UI::Canvas* nested = static_cast<UI::Canvas*>(AddComponentByName(middle, "Canvas"));
    ASSERT_NE(nullptr, nested);
    // Filter 3 on the root still refuses. The ray passes now only because the climb ends at
    // middle, after filter 2 has been asked.
    nested->SetOverrideSorting(true);
    g_Calls.clear();
    EXPECT_TRUE(raycast());
    EXPECT_EQ((std::vector<std::string>{"filter 1", "filter 2"}), g_Calls);

    // A refusing filter ends the walk at once.
    own->answer = false;
    g_Calls.clear();
    EXPECT_FALSE(raycast());
    EXPECT_EQ((std::vector<std::string>{"filter 1"}), g_Calls);

    // The enabled state is tested before the walk starts, so not even filter 1 is asked.
    ZolvaEngine::Behaviour_set_enabled(&scene.graphic->base.base.base, false);
    g_Calls.clear();
    EXPECT_FALSE(raycast()) << "a disabled graphic is never hit";
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(GraphicTest, ALowerGroupThatIgnoresItsParentsHidesTheUpperGroups)
{
    LogCapture quiet;
    struct Case
    {
        const char* name;
        bool lowerIgnoresParents;
        bool lowerBlocks;
        bool expected;
    };
    // The upper group refuses in all three cases. The first can be true only if that group is not
    // asked; in the second it is asked and refuses; in the third the lower group refuses first.
    const Case cases[] = {
        {"lower ignores parents: the upper group is skipped", true, true, true},
        {"lower does not: the upper group is asked", false, true, false},
        {"the lower group refuses", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene = MakeScene();
        GameObject& middle = Node("Middle", scene.root);
        // Puts the lower group's object between the graphic and the root, so the walk meets the
        // lower group before the upper one.
        scene.leaf->QueryComponent<Transform>()->SetParent(middle.QueryComponent<Transform>(), false);
        auto* lower = static_cast<UI::CanvasGroup*>(AddComponentByName(middle, "CanvasGroup"));
        auto* upper = static_cast<UI::CanvasGroup*>(AddComponentByName(*scene.root, "CanvasGroup"));
        ASSERT_NE(nullptr, lower);
        ASSERT_NE(nullptr, upper);
        lower->SetIgnoreParentGroups(c.lowerIgnoresParents);
        lower->SetBlocksRaycasts(c.lowerBlocks);
        upper->SetBlocksRaycasts(false);
        EXPECT_EQ(c.expected, Graphic_Virtual_Raycast(scene.graphic, Vector2{0, 0}, nullptr));
    }
}

TEST_F(GraphicTest, CrossFadesChangeOnlyTheRenderersColour)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    UI::CanvasRenderer& renderer = RendererOf(*scene.leaf);
    // On an inactive object a tween jumps to its end value at once.
    scene.leaf->SetActive(false);
    // A start colour with four different values, so a channel that is overwritten by mistake can
    // be told from one that was kept.
    renderer.SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    struct Case
    {
        const char* name;
        std::function<void()> fade;
        ColorRGBAf expected;
    };
    // Each case starts from the colour the one before left: (1, 0, 0, 0.8) after the second, alpha
    // 0.25 after the third, (0, 1, 0, 1) after the last. The 0.1 alpha in the second is ignored
    // because alpha is not among its channels.
    const Case cases[] = {
        {"neither channel set does nothing", [&] { Graphic_Virtual_CrossFadeColor(scene.graphic, Color{1, 1, 1, 1}, 0, true, false, false); },
         ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
        {"colour only keeps the alpha", [&] { Graphic_Virtual_CrossFadeColor(scene.graphic, Color{1, 0, 0, 0.1f}, 1, true, false); },
         ColorRGBAf(1, 0, 0, 0.8f)},
        {"alpha keeps red, green and blue", [&] { Graphic_Virtual_CrossFadeAlpha(scene.graphic, 0.25f, 1, true); }, ColorRGBAf(1, 0, 0, 0.25f)},
        {"both", [&] { Graphic_Virtual_CrossFadeColor(scene.graphic, Color{0, 1, 0, 1}, 1, false, true, true); }, ColorRGBAf(0, 1, 0, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.fade();
        const ColorRGBAf now = renderer.GetColor();
        EXPECT_EQ(c.expected.r, now.r);
        EXPECT_EQ(c.expected.g, now.g);
        EXPECT_EQ(c.expected.b, now.b);
        EXPECT_EQ(c.expected.a, now.a);
        EXPECT_EQ(1.0f, scene.graphic->m_Color.r) << "the graphic's own colour is never touched";
    }
    // The helper gives black with the asked alpha; the alpha fade must therefore leave red, green
    // and blue out, or it would darken the renderer.
    EXPECT_EQ(0.0f, Graphic_CreateColorFromAlpha(0.5f).r);
    EXPECT_EQ(0.5f, Graphic_CreateColorFromAlpha(0.5f).a);

    // Active: a running tween is stopped by a target equal to the current colour, and not by a
    // call that names no channel.
    scene.leaf->SetActive(true);
    // The renderer still has (0, 1, 0, 1) from the last case, so white is a different target and a
    // ten-second tween starts.
    Graphic_Virtual_CrossFadeColor(scene.graphic, Color{1, 1, 1, 1}, 10, true, true, true);
    ASSERT_NE(nullptr, scene.graphic->m_ColorTweenRunner->m_Tween);
    Graphic_Virtual_CrossFadeColor(scene.graphic, Color{0, 0, 0, 0}, 10, true, false, false);
    EXPECT_NE(nullptr, scene.graphic->m_ColorTweenRunner->m_Tween);
    // The target equals the colour the renderer still shows, so there is nothing to fade to and
    // the running tween is dropped.
    Graphic_Virtual_CrossFadeColor(scene.graphic, Color{0, 1, 0, 1}, 10, true, true, true);
    EXPECT_EQ(nullptr, scene.graphic->m_ColorTweenRunner->m_Tween);
}

TEST_F(GraphicTest, TheRegistryKeepsOneEntryPerGraphicAndDropsEmptyCanvases)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    ZolvaEngine::Canvas* canvas = ScriptCanvas(*scene.root);
    // A canvas without graphics gets one shared empty set. It is kept here to be compared by
    // pointer at the end.
    IndexedSet* empty = GraphicRegistry_GetGraphicsForCanvas(ScriptCanvas(Node("Elsewhere", nullptr, "Canvas")));
    EXPECT_EQ(0, IndexedSet_get_Count(empty));
    // The graphic registered itself when it was enabled, so these two calls are the second and
    // third time; the count must still be 1.
    GraphicRegistry_RegisterGraphicForCanvas(canvas, scene.graphic);
    GraphicRegistry_RegisterGraphicForCanvas(canvas, scene.graphic);
    EXPECT_EQ(1, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(canvas)));
    GameObject& second = Node("Second", scene.root, "CanvasRenderer");
    // Enabling this graphic registers it with the same canvas, without an explicit call.
    Graphic* other = AddScript<Graphic>(second, "TestGraphic");
    EXPECT_EQ(2, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(canvas)));
    // Unregistering one never registered, or for a canvas without an entry, changes nothing.
    GraphicRegistry_UnregisterGraphicForCanvas(ScriptCanvas(Node("Empty", nullptr, "Canvas")), other);
    GraphicRegistry_UnregisterGraphicForCanvas(nullptr, other);
    EXPECT_EQ(2, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(canvas)));
    GraphicRegistry_UnregisterGraphicForCanvas(canvas, other);
    GraphicRegistry_UnregisterGraphicForCanvas(canvas, scene.graphic);
    // Zero also shows that asking about the canvases Elsewhere and Empty, or unregistering from
    // them, created no entry.
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(GraphicRegistry_get_instance()->m_Graphics)) << "the last graphic takes the entry";
    EXPECT_EQ(empty, GraphicRegistry_GetGraphicsForCanvas(canvas)) << "the shared empty set";
    EXPECT_EQ("System.ArgumentNullException", [] {
        try
        {
            GraphicRegistry_GetGraphicsForCanvas(nullptr);
        }
        catch (const kavrin::ManagedException& e)
        {
            // Only the class name of the exception is compared; if nothing is thrown, the name
            // does not match and the check fails.
            return std::string(kavrin_class_get_full_name(kavrin_object_get_class(e.exception())));
        }
        return std::string();
    }());
}

TEST_F(GraphicTest, ADestroyedCanvasTakesNoGraphicsAndLosesThoseItHad)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    ZolvaEngine::Canvas* canvas = ScriptCanvas(*scene.root);
    // The managed canvas is used as a key after its native object is gone, so a handle keeps it
    // alive until TearDown.
    Keep(canvas);
    ASSERT_EQ(1, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(canvas)));
    // Destroys the canvas component alone; the root object and the graphic below it live on, so
    // the graphic is still registered at this point.
    DestroyObjectHighLevel(scene.root->QueryComponent<UI::Canvas>());
    // The pointer itself is not null. The overloaded equality reports a destroyed object as equal
    // to null, and that is the test the registry has to make.
    ASSERT_TRUE(ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(canvas), nullptr));
    // Registering with the destroyed canvas adds nothing.
    GameObject& second = Node("Second", nullptr, "CanvasRenderer");
    // This object is a root without a canvas, so enabling the graphic registers it nowhere, and
    // the call that follows is the only attempt.
    Graphic* other = AddScript<Graphic>(second, "TestGraphic");
    GraphicRegistry_RegisterGraphicForCanvas(canvas, other);
    // Its graphics leave it as they are disabled, and the entry goes with the last one.
    ZolvaEngine::Behaviour_set_enabled(&scene.graphic->base.base.base, false);
    // One count covers both halves: an accepted registration of the second graphic, or a leftover
    // of the first, would each keep an entry alive.
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(GraphicRegistry_get_instance()->m_Graphics));
}
}

namespace GraphicTests
{
TEST_F(GraphicTest, ReparentingAndCanvasChangesMoveTheRegistration)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    GameObject& otherRoot = Node("Other", nullptr, "Canvas");
    ZolvaEngine::Canvas* first = ScriptCanvas(*scene.root);
    ZolvaEngine::Canvas* second = ScriptCanvas(otherRoot);
    auto* item = reinterpret_cast<kavrin::Object*>(scene.graphic);
    auto in = [&](ZolvaEngine::Canvas* canvas) { return IndexedSet_Contains(GraphicRegistry_GetGraphicsForCanvas(canvas), item); };
    ASSERT_TRUE(in(first));

    // Reparenting: left before the parent changes, registered with the new canvas after.
    Message(scene.graphic, "OnBeforeTransformParentChanged");
    EXPECT_FALSE(in(first));
    scene.leaf->QueryComponent<Transform>()->SetParent(otherRoot.QueryComponent<Transform>(), false);
    Message(scene.graphic, "OnTransformParentChanged");
    EXPECT_FALSE(in(first));
    EXPECT_TRUE(in(second));
    // The cached canvas has to move along with the registration, since a later disable must take
    // the graphic out of the right set.
    EXPECT_EQ(second, scene.graphic->m_Canvas);

    // A nested canvas appears above: the registration moves to it; disabled again, back up.
    GameObject& middle = Node("Middle", &otherRoot);
    scene.leaf->QueryComponent<Transform>()->SetParent(middle.QueryComponent<Transform>(), false);
    auto* nested = static_cast<UI::Canvas*>(AddComponentByName(middle, "Canvas"));
    ZolvaEngine::Canvas* nestedScript = ScriptCanvas(middle);
    // The nested canvas was added above the graphic without changing its parent, so this message,
    // not the parent one, makes it look again.
    Message(scene.graphic, "OnCanvasHierarchyChanged");
    EXPECT_TRUE(in(nestedScript));
    EXPECT_FALSE(in(second));
    nested->SetEnabled(false);
    Message(scene.graphic, "OnCanvasHierarchyChanged");
    EXPECT_FALSE(in(nestedScript));
    EXPECT_TRUE(in(second)) << "the nearest active and enabled canvas";
    // The same canvas again: nothing moves.
    Message(scene.graphic, "OnCanvasHierarchyChanged");
    EXPECT_TRUE(in(second));
    // An unchanged canvas must neither drop the graphic nor enter it twice.
    EXPECT_EQ(1, IndexedSet_get_Count(GraphicRegistry_GetGraphicsForCanvas(second)));
}

TEST_F(GraphicTest, TheCachedCanvasIsTheNearestEnabledOneOrTheLastWhenNoneIs)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    ZolvaEngine::Canvas* root = ScriptCanvas(*scene.root);
    EXPECT_EQ(root, Graphic_get_canvas(scene.graphic));
    // The only canvas disabled: the cached one stays.
    scene.root->QueryComponent<UI::Canvas>()->SetEnabled(false);
    // Set by hand so that the value before the walk is known: with its only canvas disabled, the
    // graphic must end with root and not with null.
    scene.graphic->m_Canvas = root;
    Graphic_CacheCanvas(scene.graphic);
    EXPECT_EQ(root, scene.graphic->m_Canvas);
    // No canvas at all on the path: none.
    scene.leaf->QueryComponent<Transform>()->SetParent(nullptr, false);
    // The leaf is now a root itself and no longer goes with its old parent, so it is recorded for
    // TearDown here.
    m_Objects.push_back(scene.leaf->GetInstanceID());
    Graphic_CacheCanvas(scene.graphic);
    EXPECT_EQ(nullptr, scene.graphic->m_Canvas);
    // The list borrowed for the walk must be returned on both paths, with a canvas found and with
    // none.
    EXPECT_EQ(0, ObjectPool_get_countActive(ListPool_Pool()));
}

TEST_F(GraphicTest, TheWorkerMeshIsSharedHiddenAndMadeAgainWhenDestroyed)
{
    ZolvaEngine::Mesh* mesh = Graphic_get_workerMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, Graphic_get_workerMesh());
    // Goes from the managed mesh to its native object by instance ID, to read the native flags and
    // name and to destroy it below.
    Object* native = Object::IDToPointer(ZolvaEngine::Object_GetInstanceID(&mesh->base));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(61, static_cast<int>(native->GetHideFlags()));
    EXPECT_EQ(std::string("UI worker mesh"), native->GetName());
    DestroyObjectHighLevel(native);
    ZolvaEngine::Mesh* again = Graphic_get_workerMesh();
    // The old managed mesh still exists as an object, so a getter that checked only for a null
    // pointer would return it; a new one shows that the destroyed state is noticed.
    EXPECT_NE(mesh, again);
    EXPECT_TRUE(ZolvaEngine::Object_op_Inequality(&again->base, nullptr));
    // Every graphic's rebuild fills the one shared helper.
    EXPECT_EQ(Graphic_get_sharedVertexHelper(), Graphic_get_sharedVertexHelper());
}
}

namespace GraphicTests
{
TEST_F(GraphicTest, ASteadyFrameOfDirtyGraphicsAllocatesNoManagedMemory)
{
    LogCapture quiet;
    std::vector<Graphic*> graphics;
    GameObject& root = Node("Root", nullptr, "Canvas");
    auto* material = reinterpret_cast<ScriptMaterial*>(ScriptOf(CreateObjectFromCode<Material>()));
    // Twenty graphics, 10 to 29 wide, that share one material under one canvas.
    for (int i = 0; i < 20; ++i)
    {
        GameObject& leaf = Node("Leaf", &root, "CanvasRenderer");
        SetRect(leaf, {0.5f, 0.5f}, {10.0f + static_cast<float>(i), 10});
        Graphic* graphic = AddScript<Graphic>(leaf, "TestGraphic");
        Graphic_Virtual_set_material(graphic, material);
        graphics.push_back(graphic);
    }
    auto frame = [&] {
        for (Graphic* graphic : graphics)
        {
            Graphic_Virtual_SetVerticesDirty(graphic);
            Graphic_Virtual_SetMaterialDirty(graphic);
        }
        Frame();
    };
    // Pools, queue and shared helper grow to the size this scene needs during these frames, so
    // their one-time allocations fall before the measurement.
    for (int warm = 0; warm < 3; ++warm)
        frame();
    const uint64_t before = kavrin_gc_get_allocated_bytes();
    for (int i = 0; i < 10; ++i)
        frame();
    // Covers 200 rebuilds, ten frames of twenty graphics; a single managed allocation in any of
    // them changes the number.
    EXPECT_EQ(before, kavrin_gc_get_allocated_bytes()) << "rebuilds reuse the pools, the shared helper and the worker mesh";
    // Shows that the measured frames did rebuild the graphics and did not stay free of allocations
    // by doing nothing.
    for (Graphic* graphic : graphics)
        EXPECT_FALSE(graphic->m_VertsDirty);
}
}

namespace GraphicTests
{
TEST_F(GraphicTest, DirtyCallbacksAreMulticastAndAnimationMarksEverything)
{
    LogCapture quiet;
    Scene scene = MakeScene();
    Frame();
    int layout = 0, verts = 0, material = 0;
    // The actions are held in locals because the same ones are needed again to unregister them.
    // These three use up all the counter slots.
    ZolvaEngine::Events::ZolvaAction* onLayout = Counter(&layout);
    ZolvaEngine::Events::ZolvaAction* onVerts = Counter(&verts);
    ZolvaEngine::Events::ZolvaAction* onMaterial = Counter(&material);
    Graphic_RegisterDirtyLayoutCallback(scene.graphic, onLayout);
    Graphic_RegisterDirtyVerticesCallback(scene.graphic, onVerts);
    // The second registration of the same action is deliberate: the list is expected to keep both
    // entries.
    Graphic_RegisterDirtyVerticesCallback(scene.graphic, onVerts);
    Graphic_RegisterDirtyMaterialCallback(scene.graphic, onMaterial);
    // One message marks layout, vertices and material, so the layout and material counters read 1
    // and the twice-registered vertex action reads 2.
    Message(scene.graphic, "OnDidApplyAnimationProperties");
    EXPECT_EQ(1, layout);
    EXPECT_EQ(2, verts) << "an action added twice runs twice";
    EXPECT_EQ(1, material);
    EXPECT_TRUE(scene.graphic->m_VertsDirty && scene.graphic->m_MaterialDirty && Queued(scene.graphic));

    // A removal takes out one entry; removing the rest leaves nothing to run.
    Graphic_UnregisterDirtyVerticesCallback(scene.graphic, onVerts);
    verts = 0;
    Graphic_Virtual_SetVerticesDirty(scene.graphic);
    EXPECT_EQ(1, verts);
    Graphic_UnregisterDirtyVerticesCallback(scene.graphic, onVerts);
    Graphic_UnregisterDirtyLayoutCallback(scene.graphic, onLayout);
    Graphic_UnregisterDirtyMaterialCallback(scene.graphic, onMaterial);
    layout = verts = material = 0;
    Graphic_Virtual_SetAllDirty(scene.graphic);
    EXPECT_EQ(0, layout + verts + material);
    // Taking out the last entry leaves a null delegate, not an empty one, so the code that calls
    // it has to check for null.
    EXPECT_EQ(nullptr, scene.graphic->m_OnDirtyVertsCallback);
}
}
