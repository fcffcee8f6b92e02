#pragma once

// The scene topics: topic kinds whose page drives the 3D view instead of a picture.
// App.SceneCommandTopic is their base: it keeps the view target of the last layer-move command,
// hands the page's current-language text element to the article and every other element to the
// kind's own scene-element routine, and offers the two shared commands (show one camera layer and
// move the view to a named target; fade). App.SceneViewTopic also installs the part pick mode and
// sets the part information panel's expand state when it opens; its root element moves the view,
// its fade elements fade and its row elements become rows of the topic screen (App.SceneViewRow,
// whose select and deselect move the view to the row's target and back to the current one).
// App.ObjectPair is a pair of object references (the base of the part selection's view points).

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace bcl
{
struct XmlReader;
}

namespace App
{
// Page vocabulary and fixed texts of the scene kinds.
// The kind names are the catalogue's (kTopicKindSceneCommand, kTopicKindSceneView); the scene-view
// page's root element is named by the kind's catalogue type.
inline constexpr const char kSceneCommandKindText[] = "SceneTopic";
inline constexpr const char kSceneCommandUsage[] = "SceneUse";
inline constexpr const char kSceneViewTypeName[] = "sceneview";
// The UI registry key of the part information panel whose expand state the scene view sets.
inline constexpr const char kScenePartInfoKey[] = "PartInfo";
inline constexpr const char kSceneFadeElement[] = "fade";
inline constexpr const char kSceneRowElement[] = "row";
inline constexpr const char kSceneNameAttribute[] = "name";
inline constexpr const char kSceneFlagAttribute[] = "flag";
inline constexpr const char kSceneRowLabelPrefix[] = "label_";
// The layer-move command's two layers: with the flag attribute, without it.
inline constexpr const char kSceneFlaggedLayer[] = "ModelBones";
inline constexpr const char kSceneDefaultLayer[] = "Model";
inline constexpr int32_t kSceneCommandIconIndex = 0;

struct ObjectPair
{
    kavrin::Object header;
    kavrin::Object* first;
    kavrin::Object* second;
};
ObjectPair* ObjectPair_New();
kavrin::Object* ObjectPair_get_First(ObjectPair* self);
void ObjectPair_set_First(ObjectPair* self, kavrin::Object* value);
kavrin::Object* ObjectPair_get_Second(ObjectPair* self);
void ObjectPair_set_Second(ObjectPair* self, kavrin::Object* value);

struct SceneViewRow
{
    kavrin::Object header;
    kavrin::String* label;
    kavrin::Object* attachment;
    bool flagged;
    kavrin::String* target;
};
// Reads a row element: its label for the current language, its flag, and the next node's text as
// the target.
SceneViewRow* SceneViewRow_New(bcl::XmlReader* reader);
kavrin::String* SceneViewRow_get_Label(SceneViewRow* self);
bool SceneViewRow_get_Flagged(SceneViewRow* self);
void SceneViewRow_set_Flagged(SceneViewRow* self, bool value);
kavrin::String* SceneViewRow_get_Target(SceneViewRow* self);
void SceneViewRow_set_Target(SceneViewRow* self, kavrin::String* value);
ZolvaEngine::Coroutine* SceneViewRow_MoveToTarget(SceneViewRow* self);
ZolvaEngine::Coroutine* SceneViewRow_MoveToCurrent(SceneViewRow* self);
// Through the object's own slots.
ZolvaEngine::Coroutine* SceneViewRow_Virtual_MoveToTarget(SceneViewRow* self);
ZolvaEngine::Coroutine* SceneViewRow_Virtual_MoveToCurrent(SceneViewRow* self);

struct SceneCommandTopic
{
    TopicEntry base;
};

struct SceneViewTopic
{
    SceneCommandTopic base;
};

struct SceneCommandTopicStatics
{
    kavrin::String* currentTarget;
};
struct SceneViewTopicStatics
{
    kavrin::Object* pickMode;    // an App.PartPickMode, made on the first open
};

kavrin::String* SceneCommandTopic_get_KindName(SceneCommandTopic* self);
int32_t SceneCommandTopic_get_IconIndex(SceneCommandTopic* self);
kavrin::String* SceneCommandTopic_get_KindText(SceneCommandTopic* self);
kavrin::IEnumerator* SceneCommandTopic_Open(SceneCommandTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* SceneCommandTopic_HandleElement(SceneCommandTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
kavrin::IEnumerator* SceneCommandTopic_CallHandleSceneElement(SceneCommandTopic* self, bcl::XmlReader* reader);
void SceneCommandTopic_LogUse(SceneCommandTopic* self);

void SceneViewTopic_ctor(SceneViewTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                         kavrin::String* topicId, kavrin::String* file);
SceneViewTopic* SceneViewTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                                   kavrin::String* file);
kavrin::String* SceneViewTopic_get_KindName(SceneViewTopic* self);
bool SceneViewTopic_get_InteractionFlag(SceneViewTopic* self);
bool SceneViewTopic_CallGetInteractionFlag(SceneViewTopic* self);
kavrin::IEnumerator* SceneViewTopic_Open(SceneViewTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* SceneViewTopic_HandleSceneElement(SceneViewTopic* self, bcl::XmlReader* reader);
void SceneViewTopic_ParseElement(SceneViewTopic* self, bcl::XmlReader* reader);
kavrin::Object* SceneViewTopic_get_PickMode();

// The base's static target and shared commands.
kavrin::String* SceneCommandTopic_get_CurrentTarget();
void SceneCommandTopic_set_CurrentTarget(kavrin::String* value);
void SceneCommandTopic_ParseLanguageText(bcl::XmlReader* reader);
kavrin::IEnumerator* SceneCommandTopic_LayerMoveRoutine(bcl::XmlReader* reader);
kavrin::IEnumerator* SceneCommandTopic_FadeRoutine(bcl::XmlReader* reader);

void SceneCommandTopic_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ObjectPair);
KAVRIN_DECLARE_CLASS(App_SceneViewRow);
KAVRIN_DECLARE_CLASS(App_SceneCommandTopic);
KAVRIN_DECLARE_CLASS(App_SceneViewTopic);
