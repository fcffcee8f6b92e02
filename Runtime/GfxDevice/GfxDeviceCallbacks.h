#pragma once

// The graphics layer's two engine-wide callback lists (no arguments). Subsystems that keep
// device-dependent state register here: the text module rebuilds its font textures from the
// first and discards its cached text meshes from the second. The device invokes them when its
// resources were recreated (after a device reset or a context loss).

#include "Runtime/Utilities/CallbackArray.h"

struct GfxDeviceCallbacks
{
    CallbackArray afterDeviceRecreated;
    CallbackArray deviceResourcesInvalidated;
};

GfxDeviceCallbacks& GetGfxDeviceCallbacks();
