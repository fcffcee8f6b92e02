// App.ListRowView: a row of the topic index list and its tap handlers.

#include "Scripts/App/TopicScreen/ListRowView.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/AppGenericOperations.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/SavedItems/SavedView.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

// Fills a list row from a catalogue item and carries out the taps on it. Bind creates a binding
// object that holds the item and the row, and the click, dialog, sprite and open callbacks are
// delegates on that object, so a callback keeps its item even after the row is bound to another.
// SetState belongs before Bind, which reads the mode for the icon colour, the score and the edit
// button. Edit mode and the row callback are statics shared by the rows; handlers that rename,
// delete or toggle an item end their change by running that callback.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button);
KAVRIN_DECLARE_CLASS(App_DialogCallback);

namespace App
{
namespace
{
using namespace ZolvaEngine;
using kavrin::String;

KAVRIN_EXTERN(ListRowUnloadUnused, "ZolvaEngine.Resources::UnloadUnusedAssets()", kavrin::Object*());

ListRowViewHooks s_ListRowViewHooks;
// Asked first when a row is opened; a true answer means the tap is dealt with and the normal
// opening is skipped.
bool (*s_ListRowOpenHandler)(CatalogItem* item) = nullptr;

ListRowViewStatics* ListRowStatics() { return kavrin::ClassStatics<ListRowViewStatics>(App_ListRowView); }
// Asks the engine's own inequality operator instead of comparing raw pointers; the other helpers
// rely on this one test.
bool ListRowAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
String* ListRowText(const char* utf8) { return kavrin_string_new(utf8); }
String* ListRowTranslate(const char* key) { return Localizer_Translate(ListRowText(key)); }
// A null on either side gives false, even when both are null, so a dialog answer without a pressed
// label matches no button.
bool ListRowSame(String* a, String* b) { return a != nullptr && b != nullptr && kavrin::dictionary_detail::StringEquals(a, b); }

void ListRowSetEnabled(void* behaviour, bool on)
{
    if (ListRowAlive(behaviour))
        Behaviour_set_enabled(reinterpret_cast<Behaviour*>(behaviour), on);
}

UI::Graphic* ListRowButtonGraphic(ListRowView* self)
{
    // Gives null when there is no button, which ListRowSetEnabled skips and SetState treats as an
    // error.
    return ListRowAlive(self->button) ? self->button->base.m_TargetGraphic : nullptr;
}

void ListRowRemoveClicks(UI::Button* button)
{
    if (ListRowAlive(button) && button->m_OnClick != nullptr)
        Events::ZolvaEventBase_RemoveAllListeners(&button->m_OnClick->base.base);
}

void ListRowAddClick(UI::Button* button, ListRowBinding* binding, const char* method)
{
    // Removing clicks skips a missing button, but adding one to it is a null-reference error,
    // since the row could then not react at all.
    if (!ListRowAlive(button) || button->m_OnClick == nullptr)
        kavrin_raise_null_reference();
    // The handler is found by name and by its count of zero parameters, and the binding, not the
    // row, is the target of the call.
    auto* callback = reinterpret_cast<Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &binding->header, kavrin_class_get_method_from_name(App_ListRowView_Binding, method, 0)));
    static kavrin::Method* addListener = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {callback};
    kavrin_runtime_invoke(addListener, button->m_OnClick, args, nullptr);
}

DialogCallback* ListRowAnswer(ListRowBinding* binding, const char* method)
{
    // Dialog answers take two parameters, the pressed label and the input text, hence the 2 in the
    // lookup.
    return reinterpret_cast<DialogCallback*>(
        kavrin_delegate_new(App_DialogCallback, &binding->header, kavrin_class_get_method_from_name(App_ListRowView_Binding, method, 2)));
}

kavrin::ArrayOf<String*>* ListRowLabels(String* first, String* second)
{
    auto* labels = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, 2));
    (*labels)[0] = first;
    (*labels)[1] = second;
    return labels;
}

void ListRowShowDialog(DialogRequest* request)
{
    DialogBox* box = DialogBox_get_Instance();
    if (!ListRowAlive(box))
        kavrin_raise_null_reference();
    DialogBox_Show(box, DialogRequest_Clone(request));
}

void ListRowRunCallback()
{
    // SetRowCallback has to run before any handler that gets here, because a missing callback is
    // an error and not a silent skip.
    Events::EventCallback* callback = ListRowStatics()->rowCallback;
    if (callback == nullptr)
        kavrin_raise_null_reference();
    kavrin::InvokeDelegate<void>(&callback->base);
}

void ListRowLogEvent(const char* action, String* label)
{
    AnalyticsEvents_LogEvent(ListRowText(kListRowCategory), ListRowText(action), label, -1);
}

// The text of a number as the default text form writes it (floats without trailing zeros).
std::string ListRowNumberText(float value) { return ScriptText(bcl::Single_ToString(value, nullptr)); }

void ListRowFindButton(ListRowView* self)
{
    self->button = reinterpret_cast<UI::Button*>(
        GameObject_GetComponentInChildrenOf(Component_get_gameObject(reinterpret_cast<Component*>(self)), ZolvaEngine_UI_Button, false));
}

SavedView* ListRowAsSavedView(CatalogItem* item)
{
    // A null item and an item of another class both give null, so callers need a single test.
    return item != nullptr ? reinterpret_cast<SavedView*>(kavrin_object_isinst(&item->header, App_SavedView)) : nullptr;
}
}

void ListRowView_SetHooks(const ListRowViewHooks& hooks) { s_ListRowViewHooks = hooks; }

void ListRowView_Awake(ListRowView* self)
{
    ScrollListRow_Awake(&self->base);
    ListRowFindButton(self);
}

void ListRowView_SetRowCallback(Events::EventCallback* callback) { ListRowStatics()->rowCallback = callback; }
Events::EventCallback* ListRowView_get_RowCallback() { return ListRowStatics()->rowCallback; }
bool ListRowView_get_editMode() { return ListRowStatics()->editMode; }
void ListRowView_set_editMode(bool value) { ListRowStatics()->editMode = value; }

float ListRowView_get_minHeight(ListRowView*)
{
    // The height is read from the shared style on each call, and the constant serves when there is
    // no style.
    ListStyle* style = ListStyle_get_Value();
    return style != nullptr ? style->rowHeight : kListStyleRowHeight;
}
// Preferred and minimum height are the same value, so both follow the style's rowHeight together.
float ListRowView_get_preferredHeight(ListRowView* self) { return ListRowView_get_minHeight(self); }
float ListRowView_get_flexibleHeight(ListRowView*) { return -1.0f; }

// Switches the row's look between mode 1, which has the score accent, and the others. The checks
// come before the first change and the mode is stored last, so a null-reference error from them
// leaves colour, text and mode as they were.
void ListRowView_SetState(ListRowView* self, int32_t mode)
{
    if (mode == 1)
    {
        ListStyle* style = ListStyle_get_Value();
        if (style == nullptr || !ListRowAlive(self->accent))
            kavrin_raise_null_reference();
        UI::Graphic_Virtual_set_color(self->accent, style->scoreAccentColor);
    }
    else
    {
        // Outside mode 1 the accent takes the button graphic's current colour, so it does not
        // stand out from the button. The button must already have been found, by Awake or an
        // earlier Bind, or this raises.
        UI::Graphic* target = ListRowButtonGraphic(self);
        if (!ListRowAlive(self->accent) || !ListRowAlive(target) || !ListRowAlive(self->scoreText))
            kavrin_raise_null_reference();
        UI::Graphic_Virtual_set_color(self->accent, UI::Graphic_Virtual_get_color(target));
        UI::Text_Virtual_set_text(self->scoreText, ListRowText(""));
    }
    self->mode = mode;
}

UI::Text* ListRowView_get_Label(ListRowView* self) { return self->base.label; }

String* ListRowView_ScoreText(ScoredEntry* entry)
{
    const float score = ScoredEntry_get_Score(entry);
    const float maximum = ScoredEntry_get_MaxScore(entry);
    // For a score of 7 and a maximum of 10 the parts are 7, the separator, 10, the opening mark,
    // the PercentOf result for the two and the closing mark.
    const std::string text = "" + ListRowNumberText(score) + kListRowScoreSeparator + ListRowNumberText(maximum) + kListRowPercentOpen +
                             std::to_string(MathUtil_PercentOf(score, maximum)) + kListRowPercentClose;
    return ListRowText(text.c_str());
}

void ListRowView_Bind(ListRowView* self, CatalogItem* item, bool nameOnly, bool loadAsync)
{
    // Each Bind makes a new binding and leaves the old one unchanged, so a dialog still open for
    // the previous item goes on acting on that item.
    auto* binding = reinterpret_cast<ListRowBinding*>(kavrin_object_new(App_ListRowView_Binding));
    binding->item = item;
    binding->row = self;
    if (ListRowAlive(self->base.label))
        UI::Text_Virtual_set_text(self->base.label, item != nullptr ? CatalogItem_CallGetName(item) : ListRowText(""));
    // This return, like the one for headings below, comes before the old clicks, icon and picture
    // are dealt with, so a row reused from another item needs Clear first.
    if (nameOnly || item == nullptr)
        return;
    // Only catalogue entries have icons, pictures and handlers; a heading shows its name alone.
    auto* entry = reinterpret_cast<CatalogEntry*>(kavrin_object_isinst(&item->header, App_CatalogEntry));
    if (entry == nullptr)
        return;

    ListStyle* style = ListStyle_get_Value();
    const int32_t k = CatalogEntry_CallGetIconIndex(entry);
    if (ListRowAlive(self->kindIcon))
    {
        // A negative index means no icon: the sprite is dropped and the colour set to alpha 0, so
        // nothing of the image shows.
        if (k < 0)
        {
            UI::Image_set_sprite(self->kindIcon, nullptr);
            UI::Graphic_Virtual_set_color(reinterpret_cast<UI::Graphic*>(self->kindIcon), Color{0.0f, 0.0f, 0.0f, 0.0f});
        }
        else
        {
            // The index is not negative here, so the unsigned cast keeps its value. With five
            // icons, 0 to 4 pass and 5 raises the range error, as does a missing style or icon
            // list.
            if (style == nullptr || style->kindIcons == nullptr || static_cast<uint32_t>(k) >= style->kindIcons->length)
                kavrin_raise_argument_out_of_range("IconIndex");
            UI::Image_set_sprite(self->kindIcon, (*style->kindIcons)[static_cast<uint32_t>(k)]);
            // The tint follows the mode at the time of the bind; a later SetState does not change
            // it until the row is bound again.
            UI::Graphic_Virtual_set_color(reinterpret_cast<UI::Graphic*>(self->kindIcon), self->mode == 1 ? style->scoreIconColor : style->iconColor);
        }
    }

    if (ListRowAlive(self->thumbnail))
    {
        // The old picture goes first, so the row does not show the previous item's picture while a
        // new one loads.
        UI::Image_set_sprite(self->thumbnail, nullptr);
        if (loadAsync)
        {
            auto* onLoaded = reinterpret_cast<SpriteCallback*>(
                kavrin_delegate_new(App_SpriteCallback, &binding->header, kavrin_class_get_method_from_name(App_ListRowView_Binding, "OnSprite", 1)));
            // The load runs as a coroutine on the row, and its result comes back through OnSprite
            // on the binding.
            MonoBehaviour_StartCoroutine(reinterpret_cast<MonoBehaviour*>(self), CatalogEntry_CallLoadSpriteAsync(entry, onLoaded));
        }
        else
            UI::Image_set_sprite(self->thumbnail, CatalogEntry_CallGetSprite(entry));
    }

    // Edit mode is read once per bind, so after it changes the rows must be bound again before
    // their taps and edit buttons follow.
    const bool editing = ListRowView_get_editMode();
    // A list binds its rows in its own wake-up, which may come before the rows' own.
    if (!ListRowAlive(self->button))
        ListRowFindButton(self);
    // Without this, a row bound twice would run the handlers of both items on one tap.
    ListRowRemoveClicks(self->button);
    if (editing)
    {
        // While editing, a tap does something only for a saved view, where it offers a rename;
        // other entries are left without a click handler.
        if (ListRowAsSavedView(item) != nullptr)
            ListRowAddClick(self->button, binding, "OnRename");
    }
    else
        ListRowAddClick(self->button, binding, "OnOpen");

    if (self->mode == 1 && ListRowAlive(self->scoreText))
    {
        // Mode 1 requires scored entries: any other catalogue entry is an invalid-cast error and
        // is not skipped.
        auto* scored = reinterpret_cast<ScoredEntry*>(kavrin_object_isinst(&item->header, App_ScoredEntry));
        if (scored == nullptr)
            kavrin_raise_invalid_cast(kavrin_object_get_class(&item->header), App_ScoredEntry);
        UI::Text_Virtual_set_text(self->scoreText, ListRowView_ScoreText(scored));
    }

    if (ListRowAlive(self->editButton))
    {
        // Visibility follows edit mode alone, while the click is added only in mode 2 and after
        // the old clicks are removed, so that they do not pile up.
        GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(self->editButton)), editing);
        ListRowRemoveClicks(self->editButton);
        if (self->mode == 2 && editing)
            ListRowAddClick(self->editButton, binding, "OnEdit");
    }
}

// Takes the item's picture and clicks off the row and hides its parts by disabling their
// components. Show enables the same six parts again, but it does not bring back the edit button,
// which waits for the next Bind to a catalogue entry.
void ListRowView_Clear(ListRowView* self)
{
    ScrollListRow_Clear(&self->base);
    if (ListRowAlive(self->thumbnail))
        UI::Image_set_sprite(self->thumbnail, nullptr);
    ListRowRemoveClicks(self->button);
    // The hidden edit button keeps its click listeners; the next Bind to a catalogue entry removes
    // them.
    if (ListRowAlive(self->editButton))
        GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(self->editButton)), false);
    // The parts have different widget types, so they travel as plain pointers and
    // ListRowSetEnabled casts them to Behaviour, skipping those that are missing.
    for (void* part : {static_cast<void*>(self->accent), static_cast<void*>(self->scoreText), static_cast<void*>(self->thumbnail),
                       static_cast<void*>(self->kindIcon), static_cast<void*>(self->base.label), static_cast<void*>(ListRowButtonGraphic(self))})
        ListRowSetEnabled(part, false);
}

void ListRowView_Show(ListRowView* self)
{
    for (void* part : {static_cast<void*>(self->thumbnail), static_cast<void*>(self->kindIcon), static_cast<void*>(self->accent),
                       static_cast<void*>(self->scoreText), static_cast<void*>(self->base.label), static_cast<void*>(ListRowButtonGraphic(self))})
        ListRowSetEnabled(part, true);
    // The base comes last here and first in Clear, so the parts are already enabled when the
    // base's own Show runs.
    ScrollListRow_Show(&self->base);
}

void ListRowView_OnSwapFinished()
{
    if (s_ListRowViewHooks.resetNavigatorPosition != nullptr)
        s_ListRowViewHooks.resetNavigatorPosition();
    // Ending the subscription makes this a one-time reaction to a swap; OnOpened subscribes again
    // when a later opening finds the navigator busy.
    if (s_ListRowViewHooks.stopListeningToSwapFinished != nullptr)
        s_ListRowViewHooks.stopListeningToSwapFinished();
}

// ---- the handlers ----

void ListRowBinding_OnRename(ListRowBinding* self)
{
    // Bind attaches this handler for saved views only, so the null test is a second guard.
    SavedView* view = ListRowAsSavedView(self->item);
    if (view == nullptr)
        return;
    DialogRequest* request = DialogRequest_New(ListRowText(kListRowRenameTitleKey), ListRowText(kListRowRenameMessageKey),
                                               ListRowLabels(ListRowText(kListRowCancelKey), ListRowText(kListRowConfirmKey)), ListRowAnswer(self, "OnRenameAnswer"));
    DialogRequest_WithInput(request, SavedView_get_Name(view), ListRowText(kListRowDefaultNameKey));
    DialogRequest_HighlightLast(request);
    // The request was built from translation keys, unlike the delete dialog, whose texts are
    // translated beforehand. OnRenameAnswer then compares the pressed label with translated text.
    DialogRequest_Localize(request);
    ListRowShowDialog(request);
}

void ListRowBinding_OnRenameAnswer(ListRowBinding* self, String* pressed, String* input)
{
    SavedView* view = ListRowAsSavedView(self->item);
    const char* outcome = kListRowCancelled;
    // The pressed button is known only by its label, so it is compared with the translated confirm
    // key; any other label, or null, counts as cancelled.
    if (view != nullptr && ListRowSame(pressed, ListRowTranslate(kListRowConfirmKey)))
    {
        if (input == nullptr || kavrin_string_length(input) == 0)
        {
            // The default name is put in before the comparison below. Confirming an empty field on
            // a view that already has the default name therefore ends as the same name, with
            // nothing saved.
            input = ListRowTranslate(kListRowDefaultNameKey);
            ListRowLogEvent(kListRowRenameAction, ListRowText(kListRowEmptyNameLabel));
        }
        if (!ListRowSame(input, SavedView_get_Name(view)))
        {
            // The callback runs last, when the new name is saved and the list sorted, so a list
            // rebuilt from it sees the finished state.
            SavedView_set_Name(view, input);
            SavedView_Save(view);
            DownloadList_SortItems();
            ListRowRunCallback();
            outcome = kListRowNameChanged;
        }
        else
            outcome = kListRowSameName;
    }
    // Each answer that reaches this point logs its outcome; an empty input has logged an event of
    // its own before it.
    ListRowLogEvent(kListRowRenameAction, ListRowText(outcome));
}

void ListRowBinding_OnEdit(ListRowBinding* self)
{
    // A saved view is deleted only after a dialog, while a topic entry is toggled in the download
    // list at once. Any other item does nothing.
    if (SavedView* view = ListRowAsSavedView(self->item))
    {
        auto* args = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, 1));
        (*args)[0] = SavedView_get_Name(view);
        String* message = TranslateWithArgs(ListRowText(kListRowDeleteMessageKey), args, [](String* key) { return Localizer_Translate(key); });
        // The deleting label comes first and cancel second, the other way round from the rename
        // dialog. The answer is matched by text, so OnDeleteAnswer does not depend on the order.
        DialogRequest* request = DialogRequest_New(ListRowTranslate(kListRowDeleteTitleKey), message,
                                                   ListRowLabels(ListRowTranslate(kListRowDeleteKey), ListRowTranslate(kListRowCancelKey)),
                                                   ListRowAnswer(self, "OnDeleteAnswer"));
        ListRowShowDialog(request);
        return;
    }
    if (self->item != nullptr && kavrin_object_isinst(&self->item->header, App_TopicEntry) != nullptr)
    {
        DownloadList_ToggleItem(DownloadList_get_Instance(), self->item);
        // The toggle comes first, so the callback finds the download list already changed.
        ListRowRunCallback();
    }
}

void ListRowBinding_OnDeleteAnswer(ListRowBinding* self, String* pressed, String*)
{
    const char* outcome = kListRowKept;
    SavedView* view = ListRowAsSavedView(self->item);
    // As with the rename, only the exact translated label acts; every other answer keeps the view
    // and is logged as kept.
    if (view != nullptr && ListRowSame(pressed, ListRowTranslate(kListRowDeleteKey)))
    {
        SavedView_Delete(view);
        ListRowRunCallback();
        outcome = kListRowDeleted;
    }
    ListRowLogEvent(kListRowDeleteAction, ListRowText(outcome));
}

void ListRowBinding_OnOpen(ListRowBinding* self)
{
    // The unload is requested before the open handler is asked, so it happens even when that
    // handler takes the tap.
    ListRowUnloadUnused();
    if (s_ListRowOpenHandler != nullptr && s_ListRowOpenHandler(self->item))
        return;
    // Bind adds this click only after it has found a catalogue entry, so the item is not null
    // here.
    auto* entry = reinterpret_cast<CatalogEntry*>(kavrin_object_isinst(&self->item->header, App_CatalogEntry));
    if (entry == nullptr)
        return;
    // The same binding receives the end of the opening, so OnOpened still has the item that was
    // tapped. It runs when the entry calls onDone, not when this method returns.
    auto* onDone = reinterpret_cast<Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &self->header, kavrin_class_get_method_from_name(App_ListRowView_Binding, "OnOpened", 0)));
    MonoBehaviour_StartCoroutine(reinterpret_cast<MonoBehaviour*>(self->row), CatalogEntry_CallOpen(entry, onDone));
}

void ListRowBinding_OnOpened(ListRowBinding* self)
{
    // Listening starts before the swap below is requested, so a finish raised during the Swap call
    // itself would still be heard.
    if (TopicNavigator_get_IsBusy() && s_ListRowViewHooks.listenToSwapFinished != nullptr)
        s_ListRowViewHooks.listenToSwapFinished();
    auto* entry = reinterpret_cast<CatalogEntry*>(kavrin_object_isinst(&self->item->header, App_CatalogEntry));
    ModelController* controller = ModelController_get_Instance();
    if (entry != nullptr && ListRowAlive(controller))
        ModelController_Swap(controller, ListRowText(kListRowListViewName), CatalogEntry_CallGetKindName(entry));
}

void ListRowBinding_OnSprite(ListRowBinding* self, Sprite* sprite)
{
    // The picture can arrive long after the request, when the row or its image may be gone, so
    // both are tested first.
    if (ListRowAlive(self->row) && ListRowAlive(self->row->thumbnail))
        UI::Image_set_sprite(self->row->thumbnail, sprite);
}

void ListRowView_SetOpenHandler(bool (*handler)(CatalogItem* item)) { s_ListRowOpenHandler = handler; }

// The hooks, the open handler and the two class statics outlive the rows, so a test that sets them
// would otherwise affect the next one.
void ListRowView_ResetForTests()
{
    s_ListRowViewHooks = {};
    s_ListRowOpenHandler = nullptr;
    ListRowStatics()->rowCallback = nullptr;
    ListRowStatics()->editMode = false;
}
}

using namespace App;

// The delegate lookups above find these handlers by name and parameter count, so a renamed handler
// or a changed parameter list has to be matched there too.
KAVRIN_BEGIN_CLASS(App_ListRowView_Binding, ListRowBinding, kAppScriptAssembly, "private sealed class App.ListRowView/Binding")
    KAVRIN_FIELD(item, "public")
    KAVRIN_FIELD(row, "public")
    KAVRIN_METHOD(ListRowBinding_OnRename, "public OnRename()")
    KAVRIN_METHOD(ListRowBinding_OnRenameAnswer, "public OnRenameAnswer(pressed, input)")
    KAVRIN_METHOD(ListRowBinding_OnEdit, "public OnEdit()")
    KAVRIN_METHOD(ListRowBinding_OnDeleteAnswer, "public OnDeleteAnswer(pressed, input)")
    KAVRIN_METHOD(ListRowBinding_OnOpen, "public OnOpen()")
    KAVRIN_METHOD(ListRowBinding_OnOpened, "public OnOpened()")
    KAVRIN_METHOD(ListRowBinding_OnSprite, "public OnSprite(sprite)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ListRowView, ListRowView, kAppScriptAssembly, "public class App.ListRowView : App.ScrollListRow")
    KAVRIN_FIELD(thumbnail, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(kindIcon, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(accent, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(scoreText, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(editButton, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(button, "[System.NonSerialized] private")
    KAVRIN_FIELD(mode, "[System.NonSerialized] private")
    KAVRIN_STATICS(ListRowViewStatics)
    KAVRIN_STATIC_FIELD(rowCallback, "private static ZolvaEngine.Events.EventCallback")
    KAVRIN_STATIC_FIELD(editMode, "public static bool")
    KAVRIN_METHOD(ListRowView_Awake, "protected override Awake()")
    KAVRIN_METHOD(ListRowView_SetRowCallback, "public static SetRowCallback(callback)")
    KAVRIN_METHOD(ListRowView_get_RowCallback, "public static get_RowCallback()")
    KAVRIN_METHOD(ListRowView_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(ListRowView_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(ListRowView_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(ListRowView_SetState, "public SetState(mode)")
    KAVRIN_METHOD(ListRowView_get_Label, "public get_Label()")
    KAVRIN_METHOD(ListRowView_Bind, "public virtual Bind(item, nameOnly, loadAsync)")
    KAVRIN_METHOD(ListRowView_Clear, "public override Clear()")
    KAVRIN_METHOD(ListRowView_Show, "public override Show()")
    KAVRIN_METHOD(ListRowView_OnSwapFinished, "public static OnSwapFinished()")
KAVRIN_END_CLASS()
