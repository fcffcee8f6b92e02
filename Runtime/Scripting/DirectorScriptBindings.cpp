// Every native checks its handle first: a stale or forged handle raises ArgumentException, the
// null one ArgumentNullException, before any node is touched. Times, speeds, durations and delays
// must be finite numbers (a NaN would spread through every later time of the subtree).

#include "Runtime/Scripting/DirectorScriptBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/ScriptPlayableOutput.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cmath>

namespace
{
    // Slot and version must both match. A handle that agrees with the null one in only one of them
    // is reported as invalid, not as null.
    bool SameHandle(const HandleSlot* slot, uint32_t version, const HandleSlot* nullSlot, uint32_t nullVersion)
    {
        return slot == nullSlot && version == nullVersion;
    }

    // Gives the graph behind a handle or raises. The function ends without a return statement
    // after the last raise, so it relies on the raise functions never coming back.
    PlayableGraph& GraphOf(const HPlayableGraph& handle)
    {
        // The graph is fetched only for a handle that passed the validity test. A valid handle
        // with no graph behind it falls through to the errors below as well.
        if (PlayableGraph* graph = IsGraphHandleValid(handle) ? GetGraphFromHandle(handle) : nullptr)
            return *graph;
        const HPlayableGraph& null = GetNullPlayableGraphHandle();
        if (SameHandle(handle.slot, handle.version, null.slot, null.version))
            RaiseArgumentNullException("The PlayableGraph is null.");
        RaiseArgumentException("The PlayableGraph is invalid. It has either been Destroyed or was never created.");
    }

    Playable& PlayableOf(const HPlayable& handle)
    {
        // The flag says whether the null handle is accepted: false here, true in
        // SetSourcePlayable, where null has a meaning.
        CheckPlayableHandle(handle, false);
        Playable* playable = GetPlayableFromHandle(handle);
        // Passing the handle check is not enough: a playable that is missing or already marked
        // destroyed is refused here, so callers get a live node.
        if (playable == nullptr || playable->IsDestroyed())
            RaiseArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
        return *playable;
    }

    // Works as GraphOf does, with the null output handle telling the two exceptions apart.
    PlayableOutput& OutputOf(const HPlayableOutput& handle)
    {
        if (PlayableOutput* output = IsOutputHandleValid(handle) ? GetOutputFromHandle(handle) : nullptr)
            return *output;
        const HPlayableOutput& null = GetNullPlayableOutputHandle();
        if (SameHandle(handle.slot, handle.version, null.slot, null.version))
            RaiseArgumentNullException("The PlayableOutput is null.");
        RaiseArgumentException("The PlayableOutput is invalid. It has either been Destroyed or was never created.");
    }

    // Refuses NaN and both infinities, and returns the value unchanged so that the check can sit
    // inside a setter call. The word in what completes the message.
    double FiniteArgument(double value, const char* what)
    {
        if (!std::isfinite(value))
            RaiseArgumentException("The playable's %s must be a finite number.", what);
        return value;
    }

    // A null script string becomes an empty name, so callers can take c_str() without a test of
    // their own.
    core::string NameOf(kavrin::String* name)
    {
        return name != nullptr ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(name)) : core::string();
    }

    // ---- PlayableGraph ----

    void PlayableGraph_Create_Injected(kavrin::String* name, HPlayableGraph& result)
    {
        const core::string text = NameOf(name);
        // The pointer from c_str() is good only as long as text lives, which is until this
        // function returns.
        result = GetHandle(*CreateGraph(text.c_str()));
    }
    void PlayableGraph_Destroy_Injected(HPlayableGraph& self)
    {
        // The returned reference is dropped on purpose: the call is here for its checks, so that a
        // null or stale handle raises instead of reaching Destroy.
        GraphOf(self);
        Destroy(self);
    }
    void PlayableGraph_Play_Injected(HPlayableGraph& self) { Play(GraphOf(self)); }
    void PlayableGraph_Stop_Injected(HPlayableGraph& self) { Stop(GraphOf(self)); }
    // Does not go through GraphOf, which would raise: for a dead handle the answer has to be
    // false.
    bool PlayableGraph_IsValid_Injected(HPlayableGraph& self) { return IsGraphHandleValid(self) && GetGraphFromHandle(self) != nullptr; }
    bool PlayableGraph_IsPlaying_Injected(HPlayableGraph& self) { return GraphOf(self).IsPlaying(); }
    int32_t PlayableGraph_GetTimeUpdateMode_Injected(HPlayableGraph& self) { return GraphOf(self).GetTimeSource(); }
    void PlayableGraph_SetTimeUpdateMode_Injected(HPlayableGraph& self, int32_t mode)
    {
        PlayableGraph& graph = GraphOf(self);
        // The mode arrives as a plain integer, so it is tested before the cast. Both ends are
        // allowed; a mode added outside them is refused until this test is widened.
        if (mode < kTimeSourceAudioClock || mode > kTimeSourceManual)
            RaiseArgumentException("%d is not a time update mode of a PlayableGraph.", mode);
        SetTimeSource(graph, (TimeSource)mode);
    }
    void PlayableGraph_Evaluate_Injected(HPlayableGraph& self, float deltaTime)
    {
        PlayableGraph& graph = GraphOf(self);
        // Zero and negative steps pass; only NaN and the infinities are refused.
        if (!std::isfinite(deltaTime))
            RaiseArgumentException("The evaluation's delta time must be a finite number.");
        EvaluateNow(graph, deltaTime);
    }
    int32_t PlayableGraph_GetPlayableCount_Injected(HPlayableGraph& self) { return GraphOf(self).GetPlayableCount(); }
    int32_t PlayableGraph_GetOutputCount_Injected(HPlayableGraph& self) { return GraphOf(self).GetOutputCount(); }

    // A playable carrying the behaviour object (none: a plain node), with that many inputs.
    void PlayableGraph_CreateScriptPlayable_Injected(HPlayableGraph& self, ScriptingObjectPtr behaviour, int32_t inputCount,
                                                     HPlayable& result)
    {
        PlayableGraph& graph = GraphOf(self);
        // Both limits are tested before the node is created, so a refused count leaves no stray
        // playable in the graph. Zero and kMaxPlayablePortCount itself are accepted.
        if (inputCount < 0)
            RaiseArgumentException("Playable Input Count cannot be a negative number.");
        if (inputCount > kMaxPlayablePortCount)
            RaiseArgumentException("Playable Input Count cannot be larger than %d.", (int)kMaxPlayablePortCount);
        Playable* playable = CreatePlayable<Playable>(graph, behaviour, nullptr, (int32_t)kPlayableOutputKindAny);
        playable->SetInputCount(inputCount);
        // The handle is written last, so an exception raised by the checks above leaves the
        // script's variable as it was.
        result = GetHandle(*playable);
    }

    // ---- PlayableHandle: the members of the playable extensions ----

    double PlayableHandle_GetSpeed_Injected(HPlayable& self) { return PlayableOf(self).GetSpeed(); }
    // The handle check and the number check both come before SetSpeed runs, so a refused call
    // leaves the speed unchanged.
    void PlayableHandle_SetSpeed_Injected(HPlayable& self, double value) { PlayableOf(self).SetSpeed(FiniteArgument(value, "speed")); }
    double PlayableHandle_GetTime_Injected(HPlayable& self) { return PlayableOf(self).GetTime(); }
    void PlayableHandle_SetTime_Injected(HPlayable& self, double value) { PlayableOf(self).SetTime(FiniteArgument(value, "time")); }
    double PlayableHandle_GetDuration_Injected(HPlayable& self) { return PlayableOf(self).GetDuration(); }
    // An infinite duration is refused too, since FiniteArgument lets no infinity through.
    void PlayableHandle_SetDuration_Injected(HPlayable& self, double value)
    {
        PlayableOf(self).SetDuration(FiniteArgument(value, "duration"));
    }
    double PlayableHandle_GetDelay_Injected(HPlayable& self) { return PlayableOf(self).GetDelay(); }
    void PlayableHandle_SetDelay_Injected(HPlayable& self, double value)
    {
        Playable& playable = PlayableOf(self);
        // The finite check has to come first: a comparison of NaN with 0 is false, so NaN would
        // pass the sign test alone. A delay of -0.5 raises, 0 is accepted.
        if (FiniteArgument(value, "delay") < 0)
            RaiseArgumentException("The playable's delay cannot be negative.");
        playable.SetDelay(value);
    }
    int32_t PlayableHandle_GetPlayState_Injected(HPlayable& self) { return PlayableOf(self).GetPlayState(); }
    // Paused and Playing only; Delayed comes from a delay, never from a script.
    void PlayableHandle_SetPlayState_Injected(HPlayable& self, int32_t state)
    {
        Playable& playable = PlayableOf(self);
        // The state is changed through Play and Pause, not written into the node directly. Any
        // other number, such as 2 or -1, ends in the exception, which quotes it.
        if (state == kPlayableStatePlaying)
            Play(playable);
        else if (state == kPlayableStatePaused)
            Pause(playable);
        else
            RaiseArgumentException("Play state %d cannot be set: only Paused (0) and Playing (1) can.", state);
    }
    int32_t PlayableHandle_GetTimeWrapMode_Injected(HPlayable& self) { return PlayableOf(self).GetWrapMode(); }
    void PlayableHandle_SetTimeWrapMode_Injected(HPlayable& self, int32_t mode)
    {
        Playable& playable = PlayableOf(self);
        // The test covers the range from kTimeWrapHold to kTimeWrapOnce, both included, so the
        // cast below never yields a value outside it.
        if (mode < kTimeWrapHold || mode > kTimeWrapOnce)
            RaiseArgumentException("%d is not a time wrap mode.", mode);
        playable.SetWrapMode((TimeWrapMode)mode);
    }
    // Reports the stored done flag; time and duration are not compared here.
    bool PlayableHandle_IsDone_Injected(HPlayable& self) { return PlayableOf(self).HasFlag(kPlayableDone); }
    ScriptingObjectPtr PlayableHandle_GetScriptInstance_Injected(HPlayable& self) { return PlayableOf(self).GetScriptObject(); }
    void PlayableHandle_GetGraph_Injected(HPlayable& self, HPlayableGraph& result)
    {
        PlayableGraph* graph = PlayableOf(self).GetGraph();
        // A playable without a graph gives the null graph handle, not an exception; the script can
        // test it with IsValid.
        result = graph != nullptr ? GetHandle(*graph) : GetNullPlayableGraphHandle();
    }

    // ---- outputs ----

    void ScriptPlayableOutput_Internal_Create_Injected(HPlayableGraph& graph, kavrin::String* name, HPlayableOutput& result)
    {
        // The graph is checked before the name is converted and the output created, so a dead
        // graph handle creates nothing.
        PlayableGraph& owner = GraphOf(graph);
        const core::string text = NameOf(name);
        result = GetHandle(*CreateScriptPlayableOutput(owner, text.c_str()));
    }
    bool PlayableOutputHandle_IsValid_Injected(HPlayableOutput& self)
    {
        // Answers false where OutputOf would raise, and also asks for the output itself, since a
        // handle that passes the first test could still lead to none.
        return IsOutputHandleValid(self) && GetOutputFromHandle(self) != nullptr;
    }
    // The null playable clears the source.
    void PlayableOutputHandle_SetSourcePlayable_Injected(HPlayableOutput& self, HPlayable& source)
    {
        PlayableOutput& output = OutputOf(self);
        // The null handle passes this check because of the true flag, and playable then stays
        // null.
        CheckPlayableHandle(source, true);
        Playable* playable = GetPlayableFromHandle(source);
        // Graphs are compared by address. A null playable skips the test, as it belongs to no
        // graph, and goes on to clear the source.
        if (playable != nullptr && playable->GetGraph() != output.GetGraph())
            RaiseArgumentException("The playable and the output belong to different graphs.");
        // The output has the last word on whether it takes the playable; its refusal becomes an
        // exception so that the script does not miss it.
        if (!output.SetSourcePlayable(playable))
            RaiseArgumentException("The playable cannot be the source of this kind of output.");
    }
    void PlayableOutputHandle_GetSourcePlayable_Injected(HPlayableOutput& self, HPlayable& result)
    {
        Playable* source = OutputOf(self).GetSourcePlayable();
        // An output without a source gives the null handle, the same value SetSourcePlayable takes
        // to clear one, so the result can be passed back to it.
        result = source != nullptr ? GetHandle(*source) : GetNullPlayableHandle();
    }
}

void RegisterDirectorScriptBindings()
{
// Builds the binding text and the function name from the same two words: PlayableGraph and
// Play_Injected give "ZolvaEngine.Playables.PlayableGraph::Play_Injected" and
// PlayableGraph_Play_Injected. Renaming a function therefore changes its binding text, which must
// still match the script side. A new native also needs its own line below.
#define ZOLVA_DIRECTOR_NATIVE(Class, Member) RegisterInternalCall("ZolvaEngine.Playables." #Class "::" #Member, &Class##_##Member)
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, Create_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, Destroy_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, Play_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, Stop_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, IsValid_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, IsPlaying_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, GetTimeUpdateMode_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, SetTimeUpdateMode_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, Evaluate_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, GetPlayableCount_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, GetOutputCount_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableGraph, CreateScriptPlayable_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetSpeed_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetSpeed_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetTime_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetTime_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetDuration_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetDuration_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetDelay_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetDelay_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetPlayState_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetPlayState_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetTimeWrapMode_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, SetTimeWrapMode_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, IsDone_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetScriptInstance_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableHandle, GetGraph_Injected);
    ZOLVA_DIRECTOR_NATIVE(ScriptPlayableOutput, Internal_Create_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableOutputHandle, IsValid_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableOutputHandle, SetSourcePlayable_Injected);
    ZOLVA_DIRECTOR_NATIVE(PlayableOutputHandle, GetSourcePlayable_Injected);
#undef ZOLVA_DIRECTOR_NATIVE
}
