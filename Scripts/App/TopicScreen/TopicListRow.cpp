// App.TopicListRow: a checklist entry row.

#include "Scripts/App/TopicScreen/TopicListRow.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Widgets/PopupFactory.h"
#include "Scripts/App/TopicScreen/TopicListView.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace App
{
namespace
{
bool ListRowAlive(void* object) { return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr); }
}

void TopicListRow_SetText(TopicListRow* self, kavrin::String* text)
{
    if (!ListRowAlive(self->label))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(self->label, text);
}

void TopicListRow_SetChecked(TopicListRow* self, bool on, ZolvaEngine::Events::EventCallback1<bool>* listener)
{
    if (!ListRowAlive(self->checkBox))
        kavrin_raise_null_reference();
    ToggleBase_SetIsOn(self->checkBox, on);
    ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&self->checkBox->onValueChanged->base, listener);
}

void TopicListRow_AddTopicLinks(TopicListRow* self, TopicListEntry* entry)
{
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
        if (!ListRowAlive(text))
            continue;
        std::string label = std::string(kTopicListRowLinkPrefix) + ZolvaEngine::ScriptText(CatalogEntry_CallGetGroup(&topic->base.base));
        if (i + 1 < count)
            label += kTopicListRowLinkSeparator;
        ZolvaEngine::UI::Text_Virtual_set_text(text, kavrin_string_new(label.c_str()));
    }
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TopicListRow, TopicListRow, kAppScriptAssembly, "public class App.TopicListRow : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(label, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(checkBox, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(TopicListRow_SetText, "public SetText(text)")
    KAVRIN_METHOD(TopicListRow_SetChecked, "public SetChecked(on, listener)")
    KAVRIN_METHOD(TopicListRow_AddTopicLinks, "public AddTopicLinks(entry)")
KAVRIN_END_CLASS()
