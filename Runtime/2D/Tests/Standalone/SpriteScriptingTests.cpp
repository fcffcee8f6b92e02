// Script code using sprites through ZolvaEngine.Sprite and ZolvaEngine.Sprites.DataUtility: creation
// from a texture, the stored fields, UVs and padding against values computed here, and the null
// and destroyed receiver checks. Own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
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

// Clears runStaticInit, so the boot leaves that step out. Scripting and the object layer are
// started later, by the fixture's SetUpTestSuite.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    const char kAssembly[] = "SpriteScriptingTests.dll";
    // Native layout of an SPS.Probe instance: the object header and nothing else, because the
    // probe has only static methods and no script fields.
    struct SpsProbe
    {
        kavrin::Object header;
    };
}

namespace
{

    // What the script listeners saw, and the atlas the request listener supplies for "now".
    std::vector<std::string> g_RequestedTags;
    // Set by the test before it queues the tag "now"; SpsOnRequested hands it to the register
    // callback as it stands.
    kavrin::Object* g_SuppliedAtlas = nullptr;

    // Records each tag before looking at it, so a tag it doesn't answer is still seen. For "now"
    // it invokes the register callback before returning, which puts the registration inside the
    // manager's Update. "late" is recorded and gets no atlas.
    void SpsOnRequested(kavrin::String* tag, kavrin::Object* registerCallback)
    {
        g_RequestedTags.push_back(scripttest::Utf8(tag));
        if (g_RequestedTags.back() == "now" && registerCallback != nullptr)
        {
            void* args[1] = { g_SuppliedAtlas };
            kavrin::Object* exception = nullptr;
            kavrin_delegate_invoke(registerCallback, args, &exception);
        }
    }

    // Raises whatever atlas it is given. The exception itself is what the test needs, to see how
    // Register treats a failing listener.
    void SpsOnRegisteredThrows(kavrin::Object*) { kavrin_raise_exception(kavrin_get_exception_argument_null("atlas")); }
}


// ProbeDelegate finds these methods by namespace "SPS", class "Probe", method name and parameter
// count (2 and 1), so a changed signature here needs the same change in its callers.
KAVRIN_BEGIN_CLASS(SPS_Probe, SpsProbe, kAssembly, "public class SPS.Probe")
    KAVRIN_METHOD(SpsOnRequested, "public static OnRequested(string tag, ZolvaEngine.U2D.SpriteAtlasManager/AtlasCallback registerCallback)")
    KAVRIN_METHOD(SpsOnRegisteredThrows, "public static OnRegisteredThrows(ZolvaEngine.U2D.SpriteAtlas atlas)")
KAVRIN_END_CLASS()

using scripttest::Invoke;
using scripttest::M;
using scripttest::RaisedBy;

namespace
{
    // These plain structs cross the script boundary by value as arguments and results of Invoke,
    // so the order, number and type of the fields are part of the contract.
    struct ScriptRect { float x, y, width, height; };
    struct ScriptVector2 { float x, y; };
    // As a border or padding the fields run left, bottom, right, top. As a UV result they are the
    // lower corner (x, y) and the upper corner (z, w).
    struct ScriptVector4 { float x, y, z, w; };

    // The creation binding itself, which tests none of its arguments (Sprite.Create refuses a missing
    // texture and a scale of 0 before reaching it).
    kavrin::Object* CreateSprite(kavrin::Object* texture, ScriptRect rect, ScriptVector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                 ScriptVector4 border)
    {
        // The first nullptr is the receiver of a static method; the values after it follow the
        // parameter names one for one. The closing false asks for no fallback physics shape, so
        // these sprites aren't traced for an outline.
        return Invoke<kavrin::Object*>(
            M("Sprite", "CreateSprite_Injected", {"texture", "rect", "pivot", "pixelsPerUnit", "extrude", "meshType", "border", "generateFallbackPhysicsShape"}),
            nullptr, texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
    }

    // Calls a static member, so the sprite travels as an argument and not as the receiver. A null
    // or destroyed sprite therefore reaches the member, which has to raise by itself.
    ScriptVector4 DataUtility(const char* member, kavrin::Object* sprite)
    {
        return Invoke<ScriptVector4>(scripttest::FindMember(scripttest::CoreClass("ZolvaEngine.Sprites", "DataUtility"), member, {"sprite"}), nullptr,
                                     sprite);
    }

    // Goes from the wrapper to an instance ID, from there to the registered object, and then
    // through a type-checked cast, so an object of another type isn't returned as a sprite.
    Sprite* NativeSprite(kavrin::Object* wrapper)
    {
        return dynamic_zolva_cast<Sprite>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)));
    }

    // The tests share one scripting runtime, so static script state such as the atlas manager's
    // events outlives a single test and has to be reset by the test that uses it.
    class SpriteScripting : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            StartScriptingWithObjectLayerForTests(kAssembly);
        }

        // A readable 128 x 64 texture, opaque where x < opaqueColumns.
        Texture2D* MakeTexture(int w, int h, int opaqueColumns)
        {
            Texture2D* t = CreateObjectFromCode<Texture2D>();
            EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, 0, 1, -1));
            std::vector<ColorRGBA32> pixels;
            // Row by row, so texel (x, y) lands at index y * w + x, the order in which SetPixels32
            // is handed the pixels. With w = 31 and opaqueColumns = 10, columns 0 to 9 get alpha
            // 255 and 10 to 30 get 0.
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
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.Sprite", "ZolvaEngine.U2D.SpriteAtlas", "ZolvaEngine.U2D.SpriteAtlasManager"});
    // The expected total is 14 over the three classes. Adding or removing a binding in one of them
    // changes it, and this sum must follow.
    EXPECT_EQ(12 + 1 + 1, coverage.listed);
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
    // Takes no class list: a binding left unresolved at startup outside the three classes fails
    // the test too.
    EXPECT_EQ(0, kavrin_startup_unresolved_binding_count());
}

TEST_F(SpriteScripting, CreatedSpriteAnswersItsFieldsUVsAndPadding)
{
    Texture2D* texture = MakeTexture(128, 64, 128);
    kavrin::Object* textureWrapper = ScriptingWrapperFor(texture);
    ASSERT_NE(nullptr, textureWrapper);
    // Ends at x = 8 + 40 = 48 and y = 4 + 30 = 34, the two numbers the UV checks below are built
    // on.
    const ScriptRect rect { 8, 4, 40, 30 };
    const ScriptVector4 border { 2, 3, 4, 5 };
    kavrin::Object* sprite = CreateSprite(textureWrapper, rect, ScriptVector2 { 0.25f, 0.5f }, 20.0f, 0, 0, border);
    ASSERT_NE(nullptr, sprite);
    Sprite* native = NativeSprite(sprite);
    ASSERT_NE(nullptr, native);
    EXPECT_NE(0u, native->GetSpriteID());

    // Checking the first and the last field is enough to notice a result that comes back shifted
    // or cut short.
    const ScriptRect r = Invoke<ScriptRect>(M("Sprite", "get_rect", {}), sprite);
    EXPECT_EQ(8.0f, r.x);
    EXPECT_EQ(30.0f, r.height);
    const ScriptVector4 b = Invoke<ScriptVector4>(M("Sprite", "get_border", {}), sprite);
    EXPECT_EQ(5.0f, b.w);
    EXPECT_EQ(20.0f, Invoke<float>(M("Sprite", "get_pixelsPerUnit", {}), sprite));
    // Compares wrappers by identity: the getter must hand back the very object passed at creation,
    // not a second wrapper for the same texture.
    EXPECT_EQ(textureWrapper, Invoke<kavrin::Object*>(M("Sprite", "get_texture", {}), sprite));
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(M("Sprite", "get_associatedAlphaSplitTexture", {}), sprite));
    const ScriptRect tr = Invoke<ScriptRect>(M("Sprite", "get_textureRect", {}), sprite);
    EXPECT_EQ(40.0f, tr.width);
    EXPECT_FALSE(Invoke<bool>(M("Sprite", "get_packed", {}), sprite));
    EXPECT_EQ(0, Invoke<int32_t>(M("Sprite", "get_packingMode", {}), sprite));

    // The rectangle fills the texture rectangle: no padding; UVs are texels over the texture size.
    const ScriptVector4 outer = DataUtility("GetOuterUV", sprite);
    // Works out to 0.0625, 0.0625, 0.375 and 0.53125.
    EXPECT_FLOAT_EQ(8.0f / 128, outer.x);
    EXPECT_FLOAT_EQ(4.0f / 64, outer.y);
    EXPECT_FLOAT_EQ(48.0f / 128, outer.z);
    EXPECT_FLOAT_EQ(34.0f / 64, outer.w);
    const ScriptVector4 inner = DataUtility("GetInnerUV", sprite);
    // Each border moves its own side inwards: left 8 + 2 = 10, bottom 4 + 3 = 7, right 48 - 4 =
    // 44, top 34 - 5 = 29, again over 128 and 64.
    EXPECT_FLOAT_EQ((8.0f + 2) / 128, inner.x);
    EXPECT_FLOAT_EQ((4.0f + 3) / 64, inner.y);
    EXPECT_FLOAT_EQ((48.0f - 4) / 128, inner.z);
    EXPECT_FLOAT_EQ((34.0f - 5) / 64, inner.w);
    const ScriptVector4 padding = DataUtility("GetPadding", sprite);
    EXPECT_EQ(0.0f, padding.x);
    EXPECT_EQ(0.0f, padding.z);

    // Packing bits as atlas data would set them.
    native->GetRenderData().settingsRaw = 0x43;
    // The getters answered false and 0 for this same sprite a moment ago, so they must read the
    // native settings at each call.
    EXPECT_TRUE(Invoke<bool>(M("Sprite", "get_packed", {}), sprite));
    EXPECT_EQ(1, Invoke<int32_t>(M("Sprite", "get_packingMode", {}), sprite));

    // Without a texture: the unit square.
    kavrin::Object* bare = CreateSprite(nullptr, rect, ScriptVector2 { 0.5f, 0.5f }, 100.0f, 0, 0, border);
    // The border of 2, 3, 4, 5 is still passed here; with no texture size to divide by, it has no
    // part in the answer.
    const ScriptVector4 unit = DataUtility("GetOuterUV", bare);
    EXPECT_EQ(1.0f, unit.z);
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(M("Sprite", "get_texture", {}), bare));

    // A tight request on a rectangle narrower than 32 texels keeps the rectangle mesh and its mesh-type bit.
    Texture2D* narrow = MakeTexture(31, 64, 10);
    kavrin::Object* tight = CreateSprite(ScriptingWrapperFor(narrow), ScriptRect { 0, 0, 31, 64 }, ScriptVector2 { 0.5f, 0.5f }, 0.0f, 0, 1, border);
    Sprite* tightNative = NativeSprite(tight);
    ASSERT_NE(nullptr, tightNative);
    // Six indices are the two triangles of a rectangle; a traced outline would normally need more.
    EXPECT_EQ(6u, tightNative->GetRenderData().GetIndexCount());
    EXPECT_NE(0u, tightNative->GetRenderData().settingsRaw & kSpriteSettingTightMesh);
    // The sprite was made with a scale of 0, which leaves the default of 100 in place.
    EXPECT_EQ(100.0f, tightNative->GetPixelsToUnits());
}

TEST_F(SpriteScripting, NullAndDestroyedSpritesRaiseNullReference)
{
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { DataUtility("GetOuterUV", nullptr); }).type);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { DataUtility("GetPadding", nullptr); }).type);

    kavrin::Object* sprite = CreateSprite(nullptr, ScriptRect { 0, 0, 4, 4 }, ScriptVector2 { 0.5f, 0.5f }, 100.0f, 0, 0, ScriptVector4 {});
    // Only the native half goes. The script wrapper is still held and non-null, which is the state
    // the calls below must detect.
    DestroySingleObject(NativeSprite(sprite));
    const char* members[] = { "get_rect", "get_border", "get_pixelsPerUnit", "get_texture", "get_textureRect", "get_packed" };
    // Invoke<void> will do, since the getter has to raise before there is a result to read. The
    // member name is streamed so that a failure tells which getter it was.
    for (const char* member : members)
        EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<void>(M("Sprite", member, {}), sprite); }).type) << member;
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { DataUtility("GetInnerUV", sprite); }).type);
}

namespace
{
    // Laid over the static data of SpriteAtlasManager, so the two fields must keep the order of
    // the script class's static fields. Storing a delegate here installs it as the listener, and
    // null removes it.
    struct AtlasEvents
    {
        kavrin::Object* atlasRequested;
        kavrin::Object* atlasRegistered;
    };

    AtlasEvents* AtlasManagerEvents()
    {
        return static_cast<AtlasEvents*>(kavrin_class_get_static_data(scripttest::CoreClass("ZolvaEngine.U2D", "SpriteAtlasManager")));
    }

    // The atlas manager's own delegate types ("AtlasRequestCallback", "AtlasCallback").
    kavrin::Class* AtlasDelegateClass(const char* name)
    {
        // Opaque cursor that the call advances. It must start as null and stay the same variable
        // throughout the loop; a null class ends the walk, and an unknown name gives nullptr.
        void* iterator = nullptr;
        while (kavrin::Class* klass = kavrin_class_get_nested_types(scripttest::CoreClass("ZolvaEngine.U2D", "SpriteAtlasManager"), &iterator))
            if (std::string(kavrin_class_get_name(klass)) == name)
                return klass;
        return nullptr;
    }

    // The target is null because the probe methods are static. params must equal the registered
    // parameter count, or the lookup won't find the method.
    kavrin::Object* ProbeDelegate(kavrin::Class* type, const char* method, int params)
    {
        kavrin::Class* probe = kavrin_class_from_name(kavrin_image_loaded(kAssembly), "SPS", "Probe");
        return kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(probe, method, params));
    }

    // Makes a textureless 8 x 8 sprite and sets its tag and key, but leaves AwakeFromLoad to the
    // caller, since that is the step that queues the tag. The caller also destroys the sprite.
    Sprite* TaggedSprite(const char* tag, const SpriteRenderDataKey& key)
    {
        Sprite* s = CreateObjectFromCode<Sprite>();
        s->SetupFromTexture(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1, false);
        s->GetAtlasTagsForWrite().push_back(core::string(tag));
        s->SetRenderDataKey(key);
        return s;
    }

    // Only the first GUID word varies and the second half stays 77, so two keys differ exactly
    // when their a differs.
    SpriteRenderDataKey AtlasKey(uint32_t a)
    {
        SettingsGUID g;
        g.data[0] = a;
        return SpriteRenderDataKey(g, 77);
    }

    kavrin::Method* AtlasMethod(const char* klass, const char* name, std::initializer_list<const char*> params)
    {
        return scripttest::FindMember(scripttest::CoreClass("ZolvaEngine.U2D", klass), name, params);
    }
}

TEST_F(SpriteScripting, ScriptListenerSuppliesTheAtlasInTheFrameItIsRequested)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(nullptr, manager);
    AtlasEvents* events = AtlasManagerEvents();
    ASSERT_NE(nullptr, events);
    events->atlasRequested = nullptr;
    events->atlasRegistered = nullptr;

    // No listener: the request answers false and the sprite waits.
    Sprite* waiting = TaggedSprite("late", AtlasKey(1));
    waiting->AwakeFromLoad(kAwakeFromLoadDefault);
    {
        LogCapture log;
        // With no listener the tag isn't dropped: "late" stays queued and is asked for again by
        // the next Update, ahead of "now".
        manager->Update();
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "SpriteAtlasManager.atlasRequested wasn't listened to while late requested."));
    }
    EXPECT_EQ(1u, manager->GetWaitingSprites().count("late"));

    // A listener: it is asked for every queued tag in order and registers "now" at once.
    SpriteAtlas* atlas = CreateObjectFromCode<SpriteAtlas>();
    atlas->SetTag("now");
    // These values differ from the sprite's own 8 x 8 rectangle and cleared settings, so the
    // checks after Update can tell that the record was copied.
    SpriteAtlasData record;
    record.textureRect = Rectf(64, 32, 16, 8);
    record.settingsRaw = 0x41;
    atlas->AddRenderData(AtlasKey(2), record);
    g_SuppliedAtlas = ScriptingWrapperFor(atlas);
    ASSERT_NE(nullptr, g_SuppliedAtlas);
    events->atlasRequested = ProbeDelegate(AtlasDelegateClass("AtlasRequestCallback"), "OnRequested", 2);
    Sprite* bound = TaggedSprite("now", AtlasKey(2));
    bound->AwakeFromLoad(kAwakeFromLoadDefault);
    // Waking the sprite only queues its tag; the atlas record isn't applied before Update runs.
    EXPECT_EQ(Rectf(0, 0, 8, 8), bound->GetRenderData().textureRect);
    g_RequestedTags.clear();
    manager->Update();
    EXPECT_EQ((std::vector<std::string> { "late", "now" }), g_RequestedTags);
    // One Update covers the whole path: the manager asks, the listener calls the register
    // callback, and the sprite waiting under "now" takes the record stored under its key.
    EXPECT_EQ(Rectf(64, 32, 16, 8), bound->GetRenderData().textureRect);
    EXPECT_EQ(0x41u, bound->GetRenderData().settingsRaw);
    EXPECT_EQ(atlas->GetInstanceID(), bound->GetSpriteAtlas().GetInstanceID());
    // "late" has left the queue too, although its request brought no atlas: having been put to a
    // listener is enough.
    EXPECT_TRUE(manager->GetQueuedTags().empty());

    // CanBindTo from script: the key decides; a null sprite gives false.
    kavrin::Method* canBind = AtlasMethod("SpriteAtlas", "CanBindTo", {"sprite"});
    // The atlas holds one record, under key 2. The bound sprite carries that key, while the
    // waiting one has key 1.
    EXPECT_TRUE(Invoke<bool>(canBind, g_SuppliedAtlas, ScriptingWrapperFor(bound)));
    EXPECT_FALSE(Invoke<bool>(canBind, g_SuppliedAtlas, ScriptingWrapperFor(waiting)));
    // The cast gives Invoke an object pointer; a bare nullptr would be deduced as std::nullptr_t.
    EXPECT_FALSE(Invoke<bool>(canBind, g_SuppliedAtlas, static_cast<kavrin::Object*>(nullptr)));

    // A throwing atlasRegistered listener: logged once with its prefix; the registration stands.
    events->atlasRegistered = ProbeDelegate(AtlasDelegateClass("AtlasCallback"), "OnRegisteredThrows", 1);
    kavrin::Method* registerMethod = AtlasMethod("SpriteAtlasManager", "Register", {"spriteAtlas"});
    {
        LogCapture log;
        // The listener's exception must not come out of Register: an empty type means that nothing
        // was raised to the caller.
        EXPECT_EQ("", RaisedBy([&] { Invoke<void>(registerMethod, nullptr, g_SuppliedAtlas); }).type);
        ASSERT_EQ(1u, log.Count(kLogTypeException));
        bool prefixed = false;
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the message is left open.
        for (const CapturedLogEntry& e : log.Entries())
            prefixed = prefixed || e.message.rfind("Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.", 0) == 0;
        EXPECT_TRUE(prefixed);
    }
    // The atlas was already registered through the request, so this second Register must not add
    // it again.
    EXPECT_EQ(1u, manager->GetRegisteredAtlases().at("now").size());

    // A destroyed atlas: Register does nothing and calls no script (the throwing listener stays quiet),
    // and CanBindTo on it raises.
    SpriteAtlas* gone = CreateObjectFromCode<SpriteAtlas>();
    gone->SetTag("gone");
    // Fetched before the destruction, while there is still a native atlas to get a wrapper for.
    kavrin::Object* goneWrapper = ScriptingWrapperFor(gone);
    DestroySingleObject(gone);
    {
        LogCapture log;
        EXPECT_EQ("", RaisedBy([&] { Invoke<void>(registerMethod, nullptr, goneWrapper); }).type);
        EXPECT_EQ("", RaisedBy([&] { Invoke<void>(registerMethod, nullptr, static_cast<kavrin::Object*>(nullptr)); }).type);
        EXPECT_EQ(0u, log.Count(kLogTypeException));
    }
    EXPECT_EQ(0u, manager->GetRegisteredAtlases().count("gone"));
    // Here the destroyed atlas is the receiver, which raises, whereas Register takes it as an
    // argument and quietly returns.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<bool>(canBind, goneWrapper, ScriptingWrapperFor(bound)); }).type);

    // The events are static, so a probe delegate left here would still be called by a later test
    // in this process.
    events->atlasRequested = nullptr;
    events->atlasRegistered = nullptr;
    DestroySingleObject(bound);
    DestroySingleObject(waiting);
    DestroySingleObject(atlas);
}
