// ZolvaEngine.UI.GraphicRaycaster: answers the event system's pointer ray casts for the graphics
// of its canvas. Cheap rejections (depth, raycast switch, cull, rectangle, far plane) run before a
// graphic's own filter walk; the per-call lists are reused, so a steady cast allocates nothing.

#include "Scripts/UI/GraphicRaycaster.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCollections.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/UI/ReflectionMethodsCache.h"

#include "Runtime/Containers/dynamic_array.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
using EventSystems::PointerEventData;
using EventSystems::RaycastResultList;

// These bindings reach engine functions by their full managed signature, so each string and the
// C++ function type beside it must change together.
KAVRIN_EXTERN(GraphicRaycasterNative_renderMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_sortingOrder, "ZolvaEngine.Canvas::get_sortingOrder()", int32_t(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_renderOrder, "ZolvaEngine.Canvas::get_renderOrder()", int32_t(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_rootCanvas, "ZolvaEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_worldCamera, "ZolvaEngine.Canvas::get_worldCamera()", Camera*(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_canvasDisplay, "ZolvaEngine.Canvas::get_targetDisplay()", int32_t(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_sortingLayerID, "ZolvaEngine.Canvas::get_sortingLayerID()", int32_t(Canvas*));
KAVRIN_EXTERN(GraphicRaycasterNative_cull, "ZolvaEngine.CanvasRenderer::get_cull()", bool(CanvasRenderer*));
// The point is taken by non-const reference, so callers hand in a local copy instead of a value
// they still need afterwards.
KAVRIN_EXTERN(GraphicRaycasterNative_pointInRectangle,
              "ZolvaEngine.RectTransformUtility::PointInRectangle_Injected(ZolvaEngine.Vector2&,ZolvaEngine.RectTransform,ZolvaEngine.Camera)",
              bool(Vector2&, RectTransform*, Camera*));
KAVRIN_EXTERN(GraphicRaycasterNative_mainCamera, "ZolvaEngine.Camera::get_main()", Camera*());
KAVRIN_EXTERN(GraphicRaycasterNative_screenToViewport,
              "ZolvaEngine.Camera::ScreenToViewportPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)", void(Camera*, Vector3&, Vector3&));
KAVRIN_EXTERN(GraphicRaycasterNative_screenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(GraphicRaycasterNative_screenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

// Only these two modes are tested by name. Any other mode takes the remaining path in the event
// camera lookup, where a missing world camera is replaced by the main camera.
constexpr int32_t kRenderModeOverlay = 0;
constexpr int32_t kRenderModeCamera = 1;

// The engine's own inequality operator is used instead of a pointer test, because a destroyed
// object can still have a non-null pointer. T must be an engine Object type, since the cast is
// unchecked.
template <class T>
bool GraphicRaycasterAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

GraphicRaycasterStatics* GraphicRaycasterShared()
{
    return kavrin::ClassStatics<GraphicRaycasterStatics>(ZolvaEngine_UI_GraphicRaycaster);
}

void GraphicRaycaster_cctor()
{
    auto* sorted = reinterpret_cast<GraphicList*>(kavrin_object_new(List_RaycasterGraphic));
    GraphicRaycasterShared()->s_SortedGraphics = sorted;
}

// Highest depth first: the second graphic's depth compared with the first's.
int32_t GraphicRaycaster_CompareDepth(Graphic* g1, Graphic* g2)
{
    // Two explicit comparisons are used because subtracting the depths could overflow. With depths
    // 7 and 3, d2 < d1 gives -1, so the graphic at depth 7 comes first; equal depths give 0.
    const int32_t d1 = Graphic_get_depth(g1);
    const int32_t d2 = Graphic_get_depth(g2);
    return d2 < d1 ? -1 : (d2 > d1 ? 1 : 0);
}

Transform* GraphicRaycasterTransformOf(Component* component) { return Component_get_transform(component); }

// Turns the unit z axis by the transform's world rotation, which gives the direction the object
// faces.
Vector3 GraphicRaycasterForward(Transform* transform)
{
    return Quaternion_op_Multiply(Transform_get_rotation(transform), Vector3{0.0f, 0.0f, 1.0f});
}

// Within the int range the display lookup converts the position to (a conversion of anything else
// is undefined); every such pointer is far off any screen.
bool GraphicRaycasterOnAnyScreen(Vector2 v)
{
    // 2147483520 is 2^31 - 128, and the next float up is 2^31 itself, which no longer fits an
    // int32. NaN fails both comparisons and infinity exceeds the limit, so neither gets through.
    constexpr float kLimit = 2147483520.0f;   // the largest float below 2^31
    return std::fabs(v.x) <= kLimit && std::fabs(v.y) <= kLimit;
}

// The first hit's distance of a physics answer, or `current` when there is none.
template <class Hit>
float GraphicRaycasterFirstDistance(kavrin::ArrayOf<Hit>* hits, float current)
{
    // Only element 0 is looked at, so the answer relies on the order in which the physics query
    // returns its hits. A null array and an empty one both leave the caller's distance as it was.
    if (hits == nullptr || hits->length == 0)
        return current;
    return kavrin::ArrayElements<Hit>(hits)[0].m_Distance;
}
}

void GraphicRaycaster_ctor(GraphicRaycaster* self)
{
    self->m_IgnoreReversedGraphics = true;
    self->m_BlockingObjects = BlockingObjects::None;
    // A mask of -1 has every bit set, so objects on all layers can block until the mask is
    // narrowed.
    self->m_BlockingMask = LayerMask{-1};
    // This list is created once and then cleared and refilled by each cast, so the code that uses
    // it never checks it for null.
    self->m_RaycastResults = reinterpret_cast<GraphicList*>(kavrin_object_new(List_RaycasterGraphic));
}

bool GraphicRaycaster_get_ignoreReversedGraphics(GraphicRaycaster* self) { return self->m_IgnoreReversedGraphics; }
void GraphicRaycaster_set_ignoreReversedGraphics(GraphicRaycaster* self, bool value) { self->m_IgnoreReversedGraphics = value; }
BlockingObjects GraphicRaycaster_get_blockingObjects(GraphicRaycaster* self) { return self->m_BlockingObjects; }
void GraphicRaycaster_set_blockingObjects(GraphicRaycaster* self, BlockingObjects value) { self->m_BlockingObjects = value; }

Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self)
{
    // The cached canvas is used for as long as it is alive. A destroyed one is looked up again on
    // the same game object, and a failed lookup is simply repeated on the next call.
    if (GraphicRaycasterAlive(self->m_Canvas))
        return self->m_Canvas;
    self->m_Canvas = reinterpret_cast<Canvas*>(Component_GetComponentOf(&self->base.base.base.base.base, ZolvaEngine_Canvas));
    // A dead or missing canvas is turned into a plain nullptr, which is why callers can use an
    // ordinary pointer comparison on the result.
    return GraphicRaycasterAlive(self->m_Canvas) ? self->m_Canvas : nullptr;
}

int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    // Only an overlay canvas reports its sorting order. In the other modes, or without a canvas,
    // the result is the smallest int, which ranks below every real order.
    if (canvas != nullptr && GraphicRaycasterNative_renderMode(canvas) == kRenderModeOverlay)
        return GraphicRaycasterNative_sortingOrder(canvas);
    return std::numeric_limits<int32_t>::min();
}

int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    if (canvas != nullptr && GraphicRaycasterNative_renderMode(canvas) == kRenderModeOverlay)
    {
        // The render order comes from the root canvas, so canvases nested under the same root
        // report the same priority.
        Canvas* root = GraphicRaycasterNative_rootCanvas(canvas);
        return GraphicRaycasterAlive(root) ? GraphicRaycasterNative_renderOrder(root) : std::numeric_limits<int32_t>::min();
    }
    return std::numeric_limits<int32_t>::min();
}

// Picks the camera that pointer positions are interpreted with, where nullptr means plain screen
// space. An overlay canvas gets nullptr even if a world camera is assigned, and so does a
// camera-mode canvas whose camera is missing. The remaining mode uses the world camera, then the
// main camera, and nullptr if neither is alive.
Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    if (canvas == nullptr)
        return nullptr;
    const int32_t renderMode = GraphicRaycasterNative_renderMode(canvas);
    Camera* worldCamera = GraphicRaycasterNative_worldCamera(canvas);
    if (renderMode == kRenderModeOverlay || (renderMode == kRenderModeCamera && !GraphicRaycasterAlive(worldCamera)))
        return nullptr;
    if (GraphicRaycasterAlive(worldCamera))
        return worldCamera;
    Camera* main = GraphicRaycasterNative_mainCamera();
    return GraphicRaycasterAlive(main) ? main : nullptr;
}

// Appends this canvas's hits to resultAppendList and never clears it, so results already there are
// kept. The steps run in order: settle camera and display, reject pointers outside the view, find
// the nearest blocking object, collect the graphics under the pointer, then filter those by facing
// and distance. An early return leaves the list untouched.
void GraphicRaycaster_Raycast(GraphicRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    Canvas* canvas = GraphicRaycaster_get_canvas(self);
    if (canvas == nullptr || eventData == nullptr || resultAppendList == nullptr)
        return;
    IndexedSet* canvasGraphics = GraphicRegistry_GetGraphicsForCanvas(canvas);
    if (canvasGraphics == nullptr || IndexedSet_get_Count(canvasGraphics) == 0)
        return;
    // A pointer at no finite position, or beyond the int range, is over nothing.
    if (!GraphicRaycasterOnAnyScreen(eventData->m_Position))
        return;

    // The camera is asked for through the virtual slot, so a derived raycaster that overrides it
    // is respected for the whole cast.
    Camera* currentEventCamera = EventSystems::BaseRaycaster_get_eventCamera_Virtual(&self->base);
    const bool hasCamera = GraphicRaycasterAlive(currentEventCamera);
    const int32_t renderMode = GraphicRaycasterNative_renderMode(canvas);
    // An overlay canvas, or one without a camera, belongs to its own target display. Otherwise the
    // camera's target display decides.
    const int32_t displayIndex = (renderMode == kRenderModeOverlay || !hasCamera) ? GraphicRaycasterNative_canvasDisplay(canvas)
                                                                                  : Camera_get_targetDisplay(currentEventCamera);

    // The answer carries the position on the display in x and y and the display's index in z. An
    // all-zero answer falls back to the raw pointer position, with no display comparison.
    Vector3 eventPosition = Display_RelativeMouseAt(Vector3{eventData->m_Position.x, eventData->m_Position.y, 0.0f});
    if (eventPosition.x != 0.0f || eventPosition.y != 0.0f || eventPosition.z != 0.0f)
    {
        // The pointer is on another display than this canvas's.
        if (static_cast<int32_t>(eventPosition.z) != displayIndex)
            return;
    }
    else
        eventPosition = Vector3{eventData->m_Position.x, eventData->m_Position.y, 0.0f};

    // Holds the pointer as a fraction of the view, 0 to 1 on each axis. At x = 960 on a screen
    // 1920 wide it is 0.5, and at x = 2000 it is about 1.04, which ends the cast.
    Vector2 viewport{};
    if (!hasCamera)
    {
        float width = static_cast<float>(GraphicRaycasterNative_screenWidth());
        float height = static_cast<float>(GraphicRaycasterNative_screenHeight());
        kavrin::ArrayOf<Display*>* displays = Display_Statics()->displays;
        // The test for a positive index comes first, so a negative one never reaches the unsigned
        // comparison. Display 0 and indices past the end of the array keep the Screen size read
        // above.
        if (displayIndex > 0 && displays != nullptr && static_cast<uint32_t>(displayIndex) < displays->length)
        {
            Display* display = kavrin::ArrayElements<Display*>(displays)[displayIndex];
            width = static_cast<float>(Display_get_systemWidth(display));
            height = static_cast<float>(Display_get_systemHeight(display));
        }
        viewport = Vector2{eventPosition.x / width, eventPosition.y / height};
    }
    else
    {
        Vector3 result{};
        // The binding takes its input by non-const reference, so it gets a copy; eventPosition is
        // needed again for the ray, the collection and the reported hits.
        Vector3 screen = eventPosition;
        GraphicRaycasterNative_screenToViewport(currentEventCamera, screen, result);
        viewport = Vector2{result.x, result.y};
    }
    // Written as "inside" so that a NaN (a zero-sized screen) is outside too.
    if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f))
        return;

    // The largest float stands for "nothing blocks", so an ordinary distance passes the later
    // comparison unless a physics query replaces this value.
    float hitDistance = std::numeric_limits<float>::max();
    Ray ray{};
    if (hasCamera)
        ray = Camera_ScreenPointToRay_Vector3(currentEventCamera, eventPosition);
    // Overlay canvases skip the physics queries altogether, so scene objects never block their
    // graphics.
    if (renderMode != kRenderModeOverlay && self->m_BlockingObjects != BlockingObjects::None)
    {
        float blockingRange = 100.0f;
        if (hasCamera)
        {
            // The depth between the clip planes is divided by the ray's z component, because a
            // slanted ray has to travel further to cover it. With planes at 1 and 101 and a z of
            // 0.5, the range is 100 / 0.5 = 200. A z close to zero would make the division blow
            // up, so the range becomes infinite instead.
            const float projectionDirection = ray.m_Direction.z;
            blockingRange = Mathf_Approximately(0.0f, projectionDirection)
                                ? std::numeric_limits<float>::infinity()
                                : std::fabs((Camera_get_farClipPlane(currentEventCamera) - Camera_get_nearClipPlane(currentEventCamera)) /
                                            projectionDirection);
        }
        ReflectionMethodsCache* cache = ReflectionMethodsCache_get_Singleton();
        const int32_t mask = self->m_BlockingMask.m_Mask;
        // The physics functions are reached through cached delegates that may be null. In that
        // case the query is skipped and nothing of that kind blocks.
        if ((self->m_BlockingObjects == BlockingObjects::ThreeD || self->m_BlockingObjects == BlockingObjects::All) && cache->raycast3D != nullptr &&
            cache->raycast3DAll != nullptr)
        {
            auto* hits = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit>*>(&cache->raycast3DAll->base, ray, blockingRange, mask);
            hitDistance = GraphicRaycasterFirstDistance(hits, hitDistance);
        }
        // With All, both queries run. Passing the current hitDistance as the fallback keeps the 3D
        // answer when the 2D query finds nothing.
        if ((self->m_BlockingObjects == BlockingObjects::TwoD || self->m_BlockingObjects == BlockingObjects::All) && cache->raycast2D != nullptr &&
            cache->getRayIntersectionAll != nullptr)
        {
            auto* hits = kavrin::InvokeDelegate<kavrin::ArrayOf<RaycastHit2D>*>(&cache->getRayIntersectionAll->base, ray, blockingRange, mask);
            hitDistance = GraphicRaycasterFirstDistance(hits, hitDistance);
        }
    }

    // CollectGraphics only appends, so hits from the previous cast must be removed first or they
    // would be reported again.
    kavrin::list_detail::Clear(self->m_RaycastResults);
    // A camera that is not alive is passed as a plain nullptr, because CollectGraphics tests it
    // with an ordinary pointer comparison.
    GraphicRaycaster_CollectGraphics(hasCamera ? currentEventCamera : nullptr, Vector2{eventPosition.x, eventPosition.y}, canvasGraphics,
                                     self->m_RaycastResults);

    // The same for every hit of this call.
    const int32_t sortingLayer = GraphicRaycasterNative_sortingLayerID(canvas);
    const int32_t sortingOrder = GraphicRaycasterNative_sortingOrder(canvas);
    // Without a camera the view is taken to look along positive z, so an unrotated graphic counts
    // as facing the viewer.
    const Vector3 viewForward =
        hasCamera ? GraphicRaycasterForward(GraphicRaycasterTransformOf(&currentEventCamera->base.base)) : Vector3{0.0f, 0.0f, 1.0f};
    const int32_t totalCount = kavrin::list_detail::GetCount(self->m_RaycastResults);
    for (int32_t index = 0; index < totalCount; ++index)
    {
        Graphic* graphic = kavrin::list_detail::GetItem(self->m_RaycastResults, index);
        GameObject* go = Component_get_gameObject(&graphic->base.base.base.base);
        Transform* graphicTransform = GraphicRaycasterTransformOf(&graphic->base.base.base.base);
        if (self->m_IgnoreReversedGraphics)
        {
            // A graphic faces the viewer when its forward axis points the same way as the view.
            // Unrotated under a view along z, the dot product is 1 and it stays; turned 180
            // degrees about y, it is -1 and the graphic is dropped.
            const Vector3 graphicForward = GraphicRaycasterForward(graphicTransform);
            // A graphic seen exactly edge-on (a dot product of 0) is dropped too.
            if (!(Vector3_Dot(viewForward, graphicForward) > 0.0f))
                continue;
        }
        // Stays 0 for overlay canvases and casts without a camera, since there is no ray to
        // measure along.
        float distance = 0.0f;
        if (hasCamera && renderMode != kRenderModeOverlay)
        {
            const Vector3 transForward = Transform_get_forward(graphicTransform);
            const Vector3 position = Transform_get_position(graphicTransform);
            const Vector3 toGraphic{position.x - ray.m_Origin.x, position.y - ray.m_Origin.y, position.z - ray.m_Origin.z};
            // Intersects the ray with the graphic's plane: the offset to the plane along its
            // normal, divided by the ray's progress along that normal. For a plane 10 units ahead
            // facing along z, a ray with direction z of 1 gives 10, and a slanted one with z of
            // 0.5 gives 20.
            distance = Vector3_Dot(transForward, toGraphic) / Vector3_Dot(transForward, ray.m_Direction);
            if (distance < 0.0f)
                continue;   // behind the camera
        }
        // A tie counts as blocked. With a blocking object at 8, a graphic at 5 is reported, while
        // those at 8 and 10 are not.
        if (distance >= hitDistance)
            continue;   // a blocking object is nearer

        // Hits are added in the collected order, highest depth first. The sorting layer and order
        // come from the canvas, while the depth is read from the graphic itself.
        EventSystems::RaycastResultList_AddHit(resultAppendList, go, &self->base, distance, Graphic_get_depth(graphic), sortingLayer, sortingOrder,
                                               Vector3{}, Vector3{}, Vector2{eventPosition.x, eventPosition.y});
    }
}

namespace
{
// Pairs a graphic with its depth so that sorting reads a stored number. The depth is a placeholder
// 0 until the collection loop has finished.
struct GraphicRaycasterDepthEntry
{
    Graphic* graphic;
    int32_t depth;
};

// CompareDepth's order over depths read once, by the same bounded heap sort the list's Sort runs, so
// that the graphics (equal depths included) come out as the comparison delegate ordered them,
// without a delegate call and two depth lookups per comparison.
void GraphicRaycasterHeapSortByDepth(GraphicRaycasterDepthEntry* entries, int64_t count)
{
    // Must give the same signs as GraphicRaycaster_CompareDepth: negative when a has the greater
    // depth and so belongs in front.
    auto compare = [](const GraphicRaycasterDepthEntry& a, const GraphicRaycasterDepthEntry& b) {
        return b.depth < a.depth ? -1 : (b.depth > a.depth ? 1 : 0);
    };
    // Restores the heap below root within [root, end). The entry that sorts last, the one with the
    // lowest depth, rises to the top, and entries at or beyond end are left alone.
    auto siftDown = [&](int64_t root, int64_t end) {
        for (;;)
        {
            int64_t child = 2 * root + 1;
            if (child >= end)
                return;
            // Moves to the right child when it sorts after the left one. The bounds check must
            // come first, because the last parent may have only one child.
            if (child + 1 < end && compare(entries[child], entries[child + 1]) < 0)
                ++child;
            // Stopping on equality as well avoids swapping equal depths, which is part of what
            // fixes the order of ties.
            if (compare(entries[root], entries[child]) >= 0)
                return;
            std::swap(entries[root], entries[child]);
            root = child;
        }
    };
    // Starts at the last entry that has a child: with 5 entries, 5 / 2 - 1 = 1, so entries 1 and 0
    // are sifted. For 0 or 1 entries the start is -1 and the loop is skipped, which needs the
    // signed index.
    for (int64_t i = count / 2 - 1; i >= 0; --i)
        siftDown(i, count);
    // Each pass moves the lowest remaining depth to the back, so depths 2, 9, 5 end up as 9, 5, 2.
    // The sort is not stable: two entries of equal depth come out swapped. Another sort algorithm
    // could therefore change which of two tied graphics is reported first.
    for (int64_t end = count - 1; end > 0; --end)
    {
        std::swap(entries[0], entries[end]);
        siftDown(0, end);
    }
}
}

// Appends the graphics under the pointer to results, highest depth first, without clearing the
// list. eventCamera must be a live camera or nullptr; with nullptr the far plane test is skipped.
void GraphicRaycaster_CollectGraphics(Camera* eventCamera, Vector2 pointerPosition, IndexedSet* foundGraphics, GraphicList* results)
{
    // Candidates go into a temporary array local to this call, so results is touched only once all
    // tests and the sort are done.
    dynamic_array<GraphicRaycasterDepthEntry> hits(kMemTempAlloc);
    const int32_t totalCount = IndexedSet_get_Count(foundGraphics);
    for (int32_t i = 0; i < totalCount; ++i)
    {
        auto* graphic = reinterpret_cast<Graphic*>(IndexedSet_get_Item(foundGraphics, i));
        // A graphic destroyed without leaving the registry answers nothing.
        if (!GraphicRaycasterAlive(graphic))
            continue;
        // The tests run left to right and stop at the first rejection, so the renderer is fetched
        // and asked for its cull state only for graphics that have a depth other than -1 and
        // accept ray casts.
        if (Graphic_get_depth(graphic) == -1 || !Graphic_Virtual_get_raycastTarget(graphic) ||
            GraphicRaycasterNative_cull(Graphic_get_canvasRenderer(graphic)))
            continue;
        RectTransform* rectTransform = Graphic_get_rectTransform(graphic);
        // A fresh copy for each graphic, since the rectangle test takes it by non-const reference
        // and the unchanged position is still needed for the graphic's own test.
        Vector2 screenPoint = pointerPosition;
        if (!GraphicRaycasterNative_pointInRectangle(screenPoint, rectTransform, eventCamera))
            continue;
        // The z of a screen point is its distance in front of the camera, in world units. Only the
        // transform's position is checked, so with a far plane at 1000 a graphic whose position
        // lies at 1200 is dropped whatever its size.
        if (eventCamera != nullptr &&
            Camera_WorldToScreenPoint(eventCamera, Transform_get_position(&rectTransform->base)).z > Camera_get_farClipPlane(eventCamera))
            continue;
        // The virtual call lets a derived graphic apply its own hit test. It runs last because it
        // is the most expensive check.
        if (Graphic_Virtual_Raycast(graphic, pointerPosition, eventCamera))
            hits.push_back(GraphicRaycasterDepthEntry{graphic, 0});
    }
    // The depths as the sort would have read them: after every graphic's own test ran.
    for (GraphicRaycasterDepthEntry& hit : hits)
        hit.depth = Graphic_get_depth(hit.graphic);
    // An empty array is fine here, as both loops of the sort do nothing for a count of 0.
    GraphicRaycasterHeapSortByDepth(hits.data(), static_cast<int64_t>(hits.size()));
    for (const GraphicRaycasterDepthEntry& hit : hits)
        kavrin::list_detail::Add(results, hit.graphic);
}

// Empties the shared static list but keeps the list object, which the static constructor creates.
void GraphicRaycaster_ResetForTests() { kavrin::list_detail::Clear(GraphicRaycasterShared()->s_SortedGraphics); }

namespace
{
// The function registered as the get_eventCamera override, so it is what the virtual lookup in
// Raycast reaches unless a derived class overrides it again.
Camera* GraphicRaycasterEventCameraSlot(GraphicRaycaster* self) { return GraphicRaycaster_get_eventCamera(self); }
}
}
}

using namespace ZolvaEngine::UI;

// The raycaster's m_BlockingObjects is a serialized field of this int-based enum, so renumbering a
// member would change what already saved data means.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GraphicRaycaster_BlockingObjects, BlockingObjects, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.GraphicRaycaster/BlockingObjects : int")
    KAVRIN_ENUM_VALUE(None, BlockingObjects::None)
    KAVRIN_ENUM_VALUE(TwoD, BlockingObjects::TwoD)
    KAVRIN_ENUM_VALUE(ThreeD, BlockingObjects::ThreeD)
    KAVRIN_ENUM_VALUE(All, BlockingObjects::All)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GraphicRaycaster, GraphicRaycaster, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Graphic Raycaster\")] [ZolvaEngine.RequireComponent(\"ZolvaEngine.Canvas\")] "
                   "public class ZolvaEngine.UI.GraphicRaycaster : ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_FIELD(m_IgnoreReversedGraphics, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"ignoreReversedGraphics\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_BlockingObjects, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_BlockingMask, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Canvas, "private")
    KAVRIN_FIELD(m_RaycastResults, "private")
    KAVRIN_STATICS(GraphicRaycasterStatics)
    KAVRIN_STATIC_FIELD(s_SortedGraphics, "private static")
    KAVRIN_STATIC_FIELD(s_SortByDepth, "private static")
    KAVRIN_METHOD(GraphicRaycaster_cctor, ".cctor()")
    KAVRIN_METHOD(GraphicRaycaster_ctor, "protected .ctor()")
    KAVRIN_METHOD(GraphicRaycaster_get_sortOrderPriority, "public override get_sortOrderPriority()")
    KAVRIN_METHOD(GraphicRaycaster_get_renderOrderPriority, "public override get_renderOrderPriority()")
    KAVRIN_METHOD(GraphicRaycaster_get_ignoreReversedGraphics, "public get_ignoreReversedGraphics()")
    KAVRIN_METHOD(GraphicRaycaster_set_ignoreReversedGraphics, "public set_ignoreReversedGraphics(value)")
    KAVRIN_METHOD(GraphicRaycaster_get_blockingObjects, "public get_blockingObjects()")
    KAVRIN_METHOD(GraphicRaycaster_set_blockingObjects, "public set_blockingObjects(value)")
    KAVRIN_METHOD(GraphicRaycaster_get_canvas, "private get_canvas()")
    KAVRIN_METHOD(GraphicRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
    KAVRIN_METHOD(GraphicRaycasterEventCameraSlot, "public override get_eventCamera()")
    KAVRIN_METHOD(GraphicRaycaster_CollectGraphics, "private static Raycast(eventCamera, pointerPosition, foundGraphics, results)")
    KAVRIN_METHOD(GraphicRaycaster_CompareDepth, "private static CompareDepth(g1, g2)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_RaycasterGraphic, ZolvaEngine::UI::Graphic*, "ZolvaEngine.UI.Graphic", ZolvaEngine::kUIAssembly)
