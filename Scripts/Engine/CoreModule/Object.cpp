#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <string>

namespace ZolvaEngine
{
namespace
{
ObjectStatics* Statics()
{
    // The static block never moves; looking it up once also runs the class initializer.
    static ObjectStatics* statics = kavrin::ClassStatics<ObjectStatics>(ZolvaEngine_Object);
    return statics;
}

void RequireSelf(Object* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
}

// ---- binding calls ----

kavrin::String* GetName(Object* obj)
{
    return KAVRIN_BINDING("ZolvaEngine.Object::GetName(ZolvaEngine.Object)", kavrin::String*(Object*))(obj);
}

void SetName(Object* obj, kavrin::String* name)
{
    KAVRIN_BINDING("ZolvaEngine.Object::SetName(ZolvaEngine.Object,System.String)", void(Object*, kavrin::String*))(obj, name);
}

Object* Internal_CloneSingle(Object* data)
{
    return KAVRIN_BINDING("ZolvaEngine.Object::Internal_CloneSingle(ZolvaEngine.Object)", Object*(Object*))(data);
}

Object* FindObjectFromInstanceID(int32_t instanceID)
{
    return KAVRIN_BINDING("ZolvaEngine.Object::FindObjectFromInstanceID(System.Int32)", Object*(int32_t))(instanceID);
}

kavrin::String* ToStringStatic(Object* obj)
{
    return KAVRIN_BINDING("ZolvaEngine.Object::ToString(ZolvaEngine.Object)", kavrin::String*(Object*))(obj);
}

int32_t GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return KAVRIN_BINDING("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", int32_t())();
}

// ---- script-side members ----

void Object_ctor(Object*)
{
}

void Object_cctor()
{
    kavrin::ClassStatics<ObjectStatics>(ZolvaEngine_Object)->OffsetOfInstanceIDInCPlusPlusObject = -1;
}

bool IsNativeObjectAlive(Object* o)
{
    if (o == nullptr)
        kavrin_raise_null_reference();
    return o->m_CachedPtr != 0;
}

bool CompareBaseObjects(Object* lhs, Object* rhs)
{
    if (lhs == nullptr && rhs == nullptr)
        return true;
    if (lhs != nullptr && rhs != nullptr)
        return lhs == rhs;
    return !IsNativeObjectAlive(lhs != nullptr ? lhs : rhs);
}

void CheckNullArgument(kavrin::Object* arg, kavrin::String* message)
{
    if (arg != nullptr)
        return;
    // The text lives in a local string, released as the exception unwinds.
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(message, &length);
    std::string text = utf8 != nullptr ? std::string(utf8, length) : std::string();
    kavrin_free(utf8);
    kavrin_raise_argument(text.c_str(), nullptr);
}

void CheckNullArgument(kavrin::Object* arg, const char* message)
{
    if (arg == nullptr)
        kavrin_raise_argument(message, nullptr);
}

constexpr const char kInstantiateNullMessage[] = "The Object you want to instantiate is null.";
constexpr const char kCloneDestroyedMessage[] =
    "Instantiate failed because the clone was destroyed during creation. This can happen if DestroyImmediate is "
    "called in MonoBehaviour.Awake.";

kavrin::String* Object_ToStringStatic(Object* obj)
{
    return ToStringStatic(obj);
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return GetOffsetOfInstanceIDInCPlusPlusObject();
}

Object* Object_FindObjectFromInstanceID(int32_t instanceID)
{
    return FindObjectFromInstanceID(instanceID);
}

kavrin::String* Object_GetName(Object* obj)
{
    return GetName(obj);
}

void Object_SetName(Object* obj, kavrin::String* name)
{
    SetName(obj, name);
}

Object* Object_Internal_CloneSingle(Object* data)
{
    return Internal_CloneSingle(data);
}
}

int32_t Object_GetInstanceID(Object* self)
{
    RequireSelf(self);
    if (self->m_CachedPtr == 0)
        return 0;
    ObjectStatics* statics = Statics();
    if (statics->OffsetOfInstanceIDInCPlusPlusObject == -1)
        statics->OffsetOfInstanceIDInCPlusPlusObject = GetOffsetOfInstanceIDInCPlusPlusObject();
    return *reinterpret_cast<const int32_t*>(self->m_CachedPtr + statics->OffsetOfInstanceIDInCPlusPlusObject);
}

int32_t Object_GetHashCode(Object* self)
{
    RequireSelf(self);
    return kavrin_object_get_hash_code(&self->header);
}

bool Object_Equals(Object* self, kavrin::Object* other)
{
    RequireSelf(self);
    Object* o = other != nullptr && kavrin_object_isinst(other, ZolvaEngine_Object) != nullptr ? reinterpret_cast<Object*>(other)
                                                                                              : nullptr;
    if (CompareBaseObjects(o, nullptr) && other != nullptr && o == nullptr)
        return false;
    return CompareBaseObjects(self, o);
}

bool Object_op_Implicit(Object* exists)
{
    return !CompareBaseObjects(exists, nullptr);
}

bool Object_op_Equality(Object* x, Object* y)
{
    return CompareBaseObjects(x, y);
}

bool Object_op_Inequality(Object* x, Object* y)
{
    return !CompareBaseObjects(x, y);
}

intptr_t Object_GetCachedPtr(Object* self)
{
    RequireSelf(self);
    return self->m_CachedPtr;
}

kavrin::String* Object_get_name(Object* self)
{
    return GetName(self);
}

void Object_set_name(Object* self, kavrin::String* value)
{
    SetName(self, value);
}

Object* Object_Instantiate(Object* original)
{
    CheckNullArgument(reinterpret_cast<kavrin::Object*>(original), kInstantiateNullMessage);
    Object* clone = Internal_CloneSingle(original);
    if (CompareBaseObjects(clone, nullptr))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, kCloneDestroyedMessage));
    return clone;
}

Object* Object_InstantiateAs(Object* original, kavrin::Class* type)
{
    CheckNullArgument(reinterpret_cast<kavrin::Object*>(original), kInstantiateNullMessage);
    Object* clone = Internal_CloneSingle(original);
    clone = reinterpret_cast<Object*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(clone), type));
    if (CompareBaseObjects(clone, nullptr))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, kCloneDestroyedMessage));
    return clone;
}

void Object_Destroy(Object* obj, float delay)
{
    KAVRIN_BINDING("ZolvaEngine.Object::Destroy(ZolvaEngine.Object,System.Single)", void(Object*, float))(obj, delay);
}

void Object_Destroy(Object* obj)
{
    Object_Destroy(obj, 0.0f);
}

void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    KAVRIN_BINDING("ZolvaEngine.Object::DestroyImmediate(ZolvaEngine.Object,System.Boolean)", void(Object*, bool))(
        obj, allowDestroyingAssets);
}

void Object_DestroyImmediate(Object* obj)
{
    Object_DestroyImmediate(obj, false);
}

void Object_DontDestroyOnLoad(Object* target)
{
    KAVRIN_BINDING("ZolvaEngine.Object::DontDestroyOnLoad(ZolvaEngine.Object)", void(Object*))(target);
}

kavrin::Array* Object_FindObjectsOfType(kavrin::Object* type)
{
    return KAVRIN_BINDING("ZolvaEngine.Object::FindObjectsOfType(System.Type)", kavrin::Array*(kavrin::Object*))(type);
}

Object* Object_FindObjectOfType(kavrin::Object* type)
{
    kavrin::Array* objects = Object_FindObjectsOfType(type);
    if (objects != nullptr && objects->length > 0)
        return kavrin::ArrayElements<Object*>(objects)[0];
    return nullptr;
}

void Object_set_hideFlags(Object* self, HideFlags value)
{
    KAVRIN_BINDING("ZolvaEngine.Object::set_hideFlags(ZolvaEngine.HideFlags)", void(Object*, HideFlags))(self, value);
}

kavrin::String* Object_ToString(Object* self)
{
    return ToStringStatic(self);
}

namespace
{
// Overload forms with distinct C++ names for the registration.
void Object_Destroy_Delay(Object* obj, float delay)
{
    Object_Destroy(obj, delay);
}

void Object_Destroy_Now(Object* obj)
{
    Object_Destroy(obj);
}

void Object_DestroyImmediate_Flag(Object* obj, bool allowDestroyingAssets)
{
    Object_DestroyImmediate(obj, allowDestroyingAssets);
}

void Object_DestroyImmediate_Default(Object* obj)
{
    Object_DestroyImmediate(obj);
}

void Object_CheckNullArgument(kavrin::Object* arg, kavrin::String* message)
{
    CheckNullArgument(arg, message);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_HideFlags, HideFlags, kCoreModuleAssembly, "public enum ZolvaEngine.HideFlags : int")
    KAVRIN_ENUM_VALUE(None, 0)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Object, ZolvaEngine::Object, kCoreModuleAssembly, "public class ZolvaEngine.Object")
    KAVRIN_FIELD(m_CachedPtr, "private System.IntPtr")
    KAVRIN_STATICS(ObjectStatics)
    KAVRIN_STATIC_FIELD(OffsetOfInstanceIDInCPlusPlusObject, "internal static int")
    KAVRIN_METHOD(Object_ctor, "public .ctor()")
    KAVRIN_METHOD(Object_cctor, ".cctor()")
    KAVRIN_METHOD(Object_GetInstanceID, "public int GetInstanceID()")
    KAVRIN_METHOD(Object_GetHashCode, "public override int GetHashCode()")
    KAVRIN_METHOD(Object_Equals, "public override bool Equals(object other)")
    KAVRIN_METHOD(Object_op_Implicit, "public static bool op_Implicit(ZolvaEngine.Object exists)")
    KAVRIN_METHOD(CompareBaseObjects, "private static bool CompareBaseObjects(ZolvaEngine.Object lhs, ZolvaEngine.Object rhs)")
    KAVRIN_METHOD(IsNativeObjectAlive, "private static bool IsNativeObjectAlive(ZolvaEngine.Object o)")
    KAVRIN_METHOD(Object_GetCachedPtr, "private System.IntPtr GetCachedPtr()")
    KAVRIN_METHOD(Object_get_name, "public string get_name()")
    KAVRIN_METHOD(Object_set_name, "public void set_name(string value)")
    KAVRIN_METHOD(Object_GetName, "private static string GetName(ZolvaEngine.Object obj)")
    KAVRIN_METHOD(Object_SetName, "private static void SetName(ZolvaEngine.Object obj, string name)")
    KAVRIN_METHOD(Object_Instantiate, "public static ZolvaEngine.Object Instantiate(ZolvaEngine.Object original)")
    KAVRIN_METHOD(Object_Internal_CloneSingle,
                  "private static ZolvaEngine.Object Internal_CloneSingle(ZolvaEngine.Object data)")
    KAVRIN_METHOD(Object_Destroy_Delay, "public static void Destroy(ZolvaEngine.Object obj, float t)")
    KAVRIN_METHOD(Object_Destroy_Now, "public static void Destroy(ZolvaEngine.Object obj)")
    KAVRIN_METHOD(Object_DestroyImmediate_Flag,
                  "public static void DestroyImmediate(ZolvaEngine.Object obj, bool allowDestroyingAssets)")
    KAVRIN_METHOD(Object_DestroyImmediate_Default, "public static void DestroyImmediate(ZolvaEngine.Object obj)")
    KAVRIN_METHOD(Object_FindObjectsOfType, "public static ZolvaEngine.Object[] FindObjectsOfType(System.Type type)")
    KAVRIN_METHOD(Object_DontDestroyOnLoad, "public static void DontDestroyOnLoad(ZolvaEngine.Object target)")
    KAVRIN_METHOD(Object_set_hideFlags, "public void set_hideFlags(ZolvaEngine.HideFlags value)")
    KAVRIN_METHOD(Object_CheckNullArgument, "private static void CheckNullArgument(object arg, string message)")
    KAVRIN_METHOD(Object_FindObjectOfType, "public static ZolvaEngine.Object FindObjectOfType(System.Type type)")
    KAVRIN_METHOD(Object_ToString, "public override string ToString()")
    KAVRIN_METHOD(Object_ToStringStatic, "private static string ToString(ZolvaEngine.Object obj)")
    KAVRIN_METHOD(Object_op_Equality, "public static bool op_Equality(ZolvaEngine.Object x, ZolvaEngine.Object y)")
    KAVRIN_METHOD(Object_op_Inequality, "public static bool op_Inequality(ZolvaEngine.Object x, ZolvaEngine.Object y)")
    KAVRIN_ABSTRACT("public static T Instantiate<T>(T original)")
    KAVRIN_METHOD(Object_FindObjectFromInstanceID, "private static ZolvaEngine.Object FindObjectFromInstanceID(int instanceID)")
    KAVRIN_METHOD(Object_GetOffsetOfInstanceIDInCPlusPlusObject, "private static int GetOffsetOfInstanceIDInCPlusPlusObject()")
KAVRIN_END_CLASS()
