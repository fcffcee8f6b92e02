// ZolvaEngine.UI.ClipperRegistry, IClipper and Clipping: the registry of enabled rectangular
// clippers, asked once per frame to clip, and the rectangle arithmetic the clippers share.

#include "Scripts/UI/Masking.h"
#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinList.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
struct ClipperRegistryStatics
{
    ClipperRegistry* s_Instance;
};

void ClipperRegistry_ctor(ClipperRegistry* self) { self->m_Clippers = IndexedSet_New(); }

kavrin::Method* ClipperRegistryPerformClipping()
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_IClipper, "PerformClipping", 0);
    return method;
}
}

ClipperRegistry* ClipperRegistry_get_instance()
{
    auto* statics = kavrin::ClassStatics<ClipperRegistryStatics>(ZolvaEngine_UI_ClipperRegistry);
    if (statics->s_Instance == nullptr)
    {
        auto* registry = reinterpret_cast<ClipperRegistry*>(kavrin_object_new(ZolvaEngine_UI_ClipperRegistry));
        ClipperRegistry_ctor(registry);
        statics->s_Instance = registry;
    }
    return statics->s_Instance;
}

void ClipperRegistry_Cull(ClipperRegistry* self)
{
    // Clippers unregister themselves when disabled, so none is checked here; an error one raises
    // is left to reach the caller on purpose, as the update that calls this does not catch either.
    for (int32_t i = 0; i < IndexedSet_get_Count(self->m_Clippers); ++i)
        kavrin::CallVirtual<void>(ClipperRegistryPerformClipping(), IndexedSet_get_Item(self->m_Clippers, i));
}

void ClipperRegistry_Register(kavrin::Object* c)
{
    if (c == nullptr)
        return;
    IndexedSet_AddUnique(ClipperRegistry_get_instance()->m_Clippers, c);
}

void ClipperRegistry_Unregister(kavrin::Object* c) { IndexedSet_Remove(ClipperRegistry_get_instance()->m_Clippers, c); }

Rect Clipping_RectIntersect(Rect a, Rect b)
{
    // max and min drop a NaN or keep it depending on the argument order, so a rectangle with a
    // NaN is tested first: it has no intersection with anything.
    for (float v : {a.m_XMin, a.m_YMin, a.m_Width, a.m_Height, b.m_XMin, b.m_YMin, b.m_Width, b.m_Height})
        if (std::isnan(v))
            return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    const float xMin = std::max(a.m_XMin, b.m_XMin);
    const float xMax = std::min(a.m_XMin + a.m_Width, b.m_XMin + b.m_Width);
    const float yMin = std::max(a.m_YMin, b.m_YMin);
    const float yMax = std::min(a.m_YMin + a.m_Height, b.m_YMin + b.m_Height);
    if (xMax >= xMin && yMax >= yMin)
        return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
    return Rect{0.0f, 0.0f, 0.0f, 0.0f};
}

Rect Clipping_FindCullAndClipWorldRect(RectMaskList* rectMaskParents, bool& validRect)
{
    const int32_t count = rectMaskParents != nullptr ? kavrin::list_detail::GetCount(rectMaskParents) : 0;
    if (count == 0)
    {
        validRect = false;
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    Rect current = RectMask2D_get_canvasRect(kavrin::list_detail::GetItem(rectMaskParents, 0));
    for (int32_t i = 0; i < count; ++i)
        current = Clipping_RectIntersect(current, RectMask2D_get_canvasRect(kavrin::list_detail::GetItem(rectMaskParents, i)));
    // No area left: the caller hides everything it clips. (A NaN size fails both tests, so it
    // counts as an area here; the intersection above has already turned it into zero.)
    if (current.m_Width <= 0.0f || current.m_Height <= 0.0f)
    {
        validRect = false;
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    validRect = true;
    const Vector2 point1 = {current.m_XMin, current.m_YMin};
    const Vector2 point2 = {current.m_XMin + current.m_Width, current.m_YMin + current.m_Height};
    return Rect{point1.x, point1.y, point2.x - point1.x, point2.y - point1.y};
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_IClipper, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.IClipper")
    KAVRIN_ABSTRACT("public abstract void PerformClipping()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ClipperRegistry, ClipperRegistry, ZolvaEngine::kUIAssembly, "public class ZolvaEngine.UI.ClipperRegistry")
    KAVRIN_STATICS(ClipperRegistryStatics)
    KAVRIN_STATIC_FIELD(s_Instance, "private static")
    KAVRIN_FIELD(m_Clippers, "private readonly")
    KAVRIN_METHOD(ClipperRegistry_ctor, "protected .ctor()")
    KAVRIN_METHOD(ClipperRegistry_get_instance, "public static get_instance()")
    KAVRIN_METHOD(ClipperRegistry_Cull, "public Cull()")
    KAVRIN_METHOD(ClipperRegistry_Register, "public static Register(c)")
    KAVRIN_METHOD(ClipperRegistry_Unregister, "public static Unregister(c)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Clipping, kavrin::Object, ZolvaEngine::kUIAssembly, "public static class ZolvaEngine.UI.Clipping")
    KAVRIN_METHOD(Clipping_RectIntersect, "public static RectIntersect(a, b)")
    KAVRIN_METHOD(Clipping_FindCullAndClipWorldRect, "public static FindCullAndClipWorldRect(rectMaskParents, out validRect)")
KAVRIN_END_CLASS()
