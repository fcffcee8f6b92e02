#pragma once

// Shared by the app's layout groups, fitters and scroll views: calling the widget library's own
// implementation of a method an app class overrides (the library keeps those functions to itself,
// so they are reached through their registered methods, as a compiled `base.X()` would), and the
// small numeric rules every layout pass uses.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Runs `name` as declared by `klass` or its nearest base (never an override of a subclass).
template <class R = void, class Self, class... A>
R AppLayoutCallBase(kavrin::Class* klass, const char* name, Self* self, A... args)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, static_cast<int>(sizeof...(A)));
    kavrin::CallFn call = method != nullptr ? kavrin_method_get_call(method) : nullptr;
    if (call == nullptr)
        kavrin_raise_missing_method(name);
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    const kavrin::ScriptFrame frame(method, false);
    if constexpr (std::is_void_v<R>)
        call(self, slots, nullptr);
    else
    {
        R result{};
        call(self, slots, &result);
        return result;
    }
}

inline float AppLayoutClamp(float value, float min, float max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

inline float AppLayoutLerp(float a, float b, float t) { return a + (b - a) * AppLayoutClamp(t, 0.0f, 1.0f); }

inline float AppLayoutPadding(ZolvaEngine::UI::LayoutGroup* group, int32_t axis)
{
    return static_cast<float>(axis == 0 ? ZolvaEngine::RectOffset_Horizontal(group->m_Padding) : ZolvaEngine::RectOffset_Vertical(group->m_Padding));
}

// The share of the way from the minimum to the preferred total, and the flexible size one unit
// of flexibility gets, for a group of `size` along an axis.
inline float AppLayoutMinMaxLerp(float size, float totalMin, float totalPreferred)
{
    return totalMin != totalPreferred ? AppLayoutClamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f) : 0.0f;
}
inline float AppLayoutFlexibleMultiplier(float size, float totalPreferred, float totalFlexible)
{
    return (size > totalPreferred && totalFlexible > 0) ? (size - totalPreferred) / totalFlexible : 0.0f;
}

// A child's three sizes on an axis, flexible raised to 1 when the axis forces expansion.
struct AppLayoutChildSizes
{
    float min;
    float preferred;
    float flexible;
};
inline AppLayoutChildSizes AppLayoutSizesOf(ZolvaEngine::RectTransform* child, int32_t axis, bool forceExpand)
{
    AppLayoutChildSizes sizes{ZolvaEngine::UI::LayoutUtility_GetMinSize(child, axis), ZolvaEngine::UI::LayoutUtility_GetPreferredSize(child, axis),
                              ZolvaEngine::UI::LayoutUtility_GetFlexibleSize(child, axis)};
    if (forceExpand && sizes.flexible < 1)
        sizes.flexible = 1;
    return sizes;
}

inline float AppLayoutRectSizeOf(ZolvaEngine::RectTransform* rect, int32_t axis)
{
    if (!ZolvaEngine::UI::LayoutIsAlive(rect))
        return 0;
    const ZolvaEngine::Rect r = ZolvaEngine::RectTransform_get_rect(rect);
    return axis == 0 ? r.m_Width : r.m_Height;
}
}
