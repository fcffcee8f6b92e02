/*
 * Implements delayed invokes and coroutine control for script components, as thin checks in front
 * of native engine bindings. Invokes by name all end in one native call that takes a delay and a
 * repeat rate. Coroutine starts, and stops by routine, first validate their argument, then ask the
 * engine whether the object is a MonoBehaviour, and only then call the native side. No state is
 * kept here: pending invokes and running coroutines are tracked by the engine. The class table at
 * the end ties both the wrappers and the raw bindings to their script names.
 */
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;


// Bindings whose string lists a ZolvaEngine.MonoBehaviour first are static script methods that get
// the object as an ordinary argument. In the instance bindings, such as StartCoroutineManaged, the
// string leaves the receiver out although the C++ type still begins with it.
KAVRIN_EXTERN(Internal_IsInvokingAll, "ZolvaEngine.MonoBehaviour::Internal_IsInvokingAll(ZolvaEngine.MonoBehaviour)",
              bool(MonoBehaviour*));
KAVRIN_EXTERN(Internal_CancelInvokeAll, "ZolvaEngine.MonoBehaviour::Internal_CancelInvokeAll(ZolvaEngine.MonoBehaviour)",
              void(MonoBehaviour*));
// The two floats are the delay and the repeat rate, in that order; both Invoke and InvokeRepeating
// end here.
KAVRIN_EXTERN(InvokeDelayed,
              "ZolvaEngine.MonoBehaviour::InvokeDelayed(ZolvaEngine.MonoBehaviour,System.String,System.Single,System.Single)",
              void(MonoBehaviour*, String*, float, float));
KAVRIN_EXTERN(CancelInvokeNative, "ZolvaEngine.MonoBehaviour::CancelInvoke(ZolvaEngine.MonoBehaviour,System.String)",
              void(MonoBehaviour*, String*));
KAVRIN_EXTERN(IsInvokingNative, "ZolvaEngine.MonoBehaviour::IsInvoking(ZolvaEngine.MonoBehaviour,System.String)",
              bool(MonoBehaviour*, String*));
// Takes the base Object type, so callers have to pass the innermost base of a MonoBehaviour.
KAVRIN_EXTERN(IsObjectMonoBehaviour, "ZolvaEngine.MonoBehaviour::IsObjectMonoBehaviour(ZolvaEngine.Object)", bool(Object*));
KAVRIN_EXTERN(StartCoroutineManaged, "ZolvaEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)",
              Coroutine*(MonoBehaviour*, String*, kavrin::Object*));
KAVRIN_EXTERN(StartCoroutineManaged2, "ZolvaEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)",
              Coroutine*(MonoBehaviour*, kavrin::IEnumerator*));
KAVRIN_EXTERN(StopCoroutineManaged, "ZolvaEngine.MonoBehaviour::StopCoroutineManaged(ZolvaEngine.Coroutine)",
              void(MonoBehaviour*, Coroutine*));
KAVRIN_EXTERN(StopCoroutineFromEnumeratorManaged,
              "ZolvaEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)",
              void(MonoBehaviour*, kavrin::IEnumerator*));
KAVRIN_EXTERN(StopCoroutineByNameNative, "ZolvaEngine.MonoBehaviour::StopCoroutine(System.String)", void(MonoBehaviour*, String*));
KAVRIN_EXTERN(StopAllCoroutinesNative, "ZolvaEngine.MonoBehaviour::StopAllCoroutines()", void(MonoBehaviour*));
KAVRIN_EXTERN(get_useGUILayout, "ZolvaEngine.MonoBehaviour::get_useGUILayout()", bool(MonoBehaviour*));
KAVRIN_EXTERN(set_useGUILayout, "ZolvaEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void(MonoBehaviour*, bool));
KAVRIN_EXTERN(GetScriptClassName, "ZolvaEngine.MonoBehaviour::GetScriptClassName()", String*(MonoBehaviour*));



constexpr const char kCoroutineOnlyOnMonoBehaviour[] = "Coroutines can only be started or stopped on a MonoBehaviour";

// InvokeRepeating goes straight on to its native call after this, so it relies on the raise not
// returning.
void RaiseZolvaException(const char* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, message));
}

// Shared guard of the coroutine wrappers. It raises an argument exception without a parameter
// name, since the receiver is at fault and not an argument.
void RequireMonoBehaviour(MonoBehaviour* self)
{
    // The three steps walk from MonoBehaviour through Behaviour and Component to the Object that
    // the binding expects.
    if (!IsObjectMonoBehaviour(&self->base.base.base))
        kavrin_raise_argument(kCoroutineOnlyOnMonoBehaviour, nullptr);
}

void MonoBehaviour_ctor(MonoBehaviour*) {}

// Writes any value to the log at message level.
void MonoBehaviour_print(kavrin::Object* message) { Debug_Log(message); }

bool MonoBehaviour_IsInvokingAny(MonoBehaviour* self) { return Internal_IsInvokingAll(self); }
void MonoBehaviour_CancelInvokeAll(MonoBehaviour* self) { Internal_CancelInvokeAll(self); }

// Both starts by name come through here; the form without a value passes null for it.
Coroutine* MonoBehaviour_StartCoroutineNameValue(MonoBehaviour* self, String* methodName, kavrin::Object* value)
{
    // Null is tested first, so the length is never asked of a null string. An empty name raises
    // the same NullReferenceException as a null one.
    if (!methodName || kavrin_string_length(methodName) == 0)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NullReferenceException",
                                                              "methodName is null or empty"));
    // Runs after the name check, so a bad name on a bad object is reported as the bad name.
    RequireMonoBehaviour(self);
    return StartCoroutineManaged(self, methodName, value);
}

// A second script name for the same start; the checks are made in the function it calls.
Coroutine* MonoBehaviour_StartCoroutine_Auto(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    return MonoBehaviour_StartCoroutine(self, routine);
}

// Takes a plain object so that enumerators and Coroutine handles can share it. A null routine
// raises NullReferenceException, not an argument exception.
void RequireRoutine(kavrin::Object* routine)
{
    if (!routine)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NullReferenceException",
                                                              "routine is null"));
}

// Stops by the enumerator that was passed to the start, where MonoBehaviour_StopCoroutine stops by
// the handle that the start returned.
void MonoBehaviour_StopCoroutineEnumerator(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    RequireRoutine(&routine->header);
    RequireMonoBehaviour(self);
    StopCoroutineFromEnumeratorManaged(self, routine);
}

// No check is made on this path: the name reaches the native side as given, even when null or
// empty.
void MonoBehaviour_StopCoroutineName(MonoBehaviour* self, String* methodName)
{
    StopCoroutineByNameNative(self, methodName);
}


}


Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    // The null check comes before the engine query, so a null routine is reported first whatever
    // the object is.
    RequireRoutine(reinterpret_cast<kavrin::Object*>(routine));
    RequireMonoBehaviour(self);
    return StartCoroutineManaged2(self, routine);
}

Coroutine* MonoBehaviour_StartCoroutineByName(MonoBehaviour* self, String* methodName)
{
    return MonoBehaviour_StartCoroutineNameValue(self, methodName, nullptr);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine)
{
    // The cast holds because a Coroutine begins with its YieldInstruction, which begins with the
    // object header, so the address is the same.
    RequireRoutine(reinterpret_cast<kavrin::Object*>(routine));
    RequireMonoBehaviour(self);
    StopCoroutineManaged(self, routine);
}

void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self) { StopAllCoroutinesNative(self); }

// A rate of 0 makes the call a single one: a time of 2 becomes InvokeDelayed with 2 and 0.
void MonoBehaviour_Invoke(MonoBehaviour* self, String* methodName, float time)
{
    InvokeDelayed(self, methodName, time, 0.0f);
}

// Only the rate is checked; the delay is passed on unchanged. A rate of -1 or 0.000005 raises,
// while 0.5 goes through, and 0 behaves just like MonoBehaviour_Invoke.
void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, String* methodName, float time, float repeatRate)
{
    // A rate in (0, 0.00001] or below zero is refused; 0 means once. NaN passes on.
    if (repeatRate <= 1e-05f && repeatRate != 0.0f)
        RaiseZolvaException("Invoke repeat rate has to be larger than 0.00001F)");
    InvokeDelayed(self, methodName, time, repeatRate);
}

// These two act on one method name; the forms without a name are MonoBehaviour_CancelInvokeAll and
// MonoBehaviour_IsInvokingAny.
void MonoBehaviour_CancelInvoke(MonoBehaviour* self, String* methodName) { CancelInvokeNative(self, methodName); }
bool MonoBehaviour_IsInvoking(MonoBehaviour* self, String* methodName) { return IsInvokingNative(self, methodName); }




}

using namespace ZolvaEngine;



// Script overloads share one name here and have distinct C++ names, so IsInvoking() maps to
// MonoBehaviour_IsInvokingAny and IsInvoking(methodName) to MonoBehaviour_IsInvoking. Bindings
// without a wrapper, such as get_useGUILayout, are listed directly. The text of an entry has to
// agree with its function: a static one spells out self when it takes the object, while an
// instance one leaves the receiver out.
KAVRIN_BEGIN_CLASS(ZolvaEngine_MonoBehaviour, MonoBehaviour, kCoreModuleAssembly,
                   "public class ZolvaEngine.MonoBehaviour : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(MonoBehaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(MonoBehaviour_IsInvokingAny, "public IsInvoking()")
    KAVRIN_METHOD(MonoBehaviour_CancelInvokeAll, "public CancelInvoke()")
    KAVRIN_METHOD(MonoBehaviour_Invoke, "public Invoke(methodName, time)")
    KAVRIN_METHOD(MonoBehaviour_InvokeRepeating, "public InvokeRepeating(methodName, time, repeatRate)")
    KAVRIN_METHOD(MonoBehaviour_CancelInvoke, "public CancelInvoke(methodName)")
    KAVRIN_METHOD(MonoBehaviour_IsInvoking, "public IsInvoking(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutineByName, "public StartCoroutine(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutineNameValue, "public StartCoroutine(methodName, value)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutine, "public StartCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutine_Auto, "public StartCoroutine_Auto(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutineEnumerator, "public StopCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutine, "public StopCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutineName, "public StopCoroutine(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StopAllCoroutines, "public StopAllCoroutines()")
    KAVRIN_METHOD(get_useGUILayout, "public get_useGUILayout()")
    KAVRIN_METHOD(set_useGUILayout, "public set_useGUILayout(value)")
    KAVRIN_METHOD(Internal_IsInvokingAll, "private static Internal_IsInvokingAll(self)")
    KAVRIN_METHOD(Internal_CancelInvokeAll, "private static Internal_CancelInvokeAll(self)")
    KAVRIN_METHOD(InvokeDelayed, "private static InvokeDelayed(self, methodName, time, repeatRate)")
    KAVRIN_METHOD(CancelInvokeNative, "private static CancelInvoke(self, methodName)")
    KAVRIN_METHOD(IsInvokingNative, "private static IsInvoking(self, methodName)")
    KAVRIN_METHOD(IsObjectMonoBehaviour, "private static IsObjectMonoBehaviour(obj)")
    KAVRIN_METHOD(StartCoroutineManaged, "private StartCoroutineManaged(methodName, value)")
    KAVRIN_METHOD(StartCoroutineManaged2, "private StartCoroutineManaged2(enumerator)")
    KAVRIN_METHOD(StopCoroutineManaged, "private StopCoroutineManaged(routine)")
    KAVRIN_METHOD(StopCoroutineFromEnumeratorManaged, "private StopCoroutineFromEnumeratorManaged(routine)")
    KAVRIN_METHOD(GetScriptClassName, "internal GetScriptClassName()")
    KAVRIN_METHOD(MonoBehaviour_print, "public static print(message)")
KAVRIN_END_CLASS()

