// Sample.LimbBender: bends the sample's skinned limb by its Animator's "Bend" float. Each update
// sets Bend to 0.5 - 0.5 cos(2 pi t / m_Period) at Time.time t, so the limb's blend tree swings
// from the straight clip to the bent one and back once a period.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cmath>

namespace Sample
{
inline constexpr const char kLimbBenderAssembly[] = "App.dll";

struct LimbBender
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Animator* m_Animator;
    float m_Period;
    // Made once: the name is passed every frame, and a steady frame allocates nothing managed.
    kavrin::String* m_Parameter;
};
}

namespace Sample
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(LimbBenderTime, "ZolvaEngine.Time::get_time()", float());

void LimbBender_ctor(LimbBender* self)
{
    self->m_Period = 3.0f;
    self->m_Parameter = kavrin_string_new("Bend");
}

void LimbBender_Update(LimbBender* self)
{
    if (self->m_Animator == nullptr || self->m_Parameter == nullptr || !(self->m_Period > 0.0f))
        return;
    const float t = LimbBenderTime();
    const float bend = 0.5f - 0.5f * std::cos(6.28318530717958647692f * t / self->m_Period);
    Animator_SetFloat(self->m_Animator, self->m_Parameter, bend);
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_LimbBender, LimbBender, kLimbBenderAssembly, "public class Sample.LimbBender : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Animator, "public")
    KAVRIN_FIELD(m_Period, "public")
    KAVRIN_FIELD(m_Parameter, "private")
    KAVRIN_METHOD(LimbBender_ctor, "public .ctor()")
    KAVRIN_METHOD(LimbBender_Update, "private Update()")
KAVRIN_END_CLASS()
