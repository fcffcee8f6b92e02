#pragma once

// Sample.KeyPictureTopic: opens the main scene's key picture, a part painted with a colour key. The
// picture's object waits hidden; opening shows it, gives it to the model registry as a model level
// of its own (so its part has a key in the part table), fills the colour-key registry from the key
// table (a text resource written by the content builder), makes the registry the selection's pick
// handler, puts the key's display shader on the part, shows the key information screen (hidden
// until then) and the part on it. From then on every name the registry announces reaches the screen through the selection
// listener on the screen's object (so only while the screen is on) and shows that key entry there
// (the empty name shows the part again), with a log line naming the region and its label.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct KeyInfoScreen;
struct PickRegistry;
}
namespace ZolvaEngine
{
namespace UI
{
struct Selectable;
}
}

namespace Sample
{
inline constexpr const char kKeyPictureTopicAssembly[] = "App.dll";
inline constexpr const char kKeyPictureOpenedLine[] = "KeyPictureTopic: the key picture of ";
inline constexpr const char kKeyPictureRegionLine[] = "KeyPictureTopic: region ";
// The text key of the banner that says the key table gave no entry (missing, malformed or empty).
inline constexpr const char kKeyPictureNoKeyText[] = "view.key.none";
// At most this many entries are taken from one key table (the rest are logged once and left).
inline constexpr int32_t kKeyTableMaxEntries = 256;

struct KeyPictureTopic
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::GameObject* picture;    // the key picture's root, hidden until opened
    kavrin::String* partName;            // the part that carries the key
    kavrin::String* keyTable;            // the key table's resource path
    App::KeyInfoScreen* screen;
    bool opened;
    bool listening;    // the screen's listener calls HandleSelection
};

void KeyPictureTopic_Awake(KeyPictureTopic* self);
void KeyPictureTopic_Open(KeyPictureTopic* self);
void KeyPictureTopic_HandleName(KeyPictureTopic* self, kavrin::Object* name);
// The selection listener's callback: the name as HandleName takes it (the widget is not used).
void KeyPictureTopic_HandleSelection(KeyPictureTopic* self, kavrin::String* name, ZolvaEngine::UI::Selectable* widget);
void KeyPictureTopic_OnDestroy(KeyPictureTopic* self);
// Reads a key table's XML text into the registry: <key name="N" r g b> entries (0..1), each with
// its label in an element named by the language code (English when the language has none, the
// name without either). An entry without a name, a name given twice (the first is kept), colours
// that are no numbers in 0..1 and entries past kKeyTableMaxEntries are logged and skipped; two
// colours within the match tolerance are logged (a tap names the first). Malformed XML is logged
// (never raised); entries added before the reader met the fault stay. Returns the entries added.
int32_t KeyPictureTopic_ReadKeyTable(App::PickRegistry* registry, kavrin::String* tableName, kavrin::String* text, kavrin::String* language);
}

KAVRIN_DECLARE_CLASS(Sample_KeyPictureTopic);
