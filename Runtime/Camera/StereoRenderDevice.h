#pragma once

// The head-mounted display's side of stereo rendering. No such device exists on this platform:
// the slot stays empty in the player and tests install a fake to drive the stereo paths.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;
class RenderTexture;
struct RenderTextureDescriptor;

class StereoRenderDevice
{
public:
    virtual ~StereoRenderDevice() = default;
    virtual bool IsActive() const = 0;
    // The device's own field of view, which a game camera rendering in stereo takes.
    virtual float GetFieldOfView() const = 0;
    // The texture of an eye (null when the device draws to the screen).
    virtual RenderTexture* GetEyeTexture(int eye) const = 0;
    // The eye texture's description; false when the device has none.
    virtual bool GetEyeTextureDesc(RenderTextureDescriptor& desc) const = 0;
    // A camera's stereo render begins: the aspect it should use (0: keep its own).
    virtual float BeginCamera(Camera& camera, int firstEye, int stereoMode, const Rectf& normalizedViewport) = 0;
    virtual bool WantsCombinedCull() const = 0;
    virtual Matrix4x4f GetCullingView() const = 0;
    virtual Matrix4x4f GetCullingProjection() const = 0;
    virtual void BeginEye(int eye, int stereoMode) = 0;
    virtual void EndEye(int eye) = 0;
    // Deferred stacks cannot share the device's eye textures: told before each stack.
    virtual void SetAllowsSharedEyeTexture(bool allow) { (void)allow; }
};

// The installed device (null without one).
StereoRenderDevice* GetStereoRenderDevice();
void SetStereoRenderDevice(StereoRenderDevice* device);
