#pragma once

// What the topic kinds ask of services that have no class in the tree yet: the coroutine host's
// scene routines (fade, named routine, view move), the part information panel's expand state, the
// slide panel's page-toggle container and the view controller's picking entry. Each entry is
// filled by the class that owns the operation; an unset entry does nothing (a routine starter
// answers null, which a waiting coroutine takes as one frame; the container is the slide panel's
// strip; the picking entry is the part selection's shared picker).
//
// The topic screen reaches the row items (App.SceneViewRow, App.PartViewPoint) and the figure topic
// through TopicKinds_FillScreenHooks, which this folder hands to the screen at start-up.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct Sprite;
}

namespace App
{
struct TopicKindHooks
{
    // The coroutine host's (the model registry's) scene fade, named scene routine and view move.
    ZolvaEngine::Coroutine* (*StartFade)(kavrin::String* name, int32_t value) = nullptr;
    ZolvaEngine::Coroutine* (*StartRoutine)(kavrin::String* name, int32_t value) = nullptr;
    ZolvaEngine::Coroutine* (*StartMoveTo)(kavrin::String* target, int32_t first, int32_t second) = nullptr;
    // The part information panel's expand state (false: collapsed, its expand target inert).
    void (*OnExpandChanged)(bool interactive) = nullptr;
    ZolvaEngine::Component* (*pageToggleContainer)() = nullptr;    // holds a ToggleGroupOverride
    // The entry whose SetTargetName the part selection's target element calls (PickRegistry's
    // PartName setter).
    kavrin::Object* (*pickingEntry)() = nullptr;
};
void TopicKinds_SetHooks(const TopicKindHooks& hooks);
const TopicKindHooks& TopicKinds_Hooks();

struct TopicScreenHooks;
// Sets the topic screen's row-item, figure-topic and slide-label entries to these classes'
// operations.
void TopicKinds_FillScreenHooks(TopicScreenHooks& hooks);

// Every kind's open: a part a part-selection row lit gets its own colours again, and the screen's
// movie button (inactive in the scene) shows for the movie kind only. Nothing without a screen.
void TopicKinds_PreparePage(bool movie);

// The topic screen's AddRow (null-reference error without the screen).
void TopicKinds_AddRow(kavrin::Object* item);
// Calls through the table (the unset forms described above).
ZolvaEngine::Coroutine* TopicKinds_StartFade(kavrin::String* name, int32_t value);
ZolvaEngine::Coroutine* TopicKinds_StartRoutine(kavrin::String* name, int32_t value);
ZolvaEngine::Coroutine* TopicKinds_StartMoveTo(kavrin::String* target, int32_t first, int32_t second);

// The row items, dispatched on their class: null or nothing for another object.
kavrin::String* TopicRowItem_Label(kavrin::Object* item);
kavrin::Object* TopicRowItem_Value(kavrin::Object* item);
void TopicRowItem_Select(kavrin::Object* item);
void TopicRowItem_Deselect(kavrin::Object* item);
}

namespace bcl
{
struct XmlReader;
}

namespace App
{
// The topic pages' attribute reads: the text (null when absent), a decimal number or integer (0
// when absent; malformed text is FormatException), an enumeration member name (ArgumentException
// for a name that is none), and the text of the node after the current one (false at the end).
kavrin::String* TopicXml_Attribute(bcl::XmlReader* reader, const char* name);
bool TopicXml_Has(bcl::XmlReader* reader, const char* name);
float TopicXml_Float(bcl::XmlReader* reader, const char* name);
int32_t TopicXml_Int(bcl::XmlReader* reader, const char* name);
int32_t TopicXml_Enum(kavrin::Class* enumClass, kavrin::String* memberName);
bool TopicXml_NextText(bcl::XmlReader* reader, kavrin::String*& text);
bool TopicXml_NameIs(bcl::XmlReader* reader, const char* name);
bool TopicXml_NameIs(bcl::XmlReader* reader, kavrin::String* name);
}

#include <initializer_list>

namespace App
{
// The texts joined (null parts count as empty).
kavrin::String* TopicText_Concat(std::initializer_list<kavrin::String*> parts);
kavrin::String* TopicText(const char* utf8);
}

namespace App
{
struct ContentEntry;
struct XmlReaderHandler;

}
