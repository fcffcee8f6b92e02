// Property lookup across the local sheet, the global sheet and the device's built-in values; the
// texture lookup with dimensions and built-in defaults; the per-frame time values; the sampler's
// multisampling check.

#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    // Gives each test two empty sheets and its own table of built-in values, which tests may
    // overwrite directly without affecting one another.
    class ShaderPropertyLookupTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            builtins.reset(new BuiltinShaderParamValues());
            InitBuiltinShaderParamValues(*builtins);
        }

        // The result holds an untyped pointer, so the caller must pick the type that fits the
        // lookup. The value can be read even when nothing was found: the float and matrix lookups
        // below then give zeros.
        static float FloatAt(const PropertyLookupResult& result) { return *static_cast<const float*>(result.value); }
        static Vector4f VectorAt(const PropertyLookupResult& result) { return *static_cast<const Vector4f*>(result.value); }

        ShaderPropertySheet local{kMemShader};
        ShaderPropertySheet global{kMemShader};
        std::unique_ptr<BuiltinShaderParamValues> builtins;
    };
}

TEST_F(ShaderPropertyLookupTest, DynamicNamesComeFromTheLocalSheetFirstThenTheGlobalOne)
{
    const int shared = PropertyNameToID("_LookupShared");
    const int globalOnly = PropertyNameToID("_LookupGlobalOnly");
    const float zero[4] = {0, 0, 0, 0};
    const float seven[4] = {7, 7, 7, 7};
    // A float placed ahead of the vector in the local sheet. An index counted over the whole sheet
    // would then be 1 for the vector, whereas the expected index within its own type is 0.
    local.SetFloat(PropertyNameToID("_LookupPadding"), 0, 3.0f);
    local.SetVector(shared, zero, 0);
    global.SetVector(shared, seven, 0);
    global.SetVector(globalOnly, seven, 0);

    PropertyLookupResult result = LookupVectorProperty(&local, &global, shared, *builtins);
    EXPECT_EQ(kPropertySourceLocal, result.source) << "a zero local vector still wins";
    EXPECT_EQ(0.0f, VectorAt(result).x);
    EXPECT_EQ(0, result.index) << "the index is within the vector range, not the whole sheet";
    EXPECT_EQ(1, result.count);

    result = LookupVectorProperty(&local, &global, globalOnly, *builtins);
    EXPECT_EQ(kPropertySourceGlobal, result.source);
    EXPECT_EQ(7.0f, VectorAt(result).w);

    // The same name as a float is another property: a float lookup does not see the vector.
    result = LookupFloatProperty(&local, &global, shared, *builtins);
    EXPECT_EQ(kPropertySourceNotFound, result.source);
    EXPECT_EQ(-1, result.index);
    EXPECT_EQ(0.0f, FloatAt(result));

    // An id of -1 names no property. The lookup must still hand back sixteen readable floats.
    result = LookupMatrixProperty(&local, &global, -1, *builtins);
    EXPECT_EQ(kPropertySourceNotFound, result.source);
    const float* matrix = static_cast<const float*>(result.value);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, matrix[i]) << "a missing matrix reads as zeros";
}

TEST_F(ShaderPropertyLookupTest, BuiltinIdsReadTheDeviceWhateverTypeIsAsked)
{
    // With t = 40 the first component of _Time is 40 / 20 = 2, which cannot be confused with the
    // 99 put into the local sheet below.
    SetShaderTimeValues(*builtins, 40.0f, 0.1f, 0.1f);
    const int time = PropertyNameToID("_Time");
    // The low part of the id, 0x4A, is 74, the same number the lookup reports as the index.
    ASSERT_EQ((int)0x4000004A, time);
    // A sheet entry under a built-in id is never consulted.
    local.SetFloat(time, 0, 99.0f);
    PropertyLookupResult result = LookupFloatProperty(&local, &global, time, *builtins);
    EXPECT_EQ(kPropertySourceBuiltin, result.source);
    EXPECT_EQ(74, result.index);
    EXPECT_FLOAT_EQ(2.0f, FloatAt(result)) << "a float lookup of a vector reads t / 20";

    // Null sheets are accepted here because a built-in id is answered from the device's table
    // alone.
    result = LookupVectorProperty(nullptr, nullptr, PropertyNameToID("zolva_LightColor"), *builtins);
    EXPECT_EQ(kPropertySourceBuiltin, result.source);
    EXPECT_EQ(8, result.count) << "array names carry their element count";

    // Writes straight into the table, then expects the value at the same element through the
    // lookup, which ties the name _World2Shadow1 to matrix 7.
    builtins->matrices[7].m_Data[5] = 2.5f;
    result = LookupMatrixProperty(nullptr, nullptr, PropertyNameToID("_World2Shadow1"), *builtins);
    EXPECT_EQ(kPropertySourceBuiltin, result.source);
    EXPECT_EQ(7, result.index);
    EXPECT_EQ(2.5f, static_cast<const float*>(result.value)[5]);

    // The low part 0x78 is 120. An id of built-in form whose index is too large must count as not
    // found and not read beyond the table.
    result = LookupVectorProperty(nullptr, nullptr, (int)0x40000078, *builtins);
    EXPECT_EQ(kPropertySourceNotFound, result.source) << "an index past the vector table";
}

TEST_F(ShaderPropertyLookupTest, NullBuffersLetTheGlobalBufferThroughAndBuiltinsAreNotBuffers)
{
    const int name = PropertyNameToID("_LookupBuffer");
    // A handle of 0 is an entry without a buffer. Unlike the zero vector above, which still wins,
    // it lets the search go on to the global sheet.
    local.SetBuffer(name, 0, 0);
    global.SetBuffer(name, 42, 0);
    PropertyLookupResult result = LookupBufferProperty(&local, &global, name);
    EXPECT_EQ(kPropertySourceGlobal, result.source);
    EXPECT_EQ(42u, *static_cast<const uint32_t*>(result.value));

    local.SetBuffer(name, 5, 0);
    EXPECT_EQ(kPropertySourceLocal, LookupBufferProperty(&local, &global, name).source);

    // The global sheet does hold a buffer under this name, yet the lookup must not return it,
    // because the id is a built-in one.
    global.SetBuffer(PropertyNameToID("_Time"), 9, 0);
    EXPECT_EQ(kPropertySourceNotFound, LookupBufferProperty(&local, &global, PropertyNameToID("_Time")).source);
}

TEST_F(ShaderPropertyLookupTest, TexturesHonourTheRequestedDimensionAndFallBackToBuiltinDefaults)
{
    const int white = PropertyNameToID("white");
    ASSERT_EQ((int)0xC0000000, white);
    // Slot 0 belongs to "white". The made-up id 77 with dimension 2 makes a result from this slot
    // easy to recognize.
    builtins->textures[0].textureID = 77;
    builtins->textures[0].dimension = 2;

    FastTexturePropertyName cube(PropertyNameToID("_LookupCube"));
    // Stores texture 12 with size 4 by 4 and texel size 1 / 4 = 0.25. The next call gives the same
    // entry dimension 4, so requests for 2D must pass over it.
    local.SetTextureFromId(cube, 12, 4, 4, 0.25f, 0.25f);
    local.SetTextureWithDimension(cube.name, 12, 4, 0); // a cube texture

    TexturePropertyLookupResult result = LookupTextureProperty(&local, &global, cube.name, 1, false, *builtins);
    EXPECT_EQ(kPropertySourceLocal, result.source) << "dimension 1 accepts a cube for any property";
    EXPECT_EQ(12u, result.value->textureID);

    result = LookupTextureProperty(&local, &global, cube.name, 2, false, *builtins);
    EXPECT_EQ(kPropertySourceNotFound, result.source) << "a 2D request rejects the cube and finds no other";
    // Even a failed lookup supplies a texture value, the default for the requested dimension, so
    // the caller has an id to bind.
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), result.value->textureID);

    // Same name as the local cube. The 2D request rejects the local entry by its dimension and
    // goes on to the global sheet, where texture 13 fits.
    FastTexturePropertyName globalTex(cube.name);
    global.SetTextureFromId(globalTex, 13, 4, 4, 0.25f, 0.25f);
    result = LookupTextureProperty(&local, &global, cube.name, 2, false, *builtins);
    EXPECT_EQ(kPropertySourceGlobal, result.source);
    EXPECT_EQ(13u, result.value->textureID);

    // An empty property whose default is "white" gives the device's white texture.
    TextureProperty value = {};
    // Dimension 0 leaves the property without a texture of its own. The declared dimension 2 and
    // the default name are then set by the call below.
    value.dimension = 0;
    InitTexturePropertyDefault(value, 2, "white");
    EXPECT_EQ(white, value.defaultTextureName);
    EXPECT_EQ(2, value.declaredDimension);
    const int mainTex = PropertyNameToID("_LookupMainTex");
    local.SetTextureProperty(mainTex, value);
    result = LookupTextureProperty(&local, &global, mainTex, 2, true, *builtins);
    EXPECT_EQ(kPropertySourceBuiltin, result.source);
    EXPECT_EQ(77u, result.value->textureID);
    EXPECT_EQ(0, result.index);

    // The white texture is 2D: a cube request does not take it.
    EXPECT_EQ(kPropertySourceNotFound, LookupTextureProperty(&local, &global, mainTex, 4, true, *builtins).source);
    EXPECT_EQ(nullptr, FindBuiltinTexture(*builtins, white, 4));
    builtins->textures[0].textureID = 0;
    EXPECT_EQ(nullptr, FindBuiltinTexture(*builtins, white, 1)) << "a built-in without a texture is unusable";
}

TEST_F(ShaderPropertyLookupTest, TimeValuesFollowTheTableAndNeverDivideByZero)
{
    const float t = 10.0f;
    // The arguments are time, delta and smoothed delta. A delta of 0 and a smoothed delta of 0.5
    // lie outside the limits checked below, so both ends of the clamping are exercised.
    SetShaderTimeValues(*builtins, t, 0.0f, 0.5f);
    int index = 0;
    // Finds the slot by name and returns a copy of the vector, so a value fetched earlier does not
    // change when the times are set again.
    const auto vec = [&](const char* name) {
        EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
        return builtins->vectors[index];
    };
    const Vector4f time = vec("_Time");
    // The components are t / 20, t, 2t and 3t.
    EXPECT_FLOAT_EQ(0.5f, time.x);
    EXPECT_FLOAT_EQ(10.0f, time.y);
    EXPECT_FLOAT_EQ(20.0f, time.z);
    EXPECT_FLOAT_EQ(30.0f, time.w);
    const Vector4f last = vec("_LastTime");
    EXPECT_FLOAT_EQ(10.0f, last.y) << "the unclamped delta (0) is subtracted";
    const Vector4f sinTime = vec("_SinTime");
    // The sine and cosine vectors use t / 8 in x, t / 4 in y and t in w. The sine checks the two
    // ends and the cosine checks y.
    EXPECT_NEAR(std::sin(10.0 / 8.0), sinTime.x, 1e-6);
    EXPECT_NEAR(std::sin(10.0), sinTime.w, 1e-6);
    const Vector4f cosTime = vec("_CosTime");
    EXPECT_NEAR(std::cos(10.0 / 4.0), cosTime.y, 1e-6);
    const Vector4f piTime = vec("_PiTime");
    // The time is wrapped at pi: 10 leaves about 0.575, and 4t = 40 leaves about 2.301.
    EXPECT_NEAR(std::fmod(10.0, 3.1415927), piTime.x, 1e-5);
    EXPECT_NEAR(std::fmod(40.0, 3.1415927), piTime.w, 1e-5);
    const Vector4f delta = vec("zolva_DeltaTime");
    // The delta of 0 is raised to 0.005 before its reciprocal is taken, giving 200 where a
    // division by zero would otherwise occur. The smoothed 0.2 gives 5 in the same way.
    EXPECT_FLOAT_EQ(0.005f, delta.x);
    EXPECT_FLOAT_EQ(200.0f, delta.y);
    EXPECT_FLOAT_EQ(0.2f, delta.z) << "the smoothed delta is clamped to 0.2";
    EXPECT_FLOAT_EQ(5.0f, delta.w);
    EXPECT_TRUE(builtins->dirty);

    // Here the delta lies within the limits and passes unchanged, so the last time is 4 - 0.05 =
    // 3.95.
    SetShaderTimeValues(*builtins, 4.0f, 0.05f, 0.05f);
    EXPECT_FLOAT_EQ(3.95f, vec("_LastTime").y);
    EXPECT_FLOAT_EQ(0.05f, vec("zolva_DeltaTime").x);
}

TEST_F(ShaderPropertyLookupTest, SamplerMultisamplingMismatchBindsTheDefaultAndLogsEveryTime)
{
    TextureProperty value = {};
    value.textureID = 31;
    value.dimension = 2;
    // Differs from the texture's own dimension, 2. The defaults expected below are those for 2, so
    // the fallback follows the dimension field and not the declared one.
    value.declaredDimension = 1;
    value.defaultTextureName = -1;
    TextureBinding binding = {};

    const std::string toPlain = "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader.";
    const std::string toMultisampled = "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture.";
    LogCapture log;
    EXPECT_EQ(31u, PrepareTextureBinding(value, 3, 4, false, binding));
    EXPECT_EQ(3u, binding.bindIndex);
    EXPECT_EQ(4u, binding.samplerIndex);
    EXPECT_FALSE(binding.multisampled);
    EXPECT_EQ(0u, log.Count());

    // Marks the texture as multisampled while the sampler, the fourth argument's false, is not.
    // The loop binds twice to show that the error is not suppressed after its first appearance.
    value.bindingFlag = 1;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(GetDefaultTextureIDForDimension(2), PrepareTextureBinding(value, 0, 0, false, binding));
        // The binding reports what the texture's flag says, even though the default texture was
        // substituted.
        EXPECT_TRUE(binding.multisampled);
    }
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message(toPlain))) << "logged at every bind";

    // The opposite mismatch: a plain texture on a multisampled sampler. It has its own message,
    // and the binding again follows the texture.
    value.bindingFlag = 0;
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), PrepareTextureBinding(value, 0, 0, true, binding));
    EXPECT_FALSE(binding.multisampled);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(toMultisampled)));
    log.Clear();

    // Agreement with no texture bound gives the default of the property's dimension.
    value.textureID = 0;
    value.bindingFlag = 1;
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), PrepareTextureBinding(value, 0, 0, true, binding));
    EXPECT_TRUE(binding.multisampled);
}

TEST_F(ShaderPropertyLookupTest, TheDeviceFormWritesTheMainDevicesBuiltinValues)
{
    RecordingGfxDevice device;
    device.logging = false;
    // GetGfxDevice returns a reference, so IsGfxDevice is asked first; without a device, null is
    // remembered and put back.
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    // Cleared first, so the final check shows that setting the time marked the values as changed.
    device.GetBuiltinParamValues().dirty = false;
    SetShaderTimeValues(8.0f);
    // Must happen before the test returns. The device is a local object, and the global pointer
    // would otherwise outlive it.
    SetGfxDevice(previous);
    const PropertyLookupResult result = LookupVectorProperty(nullptr, nullptr, PropertyNameToID("_Time"), device.GetBuiltinParamValues());
    EXPECT_FLOAT_EQ(8.0f, VectorAt(result).y);
    EXPECT_FLOAT_EQ(0.4f, VectorAt(result).x);
    EXPECT_TRUE(device.GetBuiltinParamValues().dirty);
}

// Graphics start-up resets the limit only when nothing set it since the process started or the
// last graphics clean-up.
TEST(ShaderRuntimeGlobals, GraphicsStartResetsTheLODLimitUnlessItWasSetSinceTheLastCleanup)
{
    // Forgets what earlier tests may have set, so the first half depends only on the 300 chosen
    // here. Setting it before the start makes the start keep it.
    ForgetShaderGlobalMaximumLODSetting();
    SetGlobalMaximumShaderLOD(300);
    InitShaderGlobalMaximumLOD();
    EXPECT_EQ(300, GetGlobalMaximumShaderLOD()) << "a limit chosen before the device existed stays";
    ForgetShaderGlobalMaximumLODSetting();
    InitShaderGlobalMaximumLOD();
    EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD()) << "after a clean-up the next start resets it";
    SetGlobalMaximumShaderLOD(150);
    EXPECT_EQ(150, GetGlobalMaximumShaderLOD()) << "the setter works whatever the start-up did";
    // The limit is process-wide. The next test expects the largest int as the starting value, so
    // it is put back here.
    SetGlobalMaximumShaderLOD(2147483647);
}

TEST(ShaderRuntimeGlobals, PipelineNameStartsEmptyAndTheLODLimitAllowsEverything)
{
    EXPECT_TRUE(GetCurrentRenderPipelineName().empty());
    EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD());
    SetGlobalMaximumShaderLOD(300);
    EXPECT_EQ(300, GetGlobalMaximumShaderLOD());
    SetGlobalMaximumShaderLOD(2147483647);
}
