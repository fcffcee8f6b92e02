#pragma once

// Projects one face of a cube map, read on the CPU, into order-2 spherical harmonics: the render
// settings call it for each of the six faces to build the ambient probe.

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// Adds the face's light into the accumulator with the weight 4π / (sum of texel solid-angle
// weights) / 6. Only ARGB32 (bytes / 255) and ARGBFloat faces are read; other formats leave the
// accumulator unchanged. Texel (column c, row r) looks along centre + u·columnAxis + v·rowAxis
// with u, v the texel centre in -1..1. Alpha is ignored.
void ProjectCubemapFaceToSH(SphericalHarmonicsL2& accumulator, int imageFormat, int size, int rowBytes, const void* pixels, int unused,
                            const Vector3f& columnAxis, const Vector3f& rowAxis, const Vector3f& centre, bool convertFromSRGB);
