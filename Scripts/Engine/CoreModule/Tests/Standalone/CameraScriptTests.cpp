// The script side of cameras, displays, culling groups, the cursor, cube maps, the mouse-event
// dispatch and the player connection, over the real engine: real cameras and scene objects, a real
// culling group evaluated by the engine, touches turned into mouse input by the touch layer. The
// player connection's transport natives are replaced by recording stand-ins. Own process: the
// scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScriptMouseEvents.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/CullingGroup.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The boot code's own static-init pass is switched off because SetUpTestSuite calls
// RunStaticInitCreate itself, at its place in the start-up order.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace CamTests
{
// Used in the class registrations and again to start the runtime in SetUpTestSuite, so both sides
// name the same assembly.
const char kAssembly[] = "CameraScriptTests.dll";

// Keeps a copy of the state bytes of a delivered event for checks after the delivery; g_Calls gets
// just the tag and the index of the same event.
struct CullingEventRecord
{
    int32_t index;
    uint8_t previous;
    uint8_t current;
};

// Shared log of the script-side calls, in call order. SetUp clears it, and tests that check
// several phases clear or take it between them.
std::vector<std::string> g_Calls;
std::vector<CullingEventRecord> g_CullingEvents;

// A script component that records the mouse messages it receives, with its name.
struct MouseTarget
{
    ZolvaEngine::MonoBehaviour base;
};

// The tests do not call the handlers below themselves, so an entry proves that the mouse dispatch
// reached the component.
void Record(MouseTarget* self, const char* message)
{
    // The chain of bases ends at the engine object type that the name getter expects; the entry
    // reads like "Box.Down".
    g_Calls.push_back(scripttest::Utf8(ZolvaEngine::Object_get_name(&self->base.base.base.base)) + "." + message);
}
void MouseTarget_OnMouseDown(MouseTarget* self) { Record(self, "Down"); }
void MouseTarget_OnMouseDrag(MouseTarget* self) { Record(self, "Drag"); }
void MouseTarget_OnMouseUp(MouseTarget* self) { Record(self, "Up"); }
void MouseTarget_OnMouseUpAsButton(MouseTarget* self) { Record(self, "UpAsButton"); }
void MouseTarget_OnMouseEnter(MouseTarget* self) { Record(self, "Enter"); }
void MouseTarget_OnMouseOver(MouseTarget* self) { Record(self, "Over"); }
void MouseTarget_OnMouseExit(MouseTarget* self) { Record(self, "Exit"); }

// Delegate targets.
struct Sink
{
    // First member, so a Sink and its object header share one address: NewSink casts the new
    // object to Sink and returns the header again.
    kavrin::Object header;
    // Prefix of the sink's entries, which tells several subscribers of one event apart.
    kavrin::String* tag;
};

using SinkEvent = ZolvaEngine::CullingGroupEvent;

// An entry has the form tag:camera name, for example "preCull:Shot".
void Sink_OnCamera(Sink* self, ZolvaEngine::Camera* camera)
{
    g_Calls.push_back(scripttest::Utf8(self->tag) + ":" + scripttest::Utf8(ZolvaEngine::Object_get_name(&camera->base.base.base)));
}
// Makes no entry, so a raising callback shows as a gap in the recorded order and as an exception
// in the log.
void Sink_Throw(Sink*, ZolvaEngine::Camera*) { kavrin_raise_invalid_operation("callback failed"); }
void Sink_OnDisplays(Sink* self) { g_Calls.push_back(scripttest::Utf8(self->tag)); }
void Sink_OnState(Sink* self, SinkEvent e)
{
    g_CullingEvents.push_back({e.m_Index, e.m_PrevState, e.m_ThisState});
    g_Calls.push_back(scripttest::Utf8(self->tag) + ":" + std::to_string(e.m_Index));
}
// A MessageEventArgs: the player id, then the data.
void Sink_OnMessage(Sink* self, kavrin::Object* args)
{
    int32_t player = 0;
    kavrin::Array* data = nullptr;
    std::memcpy(&player, kavrin::ObjectData(args), sizeof(player));
    // The args object is read by offset: the 4-byte player id at 0, then the array reference at 8,
    // where pointer alignment puts it on a 64-bit target. Both copies depend on the field order of
    // that class.
    std::memcpy(&data, static_cast<char*>(kavrin::ObjectData(args)) + 8, sizeof(data));
    std::string bytes = data != nullptr ? "" : "null";
    // Joins the bytes with commas and adds none after the last: player 4 with bytes 7, 8, 9 gives
    // "tag:4:7,8,9", and a null array gives "tag:4:null".
    for (uint32_t i = 0; data != nullptr && i < data->length; ++i)
        bytes += std::to_string(kavrin::ArrayElements<uint8_t>(data)[i]) + (i + 1 < data->length ? "," : "");
    g_Calls.push_back(scripttest::Utf8(self->tag) + ":" + std::to_string(player) + ":" + bytes);
}
void Sink_OnPlayer(Sink* self, int32_t player) { g_Calls.push_back(scripttest::Utf8(self->tag) + ":" + std::to_string(player)); }
}

// The class handle made here is what MakeTarget passes to SetScriptFromClass. The handlers are
// declared private and receive the mouse messages all the same.
KAVRIN_BEGIN_CLASS(CamTests_MouseTarget, CamTests::MouseTarget, CamTests::kAssembly, "public class CamTests.MouseTarget : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseDown, "private OnMouseDown()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseDrag, "private OnMouseDrag()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseUp, "private OnMouseUp()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseUpAsButton, "private OnMouseUpAsButton()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseEnter, "private OnMouseEnter()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseOver, "private OnMouseOver()")
    KAVRIN_METHOD(CamTests::MouseTarget_OnMouseExit, "private OnMouseExit()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CamTests_Sink, CamTests::Sink, CamTests::kAssembly, "public class CamTests.Sink")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(CamTests::Sink_OnCamera, "public OnCamera(cam)")
    KAVRIN_METHOD(CamTests::Sink_Throw, "public Throw(cam)")
    KAVRIN_METHOD(CamTests::Sink_OnDisplays, "public OnDisplays()")
    KAVRIN_METHOD(CamTests::Sink_OnState, "public OnState(ZolvaEngine.CullingGroupEvent e)")
    KAVRIN_METHOD(CamTests::Sink_OnMessage, "public OnMessage(args)")
    KAVRIN_METHOD(CamTests::Sink_OnPlayer, "public OnPlayer(playerId)")
KAVRIN_END_CLASS()

namespace CamTests
{
using scripttest::CoreClass;
using scripttest::FindMember;
using scripttest::Invoke;
using scripttest::M;
using scripttest::Raised;
using scripttest::RaisedBy;
using Obj = kavrin::Object*;
using Guid = kavrin::corlib::Guid;

// These structs carry script value types through Invoke, so their layout has to match the script
// side. They hold nothing but floats and have no padding, which is what makes the memcmp
// comparisons in the tests meaningful.
struct V3 { float x, y, z; };
struct V2 { float x, y; };
struct RayV { V3 origin, direction; };
// A corner followed by a size, not two corners.
struct RectV { float x, y, w, h; };

// A fixed 64 x 64 screen keeps the expected pixel positions independent of any device: the centre
// is at 32, 32.
class CamScreen : public ScreenManager
{
public:
    int GetWidth() override { return 64; }
    int GetHeight() override { return 64; }
};

// ---- the player connection's transport, recorded ----

struct TransportLog
{
    // One line for each transport native called, in order; polls are only counted, not listed.
    std::vector<std::string> calls;
    int polls = 0;
    // Number of the poll, counted from 1, during which the message is delivered. The default of -1
    // matches none, because the count only grows from 0.
    int deliverOnPoll = -1;
    // GUID text of the message to deliver, read when the chosen poll comes.
    std::string deliverId;
};
TransportLog g_Transport;

std::string Text(kavrin::String* s) { return scripttest::Utf8(s); }
void FakeRegisterInternal(kavrin::String* id) { g_Transport.calls.push_back("register " + Text(id)); }
void FakeUnregisterInternal(kavrin::String* id) { g_Transport.calls.push_back("unregister " + Text(id)); }
void FakeSendMessage(kavrin::String* id, kavrin::Array* data, int32_t player)
{
    // Reads like "send ID 2 to 0": the length of the data, then the player. A null array is
    // written as length 0, so null and empty data look the same here.
    g_Transport.calls.push_back("send " + Text(id) + " " + std::to_string(data != nullptr ? data->length : 0) + " to " + std::to_string(player));
}
void FakeInitialize() { g_Transport.calls.push_back("initialize"); }
// The native side delivering a message while the script polls.
kavrin::Class* ConnectionClass();
// On the chosen poll, calls the script's message callback from inside the native, so the
// subscriber has already run when the poll returns to the waiting script.
void FakePollInternal()
{
    ++g_Transport.polls;
    // Tested for equality, so the message is delivered on one poll and later polls bring nothing.
    if (g_Transport.polls != g_Transport.deliverOnPoll)
        return;
    static const uint8_t payload[3] = {7, 8, 9};
    intptr_t data = reinterpret_cast<intptr_t>(payload);
    // The size and the player id both travel as 64-bit values here, although the subscriber reads
    // the player as 32 bits.
    kavrin::UInt64 size = 3, player = 4;
    kavrin::String* id = kavrin_string_new(g_Transport.deliverId.c_str());
    Invoke<void>(FindMember(ConnectionClass(), "MessageCallbackInternal", {"data", "size", "guid", "messageId"}), nullptr, data, size, player, id);
}

kavrin::Class* ConnectionClass() { return CoreClass("ZolvaEngine.Networking.PlayerConnection", "PlayerConnection"); }

// ---- the physics picking the test scene offers: spheres at game objects ----

struct PickSphere
{
    // Not owned. The centre is read from the object's transform at each pick, so the object must
    // be alive whenever a pick runs.
    GameObject* object;
    float radius;
};
std::vector<PickSphere> g_Pickable;
// Range given with the latest pick, kept so that a test can check how far the dispatch lets the
// ray reach.
float g_LastPickDistance = 0.0f;

// Takes the place of the physics raycast: finds the nearest listed sphere that the ray enters
// within the distance, or null. The direction must have unit length, because the quadratic below
// leaves out its leading coefficient.
GameObject* PickFirstSphere(const Ray& ray, float distance, uint32_t layerMask)
{
    g_LastPickDistance = distance;
    GameObject* best = nullptr;
    // Starts at the full range and shrinks with each hit, so one comparison tests both the range
    // and the nearness. On a tie the later entry wins, because the comparison is "less or equal".
    float bestT = distance;
    for (const PickSphere& s : g_Pickable)
    {
        // Layers are bits of the mask: an object on layer 3 is considered only when bit 3, value
        // 8, is set.
        if ((layerMask & (1u << s.object->GetLayer())) == 0)
            continue;
        const Vector3f c = s.object->QueryComponent<Transform>()->GetPosition();
        const Vector3f o = ray.GetOrigin(), d = ray.GetDirection();
        const Vector3f oc(o.x - c.x, o.y - c.y, o.z - c.z);
        // Solves t*t + 2*b*t + cc = 0 for the points where the ray meets the sphere. From the
        // origin along z, with a sphere of radius 0.5 at distance 5: b = -5, cc = 24.75, disc =
        // 0.25, and the ray enters at t = 4.5. A negative disc means that the line misses.
        const float b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
        const float cc = oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - s.radius * s.radius;
        const float disc = b * b - cc;
        if (disc < 0.0f)
            continue;
        // The smaller root is the entry point. A ray that starts inside a sphere gets a negative
        // value here and does not hit it, as the far root is not tried.
        const float t = -b - std::sqrt(disc);
        if (t >= 0.0f && t <= bestT)
        {
            bestT = t;
            best = s.object;
        }
    }
    return best;
}

// The culling planes the group tests use: a box x, y in [-10, 10], z in [0, 100].
const Plane kCamBoxPlanes[6] = {
    Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10), Plane(0, 0, 1, 0), Plane(0, 0, -1, 100),
};

// Declared ahead because SetUpTestSuite registers it, while its definition sits with the display
// tests.
int32_t FakeRelativeMouseAt(int32_t x, int32_t y, int32_t& rx, int32_t& ry);

// Base of the fixtures in this file. The engine and the script runtime start once and stay; each
// test gets its own screen and has the objects it made destroyed afterwards.
class CameraScripts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Every fixture of the file shares one start-up.
        static bool started = false;
        // The test framework calls this for each fixture class, and the derived fixtures inherit
        // it. Without the flag each of them would start the runtime again.
        if (started)
            return;
        // Set before the work, so a start-up that fails halfway is not tried again by the next
        // fixture.
        started = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        // The transport stand-ins replace the natives before any script call resolves them.
        kavrin::AddInternalCall("ZolvaEngine.PlayerConnectionInternal::RegisterInternal", &FakeRegisterInternal);
        kavrin::AddInternalCall("ZolvaEngine.PlayerConnectionInternal::UnregisterInternal", &FakeUnregisterInternal);
        kavrin::AddInternalCall("ZolvaEngine.PlayerConnectionInternal::SendMessage", &FakeSendMessage);
        kavrin::AddInternalCall("ZolvaEngine.PlayerConnectionInternal::PollInternal", &FakePollInternal);
        kavrin::AddInternalCall("ZolvaEngine.PlayerConnectionInternal::Initialize", &FakeInitialize);
        // Not part of the player connection: this one replaces the display's mouse mapping, so
        // that the display test can see the arguments.
        kavrin::AddInternalCall("ZolvaEngine.Display::RelativeMouseAtImpl", &FakeRelativeMouseAt);

        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Takes in whatever the start-up logs. The inner scope ends the capture before a test
            // opens its own.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // Made only when there is none, so a tag manager left by the earlier steps is kept.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void SetUp() override
    {
        g_Calls.clear();
        g_CullingEvents.clear();
        m_PreviousScreen = GetScreenManagerPtr();
        // TearDown puts the previous manager back, because m_Screen dies with the fixture and the
        // global pointer must not outlive it.
        SetScreenManager(&m_Screen);
    }

    void TearDown() override
    {
        // Goes from the newest object to the oldest and looks each one up by id. An object that a
        // test has destroyed itself gives null and is skipped, which a stored pointer could not
        // tell.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = Object::IDToPointer(m_Objects[i]))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        SetScreenManager(m_PreviousScreen);
    }

    // The camera stays at the origin and looks along positive z. Expected numbers in the tests
    // rest on the values set here, such as the 99.5 pick range that follows from the clip planes
    // 0.5 and 100.
    Camera& MakeCamera(const char* name)
    {
        // The component names are a variable argument list, and the nullptr ends it.
        GameObject* go = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera& camera = *go->QueryComponent<Camera>();
        camera.SetNear(0.5f);
        camera.SetFar(100.0f);
        camera.SetFov(60.0f);
        return camera;
    }

    // The target has a recording script but no collider, so the pointer can hit it only when the
    // test also lists it in g_Pickable.
    GameObject& MakeTarget(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetPosition(position);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(CamTests_MouseTarget);
        go->AddComponentInternal(behaviour);
        return *go;
    }

    static Obj Wrap(Object* object) { return static_cast<Obj>(ScriptingWrapperFor(object)); }

    static Obj NewSink(const char* tag)
    {
        auto* sink = reinterpret_cast<Sink*>(kavrin_object_new(CamTests_Sink));
        sink->tag = kavrin_string_new(tag);
        return &sink->header;
    }

    // Looks the method up by name and parameter count in the target's actual class, so the count
    // must agree with the declaration: 1 for OnCamera, 0 for OnDisplays.
    static Obj Delegate(kavrin::Class* type, Obj target, const char* method, int params)
    {
        return kavrin_delegate_new(type, target, kavrin_class_get_method_from_name(kavrin_object_get_class(target), method, params));
    }

    // The setter gets the address of the reference, so a null value clears the field. Static
    // fields outlive a test, which is why tests that set one clear it before they end.
    static void SetStatic(kavrin::Class* klass, const char* field, Obj value)
    {
        kavrin_field_static_set_value(kavrin_class_get_field_from_name(klass, field), &value);
    }

    CamScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(CameraScripts, EveryListedBindingOfTheseClassesHasItsNative)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.Camera", "ZolvaEngine.Display", "ZolvaEngine.CullingGroup", "ZolvaEngine.Cursor", "ZolvaEngine.Cubemap",
         "ZolvaEngine.GUILayer", "ZolvaEngine.PlayerConnectionInternal"});
    // Seven terms for the seven classes named above, 41 in all. Adding or dropping a binding of
    // one of these classes means changing the sum as well.
    EXPECT_EQ(26 + 3 + 2 + 1 + 1 + 1 + 7, coverage.listed);
    // Compared as a list rather than as a count, so a failure prints the names of the bindings
    // concerned.
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

// ---- cameras ----

TEST_F(CameraScripts, ConversionsRaysAndRectanglesGoThroughTheCamera)
{
    Camera& camera = MakeCamera("Eye");
    Obj eye = Wrap(&camera);
    // M tells overloads apart by their parameter names, so these two lookups differ only by "eye".
    kavrin::Method* worldToScreen = M("Camera", "WorldToScreenPoint", {"position"});
    kavrin::Method* worldToScreenEye = M("Camera", "WorldToScreenPoint", {"position", "eye"});
    kavrin::Method* screenToWorld = M("Camera", "ScreenToWorldPoint", {"position"});

    // A point straight ahead lands in the middle of the 64 x 64 screen, at its distance.
    const V3 ahead = Invoke<V3>(worldToScreen, eye, V3{0, 0, 10});
    EXPECT_NEAR(32.0f, ahead.x, 1e-4f);
    EXPECT_NEAR(32.0f, ahead.y, 1e-4f);
    EXPECT_NEAR(10.0f, ahead.z, 1e-4f);
    // The one-argument form is the mono eye (2), and matches the native answer.
    const struct { V3 p; } points[] = {{{1, 2, 10}}, {{-3, 0.5f, 4}}, {{0.25f, -7, 60}}};
    for (const auto& c : points)
    {
        const V3 plain = Invoke<V3>(worldToScreen, eye, c.p);
        const V3 mono = Invoke<V3>(worldToScreenEye, eye, c.p, int32_t{2});
        const Vector3f native = camera.WorldToScreenPoint(Vector3f(c.p.x, c.p.y, c.p.z), 2);
        // Both script forms and the native answer have to agree exactly, since they should run the
        // same computation. Only the way back to world space gets a tolerance, because it loses
        // some precision.
        EXPECT_EQ(0, std::memcmp(&plain, &mono, sizeof(V3)));
        EXPECT_EQ(native.x, plain.x);
        EXPECT_EQ(native.y, plain.y);
        EXPECT_EQ(native.z, plain.z);
        const V3 back = Invoke<V3>(screenToWorld, eye, plain);
        EXPECT_NEAR(c.p.x, back.x, 1e-3f);
        EXPECT_NEAR(c.p.y, back.y, 1e-3f);
        EXPECT_NEAR(c.p.z, back.z, 1e-3f);
    }
    // The pixel position is divided by the screen size, 16 / 64 = 0.25 and 48 / 64 = 0.75, while
    // the depth passes through unchanged.
    const V3 viewport = Invoke<V3>(M("Camera", "ScreenToViewportPoint", {"position"}), eye, V3{16, 48, 5});
    EXPECT_FLOAT_EQ(0.25f, viewport.x);
    EXPECT_FLOAT_EQ(0.75f, viewport.y);
    EXPECT_FLOAT_EQ(5.0f, viewport.z);

    // A screen ray from a 3D point ignores z and equals the 2D ray of the mono eye.
    const RayV flat = Invoke<RayV>(M("Camera", "ScreenPointToRay", {"pos", "eye"}), eye, V2{10, 50}, int32_t{2});
    const RayV deep = Invoke<RayV>(M("Camera", "ScreenPointToRay", {"pos3"}), eye, V3{10, 50, 99});
    EXPECT_EQ(0, std::memcmp(&flat, &deep, sizeof(RayV)));
    const RayV centre = Invoke<RayV>(M("Camera", "ScreenPointToRay", {"pos3"}), eye, V3{32, 32, 0});
    EXPECT_NEAR(1.0f, centre.direction.z, 1e-5f) << "through the middle of the screen, straight ahead";

    // The viewport rectangle round trip and the pixel rectangle it gives.
    Invoke<void>(M("Camera", "set_rect", {"value"}), eye, RectV{0.5f, 0, 0.5f, 0.25f});
    const RectV rect = Invoke<RectV>(M("Camera", "get_rect", {}), eye);
    EXPECT_EQ(0.5f, rect.x);
    EXPECT_EQ(0.25f, rect.h);
    const RectV pixels = Invoke<RectV>(M("Camera", "get_pixelRect", {}), eye);
    // The right half of 64 pixels starts at 32 and is 32 wide; a quarter of the height is 16.
    EXPECT_EQ(32.0f, pixels.x);
    EXPECT_EQ(32.0f, pixels.w);
    EXPECT_EQ(16.0f, pixels.h);
}

TEST_F(CameraScripts, TheListOfAllCamerasChecksItsArrayFirst)
{
    MakeCamera("A");
    MakeCamera("B");
    kavrin::Method* getAll = M("Camera", "GetAllCameras", {"cameras"});
    const int32_t count = Invoke<int32_t>(M("Camera", "get_allCamerasCount", {}), nullptr);
    // At least two, not exactly two: other cameras may be alive in the process. The array sizes
    // below are therefore derived from the count.
    ASSERT_GE(count, 2);
    // The cast gives the null its array type, which Invoke could not tell from a bare nullptr.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<int32_t>(getAll, nullptr, (kavrin::Array*)nullptr); }).type);
    kavrin::Array* shortArray = kavrin_array_new(CoreClass("Camera"), (uintptr_t)count - 1);
    const Raised tooShort = RaisedBy([&] { Invoke<int32_t>(getAll, nullptr, shortArray); });
    EXPECT_EQ("System.ArgumentException", tooShort.type);
    EXPECT_EQ(nullptr, kavrin::ArrayElements<Obj>(shortArray)[0]) << "nothing written before the check";
    kavrin::Array* exact = kavrin_array_new(CoreClass("Camera"), (uintptr_t)count);
    // An array of exactly the count is long enough, and the return value tells how many entries
    // were written.
    EXPECT_EQ(count, Invoke<int32_t>(getAll, nullptr, exact));
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NE(nullptr, kavrin::ArrayElements<Obj>(exact)[i]);
}

// While alive: a recording device stands in for the real one and the camera render loop only
// records "draw", so a render shows in g_Calls and in the device's log.
struct ObservedRendering
{
    ObservedRendering()
    {
        // The shader runtime and the global render state are set up only if nothing did so before.
        // Unlike the device, they stay in place when the observer ends.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        // Both device pointers are replaced, so rendering that goes through either one lands in
        // the recorder.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetCameraRenderLoopFunction([](Camera&, ShaderPassContext&, const CullResults&) { g_Calls.push_back("draw"); });
    }
    // Runs before the member device is destroyed, so neither global pointer is left aimed at it.
    ~ObservedRendering()
    {
        SetCameraRenderLoopFunction(nullptr);
        SetGfxDevice(saved);
        SetRealGfxDevice(saved);
    }
    // Member initialisers run before the constructor's body, so this still reads the former
    // device. The destructor restores both pointers from this one value.
    GfxDevice* saved = GetGfxDevicePtr();
    RecordingGfxDevice device;
};

TEST_F(CameraScripts, ACameraUsedAfterDestructionRaisesAndNothingRuns)
{
    // A live camera with a target and every camera callback recording: a binding that went on to
    // render anything (a stand-in camera, the main one) would show in the calls or on the device.
    Camera& live = MakeCamera("Live");
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    m_Objects.push_back(target->GetInstanceID());
    target->SetWidth(16);
    target->SetHeight(16);
    live.SetTargetTextureID(target->GetInstanceID());
    kavrin::Class* cameraClass = CoreClass("Camera");
    kavrin::Class* callback = scripttest::NestedClass("Camera", "CameraCallback");
    // Each field name doubles as the tag of its sink, so a render of the live camera logs
    // "onPreCull:Live" and so on.
    for (const char* field : {"onPreCull", "onPreRender", "onPostRender"})
        SetStatic(cameraClass, field, Delegate(callback, NewSink(field), "OnCamera", 1));

    Camera& camera = MakeCamera("Gone");
    Obj eye = Wrap(&camera);
    // The script object was obtained before this, so it outlives its native camera, which is the
    // state under test.
    DestroyObjectHighLevel(camera.GetGameObject());
    // The first word of the script object's data is the native pointer, and zero means that the
    // native side is gone.
    EXPECT_EQ(0, *reinterpret_cast<intptr_t*>(kavrin::ObjectData(eye))) << "the script object was released";
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    // The calls differ in what they return, from a float through a ray to nothing, so a check
    // missing in one kind of binding would show.
    const Case cases[] = {
        {"near", [&] { Invoke<float>(M("Camera", "get_nearClipPlane", {}), eye); }},
        {"convert", [&] { Invoke<V3>(M("Camera", "WorldToScreenPoint", {"position"}), eye, V3{0, 0, 1}); }},
        {"ray", [&] { Invoke<RayV>(M("Camera", "ScreenPointToRay", {"pos3"}), eye, V3{1, 1, 0}); }},
        {"rect", [&] { Invoke<RectV>(M("Camera", "get_pixelRect", {}), eye); }},
        {"render", [&] { Invoke<void>(M("Camera", "Render", {}), eye); }},
    };
    {
        ObservedRendering rendering;
        LogCapture log;
        for (const Case& c : cases)
        {
            EXPECT_EQ("System.NullReferenceException", RaisedBy(c.call).type) << c.name;
            EXPECT_EQ(std::vector<std::string>{}, g_Calls) << c.name;
            EXPECT_EQ(std::vector<std::string>{}, rendering.device.log) << c.name;
        }
        EXPECT_EQ(0u, log.Count()) << "the exception is the only report";

        // The same observers see a render of the live camera.
        Invoke<void>(M("Camera", "Render", {}), Wrap(&live));
        EXPECT_EQ((std::vector<std::string>{"onPreCull:Live", "onPreRender:Live", "draw", "onPostRender:Live"}), g_Calls);
        EXPECT_FALSE(rendering.device.log.empty());
    }
    for (const char* field : {"onPreCull", "onPreRender", "onPostRender"})
        SetStatic(cameraClass, field, nullptr);
    // Detached here because the tear-down goes newest first and would destroy the texture while
    // the older live camera still refers to it.
    live.SetTargetTextureID(kInstanceIDNone);
}

TEST_F(CameraScripts, CameraCallbacksFireInOrderAndARaisingOneDoesNotStopTheRender)
{
    Camera& camera = MakeCamera("Shot");
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    m_Objects.push_back(target->GetInstanceID());
    target->SetWidth(16);
    target->SetHeight(16);
    camera.SetTargetTextureID(target->GetInstanceID());
    kavrin::Class* cameraClass = CoreClass("Camera");
    kavrin::Class* callback = scripttest::NestedClass("Camera", "CameraCallback");
    SetStatic(cameraClass, "onPreCull", Delegate(callback, NewSink("preCull"), "OnCamera", 1));
    // The middle callback is the one that raises, so there are steps both before and after it to
    // check.
    SetStatic(cameraClass, "onPreRender", Delegate(callback, NewSink("preRender"), "Throw", 1));
    SetStatic(cameraClass, "onPostRender", Delegate(callback, NewSink("postRender"), "OnCamera", 1));

    LogCapture log;
    {
        ObservedRendering rendering;
        Invoke<void>(M("Camera", "Render", {}), Wrap(&camera));
    }
    // There is no "preRender" entry because the raising sink records nothing. That "draw" and
    // "postRender" follow shows that the render went on.
    EXPECT_EQ((std::vector<std::string>{"preCull:Shot", "draw", "postRender:Shot"}), g_Calls);
    EXPECT_EQ(1u, log.Count(kLogTypeException)) << "the raising pre-render callback is reported";

    // The firing members themselves, as native code calls them; null fields fire nothing.
    SetStatic(cameraClass, "onPreRender", nullptr);
    g_Calls.clear();
    Invoke<void>(M("Camera", "FireOnPreRender", {"cam"}), nullptr, Wrap(&camera));
    Invoke<void>(M("Camera", "FireOnPostRender", {"cam"}), nullptr, Wrap(&camera));
    EXPECT_EQ((std::vector<std::string>{"postRender:Shot"}), g_Calls);
    for (const char* field : {"onPreCull", "onPreRender", "onPostRender"})
        SetStatic(cameraClass, field, nullptr);
    camera.SetTargetTextureID(kInstanceIDNone);
}

// ---- displays ----

std::vector<std::pair<int32_t, int32_t>> g_RelativeMouseAsked;
// Records the integers it was asked with and answers 0 in all three results.
int32_t FakeRelativeMouseAt(int32_t x, int32_t y, int32_t& rx, int32_t& ry)
{
    g_RelativeMouseAsked.push_back({x, y});
    rx = 0;
    ry = 0;
    return 0;
}

TEST_F(CameraScripts, TheDisplayListIsReplacedAsAWholeAndItsCallbackFires)
{
    kavrin::Class* displayClass = CoreClass("Display");
    // Fetched anew for each check: a recreated list is a different array, and a stored reference
    // would still show the old one.
    auto displays = [&] { return reinterpret_cast<kavrin::Array*>(Invoke<Obj>(M("Display", "get_displays", {}), nullptr)); };
    auto mainDisplay = [&] { return Invoke<Obj>(M("Display", "get_main", {}), nullptr); };
    auto nativeOf = [](Obj display) { return *reinterpret_cast<intptr_t*>(kavrin::ObjectData(display)); };

    // The placeholder: one display with no native display, which is also the main one.
    ASSERT_EQ(1u, displays()->length);
    EXPECT_EQ(0, nativeOf(kavrin::ArrayElements<Obj>(displays())[0]));
    EXPECT_EQ(kavrin::ArrayElements<Obj>(displays())[0], mainDisplay());

    kavrin::Method* recreate = M("Display", "RecreateDisplayList", {"nativeDisplay"});
    kavrin::Array* empty = kavrin_array_new(System_IntPtr, 0);
    Obj before = mainDisplay();
    Invoke<void>(recreate, nullptr, empty);
    EXPECT_EQ(before, mainDisplay()) << "an empty list keeps the current one";
    // The handles 0x1000, 0x2000 and 0x3000 point at nothing. They may be stored and compared
    // here, but no display member that uses its handle may be called while they are in the list.
    kavrin::Array* three = kavrin_array_new(System_IntPtr, 3);
    for (int i = 0; i < 3; ++i)
        kavrin::ArrayElements<intptr_t>(three)[i] = 0x1000 * (i + 1);
    Invoke<void>(recreate, nullptr, three);
    ASSERT_EQ(3u, displays()->length);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0x1000 * (i + 1), nativeOf(kavrin::ArrayElements<Obj>(displays())[i]));
    EXPECT_EQ(0x1000, nativeOf(mainDisplay()));
    EXPECT_EQ(0, nativeOf(before)) << "an earlier display stays a valid object";

    kavrin::Method* fire = M("Display", "FireDisplaysUpdated", {});
    Invoke<void>(fire, nullptr);
    EXPECT_TRUE(g_Calls.empty()) << "no subscriber";
    SetStatic(displayClass, "onDisplaysUpdated", Delegate(scripttest::NestedClass("Display", "DisplaysUpdatedDelegate"), NewSink("updated"), "OnDisplays", 0));
    Invoke<void>(fire, nullptr);
    EXPECT_EQ((std::vector<std::string>{"updated"}), g_Calls);
    SetStatic(displayClass, "onDisplaysUpdated", nullptr);

    // A mouse position is truncated before the native maps it.
    g_RelativeMouseAsked.clear();
    const V3 relative = Invoke<V3>(M("Display", "RelativeMouseAt", {"inputMouseCoordinates"}), nullptr, V3{10.9f, 20.2f, 0});
    ASSERT_EQ(1u, g_RelativeMouseAsked.size());
    // 10.9 has to arrive as 10. Rounding would give 11, so this coordinate tells truncation from
    // rounding.
    EXPECT_EQ(10, g_RelativeMouseAsked[0].first);
    EXPECT_EQ(20, g_RelativeMouseAsked[0].second);
    EXPECT_EQ(0.0f, relative.z);

    // Put the placeholder list back for later tests.
    kavrin::Array* one = kavrin_array_new(System_IntPtr, 1);
    // The single element is zero, as new arrays are, which gives one display without a native one.
    // An empty array would not do, because it leaves the list as it is.
    Invoke<void>(recreate, nullptr, one);
}

// ---- culling groups ----

class CullingGroupScripts : public CameraScripts
{
protected:
    void SetUp() override
    {
        CameraScripts::SetUp();
        // The planes are set by hand instead of being derived from a camera, so being in view
        // means lying in this box, whatever the camera's field of view.
        m_Parameters.SetCullingPlanes(kCamBoxPlanes, 6);
        // Asked before the initialising call, so the tear-down removes the light manager only if
        // this fixture brought it in.
        m_OwnLightManager = GetLightManagerPtr() == nullptr;
        InitializeLightManager();
    }
    void TearDown() override
    {
        // The groups go before the base tear-down destroys the cameras they point at.
        for (CullingGroup* g : m_Groups)
            DestroyCullingGroup(g);
        m_Groups.clear();
        if (m_OwnLightManager)
            CleanupLightManager();
        CameraScripts::TearDown();
    }

    // A native group bound to a new script CullingGroup whose handler records into g_CullingEvents.
    Obj BindGroup(CullingGroup& group, const char* tag)
    {
        Obj script = kavrin_object_new(CoreClass("CullingGroup"));
        CullingGroup* pointer = &group;
        // Ties the pair together both ways by hand: the native pointer goes into the first word of
        // the script object, and the next line tells the group which script object receives its
        // events.
        std::memcpy(kavrin::ObjectData(script), &pointer, sizeof(pointer));
        group.SetScriptObject(script);
        Invoke<void>(M("CullingGroup", "set_onStateChanged", {"value"}), script,
                     Delegate(scripttest::NestedClass("CullingGroup", "StateChangedCallback"), NewSink(tag), "OnState", 1));
        return script;
    }

    // Each sphere takes four floats, x, y, z and radius, so 8 floats make 2 spheres. The group
    // reads the caller's array at each cull instead of a copy: a test moves a sphere by writing
    // into the vector, and must not resize it.
    CullingGroup& MakeGroup(std::vector<float>& spheres, Camera* target)
    {
        CullingGroup* group = CreateCullingGroup();
        m_Groups.push_back(group);
        group->SetBoundingSpheres(spheres.data(), (int)spheres.size() / 4);
        group->SetTargetCamera(target);
        // Puts the group into the registry that Cull hands to the engine.
        group->SetRegistered(true);
        return *group;
    }

    // Evaluates the registered groups for one camera without rendering. The results are dropped
    // because the tests look only at the events.
    void Cull(const Camera& camera)
    {
        CullResults results;
        CullGroupsForCamera(GetCullingGroupRegistry(), camera, m_Parameters, results);
    }

    CullingParameters m_Parameters;
    // Groups that the tear-down still has to destroy. A test that frees one through its script
    // object must take it out of this list first.
    std::vector<CullingGroup*> m_Groups;
    bool m_OwnLightManager = false;
};

TEST_F(CullingGroupScripts, StateChangesOfARealGroupReachTheScriptHandler)
{
    Camera& eye = MakeCamera("Eye");
    // Sphere 0 at (0, 0, 3) lies inside the box. Sphere 1 at x = 30 with radius 1 lies well beyond
    // the side at x = 10.
    std::vector<float> spheres = {0, 0, 3, 1, 30, 0, 12, 1};
    CullingGroup& group = MakeGroup(spheres, &eye);
    BindGroup(group, "g");

    Cull(eye);
    ASSERT_EQ(1u, g_CullingEvents.size()) << "only the sphere in view changed";
    EXPECT_EQ(0, g_CullingEvents[0].index);
    EXPECT_EQ(0, g_CullingEvents[0].previous);
    // In this test 0x80 goes with a sphere in view and 0 with one out of view, so an event from 0
    // to 0x80 means that the sphere came into view.
    EXPECT_EQ(0x80, g_CullingEvents[0].current);

    // The first sphere leaves the view, the second enters it: the entering one first.
    spheres[0] = 40.0f;
    // Only x is written: sphere 0 moves from 0 to 40 and sphere 1 from 30 to 0. The group sees it
    // at the next cull without being told.
    spheres[4] = 0.0f;
    g_CullingEvents.clear();
    Cull(eye);
    ASSERT_EQ(2u, g_CullingEvents.size());
    EXPECT_EQ(1, g_CullingEvents[0].index);
    EXPECT_EQ(0x80, g_CullingEvents[0].current);
    EXPECT_EQ(0, g_CullingEvents[1].index);
    EXPECT_EQ(0x80, g_CullingEvents[1].previous);
    EXPECT_EQ(0, g_CullingEvents[1].current);

    g_CullingEvents.clear();
    Cull(eye);
    EXPECT_TRUE(g_CullingEvents.empty()) << "nothing changed";
}

TEST_F(CullingGroupScripts, EmptyGroupsBadCountsAndDestroyedCamerasAreHarmless)
{
    Camera& eye = MakeCamera("Eye");
    Camera& gone = MakeCamera("Gone");
    // The data pointer of an empty vector may be null; MakeGroup passes it on with a count of 0.
    std::vector<float> none;
    CullingGroup& empty = MakeGroup(none, &eye);
    BindGroup(empty, "empty");
    std::vector<float> two = {0, 0, 3, 1, 0, 0, 5, 1};
    CullingGroup& orphan = MakeGroup(two, &gone);
    BindGroup(orphan, "orphan");
    // Destroyed after the group was given it as target, so the group is left with a camera that no
    // longer exists.
    DestroyObjectHighLevel(gone.GetGameObject());

    LogCapture log;
    EXPECT_FALSE(orphan.SetBoundingSphereCount(3));
    EXPECT_FALSE(orphan.SetBoundingSphereCount(-1));
    EXPECT_EQ(2, orphan.GetSphereCount()) << "a refused count changes nothing";
    log.Expect(kLogTypeError, "Culling group sphere count 3 is outside the bounding sphere array (length 2).");
    log.Expect(kLogTypeError, "Culling group sphere count -1 is outside the bounding sphere array (length 2).");
    EXPECT_TRUE(log.Verify());

    Cull(eye);
    EXPECT_TRUE(g_CullingEvents.empty()) << "no spheres, and a group whose camera is gone sends nothing";

    // SendEvents itself: a count of 0 or a negative count invokes nothing, even with a handler.
    Obj script = BindGroup(empty, "direct");
    kavrin::Method* send = M("CullingGroup", "SendEvents", {"cullingGroup", "eventsPtr", "count"});
    // SendEvents gets an address and a count and walks the records from there. A local array is
    // enough, because the delivery is finished when the call returns.
    CullingGroupEvent records[2] = {{5, 0, 0x81, {0, 0}}, {6, 0x80, 0x02, {0, 0}}};
    intptr_t address = reinterpret_cast<intptr_t>(records);
    for (int32_t count : {0, -3})
        Invoke<void>(send, nullptr, script, address, count);
    EXPECT_TRUE(g_CullingEvents.empty());
    Invoke<void>(send, nullptr, script, address, int32_t{2});
    ASSERT_EQ(2u, g_CullingEvents.size());
    EXPECT_EQ(6, g_CullingEvents[1].index);
    EXPECT_EQ(0x80, g_CullingEvents[1].previous);
    EXPECT_EQ(0x02, g_CullingEvents[1].current);
    // A zero address is refused only when the count announces records; it raises instead of
    // reading from null.
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(send, nullptr, script, intptr_t{0}, int32_t{1}); }).type)
        << "records announced without an address";

    // Dispose frees the native group once.
    const size_t registered = GetCullingGroupRegistry().size();
    // Dispose frees the native group, so it leaves the fixture's list first; otherwise the
    // tear-down would destroy it a second time.
    m_Groups.erase(std::find(m_Groups.begin(), m_Groups.end(), &empty));
    Invoke<void>(M("CullingGroup", "Dispose", {}), script);
    EXPECT_EQ(registered - 1, GetCullingGroupRegistry().size());
    EXPECT_EQ(0, *reinterpret_cast<intptr_t*>(kavrin::ObjectData(script)));
    // The pointer is zero by now, so a second Dispose has nothing left to free.
    Invoke<void>(M("CullingGroup", "Dispose", {}), script);
}

// A handler that swaps itself out after its first record.
Obj g_Replacement = nullptr;
// The group whose handler Sink_Swap changes. It has to be a global because the event carries no
// reference to its group.
Obj g_ReplacedGroup = nullptr;
// Changes the group's handler from inside that handler's own call. When g_Replacement is null,
// this removes the handler.
void Sink_Swap(Sink* self, SinkEvent e)
{
    g_Calls.push_back(scripttest::Utf8(self->tag) + ":" + std::to_string(e.m_Index));
    Invoke<void>(M("CullingGroup", "set_onStateChanged", {"value"}), g_ReplacedGroup, g_Replacement);
}
}

namespace CamTests
{
// Adds no fields, so a Swapper has the layout of a Sink. That lets the test set the tag through a
// Sink pointer and lets Sink_Swap take a Sink.
struct Swapper
{
    Sink base;
};
}

// Stands at global scope like the registrations above, which is why the namespace is closed before
// it and opened again after it.
KAVRIN_BEGIN_CLASS(CamTests_Swapper, CamTests::Swapper, CamTests::kAssembly, "public class CamTests.Swapper : CamTests.Sink")
    KAVRIN_METHOD(CamTests::Sink_Swap, "public Swap(ZolvaEngine.CullingGroupEvent e)")
KAVRIN_END_CLASS()

namespace CamTests
{
TEST_F(CameraScripts, EventDeliveryRereadsTheHandlerBeforeEveryRecord)
{
    kavrin::Class* callbackClass = scripttest::NestedClass("CullingGroup", "StateChangedCallback");
    // Has no native group behind it: this test calls SendEvents itself, so only the handler
    // matters.
    Obj group = kavrin_object_new(CoreClass("CullingGroup"));
    auto* swapper = reinterpret_cast<Sink*>(kavrin_object_new(CamTests_Swapper));
    swapper->tag = kavrin_string_new("first");
    kavrin::Method* setHandler = M("CullingGroup", "set_onStateChanged", {"value"});
    Invoke<void>(setHandler, group, Delegate(callbackClass, &swapper->header, "Swap", 1));
    g_ReplacedGroup = group;
    g_Replacement = Delegate(callbackClass, NewSink("second"), "OnState", 1);

    CullingGroupEvent records[3] = {{0, 0, 0x80, {0, 0}}, {1, 0, 0x80, {0, 0}}, {2, 0, 0x80, {0, 0}}};
    kavrin::Method* send = M("CullingGroup", "SendEvents", {"cullingGroup", "eventsPtr", "count"});
    Invoke<void>(send, nullptr, group, reinterpret_cast<intptr_t>(records), int32_t{3});
    // Record 0 goes to Swap, which installs the second handler, and records 1 and 2 go there. If
    // the handler were read once before the loop, all three would be tagged "first".
    EXPECT_EQ((std::vector<std::string>{"first:0", "second:1", "second:2"}), g_Calls);

    // A handler cleared during delivery: the next record raises a null-reference error.
    g_Calls.clear();
    Invoke<void>(setHandler, group, Delegate(callbackClass, &swapper->header, "Swap", 1));
    g_Replacement = nullptr;
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<void>(send, nullptr, group, reinterpret_cast<intptr_t>(records), int32_t{3}); }).type);
    // Record 0 was delivered before the handler was gone. Record 1 raised, so record 2 was not
    // reached.
    EXPECT_EQ((std::vector<std::string>{"first:0"}), g_Calls);
}

// ---- cursor and cube maps ----

TEST_F(CameraScripts, CursorAndCubeMapConstruction)
{
    EXPECT_EQ(0, Invoke<int32_t>(M("Cursor", "get_lockState", {}), nullptr)) << "nothing locks the pointer here";

    kavrin::Class* cubemap = CoreClass("Cubemap");
    // kavrin_object_new only allocates, so the constructor is looked up under its special name and
    // invoked as a separate step.
    kavrin::Method* byTextureFormat = FindMember(cubemap, ".ctor", {"width", "textureFormat", "mipChain"});
    // RGBA32 (4) with mips: a native texture exists afterwards.
    Obj good = kavrin_object_new(cubemap);
    Invoke<void>(byTextureFormat, good, int32_t{16}, int32_t{4}, true);
    EXPECT_NE(0, *reinterpret_cast<intptr_t*>(kavrin::ObjectData(good)));
    // Width 0 is refused by the native: the layer's exception, no texture.
    Obj bad = kavrin_object_new(cubemap);
    LogCapture log;
    const Raised refused = RaisedBy([&] { Invoke<void>(byTextureFormat, bad, int32_t{0}, int32_t{4}, false); });
    EXPECT_EQ("ZolvaEngine.ZolvaException", refused.type);
    // The script object itself still exists after the refusal, but it holds no native pointer.
    EXPECT_EQ(0, *reinterpret_cast<intptr_t*>(kavrin::ObjectData(bad)));

    for (int32_t format : {1, 4, 12, 28, 29})
        EXPECT_FALSE(Invoke<bool>(M("Cubemap", "IsCrunchFormat", {"format"}), nullptr, format)) << format;
    // Compared with the utility's own answer instead of a fixed number, so the test does not
    // depend on the value of the format.
    EXPECT_EQ(Invoke<int32_t>(FindMember(CoreClass("ZolvaEngine.Experimental.Rendering", "GraphicsFormatUtility"), "GetGraphicsFormat", {"format", "isSRGB"}), nullptr, int32_t{4}, true),
              Invoke<int32_t>(M("Cubemap", "GetGraphicsFormat", {"format", "isSRGB"}), nullptr, int32_t{4}, true));
}

// ---- mouse events from touches ----

class MouseEventScripts : public CameraScripts
{
protected:
    void SetUp() override
    {
        CameraScripts::SetUp();
        m_PreviousInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
        // A fresh input manager keeps button and pointer state of earlier tests out. The former
        // one is remembered and returned in TearDown.
        m_Input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        ZolvaInitializeInput(false);
        ZolvaSetMainRenderingView(&m_View);
        // One empty update and frame end before the test starts, so nothing queued earlier counts
        // as input in its first frame.
        ZolvaUpdateTouchesForFrame();
        m_Input->EndFrame();
        GetGUIEventManager().Clear();
        // From here on hits come from g_Pickable; TearDown takes the function out again.
        CameraScripting::SetPhysicsRaycast(false, &PickFirstSphere);
        g_Pickable.clear();
    }
    void TearDown() override
    {
        // A frame without touches sends the exits and leaves no hit for the next test.
        ResetAllTouches();
        // Has to run while the raycast function, the view and this input manager are still in
        // place, because a frame uses all of them.
        Frame();
        // Released after the reset and the last frame, when the touch layer has finished with
        // them.
        for (zplatform::PlatformTouch* touch : m_Touches)
            touch->Release();
        m_Touches.clear();
        CameraScripting::SetPhysicsRaycast(false, nullptr);
        g_Pickable.clear();
        ZolvaSetMainRenderingView(nullptr);
        // The context gets its former manager back before this one is destroyed, so it does not
        // hold a dead pointer in between.
        SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
        DestroySingleObject(m_Input);
        GetGUIEventManager().Clear();
        CameraScripts::TearDown();
    }

    // View points are half screen pixels: the 64 x 64 screen over a 32 x 32 view.
    zplatform::PlatformTouch* Begin(float x, float y, double time)
    {
        zplatform::PlatformTouch* touch = zplatform::PlatformTouch::Create(&m_View, {x, y}, time);
        m_Touches.push_back(touch);
        // The touch is in two lists: m_Live has the touches that are down now and goes along with
        // each event, while m_Touches keeps the touch until the tear-down releases it.
        m_Live.allTouches.push_back(touch);
        ZolvaSendTouchesBegin({touch}, m_Live);
        return touch;
    }
    void Move(zplatform::PlatformTouch* touch, float x, float y, double time)
    {
        touch->Update(zplatform::PlatformTouch::kMoved, {x, y}, time);
        ZolvaSendTouchesMoved({touch}, m_Live);
    }
    void End(zplatform::PlatformTouch* touch, double time)
    {
        touch->Update(zplatform::PlatformTouch::kEnded, touch->location, time);
        // Taken out before the event is sent, so the event lists only the touches that are still
        // down.
        m_Live.allTouches.erase(std::find(m_Live.allTouches.begin(), m_Live.allTouches.end(), touch));
        ZolvaSendTouchesEnded({touch}, m_Live);
    }
    // One player frame: the touches become mouse input, then the dispatch runs.
    void Frame()
    {
        // Closes the previous frame's input before the touches write the new one. The other way
        // round, a fresh press would be closed too before the dispatch could see it.
        m_Input->EndFrame();
        GetGUIEventManager().Clear();
        ZolvaUpdateTouchesForFrame();
        EXPECT_TRUE(SendMouseEventsToScripts(1));
    }
    // Swapping empties the shared log, so each check sees only the entries made since the last
    // take.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(g_Calls);
        return calls;
    }

    Object* m_PreviousInput = nullptr;
    InputManager* m_Input = nullptr;
    zplatform::PlatformView m_View{32, 32};
    zplatform::PlatformTouchEvent m_Live;
    std::vector<zplatform::PlatformTouch*> m_Touches;
};

TEST_F(MouseEventScripts, ATouchedObjectGetsItsMouseMessagesInOrder)
{
    Camera& eye = MakeCamera("Eye");
    (void)eye;
    GameObject& box = MakeTarget("Box", Vector3f(0, 0, 5));
    // Centre at z = 5 and radius 0.5: the ray through the middle of the screen enters it at 4.5.
    g_Pickable.push_back({&box, 0.5f});

    // A tap in the middle of the screen: down, enter, over; then up as a button, up, over.
    zplatform::PlatformTouch* tap = Begin(16, 16, 0.0);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"Box.Down", "Box.Enter", "Box.Over"}), TakeCalls());
    // The middle ray has a direction with z = 1, so the range is 99.5 / 1. A slanted ray has a
    // smaller z and would get a longer range.
    EXPECT_NEAR(std::fabs((100.0f - 0.5f) / 1.0f), g_LastPickDistance, 1e-3f) << "the clip range along the ray";
    Frame();
    // The finger is still down on the same object, so neither Down nor Enter is repeated.
    EXPECT_EQ((std::vector<std::string>{"Box.Drag", "Box.Over"}), TakeCalls());
    End(tap, 0.1);
    Frame();
    // UpAsButton is sent because press and release hit the same object, and it comes before Up.
    // Over follows since the pointer stays where the touch ended.
    EXPECT_EQ((std::vector<std::string>{"Box.UpAsButton", "Box.Up", "Box.Over"}), TakeCalls());

    // A frame marked by SetMouseMoved sends as if nothing were hit, then the mark is gone.
    zplatform::PlatformTouch* hold = Begin(16, 16, 0.2);
    Frame();
    // No Enter this time, because the pointer has not left the box since the first tap.
    EXPECT_EQ((std::vector<std::string>{"Box.Down", "Box.Over"}), TakeCalls());
    SetMouseMovedForScripts();
    Frame();
    // Drag follows the pressed object and goes on although nothing counts as hit; only the hover
    // side sees the box as left.
    EXPECT_EQ((std::vector<std::string>{"Box.Drag", "Box.Exit"}), TakeCalls());
    Frame();
    // The hit counts again, so the box is entered anew while the button is still held.
    EXPECT_EQ((std::vector<std::string>{"Box.Drag", "Box.Enter", "Box.Over"}), TakeCalls());
    End(hold, 0.3);
    // This frame's dispatch comes through the player loop's script service, as in the player.
    m_Input->EndFrame();
    GetGUIEventManager().Clear();
    ZolvaUpdateTouchesForFrame();
    ASSERT_NE(nullptr, GetPlayerScriptServices().sendMouseEvents);
    GetPlayerScriptServices().sendMouseEvents(1);
    EXPECT_EQ((std::vector<std::string>{"Box.UpAsButton", "Box.Up", "Box.Over"}), TakeCalls());
}

TEST_F(MouseEventScripts, PressedOverOneObjectReleasedOverAnother)
{
    MakeCamera("Eye");
    GameObject& a = MakeTarget("A", Vector3f(0, 0, 5));
    // Two units to the right with radius 0.5, so the two spheres do not overlap and a ray can be
    // aimed at one alone.
    GameObject& b = MakeTarget("B", Vector3f(2, 0, 5));
    g_Pickable.push_back({&a, 0.5f});
    g_Pickable.push_back({&b, 0.5f});
    // B's centre on the screen: 32 + 2 / (5 tan 30°) x 32 pixels, half that in view points.
    const float bx = (32.0f + 2.0f / (5.0f * std::tan(30.0f * 3.14159265f / 180.0f)) * 32.0f) / 2.0f;

    zplatform::PlatformTouch* touch = Begin(16, 16, 0.0);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"A.Down", "A.Enter", "A.Over"}), TakeCalls());
    // The target comes to about 27.1 view points, or pixel 54.2, which is still on the 32-point
    // view.
    Move(touch, bx, 16, 0.05);
    Frame();
    // Drag stays with A, where the press began, while the hover messages follow the pointer. A is
    // left before B is entered.
    EXPECT_EQ((std::vector<std::string>{"A.Drag", "A.Exit", "B.Enter", "B.Over"}), TakeCalls());
    End(touch, 0.1);
    Frame();
    // Up also goes to A, although the pointer is over B by then.
    EXPECT_EQ((std::vector<std::string>{"A.Up", "B.Over"}), TakeCalls()) << "no up-as-button away from A";
}

TEST_F(MouseEventScripts, CamerasThatDoNotTakeTheEventAreSkipped)
{
    struct Case
    {
        const char* name;
        std::function<void(Camera&)> setUp;
        bool reaches;
    };
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
    m_Objects.push_back(texture->GetInstanceID());
    texture->SetWidth(64);
    texture->SetHeight(64);
    // Each later case changes one thing about the camera, and the plain one shows that the same
    // tap arrives otherwise. In the last case the tap at pixel 32 is at 0.5 of the screen, while
    // the rectangle begins at 0.75.
    const Case cases[] = {
        {"plain", [](Camera&) {}, true},
        {"no event layers", [](Camera& c) { c.SetEventMask(0); }, false},
        {"renders into a texture", [&](Camera& c) { c.SetTargetTextureID(texture->GetInstanceID()); }, false},
        {"pointer outside its rectangle", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.75f, 0.75f, 0.25f, 0.25f)); }, false},
    };
    for (const Case& c : cases)
    {
        Camera& eye = MakeCamera("Eye");
        c.setUp(eye);
        GameObject& box = MakeTarget("Box", Vector3f(0, 0, 5));
        // Replaces the list instead of adding to it, because the box of the previous case has been
        // destroyed.
        g_Pickable.assign({{&box, 0.5f}});
        zplatform::PlatformTouch* tap = Begin(16, 16, 0.0);
        Frame();
        EXPECT_EQ(c.reaches, !TakeCalls().empty()) << c.name;
        End(tap, 0.1);
        Frame();
        // Destroyed inside the loop, so that the next case does not have this camera beside its
        // own to deliver the event.
        DestroyObjectHighLevel(eye.GetGameObject());
        DestroyObjectHighLevel(&box);
        Frame();
        // Throws away what the clean-up frames sent, so the next case starts with an empty log.
        TakeCalls();
    }
}

// ---- the player connection ----

Guid MakeGuid(int32_t a)
{
    Guid id{};
    id._a = a;
    // A second field is set as well, so the id differs from the empty one even when a is 0.
    id._k = 0x5A;
    return id;
}

std::string GuidString(Guid id)
{
    return scripttest::Utf8(kavrin::corlib::Guid_ToString(&id));
}

// The connection is a singleton that outlives each test together with its subscriptions and its
// list of peers. The tests therefore use different ids and take their peers out again.
class PlayerConnectionScripts : public CameraScripts
{
protected:
    void SetUp() override
    {
        CameraScripts::SetUp();
        // Cleared before the singleton is fetched, so that a creation leaves exactly its own calls
        // in the log.
        g_Transport = TransportLog();
        m_Connection = Invoke<Obj>(FindMember(ConnectionClass(), "get_instance", {}), nullptr);
        ASSERT_NE(nullptr, m_Connection);
        // Made on first use, the singleton initialises the transport once (OnEnable).
        static const std::vector<std::string> created = g_Transport.calls;
        // The static copy is taken in the first set-up, the one that creates the singleton. Later
        // set-ups look at the same copy, because the creation does not happen again.
        EXPECT_EQ(std::vector<std::string>{"initialize"}, created);
        // Cleared a second time, so the test sees only the calls it causes itself.
        g_Transport = TransportLog();
    }
    static kavrin::Method* Member(const char* name, std::initializer_list<const char*> params) { return FindMember(ConnectionClass(), name, params); }
    Obj MessageCallback(const char* tag)
    {
        // The callback type is the one over a plain object, so the sink receives the args object
        // whole and unpacks it itself.
        return Delegate(ZolvaEngine::Events::EventCallbackClass<kavrin::Object*>(), NewSink(tag), "OnMessage", 1);
    }
    Obj m_Connection = nullptr;
};

TEST_F(PlayerConnectionScripts, SubscriptionsRegisterEachIdOnceAndRefuseTheEmptyId)
{
    EXPECT_EQ(m_Connection, Invoke<Obj>(Member("get_instance", {}), nullptr)) << "one singleton";
    const Guid id = MakeGuid(0x11);
    Obj first = MessageCallback("first");
    Obj second = MessageCallback("second");
    kavrin::Method* reg = Member("Register", {"messageId", "callback"});
    kavrin::Method* unreg = Member("Unregister", {"messageId", "callback"});
    Invoke<void>(reg, m_Connection, id, first);
    Invoke<void>(reg, m_Connection, id, second);
    // Two subscriptions to one id make one registration: the transport hears of the first only.
    EXPECT_EQ((std::vector<std::string>{"register " + GuidString(id)}), g_Transport.calls);
    Invoke<void>(unreg, m_Connection, id, first);
    EXPECT_EQ(1u, g_Transport.calls.size()) << "one subscriber is left";
    Invoke<void>(unreg, m_Connection, id, second);
    EXPECT_EQ("unregister " + GuidString(id), g_Transport.calls.back());
    Invoke<void>(unreg, m_Connection, MakeGuid(0x99), first);
    EXPECT_EQ("unregister " + GuidString(MakeGuid(0x99)), g_Transport.calls.back()) << "an id never registered has no subscribers";

    const Guid empty{};
    const size_t before = g_Transport.calls.size();
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(reg, m_Connection, empty, first); }).type);
    kavrin::Array* bytes = kavrin_array_new(System_Byte, 2);
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(Member("Send", {"messageId", "data"}), m_Connection, empty, bytes); }).type);
    EXPECT_EQ(before, g_Transport.calls.size()) << "nothing registered or sent";
    Invoke<void>(Member("Send", {"messageId", "data"}), m_Connection, id, bytes);
    // The 2 is the length of the array and the 0 is the player, which this form of Send fills in
    // because the caller names none.
    EXPECT_EQ("send " + GuidString(id) + " 2 to 0", g_Transport.calls.back());
    EXPECT_FALSE(Invoke<bool>(Member("get_isConnected", {}), m_Connection)) << "the player's transport connects nothing";
}

TEST_F(PlayerConnectionScripts, MessagesAndPeersReachTheirSubscribers)
{
    const Guid id = MakeGuid(0x22);
    Invoke<void>(Member("Register", {"messageId", "callback"}), m_Connection, id, MessageCallback("got"));
    kavrin::Method* message = Member("MessageCallbackInternal", {"data", "size", "guid", "messageId"});
    kavrin::UInt64 zero = 0, player = 3;
    Invoke<void>(message, nullptr, intptr_t{0}, zero, player, kavrin::corlib::Guid_ToString(const_cast<Guid*>(&id)));
    EXPECT_EQ((std::vector<std::string>{"got:3:null"}), g_Calls) << "an empty message has null data";

    LogCapture log;
    const Guid unknown = MakeGuid(0x23);
    Invoke<void>(message, nullptr, intptr_t{0}, zero, player, kavrin::corlib::Guid_ToString(const_cast<Guid*>(&unknown)));
    // A message with no subscriber is reported as an error instead of being raised, and no sink
    // runs.
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(1u, g_Calls.size());
    // One more than 2147483647, the largest signed 32-bit value, so it does not fit an array
    // length of that type.
    kavrin::UInt64 huge = 0x80000000ull;
    // Address 16 cannot be read, so the size has to be refused before anything is copied from it.
    EXPECT_EQ("System.OverflowException",
              RaisedBy([&] { Invoke<void>(message, nullptr, intptr_t{16}, huge, player, kavrin::corlib::Guid_ToString(const_cast<Guid*>(&id))); }).type);

    // Peers: a late subscriber hears of the connected ones at once, in connection order.
    g_Calls.clear();
    kavrin::Method* connected = Member("ConnectedCallbackInternal", {"playerId"});
    // These two connect before there is a connection subscriber, so what the log shows of them
    // later can only come from the remembered list.
    Invoke<void>(connected, nullptr, int32_t{7});
    Invoke<void>(connected, nullptr, int32_t{9});
    Obj peers = Delegate(ZolvaEngine::Events::EventCallbackClass<int32_t>(), NewSink("peer"), "OnPlayer", 1);
    Invoke<void>(Member("RegisterConnection", {"callback"}), m_Connection, peers);
    EXPECT_EQ((std::vector<std::string>{"peer:7", "peer:9"}), g_Calls);
    Invoke<void>(Member("RegisterDisconnection", {"callback"}), m_Connection,
                 Delegate(ZolvaEngine::Events::EventCallbackClass<int32_t>(), NewSink("left"), "OnPlayer", 1));
    Invoke<void>(Member("DisconnectedCallback", {"playerId"}), nullptr, int32_t{7});
    Invoke<void>(connected, nullptr, int32_t{11});
    // Player 11 is announced once, and the peers announced earlier are not repeated for it.
    EXPECT_EQ((std::vector<std::string>{"peer:7", "peer:9", "left:7", "peer:11"}), g_Calls);
    // The singleton would carry the remaining peers into later tests, so they are disconnected
    // here.
    Invoke<void>(Member("DisconnectedCallback", {"playerId"}), nullptr, int32_t{9});
    Invoke<void>(Member("DisconnectedCallback", {"playerId"}), nullptr, int32_t{11});
}

TEST_F(PlayerConnectionScripts, WaitingForAMessageSleepsBetweenPollsAndEndsAtTheTimeOut)
{
    const Guid id = MakeGuid(0x33);
    kavrin::Method* block = Member("BlockUntilRecvMsg", {"messageId", "timeout"});

    EXPECT_FALSE(Invoke<bool>(block, m_Connection, id, int32_t{0}));
    EXPECT_EQ(0, g_Transport.polls) << "time-out 0 does not poll";

    // Nothing arrives: false after the time-out, with a few polls instead of a spinning loop.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Invoke<bool>(block, m_Connection, id, int32_t{150}));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 150);
    EXPECT_GE(g_Transport.polls, 2);
    // With a poll interval of 10 ms, 150 ms hold 15 polls; 3 more are allowed for the ends of the
    // wait. A loop that did not sleep would go far beyond 18.
    EXPECT_LE(g_Transport.polls, 150 / 10 + 3) << "polls are spaced by the poll interval";
    EXPECT_EQ("unregister " + GuidString(id), g_Transport.calls.back()) << "the waiting subscription is removed";

    // A message delivered by the third poll ends the wait at once.
    g_Transport.polls = 0;
    g_Transport.deliverOnPoll = 3;
    g_Transport.deliverId = GuidString(id);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_TRUE(Invoke<bool>(block, m_Connection, id, int32_t{5000}));
    // The wait has to notice the message right after the poll that brought it; a fourth poll would
    // mean that it went on.
    EXPECT_EQ(3, g_Transport.polls);
    // The limit of 1000 ms is far below the time-out of 5000 ms, so a slow machine can still pass,
    // while a wait that ran to its end cannot.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - again).count(), 1000);
}
}

namespace CamTests
{
// The GUID text the transport carries: the default form both ways, and refused texts.
TEST_F(CameraScripts, GuidTextFormRoundTripsAndBadTextIsRefused)
{
    Guid id{};
    // The top bit is set here and in the next field, so the literals need a cast to the signed
    // types; the bit pattern stays the same.
    id._a = (int32_t)0x89ABCDEF;
    id._b = (int16_t)0xFEDC;
    id._c = 0x0123;
    const uint8_t tail[8] = {0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x02};
    // Fills the eight single-byte fields from _d to _k in one copy, which relies on their lying
    // next to each other.
    std::memcpy(&id._d, tail, 8);
    // The first three parts are printed as numbers with the highest digits first. The eight tail
    // bytes follow in memory order, two before the last hyphen and six after it.
    EXPECT_EQ("89abcdef-fedc-0123-4567-89abcdef0102", GuidString(id));

    struct Case
    {
        const char* text;
        bool valid;
    };
    // Either letter case, braces around the text and a form without hyphens are accepted. One
    // digit too few, an underscore in place of a hyphen and a "g" among the hex digits are
    // refused.
    const Case cases[] = {
        {"89abcdef-fedc-0123-4567-89abcdef0102", true},
        {"89ABCDEF-FEDC-0123-4567-89ABCDEF0102", true},
        {"{89abcdef-fedc-0123-4567-89abcdef0102}", true},
        {"89abcdeffedc0123456789abcdef0102", true},
        {"89abcdef-fedc-0123-4567-89abcdef010", false},
        {"89abcdef-fedc-0123-4567_89abcdef0102", false},
        {"89abcdef-fedc-0123-4567-89abcdef01g2", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        Guid parsed{};
        // TryParse reports a bad text by its result and does not raise, unlike Parse below.
        EXPECT_EQ(c.valid, kavrin::corlib::Guid_TryParse(kavrin_string_new(c.text), parsed)) << c.text;
        if (c.valid)
        {
            EXPECT_TRUE(kavrin::corlib::Guid_op_Equality(id, parsed)) << c.text;
        }
    }
    kavrin::Method* parse = FindMember(System_Guid, "Parse", {"input"});
    // Parse keeps its two failures apart: a text in the wrong form is a format error, while a null
    // is a missing argument.
    EXPECT_EQ("System.FormatException", RaisedBy([&] { Invoke<Guid>(parse, nullptr, kavrin_string_new("nope")); }).type);
    EXPECT_EQ("System.ArgumentNullException", RaisedBy([&] { Invoke<Guid>(parse, nullptr, (kavrin::String*)nullptr); }).type);
}
}
