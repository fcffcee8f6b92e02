// Sample.Spinner: the sample scene's script component. It reports its lifecycle to the log, starts
// Start as a coroutine that resumes on the next frame, at the next fixed step, at the end of a frame
// and after a tenth of a second, and lifts its transform a little every frame (reporting the first
// few frames).

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdio>

namespace Sample
{
inline constexpr const char kAppAssembly[] = "App.dll";

struct Spinner
{
    ZolvaEngine::MonoBehaviour base;
    int32_t m_Updates;
    float m_Step;
};

namespace
{
using namespace ZolvaEngine;

constexpr int kReportedUpdates = 3;

Object* Self(Spinner* self)
{
    return &self->base.base.base.base;
}

void Report(Spinner* self, const char* text)
{
    Debug_LogText(LogType::Log, text, Self(self));
}

void Spinner_ctor(Spinner* self)
{
    self->m_Step = 0.01f;
}

void Spinner_Awake(Spinner* self) { Report(self, "Spinner: Awake"); }
void Spinner_OnEnable(Spinner* self) { Report(self, "Spinner: OnEnable"); }
void Spinner_OnDisable(Spinner* self) { Report(self, "Spinner: OnDisable"); }
void Spinner_OnDestroy(Spinner* self) { Report(self, "Spinner: OnDestroy"); }

kavrin::IEnumerator* Spinner_Start(Spinner* self)
{
    Report(self, "Spinner: Start");
    co_yield nullptr;
    Report(self, "Spinner: Start resumed on the next frame");
    co_yield kavrin_object_new(ZolvaEngine_WaitForFixedUpdate);
    Report(self, "Spinner: Start resumed at the fixed step");
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    Report(self, "Spinner: Start resumed at the end of the frame");
    co_yield NewWaitForSeconds(0.1f);
    Report(self, "Spinner: Start resumed after 0.1 seconds");
}

void Spinner_Update(Spinner* self)
{
    Transform* transform = Component_get_transform(&self->base.base.base);
    Vector3 position = Transform_get_position(transform);
    position.y += self->m_Step;
    Transform_set_position(transform, position);
    if (++self->m_Updates <= kReportedUpdates)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Spinner: Update %d moved the transform to (%.2f, %.2f, %.2f)", self->m_Updates,
                      position.x, position.y, position.z);
        Report(self, text);
    }
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_Spinner, Spinner, kAppAssembly, "public class Sample.Spinner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_Step, "private")
    KAVRIN_METHOD(Spinner_ctor, "public .ctor()")
    KAVRIN_METHOD(Spinner_Awake, "private Awake()")
    KAVRIN_METHOD(Spinner_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(Spinner_Start, "private Start()")
    KAVRIN_METHOD(Spinner_Update, "private Update()")
    KAVRIN_METHOD(Spinner_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(Spinner_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()
