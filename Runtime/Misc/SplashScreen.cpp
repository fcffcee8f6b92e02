/*
 * Keeps the splash screen's state in one static record. Begin stores the settings and raises both
 * flags, DrawOverlay passes them to the installed drawer on each call while showing is set, and
 * End only lowers showing. The first DrawOverlay after End finds imagesHeld still set and has the
 * images released.
 */
#include "Runtime/Misc/SplashScreen.h"

#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SplashScreenSettings.h"

namespace
{
    struct SplashState
    {
        bool showing = false;
        bool imagesHeld = false;
        SplashScreenSettings settings;
        const SplashScreenDrawer* drawer = nullptr;
    };
    SplashState& State()
    {
        static SplashState state;
        return state;
    }
}

namespace SplashScreen
{
    void Begin()
    {
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
            Begin(settings->splash);
    }

    void Begin(const SplashScreenSettings& settings)
    {
        // A disabled splash returns before touching the state, so one already showing carries on.
        if (!settings.GetShowSplashScreen())
            return;
        SplashState& state = State();
        state.settings = settings;
        state.showing = true;
        state.imagesHeld = true;
    }

    void End() { State().showing = false; }

    bool IsShowing() { return State().showing; }

    void DrawOverlay()
    {
        SplashState& state = State();
        if (state.showing)
        {
            if (state.drawer != nullptr && state.drawer->draw != nullptr)
                state.drawer->draw(state.settings, state.settings.GetOverlayOpacity());
            return;
        }
        if (!state.imagesHeld)
            return;
        // Lowered before the release call, so later overlays return early and the images are not
        // released twice.
        state.imagesHeld = false;
        if (state.drawer != nullptr && state.drawer->releaseImages != nullptr)
            state.drawer->releaseImages();
    }

    void SetDrawer(const SplashScreenDrawer* drawer) { State().drawer = drawer; }
}
