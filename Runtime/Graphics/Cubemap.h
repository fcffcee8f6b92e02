#pragma once

// Six-faced textures. Cubemap is a Texture2D whose shared pixel block holds the six faces (each a
// square image with its mips); CubemapArray keeps any number of cubes in one plain buffer, slice
// after slice (cube 0 faces 0-5, cube 1 faces 0-5, ...), and is made by code only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureArrays.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class Cubemap : public Texture2D
{
    ZOLVA_DECLARE_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);

    int GetSliceCount() const override { return 6; }
    int GetDimension() const override { return kTexDimCUBE; }
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    // Square faces only, and a power-of-two size unless the device samples other sizes; then the
    // Texture2D set-up with six images whatever imageCount says.
    bool InitTexture(int width, int height, TextureFormat format, uint32_t flags = kTexFlagMipChain, int imageCount = 6, int mipCount = -1,
                     void* nativeTexture = nullptr, int nativeDimension = kTexDimCUBE) override;
    bool Initialize(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture = nullptr)
    {
        return InitTexture(width, height, format, flags, imageCount, mipCount, nativeTexture, kTexDimCUBE);
    }
    // Uploads the six faces (decrunched first when crunched); the wrap modes become clamp.
    void UploadTexture(int ignored = 0) override;
    void UploadImage() { UploadTexture(0); }
    void RebuildMipMap() override;
    void RebuildMipmaps() { RebuildMipMap(); }

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }
    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

class CubemapArray : public PixelBufferTexture
{
    ZOLVA_DECLARE_CLASS(CubemapArray, PixelBufferTexture)
    DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    int GetSliceCount() const override { return static_cast<int>(std::clamp<int64_t>(FaceCount(), 0, INT32_MAX)); }
    int GetDimension() const override { return kTexDimCubeArray; }
    // Six faces per cube, counted in 64 bits (a stored cube count may be anything).
    int64_t FaceCount() const { return 6 * static_cast<int64_t>(m_Depth); }
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    bool Initialize(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps);
    void RebuildMipmaps();
    void RebuildMipMap() override { RebuildMipmaps(); }
    void UploadTexture() override;

    int GetCubemapCount() const { return m_Depth; }
};
