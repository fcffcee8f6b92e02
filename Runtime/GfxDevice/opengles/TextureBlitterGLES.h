#pragma once

// Copies a texture onto the whole current target with a fixed program: the present path (the
// rendered frame onto the display surface), optionally encoding linear colour to sRGB on the way.

#include <cstdint>

class GLInterfaceGLES;

class TextureBlitterGLES
{
public:
    explicit TextureBlitterGLES(GLInterfaceGLES& api);
    ~TextureBlitterGLES();

    bool IsValid() const { return m_Program != 0; }
    // Draws texture over the current viewport; state it changes is left in the interface's shadow.
    void Blit(uint32_t texture, bool srgbConvert);

    static const char* GetVertexSource();
    static const char* GetFragmentSource();

private:
    GLInterfaceGLES& m_Api;
    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    int m_SRGBLocation = -1;
    int m_TextureLocation = -1;
};
