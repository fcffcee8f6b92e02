#pragma once

// The record carried through one evaluation of a graph, and the depth-first walk below an output
// that combines weights, speeds, delays and play states, advances each playing node's clock,
// sends play-state changes to behaviours and calls each node's per-frame hooks.

#include "Runtime/Director/Core/DirectorTypes.h"

#include <cstdint>

struct PlayableFrame
{
    uint64_t frameId;
    double deltaTime;
    double rootTime;
    float effectiveWeight;
    float weight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    int32_t parentPlayState;
    float effectiveSpeed;
    int32_t effectivePlayState;
    int32_t kind;
    int32_t worker;
    PlayableOutput* output;

    // Weights and speeds 1; play states Playing, except Paused for Stop and Destroy evaluations.
    PlayableFrame(uint64_t id, double delta, EvaluationKind evaluationKind, bool inWorker);
};

struct FrameVisit
{
    PlayableFrame* frame;
    Playable* playable;
    Playable* parent;
    int32_t requestedPort;
    double deltaTime;
    float weight;
    bool subtreeChanged;
};

struct PlayableVisitor
{
    bool (*callback)(FrameVisit& visit);
    bool allThreadSafe;
};

// Combined play state of a child under a parent whose effective state is q.
PlayableState CombinePlayState(int32_t q, const Playable& child);

// Walks visit.playable and its inputs. Bounded by the node count: the graph keeps no cycles.
void WalkPlayable(PlayableVisitor& visitor, FrameVisit& visit);
// The per-node visit of the traversal (the default callback).
bool PreparePlayableFrame(FrameVisit& visit);
void SyncPlayState(Playable& playable, const FrameVisit& visit);
