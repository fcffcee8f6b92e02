#pragma once

// The value types that name nodes and outputs of the native playable graph, shared by the core
// module and the modules whose playables wrap a handle (animation, audio). Handles are a native
// pointer and a version; the null handle is pointer 0, version -1.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
namespace Playables
{
struct PlayableHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct PlayableOutputHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct PlayableGraph
{
    intptr_t m_Handle;
    int32_t m_Version;
};
struct Playable
{
    PlayableHandle m_Handle;
};
struct PlayableOutput
{
    PlayableOutputHandle m_Handle;
};
// The native side writes these as 16-byte records.
static_assert(sizeof(PlayableHandle) == 16 && sizeof(PlayableOutputHandle) == 16 && sizeof(Playable) == 16);
static_assert(offsetof(PlayableHandle, m_Version) == 8);

inline constexpr PlayableHandle kNullPlayableHandle{0, -1};
inline constexpr PlayableOutputHandle kNullPlayableOutputHandle{0, -1};

// The hash of a handle: the base library's hash of a 64-bit integer (its two halves XORed), XOR
// the version.
inline int32_t PlayableHandleHash(intptr_t pointer, int32_t version)
{
    const uint64_t bits = static_cast<uint64_t>(pointer);
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32)) ^ version;
}

// How a graph's time advances: the audio clock, game time, unscaled game time, or only when
// evaluated from script.
enum class DirectorUpdateMode : int32_t
{
    DSPClock = 0,
    GameTime = 1,
    UnscaledGameTime = 2,
    Manual = 3
};

enum class PlayState : int32_t
{
    Paused = 0,
    Playing = 1,
    Delayed = 2
};

// The record the graph hands a behaviour's frame calls (by value): the native frame record's layout.
struct FrameData
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    float m_Weight;
    float m_EffectiveWeight;
    double m_EffectiveParentDelay;
    float m_EffectiveParentSpeed;
    float m_EffectiveSpeed;
    int32_t m_Flags;
};
static_assert(sizeof(FrameData) == 48 && offsetof(FrameData, m_EffectiveSpeed) == 36);

float FrameData_get_deltaTime(FrameData* self);
float FrameData_get_weight(FrameData* self);
float FrameData_get_effectiveWeight(FrameData* self);
float FrameData_get_effectiveSpeed(FrameData* self);
float FrameData_get_effectiveParentSpeed(FrameData* self);
double FrameData_get_effectiveParentDelay(FrameData* self);
uint64_t FrameData_get_frameId(FrameData* self);
bool FrameData_get_seekOccurred(FrameData* self);
bool FrameData_get_timeLooped(FrameData* self);
bool FrameData_get_timeHeld(FrameData* self);

// ---- PlayableGraph ----
PlayableGraph PlayableGraph_Create(kavrin::String* name); // null: an unnamed graph
bool PlayableGraph_IsValid(PlayableGraph* self);
bool PlayableGraph_IsPlaying(PlayableGraph* self);
void PlayableGraph_Play(PlayableGraph* self);
void PlayableGraph_Stop(PlayableGraph* self);
void PlayableGraph_Destroy(PlayableGraph* self);
void PlayableGraph_Evaluate(PlayableGraph* self, float deltaTime);
DirectorUpdateMode PlayableGraph_GetTimeUpdateMode(PlayableGraph* self);
void PlayableGraph_SetTimeUpdateMode(PlayableGraph* self, DirectorUpdateMode mode);
int32_t PlayableGraph_GetPlayableCount(PlayableGraph* self);
int32_t PlayableGraph_GetOutputCount(PlayableGraph* self);

// ---- ScriptPlayable<T>: a node carrying a behaviour object of class T ----
// Creates an instance of behaviourClass (its parameterless constructor run; null: no behaviour)
// and a playable with inputCount inputs carrying it.
PlayableHandle ScriptPlayable_CreateHandle(PlayableGraph graph, kavrin::Class* behaviourClass, int32_t inputCount);
// Carries the given object (a PlayableBehaviour or null) instead.
PlayableHandle ScriptPlayable_CreateHandleFor(PlayableGraph graph, kavrin::Object* behaviour, int32_t inputCount);
kavrin::Object* ScriptPlayable_GetBehaviourObject(PlayableHandle handle);

template <class T>
struct ScriptPlayable
{
    PlayableHandle m_Handle;

    static ScriptPlayable Create(PlayableGraph graph, kavrin::Class* behaviourClass, int32_t inputCount = 0)
    {
        return ScriptPlayable{ScriptPlayable_CreateHandle(graph, behaviourClass, inputCount)};
    }
    static ScriptPlayable Create(PlayableGraph graph, T* behaviour, int32_t inputCount = 0)
    {
        return ScriptPlayable{ScriptPlayable_CreateHandleFor(graph, reinterpret_cast<kavrin::Object*>(behaviour), inputCount)};
    }
    PlayableHandle GetHandle() const { return m_Handle; }
    T* GetBehaviour() const { return reinterpret_cast<T*>(ScriptPlayable_GetBehaviourObject(m_Handle)); }
    operator Playable() const { return Playable{m_Handle}; }
};

// ---- PlayableExtensions: the members of every playable wrapper, over its handle ----
bool PlayableExtensions_IsValid(Playable playable);
double PlayableExtensions_GetSpeed(Playable playable);
void PlayableExtensions_SetSpeed(Playable playable, double value);
double PlayableExtensions_GetTime(Playable playable);
void PlayableExtensions_SetTime(Playable playable, double value);
double PlayableExtensions_GetDuration(Playable playable);
void PlayableExtensions_SetDuration(Playable playable, double value);
double PlayableExtensions_GetDelay(Playable playable);
void PlayableExtensions_SetDelay(Playable playable, double value);
PlayState PlayableExtensions_GetPlayState(Playable playable);
void PlayableExtensions_Play(Playable playable);
void PlayableExtensions_Pause(Playable playable);
bool PlayableExtensions_IsDone(Playable playable);
PlayableGraph PlayableExtensions_GetGraph(Playable playable);

// ---- ScriptPlayableOutput ----
PlayableOutput ScriptPlayableOutput_Create(PlayableGraph graph, kavrin::String* name);
bool PlayableOutputExtensions_IsOutputValid(PlayableOutput output);
void PlayableOutputExtensions_SetSourcePlayable(PlayableOutput output, Playable playable);
Playable PlayableOutputExtensions_GetSourcePlayable(PlayableOutput output);

bool PlayableHandle_IsValid(PlayableHandle* self);
kavrin::corlib::TypeObject* PlayableHandle_GetPlayableType(PlayableHandle* self);
bool PlayableHandle_CompareVersion(PlayableHandle lhs, PlayableHandle rhs);
// IsPlayableOfType<T> with the class of T: the very type, a derived one does not match.
bool PlayableHandle_IsPlayableOfTypeOf(PlayableHandle* self, kavrin::Class* type);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableHandle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableOutputHandle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableGraph);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_Playable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableOutput);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_FrameData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableBehaviour);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_ScriptPlayableOutput);
