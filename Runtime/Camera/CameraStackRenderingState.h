#pragma once

// Camera stacks: consecutive cameras that draw to the same target with equal keys render as one
// stack. What a stack keeps while it renders: the table of built-in render textures the render
// loops ask for by type (made on the first request of a stack, returned to the temporary pool
// after it), where its cameras draw (the target type and the stack's own intermediate or eye
// textures) and which of its cameras is current.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>
#include <list>

class Camera;
class RenderSurfaceBase;
class RenderTexture;
struct RenderTextureDescriptor;

// What makes cameras share a stack, compared field by field.
struct CameraStackKey
{
    float viewport[4];
    RenderTexture* targetTexture;
    RenderSurfaceBase* colorSurfaces[8];
    int32_t nonBackBufferColorCount;
    RenderSurfaceBase* depthSurface;
    int32_t zero;
    int32_t stereo;
    int32_t stereoMode;

    static CameraStackKey FromCamera(const Camera& camera);
    bool operator==(const CameraStackKey& other) const;
    bool operator!=(const CameraStackKey& other) const { return !(*this == other); }
};

// One group of consecutive cameras with equal keys and the OR of their flags.
struct CameraStack
{
    dynamic_array<InstanceID> m_Cameras;
    CameraStackKey m_Key;
    bool m_NeedsIntermediate = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_HasCommandBuffers = false;

    CameraStack() : m_Cameras(kMemRenderer), m_Key() {}
};

// The enabled cameras of the list grouped into stacks (only neighbours merge).
void BuildCameraStacks(const std::list<PPtr<Camera>>& cameras, dynamic_array<CameraStack>& outStacks);
// 1 without multisampling support, else the quality level's anti-aliasing clamped to 1..8.
int GetQualityAntiAliasing();
// The colour format (a RenderTextureFormat) of a camera's intermediate texture.
int GetCameraTargetColorFormat(bool hdr, bool deferred, bool no10Bit);

class CameraStackRenderingState
{
public:
    enum { kBuiltinTextureCount = 20 };
    // Type 1 is the active colour target, never stored.
    enum { kBuiltinTextureCurrentActive = 1 };
    // Where the stack's cameras draw.
    enum TargetType
    {
        kTargetIntermediate = 0,   // the stack's own camera-sized texture
        kTargetTexture = 1,        // the target texture or the first explicit colour surface's
        kTargetScreen = 2,
        kTargetStereoStack = 3,    // the stack's eye textures, the device's for the last camera
        kTargetStereoDevice = 4,   // the device's eye texture of the current eye
        kTargetStereoMSAA = 5,     // the stack's multisampled eye textures
    };
    // One texture, or one per eye.
    struct StereoRenderTexture
    {
        RenderTexture* textures[2] = {nullptr, nullptr};
        int count = 0;
    };

    CameraStackRenderingState() = default;
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;
    ~CameraStackRenderingState()
    {
        FinishStereoTarget();
        ReleaseBuiltinTextures();
    }

    // The stack's texture of that type, borrowed from the pool on the first request; later
    // requests in the stack get the same texture whatever they ask. Null when the pool cannot
    // give one (warned; the next request tries again) or the type is out of range.
    RenderTexture* GetBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags,
                                     int antiAliasing, uint32_t memoryless);
    // The stored texture of the type (null when none or out of range); type 1 is the active target.
    RenderTexture* GetExistingBuiltinTexture(int type) const;
    // Every stored texture back to the pool, the table emptied.
    void ReleaseBuiltinTextures();

    // The built-in texture of a type as a camera answers it for command buffers: 4 its
    // depth-normals texture, 3 its depth texture, 2 its current target; otherwise null outside a
    // stack (stack null), the active colour target for 1, else the stack's entry.
    static RenderTexture* ResolveCameraBuiltinTexture(int type, RenderTexture* depthNormals, RenderTexture* depth, RenderTexture* currentTarget,
                                                      const CameraStackRenderingState* stack);

    // The target texture's dynamic scale; without one, the first target surface's (or the depth
    // surface's); with neither, the stack's dynamic-resolution flag.
    bool AllowsDynamicResolution() const;
    void SetAllowsDynamicResolution(bool allow) { m_DynamicResolution = allow; }

    // A stack of the render manager, or a single camera of a stand-alone render.
    void BeginStack(const CameraStack& stack, bool isFirst);
    void BeginSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera);
    Camera* GetCurrentCamera() const;
    bool IsLastCamera() const { return m_CurrentCamera != kInstanceIDNone && m_CurrentCamera == m_LastCamera; }
    // The current camera's target (made on first use for types 0, 3 and 5).
    RenderTexture* GetOrCreateTargetTexture();
    // Where the current camera drew (source) or where its filtered result goes (destination).
    RenderTexture* GetTargetTexture(bool destination) const;
    RenderTexture* GetDisplayTargetTexture() const;
    RenderTexture* GetStereoTargetTexture(bool destination) const;
    RenderTexture* GetStackTargetTexture() const { return m_Key.targetTexture; }
    void SetTargetTexture(RenderTexture* texture) { m_Key.targetTexture = texture; }
    // The eye or intermediate textures back to the pool.
    void FinishStereoTarget();
    // The target-type rule for the stack's flags and key.
    int ComputeTargetType() const;
    // The descriptions the stack's own textures are made with.
    void GetIntermediateDescription(RenderTextureDescriptor& desc) const;

    RenderTexture* m_BuiltinTextures[kBuiltinTextureCount] = {};
    StereoRenderTexture m_StereoRenderTexture;
    int m_TargetType = kTargetIntermediate;
    InstanceID m_CurrentCamera = kInstanceIDNone;
    InstanceID m_FirstCamera = kInstanceIDNone;
    InstanceID m_LastCamera = kInstanceIDNone;
    InstanceID m_LeftEyeCamera = kInstanceIDNone;
    InstanceID m_RightEyeCamera = kInstanceIDNone;
    CameraStackKey m_Key = {};
    bool m_NeedsIntermediate = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_IsFirstStack = false;
    bool m_HasCommandBuffers = false;
    int m_EyeIndex = 0;
};

// A one-camera stack for a stand-alone render: made current in the render manager with the
// camera, the previous current camera and stack put back when it ends.
class StandaloneCameraStackScope
{
public:
    explicit StandaloneCameraStackScope(Camera& camera);
    ~StandaloneCameraStackScope();
    StandaloneCameraStackScope(const StandaloneCameraStackScope&) = delete;
    StandaloneCameraStackScope& operator=(const StandaloneCameraStackScope&) = delete;

private:
    CameraStackRenderingState m_State;
    InstanceID m_PreviousCamera;
    CameraStackRenderingState* m_PreviousStack;
};
