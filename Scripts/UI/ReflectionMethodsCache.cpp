// ZolvaEngine.UI.ReflectionMethodsCache: the six physics queries as typed callbacks, bound once
// from the queries the physics script layer registered. The widget library never links the
// physics modules; an unregistered query stays null, which every caller tests for, so a build
// without physics still raycasts UI. Nothing registers the 3D queries (the 3D physics script
// layer keeps only its hit record).

#include "Scripts/UI/ReflectionMethodsCache.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <string>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Turns registered runtime methods into typed delegates in two stages that meet in this table.
// PhysicsQueryRegistry_Register and PhysicsQueryRegistry_Find index it by the enum's value, and as
// static storage it starts out all null. The first ReflectionMethodsCache_get_Singleton call
// builds the cache, whose constructor finds each query, compares its signature with the callback's
// Invoke and wraps it in a delegate. Later reads return that same instance, so queries have to be
// registered before the first read to be seen.
kavrin::Method* g_PhysicsQueries[static_cast<int32_t>(PhysicsQuery::Count)];

// The instance sits in the static storage of the runtime class, whereas the query table above is a
// plain C++ array. This is why each of the two has its own reset.
struct ReflectionMethodsCacheStatics
{
    ReflectionMethodsCache* s_ReflectionMethodsCache;
};

ReflectionMethodsCacheStatics* CacheStatics()
{
    return kavrin::ClassStatics<ReflectionMethodsCacheStatics>(ZolvaEngine_UI_ReflectionMethodsCache);
}

void ReflectionMethodsCache_cctor() { CacheStatics()->s_ReflectionMethodsCache = nullptr; }

std::string ReflectionTypeName(kavrin::Type* type)
{
    // A missing type gives empty text, so it matches only a type whose text is empty as well.
    if (type == nullptr)
        return std::string();
    char* name = kavrin_type_get_name(type);
    std::string text = name != nullptr ? name : "";
    // The name is a buffer the caller has to free, which is done only after it has been copied
    // into text.
    kavrin_free(name);
    // The mark keeps by-reference and by-value parameters apart: a query taking a plain RaycastHit
    // does not match a callback that takes RaycastHit&.
    return kavrin_type_is_byref(type) ? text + "&" : text;
}

// Whether the static method has exactly the parameter and result types of the callback's Invoke.
bool ReflectionMethodFits(kavrin::Method* method, kavrin::Class* callbackClass)
{
    // No parameter count is asked for here (-1). It is read from the Invoke that was found and
    // then used as the measure for the method.
    kavrin::Method* invoke = kavrin_class_get_method_from_name(callbackClass, "Invoke", -1);
    // Instance methods are refused because ReflectionBind creates the delegate with a null target.
    if (invoke == nullptr || kavrin_method_is_instance(method))
        return false;
    const int count = kavrin_method_get_param_count(invoke);
    // Equal counts are settled first, so the index in the loop below is valid for both methods.
    if (kavrin_method_get_param_count(method) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (ReflectionTypeName(kavrin_method_get_param(method, i)) != ReflectionTypeName(kavrin_method_get_param(invoke, i)))
            return false;
    return ReflectionTypeName(kavrin_method_get_return_type(method)) == ReflectionTypeName(kavrin_method_get_return_type(invoke));
}

// The callback of the registered query, or null when none is registered. A registered method of
// another shape raises InvalidCastException.
template <class Callback>
Callback* ReflectionBind(PhysicsQuery query, kavrin::Class* callbackClass)
{
    // Callback only sets the C++ type of the returned pointer, while callbackClass decides what is
    // checked and created. The compiler does not tie the two together, so each call has to name
    // the same callback in both places.
    kavrin::Method* method = PhysicsQueryRegistry_Find(query);
    if (method == nullptr)
        return nullptr;
    if (!ReflectionMethodFits(method, callbackClass))
    {
        // Names the method by its class and the callback by its full name, so the log shows which
        // registration is wrong and what it was measured against.
        const std::string message = std::string("The physics query ") + kavrin_class_get_full_name(kavrin_method_get_class(method)) + "." +
                                    kavrin_method_get_name(method) + " does not fit " + kavrin_class_get_full_name(callbackClass) + ".";
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "InvalidCastException", message.c_str()));
    }
    // The null is the delegate's target, as the method is static.
    return reinterpret_cast<Callback*>(kavrin_delegate_new(callbackClass, nullptr, method));
}

void ReflectionMethodsCache_ctor(ReflectionMethodsCache* self)
{
    // In the lookup order of the queries; the first misfit ends the construction.
    self->raycast3D = ReflectionBind<Raycast3DCallback>(PhysicsQuery::Raycast3D, ZolvaEngine_UI_ReflectionMethodsCache_Raycast3DCallback);
    // The sequence follows the enum and not the order of the struct's fields, where raycast3DAll
    // comes before raycast2D. If two queries do not fit, the one with the lower enum value is
    // named in the exception.
    self->raycast2D = ReflectionBind<Raycast2DCallback>(PhysicsQuery::Raycast2D, ZolvaEngine_UI_ReflectionMethodsCache_Raycast2DCallback);
    self->raycast3DAll = ReflectionBind<RaycastAllCallback>(PhysicsQuery::Raycast3DAll, ZolvaEngine_UI_ReflectionMethodsCache_RaycastAllCallback);
    self->getRayIntersectionAll = ReflectionBind<GetRayIntersectionAllCallback>(
        PhysicsQuery::GetRayIntersectionAll, ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllCallback);
    self->getRayIntersectionAllNonAlloc = ReflectionBind<GetRayIntersectionAllNonAllocCallback>(
        PhysicsQuery::GetRayIntersectionAllNonAlloc, ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllNonAllocCallback);
    self->getRaycastNonAlloc = ReflectionBind<GetRaycastNonAllocCallback>(PhysicsQuery::GetRaycastNonAlloc,
                                                                          ZolvaEngine_UI_ReflectionMethodsCache_GetRaycastNonAllocCallback);
}

bool PhysicsQueryInRange(PhysicsQuery query)
{
    // Accepts 0 to 5. Count itself, 6, is out of range, as is a negative number cast to the enum.
    return static_cast<int32_t>(query) >= 0 && static_cast<int32_t>(query) < static_cast<int32_t>(PhysicsQuery::Count);
}
}

void PhysicsQueryRegistry_Register(PhysicsQuery query, kavrin::Method* method)
{
    // Tested before the write, as the number is used directly as an index into the table.
    if (!PhysicsQueryInRange(query))
    {
        Debug_LogText(LogType::Error, ("No physics query " + std::to_string(static_cast<int32_t>(query)) + " to register.").c_str(), nullptr);
        return;
    }
    // The last registration for a query wins. The method's signature is not looked at here, so one
    // of the wrong shape goes unnoticed until the cache is built.
    g_PhysicsQueries[static_cast<int32_t>(query)] = method;
}

kavrin::Method* PhysicsQueryRegistry_Find(PhysicsQuery query)
{
    // A number out of range gives the same null as a query without a registration, and nothing is
    // logged.
    return PhysicsQueryInRange(query) ? g_PhysicsQueries[static_cast<int32_t>(query)] : nullptr;
}

void PhysicsQueryRegistry_ResetForTests()
{
    // A cache that already exists keeps its delegates. Starting afresh also takes
    // ReflectionMethodsCache_ResetForTests.
    for (kavrin::Method*& method : g_PhysicsQueries)
        method = nullptr;
}

ReflectionMethodsCache* ReflectionMethodsCache_get_Singleton()
{
    ReflectionMethodsCacheStatics* statics = CacheStatics();
    if (statics->s_ReflectionMethodsCache == nullptr)
    {
        // Stored only once every lookup succeeded: a misfit leaves no half-bound instance.
        auto* cache = reinterpret_cast<ReflectionMethodsCache*>(kavrin_object_new(ZolvaEngine_UI_ReflectionMethodsCache));
        // If this raises, the static stays null and the next read tries again, with the same
        // result until the registration is changed.
        ReflectionMethodsCache_ctor(cache);
        statics->s_ReflectionMethodsCache = cache;
    }
    return statics->s_ReflectionMethodsCache;
}

// The registered queries stay in the table, so the rebuilt cache binds whatever is registered by
// then.
void ReflectionMethodsCache_ResetForTests() { CacheStatics()->s_ReflectionMethodsCache = nullptr; }
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// The signatures in the delegate entries after this class are the ones ReflectionMethodFits reads
// through Invoke. For Raycast3DCallback a static method fits if it returns bool and takes Ray,
// RaycastHit&, float and int32_t in that order. Changing a signature there changes which
// registered methods are accepted.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ReflectionMethodsCache, ReflectionMethodsCache, kUIAssembly, "internal class ZolvaEngine.UI.ReflectionMethodsCache")
    KAVRIN_FIELD(raycast3D, "public")
    KAVRIN_FIELD(raycast3DAll, "public")
    KAVRIN_FIELD(raycast2D, "public")
    KAVRIN_FIELD(getRayIntersectionAll, "public")
    KAVRIN_FIELD(getRayIntersectionAllNonAlloc, "public")
    KAVRIN_FIELD(getRaycastNonAlloc, "public")
    KAVRIN_STATICS(ReflectionMethodsCacheStatics)
    KAVRIN_STATIC_FIELD(s_ReflectionMethodsCache, "private static")
    KAVRIN_METHOD(ReflectionMethodsCache_cctor, ".cctor()")
    KAVRIN_METHOD(ReflectionMethodsCache_ctor, "public .ctor()")
    KAVRIN_METHOD(ReflectionMethodsCache_get_Singleton, "public static get_Singleton()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_Raycast3DCallback, Raycast3DCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/Raycast3DCallback", bool(Ray, RaycastHit&, float, int32_t))
KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_Raycast2DCallback, Raycast2DCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/Raycast2DCallback", RaycastHit2D(Vector2, Vector2, float, int32_t))
KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_RaycastAllCallback, RaycastAllCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/RaycastAllCallback", kavrin::ArrayOf<RaycastHit>*(Ray, float, int32_t))
KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllCallback, GetRayIntersectionAllCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/GetRayIntersectionAllCallback",
                kavrin::ArrayOf<RaycastHit2D>*(Ray, float, int32_t))
KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_GetRayIntersectionAllNonAllocCallback, GetRayIntersectionAllNonAllocCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/GetRayIntersectionAllNonAllocCallback",
                int32_t(Ray, kavrin::ArrayOf<RaycastHit2D>*, float, int32_t))
KAVRIN_DELEGATE(ZolvaEngine_UI_ReflectionMethodsCache_GetRaycastNonAllocCallback, GetRaycastNonAllocCallback, kUIAssembly,
                "public sealed class ZolvaEngine.UI.ReflectionMethodsCache/GetRaycastNonAllocCallback",
                int32_t(Ray, kavrin::ArrayOf<RaycastHit>*, float, int32_t))
