// ZolvaEngine.Resources (loads from the build's resource folders by path, synchronously, as a
// request, or all of a folder; built-in resources; unloading), ZolvaEngine.ResourceRequest (the
// request keeps path and type; its asset is a synchronous load of them) and
// ZolvaEngine.SceneManagement.SceneUtility.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"

namespace ZolvaEngine
{
// An async operation that also remembers what was asked for. Resources_LoadAsync fills in the two
// extra fields and ResourceRequest_get_asset reads them.
struct ResourceRequest
{
    // Has to stay the first member: the class is registered as derived from AsyncOperation, so a
    // pointer to a request must also be usable as a pointer to its base part.
    AsyncOperation base;
    kavrin::String* m_Path;
    kavrin::corlib::TypeObject* m_Type;
};

namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;

KAVRIN_EXTERN(Resources_LoadNative, "ZolvaEngine.Resources::Load(System.String,System.Type)", Object*(String*, TypeObject*));
KAVRIN_EXTERN(Resources_LoadAllNative, "ZolvaEngine.Resources::LoadAll(System.String,System.Type)",
              kavrin::ArrayOf<Object*>*(String*, TypeObject*));
KAVRIN_EXTERN(Resources_LoadAsyncInternal, "ZolvaEngine.Resources::LoadAsyncInternal(System.String,System.Type)",
              ResourceRequest*(String*, TypeObject*));
// Takes the type first and the path second, the reverse of the load bindings above.
KAVRIN_EXTERN(Resources_GetBuiltinResource, "ZolvaEngine.Resources::GetBuiltinResource(System.Type,System.String)",
              Object*(TypeObject*, String*));
KAVRIN_EXTERN(Resources_UnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(Object*));
KAVRIN_EXTERN(Resources_UnloadUnusedAssets, "ZolvaEngine.Resources::UnloadUnusedAssets()", AsyncOperation*());
KAVRIN_EXTERN(SceneUtility_GetScenePathByBuildIndex, "ZolvaEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex(System.Int32)",
              String*(int32_t));

// Goes from the class to its type and then to the script-visible type object. The path-only Load
// and LoadAsync pass this as the requested type, the engine's base object class, so they put no
// narrower type on the result.
TypeObject* TypeOfEngineObject()
{
    return reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_Object)));
}

Object* Resources_Load(String* path, TypeObject* systemTypeInstance) { return Resources_LoadNative(path, systemTypeInstance); }
Object* Resources_LoadAny(String* path) { return Resources_LoadNative(path, TypeOfEngineObject()); }
kavrin::ArrayOf<Object*>* Resources_LoadAll(String* path, TypeObject* systemTypeInstance)
{
    return Resources_LoadAllNative(path, systemTypeInstance);
}

// The binding receives path and type but the request's own fields are written here, after it
// returns. Script calls that go straight to LoadAsyncInternal skip this step, and get_asset on
// such a request would use whatever the fields already hold.
ResourceRequest* Resources_LoadAsync(String* path, TypeObject* type)
{
    ResourceRequest* request = Resources_LoadAsyncInternal(path, type);
    // A null request is handed back as null, with nothing stored.
    if (request)
    {
        request->m_Path = path;
        request->m_Type = type;
    }
    return request;
}
ResourceRequest* Resources_LoadAsyncAny(String* path) { return Resources_LoadAsync(path, TypeOfEngineObject()); }

// Sets neither path nor type; those come from Resources_LoadAsync.
void ResourceRequest_ctor(ResourceRequest*) {}
// Loads again by the stored path and type: the answer holds after the request finished.
Object* ResourceRequest_get_asset(ResourceRequest* self)
{
    // Raised here because the next step reads two fields through self.
    if (!self)
        kavrin_raise_null_reference();
    // Nothing is cached and progress is not checked: each read of the property makes another
    // synchronous load call.
    return Resources_LoadNative(self->m_Path, self->m_Type);
}
}

// ---- typed front ends: T's class is passed in; results are cast to it ----

// Null stays null; otherwise a new T[] of the same length, each element cast.
kavrin::Array* Resources_CastArrayOf(kavrin::ArrayOf<Object*>* objects, kavrin::Class* t)
{
    // Null and empty stay distinct: a null input gives null, while an array of length 0 goes on to
    // give a new empty T[].
    if (objects == nullptr)
        return nullptr;
    kavrin::Array* typed = kavrin_array_new(t, objects->length);
    for (uint32_t i = 0; i < objects->length; ++i)
    {
        kavrin::Object* element = reinterpret_cast<kavrin::Object*>(objects->data()[i]);
        // Null elements skip the cast and keep their position, so {a, null, b} becomes a T[3] with
        // null at index 1. An element of another class makes the cast raise, and the partly filled
        // array is never returned.
        kavrin_array_set_ref(typed, i, element ? kavrin_object_castclass(element, t) : nullptr);
    }
    return typed;
}

// The class is used twice: as the type asked of the native load, and as the target of the cast on
// the result. A load that finds nothing returns null without reaching the cast.
Object* Resources_LoadOf(String* path, kavrin::Class* t)
{
    Object* loaded = Resources_LoadNative(path, TypeOf(t));
    return loaded ? reinterpret_cast<Object*>(kavrin_object_castclass(&loaded->header, t)) : nullptr;
}

// A null from the native load passes through the array cast unchanged.
kavrin::Array* Resources_LoadAllOf(String* path, kavrin::Class* t) { return Resources_CastArrayOf(Resources_LoadAll(path, TypeOf(t)), t); }

// Keeps the path-first order of the other typed forms and swaps the arguments for the binding,
// which wants the type first.
Object* Resources_GetBuiltinResourceOf(String* path, kavrin::Class* t)
{
    Object* found = Resources_GetBuiltinResource(TypeOf(t), path);
    return found ? reinterpret_cast<Object*>(kavrin_object_castclass(&found->header, t)) : nullptr;
}
}

using namespace ZolvaEngine;

// The generic methods are listed by signature only, with no function attached. Their C++
// counterparts are the functions ending in Of, which take T's class as a parameter and, unlike the
// helpers before them, lie outside the unnamed namespace, so other source files can link to them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Resources, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.Resources")
    KAVRIN_METHOD(Resources_LoadAny, "public static Load(path)")
    KAVRIN_METHOD(Resources_Load, "public static Load(path, systemTypeInstance)")
    KAVRIN_METHOD(Resources_LoadAll, "public static LoadAll(path, systemTypeInstance)")
    KAVRIN_METHOD(Resources_LoadAsyncAny, "public static LoadAsync(path)")
    KAVRIN_METHOD(Resources_LoadAsync, "public static LoadAsync(path, type)")
    KAVRIN_METHOD(Resources_LoadAsyncInternal, "internal static LoadAsyncInternal(path, type)")
    KAVRIN_METHOD(Resources_GetBuiltinResource, "public static GetBuiltinResource(type, path)")
    KAVRIN_ABSTRACT("public static T Load<T>(string path)")
    KAVRIN_ABSTRACT("public static T[] LoadAll<T>(string path)")
    KAVRIN_ABSTRACT("public static T[] CastArray<T>(ZolvaEngine.Object[] objects)")
    KAVRIN_ABSTRACT("public static T GetBuiltinResource<T>(string path)")
    KAVRIN_METHOD(Resources_UnloadAsset, "public static UnloadAsset(assetToUnload)")
    KAVRIN_METHOD(Resources_UnloadUnusedAssets, "public static UnloadUnusedAssets()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ResourceRequest, ResourceRequest, kCoreModuleAssembly,
                   "public class ZolvaEngine.ResourceRequest : ZolvaEngine.AsyncOperation")
    KAVRIN_FIELD(m_Path, "internal")
    KAVRIN_FIELD(m_Type, "internal")
    KAVRIN_METHOD(ResourceRequest_ctor, "public .ctor()")
    KAVRIN_METHOD(ResourceRequest_get_asset, "public get_asset()")
KAVRIN_END_CLASS()

namespace ZolvaEngine
{
// Gives other source files access to the binding, which is declared in this file's unnamed
// namespace. The script method registered below goes to the binding directly, not through here.
kavrin::String* ScenePathByBuildIndex(int32_t buildIndex) { return SceneUtility_GetScenePathByBuildIndex(buildIndex); }
}

KAVRIN_BEGIN_CLASS(ZolvaEngine_SceneManagement_SceneUtility, kavrin::Object, kCoreModuleAssembly,
                   "public static class ZolvaEngine.SceneManagement.SceneUtility")
    KAVRIN_METHOD(SceneUtility_GetScenePathByBuildIndex, "public static GetScenePathByBuildIndex(buildIndex)")
KAVRIN_END_CLASS()
