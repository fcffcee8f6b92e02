// App.TextRowView: a list row that shows one item's text and sizes itself after it.

#include "Scripts/App/Layout/TextLayoutProxy.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Tells the tracker which part of the text's rect the row drives; it belongs with the height set
// in SetLayoutVertical.
constexpr int32_t kTextRowDrivenHeight = 8192;

Component* TextRowComponent(TextRowView* self) { return &self->base.base.base.base; }

// Raises unless the text is alive, so the height getters, Clear, SetItem and SetLayoutVertical all
// need a living text. OnEnable reads the field directly, since there it may still be null.
Text* TextRowText(TextRowView* self)
{
    if (!LayoutIsAlive(self->text))
        kavrin_raise_null_reference();
    return self->text;
}

// Asks for a rebuild only while the row is active; on an inactive row the call does nothing.
void TextRowMark(TextRowView* self)
{
    if (LayoutUIBehaviourIsActive(&self->base))
        LayoutRebuilder_MarkLayoutForRebuild(LayoutRectTransformOf(TextRowComponent(self)));
}

TextRowView* TextRowView_get_View(TextRowView* self) { return self; }

// A text assigned beforehand wins; the children are searched only when the field is null. The
// lookup comes before the mark so that the rebuild finds the text. If the search yields nothing,
// the field stays null and the height getters raise.
void TextRowView_OnEnable(TextRowView* self)
{
    if (self->text == nullptr)
        self->text = reinterpret_cast<Text*>(Component_GetComponentInChildrenOf(TextRowComponent(self), ZolvaEngine_UI_Text));
    TextRowMark(self);
}

void TextRowView_OnDisable(TextRowView* self)
{
    // Gives up the hold on the text's rect that SetLayoutVertical registered.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    // Marks directly, because TextRowMark would skip a row that no longer counts as active and the
    // layout around it would keep the old size.
    LayoutRebuilder_MarkLayoutForRebuild(LayoutRectTransformOf(TextRowComponent(self)));
}

void TextRowView_OnRectTransformDimensionsChange(TextRowView* self) { TextRowMark(self); }
void TextRowView_SetDirty(TextRowView* self) { TextRowMark(self); }

// The margin is added to the minimum as well, so a text with a minimum of 0 still gives a row of
// 39.
float TextRowView_get_minHeight(TextRowView* self)
{
    return ILayoutElement_get_minHeight(reinterpret_cast<kavrin::Object*>(TextRowText(self))) + kTextRowMargin;
}
// Stands in for the four sizes the row has no value for: the three widths and the flexible height.
float TextRowView_get_nothing(TextRowView*) { return -1; }
// Fixed, whatever priority the text itself has.
int32_t TextRowView_get_layoutPriority(TextRowView*) { return 1; }
void TextRowView_CalculateLayoutInput(TextRowView*) {}

// Starts a layout pass by dropping the previous registration, which SetLayoutVertical then adds
// again. The horizontal step has to run first: clearing after the vertical one would lose the new
// registration.
void TextRowView_SetLayoutHorizontal(TextRowView* self) { DrivenRectTransformTracker_Clear(&self->m_Tracker); }

void TextRowView_SetLayoutVertical(TextRowView* self)
{
    RectTransform* textRect = LayoutRectTransformOf(reinterpret_cast<Component*>(TextRowText(self)));
    // With no living rect there is nothing to size, so nothing is registered either.
    if (!LayoutIsAlive(textRect))
        return;
    DrivenRectTransformTracker_Add(&self->m_Tracker, &TextRowComponent(self)->base, &textRect->base, kTextRowDrivenHeight);
    // Axis 1 is the vertical one in both calls, so the width is left alone. The text gets its own
    // preferred height without the margin: if that is 61, the text becomes 61 high while the row
    // reports 61 + 39 = 100.
    RectTransform_SetSizeWithCurrentAnchors(textRect, 1, LayoutUtility_GetPreferredSize(textRect, 1));
}
}

// Read from the text on each call, so new content counts at the next query without any refresh in
// the row.
float TextRowView_get_preferredHeight(TextRowView* self)
{
    return ILayoutElement_get_preferredHeight(reinterpret_cast<kavrin::Object*>(TextRowText(self))) + kTextRowMargin;
}

// Blanks the text with an empty string rather than null. The row keeps no reference to an item, so
// there is nothing else to reset.
void TextRowView_Clear(TextRowView* self) { Text_Virtual_set_text(TextRowText(self), kavrin_string_empty()); }

void TextRowView_SetItem(TextRowView* self, kavrin::Object* item)
{
    // Checked first because the virtual call below needs a real object to dispatch on.
    if (item == nullptr)
        kavrin_raise_null_reference();
    // Looked up once, on the first call, and reused for all rows. It is the base object's method,
    // so the virtual call reaches the item's own override.
    static kavrin::Method* toString = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    Text_Virtual_set_text(TextRowText(self), kavrin::CallVirtual<kavrin::String*>(toString, item));
}

// A null item leaves the previous text showing; use Clear to blank the row.
void TextRowView_TrySetItem(TextRowView* self, kavrin::Object* item)
{
    if (item != nullptr)
        TextRowView_SetItem(self, item);
}
}

using namespace App;

// TextRowView_get_nothing is bound to four getters here, so giving one of them a real value means
// registering a separate function for it.
KAVRIN_BEGIN_CLASS(App_TextRowView, TextRowView, kAppScriptAssembly,
                   "public class App.TextRowView : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutElement, "
                   "ZolvaEngine.UI.ILayoutController")
    KAVRIN_FIELD(text, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(TextRowView_get_View, "public get_View()")
    KAVRIN_METHOD(TextRowView_Clear, "public Clear()")
    KAVRIN_METHOD(TextRowView_SetItem, "public SetItem(item)")
    KAVRIN_METHOD(TextRowView_TrySetItem, "public TrySetItem(item)")
    KAVRIN_METHOD(TextRowView_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(TextRowView_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(TextRowView_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(TextRowView_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(TextRowView_get_nothing, "public virtual get_minWidth()")
    KAVRIN_METHOD(TextRowView_get_nothing, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(TextRowView_get_nothing, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(TextRowView_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(TextRowView_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(TextRowView_get_nothing, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(TextRowView_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(TextRowView_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(TextRowView_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(TextRowView_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(TextRowView_SetLayoutVertical, "public virtual SetLayoutVertical()")
KAVRIN_END_CLASS()
