// Cached text meshes: lookups by their inputs, ageing by frames, the flush by a font texture
// rebuild (a full dynamic font), the mesh and cursor answers; and the GUI text element's screen
// rectangle and fallbacks.

#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Modules/TextRendering/Public/Tests/FontTestSupport.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
// Starts each test with an empty cache, frame number 100 and a freshly filled static font, so
// entry counts and ages can be given as exact numbers.
class CachedText : public FontTestSupport::FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        // The module is started once per process and stays up between tests, so the flag is a
        // function static and not a member.
        static bool s_ModuleStarted = false;
        if (!s_ModuleStarted)
        {
            InitializeTextRenderingModule(nullptr);
            s_ModuleStarted = true;
        }
        m_Time = CreateObjectFromCode<TimeManager>();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->SetFrameCount(100);
        // The cache is shared by the whole process. Without this flush, entries of an earlier test
        // would show up in the counts.
        FlushCachedTextMeshes();
        m_Static = &Fresh();
        StaticFontFixture::Fill(*m_Static);
    }
    void TearDown() override
    {
        // The cache is emptied first, while the time manager and the fonts its entries were made
        // with still exist.
        FlushCachedTextMeshes();
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        FontFixture::TearDown();
    }

    // Exposes the inputs that the tests vary and fixes the rest. keep is the number of frames an
    // entry survives without use.
    CachedTextMesh* Lookup(const char* text, Font* font, int anchor = 0, int alignment = 0, ColorRGBA color = ColorRGBA(255, 255, 255, 255),
                           int size = 0, int keep = 5, float wrap = 0.0f)
    {
        return GetCachedTextMesh(UTF16String(text, kMemUTF16String), font, anchor, alignment, true, true, color, size, wrap, 4.0f, 1.0f,
                                 1.0f, 0, keep);
    }

    TimeManager* m_Time = nullptr;
    Font* m_Static = nullptr;
};
}

TEST_F(CachedText, IdenticalInputsShareAnEntryAndAnyChangeMakesAnother)
{
    CachedTextMesh* a = Lookup("AB", m_Static);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, Lookup("AB", m_Static));
    EXPECT_EQ(1u, GetCachedTextMeshCount());
    // One step in a single colour channel is enough to miss the first entry.
    EXPECT_NE(a, Lookup("AB", m_Static, 0, 0, ColorRGBA(255, 255, 254, 255)));
    EXPECT_NE(a, Lookup("AC", m_Static));
    EXPECT_NE(a, Lookup("AB", m_Static, 0, 0, ColorRGBA(255, 255, 255, 255), 0, 5, 40.0f));
    // The four are "AB", its other colour, "AC", and "AB" with a wrap width of 40.
    EXPECT_EQ(4u, GetCachedTextMeshCount());

    // Alignment 3 follows the anchor's column; anchor 9 matches any entry and is stored as 0.
    CachedTextMesh* right = Lookup("AB", m_Static, 5, 3);
    // Anchors run three to a row, so anchor 5 lies in column 5 % 3 = 2. The resolved value is
    // stored, which is why asking for alignment 2 finds the same entry.
    EXPECT_EQ(2, right->alignment);
    EXPECT_EQ(right, Lookup("AB", m_Static, 5, 2));
    // With anchor 9 the alignment does not have to match either: 1 is asked for and the entry
    // stored with 0 comes back.
    EXPECT_EQ(a, Lookup("AB", m_Static, 9, 1));
    CachedTextMesh* fresh = Lookup("new", m_Static, 9, 1);
    EXPECT_EQ(0, fresh->anchor);

    // The mesh: the quads of the text plus the final line break, one sub-mesh, bounds of the text.
    Mesh* mesh = a->GetMesh();
    ASSERT_NE(nullptr, mesh);
    // Two letters and the line break make three quads of four vertices.
    EXPECT_EQ(12u, mesh->GetVertexCount());
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(61, mesh->GetHideFlags());
    // Two advances of 8 give the width and the font's quad height of 16 the height.
    EXPECT_EQ(Rectf(0, 0, 16, 16), a->GetBounds());
    // One position before each character and one after the last.
    EXPECT_EQ(3u, a->cursorPositions.size());
}

TEST_F(CachedText, StaticFontOverridesWarnOncePerEntry)
{
    LogCapture log;
    // Two lookups ask for size 20, but only the one that creates the entry may warn.
    log.Expect(kLogTypeWarning, "Font size and style overrides are only supported for dynamic fonts.").Times(1);
    CachedTextMesh* e = Lookup("AB", m_Static, 0, 0, ColorRGBA(255, 255, 255, 255), 20);
    // The entry stores size 0 because the override is dropped, and still the second request with
    // 20 has to find it.
    EXPECT_EQ(0, e->fontSize);
    EXPECT_EQ(e, Lookup("AB", m_Static, 0, 0, ColorRGBA(255, 255, 255, 255), 20));
}

TEST_F(CachedText, UnusedEntriesAgeOutAfterTheirKeepFrames)
{
    CachedTextMesh* e = Lookup("AB", m_Static);
    // The id is kept instead of the pointer, since the mesh is to be destroyed and only an id can
    // still be looked up afterwards.
    const InstanceID meshID = e->GetMesh()->GetInstanceID();
    // The entry was made in frame 100 with 5 keep frames, so at 105 its age is 5 and it stays. At
    // 106 the age is 6 and it goes. The loop makes no lookup, so the entry remains unused.
    for (int frame = 101; frame <= 105; ++frame)
    {
        m_Time->SetFrameCount(frame);
        GarbageCollectCachedTextMeshes();
        EXPECT_EQ(1u, GetCachedTextMeshCount()) << frame;
    }
    m_Time->SetFrameCount(106);
    GarbageCollectCachedTextMeshes();
    EXPECT_EQ(0u, GetCachedTextMeshCount());
    // The mesh belongs to the entry and is destroyed with it.
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID));
}

TEST_F(CachedText, AFontTextureRebuildDiscardsEveryEntry)
{
    Font& dejavu = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    CachedTextMesh* e = Lookup("Hello", &dejavu);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(5u * 4 + 4, e->GetMesh()->GetVertexCount());
    Lookup("AB", m_Static);
    ASSERT_EQ(2u, GetCachedTextMeshCount());
    // Large glyphs fill the 256 x 256 texture: it is rebuilt once, and the cache emptied.
    ASSERT_TRUE(Request(dejavu, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 60));
    // The static font's entry is gone too: a rebuild of one font's texture empties the whole
    // cache. Pointers from earlier lookups, such as e, must not be used from here on.
    EXPECT_EQ(0u, GetCachedTextMeshCount());
    CachedTextMesh* again = Lookup("Hello", &dejavu);
    EXPECT_EQ(1u, GetCachedTextMeshCount());
    EXPECT_EQ(5u * 4 + 4, again->GetMesh()->GetVertexCount());
    // The device's rebuild of all fonts does the same.
    GetGfxDeviceCallbacks().afterDeviceRecreated.Invoke();
    EXPECT_EQ(0u, GetCachedTextMeshCount());
}

TEST_F(CachedText, CursorPositionsAndIndicesInARectangle)
{
    // Two lines of the static font ("AB" and "CD"); upper left in a rectangle at (10, 20).
    CachedTextMesh* e = Lookup("AB\nCD", m_Static);
    const Rectf rect(10.0f, 20.0f, 100.0f, 50.0f);
    EXPECT_EQ(Vector2f(10, 20), GetRawTextOffset(*e, rect));
    // Index 1 stands after 'A', so x is 10 + 8.
    EXPECT_EQ(Vector2f(18, 20), GetCursorPosition(*e, rect, 1));
    // The line break counts as a character, so index 4 stands after 'C': x is 10 + 8 again and y
    // is 20 plus the line spacing of 18.
    EXPECT_EQ(Vector2f(18, 38), GetCursorPosition(*e, rect, 4));
    // Indices outside the text are clamped: -3 gives the start, and 99 the end of "CD" at x = 10 +
    // 2 x 8.
    EXPECT_EQ(Vector2f(10, 20), GetCursorPosition(*e, rect, -3));
    EXPECT_EQ(Vector2f(26, 38), GetCursorPosition(*e, rect, 99));
    // Points: on the first line before and after the middle of 'B', on the second line, below all.
    EXPECT_EQ(1, GetCursorIndex(*e, rect, Vector2f(17, 30)));
    // 'B' covers x from 18 to 26 with its middle at 22, so 17 gives the index before it and 23 the
    // one after it.
    EXPECT_EQ(2, GetCursorIndex(*e, rect, Vector2f(23, 30)));
    // Relative to the rectangle y is 30, past the first line's 18, so the second line is searched.
    // It starts at index 3, and x = 19 is nearest to the position after 'C'.
    EXPECT_EQ(4, GetCursorIndex(*e, rect, Vector2f(19, 50)));
    // Below the last line the end of the text is returned and above the first line its start,
    // whatever x is.
    EXPECT_EQ(5, GetCursorIndex(*e, rect, Vector2f(5, 500)));
    EXPECT_EQ(0, GetCursorIndex(*e, rect, Vector2f(0, -500)));

    // A long text: indices past the generation's limit use position 16382.
    std::string longText(20000, 'A');
    LogCapture quiet;
    CachedTextMesh* big = Lookup(longText.c_str(), m_Static);
    EXPECT_EQ(Vector2f(10 + 16382 * 8, 20), GetCursorPosition(*big, rect, 20000));
    // 16382 letters and the line break make 16383 quads, and 4 x 16383 = 65532 vertices stay just
    // below 65536.
    EXPECT_EQ(65532u, big->GetMesh()->GetVertexCount());
}

// Each drawn character's quad is two triangles over its corners (upper left 0, upper right 1,
// lower right 2, lower left 3); a blank and the closing line break draw none.
TEST_F(CachedText, EachDrawnCharactersQuadIsTwoTriangles)
{
    CachedTextMesh* e = Lookup("A B", m_Static);
    ASSERT_NE(nullptr, e);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    ASSERT_TRUE(e->GetMesh()->GetIndices(indices, 0));
    // The blank keeps its four vertices although no triangle uses them, so 'B' starts at vertex 8
    // and not at 4.
    const std::vector<uint32_t> expected = {1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8};
    EXPECT_EQ(expected, std::vector<uint32_t>(indices.begin(), indices.end()));
}

namespace
{
// A fixed 640 x 480 screen, on which the object's position (0.5, 0.5) becomes the pixel (320,
// 240).
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
};
}

TEST_F(CachedText, GUITextScreenRectangleFollowsAnchorPositionAndOffset)
{
    GameObject* go = CreateGameObject("Label", "Transform", "GUIText", nullptr);
    ASSERT_NE(nullptr, go);
    auto* text = go->QueryComponent<TextRenderingPrivate::GUIText>();
    ASSERT_NE(nullptr, text);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    text->SetFont(m_Static);
    FixedScreen screen;
    // The screen is a local object, so the global pointer to it is reset before the test ends.
    SetScreenManager(&screen);
    // Empty text: nothing.
    EXPECT_EQ(Rectf(0, 0, 0, 0), text->GetScreenRect(Rectf(0, 0, 640, 480)));
    // A 104 x 16 block ("MMMMMMMM" and "ii", 8 x 12 + 2 x 4) centred on (320, 240).
    text->SetText("MMMMMMMMii");
    text->SetAnchor(4);
    Font* font;
    Material* material;
    Vector2f offset;
    // Without a material the default font's is needed: there is none here, so nothing is placed.
    {
        LogCapture log;
        // Two fetches follow and both return null, but the message may appear only once.
        log.Expect(kLogTypeLog, "Couldn't load default font!").Times(1);
        EXPECT_EQ(nullptr, text->FetchTextMesh(font, material, offset));
        EXPECT_EQ(nullptr, text->FetchTextMesh(font, material, offset));
    }
    Material* own = CreateObjectFromCode<Material>();
    text->SetMaterial(PPtr<Material>(own));
    ASSERT_NE(nullptr, text->FetchTextMesh(font, material, offset));
    EXPECT_EQ(m_Static, font);
    EXPECT_EQ(own, material);
    // Half the block is taken off the centre on each axis: 320 - 52 = 268 and 240 - 8 = 232.
    EXPECT_EQ(Rectf(268, 232, 104, 16), text->GetScreenRect(Rectf(0, 0, 640, 480)));
    text->SetPixelOffset(Vector2f(3, -2));
    // The pixel offset is added as it is, and y points up here, so -2 moves the block down from
    // 232 to 230.
    EXPECT_EQ(Rectf(271, 230, 104, 16), text->GetScreenRect(Rectf(0, 0, 640, 480)));
    // Upper left: the block hangs below the anchor point.
    text->SetAnchor(0);
    text->SetPixelOffset(Vector2f(0, 0));
    // The rectangle is given by its lower edge: the top lies at 240, so y is 240 - 16 = 224.
    EXPECT_EQ(Rectf(320, 224, 104, 16), text->GetScreenRect(Rectf(0, 0, 640, 480)));
    SetScreenManager(nullptr);
    // The text component goes with its game object. The material was created separately and is
    // destroyed by itself, after the text that refers to it.
    DestroyObjectHighLevel(go, true);
    DestroySingleObject(own);
}

TEST_F(CachedText, DynamicGlyphQuadsSampleTheirGlyphsInTheFontTexture)
{
    // Each drawn quad's texture rectangle covers its glyph's pixels as uploaded: the coverage
    // summed over the quad's texels is not zero for an inked letter, and the rectangle lies inside
    // the texture.
    Font& dejavu = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    CachedTextMesh* e = Lookup("AnH", &dejavu, 0, 0, ColorRGBA(255, 255, 255, 255), 20);
    ASSERT_NE(nullptr, e);
    FontTestSupport::GlyphMirrorDevice::Mirror& mirror = MirrorOf(dejavu);
    ASSERT_GT(mirror.width, 0);
    dynamic_array<float> uvs(kMemTempAlloc);
    // Two floats, u and v, for each vertex.
    uvs.resize_uninitialized(e->GetMesh()->GetVertexCount() * 2);
    ASSERT_TRUE(e->GetMesh()->ExtractChannel(0, 2, uvs.data()));
    // Three quads for the three letters. The fourth, of the closing line break, is left out
    // because it shows no glyph.
    for (int q = 0; q < 3; ++q)
    {
        // The bounds start inverted, so the first corner replaces them. Taking minimum and maximum
        // makes the check independent of the order in which the corners name the glyph's
        // rectangle.
        float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
        for (int k = 0; k < 4; ++k)
        {
            u0 = std::min(u0, uvs[(q * 4 + k) * 2]);
            u1 = std::max(u1, uvs[(q * 4 + k) * 2]);
            v0 = std::min(v0, uvs[(q * 4 + k) * 2 + 1]);
            v1 = std::max(v1, uvs[(q * 4 + k) * 2 + 1]);
        }
        ASSERT_GE(u0, 0.0f);
        ASSERT_LE(u1, 1.0f);
        ASSERT_GE(v0, 0.0f);
        ASSERT_LE(v1, 1.0f);
        // Texels that hold 0xEE are counted as zero, so they cannot pass for ink.
        long coverage = 0;
        for (int y = (int)(v0 * mirror.height); y < (int)(v1 * mirror.height); ++y)
            for (int x = (int)(u0 * mirror.width); x < (int)(u1 * mirror.width); ++x)
                coverage += mirror.pixels[(size_t)y * mirror.width + x] == 0xEE ? 0 : mirror.pixels[(size_t)y * mirror.width + x];
        // The sum has to exceed ten fully covered texels.
        EXPECT_GT(coverage, 255 * 10) << "quad " << q;
    }
}

TEST_F(CachedText, GUITextStoredFormRoundTripsInItsFieldOrder)
{
    auto* text = CreateObjectFromCode<TextRenderingPrivate::GUIText>();
    text->Reset();
    // Neighbouring number fields get different values, so two fields written and read in a
    // different order would show up below.
    text->SetText("Two words");
    text->SetAnchor(5);
    text->SetAlignment(2);
    text->SetPixelOffset(Vector2f(1.5f, -2.0f));
    text->SetLineSpacing(1.25f);
    text->SetTabSize(6.0f);
    text->SetFontSize(22);
    text->SetFontStyle(3);
    text->SetColor(ColorRGBA(1, 2, 3, 4));
    text->SetPixelCorrect(false);
    text->SetRichText(false);
    const std::vector<uint8_t> bytes = SerializationTests::Write(*text);
    auto* back = CreateObjectFromCode<TextRenderingPrivate::GUIText>();
    // The reader has to use up exactly as many bytes as were written, so no field is skipped or
    // left over.
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(*back, bytes));
    EXPECT_EQ(core::string("Two words"), back->GetText());
    EXPECT_EQ(5, back->GetAnchor());
    EXPECT_EQ(2, back->GetAlignment());
    EXPECT_EQ(Vector2f(1.5f, -2.0f), back->GetPixelOffset());
    EXPECT_EQ(1.25f, back->GetLineSpacing());
    EXPECT_EQ(6.0f, back->GetTabSize());
    EXPECT_EQ(22, back->GetFontSize());
    EXPECT_EQ(3, back->GetFontStyle());
    EXPECT_EQ(ColorRGBA(1, 2, 3, 4), back->GetColor());
    EXPECT_FALSE(back->GetPixelCorrect());
    EXPECT_FALSE(back->GetRichText());

    // The fields after the behaviour's, in the stored order, with their meta flags.
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(*text, "GUIText");
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree->Root().Children(); !it.IsNull(); it = it.Next())
        names.push_back(it.Name());
    const std::vector<std::string> tail = {"m_Text", "m_Anchor", "m_Alignment", "m_PixelOffset", "m_LineSpacing", "m_TabSize", "m_Font",
                                           "m_Material", "m_FontSize", "m_FontStyle", "m_Color", "m_PixelCorrect", "m_RichText"};
    // Checked first because the next line steps back from the end by the length of tail. Only the
    // end is compared, as the behaviour's own fields come before these.
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(names.end() - (std::ptrdiff_t)tail.size(), names.end()));
    EXPECT_EQ(3, tree->Root().GetNode()->m_Version);
    EXPECT_NE(0u, tree->Root().FindByPath("m_PixelOffset").GetNode()->m_MetaFlag & 0x200000u);
    EXPECT_NE(0u, tree->Root().FindByPath("m_FontStyle").GetNode()->m_MetaFlag & 0x800000u);
    EXPECT_STREQ("ColorRGBA", tree->Root().FindByPath("m_Color").Type());
    DestroySingleObject(text);
    DestroySingleObject(back);
}

TEST_F(CachedText, TheModulePublishesItsInterfaceAndHooksUntilCleanedUp)
{
    TextRendering::ITextRendering* module = GetTextRenderingInterface();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(&GarbageCollectCachedTextMeshes, GetPlayerLoopModuleHooks().cleanupCachedData);
    CachedTextMesh* e = module->GetCachedTextMesh(UTF16String("AB", kMemUTF16String), &m_Static->GetFontImpl(), 0, 0, true, true,
                                                  ColorRGBA(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0, 5);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(Vector2f(8, 0), module->GetCursorPosition(*e, Rectf(0, 0, 100, 100), 1));
    // 'B' covers x from 8 to 16 with its middle at 12, so 15 gives the index after it.
    EXPECT_EQ(2, module->GetCursorIndex(*e, Rectf(0, 0, 100, 100), Vector2f(15, 5)));
    const uint16_t text[] = {'A', 'B', 'C'};
    // One letter takes 8 of the 12 units and two would take 16, so one fits.
    EXPECT_EQ(1, module->GetFittingCharacterCount(m_Static->GetFontImpl(), text, 3, 0, 0, 12.0f));
    // A single-scene load flushes the cache.
    GlobalCallbacks::Get().singleSceneLoaded.Invoke();
    EXPECT_EQ(0u, GetCachedTextMeshCount());
    // An entry is put back so that the count of zero after the cleanup shows a flush and not a
    // cache that was empty anyway.
    module->GetCachedTextMesh(UTF16String("AB", kMemUTF16String), &m_Static->GetFontImpl(), 0, 0, true,
                              true, ColorRGBA(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0, 5);
    EXPECT_EQ(1u, GetCachedTextMeshCount());

    CleanupTextRenderingModule(nullptr);
    EXPECT_EQ(nullptr, GetTextRenderingInterface());
    EXPECT_EQ(nullptr, GetPlayerLoopModuleHooks().cleanupCachedData);
    EXPECT_EQ(0u, GetCachedTextMeshCount());
    // The fixture starts the module only once per process and its flag stays set, so tests that
    // run after this one depend on this restart.
    InitializeTextRenderingModule(nullptr);
    EXPECT_NE(nullptr, GetTextRenderingInterface());
}
