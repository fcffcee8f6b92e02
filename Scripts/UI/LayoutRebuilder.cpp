// ZolvaEngine.UI.LayoutRebuilder: a pooled layout job for one layout root. Marking a rect climbs to
// the highest ancestor chain of enabled layout groups above it and queues one job for that root
// with the canvas update registry; the registry's queue compares jobs by Equals/GetHashCode, which
// are the root's hash, so a root is queued once however many of its rects were marked. At the
// layout stage a job computes and applies widths over the whole subtree, then heights (heights may
// depend on widths), each calculation bottom-up and each application top-down.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

// Turns a mark on any rect into a queued layout job for the right root, and runs that job when the
// canvas reaches its layout stage. Jobs come from a shared pool: one is taken and initialized when
// a root is marked, then released if the registry refuses it or when its layout is complete.
// Releasing clears the job, so it must not be used afterwards. An immediate rebuild uses the same
// pool and passes but skips the queue. The static constructor creates the pool and connects the
// engine's request to reapply driven properties to the same marking path.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform_ReapplyDrivenProperties);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Static storage of the managed class. The one pool here serves queued and immediate jobs alike.
struct LayoutRebuilderStatics
{
    ObjectPool* s_Rebuilders;
};

LayoutRebuilderStatics* LayoutRebuilder_Statics() { return kavrin::ClassStatics<LayoutRebuilderStatics>(ZolvaEngine_UI_LayoutRebuilder); }

// The pool's callback takes a plain object, so this adapter casts it back to a job before clearing
// it.
void LayoutRebuilder_ClearOnRelease(kavrin::Object* rebuilder) { LayoutRebuilder_Clear(reinterpret_cast<LayoutRebuilder*>(rebuilder)); }

void LayoutRebuilder_ReapplyDrivenProperties(RectTransform* driven) { LayoutRebuilder_MarkLayoutForRebuild(driven); }

ObjectPool* LayoutRebuilder_NewPool()
{
    // The callback is found by its registered name and parameter count, so the string has to match
    // the entry in the class registration below.
    kavrin::Method* clear = kavrin_class_get_method_from_name(ZolvaEngine_UI_LayoutRebuilder, "ClearOnRelease", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    return ObjectPool_New(ZolvaEngine_UI_LayoutRebuilder, nullptr, onRelease);
}

void LayoutRebuilder_cctor()
{
    // The pool has to exist before the handler is connected, because a reapply request leads to a
    // mark, and a mark takes a job from the pool.
    LayoutRebuilder_Statics()->s_Rebuilders = LayoutRebuilder_NewPool();

    kavrin::Method* reapply = kavrin_class_get_method_from_name(ZolvaEngine_UI_LayoutRebuilder, "ReapplyDrivenProperties", 1);
    // The handler is a static method, so the delegate has no target. The event is static too,
    // which is why the add call below passes no object.
    kavrin::Object* handler = kavrin_delegate_new(ZolvaEngine_RectTransform_ReapplyDrivenProperties, nullptr, reapply);
    kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_RectTransform, "add_reapplyDrivenProperties", 1);
    void* args[] = {handler};
    kavrin_runtime_invoke(add, nullptr, args, nullptr);
}

// Returns the pooled list at scope end, also after an exception. The recursive walks depend on
// each level holding a list of its own.
struct LayoutRebuilderBorrowedList
{
    LayoutRebuilderBorrowedList() : list(ListPool_Get()) {}
    ~LayoutRebuilderBorrowedList() { ListPool_Release(list); }
    LayoutRebuilderBorrowedList(const LayoutRebuilderBorrowedList&) = delete;
    LayoutRebuilderBorrowedList& operator=(const LayoutRebuilderBorrowedList&) = delete;
    EventSystems::ComponentList* list;
};

GameObject* LayoutRebuilder_GameObjectOf(RectTransform* rect) { return Component_get_gameObject(&rect->base.base); }

void LayoutRebuilder_ComponentsOf(RectTransform* rect, kavrin::Class* type, EventSystems::ComponentList* list)
{
    GameObject_GetComponentsOfIntoList(LayoutRebuilder_GameObjectOf(rect), type, reinterpret_cast<kavrin::Object*>(list));
}

// The parent when it is a rect transform.
RectTransform* LayoutRebuilder_RectParent(RectTransform* rect)
{
    Transform* parent = Transform_get_parent(&rect->base);
    if (parent == nullptr || kavrin_object_isinst(&parent->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return nullptr;
    return reinterpret_cast<RectTransform*>(parent);
}

// One enabled component is enough. Components that are not behaviours do not count here, although
// the strip step below keeps them.
bool LayoutRebuilder_AnyActiveBehaviour(EventSystems::ComponentList* list)
{
    const int32_t count = kavrin::list_detail::GetCount(list);
    for (int32_t i = 0; i < count; ++i)
        if (LayoutIsActiveAndEnabledBehaviour(kavrin::list_detail::GetItem(list, i)))
            return true;
    return false;
}

// Tells whether the climb may continue to this parent. The list is only scratch space, handed in
// so that one borrowed list serves the whole climb.
bool LayoutRebuilder_ValidLayoutGroup(RectTransform* parent, EventSystems::ComponentList* comps)
{
    if (!LayoutIsAlive(parent))
        return false;
    LayoutRebuilder_ComponentsOf(parent, ZolvaEngine_UI_ILayoutGroup, comps);
    return LayoutRebuilder_AnyActiveBehaviour(comps);
}

// Wider than the group test: a self controller also counts, so an object that only fits its own
// size can still be a layout root.
bool LayoutRebuilder_ValidController(RectTransform* layoutRoot, EventSystems::ComponentList* comps)
{
    if (!LayoutIsAlive(layoutRoot))
        return false;
    LayoutRebuilder_ComponentsOf(layoutRoot, ZolvaEngine_UI_ILayoutController, comps);
    return LayoutRebuilder_AnyActiveBehaviour(comps);
}

void LayoutRebuilder_MarkLayoutRootForRebuild(RectTransform* controller)
{
    if (!LayoutIsAlive(controller))
        return;
    ObjectPool* pool = LayoutRebuilder_Statics()->s_Rebuilders;
    auto* rebuilder = reinterpret_cast<LayoutRebuilder*>(ObjectPool_Get(pool));
    // The registry compares jobs by hash, so the root's hash has to be in place before the job is
    // offered.
    LayoutRebuilder_Initialize(rebuilder, controller);
    // TryRegisterCanvasElementForLayoutRebuild refuses a job equal to a queued one (a job for the
    // same root): this one goes straight back.
    if (!CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(&rebuilder->header))
        ObjectPool_Release(pool, &rebuilder->header);
}

// The four passes, one C++ function each (the actions of the two walks).
enum class LayoutPass : int32_t
{
    // The values follow the order in which a rebuild runs the passes. They travel through the two
    // walks as plain integers and are cast back when applied.
    CalculateHorizontal = 0,
    SetHorizontal = 1,
    CalculateVertical = 2,
    SetVertical = 3,
};

// Calls one interface member on one component. The calculate passes need a layout element and the
// set passes a layout controller; the walks ensure this by the component type they query, so a
// pass must not be given to the other walk.
void LayoutRebuilder_Apply(LayoutPass pass, Component* component)
{
    kavrin::Object* target = &component->base.header;
    switch (pass)
    {
    case LayoutPass::CalculateHorizontal: ILayoutElement_CalculateLayoutInputHorizontal(target); break;
    case LayoutPass::SetHorizontal: ILayoutController_SetLayoutHorizontal(target); break;
    case LayoutPass::CalculateVertical: ILayoutElement_CalculateLayoutInputVertical(target); break;
    case LayoutPass::SetVertical: ILayoutController_SetLayoutVertical(target); break;
    }
}

void LayoutRebuilder_PerformLayoutCalculation(RectTransform* rect, int32_t pass);
void LayoutRebuilder_PerformLayoutControl(RectTransform* rect, int32_t pass);

// A child that is not a rect transform is skipped by the callee's first test.
RectTransform* LayoutRebuilder_ChildRect(RectTransform* rect, int32_t index)
{
    Transform* child = Transform_GetChild(&rect->base, index);
    if (child == nullptr || kavrin_object_isinst(&child->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return nullptr;
    return reinterpret_cast<RectTransform*>(child);
}

// Applies a pass from the top down, because a group has to set its children's sizes before those
// children arrange their own content.
void LayoutRebuilder_PerformLayoutControl(RectTransform* rect, int32_t pass)
{
    if (!LayoutIsAlive(rect))
        return;
    LayoutRebuilderBorrowedList components;
    LayoutRebuilder_ComponentsOf(rect, ZolvaEngine_UI_ILayoutController, components.list);
    // Disabled controllers are removed first, so the emptiness test below counts only those that
    // will act.
    LayoutRebuilder_StripDisabledBehavioursFromList(components.list);
    // Only an object with an enabled controller leads further down; below one without, nothing is
    // driven by this root.
    if (kavrin::list_detail::GetCount(components.list) == 0)
        return;
    // Self controllers first, so a fitter sizes the object before its group places the children.
    // Counts are read again on every step: an action may destroy components.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        if (kavrin_object_isinst(&component->base.header, ZolvaEngine_UI_ILayoutSelfController) != nullptr)
            LayoutRebuilder_Apply(static_cast<LayoutPass>(pass), component);
    }
    // The second round takes the controllers the first one passed over, so each is applied once
    // per pass, after the object's own size is settled.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        if (kavrin_object_isinst(&component->base.header, ZolvaEngine_UI_ILayoutSelfController) == nullptr)
            LayoutRebuilder_Apply(static_cast<LayoutPass>(pass), component);
    }
    // An action above may have destroyed this object or changed its children, so both liveness and
    // the child count are checked before each step.
    for (int32_t i = 0; LayoutIsAlive(rect) && i < Transform_get_childCount(&rect->base); ++i)
        LayoutRebuilder_PerformLayoutControl(LayoutRebuilder_ChildRect(rect, i), pass);
}

// Runs a calculation from the bottom up. A group's totals are built from what its children report,
// so the children have to be up to date before the group itself is asked.
void LayoutRebuilder_PerformLayoutCalculation(RectTransform* rect, int32_t pass)
{
    if (!LayoutIsAlive(rect))
        return;
    LayoutRebuilderBorrowedList components;
    LayoutRebuilder_ComponentsOf(rect, ZolvaEngine_UI_ILayoutElement, components.list);
    // When only disabled elements are present the list becomes empty, and the group lookup below
    // decides whether to go on.
    LayoutRebuilder_StripDisabledBehavioursFromList(components.list);
    // A disabled group's object still lets the calculation reach the elements below it.
    bool descend = kavrin::list_detail::GetCount(components.list) > 0;
    // This lookup does not test whether the group is enabled, unlike the stripped list above.
    if (!descend)
        descend = GameObject_GetComponentOf(LayoutRebuilder_GameObjectOf(rect), ZolvaEngine_UI_ILayoutGroup) != nullptr;
    if (!descend)
        return;
    for (int32_t i = 0; LayoutIsAlive(rect) && i < Transform_get_childCount(&rect->base); ++i)
        LayoutRebuilder_PerformLayoutCalculation(LayoutRebuilder_ChildRect(rect, i), pass);
    // If the walk went down only because of a disabled group, the list is empty and nothing is
    // calculated for this object itself.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components.list); ++i)
        LayoutRebuilder_Apply(static_cast<LayoutPass>(pass), kavrin::list_detail::GetItem(components.list, i));
}

Transform* LayoutRebuilder_get_transform(LayoutRebuilder* self) { return &self->m_ToRebuild->base; }

// Ends the job's use after a queued layout. The pool's callback then clears the root and hash, and
// the object can be handed out for another root.
void LayoutRebuilder_LayoutComplete(LayoutRebuilder* self) { ObjectPool_Release(LayoutRebuilder_Statics()->s_Rebuilders, &self->header); }

void LayoutRebuilder_GraphicUpdateComplete(LayoutRebuilder*) {}

kavrin::String* LayoutRebuilder_ToString(LayoutRebuilder* self)
{
    return FormatBoxed("(Layout job for) {0}", {reinterpret_cast<kavrin::Object*>(self->m_ToRebuild)});
}
}

ObjectPool* LayoutRebuilder_Pool() { return LayoutRebuilder_Statics()->s_Rebuilders; }

// Swaps in a new pool, so jobs released earlier are not handed out again and a test starts from an
// empty one.
void LayoutRebuilder_ResetPoolForTests() { LayoutRebuilder_Statics()->s_Rebuilders = LayoutRebuilder_NewPool(); }

void LayoutRebuilder_Initialize(LayoutRebuilder* self, RectTransform* controller)
{
    self->m_ToRebuild = controller;
    // The hash is taken once and kept, so a queued job still compares the same way if its root is
    // destroyed before the layout runs. A null controller gives 0, the same value a cleared job
    // has.
    self->m_CachedHashFromTransform = controller != nullptr ? Object_GetHashCode(reinterpret_cast<Object*>(controller)) : 0;
}

void LayoutRebuilder_Clear(LayoutRebuilder* self)
{
    // A job waiting in the pool must not keep a reference to its last root.
    self->m_ToRebuild = nullptr;
    self->m_CachedHashFromTransform = 0;
}

bool LayoutRebuilder_IsDestroyed(LayoutRebuilder* self) { return !LayoutIsAlive(self->m_ToRebuild); }

int32_t LayoutRebuilder_GetHashCode(LayoutRebuilder* self) { return self->m_CachedHashFromTransform; }

bool LayoutRebuilder_Equals(LayoutRebuilder* self, kavrin::Object* obj)
{
    if (obj == nullptr)
        return false;
    static kavrin::Method* const getHashCode = kavrin_class_get_method_from_name(System_Object, "GetHashCode", 0);
    // Asks the other object for its hash through the vtable. Two jobs whose root has hash 40 both
    // answer 40 and are equal, which lets the registry refuse the second.
    return kavrin::CallVirtual<int32_t>(getHashCode, obj) == self->m_CachedHashFromTransform;
}

void LayoutRebuilder_StripDisabledBehavioursFromList(EventSystems::ComponentList* components)
{
    if (components == nullptr)
        kavrin_raise_argument_null("components");
    // Compacts in place, keeping the order of what stays.
    const int32_t count = kavrin::list_detail::GetCount(components);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components, i);
        const bool isBehaviour = component != nullptr && kavrin_object_isinst(&component->base.header, ZolvaEngine_Behaviour) != nullptr;
        // Only disabled behaviours are dropped. A component that is not a behaviour has no enabled
        // state, so it stays.
        if (isBehaviour && !LayoutIsActiveAndEnabledBehaviour(component))
            continue;
        // kept is at most i, so a write cannot overwrite an entry that has not been read yet. With
        // A enabled, B disabled and C enabled, C moves to index 1 and kept ends at 2.
        kavrin::list_detail::SetItem(components, kept++, component);
    }
    // The leftover tail is removed from the end, so no remaining entry has to shift. In the
    // example above the old C at index 2 goes.
    while (kavrin::list_detail::GetCount(components) > kept)
        kavrin::list_detail::RemoveAt(components, kavrin::list_detail::GetCount(components) - 1);
}

void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing)
{
    // The registry may call a job for other stages too, and the layout work must run only in its
    // own.
    if (executing != CanvasUpdate::Layout)
        return;
    // Widths for the whole subtree before any height.
    LayoutRebuilder_PerformLayoutCalculation(self->m_ToRebuild, static_cast<int32_t>(LayoutPass::CalculateHorizontal));
    // Widths are applied here, before the vertical calculation, so an element whose height depends
    // on its width, such as wrapped text, measures with the new width.
    LayoutRebuilder_PerformLayoutControl(self->m_ToRebuild, static_cast<int32_t>(LayoutPass::SetHorizontal));
    LayoutRebuilder_PerformLayoutCalculation(self->m_ToRebuild, static_cast<int32_t>(LayoutPass::CalculateVertical));
    LayoutRebuilder_PerformLayoutControl(self->m_ToRebuild, static_cast<int32_t>(LayoutPass::SetVertical));
}

// Lays out the given root before returning, without the registry. It does not climb to a higher
// root, so groups above are not updated by this call.
void LayoutRebuilder_ForceRebuildLayoutImmediate(RectTransform* layoutRoot)
{
    ObjectPool* pool = LayoutRebuilder_Statics()->s_Rebuilders;
    auto* rebuilder = reinterpret_cast<LayoutRebuilder*>(ObjectPool_Get(pool));
    LayoutRebuilder_Initialize(rebuilder, layoutRoot);
    // Returns the job to the pool when the function ends, even if a layout action throws during
    // the rebuild.
    struct GiveBack
    {
        ObjectPool* pool;
        LayoutRebuilder* rebuilder;
        ~GiveBack() { ObjectPool_Release(pool, &rebuilder->header); }
    } giveBack{pool, rebuilder};
    LayoutRebuilder_Rebuild(rebuilder, CanvasUpdate::Layout);
}

void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect)
{
    // A rect whose object is already gone cannot be laid out, and asking it for its parents or
    // components would make no sense.
    if (!LayoutIsAlive(rect) || !LayoutIsAlive(LayoutRebuilder_GameObjectOf(rect)))
        return;
    LayoutRebuilderBorrowedList comps;
    RectTransform* layoutRoot = rect;
    // Climbs while each parent is a live rect with an enabled layout group, and stops at the first
    // that is not. With a rect inside group A, inside group B, inside a plain object, inside group
    // D, the root is B: the plain object ends the climb and D is not reached.
    for (RectTransform* parent = LayoutRebuilder_RectParent(layoutRoot);
         parent != nullptr && LayoutIsAlive(LayoutRebuilder_GameObjectOf(parent)) && LayoutRebuilder_ValidLayoutGroup(parent, comps.list);
         parent = LayoutRebuilder_RectParent(parent))
        layoutRoot = parent;
    // A rect that is its own root needs an enabled controller of its own to be worth a job.
    if (layoutRoot == rect && !LayoutRebuilder_ValidController(layoutRoot, comps.list))
        return;
    // At this point the root either has an enabled group, found by the climb, or is the marked
    // rect with an enabled controller of its own.
    LayoutRebuilder_MarkLayoutRootForRebuild(layoutRoot);
}
}
}

using namespace ZolvaEngine::UI;

// Registers the job as a canvas element, so the registry can drive it through the interface.
// ClearOnRelease and ReapplyDrivenProperties are also looked up by name when the delegates are
// built, and the Equals and GetHashCode overrides are what keep a root from being queued twice, so
// these entries must stay in step with the code above.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_LayoutRebuilder, LayoutRebuilder, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.UI.LayoutRebuilder : System.Object, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(m_ToRebuild, "private")
    KAVRIN_FIELD(m_CachedHashFromTransform, "private")
    KAVRIN_STATICS(LayoutRebuilderStatics)
    KAVRIN_STATIC_FIELD(s_Rebuilders, "private static")
    KAVRIN_METHOD(LayoutRebuilder_cctor, ".cctor()")
    KAVRIN_METHOD(LayoutRebuilder_ClearOnRelease, "private static ClearOnRelease(rebuilder)")
    KAVRIN_METHOD(LayoutRebuilder_Initialize, "private Initialize(controller)")
    KAVRIN_METHOD(LayoutRebuilder_Clear, "private Clear()")
    KAVRIN_METHOD(LayoutRebuilder_ReapplyDrivenProperties, "private static ReapplyDrivenProperties(driven)")
    KAVRIN_METHOD(LayoutRebuilder_get_transform, "public virtual get_transform()")
    KAVRIN_METHOD(LayoutRebuilder_IsDestroyed, "public virtual IsDestroyed()")
    KAVRIN_METHOD(LayoutRebuilder_StripDisabledBehavioursFromList, "private static StripDisabledBehavioursFromList(components)")
    KAVRIN_METHOD(LayoutRebuilder_ForceRebuildLayoutImmediate, "public static ForceRebuildLayoutImmediate(layoutRoot)")
    KAVRIN_METHOD(LayoutRebuilder_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(LayoutRebuilder_PerformLayoutControl, "private static PerformLayoutControl(rect, pass)")
    KAVRIN_METHOD(LayoutRebuilder_PerformLayoutCalculation, "private static PerformLayoutCalculation(rect, pass)")
    KAVRIN_METHOD(LayoutRebuilder_MarkLayoutForRebuild, "public static MarkLayoutForRebuild(rect)")
    KAVRIN_METHOD(LayoutRebuilder_ValidLayoutGroup, "private static ValidLayoutGroup(parent, comps)")
    KAVRIN_METHOD(LayoutRebuilder_ValidController, "private static ValidController(layoutRoot, comps)")
    KAVRIN_METHOD(LayoutRebuilder_MarkLayoutRootForRebuild, "private static MarkLayoutRootForRebuild(controller)")
    KAVRIN_METHOD(LayoutRebuilder_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(LayoutRebuilder_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(LayoutRebuilder_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(LayoutRebuilder_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(LayoutRebuilder_ToString, "public override ToString()")
KAVRIN_END_CLASS()
