#pragma once

// Creating the main-thread device at graphics start-up: the threading mode (direct, client
// without a worker thread, or client with a worker thread), the real device, and tearing them
// down again.

#include "Runtime/Utilities/BootConfig.h"

class GfxDevice;

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreaded = 1,
    kGfxThreadingModeThreaded = 2,
};

GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(int mode);
inline bool IsThreadedGfxMode(int mode) { return mode >= 2 && mode <= 4; }

// The first rule that applies: forcing options, then interactive sessions (direct when
// multi-threaded rendering is disabled or with fewer than two processors), then batch runs.
int DetermineThreadingMode(const BootConfig::Data& config, bool interactive, int processorCount);
int DetermineThreadingMode();
int AdjustThreadingMode(int mode, int renderer);

// The real-device factory. No GPU back end is built into this layer: the back end (or a test)
// installs the function that makes its device for a renderer kind; without one no real device
// can be made.
typedef GfxDevice* (*RealGfxDeviceFactory)(int renderer);
void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory);

GfxDevice* CreateRealGfxDevice(int renderer);
GfxDevice* CreateClientGfxDevice(int renderer, int options);
GfxDevice* CreateGfxDevice(int renderer, int options);
// Platform renderer index 2 -> 8, 3 -> 11, 4 -> 16, else 4; installs the main device.
GfxDevice* InitializeGfxDevice(int rendererIndex);
// Destroys the main device (and, behind a client, the real device).
void DestroyGfxDevice();
void DestroyRealGfxDevice();
