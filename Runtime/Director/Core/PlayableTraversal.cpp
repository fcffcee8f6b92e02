/*
 * Walks a playable tree depth first and works out the speed, weight, delay and play state each
 * node inherits before the visitor's callback sees it. One PlayableFrame is shared by the whole
 * walk and overwritten for every child, so each stack entry keeps its own node's values for the
 * inputs still to come. PreparePlayableFrame does a node's work for one evaluation: it runs down
 * delays, advances time and prepares data, while SyncPlayState turns state changes into behaviour
 * calls.
 */
#include "Runtime/Director/Core/PlayableFrame.h"

#include "Runtime/Director/Core/Playable.h"

#include <deque>

// Stop and Destroy evaluations begin paused, so the root combines to paused or delayed and never
// to playing.
PlayableFrame::PlayableFrame(uint64_t id, double delta, EvaluationKind evaluationKind, bool inWorker)
    : frameId(id)
    , deltaTime(delta)
    , rootTime(0.0)
    , effectiveWeight(1.0f)
    , weight(1.0f)
    , effectiveParentDelay(0.0)
    , effectiveParentSpeed(1.0f)
    , parentPlayState(kPlayableStatePlaying)
    , effectiveSpeed(1.0f)
    , effectivePlayState(evaluationKind == kEvaluationStop || evaluationKind == kEvaluationDestroy ? kPlayableStatePaused : kPlayableStatePlaying)
    , kind(evaluationKind)
    , worker(inWorker ? 1 : 0)
    , output(nullptr)
{
}

// Delay outranks pause, and pause outranks playing. Under a paused parent, a child with a delay of
// 0.5 is delayed, while one with no delay is paused.
PlayableState CombinePlayState(int32_t q, const Playable& child)
{
    if (q == kPlayableStateDelayed)
        return kPlayableStateDelayed;
    if (child.GetDelay() > 0.0)
        return kPlayableStateDelayed;
    if (q == kPlayableStatePaused)
        return kPlayableStatePaused;
    return child.GetPlayState() != kPlayableStatePaused ? kPlayableStatePlaying : kPlayableStatePaused;
}

namespace
{
    // One node of the walk in progress: its visit and what its children inherit from it.
    struct PlayableWalkEntry
    {
        FrameVisit visit;
        int nextInput;
        int endInput; // one past the last input to visit
        float speed;
        int32_t playState;
        float weight;
        double delay;
    };

    // The walk keeps its own stack instead of recursing, so a deep chain cannot exhaust the
    // thread's stack. A deque keeps entries in place while a hook's nested walk (another
    // graph evaluated from a behaviour) pushes above them and pops back.
    std::deque<PlayableWalkEntry>& GetPlayableWalkStack()
    {
        // Each thread has its own stack, so walks on different threads do not mix their entries.
        static thread_local std::deque<PlayableWalkEntry> stack;
        return stack;
    }

    // The node's own steps; false when its children are not to be visited.
    bool EnterPlayableWalkEntry(PlayableVisitor& visitor, PlayableWalkEntry& entry)
    {
        FrameVisit& visit = entry.visit;
        PlayableFrame& frame = *visit.frame;
        Playable& node = *visit.playable;
        // Only the root has no parent. Its parentPlayState is not written here; a fresh frame
        // holds playing, which lets the root's own delay run down.
        if (visit.parent == nullptr)
        {
            visitor.allThreadSafe = true;
            frame.rootTime = node.GetTime();
            frame.effectiveWeight = frame.weight = visit.weight;
            frame.effectiveParentDelay = 0.0;
            frame.effectiveParentSpeed = 1.0f;
            frame.effectivePlayState = CombinePlayState(frame.effectivePlayState, node);
            frame.effectiveSpeed = (float)node.GetSpeed();
        }
        // The flag stays false once a thread-unsafe node is met. On a worker that node's callback
        // is not run, nor that of any node reached later in this walk.
        visitor.allThreadSafe = visitor.allThreadSafe && node.IsThreadSafe();
        if (!visitor.allThreadSafe && frame.worker != 0)
            return false;
        const bool descend = visitor.callback(visit);
        // A passthrough node is followed even when the callback declines, for instance because it
        // was already visited this frame, since another requested port may lead to a different
        // input.
        const bool passthrough = node.HasFlag(kPlayablePassthrough);
        if (!descend && !passthrough)
            return false;
        // Copied after the callback, which may have changed the frame's play state or the node's
        // delay.
        entry.speed = frame.effectiveSpeed;
        entry.playState = frame.effectivePlayState;
        entry.weight = frame.effectiveWeight;
        // With a parent delay of 1.0, a speed of 2 and an own delay of 0.5, the children receive
        // 2.0.
        entry.delay = frame.effectiveParentDelay + (double)entry.speed * node.GetDelay();
        if (passthrough)
        {
            const int count = node.GetInputCount();
            // The requested port selects the input of the same index: with four inputs, port 2
            // visits input 2 alone, and port 5 falls back to input 0.
            int index = visit.requestedPort;
            if (index < 0 || index >= count)
                index = 0;
            entry.nextInput = index;
            entry.endInput = count == 0 ? 0 : index + 1;
        }
        else
        {
            entry.nextInput = 0;
            // This is only an upper bound; the walk loop stops at the node's current input count.
            entry.endInput = kMaxPlayablePortCount + 1;
        }
        return true;
    }
}

void WalkPlayable(PlayableVisitor& visitor, FrameVisit& rootVisit)
{
    std::deque<PlayableWalkEntry>& stack = GetPlayableWalkStack();
    // A nested walk on the same thread starts above the entries of the outer one and must stop
    // here, leaving them alone.
    const size_t base = stack.size();
    stack.push_back(PlayableWalkEntry{rootVisit, 0, 0, 1.0f, kPlayableStatePlaying, 1.0f, 0.0});
    if (!EnterPlayableWalkEntry(visitor, stack.back()))
        stack.back().endInput = 0;
    while (stack.size() > base)
    {
        PlayableWalkEntry& entry = stack.back();
        Playable& node = *entry.visit.playable;
        bool descended = false;
        // The count is read again for every input: a hook may have changed the connections.
        while (entry.nextInput < entry.endInput && entry.nextInput < node.GetInputCount())
        {
            const PlayableInput input = node.GetInput(entry.nextInput++);
            if (input.source == nullptr || input.source->IsDestroyed())
                continue;
            PlayableFrame& frame = *entry.visit.frame;
            // Every inherited field is set again for each input, because the previous sibling's
            // subtree has overwritten the frame. A weight of 0.5 under an entry weight of 0.5
            // gives 0.25.
            frame.effectiveWeight = entry.weight * input.weight;
            frame.weight = input.weight;
            frame.effectiveParentDelay = entry.delay;
            frame.effectiveParentSpeed = entry.speed;
            frame.parentPlayState = entry.playState;
            frame.effectivePlayState = CombinePlayState(entry.playState, *input.source);
            frame.effectiveSpeed = entry.speed * (float)input.source->GetSpeed();
            // The child starts from the delta time the parent's callback left in its visit, so
            // time used up by a parent's delay is not passed on.
            FrameVisit child = {entry.visit.frame, input.source, &node, input.port, entry.visit.deltaTime, input.weight, entry.visit.subtreeChanged};
            stack.push_back(PlayableWalkEntry{child, 0, 0, 1.0f, kPlayableStatePlaying, 1.0f, 0.0});
            // An accepted child is walked to its end before this node resumes at nextInput; a
            // declined one is popped at once.
            if (EnterPlayableWalkEntry(visitor, stack.back()))
            {
                descended = true;
                break;
            }
            const bool changed = stack.back().visit.subtreeChanged;
            stack.pop_back();
            entry.visit.subtreeChanged = entry.visit.subtreeChanged || changed;
        }
        if (descended)
            continue;
        // Copied because the pop destroys the entry, and its result still has to reach the parent
        // or the caller's rootVisit.
        const FrameVisit finished = entry.visit;
        stack.pop_back();
        if (stack.size() > base)
            stack.back().visit.subtreeChanged = stack.back().visit.subtreeChanged || finished.subtreeChanged;
        else
        {
            rootVisit.subtreeChanged = finished.subtreeChanged;
            rootVisit.deltaTime = finished.deltaTime;
        }
    }
}

// The order of the steps matters to behaviours: graph start comes before the first play, pause or
// delay call, and on a Stop evaluation the play state change is reported before graph stop.
void SyncPlayState(Playable& node, const FrameVisit& visit)
{
    const PlayableFrame& frame = *visit.frame;
    const uint32_t graphState = node.GetFlags() & kPlayableGraphStateMask;
    if ((frame.kind == kEvaluationStart || frame.kind == kEvaluationManual) && graphState != kPlayableGraphStarted)
    {
        node.CallBehaviour(kBehaviourOnGraphStart, &visit);
        node.SetFlag(kPlayableGraphStopped, false);
        node.SetFlag(kPlayableGraphStarted, true);
        node.SetFlag(kPlayableDone, false);
    }
    if (frame.effectivePlayState != node.GetLastNotifiedPlayState())
    {
        const PlayableState state = (PlayableState)frame.effectivePlayState;
        // Stored before the hooks run, so a nested sync to the same state does not report it
        // twice.
        node.SetLastNotifiedPlayState(state);
        node.OnPlayStateChanged(state);
        if (state == kPlayableStatePaused)
            node.CallBehaviour(kBehaviourOnBehaviourPause, &visit);
        else if (state == kPlayableStatePlaying)
            node.CallBehaviour(kBehaviourOnBehaviourPlay, &visit);
        else if (state == kPlayableStateDelayed)
            node.CallBehaviour(kBehaviourOnBehaviourDelay, &visit);
    }
    // The flags are read again because the hooks above may have changed them. A node that was
    // never started gets no graph stop call.
    if (frame.kind == kEvaluationStop && (node.GetFlags() & kPlayableGraphStateMask) == kPlayableGraphStarted)
    {
        node.CallBehaviour(kBehaviourOnGraphStop, &visit);
        node.SetFlag(kPlayableGraphStarted, false);
        node.SetFlag(kPlayableGraphStopped, true);
    }
}

bool PreparePlayableFrame(FrameVisit& visit)
{
    Playable& node = *visit.playable;
    PlayableFrame& frame = *visit.frame;
    // A node reached through several parents is prepared once per frame id; otherwise its time
    // would advance once for each path.
    if (frame.frameId == node.GetLastVisitedFrame())
        return false;
    node.SetLastVisitedFrame(frame.frameId);
    // These evaluations only report state changes; time and delays stay as they are.
    if (frame.kind == kEvaluationStart || frame.kind == kEvaluationStop || frame.kind == kEvaluationDestroy)
    {
        SyncPlayState(node, visit);
        return true;
    }
    bool delayed = frame.parentPlayState == kPlayableStateDelayed;
    if (!delayed)
    {
        // A delay runs down only under a playing parent, so it is frozen while the parent is
        // paused or delayed.
        if (frame.parentPlayState == kPlayableStatePlaying && node.GetDelay() > 0.0)
        {
            // With a delay of 0.1, a delta of 0.2 and a parent speed of 2, remaining is -0.3 and
            // the node keeps 0.15 of the delta. At speed 0 remaining stays positive, so the
            // division below is not reached.
            const double remaining = node.GetDelay() - visit.deltaTime * (double)frame.effectiveParentSpeed;
            if (remaining <= 0.0)
            {
                node.SetPlayState(kPlayableStatePlaying);
                node.SetDelay(0.0);
                visit.deltaTime = -remaining / (double)frame.effectiveParentSpeed;
                // The walk combined this state while the delay was still set, so it has to be
                // replaced here.
                frame.effectivePlayState = kPlayableStatePlaying;
            }
            else
            {
                node.SetDelay(remaining);
                visit.deltaTime = 0.0;
            }
        }
        delayed = node.GetDelay() > 0.0;
    }
    if (!delayed)
    {
        if (frame.effectivePlayState == kPlayableStatePlaying)
        {
            node.UpdateTime(visit.deltaTime * (double)frame.effectiveSpeed);
            // The walk read rootTime before this update, so it is refreshed for the nodes below.
            if (visit.parent == nullptr)
                frame.rootTime = node.GetTime();
        }
        // Synced first, so a behaviour hears that it plays before its first PrepareFrame.
        SyncPlayState(node, visit);
        if (frame.effectivePlayState == kPlayableStatePlaying)
            node.PrepareFrame(visit);
    }
    else
    {
        SyncPlayState(node, visit);
        // Data is prepared ahead once the delay fits in the lead time: a lead of 1.0 covers a
        // delay of 0.8 but not 1.5.
        if ((double)node.GetLeadTime() >= node.GetDelay())
            node.PrepareData(visit);
    }
    // Tested after the hooks, so connections they changed on this node count in this frame. The
    // walk carries the result up to the root.
    if (node.HasFlag(kPlayableConnectionsChanged))
    {
        visit.subtreeChanged = true;
        node.SetFlag(kPlayableConnectionsChanged, false);
    }
    return true;
}
