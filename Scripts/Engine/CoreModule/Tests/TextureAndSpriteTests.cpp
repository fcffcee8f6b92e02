// Textures and sprites as script code sees them, over stand-in natives registered under their
// binding texts: the texture constructors' format translation, flags and format check, the
// readability guard in front of the pixel accesses, sprite creation's checks and defaults, the
// packed texture rectangle, the image widget's sprite queries, the atlas request protocol and the
// text asset's text form.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/CoreModule/Tests/SpriteStandIn.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Color;
using ZolvaEngine::Color32;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector4;

namespace TexSpriteTests
{
using Obj = kavrin::Object;

// The native side of a texture or sprite: what the stand-ins read through m_CachedPtr.
struct FakeNative
{
    // The defaults describe a readable, unpacked native, so a test sets just what it needs.
    // Texture fills width, height and readable by position, so these three must stay first and in
    // this order.
    int32_t width = 0, height = 0;
    bool readable = true;
    bool packed = false;
    int32_t packingMode = 0;
    Vector4 border{};
};

// The native calls as text, in the order they arrive. Tests compare the whole vector, so an extra,
// missing or reordered call fails too.
std::vector<std::string> g_Calls;
std::vector<std::string> g_AtlasEvents;
// Set by OnAtlasRequested, so a test can compare the callbacks of two requests and invoke one.
Obj* g_LastAtlasCallback = nullptr;

// Every fake native the tests make stays owned here: script objects may be collected in any order.
FakeNative* KeepNative(const FakeNative& native)
{
    // Script objects hold the bare address of their native. With unique_ptr the address stays the
    // same when the vector grows; stored by value, the natives would move.
    static std::vector<std::unique_ptr<FakeNative>> natives;
    natives.push_back(std::make_unique<FakeNative>(native));
    return natives.back().get();
}

// Follows the stored pointer without a check, so the object must have been bound to a fake native
// first. Bind with null is how a test makes an object whose native is gone.
FakeNative& NativeOf(Obj* object) { return *reinterpret_cast<FakeNative*>(reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr); }
void Bind(Obj* object, FakeNative* native) { reinterpret_cast<ZolvaEngine::Object*>(object)->m_CachedPtr = reinterpret_cast<intptr_t>(native); }

std::string Num(float v)
{
    // to_string writes six decimals, so 0.5 arrives as "0.500000" and is cut to "0.5". For 8 the
    // zeros go and then the bare point, leaving "8". Cutting stops at the point, so the zeros of
    // 100 stay.
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}
void Record(std::string call) { g_Calls.push_back(std::move(call)); }

// ---- texture natives ----

int32_t DataWidth(Obj* t) { return NativeOf(t).width; }
int32_t DataHeight(Obj* t) { return NativeOf(t).height; }
bool IsReadable(Obj* t) { return NativeOf(t).readable; }
int32_t GraphicsFormatOf(int32_t textureFormat, bool srgb)
{
    Record("format " + std::to_string(textureFormat) + (srgb ? " srgb" : " linear"));
    // An invented mapping that shows both inputs in one number: format 4 with sRGB gives 41,
    // format 7 linear gives 70. A wrong format or a swapped colour space therefore shows up in the
    // creation call as well.
    return textureFormat * 10 + (srgb ? 1 : 0);
}
// A creation refuses a width below 1.
bool Create2D(Obj* t, int32_t w, int32_t h, int32_t format, int32_t flags, intptr_t nativeTexture)
{
    // Recorded before the refusal below, so a refused creation still leaves its line in the log.
    Record("create2D " + std::to_string(w) + "x" + std::to_string(h) + " gf " + std::to_string(format) + " flags " + std::to_string(flags) +
           " ptr " + std::to_string(nativeTexture));
    if (w < 1)
        return false;
    // Only a successful creation binds a native. After a refusal the script object has none and
    // converts to false.
    Bind(t, KeepNative(FakeNative{w, h}));
    return true;
}
// Shared by the volume and array creations, which differ in the recorded word. The depth goes into
// the log but not into the fake native, which has no field for it.
bool CreateVolume(const char* kind, Obj* t, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags)
{
    Record(std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d) + " gf " + std::to_string(format) +
           " flags " + std::to_string(flags));
    if (w < 1)
        return false;
    Bind(t, KeepNative(FakeNative{w, h}));
    return true;
}
bool Create3D(Obj* t, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags) { return CreateVolume("create3D", t, w, h, d, format, flags); }
bool CreateArray(Obj* t, int32_t w, int32_t h, int32_t d, int32_t format, int32_t flags) { return CreateVolume("createArray", t, w, h, d, format, flags); }
void ApplyImpl(Obj* t, bool updateMips, bool noLongerReadable)
{
    Record(std::string("apply ") + (updateMips ? "mips" : "nomips") + (noLongerReadable ? " drop" : " keep"));
    // Imitates an upload that gives up the CPU copy: the guard asks IsReadable before the next
    // access and gets false.
    if (noLongerReadable)
        NativeOf(t).readable = false;
}
// The colour arrives by reference, as in the other natives registered with the _Injected suffix,
// which pass their structs that way.
void SetPixelImpl(Obj*, int32_t image, int32_t x, int32_t y, Color& c)
{
    Record("setPixel " + std::to_string(image) + " " + std::to_string(x) + "," + std::to_string(y) + " r " + Num(c.r));
}
void GetPixelImpl(Obj*, int32_t image, int32_t x, int32_t y, Color& c)
{
    Record("getPixel " + std::to_string(image) + " " + std::to_string(x) + "," + std::to_string(y));
    // Written through the reference, which is how the result gets back to the caller.
    c = Color{0.25f, 0.5f, 0.75f, 1.0f};
}
void GetPixelBilinearImpl(Obj*, int32_t image, float u, float v, Color& c)
{
    Record("bilinear " + std::to_string(image) + " " + Num(u) + "," + Num(v));
    c = Color{1, 1, 1, 1};
}
void ReadPixelsImpl(Obj*, Rect& source, int32_t x, int32_t y, bool mips)
{
    Record("readPixels " + Num(source.m_XMin) + "," + Num(source.m_YMin) + "," + Num(source.m_Width) + "," + Num(source.m_Height) + " to " +
           std::to_string(x) + "," + std::to_string(y) + (mips ? " mips" : " nomips"));
}
void SetPixelsImpl(Obj*, int32_t x, int32_t y, int32_t w, int32_t h, kavrin::Array* colors, int32_t mip, int32_t frame)
{
    // A null array is recorded as -1, so it can be told from an empty one, which gives 0.
    Record("setPixels " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) + " n " +
           std::to_string(colors ? colors->length : -1) + " mip " + std::to_string(mip) + " frame " + std::to_string(frame));
}
void SetBlock32(Obj*, int32_t x, int32_t y, int32_t w, int32_t h, kavrin::Array*, int32_t mip)
{
    Record("setBlock32 " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) + " mip " + std::to_string(mip));
}
kavrin::Array* GetPixelsNative(Obj*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mip)
{
    Record("getPixels " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) + " mip " + std::to_string(mip));
    // The tests check the recorded arguments, not the pixels, so null is enough of an answer.
    return nullptr;
}
kavrin::Array* GetPixels32Native(Obj*, int32_t mip)
{
    Record("getPixels32 mip " + std::to_string(mip));
    return nullptr;
}

// ---- sprite natives ----

Obj* CreateSpriteNative(Obj* texture, Rect& rect, Vector2& pivot, float ppu, uint32_t extrude, int32_t meshType, Vector4& border, bool physics)
{
    // All arguments go into one line, so the overload test can see which of them were passed on
    // and which were filled in.
    Record("sprite tex " + std::string(texture ? "yes" : "null") + " rect " + Num(rect.m_XMin) + "," + Num(rect.m_YMin) + "," + Num(rect.m_Width) +
           "," + Num(rect.m_Height) + " pivot " + Num(pivot.x) + "," + Num(pivot.y) + " ppu " + Num(ppu) + " extrude " + std::to_string(extrude) +
           " mesh " + std::to_string(meshType) + " border " + Num(border.x) + "," + Num(border.y) + "," + Num(border.z) + "," + Num(border.w) +
           (physics ? " physics" : " nophysics"));
    Obj* sprite = kavrin_object_new(CoreClass("Sprite"));
    // Bound to a fresh native so the sprite counts as alive to script code.
    Bind(sprite, KeepNative(FakeNative{}));
    return sprite;
}
bool GetPacked(Obj* s) { return NativeOf(s).packed; }
int32_t GetPackingMode(Obj* s) { return NativeOf(s).packingMode; }
// Four different values, so a swapped field shows, and none of them zero, so the answer can be
// told from an empty rectangle.
void GetTextureRect(Obj*, Rect& r) { r = Rect{1, 2, 3, 4}; }
void GetBorder(Obj* s, Vector4& v) { v = NativeOf(s).border; }
void GetInnerUVs(Obj*, Vector4& v) { v = Vector4{0.1f, 0.2f, 0.3f, 0.4f}; }
void GetOuterUVs(Obj*, Vector4& v) { v = Vector4{0, 0, 1, 1}; }
// Again four different values, none of which appears in the UV answers, so a query that reaches
// the wrong native is noticed.
void GetPadding(Obj*, Vector4& v) { v = Vector4{5, 6, 7, 8}; }
void RegisterAtlas(Obj* atlas) { g_AtlasEvents.push_back(std::string("register ") + (atlas ? "atlas" : "null")); }
kavrin::String* TextAssetText(Obj*) { return kavrin_string_new("line one\nline two"); }

// ---- script handlers of the atlas events ----

void OnAtlasRequested(kavrin::String* tag, Obj* callback)
{
    g_AtlasEvents.push_back("requested " + Utf8(tag));
    g_LastAtlasCallback = callback;
}
void OnAtlasRegistered(Obj* atlas) { g_AtlasEvents.push_back(std::string("registered ") + (atlas ? "atlas" : "null")); }

void RegisterNatives()
{
    // The static local runs the lambda once per process, so the internal calls are registered a
    // single time however many tests call this function.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.Texture3D::Internal_CreateImpl", &Create3D);
        kavrin::AddInternalCall("ZolvaEngine.Texture2DArray::Internal_CreateImpl", &CreateArray);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::ApplyImpl", &ApplyImpl);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::SetPixelImpl_Injected", &SetPixelImpl);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::GetPixelImpl_Injected", &GetPixelImpl);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::ReadPixelsImpl_Injected", &ReadPixelsImpl);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::SetPixelsImpl", &SetPixelsImpl);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::SetBlockOfPixels32", &SetBlock32);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::GetPixels", &GetPixelsNative);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::GetPixels32", &GetPixels32Native);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::CreateSprite_Injected", &CreateSpriteNative);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &TextAssetText);
        return true;
    }();
    (void)registered;
    // Shared with other tests of the process: this file's answers while its tests run.
    spritestandin::Install();
    // Set again on each call, unlike the block above: the answers are shared by the process, and
    // another test may have replaced them in the meantime.
    spritestandin::Answers& answers = spritestandin::Current();
    answers.dataWidth = &DataWidth;
    answers.dataHeight = &DataHeight;
    answers.readable = &IsReadable;
    answers.bilinear = &GetPixelBilinearImpl;
    answers.packed = &GetPacked;
    answers.packingMode = &GetPackingMode;
    answers.textureRect = &GetTextureRect;
    answers.border = &GetBorder;
    answers.innerUV = &GetInnerUVs;
    answers.outerUV = &GetOuterUVs;
    answers.padding = &GetPadding;
    answers.registerAtlas = &RegisterAtlas;
    InstallLogSink();
    InstallObjectTextStandIns();
    InstallFormatSupportStandIn();
    // Shared with other tests of the process: this file's answers while its tests run.
    InstallTexture2DCreationStandIns();
    GraphicsFormatAnswer() = &GraphicsFormatOf;
    Texture2DCreateAnswer() = &Create2D;
}
}

// The parameter lists have to agree with the delegate types the atlas test builds over these
// methods: tag and callback for a request, the atlas alone for a registration.
KAVRIN_BEGIN_CLASS(TexSpriteTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class TexSpriteTests.Handlers")
    KAVRIN_METHOD(TexSpriteTests::OnAtlasRequested, "public static OnAtlasRequested(string tag, ZolvaEngine.U2D.SpriteAtlasManager/AtlasCallback done)")
    KAVRIN_METHOD(TexSpriteTests::OnAtlasRegistered, "public static OnAtlasRegistered(ZolvaEngine.U2D.SpriteAtlas atlas)")
KAVRIN_END_CLASS()

namespace TexSpriteTests
{
class ScriptTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNatives();
        // The logs are globals and would otherwise carry lines over from the test before.
        g_Calls.clear();
        g_AtlasEvents.clear();
        LogRecords().clear();
        ObjectNameAnswer() = [](Obj*) { return kavrin_string_new("crate"); };
        // Format 4 is the single supported one, whatever the usage, so a test picks the outcome of
        // the check by the format number it passes.
        FormatSupportAnswer() = [](int32_t format, int32_t) { return format == 4; };
    }
    void TearDown() override
    {
        // The answers outlive the fixture and are shared with other tests, so they are put back.
        // This also drops lambdas that refer to a finished test's local variables.
        ObjectNameAnswer() = [](Obj*) { return kavrin_string_new("stand-in name"); };
        FormatSupportAnswer() = [](int32_t format, int32_t) { return format == 4; };
    }

    // A texture bound to a fake native of this size and readability.
    static Obj* Texture(int32_t w, int32_t h, bool readable)
    {
        // Made without running a constructor, so no creation call lands in g_Calls before the test
        // starts.
        Obj* texture = kavrin_object_new(CoreClass("Texture2D"));
        Bind(texture, KeepNative(FakeNative{w, h, readable}));
        return texture;
    }
};

// The name in quotes is what ObjectNameAnswer returns during these tests, so this text and the
// answer in SetUp have to change together.
const char kNotReadableCrate[] =
    "Texture 'crate' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import "
    "Settings.";

TEST_F(ScriptTextureTest, Texture2DConstructorsTranslateTheFormatAndSetOnlyTheMipFlag)
{
    struct Case
    {
        const char* what;
        std::function<void(Obj*)> construct;
        std::vector<std::string> calls;
    };
    // The first row gives format 4 with sRGB, so 4 * 10 + 1 = 41, and flag 1 for the mips. The
    // second turns the mips off, hence flags 0. The third is linear, so 5 * 10 + 0 = 50, and its
    // pointer value 77 must arrive unchanged.
    const Case cases[] = {
        {"(w, h): RGBA32, mips, sRGB", [](Obj* t) { Invoke<void>(M("Texture2D", ".ctor", {"width", "height"}), t, 8, 4); },
         {"format 4 srgb", "create2D 8x4 gf 41 flags 1 ptr 0"}},
        {"(w, h, format, no mips): linear false", [](Obj* t) {
             Invoke<void>(M("Texture2D", ".ctor", {"width", "height", "textureFormat", "withMips"}), t, 8, 4, int32_t{3}, false);
         },
         {"format 3 srgb", "create2D 8x4 gf 31 flags 0 ptr 0"}},
        {"core: linear, mips, a native texture", [](Obj* t) {
             Invoke<void>(M("Texture2D", ".ctor", {"width", "height", "textureFormat", "withMips", "linear", "nativeTexture"}), t, 2, 2, int32_t{5},
                          true, true, intptr_t{77});
         },
         {"format 5 linear", "create2D 2x2 gf 50 flags 1 ptr 77"}},
    };
    for (const Case& c : cases)
    {
        // Constructors run on a new object each time, so the log holds just the calls of this row.
        g_Calls.clear();
        Obj* texture = kavrin_object_new(CoreClass("Texture2D"));
        c.construct(texture);
        EXPECT_EQ(c.calls, g_Calls) << c.what;
        // The conversion to bool is true only while a native is bound, so this shows that the
        // creation's result was kept.
        EXPECT_TRUE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, texture)) << c.what;
    }

    // A refused creation raises; the script object stays without a native texture.
    Obj* refused = kavrin_object_new(CoreClass("Texture2D"));
    const Raised raised = RaisedBy([&] { Invoke<void>(M("Texture2D", ".ctor", {"width", "height"}), refused, 0, 4); });
    EXPECT_EQ("ZolvaEngine.ZolvaException", raised.type);
    EXPECT_EQ("Failed to create texture because of invalid parameters.", raised.message);
    EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, refused));

    EXPECT_FALSE(Invoke<bool>(FindMember(CoreClass("ZolvaEngine.Experimental.Rendering", "GraphicsFormatUtility"), "IsCrunchFormat", {"format"}), nullptr, int32_t{28}));
    // The texture is alive and readable here, so the exception comes from the base class's setter
    // itself and not from a missing native.
    EXPECT_EQ("System.NotImplementedException", RaisedBy([&] { Invoke<void>(M("Texture", "set_width", {"value"}), Texture(2, 2, true), 4); }).type);
    EXPECT_EQ("System.NotImplementedException", RaisedBy([&] { Invoke<void>(M("Texture", "set_height", {"value"}), Texture(2, 2, true), 4); }).type);
}

TEST_F(ScriptTextureTest, ValidatingConstructorsLogAndCreateNothingForAnUnsupportedFormat)
{
    for (const char* klass : {"Texture3D", "Texture2DArray"})
    {
        // Both classes take the same arguments, and the recorded word is the only thing that
        // differs between their creation calls.
        const std::string kind = std::string(klass) == "Texture3D" ? "create3D" : "createArray";
        g_Calls.clear();
        LogRecords().clear();
        Obj* supported = kavrin_object_new(CoreClass(klass));
        // This form takes a graphics format, so 4 reaches the creation as it is and no "format"
        // line is recorded, unlike the texture-format forms further down.
        Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "format", "flags"}), supported, 4, 4, 2, int32_t{4}, int32_t{1});
        EXPECT_EQ(std::vector<std::string>{kind + " 4x4x2 gf 4 flags 1"}, g_Calls) << klass;
        EXPECT_TRUE(LogRecords().empty()) << klass;

        g_Calls.clear();
        Obj* unsupported = kavrin_object_new(CoreClass(klass));
        // Format 93 is refused by the answer set in SetUp. The constructor does not raise; it logs
        // and returns, and leaves the object without a native.
        Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "format", "flags"}), unsupported, 4, 4, 2, int32_t{93}, int32_t{0});
        EXPECT_TRUE(g_Calls.empty()) << klass << ": nothing created";
        ASSERT_EQ(1u, LogRecords().size()) << klass;
        EXPECT_EQ(0, LogRecords()[0].type) << "an error";
        EXPECT_EQ("Texture '' was not created: graphics format 93 is not supported for this use on this device.", LogRecords()[0].text);
        EXPECT_EQ(unsupported, LogRecords()[0].context) << "the texture is the context";
        EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, unsupported)) << klass << " compares equal to null";
    }

    // The format check asks for usage 0 and names a live texture.
    std::vector<int32_t> usages;
    // Refuses everything and notes the usage it was asked about. The lambda writes to a local of
    // this test, so it must not be called after the test ends; TearDown replaces it.
    FormatSupportAnswer() = [&](int32_t, int32_t usage) {
        usages.push_back(usage);
        return false;
    };
    LogRecords().clear();
    Obj* live = Texture(2, 2, true);
    EXPECT_FALSE(Invoke<bool>(M("Texture", "ValidateFormat", {"format", "usage"}), live, int32_t{12}, int32_t{3}));
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ("Texture 'crate' was not created: graphics format 12 is not supported for this use on this device.", LogRecords()[0].text);
    g_Calls.clear();
    Invoke<void>(M("Texture3D", ".ctor", {"width", "height", "depth", "format", "flags"}), kavrin_object_new(CoreClass("Texture3D")), 1, 1, 1,
                 int32_t{4}, int32_t{0});
    // The 3 is the usage given to ValidateFormat directly, the 0 the one the constructor asks for
    // by itself.
    EXPECT_EQ((std::vector<int32_t>{3, 0}), usages);

    // The texture-format forms translate and never check: sRGB unless linear (never for volumes).
    g_Calls.clear();
    // The support answer still refuses everything at this point, so the creations recorded below
    // prove that these forms skip the check. Format 7 becomes 70 when linear and 71 with sRGB, and
    // the volume gets 70 without being asked for linear.
    Invoke<void>(M("Texture2DArray", ".ctor", {"width", "height", "depth", "textureFormat", "mipChain", "linear"}),
                 kavrin_object_new(CoreClass("Texture2DArray")), 2, 2, 3, int32_t{7}, true, true);
    Invoke<void>(M("Texture2DArray", ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}), kavrin_object_new(CoreClass("Texture2DArray")),
                 2, 2, 3, int32_t{7}, false);
    Invoke<void>(M("Texture3D", ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}), kavrin_object_new(CoreClass("Texture3D")), 2, 2,
                 3, int32_t{7}, true);
    EXPECT_EQ((std::vector<std::string>{"format 7 linear", "createArray 2x2x3 gf 70 flags 1", "format 7 srgb", "createArray 2x2x3 gf 71 flags 0",
                                        "format 7 linear", "create3D 2x2x3 gf 70 flags 1"}),
              g_Calls);

    // Their own refusal texts.
    EXPECT_EQ("Failed to create 2D array texture because of invalid parameters.", RaisedBy([&] {
                  Invoke<void>(M("Texture2DArray", ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}),
                               kavrin_object_new(CoreClass("Texture2DArray")), 0, 2, 3, int32_t{7}, false);
              }).message);
    EXPECT_EQ("Failed to create texture because of invalid parameters.", RaisedBy([&] {
                  Invoke<void>(M("Texture3D", ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}), kavrin_object_new(CoreClass("Texture3D")),
                               0, 2, 3, int32_t{7}, false);
              }).message);
}

TEST_F(ScriptTextureTest, GuardedAccessesRaiseBeforeTheNativeOnAnUnreadableTexture)
{
    // 32 colours are exactly the 8 x 4 texels of the textures used below, which the whole-texture
    // form writes.
    kavrin::Array* colors = kavrin_array_new(CoreClass("Color"), 32);
    kavrin::Array* colors32 = kavrin_array_new(CoreClass("Color32"), 4);
    struct Case
    {
        const char* member;
        // Says where readability is checked: true when the script method raises by itself, false
        // when the call goes through to the native regardless.
        bool guarded;
        std::function<void(Obj*)> call;
        std::string nativeCall;   // what a readable texture's call reaches
    };
    const Case cases[] = {
        {"SetPixel", true, [](Obj* t) { Invoke<void>(M("Texture2D", "SetPixel", {"x", "y", "color"}), t, 3, 1, Color{0.5f, 0, 0, 1}); },
         "setPixel 0 3,1 r 0.5"},
        {"GetPixel", true, [](Obj* t) { Invoke<Color>(M("Texture2D", "GetPixel", {"x", "y"}), t, 2, 5); }, "getPixel 0 2,5"},
        {"GetPixelBilinear", true, [](Obj* t) { Invoke<Color>(M("Texture2D", "GetPixelBilinear", {"u", "v"}), t, 0.25f, 0.75f); },
         "bilinear 0 0.25,0.75"},
        {"SetPixels block", true, [&](Obj* t) {
             // A 3 x 4 block needs 12 colours, yet the array of 32 is passed on as it is; the
             // script side does not trim it.
             Invoke<void>(M("Texture2D", "SetPixels", {"x", "y", "blockWidth", "blockHeight", "colors", "miplevel"}), t, 1, 2, 3, 4, colors, 1);
         },
         "setPixels 1,2 3x4 n 32 mip 1 frame 0"},
        {"SetPixels whole", true, [&](Obj* t) { Invoke<void>(M("Texture2D", "SetPixels", {"colors"}), t, colors); },
         "setPixels 0,0 8x4 n 32 mip 0 frame 0"},
        {"ReadPixels", true, [](Obj* t) {
             Invoke<void>(M("Texture2D", "ReadPixels", {"source", "destX", "destY", "recalculateMipMaps"}), t, Rect{1, 2, 3, 4}, 5, 6, false);
         },
         "readPixels 1,2,3,4 to 5,6 nomips"},
        {"ReadPixels short", true, [](Obj* t) { Invoke<void>(M("Texture2D", "ReadPixels", {"source", "destX", "destY"}), t, Rect{0, 0, 8, 4}, 0, 0); },
         "readPixels 0,0,8,4 to 0,0 mips"},
        {"Apply", true, [](Obj* t) { Invoke<void>(M("Texture2D", "Apply", {"updateMipmaps", "makeNoLongerReadable"}), t, false, false); },
         "apply nomips keep"},
        {"Apply short", true, [](Obj* t) { Invoke<void>(M("Texture2D", "Apply", {}), t); }, "apply mips keep"},
        {"SetPixels32 block", false, [&](Obj* t) {
             Invoke<void>(M("Texture2D", "SetPixels32", {"x", "y", "blockWidth", "blockHeight", "colors", "miplevel"}), t, 0, 1, 2, 2, colors32, 2);
         },
         "setBlock32 0,1 2x2 mip 2"},
        {"SetPixels32 short", false, [&](Obj* t) {
             // The short form stands for mip level 0.
             Invoke<void>(M("Texture2D", "SetPixels32", {"x", "y", "blockWidth", "blockHeight", "colors"}), t, 0, 1, 2, 2, colors32);
         },
         "setBlock32 0,1 2x2 mip 0"},
        {"GetPixels", false, [](Obj* t) { Invoke<kavrin::Array*>(M("Texture2D", "GetPixels", {"x", "y", "blockWidth", "blockHeight"}), t, 1, 1, 2, 2); },
         "getPixels 1,1 2x2 mip 0"},
        {"GetPixels32", false, [](Obj* t) { Invoke<kavrin::Array*>(M("Texture2D", "GetPixels32", {}), t); }, "getPixels32 mip 0"},
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        // A new texture for each call, so a call that changes its texture cannot affect the next
        // one.
        c.call(Texture(8, 4, true));
        EXPECT_EQ(std::vector<std::string>{c.nativeCall}, g_Calls) << c.member << " on a readable texture";

        g_Calls.clear();
        // The same call on an unreadable texture. RaisedBy gives an empty type when nothing was
        // raised, which the unguarded rows rely on.
        const Raised raised = RaisedBy([&] { c.call(Texture(8, 4, false)); });
        if (c.guarded)
        {
            EXPECT_EQ("ZolvaEngine.ZolvaException", raised.type) << c.member;
            EXPECT_EQ(kNotReadableCrate, raised.message) << c.member;
            // An empty log proves that the guard ran before the native and not after it.
            EXPECT_TRUE(g_Calls.empty()) << c.member << " reached the native";
        }
        else
        {
            EXPECT_EQ("", raised.type) << c.member << " leaves the check to its native";
            EXPECT_EQ(std::vector<std::string>{c.nativeCall}, g_Calls) << c.member;
        }
    }

    // An upload that drops the CPU copy makes the next pixel write raise.
    Obj* texture = Texture(2, 2, true);
    Invoke<void>(M("Texture2D", "Apply", {"updateMipmaps", "makeNoLongerReadable"}), texture, true, true);
    EXPECT_EQ("ZolvaEngine.ZolvaException",
              RaisedBy([&] { Invoke<void>(M("Texture2D", "SetPixel", {"x", "y", "color"}), texture, 0, 0, Color{}); }).type);

    // The exception names the texture it is given, not the one asked.
    Obj* other = Texture(1, 1, true);
    // Gives the two textures different names, so the message shows which of them was used.
    ObjectNameAnswer() = [other](Obj* o) { return kavrin_string_new(o == other ? "other" : "crate"); };
    // The method returns the exception and does not raise it, so the message can be read from the
    // result.
    Obj* made = Invoke<Obj*>(M("Texture", "CreateNonReadableException", {"t"}), texture, other);
    EXPECT_EQ("Texture 'other' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the "
              "Texture Import Settings.",
              Utf8(kavrin_exception_get_message(made)));
}

// ---- sprites ----

Obj* NewSpriteOver(FakeNative native)
{
    // Goes around the script-side creation, so a test can set packing and border freely and leaves
    // no creation line in the log.
    Obj* sprite = kavrin_object_new(CoreClass("Sprite"));
    Bind(sprite, KeepNative(native));
    return sprite;
}

TEST_F(ScriptTextureTest, SpriteCreationChecksTheFarEdgesAndTheScale)
{
    Obj* texture = Texture(64, 64, true);
    auto create = [&](Rect rect, float ppu) {
        return Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit"}), nullptr, texture, rect, Vector2{0.5f, 0.5f}, ppu);
    };
    struct Case
    {
        Rect rect;
        float ppu;
        const char* message;   // null: created
    };
    // The far edge is position plus size and may equal the texture's size: -10 + 74 = 64 and -5 +
    // 69 = 64 pass although the rectangle starts outside. 0.5 + 64 = 64.5 goes past 64 and fails,
    // as does a plain width of 64.5. A scale of 0 fails like a negative one.
    const Case cases[] = {
        {{0, 0, 64, 64}, 100, nullptr},
        {{-10, -5, 74, 69}, 100, nullptr},   // only the far edges count
        {{0, 0, 64.5f, 64}, 100, "Could not create sprite (0, 0, 64.5, 64) from a 64x64 texture."},
        {{0, 0.5f, 64, 64}, 100, "Could not create sprite (0, 0.5, 64, 64) from a 64x64 texture."},
        {{0, 0, 16, 16}, 0, "Could not create sprite because pixelsPerUnit is 0 or less."},
        {{0, 0, 16, 16}, -2, "Could not create sprite because pixelsPerUnit is 0 or less."},
        {{0, 0, 65, 16}, 0, "Could not create sprite (0, 0, 65, 16) from a 64x64 texture."},   // the rectangle is checked first
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        Obj* sprite = nullptr;
        // The sprite is stored from inside the lambda, so it stays null when the creation raises.
        const Raised raised = RaisedBy([&] { sprite = create(c.rect, c.ppu); });
        if (c.message == nullptr)
        {
            EXPECT_EQ("", raised.type) << raised.text;
            EXPECT_NE(nullptr, sprite);
            // One native call means that the overload reached the creation exactly once.
            EXPECT_EQ(1u, g_Calls.size());
        }
        else
        {
            EXPECT_EQ("System.ArgumentException", raised.type) << c.message;
            EXPECT_EQ(c.message, raised.message);
            // The checks come before the native, so a refused sprite leaves no call behind.
            EXPECT_TRUE(g_Calls.empty()) << c.message;
        }
    }

    // No texture, or one whose native object is gone: no sprite and no error.
    g_Calls.clear();
    EXPECT_EQ(nullptr, Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit"}), nullptr, static_cast<Obj*>(nullptr),
                                    Rect{0, 0, 1, 1}, Vector2{}, 100.0f));
    Obj* dead = Texture(64, 64, true);
    // The script object is still there but has lost its native. Creation has to treat it like a
    // null texture and not read a size through it.
    Bind(dead, nullptr);
    EXPECT_EQ(nullptr, Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit"}), nullptr, dead, Rect{0, 0, 1, 1}, Vector2{},
                                    100.0f));
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ScriptTextureTest, SpriteCreationOverloadsFillTheirDefaults)
{
    Obj* t = Texture(32, 32, true);
    const Rect r{1, 2, 8, 8};
    const Vector2 p{0.25f, 0.75f};
    const Vector4 b{1, 2, 3, 4};
    // The part that all overloads must pass on unchanged. The tail of each row then shows the
    // arguments that the overload fills in.
    const std::string head = "sprite tex yes rect 1,2,8,8 pivot 0.25,0.75 ppu 50 ";
    struct Case
    {
        std::function<void()> call;
        std::string tail;
    };
    // Each row adds one argument to the one before, so a default disappears from the tail as soon
    // as it is given. Left out, they are extrude 0, mesh type 1, an empty border and no physics
    // shape.
    const Case cases[] = {
        {[&] { Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit"}), nullptr, t, r, p, 50.0f); },
         "extrude 0 mesh 1 border 0,0,0,0 nophysics"},
        {[&] { Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude"}), nullptr, t, r, p, 50.0f, uint32_t{3}); },
         "extrude 3 mesh 1 border 0,0,0,0 nophysics"},
        {[&] {
             Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType"}), nullptr, t, r, p, 50.0f, uint32_t{3},
                          int32_t{0});
         },
         "extrude 3 mesh 0 border 0,0,0,0 nophysics"},
        {[&] {
             Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType", "border"}), nullptr, t, r, p, 50.0f,
                          uint32_t{3}, int32_t{0}, b);
         },
         "extrude 3 mesh 0 border 1,2,3,4 nophysics"},
        {[&] {
             Invoke<Obj*>(M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType", "border", "generateFallbackPhysicsShape"}),
                          nullptr, t, r, p, 50.0f, uint32_t{3}, int32_t{0}, b, true);
         },
         "extrude 3 mesh 0 border 1,2,3,4 physics"},
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        c.call();
        EXPECT_EQ(std::vector<std::string>{head + c.tail}, g_Calls);
    }
}

TEST_F(ScriptTextureTest, PackedTextureRectAndTheImageWidgetQueries)
{
    struct Case
    {
        bool packed;
        int32_t mode;
        Rect expected;
    };
    // The native answers 1, 2, 3, 4 in all three rows. Only the sprite that is packed with mode 0
    // gets an empty rectangle; being packed with mode 1, or unpacked with mode 0, is not enough.
    for (const Case& c : {Case{true, 0, Rect{0, 0, 0, 0}}, Case{true, 1, Rect{1, 2, 3, 4}}, Case{false, 0, Rect{1, 2, 3, 4}}})
    {
        FakeNative native;
        native.packed = c.packed;
        native.packingMode = c.mode;
        const Rect got = Invoke<Rect>(M("Sprite", "get_textureRect", {}), NewSpriteOver(native));
        // Compares the bytes of all four floats at once, which works because the values are handed
        // through and not calculated.
        EXPECT_EQ(0, std::memcmp(&c.expected, &got, sizeof(Rect))) << "packed " << c.packed << " mode " << c.mode;
    }

    FakeNative bordered;
    // Four different values let the sums below show which components were added: 1 + 3 = 4 for x
    // and 2 + 4 = 6 for y.
    bordered.border = Vector4{1, 2, 3, 4};
    Obj* sprite = NewSpriteOver(bordered);
    kavrin::Class* utility = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine.Sprites", "DataUtility");
    ASSERT_NE(nullptr, utility);
    const Vector2 minSize = Invoke<Vector2>(FindMember(utility, "GetMinSize", {"sprite"}), nullptr, sprite);
    EXPECT_EQ(4.0f, minSize.x);   // left + right
    EXPECT_EQ(6.0f, minSize.y);   // bottom + top
    EXPECT_EQ(0.3f, Invoke<Vector4>(FindMember(utility, "GetInnerUV", {"sprite"}), nullptr, sprite).z);
    EXPECT_EQ(1.0f, Invoke<Vector4>(FindMember(utility, "GetOuterUV", {"sprite"}), nullptr, sprite).w);
    EXPECT_EQ(7.0f, Invoke<Vector4>(FindMember(utility, "GetPadding", {"sprite"}), nullptr, sprite).z);
    for (const char* member : {"GetMinSize", "GetInnerUV", "GetOuterUV", "GetPadding"})
        EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(FindMember(utility, member, {"sprite"}), nullptr, static_cast<Obj*>(nullptr)); }).type)
            << member;

    // A text asset's text form is its text.
    Obj* asset = kavrin_object_new(CoreClass("TextAsset"));
    EXPECT_EQ("line one\nline two", Utf8(Invoke<kavrin::String*>(M("TextAsset", "ToString", {}), asset)));
}

kavrin::Class* AtlasManagerNested(const char* name)
{
    kavrin::Class* manager = CoreClass("ZolvaEngine.U2D", "SpriteAtlasManager");
    // The iterator starts as null and is moved on by the call, which returns null once the nested
    // classes run out.
    void* iterator = nullptr;
    while (kavrin::Class* klass = kavrin_class_get_nested_types(manager, &iterator))
        if (std::strcmp(kavrin_class_get_name(klass), name) == 0)
            return klass;
    // Marks the test as failed but does not stop it, so the caller goes on with a null class.
    ADD_FAILURE() << "no nested class " << name;
    return nullptr;
}

TEST_F(ScriptTextureTest, AtlasRequestsReachSubscribersWithOneCompletionCallback)
{
    kavrin::Class* manager = CoreClass("ZolvaEngine.U2D", "SpriteAtlasManager");
    kavrin::Method* request = FindMember(manager, "RequestAtlas", {"tag"});
    kavrin::Method* post = FindMember(manager, "PostRegisteredAtlas", {"spriteAtlas"});
    kavrin::Field* requested = kavrin_class_get_field_from_name(manager, "atlasRequested");
    ASSERT_NE(nullptr, requested);
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "TexSpriteTests", "Handlers");
    ASSERT_NE(nullptr, handlers);

    // Nobody listens: false, and nothing is created.
    Obj* none = nullptr;
    // The field is static and lives as long as the process, so it is cleared first to make sure
    // nobody is subscribed. The setter takes the address of the reference, hence &none.
    kavrin_field_static_set_value(requested, &none);
    EXPECT_FALSE(Invoke<bool>(request, nullptr, kavrin_string_new("ui")));
    EXPECT_TRUE(g_AtlasEvents.empty());

    // The null target fits a static handler, and the 2 is the handler's parameter count: the tag
    // and the callback.
    Obj* listener = kavrin_delegate_new(AtlasManagerNested("AtlasRequestCallback"), nullptr,
                                        kavrin_class_get_method_from_name(handlers, "OnAtlasRequested", 2));
    kavrin_field_static_set_value(requested, &listener);
    EXPECT_TRUE(Invoke<bool>(request, nullptr, kavrin_string_new("ui")));
    // Kept before the second request, which overwrites the global.
    Obj* first = g_LastAtlasCallback;
    EXPECT_TRUE(Invoke<bool>(request, nullptr, kavrin_string_new("icons")));
    EXPECT_EQ(first, g_LastAtlasCallback) << "every request hands on the same callback";
    ASSERT_NE(nullptr, first);
    // The callback registers the loaded atlas with the native manager.
    Obj* atlas = kavrin_object_new(CoreClass("ZolvaEngine.U2D", "SpriteAtlas"));
    // Plays the part of a subscriber that has finished loading: invoking the callback must reach
    // the native registration, recorded as "register atlas".
    kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(first), atlas);
    EXPECT_EQ((std::vector<std::string>{"requested ui", "requested icons", "register atlas"}), g_AtlasEvents);
    // Unsubscribes again, because the static field would otherwise keep the listener for later
    // tests.
    kavrin_field_static_set_value(requested, &none);

    // Registered atlases reach onAtlasRegistered's subscribers while they are subscribed.
    g_AtlasEvents.clear();
    Obj* onRegistered = kavrin_delegate_new(AtlasManagerNested("AtlasCallback"), nullptr,
                                            kavrin_class_get_method_from_name(handlers, "OnAtlasRegistered", 1));
    // Posted three times: before the subscription, during it and after the removal. Only the
    // middle one may be recorded, and the first also shows that posting without subscribers does
    // not fail.
    Invoke<void>(post, nullptr, atlas);
    Invoke<void>(FindMember(manager, "add_onAtlasRegistered", {"value"}), nullptr, onRegistered);
    Invoke<void>(post, nullptr, atlas);
    Invoke<void>(FindMember(manager, "remove_onAtlasRegistered", {"value"}), nullptr, onRegistered);
    Invoke<void>(post, nullptr, atlas);
    EXPECT_EQ(std::vector<std::string>{"registered atlas"}, g_AtlasEvents);
}
}
