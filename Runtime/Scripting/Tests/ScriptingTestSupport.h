#pragma once

// The scripting tests' world: a test script assembly "ScriptingTests.dll" registered in code
// (overloads, statics, nested and generic classes, value types, enums, attributes, throwing
// methods, List`1, script classes of engine objects, a StackTraceUtility the tests steer), native
// test classes, a stand-in scripting manager, and a global environment that starts the object
// layer, the bridge and the runtime once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ScriptingTests
{
inline constexpr const char kAssembly[] = "ScriptingTests.dll";

struct Base
{
    kavrin::Object header;
    int32_t value;
    float ratio;
    kavrin::String* label;
};

struct BaseStatics
{
    int32_t s_Counter;
};

struct Derived
{
    Base base;
    int32_t extra;
};

struct Point
{
    float x;
    float y;
};

enum class Color : uint8_t
{
    Red = 1,
    Green = 2,
};

enum class Mode : int32_t
{
    Off = 0,
    On = 1,
    Auto = 7,
};

struct Settings
{
    kavrin::Object header;
    Color color;
};

struct Inner
{
    kavrin::Object header;
    int32_t depth;
};

struct GenericBoxInt
{
    kavrin::Object header;
    int32_t item;
};

// A script class of engine objects (derived from ZolvaEngine.Object).
struct EngineThing
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t constructed;
};

// What Recorder.Take12 received.
struct Take12Record
{
    bool b = false;
    int32_t i = 0;
    float f = 0;
    kavrin::String* s = nullptr;
    kavrin::Object* o = nullptr;
    Point p = {};
    kavrin::Array* arr = nullptr;
    Mode mode = Mode::Off;
    int64_t l = 0;
    intptr_t ptr = 0;
    uint64_t u = 0;
    int calls = 0;
};
extern Take12Record g_Take12;
// Point.Sum saw these fields.
extern Point g_PointSeen;

// How the test StackTraceUtility behaves.
struct StackTraceUtilityControl
{
    enum Behaviour
    {
        kReturn,        // return the configured text
        kThrow          // raise an InvalidOperationException
    };
    Behaviour extract = kReturn;
    std::string extractText = "Frame.A()\nFrame.B()";
    int extractCalls = 0;
    Behaviour postprocess = kReturn;    // returns "post:" + text
    int postprocessCalls = 0;
    bool postprocessFlagSeen = false;
    Behaviour extractException = kReturn;   // message and trace of the exception object
    int extractExceptionCalls = 0;

    void Reset() { *this = StackTraceUtilityControl(); }
};
extern StackTraceUtilityControl g_StackTraceUtility;
extern bool g_ThrowingCtorFails;
// Whether Thrower.RaiseFromNative went on after its native raised.
extern bool g_RanPastRaise;

// Hands the test StackTraceUtility's PostprocessStacktrace and ExtractStringFromExceptionInternal
// to the bridge for the scope (as the core class table does), with fresh control settings.
class ScopedStackTraceUtility
{
public:
    ScopedStackTraceUtility();
    ~ScopedStackTraceUtility();
};

// Starts the object layer (with the test native classes), the bridge and the runtime, installs
// the stand-in scripting manager and a MonoManager object in the manager context. Idempotent.
void EnsureScriptingTestRuntime();

// The stand-in scripting manager's class map by native type (cleared by ResetManager).
void SetScriptClassForNativeType(const RTTI* type, ScriptingClassPtr klass);
void ResetManager();

// The managed string as UTF-8 ("<null>" for null).
std::string Utf8(ScriptingStringPtr string);
std::string Utf8(kavrin::String* string);
// An exception's message as UTF-8.
std::string ExceptionMessage(ScriptingObjectPtr exception);
std::string ClassName(ScriptingObjectPtr object);

// Collections that leave no stale pointers on this thread's stack.
void CollectThoroughly();
// Runs work on a new thread attached to the runtime; its stack is gone afterwards.
void OnAttachedThread(const std::function<void()>& work);

ScriptingClassPtr TestClass(const char* name);   // a class of the test assembly by full name in "ScriptingTests"
ScriptingClassPtr EngineObjectClass();           // ZolvaEngine.Object
}

// Native test classes: a plain one, one derived from it, and one whose script instance its own
// code creates (as a script component's).
class ScriptingTestObject : public NamedObject
{
    ZOLVA_DECLARE_CLASS(ScriptingTestObject, NamedObject)
public:
    ScriptingTestObject(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

class ScriptingTestDerivedObject : public ScriptingTestObject
{
    ZOLVA_DECLARE_CLASS(ScriptingTestDerivedObject, ScriptingTestObject)
public:
    ScriptingTestDerivedObject(MemLabelId label, ObjectCreationMode mode) : ScriptingTestObject(label, mode) {}
};

class ScriptingTestScriptComponent : public ScriptingTestObject
{
    ZOLVA_DECLARE_CLASS(ScriptingTestScriptComponent, ScriptingTestObject)
public:
    ScriptingTestScriptComponent(MemLabelId label, ObjectCreationMode mode) : ScriptingTestObject(label, mode) {}
    bool ScriptInstanceQuery() const override { return true; }
};

KAVRIN_DECLARE_CLASS(ScriptingTests_Base);
KAVRIN_DECLARE_CLASS(ScriptingTests_Derived);
KAVRIN_DECLARE_CLASS(ScriptingTests_Derived_Inner);
KAVRIN_DECLARE_CLASS(ScriptingTests_Derived_Inner_Deeper);
KAVRIN_DECLARE_CLASS(ScriptingTests_Point);
KAVRIN_DECLARE_CLASS(ScriptingTests_Color);
KAVRIN_DECLARE_CLASS(ScriptingTests_Mode);
KAVRIN_DECLARE_CLASS(ScriptingTests_TagAttribute);
KAVRIN_DECLARE_CLASS(ScriptingTests_OtherAttribute);
KAVRIN_DECLARE_CLASS(ScriptingTests_IShape);
KAVRIN_DECLARE_CLASS(ScriptingTests_AbstractShape);
KAVRIN_DECLARE_CLASS(ScriptingTests_Settings);
KAVRIN_DECLARE_CLASS(ScriptingTests_GenericBase_1);
KAVRIN_DECLARE_CLASS(ScriptingTests_GenericBox_1);
KAVRIN_DECLARE_CLASS(ScriptingTests_GenericBox_Int32);
KAVRIN_DECLARE_CLASS(ScriptingTests_List_1);
KAVRIN_DECLARE_CLASS(ScriptingTests_Recorder);
KAVRIN_DECLARE_CLASS(ScriptingTests_Thrower);
KAVRIN_DECLARE_CLASS(ScriptingTests_EngineThing);
KAVRIN_DECLARE_CLASS(ScriptingTests_ThrowingCtor);
KAVRIN_DECLARE_CLASS(ScriptingTests_StackTraceUtility);
KAVRIN_DECLARE_CLASS(ScriptingTests_List_Int32);
