// Render textures, their descriptor, the screen and the renderer as script code sees them, over
// stand-in natives that record what reaches the engine: descriptor checks and their order, the
// sRGB choice, the constructors' native calls, refused sizes and formats, the depth-bits table,
// and the renderer's shared setters and lightmap types.

#include "Scripts/Engine/CoreModule/RenderTexture.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <cstring>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::RenderTextureDescriptor;

namespace DeviceTests
{
// Linked in from another translation unit. RegisterStandIns calls it outside its run-once block,
// so it runs again for each test of the fixture.
void RegisterNatives();
}

namespace RenderTextureTests
{
using Obj = kavrin::Object;

// Ordered log of the native calls. Tests compare the whole vector, so an extra, missing or
// reordered call fails them; loops over cases clear it at the top of each round.
std::vector<std::string> g_Calls;
// Last descriptor handed to SetDescriptor. SetUp does not reset it, so it means something only
// once "descriptor" is in the log.
RenderTextureDescriptor g_SetDescriptor{};
// What GetDescriptor answers. A test that copies a texture fills it first, because a value from an
// earlier test would otherwise remain.
RenderTextureDescriptor g_SourceDescriptor{};
int32_t g_ColorSpace = 0;

// Writes the native pointer field straight into the managed object, which relies on
// ZolvaEngine::Object matching that object's layout. A nonzero value makes the object count as
// alive; the natives here never dereference it, so a number such as 0x3000 will do.
void SetCachedPtr(Obj* object, intptr_t value) { reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = value; }

// Besides logging, this gives the texture its nonzero pointer. A constructor that refuses its
// arguments before reaching this call therefore leaves an object that compares equal to null.
void Create(Obj* self)
{
    g_Calls.push_back("create");
    SetCachedPtr(self, 0x2000);
}
// Copies the entire struct, so a test can compare every field with what the script passed in.
void SetDescriptor(Obj*, RenderTextureDescriptor& desc)
{
    g_Calls.push_back("descriptor");
    g_SetDescriptor = desc;
}
// Logged as "read descriptor" to keep it apart from the write, which is logged as "descriptor".
void GetDescriptor(Obj*, RenderTextureDescriptor& desc)
{
    g_Calls.push_back("read descriptor");
    desc = g_SourceDescriptor;
}
void SetWidth(Obj*, int32_t value) { g_Calls.push_back("width " + std::to_string(value)); }
void SetHeight(Obj*, int32_t value) { g_Calls.push_back("height " + std::to_string(value)); }
// Leaves no log entry, and the fixed 640 differs from any width the tests set, so reading 640
// shows that the getter reached this native.
int32_t GetWidth(Obj*) { return 640; }
void SetDepth(Obj*, int32_t value) { g_Calls.push_back("depth " + std::to_string(value)); }
void SetFormat(Obj*, int32_t value) { g_Calls.push_back("format " + std::to_string(value)); }
void SetSRGB(Obj*, bool value) { g_Calls.push_back(std::string("sRGB ") + (value ? "on" : "off")); }
// The read itself is logged, which lets tests tell a constructor that consults the colour space
// from one that does not.
int32_t ColorSpace()
{
    g_Calls.push_back("color space");
    return g_ColorSpace;
}
// Graphics format 4 is the only one with a mapping, to 2; anything else gives -1. Neither this nor
// IsSRGB logs, so only their results show up, as "format 2" and "sRGB on".
int32_t RenderTextureFormatOf(int32_t graphicsFormat) { return graphicsFormat == 4 ? 2 : -1; }
bool IsSRGB(int32_t graphicsFormat) { return graphicsFormat == 4; }

// ---- renderer ----
void SetRendererMaterial(Obj*, Obj* material) { g_Calls.push_back(std::string("set material ") + (material ? "object" : "null")); }
int32_t LightmapIndex(Obj*, int32_t type)
{
    g_Calls.push_back("lightmap index " + std::to_string(type));
    return 3;
}
// The x component carries the type: type 0 gives 1 and type 1 gives 2. The returned value alone
// thus tells which lightmap was asked for.
void LightmapST(Obj*, int32_t type, ZolvaEngine::Vector4& out)
{
    g_Calls.push_back("lightmap st " + std::to_string(type));
    out = {1.0f + type, 2.0f, 3.0f, 4.0f};
}
// Four different numbers, so a swapped rectangle field would be noticed.
void SafeArea(ZolvaEngine::Rect& out) { out = {10.0f, 20.0f, 300.0f, 400.0f}; }

void RegisterStandIns()
{
    // The static initialiser runs once per process, however many tests call this function. The
    // calls after it are repeated for each test.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::Internal_Create", &Create);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor", &SetDescriptor);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor", &GetDescriptor);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::set_width", &SetWidth);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::get_width", &GetWidth);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::set_height", &SetHeight);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::set_depth", &SetDepth);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::set_format", &SetFormat);
        kavrin::AddInternalCall("ZolvaEngine.RenderTexture::SetSRGBReadWrite", &SetSRGB);
        kavrin::AddInternalCall("ZolvaEngine.QualitySettings::get_activeColorSpace", &ColorSpace);
        kavrin::AddInternalCall("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat", &RenderTextureFormatOf);
        kavrin::AddInternalCall("ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", &IsSRGB);
        kavrin::AddInternalCall("ZolvaEngine.Renderer::SetMaterial", &SetRendererMaterial);
        kavrin::AddInternalCall("ZolvaEngine.Renderer::GetLightmapIndex", &LightmapIndex);
        kavrin::AddInternalCall("ZolvaEngine.Renderer::GetLightmapST_Injected", &LightmapST);
        kavrin::AddInternalCall("ZolvaEngine.Screen::get_safeArea_Injected", &SafeArea);
        return true;
    }();
    (void)registered;
    DeviceTests::RegisterNatives();
    InstallFormatSupportStandIn();
    // Set again for every test, so an answer left by another test does not carry over. Format 4 is
    // supported whatever the second argument is, and format 9 in the refusal test is not.
    FormatSupportAnswer() = [](int32_t format, int32_t) { return format == 4; };
    InstallLogSink();
}

// depthIndex is a position in the depth table, not a number of bits: 2 stands for 24 bits. Note
// that volumeDepth comes before samples, so Descriptor(64, 32, 4, 2, 1) has volume depth 4, two
// samples and 16 depth bits.
RenderTextureDescriptor Descriptor(int32_t width, int32_t height, int32_t volumeDepth, int32_t samples, int32_t depthIndex)
{
    // Value initialisation gives any field not assigned below a known zero, which the memcmp
    // checks on the whole struct need.
    RenderTextureDescriptor desc{};
    desc._width = width;
    desc._height = height;
    desc._msaaSamples = samples;
    desc._volumeDepth = volumeDepth;
    desc._depthBufferBits = depthIndex;
    // Fields the script side never reads pass through as they are.
    desc._graphicsFormat = 8;
    desc._dimension = 2;
    desc._flags = 0x81;
    desc._memoryless = 4;
    return desc;
}

// No constructor has run on the result; each test invokes the one it examines. Until Create or
// SetCachedPtr stores a pointer, script code treats the object as null.
Obj* NewRenderTexture() { return kavrin_object_new(CoreClass("RenderTexture")); }

// Clears the logs after registration, so entries made while registering cannot leak into a test.
// The colour space returns to 0, while the two descriptor globals keep their last values.
class ScriptRenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStandIns();
        g_Calls.clear();
        LogRecords().clear();
        g_ColorSpace = 0;
    }
};

TEST_F(ScriptRenderTextureTest, DescriptorChecksRunInOrderAndRefuseBeforeAnythingIsCreated)
{
    struct Case
    {
        RenderTextureDescriptor desc;
        const char* raised;   // exception type, "" when accepted
        const char* field;    // named by the message
    };
    // Rows with several bad values fix the order of the checks: height -1 with volume depth 0 and
    // 3 samples must name height. Sample counts 1, 2 and 8 pass, while 0, 3, 16 and -4 do not. A
    // depth index outside 0 to 2 raises the index exception instead, with no field to check.
    const Case cases[] = {
        {Descriptor(64, 32, 1, 1, 2), "", ""},
        {Descriptor(64, 32, 1, 8, 0), "", ""},
        {Descriptor(64, 32, 4, 2, 1), "", ""},
        {Descriptor(0, 32, 1, 1, 0), "System.ArgumentException", "width"},
        {Descriptor(-3, 32, 1, 1, 0), "System.ArgumentException", "width"},
        {Descriptor(0, 32, 1, 3, 0), "System.ArgumentException", "width"},   // width before the sample count
        {Descriptor(64, 0, 1, 1, 0), "System.ArgumentException", "height"},
        {Descriptor(64, -1, 0, 3, 0), "System.ArgumentException", "height"},
        {Descriptor(64, 32, 0, 1, 0), "System.ArgumentException", "volumeDepth"},
        {Descriptor(64, 32, 1, 3, 0), "System.ArgumentException", "msaaSamples"},
        {Descriptor(64, 32, 1, 0, 0), "System.ArgumentException", "msaaSamples"},
        {Descriptor(64, 32, 1, 16, 0), "System.ArgumentException", "msaaSamples"},
        {Descriptor(64, 32, 1, -4, 0), "System.ArgumentException", "msaaSamples"},
        {Descriptor(64, 32, 1, 1, 3), "System.IndexOutOfRangeException", ""},
        {Descriptor(64, 32, 1, 1, -1), "System.IndexOutOfRangeException", ""},
    };
    auto ctor = M("RenderTexture", ".ctor", {"desc"});
    for (const Case& c : cases)
    {
        g_Calls.clear();
        Obj* texture = NewRenderTexture();
        kavrin::Object* exception = nullptr;
        // The constructor gets a copy, so c.desc stays untouched for the comparison afterwards.
        RenderTextureDescriptor desc = c.desc;
        void* args[] = {&desc};
        // Invoked directly because the checks below need the exception object itself, for its
        // parameter name and message and not just its type.
        kavrin_runtime_invoke(ctor, texture, args, &exception);
        const std::string label = std::to_string(c.desc._width) + "x" + std::to_string(c.desc._height) + " samples " +
                                  std::to_string(c.desc._msaaSamples);
        if (*c.raised == '\0')
        {
            EXPECT_EQ(nullptr, exception) << label;
            EXPECT_EQ((std::vector<std::string>{"create", "descriptor"}), g_Calls) << label;
            // Comparing all the bytes also covers the fields the script side never reads, such as
            // _flags 0x81 and _memoryless 4.
            EXPECT_EQ(0, std::memcmp(&c.desc, &g_SetDescriptor, sizeof(RenderTextureDescriptor))) << label;
            continue;
        }
        // ASSERT leaves the whole test here, since the next lines would use a null exception.
        ASSERT_NE(nullptr, exception) << label;
        EXPECT_STREQ(c.raised, kavrin_class_get_full_name(kavrin_object_get_class(exception))) << label;
        if (*c.field != '\0')
        {
            EXPECT_EQ("desc", Utf8(kavrin_exception_get_param_name(exception))) << label;
            // 18 is the length of "RenderTextureDesc " with its space. For "width" the first 23
            // characters are compared, and the rest of the message is free to vary.
            EXPECT_EQ("RenderTextureDesc " + std::string(c.field), Utf8(kavrin_exception_get_message(exception)).substr(0, 18 + std::strlen(c.field)))
                << label;
        }
        EXPECT_TRUE(g_Calls.empty()) << label;
        // No Create call means no native pointer, so the refused texture converts to false.
        EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, texture)) << label;
    }
}

TEST_F(ScriptRenderTextureTest, DepthBitsComeFromTheTableByIndex)
{
    auto bits = M("RenderTextureDescriptor", "get_depthBufferBits", {});
    const int32_t expected[] = {0, 16, 24};
    for (int32_t index = 0; index < 3; ++index)
    {
        // The getter runs on the raw struct, whose address is passed as the instance; no managed
        // object is made for it.
        RenderTextureDescriptor desc = Descriptor(1, 1, 1, 1, index);
        EXPECT_EQ(expected[index], Invoke<int32_t>(bits, &desc));
    }
    // Index 3 is the first one past the table's three entries.
    RenderTextureDescriptor outside = Descriptor(1, 1, 1, 1, 3);
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { Invoke<int32_t>(bits, &outside); }).type);
}

TEST_F(ScriptRenderTextureTest, ReadWriteModeAndColourSpaceChooseSRGB)
{
    struct Case
    {
        int32_t mode;
        int32_t colorSpace;
        bool sRGB;
    };
    // Mode 0 follows the colour space and turns sRGB on only for space 1. Mode 1 keeps it off and
    // mode 2 keeps it on in both spaces.
    const Case cases[] = {
        {0, 1, true}, {0, 0, false}, {1, 1, false}, {1, 0, false}, {2, 0, true}, {2, 1, true},
    };
    auto ctor = M("RenderTexture", ".ctor", {"width", "height", "depth", "format", "readWrite"});
    for (const Case& c : cases)
    {
        g_Calls.clear();
        g_ColorSpace = c.colorSpace;
        Obj* texture = NewRenderTexture();
        // Depth is given in bits here and reaches the native unchanged as 24, unlike the table
        // index a descriptor holds.
        Invoke<void>(ctor, texture, int32_t{128}, int32_t{64}, int32_t{24}, int32_t{2}, c.mode);
        // The colour space is read whether or not the mode needs it.
        EXPECT_EQ((std::vector<std::string>{"create", "width 128", "height 64", "depth 24", "format 2", "color space",
                                            std::string("sRGB ") + (c.sRGB ? "on" : "off")}),
                  g_Calls)
            << "mode " << c.mode << " space " << c.colorSpace;
    }
}

TEST_F(ScriptRenderTextureTest, ShortConstructorsFillFormatSevenAndTheDefaultMode)
{
    // With colour space 1, "sRGB on" rules out mode 1 as the default. The second half uses space
    // 0, where "sRGB off" rules out mode 2.
    g_ColorSpace = 1;
    Invoke<void>(M("RenderTexture", ".ctor", {"width", "height", "depth"}), NewRenderTexture(), int32_t{32}, int32_t{16}, int32_t{0});
    EXPECT_EQ((std::vector<std::string>{"create", "width 32", "height 16", "depth 0", "format 7", "color space", "sRGB on"}), g_Calls);
    g_Calls.clear();
    g_ColorSpace = 0;
    Invoke<void>(M("RenderTexture", ".ctor", {"width", "height", "depth", "format"}), NewRenderTexture(), int32_t{8}, int32_t{8},
                 int32_t{16}, int32_t{0});
    EXPECT_EQ((std::vector<std::string>{"create", "width 8", "height 8", "depth 16", "format 0", "color space", "sRGB off"}), g_Calls);
}

// Both constructors can run on the same object, because a refusal leaves it without a pointer and
// logs no native call, not even the colour space read.
TEST_F(ScriptRenderTextureTest, SizesNoTargetCanHaveAreRefusedBeforeCreation)
{
    struct Case
    {
        int32_t width, height;
        const char* param;
    };
    const Case cases[] = {{0, 16, "width"}, {-8, 16, "width"}, {16, 0, "height"}, {16, -1, "height"}, {0, 0, "width"}};
    for (const Case& c : cases)
    {
        g_Calls.clear();
        Obj* texture = NewRenderTexture();
        const Raised sized = RaisedBy([&] { Invoke<void>(M("RenderTexture", ".ctor", {"width", "height", "depth"}), texture, c.width, c.height, int32_t{0}); });
        EXPECT_EQ("System.ArgumentException", sized.type) << c.width << "x" << c.height;
        const Raised graphics = RaisedBy([&] {
            // Format 4 is supported, so the exception can only come from the size.
            Invoke<void>(M("RenderTexture", ".ctor", {"width", "height", "depth", "graphicsFormat"}), texture, c.width, c.height, int32_t{0}, int32_t{4});
        });
        EXPECT_EQ("System.ArgumentException", graphics.type) << c.width << "x" << c.height;
        EXPECT_TRUE(g_Calls.empty()) << c.width << "x" << c.height;
    }
}

TEST_F(ScriptRenderTextureTest, GraphicsFormatConstructorChecksTheFormatAndMapsIt)
{
    auto ctor = M("RenderTexture", ".ctor", {"width", "height", "depth", "graphicsFormat"});
    Obj* supported = NewRenderTexture();
    Invoke<void>(ctor, supported, int32_t{64}, int32_t{64}, int32_t{24}, int32_t{4});
    // No "color space" entry: this constructor takes sRGB from the graphics format, not from a
    // read/write mode.
    EXPECT_EQ((std::vector<std::string>{"create", "width 64", "height 64", "depth 24", "format 2", "sRGB on"}), g_Calls);
    EXPECT_TRUE(LogRecords().empty());

    g_Calls.clear();
    Obj* refused = NewRenderTexture();
    // An unsupported format is reported through the log and not by an exception, so the call
    // returns normally and leaves a texture that was never created.
    Invoke<void>(ctor, refused, int32_t{64}, int32_t{64}, int32_t{24}, int32_t{9});
    EXPECT_TRUE(g_Calls.empty()) << "nothing is created for a format the device cannot render to";
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(0, LogRecords()[0].type);
    EXPECT_EQ("Texture '' was not created: graphics format 9 is not supported for this use on this device.", LogRecords()[0].text);
    EXPECT_EQ(refused, LogRecords()[0].context);
    EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, refused)) << "compares equal to null";
}

TEST_F(ScriptRenderTextureTest, CopyConstructorNeedsALiveSourceAndCopiesItsDescriptor)
{
    auto copy = M("RenderTexture", ".ctor", {"textureToCopy"});
    // A null reference and an object without a native pointer must be refused alike, before the
    // descriptor of either is read.
    for (Obj* source : {static_cast<Obj*>(nullptr), NewRenderTexture()})
    {
        const Raised raised = RaisedBy([&] { Invoke<void>(copy, NewRenderTexture(), source); });
        EXPECT_EQ("System.ArgumentNullException", raised.type);
    }
    EXPECT_TRUE(g_Calls.empty());

    Obj* source = NewRenderTexture();
    // The pointer is what makes this source count as alive; its constructor never runs.
    SetCachedPtr(source, 0x3000);
    g_SourceDescriptor = Descriptor(48, 24, 1, 4, 1);
    Invoke<void>(copy, NewRenderTexture(), source);
    // The source is read twice, once before creation and once after it, and the second read is
    // followed by the write to the new texture.
    EXPECT_EQ((std::vector<std::string>{"read descriptor", "create", "read descriptor", "descriptor"}), g_Calls);
    EXPECT_EQ(0, std::memcmp(&g_SourceDescriptor, &g_SetDescriptor, sizeof(RenderTextureDescriptor)));

    g_Calls.clear();
    // Three samples make the source's descriptor invalid. The log then ends after the first read,
    // which shows that the checks run on that read and before creation.
    g_SourceDescriptor = Descriptor(48, 24, 1, 3, 1);
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(copy, NewRenderTexture(), source); }).type);
    EXPECT_EQ((std::vector<std::string>{"read descriptor"}), g_Calls);
}

TEST_F(ScriptRenderTextureTest, SizeSettersAreVirtualOnTheTextureClass)
{
    Obj* texture = NewRenderTexture();
    SetCachedPtr(texture, 0x2000);
    kavrin::Method* baseSetter = FindMember(CoreClass("Texture"), "set_width", {"value"});
    // Looks up the override for the object's real class, starting from the method declared on
    // Texture. Invoking baseSetter itself runs the base version, which raises the exception
    // expected at the end.
    kavrin::Method* target = kavrin_object_get_virtual_method(texture, baseSetter);
    Invoke<void>(target, texture, int32_t{320});
    EXPECT_EQ((std::vector<std::string>{"width 320"}), g_Calls);
    EXPECT_EQ(640, Invoke<int32_t>(kavrin_object_get_virtual_method(texture, FindMember(CoreClass("Texture"), "get_width", {})), texture));
    // A plain texture cannot be resized.
    EXPECT_EQ("System.NotImplementedException", RaisedBy([&] { Invoke<void>(baseSetter, texture, int32_t{1}); }).type);
}

TEST_F(ScriptRenderTextureTest, RendererSettersShareOneBindingAndLightmapGettersPassTheirType)
{
    Obj* renderer = kavrin_object_new(CoreClass("Renderer"));
    SetCachedPtr(renderer, 0x4000);
    Obj* material = kavrin_object_new(CoreClass("Material"));
    // Both property setters must end in the one SetMaterial native, so they leave identical
    // entries.
    Invoke<void>(M("Renderer", "set_material", {"value"}), renderer, material);
    Invoke<void>(M("Renderer", "set_sharedMaterial", {"value"}), renderer, material);
    EXPECT_EQ((std::vector<std::string>{"set material object", "set material object"}), g_Calls);

    g_Calls.clear();
    EXPECT_EQ(3, Invoke<int32_t>(M("Renderer", "get_lightmapIndex", {}), renderer));
    // An x of 1 means type 0 was passed, and the 2 expected from the realtime getter means type 1.
    EXPECT_EQ(1.0f, Invoke<ZolvaEngine::Vector4>(M("Renderer", "get_lightmapScaleOffset", {}), renderer).x);
    EXPECT_EQ(2.0f, Invoke<ZolvaEngine::Vector4>(M("Renderer", "get_realtimeLightmapScaleOffset", {}), renderer).x);
    EXPECT_EQ((std::vector<std::string>{"lightmap index 0", "lightmap st 0", "lightmap st 1"}), g_Calls);

    // A static property, hence the null instance. The 300 and 20 checked below are the third and
    // second values that SafeArea fills in.
    const ZolvaEngine::Rect area = Invoke<ZolvaEngine::Rect>(M("Screen", "get_safeArea", {}), nullptr);
    EXPECT_EQ(300.0f, area.m_Width);
    EXPECT_EQ(20.0f, area.m_YMin);
}
}
