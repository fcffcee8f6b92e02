#pragma once

// The process start the app's screen and panel tests share: the object layer with graphics, the
// runtime with the test's assembly and the animation and UI modules (transition clips live in the
// one, canvas groups in the other) and any more modules the test names, the tag and delayed-call
// managers, the job system and a reset time manager. With `animation` also the animation module
// and the rectangle's animation binding, which legacy clips on rect transforms need.

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"

#include <vector>

namespace AppTesting
{
struct SceneStart
{
    // Module assemblies loaded after the animation and UI modules.
    std::vector<const char*> moreModules;
    bool animation = false;
};

// Returns the installed time manager. Callers check kavrin_startup_error_count() afterwards.
inline TimeManager* StartAppSceneForTests(const char* assembly, const SceneStart& start = {})
{
    ScriptingTestExtras extras{.modules = {ZolvaEngine::kAnimationModuleAssembly, "ZolvaEngine.UIModule.dll"},
                               .tagManager = true,
                               .jobSystem = true};
    extras.modules.insert(extras.modules.end(), start.moreModules.begin(), start.moreModules.end());
    StartScriptingWithObjectLayerForTests(assembly, 0, extras);
    SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
    if (start.animation)
    {
        if (GetAnimationInterface() == nullptr)
            InitializeAnimationModule(nullptr);
        InitializeRectTransformAnimationBinding();
        Animation::InitializeClass();
    }
    TimeManager* time = CreateObjectFromCode<TimeManager>();
    time->Reset();
    SetManagerInContext(ManagerContext::kTimeManager, time);
    return time;
}
}
