/*
 * Keeps a surface's size and the texel sizes derived from it, so both are set together.
 */
#include "Runtime/Application/LowerResBlitTexture.h"

ZOLVA_IMPLEMENT_CLASS(LowerResBlitTexture, 1480428607, kClassNoFlags)

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Width(0), m_Height(0), m_TexelSizeX(0), m_TexelSizeY(0), m_TextureID(0)
{
}

void LowerResBlitTexture::Reset()
{
    // m_TextureID is not cleared: the device id outlasts a reset.
    Super::Reset();
    m_Width = m_Height = 0;
    m_TexelSizeX = m_TexelSizeY = 0;
}

void LowerResBlitTexture::SetSurfaceSize(int width, int height, bool flipY)
{
    m_Width = width;
    m_Height = height;
    // A size of 0 or less gives 0, not a division by zero. A flipped height of 4 gives -0.25.
    m_TexelSizeX = width > 0 ? 1.0f / (float)width : 0.0f;
    const float texelY = height > 0 ? 1.0f / (float)height : 0.0f;
    m_TexelSizeY = flipY ? -texelY : texelY;
}
