#pragma once
// The SDL2 entry points of the window mode and the sound kit's output device, opened at run time
// (RuntimeLibrary.h says why) by the first window or device: headless runs never open SDL.
// Callers load the set first and use SDL() only once that has succeeded.

#include <SDL.h>

#include <string>

#define ZOLVA_SDL_ENTRIES(X)                                                                                \
    X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_CreateWindow)             \
    X(SDL_DestroyWindow) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_GetWindowSurface)                  \
    X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_UpperBlitScaled) X(SDL_UpdateWindowSurface) X(SDL_FreeSurface) \
    X(SDL_PollEvent) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)

namespace zolva
{
    struct SDLEntryPoints
    {
#define ZOLVA_SDL_SLOT(name) decltype(&::name) name = nullptr;
        ZOLVA_SDL_ENTRIES(ZOLVA_SDL_SLOT)
#undef ZOLVA_SDL_SLOT
    };

    // Opens SDL2: true when every entry point resolved, else the reason.
    bool LoadSDL(std::string* error = nullptr);
    // The entry points; valid after LoadSDL() returned true.
    const SDLEntryPoints& SDL();
}
