// Script code calling the natives of ZolvaEngine.Canvas, CanvasGroup, CanvasRenderer,
// UISystemProfilerApi, RectTransform and RectTransformUtility through the runtime's binding
// resolution: every listed binding has its own native, the clamps and change tests, the errors
// and exceptions, and the script lists the stream natives fill. Runs in its own process: the
// scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIVertex.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

using UI::Canvas;

// Leaves static initialisation out of the boot: this process brings up scripting, the managers and
// the graphics device itself, in SetUpTestSuite of the UIBindings fixture.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kUIModule[] = "ZolvaEngine.UIModule.dll";
// These plain structs stand in for script value types. They cross the binding by reference and lie
// packed in list arrays, so field order, types and size must match the script side: UbVector3 is
// 12 bytes, UbColor32 is 4. Adding a field or a virtual would shift every element after the first.
struct UbVector2 { float x, y; };
struct UbVector3 { float x, y, z; };
struct UbVector4 { float x, y, z, w; };
struct UbColor32 { uint8_t r, g, b, a; };
struct UbRect { float x, y, width, height; };
struct UbColor { float r, g, b, a; };
// Exact float equality, with no tolerance: UbCheckProperties compares vectors through EXPECT_EQ
// and expects the same values back that it wrote.
bool operator==(const UbVector2& a, const UbVector2& b) { return a.x == b.x && a.y == b.y; }
// Lets a failed EXPECT_EQ on a vector print its two coordinates.
std::ostream& operator<<(std::ostream& out, const UbVector2& v) { return out << "(" << v.x << ", " << v.y << ")"; }
}

// The element types of the stream lists (the instantiations already exist; registering them
// here names the same classes).
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListVertex, UIVertex, "ZolvaEngine.UIVertex", "ZolvaEngine.TextRenderingModule.dll")
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListVector3, UbVector3, "ZolvaEngine.Vector3", "ZolvaEngine.CoreModule.dll")
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListVector2, UbVector2, "ZolvaEngine.Vector2", "ZolvaEngine.CoreModule.dll")
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListVector4, UbVector4, "ZolvaEngine.Vector4", "ZolvaEngine.CoreModule.dll")
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListColor32, UbColor32, "ZolvaEngine.Color32", "ZolvaEngine.CoreModule.dll")
KAVRIN_LIST_INSTANCE(UIBindingsTests_ListInt, int32_t, "int", "ZolvaEngine.CoreModule.dll")

namespace UIBindingsTestHandlers
{
// Shared by every test in the process and not reset by the fixture, so a test sets it to 0 just
// before it raises the event.
int g_Calls = 0;
void Count() { ++g_Calls; }
// Raises through the runtime, so the caller sees a managed exception as from a script listener
// rather than a plain C++ one.
void Throw() { kavrin_raise_argument_out_of_range("uiTest"); }
}

// Makes the two functions static script methods, so that delegates can be built on them. The event
// test finds them by image "UIBindingsTests.dll", namespace "UIBindingsTests" and class
// "Handlers", with zero parameters; rename them here and there together.
KAVRIN_BEGIN_CLASS(UIBindingsTests_Handlers, kavrin::Object, "UIBindingsTests.dll", "public static class UIBindingsTests.Handlers")
    KAVRIN_METHOD(UIBindingsTestHandlers::Count, "public static Count()")
    KAVRIN_METHOD(UIBindingsTestHandlers::Throw, "public static Throw()")
KAVRIN_END_CLASS()

namespace
{
using Obj = kavrin::Object*;

// Each declaration pairs a callable with the full script signature it is resolved by. The string
// has to match the binding to the letter, parameter types included. The C++ type lists the
// arguments as the native takes them: instance members get self as an extra first argument that
// the string does not show, static ones such as this get none.
KAVRIN_EXTERN(UbDefaultMaterial, "ZolvaEngine.Canvas::GetDefaultCanvasMaterial()", Obj());
KAVRIN_EXTERN(UbETC1Material, "ZolvaEngine.Canvas::GetETC1SupportedCanvasMaterial()", Obj());
KAVRIN_EXTERN(UbCanvasRenderOrder, "ZolvaEngine.Canvas::get_renderOrder()", int32_t(Obj));
KAVRIN_EXTERN(UbCanvasRoot, "ZolvaEngine.Canvas::get_rootCanvas()", Obj(Obj));
KAVRIN_EXTERN(UbCanvasIsRoot, "ZolvaEngine.Canvas::get_isRootCanvas()", bool(Obj));
KAVRIN_EXTERN(UbCanvasSetCamera, "ZolvaEngine.Canvas::set_worldCamera(ZolvaEngine.Camera)", void(Obj, Obj));
KAVRIN_EXTERN(UbCanvasGetCamera, "ZolvaEngine.Canvas::get_worldCamera()", Obj(Obj));
// Script enums cross as their 32-bit integer, so the mode is an int32_t here and compares directly
// with the Canvas::kRenderMode values.
KAVRIN_EXTERN(UbCanvasSetMode, "ZolvaEngine.Canvas::set_renderMode(ZolvaEngine.RenderMode)", void(Obj, int32_t));
KAVRIN_EXTERN(UbCanvasGetMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Obj));
KAVRIN_EXTERN(UbGroupSetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(Obj, float));
KAVRIN_EXTERN(UbGroupGetAlpha, "ZolvaEngine.CanvasGroup::get_alpha()", float(Obj));
KAVRIN_EXTERN(UbGroupIgnore, "ZolvaEngine.CanvasGroup::get_ignoreParentGroups()", bool(Obj));
KAVRIN_EXTERN(UbRendererSetMaterial, "ZolvaEngine.CanvasRenderer::SetMaterial(ZolvaEngine.Material,System.Int32)", void(Obj, Obj, int32_t));
KAVRIN_EXTERN(UbRendererSetCount, "ZolvaEngine.CanvasRenderer::set_materialCount(System.Int32)", void(Obj, int32_t));
KAVRIN_EXTERN(UbRendererGetCount, "ZolvaEngine.CanvasRenderer::get_materialCount()", int32_t(Obj));
KAVRIN_EXTERN(UbRendererDepth, "ZolvaEngine.CanvasRenderer::get_absoluteDepth()", int32_t(Obj));
// In the _Injected forms a struct goes by reference, and a getter returns void and writes its
// result into that reference. The caller must therefore pass a named variable, not a temporary.
KAVRIN_EXTERN(UbRendererSetColor, "ZolvaEngine.CanvasRenderer::SetColor_Injected(ZolvaEngine.Color&)", void(Obj, UbColor&));
KAVRIN_EXTERN(UbRendererGetColor, "ZolvaEngine.CanvasRenderer::GetColor_Injected(ZolvaEngine.Color&)", void(Obj, UbColor&));
KAVRIN_EXTERN(UbRendererClip, "ZolvaEngine.CanvasRenderer::EnableRectClipping_Injected(ZolvaEngine.Rect&)", void(Obj, UbRect&));
KAVRIN_EXTERN(UbRendererMoved, "ZolvaEngine.CanvasRenderer::get_hasMoved()", bool(Obj));
KAVRIN_EXTERN(UbProfilerBegin, "ZolvaEngine.UISystemProfilerApi::BeginSample(ZolvaEngine.UISystemProfilerApi/SampleType)", void(int32_t));
KAVRIN_EXTERN(UbProfilerMarker, "ZolvaEngine.UISystemProfilerApi::AddMarker(System.String,ZolvaEngine.Object)", void(kavrin::String*, Obj));
KAVRIN_EXTERN(UbRectGetRect, "ZolvaEngine.RectTransform::get_rect_Injected(ZolvaEngine.Rect&)", void(Obj, UbRect&));
KAVRIN_EXTERN(UbRectSetAnchorMin, "ZolvaEngine.RectTransform::set_anchorMin_Injected(ZolvaEngine.Vector2&)", void(Obj, UbVector2&));
KAVRIN_EXTERN(UbRectGetAnchorMin, "ZolvaEngine.RectTransform::get_anchorMin_Injected(ZolvaEngine.Vector2&)", void(Obj, UbVector2&));
KAVRIN_EXTERN(UbRectSetSize, "ZolvaEngine.RectTransform::set_sizeDelta_Injected(ZolvaEngine.Vector2&)", void(Obj, UbVector2&));
// The utility's members are static: the first argument is the point, not a self, and the rect and
// camera are ordinary arguments that may be null.
KAVRIN_EXTERN(UbUtilPointIn, "ZolvaEngine.RectTransformUtility::PointInRectangle_Injected(ZolvaEngine.Vector2&,ZolvaEngine.RectTransform,ZolvaEngine.Camera)",
              bool(UbVector2&, Obj, Obj));
KAVRIN_EXTERN(UbUtilAdjustRect, "ZolvaEngine.RectTransformUtility::PixelAdjustRect_Injected(ZolvaEngine.RectTransform,ZolvaEngine.Canvas,ZolvaEngine.Rect&)",
              void(Obj, Obj, UbRect&));
KAVRIN_EXTERN(UbUtilAdjustPoint,
              "ZolvaEngine.RectTransformUtility::PixelAdjustPoint_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Transform,ZolvaEngine.Canvas,ZolvaEngine.Vector2&)",
              void(UbVector2&, Obj, Obj, UbVector2&));
KAVRIN_EXTERN(UbSplitIndices, "ZolvaEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)", void(Obj, Obj));
// Every list has the type Obj, so the compiler cannot catch two swapped lists. The order is
// vertices, positions, colours, uv0 to uv3, normals, tangents; UbCreateStream takes the same nine
// and then the indices.
KAVRIN_EXTERN(UbSplitStreams,
              "ZolvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
              "System.Object,System.Object,System.Object)",
              void(Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj));
KAVRIN_EXTERN(UbCreateStream,
              "ZolvaEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
              "System.Object,System.Object,System.Object,System.Object)",
              void(Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj, Obj));

// "Class (param)" of the exception the call raised; "" when none.
std::string UbRaised(const std::function<void()>& call)
{
    // Exceptions arrive in two forms. A native called directly throws ManagedException, which is
    // named here by its bare class, while a call through scripttest::Invoke throws Raised, whose
    // type carries the namespace. The same null self thus reads "NullReferenceException" one way
    // and "System.NullReferenceException" the other.
    try
    {
        call();
        return "";
    }
    catch (const kavrin::ManagedException& thrown)
    {
        kavrin::Object* exception = thrown.exception();
        std::string text = kavrin_class_get_name(kavrin_object_get_class(exception));
        // The parameter name is appended when the exception has one, giving for example
        // "ArgumentNullException (indices)".
        if (kavrin::String* param = kavrin_exception_get_param_name(exception))
            text += " (" + scripttest::Utf8(param) + ")";
        return text;
    }
    catch (const scripttest::Raised& raised)
    {
        return raised.type;
    }
}

// Looks in the UI module alone; RectTransform is a core-module class and goes through UbAnyMember
// further down. The params are the script's parameter names, such as "value" for a setter, and not
// its types.
kavrin::Method* UbMember(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    kavrin::Class* c = kavrin_class_from_name(kavrin_image_loaded(kUIModule), "ZolvaEngine", klass);
    EXPECT_NE(nullptr, c) << klass;
    return scripttest::FindMember(c, name, params);
}

template<class T>
kavrin::List<T>* UbList(kavrin::Class* klass)
{
    return reinterpret_cast<kavrin::List<T>*>(kavrin_object_new(klass));
}

// Scripting, managers and the device are set up once for the suite and stay. Objects belong to a
// single test: Node and Keep record them in m_Objects and TearDown destroys them.
class UIBindings : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to come first, since creating the tag manager below already needs the object layer.
        StartScriptingWithObjectLayerForTests(kUIModule, 4);
        // Each manager is created only when the startup has not already provided one, so an
        // existing one is not replaced.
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
        // A function-local static, so the address given to SetGfxDevice stays valid across all
        // tests of the suite.
        static RecordingGfxDevice device;
        return device;
    }
    void TearDown() override
    {
        // Goes backwards, so children, which are created after their parents, are destroyed first.
        // The list holds ids and not pointers: an object that is already gone resolves to null and
        // is skipped, where a stored pointer would dangle.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
    }
    // Every node gets a RectTransform, plus one more component if named. The trailing null ends
    // the variable list of component names; with no component given, the list simply ends one
    // place earlier. Create the parent before the child, because TearDown relies on that order.
    GameObject& Node(const char* name, GameObject* parent, const char* component = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", component, nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        return *go;
    }
    // For objects that hang on no node, such as a Material, Mesh or Texture2D, which TearDown
    // would otherwise not know about. The object must not be null: its id is read at once.
    template<class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    static Obj Wrap(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }
    // The way back from Wrap: from the wrapper to its instance id and from there to the object. A
    // null wrapper gives null, so a script property that returned nothing can be compared
    // directly.
    static Object* Native(Obj wrapper) { return wrapper != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr; }

    std::vector<InstanceID> m_Objects;
};
}

TEST_F(UIBindings, EveryListedBindingOfTheSixClassesHasItsOwnNative)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.Canvas", "ZolvaEngine.CanvasGroup", "ZolvaEngine.CanvasRenderer",
                                                                                 "ZolvaEngine.UISystemProfilerApi", "ZolvaEngine.RectTransform",
                                                                                 "ZolvaEngine.RectTransformUtility"});
    // Pins the size of the binding list. Adding or removing a binding in one of the six classes
    // changes the count, and this number has to follow.
    EXPECT_EQ(66, coverage.listed);
    // On failure the message gives how many bindings lack a native and the name of the first.
    EXPECT_TRUE(coverage.unimplemented.empty()) << coverage.unimplemented.size() << " first: "
                                                << (coverage.unimplemented.empty() ? "" : coverage.unimplemented[0]);
}

TEST_F(UIBindings, CanvasPropertiesFromScriptClampTruncateAndReadTheRoot)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& childObject = Node("Child", &rootObject, "Canvas");
    Canvas& root = *rootObject.QueryComponent<Canvas>();
    Obj script = Wrap(&root);
    Obj child = Wrap(childObject.QueryComponent<Canvas>());
    ASSERT_NE(nullptr, script);

    // Script properties of the script class itself, down to the natives.
    auto setScale = UbMember("Canvas", "set_scaleFactor", {"value"});
    auto getScale = UbMember("Canvas", "get_scaleFactor", {});
    // Written through the nested canvas and read on the root: a nested canvas has no scale of its
    // own and passes the write up.
    scripttest::Invoke<void>(setScale, child, 2.5f);
    EXPECT_EQ(2.5f, root.GetScaleFactor()) << "written on the root";
    // Zero is raised to the smallest scale, 0.0001.
    scripttest::Invoke<void>(setScale, script, 0.0f);
    EXPECT_EQ(0.0001f, scripttest::Invoke<float>(getScale, script));
    // NaN compares false with everything, so a careless clamp would let it through. The scale must
    // still read 0.0001, this time asked through the child.
    scripttest::Invoke<void>(setScale, script, std::nanf(""));
    EXPECT_EQ(0.0001f, scripttest::Invoke<float>(getScale, child));

    auto setOrder = UbMember("Canvas", "set_sortingOrder", {"value"});
    auto getOrder = UbMember("Canvas", "get_sortingOrder", {});
    // The order is kept in 16 bits: 70000 - 65536 = 4464 is what remains, and the script reads
    // that back rather than an error or a clamped maximum.
    scripttest::Invoke<void>(setOrder, script, int32_t{70000});
    EXPECT_EQ(70000 - 65536, scripttest::Invoke<int32_t>(getOrder, script));
    // The 3 has no effect, because this canvas does not override sorting; the getter goes on
    // giving the root's 4464.
    scripttest::Invoke<void>(setOrder, child, int32_t{3});
    EXPECT_EQ(70000 - 65536, scripttest::Invoke<int32_t>(getOrder, child)) << "a nested canvas without override reads and keeps its root's";

    EXPECT_TRUE(UbCanvasIsRoot(script));
    EXPECT_FALSE(UbCanvasIsRoot(child));
    EXPECT_EQ(&root, Native(UbCanvasRoot(child)));
    // Compared with the manager's own index instead of a fixed 0, so the check does not depend on
    // which other canvases are listed.
    EXPECT_EQ(UI::GetCanvasManager()->GetCanvasIndex(&root), UbCanvasRenderOrder(script));
    EXPECT_EQ((int)UI::GetCanvasManager()->GetCanvases().size(), UbCanvasRenderOrder(child)) << "absent: the list length";

    // The camera: stored by instance id; a camera mode without it reads as overlay.
    Camera& camera = *Node("Eye", nullptr, "Camera").QueryComponent<Camera>();
    // The camera mode is remembered even while it reads as overlay: once a camera is set below,
    // the getter gives camera mode without the mode being written again.
    UbCanvasSetMode(script, Canvas::kRenderModeCamera);
    EXPECT_EQ(Canvas::kRenderModeOverlay, UbCanvasGetMode(script));
    // Set through the child and read through the root, then the mode is read through the child:
    // both properties live on the root canvas.
    UbCanvasSetCamera(child, Wrap(&camera));
    EXPECT_EQ(&camera, Native(UbCanvasGetCamera(script)));
    EXPECT_EQ(Canvas::kRenderModeCamera, UbCanvasGetMode(child));
    UbCanvasSetCamera(script, nullptr);
    EXPECT_EQ(nullptr, UbCanvasGetCamera(script));

    // A null or destroyed self raises before anything runs.
    EXPECT_EQ("NullReferenceException", UbRaised([] { UbCanvasIsRoot(nullptr); }));
    // A fresh Canvas script object that was not made for any native canvas stands for a destroyed
    // one. It is not null itself, so the error must come from finding no native object behind it.
    EXPECT_EQ("System.NullReferenceException", UbRaised([&] { scripttest::Invoke<void>(setScale, kavrin_object_new(kavrin_object_get_class(script)), 1.0f); }));
}

TEST_F(UIBindings, GroupAlphaComparesBeforeClampingAndNotifiesItsSubtree)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& groupObject = Node("Group", &rootObject, "CanvasGroup");
    GameObject& leaf = Node("Leaf", &groupObject, "CanvasRenderer");
    Obj group = Wrap(groupObject.QueryComponent<UI::CanvasGroup>());
    UI::CanvasRenderer& renderer = *leaf.QueryComponent<UI::CanvasRenderer>();
    // The update clears the flags left by creating and linking the renderer. The assertion below
    // makes sure that any flag seen later comes from the alpha writes.
    Canvas::UpdateCanvas(*rootObject.QueryComponent<Canvas>(), false);
    ASSERT_EQ(0, renderer.GetDirtyFlags());

    // The stored alpha is 1. The setter compares the raw 1.5 with it, finds a change and notifies,
    // and then clamps to 1, so the renderer is marked although the value ends where it began.
    UbGroupSetAlpha(group, 1.5f);
    EXPECT_EQ(1.0f, UbGroupGetAlpha(group));
    EXPECT_EQ(UI::CanvasRenderer::kMaskGroup, renderer.GetDirtyFlags()) << "1.5 differs from 1 before clamping";
    Canvas::UpdateCanvas(*rootObject.QueryComponent<Canvas>(), false);
    // Here 1.0 equals the stored value, so the setter stops before notifying. The update just
    // above had cleared the earlier mark, or this check would see the old flag.
    UbGroupSetAlpha(group, 1.0f);
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    // The lower end of the clamp: -3 is stored as 0.
    UbGroupSetAlpha(group, -3.0f);
    EXPECT_EQ(0.0f, UbGroupGetAlpha(group));
    EXPECT_FALSE(UbGroupIgnore(group));
    auto blocks = UbMember("CanvasGroup", "IsRaycastLocationValid", {"sp", "eventCamera"});
    // A new group lets the raycast through, and a null event camera is accepted.
    EXPECT_TRUE(scripttest::Invoke<bool>(blocks, group, UbVector2{0, 0}, static_cast<Obj>(nullptr)));
    EXPECT_EQ("NullReferenceException", UbRaised([] { UbGroupSetAlpha(nullptr, 0.5f); }));
}

TEST_F(UIBindings, RendererNativesReportBadIndicesAndMarkTheirChanges)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    UI::CanvasRenderer& renderer = *leaf.QueryComponent<UI::CanvasRenderer>();
    Obj script = Wrap(&renderer);
    // Made without a shader, which is enough here: the slots are checked by the material's
    // instance id.
    Material& material = Keep(Material::CreateMaterial(nullptr, 0));
    // The depth is -1 until a canvas update links the renderer; after the first UpdateCanvas below
    // it reads 0, as the only renderer under the canvas.
    EXPECT_EQ(-1, UbRendererDepth(script)) << "not linked yet";

    UbRendererSetCount(script, 2);
    EXPECT_EQ(2, UbRendererGetCount(script));
    {
        // With two slots the valid indices are 0 and 1, so -1 and 2 are the nearest bad ones on
        // either side and log the same message, counted as 2. The negative count logs a different
        // message, counted as 1.
        LogCapture log;
        UbRendererSetMaterial(script, Wrap(&material), -1);
        UbRendererSetMaterial(script, Wrap(&material), 2);
        UbRendererSetCount(script, -4);
        EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message("Failed setting material. Index is out of bounds.")));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("is negative")));
    }
    // The refused -4 left the count at 2, so slot 1 is still there for the valid write that
    // follows.
    EXPECT_EQ(2, UbRendererGetCount(script));
    UbRendererSetMaterial(script, Wrap(&material), 1);
    EXPECT_EQ(material.GetInstanceID(), renderer.GetMaterial(1));

    Canvas::UpdateCanvas(*rootObject.QueryComponent<Canvas>(), false);
    EXPECT_EQ(0, UbRendererDepth(script));
    // Four different channel values, so a native that swaps two channels is caught by the blue one
    // alone reading 0.75.
    UbColor color{0.25f, 0.5f, 0.75f, 1.0f};
    UbRendererSetColor(script, color);
    // Clears the flags of the first write, so that the mark checked below can only come from
    // writing the same colour again. Colour does not compare first, unlike the group's alpha.
    Canvas::UpdateCanvas(*rootObject.QueryComponent<Canvas>(), false);
    UbRendererSetColor(script, color);
    EXPECT_EQ(UI::CanvasRenderer::kMaskColor, renderer.GetDirtyFlags()) << "the same colour still marks";
    UbColor back{};
    UbRendererGetColor(script, back);
    EXPECT_EQ(0.75f, back.b);
    UbRect clip{1, 2, 3, 4};
    UbRendererClip(script, clip);
    EXPECT_TRUE(renderer.GetRectClipping());
    // Element 2 is the width, 3, as script passed it. Had the rect been turned into a minimum and
    // maximum, this would be 1 + 3 = 4.
    EXPECT_EQ(3.0f, renderer.GetClipRect()[2]);

    // Moving the renderer shows up in hasMoved (the transform changes are processed first).
    Canvas::UpdateCanvas(*rootObject.QueryComponent<Canvas>(), false);
    // The update just above took the current position as the reference, so nothing counts as moved
    // yet.
    EXPECT_FALSE(UbRendererMoved(script));
    leaf.QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 0));
    EXPECT_TRUE(UbRendererMoved(script));
    EXPECT_EQ("NullReferenceException", UbRaised([] { UbRendererDepth(nullptr); }));

    // The profiler natives take anything and do nothing.
    UbProfilerBegin(0);
    // Neither the marker name nor the object is needed: both may be null.
    UbProfilerMarker(nullptr, nullptr);
}

TEST_F(UIBindings, RectTransformNativesIgnoreChangesWithinTenUlps)
{
    GameObject& go = Node("Rect", nullptr);
    Obj rect = Wrap(go.QueryComponent<UI::RectTransform>());
    UbVector2 size{40, 20};
    UbRectSetSize(rect, size);
    UbRect r{};
    UbRectGetRect(rect, r);
    // Without a parent the size is the size delta itself, 40 by 20. The default pivot sits in the
    // middle, so x starts at -0.5 * 40 = -20.
    EXPECT_EQ(-20.0f, r.x);
    EXPECT_EQ(20.0f, r.height);
    UbVector2 anchor{0.25f, 0.75f};
    UbRectSetAnchorMin(rect, anchor);
    float nearby = 0.25f;
    uint32_t bits;
    // Copying the bits is the well-defined way to step a float. Neighbouring positive floats have
    // neighbouring bit patterns, so adding 5 gives the fifth float above 0.25, about 0.00000015
    // more.
    std::memcpy(&bits, &nearby, 4);
    bits += 5;
    std::memcpy(&nearby, &bits, 4);
    UbVector2 close{nearby, 0.75f};
    UbRectSetAnchorMin(rect, close);
    UbVector2 out{};
    UbRectGetAnchorMin(rect, out);
    // The comparison is exact on purpose: 0.25 shows that the second write was dropped, whereas
    // the nearby value would show that it was stored.
    EXPECT_EQ(0.25f, out.x) << "within 10 units in the last place: ignored";

    // The utility: null objects are allowed.
    UbVector2 point{0, 0};
    // A null rect contains no point, and the call returns false instead of raising. With the real
    // rect, the origin lies between x -20 and 20 and is inside, even without a camera.
    EXPECT_FALSE(UbUtilPointIn(point, nullptr, nullptr));
    EXPECT_TRUE(UbUtilPointIn(point, rect, nullptr));
    // Starts at 9 so that the zeros below prove the native wrote the result for a null rect and
    // did not just leave it alone.
    UbRect adjusted{9, 9, 9, 9};
    UbUtilAdjustRect(nullptr, nullptr, adjusted);
    EXPECT_TRUE(adjusted.x == 0 && adjusted.y == 0 && adjusted.width == 0 && adjusted.height == 0);
    // With no canvas there is no pixel grid to adjust to, so the width stays 40.
    UbUtilAdjustRect(rect, nullptr, adjusted);
    EXPECT_EQ(40.0f, adjusted.width);
    // Fractional on purpose: any snapping would show. Without a canvas the point must come out as
    // 1.3, 2.6.
    UbVector2 in{1.3f, 2.6f}, snapped{};
    UbUtilAdjustPoint(in, rect, nullptr, snapped);
    EXPECT_TRUE(snapped.x == 1.3f && snapped.y == 2.6f);
}

TEST_F(UIBindings, StreamNativesFillScriptListsAndRefuseIndicesOutsideTheStreams)
{
    auto* vertices = UbList<UIVertex>(UIBindingsTests_ListVertex);
    auto* positions = UbList<UbVector3>(UIBindingsTests_ListVector3);
    auto* colors = UbList<UbColor32>(UIBindingsTests_ListColor32);
    auto* uv0 = UbList<UbVector2>(UIBindingsTests_ListVector2);
    // The four uv lists share one class but are separate objects, so a native that writes a
    // channel into the wrong list is noticed.
    auto* uv1 = UbList<UbVector2>(UIBindingsTests_ListVector2);
    auto* uv2 = UbList<UbVector2>(UIBindingsTests_ListVector2);
    auto* uv3 = UbList<UbVector2>(UIBindingsTests_ListVector2);
    auto* normals = UbList<UbVector3>(UIBindingsTests_ListVector3);
    auto* tangents = UbList<UbVector4>(UIBindingsTests_ListVector4);
    auto* indices = UbList<int32_t>(UIBindingsTests_ListInt);
    auto obj = [](auto* list) { return reinterpret_cast<Obj>(list); };

    // Three vertices in the script list (an array of 4, count 3).
    vertices->_items = kavrin_array_new(kavrin::list_detail::ElementClass(obj(vertices)), 4);
    // Every vertex gets its own values, so that element 2 identifies itself: y = 20, red = 2,
    // uv1.x = 0.5 * 2 = 1. The fourth array slot is left unset and lies beyond the count.
    for (int i = 0; i < 3; ++i)
    {
        // Fields not set below keep their defaults; the check for a normal with z = -1 relies on
        // that.
        UIVertex v = UIVertex::Default();
        v.position = Vector3f(float(i), float(10 * i), 0.0f);
        v.color = ColorRGBA(uint8_t(i), 2, 3, 4);
        v.uv1 = Vector2f(0.5f * i, 1.0f);
        kavrin::ArrayElements<UIVertex>(vertices->_items)[i] = v;
    }
    // The array and count are written directly and not through the list's own methods, so the two
    // have to be kept in agreement by hand.
    vertices->_size = 3;
    UbSplitStreams(obj(vertices), obj(positions), obj(colors), obj(uv0), obj(uv1), obj(uv2), obj(uv3), obj(normals), obj(tangents));
    // Stops the test on a wrong size, because the lines below index straight into the arrays with
    // no bounds check of their own.
    ASSERT_EQ(3, positions->_size);
    // One fill raises the version by one. Script enumerators use it to notice that a list changed
    // while they walk it.
    EXPECT_EQ(1, positions->_version);
    EXPECT_EQ(20.0f, kavrin::ArrayElements<UbVector3>(positions->_items)[2].y);
    EXPECT_EQ(2, kavrin::ArrayElements<UbColor32>(colors->_items)[2].r);
    EXPECT_EQ(1.0f, kavrin::ArrayElements<UbVector2>(uv1->_items)[2].x);
    EXPECT_EQ(-1.0f, kavrin::ArrayElements<UbVector3>(normals->_items)[0].z);
    EXPECT_EQ(3, tangents->_size);

    // Each vertex gets its own position as its index, so the result is 0, 1, 2.
    UbSplitIndices(obj(vertices), obj(indices));
    ASSERT_EQ(3, indices->_size);
    EXPECT_EQ(2, kavrin::ArrayElements<int32_t>(indices->_items)[2]);

    // Rebuild in reverse order into the vertex list: its array of 4 is reused.
    kavrin::Array* kept = vertices->_items;
    // A raw pointer into the list's array, good for as long as the list keeps that array. The
    // edits below turn 0, 1, 2 into 2, 1, 0.
    int32_t* order = kavrin::ArrayElements<int32_t>(indices->_items);
    order[0] = 2;
    order[2] = 0;
    // The streams are copies taken by the split, so writing over the vertex list does not disturb
    // the source. New vertex 0 is taken from stream entry 2, hence y = 20.
    UbCreateStream(obj(vertices), obj(positions), obj(colors), obj(uv0), obj(uv1), obj(uv2), obj(uv3), obj(normals), obj(tangents), obj(indices));
    // Three vertices fit in the array of 4, so the native must write in place rather than
    // allocate.
    EXPECT_EQ(kept, vertices->_items);
    EXPECT_EQ(3, vertices->_size);
    EXPECT_EQ(20.0f, kavrin::ArrayElements<UIVertex>(vertices->_items)[0].position.y);

    // An index past a stream (or negative) changes nothing and logs.
    order[1] = 3;
    {
        // The streams hold three entries, so 3 is the first index past the end. The order is now
        // 2, 3, 0: the bad index comes after a valid one, and still one error is logged for the
        // whole call.
        LogCapture log;
        UbCreateStream(obj(vertices), obj(positions), obj(colors), obj(uv0), obj(uv1), obj(uv2), obj(uv3), obj(normals), obj(tangents), obj(indices));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("outside the vertex streams")));
    }
    EXPECT_EQ(20.0f, kavrin::ArrayElements<UIVertex>(vertices->_items)[0].position.y);
    order[1] = -1;
    {
        // The same refusal at the other end: the order is 2, -1, 0. A check against the upper
        // bound in signed arithmetic alone would let this one through.
        LogCapture log;
        UbCreateStream(obj(vertices), obj(positions), obj(colors), obj(uv0), obj(uv1), obj(uv2), obj(uv3), obj(normals), obj(tangents), obj(indices));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("outside the vertex streams")));
    }
    // An empty index list empties the vertex list without freeing its array.
    indices->_size = 0;
    UbCreateStream(obj(vertices), obj(positions), obj(colors), obj(uv0), obj(uv1), obj(uv2), obj(uv3), obj(normals), obj(tangents), obj(indices));
    // Only the count drops to 0; the array of 4 remains, as the next check shows, and is what the
    // oversized count below runs into.
    EXPECT_EQ(0, vertices->_size);
    EXPECT_EQ(kept, vertices->_items);
    // A list whose count claims more than its array holds is read only up to its array.
    vertices->_size = 1000;
    // The count says 1000 but the array has 4 slots, so the native uses the smaller of the two and
    // writes 4 indices. The list may get a new array for them, so the order pointer must not be
    // used after this call.
    UbSplitIndices(obj(vertices), obj(indices));
    EXPECT_EQ(4, indices->_size);
    // A null list raises and names the parameter, unlike a bad index, which is logged. The call is
    // direct, so the class name comes without its namespace.
    EXPECT_EQ("ArgumentNullException (indices)", UbRaised([&] { UbSplitIndices(obj(vertices), nullptr); }));
}

TEST_F(UIBindings, WillRenderRaisesTheScriptEventOnceAFrameAndSurvivesAThrowingListener)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    UI::CanvasRenderer& renderer = *leaf.QueryComponent<UI::CanvasRenderer>();
    kavrin::Class* canvasClass = kavrin_class_from_name(kavrin_image_loaded(kUIModule), "ZolvaEngine", "Canvas");
    // The class registered near the top of the file; the assertion below stops the test before
    // delegates are built on a null class.
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("UIBindingsTests.dll"), "UIBindingsTests", "Handlers");
    ASSERT_NE(nullptr, handlers);
    kavrin::Class* delegateType = nullptr;
    void* iterator = nullptr;
    // The iterator starts as null and is advanced by each call; a null result ends the walk. The
    // delegate type is nested in Canvas, so it is searched for here and not looked up by
    // namespace.
    while (kavrin::Class* nested = kavrin_class_get_nested_types(canvasClass, &iterator))
        if (std::string(kavrin_class_get_name(nested)) == "WillRenderCanvases")
            delegateType = nested;
    ASSERT_NE(nullptr, delegateType);
    // The target is null because the handlers are static methods.
    Obj count = kavrin_delegate_new(delegateType, nullptr, kavrin_class_get_method_from_name(handlers, "Count", 0));
    Obj thrower = kavrin_delegate_new(delegateType, nullptr, kavrin_class_get_method_from_name(handlers, "Throw", 0));
    auto add = UbMember("Canvas", "add_willRenderCanvases", {"value"});
    auto remove = UbMember("Canvas", "remove_willRenderCanvases", {"value"});

    // The event is static, so its add and remove accessors are invoked with a null self.
    scripttest::Invoke<void>(add, nullptr, count);
    UIBindingsTestHandlers::g_Calls = 0;
    // Dirties the renderer, so that flags of 0 afterwards prove that the same call also updated
    // the canvases.
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    UI::GetCanvasManager()->WillRenderCanvases();
    EXPECT_EQ(1, UIBindingsTestHandlers::g_Calls);
    EXPECT_EQ(0, renderer.GetDirtyFlags()) << "the canvases were updated after the event";

    // A listener that throws is logged and the canvases still update.
    scripttest::Invoke<void>(remove, nullptr, count);
    // The counting listener was removed first, so this run has the throwing one from this test
    // alone.
    scripttest::Invoke<void>(add, nullptr, thrower);
    // The flags were cleared by the run above; without a new change the check after the throw
    // would pass even if no canvas were updated.
    renderer.SetColor(ColorRGBAf(0, 1, 0, 1));
    {
        LogCapture log;
        UI::GetCanvasManager()->WillRenderCanvases();
        // At least one, not exactly one: the failure may be logged in more than one entry, and
        // what counts is that the sender is named.
        EXPECT_GE(log.Count(LogExpectation().MessageContains("SendWillRenderCanvases")), 1u);
    }
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    // The event outlives the test, so a listener left on it would fire again whenever a later test
    // raises it.
    scripttest::Invoke<void>(remove, nullptr, thrower);

    // The player-loop slot runs the same work.
    scripttest::Invoke<void>(add, nullptr, count);
    UIBindingsTestHandlers::g_Calls = 0;
    // Goes through the hook that the player loop calls instead of the manager. The counter was
    // reset above, so 1 means that this path raises the event once too.
    GetPlayerLoopModuleHooks().updateCanvasesHook2();
    EXPECT_EQ(1, UIBindingsTestHandlers::g_Calls);
    scripttest::Invoke<void>(remove, nullptr, count);
}

TEST_F(UIBindings, SharedUIMaterialsAreMadeOnceFromTheirShadersAndNamed)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    // Creates the mapper only if there is none, so names already registered in an existing one are
    // kept.
    if (mapper == nullptr)
    {
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    }
    // Empty shader objects are enough, since the materials are looked up by shader name. They are
    // not put in m_Objects, so TearDown leaves them to the materials that go on using them.
    Shader* ui = CreateObjectFromCode<Shader>();
    Shader* etcShader = CreateObjectFromCode<Shader>();
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(ui)] = "UI/Default";
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(etcShader)] = "UI/DefaultETC1";
    // The map was edited directly, so the index by name has to be rebuilt before a lookup can find
    // the two entries. This must precede the first request below: the material is made then and
    // kept.
    mapper->GetShaders().RebuildNameIndex();

    Obj first = UbDefaultMaterial();
    Obj again = UbDefaultMaterial();
    Obj etc = UbETC1Material();
    Material* material = static_cast<Material*>(Native(first));
    ASSERT_NE(nullptr, material);
    // Two calls return the same script object, so no second material was made.
    EXPECT_EQ(first, again) << "made once and kept";
    EXPECT_EQ(ui, material->GetShader());
    EXPECT_STREQ("Default UI Material", material->GetName());
    EXPECT_EQ(61, material->GetHideFlags());
    Material* etcMaterial = static_cast<Material*>(Native(etc));
    ASSERT_NE(nullptr, etcMaterial);
    // The two materials are checked against different shaders, so a native that returned the
    // default one for both would fail here.
    EXPECT_EQ(etcShader, etcMaterial->GetShader());
    EXPECT_STREQ("ETC1 Supported UI Material", etcMaterial->GetName());
}

// ---- every property and call of the six classes, from script, against the native state ----

namespace
{
// The components one case reaches: a root canvas with a nested one, a group and a renderer
// under it, and the renderer's rect transform.
struct UbScene
{
    // Borrowed pointers: the components belong to nodes recorded by the fixture. They are kept as
    // Object so that one table type can point at any of them.
    Object* root;
    Object* nested;
    Object* group;
    Object* renderer;
    Object* rect;
};

// Decides which half of a case runs. The script write needs a setter, the native write needs a
// getter, and kUbGetSet does both.
enum UbAccess { kUbGetSet, kUbGetOnly, kUbSetOnly };

// A script property: what its script setter writes must be the native state (and read back
// through its getter), and a native write must read back through the getter. The two values
// differ, so a getter or setter stuck at either one fails.
template<class T>
struct UbProperty
{
    const char* klass;
    const char* property;
    UbAccess access;
    // A pointer to a field of UbScene: the row names which component it wants, and the component
    // is picked when the check runs.
    Object* UbScene::*target;
    // Used only after a script write, so rows without a setter leave it null. Likewise writeNative
    // is used only with a getter and is null in kUbSetOnly rows.
    T (*readNative)(Object&);
    void (*writeNative)(Object&, T);
    // Not read for kUbGetOnly rows, just as fromNative is not read for kUbSetOnly ones; those
    // entries are fillers.
    T fromScript;
    T fromNative;
};

// The member of a UI-module class, or of a core-module one (RectTransform lives there).
kavrin::Method* UbAnyMember(const char* klass, const std::string& name, std::initializer_list<const char*> params)
{
    // Tries the UI module first and falls back to the core module, which is how the RectTransform
    // rows find their class.
    kavrin::Class* c = kavrin_class_from_name(kavrin_image_loaded(kUIModule), "ZolvaEngine", klass);
    if (c == nullptr)
        c = scripttest::CoreClass(klass);
    return c != nullptr ? scripttest::FindMember(c, name.c_str(), params) : nullptr;
}

template<class T>
void UbCheckProperties(UbScene& scene, std::initializer_list<UbProperty<T>> cases)
{
    for (const UbProperty<T>& c : cases)
    {
        const std::string name = std::string(c.klass) + "." + c.property;
        Object& native = *(scene.*c.target);
        Obj script = static_cast<Obj>(ScriptingWrapperFor(&native));
        kavrin::Method* getter = c.access != kUbSetOnly ? UbAnyMember(c.klass, std::string("get_") + c.property, {}) : nullptr;
        kavrin::Method* setter = c.access != kUbGetOnly ? UbAnyMember(c.klass, std::string("set_") + c.property, {"value"}) : nullptr;
        if ((c.access != kUbSetOnly && getter == nullptr) || (c.access != kUbGetOnly && setter == nullptr))
            continue; // reported by the search
        // The script write comes first and the native write last, so a property with both ends at
        // fromNative. For cull that means true from script, then false natively. Later checks may
        // rely on that final value.
        if (setter != nullptr)
        {
            scripttest::Invoke<void>(setter, script, c.fromScript);
            // Asks the native object directly. Reading back through the script getter alone would
            // not notice a setter and getter that agree on the wrong field.
            EXPECT_EQ(c.fromScript, c.readNative(native)) << name << " set from script";
            if (getter != nullptr)
            {
                EXPECT_EQ(c.fromScript, scripttest::Invoke<T>(getter, script)) << name << " read back";
            }
        }
        if (getter != nullptr)
        {
            c.writeNative(native, c.fromNative);
            EXPECT_EQ(c.fromNative, scripttest::Invoke<T>(getter, script)) << name << " set natively";
        }
    }
}

// These four casts are unchecked. The lambdas in a row must use the one that fits the row's
// target, for example UbGroup with &UbScene::group.
Canvas& UbCanvas(Object& o) { return static_cast<Canvas&>(o); }
UI::CanvasGroup& UbGroup(Object& o) { return static_cast<UI::CanvasGroup&>(o); }
UI::CanvasRenderer& UbRenderer(Object& o) { return static_cast<UI::CanvasRenderer&>(o); }
UI::RectTransform& UbRectOf(Object& o) { return static_cast<UI::RectTransform&>(o); }
// Two overloads that copy the coordinates one way and the other without arithmetic, so exact
// comparison stays valid.
UbVector2 UbV(const Vector2f& v) { return UbVector2{v.x, v.y}; }
Vector2f UbV(const UbVector2& v) { return Vector2f(v.x, v.y); }
}

TEST_F(UIBindings, EveryScriptPropertyReachesTheNativeStateBothWays)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& nestedObject = Node("Nested", &rootObject, "Canvas");
    GameObject& groupObject = Node("Group", &nestedObject, "CanvasGroup");
    GameObject& leaf = Node("Leaf", &groupObject, "CanvasRenderer");
    // The renderer and the rect are two components of the same leaf object.
    UbScene scene{rootObject.QueryComponent<Canvas>(), nestedObject.QueryComponent<Canvas>(), groupObject.QueryComponent<UI::CanvasGroup>(),
                  leaf.QueryComponent<UI::CanvasRenderer>(), leaf.QueryComponent<UI::RectTransform>()};
    // Sorting layers are taken only by a sort root that is not an overlay, and only when known.
    dynamic_array<SortingLayerEntry> layers(kMemDefault);
    // The ids 77 and 78 used by the sortingLayerID row must be in this list, since an unknown id
    // is not taken.
    layers.push_back(SortingLayerEntry("Default", 0));
    layers.push_back(SortingLayerEntry("Front", 77));
    layers.push_back(SortingLayerEntry("Back", 78));
    GetTagManager()->SetSortingLayers(layers);
    UbCanvas(*scene.root).SetRenderMode(Canvas::kRenderModeWorld);

    // Every row that has both accessors goes through true and false, in whichever order, so the
    // starting value does not matter.
    UbCheckProperties<bool>(scene, {
        {"Canvas", "overrideSorting", kUbGetSet, &UbScene::nested, [](Object& o) { return UbCanvas(o).GetOverrideSorting(); },
         [](Object& o, bool v) { UbCanvas(o).SetOverrideSorting(v); }, true, false},
        {"Canvas", "pixelPerfect", kUbGetOnly, &UbScene::root, nullptr, [](Object& o, bool v) { UbCanvas(o).SetPixelPerfectInternal(v); }, false, true},
        {"CanvasGroup", "interactable", kUbGetSet, &UbScene::group, [](Object& o) { return UbGroup(o).GetInteractable(); },
         [](Object& o, bool v) { UbGroup(o).SetInteractable(v); }, false, true},
        {"CanvasGroup", "blocksRaycasts", kUbGetSet, &UbScene::group, [](Object& o) { return UbGroup(o).GetBlocksRaycasts(); },
         [](Object& o, bool v) { UbGroup(o).SetBlocksRaycasts(v); }, false, true},
        {"CanvasRenderer", "cull", kUbGetSet, &UbScene::renderer, [](Object& o) { return UbRenderer(o).GetCull(); },
         [](Object& o, bool v) { UbRenderer(o).SetCull(v); }, true, false},
        {"CanvasRenderer", "hasPopInstruction", kUbSetOnly, &UbScene::renderer, [](Object& o) { return UbRenderer(o).GetHasPopInstruction(); }, nullptr,
         true, false},
    });
    // For targetDisplay the 0 is a filler, since script has no setter for it; the native write of
    // 3 is what the getter must return. The popMaterialCount row is the reverse: 3 from script,
    // and its 0 goes unread.
    UbCheckProperties<int32_t>(scene, {
        {"Canvas", "sortingLayerID", kUbGetSet, &UbScene::root, [](Object& o) { return (int32_t)UbCanvas(o).GetSortingLayerID(); },
         [](Object& o, int32_t v) { UbCanvas(o).SetSortingLayerID(v); }, 77, 78},
        {"Canvas", "targetDisplay", kUbGetOnly, &UbScene::root, nullptr, [](Object& o, int32_t v) { UbCanvas(o).SetTargetDisplay(v); }, 0, 3},
        {"CanvasRenderer", "popMaterialCount", kUbSetOnly, &UbScene::renderer, [](Object& o) { return (int32_t)UbRenderer(o).GetPopMaterialCount(); },
         nullptr, 3, 0},
    });
    UbCheckProperties<float>(scene, {
        {"Canvas", "referencePixelsPerUnit", kUbGetSet, &UbScene::nested, [](Object& o) { return UbCanvas(o).GetReferencePixelsPerUnit(); },
         [](Object& o, float v) { UbCanvas(o).SetReferencePixelsPerUnit(v); }, 64.0f, 250.0f},
    });
    // The two coordinates of every value differ, so a swapped x and y fails. Pivot 0.2 and 0.8
    // have no exact float form, yet must come back as the very same floats.
    UbCheckProperties<UbVector2>(scene, {
        {"RectTransform", "anchorMax", kUbGetSet, &UbScene::rect, [](Object& o) { return UbV(UbRectOf(o).GetAnchorMax()); },
         [](Object& o, UbVector2 v) { UbRectOf(o).SetAnchorMax(UbV(v)); }, {0.75f, 0.5f}, {0.25f, 1.0f}},
        {"RectTransform", "anchoredPosition", kUbGetSet, &UbScene::rect, [](Object& o) { return UbV(UbRectOf(o).GetAnchoredPosition()); },
         [](Object& o, UbVector2 v) { UbRectOf(o).SetAnchoredPosition(UbV(v)); }, {12.0f, -7.0f}, {3.0f, 4.0f}},
        {"RectTransform", "sizeDelta", kUbGetSet, &UbScene::rect, [](Object& o) { return UbV(UbRectOf(o).GetSizeDelta()); },
         [](Object& o, UbVector2 v) { UbRectOf(o).SetSizeDelta(UbV(v)); }, {40.0f, 20.0f}, {8.0f, 9.0f}},
        {"RectTransform", "pivot", kUbGetSet, &UbScene::rect, [](Object& o) { return UbV(UbRectOf(o).GetPivot()); },
         [](Object& o, UbVector2 v) { UbRectOf(o).SetPivot(UbV(v)); }, {0.2f, 0.8f}, {1.0f, 0.0f}},
    });
    // The reference pixels per unit set through the nested canvas is the root's.
    EXPECT_EQ(250.0f, UbCanvas(*scene.root).GetReferencePixelsPerUnit());
}

namespace
{
// What the renderer's calls take from script.
struct UbCallArguments
{
    // Borrowed pointers; the test registers each object with Keep, which leaves the destruction to
    // TearDown.
    Mesh* mesh;
    Texture2D* texture;
    Material* material;
};

// A renderer call from script: the native state it prepares, the call, the dirty mask it must
// leave (its own, on a renderer its canvas has just updated) and the state it must leave.
struct UbRendererCall
{
    const char* member;
    std::initializer_list<const char*> params;
    // May be null when the call needs no earlier state. Whatever it marks is cleared by a canvas
    // update before the call itself.
    void (*prepare)(UI::CanvasRenderer&, const UbCallArguments&);
    void (*call)(kavrin::Method*, Obj, const UbCallArguments&);
    // Compared with the whole flag word, so a call that marks one bit too many fails as well as
    // one that marks too few.
    uint16_t mask;
    void (*check)(UI::CanvasRenderer&, const UbCallArguments&);
};

Obj UbWrapped(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }
}

TEST_F(UIBindings, RendererCallsFromScriptChangeTheNativeRendererAndMarkTheirMasks)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    Canvas& canvas = *rootObject.QueryComponent<Canvas>();
    UI::CanvasRenderer& renderer = *leaf.QueryComponent<UI::CanvasRenderer>();
    Obj script = Wrap(&renderer);

    Mesh& mesh = Keep(CreateObjectFromCode<Mesh>());
    // The quad is deliberately off centre: minimum (-3, -2) and maximum (5, 6). A mix-up with
    // centre (1, 2) and half size (4, 4) would show in the bounds check.
    const Vector3f corners[4] = {Vector3f(-3, -2, 0), Vector3f(5, -2, 0), Vector3f(5, 6, 0), Vector3f(-3, 6, 0)};
    const uint32_t quad[6] = {0, 1, 2, 2, 3, 0};
    mesh.SetVertices(corners, 4);
    mesh.SetSubMeshIndices(quad, 6, 0, kPrimitiveTriangles, Mesh::kSetIndicesNone);
    // The bounds are worked out before SetMesh runs, because its check reads them from the
    // renderer.
    mesh.RecalculateBounds();
    Texture2D& texture = Keep(CreateObjectFromCode<Texture2D>());
    // Width and height differ, 8 by 4, so that the texture checks can tell them apart.
    ASSERT_TRUE(texture.InitTexture(8, 4, TextureFormat::RGBA32, 0, 1, -1));
    const UbCallArguments arguments{&mesh, &texture, &Keep(Material::CreateMaterial(nullptr, 0))};

    // All rows run in order on one renderer, which keeps what earlier rows left on it. Reordering
    // them can change what a later row proves.
    const UbRendererCall calls[] = {
        {"SetMesh", {"mesh"}, nullptr, [](kavrin::Method* m, Obj self, const UbCallArguments& a) { scripttest::Invoke<void>(m, self, UbWrapped(a.mesh)); },
         UI::CanvasRenderer::kMaskSetMesh,
         [](UI::CanvasRenderer& r, const UbCallArguments& a) {
             EXPECT_EQ(&a.mesh->GetSharedMeshData(), r.GetMeshData());
             EXPECT_EQ(Vector3f(-3, -2, 0), r.GetLocalBounds().m_Min);
             EXPECT_EQ(Vector3f(5, 6, 0), r.GetLocalBounds().m_Max);
         }},
        {"SetTexture", {"texture"}, nullptr,
         [](kavrin::Method* m, Obj self, const UbCallArguments& a) { scripttest::Invoke<void>(m, self, UbWrapped(a.texture)); },
         UI::CanvasRenderer::kMaskMaterials,
         [](UI::CanvasRenderer& r, const UbCallArguments& a) {
             EXPECT_EQ((int)a.texture->GetTextureID(), r.GetTextureID());
             // Elements 2 and 3 of the texture info are the width and height, 8 and 4.
             EXPECT_EQ(8.0f, r.GetTextureInfo()[2]);
             EXPECT_EQ(4.0f, r.GetTextureInfo()[3]);
         }},
        {"SetAlphaTexture", {"texture"}, nullptr,
         [](kavrin::Method* m, Obj self, const UbCallArguments& a) { scripttest::Invoke<void>(m, self, UbWrapped(a.texture)); },
         UI::CanvasRenderer::kMaskMaterials,
         [](UI::CanvasRenderer& r, const UbCallArguments& a) { EXPECT_EQ((int)a.texture->GetTextureID(), r.GetAlphaTextureID()); }},
        {"SetPopMaterial", {"material", "index"}, [](UI::CanvasRenderer& r, const UbCallArguments&) { r.SetPopMaterialCount(2); },
         [](kavrin::Method* m, Obj self, const UbCallArguments& a) { scripttest::Invoke<void>(m, self, UbWrapped(a.material), int32_t{1}); },
         UI::CanvasRenderer::kMaskMaterials,
         [](UI::CanvasRenderer& r, const UbCallArguments& a) {
             // Two slots were prepared and the material goes to index 1. Slot 0 must stay 0, which
             // catches a native that ignores the index.
             EXPECT_EQ(a.material->GetInstanceID(), r.GetPopMaterial(1));
             EXPECT_EQ(0, r.GetPopMaterial(0));
         }},
        {"DisableRectClipping", {}, [](UI::CanvasRenderer& r, const UbCallArguments&) {
             // Clipping is switched on first, otherwise the final check would hold even if the
             // call did nothing.
             const float rect[4] = {0, 0, 10, 10};
             r.EnableRectClipping(rect);
         },
         [](kavrin::Method* m, Obj self, const UbCallArguments&) { scripttest::Invoke<void>(m, self); }, UI::CanvasRenderer::kMaskClipping,
         [](UI::CanvasRenderer& r, const UbCallArguments&) { EXPECT_FALSE(r.GetRectClipping()); }},
        {"Clear", {}, [](UI::CanvasRenderer& r, const UbCallArguments& a) {
             // Gives Clear something to undo: a colour other than white, two material slots, a
             // texture and a mesh. The alpha texture is not set here; it comes from the
             // SetAlphaTexture row above, so that row has to run earlier.
             r.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
             r.SetMaterialCount(2);
             r.SetTexture(a.texture);
             r.SetMesh(a.mesh);
         },
         [](kavrin::Method* m, Obj self, const UbCallArguments&) { scripttest::Invoke<void>(m, self); }, UI::CanvasRenderer::kMaskClear,
         [](UI::CanvasRenderer& r, const UbCallArguments&) {
             EXPECT_EQ(nullptr, r.GetMeshData());
             EXPECT_EQ(0, r.GetMaterialCount());
             EXPECT_EQ(0, r.GetTextureID());
             EXPECT_EQ(0, r.GetAlphaTextureID());
             // Clear puts the colour back to opaque white, not to zero.
             EXPECT_TRUE(r.GetColor().r == 1 && r.GetColor().g == 1 && r.GetColor().b == 1 && r.GetColor().a == 1);
         }},
    };
    for (const UbRendererCall& c : calls)
    {
        // Adds the member name to any failure inside the loop, including those from the shared
        // check functions.
        SCOPED_TRACE(c.member);
        kavrin::Method* member = UbMember("CanvasRenderer", c.member, c.params);
        if (member == nullptr)
            continue;
        if (c.prepare != nullptr)
            c.prepare(renderer, arguments);
        // The prepare step marks the renderer too. Updating after it and before the call clears
        // those marks, so the flags compared below belong to the call alone.
        Canvas::UpdateCanvas(canvas, false);
        ASSERT_EQ(0, renderer.GetDirtyFlags());
        c.call(member, script, arguments);
        EXPECT_EQ(c.mask, renderer.GetDirtyFlags());
        c.check(renderer, arguments);
    }
}

TEST_F(UIBindings, ProfilerCallsFromScriptReachTheirNatives)
{
    // The natives take their arguments and do nothing; the shared not-implemented native would
    // raise NotImplementedException here instead.
    const struct
    {
        // The parameter names are needed for the lookup in UbMember; the arguments themselves are
        // fixed inside each call.
        const char* member;
        std::function<void(kavrin::Method*)> call;
        std::initializer_list<const char*> params;
    } calls[] = {
        {"BeginSample", [](kavrin::Method* m) { scripttest::Invoke<void>(m, nullptr, int32_t{1}); }, {"type"}},
        {"EndSample", [](kavrin::Method* m) { scripttest::Invoke<void>(m, nullptr, int32_t{1}); }, {"type"}},
        {"AddMarker", [](kavrin::Method* m) { scripttest::Invoke<void>(m, nullptr, static_cast<Obj>(nullptr), static_cast<Obj>(nullptr)); }, {"name", "obj"}},
    };
    for (const auto& c : calls)
        if (kavrin::Method* member = UbMember("UISystemProfilerApi", c.member, c.params))
        {
            // An empty string means that nothing was raised. If something was, the comparison
            // prints the exception's type next to the member name.
            EXPECT_EQ("", UbRaised([&] { c.call(member); })) << c.member;
        }
}
