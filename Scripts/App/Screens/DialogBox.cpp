// App.DialogBox, App.DialogRequest, App.DialogButtonRow: the modal dialog and what callers ask of it.

#include "Scripts/App/Screens/DialogBox.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/PromptDialog.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Fills and drives one on-screen modal box from a request object, and turns button clicks into
// calls of the request's callback. Awake publishes the instance and makes the events, Start builds
// the button rows, and Show then checks the request, opens the box, writes texts, colours and
// sprites into the rows and wires fresh listeners. Each click runs through a small relay object
// that remembers the box, the row and the callback. Start has to run before Show, because without
// built rows a request that has labels is refused. The tables at the end register the names under
// which listeners find their methods.
KAVRIN_DECLARE_CLASS(App_DialogBox_PressRelay);
KAVRIN_DECLARE_CLASS(List_AppDialogButtonRow);

namespace App
{
namespace
{
// Bound by the engine's name string, so the C++ signature has to keep matching the one spelled out
// there.
KAVRIN_EXTERN(DialogGroupSetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));

// Written by Awake, set_Instance and ResetForTests. The getter hands it out as stored, without a
// DialogAlive test.
DialogBox* s_DialogInstance = nullptr;

// Combines the pointer test with the engine's own object test, so a destroyed object behind a
// pointer that is still set counts as absent. The helpers below use it to turn work on unassigned
// or destroyed parts into a no-op.
bool DialogAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// The number of base steps follows the inheritance depth of ScreenScale; one step further gives
// the engine Object used for logging and as listener target.
ZolvaEngine::Component* DialogComponent(DialogBox* self) { return &self->base.base.base.base; }
ZolvaEngine::Component* DialogAsComponent(void* object) { return static_cast<ZolvaEngine::Component*>(object); }

ZolvaEngine::Events::ZolvaEvent* DialogNewEvent()
{
    // Allocation and construction are separate steps here, so the constructor has to be invoked by
    // name before the event is used.
    auto* event = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), event, nullptr, nullptr);
    return event;
}

void DialogRaise(ZolvaEngine::Events::ZolvaEvent* event)
{
    if (event == nullptr)
        return;
    // The lookup is done once and kept in a static, since the method is the same for every event.
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, event, nullptr, nullptr);
}

// Finds the listener by name, with zero parameters, on the target's runtime class. The name must
// therefore equal one registered at the end, such as "Hide" on the box or "Press" on the relay;
// renaming one side alone breaks the click.
void DialogAddListener(ZolvaEngine::Events::ZolvaEvent* event, kavrin::Object* target, const char* method)
{
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    auto* callback = kavrin_delegate_new(ZolvaEngine_Events_EventCallback, target, kavrin_class_get_method_from_name(kavrin_object_get_class(target), method, 0));
    void* args[] = {callback};
    kavrin_runtime_invoke(add, event, args, nullptr);
}

// Gives the button's click event as its plain event base, or null for an absent button. An event
// that is not there yet is made and stored on the button, so listeners added through the result
// stay attached to it.
ZolvaEngine::Events::ZolvaEvent* DialogClickEvent(ZolvaEngine::UI::Button* button)
{
    if (!DialogAlive(button))
        return nullptr;
    if (button->m_OnClick == nullptr)
    {
        button->m_OnClick = reinterpret_cast<ZolvaEngine::UI::ButtonClickedEvent*>(kavrin_object_new(ZolvaEngine_UI_Button_ButtonClickedEvent));
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_UI_Button_ButtonClickedEvent, ".ctor", 0), button->m_OnClick, nullptr, nullptr);
    }
    return &button->m_OnClick->base;
}

void DialogClearListeners(ZolvaEngine::UI::Button* button)
{
    if (ZolvaEngine::Events::ZolvaEvent* event = DialogClickEvent(button))
        ZolvaEngine::Events::ZolvaEventBase_RemoveAllListeners(&event->base);
}

// A null value is written as an empty string, so text left from an earlier request is replaced
// rather than kept.
void DialogSetText(ZolvaEngine::UI::Text* text, kavrin::String* value)
{
    if (DialogAlive(text))
        ZolvaEngine::UI::Text_Virtual_set_text(text, value != nullptr ? value : kavrin_string_new(""));
}

// Takes an untyped pointer so that Text, Image and Graphic fields can all be passed. The cast does
// no adjustment or check, so the argument must really be a Graphic whose base part starts at its
// address.
void DialogSetColor(void* graphic, ZolvaEngine::Color colour)
{
    if (DialogAlive(graphic))
        ZolvaEngine::UI::Graphic_Virtual_set_color(static_cast<ZolvaEngine::UI::Graphic*>(graphic), colour);
}

void DialogSetSprite(ZolvaEngine::UI::Image* image, ZolvaEngine::Sprite* sprite)
{
    // An absent sprite is passed on as null and so clears the image instead of leaving the
    // previous one.
    if (DialogAlive(image))
        ZolvaEngine::UI::Image_set_sprite(image, DialogAlive(sprite) ? sprite : nullptr);
}

// The game object of a component's parent transform (what the box shows and hides of a row).
ZolvaEngine::GameObject* DialogParentObject(ZolvaEngine::Transform* transform)
{
    if (!DialogAlive(transform))
        return nullptr;
    // A transform at the top of the hierarchy has no parent; the result is then null, which
    // DialogSetActive ignores.
    ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(transform);
    return DialogAlive(parent) ? ZolvaEngine::Component_get_gameObject(&parent->base) : nullptr;
}

void DialogSetActive(ZolvaEngine::GameObject* gameObject, bool value)
{
    if (DialogAlive(gameObject))
        ZolvaEngine::GameObject_SetActive(gameObject, value);
}

// Reads the field at the moment of the press, whether or not the input row is shown. Without an
// input field the callback still gets a string, not null.
kavrin::String* DialogInputText(DialogBox* self)
{
    return DialogAlive(self->inputField) ? ZolvaEngine::UI::InputField_get_text(self->inputField) : kavrin_string_new("");
}

// The argument order, label first and input second, is the one the delegate registered below
// declares.
void DialogCall(DialogCallback* callback, kavrin::String* label, kavrin::String* input)
{
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, label, input);
}

// Colour of a highlighted row's label, and of the background of every row that is not highlighted.
const ZolvaEngine::Color kDialogWhite{1, 1, 1, 1};
}

// The listener an answer or extra button carries: it calls the request's callback with the label
// (the row's label as shown at press time, or the extra button's fixed text) and the input text.
struct DialogPressRelay
{
    // Must stay the first member, because relays are allocated as runtime objects and cast to this
    // type.
    kavrin::Object header;
    DialogBox* box;
    // Null for the extra button; that is how Press tells the two kinds of button apart.
    DialogButtonRow* row;
    // Only read when row is null.
    kavrin::String* fixedLabel;
    DialogCallback* callback;
};

namespace
{
// Runs as a click listener. On answer rows it comes after Hide, so label and input are read once
// the box has been deactivated and the onClosed listeners have returned.
void DialogPressRelay_Press(DialogPressRelay* self)
{
    if (self->callback == nullptr)
        return;
    // The row takes precedence: its Text is read now, which yields the translated label if the
    // request was localized. The fixed text was already translated when the relay was made.
    kavrin::String* label = self->fixedLabel;
    if (self->row != nullptr)
        label = DialogAlive(self->row->label) ? ZolvaEngine::UI::Text_Virtual_get_text(self->row->label) : kavrin_string_new("");
    DialogCall(self->callback, label, DialogInputText(self->box));
}

// Pass either a row or a fixed label. A new relay is made for each button on each Show, so the
// callback of one request is not carried over to the next.
DialogPressRelay* DialogNewRelay(DialogBox* box, DialogButtonRow* row, kavrin::String* fixedLabel, DialogCallback* callback)
{
    auto* relay = reinterpret_cast<DialogPressRelay*>(kavrin_object_new(App_DialogBox_PressRelay));
    relay->box = box;
    relay->row = row;
    relay->fixedLabel = fixedLabel;
    relay->callback = callback;
    return relay;
}
}

// ---- DialogRequest ----

void DialogRequest_ctor(DialogRequest* self, kavrin::String* title, kavrin::String* message, kavrin::ArrayOf<kavrin::String*>* buttonLabels,
                        DialogCallback* callback)
{
    self->title = title;
    self->message = message;
    // The array is stored by reference, so later changes to it by the caller are seen by Show.
    self->buttonLabels = buttonLabels;
    self->callback = callback;
    self->inputHint = kavrin_string_new("");
}

DialogRequest* DialogRequest_New(kavrin::String* title, kavrin::String* message, kavrin::ArrayOf<kavrin::String*>* buttonLabels, DialogCallback* callback)
{
    auto* request = reinterpret_cast<DialogRequest*>(kavrin_object_new(App_DialogRequest));
    DialogRequest_ctor(request, title, message, buttonLabels, callback);
    return request;
}

// Changes the request in place and returns it, like the other option methods, so that calls can be
// chained.
DialogRequest* DialogRequest_SetTexts(DialogRequest* self, kavrin::String* title, kavrin::String* message)
{
    self->title = title;
    self->message = message;
    return self;
}

// A non-null text is what makes Show display the input row; an empty string still counts, while
// null leaves the row hidden. The hint has no effect without it.
DialogRequest* DialogRequest_WithInput(DialogRequest* self, kavrin::String* text, kavrin::String* hint)
{
    self->inputText = text;
    self->inputHint = hint;
    return self;
}

// Non-null text shows the extra button. The same text, after any translation, is what the callback
// receives as the pressed label.
DialogRequest* DialogRequest_WithExtraButton(DialogRequest* self, kavrin::String* text)
{
    self->extraText = text;
    return self;
}

// Affects the last label, not the last built row: with three labels in a box of five rows, row 2
// is highlighted.
DialogRequest* DialogRequest_HighlightLast(DialogRequest* self)
{
    self->highlightLast = true;
    return self;
}

// Only sets the flag; the translation happens in Show, which overwrites the request's title,
// message, hint and extra text with the results.
DialogRequest* DialogRequest_Localize(DialogRequest* self)
{
    self->localize = true;
    return self;
}

// Allocates without running the constructor, so each field has to be copied here by hand; a field
// added to DialogRequest needs a line too. Replacing the title or message on the copy leaves the
// original's as they were.
DialogRequest* DialogRequest_Clone(DialogRequest* self)
{
    auto* copy = reinterpret_cast<DialogRequest*>(kavrin_object_new(App_DialogRequest));
    copy->title = self->title;
    copy->message = self->message;
    copy->buttonLabels = self->buttonLabels;
    copy->callback = self->callback;
    copy->highlightLast = self->highlightLast;
    copy->localize = self->localize;
    copy->inputText = self->inputText;
    copy->inputHint = self->inputHint;
    copy->extraText = self->extraText;
    return copy;
}

// ---- DialogButtonRow ----

void DialogButtonRow_ctor(DialogButtonRow* self, ZolvaEngine::GameObject* row)
{
    self->root = row;
    // With an absent row the other fields stay as allocated, and the helpers that receive them
    // skip null parts.
    if (!DialogAlive(row))
        return;
    ZolvaEngine::Component* button = ZolvaEngine::GameObject_GetComponentOf(row, ZolvaEngine_UI_Button);
    self->button = DialogAlive(button) ? reinterpret_cast<ZolvaEngine::UI::Button*>(button) : nullptr;
    ZolvaEngine::Component* label = ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, false);
    self->label = DialogAlive(label) ? reinterpret_cast<ZolvaEngine::UI::Text*>(label) : nullptr;
    // The background is looked up from the button, so a row without a button gets none.
    if (self->button != nullptr)
    {
        ZolvaEngine::Component* background = ZolvaEngine::Component_GetComponentOf(DialogAsComponent(self->button), ZolvaEngine_UI_Image);
        self->background = DialogAlive(background) ? reinterpret_cast<ZolvaEngine::UI::Image*>(background) : nullptr;
    }
    kavrin::Array* images = ZolvaEngine::GameObject_GetComponentsInChildrenOf(row, ZolvaEngine_UI_Image, false);
    // At least two images are needed for index 1 to exist. With one image or none, inner stays
    // unset and sprite changes to it are skipped.
    if (images != nullptr && kavrin_array_length(images) > 1)
        self->inner = static_cast<kavrin::ArrayOf<ZolvaEngine::UI::Image*>*>(images)->operator[](1);
}

DialogButtonRow* DialogButtonRow_New(ZolvaEngine::GameObject* row)
{
    auto* result = reinterpret_cast<DialogButtonRow*>(kavrin_object_new(App_DialogButtonRow));
    DialogButtonRow_ctor(result, row);
    return result;
}

// ---- DialogBox ----

DialogBox* DialogBox_get_Instance() { return s_DialogInstance; }
void DialogBox_set_Instance(DialogBox* value) { s_DialogInstance = value; }

void DialogBox_ctor(DialogBox*) {}

void DialogBox_Awake(DialogBox* self)
{
    // Replaces any earlier instance unconditionally, so the box that awoke last is the one callers
    // get.
    s_DialogInstance = self;
    // The box is the rate and feedback prompts' queue.
    PromptDialog_Install();
    ZolvaEngine::Transform* own = ZolvaEngine::Component_get_transform(DialogComponent(self));
    if (ZolvaEngine::GameObject* parent = DialogParentObject(own))
    {
        // The scaler is looked for on the parent of the box, not on the box itself; if either is
        // absent, no fitting is done.
        ZolvaEngine::Component* scaler = ZolvaEngine::GameObject_GetComponentOf(parent, ZolvaEngine_UI_CanvasScaler);
        if (DialogAlive(scaler))
            ScreenScale_FitTo(&self->base, reinterpret_cast<ZolvaEngine::UI::CanvasScaler*>(scaler), 0);
    }
    // Both events are serialized fields and may already hold listeners set up in the scene, so
    // they are made only when null.
    if (self->onOpened == nullptr)
        self->onOpened = DialogNewEvent();
    if (self->onClosed == nullptr)
        self->onClosed = DialogNewEvent();
}

void DialogBox_Start(DialogBox* self)
{
    DialogSetColor(self->background, self->backgroundColor);
    DialogSetColor(self->titleText, self->titleColor);
    DialogSetColor(self->messageText, self->textColor);
    // The input field is no Graphic itself; the colour goes to the Text component it types into.
    if (DialogAlive(self->inputField))
        DialogSetColor(ZolvaEngine::UI::InputField_get_textComponent(self->inputField), self->textColor);
    ZolvaEngine::Component* group = ZolvaEngine::Component_GetComponentOf(DialogComponent(self), ZolvaEngine_CanvasGroup);
    if (DialogAlive(group))
        DialogGroupSetAlpha(group, kDialogBoxAlpha);
    // Raises small or negative settings to the minimum: 0 becomes 2, while 5 stays 5. This is also
    // the largest number of labels Show will accept.
    if (self->rowCount < kDialogMinRows)
        self->rowCount = kDialogMinRows;
    // Made even when the template is absent. The list then stays empty, and Show refuses any
    // request with labels because 0 rows are fewer than 1 label.
    self->rows = reinterpret_cast<DialogRowList*>(kavrin_object_new(List_AppDialogButtonRow));
    if (DialogAlive(self->rowTemplate))
    {
        ZolvaEngine::Transform* templateTransform = ZolvaEngine::GameObject_get_transform(self->rowTemplate);
        // Taken before the loop so that the copies end up beside the template, under the same
        // parent.
        ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(templateTransform);
        for (int32_t i = 0; i < self->rowCount; ++i)
        {
            auto* copy = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->rowTemplate->base));
            ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(copy);
            ZolvaEngine::Transform_SetParent(transform, parent, true);
            // Set after the parenting, so a scale changed by the move to the new parent does not
            // remain.
            ZolvaEngine::Transform_set_localScale(transform, ZolvaEngine::Vector3{1, 1, 1});
            ZolvaEngine::Object_set_name(&copy->base, kavrin_string_new((kDialogRowNamePrefix + std::to_string(i)).c_str()));
            // Rows are added in index order, and Show relies on this: label i goes to row i.
            kavrin::list_detail::Add(self->rows, DialogButtonRow_New(copy));
        }
        // Comes after the loop, since each copy is made from the template.
        ZolvaEngine::Object_Destroy(&self->rowTemplate->base);
    }
    // Goes through the normal Hide, so onClosed is raised once at start-up without a preceding
    // onOpened.
    DialogBox_Hide(self);
}

// Works in a fixed order: both refusals first, then opening, translation, texts, row looks,
// optional parts and finally the listeners. The request may be modified on the way, so callers
// that want to reuse one pass a clone.
void DialogBox_Show(DialogBox* self, DialogRequest* request)
{
    if (request == nullptr)
        kavrin_raise_null_reference();
    // A missing label array counts as zero labels and is refused below like an empty one.
    const int32_t labelCount = request->buttonLabels != nullptr ? int32_t(kavrin_array_length(request->buttonLabels)) : 0;
    // Zero until Start has made the list.
    const int32_t rowCount = self->rows != nullptr ? kavrin::list_detail::GetCount(self->rows) : 0;
    if (rowCount < labelCount)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kDialogTooManyLabelsLine, &self->base.base.base.base.base);
        return;
    }
    // A modal box without an answer button could never be closed by the user.
    if (labelCount == 0)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kDialogNoLabelsLine, &self->base.base.base.base.base);
        return;
    }
    // Opened before anything is filled in, so onOpened listeners still find the texts and rows of
    // the previous request.
    DialogBox_Open(self);
    // Has to precede the text assignments below, which read the request's fields. Hint and extra
    // text are translated only when present, so a null extra text stays null and keeps its button
    // hidden.
    if (request->localize)
    {
        request->title = Localizer_Translate(request->title);
        request->message = Localizer_Translate(request->message);
        if (request->inputHint != nullptr)
            request->inputHint = Localizer_Translate(request->inputHint);
        if (request->extraText != nullptr)
            request->extraText = Localizer_Translate(request->extraText);
        if (request->buttonLabels != nullptr)
            Localizer_TranslateAll(request->buttonLabels);
    }
    DialogSetText(self->titleText, request->title);
    DialogSetText(self->messageText, request->message);
    // Walks all built rows, not just the needed ones, so rows left visible by a longer earlier
    // request are hidden.
    for (int32_t i = 0; i < rowCount; ++i)
    {
        DialogButtonRow* row = kavrin::list_detail::GetItem(self->rows, i);
        if (i >= labelCount)
        {
            DialogSetActive(row->root, false);
            continue;
        }
        DialogSetActive(row->root, true);
        DialogSetText(row->label, (*request->buttonLabels)[uint32_t(i)]);
        // With three labels only i == 2 can match; with a single label that one row is the last
        // and is highlighted.
        const bool highlighted = request->highlightLast && i == labelCount - 1;
        DialogSetColor(row->label, highlighted ? kDialogWhite : self->textColor);
        // The plain case writes white as well, because the row may still carry the highlight from
        // an earlier request.
        DialogSetColor(row->background, highlighted ? self->highlightColor : kDialogWhite);
        DialogClearListeners(row->button);
        // A lone row is first and last at once, so it has a sprite of its own.
        if (labelCount == 1)
            DialogSetSprite(row->background, self->singleSprite);
        else
        {
            // For three labels the rows take the first, middle and last sprites in turn; for two
            // labels there is no middle row.
            const bool first = i == 0, last = i == labelCount - 1;
            DialogSetSprite(row->background, first ? self->firstSprite : last ? self->lastSprite : self->middleSprite);
            DialogSetSprite(row->inner, first ? self->firstInnerSprite : last ? self->lastInnerSprite : self->middleInnerSprite);
        }
    }
    const bool withInput = request->inputText != nullptr;
    // What is switched is the parent of inputRow, so everything under that parent appears and
    // disappears with the input line.
    DialogSetActive(DialogParentObject(DialogAlive(self->inputRow) ? ZolvaEngine::GameObject_get_transform(self->inputRow) : nullptr), withInput);
    if (withInput)
    {
        if (DialogAlive(self->inputField))
            ZolvaEngine::UI::InputField_set_text(self->inputField, request->inputText);
        DialogSetText(self->inputHintText, request->inputHint);
    }
    // Each Show hides the status line, so ShowStatus has to be called after Show for its text to
    // be seen.
    if (DialogAlive(self->statusText))
        DialogSetActive(DialogParentObject(ZolvaEngine::Component_get_transform(DialogAsComponent(self->statusText))), false);
    if (DialogAlive(self->extraButton))
    {
        const bool withExtra = request->extraText != nullptr;
        // As with the input line, the parent of the button is switched rather than the button
        // itself.
        DialogSetActive(DialogParentObject(ZolvaEngine::GameObject_get_transform(self->extraButton)), withExtra);
        if (withExtra)
        {
            ZolvaEngine::Component* text = ZolvaEngine::GameObject_GetComponentOf(self->extraButton, ZolvaEngine_UI_Text);
            DialogSetText(DialogAlive(text) ? reinterpret_cast<ZolvaEngine::UI::Text*>(text) : nullptr, request->extraText);
            ZolvaEngine::Component* button = ZolvaEngine::GameObject_GetComponentOf(self->extraButton, ZolvaEngine_UI_Button);
            if (DialogAlive(button))
            {
                auto* extra = reinterpret_cast<ZolvaEngine::UI::Button*>(button);
                // The button is reused between requests; without this, one press would also call
                // the callbacks of earlier ones.
                DialogClearListeners(extra);
                // The extra button answers without closing the box.
                DialogAddListener(DialogClickEvent(extra), &DialogNewRelay(self, nullptr, request->extraText, request->callback)->header, "Press");
            }
        }
    }
    // Also covers the hidden rows, so no row keeps a relay to an earlier request's callback.
    for (int32_t j = 0; j < rowCount; ++j)
    {
        DialogButtonRow* row = kavrin::list_detail::GetItem(self->rows, j);
        ZolvaEngine::Events::ZolvaEvent* click = DialogClickEvent(row->button);
        if (click == nullptr)
            continue;
        ZolvaEngine::Events::ZolvaEventBase_RemoveAllListeners(&click->base);
        // Hide is added before Press so that the box is closed by the time the callback runs. In
        // the other order, a callback that shows a follow-up dialog would have it hidden at once.
        DialogAddListener(click, &self->base.base.base.base.base.header, "Hide");
        // The relay gets the row instead of a label, so the callback receives what the button
        // displays when pressed.
        DialogAddListener(click, &DialogNewRelay(self, row, nullptr, request->callback)->header, "Press");
    }
}

void DialogBox_ShowStatus(DialogBox* self, kavrin::String* text, bool localize)
{
    if (localize)
        text = Localizer_Translate(text);
    if (DialogAlive(self->statusText))
    {
        DialogSetActive(DialogParentObject(ZolvaEngine::Component_get_transform(DialogAsComponent(self->statusText))), true);
        DialogSetText(self->statusText, text);
    }
    // The box is opened after the text is in place. If it is already open, onOpened is raised
    // again.
    DialogBox_Open(self);
}

// Raises onOpened before activating the object and does not check whether the box is already
// active, so listeners must tolerate repeated calls.
void DialogBox_Open(DialogBox* self)
{
    DialogRaise(self->onOpened);
    DialogSetActive(ZolvaEngine::Component_get_gameObject(DialogComponent(self)), true);
}

// Listeners of onClosed run while the box is still active. One that shows a dialog directly from
// there would see it deactivated by the last step here.
void DialogBox_Hide(DialogBox* self)
{
    DialogRaise(self->onClosed);
    DialogSetActive(ZolvaEngine::Component_get_gameObject(DialogComponent(self)), false);
}

// Forgets the pointer only; the box object itself is left as it is.
void DialogBox_ResetForTests() { s_DialogInstance = nullptr; }
}

using namespace App;

// The two string parameters are the pressed label and the input text, in the order DialogCall
// passes them.
KAVRIN_DELEGATE(App_DialogCallback, DialogCallback, kAppScriptAssembly, "public sealed class App.DialogCallback", void(kavrin::String*, kavrin::String*))

KAVRIN_BEGIN_CLASS(App_DialogRequest, DialogRequest, kAppScriptAssembly, "public class App.DialogRequest")
    KAVRIN_FIELD(title, "private string")
    KAVRIN_FIELD(message, "private string")
    KAVRIN_FIELD(buttonLabels, "private string[]")
    KAVRIN_FIELD(callback, "private App.DialogCallback")
    KAVRIN_FIELD(highlightLast, "private bool")
    KAVRIN_FIELD(localize, "private bool")
    KAVRIN_FIELD(inputText, "private string")
    KAVRIN_FIELD(inputHint, "private string")
    KAVRIN_FIELD(extraText, "private string")
    KAVRIN_METHOD(DialogRequest_ctor, "public .ctor(title, message, buttonLabels, callback)")
    KAVRIN_METHOD(DialogRequest_SetTexts, "public SetTexts(title, message)")
    KAVRIN_METHOD(DialogRequest_WithInput, "public WithInput(text, hint)")
    KAVRIN_METHOD(DialogRequest_WithExtraButton, "public WithExtraButton(text)")
    KAVRIN_METHOD(DialogRequest_HighlightLast, "public HighlightLast()")
    KAVRIN_METHOD(DialogRequest_Localize, "public Localize()")
    KAVRIN_METHOD(DialogRequest_Clone, "public Clone()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_DialogButtonRow, DialogButtonRow, kAppScriptAssembly, "public class App.DialogButtonRow")
    KAVRIN_FIELD(root, "private ZolvaEngine.GameObject")
    KAVRIN_FIELD(button, "private ZolvaEngine.UI.Button")
    KAVRIN_FIELD(label, "private ZolvaEngine.UI.Text")
    KAVRIN_FIELD(background, "private ZolvaEngine.UI.Image")
    KAVRIN_FIELD(inner, "private ZolvaEngine.UI.Image")
    KAVRIN_METHOD(DialogButtonRow_ctor, "public .ctor(row)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppDialogButtonRow, App::DialogButtonRow*, "App.DialogButtonRow", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_DialogBox_PressRelay, DialogPressRelay, kAppScriptAssembly, "private sealed class App.DialogBox/PressRelay")
    KAVRIN_FIELD(box, "public App.DialogBox")
    KAVRIN_FIELD(row, "public App.DialogButtonRow")
    KAVRIN_FIELD(fixedLabel, "public string")
    KAVRIN_FIELD(callback, "public App.DialogCallback")
    KAVRIN_METHOD(DialogPressRelay_Press, "public Press()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_DialogBox, DialogBox, kAppScriptAssembly, "public class App.DialogBox : App.ScreenScale")
    KAVRIN_FIELD(backgroundColor, "[ZolvaEngine.SerializeField] private ZolvaEngine.Color")
    KAVRIN_FIELD(titleColor, "[ZolvaEngine.SerializeField] private ZolvaEngine.Color")
    KAVRIN_FIELD(highlightColor, "[ZolvaEngine.SerializeField] private ZolvaEngine.Color")
    KAVRIN_FIELD(textColor, "[ZolvaEngine.SerializeField] private ZolvaEngine.Color")
    KAVRIN_FIELD(background, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Graphic")
    KAVRIN_FIELD(titleText, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Text")
    KAVRIN_FIELD(messageText, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Text")
    KAVRIN_FIELD(inputField, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.InputField")
    KAVRIN_FIELD(inputHintText, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Text")
    KAVRIN_FIELD(inputRow, "[ZolvaEngine.SerializeField] private ZolvaEngine.GameObject")
    KAVRIN_FIELD(statusText, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Text")
    KAVRIN_FIELD(extraButton, "[ZolvaEngine.SerializeField] private ZolvaEngine.GameObject")
    KAVRIN_FIELD(rowTemplate, "[ZolvaEngine.SerializeField] private ZolvaEngine.GameObject")
    KAVRIN_FIELD(firstSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(lastSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(middleSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(firstInnerSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(lastInnerSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(middleInnerSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(singleSprite, "[ZolvaEngine.SerializeField] private ZolvaEngine.Sprite")
    KAVRIN_FIELD(rowCount, "[ZolvaEngine.SerializeField] private int")
    KAVRIN_FIELD(onOpened, "[ZolvaEngine.SerializeField] private ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_FIELD(onClosed, "[ZolvaEngine.SerializeField] private ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_FIELD(rows, "private System.Collections.Generic.List`1<App.DialogButtonRow>")
    KAVRIN_METHOD(DialogBox_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(DialogBox_set_Instance, "public static set_Instance(value)")
    KAVRIN_METHOD(DialogBox_ctor, "public .ctor()")
    KAVRIN_METHOD(DialogBox_Awake, "private Awake()")
    KAVRIN_METHOD(DialogBox_Start, "private Start()")
    KAVRIN_METHOD(DialogBox_Show, "public Show(request)")
    KAVRIN_METHOD(DialogBox_ShowStatus, "public ShowStatus(text, localize)")
    KAVRIN_METHOD(DialogBox_Open, "public Open()")
    KAVRIN_METHOD(DialogBox_Hide, "public Hide()")
KAVRIN_END_CLASS()
