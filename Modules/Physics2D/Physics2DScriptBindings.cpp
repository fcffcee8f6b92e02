// The engine side of the 2D physics script bindings. Script arrays of hits are written in place,
// never past their length; point arrays are copied into a temporary list first.

#include "Modules/Physics2D/Physics2DScriptBindings.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kPhysics2DModuleAssembly[] = "ZolvaEngine.Physics2DModule.dll";

// The managed hit class, or the unmarshalling error.
ScriptingClassPtr Physics2DBindingHitClass()
{
    // Looked up by assembly, namespace and class name, so renaming the managed struct or moving it
    // to another assembly has to be matched here.
    ScriptingClassPtr klass = GetScriptingClassByPath(kPhysics2DModuleAssembly, "ZolvaEngine", "RaycastHit2D");
    if (klass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    return klass;
}

// How many hit records the script array holds: its length, when its elements are hit records.
int Physics2DBindingHitCapacity(ScriptingArrayPtr results)
{
    // A null array counts as length 0 and so gives capacity 0, on which the callers return before
    // they ask for an element's address.
    const unsigned length = ScriptingArrayGetLengthOrZero(results);
    if (length == 0)
        return 0;
    // The queries write native records straight into the script's memory, so the element stride
    // must equal the native size. Only the size is compared: a change to the fields of
    // RaycastHit2D that keeps its size has to be made on the managed side too.
    const int elementSize = ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(results)));
    if (elementSize != (int)sizeof(RaycastHit2D))
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    // The length is unsigned but the queries take an int; a length of 3000000000 would turn
    // negative, so it is cut to 2147483647.
    return (int)std::min<unsigned>(length, 0x7fffffffu);
}

RaycastHit2D* Physics2DBindingHits(ScriptingArrayPtr results)
{
    // Takes the address of element 0, so the array must not be empty; the callers check the
    // capacity or the hit count first.
    return static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(results, 0, sizeof(RaycastHit2D)));
}

// The script's points as a temporary list (a null array gives none).
void Physics2DBindingPoints(ScriptingArrayPtr points, dynamic_array<Vector2f>& out)
{
    const unsigned length = ScriptingArrayGetLengthOrZero(points);
    // Returns with the list untouched, which for the callers means empty.
    if (length == 0)
        return;
    const int elementSize = ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(points)));
    if (elementSize != (int)sizeof(Vector2f))
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    // The elements are left uninitialised because the copy below overwrites all of them: 3 points
    // are 24 bytes, exactly the new size of the list.
    out.resize_uninitialized(length);
    std::memcpy(out.data(), ScriptingArrayElementPtr(points, 0, sizeof(Vector2f)), (size_t)length * sizeof(Vector2f));
}

template<class T>
T& Physics2DBindingSelf(ScriptingObjectPtr self)
{
    // The result is dereferenced at once and cast statically, so T has to be the class the binding
    // is registered for; the setters below have no null check of their own.
    return *static_cast<T*>(ScriptingEngineSelf(self, *TypeOf<T>()));
}
}

bool Physics2D_get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without a settings object the answer is true, so queries include triggers by default.
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

int32_t Physics2D_Raycast_Internal_Injected(Vector2f& origin, Vector2f& direction, float distance, ContactFilter& filter, RaycastHit2D& hit)
{
    // Cleared before the query, so on a miss the script reads a default record and not whatever
    // its variable held. The record itself serves as a result buffer with room for one hit.
    hit = RaycastHit2D();
    return GetPhysicsQuery2D().Raycast(origin, direction, distance, filter, nullptr, false, &hit, 1);
}

int32_t Physics2D_RaycastNonAlloc_Internal_Injected(Vector2f& origin, Vector2f& direction, float distance, ContactFilter& filter, ScriptingArrayPtr results)
{
    const int capacity = Physics2DBindingHitCapacity(results);
    // Leaves before the element address is taken; an empty or null array means no query is run and
    // 0 hits are reported.
    if (capacity == 0)
        return 0;
    return GetPhysicsQuery2D().RaycastNonAlloc_Binding(origin, direction, distance, filter, Physics2DBindingHits(results), capacity);
}

ScriptingArrayPtr Physics2D_GetRayIntersectionAll_Internal_Injected(Vector3f& origin, Vector3f& direction, float distance, int32_t layerMask)
{
    // The class is resolved before the query, so a missing class raises its error before any work
    // is done.
    ScriptingClassPtr klass = Physics2DBindingHitClass();
    // The number of hits is known only after the query, so they are gathered in a temporary list
    // and the managed array is then created at exactly that size.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetPhysicsQuery2D().GetRayIntersectionAll_Binding(origin, direction, distance, layerMask, hits);
    ScriptingArrayPtr array = ScriptingArrayNew(klass, (int)sizeof(RaycastHit2D), hits.size());
    // With no hits the script still gets an array, one of length 0; the copy is skipped because
    // there is no element 0 to point at.
    if (array != nullptr && !hits.empty())
        std::memcpy(Physics2DBindingHits(array), hits.data(), hits.size() * sizeof(RaycastHit2D));
    return array;
}

int32_t Physics2D_GetRayIntersectionNonAlloc_Internal_Injected(Vector3f& origin, Vector3f& direction, float distance, int32_t layerMask,
                                                               ScriptingArrayPtr results)
{
    const int capacity = Physics2DBindingHitCapacity(results);
    if (capacity == 0)
        return 0;
    return GetPhysicsQuery2D().GetRayIntersectionNonAlloc_Binding(origin, direction, distance, layerMask, Physics2DBindingHits(results), capacity);
}

void Collider2D_set_isTrigger(ScriptingObjectPtr self, bool value)
{
    Physics2DBindingSelf<Collider2D>(self).SetIsTrigger(value);
}

void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Collider2D& collider = Physics2DBindingSelf<Collider2D>(self);
    // The collider is given the material's instance ID, not a pointer; a null from the script
    // becomes ID 0, meaning no material.
    collider.SetMaterial(material != nullptr ? GetInstanceIDFromScriptingWrapper(material) : 0);
}

void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr points)
{
    EdgeCollider2D& edge = Physics2DBindingSelf<EdgeCollider2D>(self);
    dynamic_array<Vector2f> list(kMemTempAlloc);
    Physics2DBindingPoints(points, list);
    // A null array arrives here as zero points. SetPoints refuses fewer than two, so assigning
    // null or a single point keeps the old line; its false answer is not passed on to the script.
    edge.SetPoints(list.data(), list.size());
}

void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t count)
{
    // A negative count would make no sense as a size: it leaves no path.
    Physics2DBindingSelf<PolygonCollider2D>(self).SetPathCount(std::max(count, 0));
}

void PolygonCollider2D_SetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
{
    PolygonCollider2D& polygon = Physics2DBindingSelf<PolygonCollider2D>(self);
    dynamic_array<Vector2f> list(kMemTempAlloc);
    // The list lives only until this function returns, so the polygon has to take its own copy of
    // the points. A null array reaches SetPath as a count of 0.
    Physics2DBindingPoints(points, list);
    polygon.SetPath(index, list.data(), list.size());
}

namespace
{
// These objects are never used by name: constructing them during static initialisation pairs each
// managed method name with its native function. The string must match the managed declaration
// exactly, and the function's parameters must match what the managed side passes, with vectors,
// filter and single hit by reference.
ScriptingBindingNative s_Physics2DQueriesHitTriggers("ZolvaEngine.Physics2D::get_queriesHitTriggers", &Physics2D_get_queriesHitTriggers);
ScriptingBindingNative s_Physics2DRaycast("ZolvaEngine.Physics2D::Raycast_Internal_Injected", &Physics2D_Raycast_Internal_Injected);
ScriptingBindingNative s_Physics2DRaycastNonAlloc("ZolvaEngine.Physics2D::RaycastNonAlloc_Internal_Injected", &Physics2D_RaycastNonAlloc_Internal_Injected);
ScriptingBindingNative s_Physics2DRayIntersectionAll("ZolvaEngine.Physics2D::GetRayIntersectionAll_Internal_Injected",
                                                     &Physics2D_GetRayIntersectionAll_Internal_Injected);
ScriptingBindingNative s_Physics2DRayIntersectionNonAlloc("ZolvaEngine.Physics2D::GetRayIntersectionNonAlloc_Internal_Injected",
                                                          &Physics2D_GetRayIntersectionNonAlloc_Internal_Injected);
ScriptingBindingNative s_Collider2DIsTrigger("ZolvaEngine.Collider2D::set_isTrigger", &Collider2D_set_isTrigger);
ScriptingBindingNative s_Collider2DSharedMaterial("ZolvaEngine.Collider2D::set_sharedMaterial", &Collider2D_set_sharedMaterial);
ScriptingBindingNative s_EdgeCollider2DPoints("ZolvaEngine.EdgeCollider2D::set_points", &EdgeCollider2D_set_points);
ScriptingBindingNative s_PolygonCollider2DPathCount("ZolvaEngine.PolygonCollider2D::set_pathCount", &PolygonCollider2D_set_pathCount);
ScriptingBindingNative s_PolygonCollider2DSetPath("ZolvaEngine.PolygonCollider2D::SetPath_Internal", &PolygonCollider2D_SetPath_Internal);
}
