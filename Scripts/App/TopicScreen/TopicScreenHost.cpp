// App.TopicScreenHost: opens topics on the topic screen of the main screen and leaves it again.

#include "Scripts/App/TopicScreen/TopicScreenHost.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/Layout/ScrollTextIndicator.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Panels/SlidePanel.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/TopicScreen/ListRowView.h"
#include "Scripts/App/TopicScreen/MainTabs.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
TopicScreenHost* s_TopicHost = nullptr;

bool TopicHostAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void TopicHostLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

ZolvaEngine::GameObject* TopicHostScreenObject(TopicScreenHost* self)
{
    return TopicHostAlive(self->screen) ? ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->screen)) : nullptr;
}

// The page the screen lies on (its parent's object): the Topics tab's page in the main screen.
ZolvaEngine::GameObject* TopicHostPage(TopicScreenHost* self)
{
    ZolvaEngine::GameObject* screen = TopicHostScreenObject(self);
    if (screen == nullptr)
        return nullptr;
    ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(screen));
    return parent != nullptr ? ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(parent)) : nullptr;
}

bool TopicHostPageShown(TopicScreenHost* self)
{
    ZolvaEngine::GameObject* page = TopicHostPage(self);
    return page == nullptr || ZolvaEngine::GameObject_get_activeInHierarchy(page);
}

bool TopicHostSwitcherPlaying()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    return ScreenSwitcher_IsAlive(switcher) && ScreenSwitcher_IsPlaying(switcher);
}

KAVRIN_EXTERN(TopicHostGroupAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));
KAVRIN_EXTERN(TopicHostGroupBlocks, "ZolvaEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)", void(ZolvaEngine::Component*, bool));

// A behaviour switched only when it changes (a switch re-lays out the graphic).
void TopicHostSetEnabled(void* component, bool value)
{
    if (!TopicHostAlive(component))
        return;
    auto* behaviour = static_cast<ZolvaEngine::Behaviour*>(component);
    if (ZolvaEngine::Behaviour_get_enabled(behaviour) != value)
        ZolvaEngine::Behaviour_set_enabled(behaviour, value);
}

// The article's indicator sizes its text once and follows scroll events; the article changes with
// every topic and figure. A new text is measured on the next frame (once the layout has sized the
// scroll view's content), a moved one at once.
void TopicHostRefreshIndicator(TopicScreenHost* self)
{
    if (!TopicHostAlive(self->articleIndicator) || !TopicHostAlive(self->screen->articleText) || !TopicHostAlive(self->articleIndicator->Scroller) ||
        !TopicHostAlive(self->articleIndicator->Track) ||
        !ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->articleIndicator))))
        return;
    kavrin::String* text = ZolvaEngine::UI::Text_Virtual_get_text(self->screen->articleText);
    static kavrin::Method* const position = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "get_verticalNormalizedPosition", 0);
    const float at = position != nullptr ? kavrin::CallVirtual<float>(position, self->articleIndicator->Scroller) : 0.0f;
    if (text != self->measuredArticle)
    {
        self->measuredArticle = text;
        self->indicatorPending = true;
        return;
    }
    // The panel slides to its height after the text has come: the track's height counts too.
    ZolvaEngine::Transform* track = ZolvaEngine::GameObject_get_transform(self->articleIndicator->Track);
    const float height = track != nullptr ? ZolvaEngine::RectTransform_get_rect(reinterpret_cast<ZolvaEngine::RectTransform*>(track)).m_Height : 0.0f;
    if (!self->indicatorPending && at == self->indicatorPosition && height == self->indicatorTrack)
        return;
    self->indicatorPending = false;
    self->indicatorPosition = at;
    self->indicatorTrack = height;
    ScrollTextIndicator_UpdateIndicator(self->articleIndicator);
}

// A row's tap while no view controller swaps the views: the host opens the topic.
bool TopicHostOpenFromRow(CatalogItem* item)
{
    if (ModelController_IsAlive(ModelController_get_Instance()))
        return false;
    TopicScreenHost* host = TopicScreenHost_get_Instance();
    return host != nullptr && TopicScreenHost_OpenEntry(host, item);
}
}

TopicScreenHost* TopicScreenHost_get_Instance() { return TopicHostAlive(s_TopicHost) ? s_TopicHost : nullptr; }

void TopicScreenHost_Awake(TopicScreenHost* self)
{
    s_TopicHost = self;
    ListRowView_SetOpenHandler(TopicHostOpenFromRow);
}

void TopicScreenHost_OnDestroy(TopicScreenHost* self)
{
    if (s_TopicHost != self)
        return;
    s_TopicHost = nullptr;
    ListRowView_SetOpenHandler(nullptr);
}

TopicEntry* TopicScreenHost_FindTopic(kavrin::String* id)
{
    TopicTable* table = TopicTable_get_Instance();
    kavrin::List<CatalogItem*>* list = table != nullptr && id != nullptr ? TopicTable_GetList(table, 0) : nullptr;
    if (list == nullptr)
        return nullptr;
    const std::string wanted = ZolvaEngine::ScriptText(id);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
    {
        CatalogItem* item = kavrin::list_detail::GetItem(list, i);
        if (item == nullptr || kavrin_object_isinst(&item->header, App_TopicEntry) == nullptr)
            continue;
        kavrin::String* itemId = ContentEntry_get_Id(reinterpret_cast<ContentEntry*>(item));
        if (itemId != nullptr && ZolvaEngine::ScriptText(itemId) == wanted)
            return reinterpret_cast<TopicEntry*>(item);
    }
    return nullptr;
}

bool TopicScreenHost_OpenEntry(TopicScreenHost* self, CatalogItem* item)
{
    if (item == nullptr || kavrin_object_isinst(&item->header, App_TopicEntry) == nullptr)
        return false;
    if (TopicHostScreenObject(self) == nullptr)
    {
        TopicHostLog(ZolvaEngine::LogType::Error, kTopicHostNoScreenLine);
        return false;
    }
    // A second tap while a topic opens is dropped: the first one's screen would be cleared under it.
    if (self->opening)
        return true;
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, TopicScreenHost_OpenRoutine(self, reinterpret_cast<TopicEntry*>(item)));
    return true;
}

void TopicScreenHost_OpenTopic(TopicScreenHost* self, kavrin::String* id)
{
    TopicEntry* entry = TopicScreenHost_FindTopic(id);
    if (entry == nullptr)
    {
        TopicHostLog(ZolvaEngine::LogType::Error, kTopicHostUnknownLine + std::string("\"") + (id != nullptr ? ZolvaEngine::ScriptText(id) : std::string()) + "\"");
        return;
    }
    TopicScreenHost_OpenEntry(self, &entry->base.base.base);
}

kavrin::IEnumerator* TopicScreenHost_OpenRoutine(TopicScreenHost* self, TopicEntry* entry)
{
    self->opening = true;
    // The screen lies on the Topics page: that tab first, and the screens' move to its end.
    if (!TopicHostPageShown(self))
    {
        MainTabs* tabs = MainTabs_get_Instance();
        if (tabs != nullptr && TopicHostAlive(tabs->tabB))
            ToggleBase_set_isOn(tabs->tabB, true);
    }
    for (int32_t waited = 0; (!TopicHostPageShown(self) || TopicHostSwitcherPlaying()) && waited < kTopicHostPageWaitFrames; ++waited)
        co_yield nullptr;
    if (!TopicHostPageShown(self))
    {
        TopicHostLog(ZolvaEngine::LogType::Error, kTopicHostNoListLine);
        self->opening = false;
        co_return;
    }
    ZolvaEngine::GameObject* screenObject = TopicHostScreenObject(self);
    if (screenObject == nullptr)
    {
        self->opening = false;
        co_return;
    }
    // Another topic shown now leaves the screen first (its rows, labels and page toggles go).
    if (ZolvaEngine::GameObject_get_activeSelf(screenObject))
        TopicScreen_ClearTopic(self->screen, false);
    // The first activation wakes the screen: it is the screen's instance from then on.
    ZolvaEngine::GameObject_SetActive(screenObject, true);
    // The bottom panel starts hidden (its Awake) until the screen shows it; its widths are known
    // before the first figure asks for its height.
    SlidePanel* panel = SlidePanel_get_Instance();
    if (TopicHostAlive(panel))
    {
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(panel)), true);
        SlidePanel_Layout(panel);
    }
    kavrin::String* id = ContentEntry_get_Id(&entry->base);
    TopicHostLog(ZolvaEngine::LogType::Log, kTopicHostOpenLine + (id != nullptr ? ZolvaEngine::ScriptText(id) : std::string()));
    InputLock_set_InputAllowed(false);
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, CatalogEntry_CallOpen(&entry->base.base, nullptr));
    InputLock_set_InputAllowed(true);
    if (TopicHostAlive(self->screen))
        TopicScreen_ShowTopic(self->screen, true);
    self->opening = false;
}

void TopicScreenHost_Close(TopicScreenHost* self)
{
    ZolvaEngine::GameObject* screenObject = TopicHostScreenObject(self);
    if (screenObject == nullptr || !ZolvaEngine::GameObject_get_activeSelf(screenObject))
        return;
    // Without a view controller the screen's leave runs at once: labels off, the screen cleared.
    TopicScreen_PrepareLeave(self->screen);
    ZolvaEngine::GameObject_SetActive(screenObject, false);
    TopicHostLog(ZolvaEngine::LogType::Log, kTopicHostBackLine);
}

void TopicScreenHost_LateUpdate(TopicScreenHost* self)
{
    // A topic without a picture (the scene kinds, a page whose picture is missing) would show the
    // slide image's bare colour: the image draws, and takes taps, only while it has a sprite. Such a
    // topic is about the 3D view, so the screen's and the list page's backgrounds and the list step
    // aside meanwhile: the model shows between the header and the panel, and takes the touches there.
    if (!TopicHostAlive(self->screen) || !TopicHostAlive(self->screen->slideImage) ||
        kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->screen->slideImage), ZolvaEngine_UI_Image) == nullptr)
        return;
    auto* image = reinterpret_cast<ZolvaEngine::UI::Image*>(self->screen->slideImage);
    const bool picture = TopicHostAlive(ZolvaEngine::UI::Image_get_sprite(image));
    TopicHostSetEnabled(image, picture);
    const bool seeThrough = !picture && TopicScreenHost_get_IsOpen(self);
    TopicHostSetEnabled(ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self->screen), ZolvaEngine_UI_Image), !seeThrough);
    if (ZolvaEngine::GameObject* page = TopicHostPage(self))
        TopicHostSetEnabled(ZolvaEngine::GameObject_GetComponentOf(page, ZolvaEngine_UI_Image), !seeThrough);
    TopicHostRefreshIndicator(self);
    const uint32_t groups = self->coveredGroups != nullptr ? kavrin_array_length(self->coveredGroups) : 0;
    for (uint32_t i = 0; i < groups; ++i)
        if (ZolvaEngine::Component* group = static_cast<kavrin::ArrayOf<ZolvaEngine::Component*>*>(self->coveredGroups)->data()[i]; TopicHostAlive(group))
        {
            TopicHostGroupAlpha(group, seeThrough ? 0.0f : 1.0f);
            TopicHostGroupBlocks(group, !seeThrough);
        }
}

bool TopicScreenHost_get_IsOpen(TopicScreenHost* self)
{
    ZolvaEngine::GameObject* screenObject = TopicHostScreenObject(self);
    return screenObject != nullptr && ZolvaEngine::GameObject_get_activeInHierarchy(screenObject);
}

void TopicScreenHost_ResetForTests()
{
    s_TopicHost = nullptr;
    ListRowView_SetOpenHandler(nullptr);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TopicScreenHost, TopicScreenHost, kAppScriptAssembly, "public class App.TopicScreenHost : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(screen, "public App.TopicScreen")
    KAVRIN_FIELD(coveredGroups, "public ZolvaEngine.Component[]")
    KAVRIN_FIELD(articleIndicator, "public App.ScrollTextIndicator")
    KAVRIN_FIELD(measuredArticle, "private string")
    KAVRIN_FIELD(indicatorPending, "private bool")
    KAVRIN_FIELD(indicatorPosition, "private float")
    KAVRIN_FIELD(indicatorTrack, "private float")
    KAVRIN_FIELD(opening, "private bool")
    KAVRIN_METHOD(TopicScreenHost_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicScreenHost_Awake, "private Awake()")
    KAVRIN_METHOD(TopicScreenHost_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(TopicScreenHost_OpenEntry, "public OpenEntry(item)")
    KAVRIN_METHOD(TopicScreenHost_OpenTopic, "public OpenTopic(id)")
    KAVRIN_METHOD(TopicScreenHost_FindTopic, "public static FindTopic(id)")
    KAVRIN_METHOD(TopicScreenHost_Close, "public Close()")
    KAVRIN_METHOD(TopicScreenHost_get_IsOpen, "public get_IsOpen()")
    KAVRIN_METHOD(TopicScreenHost_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(TopicScreenHost_OpenRoutine, "private OpenRoutine(entry)")
KAVRIN_END_CLASS()
