/*
 * Draws a shaded cube logo pixel by pixel and packs it into a texture. Each pixel centre is tested
 * against three parallelograms that share the image centre as a corner, and the first hit sets its
 * shade. The texture function runs that test over the full square and hands back a named texture,
 * or null on failure.
 */
#include "Tools/ContentBuilder/SplashLogo.h"

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/SplashScreen.h"

#include <cmath>
#include <cstddef>

namespace ContentBuilder
{
namespace
{
    // Whether p = a * e1 + b * e2 with a and b in [0, 1].
    bool InParallelogram(float px, float py, float e1x, float e1y, float e2x, float e2y)
    {
        const float det = e1x * e2y - e1y * e2x;
        if (det == 0.0f)
            return false;
        // Solves the two equations by Cramer's rule; parallel edges give a zero determinant and
        // were refused above. Both bounds are inclusive, so a point on an edge shared by two faces
        // matches both.
        const float a = (px * e2y - py * e2x) / det;
        const float b = (e1x * py - e1y * px) / det;
        return a >= 0.0f && a <= 1.0f && b >= 0.0f && b <= 1.0f;
    }
}

void SplashLogoPixel(int x, int y, unsigned char rgba[4])
{
    const float radius = kSplashLogoSize * 0.45f;
    // Samples at the pixel centre, relative to the image centre: pixel (32, 32) becomes (0.5, 0.5)
    // and lands on the top face, while (32, 31) becomes (0.5, -0.5) and lands on the right one.
    const float px = (float)x + 0.5f - kSplashLogoSize * 0.5f, py = (float)y + 0.5f - kSplashLogoSize * 0.5f;
    const float c = std::cos(3.14159265f / 6.0f) * radius, s = 0.5f * radius;
    // The three edges leaving the near corner: up-right, up-left and down.
    const float ux = c, uy = s, vx = -c, vy = s, wx = 0.0f, wy = -radius;
    // Stays 0 for pixels outside the cube, giving transparent black. Testing the faces in turn
    // gives shared edges to the brighter face.
    unsigned char shade = 0, alpha = 0;
    if (InParallelogram(px, py, ux, uy, vx, vy))
        shade = 255, alpha = 255;
    else if (InParallelogram(px, py, ux, uy, wx, wy))
        shade = 191, alpha = 255;
    else if (InParallelogram(px, py, vx, vy, wx, wy))
        shade = 128, alpha = 255;
    rgba[0] = rgba[1] = rgba[2] = shade;
    rgba[3] = alpha;
}

Texture2D* MakeSplashLogoTexture()
{
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    ImageRef pixels;
    // The pixel reference is requested only once the texture is initialised; if either step fails
    // the new object is destroyed.
    if (!texture->InitTexture(kSplashLogoSize, kSplashLogoSize, TextureFormat::RGBA32, kTexFlagDontInitializePixels, 1, 1) ||
        !texture->GetWriteImageReference(&pixels, 0, 0))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    // Writes all four bytes of each pixel, which the uninitialised texture relies on. Rows are
    // stepped by rowBytes, as a row may be wider than 64 x 4 bytes.
    for (int y = 0; y < kSplashLogoSize; ++y)
        for (int x = 0; x < kSplashLogoSize; ++x)
            SplashLogoPixel(x, y, pixels.data + (ptrdiff_t)y * pixels.rowBytes + (ptrdiff_t)x * 4);
    texture->SetName(kEngineSplashLogoName);
    return texture;
}
}
