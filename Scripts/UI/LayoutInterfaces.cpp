// The layout interfaces: ILayoutElement (sizes an object reports), ILayoutController with its two
// kinds ILayoutGroup (drives the children) and ILayoutSelfController (drives its own rectangle),
// and ILayoutIgnorer (takes an object out of its parent group). The C++ helpers call the members
// through the vtable; they also hold the checks the layout classes share.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Lets C++ code call the layout interfaces on any managed object and supplies the liveness and
// activity tests used by groups and the rebuilder. Each call helper finds its interface method by
// name on first use, keeps it, and dispatches on the target's real class. A name that cannot be
// found raises an error here instead of leaving a null method to be called later. The definitions
// at the end register the names those lookups rely on, so a renamed member has to change in both
// places.
kavrin::Method* LayoutInterfaceMethod(kavrin::Class* klass, const char* name, int32_t count)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, count);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Defines one function per interface member: ILayoutElement with get_minWidth becomes
// ILayoutElement_get_minWidth. The method is looked up once, on the first call, and always with
// zero parameters, so a member that takes arguments cannot use this macro. A null target raises a
// null reference error before the dispatch.
#define ZOLVA_LAYOUT_INTERFACE_CALL(R, Interface, Name)                                                 \
    R Interface##_##Name(kavrin::Object* target)                                                         \
    {                                                                                                    \
        static kavrin::Method* const method = LayoutInterfaceMethod(ZolvaEngine_UI_##Interface, #Name, 0); \
        if (target == nullptr)                                                                           \
            kavrin_raise_null_reference();                                                               \
        return kavrin::CallVirtual<R>(method, target);                                                   \
    }
}

// The first six return sizes, the seventh a priority, and the rest are the calculation, placement
// and ignore calls. A target has to implement the named interface, which callers ensure by
// querying components of that type.
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_minWidth)
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_preferredWidth)
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_flexibleWidth)
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_minHeight)
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_preferredHeight)
ZOLVA_LAYOUT_INTERFACE_CALL(float, ILayoutElement, get_flexibleHeight)
ZOLVA_LAYOUT_INTERFACE_CALL(int32_t, ILayoutElement, get_layoutPriority)
ZOLVA_LAYOUT_INTERFACE_CALL(void, ILayoutElement, CalculateLayoutInputHorizontal)
ZOLVA_LAYOUT_INTERFACE_CALL(void, ILayoutElement, CalculateLayoutInputVertical)
ZOLVA_LAYOUT_INTERFACE_CALL(void, ILayoutController, SetLayoutHorizontal)
ZOLVA_LAYOUT_INTERFACE_CALL(void, ILayoutController, SetLayoutVertical)
ZOLVA_LAYOUT_INTERFACE_CALL(bool, ILayoutIgnorer, get_ignoreLayout)
#undef ZOLVA_LAYOUT_INTERFACE_CALL

RectTransform* LayoutRectTransformOf(Component* component)
{
    // A dead component yields null before its transform is asked for.
    if (!LayoutIsAlive(component))
        return nullptr;
    Transform* transform = Component_get_transform(component);
    // An object may have a plain transform, so the cast below is made only after the type test.
    // Callers get null for such an object.
    if (transform == nullptr || kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return nullptr;
    return reinterpret_cast<RectTransform*>(transform);
}

bool LayoutIsActiveAndEnabledBehaviour(Component* component)
{
    // The order matters: null is ruled out before the type is read, and the engine is asked for
    // the state only for a live Behaviour. A component that is not a Behaviour gives false, so
    // callers that want to keep those have to test the type themselves.
    return component != nullptr && kavrin_object_isinst(&component->base.header, ZolvaEngine_Behaviour) != nullptr &&
           LayoutIsAlive(component) && Behaviour_get_isActiveAndEnabled(reinterpret_cast<Behaviour*>(component));
}

bool LayoutUIBehaviourIsActive(EventSystems::UIBehaviour* behaviour)
{
    static kavrin::Method* const isActive = LayoutInterfaceMethod(ZolvaEngine_EventSystems_UIBehaviour, "IsActive", 0);
    // Calls IsActive through the vtable, so an override in a subclass decides the answer. The
    // behaviour must not be null, since its header is passed on unchecked.
    return kavrin::CallVirtual<bool>(isActive, &behaviour->base.base.base.base.header);
}
}
}

// Interfaces have no fields or bodies, only abstract members. ILayoutGroup and
// ILayoutSelfController add none of their own to ILayoutController; they exist so that code can
// tell the two kinds apart by type, as the rebuilder does when it orders controllers and searches
// for a layout root.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ILayoutElement, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.ILayoutElement")
    KAVRIN_ABSTRACT("public abstract void CalculateLayoutInputHorizontal()")
    KAVRIN_ABSTRACT("public abstract void CalculateLayoutInputVertical()")
    KAVRIN_ABSTRACT("public abstract float get_minWidth()")
    KAVRIN_ABSTRACT("public abstract float get_preferredWidth()")
    KAVRIN_ABSTRACT("public abstract float get_flexibleWidth()")
    KAVRIN_ABSTRACT("public abstract float get_minHeight()")
    KAVRIN_ABSTRACT("public abstract float get_preferredHeight()")
    KAVRIN_ABSTRACT("public abstract float get_flexibleHeight()")
    KAVRIN_ABSTRACT("public abstract int get_layoutPriority()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ILayoutController, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.ILayoutController")
    KAVRIN_ABSTRACT("public abstract void SetLayoutHorizontal()")
    KAVRIN_ABSTRACT("public abstract void SetLayoutVertical()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ILayoutGroup, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.UI.ILayoutGroup : ZolvaEngine.UI.ILayoutController")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ILayoutSelfController, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.UI.ILayoutSelfController : ZolvaEngine.UI.ILayoutController")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ILayoutIgnorer, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.ILayoutIgnorer")
    KAVRIN_ABSTRACT("public abstract bool get_ignoreLayout()")
KAVRIN_END_CLASS()

KAVRIN_FUNC_INSTANCE(Func_UILayoutElement_Float, ZolvaEngine::UI::ILayoutElement*, float, "ZolvaEngine.UI.ILayoutElement", "float",
                     ZolvaEngine::kUIAssembly)
KAVRIN_LIST_INSTANCE(List_LayoutRectTransform, ZolvaEngine::RectTransform*, "ZolvaEngine.RectTransform", ZolvaEngine::kUIAssembly)
