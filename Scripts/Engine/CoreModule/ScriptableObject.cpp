// ZolvaEngine.ScriptableObject: an engine object of a script class that lives on no game object.
// Constructed by script code, it gets its native counterpart at once.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(CreateScriptableObject, "ZolvaEngine.ScriptableObject::CreateScriptableObject(ZolvaEngine.ScriptableObject)",
              void(ScriptableObject*));
KAVRIN_EXTERN(CreateScriptableObjectInstanceFromType,
              "ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)", ScriptableObject*(TypeObject*));
}

void ScriptableObject_ctor(ScriptableObject* self) { CreateScriptableObject(self); }

ScriptableObject* ScriptableObject_CreateInstance(TypeObject* type) { return CreateScriptableObjectInstanceFromType(type); }

// The typed form: null stays null; another class raises InvalidCastException naming both.
ScriptableObject* ScriptableObject_CreateInstanceOf(kavrin::Class* t)
{
    ScriptableObject* created = ScriptableObject_CreateInstance(TypeOf(t));
    return created ? reinterpret_cast<ScriptableObject*>(kavrin_object_castclass(&created->base.header, t)) : nullptr;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ScriptableObject, ScriptableObject, kCoreModuleAssembly,
                   "public class ZolvaEngine.ScriptableObject : ZolvaEngine.Object")
    KAVRIN_METHOD(ScriptableObject_ctor, "public .ctor()")
    KAVRIN_METHOD(ScriptableObject_CreateInstance, "public static CreateInstance(type)")
    KAVRIN_ABSTRACT("public static T CreateInstance<T>()")
    KAVRIN_METHOD(CreateScriptableObject, "private static CreateScriptableObject(self)")
    KAVRIN_METHOD(CreateScriptableObjectInstanceFromType, "private static CreateScriptableObjectInstanceFromType(type)")
KAVRIN_END_CLASS()
