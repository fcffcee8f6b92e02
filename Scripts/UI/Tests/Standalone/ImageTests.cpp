// The sprite image and the raw image over real game objects, canvases, canvas renderers, textures,
// sprites and sprite atlases, in their own process: meshes read back from the canvas renderer,
// what the setters mark, loaded fill origins, native and layout sizes, the alpha hit test, the
// alpha texture, images waiting for their atlas and the atlas request that rebuilds them, and bad
// sizes and amounts.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/UI/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Drives script-side images over native game objects and checks what ends up in the canvas
// renderer. The suite starts the managed runtime once, then each test begins with the UI
// registries reset, builds a canvas root with a widget below it, and changes that widget through
// its setters. A setter only queues a rebuild, so a test has to raise the will-render event with
// Frame before Mesh or the renderer's texture IDs show the change. Native objects are recorded by
// instance ID and script objects held by GC handles, and TearDown releases both. The probe class
// supplies managed delegates that record atlas requests and count dirty notifications in globals.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static init stays off at boot because SetUpTestSuite starts the object layer and the managed
    // runtime itself, with the assemblies it chooses.
    options.runStaticInit = false;
    return options;
}

namespace ImageTests
{
const char kAssembly[] = "ImageTests.dll";
namespace ui = ZolvaEngine::UI;
using ZolvaEngine::Vector2;

// Needs nothing beyond the object header: both registered methods are static, and the delegates on
// them are created with a null target.
struct ImageProbe
{
    kavrin::Object header;
};

// What the atlas request listener saw, and the atlas it hands back.
std::vector<std::string> g_RequestedTags;
// While this is null the listener records the tag and supplies nothing. The test that sets it also
// holds the object with Keep, so it stays alive until TearDown.
kavrin::Object* g_SuppliedAtlas = nullptr;
int g_DirtyVertices = 0;

// Copies the text into a std::string by its explicit length and then frees the runtime's buffer. A
// null string becomes "<null>", so a missing tag shows up as a failed comparison instead of a null
// dereference.
std::string Utf8Of(kavrin::String* s)
{
    if (s == nullptr)
        return "<null>";
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

// Answers inside the request: the tag is recorded first, then the atlas is handed to the callback
// before this returns. By the time the manager's Update is back, registration has therefore run
// too. A managed exception from the callback is reported as a test failure here.
void ImageProbe_OnRequested(kavrin::String* tag, kavrin::Object* registerCallback)
{
    g_RequestedTags.push_back(Utf8Of(tag));
    if (registerCallback != nullptr && g_SuppliedAtlas != nullptr)
    {
        void* args[1] = {g_SuppliedAtlas};
        kavrin::Object* exception = nullptr;
        kavrin_delegate_invoke(registerCallback, args, &exception);
        EXPECT_EQ(nullptr, exception);
    }
}

// Counts calls, not images, so one image dirtied twice adds 2.
void ImageProbe_OnDirtyVertices() { ++g_DirtyVertices; }
}

// ProbeDelegate finds these methods by assembly, namespace, class, name and parameter count, so a
// change to a name or signature here must be matched in its callers.
KAVRIN_BEGIN_CLASS(ImageTests_Probe, ImageTests::ImageProbe, ImageTests::kAssembly, "public class ImageTests.Probe")
    KAVRIN_METHOD(ImageTests::ImageProbe_OnRequested,
                  "public static OnRequested(string tag, ZolvaEngine.U2D.SpriteAtlasManager/AtlasCallback registerCallback)")
    KAVRIN_METHOD(ImageTests::ImageProbe_OnDirtyVertices, "public static OnDirtyVertices()")
KAVRIN_END_CLASS()

namespace ImageTests
{
struct Corner
{
    float x, y;
};

// Positions and uvs run in parallel, one entry per vertex. All three lists stay empty when the
// renderer has no mesh, which lets a test expect 0 vertices without a special case.
struct MeshRead
{
    std::vector<Corner> positions;
    std::vector<Corner> uvs;
    std::vector<uint32_t> indices;
};

// The atlas manager's script statics: the request listener and the registration handlers.
struct AtlasEvents
{
    // The struct is laid directly over the class's raw static data, so the order and size of these
    // two fields must match the static fields of SpriteAtlasManager.
    kavrin::Object* atlasRequested;
    kavrin::Object* atlasRegistered;
};

kavrin::Class* CoreClassNamed(const char* ns, const char* name)
{
    return kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), ns, name);
}

// Returns the live statics, not a copy: assigning a field here installs or removes the handler at
// once.
AtlasEvents* AtlasManagerEvents() { return static_cast<AtlasEvents*>(kavrin_class_get_static_data(CoreClassNamed("ZolvaEngine.U2D", "SpriteAtlasManager"))); }

// Walks the nested types until the name matches. The iterator must start as null, and an unknown
// name gives a null class.
kavrin::Class* AtlasDelegateClass(const char* name)
{
    void* iterator = nullptr;
    while (kavrin::Class* klass = kavrin_class_get_nested_types(CoreClassNamed("ZolvaEngine.U2D", "SpriteAtlasManager"), &iterator))
        if (std::string(kavrin_class_get_name(klass)) == name)
            return klass;
    return nullptr;
}

// Binds a static probe method, hence the null target. The parameter count is part of the lookup,
// so it must be 2 for OnRequested and 0 for OnDirtyVertices.
kavrin::Object* ProbeDelegate(kavrin::Class* type, const char* method, int params)
{
    kavrin::Class* probe = kavrin_class_from_name(kavrin_image_loaded(kAssembly), "ImageTests", "Probe");
    return kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(probe, method, params));
}

// The cast is unchecked: the caller must name the script type that really wraps this native
// object.
template <class T>
T* ScriptOf(Object* native)
{
    return reinterpret_cast<T*>(ScriptingWrapperFor(native));
}

// Holds the one widget under test plus the lists that TearDown needs to undo a test. The helpers
// work on the widget made last.
class ImageTest : public testing::Test
{
protected:
    // Runs once for all tests here. The assembly lists must be filled before PostLoadStartup runs,
    // and the managers and devices are created only after it.
    static void SetUpTestSuite()
    {
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.UIModule.dll", 4);
        for (const char* name : {"ZolvaEngine.UI.dll", kAssembly})
        {
            // Names and types are parallel lists, so each name pushed needs its type pushed with
            // it.
            manager->GetAssemblyNames().push_back(name);
            manager->GetAssemblyTypes().push_back(0);
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Takes in whatever startup logs, for this block only.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // This and the two checks below create a service only if the process does not have it yet.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
        // Static because the device is passed by address and goes on being used after this
        // function returns.
        static RecordingGfxDevice device;
        SetGfxDevice(&device);
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        GetOrCreateSpriteAtlasManager();
    }

    // The registries and image statics belong to the process, so without these resets a queued
    // graphic or a tracked image from one test would be counted in the next.
    void SetUp() override
    {
        ui::CanvasUpdateRegistry_ResetForTests();
        ui::GraphicRegistry_ResetForTests();
        ui::Graphic_ResetStaticsForTests();
        ui::Image_ResetStaticsForTests();
        g_DirtyVertices = 0;
        g_RequestedTags.clear();
        g_SuppliedAtlas = nullptr;
        // The test process has no built-in resources: a white texture of its own, and the default
        // material's missing-shader complaint kept out of the output (tests that expect records
        // capture inside this one).
        m_Quiet = std::make_unique<LogCapture>();
        m_White = MakeTexture(4, 4, 4);
        // Installed in the statics that images without a sprite draw from. Keep holds the script
        // object until TearDown.
        kavrin::ClassStatics<ui::GraphicStatics>(ZolvaEngine_UI_Graphic)->s_WhiteTexture = Keep(ScriptOf<ZolvaEngine::Texture2D>(m_White));
    }

    // The order matters: the request listener goes first so that nothing calls the probe during
    // destruction, then the native objects, the registries and the GC handles. The outer log
    // capture ends last, so messages logged by the destruction still land in it.
    void TearDown() override
    {
        AtlasEvents* events = AtlasManagerEvents();
        events->atlasRequested = nullptr;
        // Goes from newest to oldest, so sprites are destroyed before the textures they were made
        // from. IDs are stored instead of pointers because some tests destroy their root
        // themselves; such an ID resolves to null and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        ui::CanvasUpdateRegistry_ResetForTests();
        ui::GraphicRegistry_ResetForTests();
        ui::Image_ResetStaticsForTests();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        m_Quiet.reset();
    }

    // Holds the object by a GC handle until TearDown and returns the same pointer, so a call can
    // be wrapped in place around an argument.
    template <class T>
    T* Keep(T* object)
    {
        m_Handles.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(object), false));
        return object;
    }

    // A canvas root and a child with a canvas renderer and the widget, of this pivot and size.
    template <class T>
    T* MakeWidget(kavrin::Class* klass, Vector2f pivot, Vector2f size, const char* name = "Leaf")
    {
        // Each call overwrites m_Root and m_Leaf, so a loop that makes several widgets destroys
        // the old root itself before going on. Only the root is recorded for TearDown, as the leaf
        // is its child.
        m_Root = CreateGameObject("Root", "RectTransform", "Canvas", nullptr);
        m_Objects.push_back(m_Root->GetInstanceID());
        m_Leaf = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        m_Leaf->QueryComponent<Transform>()->SetParent(m_Root->QueryComponent<Transform>(), false);
        // The rect is set before the behaviour is added, so the widget has its final size from the
        // moment it joins the object.
        SetRect(pivot, size);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class has to be known before the behaviour is added; the managed instance is
        // read from it last.
        behaviour->SetScriptFromClass(klass);
        m_Leaf->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }
    ui::Image* MakeImage(Vector2f pivot = Vector2f(0.5f, 0.5f), Vector2f size = Vector2f(100, 100), const char* name = "Leaf")
    {
        return MakeWidget<ui::Image>(ZolvaEngine_UI_Image, pivot, size, name);
    }

    // Both anchors sit on the same point, so the size delta is the rect's size itself. The pivot
    // then fixes the local corners: a size of 100 x 100 gives -50..50 with pivot 0.5 and 0..100
    // with pivot 0.
    void SetRect(Vector2f pivot, Vector2f size)
    {
        UI::RectTransform* rect = m_Leaf->QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
        rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
        rect->SetPivot(pivot);
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(Vector2f(0, 0));
    }

    // Like Renderer below, dereferences without a check, so it may be called only after MakeWidget
    // and before the root is destroyed.
    UI::Canvas& CanvasOf() { return *m_Root->QueryComponent<UI::Canvas>(); }
    UI::CanvasRenderer& Renderer() { return *m_Leaf->QueryComponent<UI::CanvasRenderer>(); }

    // A readable RGBA texture; alpha 255 where x < opaqueColumns, else 0.
    Texture2D* MakeTexture(int w, int h, int opaqueColumns)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels;
        // Pixels go row by row with x running fastest. With w = 100 and opaqueColumns = 50, x
        // 0..49 get alpha 255 and x 50..99 get 0; passing w makes the whole texture opaque and
        // passing 0 makes it clear.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(ColorRGBA32(10, 20, 30, x < opaqueColumns ? 255 : 0));
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        m_Objects.push_back(t->GetInstanceID());
        return t;
    }

    ::Sprite* MakeSprite(Texture2D* texture, Rectf rect, Vector4f border = Vector4f(0, 0, 0, 0), float ppu = 100)
    {
        ::Sprite* s = CreateObjectFromCode<::Sprite>();
        // The texture may be null, which is how the atlas tests get a sprite that is still waiting
        // for one.
        s->SetupFromTexture(texture, rect, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, border, false, ppu, -1, false);
        m_Objects.push_back(s->GetInstanceID());
        return s;
    }
    ZolvaEngine::Sprite* Script(::Sprite* s) { return Keep(ScriptOf<ZolvaEngine::Sprite>(s)); }

    // The canvases' will-render event, as the canvas system raises it each frame.
    static void Frame()
    {
        kavrin::Method* send = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "SendWillRenderCanvases", 0);
        kavrin::Object* exception = nullptr;
        kavrin_runtime_invoke(send, nullptr, nullptr, &exception);
        // A fatal assertion leaves only this helper, so the calling test records the failure and
        // runs on.
        ASSERT_EQ(nullptr, exception);
    }

    // Copies the renderer's current mesh into plain lists. It shows the state after the last
    // rebuild, so call Frame first when something has changed.
    MeshRead Mesh()
    {
        MeshRead m;
        const SharedMeshData* data = Renderer().GetMeshData();
        if (data == nullptr)
            return m;
        const VertexData& vertices = data->GetVertexData();
        auto read = [&](ShaderChannel channel, std::vector<Corner>& into) {
            const uint8_t* p = vertices.GetChannelDataPtr(channel);
            const uint32_t stride = vertices.GetChannelStride(channel);
            // A null pointer means the mesh lacks this channel, and the list is then left empty.
            for (uint32_t i = 0; p != nullptr && i < vertices.GetVertexCount(); ++i)
            {
                float xy[2];
                // Takes the first two floats of each vertex, so a position's z is not looked at.
                // The stride steps over the other channels, and memcpy avoids any demand on
                // alignment.
                std::memcpy(xy, p + i * stride, sizeof(xy));
                into.push_back({xy[0], xy[1]});
            }
        };
        read(ShaderChannel::Position, m.positions);
        read(ShaderChannel::TexCoord0, m.uvs);
        // The index buffer is sized in bytes, so the division gives the number of indices.
        for (size_t i = 0; i < data->m_IndexBuffer.size() / data->GetIndexSize(); ++i)
            m.indices.push_back(data->GetIndex(i));
        return m;
    }

    // True when the graphic has been marked since the queue was last emptied. Frame empties it, so
    // a test calls Frame before the change it wants to observe.
    static bool Queued(ui::Image* image)
    {
        return ui::IndexedSet_Contains(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue, reinterpret_cast<kavrin::Object*>(image));
    }

    // Held by pointer so that TearDown can end the capture at a chosen moment, after the objects
    // are gone.
    std::unique_ptr<LogCapture> m_Quiet;
    // This and the two pointers below do not own their objects; destruction goes through the IDs
    // in m_Objects.
    Texture2D* m_White = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Leaf = nullptr;
    std::vector<uint32_t> m_Handles;
    std::vector<InstanceID> m_Objects;
};

// Quad q takes vertices q * 4 to q * 4 + 3, in the order bottom left, top left, top right, bottom
// right. This order is also why the tests read uvs[0] as the lower left corner and uvs[2] as the
// upper right one.
void ExpectQuad(const MeshRead& m, size_t q, Corner mn, Corner mx, const char* what)
{
    SCOPED_TRACE(what);
    // Stops before reading past the end: quad 5 needs at least 24 vertices.
    ASSERT_LE(q * 4 + 4, m.positions.size());
    const Corner e[4] = {{mn.x, mn.y}, {mn.x, mx.y}, {mx.x, mx.y}, {mx.x, mn.y}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(e[i].x, m.positions[q * 4 + i].x, 1e-3f) << i;
        EXPECT_NEAR(e[i].y, m.positions[q * 4 + i].y, 1e-3f) << i;
    }
}

TEST_F(ImageTest, ANewImageHasTheDocumentedDefaultsAndBuildsThroughTheVertexHelper)
{
    ui::Image* image = MakeImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(ui::ImageType::Simple, image->m_Type);
    EXPECT_EQ(ui::ImageFillMethod::Radial360, image->m_FillMethod);
    EXPECT_EQ(1.0f, image->m_FillAmount);
    EXPECT_TRUE(image->m_FillClockwise);
    EXPECT_EQ(0, image->m_FillOrigin);
    EXPECT_TRUE(image->m_FillCenter);
    EXPECT_FALSE(image->m_PreserveAspect);
    EXPECT_EQ(0.0f, image->m_AlphaHitTestMinimumThreshold);
    EXPECT_FALSE(image->base.base.m_UseLegacyMeshGeneration);

    // Without a sprite: the plain quad over the rect, the white texture, no layout size.
    Frame();
    const MeshRead m = Mesh();
    ASSERT_EQ(4u, m.positions.size());
    ExpectQuad(m, 0, {-50, -50}, {50, 50}, "the default quad");
    EXPECT_EQ(0.0f, ui::Image_get_preferredWidth(image));
    EXPECT_EQ(0.0f, ui::Image_get_preferredHeight(image));
    ZolvaEngine::Texture2D* white = kavrin::ClassStatics<ui::GraphicStatics>(ZolvaEngine_UI_Graphic)->s_WhiteTexture;
    ASSERT_NE(nullptr, white);
    // The script getter is checked first, then the native texture ID in the renderer, so both ends
    // of the path from statics to renderer are covered.
    EXPECT_EQ(&white->base, ui::Image_get_mainTexture(image));
    EXPECT_EQ(static_cast<int>(m_White->GetTextureID()), Renderer().GetTextureID());
}

TEST_F(ImageTest, MeshesOfEachTypeReachTheCanvasRenderer)
{
    Texture2D* texture = MakeTexture(100, 100, 100);
    struct Case
    {
        const char* name;
        ui::ImageType type;
        Rectf spriteRect;
        Vector4f border;
        bool preserve;
        bool fillCenter;
        ui::ImageFillMethod method;
        float amount;
        size_t vertices;
    };
    // Vertex counts are four per quad. Sliced without its centre leaves 8 of 9 cells, so 32.
    // Radial 360 at 0.3 covers 0.3 * 4 = 1.2 quarters: one whole quad and one partial, so 8. An
    // amount of 0.0005 draws nothing, and a full amount gives one plain quad whatever the method.
    const Case cases[] = {
        {"simple, aspect kept", ui::ImageType::Simple, Rectf(0, 0, 100, 50), Vector4f(0, 0, 0, 0), true, true, ui::ImageFillMethod::Radial360, 1, 4},
        {"sliced without centre", ui::ImageType::Sliced, Rectf(0, 0, 100, 100), Vector4f(10, 10, 10, 10), false, false,
         ui::ImageFillMethod::Radial360, 1, 32},
        {"filled radial 360 at 0.3", ui::ImageType::Filled, Rectf(0, 0, 100, 100), Vector4f(0, 0, 0, 0), false, true,
         ui::ImageFillMethod::Radial360, 0.3f, 8},
        {"filled at 0.0005", ui::ImageType::Filled, Rectf(0, 0, 100, 100), Vector4f(0, 0, 0, 0), false, true, ui::ImageFillMethod::Radial360,
         0.0005f, 0},
        {"filled at 1", ui::ImageType::Filled, Rectf(0, 0, 100, 100), Vector4f(0, 0, 0, 0), false, true, ui::ImageFillMethod::Radial90, 1, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Image* image = MakeImage();
        ui::Image_set_sprite(image, Script(MakeSprite(texture, c.spriteRect, c.border)));
        ui::Image_set_type(image, c.type);
        ui::Image_set_preserveAspect(image, c.preserve);
        ui::Image_set_fillCenter(image, c.fillCenter);
        ui::Image_set_fillMethod(image, c.method);
        ui::Image_set_fillAmount(image, c.amount);
        Frame();
        const MeshRead m = Mesh();
        EXPECT_EQ(c.vertices, m.positions.size());
        // The 2:1 sprite keeps the full width of 100 and gets a height of 50, centred in the rect,
        // hence -25..25.
        if (c.type == ui::ImageType::Simple)
            ExpectQuad(m, 0, {-50, -25}, {50, 25}, "a 100 x 50 sprite in a 100 x 100 rect: 25..75 from the bottom");
        if (c.type == ui::ImageType::Sliced)
        {
            // Column by column, bottom to top, the centre left out.
            ExpectQuad(m, 0, {-50, -50}, {-40, -40}, "left bottom");
            ExpectQuad(m, 1, {-50, -40}, {-40, 40}, "left middle");
            ExpectQuad(m, 2, {-50, 40}, {-40, 50}, "left top");
            ExpectQuad(m, 3, {-40, -50}, {40, -40}, "middle bottom");
            ExpectQuad(m, 4, {-40, 40}, {40, 50}, "middle top");
            ExpectQuad(m, 5, {40, -50}, {50, -40}, "right bottom");
        }
        // Only the radial case has 8 vertices. Its first quad is the quarter that is entirely
        // filled, so it reaches the centre at 0, 0.
        if (c.vertices == 8)
            ExpectQuad(m, 0, {-50, -50}, {0, 0}, "the bottom-left quarter whole");
        // Removes this canvas so that the next Frame rebuilds only the next case's image. TearDown
        // skips the ID it leaves behind.
        DestroyObjectHighLevel(m_Root);
        m_Root = nullptr;
    }
}

TEST_F(ImageTest, TiledImageOfTooManyTilesLogsItsNameAndDraws127By127)
{
    Texture2D* texture = MakeTexture(10, 10, 10);
    ui::Image* image = MakeImage(Vector2f(0, 0), Vector2f(2000, 2000), "Floor");
    ::Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 10, 10), Vector4f(0, 0, 0, 0), 100);
    // Marks the sprite as packed, so its tiles are drawn as separate quads. The single repeating
    // quad checked in a later test belongs to a sprite that is not packed.
    sprite->GetRenderData().settingsRaw |= kSpriteSettingPacked | kSpriteSettingPackingMode;
    ui::Image_set_sprite(image, Script(sprite));
    ui::Image_set_type(image, ui::ImageType::Tiled);
    // 10 pixels at 100 per unit on a canvas of 100 per unit: tiles of 10 units, 200 x 200 of them.
    {
        // A capture inside the fixture's own, so the expected error is matched here. It must be
        // open before Frame, since the message is logged during the rebuild.
        LogCapture log;
        Frame();
        log.Expect(kLogTypeError, "Image \"Floor\" would need more than 65000 vertices to draw its tiles; the tiles are enlarged to fit.");
    }
    const MeshRead m = Mesh();
    // 200 x 200 tiles would take 160000 vertices. 127 x 127 x 4 = 64516 is the largest square grid
    // below 65000, as 128 x 128 x 4 is already 65536.
    ASSERT_EQ(127u * 127u * 4u, m.positions.size());
    // Each tile grows from 10 to about 15.75 units, so that 127 of them still span the 2000.
    const float tile = 2000.0f / 127.0f;
    ExpectQuad(m, 0, {0, 0}, {tile, tile}, "the first tile");
}

TEST_F(ImageTest, SettersMarkOnlyRealChanges)
{
    Texture2D* texture = MakeTexture(10, 10, 10);
    ui::Image* image = MakeImage();
    ZolvaEngine::Sprite* sprite = Script(MakeSprite(texture, Rectf(0, 0, 10, 10)));
    // Clears the mark left by creating the image, so that the first step starts from an empty
    // queue.
    Frame();
    ASSERT_FALSE(Queued(image));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step
    {
        const char* name;
        std::function<void()> set;
        bool marks;
    };
    // The steps depend on each other's results and cannot be reordered. The override marks
    // although it is the sprite already set, because no override existed before. 1.7 is clamped to
    // 1, the default, so nothing changes, while -0.2 becomes 0. The second NaN must not mark,
    // which a plain != would do, since NaN differs from itself.
    const Step steps[] = {
        {"a sprite", [&] { ui::Image_set_sprite(image, sprite); }, true},
        {"the same sprite", [&] { ui::Image_set_sprite(image, sprite); }, false},
        {"an override", [&] { ui::Image_set_overrideSprite(image, sprite); }, true},
        {"the same override", [&] { ui::Image_set_overrideSprite(image, sprite); }, false},
        {"type sliced", [&] { ui::Image_set_type(image, ui::ImageType::Sliced); }, true},
        {"type sliced again", [&] { ui::Image_set_type(image, ui::ImageType::Sliced); }, false},
        {"fill amount 1.7 stores 1, as before", [&] { ui::Image_set_fillAmount(image, 1.7f); }, false},
        {"fill amount -0.2 stores 0", [&] { ui::Image_set_fillAmount(image, -0.2f); }, true},
        {"fill amount not a number", [&] { ui::Image_set_fillAmount(image, nan); }, true},
        {"not a number again", [&] { ui::Image_set_fillAmount(image, nan); }, false},
        {"fill origin 2", [&] { ui::Image_set_fillOrigin(image, 2); }, true},
        {"fill method unchanged keeps the origin", [&] { ui::Image_set_fillMethod(image, ui::ImageFillMethod::Radial360); }, false},
        {"preserve aspect", [&] { ui::Image_set_preserveAspect(image, true); }, true},
        {"fill centre unchanged", [&] { ui::Image_set_fillCenter(image, true); }, false},
        {"clockwise off", [&] { ui::Image_set_fillClockwise(image, false); }, true},
        {"threshold marks nothing", [&] { ui::Image_set_alphaHitTestMinimumThreshold(image, 0.5f); }, false},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.set();
        EXPECT_EQ(s.marks, Queued(image));
        // Empties the queue, so the next step's result is its own.
        Frame();
    }
    // Origin 2 has survived setting the fill method to the value it already had; only a real
    // change of method, below, puts it back to 0.
    EXPECT_EQ(2, image->m_FillOrigin);
    ui::Image_set_fillMethod(image, ui::ImageFillMethod::Vertical);
    EXPECT_TRUE(Queued(image));
    EXPECT_EQ(0, image->m_FillOrigin) << "a new fill method starts at origin 0";
    ui::Image_set_fillAmount(image, 1.7f);
    EXPECT_EQ(1.0f, image->m_FillAmount);
    ui::Image_set_fillAmount(image, -0.2f);
    EXPECT_EQ(0.0f, image->m_FillAmount);
    EXPECT_EQ(sprite, ui::Image_get_overrideSprite(image));
}

TEST_F(ImageTest, LoadedFillOriginsOutOfRangeBecomeZero)
{
    ui::Image* image = MakeImage();
    struct Case
    {
        ui::ImageFillMethod method;
        int32_t origin;
        int32_t expected;
    };
    // Horizontal and vertical fills accept origins 0 and 1, the radial ones listed here 0 to 3.
    // Each limit is tried from inside or just outside, and -1 covers the negative side.
    const Case cases[] = {
        {ui::ImageFillMethod::Vertical, 2, 0},   {ui::ImageFillMethod::Horizontal, 1, 1}, {ui::ImageFillMethod::Radial90, 3, 3},
        {ui::ImageFillMethod::Radial360, 4, 0},  {ui::ImageFillMethod::Horizontal, 4, 0}, {ui::ImageFillMethod::Radial180, -1, 0},
        {ui::ImageFillMethod::Radial180, 3, 3},
    };
    for (const Case& c : cases)
    {
        // The fields are written directly, past the setters and their clamping, as loaded data
        // would arrive. The callback alone has to bring them into range, the fill amount of 1.5
        // included.
        image->m_FillMethod = c.method;
        image->m_FillOrigin = c.origin;
        image->m_FillAmount = 1.5f;
        ui::Image_OnAfterDeserialize(image);
        EXPECT_EQ(c.expected, image->m_FillOrigin) << static_cast<int>(c.method) << " " << c.origin;
        EXPECT_EQ(1.0f, image->m_FillAmount);
    }
}

TEST_F(ImageTest, NativeAndLayoutSizesDivideByPixelsPerUnitOverTheCanvasReference)
{
    Texture2D* texture = MakeTexture(200, 100, 200);
    ui::Image* image = MakeImage();
    ui::Image_set_sprite(image, Script(MakeSprite(texture, Rectf(0, 0, 200, 100), Vector4f(10, 20, 30, 40), 100)));
    struct Case
    {
        float reference;
        Vector2 size;
    };
    // Pixels per unit is the sprite's 100 over the canvas reference. At 200 that is 0.5, so 200 x
    // 100 pixels become 400 x 200 units.
    for (const Case& c : {Case{100, {200, 100}}, Case{200, {400, 200}}})
    {
        SCOPED_TRACE(c.reference);
        CanvasOf().SetReferencePixelsPerUnit(c.reference);
        EXPECT_FLOAT_EQ(100.0f / c.reference, ui::Image_get_pixelsPerUnit(image));
        UI::RectTransform* rect = m_Leaf->QueryComponent<UI::RectTransform>();
        // The anchors are spread again in each round, because SetNativeSize moves the maximum onto
        // the minimum. Without that collapse the size delta would not equal the size.
        rect->SetAnchorMin(Vector2f(0.2f, 0.3f));
        rect->SetAnchorMax(Vector2f(0.8f, 0.9f));
        ui::Image_SetNativeSize(image);
        EXPECT_EQ(Vector2f(0.2f, 0.3f), rect->GetAnchorMax()) << "the anchors collapse to one point";
        EXPECT_FLOAT_EQ(c.size.x, rect->GetSizeDelta().x);
        EXPECT_FLOAT_EQ(c.size.y, rect->GetSizeDelta().y);
    }
    // Back to one pixel per unit, so the layout sizes below can be read as pixels.
    CanvasOf().SetReferencePixelsPerUnit(100);
    // Sliced: the borders' sum; simple: the sprite rect.
    ui::Image_set_type(image, ui::ImageType::Sliced);
    // The border holds left 10, bottom 20, right 30 and top 40, so the width is 10 + 30 and the
    // height 20 + 40.
    EXPECT_FLOAT_EQ(40.0f, ui::Image_get_preferredWidth(image));
    EXPECT_FLOAT_EQ(60.0f, ui::Image_get_preferredHeight(image));
    ui::Image_set_type(image, ui::ImageType::Simple);
    EXPECT_FLOAT_EQ(200.0f, ui::Image_get_preferredWidth(image));
    EXPECT_FLOAT_EQ(100.0f, ui::Image_get_preferredHeight(image));
}

TEST_F(ImageTest, AlphaHitTestSamplesTheSpriteAndItsLimits)
{
    // A 100 x 100 texture opaque in its left half, over a 100 x 100 rect at the origin.
    Texture2D* texture = MakeTexture(100, 100, 50);
    // With the pivot at 0, 0 and a rect as large as the texture, a point's coordinates are also
    // its texel: x = 20 lies in the opaque half and x = 80 in the clear one.
    ui::Image* image = MakeImage(Vector2f(0, 0), Vector2f(100, 100));
    ui::Image_set_sprite(image, Script(MakeSprite(texture, Rectf(0, 0, 100, 100))));
    struct Case
    {
        const char* name;
        float threshold;
        Vector2 point;
        bool hit;
    };
    // Alpha is 1 at x = 20 and 0 at x = 80. A threshold of exactly 1 still accepts the opaque
    // texel, while the next float above 1 is more than any alpha can reach and rejects it.
    const Case cases[] = {
        {"threshold 0: every point", 0, {80, 50}, true},
        {"threshold 0.5 over the opaque half", 0.5f, {20, 50}, true},
        {"threshold 0.5 over the clear half", 0.5f, {80, 50}, false},
        {"threshold 1 (the limit) over the opaque half", 1.0f, {20, 50}, true},
        {"threshold just above 1: nothing", std::nextafter(1.0f, 2.0f), {20, 50}, false},
        {"threshold 1.5: nothing", 1.5f, {20, 50}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Image_set_alphaHitTestMinimumThreshold(image, c.threshold);
        EXPECT_EQ(c.hit, ui::Image_IsRaycastLocationValid(image, c.point, nullptr));
    }

    // The graphic's raycast asks the image as its object's raycast filter.
    ui::Image_set_alphaHitTestMinimumThreshold(image, 0.5f);
    EXPECT_TRUE(ui::Graphic_Virtual_Raycast(&image->base.base, Vector2{20, 50}, nullptr));
    EXPECT_FALSE(ui::Graphic_Virtual_Raycast(&image->base.base, Vector2{80, 50}, nullptr));

    // A texture scripts cannot read: an error naming both sentences and the reason, and a hit.
    texture->SetIsReadable(false);
    ui::Image_set_alphaHitTestMinimumThreshold(image, 0.5f);
    {
        LogCapture log;
        // This point was a miss while the texture could be read, so a hit here can only come from
        // the fallback.
        EXPECT_TRUE(ui::Image_IsRaycastLocationValid(image, Vector2{80, 50}, nullptr));
        log.Expect(kLogTypeError,
                   "The image's alpha hit test cannot read its sprite's texture, so the hit is accepted. Texture '' is not readable, the texture "
                   "memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings. Make the texture "
                   "readable, or set alphaHitTestMinimumThreshold to 0.");
    }
}

// Takes one sprite through both states, first with a clear, repeating texture and then with the
// texture removed, to show that hit test and tiling both change.
TEST_F(ImageTest, ASpriteWithoutTextureAcceptsTheHitAndTilesAsGeometry)
{
    Texture2D* texture = MakeTexture(10, 10, 0);
    texture->SetWrapMode(kTexWrapRepeat);
    ::Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 10, 10));
    ui::Image* image = MakeImage(Vector2f(0, 0), Vector2f(30, 20));
    ui::Image_set_sprite(image, Script(sprite));
    ui::Image_set_alphaHitTestMinimumThreshold(image, 0.5f);
    EXPECT_FALSE(ui::Image_IsRaycastLocationValid(image, Vector2{5, 5}, nullptr)) << "a clear texel";
    ui::Image_set_type(image, ui::ImageType::Tiled);
    Frame();
    {
        // Checks the values that the mesh choice depends on: a texture, not packed, repeating.
        // Together they allow the single quad expected below.
        const ZolvaEngine::UI::ImageMesh::SpriteInput in = ui::ImageQuery_SpriteInput(ui::Image_get_activeSprite(image));
        EXPECT_TRUE(in.hasTexture);
        EXPECT_FALSE(in.packed);
        EXPECT_EQ(0, in.wrapMode);
    }
    EXPECT_EQ(4u, Mesh().positions.size()) << "one repeating quad";

    // Changes the native render data behind the script sprite. The image is not told, so its
    // vertices have to be marked by hand below; otherwise Frame would leave the old quad in place.
    sprite->GetRenderData().texture = PPtr<Texture2D>();
    EXPECT_TRUE(ui::Image_IsRaycastLocationValid(image, Vector2{5, 5}, nullptr));
    ui::Graphic_Virtual_SetVerticesDirty(&image->base.base);
    Frame();
    EXPECT_EQ(6u * 4u, Mesh().positions.size()) << "3 x 2 tiles of 10 x 10";
}

// Both sprites share the colour texture and differ only in the alpha texture, so the binding has
// to be refreshed even when the main texture stays the same.
TEST_F(ImageTest, TheAlphaTextureFollowsTheSpriteAndIsUnboundBySpritesWithoutOne)
{
    Texture2D* texture = MakeTexture(10, 10, 10);
    Texture2D* alpha = MakeTexture(10, 10, 10);
    ::Sprite* split = MakeSprite(texture, Rectf(0, 0, 10, 10));
    split->GetRenderData().alphaTexture = alpha;
    ::Sprite* plain = MakeSprite(texture, Rectf(0, 0, 10, 10));
    ui::Image* image = MakeImage();
    ui::Image_set_sprite(image, Script(split));
    Frame();
    EXPECT_EQ(static_cast<int>(alpha->GetTextureID()), Renderer().GetAlphaTextureID());
    // Rules out that the comparison above passed merely because both IDs were 0.
    EXPECT_NE(0, Renderer().GetAlphaTextureID());
    ui::Image_set_sprite(image, Script(plain));
    Frame();
    EXPECT_EQ(0, Renderer().GetAlphaTextureID()) << "the old alpha texture is unbound";
    // Binds the alpha texture again, so that clearing the sprite altogether has something to
    // unbind.
    ui::Image_set_sprite(image, Script(split));
    Frame();
    ui::Image_set_sprite(image, nullptr);
    Frame();
    EXPECT_EQ(0, Renderer().GetAlphaTextureID());
}

TEST_F(ImageTest, ImagesWaitingForTheirAtlasAreDirtiedOncePerEntryWhenTheRequestedAtlasRegisters)
{
    auto waitingSprite = [&](uint32_t key) {
        ::Sprite* s = MakeSprite(nullptr, Rectf(0, 0, 8, 8));
        s->GetAtlasTagsForWrite().push_back(core::string("late"));
        SettingsGUID g;
        g.data[0] = key;
        s->SetRenderDataKey(SpriteRenderDataKey(g, 7));
        // Called after the tag and the render data key are in place, so the sprite wakes with both
        // known. The request made for its tag later on relies on this.
        s->AwakeFromLoad(kAwakeFromLoadDefault);
        return s;
    };
    ::Sprite* first = waitingSprite(1);
    ::Sprite* second = waitingSprite(2);
    ui::Image* image = MakeImage();
    Frame();
    // Each assignment of a sprite without a texture adds an entry for the image, so two different
    // sprites leave two entries for one image.
    ui::Image_set_sprite(image, Script(first));
    ui::Image_set_sprite(image, Script(second));
    // Listed twice: the list has no duplicate test.
    ASSERT_EQ(2, kavrin::list_detail::GetCount(ui::Image_TrackedTexturelessImages()));
    Frame();

    SpriteAtlas* atlas = CreateObjectFromCode<SpriteAtlas>();
    m_Objects.push_back(atlas->GetInstanceID());
    atlas->SetTag("late");
    Texture2D* page = MakeTexture(16, 16, 16);
    SpriteAtlasData record;
    record.texture = page;
    record.textureRect = Rectf(0, 0, 8, 8);
    SettingsGUID g;
    g.data[0] = 2;
    // The key must equal the second sprite's, number and ID both, as that is how the sprite finds
    // its part of the page. The atlas has no entry for the first sprite, which the image no longer
    // shows.
    atlas->AddRenderData(SpriteRenderDataKey(g, 7), record);
    g_SuppliedAtlas = Keep(ScriptingWrapperFor(atlas));
    // Written straight into the manager's statics in place of a script subscription. It and the
    // supplied atlas must be set before Update, which raises the request.
    AtlasManagerEvents()->atlasRequested = ProbeDelegate(AtlasDelegateClass("AtlasRequestCallback"), "OnRequested", 2);

    kavrin::Object* counter = ProbeDelegate(ZolvaEngine_Events_EventCallback, "OnDirtyVertices", 0);
    // Registered only now, so the marks made while the sprites were assigned are not counted.
    ui::Graphic_RegisterDirtyVerticesCallback(&image->base.base, reinterpret_cast<ZolvaEngine::Events::ZolvaAction*>(counter));
    // The whole chain runs inside this call: request, listener, registration, and the dirtying of
    // the waiting images. The results can therefore be checked right after it.
    GetSpriteAtlasManager()->Update();
    // Two sprites wait for the same tag, yet it is requested once.
    EXPECT_EQ((std::vector<std::string>{"late"}), g_RequestedTags);
    EXPECT_EQ(2, g_DirtyVertices) << "one image listed twice is dirtied twice";
    EXPECT_EQ(0, kavrin::list_detail::GetCount(ui::Image_TrackedTexturelessImages()));
    EXPECT_TRUE(Queued(image));
    Frame();
    EXPECT_EQ(4u, Mesh().positions.size());
}

TEST_F(ImageTest, DisablingAWaitingImageTakesItOffTheList)
{
    ui::Image* image = MakeImage();
    ui::Image_set_sprite(image, Script(MakeSprite(nullptr, Rectf(0, 0, 8, 8))));
    ASSERT_EQ(1, kavrin::list_detail::GetCount(ui::Image_TrackedTexturelessImages()));
    // Deactivating the object disables the image, which must drop its entry. An entry left behind
    // would let a later atlas registration dirty a disabled image.
    m_Leaf->SetActive(false);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(ui::Image_TrackedTexturelessImages()));
    m_Leaf->SetActive(true);
    EXPECT_EQ(1, kavrin::list_detail::GetCount(ui::Image_TrackedTexturelessImages())) << "enabling tracks it again";
}

TEST_F(ImageTest, BadSizesAndAmountsNeverCrash)
{
    Texture2D* texture = MakeTexture(30, 30, 30);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative, not-a-number and huge sizes, each combined with four image types and three
    // canvas references: 60 widgets in all.
    const Vector2f sizes[] = {Vector2f(0, 0), Vector2f(-10, 20), Vector2f(nan, 20), Vector2f(20, nan), Vector2f(1e30f, 1e30f)};
    for (const Vector2f& size : sizes)
        for (int type = 0; type < 4; ++type)
            for (float reference : {100.0f, 0.0f, nan})
            {
                SCOPED_TRACE(std::to_string(type) + " " + std::to_string(size.x) + " " + std::to_string(reference));
                ui::Image* image = MakeImage(Vector2f(0.5f, 0.5f), size);
                ui::Image_set_sprite(image, Script(MakeSprite(texture, Rectf(0, 0, 30, 30), Vector4f(10, 10, 10, 10))));
                ui::Image_set_type(image, static_cast<ui::ImageType>(type));
                ui::Image_set_fillAmount(image, nan);
                CanvasOf().SetReferencePixelsPerUnit(reference);
                {
                    LogCapture tolerant;
                    // Other messages are tolerated, since odd sizes may well be reported; only a
                    // logged exception fails the test.
                    tolerant.Forbid(kLogTypeException);
                    Frame();
                    (void)ui::Image_get_preferredWidth(image);
                    ui::Image_SetNativeSize(image);
                    // A second rebuild, because SetNativeSize has just replaced the bad size with
                    // one computed from the canvas reference.
                    Frame();
                }
                // The vertex limit has to hold for the 1e30 size as well, where tiles at their
                // natural size would be far too many.
                EXPECT_LT(Mesh().positions.size(), 65000u);
                DestroyObjectHighLevel(m_Root);
                m_Root = nullptr;
            }
}

// ---- the raw image ----

TEST_F(ImageTest, RawImageDrawsItsUVRectangleAndSizesToItsTexturePart)
{
    ui::RawImage* raw = MakeWidget<ui::RawImage>(ZolvaEngine_UI_RawImage, Vector2f(0, 0), Vector2f(40, 20));
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(1.0f, raw->m_UVRect.m_Width);
    // No texture anywhere: the white texture over the rect.
    Frame();
    MeshRead m = Mesh();
    ASSERT_EQ(4u, m.positions.size());
    ExpectQuad(m, 0, {0, 0}, {40, 20}, "the rect");
    EXPECT_FLOAT_EQ(1.0f, m.uvs[2].x);

    Texture2D* texture = MakeTexture(256, 128, 256);
    ui::RawImage_set_texture(raw, Keep(ScriptOf<ZolvaEngine::Texture>(texture)));
    // Selects the right half of the texture: u runs from 0.5 to 0.5 + 0.5 = 1, and v over the full
    // height.
    ui::RawImage_set_uvRect(raw, ZolvaEngine::Rect{0.5f, 0, 0.5f, 1});
    Frame();
    m = Mesh();
    ASSERT_EQ(4u, m.uvs.size());
    EXPECT_FLOAT_EQ(0.5f, m.uvs[0].x);
    EXPECT_FLOAT_EQ(1.0f, m.uvs[2].x);
    EXPECT_FLOAT_EQ(1.0f, m.uvs[2].y);
    ui::RawImage_SetNativeSize(raw);
    UI::RectTransform* rect = m_Leaf->QueryComponent<UI::RectTransform>();
    // The native size covers only the part shown: 256 * 0.5 = 128 wide and 128 * 1 = 128 high.
    EXPECT_EQ(Vector2f(128, 128), rect->GetSizeDelta());

    // A negative width mirrors: the left edge reads the larger coordinate.
    ui::RawImage_set_uvRect(raw, ZolvaEngine::Rect{1, 0, -1, 1});
    Frame();
    m = Mesh();
    EXPECT_FLOAT_EQ(1.0f, m.uvs[0].x);
    EXPECT_FLOAT_EQ(0.0f, m.uvs[2].x);

    // The same values mark nothing.
    ui::RawImage_set_uvRect(raw, ZolvaEngine::Rect{1, 0, -1, 1});
    ui::RawImage_set_texture(raw, ScriptOf<ZolvaEngine::Texture>(texture));
    // The last Frame emptied the queue, so anything found here would come from the two repeated
    // setters.
    EXPECT_FALSE(ui::IndexedSet_Contains(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue, reinterpret_cast<kavrin::Object*>(raw)));
}
}
