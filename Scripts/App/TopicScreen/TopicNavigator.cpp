// App.TopicNavigator: the sub-topic rows of an opened topic.

#include "Scripts/App/TopicScreen/TopicNavigator.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicScreen/CompactLayout.h"
#include "Scripts/App/TopicScreen/HighlightText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"

#include <string>

// Builds a column of toggle rows for the children of an opened topic and keeps it in step with the
// language and the reading position. OpenTopic stores the source object, topic id and callback,
// fills the header, and makes one scene object and one TopicNavigatorRow per child; each row's
// toggle then reports to TopicNavigatorRow_OnValueChanged. GoToPage moves the highlight and the
// scroll position without passing through that listener. New rows are appended to the list, so
// Close has to run between two openings for list positions to keep matching the indices. Awake and
// Close park the navigator at the hidden x, and OpenTopic brings it back.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(List_AppTopicNavigatorRow);


namespace App
{
namespace
{
using namespace ZolvaEngine;

// One table for the process, not one per navigator: SetHooks replaces it whole and ResetForTests
// empties it.
TopicNavigatorHooks s_TopicNavigatorHooks;

// Asks the engine's own comparison instead of testing the pointer, so the engine decides whether
// the object still counts as present.
bool NavigatorAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
Component* NavigatorComponent(TopicNavigator* self) { return reinterpret_cast<Component*>(self); }
Transform* NavigatorTransformOf(Component* component) { return Component_get_transform(component); }

RectTransform* NavigatorRectOf(Transform* transform)
{
    // The cast is checked: a transform that is no RectTransform gives null, and the callers here
    // test for that.
    return reinterpret_cast<RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform));
}

UI::Text* NavigatorFirstText(GameObject* object)
{
    return reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(object, ZolvaEngine_UI_Text, false));
}

// Never returns null. A missing list, an index outside it or an item without a name all give an
// empty string, so rows can be retitled after a language change even if the catalogue then returns
// fewer names: with three rows and two names, row 2 becomes empty.
kavrin::String* NavigatorSubTopicName(CatalogItemList* subTopics, int32_t i)
{
    if (subTopics == nullptr || i < 0 || i >= subTopics->_size)
        return kavrin_string_new("");
    kavrin::String* name = TopicCatalog_GetItemName(kavrin::list_detail::GetItem(subTopics, i));
    return name != nullptr ? name : kavrin_string_new("");
}

// Header title and picture from the first Text and Image under the topic's source object.
void NavigatorReadHeader(TopicNavigator* self)
{
    // Both objects are required. A Text or Image missing below either one is tolerated instead:
    // that part of the header keeps what it showed before.
    if (!NavigatorAlive(self->header) || !NavigatorAlive(self->source))
        kavrin_raise_null_reference();
    GameObject* headerObject = Component_get_gameObject(self->header);
    UI::Text* title = NavigatorFirstText(headerObject);
    UI::Text* sourceTitle = NavigatorFirstText(self->source);
    if (NavigatorAlive(title) && NavigatorAlive(sourceTitle))
        UI::Text_Virtual_set_text(title, UI::Text_Virtual_get_text(sourceTitle));
    auto* picture = reinterpret_cast<UI::Image*>(GameObject_GetComponentInChildrenOf(headerObject, ZolvaEngine_UI_Image, false));
    auto* sourcePicture = reinterpret_cast<UI::Image*>(GameObject_GetComponentInChildrenOf(self->source, ZolvaEngine_UI_Image, false));
    if (NavigatorAlive(picture) && NavigatorAlive(sourcePicture))
        UI::Image_set_sprite(picture, UI::Image_get_sprite(sourcePicture));
}

LanguageChangedHandler* NavigatorLanguageHandler(TopicNavigator* self)
{
    // Looked up once and kept. The name and the argument count have to match the method registered
    // for the class at the end of this file.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TopicNavigator, "OnLanguageChanged", 0);
    return reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self), method));
}

// The delegate's target is the row object, not the navigator, so the handler finds the index and
// text of the row that changed without searching for it.
void NavigatorListen(TopicNavigatorRow* row)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TopicNavigator_Row, "OnValueChanged", 1);
    auto* callback = reinterpret_cast<Events::EventCallback1<bool>*>(
        kavrin_delegate_new(Events::EventCallbackClass<bool>(), &row->header, method));
    Events::ZolvaEvent1_AddListener<bool>(&row->toggle->onValueChanged->base, callback);
}

// The toggle's first listener stored with it (the prefab's), called with true.
void NavigatorCallFirstStoredListener(ToggleBase* toggle)
{
    // Works on the stored listeners directly instead of raising the event, so listeners added at
    // run time, such as the one from NavigatorListen, are not called.
    Events::ZolvaEventBase* event = &toggle->onValueChanged->base.base;
    Events::StoredListenerGroup* stored = event->m_StoredListeners;
    if (stored == nullptr || stored->m_Entries == nullptr || stored->m_Entries->_size == 0)
        return;
    Events::StoredListener* listener = Events::StoredListenerGroup_ListenerAt(stored, 0);
    Events::ListenerCallBase* call = listener != nullptr ? Events::StoredListener_ToRuntimeCall(listener, event) : nullptr;
    if (call == nullptr)
        return;
    const bool on = true;
    // The call takes its arguments as an object array, so the bool has to be boxed first.
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    (*args)[0] = kavrin_value_box(System_Boolean, &on);
    Events::ListenerCallBase_Invoke(call, args);
}

// Stretches a row over the full width of its parent and stacks it by index. With a row height of
// 40 and a gap of 5, row 2 starts (40 + 5) * 2 = 90 from the edge and is 40 high.
void NavigatorPlaceRow(TopicNavigator* self, RectTransform* rect, int32_t i)
{
    // All four values are read before the first write, so the y parts written back are the
    // prefab's own even if one setter shifts another value.
    Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    Vector2 size = RectTransform_get_sizeDelta(rect);
    Vector2 position = RectTransform_get_anchoredPosition(rect);
    RectTransform_set_anchorMin(rect, {0.0f, anchorMin.y});
    RectTransform_set_anchorMax(rect, {1.0f, anchorMax.y});
    // With anchors at 0 and 1, a width delta of 0 means exactly as wide as the parent.
    RectTransform_set_sizeDelta(rect, {0.0f, size.y});
    RectTransform_set_anchoredPosition(rect, {0.0f, position.y});
    RectTransform_SetInsetAndSizeFromParentEdge(rect, 2, (self->rowHeight + self->rowGap) * static_cast<float>(i), self->rowHeight);
}
}

void TopicNavigator_SetHooks(const TopicNavigatorHooks& hooks) { s_TopicNavigatorHooks = hooks; }

void TopicNavigator_Awake(TopicNavigator* self)
{
    // A false result ends the set-up here: no list is made and the navigator is not moved.
    if (!SingletonBehaviour_Awake(self))
        return;
    if (self->rows == nullptr)
        self->rows = reinterpret_cast<kavrin::List<TopicNavigatorRow*>*>(kavrin_object_new(List_AppTopicNavigatorRow));
    // It starts closed: at the hidden x, as Close leaves it.
    if (RectTransform* own = NavigatorRectOf(NavigatorTransformOf(NavigatorComponent(self))); own != nullptr && !self->isOpen)
    {
        // The scene's x has to be remembered before it is overwritten, because OpenTopic has no
        // other source for the place to return to.
        Vector2 position = RectTransform_get_anchoredPosition(own);
        self->shownPositionX = position.x;
        RectTransform_set_anchoredPosition(own, {self->hiddenPositionX, position.y});
    }
}

TopicNavigator* TopicNavigator_get_Instance() { return SingletonBehaviour_get_Instance<TopicNavigator>(); }

bool TopicNavigator_get_IsBusy()
{
    TopicNavigator* navigator = TopicNavigator_get_Instance();
    return NavigatorAlive(navigator) && navigator->isOpen;
}

void TopicNavigator_OpenTopic(TopicNavigator* self, GameObject* source, int32_t topicId, TopicSelectedHandler* onSelect)
{
    // Checked before any field is written, so an opening that fails here leaves the navigator as
    // it was.
    if (!NavigatorAlive(self->rowPrefab) || !NavigatorAlive(self->content))
        kavrin_raise_null_reference();
    if (self->rows == nullptr)
        self->rows = reinterpret_cast<kavrin::List<TopicNavigatorRow*>*>(kavrin_object_new(List_AppTopicNavigatorRow));
    // The source has to be stored before the header is read, since NavigatorReadHeader takes the
    // title and picture from it.
    self->source = source;
    self->topicId = topicId;
    self->onSelect = onSelect;
    NavigatorReadHeader(self);

    CatalogItemList* subTopics = TopicCatalog_GetChildTopics(topicId);
    // Rows are numbered from this value and GoToPage subtracts it again. With 4 here, the third
    // row has list position 2 and reports index 6.
    self->firstIndex = TopicCatalog_GetLevel(topicId);
    auto* group = reinterpret_cast<ToggleGroupOverride*>(GameObject_GetComponentOf(Component_get_gameObject(NavigatorComponent(self)), App_ToggleGroupOverride));
    auto* contentTransform = reinterpret_cast<Transform*>(self->content);
    const int32_t count = TopicCatalog_Count(subTopics);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* rowObject = reinterpret_cast<GameObject*>(Object_Instantiate(reinterpret_cast<Object*>(self->rowPrefab)));
        auto* row = reinterpret_cast<TopicNavigatorRow*>(kavrin_object_new(App_TopicNavigator_Row));
        row->navigator = self;
        row->row = rowObject;
        row->toggle = reinterpret_cast<ToggleBase*>(GameObject_GetComponentInChildrenOf(rowObject, App_ToggleBase, false));
        row->text = NavigatorFirstText(rowObject);
        // A row is useless without its toggle and text. The fresh instance is destroyed before
        // raising, so it does not stay in the scene without being in the list; rows made earlier
        // in the loop remain.
        if (!NavigatorAlive(row->toggle) || !NavigatorAlive(row->text))
        {
            Object_Destroy(reinterpret_cast<Object*>(rowObject));
            kavrin_raise_null_reference();
        }
        if (NavigatorAlive(group))
            ToggleBase_set_group(row->toggle, group);
        UI::Text_Virtual_set_text(row->text, NavigatorSubTopicName(subTopics, i));
        // The first row is switched on before its listener is added, so opening a topic neither
        // logs a choice nor calls the opener back.
        if (i == 0)
            ToggleBase_SetIsOn(row->toggle, true);
        row->index = self->firstIndex + i;
        NavigatorListen(row);
        Transform* rowTransform = GameObject_get_transform(rowObject);
        // The row needs its parent before it is placed, because the inset and the stretched width
        // are measured against the parent.
        Transform_SetParent(rowTransform, contentTransform, false);
        if (RectTransform* rect = NavigatorRectOf(rowTransform))
            NavigatorPlaceRow(self, rect, i);
        kavrin::list_detail::Add(self->rows, row);
        self->lastRow = rowObject;
    }
    // The last row has no gap below it, so one gap is taken off: three rows of 40 with gaps of 5
    // need 45 * 3 - 5 = 130.
    RectTransform_SetInsetAndSizeFromParentEdge(self->content, 2, 0.0f, (self->rowHeight + self->rowGap) * static_cast<float>(count) - self->rowGap);
    // Back from the hidden x (a navigator placed anywhere else stays where it is).
    if (RectTransform* own = NavigatorRectOf(NavigatorTransformOf(NavigatorComponent(self))))
        if (Vector2 position = RectTransform_get_anchoredPosition(own); position.x == self->hiddenPositionX)
            RectTransform_set_anchoredPosition(own, {self->shownPositionX, position.y});
    self->isOpen = true;
    {
        // Every row the navigator holds now, under the header's title: a caller that opened over
        // rows it did not close shows here.
        UI::Text* title = NavigatorAlive(self->header) ? NavigatorFirstText(Component_get_gameObject(self->header)) : nullptr;
        const std::string shown = NavigatorAlive(title) ? ScriptText(UI::Text_Virtual_get_text(title)) : std::string();
        Debug_LogText(LogType::Log, ("TopicNavigator: " + std::to_string(self->rows->_size) + " rows under \"" + shown + "\"").c_str(), nullptr);
    }
    // The stored handler doubles as the mark of being subscribed: opening again without closing
    // does not subscribe twice, and Close can remove the very same delegate.
    if (self->languageHandler == nullptr)
    {
        self->languageHandler = NavigatorLanguageHandler(self);
        Localizer_add_AfterLanguageChanged(self->languageHandler, false);
    }
}

// Highlights the row of a sub-topic and scrolls just far enough to show it. The answer is false
// only when the index has no row: with firstIndex 4 and three rows, 6 maps to position 2, while 3
// and 7 are refused.
bool TopicNavigator_GoToPage(TopicNavigator* self, int32_t index)
{
    const int32_t a = index - self->firstIndex;
    const int32_t count = self->rows != nullptr ? self->rows->_size : 0;
    if (a < 0 || a >= count)
        return false;
    TopicNavigatorRow* row = kavrin::list_detail::GetItem(self->rows, a);
    // Switched on silently, then only the prefab's own listener (the highlight) is run: the list
    // calls this while it scrolls past sections, and the row's listener would jump the list back
    // to the section (stopping the glide), log a choice nobody made and close a narrow panel.
    ToggleBase_SetIsOnSilently(row->toggle, true);
    NavigatorCallFirstStoredListener(row->toggle);

    // Without a RectTransform the row cannot be scrolled to, but it has been highlighted, so the
    // answer is still true.
    RectTransform* rowRect = NavigatorRectOf(GameObject_get_transform(row->row));
    if (rowRect == nullptr)
        return true;
    const float rowY = RectTransform_get_anchoredPosition(rowRect).y;
    Vector2 position = RectTransform_get_anchoredPosition(self->content);
    // The row starts above the visible part. With rowY at -90 and the content scrolled to 120, 120
    // > 90, so the content goes back to 90.
    if (position.y > -rowY)
    {
        position.y = -rowY;
        RectTransform_set_anchoredPosition(self->content, position);
    }
    RectTransform* view = NavigatorRectOf(Transform_get_parent(reinterpret_cast<Transform*>(self->content)));
    const float viewHeight = view != nullptr ? RectTransform_get_rect(view).m_Height : 0.0f;
    // The lower edge of the row, measured down the content. A height of 40 and a rowY of -90 give
    // 130; in a view 100 high with the content at 0, 130 > 100, so the content moves to 130 - 100
    // = 30.
    const float d = self->rowHeight - rowY;
    if (d > position.y + viewHeight)
    {
        position.y = d - viewHeight;
        RectTransform_set_anchoredPosition(self->content, position);
    }
    return true;
}

// Undoes what OpenTopic built: position, row objects, list, open flag and language subscription.
// The source, topic id and callback keep their values until the next opening. It can be called on
// a navigator that was never opened, as each step tests what it needs.
void TopicNavigator_Close(TopicNavigator* self)
{
    if (RectTransform* own = NavigatorRectOf(NavigatorTransformOf(NavigatorComponent(self))))
    {
        Vector2 position = RectTransform_get_anchoredPosition(own);
        RectTransform_set_anchoredPosition(own, {self->hiddenPositionX, position.y});
    }
    if (NavigatorAlive(self->content))
    {
        auto* contentTransform = reinterpret_cast<Transform*>(self->content);
        // Removes every child of the content, including ones OpenTopic did not make. Counting down
        // keeps the remaining indices valid even if a child leaves the parent at once.
        for (int32_t i = Transform_get_childCount(contentTransform) - 1; i >= 0; --i)
            Object_Destroy(reinterpret_cast<Object*>(Component_get_gameObject(&Transform_GetChild(contentTransform, i)->base)));
    }
    // The list is emptied but kept, so the next opening fills the same object.
    if (self->rows != nullptr)
        kavrin::list_detail::Clear(self->rows);
    self->lastRow = nullptr;
    self->isOpen = false;
    if (self->languageHandler != nullptr)
        Localizer_remove_AfterLanguageChanged(self->languageHandler);
    self->languageHandler = nullptr;
}

bool TopicNavigator_get_IsOpen(TopicNavigator* self) { return self->isOpen; }
// Writes the flag alone: the navigator does not move and no rows are made or destroyed. IsBusy
// follows the flag at once.
void TopicNavigator_set_IsOpen(TopicNavigator* self, bool value) { self->isOpen = value; }
Color TopicNavigator_get_Color(TopicNavigator* self) { return self->color; }

// Retitles the header and the existing rows in place. No row is added or removed, names are
// matched to rows by position, and the stored source has to be alive still, since the header is
// read from it again.
void TopicNavigator_OnLanguageChanged(TopicNavigator* self)
{
    NavigatorReadHeader(self);
    // The catalogue's names follow the language: ask for the sub-topics again.
    CatalogItemList* subTopics = TopicCatalog_GetChildTopics(self->topicId);
    const int32_t count = self->rows != nullptr ? self->rows->_size : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        TopicNavigatorRow* row = kavrin::list_detail::GetItem(self->rows, i);
        UI::Text_Virtual_set_text(row->text, NavigatorSubTopicName(subTopics, i));
        if (!ToggleBase_get_isOn(row->toggle))
            continue;
        // Only the row that is switched on gets this far. Its style is put back to normal first
        // and the highlight is then applied to the new text.
        HighlightText_SetFontStyle(row->text, FontStyle::Normal);
        if (auto* highlight = reinterpret_cast<HighlightText*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(row->text), App_HighlightText)))
            HighlightText_SetHighlighted(highlight, true);
    }
}

void TopicNavigatorRow_OnValueChanged(TopicNavigatorRow* self, bool on)
{
    // Choosing another row of a group also switches the former one off; without this return that
    // second event would be reported as a choice too.
    if (!on)
        return;
    AnalyticsEvents_LogEvent(kavrin_string_new(kTopicNavigatorCategory), kavrin_string_new(kTopicNavigatorAction), UI::Text_Virtual_get_text(self->text), -1);
    TopicNavigator* navigator = self->navigator;
    // The callback is optional, so a navigator can be opened just to show rows. It receives the
    // level index, not the position in the list.
    if (navigator->onSelect != nullptr)
        kavrin::InvokeDelegate<void>(&navigator->onSelect->base, self->index);
    // A set hook takes precedence, and the scene's compact layout is then not asked at all.
    if (s_TopicNavigatorHooks.closePanelIfNarrow != nullptr)
        s_TopicNavigatorHooks.closePanelIfNarrow();
    else if (CompactLayout_get_Instance() != nullptr)
        CompactLayout_ClosePanelIfNarrow();
}

// Clears the registered instance along with the hooks, so that neither carries over into the next
// test.
void TopicNavigator_ResetForTests()
{
    SingletonBehaviour_ResetForTests<TopicNavigator>();
    s_TopicNavigatorHooks = {};
}
}

using namespace App;

KAVRIN_DELEGATE(App_TopicSelectedHandler, TopicSelectedHandler, kAppScriptAssembly, "public sealed class App.TopicSelectedHandler", void(int32_t))

KAVRIN_BEGIN_CLASS(App_TopicNavigator_Row, TopicNavigatorRow, kAppScriptAssembly, "private sealed class App.TopicNavigator/Row")
    KAVRIN_FIELD(navigator, "public")
    KAVRIN_FIELD(index, "public")
    KAVRIN_FIELD(row, "public")
    KAVRIN_FIELD(toggle, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_METHOD(TopicNavigatorRow_OnValueChanged, "public OnValueChanged(on)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppTopicNavigatorRow, App::TopicNavigatorRow*, "App.TopicNavigator/Row", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TopicNavigator, TopicNavigator, kAppScriptAssembly, "public class App.TopicNavigator : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(isOpen, "private")
    KAVRIN_FIELD(firstIndex, "private")
    KAVRIN_FIELD(hiddenPositionX, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(header, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rowPrefab, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rowHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rowGap, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(content, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(color, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(languageHandler, "[System.NonSerialized] private")
    KAVRIN_FIELD(source, "[System.NonSerialized] private")
    KAVRIN_FIELD(topicId, "[System.NonSerialized] private")
    KAVRIN_FIELD(onSelect, "[System.NonSerialized] private")
    KAVRIN_FIELD(lastRow, "[System.NonSerialized] private")
    KAVRIN_FIELD(rows, "[System.NonSerialized] private")
    KAVRIN_FIELD(shownPositionX, "[System.NonSerialized] private")
    KAVRIN_METHOD(TopicNavigator_Awake, "private Awake()")
    KAVRIN_METHOD(TopicNavigator_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicNavigator_get_IsBusy, "public static get_IsBusy()")
    KAVRIN_METHOD(TopicNavigator_OpenTopic, "public OpenTopic(source, topicId, onSelect)")
    KAVRIN_METHOD(TopicNavigator_GoToPage, "public GoToPage(index)")
    KAVRIN_METHOD(TopicNavigator_Close, "public Close()")
    KAVRIN_METHOD(TopicNavigator_get_IsOpen, "public get_IsOpen()")
    KAVRIN_METHOD(TopicNavigator_set_IsOpen, "public set_IsOpen(flag)")
    KAVRIN_METHOD(TopicNavigator_get_Color, "public get_Color()")
    KAVRIN_METHOD(TopicNavigator_OnLanguageChanged, "private OnLanguageChanged()")
KAVRIN_END_CLASS()
