/*
 * Accumulates RGB light as harmonic coefficients and packs them into the seven vectors a shader
 * reads. Start from SetZero, since the adding methods only sum into what is there; lights and
 * ambient may then come in any order. A separate path fills the same seven vectors from defaults
 * and a property sheet.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstring>

const float SphericalHarmonicsL2::kBasisScale[kCoeffCount] = {
    0.2820948f, 0.48860252f, 0.48860252f, 0.48860252f, 1.0925485f, 1.0925485f, 0.9461747f, 1.0925485f, 0.54627424f,
};

// The negative entries match the negated terms of basis in AddDirectionalLight, so the signs
// cancel; change both together.
const float SphericalHarmonicsL2::kCosineLobe[kCoeffCount] = {
    0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f,
};

// Makes a white light give 1 on a surface facing it. For direction (0, 1, 0): s0 ≈ 0.235, s1 ≈
// 0.471, s6 ≈ −0.074, s8 ≈ −0.221, and s0 + s1 − s6 − s8 ≈ 1.
const float SphericalHarmonicsL2::kLightNormalization = 2.956793f;

const char* const kSHShaderVectorNames[kSHShaderVectorCount] = {
    "zolva_SHAr", "zolva_SHAg", "zolva_SHAb", "zolva_SHBr", "zolva_SHBg", "zolva_SHBb", "zolva_SHC",
};

const Vector4f kSHDefaultShaderVectors[kSHShaderVectorCount] = {
    Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0),
    Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0),
    Vector4f(0, 0, 0, 1),
};

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : sh)
        f = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // Ambient has no direction, so only each channel's constant term changes, without basis
    // scaling; alpha is ignored.
    sh[0 * kCoeffCount] += color.r;
    sh[1 * kCoeffCount] += color.g;
    sh[2 * kCoeffCount] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[kCoeffCount] = {
        1.0f, -y, z, -x, x * y, -y * z, z * z - 1.0f / 3.0f, -x * z, x * x - y * y,
    };
    float scaled[kCoeffCount];
    for (int j = 0; j < kCoeffCount; ++j)
        scaled[j] = kCosineLobe[j] * (kBasisScale[j] * basis[j]);

    for (int c = 0; c < kChannelCount; ++c)
    {
        // c stops at 2, so alpha never contributes.
        float k = color[c] * kLightNormalization;
        for (int j = 0; j < kCoeffCount; ++j)
            sh[c * kCoeffCount + j] += scaled[j] * k;
    }
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& other) const
{
    for (int i = 0; i < kFloatCount; ++i)
        if (sh[i] != other.sh[i])
            return false;
    return true;
}

void GetShaderConstantsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f outVectors[kSHShaderVectorCount])
{
    for (int c = 0; c < 3; ++c)
    {
        const float* s = sh.sh + c * SphericalHarmonicsL2::kCoeffCount;
        // The s6 term stands for s6·(3z² − 1): its −s6 part joins the constant here, and 3·s6
        // stays as the z² factor below.
        outVectors[c] = Vector4f(s[3], s[1], s[2], s[0] - s[6]);
        outVectors[3 + c] = Vector4f(s[4], s[5], 3.0f * s[6], s[7]);
    }
    outVectors[6] = Vector4f(sh.sh[8], sh.sh[9 + 8], sh.sh[18 + 8], 1.0f);
}

void GetSHConstantOverrides(Vector4f outVectors[kSHShaderVectorCount], const ShaderVectorPropertyRange* sheet)
{
    // Defaults go in first, so a null sheet or one with few matches still leaves all seven vectors
    // set.
    for (int i = 0; i < kSHShaderVectorCount; ++i)
        outVectors[i] = kSHDefaultShaderVectors[i];
    if (sheet == nullptr)
        return;

    const uint32_t kBuiltinFlag = 1u << 30;
    for (int p = sheet->begin; p < sheet->end; ++p)
    {
        uint32_t name = static_cast<uint32_t>(sheet->nameIds[p]);
        if ((name & kBuiltinFlag) == 0)
            continue;
        uint32_t builtinIndex = name & 0x3FFFFFFFu;
        // Skips built-ins outside 67..73. Index 69, for example, passes and lands in
        // outVectors[2], the blue vector zolva_SHAb.
        if (builtinIndex < kSHFirstBuiltinVector || builtinIndex >= kSHFirstBuiltinVector + kSHShaderVectorCount)
            continue;
        uint32_t offset = sheet->descriptors[p] & 0xFFFFFu;
        // A byte copy needs no alignment of the value; if a name repeats, the later entry wins.
        std::memcpy(&outVectors[builtinIndex - kSHFirstBuiltinVector], sheet->valueBuffer + offset, sizeof(Vector4f));
    }
}
