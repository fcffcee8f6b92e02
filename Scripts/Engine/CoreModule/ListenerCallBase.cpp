// ZolvaEngine.Events.ListenerCallBase: the root of listener calls, with the liveness test made
// before every call and the argument check of the array-taking invokes.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace ZolvaEngine
{
namespace Events
{
// CheckArgument<T>: null passes (for a value-type T the conversion decides), so does any value that
// is a T; anything else raises ArgumentException naming the received and the expected type.
void ListenerCallBase_CheckArgument(kavrin::Object* value, kavrin::Class* expected)
{
    if (value == nullptr || kavrin_object_isinst(value, expected) != nullptr)
        return;
    const std::string copy = ScriptText(TextFormat_FormatClassNames("The listener was given an argument of type '{0}' where '{1}' is expected.",
                                                                    kavrin_object_get_class(value), expected));
    kavrin_raise_argument(copy.c_str(), "args");
}

void ListenerCallBase_Validate(kavrin::Object* target, intptr_t method)
{
    if (target == nullptr)
        kavrin_raise_argument_null("target");
    if (method == 0)
        kavrin_raise_argument_null("method");
}

bool ListenerCallBase_DelegateMatches(kavrin::corlib::Delegate* callback, kavrin::Object* target, intptr_t method)
{
    if (callback == nullptr)
        return false;
    // A combined delegate answers for its last member, as Delegate.Target and Method do.
    if (callback->delegates != nullptr && callback->delegates->length > 0)
        callback = (*callback->delegates)[callback->delegates->length - 1];
    return callback->m_target == target && reinterpret_cast<intptr_t>(callback->method) == method;
}

namespace
{
void ListenerCallBase_ctor(ListenerCallBase*) {}
void ListenerCallBase_ctorValidating(ListenerCallBase*, kavrin::Object* target, intptr_t method)
{
    ListenerCallBase_Validate(target, method);
}
bool ListenerCallBase_CanInvokeScript(kavrin::corlib::Delegate* callback) { return ListenerCallBase_CanInvoke(callback); }
kavrin::Method* InvokeSlot()
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Events_ListenerCallBase, "Invoke", 1);
    return method;
}
}

void ListenerCallBase_Invoke(ListenerCallBase* call, kavrin::ArrayOf<kavrin::Object*>* args)
{
    if (call == nullptr)
        kavrin_raise_null_reference();
    kavrin::CallVirtual<void>(InvokeSlot(), call, args);
}
}
}

using namespace ZolvaEngine::Events;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerCallBase, ListenerCallBase, ZolvaEngine::kCoreModuleAssembly,
                   "internal abstract class ZolvaEngine.Events.ListenerCallBase")
    KAVRIN_ABSTRACT("public abstract void Invoke(object[] args)")
    KAVRIN_ABSTRACT("public abstract bool Matches(object targetObj, System.IntPtr method)")
    KAVRIN_METHOD(ListenerCallBase_ctor, "protected .ctor()")
    KAVRIN_METHOD(ListenerCallBase_ctorValidating, "protected .ctor(target, method)")
    KAVRIN_METHOD(ListenerCallBase_CanInvokeScript, "protected static CanInvoke(callback)")
    KAVRIN_ABSTRACT("protected static void CheckArgument<T>(object arg)")
KAVRIN_END_CLASS()
