// ZolvaEngine.EventSystems.PhysicsRaycaster and Physics2DRaycaster: raycasters over 3D and 2D
// colliders seen through a camera (the one on the same object, else the main camera). The physics
// queries come through the widget library's query cache; while the physics layer registers none,
// these raycasters find nothing.

#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ReflectionMethodsCache.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <cmath>
#include <limits>
#include <string>

// Class handle for the renderer lookup in Physics2DRaycaster_Raycast.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// The engine calls below are bound by the signature text, so each string and the C++ type beside
// it must change together.
KAVRIN_EXTERN(PhysicsRaycaster_CameraDepth_Native, "ZolvaEngine.Camera::get_depth()", float(Camera*));
KAVRIN_EXTERN(PhysicsRaycaster_MainCamera_Native, "ZolvaEngine.Camera::get_main()", Camera*());
KAVRIN_EXTERN(PhysicsRaycaster_FindObject_Native, "ZolvaEngine.Object::FindObjectFromInstanceID(System.Int32)", Object*(int32_t));
KAVRIN_EXTERN(PhysicsRaycaster_SortingLayerID_Native, "ZolvaEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*));
KAVRIN_EXTERN(PhysicsRaycaster_SortingOrder_Native, "ZolvaEngine.Renderer::get_sortingOrder()", int32_t(Renderer*));

// The largest hit buffer a raycaster keeps: the size is serialized data, so it is bounded.
constexpr int32_t kPhysicsRaycasterMaxBuffer = 65536;

// Asks the engine's own inequality operator instead of comparing raw pointers, so the engine
// decides what counts as null. T must be an engine Object type, because the pointer is
// reinterpreted without a check.
template <class T>
bool PhysicsRaycasterAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

// Sets the mask and nothing else. A maximum of 0 selects the queries that return a fresh array.
void PhysicsRaycaster_ctor(PhysicsRaycaster* self) { self->m_EventMask = LayerMask{kNoEventMaskSet}; }

bool PhysicsRaycasterRectContains(Rect rect, Vector2 point)
{
    // The lower edges belong to the rect and the upper ones do not: with x from 0 and a width of
    // 800, 0 is inside and 800 is outside, so two viewports side by side never both claim their
    // shared edge. A negative size or a NaN coordinate contains nothing.
    return point.x >= rect.m_XMin && point.x < rect.m_XMin + rect.m_Width && point.y >= rect.m_YMin && point.y < rect.m_YMin + rect.m_Height;
}

// The game object of the component a hit names (its collider), or null when the id names nothing alive.
GameObject* PhysicsRaycasterHitObject(int32_t colliderID)
{
    // Id 0 stands for no collider and skips the engine lookup.
    if (colliderID == 0)
        return nullptr;
    Object* found = PhysicsRaycaster_FindObject_Native(colliderID);
    // The id could resolve to an object of another kind, so the type is checked before the cast to
    // Component. The alive test comes first because the type test reads the object's header.
    if (!PhysicsRaycasterAlive(found) || kavrin_object_isinst(&found->header, ZolvaEngine_Component) == nullptr)
        return nullptr;
    return Component_get_gameObject(reinterpret_cast<Component*>(found));
}

// The buffer size to use: negative sizes mean none (fresh arrays), sizes past the bound are capped.
int32_t PhysicsRaycasterBufferSize(PhysicsRaycaster* self)
{
    // Zero counts as none too, and the Raycast methods use a result of 0 to choose the allocating
    // query over the buffered one.
    if (self->m_MaxRayIntersections <= 0)
        return 0;
    return self->m_MaxRayIntersections > kPhysicsRaycasterMaxBuffer ? kPhysicsRaycasterMaxBuffer : self->m_MaxRayIntersections;
}

// Makes the buffer again only when the configured size changed; false when there is no buffer to use.
template <class Hit>
bool PhysicsRaycasterEnsureBuffer(PhysicsRaycaster* self, kavrin::ArrayOf<Hit>*& buffer, kavrin::Class* hitClass)
{
    // Compares the configured size, not the capped one. The null test covers the first call, when
    // no buffer exists yet.
    if (self->m_LastMaxRayIntersections != self->m_MaxRayIntersections || buffer == nullptr)
    {
        const int32_t size = PhysicsRaycasterBufferSize(self);
        // Inside the rebuild branch, so the warning appears when the size changes and not on every
        // raycast.
        if (self->m_MaxRayIntersections > kPhysicsRaycasterMaxBuffer)
        {
            const std::string text = "maxRayIntersections " + std::to_string(self->m_MaxRayIntersections) + " is above the limit of " +
                                     std::to_string(kPhysicsRaycasterMaxBuffer) + " hits; " + std::to_string(kPhysicsRaycasterMaxBuffer) +
                                     " hits are collected.";
            Debug_LogText(LogType::Warning, text.c_str(), reinterpret_cast<Object*>(self));
        }
        buffer = static_cast<kavrin::ArrayOf<Hit>*>(kavrin_array_new(hitClass, static_cast<uintptr_t>(size)));
        // Keeps the uncapped value. With 100000 configured, storing 65536 here would look like a
        // change on each call, and the buffer and the warning would be made again every time.
        self->m_LastMaxRayIntersections = self->m_MaxRayIntersections;
    }
    // False makes the Raycast methods return before the query runs.
    return buffer != nullptr && buffer->length > 0;
}

// A query's count kept inside the array it filled.
template <class Hit>
int32_t PhysicsRaycasterClampCount(int32_t count, kavrin::ArrayOf<Hit>* hits)
{
    // A null array has length 0, so the count becomes 0. For eight slots, a reported 12 becomes 8
    // and -1 becomes 0; the sort and the loops index by this count without another check.
    const int32_t length = hits ? static_cast<int32_t>(hits->length) : 0;
    return count < 0 ? 0 : (count > length ? length : count);
}

float PhysicsRaycasterDistance(Vector3 a, Vector3 b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// These two wrappers are what the class registration binds. The second drops the bool, so a script
// caller sees failure as a default ray and a distance of 0.
Camera* PhysicsRaycaster_get_eventCameraSlot(PhysicsRaycaster* self) { return PhysicsRaycaster_get_eventCamera(self); }
void PhysicsRaycaster_ComputeRayAndDistanceSlot(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distanceToClipPlane)
{
    PhysicsRaycaster_ComputeRayAndDistance(self, eventData, ray, distanceToClipPlane);
}
}

Camera* PhysicsRaycaster_get_eventCamera(PhysicsRaycaster* self)
{
    // The camera on the same object is looked up again while none is cached or the cached one is
    // gone, so a camera added later is picked up.
    if (!PhysicsRaycasterAlive(self->m_EventCamera))
        self->m_EventCamera = reinterpret_cast<Camera*>(
            GameObject_GetComponentOf(Component_get_gameObject(&self->base.base.base.base.base), ZolvaEngine_Camera));
    if (PhysicsRaycasterAlive(self->m_EventCamera))
        return self->m_EventCamera;
    // The main camera is not cached: each call asks again and follows a change of main camera. The
    // result can be null, so callers test it.
    return PhysicsRaycaster_MainCamera_Native();
}

int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self)
{
    // Goes through the virtual getter, so a subclass that supplies another camera is respected;
    // the mask, ray and raycast methods do the same.
    Camera* camera = BaseRaycaster_get_eventCamera_Virtual(&self->base);
    if (!PhysicsRaycasterAlive(camera))
        return 0xFFFFFF;
    // Truncated toward zero; a NaN depth is 0 and depths past the int range are its ends.
    const float depth = PhysicsRaycaster_CameraDepth_Native(camera);
    // NaN fails both range tests below and would reach the cast, where converting it to int is
    // undefined.
    if (std::isnan(depth))
        return 0;
    // The bound is 2^31, which float holds exactly; INT32_MAX is not representable in float.
    // Values from here up would overflow the cast.
    if (depth >= 2147483648.0f)
        return INT32_MAX;
    if (depth <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(depth);
}

int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self)
{
    Camera* camera = BaseRaycaster_get_eventCamera_Virtual(&self->base);
    // A layer must be in both masks: culling mask 0111 and event mask 0101 give 0101. Without a
    // camera the event mask is not applied at all.
    return PhysicsRaycasterAlive(camera) ? (Camera_get_cullingMask(camera) & self->m_EventMask.m_Mask) : kNoEventMaskSet;
}

LayerMask PhysicsRaycaster_get_eventMask(PhysicsRaycaster* self) { return self->m_EventMask; }
void PhysicsRaycaster_set_eventMask(PhysicsRaycaster* self, LayerMask value) { self->m_EventMask = value; }
int32_t PhysicsRaycaster_get_maxRayIntersections(PhysicsRaycaster* self) { return self->m_MaxRayIntersections; }
// Stores the value unchecked. The next buffered Raycast notices the difference, applies the cap
// and makes the buffer again.
void PhysicsRaycaster_set_maxRayIntersections(PhysicsRaycaster* self, int32_t value) { self->m_MaxRayIntersections = value; }

bool PhysicsRaycaster_ComputeRayAndDistance(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distanceToClipPlane)
{
    // Both outputs are written before the first exit, so they hold defined values when the result
    // is false.
    ray = Ray{};
    distanceToClipPlane = 0.0f;
    Camera* camera = BaseRaycaster_get_eventCamera_Virtual(&self->base);
    if (!PhysicsRaycasterAlive(camera) || eventData == nullptr)
        return false;
    ray = Camera_ScreenPointToRay_Vector3(camera, Vector3{eventData->m_Position.x, eventData->m_Position.y, 0.0f});
    const float projectionDirection = ray.m_Direction.z;
    // The distance along the ray that covers the depth between the clip planes: near 1, far 101
    // and a z direction of 0.5 give 200. The absolute value keeps it positive for rays toward
    // negative z, and a z near 0 gives an unlimited distance instead of a division by almost
    // nothing.
    distanceToClipPlane = Mathf_Approximately(0.0f, projectionDirection)
                              ? std::numeric_limits<float>::infinity()
                              : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / projectionDirection);
    return true;
}

void PhysicsRaycaster_Raycast(PhysicsRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    Camera* camera = BaseRaycaster_get_eventCamera_Virtual(&self->base);
    if (!PhysicsRaycasterAlive(camera) || eventData == nullptr || resultAppendList == nullptr)
        return;
    // A pointer outside this camera's part of the screen hits nothing, which keeps cameras that
    // share the screen apart.
    if (!PhysicsRaycasterRectContains(Camera_get_pixelRect(camera), eventData->m_Position))
        return;
    Ray ray{};
    float distanceToClipPlane = 0.0f;
    // The result is not needed: the camera and the event data were tested above.
    PhysicsRaycaster_ComputeRayAndDistance(self, eventData, ray, distanceToClipPlane);

    UI::ReflectionMethodsCache* queries = UI::ReflectionMethodsCache_get_Singleton();
    const int32_t mask = PhysicsRaycaster_get_finalEventMask(self);
    int32_t hitCount = 0;
    if (PhysicsRaycasterBufferSize(self) == 0)
    {
        if (queries->raycast3DAll == nullptr)
            return;
        // The fresh array replaces m_Hits, and its whole length counts as hits.
        self->m_Hits = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit>*>(&queries->raycast3DAll->base, ray, distanceToClipPlane, mask);
        hitCount = self->m_Hits ? static_cast<int32_t>(self->m_Hits->length) : 0;
    }
    else
    {
        if (queries->getRaycastNonAlloc == nullptr)
            return;
        // The buffer must exist at its size before the query, which writes into it and returns how
        // many hits it found.
        if (!PhysicsRaycasterEnsureBuffer(self, self->m_Hits, ZolvaEngine_RaycastHit))
            return;
        hitCount = PhysicsRaycasterClampCount(
            kavrin::InvokeDelegate<int32_t>(&queries->getRaycastNonAlloc->base, ray, self->m_Hits, distanceToClipPlane, mask), self->m_Hits);
    }
    if (hitCount == 0)
        return;
    // Nearest first. Only the first hitCount entries are sorted, since the rest of a reused buffer
    // may hold hits from an earlier query.
    if (hitCount > 1)
        kavrin::collection_detail::BoundedSort<RaycastHit>(self->m_Hits, hitCount, [](const RaycastHit& a, const RaycastHit& b) {
            return a.m_Distance < b.m_Distance ? -1 : (a.m_Distance > b.m_Distance ? 1 : 0);
        });
    for (int32_t i = 0; i < hitCount; ++i)
    {
        const RaycastHit hit = (*self->m_Hits)[static_cast<uint32_t>(i)];
        GameObject* hitObject = PhysicsRaycasterHitObject(hit.m_Collider);
        if (hitObject == nullptr)
            continue;
        // The last two zeros are the sorting layer and order, which the 2D raycaster fills from a
        // renderer; 3D hits are told apart by distance.
        RaycastResultList_AddHit(resultAppendList, hitObject, &self->base, hit.m_Distance, 0, 0, 0, hit.m_Point, hit.m_Normal, eventData->m_Position);
    }
}

void Physics2DRaycaster_Raycast(Physics2DRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    // Camera, mask, maximum and remembered size live in the base part; only the hit array is this
    // class's own, because its element type differs.
    PhysicsRaycaster* physics = &self->base;
    Camera* camera = BaseRaycaster_get_eventCamera_Virtual(&physics->base);
    if (!PhysicsRaycasterAlive(camera) || eventData == nullptr || resultAppendList == nullptr)
        return;
    Ray ray{};
    float distanceToClipPlane = 0.0f;
    PhysicsRaycaster_ComputeRayAndDistance(physics, eventData, ray, distanceToClipPlane);

    UI::ReflectionMethodsCache* queries = UI::ReflectionMethodsCache_get_Singleton();
    const int32_t mask = PhysicsRaycaster_get_finalEventMask(physics);
    int32_t hitCount = 0;
    if (PhysicsRaycasterBufferSize(physics) == 0)
    {
        if (queries->getRayIntersectionAll == nullptr)
            return;
        // As in the 3D version, a fresh array is kept whole, while the buffered branch below
        // reuses m_Hits2D and trusts only the clamped count.
        self->m_Hits2D = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit2D>*>(&queries->getRayIntersectionAll->base, ray, distanceToClipPlane, mask);
        hitCount = self->m_Hits2D ? static_cast<int32_t>(self->m_Hits2D->length) : 0;
    }
    else
    {
        if (queries->getRayIntersectionAllNonAlloc == nullptr)
            return;
        if (!PhysicsRaycasterEnsureBuffer(physics, self->m_Hits2D, ZolvaEngine_RaycastHit2D))
            return;
        hitCount = PhysicsRaycasterClampCount(
            kavrin::InvokeDelegate<int32_t>(&queries->getRayIntersectionAllNonAlloc->base, ray, self->m_Hits2D, distanceToClipPlane, mask),
            self->m_Hits2D);
    }
    if (hitCount == 0)
        return;
    const Vector3 eye = Transform_get_position(Component_get_transform(&camera->base.base));
    // Hits are appended in the order the query gave them, without the distance sort of the 3D
    // version.
    for (int32_t i = 0; i < hitCount; ++i)
    {
        const RaycastHit2D hit = (*self->m_Hits2D)[static_cast<uint32_t>(i)];
        GameObject* hitObject = PhysicsRaycasterHitObject(hit.m_Collider);
        if (hitObject == nullptr)
            continue;
        // Looked up on the collider's own object, which may have no renderer; layer and order are
        // then 0, and the engine calls are not made on a missing one.
        auto* renderer = reinterpret_cast<Renderer*>(GameObject_GetComponentOf(hitObject, ZolvaEngine_Renderer));
        const Vector3 point{hit.m_Point.x, hit.m_Point.y, 0.0f};
        const bool rendered = PhysicsRaycasterAlive(renderer);
        const int32_t sortingLayer = rendered ? PhysicsRaycaster_SortingLayerID_Native(renderer) : 0;
        const int32_t sortingOrder = rendered ? PhysicsRaycaster_SortingOrder_Native(renderer) : 0;
        // The distance is measured from the camera to the hit on the plane z = 0: an eye at (0, 0,
        // -10) and a hit at (3, 4) give the square root of 125, about 11.18.
        RaycastResultList_AddHit(resultAppendList, hitObject, &physics->base, PhysicsRaycasterDistance(eye, point), 0, sortingLayer, sortingOrder, point,
                                 Vector3{hit.m_Normal.x, hit.m_Normal.y, 0.0f}, eventData->m_Position);
    }
}
}
}

using namespace ZolvaEngine::EventSystems;

// Of the fields, the event mask and the maximum are marked for serialization. The camera, the
// remembered size and the hit array are working state that the methods fill on use.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PhysicsRaycaster, PhysicsRaycaster, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Physics Raycaster\")] public class ZolvaEngine.EventSystems.PhysicsRaycaster : "
                   "ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_FIELD(m_EventCamera, "protected")
    KAVRIN_FIELD(m_EventMask, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_MaxRayIntersections, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_LastMaxRayIntersections, "protected")
    KAVRIN_FIELD(m_Hits, "private")
    KAVRIN_METHOD(PhysicsRaycaster_ctor, "protected .ctor()")
    KAVRIN_METHOD(PhysicsRaycaster_get_eventCameraSlot, "public override get_eventCamera()")
    KAVRIN_METHOD(PhysicsRaycaster_get_depth, "public virtual get_depth()")
    KAVRIN_METHOD(PhysicsRaycaster_get_finalEventMask, "public get_finalEventMask()")
    KAVRIN_METHOD(PhysicsRaycaster_get_eventMask, "public get_eventMask()")
    KAVRIN_METHOD(PhysicsRaycaster_set_eventMask, "public set_eventMask(value)")
    KAVRIN_METHOD(PhysicsRaycaster_get_maxRayIntersections, "public get_maxRayIntersections()")
    KAVRIN_METHOD(PhysicsRaycaster_set_maxRayIntersections, "public set_maxRayIntersections(value)")
    KAVRIN_METHOD(PhysicsRaycaster_ComputeRayAndDistanceSlot, "protected ComputeRayAndDistance(eventData, out ray, out distanceToClipPlane)")
    KAVRIN_METHOD(PhysicsRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_Physics2DRaycaster, Physics2DRaycaster, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Physics 2D Raycaster\")] public class ZolvaEngine.EventSystems.Physics2DRaycaster : "
                   "ZolvaEngine.EventSystems.PhysicsRaycaster")
    KAVRIN_FIELD(m_Hits2D, "private")
    KAVRIN_METHOD(Physics2DRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
KAVRIN_END_CLASS()
