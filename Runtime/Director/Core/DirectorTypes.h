#pragma once

// The director's shared enumerations and declarations: node play states and wrap modes, the kinds
// of graph evaluation and of queued graph commands, the graph time sources and the flag bits of
// nodes and graphs. Everything the director allocates uses the Director label, except the
// connection arrays (DynamicArray) and temporary job records.

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;
struct PlayableFrame;
struct FrameVisit;

inline constexpr MemLabelId kMemDirectorLabel = kMemDirector;
inline constexpr MemLabelId kMemPlayableConnectionArrays = kMemDynamicArray;

enum PlayableState : int32_t
{
    kPlayableStatePaused = 0,
    kPlayableStatePlaying = 1,
    kPlayableStateDelayed = 2
};

enum TimeWrapMode : int32_t
{
    kTimeWrapHold = 0,
    kTimeWrapLoop = 1,
    kTimeWrapOnce = 2
};

enum EvaluationKind : int32_t
{
    kEvaluationUpdate = 0,
    kEvaluationStart = 1,
    kEvaluationStop = 2,
    kEvaluationManual = 3,
    kEvaluationDestroy = 4
};

enum TimeSource : int32_t
{
    kTimeSourceAudioClock = 0,
    kTimeSourceScaledTime = 1,
    kTimeSourceUnscaledTime = 2,
    kTimeSourceManual = 3
};

enum GraphCommandKind : int32_t
{
    kGraphCommandPlay = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandRefreshThreadSafety = 3,
    kGraphCommandDropThreadSafety = 4
};

// The seven player-loop phases a graph can be evaluated in (the update manager's table).
enum { kDirectorPhaseCount = 7, kDirectorDefaultUpdatePhase = 2 };

// Output kind of a playable that may feed any output.
enum { kPlayableOutputKindAny = 3 };

// Node flags.
enum PlayableFlags : uint32_t
{
    kPlayableDestroyed = 0x1,
    kPlayableTimeSetExplicitly = 0x2,
    kPlayablePropagateSetTime = 0x4,
    kPlayableGraphStarted = 0x8,
    kPlayableGraphStopped = 0x10,
    kPlayableGraphStateMask = kPlayableGraphStarted | kPlayableGraphStopped,
    kPlayableDone = 0x20,
    kPlayableTimeAdvanced = 0x40,
    kPlayableConnectionsChanged = 0x80,
    kPlayableWrapped = 0x100,
    kPlayableHeld = 0x200,
    kPlayablePassthrough = 0x400,
    // The node is an animation playable: the animation passes reach it without a type query.
    kPlayableAnimationNode = 0x800
};

// Graph flags.
enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 0x1,
    kGraphDeferredEvaluation = 0x2,
    kGraphMayUseWorkers = 0x4,
    kGraphTopologyChanged = 0x8
};
