#pragma once

// App.AppPrefs: the app's language flag in the player preferences (1: the app language is not
// English) and the start of the shell's full-screen movie player. Static operations only.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
// The preference keys. The rate-prompt counter is the review prompt's start counter (RatePrompt).
inline constexpr const char kAppPrefsNonEnglishKey[] = "app.language.nonEnglish";

// The flag's int (absent: 0) equals 1.
bool AppPrefs_IsNonEnglishLanguage();
// Stores the value under the flag key; the preferences are not saved here.
void AppPrefs_SetNonEnglishLanguage(int32_t value);
// Takes one from the rate-prompt counter when it exists, drops the subtitle language unless the
// flag is 1, then starts the movie ("name.ext" in the streaming assets).
void AppPrefs_PlayMovie(kavrin::String* movie, kavrin::String* language, bool atBottom);
// The shell's movie entry with both texts as UTF-8 (null texts pass as empty).
void AppPrefs_LaunchMoviePlayer(kavrin::String* movie, kavrin::String* language, bool atBottom);

// Tests: another movie entry in place of the shell's (null goes back to the shell's).
using AppPrefsMovieEntry = void (*)(const char* movie, const char* subtitles, int atBottom);
void AppPrefs_SetMovieEntryForTests(AppPrefsMovieEntry entry);
}

KAVRIN_DECLARE_CLASS(App_AppPrefs);
