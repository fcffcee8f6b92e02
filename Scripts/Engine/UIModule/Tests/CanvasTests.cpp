// The UI module's script side over stand-in natives: the will-render event, the one-texture
// material form, raycast filtering of canvas groups, screen-to-rectangle geometry and layout flips.

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Tests/RectTransformStandIn.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

namespace CanvasTests
{
using Obj = kavrin::Object;
// Names logged by the script handlers in the order they run. The event test compares whole logs,
// which checks both who was called and in what sequence.
std::vector<std::string> g_Seen;
// Declared ahead of its body because the class table below needs its address, while the body uses
// lookup helpers defined after that table.
void AddsAnother();
void First() { g_Seen.push_back("first"); }
void Second() { g_Seen.push_back("second"); }
}

// Makes the handlers real script methods, so that Handler can find them by name and wrap them in
// delegates.
KAVRIN_BEGIN_CLASS(CanvasTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class CanvasTests.Handlers")
    KAVRIN_METHOD(CanvasTests::First, "public static First()")
    KAVRIN_METHOD(CanvasTests::Second, "public static Second()")
    KAVRIN_METHOD(CanvasTests::AddsAnother, "public static AddsAnother()")
KAVRIN_END_CLASS()

namespace CanvasTests
{
// A failed lookup is reported with the class name but does not stop the test; null is still
// returned.
kavrin::Class* UIClass(const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.UIModule.dll"), "ZolvaEngine", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
kavrin::Method* UI(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return FindMember(UIClass(klass), name, params);
}

// Builds a new WillRenderCanvases delegate around a static handler. Each call gives a distinct
// object, so removing a handler through a second delegate relies on the two comparing equal by
// target and method.
Obj* Handler(const char* name)
{
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "CanvasTests", "Handlers");
    kavrin::Class* type = nullptr;
    void* iterator = nullptr;
    // The delegate type is nested in Canvas, so it is found by walking the nested types; the
    // iterator carries the position from one call to the next.
    while (kavrin::Class* nested = kavrin_class_get_nested_types(UIClass("Canvas"), &iterator))
        if (std::string(kavrin_class_get_name(nested)) == "WillRenderCanvases")
            type = nested;
    // The target is null because the handlers are static, and the 0 asks for the overload without
    // parameters.
    return kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(handlers, name, 0));
}
// Subscribes Second while the event is being delivered, which is the case the ordering test needs.
void AddsAnother()
{
    g_Seen.push_back("adds");
    Invoke<void>(UI("Canvas", "add_willRenderCanvases", {"value"}), nullptr, Handler("Second"));
}

// ---- canvas renderer natives ----
int32_t g_MaterialCount = 0;
// Records what is written to the renderer. Reading the material count is not logged, so the
// expected lists hold writes alone.
std::vector<std::string> g_RendererCalls;
int32_t GetMaterialCount(Obj*) { return g_MaterialCount; }
void SetMaterialCount(Obj*, int32_t count)
{
    g_MaterialCount = count;
    g_RendererCalls.push_back("count " + std::to_string(count));
}
void SetMaterialAt(Obj*, Obj* material, int32_t index)
{
    g_RendererCalls.push_back(std::string("material ") + (material ? "set" : "null") + " at " + std::to_string(index));
}
void SetTexture(Obj*, Obj* texture) { g_RendererCalls.push_back(std::string("texture ") + (texture ? "set" : "null")); }
bool g_Blocks = false;
bool BlocksRaycasts(Obj*) { return g_Blocks; }
// The identity leaves the rectangle's plane normal at (0, 0, -1), which keeps the expected hits
// simple sums.
void IdentityRotation(Obj*, ZolvaEngine::Quaternion& out) { out = {0, 0, 0, 1}; }

// A nonzero m_CachedPtr makes the object count as live; without it the flips would return at their
// first check.
Obj* NewLive(kavrin::Class* klass)
{
    Obj* object = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = 0x1000;
    return object;
}

class ScriptCanvasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A static local runs its initialiser once per process, so later tests do not register the
        // same calls again.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.CanvasRenderer::get_materialCount", &GetMaterialCount);
            kavrin::AddInternalCall("ZolvaEngine.CanvasRenderer::set_materialCount", &SetMaterialCount);
            kavrin::AddInternalCall("ZolvaEngine.CanvasRenderer::SetMaterial", &SetMaterialAt);
            kavrin::AddInternalCall("ZolvaEngine.CanvasRenderer::SetTexture", &SetTexture);
            kavrin::AddInternalCall("ZolvaEngine.CanvasGroup::get_blocksRaycasts", &BlocksRaycasts);
            // Another test file may already stand in for the rotation; both answer the identity.
            if (!kavrin_lookup_native("ZolvaEngine.Transform::get_rotation_Injected"))
                kavrin::AddInternalCall("ZolvaEngine.Transform::get_rotation_Injected", &IdentityRotation);
            return true;
        }();
        (void)registered;
        rectstandin::Install();
        rectstandin::Reset();
        g_Seen.clear();
        g_RendererCalls.clear();
    }
};

TEST_F(ScriptCanvasTest, WillRenderRunsHandlersInOrderAndOnesAddedDuringTheCallFromTheNextCall)
{
    auto send = UI("Canvas", "SendWillRenderCanvases", {});
    auto add = UI("Canvas", "add_willRenderCanvases", {"value"});
    auto remove = UI("Canvas", "remove_willRenderCanvases", {"value"});
    // Sending with no subscribers must do nothing.
    Invoke<void>(send, nullptr);
    EXPECT_TRUE(g_Seen.empty());

    Obj* first = Handler("First");
    Obj* adds = Handler("AddsAnother");
    Invoke<void>(add, nullptr, first);
    Invoke<void>(add, nullptr, adds);
    Invoke<void>(send, nullptr);
    // Second joined the list during this delivery, so it is absent here and first appears in the
    // next one.
    EXPECT_EQ((std::vector<std::string>{"first", "adds"}), g_Seen);
    g_Seen.clear();
    // Removed before the next send; otherwise it would run again and subscribe Second another
    // time.
    Invoke<void>(remove, nullptr, adds);
    // ForceUpdateCanvases must raise the same event as the direct send.
    Invoke<void>(UI("Canvas", "ForceUpdateCanvases", {}), nullptr);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), g_Seen);

    // The subscriber list is static script state that the fixture does not clear, so the test
    // takes its own handlers off again.
    Invoke<void>(remove, nullptr, first);
    Invoke<void>(remove, nullptr, Handler("Second"));
    g_Seen.clear();
    Invoke<void>(send, nullptr);
    EXPECT_TRUE(g_Seen.empty());
}

TEST_F(ScriptCanvasTest, OneTextureMaterialKeepsExtraSlotsAndReplacesTheFirst)
{
    Obj* renderer = NewLive(UIClass("CanvasRenderer"));
    Obj* material = NewLive(CoreClass("Object"));
    auto setMaterial = UI("CanvasRenderer", "SetMaterial", {"material", "texture"});
    g_MaterialCount = 3;
    Invoke<void>(setMaterial, renderer, material, static_cast<Obj*>(nullptr));
    // A count of 3 is kept, material 0 is replaced, and a null texture is still passed on.
    EXPECT_EQ((std::vector<std::string>{"count 3", "material set at 0", "texture null"}), g_RendererCalls);
    g_MaterialCount = 0;
    g_RendererCalls.clear();
    Invoke<void>(setMaterial, renderer, material, material);
    // A count of 0 is raised to 1, so that slot 0 exists before the material is written to it.
    EXPECT_EQ((std::vector<std::string>{"count 1", "material set at 0", "texture set"}), g_RendererCalls);
}

TEST_F(ScriptCanvasTest, GroupRaycastAnswerIsItsBlockingFlagWhateverThePoint)
{
    Obj* group = NewLive(UIClass("CanvasGroup"));
    auto valid = UI("CanvasGroup", "IsRaycastLocationValid", {"sp", "eventCamera"});
    // Checks both flag values against a far-off point without a camera and the origin with one, so
    // neither argument can sway the answer.
    for (bool blocks : {false, true})
    {
        g_Blocks = blocks;
        EXPECT_EQ(blocks, Invoke<bool>(valid, group, Vector2{-1e9f, 3}, static_cast<Obj*>(nullptr)));
        EXPECT_EQ(blocks, Invoke<bool>(valid, group, Vector2{0, 0}, NewLive(CoreClass("Camera"))));
    }
}

TEST_F(ScriptCanvasTest, ScreenPointsMeetTheRectanglePlaneInFrontOfTheRayOnly)
{
    // No camera: the ray starts 100 in front of the screen plane and looks along +z.
    const auto ray = Invoke<ZolvaEngine::Ray>(UI("RectTransformUtility", "ScreenPointToRay", {"cam", "screenPos"}), nullptr,
                                              static_cast<Obj*>(nullptr), Vector2{12, 34});
    EXPECT_TRUE(ray.m_Origin.x == 12 && ray.m_Origin.y == 34 && ray.m_Origin.z == -100);
    EXPECT_TRUE(ray.m_Direction.x == 0 && ray.m_Direction.y == 0 && ray.m_Direction.z == 1);

    Obj* rect = NewLive(CoreClass("RectTransform"));
    rectstandin::States()[rect].position = {10, 20, 5};
    auto toLocal = UI("RectTransformUtility", "ScreenPointToLocalPointInRectangle", {"rect", "screenPoint", "cam", "localPoint"});
    // Starts at a value the call would not produce, so the checks prove that the out parameter was
    // written.
    Vector2 local{99, 99};
    Obj* noCamera = nullptr;
    Vector2 point{13, 24};
    kavrin::Object* exception = nullptr;
    // Objects are passed as their own pointers, while the point and the out result are passed by
    // address. The array keeps pointing at local, so the second call can reuse it.
    void* args[] = {rect, &point, noCamera, &local};
    kavrin::Object* hit = kavrin_runtime_invoke(toLocal, nullptr, args, &exception);
    ASSERT_EQ(nullptr, exception);
    // The returned bool arrives boxed, so it is read from the object's data.
    EXPECT_TRUE(*static_cast<bool*>(kavrin::ObjectData(hit)));
    // With no rotation the local point is the hit minus the position: 13 - 10 = 3 and 24 - 20 = 4.
    EXPECT_EQ(3.0f, local.x);
    EXPECT_EQ(4.0f, local.y);

    // The plane 200 behind the screen: the hit lies behind the ray's origin.
    rectstandin::States()[rect].position = {0, 0, -300};
    // Set again so that the zeros checked below must come from the failed call.
    local = {99, 99};
    hit = kavrin_runtime_invoke(toLocal, nullptr, args, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_FALSE(*static_cast<bool*>(kavrin::ObjectData(hit)));
    EXPECT_TRUE(local.x == 0 && local.y == 0);
}

TEST_F(ScriptCanvasTest, FlipsMirrorOneAxisOrSwapBothAndKeepPositioningTouchesOnlyThePivotAndSize)
{
    auto flipAxis = UI("RectTransformUtility", "FlipLayoutOnAxis", {"rect", "axis", "keepPositioning", "recursive"});
    auto flipAxes = UI("RectTransformUtility", "FlipLayoutAxes", {"rect", "keepPositioning", "recursive"});
    Obj* rect = NewLive(CoreClass("RectTransform"));
    // From the second entry on: anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot. In each
    // of these x differs from y, so a swap or a flip on the wrong axis shows up.
    const rectstandin::RectState start{{}, {0.1f, 0.2f}, {0.3f, 0.6f}, {5, 7}, {40, 60}, {0.25f, 0.75f}, {}};

    rectstandin::States()[rect] = start;
    Invoke<void>(flipAxis, nullptr, rect, int32_t{0}, true, false);
    rectstandin::RectState s = rectstandin::States()[rect];
    EXPECT_EQ(0.75f, s.pivot.x);
    EXPECT_EQ(0.75f, s.pivot.y);
    EXPECT_TRUE(s.anchoredPosition.x == 5 && s.anchorMin.x == 0.1f && s.anchorMax.x == 0.3f);

    rectstandin::States()[rect] = start;
    Invoke<void>(flipAxis, nullptr, rect, int32_t{1}, false, false);
    s = rectstandin::States()[rect];
    EXPECT_EQ(0.25f, s.pivot.y);
    EXPECT_EQ(-7.0f, s.anchoredPosition.y);
    // Written as the same float subtraction the code performs, since a literal 0.4f may differ in
    // the last bit under exact comparison.
    EXPECT_EQ(1.0f - 0.6f, s.anchorMin.y);
    EXPECT_EQ(1.0f - 0.2f, s.anchorMax.y);
    EXPECT_TRUE(s.pivot.x == 0.25f && s.anchoredPosition.x == 5 && s.anchorMin.x == 0.1f && s.anchorMax.x == 0.3f);

    rectstandin::States()[rect] = start;
    Invoke<void>(flipAxes, nullptr, rect, true, false);
    s = rectstandin::States()[rect];
    EXPECT_TRUE(s.pivot.x == 0.75f && s.pivot.y == 0.25f && s.sizeDelta.x == 60 && s.sizeDelta.y == 40);
    EXPECT_TRUE(s.anchoredPosition.x == 5 && s.anchorMin.x == 0.1f);

    rectstandin::States()[rect] = start;
    // Cleared so that the log holds this flip's calls alone.
    rectstandin::Calls().clear();
    Invoke<void>(flipAxes, nullptr, rect, false, false);
    s = rectstandin::States()[rect];
    EXPECT_TRUE(s.anchoredPosition.x == 7 && s.anchoredPosition.y == 5);
    EXPECT_TRUE(s.anchorMin.x == 0.2f && s.anchorMin.y == 0.1f && s.anchorMax.x == 0.6f && s.anchorMax.y == 0.3f);
    // Fixes the order of the writes as well as their set, so reordering the setters in
    // FlipLayoutAxes fails here.
    const std::vector<std::string> writes{"set pivot", "set sizeDelta", "set anchoredPosition", "set anchorMin", "set anchorMax"};
    std::vector<std::string> seenWrites;
    for (const std::string& call : rectstandin::Calls())
        if (call.rfind("set ", 0) == 0)
            seenWrites.push_back(call);
    EXPECT_EQ(writes, seenWrites);

    // A destroyed rectangle is left alone.
    reinterpret_cast<ZolvaEngine::Object*>(rect)->m_CachedPtr = 0;
    rectstandin::Calls().clear();
    Invoke<void>(flipAxes, nullptr, rect, false, false);
    // Not even a getter may run on a destroyed rectangle, so the whole log is checked and not just
    // the writes.
    EXPECT_TRUE(rectstandin::Calls().empty());
}
}
