// App.AppPrefs: the language flag and movie playback.

#include "Scripts/App/Services/AppPrefs.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/RatePrompt.h"

#include "Libraries/AppPlugins/OstrelAVPlayerController.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <memory>

namespace App
{
namespace
{
// Keeps the app's language flag in the player preferences and starts the shell's movie player on
// behalf of scripts. PlayMovie lowers the review prompt's counter, settles the language by the
// flag and hands on to LaunchMoviePlayer, which turns both texts into UTF-8 and calls the shell's
// entry or the one set for tests. The type adds no data of its own: what lasts is in the
// preferences, and the entry pointer is the one piece of shared state here.
struct AppPrefs
{
    ZolvaEngine::MonoBehaviour base;
};

kavrin::String* AppPrefsKey(const char* key) { return kavrin_string_new(key); }

// The buffers come from the script runtime and go back through kavrin_free, so the default delete
// of unique_ptr would be the wrong release.
struct AppPrefsUtf8Free
{
    void operator()(char* text) const { kavrin_free(text); }
};
using AppPrefsUtf8 = std::unique_ptr<char, AppPrefsUtf8Free>;

// Null selects the shell's LaunchMoviePlayer.
AppPrefsMovieEntry s_AppPrefsMovieEntry = nullptr;
}

bool AppPrefs_IsNonEnglishLanguage() { return ZolvaEngine::PlayerPrefs_GetIntDefault(AppPrefsKey(kAppPrefsNonEnglishKey), 0) == 1; }

void AppPrefs_SetNonEnglishLanguage(int32_t value) { ZolvaEngine::PlayerPrefs_SetInt(AppPrefsKey(kAppPrefsNonEnglishKey), value); }

void AppPrefs_PlayMovie(kavrin::String* movie, kavrin::String* language, bool atBottom)
{
    kavrin::String* counter = AppPrefsKey(kRateReviewStartsKey);
    // Without the key nothing is written, so playing a movie does not create the counter.
    if (ZolvaEngine::PlayerPrefs_HasKey(counter))
    {
        // A movie counts against the review prompt; the counter may go below zero. It wraps as
        // the script's int arithmetic does rather than overflowing.
        const int32_t value = ZolvaEngine::PlayerPrefs_GetInt(counter);
        // 0 becomes -1, and the lowest int, -2147483648, wraps to 2147483647.
        ZolvaEngine::PlayerPrefs_SetInt(counter, static_cast<int32_t>(static_cast<uint32_t>(value) - 1u));
    }
    if (!AppPrefs_IsNonEnglishLanguage())
        language = kavrin_string_empty();
    AppPrefs_LaunchMoviePlayer(movie, language, atBottom);
}

void AppPrefs_LaunchMoviePlayer(kavrin::String* movie, kavrin::String* language, bool atBottom)
{
    // Both buffers live until the shell's entry returns.
    const AppPrefsUtf8 movieText(kavrin_string_to_utf8(movie, nullptr));
    const AppPrefsUtf8 languageText(kavrin_string_to_utf8(language, nullptr));
    (s_AppPrefsMovieEntry ? s_AppPrefsMovieEntry : &LaunchMoviePlayer)(movieText.get(), languageText.get(), atBottom ? 1 : 0);
}

void AppPrefs_SetMovieEntryForTests(AppPrefsMovieEntry entry) { s_AppPrefsMovieEntry = entry; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_AppPrefs, App::AppPrefs, kAppScriptAssembly, "public class App.AppPrefs : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(AppPrefs_IsNonEnglishLanguage, "public static IsNonEnglishLanguage()")
    KAVRIN_METHOD(AppPrefs_SetNonEnglishLanguage, "public static SetNonEnglishLanguage(value)")
    KAVRIN_METHOD(AppPrefs_PlayMovie, "public static PlayMovie(movie, language, atBottom)")
    KAVRIN_METHOD(AppPrefs_LaunchMoviePlayer, "public static LaunchMoviePlayer(movie, language, atBottom)")
KAVRIN_END_CLASS()
