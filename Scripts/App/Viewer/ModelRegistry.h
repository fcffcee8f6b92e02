#pragma once

// App.ModelRegistry: the table of the 3D content on screen and the component that loads it. Every
// named node of the main model and of the one model or prefab loaded on top of it gets a part
// handle under its part key; drawn parts get a pick colour, a pick material and a see-through
// copy of their material; named groups of parts and pairs of stand-in parts come from the model
// configuration. The part table, the group list and the renderer list are layered: the main
// model fills the base at start-up, a loaded model pushes one level above it and its unload drops
// that level again, so the base tables and the colour counter come back unchanged.
//
// The registry is also the application's coroutine host: screens start their coroutines on its
// instance so that they outlive the screens.
//
// The colour picker is the pick-colour class's object; the registry reaches its members by name
// (Init, NextColor, AssignColor, Contains, TryFind, BeginOverlay, EndOverlay, get_PickShader,
// get_FadeShader, get_FadeAlpha), so that the registry runs, without pick colours, when that class
// is not part of the build.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Viewer/ModelLoader.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <functional>
#include <string>

namespace ZolvaEngine
{
struct AsyncOperation;
struct Renderer;
struct Shader;
}

namespace App
{
// Fixed texts of the registry and its content.
inline constexpr char16_t kPartKeySeparator = u'~';      // a node name's key follows its first one
inline constexpr const char kPartKeyMarker[] = "PT_";    // kept in front of a key when the name has it
inline constexpr char16_t kTapUpMarker = u'^';           // each leading one moves a tap one parent up
inline constexpr const char kIgnoredPartName[] = "Unselectable";    // SelectByName leaves it alone
inline constexpr const char kLayerNormal[] = "Model";
inline constexpr const char kLayerBones[] = "ModelBones";    // fragments "rib", "bone"
inline constexpr const char kLayerSkin[] = "ModelSkin";      // fragments "skin", "fat"
inline constexpr const char kLayerSelected[] = "Selected";
inline constexpr const char kAliasResource[] = "Models/aliases";
inline constexpr const char kModelConfigResource[] = "Models/models";
inline constexpr const char kPrefabConfigResource[] = "Models/prefabs";
inline constexpr const char kMainModelScene[] = "MainModel";
inline constexpr const char kPrefabPathPrefix[] = "Prefabs/";
inline constexpr const char kModelParentName[] = "ModelParent";
inline constexpr const char kKeepAliveName[] = "KeepAlive";
inline constexpr const char kSkipParentName[] = "Unregistered";
inline constexpr const char kLeafTag[] = "PartLeaf";
inline constexpr const char kRendererTag[] = "Part";
inline constexpr const char kPickColorProperty[] = "_PickColor";
inline constexpr const char kRenderQueueProperty[] = "_Queue";
inline constexpr const char kTransparentShaderText[] = "Transparent";
// The fade shader's texture, which the see-through copy multiplies its colour by.
inline constexpr const char kFadeTextureProperty[] = "_MainTex";
// The anchors' object names, in field order.
inline constexpr const char* kAnchorNames[5] = {"AnchorHome", "AnchorFront", "AnchorBack", "AnchorLeft", "AnchorRight"};

// Part descriptions: the resource kPartTextPathPrefix + name, in folders split by '/'.
inline constexpr const char kPartTextPathPrefix[] = "PartTexts/";
inline constexpr char16_t kPartTextFolderSeparator = u'/';
inline constexpr const char kDefaultPartTextName[] = "Default";    // ModelRegistry.DefaultTextName
// Both line-break spellings of a description become a line break, the first before the second.
inline constexpr const char kPartTextBreakFirst[] = "\\n";
inline constexpr const char kPartTextBreakSecond[] = "[br]";
inline constexpr const char kPartTextBreak[] = "\n";

// Names that come from content (model, prefab and description names) become scene names and
// resource paths: only these characters are accepted.
bool ModelRegistry_IsContentName(const std::u16string& name);

// A configuration record: the objects whose children form one group each, and the member lists of
// further groups.
struct GroupingEntry
{
    kavrin::Object header;
    kavrin::List<kavrin::String*>* parentNames;
    kavrin::List<kavrin::List<kavrin::String*>*>* groups;
};
struct ModelEntry
{
    GroupingEntry base;
    kavrin::String* rootName;
};
struct PrefabEntry
{
    GroupingEntry base;
    float scaleX;
    float scaleY;
    float scaleZ;
};

using GameObjectGroup = kavrin::List<ZolvaEngine::GameObject*>;
using LayeredGroupList = LayeredList<GameObjectGroup*>;
using LayeredRendererList = LayeredList<ZolvaEngine::Renderer*>;
using StringTable = kavrin::Dictionary<kavrin::String*, kavrin::String*>;
using ObjectTable = kavrin::Dictionary<kavrin::Object*, kavrin::Object*>;

struct ModelRegistry
{
    SingletonBehaviour<ModelRegistry> base;
    bool flag;    // with accessors; nothing reads it
    ZolvaEngine::Transform* anchor1;
    ZolvaEngine::Transform* anchor2;
    ZolvaEngine::Transform* anchor3;
    ZolvaEngine::Transform* anchor4;
    ZolvaEngine::Transform* anchor5;
    ZolvaEngine::Transform* modelRoot;
    kavrin::Object* colorPicker;
    LayeredObjectDictionary* partTable;    // part key (string) to PartRef
    kavrin::String* currentModel;
    kavrin::String* currentPrefab;
    ZolvaEngine::GameObject* prefabInstance;
    ObjectTable* pairMap;                  // part key (string) to GameObject
    ModelLoader* groupList;                // the part groups
    ObjectTable* modelEntries;             // name to ModelEntry
    ObjectTable* prefabEntries;            // name to PrefabEntry
    LayeredRendererList* rendererList;
    ZolvaEngine::AsyncOperation* sceneLoad;
    bool isReady;
    StringTable* aliasTable;
};

ModelRegistry* ModelRegistry_get_Instance();

// Lookups.
ComponentPartRef* ModelRegistry_FindPart(ModelRegistry* self, kavrin::String* key);
LayeredObjectDictionary* ModelRegistry_get_PartTable(ModelRegistry* self);
kavrin::Object* ModelRegistry_get_ColorPicker(ModelRegistry* self);
void ModelRegistry_set_ColorPicker(ModelRegistry* self, kavrin::Object* picker);
ZolvaEngine::Transform* ModelRegistry_get_ModelRoot(ModelRegistry* self);
kavrin::String* ModelRegistry_get_CurrentModel(ModelRegistry* self);
kavrin::String* ModelRegistry_get_CurrentPrefab(ModelRegistry* self);
StringTable* ModelRegistry_get_AliasTable(ModelRegistry* self);
bool ModelRegistry_get_IsReady(ModelRegistry* self);
// Called each time the main model becomes ready, in that same step, so what waits for the model
// (the sequence player's first step) acts before a frame shows it. One hook; null clears it.
void ModelRegistry_SetMainModelReadyHook(void (*hook)());
void ModelRegistry_set_IsReady(ModelRegistry* self, bool ready);
bool ModelRegistry_get_Flag(ModelRegistry* self);
void ModelRegistry_set_Flag(ModelRegistry* self, bool value);
bool ModelRegistry_TryGetPair(ModelRegistry* self, kavrin::String* key, ZolvaEngine::GameObject*& object);
ZolvaEngine::GameObject* ModelRegistry_GetPair(ModelRegistry* self, kavrin::String* key);
template <class Action>
void ModelRegistry_CopyPairs(ModelRegistry* self, Action&& action);
// Every member of every group of the current level that holds `part`, group by group.
void ModelRegistry_ForEachInGroupOf(ModelRegistry* self, ZolvaEngine::GameObject* part,
                                    const std::function<void(ZolvaEngine::GameObject*)>& action);
// The current level's renderers, then (with a level pushed) the base's.
void ModelRegistry_ForEachRenderer(ModelRegistry* self, const std::function<void(ZolvaEngine::Renderer*)>& action);
void ModelRegistry_ForEachTopRenderer(ModelRegistry* self, const std::function<void(ZolvaEngine::Renderer*)>& action);
// Drops the pushed level of the renderer list, part table and group list, then ends the colour
// picker's model level (its table level and counter).
void ModelRegistry_ResetTables(ModelRegistry* self);

// Loading and set-up.
void ModelRegistry_Awake(ModelRegistry* self);
kavrin::IEnumerator* ModelRegistry_InitialLoad(ModelRegistry* self);
kavrin::IEnumerator* ModelRegistry_LoadModel(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone);
ZolvaEngine::Coroutine* ModelRegistry_StartLoadModel(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone);
kavrin::IEnumerator* ModelRegistry_LoadPrefab(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone);
ZolvaEngine::Coroutine* ModelRegistry_StartLoadPrefab(ModelRegistry* self, kavrin::String* name, kavrin::corlib::Delegate* onDone);
void ModelRegistry_UnloadModel(ModelRegistry* self);
void ModelRegistry_UnloadPrefab(ModelRegistry* self);
void ModelRegistry_UnloadAll(ModelRegistry* self);
// False (with a log line) when the configuration has no entry of that name.
bool ModelRegistry_ApplyModelConfig(ModelRegistry* self, kavrin::String* name);
// The configuration readers over document texts (the resources' readers use them); false with a
// log line when the document is refused (the tables keep what was read before the fault).
bool ModelRegistry_ReadAliases(ModelRegistry* self, kavrin::String* text);
bool ModelRegistry_ReadModelConfig(ModelRegistry* self, kavrin::String* text);
bool ModelRegistry_ReadPrefabConfig(ModelRegistry* self, kavrin::String* text);
bool ModelRegistry_SetupModel(ModelRegistry* self, ZolvaEngine::GameObject* root);
void ModelRegistry_SetupPart(ModelRegistry* self, ZolvaEngine::Transform* t);
void ModelRegistry_RegisterPart(ModelRegistry* self, ZolvaEngine::Transform* t);
void ModelRegistry_SetupTree(ModelRegistry* self, ZolvaEngine::Transform* t);
void ModelRegistry_SetupLeaf(ModelRegistry* self, ZolvaEngine::Transform* t);
void ModelRegistry_SetupRenderer(ModelRegistry* self, ZolvaEngine::GameObject* go);
int32_t ModelRegistry_LayerForName(kavrin::String* name);
// A node name's part key: after the first separator, the marker kept in front; empty without one.
kavrin::String* ModelRegistry_PartKey(kavrin::String* name);

// The colour picker's members the registry's users need (by name; see above): false, null or
// nothing without a colour picker.
bool ModelRegistry_PickerContains(ModelRegistry* self, ZolvaEngine::Vector3 key);
bool ModelRegistry_PickerTryFind(ModelRegistry* self, ZolvaEngine::Vector3 key, kavrin::Object*& entry);
ZolvaEngine::Shader* ModelRegistry_PickerPickShader(ModelRegistry* self);
// A colour-table entry's part object (its `target` field), or null.
ZolvaEngine::GameObject* ModelRegistry_ColorSetTarget(kavrin::Object* entry);

// The live component of the app class `className` (its static get_Instance when the class has
// one, else the first one the loaded scenes hold), or null without the class or a component; found
// once and kept while it lives. The viewer reaches the camera classes this way.
kavrin::Object* ModelRegistry_FindAppComponent(const char* className);

// Part names and descriptions.
kavrin::String* ModelRegistry_get_DefaultTextName();
kavrin::String* ModelRegistry_LoadPartText(kavrin::String* name);

void ModelRegistry_ResetForTests();

template <class Action>
void ModelRegistry_CopyPairs(ModelRegistry* self, Action&& action)
{
    const int32_t version = self->pairMap->_version;
    int32_t index = 0;
    for (int32_t i = kavrin::dictionary_detail::NextEntry(self->pairMap, version, index); i >= 0;
         i = kavrin::dictionary_detail::NextEntry(self->pairMap, version, index))
        action(reinterpret_cast<kavrin::String*>((*self->pairMap->_keys)[i]), reinterpret_cast<ZolvaEngine::GameObject*>((*self->pairMap->_values)[i]));
}
}

KAVRIN_DECLARE_CLASS(App_ModelRegistry);
KAVRIN_DECLARE_CLASS(App_GroupingEntry);
KAVRIN_DECLARE_CLASS(App_ModelEntry);
KAVRIN_DECLARE_CLASS(App_PrefabEntry);
