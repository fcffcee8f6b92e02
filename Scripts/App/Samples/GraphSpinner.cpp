// Sample.GraphSpinner: turns its game object about y from a playable graph. Start builds a graph
// (game time) with one script playable, Sample.SpinBehaviour, as the source of a script output.
// The behaviour logs each frame's delta, weight and local time in PrepareFrame, and in
// ProcessFrame turns the transform by effective speed x delta (radians) from its starting
// rotation, logging the rotation it reads back. The component changes the playable's speed to 2
// at update 60, pauses it at update 120 and plays it again at update 150 (each logged), and logs
// every frame's delta time; m_Delay makes the playable wait that long before it plays.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Playables.h"

#include <cmath>
#include <cstdio>

namespace Sample
{
inline constexpr const char kGraphSpinnerAssembly[] = "App.dll";

struct SpinBehaviour
{
    kavrin::Object header;
    ZolvaEngine::Transform* m_Target;
    ZolvaEngine::Quaternion m_Start;
    double m_Angle;
    int32_t m_Update;
};

struct GraphSpinner
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Playables::PlayableGraph m_Graph;
    ZolvaEngine::Playables::Playable m_Playable;
    SpinBehaviour* m_Behaviour;
    int32_t m_Updates;
    int32_t m_SpeedUpdate;
    int32_t m_PauseUpdate;
    int32_t m_PlayUpdate;
    // Seconds the playable waits before it plays (a scene may set it).
    double m_Delay;
};
}

KAVRIN_DECLARE_CLASS(Sample_SpinBehaviour);

namespace Sample
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::Playables;

KAVRIN_EXTERN(GraphSpinnerDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());

void GraphSpinnerLog(Object* context, const char* text) { Debug_LogText(LogType::Log, text, context); }

// The turn about y by `angle` radians applied after the start rotation.
Quaternion GraphSpinnerTurn(Quaternion start, double angle)
{
    const float s = (float)std::sin(angle * 0.5), c = (float)std::cos(angle * 0.5);
    return Quaternion{c * start.x + s * start.z, c * start.y + s * start.w, c * start.z - s * start.x, c * start.w - s * start.y};
}

void SpinBehaviour_ctor(SpinBehaviour*) {}

void SpinBehaviour_PrepareFrame(SpinBehaviour* self, Playable playable, FrameData info)
{
    char text[192];
    std::snprintf(text, sizeof(text), "GraphSpinner: update %d prepare delta %.9g weight %.9g time %.9g", self->m_Update,
                  FrameData_get_deltaTime(&info), FrameData_get_weight(&info), PlayableExtensions_GetTime(playable));
    GraphSpinnerLog(nullptr, text);
}

void SpinBehaviour_ProcessFrame(SpinBehaviour* self, Playable, FrameData info, kavrin::Object*)
{
    if (self->m_Target == nullptr)
        return;
    self->m_Angle += (double)FrameData_get_effectiveSpeed(&info) * info.m_DeltaTime;
    Transform_set_localRotation(self->m_Target, GraphSpinnerTurn(self->m_Start, self->m_Angle));
    const Quaternion q = Transform_get_localRotation(self->m_Target);
    char text[192];
    std::snprintf(text, sizeof(text), "GraphSpinner: update %d process delta %.9g speed %.9g rotation (%.9g, %.9g, %.9g, %.9g)",
                  self->m_Update, info.m_DeltaTime, FrameData_get_effectiveSpeed(&info), q.x, q.y, q.z, q.w);
    GraphSpinnerLog(nullptr, text);
}

void SpinBehaviour_OnGraphStart(SpinBehaviour* self, Playable)
{
    char text[96];
    std::snprintf(text, sizeof(text), "GraphSpinner: update %d graph started", self->m_Update);
    GraphSpinnerLog(nullptr, text);
}

Object* GraphSpinnerSelf(GraphSpinner* self) { return &self->base.base.base.base; }

void GraphSpinner_ctor(GraphSpinner* self)
{
    self->m_SpeedUpdate = 60;
    self->m_PauseUpdate = 120;
    self->m_PlayUpdate = 150;
}

void GraphSpinner_Start(GraphSpinner* self)
{
    Transform* transform = Component_get_transform(&self->base.base.base);
    self->m_Graph = PlayableGraph_Create(kavrin_string_new("GraphSpinner"));
    PlayableGraph_SetTimeUpdateMode(&self->m_Graph, DirectorUpdateMode::GameTime);
    ScriptPlayable<SpinBehaviour> playable = ScriptPlayable<SpinBehaviour>::Create(self->m_Graph, Sample_SpinBehaviour);
    self->m_Behaviour = playable.GetBehaviour();
    self->m_Behaviour->m_Target = transform;
    self->m_Behaviour->m_Start = Transform_get_localRotation(transform);
    self->m_Behaviour->m_Update = self->m_Updates;
    self->m_Playable = playable;
    // Local time stops at 2.5 seconds (the default wrap mode holds it at the end); the turn goes on.
    PlayableExtensions_SetDuration(self->m_Playable, 2.5);
    if (self->m_Delay > 0)
        PlayableExtensions_SetDelay(self->m_Playable, self->m_Delay);
    PlayableOutput output = ScriptPlayableOutput_Create(self->m_Graph, kavrin_string_new("Spin"));
    PlayableOutputExtensions_SetSourcePlayable(output, self->m_Playable);
    PlayableGraph_Play(&self->m_Graph);
    GraphSpinnerLog(GraphSpinnerSelf(self), "GraphSpinner: the graph plays");
}

void GraphSpinner_Update(GraphSpinner* self)
{
    const int32_t update = ++self->m_Updates;
    if (self->m_Behaviour == nullptr)
        return;
    self->m_Behaviour->m_Update = update;
    char text[96];
    // The frame's delta as the graph will see it (game time), also for frames the playable waits.
    std::snprintf(text, sizeof(text), "GraphSpinner: update %d frame delta %.9g", update, GraphSpinnerDeltaTime());
    GraphSpinnerLog(GraphSpinnerSelf(self), text);
    if (update == self->m_SpeedUpdate)
    {
        PlayableExtensions_SetSpeed(self->m_Playable, 2.0);
        std::snprintf(text, sizeof(text), "GraphSpinner: update %d set the speed to %.9g", update, PlayableExtensions_GetSpeed(self->m_Playable));
        GraphSpinnerLog(GraphSpinnerSelf(self), text);
    }
    if (update == self->m_PauseUpdate)
    {
        PlayableExtensions_Pause(self->m_Playable);
        std::snprintf(text, sizeof(text), "GraphSpinner: update %d paused the playable", update);
        GraphSpinnerLog(GraphSpinnerSelf(self), text);
    }
    if (update == self->m_PlayUpdate)
    {
        PlayableExtensions_Play(self->m_Playable);
        std::snprintf(text, sizeof(text), "GraphSpinner: update %d played the playable again", update);
        GraphSpinnerLog(GraphSpinnerSelf(self), text);
    }
}

void GraphSpinner_OnDestroy(GraphSpinner* self)
{
    if (PlayableGraph_IsValid(&self->m_Graph))
        PlayableGraph_Destroy(&self->m_Graph);
    self->m_Behaviour = nullptr;
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_SpinBehaviour, SpinBehaviour, kGraphSpinnerAssembly,
                   "public class Sample.SpinBehaviour : ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_FIELD(m_Target, "private")
    KAVRIN_FIELD(m_Start, "private")
    KAVRIN_FIELD(m_Angle, "private")
    KAVRIN_FIELD(m_Update, "private")
    KAVRIN_METHOD(SpinBehaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(SpinBehaviour_PrepareFrame, "public PrepareFrame(playable, info)")
    KAVRIN_METHOD(SpinBehaviour_ProcessFrame, "public ProcessFrame(playable, info, playerData)")
    KAVRIN_METHOD(SpinBehaviour_OnGraphStart, "public OnGraphStart(playable)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Sample_GraphSpinner, GraphSpinner, kGraphSpinnerAssembly, "public class Sample.GraphSpinner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Graph, "private")
    KAVRIN_FIELD(m_Playable, "private")
    KAVRIN_FIELD(m_Behaviour, "private")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_SpeedUpdate, "public")
    KAVRIN_FIELD(m_PauseUpdate, "public")
    KAVRIN_FIELD(m_PlayUpdate, "public")
    KAVRIN_FIELD(m_Delay, "public")
    KAVRIN_METHOD(GraphSpinner_ctor, "public .ctor()")
    KAVRIN_METHOD(GraphSpinner_Start, "private Start()")
    KAVRIN_METHOD(GraphSpinner_Update, "private Update()")
    KAVRIN_METHOD(GraphSpinner_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()
