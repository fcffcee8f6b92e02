// The topic kinds' table of outside operations, their row-item dispatch and their XML reads.

#include "Scripts/App/TopicKinds/TopicKindHooks.h"

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicKinds/PartSelectionTopic.h"
#include "Scripts/App/TopicKinds/FigureTopic.h"
#include "Scripts/App/TopicKinds/LabelledImage.h"
#include "Scripts/App/TopicKinds/SceneCommandTopic.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"

#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Joins the topic kinds to the rest of the app through a shared table of function pointers, class
// tests that pick the operation for a row item, and small XML and text helpers. The Start
// functions call out through the table. Control also comes in the other way, since
// TopicKinds_FillScreenHooks puts the row-item, figure and label functions into the topic screen's
// own table, and it is handed over during static initialisation. Entries of the table below may be
// null, so they are tested before a call.
TopicKindHooks s_TopicKindHooks;
}

// Replaces the whole table, so entries the caller leaves unset become null again; to change one
// entry, copy TopicKinds_Hooks(), edit the copy and pass that.
void TopicKinds_SetHooks(const TopicKindHooks& hooks) { s_TopicKindHooks = hooks; }
const TopicKindHooks& TopicKinds_Hooks() { return s_TopicKindHooks; }

void TopicKinds_AddRow(kavrin::Object* item)
{
    TopicScreen* screen = TopicScreen_get_Instance();
    if (screen == nullptr)
        kavrin_raise_null_reference();
    TopicScreen_AddRow(screen, item);
}

void TopicKinds_PreparePage(bool movie)
{
    // This comes before the screen test so that a lit part loses its highlight even when there is
    // no screen to prepare.
    PartSelection_Light(nullptr, ZolvaEngine::Color{});
    TopicScreen* screen = TopicScreen_get_Instance();
    if (screen == nullptr || !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(screen)) || screen->movieButton == nullptr ||
        !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(screen->movieButton)))
        return;
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(screen->movieButton), movie);
}

ZolvaEngine::Coroutine* TopicKinds_StartFade(kavrin::String* name, int32_t value)
{
    // A null result is normal here, and callers cannot tell from it whether the entry was unset or
    // answered null itself.
    return s_TopicKindHooks.StartFade != nullptr ? s_TopicKindHooks.StartFade(name, value) : nullptr;
}

ZolvaEngine::Coroutine* TopicKinds_StartRoutine(kavrin::String* name, int32_t value)
{
    return s_TopicKindHooks.StartRoutine != nullptr ? s_TopicKindHooks.StartRoutine(name, value) : nullptr;
}

ZolvaEngine::Coroutine* TopicKinds_StartMoveTo(kavrin::String* target, int32_t first, int32_t second)
{
    return s_TopicKindHooks.StartMoveTo != nullptr ? s_TopicKindHooks.StartMoveTo(target, first, second) : nullptr;
}

kavrin::String* TopicRowItem_Label(kavrin::Object* item)
{
    if (item == nullptr)
        return nullptr;
    if (kavrin_object_isinst(item, App_SceneViewRow) != nullptr)
        return SceneViewRow_get_Label(reinterpret_cast<SceneViewRow*>(item));
    if (kavrin_object_isinst(item, App_ObjectPair) != nullptr)
    {
        // The first value may be of another class, so a pair whose first value is not a string has
        // no label instead of a wrongly typed one.
        kavrin::Object* first = ObjectPair_get_First(reinterpret_cast<ObjectPair*>(item));
        return first != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(first, System_String)) : nullptr;
    }
    return nullptr;
}

kavrin::Object* TopicRowItem_Value(kavrin::Object* item)
{
    if (item == nullptr)
        return nullptr;
    if (kavrin_object_isinst(item, App_SceneViewRow) != nullptr)
        return reinterpret_cast<SceneViewRow*>(item)->attachment;
    // The second value is handed out untested as a plain object, so the caller must check its
    // class before casting it.
    if (kavrin_object_isinst(item, App_ObjectPair) != nullptr)
        return ObjectPair_get_Second(reinterpret_cast<ObjectPair*>(item));
    return nullptr;
}

void TopicRowItem_Select(kavrin::Object* item)
{
    if (item == nullptr)
        return;
    // Pairs have no branch here, so selecting one does nothing although it has a label and a
    // value. The scene row test comes first, so an object that passed both tests would be treated
    // as a row.
    if (kavrin_object_isinst(item, App_SceneViewRow) != nullptr)
        SceneViewRow_Virtual_MoveToTarget(reinterpret_cast<SceneViewRow*>(item));
    else if (kavrin_object_isinst(item, App_PartViewPoint) != nullptr)
        PartViewPoint_Focus(reinterpret_cast<PartViewPoint*>(item));
}

void TopicRowItem_Deselect(kavrin::Object* item)
{
    if (item == nullptr)
        return;
    // Keeps the same tests in the same order as TopicRowItem_Select, so an item is undone by the
    // class that acted on it; a new kind of row needs a branch in both.
    if (kavrin_object_isinst(item, App_SceneViewRow) != nullptr)
        SceneViewRow_Virtual_MoveToCurrent(reinterpret_cast<SceneViewRow*>(item));
    else if (kavrin_object_isinst(item, App_PartViewPoint) != nullptr)
        PartViewPoint_ClearSelection(reinterpret_cast<PartViewPoint*>(item));
}

namespace
{
void TopicRowItemSelectOrDeselect(kavrin::Object* item, bool on)
{
    if (on)
        TopicRowItem_Select(item);
    else
        TopicRowItem_Deselect(item);
}

LabelledImage* TopicKindsLabelledImage(ZolvaEngine::Component* slide)
{
    return slide != nullptr ? reinterpret_cast<LabelledImage*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(slide), App_LabelledImage)) : nullptr;
}

FigureTopic* TopicKindsFigure(kavrin::Object* topic)
{
    return topic != nullptr ? reinterpret_cast<FigureTopic*>(kavrin_object_isinst(topic, App_FigureTopic)) : nullptr;
}
}

void TopicKinds_FillScreenHooks(TopicScreenHooks& hooks)
{
    hooks.rowLabel = TopicRowItem_Label;
    hooks.rowSecondValue = TopicRowItem_Value;
    hooks.rowSelect = TopicRowItemSelectOrDeselect;
    hooks.isFigureTopic = [](kavrin::Object* topic) { return TopicKindsFigure(topic) != nullptr; };
    // Counts and indexes fall back to 0 for a topic of another class, so a 0 does not show that
    // the topic is a figure topic; isFigureTopic answers that.
    hooks.figureCount = [](kavrin::Object* topic) {
        FigureTopic* figure = TopicKindsFigure(topic);
        return figure != nullptr ? FigureTopic_get_FigureCount(figure) : 0;
    };
    hooks.currentFigure = [](kavrin::Object* topic) {
        FigureTopic* figure = TopicKindsFigure(topic);
        return figure != nullptr ? figure->currentFigure : 0;
    };
    // The slide image's labels: cleared with the topic, the toggleable ones shown by the label toggle.
    hooks.clearLabelEntries = [](ZolvaEngine::Component* slide) {
        if (LabelledImage* image = TopicKindsLabelledImage(slide))
            LabelledImage_ClearLabels(image);
    };
    hooks.showLabelEntries = [](ZolvaEngine::Component* slide, bool shown) {
        if (LabelledImage* image = TopicKindsLabelledImage(slide))
            LabelledImage_SetToggleableActive(image, shown);
    };
    hooks.figureImage = [](kavrin::Object* topic, int32_t index) -> ZolvaEngine::Sprite* {
        FigureTopic* figure = TopicKindsFigure(topic);
        TopicFigure* shown = figure != nullptr ? FigureTopic_GetFigure(figure, index) : nullptr;
        return shown != nullptr ? shown->image : nullptr;
    };
}

namespace
{
// The topic screen, a folder below, takes these links into its default table.
[[maybe_unused]] const bool kTopicKindsLinkTheScreen = (TopicScreen_SetKindLinks(&TopicKinds_FillScreenHooks), true);
}

kavrin::String* TopicText(const char* utf8) { return kavrin_string_new(utf8); }

kavrin::String* TopicText_Concat(std::initializer_list<kavrin::String*> parts)
{
    // Lengths are passed explicitly, so a zero character inside a part does not cut the text
    // short. For example "Fig", null and "2" give "Fig2", and a list of nothing but nulls gives a
    // string of length 0.
    std::u16string joined;
    for (kavrin::String* part : parts)
        if (part != nullptr)
            joined.append(kavrin_string_chars(part), static_cast<size_t>(kavrin_string_length(part)));
    return kavrin_string_new_utf16(joined.data(), joined.size());
}

kavrin::String* TopicXml_Attribute(bcl::XmlReader* reader, const char* name) { return bcl::XmlReader_GetAttribute(reader, kavrin_string_new(name)); }

// Absent means null, so an attribute that is there with empty text still counts as present.
bool TopicXml_Has(bcl::XmlReader* reader, const char* name) { return TopicXml_Attribute(reader, name) != nullptr; }

float TopicXml_Float(bcl::XmlReader* reader, const char* name) { return bcl::Convert_ToSingle(TopicXml_Attribute(reader, name)); }

int32_t TopicXml_Int(bcl::XmlReader* reader, const char* name) { return bcl::Convert_ToInt32(TopicXml_Attribute(reader, name)); }

int32_t TopicXml_Enum(kavrin::Class* enumClass, kavrin::String* memberName)
{
    // The last argument is ignoreCase, so the member name must match in case as well.
    kavrin::Object* boxed = bcl::Enum_Parse(ZolvaEngine::TypeOf(enumClass), memberName, false);
    // The boxed value is read as four bytes, which fits enumerations whose underlying type is a
    // 32-bit integer.
    return *static_cast<int32_t*>(kavrin_object_unbox(boxed));
}

bool TopicXml_NextText(bcl::XmlReader* reader, kavrin::String*& text)
{
    // At the end of the input, text keeps its earlier value, so test the result before using it.
    // The reader moves one node on whatever that node is: after a start tag this may be the text,
    // but also a child element.
    if (!bcl::XmlReader_Read(reader))
        return false;
    text = bcl::XmlReader_get_Value(reader);
    return true;
}

bool TopicXml_NameIs(bcl::XmlReader* reader, const char* name) { return kavrin_string_equal(bcl::XmlReader_get_Name(reader), kavrin_string_new(name)); }

bool TopicXml_NameIs(bcl::XmlReader* reader, kavrin::String* name) { return name != nullptr && kavrin_string_equal(bcl::XmlReader_get_Name(reader), name); }
}
