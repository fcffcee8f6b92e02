// App.MovieTopic and App.SceneTopic: the movie page and the scene-story page.

#include "Scripts/App/TopicKinds/MovieTopic.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicKinds/ImageTopic.h"
#include "Scripts/App/TopicKinds/TopicKindHooks.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Implements two kinds of topic page: one whose article comes with a movie button, and one built
// on a scene view. Each embeds the struct of a more general topic, does its own preparation in
// Open and then hands the same onDone to that topic's Open. The element handlers turn XML elements
// into calls on the topic screen or into routines that the coroutine yields. The class tables at
// the end bind the functions to their managed signatures.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace App
{
namespace
{
// Looks the screen up anew on each call, so a coroutine resumed after a yield does not work with a
// pointer taken before it. Without a screen it raises a null reference, which is why callers use
// the result unchecked.
TopicScreen* MovieTopicScreen()
{
    TopicScreen* screen = TopicScreen_get_Instance();
    if (screen == nullptr)
        kavrin_raise_null_reference();
    return screen;
}
}

// The movie a page names through its file name becomes a file of the streaming assets: one
// leading "/" (the catalogue's file names begin with one) is dropped, and a name that could leave
// the movies' folder (a separator, "..", a drive colon) or is empty is refused with a log line.
kavrin::String* MovieTopic_MovieName(kavrin::String* file)
{
    // A null name turns into an empty one here and so ends in the refusal below instead of being
    // dereferenced.
    std::u16string name = file != nullptr ? std::u16string(kavrin_string_chars(file), static_cast<size_t>(kavrin_string_length(file))) : u"";
    if (!name.empty() && name.front() == u'/')
        name.erase(0, 1);
    // The test sees the name after the slash is dropped: "/intro.mp4" passes as "intro.mp4", while
    // "/", "//intro.mp4" and "/a/intro.mp4" are refused. Two dots in a row are refused anywhere,
    // so "part..2.mp4" fails too.
    const bool refused = name.empty() || name.find_first_of(u"/\\:") != std::u16string::npos || name.find(u"..") != std::u16string::npos;
    if (refused)
    {
        // The message quotes the name as it came in, leading slash included, so it can be matched
        // with the catalogue.
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   ("MovieTopic: the movie name \"" + (file != nullptr ? ZolvaEngine::ScriptText(file) : std::string()) +
                                    "\" is not a file name of the movies' folder; the topic shows no movie")
                                       .c_str(),
                                   nullptr);
        return nullptr;
    }
    return kavrin_string_new_utf16(name.data(), name.size());
}

void MovieTopic_ctor(MovieTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file)
{
    TopicEntry_ctor(&self->base, id, title, section, number, topicId, file);
}

MovieTopic* MovieTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file)
{
    // Allocation and construction are separate steps; the constructor passes all six values on to
    // the embedded TopicEntry.
    auto* made = reinterpret_cast<MovieTopic*>(kavrin_object_new(App_MovieTopic));
    MovieTopic_ctor(made, id, title, section, number, topicId, file);
    return made;
}

kavrin::String* MovieTopic_get_KindName(MovieTopic*) { return kavrin_string_new(kTopicKindMovie); }
kavrin::String* MovieTopic_get_KindText(MovieTopic*) { return kavrin_string_new(kMovieKindText); }
int32_t MovieTopic_get_IconIndex(MovieTopic*) { return kMovieIconIndex; }
kavrin::String* MovieTopic_get_SharedText(MovieTopic*) { return kavrin_string_new(kImageSharedText); }
// Each further .base steps one level down the embedded chain: TopicEntry, ContentEntry,
// CatalogEntry, CatalogItem. The depth has to match the type the called function takes.
kavrin::String* MovieTopic_get_ResourceFolder(MovieTopic* self) { return ContentEntry_LocalizedFolder(&self->base.base); }

// Prepares the page, yields once, puts the button's picture on the screen and only then starts the
// general topic's Open. onDone is not called here, only passed on.
kavrin::IEnumerator* MovieTopic_Open(MovieTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    TopicKinds_PreparePage(true);
    co_yield nullptr;
    // The picture is looked up by the file name as the catalogue gives it, not by the result of
    // MovieTopic_MovieName, so a name refused there is still used here.
    kavrin::Array* sprites = ZolvaEngine::Resources_LoadAllOf(
        TopicText_Concat({kavrin_string_new(kMoviePicturePrefix), CatalogEntry_CallGetFileName(&self->base.base.base)}), ZolvaEngine_Sprite);
    // A missing picture ends the open with an index error before the general Open is started, so
    // every movie topic needs at least one sprite under this path.
    if (sprites == nullptr || sprites->length == 0)
        kavrin_raise_index_out_of_range();
    // The first sprite is used and any others are ignored. The cast relies on the load above
    // having asked for sprites only.
    auto* sprite = reinterpret_cast<ZolvaEngine::Sprite*>((*reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(sprites))[0]);
    TopicScreen_set_MovieButtonSprite(MovieTopicScreen(), sprite);
    co_yield CatalogEntry_StartOnHost(TopicEntry_Open(&self->base, onDone));
}

kavrin::IEnumerator* MovieTopic_HandleElement(MovieTopic* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>*)
{
    if (TopicXml_NameIs(reader, kMovieTypeName))
    {
        kavrin::String* flagText = TopicXml_Attribute(reader, kMovieFlagAttribute);
        // The flag is on unless the attribute equals kMovieFlagOff exactly; a missing attribute or
        // any other text leaves it on.
        const bool flag = flagText == nullptr || !kavrin_string_equal(flagText, kavrin_string_new(kMovieFlagOff));
        kavrin::String* movie = MovieTopic_MovieName(CatalogEntry_CallGetFileName(&self->base.base.base));
        // A refused name skips only the button; the article text below is still set.
        if (movie != nullptr)
            TopicScreen_SetMovieButton(MovieTopicScreen(), movie, flag);
        kavrin::String* text = nullptr;
        if (TopicXml_NextText(reader, text))
            TopicScreen_SetArticleText(MovieTopicScreen(), text);
    }
    // This yield stands outside the test, so elements of other names also pass through it once.
    co_yield nullptr;
}

// The synchronous counterpart of HandleElement: it sets the article text again but leaves the
// button and its flag alone. The name is tested first, so the text of other elements is not read
// here.
void MovieTopic_ParseElement(MovieTopic*, bcl::XmlReader* reader)
{
    kavrin::String* text = nullptr;
    if (TopicXml_NameIs(reader, kMovieTypeName) && TopicXml_NextText(reader, text))
        TopicScreen_SetArticleText(MovieTopicScreen(), text);
}

void MovieTopic_LogUse(MovieTopic* self)
{
    TopicEntry_LogEvent(CatalogItem_CallGetName(&self->base.base.base.base), kavrin_string_new(kMovieUsageLabel));
}

void SceneTopic_ctor(SceneTopic* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                     kavrin::String* file)
{
    SceneViewTopic_ctor(&self->base, id, title, section, number, topicId, file);
}

SceneTopic* SceneTopic_New(kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number, kavrin::String* topicId,
                           kavrin::String* file)
{
    auto* made = reinterpret_cast<SceneTopic*>(kavrin_object_new(App_SceneTopic));
    SceneTopic_ctor(made, id, title, section, number, topicId, file);
    return made;
}

bool SceneTopic_get_InteractionFlag(SceneTopic*) { return false; }

kavrin::IEnumerator* SceneTopic_Open(SceneTopic* self, ZolvaEngine::Events::EventCallback* onDone)
{
    // The fade routine is yielded before the scene view's Open is even created, which keeps the
    // two in order.
    co_yield TopicKinds_StartFade(kavrin_string_new(""), 0);
    co_yield CatalogEntry_StartOnHost(SceneViewTopic_Open(&self->base, onDone));
}

// At most one branch runs for an element, and each yields the routine it starts. For other
// elements the coroutine ends without yielding.
kavrin::IEnumerator* SceneTopic_HandleSceneElement(SceneTopic*, bcl::XmlReader* reader)
{
    if (TopicXml_NameIs(reader, kSceneTypeName))
        co_yield TopicKinds_StartRoutine(TopicXml_Attribute(reader, kSceneAttribute), 0);
    else if (TopicXml_NameIs(reader, kSceneFadeElement))
        co_yield CatalogEntry_StartOnHost(SceneCommandTopic_FadeRoutine(reader));
    // Row elements: the rows come from the synchronous parse (SceneViewTopic.ParseElement), which
    // runs after this walk in every open and after a language change, so each row shows once.
}
}

using namespace App;

// MovieTopic_get_SharedText is bound to two entries, get_SharedText and get_OnboardingId, so a
// change to its text reaches both.
KAVRIN_BEGIN_CLASS(App_MovieTopic, MovieTopic, kAppScriptAssembly, "public class App.MovieTopic : App.TopicEntry")
    KAVRIN_METHOD(MovieTopic_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(MovieTopic_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(MovieTopic_get_KindText, "public virtual get_KindText()")
    KAVRIN_METHOD(MovieTopic_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(MovieTopic_get_SharedText, "public virtual get_SharedText()")
    KAVRIN_METHOD(MovieTopic_get_SharedText, "public override get_OnboardingId()")
    KAVRIN_METHOD(MovieTopic_get_ResourceFolder, "public override get_ResourceFolder()")
    KAVRIN_METHOD(MovieTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(MovieTopic_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(MovieTopic_ParseElement, "public override ParseElement(reader)")
    KAVRIN_METHOD(MovieTopic_LogUse, "public LogUse()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SceneTopic, SceneTopic, kAppScriptAssembly, "public class App.SceneTopic : App.SceneViewTopic")
    KAVRIN_METHOD(SceneTopic_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(SceneTopic_get_InteractionFlag, "public override get_InteractionFlag()")
    KAVRIN_METHOD(SceneTopic_Open, "public override Open(onDone)")
    KAVRIN_METHOD(SceneTopic_HandleSceneElement, "public override HandleSceneElement(reader)")
KAVRIN_END_CLASS()
