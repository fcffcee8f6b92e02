// ZolvaEngine.UI.CanvasUpdateRegistry, ICanvasElement and CanvasUpdate: the per-frame rebuild of
// dirty UI elements, run from the canvases' will-render event.

#include "Scripts/UI/CanvasUpdateRegistry.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas_WillRenderCanvases);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(RegistryBeginSample, "ZolvaEngine.UISystemProfilerApi::BeginSample(ZolvaEngine.UISystemProfilerApi/SampleType)", void(int32_t));
KAVRIN_EXTERN(RegistryEndSample, "ZolvaEngine.UISystemProfilerApi::EndSample(ZolvaEngine.UISystemProfilerApi/SampleType)", void(int32_t));

constexpr int32_t kRegistryLayoutSample = 0;

struct CanvasUpdateRegistryStatics
{
    CanvasUpdateRegistry* s_Instance;
};

CanvasUpdateRegistryStatics* RegistryStatics()
{
    return kavrin::ClassStatics<CanvasUpdateRegistryStatics>(ZolvaEngine_UI_CanvasUpdateRegistry);
}

// Calls of the element interface: the implementation of each of its methods is looked up once per
// class and kept, as queues hold many elements of a handful of classes and every element is called
// in several stages each frame. A call is otherwise the typed virtual call (the same frame for
// stack texts, the same missing-method error, which is never kept). The registry and every other
// caller of the ICanvasElement_* helpers share these.
struct ElementDispatch
{
    struct Entry
    {
        kavrin::Class* klass;
        kavrin::Method* target;
        kavrin::CallFn call;
    };
    static constexpr uint32_t kEntries = 8;

    const char* name;
    int32_t params;
    kavrin::Method* method = nullptr;
    Entry entries[kEntries] = {};
    uint32_t replace = 0;

    constexpr ElementDispatch(const char* methodName, int32_t paramCount) : name(methodName), params(paramCount) {}
    void Forget()
    {
        for (Entry& entry : entries)
            entry = {};
        replace = 0;
    }

    const Entry& Resolve(kavrin::Object* element)
    {
        // The typed call finds no implementation on null; script code would raise this instead.
        if (element == nullptr)
            kavrin_raise_null_reference();
        // The header's class, read in place: this runs for every element in every stage.
        kavrin::Class* klass = element->klass;
        for (const Entry& entry : entries)
            if (entry.klass == klass)
                return entry;
        if (method == nullptr)
            method = kavrin_class_get_method_from_name(ZolvaEngine_UI_ICanvasElement, name, params);
        kavrin::Method* target = kavrin_object_get_virtual_method(element, method);
        kavrin::CallFn call = target ? kavrin_method_get_call(target) : nullptr;
        if (!call)
            kavrin_raise_missing_method(method ? kavrin_method_get_name(method) : "(null method)");
        if (kavrin_method_get_param_count(target) != params)
            kavrin_raise_missing_method(kavrin_method_get_name(target));
        Entry& slot = entries[replace++ % kEntries];
        slot = {klass, target, call};
        return slot;
    }
};

template <class R, class... A>
R CallElement(ElementDispatch& dispatch, kavrin::Object* element, A... args)
{
    // A copy: a call made inside this one may reuse the entry's place.
    const ElementDispatch::Entry entry = dispatch.Resolve(element);
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    const kavrin::ScriptFrame frame(entry.target, false);
    if constexpr (std::is_void_v<R>)
        entry.call(element, slots, nullptr);
    else
    {
        R result{};
        entry.call(element, slots, &result);
        return result;
    }
}

ElementDispatch s_ElementRebuild("Rebuild", 1);
ElementDispatch s_ElementGetTransform("get_transform", 0);
ElementDispatch s_ElementLayoutComplete("LayoutComplete", 0);
ElementDispatch s_ElementGraphicComplete("GraphicUpdateComplete", 0);
ElementDispatch s_ElementIsDestroyed("IsDestroyed", 0);

// The queues' list read in place (the same bounds check as the set's own accessors): the passes
// read the count and an element for every element of every stage.
int32_t RegistryQueueCount(IndexedSet* queue) { return kavrin::list_detail::GetCount(queue->m_List); }
kavrin::Object* RegistryQueueItem(IndexedSet* queue, int32_t index)
{
    return reinterpret_cast<kavrin::Object*>(kavrin::list_detail::GetItem(queue->m_List, index));
}

void CanvasUpdateRegistry_PerformUpdate(CanvasUpdateRegistry* self);

void CanvasUpdateRegistry_ctor(CanvasUpdateRegistry* self)
{
    self->m_LayoutRebuildQueue = IndexedSet_New();
    self->m_GraphicRebuildQueue = IndexedSet_New();
    // Subscribed for the life of the process: the registry is never torn down.
    kavrin::Method* perform = kavrin_class_get_method_from_name(ZolvaEngine_UI_CanvasUpdateRegistry, "PerformUpdate", 0);
    kavrin::Object* handler = kavrin_delegate_new(ZolvaEngine_Canvas_WillRenderCanvases, &self->header, perform);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "add_willRenderCanvases", 1);
    void* args[] = {handler};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(add, nullptr, args, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
}

// An engine object is valid only while its native object lives; any other element always is.
bool CanvasUpdateRegistry_IsValidForUpdate(kavrin::Object* element)
{
    if (element == nullptr)
        return false;
    // Queued elements come in a handful of classes: the last class's answer is kept, as the test
    // runs for every element in every stage.
    static kavrin::Class* s_LastClass = nullptr;
    static bool s_LastIsEngineObject = false;
    kavrin::Class* klass = element->klass;
    if (klass != s_LastClass)
    {
        s_LastIsEngineObject = kavrin_class_is_subclass_of(klass, ZolvaEngine_Object, false);
        s_LastClass = klass;
    }
    if (s_LastIsEngineObject)
        return Object_op_Inequality(reinterpret_cast<Object*>(element), nullptr);
    return true;
}

// The context of an element's error report; an element whose transform cannot be read is
// reported without one.
Object* RegistryErrorContext(kavrin::Object* element)
{
    try
    {
        return element ? reinterpret_cast<Object*>(ICanvasElement_get_transform(element)) : nullptr;
    }
    catch (const kavrin::ManagedException&)
    {
        return nullptr;
    }
}

void RegistryLogFailure(const kavrin::ManagedException& failure, kavrin::Object* element)
{
    Logger_LogException(Debug_get_logger(), reinterpret_cast<kavrin::corlib::Exception*>(failure.exception()), RegistryErrorContext(element));
}

enum class RegistryCompletion
{
    Layout,
    Graphic,
};

void RegistryComplete(kavrin::Object* element, RegistryCompletion which)
{
    // A failing completion call is logged like a failing rebuild, so the queue is still emptied
    // and the flags cleared: the registry never stays locked in a pass.
    try
    {
        if (which == RegistryCompletion::Layout)
            CallElement<void>(s_ElementLayoutComplete, element);
        else
            CallElement<void>(s_ElementGraphicComplete, element);
    }
    catch (const kavrin::ManagedException& failure)
    {
        RegistryLogFailure(failure, element);
    }
}

void CanvasUpdateRegistry_RemoveInvalidItemsFrom(IndexedSet* queue, RegistryCompletion which)
{
    for (int32_t i = RegistryQueueCount(queue) - 1; i >= 0; --i)
    {
        // A completion call may have changed the queue; positions past its end are gone.
        if (i >= RegistryQueueCount(queue))
            continue;
        kavrin::Object* item = RegistryQueueItem(queue, i);
        if (item == nullptr)
        {
            IndexedSet_RemoveAt(queue, i);
            continue;
        }
        bool destroyed = false;
        try
        {
            destroyed = CallElement<bool>(s_ElementIsDestroyed, item);
        }
        catch (const kavrin::ManagedException& failure)
        {
            RegistryLogFailure(failure, item);
        }
        if (destroyed)
        {
            IndexedSet_RemoveAt(queue, i);
            RegistryComplete(item, which);
        }
    }
}

void CanvasUpdateRegistry_RemoveInvalidItems(CanvasUpdateRegistry* self)
{
    CanvasUpdateRegistry_RemoveInvalidItemsFrom(self->m_LayoutRebuildQueue, RegistryCompletion::Layout);
    CanvasUpdateRegistry_RemoveInvalidItemsFrom(self->m_GraphicRebuildQueue, RegistryCompletion::Graphic);
}

// A queue walked in its own order.
struct RegistryQueueOrder
{
    IndexedSet* queue;

    int32_t Count() const { return RegistryQueueCount(queue); }
    kavrin::Object* At(int32_t j) const { return RegistryQueueItem(queue, j); }
};

// One stage over a queue, walked by index with the count read again before every element: an
// element appended during the stage is rebuilt in the rest of it.

template <class Order>
void RegistryRunStage(const Order& order, CanvasUpdate stage)
{
    for (int32_t j = 0; j < order.Count(); ++j)
    {
        kavrin::Object* element = order.At(j);
        try
        {
            if (CanvasUpdateRegistry_IsValidForUpdate(element))
                CallElement<void>(s_ElementRebuild, element, stage);
        }
        catch (const kavrin::ManagedException& failure)
        {
            RegistryLogFailure(failure, element);
        }
    }
}

template <class Order>
void RegistryCompleteAll(const Order& order, RegistryCompletion which)
{
    for (int32_t i = 0; i < order.Count(); ++i)
        RegistryComplete(order.At(i), which);
}

// Parents before children: the order CompareByAncestorCount defines, with each element's ancestor
// count read once per frame instead of once per comparison (a sort compares each element about
// log2(n) times), each in one engine call. A counting sort on
// the counts: stable (equal counts keep their queue order) and without a comparator. Fills
// `sorted` with the queue's elements in that order (plain copies of references the queue keeps
// alive); false when the queue already was in it.
bool RegistrySortLayoutElements(IndexedSet* queue, std::vector<kavrin::Object*>& sorted)
{
    const int32_t count = RegistryQueueCount(queue);
    static std::vector<int32_t> s_Depths;
    static std::vector<int32_t> s_Starts;
    static std::vector<kavrin::Object*> s_Elements;
    s_Depths.resize(static_cast<size_t>(count));
    s_Elements.resize(static_cast<size_t>(count));
    sorted.resize(static_cast<size_t>(count));
    bool inOrder = true;
    int32_t deepest = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        kavrin::Object* element = RegistryQueueItem(queue, i);
        int32_t depth = 0;
        try
        {
            depth = CanvasUpdateRegistry_CountAncestors(CallElement<Transform*>(s_ElementGetTransform, element));
        }
        catch (const kavrin::ManagedException& failure)
        {
            // An element whose transform cannot be read sorts as a root; its rebuild reports again.
            RegistryLogFailure(failure, nullptr);
        }
        inOrder = inOrder && (i == 0 || s_Depths[static_cast<size_t>(i - 1)] <= depth);
        s_Depths[static_cast<size_t>(i)] = depth;
        s_Elements[static_cast<size_t>(i)] = element;
        deepest = std::max(deepest, depth);
    }
    if (inOrder)
    {
        std::copy(s_Elements.begin(), s_Elements.end(), sorted.begin());
        std::fill(s_Elements.begin(), s_Elements.end(), nullptr);
        return false;
    }
    s_Starts.assign(static_cast<size_t>(deepest) + 2, 0);
    for (int32_t i = 0; i < count; ++i)
        ++s_Starts[static_cast<size_t>(s_Depths[static_cast<size_t>(i)]) + 1];
    for (size_t d = 1; d < s_Starts.size(); ++d)
        s_Starts[d] += s_Starts[d - 1];
    for (int32_t i = 0; i < count; ++i)
        sorted[static_cast<size_t>(s_Starts[static_cast<size_t>(s_Depths[static_cast<size_t>(i)])]++)] = s_Elements[static_cast<size_t>(i)];
    std::fill(s_Elements.begin(), s_Elements.end(), nullptr);
    return true;
}

// The queue itself put in that order (its list and its index map).
void CanvasUpdateRegistry_SortLayoutQueue(CanvasUpdateRegistry* self)
{
    IndexedSet* queue = self->m_LayoutRebuildQueue;
    if (RegistryQueueCount(queue) < 2)
        return;
    static std::vector<kavrin::Object*> s_Sorted;
    if (RegistrySortLayoutElements(queue, s_Sorted))
        for (int32_t position = 0; position < static_cast<int32_t>(s_Sorted.size()); ++position)
        {
            kavrin::Object* element = s_Sorted[static_cast<size_t>(position)];
            kavrin::list_detail::SetItem(queue->m_List, position, reinterpret_cast<IndexedSetItem*>(element));
            kavrin::dictionary_detail::SetItem(queue->m_Dictionary, element, position);
        }
    std::fill(s_Sorted.begin(), s_Sorted.end(), nullptr);
}

// The layout pass walks the queue in parents-first order without reordering the queue: the first
// `sorted.size()` places come from the sorted copy, the places after them (elements queued during
// the pass) from the queue. This visits exactly what walking a sorted queue would, and spares
// rewriting the queue's list and index map every frame (removals are refused during the pass, so
// the places of the sorted part do not move).
struct RegistryLayoutOrder
{
    IndexedSet* queue;
    const std::vector<kavrin::Object*>& sorted;

    int32_t Count() const { return RegistryQueueCount(queue); }
    kavrin::Object* At(int32_t j) const
    {
        return static_cast<size_t>(j) < sorted.size() ? sorted[static_cast<size_t>(j)] : RegistryQueueItem(queue, j);
    }
};

void CanvasUpdateRegistry_PerformUpdate(CanvasUpdateRegistry* self)
{
    // A rebuild that forces the canvases to update would start a pass inside the running one
    // (sorting and emptying the queue under the outer walk); the running pass finishes the work.
    if (self->m_PerformingLayoutUpdate || self->m_PerformingGraphicUpdate)
        return;
    RegistryBeginSample(kRegistryLayoutSample);
    CanvasUpdateRegistry_RemoveInvalidItems(self);

    self->m_PerformingLayoutUpdate = true;
    static std::vector<kavrin::Object*> s_LayoutSorted;
    RegistrySortLayoutElements(self->m_LayoutRebuildQueue, s_LayoutSorted);
    const RegistryLayoutOrder layout{self->m_LayoutRebuildQueue, s_LayoutSorted};
    for (int32_t stage = static_cast<int32_t>(CanvasUpdate::Prelayout); stage <= static_cast<int32_t>(CanvasUpdate::PostLayout); ++stage)
        RegistryRunStage(layout, static_cast<CanvasUpdate>(stage));
    RegistryCompleteAll(layout, RegistryCompletion::Layout);
    std::fill(s_LayoutSorted.begin(), s_LayoutSorted.end(), nullptr);
    s_LayoutSorted.clear();
    IndexedSet_Clear(self->m_LayoutRebuildQueue);
    self->m_PerformingLayoutUpdate = false;

    // A clipper's error is not caught here, as the clipper registry does not catch it either.
    ClipperRegistry_Cull(ClipperRegistry_get_instance());

    self->m_PerformingGraphicUpdate = true;
    const RegistryQueueOrder graphic{self->m_GraphicRebuildQueue};
    for (int32_t stage = static_cast<int32_t>(CanvasUpdate::PreRender); stage <= static_cast<int32_t>(CanvasUpdate::LatePreRender); ++stage)
        RegistryRunStage(graphic, static_cast<CanvasUpdate>(stage));
    RegistryCompleteAll(graphic, RegistryCompletion::Graphic);
    IndexedSet_Clear(self->m_GraphicRebuildQueue);
    self->m_PerformingGraphicUpdate = false;
    RegistryEndSample(kRegistryLayoutSample);
}

void RegistryLogRefusal(const char* pattern, kavrin::Object* element)
{
    kavrin::String* name = element ? ObjectText(element) : kavrin_string_new("null");
    Debug_LogError(reinterpret_cast<kavrin::Object*>(FormatBoxed(pattern, {reinterpret_cast<kavrin::Object*>(name)})));
}

constexpr const char kRegistryAddRefused[] = "{0} cannot be added for graphic rebuild while the graphic rebuild loop is running.";
constexpr const char kRegistryRemoveRefused[] = "{0} cannot be removed from the rebuild list while a rebuild loop is running.";
}

void ICanvasElement_Rebuild(kavrin::Object* element, CanvasUpdate executing) { CallElement<void>(s_ElementRebuild, element, executing); }

Transform* ICanvasElement_get_transform(kavrin::Object* element) { return CallElement<Transform*>(s_ElementGetTransform, element); }

void ICanvasElement_LayoutComplete(kavrin::Object* element) { CallElement<void>(s_ElementLayoutComplete, element); }

void ICanvasElement_GraphicUpdateComplete(kavrin::Object* element) { CallElement<void>(s_ElementGraphicComplete, element); }

bool ICanvasElement_IsDestroyed(kavrin::Object* element) { return CallElement<bool>(s_ElementIsDestroyed, element); }

CanvasUpdateRegistry* CanvasUpdateRegistry_get_instance()
{
    CanvasUpdateRegistryStatics* statics = RegistryStatics();
    if (statics->s_Instance == nullptr)
    {
        auto* registry = reinterpret_cast<CanvasUpdateRegistry*>(kavrin_object_new(ZolvaEngine_UI_CanvasUpdateRegistry));
        CanvasUpdateRegistry_ctor(registry);
        statics->s_Instance = registry;
    }
    return statics->s_Instance;
}

void CanvasUpdateRegistry_RegisterForLayoutRebuild(kavrin::Object* element) { CanvasUpdateRegistry_TryRegisterForLayoutRebuild(element); }

bool CanvasUpdateRegistry_TryRegisterForLayoutRebuild(kavrin::Object* element)
{
    // Allowed during the layout pass too: the element is appended and rebuilt in the rest of it.
    return IndexedSet_AddUnique(CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue, element);
}

void CanvasUpdateRegistry_RegisterForGraphicRebuild(kavrin::Object* element) { CanvasUpdateRegistry_TryRegisterForGraphicRebuild(element); }

bool CanvasUpdateRegistry_TryRegisterForGraphicRebuild(kavrin::Object* element)
{
    CanvasUpdateRegistry* self = CanvasUpdateRegistry_get_instance();
    if (self->m_PerformingGraphicUpdate)
    {
        RegistryLogRefusal(kRegistryAddRefused, element);
        return false;
    }
    return IndexedSet_AddUnique(self->m_GraphicRebuildQueue, element);
}

void CanvasUpdateRegistry_UnregisterForRebuild(kavrin::Object* element)
{
    CanvasUpdateRegistry* self = CanvasUpdateRegistry_get_instance();
    if (self->m_PerformingLayoutUpdate)
        RegistryLogRefusal(kRegistryRemoveRefused, element);
    else
    {
        ICanvasElement_LayoutComplete(element);
        IndexedSet_Remove(self->m_LayoutRebuildQueue, element);
    }
    if (self->m_PerformingGraphicUpdate)
        RegistryLogRefusal(kRegistryRemoveRefused, element);
    else
    {
        ICanvasElement_GraphicUpdateComplete(element);
        IndexedSet_Remove(self->m_GraphicRebuildQueue, element);
    }
}

bool CanvasUpdateRegistry_IsRebuildingLayout() { return CanvasUpdateRegistry_get_instance()->m_PerformingLayoutUpdate; }

bool CanvasUpdateRegistry_IsRebuildingGraphics() { return CanvasUpdateRegistry_get_instance()->m_PerformingGraphicUpdate; }

// The engine walks the parent chain natively: one call instead of one object lookup per parent
// (and its answer for a destroyed transform, -1, is the 0 of an empty one here).
int32_t CanvasUpdateRegistry_CountAncestors(Transform* child)
{
    if (child == nullptr)
        return 0;
    return std::max(0, Transform_GetHierarchyDepth(child));
}

int32_t CanvasUpdateRegistry_CompareByAncestorCount(kavrin::Object* a, kavrin::Object* b)
{
    return CanvasUpdateRegistry_CountAncestors(ICanvasElement_get_transform(a)) - CanvasUpdateRegistry_CountAncestors(ICanvasElement_get_transform(b));
}

void CanvasUpdateRegistry_ResetForTests()
{
    for (ElementDispatch* dispatch : {&s_ElementRebuild, &s_ElementGetTransform, &s_ElementLayoutComplete, &s_ElementGraphicComplete, &s_ElementIsDestroyed})
        dispatch->Forget();
    CanvasUpdateRegistry* self = CanvasUpdateRegistry_get_instance();
    IndexedSet_Clear(self->m_LayoutRebuildQueue);
    IndexedSet_Clear(self->m_GraphicRebuildQueue);
    self->m_PerformingLayoutUpdate = false;
    self->m_PerformingGraphicUpdate = false;
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasUpdate, CanvasUpdate, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.CanvasUpdate : int")
    KAVRIN_ENUM_VALUE(Prelayout, CanvasUpdate::Prelayout)
    KAVRIN_ENUM_VALUE(Layout, CanvasUpdate::Layout)
    KAVRIN_ENUM_VALUE(PostLayout, CanvasUpdate::PostLayout)
    KAVRIN_ENUM_VALUE(PreRender, CanvasUpdate::PreRender)
    KAVRIN_ENUM_VALUE(LatePreRender, CanvasUpdate::LatePreRender)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ICanvasElement, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.ICanvasElement")
    KAVRIN_ABSTRACT("public abstract void Rebuild(ZolvaEngine.UI.CanvasUpdate executing)")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Transform get_transform()")
    KAVRIN_ABSTRACT("public abstract void LayoutComplete()")
    KAVRIN_ABSTRACT("public abstract void GraphicUpdateComplete()")
    KAVRIN_ABSTRACT("public abstract bool IsDestroyed()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CanvasUpdateRegistry, CanvasUpdateRegistry, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.UI.CanvasUpdateRegistry")
    KAVRIN_STATICS(CanvasUpdateRegistryStatics)
    KAVRIN_STATIC_FIELD(s_Instance, "private static")
    KAVRIN_FIELD(m_PerformingLayoutUpdate, "private")
    KAVRIN_FIELD(m_PerformingGraphicUpdate, "private")
    KAVRIN_FIELD(m_LayoutRebuildQueue, "private readonly")
    KAVRIN_FIELD(m_GraphicRebuildQueue, "private readonly")
    KAVRIN_METHOD(CanvasUpdateRegistry_ctor, "protected .ctor()")
    KAVRIN_METHOD(CanvasUpdateRegistry_get_instance, "public static get_instance()")
    KAVRIN_METHOD(CanvasUpdateRegistry_IsValidForUpdate, "private static IsValidForUpdate(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_RemoveInvalidItems, "private RemoveInvalidItems()")
    KAVRIN_METHOD(CanvasUpdateRegistry_PerformUpdate, "private PerformUpdate()")
    KAVRIN_METHOD(CanvasUpdateRegistry_SortLayoutQueue, "private SortLayoutQueue()")
    KAVRIN_METHOD(CanvasUpdateRegistry_CountAncestors, "private static CountAncestors(child)")
    // The queue is a set over object, so its comparison takes objects (the elements).
    KAVRIN_METHOD(CanvasUpdateRegistry_CompareByAncestorCount, "private static CompareByAncestorCount(x, y)")
    KAVRIN_METHOD(CanvasUpdateRegistry_RegisterForLayoutRebuild, "public static RegisterForLayoutRebuild(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_TryRegisterForLayoutRebuild,
                  "public static TryRegisterForLayoutRebuild(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_RegisterForGraphicRebuild,
                  "public static RegisterForGraphicRebuild(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_TryRegisterForGraphicRebuild,
                  "public static TryRegisterForGraphicRebuild(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_UnregisterForRebuild, "public static UnregisterForRebuild(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_IsRebuildingLayout, "public static IsRebuildingLayout()")
    KAVRIN_METHOD(CanvasUpdateRegistry_IsRebuildingGraphics, "public static IsRebuildingGraphics()")
KAVRIN_END_CLASS()
