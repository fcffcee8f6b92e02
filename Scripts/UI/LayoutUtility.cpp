// ZolvaEngine.UI.LayoutUtility: the minimum, preferred and flexible sizes of a rect transform,
// combined over all its enabled layout elements. The highest priority that has any non-negative
// value wins; among elements of that priority the largest value wins. A preferred size is never
// below the minimum size.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <climits>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The property selectors, made once.
struct LayoutUtilityStatics
{
    // LayoutUtility_cctor fills these six fields and the size getters read them. Each holds a
    // delegate that reads one property from an ILayoutElement.
    LayoutPropertySelector* s_MinWidth;
    LayoutPropertySelector* s_PreferredWidth;
    LayoutPropertySelector* s_FlexibleWidth;
    LayoutPropertySelector* s_MinHeight;
    LayoutPropertySelector* s_PreferredHeight;
    LayoutPropertySelector* s_FlexibleHeight;
};

// These adapters share the signature the selector delegate calls, one element in and one float
// out, so a single search serves all six properties. They are reached by name through the
// delegates.
float LayoutUtility_SelectMinWidth(ILayoutElement* e) { return ILayoutElement_get_minWidth(&e->header); }
float LayoutUtility_SelectPreferredWidth(ILayoutElement* e) { return ILayoutElement_get_preferredWidth(&e->header); }
float LayoutUtility_SelectFlexibleWidth(ILayoutElement* e) { return ILayoutElement_get_flexibleWidth(&e->header); }
float LayoutUtility_SelectMinHeight(ILayoutElement* e) { return ILayoutElement_get_minHeight(&e->header); }
float LayoutUtility_SelectPreferredHeight(ILayoutElement* e) { return ILayoutElement_get_preferredHeight(&e->header); }
float LayoutUtility_SelectFlexibleHeight(ILayoutElement* e) { return ILayoutElement_get_flexibleHeight(&e->header); }

// Wraps a static method of the registered class in a delegate. The name must match one in the
// registration table and the method must take one argument; the C++ function name with its
// LayoutUtility_ prefix is not what the lookup uses.
LayoutPropertySelector* LayoutUtility_Selector(const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_LayoutUtility, name, 1);
    return reinterpret_cast<LayoutPropertySelector*>(kavrin_delegate_new(Func_UILayoutElement_Float, nullptr, method));
}

// Registered as the class's static constructor. It has to have run before the first size getter
// asks for a selector.
void LayoutUtility_cctor()
{
    auto* statics = kavrin::ClassStatics<LayoutUtilityStatics>(ZolvaEngine_UI_LayoutUtility);
    statics->s_MinWidth = LayoutUtility_Selector("SelectMinWidth");
    statics->s_PreferredWidth = LayoutUtility_Selector("SelectPreferredWidth");
    statics->s_FlexibleWidth = LayoutUtility_Selector("SelectFlexibleWidth");
    statics->s_MinHeight = LayoutUtility_Selector("SelectMinHeight");
    statics->s_PreferredHeight = LayoutUtility_Selector("SelectPreferredHeight");
    statics->s_FlexibleHeight = LayoutUtility_Selector("SelectFlexibleHeight");
}

LayoutUtilityStatics* LayoutUtility_Statics() { return kavrin::ClassStatics<LayoutUtilityStatics>(ZolvaEngine_UI_LayoutUtility); }

// The component list is given back on every way out, a raising element included.
struct LayoutUtilityBorrowedList
{
    LayoutUtilityBorrowedList() : list(ListPool_Get()) {}
    ~LayoutUtilityBorrowedList() { ListPool_Release(list); }
    // Copying is disabled because two copies would hold the same list and release it twice.
    LayoutUtilityBorrowedList(const LayoutUtilityBorrowedList&) = delete;
    LayoutUtilityBorrowedList& operator=(const LayoutUtilityBorrowedList&) = delete;
    EventSystems::ComponentList* list;
};

// Walks the layout elements once, keeping the best value and its priority so far. With the
// (priority, value) pairs (1, 50), (1, 80), (2, 30), (1, 200), (3, -1) the result goes 50, 80, 30;
// the fourth is skipped for its lower priority and the fifth for its negative value, so 30 is
// returned with the third element as source.
float LayoutUtility_GetLayoutPropertyWithSource(RectTransform* rect, LayoutPropertySelector* property, float defaultValue,
                                                ILayoutElement*& source)
{
    source = nullptr;
    // A rect that is not alive gives 0, not defaultValue, and source stays null. The test comes
    // before the pooled list is taken.
    if (!LayoutIsAlive(rect))
        return 0;
    float min = defaultValue;
    // Starting at the lowest int lets any higher priority replace defaultValue, even with a
    // smaller value: a default of 10 and one element of priority 0 answering 4 give 4.
    int32_t maxPriority = INT_MIN;
    LayoutUtilityBorrowedList components;
    GameObject_GetComponentsOfIntoList(Component_get_gameObject(&rect->base.base), ZolvaEngine_UI_ILayoutElement,
                                       reinterpret_cast<kavrin::Object*>(components.list));
    const int32_t count = kavrin::list_detail::GetCount(components.list);
    for (int32_t i = 0; i < count; ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        if (component == nullptr)
            continue;
        // The enabled test applies to behaviours only; a layout element that is a plain component
        // takes part as it is.
        if (kavrin_object_isinst(&component->base.header, ZolvaEngine_Behaviour) != nullptr && !LayoutIsActiveAndEnabledBehaviour(component))
            continue;
        auto* layoutComp = reinterpret_cast<ILayoutElement*>(component);
        const int32_t priority = ILayoutElement_get_layoutPriority(&layoutComp->header);
        // Elements below the winning priority are dropped before their property is read. An equal
        // priority goes on, as a larger value can still win.
        if (priority < maxPriority)
            continue;
        const float prop = kavrin::InvokeDelegate<float>(&property->base, layoutComp);
        // A negative value says the element has no opinion; NaN is no value either.
        if (!(prop >= 0))
            continue;
        // The priority rises only here, after the value has passed the test above, so a
        // high-priority element without an opinion does not shut out lower ones.
        if (priority > maxPriority)
        {
            min = prop;
            maxPriority = priority;
            source = layoutComp;
        }
        else if (prop > min)
        {
            // The comparison is strict, so of two equal values the element found first stays the
            // source.
            min = prop;
            source = layoutComp;
        }
    }
    // If no element gave a value, this is still defaultValue and source is null.
    return min;
}

float LayoutUtility_GetLayoutPropertyNoSource(RectTransform* rect, LayoutPropertySelector* property, float defaultValue)
{
    ILayoutElement* source = nullptr;
    return LayoutUtility_GetLayoutPropertyWithSource(rect, property, defaultValue, source);
}

// Overloads need distinct C++ names for their registration.
float LayoutUtility_GetMinSizeOnAxis(RectTransform* rect, int32_t axis) { return LayoutUtility_GetMinSize(rect, axis); }
}

float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue, ILayoutElement*& source)
{
    return LayoutUtility_GetLayoutPropertyWithSource(rect, property, defaultValue, source);
}

float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue)
{
    return LayoutUtility_GetLayoutPropertyNoSource(rect, property, defaultValue);
}

float LayoutUtility_GetMinWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutUtility_Statics()->s_MinWidth, 0); }

// Looks up minimum and preferred width separately, so the two values may come from different
// elements. A minimum of 100 and a preferred width of 60 give 100; if no element has a value for
// either, the result is 0.
float LayoutUtility_GetPreferredWidth(RectTransform* rect)
{
    LayoutUtilityStatics* statics = LayoutUtility_Statics();
    return Mathf_Max(LayoutUtility_GetLayoutProperty(rect, statics->s_MinWidth, 0), LayoutUtility_GetLayoutProperty(rect, statics->s_PreferredWidth, 0));
}

// The flexible value is returned as found, without the comparison with the minimum that the
// preferred size gets.
float LayoutUtility_GetFlexibleWidth(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutUtility_Statics()->s_FlexibleWidth, 0); }

float LayoutUtility_GetMinHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutUtility_Statics()->s_MinHeight, 0); }

float LayoutUtility_GetPreferredHeight(RectTransform* rect)
{
    LayoutUtilityStatics* statics = LayoutUtility_Statics();
    return Mathf_Max(LayoutUtility_GetLayoutProperty(rect, statics->s_MinHeight, 0), LayoutUtility_GetLayoutProperty(rect, statics->s_PreferredHeight, 0));
}

float LayoutUtility_GetFlexibleHeight(RectTransform* rect) { return LayoutUtility_GetLayoutProperty(rect, LayoutUtility_Statics()->s_FlexibleHeight, 0); }

// Axis 0 means width; every other value, not just 1, is taken as height. The two axis functions
// below follow the same rule.
float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis) { return axis == 0 ? LayoutUtility_GetMinWidth(rect) : LayoutUtility_GetMinHeight(rect); }

float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetPreferredWidth(rect) : LayoutUtility_GetPreferredHeight(rect);
}

float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? LayoutUtility_GetFlexibleWidth(rect) : LayoutUtility_GetFlexibleHeight(rect);
}
}
}

using namespace ZolvaEngine::UI;

// LayoutUtility_Selector looks methods up by the names in these strings, so renaming a Select
// method here means changing LayoutUtility_cctor too. The two GetLayoutProperty entries share a
// name and differ in their parameter count.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_LayoutUtility, kavrin::Object, ZolvaEngine::kUIAssembly, "public static class ZolvaEngine.UI.LayoutUtility")
    KAVRIN_STATICS(LayoutUtilityStatics)
    KAVRIN_STATIC_FIELD(s_MinWidth, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PreferredWidth, "private static readonly")
    KAVRIN_STATIC_FIELD(s_FlexibleWidth, "private static readonly")
    KAVRIN_STATIC_FIELD(s_MinHeight, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PreferredHeight, "private static readonly")
    KAVRIN_STATIC_FIELD(s_FlexibleHeight, "private static readonly")
    KAVRIN_METHOD(LayoutUtility_cctor, ".cctor()")
    KAVRIN_METHOD(LayoutUtility_SelectMinWidth, "private static SelectMinWidth(e)")
    KAVRIN_METHOD(LayoutUtility_SelectPreferredWidth, "private static SelectPreferredWidth(e)")
    KAVRIN_METHOD(LayoutUtility_SelectFlexibleWidth, "private static SelectFlexibleWidth(e)")
    KAVRIN_METHOD(LayoutUtility_SelectMinHeight, "private static SelectMinHeight(e)")
    KAVRIN_METHOD(LayoutUtility_SelectPreferredHeight, "private static SelectPreferredHeight(e)")
    KAVRIN_METHOD(LayoutUtility_SelectFlexibleHeight, "private static SelectFlexibleHeight(e)")
    KAVRIN_METHOD(LayoutUtility_GetMinSizeOnAxis, "public static GetMinSize(rect, axis)")
    KAVRIN_METHOD(LayoutUtility_GetPreferredSize, "public static GetPreferredSize(rect, axis)")
    KAVRIN_METHOD(LayoutUtility_GetFlexibleSize, "public static GetFlexibleSize(rect, axis)")
    KAVRIN_METHOD(LayoutUtility_GetMinWidth, "public static GetMinWidth(rect)")
    KAVRIN_METHOD(LayoutUtility_GetPreferredWidth, "public static GetPreferredWidth(rect)")
    KAVRIN_METHOD(LayoutUtility_GetFlexibleWidth, "public static GetFlexibleWidth(rect)")
    KAVRIN_METHOD(LayoutUtility_GetMinHeight, "public static GetMinHeight(rect)")
    KAVRIN_METHOD(LayoutUtility_GetPreferredHeight, "public static GetPreferredHeight(rect)")
    KAVRIN_METHOD(LayoutUtility_GetFlexibleHeight, "public static GetFlexibleHeight(rect)")
    KAVRIN_METHOD(LayoutUtility_GetLayoutPropertyNoSource, "public static GetLayoutProperty(rect, property, defaultValue)")
    KAVRIN_METHOD(LayoutUtility_GetLayoutPropertyWithSource, "public static GetLayoutProperty(rect, property, defaultValue, out source)")
KAVRIN_END_CLASS()
