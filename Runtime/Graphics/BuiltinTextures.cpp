/*
 * Generates the engine's small built-in textures on the CPU, uploads them and registers them as
 * fallbacks. InitializeBuiltinTextures drives it all: per-texel generator functions fill the 2D
 * textures, the results go into one shared set, and their ids are then handed out as per-dimension
 * defaults and as built-in shader parameters. Getters and the lookup by name only read that set,
 * so they give null before initialization and after cleanup. CleanupBuiltinTextures destroys the
 * objects, clears the set and allows another initialization. The random generator's state also
 * lives here and is not rewound by cleanup.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/TextureArrays.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Four state words, oldest first, changed only by BuiltinTextureRandomStep. They must not all be
// zero, because xorshift would then return zero forever.
uint32_t gRandom[4] = {0, 1, 0x6C078966u, 0x714ACB3Fu};
bool gBuiltinsCreated = false;

// Holds the owning pointers. A null member means that the texture is not created yet, that its
// dimension is unsupported, or that its storage could not be initialized.
struct BuiltinSet
{
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Texture3D* ditherMask3D = nullptr;
    // Indexed by texture dimension. The entries are aliases of the members above, so they add no
    // ownership of their own.
    Texture* defaults[7] = {};
};
BuiltinSet gSet;

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.
uint8_t Quantize(float v)
{
    return (uint8_t)std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}


// Copies the constant in memory order, so on a little-endian machine the lowest byte is red:
// 0x000000FF becomes (255, 0, 0, 0). It writes four bytes and so fits only 4-byte formats.
template<uint32_t kValue>
void ConstantTexel(Texture2D*, uint8_t* texel, int, int, int, int)
{
    const uint32_t value = kValue;
    memcpy(texel, &value, 4);
}

// Puts the column index in all four channels. At the width of 256 used below, each column has its
// own value from 0 to 255.
void RampTexel(Texture2D*, uint8_t* texel, int x, int, int, int)
{
    memset(texel, x & 255, 4);
}

// Stores a random 2D rotation matrix as (cos, -sin, sin, cos), moved from -1..1 to 0..1, so a
// shader has to undo that mapping. An angle of 0 gives (255, 128, 128, 255).
void RandomRotationTexel(Texture2D*, uint8_t* texel, int, int, int, int)
{
    const uint32_t r = BuiltinTextureRandomStep();
    // The low 23 bits are scaled to roughly 0..1 and then to a full turn in radians.
    const float angle = (float)(r & 0x7FFFFF) * 1.1920930e-7f * 6.2831855f;
    const float s = std::sin(angle), c = std::cos(angle);
    texel[0] = Quantize(0.5f * c + 0.5f);
    texel[1] = Quantize(0.5f - 0.5f * s);
    texel[2] = Quantize(0.5f * s + 0.5f);
    texel[3] = texel[0];
}

// Falls off as one minus the squared distance from the centre, measured at texel centres. In a 64
// x 64 texture, texel (32, 32) gives 255, (0, 32) gives 8, and a corner, being outside the unit
// circle, is cut to 0 by the min.
void HaloTexel(Texture2D*, uint8_t* texel, int x, int y, int w, int h)
{
    const float u = ((float)(x - w / 2) + 0.5f) / (float)(w / 2);
    const float v = ((float)(y - h / 2) + 0.5f) / (float)(h / 2);
    texel[0] = (uint8_t)std::floor((1.0f - std::min(u * u + v * v, 1.0f)) * 255.0f + 0.5f);
}

// Forces the last texel to zero. Together with clamped wrapping, a lookup at or beyond the end of
// the range then yields no light, whatever the curve's own end value is.
float AttenuationAt(int x, int w)
{
    return x < w - 1 ? LightAttenuationNormalized((float)x / (float)w) : 0.0f;
}

void AttenuationByte(Texture2D*, uint8_t* texel, int x, int, int w, int)
{
    texel[0] = (uint8_t)std::floor(AttenuationAt(x, w) * 255.0f + 0.5f);
}
// Same curve at 16 bits. memcpy writes the word without assuming that the byte pointer may be
// accessed as a uint16_t.
void AttenuationWord(Texture2D*, uint8_t* texel, int x, int, int w, int)
{
    const uint16_t v = (uint16_t)std::floor(AttenuationAt(x, w) * 65535.0f + 0.5f);
    memcpy(texel, &v, 2);
}
void AttenuationHalf(Texture2D*, uint8_t* texel, int x, int, int w, int)
{
    const uint16_t v = FloatToHalf(AttenuationAt(x, w));
    memcpy(texel, &v, 2);
}
void AttenuationHalf4(Texture2D*, uint8_t* texel, int x, int, int w, int)
{
    const uint16_t v = FloatToHalf(AttenuationAt(x, w));
    for (int i = 0; i < 4; ++i)
        memcpy(texel + 2 * i, &v, 2);
}

// Specular lookup: x selects the highlight cosine and y the roughness. Each value is a normalized
// power lobe, scaled and clamped to 0..1, then encoded with the sRGB curve.
float NHxRoughness(int x, int y, int w, int h)
{
    // The fourth root means a reader must index x with the fourth power of the cosine. This spends
    // more columns near 1, where the highlight changes fastest.
    const float nh = std::pow((float)x / (float)(w - 1), 0.25f);
    // Dividing by h - 0.5 keeps r below 1: the last of 64 rows gets 63 / 63.5, about 0.992.
    const float r = (float)y / ((float)h - 0.5f);
    // The logarithm's argument stays between 0.03 and 0.998, so the result is never zero and the
    // division is defined. It is negative, but squaring on the next line removes the sign. Row 0
    // gives an exponent near 3 million, the last of 64 rows about 1.1.
    const float l = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float p = l * l * 0.25f;
    float v = std::clamp(std::pow(nh, p) * (p + 2.0f) / 6.2831855f / 445.72195f, 0.0f, 1.0f);
    if (v <= 0.0f)
        v = 0.0f;
    else if (v <= 0.0031308f)
        v = 12.92f * v;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.41666669f) - 0.055f;
    // Fades the last column, where the cosine is 1 and the lobe does not decay, for the smoothest
    // rows. With 64 rows this touches rows 0 to 3: row 0 becomes 0, row 1 is scaled by about 0.31,
    // and row 4 is unchanged.
    if (x >= w - 1 && r <= 0.05f)
        v *= r / 0.05f;
    return v;
}
void NHxRoughnessWord(Texture2D*, uint8_t* texel, int x, int y, int w, int h)
{
    const uint16_t v = (uint16_t)std::floor(NHxRoughness(x, y, w, h) * 65535.0f + 0.5f);
    memcpy(texel, &v, 2);
}
void NHxRoughnessByte(Texture2D*, uint8_t* texel, int x, int y, int w, int h)
{
    texel[0] = (uint8_t)std::floor(NHxRoughness(x, y, w, h) * 255.0f + 0.5f);
}

// Stops sampling from wrapping to the opposite edge on all three axes. It is called after the
// upload, since ApplySettings needs the texture to exist on the device.
void Clamp(Texture* texture)
{
    texture->GetSettings().m_WrapU = texture->GetSettings().m_WrapV = texture->GetSettings().m_WrapW = kTexWrapClamp;
    texture->ApplySettings();
}

template<class T>
T* CreateTextureObject(AwakeFromLoadMode mode, MemLabelId label)
{
    T* object = CreateObjectFromCode<T>(label);
    object->Reset();
    object->AwakeFromLoad(mode);
    return object;
}

// Picks between 16-bit and 8-bit storage for both the attenuation and the roughness lookup.
bool Has16BitSingleChannel()
{
    return GetGraphicsCaps().IsFormatSupported(GraphicsFormat::R16_UNorm, 0, 0);
}

// Thresholds, not texel values: the mask loop lights a texel of pattern i when its entry is below
// i. Entries of 7 and 9 are never below the loop's i, so those texels light up only in the
// complementary patterns.
const uint8_t kDitherPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
}

// Mixes the oldest word into the newest and shifts the others down. From the initial state t is 0,
// so the first result is 0x714ACB3F ^ 0xE29 = 0x714AC516. The shared state is updated without a
// lock.
uint32_t BuiltinTextureRandomStep()
{
    uint32_t t = gRandom[0] ^ (gRandom[0] << 11);
    gRandom[0] = gRandom[1];
    gRandom[1] = gRandom[2];
    gRandom[2] = gRandom[3];
    gRandom[3] = gRandom[3] ^ (gRandom[3] >> 19) ^ t ^ (t >> 8);
    return gRandom[3];
}

Texture2D* CreateTexture2DObject(AwakeFromLoadMode mode, MemLabelId label) { return CreateTextureObject<Texture2D>(mode, label); }
Cubemap* CreateCubemapObject(AwakeFromLoadMode mode, MemLabelId label) { return CreateTextureObject<Cubemap>(mode, label); }
Texture3D* CreateTexture3DObject(AwakeFromLoadMode mode, MemLabelId label) { return CreateTextureObject<Texture3D>(mode, label); }
Texture2DArray* CreateTexture2DArrayObject(AwakeFromLoadMode mode, MemLabelId label) { return CreateTextureObject<Texture2DArray>(mode, label); }
CubemapArray* CreateCubemapArrayObject(AwakeFromLoadMode mode, MemLabelId label)
{
    // The class has no place in the registry's type ranges, so no is-a check is asked of it here.
    CubemapArray* object = static_cast<CubemapArray*>(Object::CreateObjectOfType(nullptr, TypeOf<CubemapArray>(), kInstanceIDNone, label, kCreateObjectDefault));
    // Unlike the template above, this path can return null, and InitializeBuiltinTextures checks
    // for it.
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->AwakeFromLoad(mode);
    return object;
}

namespace
{
// The one-texel grey defaults of the buffer-backed dimensions: every texel (128, 128, 128, 128).
void FillGreyAndApply(PixelBufferTexture* texture, const char* name)
{
    // The texture must already have been initialized, because the fill writes straight into its
    // pixel storage.
    texture->SetHideFlags(61);
    texture->SetStoredColorSpaceNoDirty(1);
    texture->SetName(name);
    std::memset(texture->GetData(), 0x80, static_cast<size_t>(texture->GetDataSize()));
    texture->Apply(false);
}
}

// The generator and the unit must agree with the format's texel size, as the unit selects the step
// with which texels are visited.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, BuiltinTexelGenerator generator, int colorSpace, bool mipmaps,
                                  BuiltinTexelUnit unit)
{
    Texture2D* texture = CreateTexture2DObject(kAwakeFromLoadAfterClone, kMemBaseObject);
    texture->SetHideFlags(125);
    texture->InitTexture(width, height, format, mipmaps ? kTexFlagMipChain : 0, 1, -1);
    // Callers pass 1 for plain colours and 0 for data such as normals, ramps and lookup tables.
    texture->SetStoredColorSpaceNoDirty(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    // Half-float units are the formats' own pixel sizes; 16-bit words round the size down.
    ForEachTexturePixel(*texture, generator, unit == kTexelUnitWords16 ? kTexturePixelStep16 : kTexturePixelStepBytes);
    if (mipmaps)
        texture->Apply(true, false);
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Cubemap* CreateBuiltinCubemap(const char* name, uint32_t color)
{
    Cubemap* cube = CreateCubemapObject(kAwakeFromLoadAfterClone, kMemBaseObject);
    cube->SetHideFlags(61);
    cube->InitTexture(1, 1, TextureFormat::RGBA32, 0, 6, -1);
    cube->SetStoredColorSpaceNoDirty(1);
    cube->SetName(name);
    // The loop below writes directly into the image data, so the cubemap needs its own copy first.
    cube->UnshareTextureData();
    for (int face = 0; face < 6; ++face)
    {
        ImageRef texel(1, 1, 4, TextureFormat::RGBA32, cube->GetSharedTextureData()->GetImageData(face));
        ColorRGBA32 c;
        memcpy(&c, &color, 4);
        texel.ClearImage(c, 3);
    }
    cube->UpdateImageDataDontTouchMipmap();
    Clamp(cube);
    return cube;
}

// Does nothing when the textures already exist. Order matters: the shader parameters at the end
// need the ids of everything created before them.
void InitializeBuiltinTextures()
{
    if (gBuiltinsCreated)
        return;
    gBuiltinsCreated = true;
    gSet.normalMap = CreateBuiltinTexture2D("ZolvaNormalMap", 4, 4, TextureFormat::RGBA32, &ConstantTexel<0xFFFF7F7Fu>, 0, false);
    gSet.white = CreateBuiltinTexture2D("ZolvaWhite", 4, 4, TextureFormat::RGBA32, &ConstantTexel<0xFFFFFFFFu>, 1, false);
    gSet.black = CreateBuiltinTexture2D("ZolvaBlack", 4, 4, TextureFormat::RGBA32, &ConstantTexel<0u>, 1, false);
    gSet.randomRotation = CreateBuiltinTexture2D("ZolvaRandomRotation", 16, 16, TextureFormat::RGBA32, &RandomRotationTexel, 0, false);
    gSet.red = CreateBuiltinTexture2D("ZolvaRed", 4, 4, TextureFormat::RGBA32, &ConstantTexel<0x000000FFu>, 1, true);
    gSet.grey = CreateBuiltinTexture2D("ZolvaGrey", 4, 4, TextureFormat::RGBA32, &ConstantTexel<0x7F7F7F7Fu>, 1, false);
    gSet.grayscaleRamp = CreateBuiltinTexture2D("ZolvaGrayscaleRamp", 256, 2, TextureFormat::RGBA32, &RampTexel, 0, false);
    Clamp(gSet.grayscaleRamp);
    gSet.halo = CreateBuiltinTexture2D("ZolvaHalo", 64, 64, TextureFormat::Alpha8, &HaloTexel, 0, false);
    Clamp(gSet.halo);

    // No back end names an attenuation format of its own: the 16-bit channel when it samples.
    const int attenuationFormat = Has16BitSingleChannel() ? 9 : 63;
    // The labels are numeric TextureFormat values, and the byte cases cast the number straight
    // back to the enum.
    switch (attenuationFormat)
    {
        case 9: gSet.attenuation = CreateBuiltinTexture2D("ZolvaAttenuation", 1024, 1, TextureFormat::R16, &AttenuationWord, 0, false, kTexelUnitWords16); break;
        case 15: gSet.attenuation = CreateBuiltinTexture2D("ZolvaAttenuation", 1024, 1, TextureFormat::RHalf, &AttenuationHalf, 0, false, kTexelUnitHalf); break;
        case 17: gSet.attenuation = CreateBuiltinTexture2D("ZolvaAttenuation", 1024, 1, TextureFormat::RGBAHalf, &AttenuationHalf4, 0, false, kTexelUnitHalf4); break;
        case 1:
        case 63:
            gSet.attenuation = CreateBuiltinTexture2D("ZolvaAttenuation", 1024, 1, static_cast<TextureFormat>(attenuationFormat), &AttenuationByte, 0, false);
            break;
        default:
            WarningStringFormat("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", attenuationFormat);
            gSet.attenuation = CreateBuiltinTexture2D("ZolvaAttenuation", 1024, 1, TextureFormat::Alpha8, &AttenuationByte, 0, false);
    }
    Clamp(gSet.attenuation);

    gSet.blackCube = CreateBuiltinCubemap("ZolvaBlackCube", 0);
    gSet.default2D = CreateBuiltinTexture2D("ZolvaDefault2D", 16, 16, TextureFormat::RGBA32, &ConstantTexel<0x80808080u>, 1, false);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.has3DTexture)
    {
        Texture3D* volume = CreateTexture3DObject(kAwakeFromLoadAfterClone, kMemBaseObject);
        // The set receives the volume only once its storage exists. On failure the object is
        // destroyed and the member stays null, which later turns into texture id 0.
        if (volume->Initialize(1, 1, 1, TextureFormat::RGBA32, false))
        {
            FillGreyAndApply(volume, "ZolvaDefault3D");
            gSet.default3D = volume;
        }
        else
            DestroySingleObject(volume);
    }
    if ((caps.shaderCaps & kShaderCapTextureArrays) != 0)
    {
        Texture2DArray* array = CreateTexture2DArrayObject(kAwakeFromLoadAfterClone, kMemBaseObject);
        if (array->Initialize(1, 1, 1, TextureFormat::RGBA32, false))
        {
            FillGreyAndApply(array, "ZolvaDefault2DArray");
            gSet.default2DArray = array;
        }
        else
            DestroySingleObject(array);
    }
    if ((caps.shaderCaps & kShaderCapCubeArrays) != 0)
    {
        CubemapArray* cubes = CreateCubemapArrayObject(kAwakeFromLoadAfterClone, kMemBaseObject);
        if (cubes != nullptr && cubes->Initialize(1, 1, 1, TextureFormat::RGBA32, false))
        {
            FillGreyAndApply(cubes, "ZolvaDefaultCubeArray");
            gSet.defaultCubeArray = cubes;
        }
        else if (cubes != nullptr)
            DestroySingleObject(cubes);
    }
    gSet.defaultCube = CreateBuiltinCubemap("ZolvaDefaultCube", 0x80808080u);
    gSet.defaults[kTexDim2D] = gSet.default2D;
    gSet.defaults[kTexDimCUBE] = gSet.defaultCube;
    gSet.defaults[kTexDim3D] = gSet.default3D;
    gSet.defaults[kTexDim2DArray] = gSet.default2DArray;
    gSet.defaults[kTexDimCubeArray] = gSet.defaultCubeArray;

    FastPropertyName defaultName;
    defaultName.Init("default TexEnvs");
    // Dimensions without a texture are registered with id 0. The kTexDimAny slot is still empty at
    // this point.
    for (int d = 0; d < 7; ++d)
        SetDefaultTextureForDimension(d, gSet.defaults[d] != nullptr ? gSet.defaults[d]->GetTextureID() : 0, d, 0, 0, defaultName.index);
    SetMultisampledDefaultTexture(gSet.default2D->GetTextureID(), kTexDim2D, 0, 1, defaultName.index);

    // Dither masks: 16 patterns of 4 x 4 texels, pattern k with k (k < 8) or k + 1 texels set.
    Texture2D* mask = CreateTexture2DObject(kAwakeFromLoadAfterClone, kMemBaseObject);
    mask->SetHideFlags(61);
    // The 16 patterns are stacked vertically, four rows each, giving 4 x 64 = 256 bytes.
    mask->InitTexture(4, 64, TextureFormat::Alpha8, 0, 1, -1);
    mask->SetName("ZolvaDitherMask2D");
    // Filtering would blend neighbouring texels and adjacent patterns, and the masks would no
    // longer be on or off.
    mask->GetSettings().m_FilterMode = kTexFilterNearest;
    mask->GetSettings().m_Aniso = 0;
    mask->UnshareTextureData();
    // This pointer is read again to fill the volume below, so the mask's CPU data has to outlive
    // its upload.
    uint8_t* bytes = mask->GetSharedTextureData()->GetData();
    // Pattern 15 - i is the exact complement of pattern i. For i = 3, the entries 0, 1 and 2 light
    // three texels in pattern 3, and the other 13 light up in pattern 12. Pattern 0 is empty and
    // pattern 15 full.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j)
        {
            bytes[i * 16 + j] = kDitherPattern[j] < i ? 255 : 0;
            bytes[(15 - i) * 16 + j] = kDitherPattern[j] >= i ? 255 : 0;
        }
    mask->Apply(false, false);
    // Settings reach the device once the texture exists there.
    mask->ApplySettings();
    gSet.ditherMask2D = mask;

    // The same 256 bytes as a 4 x 4 x 16 volume: slice p holds pattern p.
    if (caps.has3DTexture)
    {
        Texture3D* volume = CreateTexture3DObject(kAwakeFromLoadAfterClone, kMemBaseObject);
        if (volume->Initialize(4, 4, 16, TextureFormat::Alpha8, false))
        {
            volume->SetHideFlags(61);
            volume->SetName("ZolvaDitherMask3D");
            volume->GetSettings().m_FilterMode = kTexFilterNearest;
            volume->GetSettings().m_Aniso = 0;
            std::memcpy(volume->GetData(), bytes, 256);
            volume->Apply(false);
            volume->ApplySettings();
            gSet.ditherMask3D = volume;
        }
        else
            DestroySingleObject(volume);
    }

    if (Has16BitSingleChannel())
        gSet.nhxRoughness = CreateBuiltinTexture2D("ZolvaNHxRoughness", 256, 64, TextureFormat::R16, &NHxRoughnessWord, 0, false, kTexelUnitWords16);
    else
        gSet.nhxRoughness = CreateBuiltinTexture2D("ZolvaNHxRoughness", 256, 64, TextureFormat::R8, &NHxRoughnessByte, 0, false);
    Clamp(gSet.nhxRoughness);
    // Set after the registration loop, so this alias exists only in the local table. Cleanup has
    // to skip it as a duplicate of default2D.
    gSet.defaults[kTexDimAny] = gSet.defaults[kTexDim2D];

    // Without a device, the textures and defaults remain in place and only the shader parameters
    // are left unset.
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    // Position is meaning here: entry k fills built-in texture parameter k, so the order must
    // match the device's parameter table. Entry 16, the 3D dither mask, may be null and then gets
    // id 0 and dimension 0.
    Texture* const assigned[21] = {gSet.white, gSet.black, gSet.red, gSet.grey, gSet.grey, gSet.grayscaleRamp, gSet.grayscaleRamp, gSet.normalMap,
                                   gSet.blackCube, gSet.black, gSet.black, gSet.black, gSet.white, gSet.black, gSet.black, gSet.black,
                                   gSet.ditherMask3D, gSet.ditherMask2D, gSet.randomRotation, gSet.nhxRoughness, gSet.blackCube};
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int k = 0; k < 21; ++k)
    {
        values.dirty = true;
        values.textures[k].textureID = assigned[k] != nullptr ? assigned[k]->GetTextureID() : 0;
        values.textures[k].dimension = assigned[k] != nullptr ? assigned[k]->GetDimension() : 0;
    }
}

void CleanupBuiltinTextures()
{
    // The built-in textures are owned here: each object goes once, aliases in the defaults too.
    Texture* owned[] = {gSet.normalMap, gSet.white, gSet.black, gSet.randomRotation, gSet.red, gSet.grey, gSet.grayscaleRamp, gSet.halo, gSet.attenuation,
                        gSet.blackCube, gSet.default2D, gSet.defaultCube, gSet.ditherMask2D, gSet.nhxRoughness,
                        gSet.default3D, gSet.default2DArray, gSet.defaultCubeArray, gSet.ditherMask3D,
                        gSet.defaults[0], gSet.defaults[1], gSet.defaults[2], gSet.defaults[3], gSet.defaults[4], gSet.defaults[5], gSet.defaults[6]};
    for (size_t i = 0; i < sizeof(owned) / sizeof(owned[0]); ++i)
    {
        // Skips a pointer that already occurred earlier in the array. default2D is destroyed at
        // index 10, and its aliases for kTexDim2D and kTexDimAny are then passed over. Only
        // addresses are compared, so destroyed objects are not touched.
        if (owned[i] == nullptr || std::find(owned, owned + i, owned[i]) != owned + i)
            continue;
        DestroySingleObject(owned[i]);
    }
    // Lets a later InitializeBuiltinTextures rebuild everything. The random state carries on from
    // where it was, so the rotation texture will then hold different values.
    gBuiltinsCreated = false;
    gSet = BuiltinSet();
    ResetDefaultTexturesForDimensions();
}

Texture2D* GetWhiteTexture() { return gSet.white; }
Texture2D* GetBlackTexture() { return gSet.black; }
// A null id while the built-in textures are not made (a program without graphics).
TextureID GetBlackTextureID() { return gSet.black != nullptr ? gSet.black->GetTextureID() : TextureID(); }
Texture2D* GetAttenuationTexture() { return gSet.attenuation; }
Texture2D* GetHaloTexture() { return gSet.halo; }
Cubemap* GetBlackCubeTexture() { return gSet.blackCube; }
TextureID GetBlackCubeTextureID() { return gSet.blackCube != nullptr ? gSet.blackCube->GetTextureID() : TextureID(); }

// Compares names exactly, including case, and needs a non-null name. The defaults table is left
// out because it holds only aliases of the textures listed.
Texture* GetBuiltinTextureByName(const char* name)
{
    Texture* all[] = {gSet.normalMap, gSet.white, gSet.black, gSet.randomRotation, gSet.red, gSet.grey, gSet.grayscaleRamp, gSet.halo, gSet.attenuation,
                      gSet.blackCube, gSet.default2D, gSet.defaultCube, gSet.ditherMask2D, gSet.nhxRoughness,
                      gSet.default3D, gSet.default2DArray, gSet.defaultCubeArray, gSet.ditherMask3D};
    for (Texture* t : all)
        if (t != nullptr && strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}
