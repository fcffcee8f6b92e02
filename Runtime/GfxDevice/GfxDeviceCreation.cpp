/*
 * Brings the main-thread graphics device up and down, and settles whether its calls run directly
 * or through a client in front of the real device. InitializeGfxDevice picks a threading mode,
 * CreateGfxDevice narrows it to what the renderer allows, and CreateClientGfxDevice builds the
 * objects with the installed factory. The mode lives in one file-level variable that these steps
 * read and rewrite, so their order matters. A factory has to be installed first, or creation
 * yields null. DestroyGfxDevice takes things down in reverse: the main device, then the real one
 * behind a client.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/ProcessorCount.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    int g_ThreadingMode = kGfxThreadingModeDirect;
    RealGfxDeviceFactory g_Factory = nullptr;

    bool Flag(const BootConfig::Data& config, const BootConfig::Parameter<bool>& option)
    {
        // A key that is absent reads as the default (false); a bare key reads as true.
        if (!BootConfig::HasKey(config, option.GetKey()))
            return false;
        return BootConfig::ParseBool(BootConfig::GetValue(config, option.GetKey(), 0), false);
    }
}

GfxThreadingMode GetGfxThreadingMode() { return (GfxThreadingMode)g_ThreadingMode; }
void SetGfxThreadingMode(int mode) { g_ThreadingMode = mode; }
void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory) { g_Factory = factory; }

int DetermineThreadingMode(const BootConfig::Data& config, bool interactive, int processorCount)
{
    // The three forcing keys are tested before the session type, and the first one set wins: with
    // both the direct and the threaded key present, the result is direct.
    if (Flag(config, GfxBootOptions::forceGfxDirect))
        return kGfxThreadingModeDirect;
    if (Flag(config, GfxBootOptions::forceGfxST))
        return kGfxThreadingModeNonThreaded;
    if (Flag(config, GfxBootOptions::forceGfxMT))
        return kGfxThreadingModeThreaded;
    // The disabling key counts only in this branch. Without forcing keys, an interactive session
    // gets direct on 1 processor and threaded on 8, while a batch run on 8 gets the client without
    // a worker.
    if (interactive)
        return Flag(config, GfxBootOptions::gfxDisableMTRendering) || processorCount < 2 ? kGfxThreadingModeDirect : kGfxThreadingModeThreaded;
    return kGfxThreadingModeNonThreaded;
}

int DetermineThreadingMode()
{
    return DetermineThreadingMode(BootConfig::GetGlobalConfig(), IsInteractiveSession(), systeminfo::GetProcessorCount());
}

int AdjustThreadingMode(int mode, int renderer)
{
    switch (renderer)
    {
    case 2: case 4: case 12: case 13: case 14: case 16: case 18: case 21: case 22: case 23:
        break;
    // A renderer that is not listed loses any requested mode: renderer 5 with mode 2 comes back as
    // 0.
    default:
        return kGfxThreadingModeDirect;
    }
    if ((mode == 3 || mode == 4) && (renderer == 8 || renderer == 11 || renderer == 22))
        mode = 2;
    // Runs after the step above, so a 4 already lowered to 2 stays 2 (renderer 22). Renderer 4
    // turns mode 4 into 3, and renderer 21 keeps 4.
    if (mode == 4 && !(renderer == 13 || renderer == 18 || renderer == 21 || renderer == 23))
        mode = 3;
    return mode;
}

GfxDevice* CreateRealGfxDevice(int renderer)
{
    // The calling thread becomes the owner before the factory runs, so the device is already owned
    // while it is being built.
    SetRealGfxDeviceThreadOwnership(pthread_self());
    return g_Factory != nullptr ? g_Factory(renderer) : nullptr;
}

GfxDevice* CreateClientGfxDevice(int renderer, int options)
{
    if (g_ThreadingMode == kGfxThreadingModeDirect)
    {
        GfxDevice* real = CreateRealGfxDevice(renderer);
        SetRealGfxDevice(real);
        SetRealGfxDeviceThreadOwnership(pthread_self());
        return real;
    }
    const bool threaded = IsThreadedGfxMode(g_ThreadingMode);
    PrintfConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDevice* real = CreateRealGfxDevice(renderer);
    // Leaving here keeps a failed creation from installing a real device or making a client around
    // null.
    if (real == nullptr)
        return nullptr;
    SetRealGfxDevice(real);
    // The worker thread starts only once client and real device are linked (the constructor).
    GfxDeviceClient* client = new GfxDeviceClient(real, threaded, GfxDeviceClient::kDefaultRingSize, true);
    // The constructor may already have started the worker, so the direct call on the real device
    // is made between taking and giving back thread ownership.
    client->AcquireThreadOwnership();
    real->SetRenderingThread(false);
    client->ReleaseThreadOwnership();
    return client;
}

namespace
{
    // Set by the first teardown and not cleared afterwards, so each later successful
    // initialization announces a recreated device.
    bool s_DeviceWasDestroyed = false;
}

GfxDevice* CreateGfxDevice(int renderer, int options)
{
    // CreateClientGfxDevice reads the global mode, so the narrowed value has to be stored before
    // the call. On failure the old value returns, and a further attempt with another renderer
    // starts from the requested mode rather than the narrowed one.
    const int previous = g_ThreadingMode;
    g_ThreadingMode = AdjustThreadingMode(g_ThreadingMode, renderer);
    GfxDevice* device = CreateClientGfxDevice(renderer, options);
    if (device == nullptr)
        g_ThreadingMode = previous;
    return device;
}

GfxDevice* InitializeGfxDevice(int rendererIndex)
{
    // Replaces whatever SetGfxThreadingMode stored earlier.
    g_ThreadingMode = DetermineThreadingMode();
    const int renderer = rendererIndex == 2 ? 8 : rendererIndex == 3 ? 11 : rendererIndex == 4 ? 16 : 4;
    GfxDevice* device = CreateGfxDevice(renderer, 0);
    if (device == nullptr)
        return nullptr;
    SetGfxDevice(device);
    if (g_ThreadingMode == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThreadOwnership(pthread_self());
    }
    GetMeshVertexFormatManager().OnGfxDeviceCreated();
    // A device made after an earlier one was destroyed holds none of its resources: those who
    // keep device-dependent state make it again.
    if (s_DeviceWasDestroyed)
        GetGfxDeviceCallbacks().afterDeviceRecreated.Invoke();
    return device;
}

void DestroyRealGfxDevice()
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // Cleared before the delete, so a lookup made during destruction does not find a dying object.
    SetRealGfxDevice(nullptr);
    delete real;
}

void DestroyGfxDevice()
{
    GfxDevice* main = GetGfxDevicePtr();
    if (main == nullptr)
        return;
    // Resources made on this device die with it; their owners drop them while it still exists.
    GetGfxDeviceCallbacks().deviceResourcesInvalidated.Invoke();
    s_DeviceWasDestroyed = true;
    GetMeshVertexFormatManager().OnGfxDeviceDestroyed();
    GfxDevice::ReleaseInternalSkinningKernels();
    // Has to be worked out before the delete, while both pointers still refer to live objects.
    // Different pointers mean a client stands in front of the real device.
    const bool client = main != GetRealGfxDeviceUnchecked();
    // The client's destructor stops the worker after everything it recorded has run.
    delete main;
    SetGfxDevice(nullptr);
    if (!client)
    {
        SetRealGfxDevice(nullptr); // the same object, already destroyed
        return;
    }
    // With the client gone no worker uses the real device any more, so this thread takes ownership
    // and destroys it here.
    SetRealGfxDeviceThreadOwnership(pthread_self());
    DestroyRealGfxDevice();
}
