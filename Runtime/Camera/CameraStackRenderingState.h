#pragma once

// What a camera stack keeps while it renders: the table of built-in render textures the render
// loops ask for by type (made on the first request of a stack, returned to the temporary pool
// after it), and the stack's target kind. Camera code owns one per stack being rendered.

#include <cstdint>

class RenderTexture;

class CameraStackRenderingState
{
public:
    enum { kBuiltinTextureCount = 20 };
    // Type 1 is the active colour target, never stored.
    enum { kBuiltinTextureCurrentActive = 1 };

    CameraStackRenderingState() = default;
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;
    ~CameraStackRenderingState() { ReleaseBuiltinTextures(); }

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

    bool AllowsDynamicResolution() const { return m_AllowsDynamicResolution; }
    void SetAllowsDynamicResolution(bool allow) { m_AllowsDynamicResolution = allow; }

    RenderTexture* m_BuiltinTextures[kBuiltinTextureCount] = {};
    int m_StereoTargetType = 0;
    bool m_AllowsDynamicResolution = false;
};
