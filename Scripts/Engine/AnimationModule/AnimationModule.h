#pragma once

// The animation module's script classes ("ZolvaEngine.AnimationModule.dll"): layouts other files
// of the module share.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/TrackedReference.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kAnimationModuleAssembly[] = "ZolvaEngine.AnimationModule.dll";

struct Motion { Object base; };
struct AnimationClip { Motion base; };
struct Animation { Behaviour base; };
struct Animator { Behaviour base; };
struct AnimationState { TrackedReference base; };
struct RuntimeAnimatorController { Object base; };

enum class PlayMode : int32_t { StopSameLayer = 0, StopAll = 4 };
enum class WrapMode : int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
enum class StateInfoIndex : int32_t { CurrentState = 0, NextState = 1, ExitState = 2, InterruptedState = 3 };

// Filled by the native side: nine 32-bit fields, the fourth the normalised time.
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36 && offsetof(AnimatorStateInfo, m_NormalizedTime) == 12);

// The native side copies this field block when the event is added to a clip: the seven fields
// scripts set, then where a fired event came from (nothing sets those here).
struct AnimationEvent
{
    kavrin::Object header;
    float time;
    kavrin::String* functionName;
    kavrin::String* stringParameter;
    Object* objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t m_Source;
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
};
}

namespace ZolvaEngine
{
// Animator.SetFloat(name, value), for the app's scripts to call directly.
void Animator_SetFloat(Animator* self, kavrin::String* name, float value);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Motion);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AnimationClip);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AnimationEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Animation);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Animation_Enumerator);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AnimationState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Animator);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AnimatorStateInfo);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PlayMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WrapMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_StateInfoIndex);
