// Script code using sprites through ZolvaEngine.Sprite and ZolvaEngine.Sprites.DataUtility: creation
// from a texture, the stored fields, UVs and padding against values computed here, and the null
// and destroyed receiver checks. Own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    const char kAssembly[] = "SpriteScriptingTests.dll";
    struct SpsProbe
    {
        kavrin::Object header;
    };
}

KAVRIN_BEGIN_CLASS(SPS_Probe, SpsProbe, kAssembly, "public class SPS.Probe")
KAVRIN_END_CLASS()

using scripttest::Invoke;
using scripttest::M;
using scripttest::RaisedBy;

namespace
{
    struct ScriptRect { float x, y, width, height; };
    struct ScriptVector2 { float x, y; };
    struct ScriptVector4 { float x, y, z, w; };

    kavrin::Object* CreateSprite(kavrin::Object* texture, ScriptRect rect, ScriptVector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                 ScriptVector4 border)
    {
        return Invoke<kavrin::Object*>(
            M("Sprite", "Create", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType", "border", "generateFallbackPhysicsShape"}), nullptr,
            texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
    }

    ScriptVector4 DataUtility(const char* member, kavrin::Object* sprite)
    {
        return Invoke<ScriptVector4>(scripttest::FindMember(scripttest::CoreClass("ZolvaEngine.Sprites", "DataUtility"), member, {"sprite"}), nullptr,
                                     sprite);
    }

    Sprite* NativeSprite(kavrin::Object* wrapper)
    {
        return dynamic_zolva_cast<Sprite>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)));
    }

    class SpriteScripting : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
            MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
            SetManagerInContext(ManagerContext::kMonoManager, manager);
            LogCapture quiet;
            manager->PostLoadStartup();
        }

        // A readable 128 x 64 texture, opaque where x < opaqueColumns.
        Texture2D* MakeTexture(int w, int h, int opaqueColumns)
        {
            Texture2D* t = CreateObjectFromCode<Texture2D>();
            EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
            std::vector<ColorRGBA32> pixels;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels.push_back(ColorRGBA32(10, 20, 30, x < opaqueColumns ? 255 : 0));
            t->SetPixels32(0, pixels.data(), int(pixels.size()));
            return t;
        }
    };
}

TEST_F(SpriteScripting, NoSpriteBindingIsLeftUnimplemented)
{
    size_t count = 0;
    const char* const* names = GetScriptingBindingNames(&count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = names[i];
        if (name.rfind("ZolvaEngine.Sprite::", 0) != 0)
            continue;
        ++checked;
        const kavrin::Native* native = kavrin_lookup_native(name.c_str());
        ASSERT_NE(nullptr, native) << name;
        EXPECT_NE(GetUnavailableBindingNative().function, native->function) << name;
    }
    EXPECT_EQ(12, checked);
    EXPECT_EQ(0, kavrin_startup_unresolved_binding_count());
}

TEST_F(SpriteScripting, CreatedSpriteAnswersItsFieldsUVsAndPadding)
{
    Texture2D* texture = MakeTexture(128, 64, 128);
    kavrin::Object* textureWrapper = ScriptingWrapperFor(texture);
    ASSERT_NE(nullptr, textureWrapper);
    const ScriptRect rect { 8, 4, 40, 30 };
    const ScriptVector4 border { 2, 3, 4, 5 };
    kavrin::Object* sprite = CreateSprite(textureWrapper, rect, ScriptVector2 { 0.25f, 0.5f }, 20.0f, 0, 0, border);
    ASSERT_NE(nullptr, sprite);
    Sprite* native = NativeSprite(sprite);
    ASSERT_NE(nullptr, native);
    EXPECT_NE(0u, native->GetSpriteID());

    const ScriptRect r = Invoke<ScriptRect>(M("Sprite", "get_rect", {}), sprite);
    EXPECT_EQ(8.0f, r.x);
    EXPECT_EQ(30.0f, r.height);
    const ScriptVector4 b = Invoke<ScriptVector4>(M("Sprite", "get_border", {}), sprite);
    EXPECT_EQ(5.0f, b.w);
    EXPECT_EQ(20.0f, Invoke<float>(M("Sprite", "get_pixelsPerUnit", {}), sprite));
    EXPECT_EQ(textureWrapper, Invoke<kavrin::Object*>(M("Sprite", "get_texture", {}), sprite));
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(M("Sprite", "get_associatedAlphaSplitTexture", {}), sprite));
    const ScriptRect tr = Invoke<ScriptRect>(M("Sprite", "get_textureRect", {}), sprite);
    EXPECT_EQ(40.0f, tr.width);
    EXPECT_FALSE(Invoke<bool>(M("Sprite", "get_packed", {}), sprite));
    EXPECT_EQ(0, Invoke<int32_t>(M("Sprite", "get_packingMode", {}), sprite));

    // The rectangle fills the texture rectangle: no padding; UVs are texels over the texture size.
    const ScriptVector4 outer = DataUtility("GetOuterUV", sprite);
    EXPECT_FLOAT_EQ(8.0f / 128, outer.x);
    EXPECT_FLOAT_EQ(4.0f / 64, outer.y);
    EXPECT_FLOAT_EQ(48.0f / 128, outer.z);
    EXPECT_FLOAT_EQ(34.0f / 64, outer.w);
    const ScriptVector4 inner = DataUtility("GetInnerUV", sprite);
    EXPECT_FLOAT_EQ((8.0f + 2) / 128, inner.x);
    EXPECT_FLOAT_EQ((4.0f + 3) / 64, inner.y);
    EXPECT_FLOAT_EQ((48.0f - 4) / 128, inner.z);
    EXPECT_FLOAT_EQ((34.0f - 5) / 64, inner.w);
    const ScriptVector4 padding = DataUtility("GetPadding", sprite);
    EXPECT_EQ(0.0f, padding.x);
    EXPECT_EQ(0.0f, padding.z);

    // Packing bits as atlas data would set them.
    native->GetRenderData().settingsRaw = 0x43;
    EXPECT_TRUE(Invoke<bool>(M("Sprite", "get_packed", {}), sprite));
    EXPECT_EQ(1, Invoke<int32_t>(M("Sprite", "get_packingMode", {}), sprite));

    // Without a texture: the unit square.
    kavrin::Object* bare = CreateSprite(nullptr, rect, ScriptVector2 { 0.5f, 0.5f }, 100.0f, 0, 0, border);
    const ScriptVector4 unit = DataUtility("GetOuterUV", bare);
    EXPECT_EQ(1.0f, unit.z);
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(M("Sprite", "get_texture", {}), bare));

    // A tight request on a rectangle narrower than 32 texels keeps the rectangle mesh and its mesh-type bit.
    Texture2D* narrow = MakeTexture(31, 64, 10);
    kavrin::Object* tight = CreateSprite(ScriptingWrapperFor(narrow), ScriptRect { 0, 0, 31, 64 }, ScriptVector2 { 0.5f, 0.5f }, 0.0f, 0, 1, border);
    Sprite* tightNative = NativeSprite(tight);
    ASSERT_NE(nullptr, tightNative);
    EXPECT_EQ(6u, tightNative->GetRenderData().GetIndexCount());
    EXPECT_NE(0u, tightNative->GetRenderData().settingsRaw & kSpriteSettingTightMesh);
    EXPECT_EQ(100.0f, tightNative->GetPixelsToUnits());
}

TEST_F(SpriteScripting, NullAndDestroyedSpritesRaiseNullReference)
{
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { DataUtility("GetOuterUV", nullptr); }).type);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { DataUtility("GetPadding", nullptr); }).type);

    kavrin::Object* sprite = CreateSprite(nullptr, ScriptRect { 0, 0, 4, 4 }, ScriptVector2 { 0.5f, 0.5f }, 100.0f, 0, 0, ScriptVector4 {});
    DestroySingleObject(NativeSprite(sprite));
    const char* members[] = { "get_rect", "get_border", "get_pixelsPerUnit", "get_texture", "get_textureRect", "get_packed" };
    for (const char* member : members)
        EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(M("Sprite", member, {}), sprite); }).type) << member;
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { DataUtility("GetInnerUV", sprite); }).type);
}
