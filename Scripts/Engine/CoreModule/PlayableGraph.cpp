// ZolvaEngine.Playables.PlayableGraph, FrameData, ScriptPlayable, the playable extension members
// and ScriptPlayableOutput: script code builds and drives a native graph through them. Each call
// hands the native side a copy of the handle; the native side checks it (stale or forged handles
// raise) before anything is touched.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Playables.h"

namespace ZolvaEngine
{
namespace Playables
{
namespace
{
// Script code reaches the native playable graph through the externs bound here, each tied by its
// managed signature string to one native method. The wrappers below copy a handle, or receive one
// by value, pass it by reference and return the answer. Creating calls start from a null value
// that the native side fills in. Nodes come from ScriptPlayable_CreateHandle or
// ScriptPlayable_CreateHandleFor, are driven through PlayableExtensions, and feed an output
// through PlayableOutputExtensions_SetSourcePlayable. The tables at the end give these functions
// their script names. No state is kept here: a handle's pointer and version are all that passes
// between calls.
KAVRIN_EXTERN(Graph_Create_Injected, "ZolvaEngine.Playables.PlayableGraph::Create_Injected(System.String,ZolvaEngine.Playables.PlayableGraph&)",
              void(kavrin::String*, PlayableGraph&));
KAVRIN_EXTERN(Graph_Destroy_Injected, "ZolvaEngine.Playables.PlayableGraph::Destroy_Injected(ZolvaEngine.Playables.PlayableGraph&)",
              void(PlayableGraph&));
KAVRIN_EXTERN(Graph_Play_Injected, "ZolvaEngine.Playables.PlayableGraph::Play_Injected(ZolvaEngine.Playables.PlayableGraph&)", void(PlayableGraph&));
KAVRIN_EXTERN(Graph_Stop_Injected, "ZolvaEngine.Playables.PlayableGraph::Stop_Injected(ZolvaEngine.Playables.PlayableGraph&)", void(PlayableGraph&));
KAVRIN_EXTERN(Graph_IsValid_Injected, "ZolvaEngine.Playables.PlayableGraph::IsValid_Injected(ZolvaEngine.Playables.PlayableGraph&)",
              bool(PlayableGraph&));
KAVRIN_EXTERN(Graph_IsPlaying_Injected, "ZolvaEngine.Playables.PlayableGraph::IsPlaying_Injected(ZolvaEngine.Playables.PlayableGraph&)",
              bool(PlayableGraph&));
// The update mode crosses the boundary as a plain 32-bit integer, in the getter and the setter
// alike. The casts to and from DirectorUpdateMode are made in the wrappers, so the signature
// string says System.Int32 and not the enum's name.
KAVRIN_EXTERN(Graph_GetTimeUpdateMode_Injected,
              "ZolvaEngine.Playables.PlayableGraph::GetTimeUpdateMode_Injected(ZolvaEngine.Playables.PlayableGraph&)", int32_t(PlayableGraph&));
KAVRIN_EXTERN(Graph_SetTimeUpdateMode_Injected,
              "ZolvaEngine.Playables.PlayableGraph::SetTimeUpdateMode_Injected(ZolvaEngine.Playables.PlayableGraph&,System.Int32)",
              void(PlayableGraph&, int32_t));
KAVRIN_EXTERN(Graph_Evaluate_Injected, "ZolvaEngine.Playables.PlayableGraph::Evaluate_Injected(ZolvaEngine.Playables.PlayableGraph&,System.Single)",
              void(PlayableGraph&, float));
KAVRIN_EXTERN(Graph_GetPlayableCount_Injected,
              "ZolvaEngine.Playables.PlayableGraph::GetPlayableCount_Injected(ZolvaEngine.Playables.PlayableGraph&)", int32_t(PlayableGraph&));
KAVRIN_EXTERN(Graph_GetOutputCount_Injected,
              "ZolvaEngine.Playables.PlayableGraph::GetOutputCount_Injected(ZolvaEngine.Playables.PlayableGraph&)", int32_t(PlayableGraph&));
// The new node comes back through the last reference parameter and not as a return value. The
// parameter order in the string and in the C++ type must stay the same: graph, behaviour object,
// input count, result handle.
KAVRIN_EXTERN(Graph_CreateScriptPlayable_Injected,
              "ZolvaEngine.Playables.PlayableGraph::CreateScriptPlayable_Injected(ZolvaEngine.Playables.PlayableGraph&,System.Object,System.Int32,"
              "ZolvaEngine.Playables.PlayableHandle&)",
              void(PlayableGraph&, kavrin::Object*, int32_t, PlayableHandle&));

// These externs work on a node handle and serve the PlayableExtensions members. The validity query
// is not among them: PlayableExtensions_IsValid goes through PlayableHandle_IsValid, which has its
// own extern.
KAVRIN_EXTERN(Handle_GetSpeed_Injected, "ZolvaEngine.Playables.PlayableHandle::GetSpeed_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              double(PlayableHandle&));
KAVRIN_EXTERN(Handle_SetSpeed_Injected,
              "ZolvaEngine.Playables.PlayableHandle::SetSpeed_Injected(ZolvaEngine.Playables.PlayableHandle&,System.Double)",
              void(PlayableHandle&, double));
KAVRIN_EXTERN(Handle_GetTime_Injected, "ZolvaEngine.Playables.PlayableHandle::GetTime_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              double(PlayableHandle&));
KAVRIN_EXTERN(Handle_SetTime_Injected, "ZolvaEngine.Playables.PlayableHandle::SetTime_Injected(ZolvaEngine.Playables.PlayableHandle&,System.Double)",
              void(PlayableHandle&, double));
KAVRIN_EXTERN(Handle_GetDuration_Injected, "ZolvaEngine.Playables.PlayableHandle::GetDuration_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              double(PlayableHandle&));
KAVRIN_EXTERN(Handle_SetDuration_Injected,
              "ZolvaEngine.Playables.PlayableHandle::SetDuration_Injected(ZolvaEngine.Playables.PlayableHandle&,System.Double)",
              void(PlayableHandle&, double));
KAVRIN_EXTERN(Handle_GetDelay_Injected, "ZolvaEngine.Playables.PlayableHandle::GetDelay_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              double(PlayableHandle&));
KAVRIN_EXTERN(Handle_SetDelay_Injected,
              "ZolvaEngine.Playables.PlayableHandle::SetDelay_Injected(ZolvaEngine.Playables.PlayableHandle&,System.Double)",
              void(PlayableHandle&, double));
// The play state travels as an integer, like the update mode. One setter serves both Play and
// Pause, which differ only in the value they pass.
KAVRIN_EXTERN(Handle_GetPlayState_Injected, "ZolvaEngine.Playables.PlayableHandle::GetPlayState_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              int32_t(PlayableHandle&));
KAVRIN_EXTERN(Handle_SetPlayState_Injected,
              "ZolvaEngine.Playables.PlayableHandle::SetPlayState_Injected(ZolvaEngine.Playables.PlayableHandle&,System.Int32)",
              void(PlayableHandle&, int32_t));
KAVRIN_EXTERN(Handle_IsDone_Injected, "ZolvaEngine.Playables.PlayableHandle::IsDone_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              bool(PlayableHandle&));
// Returns the behaviour as an untyped object. ScriptPlayable<T>::GetBehaviour casts it to T
// without a check, so the caller must name the class the node was created with, or a base of it.
KAVRIN_EXTERN(Handle_GetScriptInstance_Injected,
              "ZolvaEngine.Playables.PlayableHandle::GetScriptInstance_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              kavrin::Object*(PlayableHandle&));
// The second parameter is the result: the graph that owns the node is written into it.
KAVRIN_EXTERN(Handle_GetGraph_Injected,
              "ZolvaEngine.Playables.PlayableHandle::GetGraph_Injected(ZolvaEngine.Playables.PlayableHandle&,ZolvaEngine.Playables.PlayableGraph&)",
              void(PlayableHandle&, PlayableGraph&));

// Creation is bound on ScriptPlayableOutput, while the output calls after it are bound on
// PlayableOutputHandle. The string must name the class that declares the method, so the prefixes
// are not interchangeable.
KAVRIN_EXTERN(Output_Create_Injected,
              "ZolvaEngine.Playables.ScriptPlayableOutput::Internal_Create_Injected(ZolvaEngine.Playables.PlayableGraph&,System.String,"
              "ZolvaEngine.Playables.PlayableOutputHandle&)",
              void(PlayableGraph&, kavrin::String*, PlayableOutputHandle&));
KAVRIN_EXTERN(Output_IsValid_Injected,
              "ZolvaEngine.Playables.PlayableOutputHandle::IsValid_Injected(ZolvaEngine.Playables.PlayableOutputHandle&)",
              bool(PlayableOutputHandle&));
KAVRIN_EXTERN(Output_SetSourcePlayable_Injected,
              "ZolvaEngine.Playables.PlayableOutputHandle::SetSourcePlayable_Injected(ZolvaEngine.Playables.PlayableOutputHandle&,"
              "ZolvaEngine.Playables.PlayableHandle&)",
              void(PlayableOutputHandle&, PlayableHandle&));
// The second handle is written here but read in SetSourcePlayable, although the two signatures
// look the same.
KAVRIN_EXTERN(Output_GetSourcePlayable_Injected,
              "ZolvaEngine.Playables.PlayableOutputHandle::GetSourcePlayable_Injected(ZolvaEngine.Playables.PlayableOutputHandle&,"
              "ZolvaEngine.Playables.PlayableHandle&)",
              void(PlayableOutputHandle&, PlayableHandle&));

// Gives the parameterless script overload a function of its own, because each entry in the
// registration table names one C++ function. The null name is what makes the graph unnamed.
PlayableGraph PlayableGraph_Create_Unnamed() { return PlayableGraph_Create(nullptr); }
// Bits of FrameData::m_Flags, tested one by one, so several can be set at once. With m_Flags =
// 0xC, timeLooped and timeHeld are both true and seekOccurred is false. Bit 0x1 is not read by the
// getters here.
enum : int32_t { kFrameTimeNotAdvanced = 0x2, kFrameWrapped = 0x4, kFrameHeld = 0x8 };
}

// The record keeps the step as a double and script gets a float, so precision beyond about seven
// significant digits is lost here. Code that needs the full value must read m_DeltaTime itself.
float FrameData_get_deltaTime(FrameData* self) { return (float)self->m_DeltaTime; }
// This getter and those after it read the record directly, with no native call, so they report the
// values the record held when it was handed over and do not follow later changes in the graph.
float FrameData_get_weight(FrameData* self) { return self->m_Weight; }
float FrameData_get_effectiveWeight(FrameData* self) { return self->m_EffectiveWeight; }
float FrameData_get_effectiveSpeed(FrameData* self) { return self->m_EffectiveSpeed; }
float FrameData_get_effectiveParentSpeed(FrameData* self) { return self->m_EffectiveParentSpeed; }
double FrameData_get_effectiveParentDelay(FrameData* self) { return self->m_EffectiveParentDelay; }
uint64_t FrameData_get_frameId(FrameData* self) { return self->m_FrameID; }
// The mask leaves either 0 or the bit's own value, here 2, and the comparison turns that into a
// bool. The other two flag getters work the same way.
bool FrameData_get_seekOccurred(FrameData* self) { return (self->m_Flags & kFrameTimeNotAdvanced) != 0; }
bool FrameData_get_timeLooped(FrameData* self) { return (self->m_Flags & kFrameWrapped) != 0; }
bool FrameData_get_timeHeld(FrameData* self) { return (self->m_Flags & kFrameHeld) != 0; }

PlayableGraph PlayableGraph_Create(kavrin::String* name)
{
    // Starts as pointer 0 and version -1, the same null value the node and output handles use. If
    // the native call leaves the struct unwritten, the caller gets a null graph and not stray
    // stack contents.
    PlayableGraph graph{0, -1};
    Graph_Create_Injected(name, graph);
    return graph;
}
bool PlayableGraph_IsValid(PlayableGraph* self)
{
    // self points at the caller's own struct. The extern takes a mutable reference, so it is given
    // a local copy and nothing it writes can reach the caller's handle. The other graph members
    // follow the same pattern.
    PlayableGraph copy = *self;
    return Graph_IsValid_Injected(copy);
}
bool PlayableGraph_IsPlaying(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    return Graph_IsPlaying_Injected(copy);
}
void PlayableGraph_Play(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    Graph_Play_Injected(copy);
}
void PlayableGraph_Stop(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    Graph_Stop_Injected(copy);
}
// Only the copy goes to the native side, so the caller's struct keeps its old pointer and version
// after the graph is gone. A nonzero m_Handle therefore does not show that the graph still exists;
// PlayableGraph_IsValid has to be asked.
void PlayableGraph_Destroy(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    Graph_Destroy_Injected(copy);
}
// deltaTime is passed on as it is: zero, negative or very large steps are not filtered here. The
// update mode is not looked at either, so the call is forwarded whether or not the graph is set to
// Manual.
void PlayableGraph_Evaluate(PlayableGraph* self, float deltaTime)
{
    PlayableGraph copy = *self;
    Graph_Evaluate_Injected(copy, deltaTime);
}
DirectorUpdateMode PlayableGraph_GetTimeUpdateMode(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    // The cast does not check the range. A number outside 0 to 3 would come through as a
    // DirectorUpdateMode with no named value, so a switch over the result should have a default
    // branch.
    return (DirectorUpdateMode)Graph_GetTimeUpdateMode_Injected(copy);
}
void PlayableGraph_SetTimeUpdateMode(PlayableGraph* self, DirectorUpdateMode mode)
{
    PlayableGraph copy = *self;
    // The enum's number is what the native side receives, so renumbering DirectorUpdateMode would
    // change the meaning of this call.
    Graph_SetTimeUpdateMode_Injected(copy, (int32_t)mode);
}
int32_t PlayableGraph_GetPlayableCount(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    return Graph_GetPlayableCount_Injected(copy);
}
int32_t PlayableGraph_GetOutputCount(PlayableGraph* self)
{
    PlayableGraph copy = *self;
    return Graph_GetOutputCount_Injected(copy);
}

// Both ways of creating a script playable end here, so the class check covers an object handed in
// by the caller and one just built from a class. graph is already a by-value copy and can be
// passed on by reference directly.
PlayableHandle ScriptPlayable_CreateHandleFor(PlayableGraph graph, kavrin::Object* behaviour, int32_t inputCount)
{
    // Null is let through on purpose, as it stands for a node without a behaviour. Anything else
    // must be a PlayableBehaviour or derive from it. The test comes before the native call, so a
    // wrong object is reported before a node is asked for.
    if (behaviour != nullptr && !kavrin_object_isinst(behaviour, ZolvaEngine_Playables_PlayableBehaviour))
        kavrin_raise_argument("The behaviour of a script playable must derive from PlayableBehaviour.", "template");
    // The null handle is the starting value that the native call replaces with the new node's
    // pointer and version.
    PlayableHandle handle = kNullPlayableHandle;
    Graph_CreateScriptPlayable_Injected(graph, behaviour, inputCount, handle);
    return handle;
}

// Builds the behaviour first and the node second, so a constructor that throws leaves no half-made
// node in the graph. The class itself is not tested here: one that does not derive from
// PlayableBehaviour is still instantiated and its constructor run, and the instance is then
// refused in ScriptPlayable_CreateHandleFor.
PlayableHandle ScriptPlayable_CreateHandle(PlayableGraph graph, kavrin::Class* behaviourClass, int32_t inputCount)
{
    kavrin::Object* behaviour = nullptr;
    if (behaviourClass != nullptr)
    {
        // Allocation and construction are two steps. The object must not be handed to the graph
        // until the constructor has run and its exception has been looked at.
        behaviour = kavrin_object_new(behaviourClass);
        kavrin::Object* exception = nullptr;
        kavrin_runtime_object_init_exception(behaviour, &exception);
        // The constructor's exception arrives through the out pointer, so it has to be raised
        // again here. Without this test a partly constructed behaviour would go on into the graph.
        if (exception != nullptr)
            kavrin_raise_exception(exception);
    }
    return ScriptPlayable_CreateHandleFor(graph, behaviour, inputCount);
}

// handle is a by-value parameter, so the native side works on this function's copy and no further
// local is needed.
kavrin::Object* ScriptPlayable_GetBehaviourObject(PlayableHandle handle) { return Handle_GetScriptInstance_Injected(handle); }

// Playable arrives by value in all of these members, so passing its m_Handle by reference exposes
// only the parameter and never the caller's wrapper. The setters change the native node and not
// the wrapper, so other copies of the same handle see the new value.
bool PlayableExtensions_IsValid(Playable playable) { return PlayableHandle_IsValid(&playable.m_Handle); }
double PlayableExtensions_GetSpeed(Playable playable) { return Handle_GetSpeed_Injected(playable.m_Handle); }
void PlayableExtensions_SetSpeed(Playable playable, double value) { Handle_SetSpeed_Injected(playable.m_Handle, value); }
double PlayableExtensions_GetTime(Playable playable) { return Handle_GetTime_Injected(playable.m_Handle); }
void PlayableExtensions_SetTime(Playable playable, double value) { Handle_SetTime_Injected(playable.m_Handle, value); }
double PlayableExtensions_GetDuration(Playable playable) { return Handle_GetDuration_Injected(playable.m_Handle); }
void PlayableExtensions_SetDuration(Playable playable, double value) { Handle_SetDuration_Injected(playable.m_Handle, value); }
double PlayableExtensions_GetDelay(Playable playable) { return Handle_GetDelay_Injected(playable.m_Handle); }
void PlayableExtensions_SetDelay(Playable playable, double value) { Handle_SetDelay_Injected(playable.m_Handle, value); }
PlayState PlayableExtensions_GetPlayState(Playable playable) { return (PlayState)Handle_GetPlayState_Injected(playable.m_Handle); }
// Play and Pause write only 1 and 0. Delayed (2) can be returned by
// PlayableExtensions_GetPlayState, but no function here sets it.
void PlayableExtensions_Play(Playable playable) { Handle_SetPlayState_Injected(playable.m_Handle, (int32_t)PlayState::Playing); }
void PlayableExtensions_Pause(Playable playable) { Handle_SetPlayState_Injected(playable.m_Handle, (int32_t)PlayState::Paused); }
bool PlayableExtensions_IsDone(Playable playable) { return Handle_IsDone_Injected(playable.m_Handle); }
PlayableGraph PlayableExtensions_GetGraph(Playable playable)
{
    // The null graph is overwritten by the native call. The result is a plain handle to the graph
    // and does not own it, so dropping it destroys nothing.
    PlayableGraph graph{0, -1};
    Handle_GetGraph_Injected(playable.m_Handle, graph);
    return graph;
}

PlayableOutput ScriptPlayableOutput_Create(PlayableGraph graph, kavrin::String* name)
{
    // The wrapper holds just the handle, so the native call fills output.m_Handle in place and the
    // wrapper is complete when the call returns.
    PlayableOutput output{kNullPlayableOutputHandle};
    Output_Create_Injected(graph, name, output.m_Handle);
    return output;
}
bool PlayableOutputExtensions_IsOutputValid(PlayableOutput output) { return Output_IsValid_Injected(output.m_Handle); }
// Neither argument is tested here, so a null playable (pointer 0, version -1) is passed on
// unchanged and the native side decides what it means.
void PlayableOutputExtensions_SetSourcePlayable(PlayableOutput output, Playable playable)
{
    Output_SetSourcePlayable_Injected(output.m_Handle, playable.m_Handle);
}
Playable PlayableOutputExtensions_GetSourcePlayable(PlayableOutput output)
{
    // Starts as the null playable, so this is what the caller gets if the native side writes no
    // source.
    Playable playable{kNullPlayableHandle};
    Output_GetSourcePlayable_Injected(output.m_Handle, playable.m_Handle);
    return playable;
}
}
}

using namespace ZolvaEngine::Playables;

// The numbers repeat those of the enum class in Playables.h, and the wrappers above pass the same
// integers to the native side. The three must change together. The same holds for PlayState below.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_DirectorUpdateMode, DirectorUpdateMode, ZolvaEngine::kCoreModuleAssembly,
                   "public enum ZolvaEngine.Playables.DirectorUpdateMode : int")
    KAVRIN_ENUM_VALUE(DSPClock, 0)
    KAVRIN_ENUM_VALUE(GameTime, 1)
    KAVRIN_ENUM_VALUE(UnscaledGameTime, 2)
    KAVRIN_ENUM_VALUE(Manual, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayState, PlayState, ZolvaEngine::kCoreModuleAssembly, "public enum ZolvaEngine.Playables.PlayState : int")
    KAVRIN_ENUM_VALUE(Paused, 0)
    KAVRIN_ENUM_VALUE(Playing, 1)
    KAVRIN_ENUM_VALUE(Delayed, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_FrameData, FrameData, ZolvaEngine::kCoreModuleAssembly, "public struct ZolvaEngine.Playables.FrameData")
    KAVRIN_FIELD(m_FrameID, "internal")
    KAVRIN_FIELD(m_DeltaTime, "internal")
    KAVRIN_FIELD(m_Weight, "internal")
    KAVRIN_FIELD(m_EffectiveWeight, "internal")
    KAVRIN_FIELD(m_EffectiveParentDelay, "internal")
    KAVRIN_FIELD(m_EffectiveParentSpeed, "internal")
    KAVRIN_FIELD(m_EffectiveSpeed, "internal")
    KAVRIN_FIELD(m_Flags, "internal")
    KAVRIN_METHOD(FrameData_get_frameId, "public get_frameId()")
    KAVRIN_METHOD(FrameData_get_deltaTime, "public get_deltaTime()")
    KAVRIN_METHOD(FrameData_get_weight, "public get_weight()")
    KAVRIN_METHOD(FrameData_get_effectiveWeight, "public get_effectiveWeight()")
    KAVRIN_METHOD(FrameData_get_effectiveParentDelay, "public get_effectiveParentDelay()")
    KAVRIN_METHOD(FrameData_get_effectiveParentSpeed, "public get_effectiveParentSpeed()")
    KAVRIN_METHOD(FrameData_get_effectiveSpeed, "public get_effectiveSpeed()")
    KAVRIN_METHOD(FrameData_get_seekOccurred, "public get_seekOccurred()")
    KAVRIN_METHOD(FrameData_get_timeLooped, "public get_timeLooped()")
    KAVRIN_METHOD(FrameData_get_timeHeld, "public get_timeHeld()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableGraph, PlayableGraph, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableGraph")
    KAVRIN_FIELD(m_Handle, "internal")
    KAVRIN_FIELD(m_Version, "internal")
    KAVRIN_METHOD(PlayableGraph_Create, "public static Create(name)")
    KAVRIN_METHOD(PlayableGraph_Create_Unnamed, "public static Create()")
    KAVRIN_METHOD(PlayableGraph_IsValid, "public IsValid()")
    KAVRIN_METHOD(PlayableGraph_IsPlaying, "public IsPlaying()")
    KAVRIN_METHOD(PlayableGraph_Play, "public Play()")
    KAVRIN_METHOD(PlayableGraph_Stop, "public Stop()")
    KAVRIN_METHOD(PlayableGraph_Destroy, "public Destroy()")
    KAVRIN_METHOD(PlayableGraph_Evaluate, "public Evaluate(deltaTime)")
    KAVRIN_METHOD(PlayableGraph_GetTimeUpdateMode, "public GetTimeUpdateMode()")
    KAVRIN_METHOD(PlayableGraph_SetTimeUpdateMode, "public SetTimeUpdateMode(value)")
    KAVRIN_METHOD(PlayableGraph_GetPlayableCount, "public GetPlayableCount()")
    KAVRIN_METHOD(PlayableGraph_GetOutputCount, "public GetOutputCount()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableExtensions, kavrin::Object, ZolvaEngine::kCoreModuleAssembly,
                   "public static class ZolvaEngine.Playables.PlayableExtensions")
    KAVRIN_METHOD(PlayableExtensions_IsValid, "public static IsValid(playable)")
    KAVRIN_METHOD(PlayableExtensions_GetSpeed, "public static GetSpeed(playable)")
    KAVRIN_METHOD(PlayableExtensions_SetSpeed, "public static SetSpeed(playable, value)")
    KAVRIN_METHOD(PlayableExtensions_GetTime, "public static GetTime(playable)")
    KAVRIN_METHOD(PlayableExtensions_SetTime, "public static SetTime(playable, value)")
    KAVRIN_METHOD(PlayableExtensions_GetDuration, "public static GetDuration(playable)")
    KAVRIN_METHOD(PlayableExtensions_SetDuration, "public static SetDuration(playable, value)")
    KAVRIN_METHOD(PlayableExtensions_GetDelay, "public static GetDelay(playable)")
    KAVRIN_METHOD(PlayableExtensions_SetDelay, "public static SetDelay(playable, value)")
    KAVRIN_METHOD(PlayableExtensions_GetPlayState, "public static GetPlayState(playable)")
    KAVRIN_METHOD(PlayableExtensions_Play, "public static Play(playable)")
    KAVRIN_METHOD(PlayableExtensions_Pause, "public static Pause(playable)")
    KAVRIN_METHOD(PlayableExtensions_IsDone, "public static IsDone(playable)")
    KAVRIN_METHOD(PlayableExtensions_GetGraph, "public static GetGraph(playable)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_ScriptPlayableOutput, kavrin::Object, ZolvaEngine::kCoreModuleAssembly,
                   "public class ZolvaEngine.Playables.ScriptPlayableOutput")
    KAVRIN_METHOD(ScriptPlayableOutput_Create, "public static Create(graph, name)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableOutputExtensions, kavrin::Object, ZolvaEngine::kCoreModuleAssembly,
                   "public static class ZolvaEngine.Playables.PlayableOutputExtensions")
    KAVRIN_METHOD(PlayableOutputExtensions_IsOutputValid, "public static IsOutputValid(output)")
    KAVRIN_METHOD(PlayableOutputExtensions_SetSourcePlayable, "public static SetSourcePlayable(output, value)")
    KAVRIN_METHOD(PlayableOutputExtensions_GetSourcePlayable, "public static GetSourcePlayable(output)")
KAVRIN_END_CLASS()
