/*
 * Sums a cube face's texels, each weighted by the solid angle it covers, into nine coefficients
 * per colour channel, then scales the sum and adds it to the caller's accumulator. The face is
 * summed apart because its scale depends on the total weight, known only after the last texel. Six
 * all-white faces bring coefficient 0 to 0.282095 · 4π · 0.2820948, about 1.
 */
#include "Runtime/GfxDevice/CubemapSH.h"
#include "Runtime/Math/Color.h"

#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cmath>
#include <cstring>

namespace
{

    // The order-2 basis constants times the cosine-lobe factor of the band over π.
    const float kConvolution[9] = {0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};
}

void ProjectCubemapFaceToSH(SphericalHarmonicsL2& accumulator, int imageFormat, int size, int rowBytes, const void* pixels, int,
                            const Vector3f& columnAxis, const Vector3f& rowAxis, const Vector3f& centre, bool convertFromSRGB)
{
    const bool bytes = imageFormat == static_cast<int>(TextureFormat::ARGB32);
    const bool floats = imageFormat == static_cast<int>(TextureFormat::ARGBFloat);
    // An empty face has to leave here, or weightSum would be zero in the final division.
    if ((!bytes && !floats) || size <= 0 || pixels == nullptr)
        return;

    SphericalHarmonicsL2 face;
    face.SetZero();
    double weightSum = 0.0;
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int r = 0; r < size; ++r)
    {
        const uint8_t* row = base + static_cast<ptrdiff_t>(r) * rowBytes;
        const float v = -1.0f + (2.0f * r + 1.0f) / size;
        for (int c = 0; c < size; ++c)
        {
            const float u = -1.0f + (2.0f * c + 1.0f) / size;
            float x = centre.x + u * columnAxis.x + v * rowAxis.x;
            float y = centre.y + u * columnAxis.y + v * rowAxis.y;
            float z = centre.z + u * columnAxis.z + v * rowAxis.z;
            const float length = std::sqrt(x * x + y * y + z * z);
            if (length > 0.0f)
            {
                x /= length;
                y /= length;
                z /= length;
            }
            // This is the squared length of the direction only if the axes and centre are
            // perpendicular unit vectors. The weight falls from 4 at the face centre to about 0.77
            // at a corner; constant factors cancel against weightSum.
            const float q = 1.0f + u * u + v * v;
            const float w = 4.0f / (q * std::sqrt(q));
            weightSum += w;

            float color[3];
            if (bytes)
            {
                const uint8_t* texel = row + c * 4;
                for (int k = 0; k < 3; ++k)
                    color[k] = texel[k + 1] * 0.003921569f;
            }
            else
            {
                float texel[4];
                std::memcpy(texel, row + c * 16, sizeof(texel));
                for (int k = 0; k < 3; ++k)
                    color[k] = texel[k + 1];
            }
            // Decoding comes before the weighted sum, which has to add linear light.
            if (convertFromSRGB)
                for (float& value : color)
                    value = GammaToLinearSpace(value);

            // The signs pair with those of kConvolution, negative with negative, so the two must
            // change together.
            const float basis[9] = {0.282095f,          -0.488603f * y,     0.488603f * z, -0.488603f * x, 1.092548f * x * y,
                                    -1.092548f * y * z, 0.946175f * (z * z - 1.0f / 3.0f), -1.092548f * x * z, 0.546274f * (x * x - y * y)};
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 9; ++i)
                    face.GetCoefficient(k, i) += basis[i] * w * color[k];
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 9; ++i)
            face.GetCoefficient(k, i) *= kConvolution[i];
    accumulator.AddWeighted(face, static_cast<float>(4.0 * M_PI / weightSum / 6.0));
}
