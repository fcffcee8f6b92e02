// ZolvaEngine.GUIScrollGroup: the layout side of a scroll view. It measures its content but asks
// for little room itself (at most 32 points unless a minimum is given), so a scroll view does not
// push its neighbours aside; the placement passes then decide the scrollbars and the client size
// to scroll over. ScrollViewState is the per-control state a scroll view keeps between events.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(GUIScrollGroupNative_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(GUIScrollGroupNative_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));

// The room a scrollbar takes: its fixed size plus its margin towards the content. A missing
// style takes none.
float GUIScrollGroupBarWidth(GUIStyle* style)
{
    if (style == nullptr)
        return 0;
    return GUIScrollGroupNative_get_fixedWidth(style) + static_cast<float>(GUIScrollGroupNative_get_left(GUIStyle_get_margin(style)));
}
float GUIScrollGroupBarHeight(GUIStyle* style)
{
    if (style == nullptr)
        return 0;
    return GUIScrollGroupNative_get_fixedHeight(style) + static_cast<float>(GUIScrollGroupNative_get_top(GUIStyle_get_margin(style)));
}

constexpr float kGUIScrollGroupMinimumSize = 32;

void GUIScrollGroup_ctor(GUIScrollGroup* self)
{
    self->allowScrollX = true;
    self->allowScrollY = true;
    kavrin::Method* groupCtor = kavrin_class_get_method_from_name(ZolvaEngine_GUILayoutGroup, ".ctor", 0);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(groupCtor, &self->base.base.header, nullptr, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
}

void GUIScrollGroup_MeasureWidth(GUIScrollGroup* self)
{
    GUILayoutEntry& me = self->base.base;
    const float givenMin = me.minWidth, givenMax = me.maxWidth;
    if (self->allowScrollX)
        me.minWidth = me.maxWidth = 0;
    GUILayoutGroup_MeasureWidth(&self->base);
    self->measuredMinWidth = me.minWidth;
    self->measuredMaxWidth = me.maxWidth;
    if (!self->allowScrollX)
        return;
    if (me.minWidth > kGUIScrollGroupMinimumSize || givenMin != 0)
        me.minWidth = givenMin != 0 ? givenMin : kGUIScrollGroupMinimumSize;
    if (givenMax != 0)
    {
        me.maxWidth = givenMax;
        me.stretchX = 0;
    }
}

void GUIScrollGroup_PlaceHorizontally(GUIScrollGroup* self, float x, float width)
{
    GUILayoutEntry& me = self->base.base;
    const float w = self->showScrollbarY ? width - GUIScrollGroupBarWidth(self->scrollbarStyleY) : width;
    if (self->allowScrollX && w < self->measuredMinWidth)
    {
        self->showScrollbarX = true;
        me.minWidth = self->measuredMinWidth;
        me.maxWidth = self->measuredMaxWidth;
        GUILayoutGroup_PlaceHorizontally(&self->base, x, self->measuredMinWidth);
        me.rect.m_Width = width;
        self->clientWidth = self->measuredMinWidth;
        return;
    }
    self->showScrollbarX = false;
    if (self->allowScrollX)
    {
        me.minWidth = self->measuredMinWidth;
        me.maxWidth = self->measuredMaxWidth;
    }
    GUILayoutGroup_PlaceHorizontally(&self->base, x, w);
    me.rect.m_Width = width;
    self->clientWidth = w;
}

void GUIScrollGroup_MeasureHeight(GUIScrollGroup* self)
{
    GUILayoutEntry& me = self->base.base;
    const float givenMin = me.minHeight, givenMax = me.maxHeight;
    if (self->allowScrollY)
        me.minHeight = me.maxHeight = 0;
    GUILayoutGroup_MeasureHeight(&self->base);
    self->measuredMinHeight = me.minHeight;
    self->measuredMaxHeight = me.maxHeight;
    if (self->showScrollbarX)
    {
        const float bar = GUIScrollGroupBarHeight(self->scrollbarStyleX);
        me.minHeight += bar;
        me.maxHeight += bar;
    }
    if (!self->allowScrollY)
        return;
    if (me.minHeight > kGUIScrollGroupMinimumSize || givenMin != 0)
        me.minHeight = givenMin != 0 ? givenMin : kGUIScrollGroupMinimumSize;
    if (givenMax != 0)
    {
        me.maxHeight = givenMax;
        me.stretchY = 0;
    }
}

void GUIScrollGroup_PlaceVertically(GUIScrollGroup* self, float y, float height)
{
    GUILayoutEntry& me = self->base.base;
    const float h = self->showScrollbarX ? height - GUIScrollGroupBarHeight(self->scrollbarStyleX) : height;
    if (self->allowScrollY && h < self->measuredMinHeight)
    {
        if (!self->showScrollbarX && !self->showScrollbarY)
        {
            // A vertical scrollbar is needed now: the content gets narrower, so it is placed and
            // measured again (through this class's own passes) for the narrower width.
            self->clientWidth = me.rect.m_Width - GUIScrollGroupBarWidth(self->scrollbarStyleY);
            if (self->clientWidth < self->measuredMinWidth)
                self->clientWidth = self->measuredMinWidth;
            const float frameWidth = me.rect.m_Width;
            GUILayoutEntry_CallPlaceHorizontally(&me, me.rect.m_XMin, self->clientWidth);
            GUILayoutEntry_CallMeasureHeight(&me);
            me.rect.m_Width = frameWidth;
        }
        const float keptMin = me.minHeight, keptMax = me.maxHeight;
        me.minHeight = self->measuredMinHeight;
        me.maxHeight = self->measuredMaxHeight;
        GUILayoutGroup_PlaceVertically(&self->base, y, self->measuredMinHeight);
        me.minHeight = keptMin;
        me.maxHeight = keptMax;
        me.rect.m_Height = height;
        self->clientHeight = self->measuredMinHeight;
        return;
    }
    if (self->allowScrollY)
    {
        me.minHeight = self->measuredMinHeight;
        me.maxHeight = self->measuredMaxHeight;
    }
    GUILayoutGroup_PlaceVertically(&self->base, y, h);
    me.rect.m_Height = height;
    self->clientHeight = h;
}

void ScrollViewState_ctor(ScrollViewState*) {}
}

GUIScrollGroup* GUIScrollGroup_New()
{
    auto* group = reinterpret_cast<GUIScrollGroup*>(kavrin_object_new(ZolvaEngine_GUIScrollGroup));
    GUIScrollGroup_ctor(group);
    return group;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIScrollGroup, GUIScrollGroup, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUIScrollGroup : ZolvaEngine.GUILayoutGroup")
    KAVRIN_FIELD(measuredMinWidth, "public")
    KAVRIN_FIELD(measuredMaxWidth, "public")
    KAVRIN_FIELD(measuredMinHeight, "public")
    KAVRIN_FIELD(measuredMaxHeight, "public")
    KAVRIN_FIELD(clientWidth, "public")
    KAVRIN_FIELD(clientHeight, "public")
    KAVRIN_FIELD(allowScrollX, "public")
    KAVRIN_FIELD(allowScrollY, "public")
    KAVRIN_FIELD(showScrollbarX, "public")
    KAVRIN_FIELD(showScrollbarY, "public")
    KAVRIN_FIELD(scrollbarStyleX, "public")
    KAVRIN_FIELD(scrollbarStyleY, "public")
    KAVRIN_METHOD(GUIScrollGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(GUIScrollGroup_MeasureWidth, "public override MeasureWidth()")
    KAVRIN_METHOD(GUIScrollGroup_PlaceHorizontally, "public override PlaceHorizontally(x, width)")
    KAVRIN_METHOD(GUIScrollGroup_MeasureHeight, "public override MeasureHeight()")
    KAVRIN_METHOD(GUIScrollGroup_PlaceVertically, "public override PlaceVertically(y, height)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ScrollViewState, ScrollViewState, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.ScrollViewState")
    KAVRIN_FIELD(frameRect, "public")
    KAVRIN_FIELD(shownRect, "public")
    KAVRIN_FIELD(contentRect, "public")
    KAVRIN_FIELD(scrollOffset, "public")
    KAVRIN_FIELD(pendingApply, "public")
    KAVRIN_METHOD(ScrollViewState_ctor, "public .ctor()")
KAVRIN_END_CLASS()
