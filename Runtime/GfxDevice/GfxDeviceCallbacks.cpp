#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"

GfxDeviceCallbacks& GetGfxDeviceCallbacks()
{
    // Process-wide and never torn down: registrations may outlive any one device.
    static GfxDeviceCallbacks* s_Callbacks = new GfxDeviceCallbacks();
    return *s_Callbacks;
}
