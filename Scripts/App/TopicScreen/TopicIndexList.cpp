// App.TopicIndexList: the one-shot column of top-level topic rows.

#include "Scripts/App/TopicScreen/TopicIndexList.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Widgets/ToggleBase.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"

#include <string>
#include <unordered_map>

// Fills a column with one row per top-level catalogue topic when the component starts, then
// removes the component and leaves the rows. Start runs Build, which indexes the icons by key,
// then clones the template for each topic, sets its toggle, picture and label, and places it by
// its index. The titles come from a static list that other code appends to, so they have to be
// there before Start: a row's text is not revisited.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(List_AppString);

namespace App
{
namespace
{
using namespace ZolvaEngine;

TopicIndexListStatics* IndexListStatics() { return kavrin::ClassStatics<TopicIndexListStatics>(App_TopicIndexList); }

// Copies the characters, so that map keys compare by content and not by string object. The text
// must not be null; both callers check first.
std::u16string IndexListKey(kavrin::String* text) { return std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text))); }

// Asks the engine's own inequality operator instead of testing the pointer, so the engine decides
// what counts as null.
bool IndexListAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }

void IndexListWarn(const std::string& text) { Debug_LogText(LogType::Warning, text.c_str(), nullptr); }

RectTransform* IndexListRectOf(Transform* transform)
{
    return reinterpret_cast<RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform));
}

kavrin::String* IndexListConcat(kavrin::String* a, kavrin::String* b)
{
    return kavrin_string_new((ScriptText(a) + ScriptText(b)).c_str());
}
}

kavrin::List<kavrin::String*>* TopicIndexList_get_LocalizedTitles()
{
    TopicIndexListStatics* statics = IndexListStatics();
    // Created on demand, so a caller always gets a list to append to.
    if (statics->localizedTitles == nullptr)
        statics->localizedTitles = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_AppString));
    return statics->localizedTitles;
}

void TopicIndexList_Build(TopicIndexList* self)
{
    // Raised before any row is made, and also when the catalogue is empty.
    if (!IndexListAlive(self->rowTemplate))
        kavrin_raise_null_reference();
    // Icons by key; the first of a repeated key is kept.
    std::unordered_map<std::u16string, SpriteSet*> icons;
    const int32_t iconCount = self->icons != nullptr ? self->icons->_size : 0;
    for (int32_t i = 0; i < iconCount; ++i)
    {
        SpriteSet* icon = kavrin::list_detail::GetItem(self->icons, i);
        // A null key has to be skipped here, because IndexListKey reads through it.
        if (icon == nullptr || icon->key == nullptr)
            continue;
        if (!icons.emplace(IndexListKey(icon->key), icon).second)
            IndexListWarn("TopicIndexList: the icon key '" + ScriptText(icon->key) + "' is given twice; the first is kept.");
    }
    auto* own = reinterpret_cast<Component*>(self);
    GameObject* ownObject = Component_get_gameObject(own);
    Transform* ownTransform = Component_get_transform(own);
    auto* group = reinterpret_cast<ToggleGroupOverride*>(GameObject_GetComponentOf(ownObject, App_ToggleGroupOverride));
    kavrin::List<kavrin::String*>* titles = TopicIndexList_get_LocalizedTitles();

    // Read once and used for both the loop and the column's height at the end, so the two agree.
    const int32_t count = TopicCatalog_GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        auto* row = reinterpret_cast<GameObject*>(Object_Instantiate(reinterpret_cast<Object*>(self->rowTemplate)));
        auto* toggle = reinterpret_cast<ToggleBase*>(GameObject_GetComponentOf(row, App_ToggleOverride));
        // The toggle joins the group before the first row is switched on below, so that switch
        // already happens within the group.
        if (IndexListAlive(toggle) && IndexListAlive(group))
            ToggleBase_set_group(toggle, group);

        kavrin::String* title = TopicCatalog_GetTitle(i);
        auto* picture = reinterpret_cast<UI::Image*>(GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Image, false));
        // The key is the catalogue's title, not the localised one shown in the label. A null title
        // goes straight to end().
        auto found = title != nullptr ? icons.find(IndexListKey(title)) : icons.end();
        if (found == icons.end())
            IndexListWarn("TopicIndexList: no icon has the key '" + ScriptText(title) + "'.");
        else if (IndexListAlive(picture))
            UI::Image_set_sprite(picture, found->second->sprite);

        auto* label = reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, false));
        kavrin::String* text = TopicCatalog_GetNumberLabel(i);
        // Titles are matched by position. With 5 topics and 3 titles, rows 0 to 2 show number and
        // title, while rows 3 and 4 show the number alone and log a warning.
        if (i < titles->_size)
            text = IndexListConcat(text, kavrin::list_detail::GetItem(titles, i));
        else
            IndexListWarn("TopicIndexList: topic " + std::to_string(i) + " has no localised title.");
        if (IndexListAlive(label))
            UI::Text_Virtual_set_text(label, text != nullptr ? text : kavrin_string_new(""));

        if (i == 0 && IndexListAlive(toggle))
            ToggleBase_SetIsOn(toggle, true);

        Transform* rowTransform = GameObject_get_transform(row);
        // Parented before it is placed, since the anchors and the inset below are relative to the
        // parent's rectangle.
        Transform_SetParent(rowTransform, ownTransform, false);
        if (RectTransform* rect = IndexListRectOf(rowTransform))
        {
            // All four are read before the first write, so the y values put back are the
            // template's own. In x, anchors 0 and 1 with no extra size or offset stretch the row
            // over the parent's width.
            const Vector2 anchorMin = RectTransform_get_anchorMin(rect);
            const Vector2 anchorMax = RectTransform_get_anchorMax(rect);
            const Vector2 size = RectTransform_get_sizeDelta(rect);
            const Vector2 position = RectTransform_get_anchoredPosition(rect);
            RectTransform_set_anchorMin(rect, {0.0f, anchorMin.y});
            RectTransform_set_anchorMax(rect, {1.0f, anchorMax.y});
            RectTransform_set_sizeDelta(rect, {0.0f, size.y});
            RectTransform_set_anchoredPosition(rect, {0.0f, position.y});
            // With a rowHeight of 40, rows 0, 1 and 2 are inset by 0, 40 and 80, each 40 high.
            RectTransform_SetInsetAndSizeFromParentEdge(rect, 2, self->rowHeight * static_cast<float>(i), self->rowHeight);
        }
    }
    // The column is sized to hold its rows exactly: 5 rows of 40 give 200, an empty catalogue
    // gives 0.
    if (RectTransform* ownRect = IndexListRectOf(ownTransform))
        RectTransform_SetInsetAndSizeFromParentEdge(ownRect, 2, 0.0f, self->rowHeight * static_cast<float>(count));
}

// Replaces the list without looking at its contents, so it has to run before the first title is
// appended.
void TopicIndexList_cctor() { IndexListStatics()->localizedTitles = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_AppString)); }

void TopicIndexList_Start(TopicIndexList* self)
{
    TopicIndexList_Build(self);
    // Passes the component, not its game object; destroying the object would take the rows
    // parented under it along.
    Object_Destroy(reinterpret_cast<Object*>(self));
}

void TopicIndexList_ResetForTests()
{
    // Emptied in place, so code that holds the list keeps seeing the current one.
    kavrin::list_detail::Clear(TopicIndexList_get_LocalizedTitles());
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TopicIndexList, TopicIndexList, kAppScriptAssembly, "public class App.TopicIndexList : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(rowTemplate, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(rowHeight, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(icons, "[ZolvaEngine.SerializeField] private")
    KAVRIN_STATICS(TopicIndexListStatics)
    KAVRIN_STATIC_FIELD(localizedTitles, "public static System.Collections.Generic.List`1<string>")
    KAVRIN_METHOD(TopicIndexList_cctor, ".cctor()")
    KAVRIN_METHOD(TopicIndexList_Start, "private Start()")
    KAVRIN_METHOD(TopicIndexList_get_LocalizedTitles, "public static get_LocalizedTitles()")
KAVRIN_END_CLASS()
