// App.IPickHandler: the pick handler interface and its dispatching callers.

#include "Scripts/App/Viewer/PickHandler.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Calls pick handlers through the App.IPickHandler interface, so callers need no knowledge of the
// implementing class. Each caller rejects a null handler, looks its interface method up by name
// and parameter count, and keeps the result in a function-local static, so the lookup succeeds
// once per method. A name that is not found raises instead of returning null.
kavrin::Method* PickHandlerMember(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_IPickHandler, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}
}

ZolvaEngine::Shader* IPickHandler_GetReplacementShader(kavrin::Object* handler)
{
    if (handler == nullptr)
        kavrin_raise_null_reference();
    static kavrin::Method* method = PickHandlerMember("GetReplacementShader", 0);
    return kavrin::CallVirtual<ZolvaEngine::Shader*>(method, handler);
}

void IPickHandler_OnPicked(kavrin::Object* handler)
{
    if (handler == nullptr)
        kavrin_raise_null_reference();
    static kavrin::Method* method = PickHandlerMember("OnPicked", 0);
    kavrin::CallVirtual<void>(method, handler);
}

bool IPickHandler_TryPick(kavrin::Object* handler, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    if (handler == nullptr)
        kavrin_raise_null_reference();
    static kavrin::Method* method = PickHandlerMember("TryPick", 2);
    // The key is an out argument: its slot is the caller's variable itself.
    kavrin::Method* target = kavrin_object_get_virtual_method(handler, method);
    // A handler without an implementation ends in the same missing-method error as a failed
    // lookup.
    kavrin::CallFn call = target ? kavrin_method_get_call(target) : nullptr;
    if (call == nullptr)
        kavrin_raise_missing_method("TryPick");
    // Arguments go by address: key refers to the caller's variable, colour to this function's
    // copy. The result is written to hit.
    void* slots[3] = {&key, &colour, nullptr};
    const kavrin::ScriptFrame frame(target, false);
    bool hit = false;
    call(handler, slots, &hit);
    return hit;
}
}

// Names and parameter counts here must match the strings used in the lookups above.
KAVRIN_BEGIN_DEFINITION(App_IPickHandler, App::kAppScriptAssembly, "public interface App.IPickHandler")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Shader GetReplacementShader()")
    KAVRIN_ABSTRACT("public abstract void OnPicked()")
    KAVRIN_ABSTRACT("public abstract bool TryPick(out ZolvaEngine.Vector3 key, ZolvaEngine.Color colour)")
KAVRIN_END_CLASS()
