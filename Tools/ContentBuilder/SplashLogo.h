#pragma once

// The engine splash logo the built-in resource file carries ("ZolvaSplash-cube.png"): a cube seen
// corner-on, three faces of white at full, three-quarter and half brightness on a transparent
// ground, drawn in code. The engine tints it black or white by the logo style.

class Texture2D;

namespace ContentBuilder
{
    constexpr int kSplashLogoSize = 64;

    // The brightness (0-255) and coverage of logo pixel (x, y), rows from the bottom.
    void SplashLogoPixel(int x, int y, unsigned char rgba[4]);
    // A new RGBA32 texture of kSplashLogoSize square, no mip chain.
    Texture2D* MakeSplashLogoTexture();
}
