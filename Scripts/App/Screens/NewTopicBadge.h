#pragma once

// App.NewTopicBadge: the number of onboarding topics marked new in the main menu, as a counter
// badge that pops in when it appears, bumps when the number changes and hides at zero.
// App.NewTopicMarker: its game object is shown while one topic is marked new. Both listen to the
// main menu's NewTopicsChanged from Start on. The badge's animations run on the model registry
// (they go on while the badge is inactive) and size its rectangle from the engine time.
// The marks are the main menu's (NewTopicsChanged, CountNewTopics, IsTopicNew).

#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
inline constexpr float kNewTopicBadgeLargeSize = 32.0f;
inline constexpr float kNewTopicBadgeNormalSize = 23.0f;
// Appear: 0 to large in 0.25 s, then large to normal in 0.1 s; bump: normal to large to normal,
// 0.1 s each.
inline constexpr float kNewTopicAppearGrow = 0.25f;
inline constexpr float kNewTopicAppearSettle = 0.1f;
inline constexpr float kNewTopicBumpPhase = 0.1f;

struct NewTopicBadge
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* label;
    float largeSize;
    float normalSize;
    bool animating;
};

struct NewTopicMarker
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::String* topicKey;
};

void NewTopicBadge_ctor(NewTopicBadge* self);
void NewTopicBadge_Start(NewTopicBadge* self);
void NewTopicBadge_Refresh(NewTopicBadge* self);
kavrin::IEnumerator* NewTopicBadge_Appear(NewTopicBadge* self);
kavrin::IEnumerator* NewTopicBadge_Bump(NewTopicBadge* self);
// The size of a two-phase animation `elapsed` seconds after its start (phase 1 from `from` to
// `peak` over `first`, phase 2 from `peak` to `to` over `second`, then `to`).
float NewTopicBadge_SizeAt(float from, float peak, float to, float first, float second, float elapsed);

void NewTopicMarker_Start(NewTopicMarker* self);
void NewTopicMarker_Refresh(NewTopicMarker* self);
void NewTopicMarker_set_TopicKey(NewTopicMarker* self, kavrin::String* value);

// The main menu and the coroutine host; unset: App.MainMenu and the model registry.
struct NewTopicHooks
{
    void (*addListener)(ZolvaEngine::Events::EventCallback* listener) = nullptr;
    int32_t (*countNewTopics)() = nullptr;
    bool (*isTopicNew)(kavrin::String* key) = nullptr;
    void (*startCoroutine)(kavrin::IEnumerator* routine) = nullptr;
};
void NewTopic_SetHooks(const NewTopicHooks& hooks);
void NewTopic_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_NewTopicBadge);
KAVRIN_DECLARE_CLASS(App_NewTopicMarker);
