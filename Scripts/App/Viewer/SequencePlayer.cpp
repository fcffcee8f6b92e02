// App.SequencePlayer: model scripts parsed into steps, and the first step played.

#include "Scripts/App/Viewer/SequencePlayer.h"

#include "Scripts/App/Services/Analytics.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Viewer/SelectionManager.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace App
{
namespace
{
// Each entry is tested on its own where it is used, so a partly filled table is fine: the entries
// left null fall back to the scene's registry, selection manager and part visibility, except the
// pair rule, which is then skipped.
SequenceHooks s_SequenceHooks;
// The parsed state lives beside each player: the runtime does not run C++ destructors of script objects.
std::unordered_map<SequencePlayer*, SequencePlayerData> s_SequenceData;

constexpr const char kSequenceAnalyticsCategory[] = "Model";
constexpr const char kSequenceAnalyticsAction[] = "PlaySequence";

void SequenceLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, text.c_str(), nullptr); }

// Empty pieces are kept, so field positions hold: "a||b" gives "a", "" and "b". The result has at
// least one piece even for empty text, which ParseRecord relies on when it reads fields[0] without
// a size check.
std::vector<std::string> SequenceSplit(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true)
    {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

// Text of white space alone comes back empty, and Parse uses that to skip the piece after the last
// closing brace.
std::string SequenceTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Infinity and NaN are refused even when the parser accepts them. A NaN time is not equal to
// itself, so it could not serve as a key in stepByTime.
bool SequenceNumber(const std::string& text, float& value)
{
    return bcl::Single_TryParse(kavrin_string_new(text.c_str()), value) && std::isfinite(value);
}

// to_chars ignores the locale and writes the shortest text that reads back as the same float. The
// decimal mark is therefore a point, and the commas in the camera texts can only be separators.
std::string SequenceFormat(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// This name keys the hidden, user-visibility and user-selection maps. Parsing and playing both get
// it here, so an entry written by ParseAction is found again by ApplyActions.
std::string SequencePartName(ZolvaEngine::GameObject* gameObject)
{
    return ZolvaEngine::ScriptText(NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(gameObject)));
}

// Without a hook the part visibility's group operations answer (they need the scene's model registry).
void SequenceGroup(ZolvaEngine::GameObject* part, int32_t state)
{
    if (s_SequenceHooks.groupVisibility != nullptr)
        s_SequenceHooks.groupVisibility(part, state);
    else
        PartVisibility_ApplyState(part, state);
}

// Without a hook the scene's model registry and selection manager answer (when present).
void SequenceSelect(const std::string& name, bool select)
{
    if (s_SequenceHooks.selectByName != nullptr)
    {
        s_SequenceHooks.selectByName(name, select);
        return;
    }
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(selection)))
        return;
    // A scene object the registry does not hold (the model's parent, named by a display-state
    // script) has no selection state: there is nothing to deselect, and selecting it is refused.
    if (ModelRegistry* registry = ModelRegistry_get_Instance();
        registry != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(registry)) &&
        !LayeredDictionary_ContainsKey(ModelRegistry_get_PartTable(registry), &kavrin_string_new(name.c_str())->header))
    {
        if (select)
            SequenceLog(ZolvaEngine::LogType::Warning, "SequencePlayer: the model registry holds no part \"" + name + "\" to select");
        return;
    }
    // The events follow at the end of the run.
    if (select)
        SelectionManager_SelectByName(selection, kavrin_string_new(name.c_str()), false);
    else
        SelectionManager_DeselectByName(selection, kavrin_string_new(name.c_str()), false);
}

// Null covers three cases alike: no live registry, a key the part table lacks, and an entry
// without a target. ParseAction turns it into an error that ends the parse.
ZolvaEngine::GameObject* SequencePartByKey(const std::string& key)
{
    if (s_SequenceHooks.partByKey != nullptr)
        return s_SequenceHooks.partByKey(key);
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(registry)))
        return nullptr;
    kavrin::Object* handle = nullptr;
    if (!LayeredDictionary_TryGetValue(ModelRegistry_get_PartTable(registry), &kavrin_string_new(key.c_str())->header, handle))
        return nullptr;
    return PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(handle));
}

// Gives null for a destroyed manager as well as for a missing one, so callers need just one null
// test.
SelectionManager* SequenceSelection()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    return selection != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(selection)) ? selection : nullptr;
}

// The present view as the first step's key: the orbit's pose and its target. The target stays in
// the orbit's own (world) frame: less the camera's position it would name a point the view does
// not look at, and the first step, which sets the orbit's target to it, would turn the view away.
std::shared_ptr<CameraKey> SequenceInitialKey()
{
    auto key = std::make_shared<CameraKey>();
    key->kind = kSequenceKindInitial;
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr)
        return key;
    // Start and end are the same pose, so the key describes no movement. Without an orbit the key
    // keeps its default pose but is still of the initial kind.
    key->fromYaw = key->toYaw = orbit->Yaw;
    key->fromPitch = key->toPitch = orbit->Pitch;
    key->fromDistance = key->toDistance = orbit->Distance;
    key->fromTarget = key->toTarget = orbit->Target;
    return key;
}

// The count includes the time and the second field: an action record needs 4 because its part name
// is fields[3], and a camera record needs 9 because its last number is fields[8].
bool SequenceNeedFields(const std::vector<std::string>& fields, size_t count, const std::string& record)
{
    if (fields.size() >= count)
        return true;
    SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: the record \"" + record + "\" lacks fields for its command");
    return false;
}
}

// A null object gets handle 0, which get() turns back into null and the destructor leaves alone.
SequenceTarget::SequenceTarget(ZolvaEngine::GameObject* gameObject)
    : handle(gameObject != nullptr ? kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(gameObject), false) : 0)
{
}
// A copy makes its own handle to the same object instead of sharing the number. Each destructor
// then frees just the handle its own instance made, and none is freed twice.
SequenceTarget::SequenceTarget(const SequenceTarget& other) : SequenceTarget(other.get()) {}
SequenceTarget& SequenceTarget::operator=(const SequenceTarget& other)
{
    if (this != &other)
    {
        // The new handle is made before the old one is given up. After the swap the temporary
        // holds the old handle and frees it at the end of this block.
        SequenceTarget copy(other);
        std::swap(handle, copy.handle);
    }
    return *this;
}
SequenceTarget::~SequenceTarget()
{
    if (handle != 0)
        kavrin_gchandle_free(handle);
}
ZolvaEngine::GameObject* SequenceTarget::get() const
{
    return handle != 0 ? reinterpret_cast<ZolvaEngine::GameObject*>(kavrin_gchandle_get_target(handle)) : nullptr;
}

void SequencePlayer_SetHooks(const SequenceHooks& hooks) { s_SequenceHooks = hooks; }

void SequencePlayer_ctor(SequencePlayer*) {}

SequencePlayer* SequencePlayer_get_Instance() { return SingletonBehaviour_get_Instance<SequencePlayer>(); }

// The first access creates an empty entry. References into an unordered_map survive the insertion
// of other entries, so callers may hold this one while more players are added, but not past
// OnDestroy, which erases it. A call after that would start a new empty entry.
SequencePlayerData& SequencePlayer_Data(SequencePlayer* self) { return s_SequenceData[self]; }

// The player waiting for the main model: the registry's ready hook plays it in the step that
// makes the model ready, so no frame shows the model before the first step's actions.
static SequencePlayer* s_SequenceWaitingForModel = nullptr;
// Set by the ready hook and consumed by PlayWhenModelReady. Without it the coroutine begun in
// Start would play the same script a second time.
static SequencePlayer* s_SequencePlayedByHook = nullptr;
// Set while the ready hook starts the waiting player: its first step acts at once.
static bool s_SequenceActsBeforeCameraWait = false;

// The waiting slot is emptied before anything is played, so a second call of the hook finds nobody
// waiting and does nothing.
static void SequencePlayerPlayWaiting()
{
    SequencePlayer* waiting = s_SequenceWaitingForModel;
    s_SequenceWaitingForModel = nullptr;
    if (waiting != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(waiting)))
    {
        s_SequencePlayedByHook = waiting;
        // The flag is true only while this call to Play runs. PlayStep has to read it before its
        // first wait, because by the time it resumes the flag is false again.
        s_SequenceActsBeforeCameraWait = true;
        SequencePlayer_Play(waiting);
        s_SequenceActsBeforeCameraWait = false;
    }
}

// Not the plain opposite of SequencePlayer_ModelPending: with no live registry both are false.
// Awake then goes on waiting, since a registry may still come, while PlayWhenModelReady stops
// waiting and plays.
static bool SequencePlayerModelReady()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    return registry != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(registry)) && ModelRegistry_get_IsReady(registry);
}

void SequencePlayer_Awake(SequencePlayer* self)
{
    // When the singleton base turns this object down, it must neither reset any state nor take the
    // waiting slot from the player in charge.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->ready = false;
    self->currentStep = 0;
    SequencePlayer_Data(self) = {};
    // Waiting starts here, not in Start: the model can be made ready in the very loading step that
    // brings this player in, and the frame after it renders before any Start of that scene runs.
    // The scene's registry may not be awake yet, so only a model already ready is not waited for.
    if (!SequencePlayerModelReady())
    {
        s_SequenceWaitingForModel = self;
        ModelRegistry_SetMainModelReadyHook(&SequencePlayerPlayWaiting);
    }
}

// The statics and the map know a player only by its address. Left behind, they would point at a
// destroyed object, or a later player at the same address would inherit its state. Erasing the
// entry also destroys its targets and so frees their handles.
void SequencePlayer_OnDestroy(SequencePlayer* self)
{
    if (s_SequenceWaitingForModel == self)
        s_SequenceWaitingForModel = nullptr;
    if (s_SequencePlayedByHook == self)
        s_SequencePlayedByHook = nullptr;
    s_SequenceData.erase(self);
}

// If the hook has already played this player, the model is no longer pending and the slot stays
// empty; the coroutine is started all the same, and it is what clears the played-by-hook mark.
void SequencePlayer_Start(SequencePlayer* self)
{
    if (SequencePlayer_ModelPending())
    {
        s_SequenceWaitingForModel = self;
        ModelRegistry_SetMainModelReadyHook(&SequencePlayerPlayWaiting);
    }
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, SequencePlayer_PlayWhenModelReady(self));
}

// The script-facing forms take runtime strings and treat null as empty text. An empty script
// parses successfully and adds no steps.
bool SequencePlayer_ParseScript(SequencePlayer* self, kavrin::String* script)
{
    return SequencePlayer_Parse(self, script != nullptr ? ZolvaEngine::ScriptText(script) : std::string());
}

bool SequencePlayer_ParseRecordScript(SequencePlayer* self, kavrin::String* record)
{
    return SequencePlayer_ParseRecord(self, record != nullptr ? ZolvaEngine::ScriptText(record) : std::string());
}

bool SequencePlayer_ParseActionScript(SequencePlayer* self, int32_t stepIndex, kavrin::String* word, kavrin::String* partName)
{
    // An index out of range is refused here without a log line; ParseAction itself reports the
    // same case as an error.
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= SequencePlayer_Data(self).steps.size())
        return false;
    return SequencePlayer_ParseAction(self, stepIndex, word != nullptr ? ZolvaEngine::ScriptText(word) : std::string(),
                                      partName != nullptr ? ZolvaEngine::ScriptText(partName) : std::string());
}

bool SequencePlayer_IsReady(SequencePlayer* self) { return self->ready; }

// A missing or destroyed player counts as ready, so a caller that waits for this does not wait
// forever in a scene without one.
bool SequencePlayer_IsReadyOrAbsent()
{
    SequencePlayer* player = SequencePlayer_get_Instance();
    if (player == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(player)))
        return true;
    return player->ready;
}

// Steps are kept in the order they are added, not sorted by time, and the returned index is the
// position in that order. A step's camera input, key and hidden parts start out as those of the
// step added just before it.
int32_t SequencePlayer_AddStep(SequencePlayer* self, float time)
{
    SequencePlayerData& data = SequencePlayer_Data(self);
    SequenceStep step;
    step.time = time;
    if (data.steps.empty())
    {
        // The first step keeps the present view and takes input.
        step.cameraInput = 1;
        step.cameraKey = SequenceInitialKey();
    }
    else
    {
        const SequenceStep& previous = data.steps.back();
        step.cameraInput = previous.cameraInput;
        // The key is shared with the previous step, not copied. A shared key must therefore not be
        // changed in place; ParseRecord puts a new key in the step instead.
        step.cameraKey = step.inheritedKey = previous.cameraKey != nullptr ? previous.cameraKey : previous.inheritedKey;
    }
    const int32_t index = static_cast<int32_t>(data.steps.size());
    // Adding a second step with the same time makes the lookup point to the newer one, so later
    // records with that time go there.
    data.stepByTime[time] = index;
    data.steps.push_back(std::move(step));
    // Keeps one hidden set for each step, since both lists are read with the same index. The first
    // set is empty and each further one copies the last: if step 0 hides A and B before step 1 is
    // added, step 1 starts with A and B hidden. Changes made to step 0 afterwards do not reach
    // step 1.
    while (data.hiddenSets.size() < data.steps.size())
    {
        if (data.hiddenSets.empty())
            data.hiddenSets.emplace_back();
        else
            data.hiddenSets.push_back(data.hiddenSets.back());
    }
    return index;
}

// Only queues the action. Unlike ParseAction it leaves the step's hidden set as it is, so a hide
// added directly enters the set when ApplyActions carries it out.
bool SequencePlayer_AddAction(SequencePlayer* self, int32_t stepIndex, ZolvaEngine::GameObject* target, int32_t kind, int32_t selection)
{
    SequencePlayerData& data = SequencePlayer_Data(self);
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= data.steps.size())
    {
        SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: there is no step " + std::to_string(stepIndex) + " to add an action to (" +
                                                     std::to_string(data.steps.size()) + " steps)");
        return false;
    }
    StepAction action;
    action.target = SequenceTarget(target);
    action.kind = kind;
    action.selection = selection;
    action.time = data.steps[static_cast<size_t>(stepIndex)].time;
    data.steps[static_cast<size_t>(stepIndex)].actions.push_back(std::move(action));
    return true;
}

// False stops the whole script, while true may also mean that the action was skipped. An unknown
// word or an unmatched plain name is skipped; a bad step index or a registry key without a part is
// fatal.
bool SequencePlayer_ParseAction(SequencePlayer* self, int32_t stepIndex, const std::string& word, const std::string& partName)
{
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= SequencePlayer_Data(self).steps.size())
    {
        SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: there is no step " + std::to_string(stepIndex) + " to add an action to (" +
                                                     std::to_string(SequencePlayer_Data(self).steps.size()) + " steps)");
        return false;
    }
    // These numbers are action kinds, not visibility states; ApplyActions maps them, so hide (3)
    // becomes state 2 and show (4) becomes state 0, while fade (1) passes through as it is. Select
    // is -1, which matches no visibility case and so leaves visibility alone.
    int32_t kind = 0;
    if (word == kSequenceHide)
        kind = 3;
    else if (word == kSequenceShow || word == kSequenceShowAlso)
        kind = 4;
    else if (word == kSequenceFade)
        kind = 1;
    else if (word == kSequenceSelect)
        kind = -1;
    else
    {
        SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: unknown action \"" + word + "\"");
        return true;
    }
    ZolvaEngine::GameObject* part = nullptr;
    // A name containing the separator is looked up in the model registry by the text after it; a
    // name without one is searched for among the scene's objects.
    if (partName.find(static_cast<char>(kPartNameSeparator)) != std::string::npos)
    {
        const std::string key = ZolvaEngine::ScriptText(NameUtil_AfterSeparator(kavrin_string_new(partName.c_str())));
        part = SequencePartByKey(key);
        if (part == nullptr)
        {
            SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: the model registry holds no part \"" + key + "\"");
            return false;
        }
    }
    else
    {
        part = ZolvaEngine::GameObject_Find(kavrin_string_new(partName.c_str()));
        // A plain name that matches no scene object is skipped, and said so: a written script
        // whose entry drops out would otherwise restore a different view without a word.
        if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(part)))
        {
            SequenceLog(ZolvaEngine::LogType::Warning, "SequencePlayer: no scene object is named \"" + partName + "\"; the " + word + " action is skipped");
            return true;
        }
    }
    SequencePlayerData& data = SequencePlayer_Data(self);
    // The set is brought up to date while parsing, not only when playing, so that a step added
    // later copies the hidden parts that result from this step.
    auto& hidden = data.hiddenSets[static_cast<size_t>(stepIndex)];
    const std::string name = SequencePartName(part);
    if (kind == 3)
        hidden[name] = SequenceTarget(part);
    else if (kind == 4)
        hidden.erase(name);
    // Only select passes 1. With hide, show and fade the 0 makes ApplyActions deselect the part as
    // well.
    return SequencePlayer_AddAction(self, stepIndex, part, kind, kind == -1 ? 1 : 0);
}

// Field 0 is the time, field 2 the command and the rest its arguments; field 1 is read only by the
// camera command. A false result ends the parse, but a step already added for this record stays in
// the list.
bool SequencePlayer_ParseRecord(SequencePlayer* self, const std::string& record)
{
    const std::vector<std::string> fields = SequenceSplit(record, '|');
    float time = 0;
    if (!SequenceNumber(fields[0], time))
    {
        SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: the record \"" + record + "\" does not start with a time");
        return false;
    }
    SequencePlayerData& data = SequencePlayer_Data(self);
    // Records with an equal time share one step, so several actions and a camera can be given for
    // the same moment. The match is on the exact float value.
    int32_t index = -1;
    if (!data.steps.empty())
    {
        const auto found = data.stepByTime.find(time);
        if (found != data.stepByTime.end())
            index = found->second;
    }
    if (index == -1)
        index = SequencePlayer_AddStep(self, time);
    // A record with a time and no command is valid: "5" just adds a step at 5 that carries on the
    // state of the step before it.
    if (fields.size() <= 2)
        return true;
    const std::string& command = fields[2];
    if (command == kSequenceCamera)
    {
        if (!SequenceNeedFields(fields, 9, record))
            return false;
        float v[7] = {};
        // The duration stands before the command, so it is picked from field 1 and the other six
        // numbers from fields 3 to 8. With time 2, field 1 as 1.5 and the rest 1, 2, 3, 30, 10, 5,
        // the key gets duration 1.5, target (1, 2, 3), yaw 30, pitch 10 and distance 5.
        const size_t at[7] = {1, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 7; ++i)
            if (!SequenceNumber(fields[at[i]], v[i]))
            {
                SequenceLog(ZolvaEngine::LogType::Error, "SequencePlayer: the camera record \"" + record + "\" has a field that is not a number");
                return false;
            }
        // Taken only after AddStep has run, because adding to the list can move the steps and
        // leave an earlier reference dangling.
        SequenceStep& step = data.steps[static_cast<size_t>(index)];
        // Built as a new object, since the step's present key may be shared with its neighbours.
        // All seven numbers have been read by now, so a bad field leaves the old key in place.
        auto key = std::make_shared<CameraKey>();
        key->kind = kSequenceKindCamera;
        key->time = time;
        // The movement starts where the step's present key ends. If that key ends at yaw 40 and
        // the record says 90, the new key runs from 40 to 90. A second camera record at the same
        // time continues from the first in the same way.
        if (step.cameraKey != nullptr)
        {
            key->fromYaw = step.cameraKey->toYaw;
            key->fromPitch = step.cameraKey->toPitch;
            key->fromDistance = step.cameraKey->toDistance;
            key->fromTarget = step.cameraKey->toTarget;
        }
        key->duration = v[0];
        key->toTarget = {v[1], v[2], v[3]};
        key->toYaw = v[4];
        key->toPitch = v[5];
        key->toDistance = v[6];
        step.cameraKey = key;
        return true;
    }
    if (command == kSequenceCameraInput)
    {
        // Steps added after this copy the value; steps already in the list keep theirs.
        data.steps[static_cast<size_t>(index)].cameraInput = 1;
        return true;
    }
    if (command == kSequenceHide || command == kSequenceShow || command == kSequenceShowAlso || command == kSequenceFade || command == kSequenceSelect)
    {
        if (!SequenceNeedFields(fields, 4, record))
            return false;
        return SequencePlayer_ParseAction(self, index, command, fields[3]);
    }
    // An unknown command costs only its own record, though the step for its time has been added
    // and remains.
    SequenceLog(ZolvaEngine::LogType::Warning, "SequencePlayer: unknown command in record " + record);
    return true;
}

// Records end at a closing brace, and the last one is read even if its brace is absent. The first
// failing record stops the parse; the steps read before it stay in the player's data.
bool SequencePlayer_Parse(SequencePlayer* self, const std::string& script)
{
    for (const std::string& raw : SequenceSplit(script, '}'))
    {
        // White space between records (a script written over several lines) is not part of them.
        const std::string piece = SequenceTrim(raw);
        if (piece.empty())
            continue;
        // The first character of the trimmed piece is dropped without being looked at; it is the
        // opening brace in "{0}". The piece is not empty here, so substr(1) stays in range, and a
        // lone brace leaves an empty record that fails for want of a time.
        if (!SequencePlayer_ParseRecord(self, piece.substr(1)))
            return false;
    }
    return true;
}

// False means that no step is to be played: the parse failed, there were no steps, or the first
// step is not at time 0. RunScript still goes on to FinishRun, so the player becomes ready in
// these cases too.
bool SequencePlayer_BeginRun(SequencePlayer* self, kavrin::String* script, bool store)
{
    if (store)
        self->script = script;
    // The old selection is cleared without events; FinishRun raises the change once, when the new
    // selection is complete.
    if (s_SequenceHooks.clearSelection != nullptr)
        s_SequenceHooks.clearSelection();
    else if (SelectionManager* selection = SequenceSelection())
        SelectionManager_ClearSelection(selection, false, false);
    SequencePlayerData& data = SequencePlayer_Data(self);
    // Drops the previous run's steps and hidden sets together with the stored user visibility and
    // selection, so no override from an earlier script acts on this one.
    data = {};
    self->startStep = 0;
    self->currentStep = 0;
    self->playing = false;
    const std::string text = script != nullptr ? ZolvaEngine::ScriptText(script) : std::string();
    if (!SequencePlayer_Parse(self, text))
        return false;
    if (data.steps.empty())
    {
        // Without a record there is nothing to play; the run still ends ready.
        SequenceLog(ZolvaEngine::LogType::Warning, kSequenceNoScriptLine);
        return false;
    }
    // Checks the step added first, not the earliest one: a script whose records come in the order
    // 5, 0 is refused although it has a step at 0.
    if (data.steps[0].time != 0.0f)
        return false;
    self->playing = true;
    return true;
}

// The finish flag decides only whether the selection change is raised. Ready is set in either case
// and comes last, so listeners to the event still see the player as not ready.
void SequencePlayer_FinishRun(SequencePlayer* self, bool finish)
{
    if (finish && s_SequenceHooks.raiseChanged != nullptr)
        s_SequenceHooks.raiseChanged();
    else if (finish)
    {
        if (SelectionManager* selection = SequenceSelection())
            SelectionManager_RaiseChangedNoName(selection);
    }
    self->ready = true;
}

bool SequencePlayer_ModelPending()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(registry)))
        return false;
    return !ModelRegistry_get_IsReady(registry);
}

kavrin::IEnumerator* SequencePlayer_PlayWhenModelReady(SequencePlayer* self)
{
    // The test is repeated each frame, and it also ends the wait if the registry is destroyed in
    // the meantime.
    while (SequencePlayer_ModelPending())
        co_yield nullptr;
    // Played here unless the registry's ready hook already played it.
    if (s_SequencePlayedByHook == self)
    {
        s_SequencePlayedByHook = nullptr;
        co_return;
    }
    // This player is about to play itself, so it leaves the slot; otherwise a ready hook called
    // later would play it again.
    if (s_SequenceWaitingForModel == self)
        s_SequenceWaitingForModel = nullptr;
    SequencePlayer_Play(self);
}

// Plays just the step at startStep, which BeginRun sets to 0, and waits for it to end.
kavrin::IEnumerator* SequencePlayer_RunScript(SequencePlayer* self, kavrin::String* script, bool store, bool finish)
{
    if (SequencePlayer_BeginRun(self, script, store))
        co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, SequencePlayer_PlayStep(self, self->startStep));
    // Waits one more frame even when nothing was played, so the change event and the ready flag
    // come at least a frame after the run began.
    co_yield nullptr;
    SequencePlayer_FinishRun(self, finish);
}

// Gives yaw and pitch as differences from the orbit and distance as a factor. A key at yaw 30,
// pitch 10, distance 6 seen from an orbit at 10, 10, 3 gives "20,0,2". The ending is added as it
// stands, so it must bring its own comma if it is a further field.
std::string SequencePlayer_RelativeText(const CameraKey& key, float orbitYaw, float orbitPitch, float orbitDistance, const char* ending)
{
    // An orbit distance of zero would make the factor infinite or NaN; a factor of 1 is written
    // instead.
    const float factor = orbitDistance != 0.0f ? key.toDistance / orbitDistance : 1.0f;
    return SequenceFormat(key.toYaw - orbitYaw) + "," + SequenceFormat(key.toPitch - orbitPitch) + "," + SequenceFormat(factor) + ending;
}

// Unlike RelativeText this gives absolute values, seven in the order x, y, z, yaw, pitch,
// distance, time. The target's height is lowered by 1.5, so a key with y = 2 is written as 0.5.
std::string SequencePlayer_TargetText(const CameraKey& key, float flight)
{
    return SequenceFormat(key.toTarget.x) + "," + SequenceFormat(key.toTarget.y - 1.5f) + "," + SequenceFormat(key.toTarget.z) + "," +
           SequenceFormat(key.toYaw) + "," + SequenceFormat(key.toPitch) + "," + SequenceFormat(key.toDistance) + "," + SequenceFormat(flight);
}

namespace
{
// Step 3 of playing a step, before (first) and after (second) its one-frame wait; true when the
// second part is needed.
bool SequenceCameraFirst(SequencePlayer* self, int32_t index)
{
    const SequenceStep& step = SequencePlayer_Data(self).steps[static_cast<size_t>(index)];
    CameraRig* rig = CameraRig_get_Instance();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (step.cameraKey == nullptr || rig == nullptr || orbit == nullptr)
        return false;
    const CameraKey& key = *step.cameraKey;
    const float flight = key.time + key.duration;
    if (key.kind == kSequenceKindInitial)
    {
        // The text is made from the orbit's present pose, so it must be built and sent in the same
        // step; differences taken from an older pose would lead to a different view.
        CameraRig_FlyToText(rig, SequencePlayer_RelativeText(key, orbit->Yaw, orbit->Pitch, orbit->Distance, kSequenceTerminator));
        orbit->Target = key.toTarget;
        return true;
    }
    if (key.kind == kSequenceKindCamera)
    {
        // A camera key is sent in one go and needs no second part, so false lets PlayStep apply
        // the actions without a wait.
        if (self->playing)
            CameraRig_SetTargetText(rig, SequencePlayer_TargetText(key, flight), false);
        return false;
    }
    SequenceLog(ZolvaEngine::LogType::Warning, "SequencePlayer: unknown camera key kind " + key.kind);
    return false;
}

void SequenceCameraSecond(SequencePlayer* self, int32_t index)
{
    SequencePlayerData& data = SequencePlayer_Data(self);
    // Everything is looked up again because a frame has passed since the first part: another run
    // may have cleared or replaced the steps, or the rig may be gone.
    if (!self->playing || static_cast<size_t>(index) >= data.steps.size() || data.steps[static_cast<size_t>(index)].cameraKey == nullptr)
        return;
    CameraRig* rig = CameraRig_get_Instance();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (rig == nullptr || orbit == nullptr)
        return;
    const CameraKey& key = *data.steps[static_cast<size_t>(index)].cameraKey;
    // The differences are worked out afresh from where the orbit stands after the wait, and this
    // time the text ends with the key's time plus its duration.
    CameraRig_FlyToText(rig, SequencePlayer_RelativeText(key, orbit->Yaw, orbit->Pitch, orbit->Distance, ("," + SequenceFormat(key.time + key.duration)).c_str()));
}
}

kavrin::IEnumerator* SequencePlayer_PlayStep(SequencePlayer* self, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= SequencePlayer_Data(self).steps.size())
        co_return;
    self->currentStep = index;
    if (self->playing)
    {
        if (CameraController* controller = CameraController_get_Instance())
        {
            const int32_t input = SequencePlayer_Data(self).steps[static_cast<size_t>(index)].cameraInput;
            // Input is off for 0 and 2 and on for other values, such as the 1 that the first step
            // and the camera-input command set. Both switches of the controller change together.
            controller->interactionEnabled = controller->gesturesEnabled = input != 0 && input != 2;
        }
    }
    // Played as the main model arrives, the step's parts change before its camera's one-frame
    // wait: after it, the frame that first shows the model would show the parts the step hides.
    const bool actionsFirst = s_SequenceActsBeforeCameraWait;
    if (SequenceCameraFirst(self, index))
    {
        if (actionsFirst)
            SequencePlayer_ApplyActions(self, index);
        co_yield nullptr;
        SequenceCameraSecond(self, index);
        if (!actionsFirst)
            SequencePlayer_ApplyActions(self, index);
    }
    else
        SequencePlayer_ApplyActions(self, index);
    // Said once per step, so a run shows which of its steps the view starts from.
    const SequencePlayerData& data = SequencePlayer_Data(self);
    // The actions or the wait may have let another run clear the steps, so the index is tested
    // again before the step is read.
    if (static_cast<size_t>(index) < data.steps.size())
        SequenceLog(ZolvaEngine::LogType::Log, "SequencePlayer: played step " + std::to_string(index) + " at " +
                                                   SequenceFormat(data.steps[static_cast<size_t>(index)].time) + " s: " +
                                                   std::to_string(data.steps[static_cast<size_t>(index)].actions.size()) + " actions");
}

void SequencePlayer_ApplyActions(SequencePlayer* self, int32_t index)
{
    SequencePlayerData& data = SequencePlayer_Data(self);
    if (index < 0 || static_cast<size_t>(index) >= data.steps.size())
        return;
    auto& hidden = data.hiddenSets[static_cast<size_t>(index)];
    // A copy: the hooks may start another run, which clears the steps.
    const std::vector<StepAction> actions = data.steps[static_cast<size_t>(index)].actions;
    for (const StepAction& action : actions)
    {
        ZolvaEngine::GameObject* target = action.target.get();
        if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(target)))
            break;
        const std::string name = SequencePartName(target);
        // A step that deselects a part also forgets the user's stored choice for it, so the lookup
        // further down does not select it again.
        if (action.selection == 0)
        {
            SequenceSelect(name, false);
            data.userSelection.erase(name);
        }
        else
            SequenceSelect(name, true);
        // Turns the action kind into a visibility state. Kinds 0 to 2 are states already and leave
        // the hidden set alone; 3 gives state 2 and marks the part hidden; 4 and 5 give states 0
        // and 1 and unmark it.
        switch (action.kind)
        {
        case 0:
        case 1:
        case 2:
            SequenceGroup(target, action.kind);
            break;
        case 3:
            SequenceGroup(target, 2);
            hidden[name] = SequenceTarget(target);
            break;
        case 4:
        case 5:
            SequenceGroup(target, action.kind == 4 ? 0 : 1);
            hidden.erase(name);
            break;
        default:
            break;
        }
        // Runs after the switch, when the hidden set already reflects this action. For a part that
        // is still hidden, the user's stored state is applied over the step's: a hide sets state
        // 2, and a stored 0 then sets it to 0.
        if (hidden.count(name) != 0)
        {
            if (const auto v = data.userVisibility.find(name); v != data.userVisibility.end())
                SequenceGroup(target, v->second);
            if (const auto s = data.userSelection.find(name); s != data.userSelection.end())
                SequenceSelect(name, s->second == 1);
        }
    }
    // Called once for the whole step, after the loop, so it acts on the state the actions leave
    // together.
    if (s_SequenceHooks.applyPairRule != nullptr)
        s_SequenceHooks.applyPairRule();
}

// Sets a step's camera by itself, without actions and without the wait and second fly that
// PlayStep adds. An initial key is applied at any time, a camera key only while the player is
// playing.
void SequencePlayer_ApplyCamera(SequencePlayer* self, int32_t stepIndex)
{
    SequencePlayerData& data = SequencePlayer_Data(self);
    if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= data.steps.size() || data.steps[static_cast<size_t>(stepIndex)].cameraKey == nullptr)
        return;
    const CameraKey& key = *data.steps[static_cast<size_t>(stepIndex)].cameraKey;
    CameraRig* rig = CameraRig_get_Instance();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (rig == nullptr || orbit == nullptr)
        return;
    if (key.kind == kSequenceKindInitial)
    {
        CameraRig_FlyToText(rig, SequencePlayer_RelativeText(key, orbit->Yaw, orbit->Pitch, orbit->Distance, kSequenceTerminator));
        orbit->Target = key.toTarget;
    }
    else if (key.kind == kSequenceKindCamera)
    {
        if (self->playing)
        {
            std::string text = SequencePlayer_TargetText(key, 0.0f);
            // Replaces the time, the last of the seven fields, with the terminator:
            // "1,0.5,2,30,10,5,0" is cut at its last comma to "1,0.5,2,30,10,5" before the ending
            // is added.
            text = text.substr(0, text.rfind(',')) + kSequenceTerminator;
            CameraRig_SetTargetText(rig, text, false);
        }
    }
    else
        SequenceLog(ZolvaEngine::LogType::Warning, "SequencePlayer: unknown camera key kind " + key.kind);
}

// Plays the script already held by the component, so there is nothing to store, and raises the
// selection change at the end.
void SequencePlayer_Play(SequencePlayer* self) { SequencePlayer_PlayScript(self, self->script, false, true); }

void SequencePlayer_PlayScript(SequencePlayer* self, kavrin::String* script, bool store, bool finish)
{
    // Only a live component hosts the run.
    if (!ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(self)))
        return;
    // Lowered before the coroutine starts, so that a caller asking right after Play does not see
    // the ready flag of the previous run. If the component is not live, the flag keeps its old
    // value.
    self->ready = false;
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, SequencePlayer_RunScript(self, script, store, finish));
}

void SequencePlayer_PlayWithAnalytics(SequencePlayer* self)
{
    Analytics_SendNonInteractiveEvent(kavrin_string_new(kSequenceAnalyticsCategory), kavrin_string_new(kSequenceAnalyticsAction), nullptr, 0);
    SequencePlayer_Play(self);
}

int32_t SequencePlayer_get_CurrentStep(SequencePlayer* self) { return self->currentStep; }
// Only changes the number; it neither plays the step nor moves the camera.
void SequencePlayer_set_CurrentStep(SequencePlayer* self, int32_t value) { self->currentStep = value; }
bool SequencePlayer_get_Ready(SequencePlayer* self) { return self->ready; }
void SequencePlayer_set_Ready(SequencePlayer* self, bool value) { self->ready = value; }

void SequencePlayer_ResetForTests()
{
    s_SequenceHooks = {};
    s_SequenceData.clear();
    SingletonBehaviour_ResetForTests<SequencePlayer>();
}
}

using namespace App;

// The parse methods are registered in the forms that take runtime strings, under the plain names
// Parse, ParseRecord and ParseAction. Play is registered twice, once without arguments and once
// with three.
KAVRIN_BEGIN_CLASS(App_SequencePlayer, SequencePlayer, kAppScriptAssembly, "public class App.SequencePlayer : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(ready, "private")
    KAVRIN_FIELD(startStep, "private")
    KAVRIN_FIELD(currentStep, "private")
    KAVRIN_FIELD(playing, "private")
    KAVRIN_FIELD(script, "public")
    KAVRIN_METHOD(SequencePlayer_ctor, "public .ctor()")
    KAVRIN_METHOD(SequencePlayer_Awake, "private Awake()")
    KAVRIN_METHOD(SequencePlayer_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(SequencePlayer_Start, "private Start()")
    KAVRIN_METHOD(SequencePlayer_ParseScript, "public Parse(script)")
    KAVRIN_METHOD(SequencePlayer_ParseRecordScript, "public ParseRecord(record)")
    KAVRIN_METHOD(SequencePlayer_ParseActionScript, "public ParseAction(stepIndex, word, partName)")
    KAVRIN_METHOD(SequencePlayer_AddAction, "public AddAction(stepIndex, target, kind, selection)")
    KAVRIN_METHOD(SequencePlayer_AddStep, "public AddStep(time)")
    KAVRIN_METHOD(SequencePlayer_IsReady, "public IsReady()")
    KAVRIN_METHOD(SequencePlayer_Play, "public Play()")
    KAVRIN_METHOD(SequencePlayer_PlayScript, "public Play(script, store, finish)")
    KAVRIN_METHOD(SequencePlayer_PlayWithAnalytics, "public PlayWithAnalytics()")
    KAVRIN_METHOD(SequencePlayer_ApplyCamera, "public ApplyCamera(stepIndex)")
    KAVRIN_METHOD(SequencePlayer_RunScript, "private RunScript(script, store, finish)")
    KAVRIN_METHOD(SequencePlayer_PlayStep, "private PlayStep(index)")
    KAVRIN_METHOD(SequencePlayer_get_CurrentStep, "public get_CurrentStep()")
    KAVRIN_METHOD(SequencePlayer_set_CurrentStep, "public set_CurrentStep(value)")
    KAVRIN_METHOD(SequencePlayer_get_Ready, "public get_Ready()")
    KAVRIN_METHOD(SequencePlayer_set_Ready, "public set_Ready(value)")
KAVRIN_END_CLASS()
