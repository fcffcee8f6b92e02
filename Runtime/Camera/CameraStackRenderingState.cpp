#include "Runtime/Camera/CameraStackRenderingState.h"

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

RenderTexture* CameraStackRenderingState::GetBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, int readWrite,
                                                            uint32_t flags, int antiAliasing, uint32_t memoryless)
{
    if (type == kBuiltinTextureCurrentActive)
        return RenderTexture::GetActive();
    if (type < 0 || type >= kBuiltinTextureCount)
        return nullptr;
    if (m_BuiltinTextures[type] != nullptr)
        return m_BuiltinTextures[type];
    if (AllowsDynamicResolution())
        flags |= TempBufferFlags::kDynamicScale;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(width, height, 1, depthFormat, colorFormat, readWrite, flags, antiAliasing, memoryless)
                                             : nullptr;
    if (texture == nullptr)
        WarningStringFormat("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type, width, height,
                            colorFormat, depthFormat);
    m_BuiltinTextures[type] = texture;
    return texture;
}

RenderTexture* CameraStackRenderingState::GetExistingBuiltinTexture(int type) const
{
    if (type == kBuiltinTextureCurrentActive)
        return RenderTexture::GetActive();
    return type >= 0 && type < kBuiltinTextureCount ? m_BuiltinTextures[type] : nullptr;
}

void CameraStackRenderingState::ReleaseBuiltinTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture*& texture : m_BuiltinTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}

RenderTexture* CameraStackRenderingState::ResolveCameraBuiltinTexture(int type, RenderTexture* depthNormals, RenderTexture* depth,
                                                                      RenderTexture* currentTarget, const CameraStackRenderingState* stack)
{
    switch (type)
    {
        case 4:
            return depthNormals;
        case 3:
            return depth;
        case 2:
            return currentTarget;
        default:
            return stack != nullptr ? stack->GetExistingBuiltinTexture(type) : nullptr;
    }
}
