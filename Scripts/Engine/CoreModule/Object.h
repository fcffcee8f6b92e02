#pragma once

// ZolvaEngine.Object: the base of every engine object that script code sees. Its one field,
// m_CachedPtr, holds the native object this script object stands for (zero when there is none:
// not bound yet, or the native object was destroyed). A reference whose native object is gone
// compares equal to null; the instance id is read straight out of native memory.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
struct Object
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

struct ObjectStatics
{
    // Byte offset of the instance id inside a native object; -1 until first asked.
    int32_t OffsetOfInstanceIDInCPlusPlusObject;
};

static_assert(offsetof(Object, m_CachedPtr) == 16, "the native side reads m_CachedPtr at byte 16");
static_assert(sizeof(Object) == 24, "nothing follows m_CachedPtr");

enum class HideFlags : int32_t
{
    None = 0,
};

// Script members other script classes call directly (C++ functions of the class's methods).
int32_t Object_GetInstanceID(Object* self);
int32_t Object_GetHashCode(Object* self);
bool Object_Equals(Object* self, kavrin::Object* other);
bool Object_op_Implicit(Object* exists);
bool Object_op_Equality(Object* x, Object* y);
bool Object_op_Inequality(Object* x, Object* y);
intptr_t Object_GetCachedPtr(Object* self);
kavrin::String* Object_get_name(Object* self);
void Object_set_name(Object* self, kavrin::String* value);
Object* Object_Instantiate(Object* original);
// The steps of Instantiate<T> with the clone cast to the class of T (InvalidCastException when
// it is not one).
Object* Object_InstantiateAs(Object* original, kavrin::Class* type);
void Object_Destroy(Object* obj, float delay);
void Object_Destroy(Object* obj);
void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets);
void Object_DestroyImmediate(Object* obj);
void Object_DontDestroyOnLoad(Object* target);
kavrin::ArrayOf<Object*>* Object_FindObjectsOfType(kavrin::corlib::TypeObject* type);
Object* Object_FindObjectOfType(kavrin::corlib::TypeObject* type);
void Object_set_hideFlags(Object* self, HideFlags value);
kavrin::String* Object_ToString(Object* self);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_HideFlags);
