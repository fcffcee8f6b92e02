// App.InlineLinkText: a text block with link labels flowing inline after its last line.

#include "Scripts/App/Layout/TextLayoutProxy.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Lets labels flow after the last line of a text as if they were part of it. BuildLinks creates
// one label per link of an entry and binds its button to an InlineLinkAction. The layout pass then
// runs UpdateFlow, which breaks the main text into lines, finds where the last one ends and places
// the child labels from there, wrapping when one is too wide. The height gained by wrapping goes
// into extraHeight, which the height getters add, so the flow has to run before they are read.
// Awake must run before labels are added, because it records which child flows first.
InlineLinkHooks s_InlineLinkHooks;

// Raises a missing-method error instead of returning null, so the call sites pass the result on
// without a check.
kavrin::Method* InlineLinkMember(kavrin::Class* klass, const char* name, int parameters)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, parameters);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Every expansion is a separate lambda with its own static, so the lookup by name runs the first
// time that call site is reached and the result is reused afterwards. The arguments must therefore
// be the same on each pass through one site.
#define INLINE_LINK_MEMBER(Klass, Name, Count)                                                   \
    ([]() -> kavrin::Method* {                                                                   \
        static kavrin::Method* method = InlineLinkMember(Klass, Name, Count);                    \
        return method;                                                                           \
    }())

Component* InlineLinkComponent(InlineLinkText* self) { return &self->base.base.base.base.base; }

Text* InlineLinkMainText(InlineLinkText* self)
{
    if (self->base.text == nullptr)
        kavrin_raise_null_reference();
    return self->base.text;
}

// Joins by stored length, not up to a terminator, and copies both strings into a buffer before the
// new string is allocated.
kavrin::String* InlineLinkConcat(kavrin::String* a, kavrin::String* b)
{
    std::u16string joined(kavrin_string_chars(a), static_cast<size_t>(kavrin_string_length(a)));
    joined.append(kavrin_string_chars(b), static_cast<size_t>(kavrin_string_length(b)));
    return kavrin_string_new_utf16(joined.data(), joined.size());
}

// Compares UTF-16 units exactly, without case folding or culture rules. An empty prefix matches
// every text; a text shorter than the prefix is rejected before the compare could read past its
// end.
bool InlineLinkBeginsWith(kavrin::String* text, kavrin::String* prefix)
{
    const int32_t n = kavrin_string_length(prefix);
    if (kavrin_string_length(text) < n)
        return false;
    return std::char_traits<char16_t>::compare(kavrin_string_chars(text), kavrin_string_chars(prefix), static_cast<size_t>(n)) == 0;
}

// The result is in the generator's pixels. UpdateFlow divides it by pixelsPerUnit before using it
// as a size or position in the rect's units.
float InlineLinkPreferredWidth(TextGenerator* generator, kavrin::String* text, TextGenerationSettings settings)
{
    return kavrin::CallVirtual<float>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredWidth", 2), generator, text, settings);
}

float InlineLinkPreferredHeight(TextGenerator* generator, kavrin::String* text, TextGenerationSettings settings)
{
    return kavrin::CallVirtual<float>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredHeight", 2), generator, text, settings);
}

RectTransform* InlineLinkRectOf(Component* component) { return LayoutRectTransformOf(component); }

// Hooks the flow into the vertical layout input step, which refreshes extraHeight for the two
// height getters.
void InlineLinkText_CalculateLayoutInputVertical(InlineLinkText* self) { InlineLinkText_UpdateFlow(self); }

void InlineLinkAction_ctor(InlineLinkAction*) {}
}

void InlineLinkText_SetHooks(const InlineLinkHooks& hooks) { s_InlineLinkHooks = hooks; }

void InlineLinkText_Awake(InlineLinkText* self)
{
    AppLayoutCallBase(ZolvaEngine_EventSystems_UIBehaviour, "Awake", &self->base.base);
    // Children present now (the prefab's own) stay put; those added later (the links) flow.
    self->firstFlowChild = Transform_get_childCount(Component_get_transform(InlineLinkComponent(self)));
}

// Reads the main text's own minimum through the layout interface, then adds the wrapped label
// lines and a fixed margin. With a text minimum of 40 and an extraHeight of 10, the answer is 50
// plus the margin.
float InlineLinkText_get_minHeight(InlineLinkText* self)
{
    return ILayoutElement_get_minHeight(reinterpret_cast<kavrin::Object*>(InlineLinkMainText(self))) + self->extraHeight + kInlineLinkBottomMargin;
}

float InlineLinkText_get_preferredHeight(InlineLinkText* self)
{
    return ILayoutElement_get_preferredHeight(reinterpret_cast<kavrin::Object*>(InlineLinkMainText(self))) + self->extraHeight + kInlineLinkBottomMargin;
}

float InlineLinkText_GetPixelsPerUnit(InlineLinkText* self) { return Text_get_pixelsPerUnit(InlineLinkMainText(self)); }

// Expects a ToggleBase on this same object and raises a null reference when there is none. The
// listener is added to those already present, so calling this twice with one listener registers it
// twice.
void InlineLinkText_SetToggle(InlineLinkText* self, bool on, Events::EventCallback1<bool>* listener)
{
    Component* found = Component_GetComponentOf(InlineLinkComponent(self), App_ToggleBase);
    if (!LayoutIsAlive(found))
        kavrin_raise_null_reference();
    auto* toggle = reinterpret_cast<ToggleBase*>(found);
    // The state first: the listener does not hear this change.
    ToggleBase_SetIsOn(toggle, on);
    if (toggle->onValueChanged == nullptr)
        kavrin_raise_null_reference();
    Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, listener);
}

// Needs the linkItems, createLabel and displayName hooks and raises before creating anything if
// one is unset. An empty list is valid and adds no labels. Positions are not set here; they come
// from the next UpdateFlow.
void InlineLinkText_BuildLinks(InlineLinkText* self, kavrin::Object* entry)
{
    kavrin::List<kavrin::Object*>* items = s_InlineLinkHooks.linkItems != nullptr && entry != nullptr ? s_InlineLinkHooks.linkItems(entry) : nullptr;
    if (items == nullptr)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "ArgumentNullException",
                                                              "InlineLinkText.BuildLinks: the entry has no list of links"));
    if (s_InlineLinkHooks.createLabel == nullptr || s_InlineLinkHooks.displayName == nullptr)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "InvalidOperationException",
                                                              "InlineLinkText.BuildLinks: no label factory"));
    Transform* own = Component_get_transform(InlineLinkComponent(self));
    kavrin::String* prefix = kavrin_string_new(kInlineLinkPrefix);
    kavrin::String* separator = kavrin_string_new(kInlineLinkSeparator);
    const int32_t count = kavrin::list_detail::GetCount(items);
    for (int32_t i = 0; i < count; ++i)
    {
        kavrin::Object* item = kavrin::list_detail::GetItem(items, i);
        // Each label gets its own action object, because the click callback takes no arguments and
        // must find its item and owner through its target.
        auto* action = reinterpret_cast<InlineLinkAction*>(kavrin_object_new(App_InlineLinkText_LinkAction));
        action->item = item;
        action->owner = self;
        GameObject* label = s_InlineLinkHooks.createLabel(own);
        if (!LayoutIsAlive(label))
            kavrin_raise_null_reference();
        auto* labelText = reinterpret_cast<Text*>(GameObject_GetComponentOf(label, ZolvaEngine_UI_Text));
        if (!LayoutIsAlive(labelText))
            kavrin_raise_null_reference();
        // Prefix and separator are part of the label's text, so their width is measured with it
        // and UpdateFlow needs no gap between labels. Of three links, the first two end in the
        // separator and the last does not.
        kavrin::String* name = InlineLinkConcat(prefix, s_InlineLinkHooks.displayName(item));
        Text_Virtual_set_text(labelText, InlineLinkConcat(name, i + 1 < count ? separator : kavrin_string_empty()));
        auto* button = reinterpret_cast<Button*>(GameObject_GetComponentOf(label, ZolvaEngine_UI_Button));
        if (!LayoutIsAlive(button) || button->m_OnClick == nullptr)
            kavrin_raise_null_reference();
        auto* callback = reinterpret_cast<Events::EventCallback*>(
            kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &action->header, INLINE_LINK_MEMBER(App_InlineLinkText_LinkAction, "Click", 0)));
        // A reference argument is passed as the object pointer itself, not as the address of the
        // variable holding it.
        void* args[] = {callback};
        kavrin_runtime_invoke(INLINE_LINK_MEMBER(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), &button->m_OnClick->base, args, nullptr);
    }
}

// Works in two scales: y and the line heights stay in generator pixels until a position is
// written, while x, w, limit and extraHeight are already divided by pixelsPerUnit. Mixing them
// would misplace labels wherever the factor is not 1.
void InlineLinkText_UpdateFlow(InlineLinkText* self)
{
    Text* main = InlineLinkMainText(self);
    auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
    kavrin::CallVirtual<void>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, ".ctor", 0), generator);
    RectTransform* rt = InlineLinkRectOf(reinterpret_cast<Component*>(main));
    const float width = RectTransform_get_rect(rt).m_Width;
    const float height = LayoutUtility_GetPreferredSize(rt, 1);
    const TextGenerationSettings settings = Text_GetGenerationSettings(main, Vector2{width, height});

    kavrin::String* broken = LineBreakText_BreakLines(nullptr, Text_Virtual_get_text(main), generator, settings);
    // The broken text is written back to the component, so the text shown and the text measured
    // below have the same line ends.
    Text_Virtual_set_text(main, broken);
    kavrin::CallVirtual<bool>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, "Populate", 2), generator, broken, settings);

    const float pixelsPerUnit = Text_get_pixelsPerUnit(main);
    // Starts from zero on each pass; otherwise repeated layout passes would keep adding height for
    // the same wrapped labels.
    self->extraHeight = 0;
    auto* lines = kavrin::CallVirtual<kavrin::List<UILineInfo>*>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, "get_lines", 0), generator);
    const int32_t lineCount = lines != nullptr ? kavrin::list_detail::GetCount(lines) : 0;
    // Ends at the top of the last line, since the loop leaves that line out. Three lines of 20
    // pixels give y = -40, which at 2 pixels per unit places the first label at -20. With one line
    // or none, y stays 0.
    float y = 0;
    for (int32_t i = 0; i + 1 < lineCount; ++i)
        y -= static_cast<float>(kavrin::list_detail::GetItem(lines, i).height);
    const float firstLineHeight = lineCount > 0 ? static_cast<float>(kavrin::list_detail::GetItem(lines, 0).height) : 0.0f;

    // The last line as the generator would measure it alone: a style closed there but opened on an
    // earlier line is opened again in front of it.
    const int32_t length = kavrin_string_length(broken);
    // The start index is clamped to the text, so the length of the substring taken below cannot be
    // negative. Without any lines the whole text counts as the last line.
    int32_t lastStart = lineCount > 0 ? kavrin::list_detail::GetItem(lines, lineCount - 1).startCharIdx : 0;
    if (lastStart < 0 || lastStart > length)
        lastStart = lastStart < 0 ? 0 : length;
    std::u16string lastLine(kavrin_string_chars(broken) + lastStart, static_cast<size_t>(length - lastStart));
    for (const auto& pair : kInlineLinkMarkerPairs)
    {
        const std::string closing = pair[0], opening = pair[1];
        const std::u16string closing16(closing.begin(), closing.end()), opening16(opening.begin(), opening.end());
        // If a pair were </b> and <b>, a last line of "end</b>" would be measured as "<b>end</b>".
        // When both markers occur on the line, it is left as it is.
        if (lastLine.find(closing16) != std::u16string::npos && lastLine.find(opening16) == std::u16string::npos)
            lastLine.insert(0, opening16);
    }
    // The labels begin where the last line ends, so x starts at that line's width and not at the
    // left edge.
    float x = InlineLinkPreferredWidth(generator, kavrin_string_new_utf16(lastLine.data(), lastLine.size()), settings) / pixelsPerUnit;

    Transform* own = Component_get_transform(InlineLinkComponent(self));
    kavrin::String* prefix = kavrin_string_new(kInlineLinkPrefix);
    const int32_t children = Transform_get_childCount(own);
    // Starts after the children counted in Awake, which are never moved here. A later child
    // without a Text on its own object is skipped and takes up no room.
    for (int32_t j = self->firstFlowChild; j < children; ++j)
    {
        Transform* child = Transform_GetChild(own, j);
        auto* label = reinterpret_cast<Text*>(Component_GetComponentOf(&child->base, ZolvaEngine_UI_Text));
        if (!LayoutIsAlive(label))
            continue;
        kavrin::String* labelString = Text_Virtual_get_text(label);
        float w = InlineLinkPreferredWidth(generator, labelString, settings) / pixelsPerUnit;
        const Rect extents =
            kavrin::CallVirtual<Rect>(INLINE_LINK_MEMBER(ZolvaEngine_TextGenerator, "get_rectExtents", 0), Text_get_cachedTextGeneratorForLayout(main));
        const float limit = extents.m_Width / pixelsPerUnit;
        // With 400 pixels of extent at 2 pixels per unit the limit is 200. A label of 60 at x =
        // 150 would reach 210 and wraps; one of 50 ends exactly at 200 and stays.
        if (x + w > limit)
        {
            // The label does not fit on the current line: it starts the next one.
            self->extraHeight += firstLineHeight / pixelsPerUnit;
            y -= firstLineHeight;
            x = 0;
        }
        else if (!InlineLinkBeginsWith(labelString, prefix))
        {
            labelString = InlineLinkConcat(prefix, labelString);
            Text_Virtual_set_text(label, labelString);
            w = InlineLinkPreferredWidth(generator, labelString, settings) / pixelsPerUnit;
        }
        RectTransform* labelRect = InlineLinkRectOf(reinterpret_cast<Component*>(label));
        RectTransform_set_sizeDelta(labelRect, Vector2{w, InlineLinkPreferredHeight(generator, labelString, settings) / pixelsPerUnit});
        RectTransform_set_anchoredPosition(labelRect, Vector2{x, y / pixelsPerUnit});
        x += w;
    }
}

// The click is logged even when no load hook is set. The routine is started on the owner, so
// nothing is loaded once the owner has been destroyed. The hook receives this action along with
// the item.
void InlineLinkAction_Click(InlineLinkAction* self)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kInlineLinkAnalyticsCategory), kavrin_string_new(kInlineLinkAnalyticsAction), nullptr, -1);
    if (s_InlineLinkHooks.load == nullptr || !LayoutIsAlive(self->owner))
        return;
    kavrin::IEnumerator* routine = s_InlineLinkHooks.load(self->item, self);
    if (routine != nullptr)
        MonoBehaviour_StartCoroutine(&self->owner->base.base.base, routine);
}

// Swaps the view named kInlineLinkModelName for the item's model. Without a modelName hook the
// target is null, which Swap treats as no view to bring in. A missing controller raises.
void InlineLinkAction_OnLoaded(InlineLinkAction* self)
{
    ModelController* controller = ModelController_get_Instance();
    if (!LayoutIsAlive(controller))
        kavrin_raise_null_reference();
    kavrin::String* model = s_InlineLinkHooks.modelName != nullptr ? s_InlineLinkHooks.modelName(self->item) : nullptr;
    ModelController_Swap(controller, kavrin_string_new(kInlineLinkModelName), model);
}
}

using namespace App;

// BuildLinks looks up "Click" with no parameters on this class by name, so a rename here must be
// made there as well.
KAVRIN_BEGIN_CLASS(App_InlineLinkText_LinkAction, InlineLinkAction, kAppScriptAssembly, "public class App.InlineLinkText/LinkAction")
    KAVRIN_FIELD(item, "public")
    KAVRIN_FIELD(owner, "public")
    KAVRIN_METHOD(InlineLinkAction_ctor, "public .ctor()")
    KAVRIN_METHOD(InlineLinkAction_Click, "public Click()")
    KAVRIN_METHOD(InlineLinkAction_OnLoaded, "public OnLoaded()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_InlineLinkText, InlineLinkText, kAppScriptAssembly, "public class App.InlineLinkText : App.TextLayoutProxy")
    KAVRIN_FIELD(firstFlowChild, "public")
    KAVRIN_FIELD(extraHeight, "public")
    KAVRIN_METHOD(InlineLinkText_Awake, "protected override Awake()")
    KAVRIN_METHOD(InlineLinkText_get_minHeight, "public override get_minHeight()")
    KAVRIN_METHOD(InlineLinkText_get_preferredHeight, "public override get_preferredHeight()")
    KAVRIN_METHOD(InlineLinkText_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(InlineLinkText_GetPixelsPerUnit, "public GetPixelsPerUnit()")
    KAVRIN_METHOD(InlineLinkText_SetToggle, "public SetToggle(on, listener)")
    KAVRIN_METHOD(InlineLinkText_BuildLinks, "public BuildLinks(entry)")
    KAVRIN_METHOD(InlineLinkText_UpdateFlow, "private UpdateFlow()")
KAVRIN_END_CLASS()
