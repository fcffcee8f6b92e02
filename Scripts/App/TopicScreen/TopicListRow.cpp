// App.TopicListRow: a checklist entry row.

#include "Scripts/App/TopicScreen/TopicListRow.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Widgets/PopupFactory.h"
#include "Scripts/App/TopicScreen/TopicListView.h"
#include "Scripts/App/TopicScreen/TopicScreenHost.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"

#include <string>

namespace App
{
namespace
{
// Fills one checklist row and opens a catalogue topic when one of its links is clicked.
// AddTopicLinks makes a link object per topic under the row and attaches a listener whose closure
// object holds that topic. A click goes through the closure to OpenTopic, which closes an open
// checklist and passes the topic to the hook if one is set, otherwise to the topic screen host.
// The hooks are a single static set shared by the rows.
bool ListRowAlive(void* object) { return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr); }

TopicListRowHooks s_TopicListRowHooks;

// The closure of one link's click: the topic it opens.
struct TopicListRowLink
{
    // Has to stay the first member: the delegate gets the header's address as its target, and
    // OnClick reads the same address as the whole closure.
    kavrin::Object header;
    TopicEntry* topic;
};

void TopicListRowLink_OnClick(TopicListRowLink* self) { TopicListRow_OpenTopic(self->topic); }

void TopicListRowListen(ZolvaEngine::GameObject* link, TopicEntry* topic)
{
    auto* button = reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(link, ZolvaEngine_UI_Button, false));
    // A link without a button, or whose button has no click event, remains a plain label.
    if (!ListRowAlive(button) || button->m_OnClick == nullptr)
        return;
    // Each link gets a closure of its own, so every button keeps its own topic.
    auto* closure = reinterpret_cast<TopicListRowLink*>(kavrin_object_new(App_TopicListRow_Link));
    closure->topic = topic;
    // Static, so the lookup by name is done once, on the first link, and reused for later ones.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TopicListRow_Link, "OnClick", 0);
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &closure->header, method));
    static kavrin::Method* addListener = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {callback};
    // The event is the call's target, and args holds the single parameter that the lookup above
    // asked for.
    kavrin_runtime_invoke(addListener, button->m_OnClick, args, nullptr);
}
}

void TopicListRow_SetText(TopicListRow* self, kavrin::String* text)
{
    // A row without its label raises here, whereas AddTopicLinks merely skips a link that has no
    // text.
    if (!ListRowAlive(self->label))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(self->label, text);
}

void TopicListRow_SetChecked(TopicListRow* self, bool on, ZolvaEngine::Events::EventCallback1<bool>* listener)
{
    if (!ListRowAlive(self->checkBox))
        kavrin_raise_null_reference();
    // Set before the listener is added, so the new listener is not called for the initial state,
    // only for later changes. Each call adds a listener and removes none, so a second call on the
    // same row would leave both attached.
    ToggleBase_SetIsOn(self->checkBox, on);
    ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&self->checkBox->onValueChanged->base, listener);
}

void TopicListRow_AddTopicLinks(TopicListRow* self, TopicListEntry* entry)
{
    // An entry without a topic list is valid and gives a row with no links.
    if (entry == nullptr || entry->topics == nullptr)
        return;
    ZolvaEngine::Transform* parent = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self));
    const int32_t count = entry->topics->_size;
    for (int32_t i = 0; i < count; ++i)
    {
        TopicEntry* topic = kavrin::list_detail::GetItem(entry->topics, i);
        if (topic == nullptr)
            continue;
        ZolvaEngine::GameObject* link = PopupFactory_CreateUnder(parent);
        auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(link, ZolvaEngine_UI_Text, false));
        // Such a link gets neither a label nor a listener, and the loop goes on with the next
        // topic.
        if (!ListRowAlive(text))
            continue;
        std::string label = std::string(kTopicListRowLinkPrefix) + ZolvaEngine::ScriptText(CatalogEntry_CallGetGroup(&topic->base.base));
        if (i + 1 < count)
            label += kTopicListRowLinkSeparator;
        ZolvaEngine::UI::Text_Virtual_set_text(text, kavrin_string_new(label.c_str()));
        TopicListRowListen(link, topic);
    }
}

// Copies the whole set, so passing a default-constructed one brings back the opening through the
// host.
void TopicListRow_SetHooks(const TopicListRowHooks& hooks) { s_TopicListRowHooks = hooks; }

void TopicListRow_OpenTopic(TopicEntry* topic)
{
    if (topic == nullptr)
        return;
    // Taken once at the start for the log lines of the branches below.
    const std::string id = ZolvaEngine::ScriptText(ContentEntry_get_Id(&topic->base));
    // The checklist covers the screen the topic opens on: it goes first (a closed one stays as it is).
    TopicListView* view = TopicListView_get_Instance();
    if (ListRowAlive(view) && ZolvaEngine::GameObject_get_activeSelf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(view))))
        TopicListView_Close(view);
    // A hook replaces the host completely: after it has run, the host is neither looked up nor
    // needed.
    if (s_TopicListRowHooks.openTopic != nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("TopicListRow: opening the topic '" + id + "'").c_str(), nullptr);
        s_TopicListRowHooks.openTopic(topic);
        return;
    }
    TopicScreenHost* host = TopicScreenHost_get_Instance();
    if (!ListRowAlive(host))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, ("TopicListRow: there is no topic screen to open the topic '" + id + "' on.").c_str(), nullptr);
        return;
    }
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("TopicListRow: opening the topic '" + id + "'").c_str(), nullptr);
    // Passes the innermost base of the same entry, not a copy, since the host takes any catalogue
    // item.
    TopicScreenHost_OpenEntry(host, &topic->base.base.base);
}
}

using namespace App;

// TopicListRowListen finds the click method by name and parameter count, so the Link class below
// must keep it registered as OnClick without parameters.
KAVRIN_BEGIN_CLASS(App_TopicListRow, TopicListRow, kAppScriptAssembly, "public class App.TopicListRow : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(label, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(checkBox, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(TopicListRow_SetText, "public SetText(text)")
    KAVRIN_METHOD(TopicListRow_SetChecked, "public SetChecked(on, listener)")
    KAVRIN_METHOD(TopicListRow_AddTopicLinks, "public AddTopicLinks(entry)")
    KAVRIN_METHOD(TopicListRow_OpenTopic, "public static OpenTopic(topic)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicListRow_Link, TopicListRowLink, kAppScriptAssembly, "private sealed class App.TopicListRow/Link")
    KAVRIN_FIELD(topic, "public")
    KAVRIN_METHOD(TopicListRowLink_OnClick, "public OnClick()")
KAVRIN_END_CLASS()
