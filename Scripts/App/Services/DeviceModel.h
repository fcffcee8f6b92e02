#pragma once

// App.DeviceModel: the device family (tablet or not) and its generation from the hardware model
// identifier of the native-views plug-in, and the version check that starts the rating and
// feedback prompts again after an update. DetectDevice runs once at start-up, before the first
// reader of IsTablet (the boot scene's loader calls it).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct DeviceModel
{
    ZolvaEngine::MonoBehaviour base;
};

// The family prefixes of the model identifier and their generation floors.
inline constexpr const char kDeviceModelFirstFamily[] = "Tablet";   // 6 characters: a tablet
inline constexpr const char kDeviceModelSecondFamily[] = "iPad";    // 4 characters: a tablet
inline constexpr const char kDeviceModelThirdFamily[] = "iPod";     // 4 characters: not a tablet
// The preference keys of the version check.
inline constexpr const char kDeviceModelVersionKey[] = "app.version";
inline constexpr const char kDeviceModelNewVersionKey[] = "app.version.isNew";

void DeviceModel_ctor(DeviceModel* self);
bool DeviceModel_get_IsTablet();
void DeviceModel_set_IsTablet(bool value);
int32_t DeviceModel_get_Generation();
void DeviceModel_set_Generation(int32_t value);

void DeviceModel_DetectDevice();
void DeviceModel_CheckVersion();
// isTablet = flag; generation = the number from character `prefixLength` on; true when it is at
// least `minimum`. A remainder that is not a number is logged and reads as generation 0.
bool DeviceModel_ParseModel(kavrin::String* part, int32_t prefixLength, int32_t minimum, bool flag);

// Back to process start: not a tablet, generation 0.
void DeviceModel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_DeviceModel);
