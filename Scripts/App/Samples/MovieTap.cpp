// Sample.MovieTap: the first tap (the simulated mouse button 0 going down) plays the movie
// "movie.mp4" of the bundle's Data/Raw folder with the subtitles of the "en" folder at the
// bottom, through the app's movie plug-in. Later taps do nothing. A scene of a test's own puts
// it on an object; the sample scenes do not use it.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace Sample
{
inline constexpr const char kMovieTapAssembly[] = "App.dll";

struct MovieTap
{
    ZolvaEngine::MonoBehaviour base;
    int32_t m_Played;
};

namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(MovieTapMouseButtonDown, "ZolvaEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t));

void MovieTap_ctor(MovieTap*) {}

void MovieTap_Update(MovieTap* self)
{
    if (self->m_Played != 0 || !MovieTapMouseButtonDown(0))
        return;
    self->m_Played = 1;
    Debug_LogText(LogType::Log, "MovieTap: playing movie.mp4", &self->base.base.base.base);
    App::AppPrefs_LaunchMoviePlayer(kavrin_string_new("movie.mp4"), kavrin_string_new("en"), true);
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_MovieTap, MovieTap, kMovieTapAssembly, "public class Sample.MovieTap : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Played, "private")
    KAVRIN_METHOD(MovieTap_ctor, "public .ctor()")
    KAVRIN_METHOD(MovieTap_Update, "private Update()")
KAVRIN_END_CLASS()
