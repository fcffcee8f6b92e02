/*
 * Delivers a named message to the script components of one game object, as one synchronous call
 * per receiver. SendMessageToGameObject walks the components, FindMethodByName supplies the method
 * for each script object's class, and CallMethodWithArgument checks the argument and makes the
 * call. Method lookups are remembered in g_MessageMethods, which has no lock. Receivers run script
 * code that may change or destroy the game object, so the walk checks after each call that it
 * still exists.
 */
#include "Runtime/Scripting/ScriptingMessages.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

ScriptingMethodPtr FindMessageMethod(ScriptingClassPtr klass, const char* methodName)
{
    if (!klass || !methodName || !*methodName)
        return nullptr;
    // The nearest class wins, and within one class the parameterless method comes before the
    // one-parameter method. If B declares Hit(x) and its base A declares Hit(), a B object gets
    // Hit(x).
    for (ScriptingClassPtr current = klass; current; current = ScriptingClassGetParent(current))
    {
        for (int count = 0; count <= 1; ++count)
        {
            // Declared-only keeps this order: a search that included the bases would find A's
            // Hit() at count 0 before trying B's Hit(x).
            ScriptingMethodPtr method = ScriptingClassFindMethod(
                current, methodName, count, kMethodSearchInstanceOnly | kMethodSearchDeclaredOnly);
            if (method)
                return method;
        }
    }
    return nullptr;
}

namespace
{
// Classes never change once built, so the answer for (class, name) holds for the whole run; each
// class keeps the few names it was asked for. Main thread only, like message sending.
std::unordered_map<ScriptingClassPtr, std::vector<std::pair<std::string, ScriptingMethodPtr>>> g_MessageMethods;

ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* methodName)
{
    // The name must not be null here, as it is compared with and copied into a std::string;
    // SendMessageToGameObject checks it first.
    auto& known = g_MessageMethods[klass];
    for (const auto& entry : known)
        if (entry.first == methodName)
            return entry.second;
    ScriptingMethodPtr method = FindMessageMethod(klass, methodName);
    // A miss is stored too, as null, so a class without the method is not walked again for every
    // message.
    known.emplace_back(methodName, method);
    return method;
}

// Whether a parameter of that type can take the argument (null only for references).
bool ParameterAccepts(ScriptingClassPtr parameterClass, ScriptingObjectPtr argument)
{
    if (!parameterClass)
        return false;
    if (!argument)
        return !ScriptingClassIsValueType(parameterClass);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    // Value types must match exactly, since the boxed bytes are passed on unconverted: an Int32
    // box is refused for an Int64 parameter.
    if (ScriptingClassIsValueType(parameterClass))
        return argumentClass == parameterClass;
    return ScriptingClassIsSubclassOf(argumentClass, parameterClass);
}

bool CallMethodWithArgument(ScriptingObjectPtr target, ScriptingMethodPtr method, ScriptingObjectPtr argument, int instanceID)
{
    // The result says whether the call was made, not whether it succeeded: a receiver that throws
    // has its exception logged by Invoke and still counts as true.
    ScriptingInvocation invocation(target, method);
    invocation.contextInstanceID = instanceID;
    // A parameterless receiver is called without the argument, whatever its type.
    if (ScriptingMethodGetArgumentCount(method) == 1)
    {
        ScriptingClassPtr parameterClass =
            ScriptingTypeGetClassOrElementClass(ScriptingMethodGetNthArgumentType(method, 0));
        if (!ParameterAccepts(parameterClass, argument))
        {
            ErrorStringFormat("SendMessage %s has a wrong parameter type: the receiver of %s takes %s, the message "
                              "carries %s",
                              ScriptingMethodGetName(method), ScriptingClassGetName(ScriptingMethodGetClass(method)),
                              parameterClass ? ScriptingClassGetName(parameterClass) : "(unknown)",
                              argument ? ScriptingClassGetName(ScriptingObjectGetClass(argument)) : "null");
            return false;
        }
        // ParameterAccepts has already refused null for a value type, so there is a box to open
        // here.
        if (ScriptingClassIsValueType(parameterClass))
            invocation.AddStruct(ScriptingObjectUnbox(argument));
        else
            invocation.AddObject(argument);
    }
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}
}

bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    // Only a warning; the delivery goes on.
    if (GetObjectCreationMode() & 4)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    if (!methodName || !*methodName)
        return false;
    const ScriptComponentServices* services = GetScriptComponentServices();
    if (!services || !services->getManagedInstance)
        return false;

    // Taken before the first call, because the reference must not be used once a receiver has
    // destroyed the object.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    // The count is read afresh after every call: receivers may add or remove components.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (!component || !component->Is<MonoBehaviour>())
            continue;
        ScriptingObjectPtr instance = services->getManagedInstance(*component);
        if (!instance)
            continue;
        ScriptingMethodPtr method = FindMethodByName(ScriptingObjectGetClass(instance), methodName);
        if (!method)
            continue;
        if (CallMethodWithArgument(instance, method, argument, component->GetInstanceID()))
            received = true;
        // Looks the object up by its ID rather than through gameObject, whose component count the
        // loop would read next.
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
    }
    return received;
}
