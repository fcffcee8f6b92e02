// The Light component and its shared render-side record: defaults, clamps, copy-on-write under a
// concurrent reader, setters, animated properties, the manager list and the serialized layout
// with its upgrades from older versions.

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // A file-level variable, because SetActiveColorSpaceQuery takes a plain function pointer that
    // cannot carry state. The upgrade tests set it to 1 for a linear project; SetUp puts it back
    // to 0, gamma, before each test.
    int gLightColorSpace = 0;
    int LightColorSpaceQuery() { return gLightColorSpace; }

    // Builds on the scene fixture and adds the two global services the lights consult: the colour
    // space query and the light manager. TearDown undoes them in reverse, with the base class
    // last, so that nothing installed here reaches the next test.
    class LightTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            gLightColorSpace = 0;
            SetActiveColorSpaceQuery(&LightColorSpaceQuery);
            // Must be read before InitializeLightManager, after which the pointer no longer tells
            // who created the manager. A manager that was already there is left in place by
            // TearDown.
            m_OwnManager = GetLightManagerPtr() == nullptr;
            InitializeLightManager();
        }
        void TearDown() override
        {
            // The lights go while the manager and the colour space query are still installed.
            for (Light* light : m_Lights)
                DestroySingleObject(light);
            m_Lights.clear();
            if (m_OwnManager)
                CleanupLightManager();
            SetActiveColorSpaceQuery(nullptr);
            SceneFixture::TearDown();
        }

        // A light with the defaults of a new component, on no game object.
        Light& MakeLight()
        {
            // Reset is called explicitly to load the component defaults the tests rely on. The
            // fixture keeps the pointer and destroys the light in TearDown, so a test must not
            // destroy it itself; the returned reference is good until then.
            Light* light = CreateObjectFromCode<Light>();
            light->Reset();
            m_Lights.push_back(light);
            return *light;
        }

        // Only lights from MakeLight are kept here. Lights added to a game object with
        // AddComponent are not, so this list never destroys them.
        std::vector<Light*> m_Lights;
        bool m_OwnManager = false;
    };

    // A version-8 record, every field distinct from its default.
    std::vector<uint8_t> VersionEightRecord()
    {
        // The binary layout carries no field names, so order and width are everything: a value
        // left out or swapped here shifts all that follow it. The sequence matches the field list
        // in TypeTreeNamesTypesAndVersions, with the nested structures written inline.
        SerializationTests::LayoutBytes b;
        // A null object reference takes twelve zero bytes. The cookie and the flare below are
        // stored the same way.
        b.Zeros(12); // m_GameObject
        b.U8(1); // m_Enabled
        b.Align();
        b.U32(uint32_t(0)); // m_Type: spot
        b.F32(0.25f); // m_Color
        b.F32(0.5f);
        b.F32(0.75f);
        b.F32(1.0f);
        b.F32(3.0f); // m_Intensity
        b.F32(12.0f); // m_Range
        b.F32(45.0f); // m_SpotAngle
        b.F32(6.0f); // m_CookieSize
        // The seven values from here to the near plane are the nested shadow settings, written
        // without any header of their own.
        b.U32(uint32_t(2)); // m_Shadows.m_Type
        b.U32(uint32_t(3)); // m_Resolution
        b.U32(uint32_t(512)); // m_CustomResolution
        b.F32(0.5f); // m_Strength
        b.F32(0.1f); // m_Bias
        b.F32(0.2f); // m_NormalBias
        b.F32(0.3f); // m_NearPlane
        b.Zeros(12); // m_Cookie
        b.U8(1); // m_DrawHalo
        // A one-byte flag is followed by padding before the next four-byte value. The padding is
        // also compared when the record is written back, so it belongs to the layout.
        b.Align();
        b.U32(uint32_t(2)); // probeOcclusionLightIndex
        b.U32(uint32_t(1)); // occlusionMaskChannel
        b.U32(uint32_t(1)); // lightmapBakeType
        b.U32(uint32_t(0)); // mixedLightingMode
        b.U8(1); // isBaked
        b.Align();
        b.Zeros(12); // m_Flare
        b.U32(uint32_t(1)); // m_RenderMode
        b.U32(0x00000F0Fu); // m_CullingMask.m_Bits
        b.U32(uint32_t(1)); // m_Lightmapping
        b.U32(uint32_t(2)); // m_LightShadowCasterMode
        b.F32(2.0f); // m_AreaSize
        b.F32(3.0f);
        b.F32(0.5f); // m_BounceIntensity
        b.F32(4000.0f); // m_ColorTemperature
        b.U8(1); // m_UseColorTemperature
        b.Align();
        return b.b;
    }

    // Reads the bytes as the current layout, with no type tree to convert from, so only version-8
    // records make sense here. The result is the number of bytes consumed, which a caller can
    // compare with the record size.
    size_t ReadLightBinary(Light& light, const std::vector<uint8_t>& bytes)
    {
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer read(0, light.GetMemoryLabel());
        read.SetupRead(&source.Cacher(), 0, bytes.size());
        light.TransferBinaryRead(read);
        return read.EndRead();
    }

    // Takes the upgrade path: the old struct writes its own fields, the type tree is built from
    // the same struct, and the light is then read through that tree. Fields are therefore matched
    // by name, and the version in the tree selects the conversions. Both calls need the root name
    // "Light".
    template<class T>
    size_t ReadLightConverted(Light& light, T& old)
    {
        WrittenData data;
        WriteRoutine(old, "Light", data);
        TypeTree tree(kMemTypeTree);
        BuildRoutineTree(old, "Light", tree);
        return ReadObjectWithTree(light, tree, data);
    }
}

// ---- the shared record ----

TEST_F(LightTest, DefaultsAndDerivedValuesFollowTheirFormulas)
{
    Light& light = MakeLight();
    const SharedLightData& d = light.GetLightData();
    EXPECT_EQ(2, d.m_Type);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), d.m_Color);
    EXPECT_EQ(0xFFFFFFFFu, d.m_CullingMask);
    EXPECT_EQ(10.0f, d.m_Range);
    EXPECT_EQ(30.0f, d.m_SpotAngle);
    EXPECT_EQ(4, d.m_Lightmapping);
    EXPECT_EQ(-1, d.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(4, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_EQ(2, d.m_BakingOutput.lightmapBakeMode.mixedLightingMode);
    EXPECT_EQ(6570.0f, d.m_ColorTemperature);
    EXPECT_EQ(0.05f, d.m_Shadows.m_Bias);
    EXPECT_EQ(0.2f, d.m_Shadows.m_NearPlane);
    // The derived defaults are their formulas at the defaults: cot 15 degrees, 1 / cos 15
    // degrees, sqrt(1 / 0.005 - 1) / 2 for a 1 x 1 area of intensity 1.
    const double half = 15.0 * 3.14159265358979 / 180.0;
    // The cone values use half the spot angle, so the default of 30 degrees gives 15. The results
    // are about 3.732 for the cotangent, 1.035 for the inverse cosine and 7.05 for the area range.
    EXPECT_NEAR(1.0 / std::tan(half), d.spotCotangent, 2e-6);
    EXPECT_NEAR(1.0 / std::cos(half), d.spotInverseCosine, 2e-6);
    EXPECT_NEAR(std::sqrt(199.0) * 0.5, d.areaRange, 2e-6);
    EXPECT_EQ(-1, light.GetFlareHandle());
    EXPECT_EQ(0, light.GetHaloHandle());

    // The area range of a larger, brighter area; a dim one reaches nowhere rather than NaN.
    light.SetLightType(kLightArea);
    light.GetLightData().m_AreaSize = Vector2f(3, 2);
    // With intensity 2 the root is of 2 / 0.005 - 1 = 399, and 1.5 is half the side of 3. The size
    // above was written straight into the record, so the range is only asked for after a setter
    // has run.
    light.SetIntensity(2.0f);
    EXPECT_NEAR(std::sqrt(399.0) * 1.5, light.GetRange(), 1e-5);
    // 0.001 / 0.005 - 1 is -0.8, a negative number under the root, which has to end as a range of
    // 0.
    light.SetIntensity(0.001f);
    EXPECT_EQ(0.0f, light.GetRange());
}

TEST_F(LightTest, ValidationClampsEachValueIntoRange)
{
    // One edit to a record of defaults and the condition that must hold after Validate. Plain
    // function pointers are enough because none of the lambdas captures anything.
    struct Case
    {
        const char* name;
        void (*edit)(SharedLightData&);
        bool (*check)(const SharedLightData&);
    };
    // The near plane has a floor that depends on the range: one percent of it, but at most 0.1.
    // Range 5 gives 0.05; range 50 would give 0.5 and is held at 0.1. An area light is also forced
    // to lightmapping 2, while type -1 keeps the default 4. NaN is not caught by the intensity
    // clamp, and that behaviour is pinned here too.
    const Case cases[] = {
        {"type 7 becomes area, baked", [](SharedLightData& d) { d.m_Type = 7; }, [](const SharedLightData& d) { return d.m_Type == 3 && d.m_Lightmapping == 2; }},
        {"type -1 becomes spot", [](SharedLightData& d) { d.m_Type = -1; }, [](const SharedLightData& d) { return d.m_Type == 0 && d.m_Lightmapping == 4; }},
        {"lightmapping 3 becomes realtime", [](SharedLightData& d) { d.m_Lightmapping = 3; }, [](const SharedLightData& d) { return d.m_Lightmapping == 4; }},
        {"lightmapping 1 stays", [](SharedLightData& d) { d.m_Lightmapping = 1; }, [](const SharedLightData& d) { return d.m_Lightmapping == 1; }},
        {"spot angle 0", [](SharedLightData& d) { d.m_SpotAngle = 0; }, [](const SharedLightData& d) { return d.m_SpotAngle == 1.0f; }},
        {"spot angle 200", [](SharedLightData& d) { d.m_SpotAngle = 200; }, [](const SharedLightData& d) { return d.m_SpotAngle == 179.0f; }},
        {"negative range and intensity", [](SharedLightData& d) { d.m_Range = -3; d.m_Intensity = -1; },
         [](const SharedLightData& d) { return d.m_Range == 0.0f && d.m_Intensity == 0.0f; }},
        {"NaN intensity passes", [](SharedLightData& d) { d.m_Intensity = NAN; }, [](const SharedLightData& d) { return std::isnan(d.m_Intensity); }},
        {"negative area and cookie size", [](SharedLightData& d) { d.m_AreaSize = Vector2f(-1, -2); d.m_CookieSize = -4; },
         [](const SharedLightData& d) { return d.m_AreaSize.x == 0 && d.m_AreaSize.y == 0 && d.m_CookieSize == 0; }},
        {"shadow biases and strength", [](SharedLightData& d) { d.m_Shadows.m_Bias = 20; d.m_Shadows.m_NormalBias = 5; d.m_Shadows.m_Strength = 2; },
         [](const SharedLightData& d) { return d.m_Shadows.m_Bias == 10 && d.m_Shadows.m_NormalBias == 3 && d.m_Shadows.m_Strength == 1; }},
        {"near plane floor of range 5", [](SharedLightData& d) { d.m_Range = 5; d.m_Shadows.m_NearPlane = 0; },
         [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == std::min(0.01f * 5.0f, 0.1f); }},
        {"near plane floor of range 50", [](SharedLightData& d) { d.m_Range = 50; d.m_Shadows.m_NearPlane = 0; },
         [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 0.1f; }},
        {"near plane ceiling", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 11; }, [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 10.0f; }},
        {"bounce intensity", [](SharedLightData& d) { d.m_BounceIntensity = -2; }, [](const SharedLightData& d) { return d.m_BounceIntensity == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        // A fresh record for each case, so that one edit cannot influence the next. It starts with
        // a single reference, owned by the test and given back by the Release at the end of the
        // loop.
        SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
        d->ResetToDefaults();
        c.edit(*d);
        d->Validate();
        EXPECT_TRUE(c.check(*d)) << c.name;
        d->Release();
    }
}

TEST_F(LightTest, EffectiveColourInLinearAndGammaIntensity)
{
    SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
    d->ResetToDefaults();
    d->m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    d->m_Intensity = 2.0f;
    // The expected gamma to linear curve, written out independently of the engine: the linear toe,
    // the 2.4 power segment, exactly 1 at 1, and a plain 2.2 power above 1, which bright lights
    // reach.
    auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : (c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : (c == 1.0f ? 1.0f : std::pow(c, 2.2f))); };
    // With linear intensity the colour is converted first and multiplied afterwards: red is
    // lin(0.5) x 2, about 0.428.
    d->ComputeEffectiveColor(true);
    EXPECT_NEAR(lin(0.5f) * 2.0f, d->effectiveColor.r, 1e-6);
    EXPECT_NEAR(lin(0.25f) * 2.0f, d->effectiveColor.g, 1e-6);
    EXPECT_NEAR(2.0f, d->effectiveColor.b, 1e-6);
    // Alpha is multiplied by the intensity but not converted: 0.5 x 2 = 1, where a converted alpha
    // would give about 0.428.
    EXPECT_NEAR(1.0f, d->effectiveColor.a, 1e-6);
    // With gamma intensity the product is converted: red is lin(0.5 x 2) = 1, and blue is lin(2),
    // about 4.59, which takes the above-1 branch. That larger value is why its tolerance is wider.
    d->ComputeEffectiveColor(false);
    EXPECT_NEAR(lin(1.0f), d->effectiveColor.r, 1e-6);
    EXPECT_NEAR(lin(0.5f), d->effectiveColor.g, 1e-6);
    EXPECT_NEAR(lin(2.0f), d->effectiveColor.b, 1e-5);
    EXPECT_NEAR(1.0f, d->effectiveColor.a, 1e-6);
    // The colour temperature tints only with linear intensity.
    d->m_Color = ColorRGBAf(1, 1, 1, 1);
    d->m_Intensity = 1.0f;
    d->m_UseColorTemperature = true;
    d->m_ColorTemperature = 2000.0f;
    const ColorRGBAf tint = CorrelatedColorTemperatureToRGB(2000.0f);
    d->ComputeEffectiveColor(true);
    EXPECT_NEAR(tint.r, d->effectiveColor.r, 1e-6);
    EXPECT_NEAR(tint.b, d->effectiveColor.b, 1e-6);
    // Guards the checks above: if 2000 K gave a neutral tint, they would pass even when no tint
    // was applied.
    EXPECT_NE(d->effectiveColor.r, d->effectiveColor.b);
    d->ComputeEffectiveColor(false);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), d->effectiveColor);
    d->Release();
}

TEST_F(LightTest, EffectiveBakeModeTable)
{
    SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
    d->ResetToDefaults();
    // The stored mode is bake type 1 with mixed mode 0. Until isBaked is set, the effective type
    // is 4 and the mixed mode passes through unchanged.
    d->m_BakingOutput.lightmapBakeMode = LightmapBakeMode{1, 0};
    EXPECT_EQ(4, d->GetEffectiveBakeMode().lightmapBakeType);
    EXPECT_EQ(0, d->GetEffectiveBakeMode().mixedLightingMode);
    d->m_BakingOutput.isBaked = true;
    EXPECT_EQ(1, d->GetEffectiveBakeMode().lightmapBakeType);
    // For an area light that is marked as baked the stored type 1 gives way to 2.
    d->m_Type = kLightArea;
    EXPECT_EQ(2, d->GetEffectiveBakeMode().lightmapBakeType);
    d->Release();
}

TEST_F(LightTest, CopiesOwnTheirOverrideBlockCommandBuffersAndFalloffReference)
{
    float values[3] = {1, 2, 3};
    // Placement new into memory from the labelled allocator, so that the last Release can free it
    // under the same label. The test owns the first reference and gives it up at the very end.
    SharedLightData::ZolvaInputLightFalloffTable* table =
        new (MallocWithLabel(sizeof(SharedLightData::ZolvaInputLightFalloffTable), 16, kMemDefault)) SharedLightData::ZolvaInputLightFalloffTable(kMemDefault, values, 3);
    // The current table is picked up by records created from now on. The count of 2 below is the
    // test's reference plus the record's, so this slot holds no reference of its own.
    SharedLightData::SetCurrentFalloffTable(table);

    SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
    d->ResetToDefaults();
    EXPECT_EQ(table, d->falloffTable);
    EXPECT_EQ(2, table->GetCount());
    uint8_t block[SharedLightData::kOverrideBlockSize];
    // Increasing byte values make a shifted or partly copied block show up in the memcmp.
    for (int i = 0; i < SharedLightData::kOverrideBlockSize; ++i)
        block[i] = (uint8_t)i;
    d->SetOverrideBlock(block);
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemDefault);
    // Stored under event 3 with mask 7; both are looked up again by the event further down.
    d->GetCommandBuffers().AddBuffer(3, buffer, 7);

    SharedLightData* copy = NewSharedObject<SharedLightData>(kMemDefault, *d);
    EXPECT_EQ(1, copy->GetRefCount());
    // The test, the source and the copy each hold one reference to the table. It is shared, while
    // the override block and the command buffers are duplicated.
    EXPECT_EQ(3, table->GetCount());
    ASSERT_NE(nullptr, copy->GetOverrideBlock());
    EXPECT_NE(d->GetOverrideBlock(), copy->GetOverrideBlock());
    EXPECT_EQ(0, memcmp(block, copy->GetOverrideBlock(), sizeof(block)));
    // The source keeps its own buffer; the copy holds a clone with the same mask.
    ASSERT_EQ(1u, d->GetCommandBuffers().GetBuffers(3).size());
    EXPECT_EQ(buffer, d->GetCommandBuffers().GetBuffers(3)[0]);
    ASSERT_EQ(1u, copy->GetCommandBuffers().GetBuffers(3).size());
    EXPECT_NE(buffer, copy->GetCommandBuffers().GetBuffers(3)[0]);
    EXPECT_EQ(7, copy->GetCommandBuffers().GetMasks(3)[0]);
    // The test's reference and the source's. The copy holds only its clone, so copying must leave
    // this count alone.
    EXPECT_EQ(2, buffer->GetRefCount());

    // Releasing the source has to drop its references to both the buffer and the table, while the
    // copy keeps the table alive with a reference of its own.
    d->Release();
    EXPECT_EQ(1, buffer->GetRefCount());
    EXPECT_EQ(2, table->GetCount());
    copy->Release();
    EXPECT_EQ(1, table->GetCount());
    buffer->Release();
    // Cleared before the test gives up the last reference; otherwise the uncounted current pointer
    // would be left dangling for the next record to pick up.
    SharedLightData::SetCurrentFalloffTable(nullptr);
    table->Release();
}

namespace
{
    // A texture of a given size and dimension, without pixels.
    class LightCookieTexture : public Texture
    {
        ZOLVA_DECLARE_CLASS(LightCookieTexture, Texture)
    public:
        LightCookieTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
        int GetDataWidth() const override { return width; }
        int GetDataHeight() const override { return height; }
        int GetDimension() const override { return dimension; }
        void UnloadFromGfxDevice(bool) override {}
        void UploadToGfxDevice() override {}
        bool ExtractImage(ImageRef*, int, bool, int) const override { return false; }
        // Public so that each case can set them after creation; the overridden getters report
        // whatever stands here.
        int width = 4, height = 4, dimension = kTexDim2D;
    };
}
ZOLVA_IMPLEMENT_CLASS(LightCookieTexture, 913101, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(LightCookieTexture, "Test");

TEST_F(LightTest, CookiesMustFitTheLightType)
{
    // What CheckConsistency does with a cookie of this shape on this type of light: whether the
    // reference survives, and whether a message is logged.
    struct Case
    {
        int type;
        int width, height, dimension;
        bool kept;
        bool message;
    };
    // A spot light needs a square texture, a point light a cube map, and a directional light a 2D
    // texture of any proportion. Only the spot light that is not square logs a message; the other
    // misfits are dropped silently.
    const Case cases[] = {
        {kLightSpot, 256, 128, kTexDim2D, false, true}, {kLightSpot, 256, 256, kTexDim2D, true, false},
        {kLightPoint, 64, 64, kTexDim2D, false, false}, {kLightPoint, 64, 64, kTexDimCUBE, true, false},
        {kLightDirectional, 64, 64, kTexDimCUBE, false, false}, {kLightDirectional, 64, 32, kTexDim2D, true, false},
    };
    for (const Case& c : cases)
    {
        LightCookieTexture* cookie = CreateObjectFromCode<LightCookieTexture>();
        cookie->width = c.width;
        cookie->height = c.height;
        cookie->dimension = c.dimension;
        Light& light = MakeLight();
        light.SetLightType(c.type);
        light.SetCookie(cookie->GetInstanceID());
        // SetCookie does not judge the fit: the texture is bound even in the cases where
        // CheckConsistency then removes it.
        EXPECT_TRUE(light.GetLightData().hasCookie);
        EXPECT_EQ(cookie->GetTextureID(), light.GetLightData().cookieBinding.textureID);
        // These lights are on no game object, so the test fills in the ID that the message has to
        // carry.
        light.GetLightData().lightInstanceID = 4321;
        // Started right before the call under test, so that messages from the setup are not
        // counted.
        LogCapture log;
        light.CheckConsistency();
        // The pointer difference printed on failure is the index of the case in the table.
        EXPECT_EQ(c.kept ? cookie->GetInstanceID() : 0, light.GetLightData().m_Cookie) << (&c - cases);
        EXPECT_EQ(c.message ? 1u : 0u, log.Count(LogExpectation().Message("Spotlight cookies must be square (width and height must be equal)").InstanceID(4321)))
            << (&c - cases);
        // The total is checked as well, so that a message with another text or another ID cannot
        // slip through.
        EXPECT_EQ(c.message ? 1u : 0u, log.Count());
        DestroySingleObject(cookie);
    }
}

// ---- copy-on-write ----

TEST_F(LightTest, ASetterWhileAJobHoldsTheDataGivesTheLightACopy)
{
    Light& light = MakeLight();
    light.SetIntensity(2.0f);
    SharedLightData* held = &light.GetLightData();
    // Stands in for a job: with a second reference on the record, the next setter may no longer
    // write into it.
    held->Retain();
    light.SetIntensity(5.0f);
    EXPECT_NE(held, &light.GetLightData());
    EXPECT_EQ(2.0f, held->m_Intensity);
    EXPECT_EQ(5.0f, light.GetLightData().m_Intensity);
    // The light gave up its reference when it moved to the copy, so only the test's is left; the
    // copy in turn belongs to the light alone.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, light.GetLightData().GetRefCount());
    // A record the light holds alone is written in place.
    SharedLightData* own = &light.GetLightData();
    light.SetRange(3.0f);
    EXPECT_EQ(own, &light.GetLightData());
    held->Release();
}

TEST_F(LightTest, AConcurrentReaderNeverSeesAHeldRecordChange)
{
    Light& light = MakeLight();
    // Makes the invariant true before the first record is published. The default range is 10 and
    // the default intensity is 1, so without this line the reader would count the first record as
    // torn.
    light.SetRange(light.GetIntensity());
    // A one-element handover slot. A non-null pointer in it carries one reference, and whoever
    // exchanges it out owns that reference and must release it.
    std::atomic<SharedLightData*> published{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};

    // The reader takes its own reference through the light's handover, then checks that the
    // values it holds stay consistent (range always equals intensity).
    std::thread reader([&] {
        while (!stop.load())
        {
            // Swapping in null takes the record and its reference in one step, so the writer
            // cannot release the same reference.
            SharedLightData* data = published.exchange(nullptr);
            if (data == nullptr)
                continue;
            // Many passes over one record widen the window in which a write to a held record would
            // be noticed.
            for (int i = 0; i < 200; ++i)
            {
                if (data->m_Range != data->m_Intensity)
                    torn.fetch_add(1);
                reads.fetch_add(1);
            }
            data->Release();
        }
    });
    // Keep publishing until the reader has really read (bounded, whatever the scheduling).
    for (int step = 1; step <= 2000 || (reads.load() < 4000 && step < 5000000); ++step)
    {
        // The loop runs at least 2000 steps, then goes on until the reader has done 4000 checks,
        // with a ceiling of 5,000,000 steps so that a starved reader cannot hang the test.
        SharedLightData* current = &light.GetLightData();
        // The reference has to be taken before the pointer goes into the slot: the reader may pick
        // it up and release it at once, and that must not be the light's own reference.
        current->Retain();
        // A record the reader did not collect in time comes back here, together with its
        // reference, which is then released.
        SharedLightData* previous = published.exchange(current);
        if (previous != nullptr)
            previous->Release();
        // Both writes go to a private copy whenever the reader may hold the record.
        light.UnshareLightData();
        // A single unshare covers both writes. If the reader has already let go, the light is the
        // only holder and the same record is simply reused.
        light.GetLightData().m_Intensity = (float)step;
        light.GetLightData().m_Range = (float)step;
    }
    // The order matters: once the reader has joined, nobody else touches the slot, and a pointer
    // still in it can be released without a race. Skipping that would leave the final reference
    // count above 1.
    stop.store(true);
    reader.join();
    if (SharedLightData* left = published.exchange(nullptr))
        left->Release();
    EXPECT_EQ(0, torn.load());
    // Without a single read, a torn count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(1, light.GetLightData().GetRefCount());
}

// ---- setters, properties, manager ----

TEST_F(LightTest, SettersStoreTheirRules)
{
    Light& light = MakeLight();
    // Intensity and range are clamped by their setters. The spot angle and the shadow bias are
    // stored as given, and values out of range stay until CheckConsistency runs.
    light.SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light.GetLightData().m_Intensity);
    light.SetRange(-1.0f);
    EXPECT_EQ(0.0f, light.GetLightData().m_Range);
    light.SetSpotAngle(200.0f);
    EXPECT_EQ(200.0f, light.GetLightData().m_SpotAngle);
    light.CheckConsistency();
    EXPECT_EQ(179.0f, light.GetLightData().m_SpotAngle);
    // Set after the CheckConsistency above and not followed by another, so 42 stays although
    // validation limits the bias to 10.
    light.SetShadowBias(42.0f);
    EXPECT_EQ(42.0f, light.GetLightData().m_Shadows.m_Bias);
    light.SetCullingMask(0x10u);
    EXPECT_EQ(0x10u, light.GetLightData().m_CullingMask);
    // The range setter refreshes the shader values.
    light.SetRange(4.0f);
    EXPECT_EQ(4.0f, light.GetLightData().shaderInput.range);
    // The attenuation is 25 divided by the squared range, 25 / 16 = 1.5625 for a range of 4.
    EXPECT_FLOAT_EQ(25.0f / 16.0f, light.GetLightData().shaderInput.attenuation);
}

TEST_F(LightTest, SwitchingToLinearIntensityReachesTheShaderColour)
{
    Light& light = MakeLight();
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light.SetIntensity(2.0f);
    EXPECT_FLOAT_EQ(1.0f, light.GetLightData().shaderInput.color.x); // gamma(lin(2 x 0.5))
    SharedLightData* held = &light.GetLightData();
    held->Retain();
    // The same colour and intensity now give 2 x lin(0.5), about 0.428. The project is still
    // gamma, so the shader receives that value converted back, about 0.686 instead of 1.
    light.UpdateFinalColor(true);
    const float linear = 2.0f * std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_FLOAT_EQ(linear, light.GetLightData().effectiveColor.r);
    EXPECT_NEAR(1.055f * std::pow(linear, 0.4166667f) - 0.055f, light.GetLightData().shaderInput.color.x, 1e-6);
    // UpdateFinalColor must move to a copy as the setters do; the held record keeps the old shader
    // colour.
    EXPECT_FLOAT_EQ(1.0f, held->shaderInput.color.x);
    held->Release();
}

TEST_F(LightTest, AnimatedPropertiesReadAndWriteThroughTheSetters)
{
    Light& light = MakeLight();
    GenericPropertyBinding* table = Light::CreateAnimationBinding();
    ASSERT_EQ(14u, table->GetPropertyCount());
    // Goes from a property path to a usable curve: the path becomes a binding, and the binding
    // together with the target becomes the bound curve. The target has to be filled in before
    // BindValue.
    auto bind = [&](const char* path) {
        GenericBinding binding = {};
        // EXPECT and not ASSERT, because the lambda returns a value and a fatal gtest assertion
        // can only be used where the function returns void.
        EXPECT_TRUE(table->GenerateBinding(path, false, binding)) << path;
        BoundCurve bound = {};
        bound.targetObject = &light;
        EXPECT_NE(nullptr, table->BindValue(light, binding, bound)) << path;
        return bound;
    };
    BoundCurve halo = bind("m_DrawHalo");
    // A bool is animated as a float with a small dead zone around zero. 0.0005 still counts as
    // false, while -0.002 counts as true in spite of its sign, and it reads back as exactly 1.
    table->SetFloatValue(halo, 0.0005f);
    EXPECT_FALSE(light.GetLightData().m_DrawHalo);
    table->SetFloatValue(halo, -0.002f);
    EXPECT_TRUE(light.GetLightData().m_DrawHalo);
    EXPECT_EQ(1.0f, table->GetFloatValue(halo));

    BoundCurve green = bind("m_Color.g");
    // Writing one channel must keep the other three, which are still 1 from the default colour.
    table->SetFloatValue(green, 0.25f);
    EXPECT_EQ(ColorRGBAf(1, 0.25f, 1, 1), light.GetColor());

    BoundCurve intensity = bind("m_Intensity");
    // The clamp at zero shows that the curve goes through SetIntensity instead of writing the
    // field.
    table->SetFloatValue(intensity, -3.0f);
    EXPECT_EQ(0.0f, light.GetIntensity());
    // Back to the default intensity, which the area range expected below is computed from.
    table->SetFloatValue(intensity, 1.0f);

    // An area light's range is its derived area range.
    BoundCurve range = bind("m_Range");
    light.SetLightType(kLightArea);
    EXPECT_NEAR(std::sqrt(199.0) * 0.5, table->GetFloatValue(range), 2e-6);
    EXPECT_NE(light.GetLightData().m_Range, table->GetFloatValue(range));

    BoundCurve near = bind("m_Shadows.m_NearPlane");
    table->SetFloatValue(near, 0.75f);
    EXPECT_EQ(0.75f, light.GetLightData().m_Shadows.m_NearPlane);
    // The table came from CreateAnimationBinding and belongs to the caller, who frees it under the
    // animation label.
    ZOLVA_DELETE(table, kMemAnimation);
}

TEST_F(LightTest, ActiveEnabledLightsAreListedAndFollowTheirTransform)
{
    GameObject& go = MakeObject("lamp");
    Transform& transform = *go.QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1, 2, 3));
    Light& light = AddComponent<Light>(go);
    light.Reset();
    // Reset only loads defaults; waking the light afterwards is expected to put it on the list and
    // to fill in its shader values and its instance ID.
    light.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(light.IsInList());
    // Other lights may be listed if the manager existed before this test, so the count is only
    // compared with itself later on.
    const size_t listed = GetLightManagerPtr()->GetAllLights().Count();
    EXPECT_GE(listed, 1u);
    // The fourth component is 1 because the default light has a position, not just a direction.
    EXPECT_EQ(Vector4f(1, 2, 3, 1), light.GetLightData().shaderInput.position);
    EXPECT_EQ(light.GetInstanceID(), light.GetLightData().lightInstanceID);

    light.SetEnabled(false);
    EXPECT_FALSE(light.IsInList());
    EXPECT_EQ(listed - 1, GetLightManagerPtr()->GetAllLights().Count());
    // Moved while inactive: adding it again brings its shader values to the new place.
    transform.SetPosition(Vector3f(-4, 0, 0));
    // The light was off the list during the move, so the new position can only come from the
    // refresh when it is added again.
    light.SetEnabled(true);
    EXPECT_TRUE(light.IsInList());
    EXPECT_EQ(Vector4f(-4, 0, 0, 1), light.GetLightData().shaderInput.position);
}

namespace
{
    // Records what the light asks for: the number of updates, the arguments of the last one, and
    // each deleted handle. It is a plain object the tests read directly.
    struct FakeHaloManager : LightHaloManager
    {
        // The handle AddHalo hands out. Zero means that no halo could be made, which a test can
        // simulate by changing this field.
        int next = 7;
        std::vector<int> deleted;
        int updates = 0;
        ColorRGBA color = {};
        uint32_t layerMask = 0;
        float size = 0;
        int AddHalo() override { return next; }
        void UpdateHalo(int handle, Transform&, const ColorRGBA& c, uint32_t mask, Light&, float s) override
        {
            ++updates;
            color = c;
            layerMask = mask;
            size = s;
        }
        void DeleteHalo(int handle) override { deleted.push_back(handle); }
        // Fixed at 0.5 so that the expected halo size and colour can be worked out by hand.
        float GetHaloStrength() const override { return 0.5f; }
    };
}

TEST_F(LightTest, HaloFollowsDrawHaloAndActivity)
{
    FakeHaloManager halos;
    // The global pointer refers to an object on this test's stack, so it has to be cleared at the
    // end of the test, before that object goes away.
    SetLightHaloManager(&halos);
    GameObject& go = MakeObject("halo");
    // The halo is drawn for the layer of the game object: layer 3 has to arrive as the mask 1 << 3
    // = 8.
    go.SetLayer(3);
    Light& light = AddComponent<Light>(go);
    light.Reset();
    light.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(0, light.GetHaloHandle());
    light.SetColor(ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f));
    light.SetDrawHalo(true);
    EXPECT_EQ(7, light.GetHaloHandle());
    EXPECT_EQ(1u << 3, halos.layerMask);
    // The size is the halo strength times the light's range: 0.5 x 10 = 5.
    EXPECT_EQ(0.5f * 10.0f, halos.size);
    // Gamma project: the shader colour times LinearToGamma(strength), as bytes.
    const float scale = 1.055f * std::pow(0.5f, 0.4166667f) - 0.055f;
    // The scale worked out above is about 0.735. The expected value goes through the same
    // conversion to bytes as the real one, so rounding cannot make them differ.
    const Vector4f& c = light.GetLightData().shaderInput.color;
    EXPECT_EQ((ColorRGBAf(c.x, c.y, c.z, c.w) * scale).ToColorRGBA(), halos.color);

    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    // Exactly one deletion, with the handle that AddHalo returned; disabling must not delete
    // twice.
    ASSERT_EQ(1u, halos.deleted.size());
    EXPECT_EQ(7, halos.deleted[0]);
    // A manager without room leaves the light without a halo.
    halos.next = 0;
    light.SetEnabled(true);
    EXPECT_EQ(0, light.GetHaloHandle());
    SetLightHaloManager(nullptr);
}

// ---- serialized layout ----

TEST_F(LightTest, HandWrittenVersionEightRecordReadsEveryField)
{
    const std::vector<uint8_t> bytes = VersionEightRecord();
    Light& light = MakeLight();
    // Equal sizes mean the whole record was consumed, so no field is missing from the transfer or
    // read twice.
    EXPECT_EQ(bytes.size(), ReadLightBinary(light, bytes));
    // Taken after the read on purpose: reading can replace the record, and an earlier reference
    // might then point to the old one.
    const SharedLightData& d = light.GetLightData();
    EXPECT_EQ(0, d.m_Type);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), d.m_Color);
    EXPECT_EQ(3.0f, d.m_Intensity);
    EXPECT_EQ(12.0f, d.m_Range);
    EXPECT_EQ(45.0f, d.m_SpotAngle);
    EXPECT_EQ(6.0f, d.m_CookieSize);
    EXPECT_EQ(2, d.m_Shadows.m_Type);
    EXPECT_EQ(512, d.m_Shadows.m_CustomResolution);
    EXPECT_EQ(0.3f, d.m_Shadows.m_NearPlane);
    EXPECT_TRUE(d.m_DrawHalo);
    EXPECT_EQ(2, d.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(1, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_TRUE(d.m_BakingOutput.isBaked);
    EXPECT_EQ(1, d.m_RenderMode);
    EXPECT_EQ(0xF0Fu, d.m_CullingMask);
    EXPECT_EQ(1, d.m_Lightmapping);
    EXPECT_EQ(2, d.m_LightShadowCasterMode);
    EXPECT_EQ(Vector2f(2, 3), d.m_AreaSize);
    EXPECT_EQ(0.5f, d.m_BounceIntensity);
    EXPECT_EQ(4000.0f, d.m_ColorTemperature);
    EXPECT_TRUE(d.m_UseColorTemperature);

    // Written again, the same bytes.
    WrittenData out;
    // The round trip also covers the fields without a check of their own above, such as the shadow
    // resolution, strength and biases.
    WriteObject(light, out);
    dynamic_array<uint8_t> written = out.Bytes();
    ASSERT_EQ(bytes.size(), written.size());
    EXPECT_EQ(0, memcmp(bytes.data(), written.data(), bytes.size()));
}

TEST_F(LightTest, TypeTreeNamesTypesAndVersions)
{
    Light& light = MakeLight();
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(light, tree);
    // Names and types in the order they are transferred. Only the direct children of the root are
    // walked, so the members of nested types such as m_Shadows are not compared here.
    const char* const expected[][2] = {
        {"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "UInt8"}, {"m_Type", "int"}, {"m_Color", "ColorRGBA"}, {"m_Intensity", "float"},
        {"m_Range", "float"}, {"m_SpotAngle", "float"}, {"m_CookieSize", "float"}, {"m_Shadows", "ShadowSettings"}, {"m_Cookie", "PPtr<Texture>"},
        {"m_DrawHalo", "bool"}, {"m_BakingOutput", "LightBakingOutput"}, {"m_Flare", "PPtr<Flare>"}, {"m_RenderMode", "int"},
        {"m_CullingMask", "BitField"}, {"m_Lightmapping", "int"}, {"m_LightShadowCasterMode", "int"}, {"m_AreaSize", "Vector2f"},
        {"m_BounceIntensity", "float"}, {"m_ColorTemperature", "float"}, {"m_UseColorTemperature", "bool"},
    };
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(8, root.GetNode()->m_Version);
    size_t i = 0;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next(), ++i)
    {
        // Fatal, because an extra field would make the next lines read past the table. A missing
        // field is caught by the count after the loop.
        ASSERT_LT(i, sizeof(expected) / sizeof(expected[0]));
        EXPECT_STREQ(expected[i][0], child.Name()) << i;
        EXPECT_STREQ(expected[i][1], child.Type()) << i;
        if (strcmp(child.Name(), "m_BakingOutput") == 0 || strcmp(child.Name(), "m_CullingMask") == 0)
        {
            // These two nested types carry a version of their own, separate from the 8 of the
            // light.
            EXPECT_EQ(2, child.GetNode()->m_Version) << child.Name();
        }
        if (strcmp(child.Name(), "m_AreaSize") == 0)
        {
            EXPECT_NE(0u, child.GetNode()->m_MetaFlag & 0x200000u);
        }
    }
    EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), i);
}

TEST_F(LightTest, TruncatedRecordLogsTheCorruptionAndReadsNoPastTheEnd)
{
    std::vector<uint8_t> bytes = VersionEightRecord();
    // With the flags padded to four bytes the record has 164 bytes. The cut at 82 falls inside the
    // cookie reference, so the shadow settings are still read and every later field lies past the
    // end.
    bytes.resize(bytes.size() / 2);
    Light& light = MakeLight();
    LogCapture log;
    ReadLightBinary(light, bytes);
    // At least one message: each field past the end may report the problem, so the exact number is
    // left open.
    EXPECT_GE(log.Count(LogExpectation().MessageContains("Position out of bounds")), 1u);
    // The fields past the end read as zeros, never as bytes beyond the record.
    EXPECT_EQ(0.0f, light.GetLightData().m_BounceIntensity);
    // The default mask has all bits set, so zero shows that the read replaced the value and did
    // not just leave it alone.
    EXPECT_EQ(0u, light.GetLightData().m_CullingMask);
}

namespace
{
    // Old layouts: only the fields each version stored that an upgrade reads.
    struct LightV1
    {
        // Serializes under the type name Light, which lets the real component read what this
        // struct writes. The initial values below are the stored ones the upgrade tests calculate
        // with.
        DECLARE_SERIALIZE_NO_PPTR(Light)
        float m_SpotAngle = 40.0f;
        float m_Intensity = 0.5f;
    };
    template<class T>
    void LightV1::Transfer(T& transfer)
    {
        // The version is written along with the fields and is what selects the upgrade when the
        // light reads them.
        transfer.SetVersion(1);
        TRANSFER(m_Intensity);
        TRANSFER(m_SpotAngle);
    }

    struct LightV4
    {
        DECLARE_SERIALIZE_NO_PPTR(Light)
        float m_Intensity = 0.5f;
        float m_CookieSize = 7.0f;
        // Stored on purpose, to show that a version-4 value under this name is not taken over.
        float m_ColorTemperature = 3000.0f;
    };
    template<class T>
    void LightV4::Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(m_Intensity);
        TRANSFER(m_CookieSize);
        TRANSFER(m_ColorTemperature);
    }

    struct LightV6
    {
        DECLARE_SERIALIZE_NO_PPTR(Light)
        float m_Intensity = 1.5f;
        bool m_ActuallyLightmapped = true;
        float m_IndirectIntensity = 0.25f;
    };
    template<class T>
    void LightV6::Transfer(T& transfer)
    {
        transfer.SetVersion(6);
        TRANSFER(m_Intensity);
        TRANSFER(m_ActuallyLightmapped);
        // The flag is one byte wide, so the float after it needs the padding here as in the real
        // layout.
        transfer.Align();
        TRANSFER(m_IndirectIntensity);
    }

    struct BakingOutputV1
    {
        DECLARE_SERIALIZE_NO_PPTR(LightBakingOutput)
        int32_t lightmapBakeMask = 0;
    };
    template<class T>
    void BakingOutputV1::Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(lightmapBakeMask);
    }
    // The outer version is the current 8, so only the upgrade of the nested baking output runs and
    // none of the light's own conversions interfere.
    struct LightWithOldBakingOutput
    {
        DECLARE_SERIALIZE_NO_PPTR(Light)
        BakingOutputV1 m_BakingOutput;
    };
    template<class T>
    void LightWithOldBakingOutput::Transfer(T& transfer)
    {
        transfer.SetVersion(8);
        TRANSFER(m_BakingOutput);
    }
}

TEST_F(LightTest, VersionOneDerivesTheCookieSizeAndDoublesTheIntensity)
{
    for (int space : {0, 1})
    {
        // Set before the read, because the upgrade asks for the active colour space while it
        // converts the intensity.
        gLightColorSpace = space;
        LightV1 old;
        Light& light = MakeLight();
        ReadLightConverted(light, old);
        // Version 1 stored no cookie size; it is derived as twice the spot angle, 2 x 40 = 80.
        EXPECT_EQ(80.0f, light.GetLightData().m_CookieSize) << space;
        // 2 x 0.5 = 1, and LinearToGammaSpace(1) = 1 in a linear project.
        EXPECT_EQ(1.0f, light.GetLightData().m_Intensity) << space;
        EXPECT_EQ(6570.0f, light.GetLightData().m_ColorTemperature);
    }
}

TEST_F(LightTest, VersionFourDoublesIntensityThroughGammaInLinearProjects)
{
    LightV4 old;
    // Doubled, this is 0.4, a value the gamma curve really changes. An intensity of 0.5 would end
    // at 1 in both colour spaces and hide a missing conversion.
    old.m_Intensity = 0.2f;
    gLightColorSpace = 0;
    Light& gamma = MakeLight();
    // Differs from both the default and the stored 3000, so the check below can tell a reset apart
    // from a field that was left alone or read.
    gamma.SetColorTemperature(5000.0f);
    ReadLightConverted(gamma, old);
    EXPECT_FLOAT_EQ(0.4f, gamma.GetLightData().m_Intensity);
    EXPECT_EQ(7.0f, gamma.GetLightData().m_CookieSize);
    // Versions up to 7 had no colour temperature: the stored one is replaced by the default.
    EXPECT_EQ(6570.0f, gamma.GetLightData().m_ColorTemperature);
    EXPECT_FALSE(gamma.GetLightData().m_UseColorTemperature);

    gLightColorSpace = 1;
    Light& linear = MakeLight();
    ReadLightConverted(linear, old);
    // The doubled 0.4 goes through the linear to gamma curve, which gives about 0.665.
    EXPECT_FLOAT_EQ(1.055f * std::pow(0.4f, 0.4166667f) - 0.055f, linear.GetLightData().m_Intensity);
}

TEST_F(LightTest, VersionSixLightmappedFlagBecomesTheBakingOutput)
{
    for (bool lightmapped : {true, false})
    {
        LightV6 old;
        old.m_ActuallyLightmapped = lightmapped;
        Light& light = MakeLight();
        // The default is already -1, so a different value is planted to prove that the upgrade
        // writes the field.
        light.GetLightData().m_BakingOutput.probeOcclusionLightIndex = 5;
        ReadLightConverted(light, old);
        const LightBakingOutput& out = light.GetLightData().m_BakingOutput;
        EXPECT_EQ(-1, out.probeOcclusionLightIndex);
        EXPECT_EQ(-1, out.occlusionMaskChannel);
        // A lightmapped light becomes type 2 and is marked as baked; any other becomes type 4 and
        // is not.
        EXPECT_EQ(lightmapped ? 2 : 4, out.lightmapBakeMode.lightmapBakeType);
        EXPECT_EQ(lightmapped, out.isBaked);
        // Versions up to 5 doubled the intensity; 6 does not. The old bounce name is accepted.
        EXPECT_EQ(1.5f, light.GetLightData().m_Intensity);
        EXPECT_EQ(0.25f, light.GetLightData().m_BounceIntensity);
    }
}

TEST_F(LightTest, OldBakingOutputMaskTable)
{
    struct Case
    {
        int32_t mask;
        int type, mixed;
        bool baked;
    };
    // Bit 2 gives bake type 2 and wins over bit 4. Bits 4 and 8 give type 1 with mixed modes 1 and
    // 2. Bit 1 alone keeps type 4 but counts as baked; together with bit 17 it becomes type 1 with
    // mode 0. An unlisted bit such as 16 behaves like an empty mask.
    const Case cases[] = {
        {0, 4, 2, false},          {1, 4, 2, true},         {1 | (1 << 17), 1, 0, true}, {2, 2, 2, true},
        {4, 1, 1, true},           {8, 1, 2, true},         {2 | 4, 2, 2, true},         {16, 4, 2, false},
    };
    for (const Case& c : cases)
    {
        LightWithOldBakingOutput old;
        old.m_BakingOutput.lightmapBakeMask = c.mask;
        Light& light = MakeLight();
        ReadLightConverted(light, old);
        const LightBakingOutput& out = light.GetLightData().m_BakingOutput;
        EXPECT_EQ(c.type, out.lightmapBakeMode.lightmapBakeType) << c.mask;
        EXPECT_EQ(c.mixed, out.lightmapBakeMode.mixedLightingMode) << c.mask;
        EXPECT_EQ(c.baked, out.isBaked) << c.mask;
        EXPECT_EQ(-1, out.probeOcclusionLightIndex) << c.mask;
    }
}

TEST_F(LightTest, ReadingASharedRecordWritesIntoACopy)
{
    Light& light = MakeLight();
    SharedLightData* held = &light.GetLightData();
    // A second holder, as in the setter tests. Deserializing touches almost every field, so it
    // must move to a private copy before the first one is written.
    held->Retain();
    const float before = held->m_Intensity;
    ReadLightBinary(light, VersionEightRecord());
    EXPECT_NE(held, &light.GetLightData());
    // The old value stays visible to the holder, while the light shows the 3 from the record.
    EXPECT_EQ(before, held->m_Intensity);
    EXPECT_EQ(3.0f, light.GetLightData().m_Intensity);
    held->Release();
}
