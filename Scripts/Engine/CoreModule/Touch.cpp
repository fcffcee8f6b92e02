// ZolvaEngine.Touch: one touch as the native input manager copies it whole into the caller's
// record (68 bytes); the accessors return the fields unchanged.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstddef>

namespace ZolvaEngine
{
namespace
{
int32_t Touch_get_fingerId(Touch* self) { return self->m_FingerId; }
Vector2 Touch_get_position(Touch* self) { return self->m_Position; }
Vector2 Touch_get_deltaPosition(Touch* self) { return self->m_PositionDelta; }
int32_t Touch_get_tapCount(Touch* self) { return self->m_TapCount; }
int32_t Touch_get_phase(Touch* self) { return self->m_Phase; }
int32_t Touch_get_type(Touch* self) { return self->m_Type; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Touch, Touch, kCoreModuleAssembly, "public struct ZolvaEngine.Touch")
    KAVRIN_FIELD(m_FingerId, "private")
    KAVRIN_FIELD(m_Position, "private")
    KAVRIN_FIELD(m_RawPosition, "private")
    KAVRIN_FIELD(m_PositionDelta, "private")
    KAVRIN_FIELD(m_TimeDelta, "private")
    KAVRIN_FIELD(m_TapCount, "private")
    KAVRIN_FIELD(m_Phase, "private")
    KAVRIN_FIELD(m_Type, "private")
    KAVRIN_FIELD(m_Pressure, "private")
    KAVRIN_FIELD(m_maximumPossiblePressure, "private")
    KAVRIN_FIELD(m_Radius, "private")
    KAVRIN_FIELD(m_RadiusVariance, "private")
    KAVRIN_FIELD(m_AltitudeAngle, "private")
    KAVRIN_FIELD(m_AzimuthAngle, "private")
    KAVRIN_METHOD(Touch_get_fingerId, "public get_fingerId()")
    KAVRIN_METHOD(Touch_get_position, "public get_position()")
    KAVRIN_METHOD(Touch_get_deltaPosition, "public get_deltaPosition()")
    KAVRIN_METHOD(Touch_get_tapCount, "public get_tapCount()")
    KAVRIN_METHOD(Touch_get_phase, "public get_phase()")
    KAVRIN_METHOD(Touch_get_type, "public get_type()")
KAVRIN_END_CLASS()
