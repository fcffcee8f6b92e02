// The non-template parts of the application's generic operations: placeholder texts, replacement,
// the requested asset and the placed clone.

#include "Scripts/App/Base/AppGenericOperations.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace App
{
namespace
{
// Supplies the shared routines behind the application's generic methods. The text pair works
// together: one builds a numbered placeholder, the other swaps it for a value. The other two take
// the wanted class as an argument, so one compiled body serves every type. Getters are found by
// name at run time, and a name that isn't found raises instead of returning null.
kavrin::Method* Member(kavrin::Class* klass, const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, 0);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}
}

kavrin::String* ArgumentPlaceholder(int32_t index)
{
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    (*args)[0] = kavrin_value_box(System_Int32, &index);
    // Doubled braces are literal and the inner {0} takes the number, so index 2 gives "{2}".
    return ZolvaEngine::TextFormat_Format(kavrin_string_new("{{{0}}}"), args);
}

kavrin::String* ReplaceAll(kavrin::String* text, kavrin::String* placeholder, kavrin::String* value)
{
    if (text == nullptr || placeholder == nullptr)
        kavrin_raise_null_reference();
    const std::string what = ZolvaEngine::ScriptText(placeholder);
    const std::string source = ZolvaEngine::ScriptText(text);
    // The empty test comes first because find reports an empty string at position 0. With nothing
    // to replace, the caller gets its own string object back, not a copy.
    if (what.empty() || source.find(what) == std::string::npos)
        return text;
    return kavrin_string_new(ZolvaEngine::ReplacedText(source, what, ZolvaEngine::ScriptText(value)).c_str());
}

Object* RequestedAsset(ZolvaEngine::AsyncOperation* request, kavrin::Class* t)
{
    if (request == nullptr)
        return nullptr;
    kavrin::Object* self = &request->base.header;
    if (!kavrin::CallVirtual<bool>(Member(ZolvaEngine_AsyncOperation, "get_isDone"), self))
        return nullptr;
    // The getter is looked up on the request's runtime class, since the static type here is only
    // the base operation.
    auto* asset = kavrin::CallVirtual<kavrin::Object*>(Member(kavrin_object_get_class(self), "get_asset"), self);
    return asset ? reinterpret_cast<Object*>(kavrin_object_isinst(asset, t)) : nullptr;
}

Component* InstantiateUnder(Component* original, Transform* parent, kavrin::Class* t)
{
    auto* clone = reinterpret_cast<Component*>(ZolvaEngine::Object_InstantiateAs(&original->base, t));
    ZolvaEngine::Object_set_name(&ZolvaEngine::Component_get_gameObject(clone)->base, ZolvaEngine::Object_get_name(&original->base));
    ZolvaEngine::Transform_set_parent(ZolvaEngine::Component_get_transform(clone), parent);
    return clone;
}
}
