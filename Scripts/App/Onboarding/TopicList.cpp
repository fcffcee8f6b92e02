// App.TopicList / App.TopicIndex: the onboarding topic index and its reader.

#include "Scripts/App/Onboarding/TopicList.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ResourceUtil.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace App
{
namespace
{
using kavrin::String;

void TopicListLogError(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, text.c_str(), nullptr); }

bool TopicListNameIs(String* name, const char* expected)
{
    return name != nullptr && kavrin::dictionary_detail::StringEquals(name, kavrin_string_new(expected));
}

std::string TopicListTrimmed(String* value)
{
    std::string text = ZolvaEngine::ScriptText(value);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An XML boolean; false when `value` is none.
bool TopicListReadBool(String* value, bool& out)
{
    const std::string text = TopicListTrimmed(value);
    if (text == "true" || text == "1")
        out = true;
    else if (text == "false" || text == "0")
        out = false;
    else
        return false;
    return true;
}

// The attribute's text, or the constructor's value when the element lacks it.
void TopicListTakeAttribute(bcl::XmlReader* reader, const char* name, String*& field)
{
    if (String* value = bcl::XmlReader_GetAttribute(reader, kavrin_string_new(name)))
        field = value;
}

struct TopicListReadState
{
    TopicList* list = nullptr;
    bool rootSeen = false;
    bool badRoot = false;
    bool badValue = false;
    std::string fault;
};

void TopicListOnElement(bcl::XmlReader* reader, TopicListReadState& state)
{
    if (state.badRoot || state.badValue)
        return;
    const int32_t depth = bcl::XmlReader_get_Depth(reader);
    String* name = bcl::XmlReader_get_Name(reader);
    if (depth == 0)
    {
        state.rootSeen = true;
        if (!TopicListNameIs(name, kTopicIndexRootElement))
        {
            state.badRoot = true;
            state.fault = "the root element is '" + ZolvaEngine::ScriptText(name) + "', not '" + kTopicIndexRootElement + "'";
        }
        return;
    }
    // Entries count only as items of the wrapper directly below the root.
    if (depth != 2 || !TopicListNameIs(name, kTopicIndexEntryElement))
        return;
    TopicIndex* entry = TopicIndex_New();
    TopicListTakeAttribute(reader, "id", entry->id);
    TopicListTakeAttribute(reader, "name", entry->name);
    TopicListTakeAttribute(reader, "file", entry->file);
    if (String* hidden = bcl::XmlReader_GetAttribute(reader, kavrin_string_new("hidden")))
        if (!TopicListReadBool(hidden, entry->hidden))
        {
            state.badValue = true;
            state.fault = "the topic '" + ZolvaEngine::ScriptText(entry->id) + "' has hidden=\"" + ZolvaEngine::ScriptText(hidden) + "\", which is no boolean";
            return;
        }
    kavrin::list_detail::Add(state.list->TopicIndices, entry);
}
}

void TopicIndex_ctor(TopicIndex* self)
{
    self->id = kavrin_string_new("");
    self->name = kavrin_string_new("");
    self->file = kavrin_string_new("");
    self->hidden = false;
}

TopicIndex* TopicIndex_New()
{
    auto* made = reinterpret_cast<TopicIndex*>(kavrin_object_new(App_TopicIndex));
    TopicIndex_ctor(made);
    return made;
}

void TopicList_ctor(TopicList* self) { self->TopicIndices = reinterpret_cast<kavrin::List<TopicIndex*>*>(kavrin_object_new(List_AppTopicIndex)); }

TopicList* TopicList_New()
{
    auto* made = reinterpret_cast<TopicList*>(kavrin_object_new(App_TopicList));
    TopicList_ctor(made);
    return made;
}

TopicList* TopicList_Read(String* xml)
{
    if (xml == nullptr)
    {
        TopicListLogError("Topic index: there is no text to read.");
        return nullptr;
    }
    TopicListReadState state;
    state.list = TopicList_New();
    try
    {
        ResourceUtil_ReadXmlElements(xml, [&](bcl::XmlReader* reader) { TopicListOnElement(reader, state); });
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        TopicListLogError("Topic index: the document is malformed: " + (exception != nullptr ? ZolvaEngine::ScriptText(exception->_message) : std::string()));
        return nullptr;
    }
    if (!state.rootSeen)
        state.fault = "the document has no root element";
    if (!state.fault.empty())
    {
        TopicListLogError("Topic index: " + state.fault + ".");
        return nullptr;
    }
    return state.list;
}
}

using namespace App;

KAVRIN_LIST_INSTANCE(List_AppTopicIndex, App::TopicIndex*, "App.TopicIndex", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TopicIndex, TopicIndex, kAppScriptAssembly, "[System.Serializable] public class App.TopicIndex")
    KAVRIN_FIELD(id, "public")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(file, "public")
    KAVRIN_FIELD(hidden, "public")
    KAVRIN_METHOD(TopicIndex_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicList, TopicList, kAppScriptAssembly, "[System.Serializable] public class App.TopicList")
    KAVRIN_FIELD(TopicIndices, "public")
    KAVRIN_METHOD(TopicList_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicList_Read, "public static Read(xml)")
KAVRIN_END_CLASS()
