#pragma once

// App.OnboardController, its table of named continue callbacks: an onboarding slide may name a
// callback that runs when the user continues past it (the input lock registers the one that opens
// the feedback prompt). The onboarding screens themselves build on this table.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
// App.OnboardCallback: void (ZolvaEngine.Events.EventCallback done), a continue handler given the
// action that finishes the slide.
struct OnboardCallback
{
    kavrin::corlib::Delegate base;
};

using OnboardCallbackTable = kavrin::Dictionary<kavrin::String*, OnboardCallback*>;

struct OnboardController
{
    ZolvaEngine::MonoBehaviour base;
    OnboardCallbackTable* callbacks;    // made empty by the constructor
};

void OnboardController_ctor(OnboardController* self);
// Instance = this controller.
void OnboardController_Awake(OnboardController* self);
OnboardController* OnboardController_get_Instance();
// Adds a continue handler under `name`; a name registered already raises ArgumentException and the
// first handler stays. A null controller is NullReferenceException.
void OnboardController_RegisterCallback(OnboardController* self, kavrin::String* name, OnboardCallback* handler);
// Runs the handler registered under `name` with `done`; false (nothing run) for an unknown name.
bool OnboardController_RunCallback(OnboardController* self, kavrin::String* name, ZolvaEngine::Events::EventCallback* done);

void OnboardController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_OnboardController);
KAVRIN_DECLARE_CLASS(App_OnboardCallback);
