#pragma once

// App.SequencePlayer: a topic's model script, parsed into timed steps (camera pose, parts hidden,
// shown, faded, selected), with its first step played when the topic opens. It remembers per step
// which parts the script hid, and the user's later visibility and selection choices.
//
// Script: records cut at every '}', each losing its first character ('{'); fields cut at '|':
//   time | duration | command | part name or target x | target y | target z | yaw | pitch | distance

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace App
{
inline constexpr const char kSequenceKindInitial[] = "initial";
inline constexpr const char kSequenceKindCamera[] = "camera";
inline constexpr const char kSequenceHide[] = "hide";
inline constexpr const char kSequenceShow[] = "show";
inline constexpr const char kSequenceShowAlso[] = "unhide";
inline constexpr const char kSequenceFade[] = "fade";
inline constexpr const char kSequenceSelect[] = "select";
inline constexpr const char kSequenceCamera[] = "camera";
inline constexpr const char kSequenceCameraInput[] = "camera-input";
// Ends the rig's three-number texts: a zero duration, so the rig jumps.
inline constexpr const char kSequenceTerminator[] = ",0";
inline constexpr const char kSequenceNoScriptLine[] = "SequencePlayer: the model script has no records; nothing to play";

struct CameraKey
{
    float time = 0;
    float fromYaw = 0, fromPitch = 0, fromDistance = 0;
    float toYaw = 0, toPitch = 0, toDistance = 0;
    ZolvaEngine::Vector3 fromTarget{0, 0, 0};
    ZolvaEngine::Vector3 toTarget{0, 0, 0};
    float duration = 0;
    std::string kind;
};

// A part held by a strong collector handle: the player keeps its targets in C++ records.
struct SequenceTarget
{
    uint32_t handle = 0;
    SequenceTarget() = default;
    explicit SequenceTarget(ZolvaEngine::GameObject* gameObject);
    SequenceTarget(const SequenceTarget& other);
    SequenceTarget& operator=(const SequenceTarget& other);
    ~SequenceTarget();
    ZolvaEngine::GameObject* get() const;
};

struct StepAction
{
    SequenceTarget target;
    int32_t kind = 0;
    int32_t selection = 0;
    float time = 0;
};

struct SequenceStep
{
    float time = 0;
    std::vector<StepAction> actions;
    int32_t cameraInput = 0;
    std::shared_ptr<CameraKey> cameraKey;
    std::shared_ptr<CameraKey> inheritedKey;
    int32_t spare = 0;
};

// What the player asks of the model registry, the selection and the part groups. Unset, the part
// keys, the selection and the change events go to the scene's ModelRegistry and SelectionManager
// (nothing without them); the part groups and the pair rule do nothing.
struct SequenceHooks
{
    // The object registered under a part key, or null when the registry does not hold the key.
    ZolvaEngine::GameObject* (*partByKey)(const std::string& key) = nullptr;
    void (*selectByName)(const std::string& name, bool select) = nullptr;
    void (*clearSelection)() = nullptr;
    // 0 show solid, 1 show faded, 2 hide: the part and its groups.
    void (*groupVisibility)(ZolvaEngine::GameObject* part, int32_t state) = nullptr;
    void (*raiseChanged)() = nullptr;
    // Hides one of each pair whose both parts are rendered.
    void (*applyPairRule)() = nullptr;
};
void SequencePlayer_SetHooks(const SequenceHooks& hooks);

struct SequencePlayerData
{
    std::vector<SequenceStep> steps;
    std::vector<std::map<std::string, SequenceTarget>> hiddenSets;
    std::map<std::string, int32_t> userVisibility;
    std::map<std::string, int32_t> userSelection;
    std::map<float, int32_t> stepByTime;
};

struct SequencePlayer
{
    SingletonBehaviour<SequencePlayer> base;
    bool ready;
    int32_t startStep;
    int32_t currentStep;
    bool playing;
    kavrin::String* script;
};

void SequencePlayer_ctor(SequencePlayer* self);
SequencePlayer* SequencePlayer_get_Instance();
void SequencePlayer_Awake(SequencePlayer* self);
void SequencePlayer_OnDestroy(SequencePlayer* self);
// Plays the script the scene gives the player, so the main view starts from it; a player without
// one logs that and becomes ready.
void SequencePlayer_Start(SequencePlayer* self);
// The parser's script forms.
bool SequencePlayer_ParseScript(SequencePlayer* self, kavrin::String* script);
bool SequencePlayer_ParseRecordScript(SequencePlayer* self, kavrin::String* record);
bool SequencePlayer_ParseActionScript(SequencePlayer* self, int32_t stepIndex, kavrin::String* word, kavrin::String* partName);
// The parsed state of a player (steps, hidden sets, the user's choices).
SequencePlayerData& SequencePlayer_Data(SequencePlayer* self);
bool SequencePlayer_IsReady(SequencePlayer* self);
// Ready, or no player in the scene.
bool SequencePlayer_IsReadyOrAbsent();
// True while a live model registry has not finished loading its model: a run waits for it before
// parsing, since the script's steps name the model's parts.
bool SequencePlayer_ModelPending();
// The first run (from Start): plays the script once the registry's initial load has ended.
kavrin::IEnumerator* SequencePlayer_PlayWhenModelReady(SequencePlayer* self);
void SequencePlayer_Play(SequencePlayer* self);
void SequencePlayer_PlayScript(SequencePlayer* self, kavrin::String* script, bool store, bool finish);
void SequencePlayer_PlayWithAnalytics(SequencePlayer* self);
// Parsing: false with a log line for a record the player cannot read (the run stops there).
bool SequencePlayer_Parse(SequencePlayer* self, const std::string& script);
bool SequencePlayer_ParseRecord(SequencePlayer* self, const std::string& record);
bool SequencePlayer_ParseAction(SequencePlayer* self, int32_t stepIndex, const std::string& word, const std::string& partName);
// Appends an action with its step's time to the step; false with a log line for a step index past
// the list.
bool SequencePlayer_AddAction(SequencePlayer* self, int32_t stepIndex, ZolvaEngine::GameObject* target, int32_t kind, int32_t selection);
// Appends a step at `time` and its hidden map (a copy of the step before's); the first step takes
// the present view as its camera key, a later one inherits the step before's key and input. Its index.
int32_t SequencePlayer_AddStep(SequencePlayer* self, float time);
// Steps 1 to 3 of a run (store, clear, parse): true when the first step is to be played.
bool SequencePlayer_BeginRun(SequencePlayer* self, kavrin::String* script, bool store);
// Step 5 of a run: the change events (when finish) and ready.
void SequencePlayer_FinishRun(SequencePlayer* self, bool finish);
kavrin::IEnumerator* SequencePlayer_RunScript(SequencePlayer* self, kavrin::String* script, bool store, bool finish);
kavrin::IEnumerator* SequencePlayer_PlayStep(SequencePlayer* self, int32_t index);
// The actions of a step and the pair rule (steps 4 and 5 of playing it).
void SequencePlayer_ApplyActions(SequencePlayer* self, int32_t index);
void SequencePlayer_ApplyCamera(SequencePlayer* self, int32_t stepIndex);
// The rig texts of a camera key against the orbit's present pose.
std::string SequencePlayer_RelativeText(const CameraKey& key, float orbitYaw, float orbitPitch, float orbitDistance, const char* ending);
std::string SequencePlayer_TargetText(const CameraKey& key, float flight);

int32_t SequencePlayer_get_CurrentStep(SequencePlayer* self);
void SequencePlayer_set_CurrentStep(SequencePlayer* self, int32_t value);
bool SequencePlayer_get_Ready(SequencePlayer* self);
void SequencePlayer_set_Ready(SequencePlayer* self, bool value);

void SequencePlayer_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SequencePlayer);
