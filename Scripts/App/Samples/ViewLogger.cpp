// Sample.ViewLogger: logs where the model camera comes to rest, so that a session's log shows the
// views a person saw: each time the camera has stood still for a frame at a place other than the
// one last logged, one line with its position, its angles and the orbit's distance and target.

#include "Scripts/App/Viewer/CameraOrbit.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cmath>
#include <cstdio>

namespace Sample
{
inline constexpr const char kViewLoggerAssembly[] = "App.dll";

struct ViewLogger
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Vector3 lastFrame;
    ZolvaEngine::Vector3 lastLogged;
    bool seen;
    bool logged;
};

namespace
{
float ViewLoggerGap(ZolvaEngine::Vector3 a, ZolvaEngine::Vector3 b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z); }

void ViewLogger_LateUpdate(ViewLogger* self)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(&self->base.base.base);
    const ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(transform);
    const bool still = self->seen && ViewLoggerGap(at, self->lastFrame) < 1e-5f;
    self->lastFrame = at;
    self->seen = true;
    if (!still || (self->logged && ViewLoggerGap(at, self->lastLogged) < 1e-4f))
        return;
    self->lastLogged = at;
    self->logged = true;
    const ZolvaEngine::Vector3 angles = ZolvaEngine::Transform_get_eulerAngles(transform);
    char line[320];
    App::CameraOrbit* orbit = App::CameraOrbit_get_Instance();
    if (orbit != nullptr)
        std::snprintf(line, sizeof(line), "ViewLogger: camera at rest at %.5f,%.5f,%.5f angles %.4f,%.4f,%.4f distance %.5f target %.5f,%.5f,%.5f",
                      double(at.x), double(at.y), double(at.z), double(angles.x), double(angles.y), double(angles.z), double(orbit->Distance),
                      double(orbit->Target.x), double(orbit->Target.y), double(orbit->Target.z));
    else
        std::snprintf(line, sizeof(line), "ViewLogger: camera at rest at %.5f,%.5f,%.5f angles %.4f,%.4f,%.4f", double(at.x), double(at.y),
                      double(at.z), double(angles.x), double(angles.y), double(angles.z));
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line, nullptr);
}
}
}

KAVRIN_BEGIN_CLASS(Sample_ViewLogger, Sample::ViewLogger, Sample::kViewLoggerAssembly, "public class Sample.ViewLogger : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(lastFrame, "[System.NonSerialized] private")
    KAVRIN_FIELD(lastLogged, "[System.NonSerialized] private")
    KAVRIN_FIELD(seen, "[System.NonSerialized] private")
    KAVRIN_FIELD(logged, "[System.NonSerialized] private")
    KAVRIN_METHOD(Sample::ViewLogger_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()
