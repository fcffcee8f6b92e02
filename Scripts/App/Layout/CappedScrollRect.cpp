// App.CappedScrollRect: a scroll view that reports its content's size as its own, capped, so that
// it grows with its content up to `maxSize` and scrolls beyond it.

#include "Scripts/App/Layout/SizeFitters.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Makes a scroll view take part in layout with its content's minimum and preferred sizes, each
// limited by maxSize. The two CalculateLayoutInput methods measure the content and store the
// results, and the size getters only return what was stored, so they are current only after the
// calculation for their axis. Changing maxSize marks the view dirty so that the sizes are asked
// for again.
void CappedScrollRect_ctor(CappedScrollRect* self) { AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, ".ctor", &self->base); }

Vector2 CappedScrollRect_get_maxSize(CappedScrollRect* self) { return self->maxSize; }
void CappedScrollRect_set_maxSize(CappedScrollRect* self, Vector2 value)
{
    // Setting an equal value requests no layout work.
    if (SetStructIfChanged(self->maxSize, value))
        AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "SetDirty", &self->base);
}

void CappedScrollRect_CalculateLayoutInputHorizontal(CappedScrollRect* self)
{
    RectTransform* content = self->base.m_Content;
    // With maxSize.x at 300, content preferring 500 reports 300 and content preferring 200 reports
    // 200. A cap of 0 is taken literally and does not mean "no limit".
    self->minWidth = Mathf_Min(self->maxSize.x, LayoutUtility_GetMinSize(content, 0));
    self->preferredWidth = Mathf_Min(self->maxSize.x, LayoutUtility_GetPreferredSize(content, 0));
}

void CappedScrollRect_CalculateLayoutInputVertical(CappedScrollRect* self)
{
    RectTransform* content = self->base.m_Content;
    // Uses only the content's vertical sizes and maxSize.y; the stored widths stay as the
    // horizontal calculation left them.
    self->minHeight = Mathf_Min(self->maxSize.y, LayoutUtility_GetMinSize(content, 1));
    self->preferredHeight = Mathf_Min(self->maxSize.y, LayoutUtility_GetPreferredSize(content, 1));
}

float CappedScrollRect_get_minWidth(CappedScrollRect* self) { return self->minWidth; }
float CappedScrollRect_get_preferredWidth(CappedScrollRect* self) { return self->preferredWidth; }
float CappedScrollRect_get_minHeight(CappedScrollRect* self) { return self->minHeight; }
float CappedScrollRect_get_preferredHeight(CappedScrollRect* self) { return self->preferredHeight; }
// The same constant answers for width and height, so the content's own flexible size is not passed
// on.
float CappedScrollRect_get_flexible(CappedScrollRect*) { return -1; }
int32_t CappedScrollRect_get_layoutPriority(CappedScrollRect*) { return 1; }
}
}

using namespace App;

// get_flexible is registered twice, as the flexible width and as the flexible height; a change to
// it affects both axes.
KAVRIN_BEGIN_CLASS(App_CappedScrollRect, CappedScrollRect, kAppScriptAssembly, "public class App.CappedScrollRect : ZolvaEngine.UI.ScrollRect")
    KAVRIN_FIELD(maxSize, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(minWidth, "private")
    KAVRIN_FIELD(preferredWidth, "private")
    KAVRIN_FIELD(minHeight, "private")
    KAVRIN_FIELD(preferredHeight, "private")
    KAVRIN_METHOD(CappedScrollRect_ctor, "public .ctor()")
    KAVRIN_METHOD(CappedScrollRect_get_maxSize, "public get_maxSize()")
    KAVRIN_METHOD(CappedScrollRect_set_maxSize, "public set_maxSize(value)")
    KAVRIN_METHOD(CappedScrollRect_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(CappedScrollRect_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(CappedScrollRect_get_minWidth, "public override get_minWidth()")
    KAVRIN_METHOD(CappedScrollRect_get_preferredWidth, "public override get_preferredWidth()")
    KAVRIN_METHOD(CappedScrollRect_get_flexible, "public override get_flexibleWidth()")
    KAVRIN_METHOD(CappedScrollRect_get_minHeight, "public override get_minHeight()")
    KAVRIN_METHOD(CappedScrollRect_get_preferredHeight, "public override get_preferredHeight()")
    KAVRIN_METHOD(CappedScrollRect_get_flexible, "public override get_flexibleHeight()")
    KAVRIN_METHOD(CappedScrollRect_get_layoutPriority, "public override get_layoutPriority()")
KAVRIN_END_CLASS()
