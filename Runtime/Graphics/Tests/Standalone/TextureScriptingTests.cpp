// Script code using textures through the script classes and the engine's natives: creation,
// sizes and sampler settings, pixel access with its checks and messages, PNG encoding and image
// loading. Runs in its own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Each test drives the engine through script calls: it allocates a managed object, runs its
// constructor or members through Invoke, and checks the result from the script side, from the
// native object behind it, or both. Small helpers turn pixel vectors into managed arrays and back,
// so one generated pattern can be followed through writes, reads, encoding and decoding. Refusals
// show up in two ways, as logged errors seen by LogCapture or as script exceptions seen by
// RaisedBy, and the tests pin down which one applies. SetUpTestSuite has to run first, because it
// starts scripting, creates the builtin textures and sets process-wide device capabilities that
// texture creation depends on.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Boot leaves static initialisation off; scripting, the object layer and the builtin textures
    // are brought up later, in SetUpTestSuite.
    options.runStaticInit = false;
    return options;
}

namespace
{
    // Used both to register the probe class and to start scripting in SetUpTestSuite, so the two
    // agree on the assembly name.
    const char kAssembly[] = "TextureScriptingTests.dll";
    struct TxsProbe
    {
        kavrin::Object header;
    };
}

KAVRIN_BEGIN_CLASS(TXS_Probe, TxsProbe, kAssembly, "public class TXS.Probe")
KAVRIN_END_CLASS()

using scripttest::Invoke;
using scripttest::M;
using scripttest::RaisedBy;

namespace
{
    // Copied byte for byte to and from managed Color32 arrays, so the order and size of the fields
    // must match that script struct: four bytes, r first.
    struct Rgba { uint8_t r, g, b, a; };
    // The float counterpart, copied to and from Color arrays and passed by value to SetPixel and
    // GetPixel; its four floats must keep this order.
    struct Colorf { float r, g, b, a; };

    // The quotes are empty because textures from NewTexture have no name. The test that names its
    // texture builds its own message.
    const char kNotReadable[] =
        "Texture '' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";

    // The pixel the tests write at (x, y): every channel distinct per position.
    Rgba PatternPixel(int x, int y) { return {uint8_t(40 * x + 1), uint8_t(50 * y + 2), uint8_t(x * 16 + y), uint8_t(255 - 9 * x - y)}; }

    // Allocation and construction are separate steps: kavrin_object_new does not run a
    // constructor, so .ctor is invoked on the fresh object. This form chooses neither format nor
    // mips and yields a readable texture with a full mip chain, as the creation test checks.
    kavrin::Object* NewTexture(int32_t width, int32_t height)
    {
        kavrin::Object* texture = kavrin_object_new(scripttest::CoreClass("Texture2D"));
        Invoke<void>(M("Texture2D", ".ctor", {"width", "height"}), texture, width, height);
        return texture;
    }

    // The enum travels to the script constructor as a plain int32_t, which lets a test send a
    // number that is no real format, such as -7.
    kavrin::Object* NewTexture(int32_t width, int32_t height, TextureFormat format, bool mipChain)
    {
        kavrin::Object* texture = kavrin_object_new(scripttest::CoreClass("Texture2D"));
        Invoke<void>(M("Texture2D", ".ctor", {"width", "height", "textureFormat", "withMips"}), texture, width, height,
                     static_cast<int32_t>(format), mipChain);
        return texture;
    }

    // The copy is raw and nothing checks it: className must name a core struct whose elements have
    // exactly the size and layout of T, as Color32 has for Rgba and Color for Colorf. An empty
    // vector skips memcpy, since its data() may be null.
    template<class T>
    kavrin::Array* NewArray(const char* className, const std::vector<T>& values)
    {
        kavrin::Array* array = kavrin_array_new(scripttest::CoreClass(className), values.size());
        if (!values.empty())
            std::memcpy(kavrin::ArrayElements<T>(array), values.data(), values.size() * sizeof(T));
        return array;
    }

    // Copies the elements out, so the result no longer depends on the managed array. Null becomes
    // an empty vector, so tests that must tell a null array from an empty one call Invoke directly
    // instead.
    template<class T>
    std::vector<T> Elements(kavrin::Array* array)
    {
        if (array == nullptr)
            return {};
        const T* first = kavrin::ArrayElements<T>(array);
        return std::vector<T>(first, first + array->length);
    }

    // Same copy as NewArray, but System.Byte is not a class of the engine's core module, so the
    // element class is given directly.
    kavrin::Array* ByteArray(const std::vector<uint8_t>& bytes)
    {
        kavrin::Array* array = kavrin_array_new(System_Byte, bytes.size());
        if (!bytes.empty())
            std::memcpy(kavrin::ArrayElements<uint8_t>(array), bytes.data(), bytes.size());
        return array;
    }

    // Row by row from y = 0, so pixel (x, y) sits at y * w + x. For 4x2, pixel (1, 1) is element 5
    // and holds {41, 52, 17, 245}. The channels stay below 256 for the sizes used here; red would
    // wrap from x = 7 on.
    std::vector<Rgba> Pattern(int w, int h)
    {
        std::vector<Rgba> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(PatternPixel(x, y));
        return pixels;
    }

    int32_t Width(kavrin::Object* t) { return Invoke<int32_t>(M("Texture", "get_width", {}), t); }
    int32_t Height(kavrin::Object* t) { return Invoke<int32_t>(M("Texture", "get_height", {}), t); }
    int32_t MipCount(kavrin::Object* t) { return Invoke<int32_t>(M("Texture2D", "get_mipmapCount", {}), t); }
    bool Readable(kavrin::Object* t) { return Invoke<bool>(M("Texture2D", "get_isReadable", {}), t); }
    // A refused read, which returns a null array, arrives here as an empty vector.
    std::vector<Rgba> Pixels32(kavrin::Object* t, int32_t mip)
    {
        return Elements<Rgba>(Invoke<kavrin::Array*>(M("Texture2D", "GetPixels32", {"miplevel"}), t, mip));
    }
    void SetPixels32(kavrin::Object* t, const std::vector<Rgba>& pixels, int32_t mip)
    {
        Invoke<void>(M("Texture2D", "SetPixels32", {"colors", "miplevel"}), t, NewArray("Color32", pixels), mip);
    }
    // The block size and the number of pixels are passed independently, so a test can hand over an
    // array that does not fit the area.
    void SetBlock(kavrin::Object* t, int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<Rgba>& pixels, int32_t mip)
    {
        Invoke<void>(M("Texture2D", "SetPixels32", {"x", "y", "blockWidth", "blockHeight", "colors", "miplevel"}), t, x, y, w, h,
                     NewArray("Color32", pixels), mip);
    }
    // ImageConversion lives in its own module, so it is looked up there and its members are found
    // with FindMember on this class instead of through M.
    kavrin::Class* ImageConversionClass()
    {
        return kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.ImageConversionModule.dll"), "ZolvaEngine", "ImageConversion");
    }
    // A static script method: the instance is null and the texture is the first argument. A null
    // texture is therefore a valid call and reaches the method's own handling.
    kavrin::Array* EncodeToPNG(kavrin::Object* t)
    {
        return Invoke<kavrin::Array*>(scripttest::FindMember(ImageConversionClass(), "EncodeToPNG", {"tex"}), nullptr, t);
    }
    // Also static. The result says whether there was a texture to load into, not whether the data
    // could be decoded: broken data still gives true, with the placeholder as the image.
    bool LoadImage(kavrin::Object* t, kavrin::Array* data, bool markNonReadable)
    {
        return Invoke<bool>(scripttest::FindMember(ImageConversionClass(), "LoadImage", {"tex", "data", "markNonReadable"}), nullptr, t,
                            data, markNonReadable);
    }

    // PNG bytes of bottom-up RGBA pixels (RGB when without alpha), written without a gamma chunk,
    // which would make the decoder correct the values.
    std::vector<uint8_t> PngOf(const std::vector<Rgba>& bottomUp, int w, int h, bool alpha)
    {
        // Rgba always holds four bytes, so pixels are repacked to match the row stride given to
        // the writer. A 3x2 image takes 24 bytes with 12 per row as RGBA, or 18 bytes with 9 per
        // row as RGB.
        std::vector<uint8_t> packed;
        for (const Rgba& p : bottomUp)
        {
            packed.insert(packed.end(), {p.r, p.g, p.b});
            if (alpha)
                packed.push_back(p.a);
        }
        dynamic_array<uint8_t> png(kMemTempAlloc);
        EXPECT_TRUE(WritePNGImage(packed.data(), w, h, w * (alpha ? 4 : 3), alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24, png, AppendImageOutput));
        return std::vector<uint8_t>(png.begin(), png.end());
    }

    // RGBA pixels of PNG bytes, top row first, through libpng directly.
    std::vector<Rgba> DecodePng(const uint8_t* data, size_t size, int* w, int* h)
    {
        // libpng's simplified API needs the structure zeroed and the version set before the first
        // call.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data, size))
            return {};
        // Asking for RGBA makes libpng convert whatever the file holds, so the buffer is four
        // bytes per pixel even for a file without alpha.
        image.format = PNG_FORMAT_RGBA;
        std::vector<Rgba> pixels(image.width * image.height);
        // A row stride of 0 means tightly packed rows, top row first. On failure the result is
        // empty and w and h are left untouched, so callers start them at 0 and notice.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return {};
        *w = (int)image.width;
        *h = (int)image.height;
        return pixels;
    }

    // Exact comparison of all four channels; the byte paths under test are expected to lose
    // nothing.
    bool Same(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    class TextureScripting : public testing::Test
    {
    protected:
        // Runs once before the first test of the suite. What it sets is global and is not
        // restored, so the tests all see the same device.
        static void SetUpTestSuite()
        {
            StartScriptingWithObjectLayerForTests(kAssembly);
            // The whiteTexture check in the creation test reads one of these textures, so they
            // must exist before any test runs.
            InitializeBuiltinTextures();
            // A device that samples arrays of 4 slices at 1024 texels.
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxTextureSize = 1024;
            caps.maxTextureArraySlices = 4;
            // Or-ed in so that other capability bits survive. Together with has3DTexture below,
            // this describes a device on which the creation test can build both a Texture2DArray
            // and a Texture3D.
            caps.shaderCaps |= kShaderCapTextureArrays;
            caps.has3DTexture = true;
            // The device samples four 8-bit channels (usage 0); nothing else.
            caps.formatUsage[static_cast<int>(GraphicsFormat::RGBA8_UNorm)] |= 1u;
        }
    };
}

// Compares the bindings listed for seven classes with the natives that are registered. Adding or
// removing a binding of one of these classes changes the total, so the expected sum has to follow.
TEST_F(TextureScripting, NoTextureBindingIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage =
        scripttest::CoverageOfBindings({"ZolvaEngine.Texture", "ZolvaEngine.Texture2D", "ZolvaEngine.Texture3D", "ZolvaEngine.Texture2DArray",
                                        "ZolvaEngine.Cubemap", "ZolvaEngine.RenderTexture", "ZolvaEngine.ImageConversion"});
    // One term per class in the order of the list above, 37 in all. The 12 for RenderTexture are
    // the natives the render texture tests below call by name, and the 2 for ImageConversion are
    // encoding and loading.
    EXPECT_EQ(7 + 13 + 1 + 1 + 1 + 12 + 2, coverage.listed);
    // Comparing with an empty list, not a count, makes a failure print the names that lack an
    // implementation.
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
    EXPECT_EQ(0, kavrin_startup_unresolved_binding_count());
}

// Covers the two kinds of refusal. A bad size, or a bad texture format, raises a script exception.
// A graphics format the device lacks is logged and leaves a script object with nothing native
// behind it.
TEST_F(TextureScripting, CreationGivesSizesMipsAndSettingsAndRefusesBadParameters)
{
    kavrin::Object* texture = NewTexture(4, 2);
    EXPECT_EQ(4, Width(texture));
    EXPECT_EQ(2, Height(texture));
    EXPECT_EQ(3, MipCount(texture));  // 4x2, 2x1, 1x1
    EXPECT_TRUE(Readable(texture));
    EXPECT_EQ(1, MipCount(NewTexture(4, 2, TextureFormat::RGB24, false)));

    // Script enums cross the call as their underlying int, so the modes are set and read back as
    // plain numbers.
    Invoke<void>(M("Texture", "set_wrapMode", {"value"}), texture, int32_t(1));
    Invoke<void>(M("Texture", "set_filterMode", {"value"}), texture, int32_t(2));
    EXPECT_EQ(1, Invoke<int32_t>(M("Texture", "get_wrapMode", {}), texture));
    EXPECT_EQ(2, Invoke<int32_t>(M("Texture", "get_filterMode", {}), texture));
    struct Vec2 { float x, y; };
    // Returned by value into a struct of two floats. A texel is one over the size: 1/4 = 0.25
    // across and 1/2 = 0.5 down.
    const Vec2 texel = Invoke<Vec2>(M("Texture", "get_texelSize", {}), texture);
    EXPECT_FLOAT_EQ(0.25f, texel.x);
    EXPECT_FLOAT_EQ(0.5f, texel.y);

    // A static property, so there is no instance. Its width is compared with the native builtin,
    // which shows that script and engine refer to the same texture.
    kavrin::Object* white = Invoke<kavrin::Object*>(M("Texture2D", "get_whiteTexture", {}), nullptr);
    ASSERT_NE(nullptr, white);
    EXPECT_EQ(GetWhiteTexture()->GetDataWidth(), Width(white));
    EXPECT_TRUE(Same(Rgba{255, 255, 255, 255}, Pixels32(white, 0).at(0)));

    // Must exist before the failing constructor runs, since the refusal is both logged and raised
    // and both are checked.
    LogCapture log;
    const scripttest::Raised raised = RaisedBy([] { NewTexture(-1, 4); });
    EXPECT_EQ("ZolvaEngine.ZolvaException", raised.type);
    EXPECT_EQ("Failed to create texture because of invalid parameters.", raised.message);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Texture has out of range width / height"));
    EXPECT_EQ("ZolvaEngine.ZolvaException", RaisedBy([] { NewTexture(4, 4, static_cast<TextureFormat>(-7), false); }).type);

    // A cube map: six square faces of the given size; a size the engine refuses raises as above.
    {
        kavrin::Object* cube = kavrin_object_new(scripttest::CoreClass("Cubemap"));
        Invoke<void>(M("Cubemap", ".ctor", {"width", "format", "flags"}), cube, int32_t(8), int32_t(GraphicsFormat::RGBA8_UNorm), int32_t(0));
        EXPECT_EQ(8, Width(cube));
        EXPECT_EQ(8, Height(cube));
        // Goes from the script object to its native one through the instance ID. The checked cast
        // below stops the test on null or a wrong type, so the static_cast after it has a real
        // Cubemap.
        Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(cube));
        ASSERT_NE(nullptr, dynamic_zolva_cast<Cubemap>(native));
        EXPECT_EQ(6, static_cast<Cubemap*>(native)->GetImageCount());
        // A format the device does not support is refused by the format check: one logged error
        // and no native texture, nothing raised.
        for (int32_t badFormat : {9999, -1})
        {
            // Made anew for each format, so the count of exactly one error belongs to this
            // constructor call alone.
            LogCapture formatLog;
            kavrin::Object* refused = kavrin_object_new(scripttest::CoreClass("Cubemap"));
            EXPECT_EQ("", RaisedBy([&] {
                          Invoke<void>(M("Cubemap", ".ctor", {"width", "format", "flags"}), refused, int32_t(8), badFormat, int32_t(0));
                      }).type) << badFormat;
            EXPECT_EQ(1u, formatLog.Count(kLogTypeError)) << badFormat;
            EXPECT_TRUE(formatLog.Contains(kLogTypeError, "Texture '' was not created: graphics format " + std::to_string(badFormat) +
                                                              " is not supported for this use on this device."))
                << badFormat;
            // The script-side existence test: the managed object was allocated and is not null,
            // yet it converts to false because no native texture was attached.
            EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, refused)) << badFormat;
        }
        // The format is supported here, so the format check passes and it is the size of -4 that
        // is refused, this time with an exception.
        kavrin::Object* refused = kavrin_object_new(scripttest::CoreClass("Cubemap"));
        EXPECT_EQ("ZolvaEngine.ZolvaException", RaisedBy([&] {
                      Invoke<void>(M("Cubemap", ".ctor", {"width", "format", "flags"}), refused, int32_t(-4),
                                   int32_t(GraphicsFormat::RGBA8_UNorm), int32_t(0));
                  }).type);
    }

    // Arrays and volumes from a graphics format: created when the device supports the format;
    // otherwise one logged error and a script object without a native texture.
    for (const char* klass : {"Texture3D", "Texture2DArray"})
    {
        // Both classes share the same constructor parameters, so one loop serves them; for
        // Texture2DArray the depth is the number of slices.
        kavrin::Object* made = kavrin_object_new(scripttest::CoreClass(klass));
        Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "format", "flags"}), made, int32_t(4), int32_t(4), int32_t(2),
                     int32_t(GraphicsFormat::RGBA8_UNorm), int32_t(0));
        EXPECT_EQ(4, Width(made)) << klass;
        // RGBA16_SFloat is a real format that this device was not set up to sample; 9999 and -1
        // are bare numbers. All three take the same path, and the message prints the number as it
        // was passed.
        for (int32_t unsupported : {int32_t(GraphicsFormat::RGBA16_SFloat), int32_t(9999), int32_t(-1)})
        {
            kavrin::Object* refused = kavrin_object_new(scripttest::CoreClass(klass));
            LogCapture log;
            EXPECT_EQ("", RaisedBy([&] {
                          Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "format", "flags"}), refused, int32_t(4), int32_t(4),
                                       int32_t(2), unsupported, int32_t(0));
                      }).type) << klass;
            EXPECT_TRUE(log.Contains(kLogTypeError, "Texture '' was not created: graphics format " + std::to_string(unsupported) +
                                                        " is not supported for this use on this device."))
                << klass << " " << unsupported;
            EXPECT_FALSE(Invoke<bool>(M("Object", "op_Implicit", {"exists"}), nullptr, refused)) << klass;
        }
        // From a texture format: translated, not checked, refused by the engine with an exception.
        kavrin::Object* fromTextureFormat = kavrin_object_new(scripttest::CoreClass(klass));
        // Depth 4 equals the slice limit set in SetUpTestSuite, so the array case sits right at
        // the edge of what is accepted.
        Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}), fromTextureFormat, int32_t(2), int32_t(2),
                     int32_t(4), int32_t(TextureFormat::RGBA32), false);
        EXPECT_EQ(2, Width(fromTextureFormat)) << klass;
        kavrin::Object* badSize = kavrin_object_new(scripttest::CoreClass(klass));
        // Holds what the refused construction logs; nothing is asserted on it, only on the
        // exception.
        LogCapture quiet;
        EXPECT_EQ("ZolvaEngine.ZolvaException", RaisedBy([&] {
                      Invoke<void>(M(klass, ".ctor", {"width", "height", "depth", "textureFormat", "mipChain"}), badSize, int32_t(-2), int32_t(2),
                                   int32_t(3), int32_t(TextureFormat::RGBA32), false);
                  }).type) << klass;
    }
}

// Follows one texture through whole-level, block and single-pixel access. The steps build on each
// other: later writes overwrite parts of the pattern, so the comparisons with it come first.
TEST_F(TextureScripting, PixelsWrittenByScriptReadBackInEveryForm)
{
    kavrin::Object* texture = NewTexture(4, 2);
    const std::vector<Rgba> pattern = Pattern(4, 2);
    SetPixels32(texture, pattern, 0);
    const std::vector<Rgba> back = Pixels32(texture, 0);
    ASSERT_EQ(pattern.size(), back.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_TRUE(Same(pattern[i], back[i])) << i;

    // GetPixels: the 2x2 block at (1, 0) as floats, row by row.
    std::vector<Colorf> block = Elements<Colorf>(
        Invoke<kavrin::Array*>(M("Texture2D", "GetPixels", {"x", "y", "blockWidth", "blockHeight", "miplevel"}), texture, 1, 0, 2, 2, 0));
    // Element y * 2 + x of the block is texel (1 + x, y). The last one, block[3], is texel (2, 1):
    // green 52/255 and alpha 236/255.
    ASSERT_EQ(4u, block.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const Rgba p = PatternPixel(1 + x, y);
            EXPECT_FLOAT_EQ(p.g / 255.0f, block[y * 2 + x].g) << x << "," << y;
            EXPECT_FLOAT_EQ(p.a / 255.0f, block[y * 2 + x].a) << x << "," << y;
        }

    // SetPixel and GetPixel in floats; Apply uploads without losing the CPU copy.
    Invoke<void>(M("Texture2D", "SetPixel", {"x", "y", "color"}), texture, 3, 1, Colorf{1.0f, 0.0f, 0.2f, 1.0f});
    Invoke<void>(M("Texture2D", "Apply", {}), texture);
    // Reading after Apply proves that the CPU copy is still there and still holds the value just
    // set.
    const Colorf got = Invoke<Colorf>(M("Texture2D", "GetPixel", {"x", "y"}), texture, 3, 1);
    EXPECT_FLOAT_EQ(1.0f, got.r);
    // 0.2 * 255 is exactly 51, so the value survives storage in a byte without rounding to a
    // neighbour.
    EXPECT_FLOAT_EQ(51.0f / 255.0f, got.b);

    // A block inside the top level, and the whole of level 1 (2x1).
    SetBlock(texture, 1, 1, 2, 1, {Rgba{9, 8, 7, 6}, Rgba{5, 4, 3, 2}}, 0);
    // The level is 4 wide, so (1, 1) is element 5 and (2, 1) is element 6, the two texels of the
    // block written above.
    EXPECT_TRUE(Same(Rgba{9, 8, 7, 6}, Pixels32(texture, 0)[1 * 4 + 1]));
    EXPECT_TRUE(Same(Rgba{5, 4, 3, 2}, Pixels32(texture, 0)[1 * 4 + 2]));
    // Level 1 of a 4x2 texture is 2x1, so exactly two colours fill it.
    SetPixels32(texture, {Rgba{1, 2, 3, 4}, Rgba{5, 6, 7, 8}}, 1);
    const std::vector<Rgba> level1 = Pixels32(texture, 1);
    ASSERT_EQ(2u, level1.size());
    EXPECT_TRUE(Same(Rgba{5, 6, 7, 8}, level1[1]));
}

// A refused block write must log its reason and leave the texture as it was. The pixels of level 0
// are compared with a snapshot after each case, so a write that started before a check failed
// would show.
TEST_F(TextureScripting, BlockWritesCheckMipLevelAndAreaBeforeWriting)
{
    kavrin::Object* texture = NewTexture(4, 2);
    SetPixels32(texture, Pattern(4, 2), 0);
    const std::vector<Rgba> before = Pixels32(texture, 0);
    struct Case
    {
        int32_t w, h, mip;
        size_t arrayLength;
        const char* message;  // null: no error
    };
    // The texture has levels 0 to 2, so 3 and -1 lie just outside. A 2x2 area needs 4 colours and
    // gets 3. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would then seem to fit in 4
    // colours. An empty area with an empty array is accepted silently.
    for (const Case& c : {Case{2, 2, 3, 4, "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
                          Case{2, 2, -1, 4, "SetPixels32 failed: invalid miplevel, must be between 0 and 3"},
                          Case{2, 2, 0, 3, "SetPixels32 failed: array of size 3 cannot contain 2x2 area"},
                          Case{-2, 2, 0, 4, "SetPixels32 failed: array of size 4 cannot contain -2x2 area"},
                          Case{65536, 65536, 0, 4, "SetPixels32 failed: array of size 4 cannot contain 65536x65536 area"},
                          Case{0, 0, 0, 0, nullptr}})
    {
        LogCapture log;
        // The colours are all zero, while each pattern pixel has a red of at least 1, so a single
        // texel written by mistake is enough to fail the comparison.
        SetBlock(texture, 0, 0, c.w, c.h, std::vector<Rgba>(c.arrayLength, Rgba{0, 0, 0, 0}), c.mip);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(kLogTypeError, c.message)) << c.message;
        else
            EXPECT_EQ(0u, log.Count(kLogTypeError));
        const std::vector<Rgba> after = Pixels32(texture, 0);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_TRUE(Same(before[i], after[i])) << c.w << "x" << c.h << " mip " << c.mip << " pixel " << i;
    }

    // Only the byte formats that the colours convert into take them.
    kavrin::Object* shorts = NewTexture(2, 2, TextureFormat::RGBA4444, false);
    // Level, area and array length are all valid in the next call, which leaves the format as the
    // one reason to refuse it.
    LogCapture log;
    SetBlock(shorts, 0, 0, 1, 1, {Rgba{1, 2, 3, 4}}, 0);
    EXPECT_TRUE(log.Contains(kLogTypeError, "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(13)"));
}

// Refused reads return a null array. For the overflow case, 65536 * 65537 is 2^32 + 65536, which
// wraps to 65536 in 32 bits and would look like a reasonable length if the product were not
// checked.
TEST_F(TextureScripting, PixelReadsCheckMipLevelOverflowAndBlockSize)
{
    kavrin::Object* tiny = NewTexture(1, 1);
    EXPECT_EQ(1u, Pixels32(tiny, 0).size());
    {
        LogCapture log;
        // Called without the Pixels32 helper, which would hide the difference between null and an
        // empty array. A 1x1 texture has level 0 alone, so 1 is the first level refused.
        EXPECT_EQ(nullptr, Invoke<kavrin::Array*>(M("Texture2D", "GetPixels32", {"miplevel"}), tiny, int32_t(1)));
        EXPECT_TRUE(log.Contains(kLogTypeError, "GetPixels32 failed: invalid miplevel, must be between 0 and 1"));
    }
    // A mip chain never shrinks below one pixel (or the format's block).
    kavrin::Object* texture = NewTexture(4, 2);
    // Halving 4x2 gives 2x1 and then 1x1: the height stays at 1 while the width goes on shrinking.
    EXPECT_EQ(1u, Pixels32(texture, 2).size());
    EXPECT_EQ(2u, Pixels32(texture, 1).size());

    // 65536 x 65537 overflows 32 bits: no array.
    EXPECT_EQ(nullptr, Invoke<kavrin::Array*>(M("Texture2D", "GetPixels", {"x", "y", "blockWidth", "blockHeight", "miplevel"}), texture, 0, 0, 65536,
                                              65537, 0));
    // A width of 0 is no error: 0 x 5 gives an array of length 0, unlike the null for the overflow
    // above.
    kavrin::Array* empty = Invoke<kavrin::Array*>(M("Texture2D", "GetPixels", {"x", "y", "blockWidth", "blockHeight", "miplevel"}), texture, 0, 0, 0, 5, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->length);
}

// Once the CPU copy is given up, pixel access raises instead of logging, and does so even when
// other arguments are wrong as well.
TEST_F(TextureScripting, UnreadableTexturesRaiseBeforeAnyOtherCheck)
{
    kavrin::Object* texture = NewTexture(2, 2);
    Invoke<void>(M("Texture2D", "Apply", {"updateMipmaps", "makeNoLongerReadable"}), texture, false, true);
    EXPECT_FALSE(Readable(texture));

    // The mip level is bad too: the readability check comes first.
    const scripttest::Raised pixels32 = RaisedBy([&] { Pixels32(texture, 7); });
    EXPECT_EQ("ZolvaEngine.ZolvaException", pixels32.type);
    EXPECT_EQ(kNotReadable, pixels32.message);
    // Level 9 does not exist either, so the write, like the read above, reports readability before
    // the level.
    EXPECT_EQ("ZolvaEngine.ZolvaException", RaisedBy([&] { SetBlock(texture, 0, 0, 1, 1, {Rgba{}}, 9); }).type);
    EXPECT_EQ("ZolvaEngine.ZolvaException", RaisedBy([&] {
                  Invoke<kavrin::Array*>(M("Texture2D", "GetPixels", {"x", "y", "blockWidth", "blockHeight", "miplevel"}), texture, 0, 0, 1, 1, 0);
              }).type);
    // Encoding raises a different exception type from the pixel members, with the same message
    // text.
    const scripttest::Raised png = RaisedBy([&] { EncodeToPNG(texture); });
    EXPECT_EQ("System.ArgumentException", png.type);
    EXPECT_EQ(kNotReadable, png.message);

    // A null texture raises nothing: encoding gives null and loading gives false, even for data
    // whose first byte is that of a PNG.
    EXPECT_EQ(nullptr, EncodeToPNG(nullptr));
    EXPECT_FALSE(LoadImage(static_cast<kavrin::Object*>(nullptr), ByteArray({0x89, 1, 2}), false));
}

// Decodes the result with libpng rather than with LoadImage, so that a flip made both when
// encoding and when loading could not cancel out unnoticed.
TEST_F(TextureScripting, EncodeToPNGGivesTheImageTopRowFirst)
{
    kavrin::Object* texture = NewTexture(3, 2, TextureFormat::RGBA32, false);
    const std::vector<Rgba> pattern = Pattern(3, 2);
    SetPixels32(texture, pattern, 0);
    kavrin::Array* png = EncodeToPNG(texture);
    ASSERT_NE(nullptr, png);
    // Zero until DecodePng succeeds, so a file that cannot be decoded stops at the size checks
    // before any pixel is indexed.
    int w = 0, h = 0;
    const std::vector<Rgba> decoded = DecodePng(kavrin::ArrayElements<uint8_t>(png), png->length, &w, &h);
    ASSERT_EQ(3, w);
    ASSERT_EQ(2, h);
    // Texture rows are bottom-up, file rows top-down.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(Same(PatternPixel(x, 1 - y), decoded[y * 3 + x])) << x << "," << y;
}

TEST_F(TextureScripting, LoadImageDecodesPngAndFallsBackToThePlaceholder)
{
    // A 3x2 RGBA file into a mip-mapped RGBA32 texture: 3x2 ARGB32, still mip-mapped.
    kavrin::Object* texture = NewTexture(4, 4);
    const std::vector<Rgba> source = Pattern(3, 2);
    // Loading replaces size and contents behind the same script object: the 4x4 texture becomes
    // 3x2 and the caller's reference stays valid.
    EXPECT_TRUE(LoadImage(texture, ByteArray(PngOf(source, 3, 2, true)), false));
    EXPECT_EQ(3, Width(texture));
    EXPECT_EQ(2, Height(texture));
    // 3x2 halves straight to 1x1, so the chain has two levels where the 4x4 texture had three.
    EXPECT_EQ(2, MipCount(texture));
    const std::vector<Rgba> pixels = Pixels32(texture, 0);
    ASSERT_EQ(6u, pixels.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(Same(PatternPixel(x, y), pixels[y * 3 + x])) << x << "," << y;

    // A file without alpha gets alpha 255.
    EXPECT_TRUE(LoadImage(texture, ByteArray(PngOf(source, 3, 2, false)), false));
    // Element 4 is (1, 1) in a level 3 wide. The pattern's alpha there is 245, so 255 can only
    // come from loading a file without alpha; green is still the 52 that was written.
    EXPECT_EQ(255, Pixels32(texture, 0)[4].a);
    EXPECT_EQ(PatternPixel(1, 1).g, Pixels32(texture, 0)[4].g);

    // Neither 0x89 nor 0xFF first, nothing at all, or a cut PNG: the 8x8 placeholder, and true.
    const std::vector<uint8_t> whole = PngOf(source, 3, 2, true);
    // The half file still begins with the PNG signature, so it gets past the look at the first
    // byte and fails in the decoder. The other two fail before that.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{'G', 'I', 'F', '8'}, std::vector<uint8_t>{},
                                            std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)})
    {
        kavrin::Object* target = NewTexture(2, 2);
        LogCapture quiet;
        // The return value is true although nothing could be decoded, and the request to drop the
        // CPU copy is honoured for the placeholder too.
        EXPECT_TRUE(LoadImage(target, ByteArray(bad), true));
        EXPECT_EQ(kPlaceholderImageSize, Width(target));
        EXPECT_FALSE(Readable(target));
    }
    kavrin::Object* placeholder = NewTexture(2, 2);
    // Null data is treated like broken data. The texture stays readable this time, so that the
    // placeholder's pixels can be compared.
    EXPECT_TRUE(LoadImage(placeholder, nullptr, false));
    const std::vector<Rgba> shown = Pixels32(placeholder, 0);
    ASSERT_EQ(64u, shown.size());
    // Three bytes per pixel in the same order as the texture's pixels, with no flip: pixel 10
    // takes bytes 30 to 32. Alpha is not stored and reads as 255.
    const uint8_t* rgb = GetPlaceholderImagePixels();
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(Same(Rgba{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255}, shown[i])) << i;
}

namespace
{
    // The render texture's engine bindings, called as the script layer calls them: by their
    // registered names, with the managed object first.
    template<class Signature>
    Signature* RenderTextureNative(const char* method)
    {
        // Builds the registered name from class and method, for example
        // ZolvaEngine.RenderTexture::get_width. The cast that follows is unchecked, so Signature
        // must match the native function exactly, including references and const.
        const std::string name = std::string("ZolvaEngine.RenderTexture::") + method;
        const kavrin::Native* native = kavrin_lookup_native(name.c_str());
        EXPECT_NE(nullptr, native) << name;
        return native != nullptr ? reinterpret_cast<Signature*>(native->function) : nullptr;
    }
}

// The active colour target as scripts see it, without a device to draw into: null (the screen),
// and an object that is no render texture, leave none active. (A render texture made active on a
// device is the tap pick's test, on llvmpipe.)
TEST_F(TextureScripting, TheActiveRenderTargetIsTheScreenForNullOrAPlainTexture)
{
    auto getActive = RenderTextureNative<kavrin::Object*()>("get_active");
    auto setActive = RenderTextureNative<void(kavrin::Object*)>("set_active");
    // Stops the test before either pointer is called if a binding was not found.
    ASSERT_TRUE(getActive != nullptr && setActive != nullptr);
    setActive(nullptr);
    EXPECT_EQ(nullptr, getActive()) << "the screen";
    setActive(NewTexture(4, 2));
    EXPECT_EQ(nullptr, getActive()) << "a plain texture is no target: the screen";
}

// Each setter is called through its binding and checked on the native object or through the
// matching getter, which shows that both sides work on the same texture.
TEST_F(TextureScripting, RenderTextureBindingsCreateSizeAndDescribeTheTexture)
{
    // No constructor runs here. Internal_Create attaches the native render texture to this bare
    // managed object, and the later bindings find it through that link.
    kavrin::Object* managed = kavrin_object_new(scripttest::CoreClass("Texture"));
    RenderTextureNative<void(kavrin::Object*)>("Internal_Create")(managed);
    Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(managed));
    ASSERT_NE(nullptr, dynamic_zolva_cast<RenderTexture>(native));
    // A reference to the live native object, so the checks below see each change made through the
    // bindings without fetching it again.
    RenderTexture& texture = *static_cast<RenderTexture*>(native);
    EXPECT_FALSE(texture.IsCreated()) << "created on the device only when used";
    EXPECT_NE(0u, texture.GetDescriptor().flags & RenderTextureCreationFlags::CreatedFromScript);

    auto getWidth = RenderTextureNative<int32_t(kavrin::Object*)>("get_width");
    auto getHeight = RenderTextureNative<int32_t(kavrin::Object*)>("get_height");
    EXPECT_EQ(256, getWidth(managed));
    RenderTextureNative<void(kavrin::Object*, int32_t)>("set_width")(managed, 64);
    RenderTextureNative<void(kavrin::Object*, int32_t)>("set_height")(managed, 32);
    EXPECT_EQ(64, getWidth(managed));
    EXPECT_EQ(32, getHeight(managed));

    // Depth bits map to a depth format: none, 16 bits, 24 bits.
    auto setDepth = RenderTextureNative<void(kavrin::Object*, int32_t)>("set_depth");
    // Zero or less gives no depth, 1 to 16 bits give format 1, and more than 16 give format 2. The
    // edges are covered by 1, 16 and 17. The table starts at 24, so the following 0 has to clear a
    // format that was really set.
    const struct { int32_t bits; int format; } depths[] = {{24, 2}, {0, 0}, {16, 1}, {-8, 0}, {1, 1}, {17, 2}, {32, 2}};
    for (const auto& row : depths)
    {
        setDepth(managed, row.bits);
        EXPECT_EQ(row.format, texture.GetDepthFormat()) << row.bits;
    }

    {
        LogCapture log;
        // 28 is refused with a logged error and the colour format stays at 0; the valid 2 after it
        // shows that the setter does store what it accepts.
        RenderTextureNative<void(kavrin::Object*, int32_t)>("set_format")(managed, 28);
        EXPECT_TRUE(log.Contains(kLogTypeError, "Invalid RenderTextureFormat!"));
        EXPECT_EQ(0, texture.GetColorFormat());
    }
    RenderTextureNative<void(kavrin::Object*, int32_t)>("set_format")(managed, 2);
    EXPECT_EQ(2, texture.GetColorFormat());
    RenderTextureNative<void(kavrin::Object*, bool)>("SetSRGBReadWrite")(managed, true);
    EXPECT_NE(0u, texture.GetDescriptor().flags & RenderTextureCreationFlags::SRGB);

    // The descriptor: its 44 bytes out, and a new size in.
    // Every byte poisoned (copied in: the fields have defaults), so the call must write them all.
    unsigned char poison[sizeof(RenderTextureDescriptor)];
    std::memset(poison, 0xAB, sizeof(poison));
    RenderTextureDescriptor out;
    std::memcpy(&out, poison, sizeof(out));
    RenderTextureNative<void(kavrin::Object*, RenderTextureDescriptor&)>("INTERNAL_CALL_GetDescriptor")(managed, out);
    // Compares raw bytes, not fields: a byte the call failed to write would still be 0xAB and
    // differ from the native descriptor.
    EXPECT_EQ(0, std::memcmp(&out, &texture.GetDescriptor(), sizeof(out)));
    out.width = 10;
    out.height = 20;
    out.volumeDepth = 3;
    // The descriptor is set as a whole. Starting from the one just read means that everything but
    // the three changed fields goes back with its own value.
    RenderTextureNative<void(kavrin::Object*, const RenderTextureDescriptor&)>("INTERNAL_CALL_SetRenderTextureDescriptor")(managed, out);
    EXPECT_EQ(10, getWidth(managed));
    EXPECT_EQ(20, getHeight(managed));
    EXPECT_EQ(3, texture.GetDescriptor().volumeDepth);
}

// Encoding writes the top row first and loading turns the rows back, so the pixels must come out
// in their first order. The file is then decoded on its own to check that the turn happens.
TEST_F(TextureScripting, PngRoundTripThroughScriptKeepsEveryPixel)
{
    // Encode a pattern from one texture, decode it into another: both through script members.
    kavrin::Object* source = NewTexture(5, 3, TextureFormat::RGBA32, false);
    SetPixels32(source, Pattern(5, 3), 0);
    kavrin::Array* png = EncodeToPNG(source);
    ASSERT_NE(nullptr, png);
    kavrin::Object* target = NewTexture(2, 2);
    // The overload without markNonReadable, so it is looked up by its two parameter names instead
    // of going through the LoadImage helper.
    EXPECT_TRUE(Invoke<bool>(scripttest::FindMember(ImageConversionClass(), "LoadImage", {"tex", "data"}), nullptr, target, png));
    EXPECT_EQ(5, Width(target));
    EXPECT_EQ(3, Height(target));
    EXPECT_TRUE(Readable(target)) << "the short form keeps the texture readable";
    const std::vector<Rgba> back = Pixels32(target, 0);
    ASSERT_EQ(15u, back.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(Same(PatternPixel(x, y), back[y * 5 + x])) << x << "," << y;

    // The file itself, decoded here, holds the pattern top row first.
    int w = 0, h = 0;
    const std::vector<Rgba> file = DecodePng(kavrin::ArrayElements<uint8_t>(png), png->length, &w, &h);
    ASSERT_EQ(15u, file.size());
    // Element 4 is the last pixel of the file's first row, which is the texture's top row y = 2:
    // {161, 102, 66, 217}.
    EXPECT_TRUE(Same(PatternPixel(4, 2), file[4]));
}

TEST_F(TextureScripting, ScriptGuardRefusesPixelAccessToAnUnreadableTexture)
{
    kavrin::Object* texture = NewTexture(2, 2);
    // Naming the texture shows that the message quotes the actual name, where the other tests see
    // empty quotes.
    Invoke<void>(M("Object", "set_name", {"value"}), texture, kavrin_string_new("crate"));
    // The same member is accepted here, before Apply gives up the CPU copy, and refused below with
    // valid coordinates.
    Invoke<void>(M("Texture2D", "SetPixel", {"x", "y", "color"}), texture, 1, 1, Colorf{0.0f, 1.0f, 0.0f, 1.0f});
    Invoke<void>(M("Texture2D", "Apply", {"updateMipmaps", "makeNoLongerReadable"}), texture, true, true);
    EXPECT_FALSE(Readable(texture));

    const std::string message =
        "Texture 'crate' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";
    // Pairs a member's name, used in failure output, with a call that runs later inside RaisedBy.
    // The lambdas hold the texture by reference and stay within this test.
    struct Case
    {
        const char* member;
        std::function<void()> call;
    };
    // The arguments are all valid for a 2x2 texture, including four colours for SetPixels, so
    // readability is the one thing left to refuse. Apply is refused as well, so a second upload is
    // impossible.
    const Case cases[] = {
        {"SetPixel", [&] { Invoke<void>(M("Texture2D", "SetPixel", {"x", "y", "color"}), texture, 0, 0, Colorf{}); }},
        {"GetPixel", [&] { Invoke<Colorf>(M("Texture2D", "GetPixel", {"x", "y"}), texture, 0, 0); }},
        {"GetPixelBilinear", [&] { Invoke<Colorf>(M("Texture2D", "GetPixelBilinear", {"u", "v"}), texture, 0.5f, 0.5f); }},
        {"SetPixels", [&] { Invoke<void>(M("Texture2D", "SetPixels", {"colors"}), texture, NewArray("Color", std::vector<Colorf>(4))); }},
        {"Apply", [&] { Invoke<void>(M("Texture2D", "Apply", {}), texture); }},
    };
    for (const Case& c : cases)
    {
        LogCapture quiet;
        const scripttest::Raised raised = RaisedBy(c.call);
        EXPECT_EQ("ZolvaEngine.ZolvaException", raised.type) << c.member;
        EXPECT_EQ(message, raised.message) << c.member;
    }
}

// Each lookup passes a newly made string, so equal IDs come from equal text and not from the same
// string object. The ID's value itself is not part of the check.
TEST_F(TextureScripting, ShaderPropertyIdsAreStablePerName)
{
    kavrin::Method* toID = M("Shader", "PropertyToID", {"name"});
    const int32_t color = Invoke<int32_t>(toID, nullptr, kavrin_string_new("_Color"));
    EXPECT_EQ(color, Invoke<int32_t>(toID, nullptr, kavrin_string_new("_Color")));
    EXPECT_NE(color, Invoke<int32_t>(toID, nullptr, kavrin_string_new("_MainTex")));
    // An unknown shader name gives null and raises nothing.
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(M("Shader", "Find", {"name"}), nullptr, kavrin_string_new("No/Such Shader")));
}
