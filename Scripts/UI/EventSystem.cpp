// ZolvaEngine.EventSystems.EventSystem: drives UI input for a scene. The first enabled system
// (`current`) ticks its input modules each frame, lets the one that should be active process, owns
// the selection and sends deselect/select when it changes, and casts rays through every registered
// raycaster with the one order that decides which hit lies on top.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Runtime/Containers/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Decides which UI input module runs, which object is selected and how ray-cast hits are ordered.
// Enabled systems sit in a static list whose first entry is the current one; Update does nothing
// for the others, and for that one ticks the modules, picks the active one and lets it process.
// Selection changes go through a guarded deselect, store, select sequence, whether they come from
// the system or from an event record. RaycastAll gathers the hits of the live, active raycasters
// and sorts them natively in the order RaycastComparer defines, by a distance sort, packed keys or
// a merge sort, depending on what the hits have in common.
KAVRIN_EXTERN(EventSystem_CameraDepth_Native, "ZolvaEngine.Camera::get_depth()", float(Camera*));
// Turns a sorting layer's id into the value that ranks it. An id only tells layers apart, so the
// orderings below test ids for difference and compare values for rank.
KAVRIN_EXTERN(EventSystem_LayerValueFromID_Native, "ZolvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t));

// Storage shared by all event systems, filled by EventSystem_cctor and reached through
// EventSystemStaticsBlock.
struct EventSystemStatics
{
    // Enabled systems, with the current one at index 0. OnEnable appends, OnDisable removes and
    // set_current moves an entry to the front.
    EventSystemList* m_EventSystems;
    kavrin::Comparison<RaycastResult>* s_RaycastComparer;
};

EventSystemStatics* EventSystemStaticsBlock() { return kavrin::ClassStatics<EventSystemStatics>(ZolvaEngine_EventSystems_EventSystem); }

// The list must exist before a system is enabled or `current` is read, because those paths use it
// without a null test.
void EventSystem_cctor()
{
    EventSystemStatics* statics = EventSystemStaticsBlock();
    statics->m_EventSystems = reinterpret_cast<EventSystemList*>(kavrin_object_new(List_EventSystem));
    // The lookup goes by name and parameter count, so "RaycastComparer" and 2 must stay in step
    // with the method bound at the end of the file.
    kavrin::Method* compare = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventSystem, "RaycastComparer", 2);
    // The delegate has no target object because the comparer is static.
    statics->s_RaycastComparer = reinterpret_cast<kavrin::Comparison<RaycastResult>*>(kavrin_delegate_new(List_RaycastResult_Comparison, nullptr, compare));
}

// Sets the defaults: an empty module list that UpdateModules fills later, navigation events on, a
// drag threshold of 10, and focus assumed until OnApplicationFocus reports otherwise.
void EventSystem_ctor(EventSystem* self)
{
    self->m_SystemInputModules = reinterpret_cast<BaseInputModuleList*>(kavrin_object_new(List_BaseInputModule));
    self->m_sendNavigationEvents = true;
    self->m_DragThreshold = 10;
    self->m_HasFocus = true;
}

// Tests with the engine's own inequality, so a destroyed object counts as absent although its
// reference is not null. A plain pointer test would let it through. T must be an engine object
// type, since the pointer is reinterpreted as Object.
template <class T>
bool EventSystemAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

// Gives text for a log or for ToString without asking a null or destroyed object for its name.
std::string EventSystemObjectText(Object* object)
{
    if (!EventSystemAlive(object))
        return "null";
    return ScriptText(ObjectText(&object->header));
}

// Compares instead of subtracting, because a difference can overflow: a raycaster that is gone has
// order INT32_MIN, and INT32_MIN minus 1 does not fit in 32 bits.
int32_t EventSystemCompareInts(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Single's CompareTo: not-a-number is below every number and equal to itself.
int32_t EventSystemCompareFloats(float a, float b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    // The three tests above all fail only when at least one side is not a number, so from here on
    // the answer depends on which side that is.
    if (std::isnan(a))
        return std::isnan(b) ? 0 : -1;
    return 1;
}

// The base's defaults stand for a result without a live raycaster (one destroyed while the hits
// were gathered): its own members may no longer answer.
Camera* EventSystemModuleCamera(BaseRaycaster* module) { return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr; }
// INT32_MIN ranks a raycaster that is gone behind one with any larger sort order, since larger
// orders come first.
int32_t EventSystemSortOrder(BaseRaycaster* module)
{
    return EventSystemAlive(module) ? BaseRaycaster_get_sortOrderPriority_Virtual(module) : INT32_MIN;
}
int32_t EventSystemRenderOrder(BaseRaycaster* module)
{
    return EventSystemAlive(module) ? BaseRaycaster_get_renderOrderPriority_Virtual(module) : INT32_MIN;
}

// Gives the event system a record belongs to, or null. The record holds it as a plain object
// reference, so its class is checked before the cast. The BaseEventData accessors near the end of
// the file all go through here.
EventSystem* EventSystemOfRecord(BaseEventData* self)
{
    // A destroyed system reads as none: its record then has no module and no selection.
    if (self == nullptr || self->m_EventSystem == nullptr ||
        kavrin_object_isinst(self->m_EventSystem, ZolvaEngine_EventSystems_EventSystem) == nullptr ||
        !EventSystemAlive(reinterpret_cast<EventSystem*>(self->m_EventSystem)))
        return nullptr;
    return reinterpret_cast<EventSystem*>(self->m_EventSystem);
}

// The selection guard is cleared on every way out, a raising handler included.
struct EventSystemSelectionGuard
{
    // Build this only after testing m_SelectionGuard. A second guard on the same system would
    // clear the flag in its destructor while the outer selection was still running.
    explicit EventSystemSelectionGuard(EventSystem* system) : self(system) { self->m_SelectionGuard = true; }
    ~EventSystemSelectionGuard() { self->m_SelectionGuard = false; }
    // Copying is ruled out because each copy's destructor would clear the flag as well, possibly
    // too early.
    EventSystemSelectionGuard(const EventSystemSelectionGuard&) = delete;
    EventSystemSelectionGuard& operator=(const EventSystemSelectionGuard&) = delete;
    EventSystem* self;
};
}

// Gives the first entry of the list, or null when no system is enabled. As OnEnable appends, the
// system enabled earliest stays current until it is disabled or set_current puts another in front.
EventSystem* EventSystem_get_current()
{
    EventSystemList* systems = EventSystemStaticsBlock()->m_EventSystems;
    return kavrin::list_detail::GetCount(systems) > 0 ? kavrin::list_detail::GetItem(systems, 0) : nullptr;
}

// Makes an already enabled system the current one and keeps the order of the rest: with [A, B, C],
// setting C gives [C, A, B]. A value that is not in the list changes nothing.
void EventSystem_set_current(EventSystem* value)
{
    EventSystemList* systems = EventSystemStaticsBlock()->m_EventSystems;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(systems); ++i)
        if (kavrin::list_detail::GetItem(systems, i) == value)
        {
            kavrin::list_detail::RemoveAt(systems, i);
            kavrin::list_detail::Insert(systems, 0, value);
            // The list has just been reordered, so the scan stops here.
            return;
        }
}

// Hands out the live list, not a copy: a change made through it changes which system is current.
EventSystemList* EventSystem_List() { return EventSystemStaticsBlock()->m_EventSystems; }
// Empties the list without touching the systems that were in it, so their own modules and
// selection stay as they were.
void EventSystem_ResetForTests() { kavrin::list_detail::Clear(EventSystemStaticsBlock()->m_EventSystems); }

bool EventSystem_get_sendNavigationEvents(EventSystem* self) { return self->m_sendNavigationEvents; }
void EventSystem_set_sendNavigationEvents(EventSystem* self, bool value) { self->m_sendNavigationEvents = value; }
int32_t EventSystem_get_pixelDragThreshold(EventSystem* self) { return self->m_DragThreshold; }
void EventSystem_set_pixelDragThreshold(EventSystem* self, int32_t value) { self->m_DragThreshold = value; }
BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self) { return self->m_CurrentInputModule; }
GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self) { return self->m_FirstSelected; }
void EventSystem_set_firstSelectedGameObject(EventSystem* self, GameObject* value) { self->m_FirstSelected = value; }
GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self) { return self->m_CurrentSelected; }
// Kept for the obsolete script property; it answers null whatever the selection.
GameObject* EventSystem_get_lastSelectedGameObject(EventSystem*) { return nullptr; }
bool EventSystem_get_isFocused(EventSystem* self) { return self->m_HasFocus; }
bool EventSystem_get_alreadySelecting(EventSystem* self) { return self->m_SelectionGuard; }

// Creates the system's event record on first use and then hands out the same one each time. It
// accompanies selection changes for which the caller gave no record, so handlers must not treat it
// as theirs to keep: the next such change uses it again.
BaseEventData* EventSystem_get_baseEventDataCache(EventSystem* self)
{
    if (self->m_DummyData == nullptr)
    {
        BaseEventData* record = BaseEventData_New();
        // Links the record back to this system, which is what lets its selectedObject and
        // currentInputModule find their answers.
        record->m_EventSystem = &self->base.base.base.base.base.header;
        self->m_DummyData = record;
    }
    return self->m_DummyData;
}

// Rebuilds the module list from the components on this system's own object, then drops those that
// are destroyed or inactive. The order the components arrive in is kept, and Update depends on it,
// as the first suitable module wins.
void EventSystem_UpdateModules(EventSystem* self)
{
    BaseInputModuleList* modules = self->m_SystemInputModules;
    kavrin::list_detail::Clear(modules);
    GameObject_GetComponentsOfIntoList(Component_get_gameObject(&self->base.base.base.base), ZolvaEngine_EventSystems_BaseInputModule,
                                       reinterpret_cast<kavrin::Object*>(modules));
    // Runs from the end so that a removal shifts only entries already checked. With [A, B, C] and
    // B inactive, C is looked at first, B is removed, and A is still at index 0.
    for (int32_t i = kavrin::list_detail::GetCount(modules) - 1; i >= 0; --i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (!EventSystemAlive(module) || !UIBehaviour_IsActive_Virtual(&module->base))
            kavrin::list_detail::RemoveAt(modules, i);
    }
}

// Moves the selection and tells both objects about it. While the handlers run the guard is set, so
// a handler that tries to select something else gets an error in the log and no change. Selecting
// the object that is already selected sends nothing.
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer)
{
    if (self->m_SelectionGuard)
    {
        const std::string text = "Attempting to select " + EventSystemObjectText(reinterpret_cast<Object*>(selected)) +
                                 " while already selecting an object.";
        Debug_LogText(LogType::Error, text.c_str(), reinterpret_cast<Object*>(self));
        return;
    }
    // Set before the equality test and both events, and cleared when the function is left by any
    // path.
    EventSystemSelectionGuard guard(self);
    if (Object_op_Equality(reinterpret_cast<Object*>(selected), reinterpret_cast<Object*>(self->m_CurrentSelected)))
        return;
    // The old object hears of the change while it is still the stored selection, and the new one
    // only after it has been stored. Going from A to B, a deselect handler that reads the current
    // selection sees A and a select handler sees B.
    EventHandlerDispatch_Execute(self->m_CurrentSelected, pointer, HandlerKind::Deselect);
    self->m_CurrentSelected = selected;
    EventHandlerDispatch_Execute(self->m_CurrentSelected, pointer, HandlerKind::Select);
}

// Uses the cached record, for callers that have no event of their own.
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected)
{
    EventSystem_SetSelectedGameObject(self, selected, EventSystem_get_baseEventDataCache(self));
}

// Defines which of two hits lies on top; a negative answer puts lhs first. Camera depth, sort
// order and render order are read only between different raycasters. Then layer, order in layer
// and depth count, larger first, and lastly distance and index, smaller first.
// EventSystemCompareKeys, EventSystemSortByDistance and the packed keys repeat this order, so a
// change here has to be made there too.
int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs)
{
    if (Object_op_Inequality(reinterpret_cast<Object*>(lhs.module), reinterpret_cast<Object*>(rhs.module)))
    {
        Camera* lhsCamera = EventSystemModuleCamera(lhs.module);
        Camera* rhsCamera = EventSystemModuleCamera(rhs.module);
        // Depth decides only when both raycasters have a live camera. If either has none, or the
        // depths are equal, the sort order is asked next.
        if (EventSystemAlive(lhsCamera) && EventSystemAlive(rhsCamera))
        {
            const float lhsDepth = EventSystem_CameraDepth_Native(lhsCamera);
            const float rhsDepth = EventSystem_CameraDepth_Native(rhsCamera);
            if (lhsDepth != rhsDepth)
                return lhsDepth < rhsDepth ? 1 : -1;   // the deeper camera draws on top
        }
        const int32_t lhsSortOrder = EventSystemSortOrder(lhs.module);
        const int32_t rhsSortOrder = EventSystemSortOrder(rhs.module);
        // The arguments are swapped to put the larger value first: with 5 on the left and 2 on the
        // right, comparing 2 with 5 gives -1, so the left hit leads.
        if (lhsSortOrder != rhsSortOrder)
            return EventSystemCompareInts(rhsSortOrder, lhsSortOrder);
        const int32_t lhsRenderOrder = EventSystemRenderOrder(lhs.module);
        const int32_t rhsRenderOrder = EventSystemRenderOrder(rhs.module);
        if (lhsRenderOrder != rhsRenderOrder)
            return EventSystemCompareInts(rhsRenderOrder, lhsRenderOrder);
    }
    // Different ids end the comparison here even if their values are equal. Two ids that both have
    // value 4 make the hits tie, and order, depth and distance are not looked at.
    if (lhs.sortingLayer != rhs.sortingLayer)
    {
        const int32_t rid = EventSystem_LayerValueFromID_Native(rhs.sortingLayer);
        const int32_t lid = EventSystem_LayerValueFromID_Native(lhs.sortingLayer);
        return EventSystemCompareInts(rid, lid);
    }
    if (lhs.sortingOrder != rhs.sortingOrder)
        return EventSystemCompareInts(rhs.sortingOrder, lhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return EventSystemCompareInts(rhs.depth, lhs.depth);
    // Two NaN distances compare equal here, so the index still decides between them.
    if (const int32_t byDistance = EventSystemCompareFloats(lhs.distance, rhs.distance))
        return byDistance;
    // The index is a float, so it takes the same comparison as the distance. Hits that tie here as
    // well are equal to the comparer.
    return EventSystemCompareFloats(lhs.index, rhs.index);
}

namespace
{
// The ray-cast order of RaycastComparer, run natively: the delegate call per comparison was most of
// a touch frame. What the comparer asks of a raycaster or a layer is asked once per sort (at most
// once per distinct raycaster and layer, and only when two of them meet), then the hits sort by
// compact keys with a stable merge sort, so hits the comparer calls equal keep their cast order.
struct EventSystemModuleFacts
{
    // The reference as found in the hits, possibly null or destroyed. It identifies the entry, so
    // each distinct reference gets one.
    BaseRaycaster* module;
    bool alive;
    // The four fields from here on hold placeholders until EventSystemReadModuleFacts fills them,
    // which is done only when the comparer would tell some of the raycasters apart.
    bool cameraAlive;
    float cameraDepth;
    int32_t sortOrder;
    int32_t renderOrder;
};

// What the comparison needs from one hit, copied out so that the sort moves small records and the
// hits themselves move once at the end.
struct EventSystemHitKey
{
    int32_t sortingLayer;
    // Stays 0 when all hits share one layer id, since it is then never decisive.
    int32_t layerValue;
    int32_t sortingOrder;
    int32_t depth;
    float distance;
    float index;
    int32_t module;     // into the module facts
    int32_t position;   // in the list before the sort
};

// Engine-object equality of two raycasters, as the comparer's first test reads it: the same
// reference, or null against a destroyed one.
bool EventSystemSameModule(const EventSystemModuleFacts& a, const EventSystemModuleFacts& b)
{
    if (a.module == b.module)
        return true;
    if (a.module != nullptr && b.module != nullptr)
        return false;
    return !(a.module != nullptr ? a.alive : b.alive);
}

// Gives RaycastComparer's answer from the gathered facts, without calling into script. It requires
// layer values to be filled in when the hits have more than one layer, and raycaster facts to be
// read when some raycasters differ.
int32_t EventSystemCompareKeys(const EventSystemHitKey& lhs, const EventSystemHitKey& rhs, const EventSystemModuleFacts* modules)
{
    if (lhs.module != rhs.module)
    {
        const EventSystemModuleFacts& l = modules[lhs.module];
        const EventSystemModuleFacts& r = modules[rhs.module];
        if (!EventSystemSameModule(l, r))
        {
            if (l.cameraAlive && r.cameraAlive && l.cameraDepth != r.cameraDepth)
                return l.cameraDepth < r.cameraDepth ? 1 : -1;
            if (l.sortOrder != r.sortOrder)
                return EventSystemCompareInts(r.sortOrder, l.sortOrder);
            if (l.renderOrder != r.renderOrder)
                return EventSystemCompareInts(r.renderOrder, l.renderOrder);
        }
    }
    // As in the comparer, the ids decide whether the layer step applies and the values decide its
    // result, so equal values return 0 at once.
    if (lhs.sortingLayer != rhs.sortingLayer)
        return EventSystemCompareInts(rhs.layerValue, lhs.layerValue);
    if (lhs.sortingOrder != rhs.sortingOrder)
        return EventSystemCompareInts(rhs.sortingOrder, lhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return EventSystemCompareInts(rhs.depth, lhs.depth);
    if (const int32_t byDistance = EventSystemCompareFloats(lhs.distance, rhs.distance))
        return byDistance;
    return EventSystemCompareFloats(lhs.index, rhs.index);
}

// Bottom-up merge sort of keys[0, count) through scratch[0, count): runs of eight by insertion, then
// merges. Every index stays in range whatever the comparison answers; the result ends in keys.
void EventSystemMergeSort(EventSystemHitKey* keys, EventSystemHitKey* scratch, int32_t count, const EventSystemModuleFacts* modules)
{
    // True only for a strict "comes first". Both the insertion and the merge rely on this to leave
    // equal hits in cast order.
    auto before = [modules](const EventSystemHitKey& a, const EventSystemHitKey& b) { return EventSystemCompareKeys(a, b, modules) < 0; };
    constexpr int32_t kRun = 8;
    for (int32_t start = 0; start < count; start += kRun)
    {
        const int32_t end = start + kRun < count ? start + kRun : count;
        for (int32_t i = start + 1; i < end; ++i)
        {
            const EventSystemHitKey held = keys[i];
            int32_t j = i;
            // Stops at the first entry that held does not strictly precede, so equal keys are not
            // moved past each other.
            for (; j > start && before(held, keys[j - 1]); --j)
                keys[j] = keys[j - 1];
            keys[j] = held;
        }
    }
    EventSystemHitKey* from = keys;
    EventSystemHitKey* to = scratch;
    // Each pass doubles the sorted runs and swaps the roles of the two buffers. With 20 keys the
    // runs are 8, 8 and 4; the first pass merges the two eights and copies the four, and the
    // second merges 16 with 4.
    for (int32_t width = kRun; width < count; width *= 2)
    {
        for (int32_t start = 0; start < count; start += 2 * width)
        {
            // The clamps handle a short or missing right half. For 20 keys at width 8, the group
            // starting at 16 has middle and end both 20, so its left run is copied as it is.
            const int32_t middle = start + width < count ? start + width : count;
            const int32_t end = start + 2 * width < count ? start + 2 * width : count;
            int32_t a = start, b = middle, out = start;
            // The right side is taken only when strictly earlier; on a tie the left one goes
            // first, because it was cast first.
            while (a < middle && b < end)
                to[out++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < middle)
                to[out++] = from[a++];
            while (b < end)
                to[out++] = from[b++];
        }
        EventSystemHitKey* swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of passes the result lies in scratch. Ten keys take one pass and are
    // copied back; twenty take two and already end in keys.
    if (from != keys)
        std::memcpy(static_cast<void*>(keys), from, static_cast<size_t>(count) * sizeof(EventSystemHitKey));
}

// When the raycasters are never told apart and each layer id has its own value, the comparer is a
// plain lexicographic order over the fields that follow, and the hits sort by packed unsigned words:
// layer and order (larger first), depth (larger first) and distance, index and cast position.
uint32_t EventSystemDescendingKey(int32_t value) { return ~(static_cast<uint32_t>(value) ^ 0x80000000u); }

// Single's order as the comparer reads it: not-a-number below every number, -0 equal to 0.
uint32_t EventSystemAscendingKey(float value)
{
    if (std::isnan(value))
        return 0;
    // Equality holds for -0 too, so this replaces it with +0 and both zeros get the same key,
    // 0x80000000.
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // Positive floats get the top bit set and negative ones are inverted, since a larger bit
    // pattern there means a smaller number. -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives
    // 0xBF800000, in rising order. Even negative infinity stays above the 0 used for not-a-number.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

struct EventSystemPackedKey
{
    uint64_t high;   // layer value and sorting order
    uint64_t middle; // depth and distance
    uint64_t low;    // index and position
};

// The position ends each key, so no two are equal and an unstable sort gives the stable order.
template <bool kWithHigh>
void EventSystemSortPacked(EventSystemPackedKey* keys, int32_t count)
{
    std::sort(keys, keys + count, [](const EventSystemPackedKey& a, const EventSystemPackedKey& b) {
        // The caller picks the version without this step when all high words are equal, which
        // saves a comparison that could not decide anything.
        if constexpr (kWithHigh)
            if (a.high != b.high)
                return a.high < b.high;
        if (a.middle != b.middle)
            return a.middle < b.middle;
        return a.low < b.low;
    });
}

// Puts the hit at source[i] into slot i for every i, in place: each cycle of the permutation moves
// with one hit held aside, so every hit is copied once. Entries of source end pointing at their own
// slot.
void EventSystemPermute(RaycastResult* hits, uint32_t* source, int32_t count)
{
    for (uint32_t start = 0; start < static_cast<uint32_t>(count); ++start)
    {
        // Either the hit is already in place or an earlier cycle has settled this slot.
        if (source[start] == start)
            continue;
        // The first slot of the cycle is overwritten straight away, so its hit is kept for the
        // slot that closes the cycle. With source {1, 2, 0}, hit 1 goes to slot 0, hit 2 to slot
        // 1, and the held hit 0 to slot 2.
        const RaycastResult held = hits[start];
        uint32_t slot = start;
        for (;;)
        {
            const uint32_t from = source[slot];
            // Marks the slot as settled, after its source has been read, so the outer loop skips
            // it later.
            source[slot] = slot;
            if (from == start)
            {
                hits[slot] = held;
                break;
            }
            hits[slot] = hits[from];
            slot = from;
        }
    }
}

// The facts the comparer reads across raycasters. A raycaster's members may raise: that fails the
// sort as a raising comparison does.
void EventSystemReadModuleFacts(EventSystemModuleFacts& facts)
{
    Camera* camera = EventSystemModuleCamera(facts.module);
    facts.cameraAlive = EventSystemAlive(camera);
    // The 0 stands in for a missing camera and is not compared, because the depth step requires
    // both cameras to be alive.
    facts.cameraDepth = facts.cameraAlive ? EventSystem_CameraDepth_Native(camera) : 0.0f;
    facts.sortOrder = EventSystemSortOrder(facts.module);
    facts.renderOrder = EventSystemRenderOrder(facts.module);
}

// The usual case, sorted in one pass over the hits: raycasters the comparer never tells apart, one
// layer, order and depth, and indices that never fall in cast order (as raycasters number their
// hits). The distance then orders the hits and the cast position breaks its ties, one word per hit.
// False, with the hits untouched, in any other case.
bool EventSystemSortByDistance(RaycastResult* hits, int32_t count)
{
    constexpr int32_t kMostModules = 4;
    BaseRaycaster* modules[kMostModules] = {hits[0].module};
    int32_t moduleCount = 1;
    BaseRaycaster* lastModule = hits[0].module;
    const int32_t layer = hits[0].sortingLayer;
    const int32_t order = hits[0].sortingOrder;
    const int32_t depth = hits[0].depth;
    uint32_t lastIndex = 0;
    dynamic_array<uint64_t> words(kMemTempAlloc);
    words.resize_uninitialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const RaycastResult& hit = hits[i];
        // Hits from one raycaster usually follow each other, so the search through the known
        // raycasters runs only when the reference changes.
        if (hit.module != lastModule)
        {
            int32_t at = 0;
            while (at < moduleCount && modules[at] != hit.module)
                ++at;
            if (at == moduleCount)
            {
                if (moduleCount == kMostModules)
                    return false;
                modules[moduleCount++] = hit.module;
            }
            lastModule = hit.module;
        }
        const uint32_t index = EventSystemAscendingKey(hit.index);
        // Rising indices agree with cast order, so the position can replace the index as
        // tie-breaker. Indices 0, 1, 1, 2 pass; 0, 2, 1 fail, because the position would then put
        // 2 before 1.
        if (hit.sortingLayer != layer || hit.sortingOrder != order || hit.depth != depth || index < lastIndex)
            return false;
        lastIndex = index;
        // Distance in the upper half, position in the lower: sorting the words orders by distance
        // first and by cast order within equal distances. Distances 3, 1, 1 give positions 1, 2,
        // 0.
        words[static_cast<size_t>(i)] = (static_cast<uint64_t>(EventSystemAscendingKey(hit.distance)) << 32) | static_cast<uint32_t>(i);
    }
    EventSystemModuleFacts facts[kMostModules];
    // The zeros are placeholders, as EventSystemSameModule reads only the reference and whether it
    // is alive.
    for (int32_t m = 0; m < moduleCount; ++m)
        facts[m] = EventSystemModuleFacts{modules[m], EventSystemAlive(modules[m]), false, 0.0f, 0, 0};
    for (int32_t a = 0; a < moduleCount; ++a)
        for (int32_t b = a + 1; b < moduleCount; ++b)
            if (!EventSystemSameModule(facts[a], facts[b]))
                return false;
    std::sort(words.begin(), words.end());
    dynamic_array<uint32_t> source(kMemTempAlloc);
    source.resize_uninitialized(static_cast<size_t>(count));
    // The cast keeps the lower 32 bits, which are the hit's position before the sort.
    for (int32_t i = 0; i < count; ++i)
        source[static_cast<size_t>(i)] = static_cast<uint32_t>(words[static_cast<size_t>(i)]);
    EventSystemPermute(hits, source.data(), count);
    return true;
}

// Sorts the list's backing array in place. It tries the distance sort first, then gathers keys and
// the facts that matter, and ends with packed keys or the merge sort. The hits are not moved until
// all calls into raycasters are done, so a raycaster that raises leaves them in cast order.
void EventSystemSortResults(RaycastResultList* list)
{
    const int32_t count = kavrin::list_detail::GetCount(list);
    kavrin::Array* items = list->_items;
    // Nothing to order, or a count that the array cannot hold. The version still steps, as it does
    // after a real sort, so that a list that has been sorted counts as changed.
    if (count < 2 || items == nullptr || static_cast<uint32_t>(count) > items->length)
    {
        ++list->_version;
        return;
    }
    if (EventSystemSortByDistance(kavrin::ArrayElements<RaycastResult>(items), count))
    {
        ++list->_version;
        return;
    }
    dynamic_array<EventSystemModuleFacts> modules(kMemTempAlloc);
    dynamic_array<EventSystemHitKey> keys(kMemTempAlloc);
    keys.resize_uninitialized(static_cast<size_t>(count));
    int32_t layerCount = 0;
    int32_t firstLayer = 0;
    {
        const RaycastResult* hits = kavrin::ArrayElements<RaycastResult>(items);
        for (int32_t i = 0; i < count; ++i)
        {
            const RaycastResult& hit = hits[i];
            // Searches from the newest raycaster back, as neighbouring hits tend to share one. A
            // reference not yet known gets a new entry, and the slot becomes the hit's raycaster
            // number.
            int32_t slot = static_cast<int32_t>(modules.size()) - 1;
            while (slot >= 0 && modules[static_cast<size_t>(slot)].module != hit.module)
                --slot;
            if (slot < 0)
            {
                slot = static_cast<int32_t>(modules.size());
                modules.push_back(EventSystemModuleFacts{hit.module, EventSystemAlive(hit.module), false, 0.0f, 0, 0});
            }
            if (i == 0)
            {
                firstLayer = hit.sortingLayer;
                layerCount = 1;
            }
            else if (layerCount == 1 && hit.sortingLayer != firstLayer)
                layerCount = 2;
            keys[static_cast<size_t>(i)] = EventSystemHitKey{hit.sortingLayer, 0, hit.sortingOrder, hit.depth, hit.distance, hit.index, slot, i};
        }
    }
    // The layer values only matter between different layers. Two ids of one value tie at the
    // layer step without reading further, which no packed order can express.
    bool layersDistinct = true;
    if (layerCount > 1)
    {
        dynamic_array<int32_t> layerIds(kMemTempAlloc);
        dynamic_array<int32_t> layerValues(kMemTempAlloc);
        // Each id is looked up among those already seen, so the engine is asked for its value once
        // per sort, however many hits share the layer.
        for (EventSystemHitKey& key : keys)
        {
            size_t at = 0;
            while (at < layerIds.size() && layerIds[at] != key.sortingLayer)
                ++at;
            if (at == layerIds.size())
            {
                layerIds.push_back(key.sortingLayer);
                layerValues.push_back(EventSystem_LayerValueFromID_Native(key.sortingLayer));
            }
            key.layerValue = layerValues[at];
        }
        // Compares each pair of layers. Ids 3 and 7 that both have value 4 make this false and
        // send the hits to the merge sort, which can return a tie at the layer step.
        for (size_t a = 0; a < layerValues.size(); ++a)
            for (size_t b = a + 1; b < layerValues.size(); ++b)
                layersDistinct = layersDistinct && layerValues[a] != layerValues[b];
    }
    // The raycasters' own members only matter between raycasters the comparer tells apart.
    bool apart = false;
    for (size_t a = 0; a < modules.size() && !apart; ++a)
        for (size_t b = a + 1; b < modules.size() && !apart; ++b)
            apart = !EventSystemSameModule(modules[a], modules[b]);
    if (apart)
    {
        try
        {
            for (EventSystemModuleFacts& facts : modules)
                EventSystemReadModuleFacts(facts);
        }
        catch (const kavrin::ManagedException& failure)
        {
            // Passes the raycaster's exception on as a failed comparison, so callers see the same
            // kind of error as from a sort that runs the comparer itself.
            kavrin::collection_detail::RaiseComparisonFailed(failure.exception());
        }
    }
    // The array is held (as the list's own sort holds it): if script code above replaced the list's,
    // the sort stays on this one, whose length did not change.
    dynamic_array<uint32_t> source(kMemTempAlloc);   // where the hit of each slot comes from
    source.resize_uninitialized(static_cast<size_t>(count));
    RaycastResult* hits = kavrin::ArrayElements<RaycastResult>(items);
    // Only here do the fields alone give the full order. Otherwise the merge sort is needed, which
    // asks EventSystemCompareKeys about each pair.
    if (!apart && layersDistinct)
    {
        dynamic_array<EventSystemPackedKey> packed(kMemTempAlloc);
        packed.resize_uninitialized(static_cast<size_t>(count));
        uint64_t highBits = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const EventSystemHitKey& key = keys[static_cast<size_t>(i)];
            EventSystemPackedKey& out = packed[static_cast<size_t>(i)];
            out.high = (static_cast<uint64_t>(EventSystemDescendingKey(key.layerValue)) << 32) | EventSystemDescendingKey(key.sortingOrder);
            out.middle = (static_cast<uint64_t>(EventSystemDescendingKey(key.depth)) << 32) | EventSystemAscendingKey(key.distance);
            out.low = (static_cast<uint64_t>(EventSystemAscendingKey(key.index)) << 32) | static_cast<uint32_t>(i);
            // Collects the bits in which a high word differs from the first one. If the result is
            // 0, all hits share layer value and sorting order, and the sort can leave that word
            // out.
            highBits |= out.high ^ packed[0].high;
        }
        if (highBits != 0)
            EventSystemSortPacked<true>(packed.data(), count);
        else
            EventSystemSortPacked<false>(packed.data(), count);
        // The lower half of the last word is the hit's cast position, which is where slot i takes
        // its hit from.
        for (int32_t i = 0; i < count; ++i)
            source[static_cast<size_t>(i)] = static_cast<uint32_t>(packed[static_cast<size_t>(i)].low);
    }
    else
    {
        dynamic_array<EventSystemHitKey> scratch(kMemTempAlloc);
        scratch.resize_uninitialized(static_cast<size_t>(count));
        EventSystemMergeSort(keys.data(), scratch.data(), count, modules.data());
        for (int32_t i = 0; i < count; ++i)
            source[static_cast<size_t>(i)] = static_cast<uint32_t>(keys[static_cast<size_t>(i)].position);
    }
    EventSystemPermute(hits, source.data(), count);
    ++list->_version;
}
}

// Replaces the contents of the caller's list with the hits of all live, active raycasters, topmost
// first. The sort runs once, after the last raycaster, because hits from different raycasters have
// to be ranked against each other.
void EventSystem_RaycastAll(EventSystem*, PointerEventData* eventData, RaycastResultList* raycastResults)
{
    if (raycastResults == nullptr)
        kavrin_raise_argument_null("raycastResults");
    kavrin::list_detail::Clear(raycastResults);
    BaseRaycasterList* raycasters = RaycasterManager_GetRaycasters();
    // By index: a raycaster may enable or disable raycasters while it casts.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(raycasters); ++i)
    {
        BaseRaycaster* raycaster = kavrin::list_detail::GetItem(raycasters, i);
        if (!EventSystemAlive(raycaster) || !UIBehaviour_IsActive_Virtual(&raycaster->base))
            continue;
        // The catch is inside the loop so that a raycaster that raises is logged and the next ones
        // still cast. Hits it added before raising stay in the list and are sorted with the rest.
        try
        {
            BaseRaycaster_Raycast_Virtual(raycaster, eventData, raycastResults);
        }
        catch (const kavrin::ManagedException& failure)
        {
            Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(failure.exception()));
        }
    }
    EventSystemSortResults(raycastResults);
}

// Leaves the question to the current input module, as that is what follows the pointers; without a
// live one the answer is false.
bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId)
{
    if (!EventSystemAlive(self->m_CurrentInputModule))
        return false;
    return BaseInputModule_IsPointerOverGameObject_Virtual(self->m_CurrentInputModule, pointerId);
}

// Without an argument the question is about pointer -1, which the binding wrapper below names the
// left mouse.
bool EventSystem_IsPointerOverGameObject(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self, -1); }

// Deactivates the old module before activating the new one. The field changes last, so both calls
// still see the old module as current. Either side may be null or destroyed and is then passed
// over.
void EventSystem_ChangeEventModule(EventSystem* self, BaseInputModule* module)
{
    if (self->m_CurrentInputModule == module)
        return;
    if (EventSystemAlive(self->m_CurrentInputModule))
        BaseInputModule_DeactivateModule_Virtual(self->m_CurrentInputModule);
    if (EventSystemAlive(module))
        BaseInputModule_ActivateModule_Virtual(module);
    self->m_CurrentInputModule = module;
}

// Updates all live modules in the list, not just the current one, so that a waiting module can
// notice input and ask to be activated. The count is read again at each step because a module may
// change the list during its update.
void EventSystem_TickModules(EventSystem* self)
{
    BaseInputModuleList* modules = self->m_SystemInputModules;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (EventSystemAlive(module))
            BaseInputModule_UpdateModule_Virtual(module);
    }
}

// Runs one frame for the current system. The first module in list order that is supported and
// wants to be active takes over; if none does, the present one stays. A module that was just
// activated does not process in the same frame.
void EventSystem_Update(EventSystem* self)
{
    if (EventSystem_get_current() != self)
        return;
    EventSystem_TickModules(self);

    // A module destroyed since the last refresh is passed over (it left the list at its OnDisable
    // unless it went with its object); a destroyed current module counts as none.
    BaseInputModuleList* modules = self->m_SystemInputModules;
    // Drops a destroyed module's reference so that the plain null test further down sees that
    // there is no current module and looks for a fallback.
    if (self->m_CurrentInputModule != nullptr && !EventSystemAlive(self->m_CurrentInputModule))
        self->m_CurrentInputModule = nullptr;
    bool changedModule = false;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (!EventSystemAlive(module))
            continue;
        if (BaseInputModule_IsModuleSupported_Virtual(module) && BaseInputModule_ShouldActivateModule_Virtual(module))
        {
            if (self->m_CurrentInputModule != module)
            {
                EventSystem_ChangeEventModule(self, module);
                changedModule = true;
            }
            // Also reached when the chosen module is already current, so later modules cannot take
            // over from it. With [A, B] and both wanting to be active, A keeps running.
            break;
        }
    }

    // With nothing active and no module asking, the first supported one is activated anyway. It
    // starts to process at the next update, hence the early return.
    if (self->m_CurrentInputModule == nullptr)
    {
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
        {
            BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
            if (EventSystemAlive(module) && BaseInputModule_IsModuleSupported_Virtual(module))
            {
                EventSystem_ChangeEventModule(self, module);
                return;
            }
        }
    }

    if (!changedModule && EventSystemAlive(self->m_CurrentInputModule))
        BaseInputModule_Process_Virtual(self->m_CurrentInputModule);
}

// The base hooks do nothing, so only the list changes here.
void EventSystem_OnEnable(EventSystem* self) { kavrin::list_detail::Add(EventSystemStaticsBlock()->m_EventSystems, self); }

// Shuts down the current module and takes the system off the list, after which the next entry, if
// there is one, becomes current.
void EventSystem_OnDisable(EventSystem* self)
{
    if (self->m_CurrentInputModule != nullptr)
    {
        BaseInputModule* module = self->m_CurrentInputModule;
        // Cleared before the call, so code that runs during the deactivation finds no current
        // module, and the field stays empty even if that call raises.
        self->m_CurrentInputModule = nullptr;
        if (EventSystemAlive(module))
            BaseInputModule_DeactivateModule_Virtual(module);
    }
    kavrin::list_detail::Remove(EventSystemStaticsBlock()->m_EventSystems, self);
}

void EventSystem_OnApplicationFocus(EventSystem* self, bool hasFocus) { self->m_HasFocus = hasFocus; }

// Gives the selection, then the current module's own text. A selection that is null or destroyed
// reads "null", and a module in that state reads "No module".
kavrin::String* EventSystem_ToString(EventSystem* self)
{
    std::string text = "<b>Selected:</b>" + EventSystemObjectText(reinterpret_cast<Object*>(self->m_CurrentSelected)) + "\n\n\n";
    if (EventSystemAlive(self->m_CurrentInputModule))
        text += ScriptText(ObjectText(reinterpret_cast<kavrin::Object*>(self->m_CurrentInputModule)));
    else
        text += "No module";
    return kavrin_string_new(text.c_str());
}

BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self)
{
    EventSystem* system = EventSystemOfRecord(self);
    return system ? system->m_CurrentInputModule : nullptr;
}

GameObject* BaseEventData_get_selectedObject(BaseEventData* self)
{
    EventSystem* system = EventSystemOfRecord(self);
    return system ? system->m_CurrentSelected : nullptr;
}

// Passes this record along as the event data, so the deselect and select handlers receive it and
// not the system's cached one. Without a live system the assignment does nothing.
void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value)
{
    if (EventSystem* system = EventSystemOfRecord(self))
        EventSystem_SetSelectedGameObject(system, value, self);
}

// Takes the camera from the raycaster of the hit now under the pointer. The press variant below
// does the same with the hit stored at the press, so the two can differ during a drag.
Camera* PointerEventData_get_enterEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = self->pointerCurrentRaycast.module;
    return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr;
}

Camera* PointerEventData_get_pressEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = self->pointerPressRaycast.module;
    return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr;
}

namespace
{
// This and the three functions after it give each overload a name of its own, because the binding
// table refers to a function by a single name.
void EventSystem_SetSelectedGameObjectWith(EventSystem* self, GameObject* selected, BaseEventData* pointer)
{
    EventSystem_SetSelectedGameObject(self, selected, pointer);
}
void EventSystem_SetSelectedGameObjectAlone(EventSystem* self, GameObject* selected) { EventSystem_SetSelectedGameObject(self, selected); }
bool EventSystem_IsPointerOverGameObjectOf(EventSystem* self, int32_t pointerId) { return EventSystem_IsPointerOverGameObject(self, pointerId); }
bool EventSystem_IsPointerOverLeftMouse(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self); }
}
}
}

using namespace ZolvaEngine::EventSystems;

// Exposes the fields, statics and functions above to script under the given signatures. Names and
// parameter counts are a contract: the static constructor finds RaycastComparer through this
// table, and m_FirstSelected lists m_Selected as its former name, so data saved under that name
// still loads.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventSystem, EventSystem, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Event System\")] public class ZolvaEngine.EventSystems.EventSystem : "
                   "ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(m_SystemInputModules, "private")
    KAVRIN_FIELD(m_CurrentInputModule, "private")
    KAVRIN_FIELD(m_FirstSelected, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Selected\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_sendNavigationEvents, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DragThreshold, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CurrentSelected, "private")
    KAVRIN_FIELD(m_HasFocus, "private")
    KAVRIN_FIELD(m_SelectionGuard, "private")
    KAVRIN_FIELD(m_DummyData, "private")
    KAVRIN_STATICS(EventSystemStatics)
    KAVRIN_STATIC_FIELD(m_EventSystems, "private static")
    KAVRIN_STATIC_FIELD(s_RaycastComparer, "private static readonly")
    KAVRIN_METHOD(EventSystem_cctor, ".cctor()")
    KAVRIN_METHOD(EventSystem_ctor, "protected .ctor()")
    KAVRIN_METHOD(EventSystem_get_current, "public static get_current()")
    KAVRIN_METHOD(EventSystem_set_current, "public static set_current(value)")
    KAVRIN_METHOD(EventSystem_get_sendNavigationEvents, "public get_sendNavigationEvents()")
    KAVRIN_METHOD(EventSystem_set_sendNavigationEvents, "public set_sendNavigationEvents(value)")
    KAVRIN_METHOD(EventSystem_get_pixelDragThreshold, "public get_pixelDragThreshold()")
    KAVRIN_METHOD(EventSystem_set_pixelDragThreshold, "public set_pixelDragThreshold(value)")
    KAVRIN_METHOD(EventSystem_get_currentInputModule, "public get_currentInputModule()")
    KAVRIN_METHOD(EventSystem_get_firstSelectedGameObject, "public get_firstSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_set_firstSelectedGameObject, "public set_firstSelectedGameObject(value)")
    KAVRIN_METHOD(EventSystem_get_currentSelectedGameObject, "public get_currentSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_get_lastSelectedGameObject, "[System.Obsolete(\"lastSelectedGameObject is no longer supported\")] public get_lastSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_get_isFocused, "public get_isFocused()")
    KAVRIN_METHOD(EventSystem_get_alreadySelecting, "public get_alreadySelecting()")
    KAVRIN_METHOD(EventSystem_get_baseEventDataCache, "private get_baseEventDataCache()")
    KAVRIN_METHOD(EventSystem_UpdateModules, "public UpdateModules()")
    KAVRIN_METHOD(EventSystem_SetSelectedGameObjectWith, "public SetSelectedGameObject(selected, pointer)")
    KAVRIN_METHOD(EventSystem_SetSelectedGameObjectAlone, "public SetSelectedGameObject(selected)")
    KAVRIN_METHOD(EventSystem_RaycastComparer, "private static RaycastComparer(lhs, rhs)")
    KAVRIN_METHOD(EventSystem_RaycastAll, "public RaycastAll(eventData, raycastResults)")
    KAVRIN_METHOD(EventSystem_IsPointerOverLeftMouse, "public IsPointerOverGameObject()")
    KAVRIN_METHOD(EventSystem_IsPointerOverGameObjectOf, "public IsPointerOverGameObject(pointerId)")
    KAVRIN_METHOD(EventSystem_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(EventSystem_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(EventSystem_TickModules, "private TickModules()")
    KAVRIN_METHOD(EventSystem_Update, "protected virtual Update()")
    KAVRIN_METHOD(EventSystem_ChangeEventModule, "private ChangeEventModule(module)")
    KAVRIN_METHOD(EventSystem_OnApplicationFocus, "protected virtual OnApplicationFocus(hasFocus)")
    KAVRIN_METHOD(EventSystem_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_EventSystem, ZolvaEngine::EventSystems::EventSystem*, "ZolvaEngine.EventSystems.EventSystem", ZolvaEngine::kUIAssembly)
