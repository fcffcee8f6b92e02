// Sample.FloorProbe: on its first frame casts a 2D ray straight down from its object's position
// and logs how far below the first collider lies ("FloorProbe: floor at 1.2500 below Probe"), or
// "FloorProbe: no floor below Probe" when the ray meets nothing.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include <cstdio>
#include <string>

namespace Sample
{
inline constexpr const char kFloorProbeAssembly[] = "App.dll";

struct FloorProbe
{
    ZolvaEngine::MonoBehaviour base;
};

namespace
{
using namespace ZolvaEngine;

void FloorProbe_ctor(FloorProbe*) {}

void FloorProbe_Start(FloorProbe* self)
{
    Component* component = &self->base.base.base;
    Object* object = &component->base;
    const Vector3 at = Transform_get_position(Component_get_transform(component));
    const RaycastHit2D hit = Physics2D_Raycast(Vector2{at.x, at.y}, Vector2{0.0f, -1.0f});
    std::string text = "FloorProbe: ";
    if (hit.m_Collider != 0)
    {
        char distance[48];
        std::snprintf(distance, sizeof(distance), "floor at %.4f below", (double)hit.m_Distance);
        text += distance;
    }
    else
        text += "no floor below";
    if (kavrin::String* name = Object_get_name(object))
        text += ' ' + kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(name), kavrin_string_length(name));
    Debug_LogText(LogType::Log, text.c_str(), object);
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_FloorProbe, FloorProbe, kFloorProbeAssembly, "public class Sample.FloorProbe : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(FloorProbe_ctor, "public .ctor()")
    KAVRIN_METHOD(FloorProbe_Start, "private Start()")
KAVRIN_END_CLASS()
