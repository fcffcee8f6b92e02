#pragma once

// App.MovieTopic: an article text with a movie button whose picture and movie come from the
// entry's file name. App.SceneTopic: the scene-view kind that first clears the model scene, then
// opens like its base and starts the named scene routine of its own scene element; it leaves the
// part information panel collapsed.

#include "Scripts/App/TopicKinds/SceneCommandTopic.h"

namespace App
{
inline constexpr const char kMovieKindText[] = "MovieTopic";
inline constexpr const char kMovieUsageLabel[] = "MovieUse";
// The page's element (also the catalogue's type of the kind) and its flag attribute: the flag's
// value kMovieFlagOff plays the movie without its subtitle language.
inline constexpr const char kMovieTypeName[] = "movie";
inline constexpr const char kMovieFlagAttribute[] = "subtitles";
inline constexpr const char kMovieFlagOff[] = "off";
inline constexpr const char kMoviePicturePrefix[] = "MoviePictures/";
inline constexpr int32_t kMovieIconIndex = 2;
// The scene page's own element (the catalogue's type of the kind) and its scene attribute.
inline constexpr const char kSceneTypeName[] = "scene";
inline constexpr const char kSceneAttribute[] = "scene";

struct MovieTopic
{
    TopicEntry base;
};

struct SceneTopic
{
    SceneViewTopic base;
};

// The movie file a page's file name names (one leading "/" dropped), or null with a log line for a
// name that is empty or could leave the movies' folder.
kavrin::String* MovieTopic_MovieName(kavrin::String* file);
void MovieTopic_ctor(MovieTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file);
MovieTopic* MovieTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file);
kavrin::String* MovieTopic_get_KindName(MovieTopic* self);
kavrin::String* MovieTopic_get_KindText(MovieTopic* self);
int32_t MovieTopic_get_IconIndex(MovieTopic* self);
kavrin::String* MovieTopic_get_SharedText(MovieTopic* self);
kavrin::String* MovieTopic_get_ResourceFolder(MovieTopic* self);
kavrin::IEnumerator* MovieTopic_Open(MovieTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* MovieTopic_HandleElement(MovieTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
void MovieTopic_ParseElement(MovieTopic* self, bcl::XmlReader* reader);
void MovieTopic_LogUse(MovieTopic* self);

void SceneTopic_ctor(SceneTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file);
SceneTopic* SceneTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file);
bool SceneTopic_get_InteractionFlag(SceneTopic* self);
kavrin::IEnumerator* SceneTopic_Open(SceneTopic* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* SceneTopic_HandleSceneElement(SceneTopic* self, bcl::XmlReader* reader);
}

KAVRIN_DECLARE_CLASS(App_MovieTopic);
KAVRIN_DECLARE_CLASS(App_SceneTopic);
