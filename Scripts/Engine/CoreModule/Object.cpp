/*
 * Bridges script-side object references to their native counterparts: most operations pass
 * straight to a native binding, while identity, null comparison and instance ids are worked out
 * here from m_CachedPtr. CompareBaseObjects is the centre of this: the operators, Equals and the
 * check after cloning go through it, so a reference whose m_CachedPtr is zero counts as null in
 * each of them. The one piece of shared state is the cached instance id offset, which the class
 * initializer sets to -1 and the first successful GetInstanceID fills in. The registration at the
 * end ties script member names to these functions and, for several members, directly to the
 * bindings.
 */
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <string>

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;

// ---- native bindings: the C++ signature states the types; the text is the binding's name ----

KAVRIN_EXTERN(GetName, "ZolvaEngine.Object::GetName(ZolvaEngine.Object)", String*(Object*));
KAVRIN_EXTERN(SetName, "ZolvaEngine.Object::SetName(ZolvaEngine.Object,System.String)", void(Object*, String*));
KAVRIN_EXTERN(Internal_CloneSingle, "ZolvaEngine.Object::Internal_CloneSingle(ZolvaEngine.Object)", Object*(Object*));
KAVRIN_EXTERN(FindObjectFromInstanceID, "ZolvaEngine.Object::FindObjectFromInstanceID(System.Int32)", Object*(int32_t));
KAVRIN_EXTERN(ToStringStatic, "ZolvaEngine.Object::ToString(ZolvaEngine.Object)", String*(Object*));
// Asked by GetInstanceID while no offset is cached; the answer is range-checked there before use.
KAVRIN_EXTERN(GetOffsetOfInstanceIDInCPlusPlusObject, "ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()",
              int32_t());
// Registered directly as the script's two-argument Destroy; the one-argument form reaches it with
// a delay of 0.
KAVRIN_EXTERN(DestroyNative, "ZolvaEngine.Object::Destroy(ZolvaEngine.Object,System.Single)", void(Object*, float));
KAVRIN_EXTERN(DestroyImmediateNative, "ZolvaEngine.Object::DestroyImmediate(ZolvaEngine.Object,System.Boolean)",
              void(Object*, bool));
KAVRIN_EXTERN(DontDestroyOnLoadNative, "ZolvaEngine.Object::DontDestroyOnLoad(ZolvaEngine.Object)", void(Object*));
KAVRIN_EXTERN(FindObjectsOfTypeNative, "ZolvaEngine.Object::FindObjectsOfType(System.Type)",
              kavrin::ArrayOf<Object*>*(TypeObject*));
KAVRIN_EXTERN(SetHideFlags, "ZolvaEngine.Object::set_hideFlags(ZolvaEngine.HideFlags)", void(Object*, HideFlags));

// ---- script-side members ----

ObjectStatics* Statics()
{
    // The static block never moves; looking it up once also runs the class initializer.
    static ObjectStatics* statics = kavrin::ClassStatics<ObjectStatics>(ZolvaEngine_Object);
    return statics;
}

// Guards the members that touch self's own memory. Those that only forward self to a binding, such
// as the name and hideFlags accessors, don't call it.
void RequireSelf(Object* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
}

void Object_ctor(Object*) {}
// Without the -1, a zeroed static would pass for a cached offset of 0, and GetInstanceID would
// read the virtual-table pointer as an id. The block is fetched directly because the first call of
// Statics() can itself run this initializer, and coming back into Statics() from here would
// re-enter the initialization of its local static.
void Object_cctor() { kavrin::ClassStatics<ObjectStatics>(ZolvaEngine_Object)->OffsetOfInstanceIDInCPlusPlusObject = -1; }

// Looks only at the cached address and makes no native call. The argument must not be null;
// CompareBaseObjects passes it the one reference that isn't.
bool IsNativeObjectAlive(Object* o)
{
    if (o == nullptr)
        kavrin_raise_null_reference();
    return o->m_CachedPtr != 0;
}

// Two nulls are equal, and two non-null references are equal only when they are the same script
// object. With one null, the answer is whether the other has lost its native object. Equality is
// therefore not transitive: destroyed objects a and b each equal null, yet a does not equal b.
bool CompareBaseObjects(Object* lhs, Object* rhs)
{
    if (lhs == nullptr && rhs == nullptr)
        return true;
    if (lhs != nullptr && rhs != nullptr)
        return lhs == rhs;
    return !IsNativeObjectAlive(lhs != nullptr ? lhs : rhs);
}

// A plain reference test: an object whose native side is destroyed still passes, unlike in
// CompareBaseObjects.
void CheckNullArgument(kavrin::Object* arg, String* message)
{
    if (arg != nullptr)
        return;
    // The text lives in a local string, released as the exception unwinds.
    const std::string text = ScriptText(message);
    kavrin_raise_argument(text.c_str(), nullptr);
}

// The instance id lives in the native object's first words (after its virtual-table pointer).
constexpr int32_t kMaxInstanceIDOffset = 64;

constexpr const char kInstantiateNullMessage[] = "The Object you want to instantiate is null.";
constexpr const char kCloneDestroyedMessage[] =
    "Instantiate failed because the clone was destroyed during creation. This can happen if DestroyImmediate is "
    "called in MonoBehaviour.Awake.";

// Shared by both Instantiate forms. Only a true null original is refused here; a destroyed one
// goes on to the native clone call.
Object* CloneChecked(Object* original, kavrin::Class* type)
{
    if (original == nullptr)
        kavrin_raise_argument(kInstantiateNullMessage, nullptr);
    Object* clone = Internal_CloneSingle(original);
    // A null type means no cast was asked for. The cast runs before the check for a destroyed
    // clone, so a clone of the wrong class is reported as a cast failure even if it is also
    // destroyed.
    if (type != nullptr)
        clone = reinterpret_cast<Object*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(clone), type));
    // Comparing with null through CompareBaseObjects catches both a null result and a clone whose
    // native object is already gone.
    if (CompareBaseObjects(clone, nullptr))
        kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, kCloneDestroyedMessage));
    return clone;
}
}

// Adds the cached offset to the native address and reads an int32 there: address 0x1000 with
// offset 8 reads at 0x1008. An object without a native side answers 0.
int32_t Object_GetInstanceID(Object* self)
{
    RequireSelf(self);
    // Has to come before the read, which would otherwise go to the bare offset as an address.
    if (self->m_CachedPtr == 0)
        return 0;
    ObjectStatics* statics = Statics();
    if (statics->OffsetOfInstanceIDInCPlusPlusObject == -1)
    {
        // The id is read straight out of native memory: an offset outside the object's header
        // words or not aligned for an int32 would read a wrong or foreign address, so it is
        // refused (and asked again next time) instead of cached.
        const int32_t offset = GetOffsetOfInstanceIDInCPlusPlusObject();
        // With 8-byte pointers, 8, 12 and so on up to 64 pass, while 4, 10 and 68 are refused. The
        // -1 marker is refused too, so it can't be cached as a real offset.
        if (offset < static_cast<int32_t>(sizeof(void*)) || offset > kMaxInstanceIDOffset || offset % static_cast<int32_t>(sizeof(int32_t)) != 0)
            kavrin_raise_invalid_operation("The native object layout gave an invalid instance id offset.");
        statics->OffsetOfInstanceIDInCPlusPlusObject = offset;
    }
    // Checked on each call because the address differs per object, while the offset is shared. A
    // pointer-aligned address plus an offset that is a multiple of 4 keeps the int32 read aligned.
    if (self->m_CachedPtr % static_cast<intptr_t>(alignof(void*)) != 0)
        kavrin_raise_invalid_operation("The native object address is not aligned.");
    return *reinterpret_cast<const int32_t*>(self->m_CachedPtr + statics->OffsetOfInstanceIDInCPlusPlusObject);
}

// Hashes the script object, not the instance id. This agrees with CompareBaseObjects, where two
// non-null references are equal only if they are the same object.
int32_t Object_GetHashCode(Object* self)
{
    RequireSelf(self);
    return kavrin_object_get_hash_code(&self->header);
}

bool Object_Equals(Object* self, kavrin::Object* other)
{
    RequireSelf(self);
    // o becomes null in two cases: other is null, or other is not an engine object. The next test
    // tells them apart.
    Object* o = other != nullptr && kavrin_object_isinst(other, ZolvaEngine_Object) != nullptr ? reinterpret_cast<Object*>(other)
                                                                                              : nullptr;
    // Stops a destroyed self from equalling an unrelated object: for a string, o is null, and
    // comparing self with null would answer true. A null other passes this test, so a destroyed
    // self does equal null.
    if (CompareBaseObjects(o, nullptr) && other != nullptr && o == nullptr)
        return false;
    return CompareBaseObjects(self, o);
}

// Lets script code test a reference as a condition: false for null and for an object whose
// m_CachedPtr is zero.
bool Object_op_Implicit(Object* exists) { return !CompareBaseObjects(exists, nullptr); }
bool Object_op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
bool Object_op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }

// Returns the raw address, which is 0 when there is no native object; callers must test for that
// before using it.
intptr_t Object_GetCachedPtr(Object* self)
{
    RequireSelf(self);
    return self->m_CachedPtr;
}

String* Object_get_name(Object* self) { return GetName(self); }
void Object_set_name(Object* self, String* value) { SetName(self, value); }
Object* Object_Instantiate(Object* original) { return CloneChecked(original, nullptr); }
Object* Object_InstantiateAs(Object* original, kavrin::Class* type) { return CloneChecked(original, type); }
void Object_Destroy(Object* obj, float delay) { DestroyNative(obj, delay); }
void Object_Destroy(Object* obj) { DestroyNative(obj, 0.0f); }
void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets) { DestroyImmediateNative(obj, allowDestroyingAssets); }
void Object_DestroyImmediate(Object* obj) { DestroyImmediateNative(obj, false); }
void Object_DontDestroyOnLoad(Object* target) { DontDestroyOnLoadNative(target); }
kavrin::ArrayOf<Object*>* Object_FindObjectsOfType(TypeObject* type) { return FindObjectsOfTypeNative(type); }

// Runs the full search and keeps the first element, so it costs as much as FindObjectsOfType. A
// null or empty result gives null, and which object comes first is up to the native side.
Object* Object_FindObjectOfType(TypeObject* type)
{
    kavrin::ArrayOf<Object*>* objects = FindObjectsOfTypeNative(type);
    return objects != nullptr && objects->length > 0 ? (*objects)[0] : nullptr;
}

void Object_set_hideFlags(Object* self, HideFlags value) { SetHideFlags(self, value); }
String* Object_ToString(Object* self) { return ToStringStatic(self); }

namespace
{
// Overloads need distinct C++ names for their registration.
void Object_Destroy_Now(Object* obj) { Object_Destroy(obj); }
void Object_DestroyImmediate_Default(Object* obj) { Object_DestroyImmediate(obj); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_HideFlags, HideFlags, kCoreModuleAssembly, "public enum ZolvaEngine.HideFlags : int")
    KAVRIN_ENUM_VALUE(None, 0)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Object, ZolvaEngine::Object, kCoreModuleAssembly, "public class ZolvaEngine.Object")
    KAVRIN_FIELD(m_CachedPtr, "private")
    KAVRIN_STATICS(ObjectStatics)
    KAVRIN_STATIC_FIELD(OffsetOfInstanceIDInCPlusPlusObject, "internal static")
    KAVRIN_METHOD(Object_ctor, "public .ctor()")
    KAVRIN_METHOD(Object_cctor, ".cctor()")
    KAVRIN_METHOD(Object_GetInstanceID, "public GetInstanceID()")
    KAVRIN_METHOD(Object_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Object_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Object_op_Implicit, "public static op_Implicit(exists)")
    KAVRIN_METHOD(CompareBaseObjects, "private static CompareBaseObjects(lhs, rhs)")
    KAVRIN_METHOD(IsNativeObjectAlive, "private static IsNativeObjectAlive(o)")
    KAVRIN_METHOD(Object_GetCachedPtr, "private GetCachedPtr()")
    KAVRIN_METHOD(Object_get_name, "public get_name()")
    KAVRIN_METHOD(Object_set_name, "public set_name(value)")
    KAVRIN_METHOD(GetName, "private static GetName(obj)")
    KAVRIN_METHOD(SetName, "private static SetName(obj, name)")
    KAVRIN_METHOD(Object_Instantiate, "public static Instantiate(original)")
    KAVRIN_METHOD(Internal_CloneSingle, "private static Internal_CloneSingle(data)")
    KAVRIN_METHOD(DestroyNative, "public static Destroy(obj, t)")
    KAVRIN_METHOD(Object_Destroy_Now, "public static Destroy(obj)")
    KAVRIN_METHOD(DestroyImmediateNative, "public static DestroyImmediate(obj, allowDestroyingAssets)")
    KAVRIN_METHOD(Object_DestroyImmediate_Default, "public static DestroyImmediate(obj)")
    KAVRIN_METHOD(FindObjectsOfTypeNative, "public static FindObjectsOfType(type)")
    KAVRIN_METHOD(DontDestroyOnLoadNative, "public static DontDestroyOnLoad(target)")
    KAVRIN_METHOD(Object_set_hideFlags, "public set_hideFlags(value)")
    KAVRIN_METHOD(CheckNullArgument, "private static CheckNullArgument(arg, message)")
    KAVRIN_METHOD(Object_FindObjectOfType, "public static FindObjectOfType(type)")
    KAVRIN_METHOD(Object_ToString, "public override ToString()")
    KAVRIN_METHOD(ToStringStatic, "private static ToString(obj)")
    KAVRIN_METHOD(Object_op_Equality, "public static op_Equality(x, y)")
    KAVRIN_METHOD(Object_op_Inequality, "public static op_Inequality(x, y)")
    KAVRIN_ABSTRACT("public static T Instantiate<T>(T original)")
    KAVRIN_METHOD(FindObjectFromInstanceID, "private static FindObjectFromInstanceID(instanceID)")
    KAVRIN_METHOD(GetOffsetOfInstanceIDInCPlusPlusObject, "private static GetOffsetOfInstanceIDInCPlusPlusObject()")
KAVRIN_END_CLASS()
