// Realtime GI atlas textures: the texture kinds, sharing of an atlas set between systems, the
// RGBX picture copy, the pixel pointer of a system's rectangle and the refusals of rectangles
// and atlases the pixel memory cannot hold.
#include "Platform/Enlighten/GeoStructures.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"
#include "Runtime/GI/Enlighten/GIRuntimeTextures.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Binds realtime GI systems to atlas textures over a recording graphics device and inspects
    // the results in raw memory. The fixture builds scene mappings and pictures; the tests hand
    // them to BindSystemOutput, then compare the returned pointer, the user count of the shared
    // set and the texels with values worked out by hand. Whether RGB9e5 can be sampled is global
    // state, so it is saved before a test, restored after it, and the output format is selected
    // again whenever it changes.
    class GIRuntimeTexturesTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // Start-up is process-wide and runs once for the suite; the tests need the class
            // registry and object layer before they can create textures.
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
        }
        void SetUp() override
        {
            SetRealGfxDevice(&m_Device);
            // The whole usage word is kept, not just the sample bit, so TearDown can put it back
            // exactly as it was.
            m_SavedUsage = GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32];
            // Tests start with RGB9e5 sampled. The sharing test depends on this, as it expects
            // "RGB9e5" in a texture name without choosing a format itself.
            SetSharedExponent(true);
        }
        void TearDown() override
        {
            GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] = m_SavedUsage;
            // Must follow the restored usage word: selecting first would keep the format chosen
            // for the finished test.
            SelectGIOutputFormat();
            SetRealGfxDevice(nullptr);
        }
        static void SetSharedExponent(bool sampled)
        {
            uint32_t& usage = GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32];
            // Only the sample bit is set or cleared; the other usages of the format keep their
            // state.
            usage = sampled ? (usage | kFormatUsageSample) : (usage & ~(uint32_t)kFormatUsageSample);
            SelectGIOutputFormat();
        }
        // Systems s at (offsets[s]) in atlas s / perAtlas of side `side`.
        static EnlightenSceneMapping Mapping(const std::vector<std::pair<int, int> >& offsets, int perAtlas, int side)
        {
            EnlightenSceneMapping m;
            for (size_t s = 0; s < offsets.size(); ++s)
            {
                EnlightenSystemInformation system;
                // Integer division groups neighbours: with perAtlas 2, systems 0 and 1 land in
                // atlas 0 and system 2 in atlas 1. perAtlas must not be 0.
                system.atlasIndex = (int)s / perAtlas;
                system.atlasOffsetX = offsets[s].first;
                system.atlasOffsetY = offsets[s].second;
                // Tests find systems by this hash: system 0 is (100, 1) and system 1 is (101, 1),
                // while (555, 1) is used for a system that is not in the mapping.
                system.inputSystemHash = Hash128(100 + s, 1);
                m.m_Systems.push_back(system);
                // The first system of each group adds the atlas record, so the record's position
                // equals the atlasIndex computed above.
                if (s % (size_t)perAtlas == 0)
                {
                    EnlightenSystemAtlasInformation atlas;
                    atlas.atlasSize = side;
                    atlas.atlasHash = Hash128(900 + s, 9);
                    atlas.firstSystemId = (int)s;
                    m.m_SystemAtlases.push_back(atlas);
                }
            }
            return m;
        }
        static Geo::GeoRGBXTexture* Picture(uint32_t width, uint32_t height, uint32_t seed)
        {
            std::vector<uint32_t> texels(width * height);
            // Each texel differs from its neighbours, so a shifted copy shows. Seed 7 at i = 5
            // gives 0x07070707 + 5 = 0x0707070C.
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = seed * 0x01010101u + (uint32_t)i;
            const GIDataFileWriter::Bytes bytes = GIDataFileWriter::RGBXTexture(width, height, texels);
            Geo::MemoryInputStream stream(bytes.data(), bytes.size());
            // The caller owns the returned picture and must Release it.
            return Geo::GeoRGBXTexture::Load(stream, bytes.size());
        }
        // Gives null once the id no longer names a live texture, which the sharing test uses as
        // proof of destruction.
        static Texture2D* Texture(uint32_t id) { return dynamic_cast<Texture2D*>(Object::IDToPointer((InstanceID)id)); }
        // Dereferences without a check, so it is only for ids whose texture is still alive.
        static uint8_t* Pixels(uint32_t id) { return Texture(id)->GetSharedTextureData()->GetImageData(0); }

        RecordingGfxDevice m_Device;
        uint32_t m_SavedUsage = 0;
    };
}

TEST_F(GIRuntimeTexturesTest, TextureKindsFollowTheIrradianceFormat)
{
    struct KindCase { bool sampled; int kind; const char* name; TextureFormat format; };
    const KindCase cases[] = {
        {true, kGITextureIrradiance, "Zolva GI (8x4) Irradiance RGB9e5", TextureFormat::RGB9e5},
        {false, kGITextureIrradiance, "Zolva GI (8x4) Irradiance RGBM", TextureFormat::RGBA32},
        {true, kGITextureDirectionality, "Zolva GI (8x4) Realtime Directionality", TextureFormat::RGBA32}};
    for (const KindCase& c : cases)
    {
        // Has to come before BuildSystemTexture, which picks the irradiance format from the
        // current selection.
        SetSharedExponent(c.sampled);
        EXPECT_EQ(c.sampled, IsRGB9e5IrradianceFormat());
        EXPECT_EQ(c.sampled ? 5u : 6u, GetGIKitIrradianceFormat());
        Texture2D* texture = BuildSystemTexture(8, 4, c.kind);
        ASSERT_NE(nullptr, texture) << c.name;
        EXPECT_EQ(std::string(c.name), texture->GetName());
        EXPECT_EQ(c.format, texture->GetTextureFormat());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(0, texture->GetStoredColorSpace());
        const uint8_t* pixels = texture->GetSharedTextureData()->GetImageData(0);
        // Both formats take 4 bytes per texel, so an 8x4 texture has 8 * 4 * 4 = 128 bytes, all
        // expected to start at zero.
        for (int i = 0; i < 8 * 4 * 4; ++i)
            ASSERT_EQ(0, pixels[i]) << i;
        DestroySingleObject(texture);
    }
    LogCapture log;
    log.Expect(kLogTypeError, "Texture has out of range width / height").Times(-1);
    // Width is one past the limit while the height of 4 is fine, so a single bad side is enough
    // for a null result.
    EXPECT_EQ(nullptr, BuildSystemTexture(kMaxTextureDimension + 1, 4, kGITextureIrradiance));
}

TEST_F(GIRuntimeTexturesTest, SystemsOfOneAtlasShareItsSetAndWriteIntoTheirRectangles)
{
    const int side = 16;
    // Both systems sit in one 16x16 atlas, and their 4x2 rectangles at (0, 0) and (4, 8) do not
    // overlap.
    EnlightenSceneMapping mapping = Mapping({{0, 0}, {4, 8}}, 2, side);
    GIAtlasTextureSets sets;
    AtlasedSystem* first = GeoNew<AtlasedSystem>(8, "AtlasedSystem");
    AtlasedSystem* second = GeoNew<AtlasedSystem>(8, "AtlasedSystem");
    Geo::GeoRGBXTexture* pictureA = Picture(4, 2, 1);
    Geo::GeoRGBXTexture* pictureB = Picture(4, 2, 7);
    ASSERT_NE(nullptr, pictureA);

    // The number after the target picks the output: 0 is the irradiance texture, 1 the
    // directionality. The picture goes to texture 2 of the set.
    uint8_t* a0 = BindSystemOutput(sets, Hash128(100, 1), first, 0, mapping, 4, 2, pictureA);
    uint8_t* a1 = BindSystemOutput(sets, Hash128(100, 1), first, 1, mapping, 4, 2, pictureA);
    AtlasTextureSet* set = first->GetAtlasSet();
    ASSERT_NE(nullptr, set);
    // Users count bound outputs, not systems: the first system has bound two, so it already holds
    // 2 uses.
    EXPECT_EQ(2, set->users.load());
    // Copied by value because the ids are looked up again after the set has been collected and can
    // no longer be read.
    const uint32_t ids[3] = {set->textureIds[0], set->textureIds[1], set->textureIds[2]};
    uint8_t* b0 = BindSystemOutput(sets, Hash128(101, 1), second, 0, mapping, 4, 2, pictureB);
    uint8_t* b1 = BindSystemOutput(sets, Hash128(101, 1), second, 1, mapping, 4, 2, pictureB);
    EXPECT_EQ(set, second->GetAtlasSet());
    EXPECT_EQ(4, set->users.load());
    EXPECT_EQ(1u, sets.Count());
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(ids[slot], set->textureIds[slot]) << slot;   // reused, not rebuilt
        ASSERT_NE(nullptr, Texture(set->textureIds[slot])) << slot;
    }
    EXPECT_EQ(std::string("Zolva GI (16x16) Irradiance RGB9e5"), Texture(set->textureIds[0])->GetName());

    // Pointers: row bytes = side * 4; the second system starts at (4, 8).
    EXPECT_EQ(Pixels(set->textureIds[0]), a0);
    EXPECT_EQ(Pixels(set->textureIds[1]), a1);
    // The offset is 8 rows of 64 bytes plus 4 texels of 4 bytes: 512 + 16 = 528 bytes from the
    // start of the texture.
    EXPECT_EQ(Pixels(set->textureIds[0]) + 8 * side * 4 + 4 * 4, b0);
    EXPECT_EQ(Pixels(set->textureIds[1]) + 8 * side * 4 + 4 * 4, b1);
    // The stride belongs to the atlas, 16 * 4 = 64 bytes, not to the 4 texel wide rectangle. An
    // unknown system gets 0.
    EXPECT_EQ(side * 4, GetAtlasRowStride(Hash128(101, 1), 0, mapping));
    EXPECT_EQ(0, GetAtlasRowStride(Hash128(555, 1), 0, mapping));

    // Both pictures copied at their offsets and marked valid without a solve; untouched texels stay 0.
    EXPECT_EQ(1, set->valid[2].load());
    EXPECT_EQ(1, set->dirty[2].load());
    // Binding only hands out the irradiance pointer and nothing has been written through it, so
    // that texture is not valid yet.
    EXPECT_EQ(0, set->valid[0].load());
    const uint8_t* pictures = Pixels(set->textureIds[2]);
    // Walks all 256 texels rather than the two rectangles, so a copy that spills outside them
    // fails too.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Texel (5, 9) falls in the second rectangle: row 1, column 1, index 1 * 4 + 1 = 5, so
            // 0x0707070C is expected.
            uint32_t expected = 0;
            if (x < 4 && y < 2)
                expected = 1u * 0x01010101u + (uint32_t)(y * 4 + x);
            else if (x >= 4 && x < 8 && y >= 8 && y < 10)
                expected = 7u * 0x01010101u + (uint32_t)((y - 8) * 4 + (x - 4));
            uint32_t got;
            std::memcpy(&got, pictures + ((size_t)y * side + (size_t)x) * 4, 4);
            ASSERT_EQ(expected, got) << x << "," << y;
        }

    // A system not in the mapping: null, and a target bound before loses its set and its use.
    AtlasedSystem* stray = GeoNew<AtlasedSystem>(8, "AtlasedSystem");
    // A picture is optional: without one the system still gets its pixel pointer and adds a use.
    ASSERT_NE(nullptr, BindSystemOutput(sets, Hash128(100, 1), stray, 0, mapping, 4, 2, nullptr));
    EXPECT_EQ(5, set->users.load());
    EXPECT_EQ(nullptr, BindSystemOutput(sets, Hash128(555, 1), stray, 0, mapping, 4, 2, nullptr));
    EXPECT_EQ(nullptr, stray->GetAtlasSet());
    // The failed bind returned null but still gave up the earlier use, taking the count from 5
    // back to 4.
    EXPECT_EQ(4, set->users.load());
    GeoDelete(stray, "AtlasedSystem");

    {
        LogCapture log;
        log.Expect(kLogTypeError, "Attempting to release atlas texture that is in use. Cannot release texture.");
        // With 4 users left the direct release is refused with an error, and the textures must
        // survive it.
        ReleaseAtlasTextureSet(set);
        EXPECT_TRUE(log.Verify());
        EXPECT_NE(nullptr, Texture(ids[0]));
    }
    // Systems go: users back to 0, the set is collected with its textures.
    GeoDelete(first, "AtlasedSystem");
    // Deleting a system returns both of its uses at once, 4 to 2.
    EXPECT_EQ(2, set->users.load());
    // The result is the number of sets collected; the second system still uses this one, so it
    // stays.
    EXPECT_EQ(0, sets.CollectUnused());
    GeoDelete(second, "AtlasedSystem");
    EXPECT_EQ(1, sets.CollectUnused());
    for (uint32_t id : ids)
        EXPECT_EQ(nullptr, Texture(id));
    pictureA->Release();
    pictureB->Release();
}

TEST_F(GIRuntimeTexturesTest, RectanglesAndAtlasesThePixelMemoryCannotHoldAreRefused)
{
    struct RectCase { int x, y, w, h, side; bool accepted; };
    const RectCase cases[] = {
        {12, 12, 4, 4, 16, true},    // exactly at the far corner
        {13, 12, 4, 4, 16, false},   // one past on x
        {12, 13, 4, 4, 16, false},   // one past on y
        {-1, 0, 4, 4, 16, false},
        {0, 0, 4, 4, kMaxTextureDimension + 1, false},
        {0, 0, 4, 4, 0, false}};
    for (const RectCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " in " + std::to_string(c.side));
        EnlightenSceneMapping mapping = Mapping({{c.x, c.y}}, 1, c.side);
        GIAtlasTextureSets sets;
        AtlasedSystem* system = GeoNew<AtlasedSystem>(8, "AtlasedSystem");
        LogCapture log;
        if (!c.accepted)
        {
            // The side is checked before the rectangle: with side 0 the 4x4 rectangle does not fit
            // either, yet the message is about the side. The other refused rows use side 16, hence
            // the fixed 16x16 in their text.
            if (c.side > kMaxTextureDimension || c.side <= 0)
                log.Expect(kLogTypeError, "Realtime GI atlas side " + std::to_string(c.side) + " is outside 1..16384; its systems get no output.");
            else
                log.Expect(kLogTypeError, "Realtime GI system rectangle (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                    ") 4x4 leaves its 16x16 atlas; the system gets no output.");
        }
        uint8_t* pixels = BindSystemOutput(sets, Hash128(100, 1), system, 0, mapping, 4, 4, nullptr);
        EXPECT_EQ(c.accepted, pixels != nullptr);
        EXPECT_EQ(c.accepted, system->GetAtlasSet() != nullptr);
        // A refusal must not leave an empty set behind, so the count stays 0.
        EXPECT_EQ(c.accepted ? 1u : 0u, sets.Count());
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        // The system goes first, since an accepted one holds a use that would stop CollectUnused
        // from freeing the set.
        GeoDelete(system, "AtlasedSystem");
        sets.CollectUnused();
    }
}
