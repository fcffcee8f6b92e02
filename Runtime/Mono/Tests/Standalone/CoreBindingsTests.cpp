// The natives of transform placement, path searches, component searches, the math value types,
// logging and the application facts, called from script code through the runtime's binding
// resolution, in their own process (the scripting runtime starts once).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/UnhandledScriptException.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Each test calls engine natives through callables bound by signature text and compares the
// results with the engine's own objects or with hand-worked numbers. SetUpTestSuite brings the
// engine and the managed runtime up once, and the tests share that state, including the managers
// in the context and the random generator. Game objects come from Make, which records the roots so
// that TearDown can destroy them, while Script turns an engine object into the script object that
// natives take. Managed exceptions are turned into text by Raised so that they can be compared.
// Tests that install functions, stores or records in global places mostly put them back
// themselves, since the fixture undoes only game objects.
KAVRIN_DECLARE_CLASS(PVB_MarkerList);

// Static initialisation is switched off here because SetUpTestSuite calls RunStaticInitCreate
// itself, as the first step of its own start-up order.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// One name serves three uses: starting the managed runtime, finding the Marker class in the loaded
// image, and registering Marker and its list at the end of the file. They have to agree, or the
// class lookups find nothing.
const char kAssembly[] = "PlacementBindingsTests.dll";

// A script component class to search for.
struct Marker
{
    // The header must come first, because object pointers handed out by the runtime are cast
    // straight to Marker and back.
    kavrin::Object header;
    // The registration lists tag alone as a field of Marker, so this slot keeps room for what lies
    // ahead of it in the base part. Without it tag would move and the tests would read other
    // bytes.
    intptr_t m_CachedPtr;
    // A number each test picks for its markers, so that a search result can be compared as a list
    // of integers. Tags and tagOf answer -1 for a missing marker, so -1 should not be used as a
    // real tag.
    int32_t tag;
};

// Script-side views of the value types: the same bytes as the engine's.
struct ScriptVector3
{
    // Three packed floats, 12 bytes. Natives write through a reference to this struct, so a field
    // added or reordered here would make them write to the wrong place.
    float x, y, z;
};
struct ScriptQuaternion
{
    // The scalar part comes last, so the identity is {0, 0, 0, 1} in the expectations below.
    float x, y, z, w;
};
struct ScriptMatrix
{
    // Column by column: the translation sits in elements 12, 13 and 14, which the TRS test checks
    // directly. The 64 bytes are copied as they are into a Matrix4x4f when a test wants to
    // multiply with them.
    float m[16];
};
struct ScriptHash128
{
    // The bytes are printed in index order, two hexadecimal digits each, so no byte swapping is
    // involved when a test fills them.
    uint8_t bytes[16];
};

// In these declarations the first argument is the C++ name the tests call, the text is the script
// signature the native is resolved by, and the last is the C++ function type. The two signatures
// must describe the same parameters: a script type followed by & becomes a C++ reference,
// System.Single a float, System.Int32 an int32_t. Nothing in the text is checked against the
// function type by the C++ compiler, so change both together.
KAVRIN_EXTERN(QInverse, "ZolvaEngine.Quaternion::Inverse_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Quaternion&)",
              void(ScriptQuaternion&, ScriptQuaternion&));
KAVRIN_EXTERN(QLerp, "ZolvaEngine.Quaternion::Lerp_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Quaternion&,System.Single,ZolvaEngine.Quaternion&)",
              void(ScriptQuaternion&, ScriptQuaternion&, float, ScriptQuaternion&));
KAVRIN_EXTERN(QFromEuler, "ZolvaEngine.Quaternion::Internal_FromEulerRad_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&)",
              void(ScriptVector3&, ScriptQuaternion&));
KAVRIN_EXTERN(QToEuler, "ZolvaEngine.Quaternion::Internal_ToEulerRad_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Vector3&)",
              void(ScriptQuaternion&, ScriptVector3&));
KAVRIN_EXTERN(QLook, "ZolvaEngine.Quaternion::LookRotation_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&)",
              void(ScriptVector3&, ScriptVector3&, ScriptQuaternion&));
KAVRIN_EXTERN(MTRS, "ZolvaEngine.Matrix4x4::TRS_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&,ZolvaEngine.Vector3&,ZolvaEngine.Matrix4x4&)",
              void(ScriptVector3&, ScriptQuaternion&, ScriptVector3&, ScriptMatrix&));
KAVRIN_EXTERN(NameToLayer, "ZolvaEngine.LayerMask::NameToLayer(System.String)", int32_t(kavrin::String*));
KAVRIN_EXTERN(HashText, "ZolvaEngine.Hash128::Internal_Hash128ToString_Injected(ZolvaEngine.Hash128&)", kavrin::String*(ScriptHash128&));
KAVRIN_EXTERN(PropertyName, "ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,ZolvaEngine.PropertyName&)",
              int32_t(kavrin::String*, ZolvaEngine::PropertyName&));
KAVRIN_EXTERN(RangeInt, "ZolvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t));

// Instance methods take their receiver as an extra first kavrin::Object* that the signature text
// does not list. Passing nullptr there is how the tests stand in for a call on a null reference.
KAVRIN_EXTERN(GetRotation, "ZolvaEngine.Transform::get_rotation_Injected(ZolvaEngine.Quaternion&)", void(kavrin::Object*, ScriptQuaternion&));
KAVRIN_EXTERN(SetRotation, "ZolvaEngine.Transform::set_rotation_Injected(ZolvaEngine.Quaternion&)", void(kavrin::Object*, ScriptQuaternion&));
KAVRIN_EXTERN(GetLocalRotation, "ZolvaEngine.Transform::get_localRotation_Injected(ZolvaEngine.Quaternion&)",
              void(kavrin::Object*, ScriptQuaternion&));
KAVRIN_EXTERN(SetLocalRotation, "ZolvaEngine.Transform::set_localRotation_Injected(ZolvaEngine.Quaternion&)",
              void(kavrin::Object*, ScriptQuaternion&));
KAVRIN_EXTERN(GetLocalScale, "ZolvaEngine.Transform::get_localScale_Injected(ZolvaEngine.Vector3&)", void(kavrin::Object*, ScriptVector3&));
KAVRIN_EXTERN(SetLocalScale, "ZolvaEngine.Transform::set_localScale_Injected(ZolvaEngine.Vector3&)", void(kavrin::Object*, ScriptVector3&));
KAVRIN_EXTERN(WorldToLocal, "ZolvaEngine.Transform::get_worldToLocalMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(kavrin::Object*, ScriptMatrix&));
KAVRIN_EXTERN(LocalToWorld, "ZolvaEngine.Transform::get_localToWorldMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(kavrin::Object*, ScriptMatrix&));
KAVRIN_EXTERN(RotateAround, "ZolvaEngine.Transform::RotateAroundInternal_Injected(ZolvaEngine.Vector3&,System.Single)",
              void(kavrin::Object*, ScriptVector3&, float));
KAVRIN_EXTERN(TransformDirection, "ZolvaEngine.Transform::TransformDirection_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, ScriptVector3&));
KAVRIN_EXTERN(TransformPoint, "ZolvaEngine.Transform::TransformPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, ScriptVector3&));
KAVRIN_EXTERN(InverseTransformPoint, "ZolvaEngine.Transform::InverseTransformPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, ScriptVector3&));
KAVRIN_EXTERN(FindRelative, "ZolvaEngine.Transform::FindRelativeTransformWithPath(ZolvaEngine.Transform,System.String,System.Boolean)",
              kavrin::Object*(kavrin::Object*, kavrin::String*, bool));
KAVRIN_EXTERN(FindGameObject, "ZolvaEngine.GameObject::Find(System.String)", kavrin::Object*(kavrin::String*));

KAVRIN_EXTERN(InternalLog, "ZolvaEngine.DebugLogHandler::Internal_Log(ZolvaEngine.LogType,System.String,ZolvaEngine.Object)",
              void(int32_t, kavrin::String*, kavrin::Object*));
KAVRIN_EXTERN(WriteToLog, "ZolvaEngine.ZolvaLogWriter::WriteStringToZolvaLogImpl(System.String)", void(kavrin::String*));
KAVRIN_EXTERN(UnhandledException,
              "ZolvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)",
              void(kavrin::String*, kavrin::String*, kavrin::String*));
KAVRIN_EXTERN(ExtractArray, "ZolvaEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)", kavrin::Object*(kavrin::Object*));
KAVRIN_EXTERN(ConnectionIsConnected, "ZolvaEngine.PlayerConnectionInternal::IsConnected()", bool());
KAVRIN_EXTERN(ConnectionInitialize, "ZolvaEngine.PlayerConnectionInternal::Initialize()", void());

KAVRIN_EXTERN(PrefsSetInt, "ZolvaEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", bool(kavrin::String*, int32_t));
KAVRIN_EXTERN(PrefsSetFloat, "ZolvaEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", bool(kavrin::String*, float));
// The method name is part of the lookup text, so it has to stay letter for letter as it stands,
// the repeated word included.
KAVRIN_EXTERN(PrefsSetString, "ZolvaEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", bool(kavrin::String*, kavrin::String*));
KAVRIN_EXTERN(PrefsGetInt, "ZolvaEngine.PlayerPrefs::GetInt(System.String,System.Int32)", int32_t(kavrin::String*, int32_t));
KAVRIN_EXTERN(PrefsGetFloat, "ZolvaEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float(kavrin::String*, float));
KAVRIN_EXTERN(PrefsGetString, "ZolvaEngine.PlayerPrefs::GetString(System.String,System.String)",
              kavrin::String*(kavrin::String*, kavrin::String*));
KAVRIN_EXTERN(PrefsHasKey, "ZolvaEngine.PlayerPrefs::HasKey(System.String)", bool(kavrin::String*));
KAVRIN_EXTERN(PrefsDeleteKey, "ZolvaEngine.PlayerPrefs::DeleteKey(System.String)", void(kavrin::String*));
KAVRIN_EXTERN(ExternalCall, "ZolvaEngine.Application::Internal_ExternalCall(System.String)", void(kavrin::String*));
KAVRIN_EXTERN(Platform, "ZolvaEngine.Application::get_platform()", int32_t());
KAVRIN_EXTERN(RelativeMouseAt, "ZolvaEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
              int32_t(int32_t, int32_t, int32_t&, int32_t&));
KAVRIN_EXTERN(DeviceType, "ZolvaEngine.SystemInfo::GetDeviceType()", int32_t());
KAVRIN_EXTERN(OperatingSystemFamily, "ZolvaEngine.SystemInfo::GetOperatingSystemFamily()", int32_t());
KAVRIN_EXTERN(GraphicsDeviceName, "ZolvaEngine.SystemInfo::GetGraphicsDeviceName()", kavrin::String*());
KAVRIN_EXTERN(GraphicsDeviceVersion, "ZolvaEngine.SystemInfo::GetGraphicsDeviceVersion()", kavrin::String*());
// The display handle is a System.IntPtr on the script side and crosses as an intptr_t; both sizes
// come back through the reference parameters.
KAVRIN_EXTERN(DisplaySystemExt, "ZolvaEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));
KAVRIN_EXTERN(DisplayRenderingExt, "ZolvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
              void(intptr_t, int32_t&, int32_t&));

KAVRIN_EXTERN(NotificationDestroyLocal, "ZolvaEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(NotificationDestroyRemote, "ZolvaEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)", void(intptr_t));

KAVRIN_EXTERN(GetKeyInt, "ZolvaEngine.Input::GetKeyInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GetKeyDownInt, "ZolvaEngine.Input::GetKeyDownInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GetKeyUpInt, "ZolvaEngine.Input::GetKeyUpInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GetMouseButton, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GetMouseButtonUp, "ZolvaEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GetAxis, "ZolvaEngine.Input::GetAxis(System.String)", float(kavrin::String*));
KAVRIN_EXTERN(GetAxisRaw, "ZolvaEngine.Input::GetAxisRaw(System.String)", float(kavrin::String*));
KAVRIN_EXTERN(GetButtonDown, "ZolvaEngine.Input::GetButtonDown(System.String)", bool(kavrin::String*));
KAVRIN_EXTERN(MousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(ScriptVector3&));
struct ScriptTouch
{
    // Plain storage without named fields: the tests only ask for touch indexes that are out of
    // range, so nothing in it is read back.
    uint8_t bytes[68];
};
KAVRIN_EXTERN(GetTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)", void(int32_t, ScriptTouch&));

KAVRIN_EXTERN(GetComponent, "ZolvaEngine.GameObject::GetComponent(System.Type)", kavrin::Object*(kavrin::Object*, kavrin::Object*));
KAVRIN_EXTERN(GetComponentInChildren, "ZolvaEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
              kavrin::Object*(kavrin::Object*, kavrin::Object*, bool));
KAVRIN_EXTERN(GetComponentInParent, "ZolvaEngine.GameObject::GetComponentInParent(System.Type)",
              kavrin::Object*(kavrin::Object*, kavrin::Object*));
// In the calls below the first two flags are true each time, the third adds inactive objects, and
// the fourth turns the search from the children to the parents. The last argument is either null,
// and the matches come back as an array, or a list that is filled in place, and the return value
// is null.
KAVRIN_EXTERN(GetComponentsInternal,
              "ZolvaEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
              kavrin::Object*(kavrin::Object*, kavrin::Object*, bool, bool, bool, bool, kavrin::Object*));
KAVRIN_EXTERN(ComponentTransform, "ZolvaEngine.Component::get_transform()", kavrin::Object*(kavrin::Object*));
KAVRIN_EXTERN(DontDestroyOnLoad, "ZolvaEngine.Object::DontDestroyOnLoad(ZolvaEngine.Object)", void(kavrin::Object*));
KAVRIN_EXTERN(GetComponentsForList, "ZolvaEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
              void(kavrin::Object*, kavrin::Object*, kavrin::Object*));
struct ScriptVector2
{
    float x, y;
};
struct ScriptRay
{
    // Six floats in a row, the origin first, filled by the native through one reference.
    ScriptVector3 origin, direction;
};
KAVRIN_EXTERN(SetCompositionCursor, "ZolvaEngine.Input::INTERNAL_set_compositionCursorPos(ZolvaEngine.Vector2&)", void(ScriptVector2&));
KAVRIN_EXTERN(GetCompositionCursor, "ZolvaEngine.Input::INTERNAL_get_compositionCursorPos(ZolvaEngine.Vector2&)", void(ScriptVector2&));
// The nested eye enum is passed as a plain int32_t, so the C++ function type has to use that width
// and not a C++ enum of its own.
KAVRIN_EXTERN(CameraScreenPointToRay,
              "ZolvaEngine.Camera::ScreenPointToRay_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine.Ray&)",
              void(kavrin::Object*, ScriptVector2&, int32_t, ScriptRay&));
KAVRIN_EXTERN(CameraWorldToScreenPoint,
              "ZolvaEngine.Camera::WorldToScreenPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Camera/MonoOrStereoscopicEye,"
              "ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, int32_t, ScriptVector3&));
KAVRIN_EXTERN(CameraScreenToWorldPoint,
              "ZolvaEngine.Camera::ScreenToWorldPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Camera/MonoOrStereoscopicEye,"
              "ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, int32_t, ScriptVector3&));
KAVRIN_EXTERN(CameraScreenToViewportPoint,
              "ZolvaEngine.Camera::ScreenToViewportPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(kavrin::Object*, ScriptVector3&, ScriptVector3&));

// "ClassName: message" of the managed exception the call raised, or "" when it raised none.
std::string Raised(const std::function<void()>& call)
{
    // Only managed exceptions are turned into text. Any other C++ exception passes through to the
    // test framework, which reports it as a failure. Since "" stands for no exception, a test can
    // also use this to prove that a call raises nothing.
    try
    {
        call();
        return "";
    }
    catch (const kavrin::ManagedException& thrown)
    {
        kavrin::Object* exception = thrown.exception();
        // The class name comes without its namespace, so the tests write "ArgumentException" and
        // not "System.ArgumentException".
        std::string text = kavrin_class_get_name(kavrin_object_get_class(exception));
        // An exception without a message yields the class name alone, with no colon after it.
        if (kavrin::String* message = kavrin_exception_get_message(exception))
        {
            size_t length = 0;
            char* utf8 = kavrin_string_to_utf8(message, &length);
            // The text is built from pointer and length, so a zero character inside a message
            // would not cut it short. The buffer belongs to the caller and is given back right
            // after the copy.
            text += ": " + std::string(utf8, length);
            kavrin_free(utf8);
        }
        return text;
    }
}

std::string Utf8(kavrin::String* text)
{
    // A null string gets a visible text of its own, so a comparison with "" fails for null. The
    // graphics device test depends on this to tell an empty string from none.
    if (!text)
        return "(null)";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // The result copies the characters before the buffer is freed; a pointer into the buffer must
    // not outlive the next line.
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}

// A tolerance of 0 demands equal values, though 0 and -0 still count as equal because only the
// difference is measured. Tests that care about the sign of zero look at the sign bit instead.
void ExpectNearV(const ScriptVector3& expected, const ScriptVector3& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Compares component by component, so q and -q count as different although both describe the same
// rotation. Where either sign is a right answer, the test has to settle the sign before calling
// this.
void ExpectNearQ(const ScriptQuaternion& expected, const ScriptQuaternion& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// Holds what the tests share: a one-time start-up for the whole suite and a list of root game
// objects emptied after each test. The helpers build small hierarchies, attach marker components
// and translate between engine objects and their script objects.
class CoreBindings : public testing::Test
{
protected:
    // The order matters: static initialisation and class registration come before the object
    // layer, and the object layer before the managed runtime, whose manager is created as an
    // engine object. The manager is placed in the context before PostLoadStartup runs, so start-up
    // code that looks it up there finds it.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Catches what start-up logs, so those lines do not mix with the output of the tests.
            // The inner block ends the capture as soon as start-up is over, leaving later captures
            // to start clean.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // Layer names are looked up through the tag manager, so one is created when start-up did
        // not leave one in the context.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    // Only roots are listed, and destroying a root takes its children along. A test that destroys
    // a root itself, or hangs it under another object, must first take it off the list, or it
    // would be destroyed a second time here.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
    }

    // Returns the transform, since most natives under test take one; the game object is reached
    // from it. An object made with a parent is not recorded in m_Created, because it goes away
    // with that parent. If a test later moves such a child to the root, it has to record the child
    // itself or hang it back.
    Transform& Make(const char* name, Transform* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        Transform& transform = *gameObject->QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        // The object is switched off only after it has its parent, so it is a single inactive
        // object in an otherwise active hierarchy. Children added to it later are inactive through
        // it.
        if (!active)
            gameObject->SetActive(false);
        return transform;
    }

    // A Marker script component on the transform's game object.
    MonoBehaviour& AddMarker(Transform& transform, int32_t tag)
    {
        // The component gets its script class first, since that decides which managed object
        // GetInstance returns; then it joins the game object, which destroys it along with itself.
        // The tag is written last, directly into the managed object, so no script code runs to set
        // it.
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "PVB", "Marker"));
        transform.GetGameObject()->AddComponentInternal(behaviour);
        reinterpret_cast<Marker*>(behaviour->GetInstance())->tag = tag;
        return *behaviour;
    }

    static kavrin::Object* TypeOf(const char* nameSpace, const char* name, const char* assembly)
    {
        ScriptingClassPtr klass = ScriptingClassFromName(kavrin_image_loaded(assembly), nameSpace, name);
        // EXPECT is used because ASSERT can only leave functions that return void. A missing class
        // is recorded as a failure, and the function still goes on to return a value.
        EXPECT_NE(nullptr, klass) << name;
        return static_cast<kavrin::Object*>(ScriptingClassGetSystemTypeObject(klass));
    }

    // The tests compare these pointers directly, so they rely on one engine object answering with
    // the same script object each time. A pointer taken before the object is destroyed remains
    // usable afterwards as a dead receiver.
    static kavrin::Object* Script(Object* object) { return static_cast<kavrin::Object*>(ScriptingWrapperFor(object)); }

    // Root game objects of the running test, in the order they were made. Several tests use that
    // order and drop the newest one with pop_back.
    std::vector<GameObject*> m_Created;
};

// ---- math value types ----

TEST_F(CoreBindings, QuaternionInverseIsTheConjugateWithFlippedSignBits)
{
    // A length of 2 tells the conjugate from a true inverse: dividing by the squared length 4
    // would give w = 0.5, while the expected result keeps w = 2.
    ScriptQuaternion q = {0.0f, 0.0f, 0.0f, 2.0f};
    ScriptQuaternion inverse = {};
    QInverse(q, inverse);
    // The zero components have to come back as -0. An equality check cannot see that, because 0 ==
    // -0, so the sign bits are read.
    EXPECT_TRUE(std::signbit(inverse.x) && std::signbit(inverse.y) && std::signbit(inverse.z));
    EXPECT_EQ(0.0f, inverse.x);
    EXPECT_EQ(2.0f, inverse.w) << "no division by the squared length";
    ScriptQuaternion r = {0.1f, -0.2f, 0.3f, 0.9f};
    QInverse(r, inverse);
    // Tolerance 0: flipping signs loses no precision, so the result must match to the last bit.
    ExpectNearQ({-0.1f, 0.2f, -0.3f, 0.9f}, inverse, 0.0f);
}

TEST_F(CoreBindings, QuaternionLerpClampsTakesTheShortWayAndNormalizes)
{
    struct Case
    {
        ScriptQuaternion a, b;
        float t;
        ScriptQuaternion expected;
    } cases[] = {
        // t above 1 is clamped: b, normalized.
        {{0, 0, 0, 1}, {0, 0, 0, 3}, 1.5f, {0, 0, 0, 1}},
        // t below 0 is clamped: a, normalized.
        {{0, 2, 0, 0}, {0, 0, 0, 1}, -1.0f, {0, 1, 0, 0}},
        // Opposite signs: towards -b, so the halfway point of (0,0,0,1) and (-1,0,0,-1)... is (0.5,0,0,1) normalized.
        {{0, 0, 0, 1}, {-1, 0, 0, -1}, 0.5f, {0.4472136f, 0, 0, 0.8944272f}},
        // Same hemisphere: plain blend, normalized.
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 0.5f, {0.70710677f, 0.70710677f, 0, 0}},
    };
    // The third row traced: the dot product of (0, 0, 0, 1) and (-1, 0, 0, -1) is -1, so b is
    // negated to (1, 0, 0, 1). Halfway lies (0.5, 0, 0, 1) with length 1.118, and dividing by it
    // gives (0.4472, 0, 0, 0.8944). Blending without the negation would give (-0.5, 0, 0, 0),
    // which normalizes to a very different rotation.
    for (Case& c : cases)
    {
        ScriptQuaternion result = {};
        QLerp(c.a, c.b, c.t, result);
        ExpectNearQ(c.expected, result);
    }
}

TEST_F(CoreBindings, EulerConversionsUseTheDefaultOrderAndNormalizeFirst)
{
    // 90 degrees about y alone: (0, sin 45, 0, cos 45) whatever the order.
    ScriptVector3 yaw = {0.0f, 1.5707964f, 0.0f};
    // Angles cross this native in radians, so 1.5707964 is a quarter turn.
    ScriptQuaternion q = {};
    QFromEuler(yaw, q);
    ExpectNearQ({0.0f, 0.70710677f, 0.0f, 0.70710677f}, q);

    // Order Z, X, Y (4): x then y do not commute, so the round trip pins the order.
    ScriptVector3 euler = {0.3f, 0.5f, 0.7f};
    QFromEuler(euler, q);
    // The expected value comes from the engine's own conversion with the order named outright, so
    // a native that used another order would differ here even if its round trip were consistent.
    const Quaternionf expected = EulerToQuaternion(Vector3f(0.3f, 0.5f, 0.7f), OrderZXY);
    ExpectNearQ({expected.x, expected.y, expected.z, expected.w}, q);
    // Three times the unit quaternion is the same rotation once normalized. Reading the angles
    // back from it shows that the native normalizes before converting.
    ScriptQuaternion scaled = {q.x * 3.0f, q.y * 3.0f, q.z * 3.0f, q.w * 3.0f};
    ScriptVector3 back = {};
    QToEuler(scaled, back);
    ExpectNearV(euler, back, 1e-4f);

    // A quaternion shorter than 1e-5 reads as the identity.
    ScriptQuaternion tiny = {1e-6f, 0.0f, 0.0f, 0.0f};
    // The length is 1e-6, under the limit, so the angles must be exactly zero. Normalizing it
    // instead would give (1, 0, 0, 0), half a turn about x.
    QToEuler(tiny, back);
    ExpectNearV({0.0f, 0.0f, 0.0f}, back, 0.0f);
}

TEST_F(CoreBindings, LookRotationFallsBackAndReportsAZeroForward)
{
    ScriptVector3 forward = {0.0f, 0.0f, 5.0f};
    ScriptVector3 up = {0.0f, 1.0f, 0.0f};
    // Nines are no valid rotation, so an expectation met afterwards proves that the native wrote
    // all four components. The forward vector has length 5 to show that it need not be normalized.
    ScriptQuaternion q = {9, 9, 9, 9};
    QLook(forward, up, q);
    ExpectNearQ({0, 0, 0, 1}, q);

    // Forward along up: the conversion has no answer; the rotation from +z to the forward is used.
    ScriptVector3 along = {0.0f, 2.0f, 0.0f};
    QLook(along, up, q);
    // Many rotations take +z to a given direction, so the test checks where +z ends up and not the
    // quaternion itself.
    const Vector3f turned = RotateVectorByQuat(Quaternionf(q.x, q.y, q.z, q.w), Vector3f(0.0f, 0.0f, 1.0f));
    ExpectNearV({0.0f, 1.0f, 0.0f}, {turned.x, turned.y, turned.z});

    // The capture starts only now, so the two calls above are outside it and the counts below
    // belong to the zero vector alone.
    LogCapture log;
    ScriptVector3 zero = {0.0f, 0.0f, 0.0f};
    q = {9, 9, 9, 9};
    QLook(zero, up, q);
    ExpectNearQ({0, 0, 0, 1}, q, 0.0f);
    // The first count asks for the exact message, mode and empty file name, and the second for the
    // total. Together they show that one line was logged and nothing besides it.
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Look rotation viewing vector is zero").Mode(kLogModeLog).File("")));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(CoreBindings, TRSComposesTranslationRotationAndScale)
{
    ScriptVector3 position = {1.0f, 2.0f, 3.0f};
    ScriptQuaternion rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};   // 90 degrees about y
    ScriptVector3 scale = {2.0f, 3.0f, 4.0f};
    ScriptMatrix m = {};
    MTRS(position, rotation, scale, m);
    Matrix4x4f matrix;
    // The script matrix has the same 64 bytes as the engine's, so a plain copy is enough to
    // multiply with it.
    std::memcpy(matrix.m_Data, m.m, sizeof(m.m));
    // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 0, -2), moved to (1, 2, 1).
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNearV({1.0f, 2.0f, 1.0f}, {p.x, p.y, p.z});
    // Checks the storage itself, not only the product: the translation (1, 2, 3) lies in elements
    // 12 to 14 and the corner element is 1. A transposed matrix would have it in 3, 7 and 11.
    EXPECT_FLOAT_EQ(1.0f, m.m[12]);
    EXPECT_FLOAT_EQ(2.0f, m.m[13]);
    EXPECT_FLOAT_EQ(3.0f, m.m[14]);
    EXPECT_FLOAT_EQ(1.0f, m.m[15]);
}

TEST_F(CoreBindings, LayerNamesHashTextAndPropertyNames)
{
    EXPECT_EQ(0, NameToLayer(kavrin_string_new("Default")));
    // An unknown name and a null string both answer -1, and neither raises an exception. Layer 0
    // is a real layer, so 0 cannot stand for not found.
    EXPECT_EQ(-1, NameToLayer(kavrin_string_new("No Such Layer")));
    EXPECT_EQ(-1, NameToLayer(nullptr));

    ScriptHash128 hash = {};
    // 17 is 0x11, so byte i prints its own digit twice: 0 gives 00, 1 gives 11, and 15 gives 255,
    // which is ff. A swapped byte or a lost leading zero would show at once in the text.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ("00112233445566778899aabbccddeeff", Utf8(HashText(hash)));

    // The id starts at -7 so that a native that returned the id but did not write the reference
    // parameter would be caught by the comparison below.
    ZolvaEngine::PropertyName first{-7};
    const int32_t returned = PropertyName(kavrin_string_new("_ScriptColor"), first);
    EXPECT_EQ(returned, first.id);
    EXPECT_NE(-1, first.id);
    ZolvaEngine::PropertyName again{-7};
    PropertyName(kavrin_string_new("_ScriptColor"), again);
    EXPECT_EQ(first.id, again.id) << "one id per name";
    ZolvaEngine::PropertyName other{-7};
    PropertyName(kavrin_string_new("_ScriptOther"), other);
    EXPECT_NE(first.id, other.id);
}

TEST_F(CoreBindings, RandomRangeIntCoversEachRangeWithoutOverflow)
{
    // A reference to the live generator next to a copy of its state. Comparing their bytes after
    // RangeInt(5, 5) shows whether a number was drawn; a draw would shift the sequence that
    // scripts get from a fixed seed.
    Rand& state = GetGlobalRandom();
    const Rand before = state;
    EXPECT_EQ(5, RangeInt(5, 5));
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof(Rand))) << "equal bounds do not draw";

    // The first bound is included and the second is not, in either direction: (0, 10) gives 0 to
    // 9, while (10, 0) gives 1 to 10. The last two rows span nearly the whole int range, where max
    // - min no longer fits in 32 bits.
    struct Case
    {
        int32_t min, max, low, high;
    } cases[] = {
        {0, 10, 0, 9},
        {10, 0, 1, 10},
        {-3, 3, -3, 2},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX - 1},
        {INT_MAX, INT_MIN, INT_MIN + 1, INT_MAX},
    };
    for (const Case& c : cases)
    {
        int32_t seenLow = INT_MAX;
        int32_t seenHigh = INT_MIN;
        for (int i = 0; i < 2000; ++i)
        {
            const int32_t value = RangeInt(c.min, c.max);
            // ASSERT stops at the first value outside the range, since one bad range would
            // otherwise report up to 2000 failures.
            ASSERT_GE(value, c.low) << c.min << ".." << c.max;
            ASSERT_LE(value, c.high) << c.min << ".." << c.max;
            seenLow = std::min(seenLow, value);
            seenHigh = std::max(seenHigh, value);
        }
        // Only narrow ranges must have reached both ends. With 10 even outcomes, the chance of
        // missing one end in 2000 draws is 0.9 to the power 2000, about 1 in 10^91, while the wide
        // ranges would hardly ever hit theirs. The subtraction is done in 64 bits because INT_MAX
        // - 1 - INT_MIN overflows an int.
        if (static_cast<int64_t>(c.high) - c.low < 100)
        {
            EXPECT_EQ(c.low, seenLow) << c.min << ".." << c.max;
            EXPECT_EQ(c.high, seenHigh) << c.min << ".." << c.max;
        }
    }
}

// ---- transform placement ----

TEST_F(CoreBindings, RotationsScaleAndConversionsFollowTheParent)
{
    Transform& parent = Make("Parent");
    Transform& child = Make("Child", &parent);
    // The placement is set on the engine side and the rotation and scale through the natives, so
    // the later results mix both routes to the same transform.
    parent.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    kavrin::Object* parentScript = Script(&parent);
    kavrin::Object* childScript = Script(&child);

    ScriptQuaternion quarterY = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    SetRotation(parentScript, quarterY);
    ScriptVector3 doubled = {2.0f, 2.0f, 2.0f};
    SetLocalScale(parentScript, doubled);
    ScriptVector3 scale = {};
    GetLocalScale(parentScript, scale);
    ExpectNearV({2.0f, 2.0f, 2.0f}, scale, 0.0f);

    ScriptQuaternion world = {};
    GetRotation(childScript, world);
    // The child's local rotation is still the identity, so its world rotation is just the parent's
    // quarter turn. After its own quarter turn is added below, the two make half a turn about y.
    ExpectNearQ(quarterY, world);
    ScriptQuaternion local = {};
    GetLocalRotation(childScript, local);
    ExpectNearQ({0, 0, 0, 1}, local);
    SetLocalRotation(childScript, quarterY);
    GetRotation(childScript, world);
    ExpectNearQ({0.0f, 1.0f, 0.0f, 0.0f}, world);   // two quarter turns about y

    // The parent's (1, 0, 0): scaled by 2, turned to (0, 0, -2), moved by (10, 0, 0).
    ScriptVector3 point = {1.0f, 0.0f, 0.0f};
    ScriptVector3 result = {};
    TransformPoint(parentScript, point, result);
    ExpectNearV({10.0f, 0.0f, -2.0f}, result);
    ScriptVector3 back = {};
    // Feeds the transformed point back in; the inverse has to undo the move, the turn and the
    // scale, so the result is the starting point again.
    InverseTransformPoint(parentScript, result, back);
    ExpectNearV(point, back);
    // Directions ignore scale and position.
    TransformDirection(parentScript, point, result);
    ExpectNearV({0.0f, 0.0f, -1.0f}, result);

    ScriptMatrix toWorld = {};
    ScriptMatrix toLocal = {};
    LocalToWorld(parentScript, toWorld);
    WorldToLocal(parentScript, toLocal);
    Matrix4x4f a;
    Matrix4x4f b;
    // 64 bytes are the 16 floats of each matrix. Going through both matrices in turn must return
    // the starting point, which checks that they are inverses without listing their elements.
    std::memcpy(a.m_Data, toWorld.m, 64);
    std::memcpy(b.m_Data, toLocal.m, 64);
    const Vector3f there = a.MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f again = b.MultiplyPoint3(there);
    ExpectNearV({1.0f, 2.0f, 3.0f}, {again.x, again.y, again.z}, 1e-4f);

    // Half a turn about the world x axis through the origin.
    Transform& loose = Make("Loose");
    loose.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    ScriptVector3 axis = {1.0f, 0.0f, 0.0f};
    RotateAround(Script(&loose), axis, 3.14159265f);
    ScriptQuaternion turned = {};
    GetRotation(Script(&loose), turned);
    // Half a turn about x is both (1, 0, 0, 0) and (-1, 0, 0, 0), and rounding near pi may give
    // either, so the sign of x is dropped before comparing.
    ExpectNearQ({1.0f, 0.0f, 0.0f, 0.0f}, {std::fabs(turned.x), turned.y, turned.z, turned.w}, 1e-5f);

    const std::string raised = Raised([&] {
        ScriptQuaternion q = {};
        GetRotation(nullptr, q);
    });
    // rfind with start position 0 can only match at the beginning, so the result 0 means that the
    // text starts with the class name. The message after the colon is left open on purpose of the
    // check; if the text does not match, raised is printed.
    EXPECT_EQ(0u, raised.rfind("NullReferenceException", 0)) << raised;
}

TEST_F(CoreBindings, ReceiversMustBeLiveTransforms)
{
    Transform& transform = Make("Gone");
    // The script object is fetched while the transform is alive. After the destruction it still
    // exists but has no engine object behind it, which is the state this test needs.
    kavrin::Object* script = Script(&transform);
    GameObject* gameObject = transform.GetGameObject();
    // Gone is the only root of this test, so the whole list can be emptied before the object is
    // destroyed by hand.
    m_Created.clear();
    DestroyObjectHighLevel(gameObject);
    const std::string raised = Raised([&] {
        ScriptVector3 scale = {};
        GetLocalScale(script, scale);
    });
    EXPECT_EQ(0u, raised.rfind("NullReferenceException", 0)) << raised;
    // A destroyed receiver and a null one raise the same exception class, so script code cannot
    // tell them apart by it.
    EXPECT_EQ(0u, Raised([&] { FindRelative(script, kavrin_string_new("A"), false); }).rfind("NullReferenceException", 0));
    EXPECT_EQ(0u, Raised([&] { FindRelative(nullptr, kavrin_string_new("A"), false); }).rfind("NullReferenceException", 0));
}

TEST_F(CoreBindings, ADetachedComponentHasNoTransformAndDontDestroyOnLoadNeedsALiveObject)
{
    Transform& transform = Make("Holder");
    MonoBehaviour& attached = AddMarker(transform, 1);
    EXPECT_EQ(Script(&transform), ComponentTransform(static_cast<kavrin::Object*>(attached.GetInstance())));

    // This behaviour has its class and a managed object but was not added to a game object. No
    // game object will destroy it, so the test does that itself at the end with
    // DestroySingleObject.
    MonoBehaviour* detached = CreateObjectFromCode<MonoBehaviour>();
    detached->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "PVB", "Marker"));
    kavrin::Object* script = static_cast<kavrin::Object*>(detached->GetInstance());
    ASSERT_NE(nullptr, script);
    // The full text is compared here, since the class and the message together are what script
    // code gets to see.
    EXPECT_EQ("ZolvaException: The component is not attached to any game object!",
              Raised([&] { ComponentTransform(script); }));
    DestroySingleObject(detached);

    EXPECT_EQ(0u, Raised([&] { DontDestroyOnLoad(nullptr); }).rfind("NullReferenceException", 0));
    Transform& gone = Make("Gone");
    kavrin::Object* goneScript = Script(gone.GetGameObject());
    GameObject* goneObject = gone.GetGameObject();
    // Gone was made last, so pop_back removes exactly that root. Holder stays listed and is
    // destroyed by TearDown.
    m_Created.pop_back();
    DestroyObjectHighLevel(goneObject);
    EXPECT_EQ(0u, Raised([&] { DontDestroyOnLoad(goneScript); }).rfind("NullReferenceException", 0));
}

// ---- path searches ----

TEST_F(CoreBindings, RelativePathsSearchEveryMatchingChildInOrder)
{
    Transform& root = Make("PathRoot");
    Make("A", &root);
    // Two children share the name A, and only the second has a child B. Finding A/B therefore
    // needs a search that goes back and tries the next A after the first one led nowhere.
    Transform& second = Make("A", &root);
    Transform& grandchild = Make("B", &second);
    Transform& hidden = Make("Hidden", &root, false);
    kavrin::Object* rootScript = Script(&root);

    struct Case
    {
        const char* path;
        bool activeOnly;
        Transform* expected;
    } cases[] = {
        {"", false, &root},
        {"A/B", false, &grandchild},
        {"A/B", true, &grandchild},
        {"A/C", false, nullptr},
        {"Hidden", false, &hidden},
        {"Hidden", true, nullptr},
        {"A/B/..", false, &second},
        {"AB", false, nullptr},
    };
    // The empty path names the start itself, and ".." steps back up, so A/B/.. ends at the second
    // A. AB finds nothing, so the separator is required here. Hidden is found unless only active
    // objects are asked for.
    for (const Case& c : cases)
    {
        kavrin::Object* found = FindRelative(rootScript, kavrin_string_new(c.path), c.activeOnly);
        EXPECT_EQ(c.expected ? Script(c.expected) : nullptr, found) << "'" << c.path << "' active only " << c.activeOnly;
    }
    // A path may begin with "..", so the search can leave the subtree of the transform it was
    // called on.
    kavrin::Object* parent = FindRelative(Script(&grandchild), kavrin_string_new(".."), false);
    EXPECT_EQ(Script(&second), parent);
}

TEST_F(CoreBindings, GameObjectFindWalksFromTheActiveRoots)
{
    Transform& root = Make("FindRoot");
    Transform& child = Make("Kid", &root);
    Transform& grandchild = Make("Leaf", &child);
    Make("Sleeping", &root, false);
    struct Case
    {
        const char* path;
        Transform* expected;
    } cases[] = {
        {"FindRoot", &root},
        {"/FindRoot", &root},
        {"FindRoot/Kid/Leaf", &grandchild},
        {"/FindRoot/Kid", &child},
        {"Kid", &child},
        {"/Kid", nullptr},
        {"FindRoot/Sleeping", nullptr},
        // Object names match as prefixes of the path: "FindRoot" then "Kid" below it.
        {"FindRootKid", &child},
        {"FindRo", nullptr},
        {"", nullptr},
    };
    // Without a leading slash the first name may sit at any depth, so Kid is found below FindRoot;
    // with one it must be a root, so /Kid is not. FindRo fails because the whole object name has
    // to be used up by the path, and FindRoot is longer than that. Matches come back as the script
    // object of the game object and not of the transform.
    for (const Case& c : cases)
    {
        kavrin::Object* found = FindGameObject(kavrin_string_new(c.path));
        EXPECT_EQ(c.expected ? Script(c.expected->GetGameObject()) : nullptr, found) << "'" << c.path << "'";
    }
    EXPECT_EQ(nullptr, FindGameObject(nullptr));
}

// ---- component searches ----

std::vector<int32_t> Tags(kavrin::Array* array, size_t count)
{
    // The count is separate from the array's length because a list may own more slots than it
    // uses. A null array gives an empty result, so a failed search shows up as a plain mismatch
    // and not as a crash.
    std::vector<int32_t> tags;
    for (size_t i = 0; array && i < count; ++i)
    {
        // The slot holds a reference, so the element pointer is a pointer to a Marker pointer and
        // has to be read once more.
        Marker* marker = *static_cast<Marker**>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(array), i, sizeof(void*)));
        tags.push_back(marker ? marker->tag : -1);
    }
    return tags;
}

TEST_F(CoreBindings, ComponentSearchesFollowTheirTableOfOptions)
{
    // top (1) -> middle (2, and 3 on an inactive child) -> bottom (4)
    Transform& top = Make("SearchTop");
    // SearchBottom is made before SearchSleeping, so it is the earlier child of middle. That is
    // why the searches that include inactive objects expect the tags in the order 1, 2, 4, 3.
    Transform& middle = Make("SearchMiddle", &top);
    Transform& bottom = Make("SearchBottom", &middle);
    Transform& sleeping = Make("SearchSleeping", &middle, false);
    AddMarker(top, 1);
    AddMarker(middle, 2);
    AddMarker(sleeping, 3);
    AddMarker(bottom, 4);
    kavrin::Object* marker = TypeOf("PVB", "Marker", kAssembly);
    kavrin::Object* transformType = TypeOf("ZolvaEngine", "Transform", "ZolvaEngine.CoreModule.dll");
    auto go = [](Transform& t) { return Script(t.GetGameObject()); };
    // Casting the found object straight to Marker works only for results that are markers; a
    // search for another type has to compare pointers, as the one for Transform does.
    auto tagOf = [](kavrin::Object* found) { return found ? reinterpret_cast<Marker*>(found)->tag : -1; };

    EXPECT_EQ(2, tagOf(GetComponent(go(middle), marker)));
    EXPECT_EQ(Script(&middle), GetComponent(go(middle), transformType)) << "native types are found by their class";
    EXPECT_EQ(3, tagOf(GetComponent(go(sleeping), marker))) << "the object itself is searched even when inactive";
    EXPECT_EQ(2, tagOf(GetComponentInChildren(go(middle), marker, false)));
    EXPECT_EQ(4, tagOf(GetComponentInChildren(go(bottom), marker, false)));
    EXPECT_EQ(4, tagOf(GetComponentInParent(go(bottom), marker))) << "the search starts at the object itself";

    // All below top: children in order, the inactive child only when asked.
    kavrin::Array* all = reinterpret_cast<kavrin::Array*>(GetComponentsInternal(go(top), marker, true, true, false, false, nullptr));
    ASSERT_NE(nullptr, all);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), Tags(all, all->length));
    // The array's class must be Marker[] and not an array of some base type, since script code
    // receives it as a typed array without a further check of its elements.
    EXPECT_EQ(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(all)),
              kavrin_array_class_get(ScriptingClassFromSystemType(reinterpret_cast<ScriptingObjectPtr>(marker)), 1))
        << "typed result array";
    all = reinterpret_cast<kavrin::Array*>(GetComponentsInternal(go(top), marker, true, true, true, false, nullptr));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 3}), Tags(all, all->length));
    // Upward from bottom: bottom, middle, top.
    all = reinterpret_cast<kavrin::Array*>(GetComponentsInternal(go(bottom), marker, true, true, false, true, nullptr));
    // Going up, the object itself comes first and the root last, the reverse of the order going
    // down.
    EXPECT_EQ((std::vector<int32_t>{4, 2, 1}), Tags(all, all->length));

    // Into a list: the list is filled, its count set and its version advanced; nothing is returned.
    kavrin::Object* list = kavrin_object_new(PVB_MarkerList);
    // The list object is viewed through its layout, so the tests can read the backing array, the
    // count and the version without calling list code.
    auto* fields = reinterpret_cast<kavrin::List<Marker*>*>(list);
    const int32_t version = fields->_version;
    EXPECT_EQ(nullptr, GetComponentsInternal(go(top), marker, true, true, true, false, list));
    EXPECT_EQ(4, fields->_size);
    // Running enumerators notice a changed list by its version, so a fill from native code has to
    // advance it as well.
    EXPECT_EQ(version + 1, fields->_version);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 3}), Tags(fields->_items, (size_t)fields->_size));
    kavrin::Object* middleMarker = GetComponent(go(middle), marker);
    // The list still holds four markers from the fill above. The count has to drop to 1, which
    // shows that a fill replaces the contents and does not append.
    GetComponentsForList(middleMarker, marker, list);
    EXPECT_EQ(1, fields->_size) << "the component's own game object only";
    EXPECT_EQ((std::vector<int32_t>{2}), Tags(fields->_items, 1));

    // A null type, a null receiver, a detached component.
    EXPECT_EQ("ArgumentException: Type cannot be null.", Raised([&] { GetComponent(go(top), nullptr); }));
    EXPECT_EQ("ArgumentException: Type cannot be null.", Raised([&] { GetComponentsForList(middleMarker, nullptr, list); }));
    EXPECT_EQ(0u, Raised([&] { GetComponent(nullptr, marker); }).rfind("NullReferenceException", 0));
    EXPECT_EQ(0u, Raised([&] { GetComponentsForList(nullptr, marker, list); }).rfind("NullReferenceException", 0));
}

// The script layer's own members (typed lookups, list hand-over, path lookup, rotation) over the
// real natives.
TEST_F(CoreBindings, ScriptFrontEndsOverTheRealNatives)
{
    ::Transform& top = Make("FrontTop");
    ::Transform& middle = Make("FrontMiddle", &top);
    ::Transform& bottom = Make("FrontBottom", &middle);
    AddMarker(top, 1);
    AddMarker(middle, 2);
    AddMarker(bottom, 4);
    using namespace ZolvaEngine;
    kavrin::Class* marker = ScriptingClassFromName(kavrin_image_loaded(kAssembly), "PVB", "Marker");
    // The using directive above makes a bare Transform or GameObject ambiguous between the
    // engine's class and the script layer's, so both are written with their full scope from here
    // on.
    auto go = [](::Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(Script(t.GetGameObject())); };

    kavrin::Array* below = GameObject_GetComponentsInChildrenOf(go(top), marker, false);
    ASSERT_NE(nullptr, below);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 4}), Tags(below, below->length));
    EXPECT_EQ(kavrin_array_class_get(marker, 1), kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(below)));
    EXPECT_EQ(4, reinterpret_cast<Marker*>(GameObject_GetComponentOf(go(bottom), marker))->tag);

    // A list with room keeps its storage and has its stale slots cleared; a list too small gets
    // storage of exactly the count found.
    kavrin::Object* list = kavrin_object_new(PVB_MarkerList);
    auto* fields = reinterpret_cast<kavrin::List<Marker*>*>(list);
    fields->_items = kavrin_array_new(marker, 10);
    // The stale marker sits on a root of its own, outside the searched hierarchy, so it cannot get
    // into the results by being found.
    kavrin::Object* stale = Script(&AddMarker(Make("FrontStale"), 9));
    for (int i = 0; i < 7; ++i)
        static_cast<kavrin::Object**>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(fields->_items), i, sizeof(void*)))[0] = stale;
    fields->_size = 7;
    // Remembered so that the next fill can be shown to write into this very array and not into a
    // new one.
    kavrin::Array* storage = fields->_items;
    GameObject_GetComponentsOfIntoList(go(middle), marker, list);
    EXPECT_EQ(1, fields->_size);
    EXPECT_EQ(storage, fields->_items);
    // One marker was found, so slot 0 holds it and the other nine must be null. Slots 1 to 6 held
    // the stale marker before; leaving them would keep that object reachable through the list.
    for (uint32_t i = 1; i < 10; ++i)
        EXPECT_EQ(nullptr, kavrin_array_get_ref(fields->_items, i)) << i;
    // One slot for three results: the array has to be replaced, and the new one has length 3 with
    // no spare room. The list's count is still 1 from the previous fill.
    fields->_items = kavrin_array_new(marker, 1);
    GameObject_GetComponentsInChildrenOfIntoList(go(top), marker, false, list);
    EXPECT_EQ(3, fields->_size);
    EXPECT_EQ(3u, fields->_items->length);

    // A class no component can be is refused with a clear message.
    kavrin::Class* scriptable =
        kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "ScriptableObject");
    // The requested class is named in the message, so the test compares the whole text and not
    // just its beginning.
    EXPECT_EQ("ArgumentException: GetComponent requires that the requested component 'ScriptableObject' derives from "
              "MonoBehaviour or Component or is an interface.",
              Raised([&] { GameObject_GetComponent(go(top), ZolvaEngine::TypeOf(scriptable)); }));
    EXPECT_EQ(0u, Raised([&] { GameObject_GetComponentOf(go(top), scriptable); }).rfind("ArgumentException: GetComponent requires", 0))
        << "the typed lookup's fast path too";

    // Paths below a transform, and a rotation about the transform's own axis.
    auto* scriptTop = reinterpret_cast<ZolvaEngine::Transform*>(Script(&top));
    EXPECT_EQ(Script(&bottom), reinterpret_cast<kavrin::Object*>(Transform_Find(scriptTop, kavrin_string_new("FrontMiddle/FrontBottom"))));
    EXPECT_EQ(Script(&top), reinterpret_cast<kavrin::Object*>(Transform_Find(scriptTop, kavrin_string_new(""))));
    // Same letters in another case: names are compared exactly, so nothing is found.
    EXPECT_EQ(nullptr, Transform_Find(scriptTop, kavrin_string_new("frontmiddle")));
    auto* scriptMiddle = reinterpret_cast<ZolvaEngine::Transform*>(Script(&middle));
    Transform_Rotate(scriptTop, {0, 1, 0}, 90.0f, Space::Self);
    Transform_Rotate(scriptMiddle, {1, 0, 0}, 90.0f, Space::Self);
    // Middle's quarter turn about its own x axis takes its forward (0, 0, 1) to (0, -1, 0). Top's
    // quarter turn about y leaves that vector alone, because it lies on the y axis.
    const Vector3 forward = Transform_get_forward(scriptMiddle);
    // Turned about y, then about its own (turned) x axis: forward points down.
    EXPECT_NEAR(0.0f, forward.x, 1e-5f);
    EXPECT_NEAR(-1.0f, forward.y, 1e-5f);
    EXPECT_NEAR(90.0f, Transform_get_eulerAngles(scriptTop).y, 1e-3f);

    // Reparenting through the parent property keeps the world position.
    Transform_set_position(scriptMiddle, {3, 4, 5});
    // Middle becomes a root here without being in m_Created, so nothing would destroy it if the
    // test ended in this state.
    Transform_set_parent(scriptMiddle, nullptr);
    const Vector3 kept = Transform_get_position(scriptMiddle);
    EXPECT_NEAR(4.0f, kept.y, 1e-5f);
    EXPECT_EQ(nullptr, Transform_get_parent(scriptMiddle));
    // Hangs middle under top again, so that TearDown destroys it and bottom together with top.
    Transform_SetParent(scriptMiddle, scriptTop, true);
}

TEST_F(CoreBindings, HierarchyDepthCountsTheParentsAboveInOneCall)
{
    // A chain 40 deep: every link's depth is its index, however it was reached.
    constexpr int kChain = 40;
    // Only the first link is a root and gets recorded by Make; each later one hangs under the link
    // before it.
    std::vector<Transform*> chain{&Make("DepthRoot")};
    for (int i = 1; i < kChain; ++i)
        chain.push_back(&Make("DepthLink", chain.back()));
    auto depth = [&](Object* transform) { return ZolvaEngine::Transform_GetHierarchyDepth(reinterpret_cast<ZolvaEngine::Transform*>(Script(transform))); };
    for (int i = 0; i < kChain; ++i)
        EXPECT_EQ(i, depth(chain[static_cast<size_t>(i)])) << "link " << i;

    // A child moved to the root, then under the deepest link, answers anew; the links below it follow.
    Transform& moved = *chain[2];
    moved.SetParent(nullptr, false);
    // Link 2 is a root now and would no longer be destroyed with DepthRoot, so it is added to the
    // list.
    m_Created.push_back(moved.GetGameObject());
    EXPECT_EQ(0, depth(&moved));
    EXPECT_EQ(1, depth(chain[3]));
    // The deepest link had depth 39 and lost the two links above the moved one, so it answers 40 -
    // 1 - 2 = 37.
    EXPECT_EQ(kChain - 1 - 2, depth(chain[kChain - 1]));
    Transform& second = Make("DepthSecondRoot");
    Transform& child = Make("DepthChild", &second);
    EXPECT_EQ(1, depth(&child));

    // A subtree moved into another tree, under its deepest link, and then within that tree to a
    // shallower parent: each move answers from the tree it now lives in.
    Transform& grandchild = Make("DepthGrandchild", &child);
    second.SetParent(chain[kChain - 1], false);
    // The second root now goes away with the chain it hangs under. Leaving it listed would have
    // TearDown destroy it twice.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), second.GetGameObject()));
    // Its new parent, link 39, has depth 37, so it answers 38, its child 39 and the grandchild 40,
    // which is kChain.
    EXPECT_EQ(kChain - 2, depth(&second));
    EXPECT_EQ(kChain, depth(&grandchild));
    // Link 1 still hangs directly under DepthRoot at depth 1, so the child answers 2 and the
    // grandchild 3. The former parent keeps its depth of 38, as the last check here shows.
    child.SetParent(chain[1], false);
    EXPECT_EQ(2, depth(&child));
    EXPECT_EQ(3, depth(&grandchild));
    EXPECT_EQ(kChain - 2, depth(&second));

    // No transform, or a destroyed one: -1, and nothing raised.
    Transform& gone = Make("DepthGone");
    kavrin::Object* goneScript = Script(&gone);
    m_Created.pop_back();
    DestroyObjectHighLevel(gone.GetGameObject());
    // The inner check compares the answer and the outer one proves that nothing was raised;
    // without Raised an exception would end the test with less to go on.
    EXPECT_EQ("", Raised([&] { EXPECT_EQ(-1, ZolvaEngine::Transform_GetHierarchyDepth(reinterpret_cast<ZolvaEngine::Transform*>(goneScript))); }));
    EXPECT_EQ("", Raised([&] { EXPECT_EQ(-1, ZolvaEngine::Transform_GetHierarchyDepth(nullptr)); }));
}

// ---- logging and diagnostics ----

TEST_F(CoreBindings, ScriptLogTypesBecomeModeWordsAndContextsOnlyOnTheMainThread)
{
    Transform& holder = Make("LogContext");
    kavrin::Object* context = Script(holder.GetGameObject());
    const struct
    {
        // The log type as script code passes it, paired with the mode word the log entry must
        // carry. Types 7 and -1 lie outside the listed 0 to 4 and get the same word as type 1.
        int32_t type;
        int mode;
    } cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}, {-1, 0x204000}};
    for (const auto& c : cases)
    {
        // A new capture for each row, so that the count of one belongs to this call alone.
        LogCapture log;
        InternalLog(c.type, kavrin_string_new("scripted 100%s"), context);
        ASSERT_EQ(1u, log.Count()) << c.type;
        // The entry is copied, so the checks below do not depend on the capture's own storage.
        const CapturedLogEntry entry = *log.Last();
        // The %s has to arrive unchanged: script text is data, and treating it as a format would
        // read an argument that does not exist.
        EXPECT_EQ("scripted 100%s", entry.message);
        EXPECT_EQ(c.mode, entry.mode) << c.type;
        EXPECT_EQ(holder.GetGameObject()->GetInstanceID(), entry.instanceID);
        EXPECT_TRUE(entry.sendToCallbacks);
    }
    LogCapture log;
    std::thread worker([&] {
        // The thread has to be attached before it creates a managed string, and it stays attached
        // until the native call is over.
        ScriptingThreadAttachScope attached;
        InternalLog(3, kavrin_string_new("from a worker"), context);
    });
    // The log is read only after the worker has ended, so its entry is complete and nothing is
    // added meanwhile.
    worker.join();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("from a worker", log.Last()->message);
    EXPECT_EQ(0, log.Last()->instanceID) << "no engine object is touched off the main thread";
}

TEST_F(CoreBindings, ConsoleWritesAreNeverFormatsAndTheConnectionStaysAbsent)
{
    {
        LogCapture log(LogCapture::kQuietConsole);
        // The text contains two conversion marks and must reach the console character for
        // character, again without being used as a format.
        WriteToLog(kavrin_string_new("100%s done %d"));
        EXPECT_EQ("100%s done %d", log.ConsoleText());
    }
    EXPECT_FALSE(ConnectionIsConnected());
    // Initialize may be called and changes nothing that the tests can see: the connection reads as
    // absent before and after.
    ConnectionInitialize();
    EXPECT_FALSE(ConnectionIsConnected());
    EXPECT_EQ(nullptr, ExtractArray(nullptr));
    kavrin::Object* list = kavrin_object_new(PVB_MarkerList);
    auto* fields = reinterpret_cast<kavrin::List<Marker*>*>(list);
    fields->_items = kavrin_array_new(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "PVB", "Marker"), 2);
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(fields->_items), ExtractArray(list)) << "the backing array itself, not a copy";
}

// -1 means that no exit was recorded. Both tests that use it reset it first, since a status left
// by the other would hide a missing call.
int g_ExitStatus = -1;
// Takes the place of ending the process, so the handler returns and the test can look at the
// report it left.
void RecordExit(int status) { g_ExitStatus = status; }

TEST_F(CoreBindings, TheLastChanceHandlerLeavesItsTextsAndEndsTheProcessOnTheMainThreadOnly)
{
    // The report is process-wide and another test may have filled it: the worker must leave it as it was.
    g_ExitStatus = -1;
    // Both values are copied, not referenced, since the report is one record for the whole process
    // and a reference would follow any change made to it.
    const bool reportingBefore = GetUnhandledScriptExceptionReport().reporting;
    const std::string nameBefore = GetUnhandledScriptExceptionReport().name.c_str();
    SetUnhandledScriptExceptionExit(&RecordExit);
    std::thread worker([] {
        ScriptingThreadAttachScope attached;
        UnhandledException(kavrin_string_new("W"), kavrin_string_new("worker"), kavrin_string_new("none"));
    });
    worker.join();
    // The call from the worker has to leave the exit status and the report alone, which the checks
    // below compare with the copies.
    EXPECT_EQ(-1, g_ExitStatus);
    EXPECT_EQ(reportingBefore, GetUnhandledScriptExceptionReport().reporting);
    EXPECT_EQ(nameBefore, std::string(GetUnhandledScriptExceptionReport().name.c_str()));

    // The same call from the main thread fills all three texts and ends with status 1 through the
    // recorder.
    UnhandledException(kavrin_string_new("System.InvalidOperationException"), kavrin_string_new("it broke"),
                       kavrin_string_new("at Sample.Spinner.Update ()"));
    EXPECT_EQ(1, g_ExitStatus);
    const UnhandledScriptExceptionReport& report = GetUnhandledScriptExceptionReport();
    EXPECT_TRUE(report.reporting);
    EXPECT_EQ("System.InvalidOperationException", std::string(report.name.c_str()));
    EXPECT_EQ("it broke", std::string(report.message.c_str()));
    EXPECT_EQ("at Sample.Spinner.Update ()", std::string(report.stackTrace.c_str()));
    // Takes the recorder out again, so a later unhandled exception does not end up in this test's
    // function.
    SetUnhandledScriptExceptionExit(nullptr);
}


// ---- application, preferences, device ----

kavrin::String* Text(const char* text)
{
    return kavrin_string_new(text);
}

// The script side of the last chance: the registered catcher logs the exception chain, then the
// native crash path records the texts and ends the process through the injected exit.
TEST_F(CoreBindings, AnUnhandledScriptExceptionReachesTheInjectedExitThroughTheScriptCatcher)
{
    g_ExitStatus = -1;
    SetUnhandledScriptExceptionExit(&RecordExit);
    kavrin::Class* handler = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "UnhandledExceptionHandler");
    ASSERT_NE(nullptr, handler);
    // The start-up registered the catcher already; one subscription makes the count below exact.
    static_cast<kavrin::Object**>(kavrin_class_get_static_data(handler))[1] = nullptr;
    kavrin::Object* exception = nullptr;
    // A managed exception raised inside the invoked method comes back through the last argument
    // and is not thrown as a C++ exception, so it has to be checked after the call.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(handler, "RegisterUECatcher", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    auto* inner = reinterpret_cast<kavrin::corlib::Exception*>(kavrin_exception_from_class_msg(System_ArgumentException, "inner cause"));
    auto* outer = reinterpret_cast<kavrin::corlib::Exception*>(kavrin_exception_from_class_msg(System_InvalidOperationException, "it broke"));
    // Neither exception was thrown, so the link between them and the stack trace are written into
    // the fields by hand.
    outer->_innerException = inner;
    outer->_stackTraceString = kavrin_string_new("Sample.Spinner:Update()");
    LogCapture log;
    // A reference argument is passed as the object pointer itself, one array entry per parameter.
    void* args[] = {outer};
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(handler, "RaiseUnhandledException", 1), nullptr, args, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, g_ExitStatus);
    const UnhandledScriptExceptionReport& report = GetUnhandledScriptExceptionReport();
    // The catcher passes on the class name without its namespace. In the test above the native got
    // its text directly, so the full name appears there.
    EXPECT_EQ("InvalidOperationException", std::string(report.name.c_str()));
    EXPECT_EQ("it broke", std::string(report.message.c_str()));
    EXPECT_EQ("Sample.Spinner:Update()", std::string(report.stackTrace.c_str()));
    EXPECT_EQ(2u, log.Count(kLogTypeException)) << "the exception and its inner one";
    SetUnhandledScriptExceptionExit(nullptr);
}

TEST_F(CoreBindings, PreferencesKeepTheirKindAndTreatAtSignsAsUnderscores)
{
    // The process id in the name keeps two runs at the same time from sharing a store.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("core-bindings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(PlayerPrefs::OpenStore(core::string(folder.string().c_str())));

    // Written under one spelling and read under the other, then asked for with the first again, so
    // both writing and reading must map the name the same way.
    EXPECT_TRUE(PrefsSetInt(Text("score@level"), 42));
    EXPECT_EQ(42, PrefsGetInt(Text("score_level"), -1)) << "\"@\" and \"_\" name the same value";
    EXPECT_TRUE(PrefsHasKey(Text("score@level")));
    EXPECT_TRUE(PrefsSetFloat(Text("volume"), 0.25f));
    EXPECT_TRUE(PrefsSetString(Text("name"), Text("Ada")));

    // Each getter answers only its own kind; anything else gives the caller's default.
    EXPECT_EQ(-1, PrefsGetInt(Text("volume"), -1));
    EXPECT_EQ(-1, PrefsGetInt(Text("name"), -1));
    EXPECT_EQ(-1, PrefsGetInt(Text("missing"), -1));
    EXPECT_EQ(0.25f, PrefsGetFloat(Text("volume"), -1.0f));
    // The stored value 42 could be turned into a float without loss, but the getter still answers
    // with the default: kinds are not converted.
    EXPECT_EQ(-1.0f, PrefsGetFloat(Text("score_level"), -1.0f));
    EXPECT_EQ(-1.0f, PrefsGetFloat(Text("name"), -1.0f));
    EXPECT_EQ("Ada", Utf8(PrefsGetString(Text("name"), Text("none"))));
    EXPECT_EQ("none", Utf8(PrefsGetString(Text("volume"), Text("none"))));
    EXPECT_EQ("none", Utf8(PrefsGetString(Text("score_level"), Text("none"))));

    PrefsDeleteKey(Text("score_level"));
    EXPECT_FALSE(PrefsHasKey(Text("score@level")));
    // The default 7 differs from the -1 used above, so the answer must come from this call's own
    // argument.
    EXPECT_EQ(7, PrefsGetInt(Text("score@level"), 7));
    std::error_code ignored;
    // With an error code the call does not throw, so a folder that cannot be removed does not fail
    // the test.
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(CoreBindings, ApplicationAndDeviceFactsOfThisPlayer)
{
    {
        LogCapture log;
        // Any log line other than the expected one makes Verify fail, so this checks both that the
        // line appears and that it appears alone.
        log.ForbidUnexpected();
        log.Expect(kLogTypeLog, "External Call: Application.Quit()");
        ExternalCall(Text("Application.Quit()"));
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_EQ(8, Platform());
    // The values start at 5 and 6 so that the zeros below prove the native wrote them, even though
    // its return value is 0.
    int32_t x = 5;
    int32_t y = 6;
    EXPECT_EQ(0, RelativeMouseAt(100, 200, x, y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(1, DeviceType());
    EXPECT_EQ(0, OperatingSystemFamily());
}


TEST_F(CoreBindings, GraphicsDeviceNameAndVersionComeFromTheCapabilitiesRecord)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The record is shared by the whole process, so the test works on a copy's worth of changes
    // and puts the saved values back at the end.
    const GraphicsCaps saved = caps;
    // No device yet: the record's texts are empty, and scripts get empty strings (not null).
    caps.rendererString = core::string();
    caps.deviceVersionString = core::string();
    ASSERT_NE(nullptr, GraphicsDeviceName());
    EXPECT_EQ("", Utf8(GraphicsDeviceName()));
    EXPECT_EQ("", Utf8(GraphicsDeviceVersion()));

    caps.rendererString = core::string("llvmpipe (LLVM 15.0.6, 256 bits)");
    // This text differs from deviceVersionString on purpose of the check below: the script value
    // has to come from the latter, with the API name in front, and not from this one.
    caps.versionString = core::string("3.2 Mesa 22.3.6");
    caps.deviceVersionString = core::string("OpenGL ES 3.2 Mesa 22.3.6");
    EXPECT_EQ("llvmpipe (LLVM 15.0.6, 256 bits)", Utf8(GraphicsDeviceName()));
    EXPECT_EQ("OpenGL ES 3.2 Mesa 22.3.6", Utf8(GraphicsDeviceVersion()));
    caps = saved;
}

namespace
{
// Stand-in shell displays: the handle points at {system w, system h, rendering w, rendering h}.
int gShellDisplayQueries = 0;
void StandInSystemSize(void* handle, int* width, int* height)
{
    // Each query is counted, so a test can prove that the shell was not asked, which the sizes
    // alone would not show.
    ++gShellDisplayQueries;
    const int* sizes = static_cast<const int*>(handle);
    *width = sizes[0];
    *height = sizes[1];
}
void StandInRenderingSize(void* handle, int* width, int* height)
{
    ++gShellDisplayQueries;
    const int* sizes = static_cast<const int*>(handle);
    *width = sizes[2];
    *height = sizes[3];
}
}

TEST_F(CoreBindings, DisplaySizesAskTheShellOnlyForListedDisplays)
{
    int mainDisplay[4] = {1170, 2532, 585, 1266};
    int external[4] = {1920, 1080, 1280, 720};
    // Its sizes are not zero, so a native that passed this handle on would return 1 and 2 or 3 and
    // 4 and be caught.
    int unlisted[4] = {1, 2, 3, 4};
    // Starts from an empty list, so only the two displays given below can be known.
    ResetDisplayListForTests();
    SetDisplaySizeFunction(&StandInSystemSize);
    SetDisplayRenderingSizeFunction(&StandInRenderingSize);
    void* listed[] = {mainDisplay, external};
    ZolvaUpdateDisplayList(listed, 2);

    struct Case
    {
        void* handle;
        int system[2];
        int rendering[2];
    };
    const Case cases[] = {
        {mainDisplay, {1170, 2532}, {585, 1266}},
        {external, {1920, 1080}, {1280, 720}},
        {unlisted, {0, 0}, {0, 0}},  // never listed: the shell is not asked
        {nullptr, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        // -1 is neither a size nor the answer for an unknown display, so the zeros expected for
        // unlisted handles must have been written by the native.
        int32_t w = -1, h = -1;
        DisplaySystemExt(reinterpret_cast<intptr_t>(c.handle), w, h);
        EXPECT_EQ(c.system[0], w);
        EXPECT_EQ(c.system[1], h);
        w = -1;
        h = -1;
        DisplayRenderingExt(reinterpret_cast<intptr_t>(c.handle), w, h);
        EXPECT_EQ(c.rendering[0], w);
        EXPECT_EQ(c.rendering[1], h);
    }
    // Two listed displays with two queries each make 4; the unlisted handle and the null one add
    // none.
    EXPECT_EQ(4, gShellDisplayQueries);

    // A display that has gone from the list is not handed to the shell any more.
    external[0] = 640;
    void* mainOnly[] = {mainDisplay};
    // The second list replaces the first and does not add to it, so external is unknown from here
    // on although its memory is still there and its width was changed.
    ZolvaUpdateDisplayList(mainOnly, 1);
    int32_t w = -1, h = -1;
    DisplaySystemExt(reinterpret_cast<intptr_t>(external), w, h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    DisplayRenderingExt(reinterpret_cast<intptr_t>(mainDisplay), w, h);
    EXPECT_EQ(585, w);
    EXPECT_EQ(1266, h);
    // Only the rendering size of the main display was asked for, so the count goes from 4 to 5.
    EXPECT_EQ(5, gShellDisplayQueries);

    SetDisplaySizeFunction(nullptr);
    SetDisplayRenderingSizeFunction(nullptr);
    // The listed handles point at arrays on this test's stack, so the list must be emptied before
    // the test returns.
    ResetDisplayListForTests();
}


// ---- input ----

TEST_F(CoreBindings, KeysButtonsAxesAndTouchesReadTheFramesInput)
{
    // Another test may have created the manager already; it is created only when the context has
    // none, and it then stays there for the tests that follow.
    InputManager* input = GetInputManagerPtr();
    if (!input)
    {
        input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, input);
    }
    // Key states are kept between tests, so they are cleared before the test sets its own and
    // again at its end.
    input->ResetInputState();
    input->SetKeyState(97, true);                  // held and pressed this frame
    input->SetKeyState(98, true);                  // pressed and released within the frame
    input->SetKeyState(98, false);
    input->SetKeyState(kMouseButtonKeyBase, true);  // mouse button 0

    EXPECT_TRUE(GetKeyInt(97));
    EXPECT_TRUE(GetKeyDownInt(97));
    EXPECT_FALSE(GetKeyUpInt(97));
    EXPECT_TRUE(GetKeyInt(98)) << "a key pressed and released in one frame reads as held in that frame";
    EXPECT_TRUE(GetKeyUpInt(98));
    EXPECT_FALSE(GetKeyInt(0));
    // 669 is the highest code accepted and 670 the first one refused; code 0 is accepted as well
    // and reads as not held.
    EXPECT_FALSE(GetKeyInt(669));
    for (int32_t bad : {670, -1})
    {
        EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", Raised([&] { GetKeyInt(bad); })) << bad;
        EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", Raised([&] { GetKeyDownInt(bad); })) << bad;
    }
    EXPECT_TRUE(GetMouseButton(0)) << "button 0 is key code 323";
    // Buttons 0 to 6 are accepted, which with base 323 are the key codes 323 to 329. Button 7 is
    // refused by its index and not read as the next key code.
    EXPECT_FALSE(GetMouseButton(6));
    EXPECT_FALSE(GetMouseButtonUp(0));
    for (int32_t bad : {7, -1})
        EXPECT_EQ("ArgumentException: Invalid mouse button index.", Raised([&] { GetMouseButton(bad); })) << bad;

    // Two axes of one name: the value of the larger magnitude.
    InputAxis first("Twin");
    first.value = 0.3f;
    first.rawValue = 0.3f;
    InputAxis second("Twin");
    second.value = -0.8f;
    second.rawValue = -0.8f;
    // Key 97 was pressed earlier in this test, so the axis also answers as a button that went
    // down. The first axis of the same name has no such key, so the button lookup must not stop at
    // it.
    second.positiveButton = 97;
    input->GetAxes().push_back(first);
    input->GetAxes().push_back(second);
    // The magnitudes are 0.3 and 0.8, so -0.8 wins although it is the smaller number, and it keeps
    // its sign.
    EXPECT_FLOAT_EQ(-0.8f, GetAxis(Text("Twin")));
    EXPECT_FLOAT_EQ(-0.8f, GetAxisRaw(Text("Twin")));
    EXPECT_EQ(0.0f, GetAxis(Text("Nobody")));
    EXPECT_TRUE(GetButtonDown(Text("Twin"))) << "its positive key went down this frame";
    EXPECT_FALSE(GetButtonDown(Text("Nobody")));
    // Removes the two axes added above, which are the last ones, so other tests see the list as it
    // was.
    input->GetAxes().resize_uninitialized(input->GetAxes().size() - 2);

    input->mousePosition[0] = 12.5f;
    input->mousePosition[1] = 40.0f;
    ScriptVector3 mouse = {9.0f, 9.0f, 9.0f};
    MousePosition(mouse);
    // The native has to set z to 0 itself; the 9 placed there beforehand would show if it were
    // left alone.
    ExpectNearV({12.5f, 40.0f, 0.0f}, mouse, 0.0f);

    ScriptTouch touch = {};
    // Valid indexes run from 0 to count - 1, so the count itself is the first one refused, however
    // many touches there are.
    const int32_t count = static_cast<int32_t>(ZolvaGetTouchCount());
    EXPECT_EQ("ArgumentException: Index out of bounds.", Raised([&] { GetTouch(count, touch); }));
    EXPECT_EQ("ArgumentException: Index out of bounds.", Raised([&] { GetTouch(-1, touch); }));
    input->ResetInputState();
}

TEST_F(CoreBindings, CompositionCursorTruncatesAndSaturatesAtTheIntRange)
{
    InputManager* input = GetInputManagerPtr();
    if (!input)
    {
        input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, input);
    }
    // Floats of this size are 256 apart, so this value is -2147483904, which no longer fits in an
    // int and has to become INT32_MIN.
    const float below = std::nextafter(-2147483648.0f, -INFINITY);  // one float past the lowest int
    const struct
    {
        float value;
        int32_t pixels;
    } cases[] = {
        {2147483520.0f, 2147483520},  // the largest float below 2^31 is an int
        {2147483648.0f, INT32_MAX},   // 2^31: one past the top
        {-2147483648.0f, INT32_MIN},  // exactly the lowest int
        {below, INT32_MIN},
        {INFINITY, INT32_MAX},
        {-INFINITY, INT32_MIN},
        {NAN, 0},
        {1.9f, 1},
        {-1.9f, -1},
    };
    for (const auto& c : cases)
    {
        // The second component gets the negated value, so each row also tests its mirror image in
        // the other slot.
        ScriptVector2 position = {c.value, -c.value};
        SetCompositionCursor(position);
        EXPECT_EQ(c.pixels, input->compositionCursorPos[0]) << c.value;
        // Works out the expected second slot. Not-a-number stays 0, and the two ends swap:
        // negating INT32_MIN in 32 bits would overflow, and 2^31 saturates to INT32_MAX anyway.
        // Other values just change sign, so 1.9 gives 1 in the first slot and -1 in the second,
        // cut towards zero and not rounded down.
        const int32_t mirrored = std::isnan(c.value) ? 0 : c.pixels == INT32_MIN ? INT32_MAX : c.pixels == INT32_MAX ? INT32_MIN : -c.pixels;
        EXPECT_EQ(mirrored, input->compositionCursorPos[1]) << -c.value;
    }
    input->compositionCursorPos[0] = 7;
    input->compositionCursorPos[1] = -3;
    ScriptVector2 read = {};
    GetCompositionCursor(read);
    // Reading goes the other way, from whole pixels to floats, so small values come back exactly.
    EXPECT_EQ(7.0f, read.x);
    EXPECT_EQ(-3.0f, read.y);
    input->compositionCursorPos[0] = input->compositionCursorPos[1] = 0;
}

}

// Ties the C++ layout of Marker to the managed class that the lookups by namespace PVB and name
// Marker find. A field added to the struct for scripts to see needs its own line here. The list
// class registered after it is the one declared at the top, since the tests use it before this
// point.
KAVRIN_BEGIN_CLASS(PVB_Marker, Marker, kAssembly, "public class PVB.Marker : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
KAVRIN_END_CLASS()
KAVRIN_LIST_INSTANCE(PVB_MarkerList, Marker*, "PVB.Marker", kAssembly)

// ---- notification records ----

TEST_F(CoreBindings, NotificationRecordsReleaseWhatTheyHoldAndAreFreed)
{
    // Other code may keep notifications or dictionaries alive, so the test compares with the
    // counts at its start and not with zero.
    const int notificationsBefore = zplatform::GetLivePlatformNotificationCount();
    const int dictionariesBefore = zplatform::GetLivePlatformDictionaryCount();

    // Null records are allowed and change nothing.
    NotificationDestroyLocal(0);
    NotificationDestroyRemote(0);

    // A local record is a slot holding a reference to its platform notification.
    auto** slot = static_cast<zplatform::PlatformNotification**>(ZOLVA_MALLOC(kMemDefault, sizeof(zplatform::PlatformNotification*)));
    *slot = zplatform::PlatformNotification::Create("wake up", 60.0);
    zplatform::PlatformNotification* kept = *slot;
    // The second reference keeps the notification alive after the record has dropped its own, so
    // the live count can show that exactly one reference was released.
    kept->Retain();
    EXPECT_EQ(notificationsBefore + 1, zplatform::GetLivePlatformNotificationCount());
    NotificationDestroyLocal(reinterpret_cast<intptr_t>(slot));
    EXPECT_EQ(notificationsBefore + 1, zplatform::GetLivePlatformNotificationCount()) << "only the record's reference goes";
    // The last reference goes here, and only now does the live count fall back to its starting
    // value.
    kept->Release();
    EXPECT_EQ(notificationsBefore, zplatform::GetLivePlatformNotificationCount());

    // A local record whose slot is empty is freed as well.
    auto** empty = static_cast<zplatform::PlatformNotification**>(ZOLVA_MALLOC(kMemDefault, sizeof(zplatform::PlatformNotification*)));
    *empty = nullptr;
    // There is no notification to release, but the slot itself was allocated and still has to be
    // given up by the call.
    NotificationDestroyLocal(reinterpret_cast<intptr_t>(empty));

    // A remote record drops its user information with it.
    RemoteNotificationRecord* remote = ZOLVA_NEW(RemoteNotificationRecord, kMemDefault)();
    remote->alertBody = core::string("a long enough alert body to live outside the string itself");
    // The record owns this dictionary from here on; the test does not release it, and the falling
    // count below shows that destroying the record does.
    remote->userInfo = ZolvaNewPlatformDictionary(2);
    ZolvaPlatformDictionarySetString(remote->userInfo, core::string("id"), core::string("7"));
    EXPECT_EQ(dictionariesBefore + 1, zplatform::GetLivePlatformDictionaryCount());
    // The record is gone after this call, so only the live count is looked at and no field of it.
    NotificationDestroyRemote(reinterpret_cast<intptr_t>(remote));
    EXPECT_EQ(dictionariesBefore, zplatform::GetLivePlatformDictionaryCount());
}

// ---- camera conversions ----

TEST_F(CoreBindings, CameraConversionsReachTheCameraAndRefuseADestroyedOne)
{
    Transform& transform = Make("Eye");
    transform.SetPosition(Vector3f(0, 0, -10));
    // The leading :: picks the engine's TypeOf template; inside a test the plain name finds the
    // fixture's own TypeOf, which takes three strings.
    Camera& camera = *static_cast<Camera*>(AddComponent(*transform.GetGameObject(), ::TypeOf<Camera>()));
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    target->SetWidth(64);
    target->SetHeight(32);
    camera.SetTargetTextureID(target->GetInstanceID());
    // The aspect follows from the target, 64 / 32 = 2, so it is calculated after the target has
    // been set.
    camera.CalculateImplicitAspect();
    kavrin::Object* script = Script(&camera);

    // The origin is straight ahead at distance 10: the middle of the 64x32 target.
    ScriptVector3 world = {0, 0, 0}, screen = {};
    CameraWorldToScreenPoint(script, world, 2, screen);
    // The point lies on the camera's axis, so it lands at 64 / 2 = 32 and 32 / 2 = 16. The z value
    // is the distance from the camera, 0 - (-10) = 10, and not a depth between 0 and 1.
    EXPECT_NEAR(32.0f, screen.x, 1e-3);
    EXPECT_NEAR(16.0f, screen.y, 1e-3);
    EXPECT_NEAR(10.0f, screen.z, 1e-4);
    ScriptVector3 back = {};
    // The screen point carries its distance in z, which is what allows it to be turned back into
    // one world point and not just a direction.
    CameraScreenToWorldPoint(script, screen, 2, back);
    EXPECT_NEAR(0.0f, back.x, 1e-3);
    EXPECT_NEAR(0.0f, back.z, 1e-3);
    ScriptVector3 viewport = {};
    CameraScreenToViewportPoint(script, screen, viewport);
    // Viewport values are fractions of the target: 32 / 64 and 16 / 32 both give 0.5.
    EXPECT_NEAR(0.5f, viewport.x, 1e-5);
    EXPECT_NEAR(0.5f, viewport.y, 1e-5);
    ScriptVector2 centre = {32, 16};
    ScriptRay ray = {};
    CameraScreenPointToRay(script, centre, 2, ray);
    // The ray starts on the near plane and not at the camera, so its z is the camera's -10 plus
    // the near distance.
    EXPECT_NEAR(-10.0f + camera.GetNear(), ray.origin.z, 1e-3);
    EXPECT_NEAR(1.0f, ray.direction.z, 1e-5) << "through the middle: straight ahead";

    GameObject* gameObject = transform.GetGameObject();
    m_Created.clear();
    DestroyObjectHighLevel(gameObject);
    // The render texture was created on its own and belongs to no game object, so TearDown would
    // not remove it.
    DestroyObjectHighLevel(target);
    // Both kinds of missing receiver are covered: a script object whose camera was destroyed, and
    // null.
    EXPECT_EQ(0u, Raised([&] { CameraWorldToScreenPoint(script, world, 2, screen); }).rfind("NullReferenceException", 0));
    EXPECT_EQ(0u, Raised([&] { CameraScreenPointToRay(nullptr, centre, 2, ray); }).rfind("NullReferenceException", 0));
}
