// ZolvaEngine.UI.CanvasUpdateRegistry, ICanvasElement and CanvasUpdate: the per-frame rebuild of
// dirty UI elements, run from the canvases' will-render event.

#include "Scripts/UI/CanvasUpdateRegistry.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas_WillRenderCanvases);
KAVRIN_DECLARE_CLASS(List_UIObject_Comparison);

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
    kavrin::Comparison<IndexedSetItem*>* s_SortLayoutFunction;
};

CanvasUpdateRegistryStatics* RegistryStatics()
{
    return kavrin::ClassStatics<CanvasUpdateRegistryStatics>(ZolvaEngine_UI_CanvasUpdateRegistry);
}

kavrin::Method* ElementMethod(const char* name, int32_t params)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_UI_ICanvasElement, name, params);
}

template <class R, class... A>
R CallElement(kavrin::Method* method, kavrin::Object* element, A... args)
{
    // The typed call finds no implementation on null; script code would raise this instead.
    if (element == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<R>(method, element, args...);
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

void CanvasUpdateRegistry_cctor()
{
    kavrin::Method* compare = kavrin_class_get_method_from_name(ZolvaEngine_UI_CanvasUpdateRegistry, "CompareByAncestorCount", 2);
    RegistryStatics()->s_SortLayoutFunction =
        reinterpret_cast<kavrin::Comparison<IndexedSetItem*>*>(kavrin_delegate_new(List_UIObject_Comparison, nullptr, compare));
}

// An engine object is valid only while its native object lives; any other element always is.
bool CanvasUpdateRegistry_IsValidForUpdate(kavrin::Object* element)
{
    if (element == nullptr)
        return false;
    if (kavrin_object_isinst(element, ZolvaEngine_Object) != nullptr)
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
            ICanvasElement_LayoutComplete(element);
        else
            ICanvasElement_GraphicUpdateComplete(element);
    }
    catch (const kavrin::ManagedException& failure)
    {
        RegistryLogFailure(failure, element);
    }
}

void CanvasUpdateRegistry_RemoveInvalidItemsFrom(IndexedSet* queue, RegistryCompletion which)
{
    for (int32_t i = IndexedSet_get_Count(queue) - 1; i >= 0; --i)
    {
        // A completion call may have changed the queue; positions past its end are gone.
        if (i >= IndexedSet_get_Count(queue))
            continue;
        kavrin::Object* item = IndexedSet_get_Item(queue, i);
        if (item == nullptr)
        {
            IndexedSet_RemoveAt(queue, i);
            continue;
        }
        bool destroyed = false;
        try
        {
            destroyed = ICanvasElement_IsDestroyed(item);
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

// One stage over a queue, walked by index with the count read again before every element: an
// element appended during the stage is rebuilt in the rest of it.
void RegistryRunStage(IndexedSet* queue, CanvasUpdate stage)
{
    for (int32_t j = 0; j < IndexedSet_get_Count(queue); ++j)
    {
        kavrin::Object* element = IndexedSet_get_Item(queue, j);
        try
        {
            if (CanvasUpdateRegistry_IsValidForUpdate(element))
                ICanvasElement_Rebuild(element, stage);
        }
        catch (const kavrin::ManagedException& failure)
        {
            RegistryLogFailure(failure, element);
        }
    }
}

void RegistryCompleteAll(IndexedSet* queue, RegistryCompletion which)
{
    for (int32_t i = 0; i < IndexedSet_get_Count(queue); ++i)
        RegistryComplete(IndexedSet_get_Item(queue, i), which);
}

void CanvasUpdateRegistry_PerformUpdate(CanvasUpdateRegistry* self)
{
    // A rebuild that forces the canvases to update would start a pass inside the running one
    // (sorting and emptying the queue under the outer walk); the running pass finishes the work.
    if (self->m_PerformingLayoutUpdate || self->m_PerformingGraphicUpdate)
        return;
    RegistryBeginSample(kRegistryLayoutSample);
    CanvasUpdateRegistry_RemoveInvalidItems(self);

    self->m_PerformingLayoutUpdate = true;
    IndexedSet_Sort(self->m_LayoutRebuildQueue, RegistryStatics()->s_SortLayoutFunction);
    for (int32_t stage = static_cast<int32_t>(CanvasUpdate::Prelayout); stage <= static_cast<int32_t>(CanvasUpdate::PostLayout); ++stage)
        RegistryRunStage(self->m_LayoutRebuildQueue, static_cast<CanvasUpdate>(stage));
    RegistryCompleteAll(self->m_LayoutRebuildQueue, RegistryCompletion::Layout);
    IndexedSet_Clear(self->m_LayoutRebuildQueue);
    self->m_PerformingLayoutUpdate = false;

    // A clipper's error is not caught here, as the clipper registry does not catch it either.
    ClipperRegistry_Cull(ClipperRegistry_get_instance());

    self->m_PerformingGraphicUpdate = true;
    for (int32_t stage = static_cast<int32_t>(CanvasUpdate::PreRender); stage <= static_cast<int32_t>(CanvasUpdate::LatePreRender); ++stage)
        RegistryRunStage(self->m_GraphicRebuildQueue, static_cast<CanvasUpdate>(stage));
    RegistryCompleteAll(self->m_GraphicRebuildQueue, RegistryCompletion::Graphic);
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

void ICanvasElement_Rebuild(kavrin::Object* element, CanvasUpdate executing)
{
    static kavrin::Method* method = ElementMethod("Rebuild", 1);
    CallElement<void>(method, element, executing);
}

Transform* ICanvasElement_get_transform(kavrin::Object* element)
{
    static kavrin::Method* method = ElementMethod("get_transform", 0);
    return CallElement<Transform*>(method, element);
}

void ICanvasElement_LayoutComplete(kavrin::Object* element)
{
    static kavrin::Method* method = ElementMethod("LayoutComplete", 0);
    CallElement<void>(method, element);
}

void ICanvasElement_GraphicUpdateComplete(kavrin::Object* element)
{
    static kavrin::Method* method = ElementMethod("GraphicUpdateComplete", 0);
    CallElement<void>(method, element);
}

bool ICanvasElement_IsDestroyed(kavrin::Object* element)
{
    static kavrin::Method* method = ElementMethod("IsDestroyed", 0);
    return CallElement<bool>(method, element);
}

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

int32_t CanvasUpdateRegistry_CountAncestors(Transform* child)
{
    if (Object_op_Equality(reinterpret_cast<Object*>(child), nullptr))
        return 0;
    int32_t count = 0;
    for (Transform* parent = Transform_get_parent(child); parent != nullptr; parent = Transform_get_parent(parent))
        ++count;
    return count;
}

int32_t CanvasUpdateRegistry_CompareByAncestorCount(kavrin::Object* a, kavrin::Object* b)
{
    return CanvasUpdateRegistry_CountAncestors(ICanvasElement_get_transform(a)) - CanvasUpdateRegistry_CountAncestors(ICanvasElement_get_transform(b));
}

void CanvasUpdateRegistry_ResetForTests()
{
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
    KAVRIN_STATIC_FIELD(s_SortLayoutFunction, "private static readonly")
    KAVRIN_FIELD(m_PerformingLayoutUpdate, "private")
    KAVRIN_FIELD(m_PerformingGraphicUpdate, "private")
    KAVRIN_FIELD(m_LayoutRebuildQueue, "private readonly")
    KAVRIN_FIELD(m_GraphicRebuildQueue, "private readonly")
    KAVRIN_METHOD(CanvasUpdateRegistry_cctor, ".cctor()")
    KAVRIN_METHOD(CanvasUpdateRegistry_ctor, "protected .ctor()")
    KAVRIN_METHOD(CanvasUpdateRegistry_get_instance, "public static get_instance()")
    KAVRIN_METHOD(CanvasUpdateRegistry_IsValidForUpdate, "private static IsValidForUpdate(ZolvaEngine.UI.ICanvasElement element)")
    KAVRIN_METHOD(CanvasUpdateRegistry_RemoveInvalidItems, "private RemoveInvalidItems()")
    KAVRIN_METHOD(CanvasUpdateRegistry_PerformUpdate, "private PerformUpdate()")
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
