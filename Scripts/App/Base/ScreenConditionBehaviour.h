#pragma once

// App.ScreenConditionBehaviour<T>: the base of components that behave differently on phone-sized
// screens. `invert` is its first field.

#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct ScreenConditionBehaviour
{
    ZolvaEngine::MonoBehaviour base;
    bool invert;
};

// `invert` xor the narrow-phone test at the current width: without `invert` true on a phone-sized
// screen, with it true on a tablet or a wide screen.
inline bool ScreenConditionBehaviour_get_MatchesScreen(ScreenConditionBehaviour* self)
{
    return self->invert != ScreenWatcher_IsNarrow(-1.0f);
}

// Other documents call the screen filter by this name.
using SingletonBehaviour2 = ScreenConditionBehaviour;

// The screen filter's wake-up test: what the components built on it check before acting.
inline bool SingletonBehaviour2_Awake(SingletonBehaviour2* self) { return ScreenConditionBehaviour_get_MatchesScreen(self); }
}
