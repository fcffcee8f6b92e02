#pragma once

// The platform surface device over the main graphics device: render surfaces, the back buffer,
// the active target, texture ids and finishing go to GfxDevice. Installed when the device has
// been created, removed when it is destroyed.

class GfxDevice;

// Installs the adapter over the given device (null removes it, when it is installed).
void InstallGfxDeviceSurfaces(GfxDevice* device);
