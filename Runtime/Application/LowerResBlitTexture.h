#pragma once

// The texture through which a frame rendered below the system resolution is copied onto the
// system buffer: it stands for the engine's colour surface, with that surface's size and texel
// size (the y texel size negative when the image is flipped).

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

#include <cstdint>

class LowerResBlitTexture : public Texture
{
    ZOLVA_DECLARE_CLASS(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;

    // Takes a surface's size; flipY gives the texel height a negative sign.
    void SetSurfaceSize(int width, int height, bool flipY);
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageRef*, int, bool, int) const override { return false; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    // Its id in the graphics device's resource table (0: none).
    uint32_t GetTextureID() const { return m_TextureID; }
    void SetTextureID(uint32_t id) { m_TextureID = id; }

private:
    int m_Width;
    int m_Height;
    float m_TexelSizeX;
    float m_TexelSizeY;
    uint32_t m_TextureID;
};
