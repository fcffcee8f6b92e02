// The widget library's masking and scaling over real engine objects (materials made from the UI
// shader's own source, canvases, canvas renderers, rectangle transforms), in its own process:
// the stencil variants and their reference counts, the stencil values of nested masks, the depth
// limit, rectangular clipping and culling, mesh effects and the canvas scaler's factors.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/MeshEffects.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Scripts/UI/StencilShaderNames.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace WidgetMaskingTests
{
// A maskable graphic drawing its rectangle (the base class's quad).
struct QuadGraphic
{
    // The base has to stay the first member: Attach returns the script instance of this class cast
    // to a MaskableGraphic pointer, which works only while both start at the same address.
    ZolvaEngine::UI::MaskableGraphic base;
};
void QuadGraphic_ctor(QuadGraphic* self) { ZolvaEngine::UI::MaskableGraphic_ctor(&self->base); }
// Filled by the listener below, in the order of the events. It is shared by the whole process, so
// a test clears it once its listener is attached and its objects are set up.
std::vector<bool> g_CullEvents;
void Record_CullChanged(bool cull) { g_CullEvents.push_back(cull); }

// An effect whose vertex-helper form raises.
struct RaisingEffect
{
    ZolvaEngine::UI::BaseMeshEffect base;
};
void RaisingEffect_ctor(RaisingEffect*) {}
// Raises from the form that receives the helper. The mesh form of the base class calls this
// override while it holds a helper, so the exception passes through its clean-up.
void RaisingEffect_ModifyMesh(RaisingEffect*, ZolvaEngine::UI::VertexHelper*) { kavrin_raise_invalid_operation("effect failed"); }
}

// The signature strings tie the C++ functions to script members. Declaring ModifyMesh(vh) as an
// override is what lets the base class's mesh form reach the raising function.
KAVRIN_BEGIN_CLASS(WidgetMaskingTests_RaisingEffect, WidgetMaskingTests::RaisingEffect, "WidgetMaskingTests.dll",
                   "public class WidgetMaskingTests.RaisingEffect : ZolvaEngine.UI.BaseMeshEffect")
    KAVRIN_METHOD(WidgetMaskingTests::RaisingEffect_ctor, "public .ctor()")
    KAVRIN_METHOD(WidgetMaskingTests::RaisingEffect_ModifyMesh, "public override ModifyMesh(vh)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(WidgetMaskingTests_QuadGraphic, WidgetMaskingTests::QuadGraphic, "WidgetMaskingTests.dll",
                   "public class WidgetMaskingTests.QuadGraphic : ZolvaEngine.UI.MaskableGraphic")
    KAVRIN_METHOD(WidgetMaskingTests::QuadGraphic_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(WidgetMaskingTests_Record, kavrin::Object, "WidgetMaskingTests.dll", "public static class WidgetMaskingTests.Record")
    KAVRIN_METHOD(WidgetMaskingTests::Record_CullChanged, "public static CullChanged(cull)")
KAVRIN_END_CLASS()

TestBootOptions GetTestBootOptions()
{
    // Boot leaves static initialisation out. SetUpTestSuite runs it as its first step, before it
    // registers the classes and starts the object layer.
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace WidgetMaskingTests
{
// Has to match the assembly name in the class registrations above, because the fixture adds this
// name to the manager's assembly list before the start-up pass.
const char kAssembly[] = "WidgetMaskingTests.dll";
namespace ui = ZolvaEngine::UI;
using ScriptMaterial = ZolvaEngine::Material;

::Material* NativeMaterial(ScriptMaterial* script)
{
    // Goes from the script wrapper to an instance id and from there to the object. A null script,
    // an id without an object and an object of another type all give null, and the callers test
    // for that.
    if (script == nullptr)
        return nullptr;
    Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(reinterpret_cast<kavrin::Object*>(script)));
    return native != nullptr ? dynamic_zolva_cast<::Material>(native) : nullptr;
}

// Uses the engine's own equality, under which a wrapper whose native object was destroyed equals
// null. Comparing the pointer would not do, since the wrapper stays at its address after the
// destruction.
bool ScriptAlive(ScriptMaterial* script) { return !ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(script), nullptr); }

class WidgetMasking : public testing::Test
{
protected:
    // Every suite of the program derives from this one: the runtime starts once.
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started)
            return;
        // Set before the work starts, so a failed start is not tried again by the next suite that
        // derives from this fixture.
        started = true;
        // The widget library's assembly and the UI module's, whose classes (canvases, canvas
        // renderers) the component searches map to engine types.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests("ZolvaEngine.UIModule.dll", 4);
        for (const char* assembly : {ZolvaEngine::kUIAssembly, kAssembly})
        {
            // The two lists are extended together, one type entry for each name, so that they stay
            // the same length. Both assemblies have to be listed before PostLoadStartup runs.
            manager->GetAssemblyNames().push_back(assembly);
            manager->GetAssemblyTypes().push_back(0);
        }
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The capture is limited to this block, so what later steps and the tests log is not
            // swallowed by it.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        ASSERT_EQ(0, kavrin_startup_error_count());
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        // RunDeferredDestruction works through this manager, so without one no test could carry
        // out a pending destruction.
        if (!GetDelayedCallManagerPtr())
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        // Canvases batch their renderers in jobs.
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    // Script destruction is deferred to the next delayed-call pass.
    static void RunDeferredDestruction() { GetDelayedCallManager().Update(0xFFFF); }

    void SetUp() override
    {
        // The device is a member of the fixture and is installed before the shaders are made.
        // TearDown uninstalls it last, because the pointer would otherwise outlive the fixture.
        SetRealGfxDevice(&m_Device);
        // The variant cache belongs to the process. Starting from an empty one makes the entry
        // counts in a test its own.
        ui::StencilMaterial_ClearAll();
        std::string error;
        m_UIShader = CreateShaderFromSource(ContentBuilder::UIDefaultShaderSource(), &error);
        ASSERT_NE(nullptr, m_UIShader) << error;
        // This shader has a colour property and none of the stencil ones, which is what the
        // warning test needs.
        m_PlainShader = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/Plain", "Property _Color Color 1 1 1 1\n").c_str(), &error);
        ASSERT_NE(nullptr, m_PlainShader) << error;
        // Two materials of the same shader, so a test can show that variants are kept apart by
        // base material and not merely by shader.
        m_Base = NewMaterial(m_UIShader, "Base");
        m_Other = NewMaterial(m_UIShader, "Other");
    }

    void TearDown() override
    {
        // The order matters: the cache is emptied and pending destructions run while base
        // materials and shaders still exist, then the handles go, then the native objects, and the
        // shaders after the materials that use them.
        ui::StencilMaterial_ClearAll();
        RunDeferredDestruction();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        // Walks backwards so that later objects go first. Ids are stored instead of pointers
        // because a test may already have destroyed an object; its id then finds nothing and is
        // skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        DestroySingleObject(m_UIShader);
        DestroySingleObject(m_PlainShader);
        SetRealGfxDevice(nullptr);
    }

    // Makes the material through its script constructor, as a script would. The handle is taken
    // before the constructor runs, so the new object is rooted throughout, and the native object's
    // id is recorded for TearDown.
    ScriptMaterial* NewMaterial(Shader* shader, const char* name)
    {
        kavrin::Object* script = kavrin_object_new(scripttest::CoreClass("Material"));
        m_Handles.push_back(kavrin_gchandle_new(script, false));
        scripttest::Invoke<void>(scripttest::M("Material", ".ctor", {"shader"}), script, static_cast<kavrin::Object*>(ScriptingWrapperFor(shader)));
        auto* material = reinterpret_cast<ScriptMaterial*>(script);
        ::Material* native = NativeMaterial(material);
        EXPECT_NE(nullptr, native);
        if (native != nullptr)
        {
            // The name is more than a label: the tests expect it inside variant names, as in
            // "(Base)", and in the warning about an unusable shader.
            native->SetName(name);
            m_Objects.push_back(native->GetInstanceID());
        }
        return material;
    }

    // Counts the distinct variants in the cache, not their holders: two equal requests make one
    // entry with a count of 2.
    int32_t EntryCount() { return kavrin::list_detail::GetCount(ui::StencilMaterial_Entries()); }

    GfxDevice m_Device;
    Shader* m_UIShader = nullptr;
    Shader* m_PlainShader = nullptr;
    ScriptMaterial* m_Base = nullptr;
    ScriptMaterial* m_Other = nullptr;
    // Wrappers and native objects end separately: these handles keep the managed side alive, while
    // m_Objects lists the native objects to destroy.
    std::vector<uint32_t> m_Handles;
    std::vector<InstanceID> m_Objects;
};

// The stencil state a variant carries, read back from the engine material.
struct StencilState
{
    // The numbers are floats because the material stores them as float properties. Integer
    // expectations are converted before they are compared.
    float ref, op, comp, readMask, writeMask, colorMask, alphaClip;
    bool keyword;
};

StencilState StateOf(ScriptMaterial* script)
{
    ::Material* m = NativeMaterial(script);
    // A missing material reads as all zeros with the keyword off, so a test that expects a real
    // variant fails on its values instead of following a null pointer.
    if (m == nullptr)
        return {};
    return {m->GetFloat(PropertyNameToID(ui::kStencilRefProperty)),       m->GetFloat(PropertyNameToID(ui::kStencilOpProperty)),
            m->GetFloat(PropertyNameToID(ui::kStencilCompProperty)),      m->GetFloat(PropertyNameToID(ui::kStencilReadMaskProperty)),
            m->GetFloat(PropertyNameToID(ui::kStencilWriteMaskProperty)), m->GetFloat(PropertyNameToID(ui::kColorMaskProperty)),
            m->GetFloat(PropertyNameToID(ui::kUseAlphaClipProperty)),    m->IsKeywordEnabled(ui::kAlphaClipKeyword)};
}

TEST_F(WidgetMasking, AVariantCarriesItsStencilStateInTheShadersProperties)
{
    struct Case
    {
        const char* name;
        int32_t id, op, comp, colorMask, readMask, writeMask;
        bool alphaClip;
    };
    // The expected alpha clipping follows the writing: it is on for the two cases that replace or
    // zero through mask 255, and off where the operation keeps the value or the write mask is 0.
    const Case cases[] = {
        {"outermost mask writes 1", 1, ui::kStencilOpReplace, ui::kCompareAlways, 15, 255, 255, true},
        {"its pop material zeroes", 1, ui::kStencilOpZero, ui::kCompareAlways, 0, 255, 255, true},
        {"a reader under two masks", 3, ui::kStencilOpKeep, ui::kCompareEqual, 15, 3, 0, false},
        {"a writer with write mask 0 clips no alpha", 7, ui::kStencilOpReplace, ui::kCompareEqual, 15, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptMaterial* variant = ui::StencilMaterial_Add(m_Base, c.id, c.op, c.comp, c.colorMask, c.readMask, c.writeMask);
        // The request must hand back a different material. The base is shared by all four cases
        // and must not receive any one case's stencil state.
        ASSERT_NE(m_Base, variant);
        const StencilState s = StateOf(variant);
        EXPECT_EQ(float(c.id), s.ref);
        EXPECT_EQ(float(c.op), s.op);
        EXPECT_EQ(float(c.comp), s.comp);
        EXPECT_EQ(float(c.readMask), s.readMask);
        EXPECT_EQ(float(c.writeMask), s.writeMask);
        EXPECT_EQ(float(c.colorMask), s.colorMask);
        EXPECT_EQ(c.alphaClip ? 1.0f : 0.0f, s.alphaClip);
        EXPECT_EQ(c.alphaClip, s.keyword);
        EXPECT_EQ(61, NativeMaterial(variant)->GetHideFlags()) << "hidden and never saved";
    }
    EXPECT_EQ(4, EntryCount());
    // Asks again for what the first case made, with the masks left out. The count stays at 4
    // because both forms lead to the same entry.
    ScriptMaterial* outer = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    // The name spells out the whole request, with operation and comparison as numbers: replace is
    // 2 and always is 8. The base material's name follows in brackets.
    EXPECT_EQ("Stencil Id 1, Op 2, Comp 8, WriteMask 255, ReadMask 255, ColorMask 15, AlphaClip True (Base)",
              std::string(NativeMaterial(outer)->GetName()));
    EXPECT_EQ(4, EntryCount()) << "the five-argument form is the seven-argument one with masks 255";
}

TEST_F(WidgetMasking, EqualRequestsShareOneVariantUntilTheLastHolderRemovesIt)
{
    ScriptMaterial* first = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    ScriptMaterial* second = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    ScriptMaterial* otherBase = ui::StencilMaterial_Add(m_Other, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    // Differs from the first request only in its read mask, 3 instead of 1, and that is enough for
    // a separate variant. The four requests so far make three entries.
    ScriptMaterial* otherMask = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 3, 0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, otherBase);
    EXPECT_NE(first, otherMask);
    ASSERT_EQ(3, EntryCount());
    // Entry 0 is the first variant made, and its count of 2 stands for the holders first and
    // second, which are the same pointer.
    EXPECT_EQ(2, kavrin::list_detail::GetItem(ui::StencilMaterial_Entries(), 0)->count);

    ui::StencilMaterial_Remove(first);
    EXPECT_EQ(3, EntryCount());
    EXPECT_TRUE(ScriptAlive(first)) << "one holder is left";
    ui::StencilMaterial_Remove(second);
    EXPECT_EQ(2, EntryCount());
    // The entry leaves the cache with the last removal, but the material itself is destroyed only
    // in the deferred pass, so it has to run before the material can be seen as gone.
    RunDeferredDestruction();
    EXPECT_FALSE(ScriptAlive(first)) << "the last holder's removal destroys the variant";
    ui::StencilMaterial_Remove(otherBase);
    ui::StencilMaterial_Remove(otherMask);
    EXPECT_EQ(0, EntryCount());

    // Removing what the cache does not hold changes nothing.
    ScriptMaterial* kept = ui::StencilMaterial_Add(m_Base, 2, ui::kStencilOpKeep, ui::kCompareEqual, 15, 3, 0);
    ui::StencilMaterial_Remove(m_Base);
    ui::StencilMaterial_Remove(nullptr);
    // By now this variant is destroyed and its entry gone. Removing it once more must not touch
    // the count of the variant that is still held.
    ui::StencilMaterial_Remove(first);
    EXPECT_EQ(1, EntryCount());
    ui::StencilMaterial_Remove(kept);
    EXPECT_EQ(0, EntryCount());
}

TEST_F(WidgetMasking, NoStencilAndAllColoursIsTheBaseMaterialAndMakesNoVariant)
{
    struct Case
    {
        int32_t id, colorMask;
        bool variant;
    };
    // The base material comes back only when both conditions hold: an id of 0 or less and the full
    // colour mask 15. Id 0 with mask 14 already needs a variant, and so does id 1 with mask 15.
    const Case cases[] = {{0, 15, false}, {-1, 15, false}, {0, 0, true}, {1, 15, true}, {0, 14, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.colorMask));
        ui::StencilMaterial_ClearAll();
        ScriptMaterial* result = ui::StencilMaterial_Add(m_Base, c.id, ui::kStencilOpKeep, ui::kCompareEqual, c.colorMask);
        EXPECT_EQ(c.variant, result != m_Base);
        EXPECT_EQ(c.variant ? 1 : 0, EntryCount());
    }
    EXPECT_EQ(nullptr, ui::StencilMaterial_Add(nullptr, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15));
    EXPECT_EQ(nullptr, scripttest::Invoke<ScriptMaterial*>(scripttest::FindMember(ZolvaEngine_UI_StencilMaterial, "Add", {"baseMat", "stencilID"}),
                                                           nullptr, m_Base, int32_t{1}))
        << "the obsolete form makes nothing";
    // The one entry is the variant of the last case, id 0 with colour mask 14. The null base and
    // the obsolete form added nothing to it.
    EXPECT_EQ(1, EntryCount());
}

TEST_F(WidgetMasking, AShaderWithoutTheStencilPropertiesIsUsedUnchangedWithAWarning)
{
    ScriptMaterial* plain = NewMaterial(m_PlainShader, "Plain");
    // Starts capturing after the material is made, so the single entry expected below has to come
    // from the request.
    LogCapture log;
    EXPECT_EQ(plain, ui::StencilMaterial_Add(plain, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15));
    EXPECT_EQ(0, EntryCount());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // One warning, although this shader lacks the other stencil properties as well: the check
    // reports the reference property and stops there.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeWarning, entries[0].type);
    EXPECT_EQ(std::string("Material \"Plain\" cannot be used for masking: its shader has no ") + ui::kStencilRefProperty +
                  " property (the stencil reference).",
              entries[0].message);
    EXPECT_EQ(NativeMaterial(plain)->GetInstanceID(), entries[0].instanceID);
}

TEST_F(WidgetMasking, MiscDetachesAndDefersWhilePlayingAndItsImmediateFormDefersToo)
{
    // The deferral checked below is the behaviour while playing, so the test stops here if the
    // player does not report that it plays.
    ASSERT_TRUE(scripttest::Invoke<bool>(scripttest::M("Application", "get_isPlaying", {}), nullptr)) << "the test player plays";
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    m_Objects.push_back(parent->GetInstanceID());
    GameObject* child = CreateGameObject("Doomed", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
    const InstanceID id = child->GetInstanceID();
    // Two effects at different times: the child leaves its parent during the call, so the parent's
    // child count is 0 at once, while the object itself exists until the deferred pass.
    ui::Misc_Destroy(reinterpret_cast<ZolvaEngine::Object*>(ScriptingWrapperFor(child)));
    ASSERT_NE(nullptr, Object::IDToPointer(id)) << "destroyed at the end of the frame";
    EXPECT_EQ(0u, parent->QueryComponent<Transform>()->GetChildrenCount()) << "but detached at once";
    RunDeferredDestruction();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));

    ScriptMaterial* material = NewMaterial(m_UIShader, "Deferred");
    ui::Misc_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(material));
    EXPECT_TRUE(ScriptAlive(material)) << "a variant may still be bound for the frame being built";
    RunDeferredDestruction();
    EXPECT_FALSE(ScriptAlive(material));
    // Neither call has an expectation of its own. Null and an already destroyed material have to
    // be accepted silently, and an exception would fail the test.
    ui::Misc_Destroy(nullptr);
    ui::Misc_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(material));
}

TEST_F(WidgetMasking, ClearAllEmptiesTheCache)
{
    ScriptMaterial* a = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    ui::StencilMaterial_Add(m_Other, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    ASSERT_EQ(2, EntryCount());
    ui::StencilMaterial_ClearAll();
    EXPECT_EQ(0, EntryCount());
    // A holder may give its variant back after the cache was cleared. No entry matches any more,
    // so the call leaves the empty cache as it is.
    ui::StencilMaterial_Remove(a);
    EXPECT_EQ(0, EntryCount());
}

// ---- the canvas scaler ----

int32_t g_ScreenWidth = 1600;
// Together with the width and the density, this is what the replacement screen calls report.
// WidgetScaler::SetUp resets all three, so a test may change them without affecting the next one.
int32_t g_ScreenHeight = 900;
// A density of 0 stands for a screen that does not report one, which makes the scaler use its
// fallback density.
float g_ScreenDpi = 0.0f;
void ScalerDisplaySize(intptr_t display, int32_t& width, int32_t& height)
{
    // Display n (its native pointer) is 1000 + n wide and 500 + n high.
    width = static_cast<int32_t>(1000 + display);
    height = static_cast<int32_t>(500 + display);
}
// This and the next two functions stand in for the engine's screen properties, so the scaler sees
// the global values above and not a real screen.
int32_t ScalerScreenWidth() { return g_ScreenWidth; }
int32_t ScalerScreenHeight() { return g_ScreenHeight; }
float ScalerScreenDpi() { return g_ScreenDpi; }

// Adds one overlay canvas with a scaler on the same object. Tests change settings through Set, run
// a frame's work with Call("Update") and read the result from the engine canvas.
class WidgetScaler : public WidgetMasking
{
protected:
    void SetUp() override
    {
        WidgetMasking::SetUp();
        // The calls are registered by name for the whole process, so a static initialiser does it
        // once, on the first scaler test.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Screen::get_width", &ScalerScreenWidth);
            kavrin::AddInternalCall("ZolvaEngine.Screen::get_height", &ScalerScreenHeight);
            kavrin::AddInternalCall("ZolvaEngine.Screen::get_dpi", &ScalerScreenDpi);
            kavrin::AddInternalCall("ZolvaEngine.Display::GetRenderingExtImpl", &ScalerDisplaySize);
            return true;
        }();
        (void)registered;
        // Reset before the scaler is attached, because enabling it already computes a factor from
        // these values.
        g_ScreenWidth = 1600;
        g_ScreenHeight = 900;
        g_ScreenDpi = 0.0f;
        m_CanvasObject = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Objects.push_back(m_CanvasObject->GetInstanceID());
        m_Canvas = m_CanvasObject->QueryComponent<UI::Canvas>();
        m_Canvas->SetRenderMode(UI::Canvas::kRenderModeOverlay);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The class is set before the component is added, since adding it is what enables the
        // script. By the time GetInstance is read, the scaler has found its canvas.
        behaviour->SetScriptFromClass(ZolvaEngine_UI_CanvasScaler);
        m_CanvasObject->AddComponentInternal(behaviour);
        m_Behaviour = behaviour;
        m_Scaler = reinterpret_cast<ui::CanvasScaler*>(behaviour->GetInstance());
        ASSERT_NE(nullptr, m_Scaler);
    }

    // Runs a script method without arguments by name. Nothing in these tests advances a frame, so
    // a changed setting reaches the canvas only when the test calls Update itself.
    void Call(const char* name) { scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_CanvasScaler, name, {}), m_Scaler); }
    template <class T>
    void Set(const char* name, T value)
    {
        // Writes through the script property, so the setter's clamping applies. Tests that need a
        // value the setter would alter write to the field instead.
        scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_CanvasScaler, name, {"value"}), m_Scaler, value);
    }

    GameObject* m_CanvasObject = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    ui::CanvasScaler* m_Scaler = nullptr;
};

using ScaleMode = ui::CanvasScaler::ScaleMode;
using MatchMode = ui::CanvasScaler::ScreenMatchMode;
using PhysicalUnit = ui::CanvasScaler::Unit;

TEST_F(WidgetScaler, EnablingFindsTheCanvasAndTheDefaultsKeepFactorOne)
{
    EXPECT_EQ(100.0f, m_Scaler->m_ReferencePixelsPerUnit);
    EXPECT_EQ(800.0f, m_Scaler->m_ReferenceResolution.x);
    EXPECT_EQ(600.0f, m_Scaler->m_ReferenceResolution.y);
    EXPECT_EQ(PhysicalUnit::Points, m_Scaler->m_PhysicalUnit);
    EXPECT_EQ(96.0f, m_Scaler->m_FallbackScreenDPI);
    ASSERT_NE(nullptr, m_Scaler->m_Canvas) << "enabling found the canvas of its object";
    // The scaler stores the script wrapper of the canvas, so the engine canvas is turned into its
    // wrapper before the two are compared.
    EXPECT_EQ(static_cast<kavrin::Object*>(ScriptingWrapperFor(m_Canvas)), reinterpret_cast<kavrin::Object*>(m_Scaler->m_Canvas));
    EXPECT_EQ(1.0f, m_Canvas->GetScaleFactor());
    EXPECT_EQ(100.0f, m_Canvas->GetReferencePixelsPerUnit());
}

TEST_F(WidgetScaler, ScreenSizeFactorsFollowTheMatchMode)
{
    // Reference 800 x 600 on a 1600 x 900 screen: width ratio 2, height ratio 1.5.
    const double log2Width = std::log2(2.0), log2Height = std::log2(1.5);
    struct Case
    {
        const char* name;
        MatchMode mode;
        float match;
        double factor;
    };
    // Matching blends the logarithms of the two ratios, which gives their geometric mean at 0.5:
    // the square root of 2 * 1.5, about 1.732, and not 1.75. Expand takes the smaller ratio, 1.5,
    // and shrink the larger, 2.
    const Case cases[] = {
        {"width", MatchMode::MatchWidthOrHeight, 0.0f, 2.0},
        {"height", MatchMode::MatchWidthOrHeight, 1.0f, 1.5},
        {"between", MatchMode::MatchWidthOrHeight, 0.5f, std::pow(2.0, (log2Width + log2Height) / 2.0)},
        {"below the range counts as width", MatchMode::MatchWidthOrHeight, -3.0f, 2.0},
        {"above the range counts as height", MatchMode::MatchWidthOrHeight, 4.0f, 1.5},
        {"expand", MatchMode::Expand, 0.0f, 1.5},
        {"shrink", MatchMode::Shrink, 0.0f, 2.0},
    };
    Set("set_uiScaleMode", ScaleMode::ScaleWithScreenSize);
    Set("set_referencePixelsPerUnit", 50.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set("set_screenMatchMode", c.mode);
        Set("set_matchWidthOrHeight", c.match);
        Call("Update");
        EXPECT_NEAR(c.factor, m_Canvas->GetScaleFactor(), 1e-6);
        EXPECT_EQ(50.0f, m_Canvas->GetReferencePixelsPerUnit());
    }
    // The table computes its middle value with the formula, so this line ties that formula to a
    // written number, the square root of 3.
    EXPECT_NEAR(1.7320508, std::pow(2.0, (log2Width + log2Height) / 2.0), 1e-7);
}

TEST_F(WidgetScaler, ACanvasOnAnotherDisplayFitsThatDisplaysSize)
{
    // Three displays (native pointers 0, 1, 2); the reference is the screen's size, so display 0
    // and any index past the list give factor 1.
    auto* natives = reinterpret_cast<kavrin::ArrayOf<intptr_t>*>(kavrin_array_new(System_IntPtr, 3));
    for (uint32_t i = 0; i < 3; ++i)
        (*natives)[i] = static_cast<intptr_t>(i);
    scripttest::Invoke<void>(scripttest::FindMember(scripttest::CoreClass("Display"), "RecreateDisplayList", {"nativeDisplay"}), nullptr,
                             reinterpret_cast<kavrin::Object*>(natives));
    Set("set_uiScaleMode", ScaleMode::ScaleWithScreenSize);
    Set("set_screenMatchMode", MatchMode::MatchWidthOrHeight);
    // With match 0 the width alone decides, so the heights of the made-up displays have no
    // influence on the factors below.
    Set("set_matchWidthOrHeight", 0.0f);
    Set("set_referenceResolution", ZolvaEngine::Vector2{1600.0f, 900.0f});
    struct Case
    {
        int display;
        double factor;
    };
    // Display 0 takes the screen's width of 1600 and not the 1000 the display call would report,
    // so its factor is 1 and not 0.625. Display 1 is 1001 wide, which gives 1001 / 1600. Indices 3
    // and -1 name no display and fall back to the screen.
    const Case cases[] = {{0, 1.0}, {1, 1001.0 / 1600.0}, {2, 1002.0 / 1600.0}, {3, 1.0}, {-1, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.display);
        m_Canvas->SetTargetDisplay(c.display);
        Call("Update");
        EXPECT_NEAR(c.factor, m_Canvas->GetScaleFactor(), 1e-6);
    }
    // Puts the display list back to a single entry. The list outlives this test, and later scaler
    // tests would otherwise see three displays.
    auto* one = reinterpret_cast<kavrin::ArrayOf<intptr_t>*>(kavrin_array_new(System_IntPtr, 1));
    (*one)[0] = 0;
    scripttest::Invoke<void>(scripttest::FindMember(scripttest::CoreClass("Display"), "RecreateDisplayList", {"nativeDisplay"}), nullptr,
                             reinterpret_cast<kavrin::Object*>(one));
}

TEST_F(WidgetScaler, PhysicalSizeUsesTheScreenDensityOrTheFallback)
{
    struct Case
    {
        const char* name;
        float dpi;
        PhysicalUnit unit;
        double factor;
        double pixelsPerUnit;
    };
    // The factor is the density divided by the units per inch: 326 / 72 for points, 254 / 2.54 =
    // 100 for centimetres, 300 / 6 = 50 for picas. The pixels per unit are 100 times the units per
    // inch over 96, so points give 75. A density of 0 is replaced by 96 first.
    const Case cases[] = {
        {"points at 326 dpi", 326.0f, PhysicalUnit::Points, 326.0 / 72.0, 100.0 * 72.0 / 96.0},
        {"no density: the fallback", 0.0f, PhysicalUnit::Inches, 96.0, 100.0 / 96.0},
        {"centimetres", 254.0f, PhysicalUnit::Centimeters, 100.0, 100.0 * 2.54 / 96.0},
        {"millimetres", 254.0f, PhysicalUnit::Millimeters, 10.0, 100.0 * 25.4 / 96.0},
        {"picas", 300.0f, PhysicalUnit::Picas, 50.0, 100.0 * 6.0 / 96.0},
        {"a unit past the last counts as inches", 200.0f, static_cast<PhysicalUnit>(5), 200.0, 100.0 / 96.0},
        {"a negative unit counts as inches", 150.0f, static_cast<PhysicalUnit>(-1), 150.0, 100.0 / 96.0},
    };
    Set("set_uiScaleMode", ScaleMode::ConstantPhysicalSize);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_ScreenDpi = c.dpi;
        Set("set_physicalUnit", c.unit);
        Call("Update");
        EXPECT_NEAR(c.factor, m_Canvas->GetScaleFactor(), 1e-4);
        EXPECT_NEAR(c.pixelsPerUnit, m_Canvas->GetReferencePixelsPerUnit(), 1e-4);
    }
}

TEST_F(WidgetScaler, AWorldCanvasTakesTheDynamicPixelsPerUnitAndANestedCanvasIsLeftAlone)
{
    Set("set_dynamicPixelsPerUnit", 3.0f);
    // On a world canvas the scale mode makes no difference: all three modes give the dynamic value
    // of 3, and neither screen size nor density enters into it.
    for (ScaleMode mode : {ScaleMode::ConstantPixelSize, ScaleMode::ScaleWithScreenSize, ScaleMode::ConstantPhysicalSize})
    {
        m_Canvas->SetRenderMode(UI::Canvas::kRenderModeWorld);
        Set("set_uiScaleMode", mode);
        Call("Update");
        EXPECT_EQ(3.0f, m_Canvas->GetScaleFactor());
    }

    m_Canvas->SetRenderMode(UI::Canvas::kRenderModeOverlay);
    GameObject* nested = CreateGameObject("Nested", "RectTransform", "Canvas", nullptr);
    nested->QueryComponent<Transform>()->SetParent(m_CanvasObject->QueryComponent<Transform>(), false);
    // Points the scaler's cached canvas at one below the root canvas. The engine canvas in
    // m_Canvas stays the root, so it must keep the 3 from the loop above.
    m_Scaler->m_Canvas = reinterpret_cast<ZolvaEngine::Canvas*>(ScriptingWrapperFor(nested->QueryComponent<UI::Canvas>()));
    // A marker that none of the settings here would produce. If the scaler did any work for the
    // nested canvas, this would change to the factor it wrote, such as 4.
    m_Scaler->m_PrevScaleFactor = 0.5f;
    Set("set_uiScaleMode", ScaleMode::ConstantPixelSize);
    Set("set_scaleFactor", 4.0f);
    Call("Update");
    EXPECT_EQ(3.0f, m_Canvas->GetScaleFactor()) << "a nested canvas's scaler writes nothing";
    EXPECT_EQ(0.5f, m_Scaler->m_PrevScaleFactor);
    m_Scaler->m_Canvas = nullptr;
    Call("Update");
    EXPECT_EQ(0.5f, m_Scaler->m_PrevScaleFactor) << "nor does one without a canvas";
    LogCapture log;
    Call("OnDisable");
    EXPECT_EQ(0u, log.Count()) << "disabling one without a canvas raises nothing";
    EXPECT_EQ(0.5f, m_Scaler->m_PrevScaleFactor);
}

TEST_F(WidgetScaler, TheSettersClampAtTheirLimits)
{
    struct FloatCase
    {
        const char* setter;
        float written;
        float stored;
    };
    // Each limit is tested at zero, just below, on it and just above. For the scale factor 0.0099
    // rises to 0.01 while 0.0101 is kept; for the sprite density 0.99 rises to 1 and 1.5 is kept.
    const FloatCase floats[] = {
        {"set_scaleFactor", 0.0f, 0.01f},   {"set_scaleFactor", 0.01f, 0.01f},    {"set_scaleFactor", 0.0099f, 0.01f},
        {"set_scaleFactor", 0.0101f, 0.0101f}, {"set_defaultSpriteDPI", 0.0f, 1.0f}, {"set_defaultSpriteDPI", 1.0f, 1.0f},
        {"set_defaultSpriteDPI", 0.99f, 1.0f}, {"set_defaultSpriteDPI", 1.5f, 1.5f},
    };
    for (const FloatCase& c : floats)
    {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.written));
        Set(c.setter, c.written);
        const float stored = std::string(c.setter) == "set_scaleFactor" ? m_Scaler->m_ScaleFactor : m_Scaler->m_DefaultSpriteDPI;
        EXPECT_EQ(c.stored, stored);
    }

    struct ResolutionCase
    {
        ZolvaEngine::Vector2 written, stored;
    };
    // Each component keeps its sign and is moved away from zero to at least 0.00001, so -0.000001
    // becomes -0.00001. Zero counts as positive, and so does negative zero. The screen size is
    // divided by this value, so zero must not be stored.
    const ResolutionCase resolutions[] = {
        {{0.0f, -0.000001f}, {0.00001f, -0.00001f}},
        {{0.00001f, -0.00001f}, {0.00001f, -0.00001f}},
        {{0.0000099f, -0.0000099f}, {0.00001f, -0.00001f}},
        {{-0.0f, 640.0f}, {0.00001f, 640.0f}},
        {{0.0000101f, -0.0000101f}, {0.0000101f, -0.0000101f}},
    };
    for (const ResolutionCase& c : resolutions)
    {
        SCOPED_TRACE(std::to_string(c.written.x) + " " + std::to_string(c.written.y));
        Set("set_referenceResolution", c.written);
        EXPECT_EQ(c.stored.x, m_Scaler->m_ReferenceResolution.x);
        EXPECT_EQ(c.stored.y, m_Scaler->m_ReferenceResolution.y);
    }
}

TEST_F(WidgetScaler, DisablingResetsTheCanvasOnlyWhenItsFactorsChanged)
{
    Set("set_scaleFactor", 2.0f);
    Call("Update");
    ASSERT_EQ(2.0f, m_Canvas->GetScaleFactor());
    // The scaler had written 2, which differs from the defaults, so disabling puts the canvas back
    // to factor 1 and 100 pixels per unit.
    m_Behaviour->SetEnabled(false);
    EXPECT_EQ(1.0f, m_Canvas->GetScaleFactor());
    EXPECT_EQ(100.0f, m_Canvas->GetReferencePixelsPerUnit());

    // The scaler last wrote 1 and 100: a canvas changed behind its back keeps its values.
    m_Behaviour->SetEnabled(true);
    m_Behaviour->SetEnabled(false);
    m_Canvas->SetScaleFactor(3.0f);
    m_Canvas->SetReferencePixelsPerUnit(40.0f);
    m_Behaviour->SetEnabled(false);
    // Runs the disabling code once more by hand. It compares with what the scaler last wrote, 1
    // and 100, and not with the canvas, so it sees nothing to reset and leaves 3 and 40 alone.
    Call("OnDisable");
    EXPECT_EQ(3.0f, m_Canvas->GetScaleFactor());
    EXPECT_EQ(40.0f, m_Canvas->GetReferencePixelsPerUnit());
}

TEST_F(WidgetScaler, ZeroScreenOrReferenceSizesNeverReachTheCanvasAsNotANumber)
{
    Set("set_uiScaleMode", ScaleMode::ScaleWithScreenSize);
    Set("set_scaleFactor", 1.0f);
    struct Case
    {
        const char* name;
        int32_t width, height;
        float refX, refY;
    };
    // These are the inputs that upset the ratio and its logarithm: a zero screen width gives a
    // logarithm of minus infinity, zero over zero is not a number, and 1600 / -800 = -2 has no
    // real logarithm.
    const Case cases[] = {
        {"zero screen", 0, 0, 800.0f, 600.0f},
        {"zero screen width", 0, 900, 800.0f, 600.0f},
        {"zero reference read from data", 1600, 900, 0.0f, 0.0f},
        {"zero screen and reference", 0, 0, 0.0f, 0.0f},
        {"negative reference", 1600, 900, -800.0f, 600.0f},
    };
    for (const Case& c : cases)
        for (MatchMode mode : {MatchMode::MatchWidthOrHeight, MatchMode::Expand, MatchMode::Shrink})
            for (float match : {0.0f, 0.5f, 1.0f})
            {
                SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(static_cast<int>(mode)) + " match " + std::to_string(match));
                // The canvas and the scaler's memory of it start each combination at the same
                // finite factor, so a bad value from one combination cannot carry over into the
                // next.
                m_Canvas->SetScaleFactor(1.25f);
                m_Scaler->m_PrevScaleFactor = 1.25f;
                g_ScreenWidth = c.width;
                g_ScreenHeight = c.height;
                m_Scaler->m_ReferenceResolution = {c.refX, c.refY};  // as stored data may hold it, past the setter
                Set("set_screenMatchMode", mode);
                Set("set_matchWidthOrHeight", match);
                Call("Update");
                // The test asks only for a finite factor, not for a particular one. The scaler's
                // remembered factor is checked too, because the next update compares against it.
                EXPECT_TRUE(std::isfinite(m_Canvas->GetScaleFactor())) << m_Canvas->GetScaleFactor();
                EXPECT_TRUE(std::isfinite(m_Scaler->m_PrevScaleFactor)) << m_Scaler->m_PrevScaleFactor;
            }
}

// ---- stencil masks ----

class WidgetMasks : public WidgetMasking
{
protected:
    void SetUp() override
    {
        WidgetMasking::SetUp();
        m_Root = &Node("Canvas", nullptr, "Canvas");
        // Gives the root canvas a known size centred on its origin. The rect mask tests count on
        // it reaching from -200 to 200 across.
        m_Root->QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(400.0f, 300.0f));
    }

    // A null component ends the list of component names early and gives a node with a rectangle
    // transform alone. Such a node has no canvas renderer, so RendererOf must not be used on it.
    GameObject& Node(const char* name, GameObject* parent, const char* component = "CanvasRenderer")
    {
        GameObject* go = CreateGameObject(name, "RectTransform", component, nullptr);
        // Only a node without a parent is recorded for TearDown. The others hang below one that
        // is, and go with it.
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            m_Objects.push_back(go->GetInstanceID());
        return *go;
    }

    // Adds a script component of the given class and returns its instance. The class is set before
    // the component is added, because adding it enables the script. T must be the struct of that
    // class or of a base at its start, as with QuadGraphic and MaskableGraphic.
    template <class T>
    T* Attach(GameObject& go, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        go.AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // A graphic drawing with the base material, and a mask on the same object when asked.
    ui::MaskableGraphic* Graphic(GameObject& go, bool mask = false)
    {
        // The graphic is attached and given its material before the mask, so the mask finds a
        // graphic on its object when it is enabled.
        auto* graphic = Attach<ui::MaskableGraphic>(go, WidgetMaskingTests_QuadGraphic);
        ui::Graphic_set_material(&graphic->base, m_Base);
        if (mask)
            Attach<ui::Mask>(go, ZolvaEngine_UI_Mask);
        return graphic;
    }

    static ui::Mask* MaskOf(GameObject& go)
    {
        kavrin::Object* graphic = static_cast<kavrin::Object*>(ScriptingWrapperFor(&go));
        return reinterpret_cast<ui::Mask*>(ZolvaEngine::GameObject_GetComponentOf(reinterpret_cast<ZolvaEngine::GameObject*>(graphic), ZolvaEngine_UI_Mask));
    }
    static ::UI::CanvasRenderer& RendererOf(GameObject& go) { return *go.QueryComponent<::UI::CanvasRenderer>(); }

    // Asks the mask for its material as a rebuild would. The call has effects: it takes variants
    // from the cache for writing and for undoing the write, and gives the renderer its pop
    // material. Tests call it before they look at either.
    ScriptMaterial* MaskMaterial(GameObject& go)
    {
        return scripttest::Invoke<ScriptMaterial*>(scripttest::FindMember(ZolvaEngine_UI_Mask, "GetModifiedMaterial", {"baseMaterial"}), MaskOf(go), m_Base);
    }
    // The same request to a graphic. It brings the stencil depth up to date if it was marked
    // stale, stores it in m_StencilValue and holds a reading variant in the cache when the depth
    // is above 0.
    ScriptMaterial* GraphicMaterial(ui::MaskableGraphic* graphic)
    {
        return scripttest::Invoke<ScriptMaterial*>(scripttest::FindMember(ZolvaEngine_UI_MaskableGraphic, "GetModifiedMaterial", {"baseMaterial"}),
                                                   graphic, m_Base);
    }

    // A chain of `count` masks under the root canvas, each the child of the one before.
    std::vector<GameObject*> MaskChain(int count)
    {
        // Built from the outside in, so chain[i] is the mask at depth i and has i masks above it.
        std::vector<GameObject*> chain;
        GameObject* parent = m_Root;
        for (int i = 0; i < count; ++i)
        {
            GameObject& node = Node(("Mask" + std::to_string(i)).c_str(), parent);
            Graphic(node, true);
            chain.push_back(&node);
            parent = &node;
        }
        return chain;
    }

    GameObject* m_Root = nullptr;
};

struct ExpectedStencil
{
    // The masks come before the colour mask here, while StencilMaterial_Add takes the colour mask
    // first. Alpha clipping is not part of this comparison.
    int32_t ref, op, comp, readMask, writeMask, colorMask;
};

void ExpectStencil(const ExpectedStencil& expected, ScriptMaterial* material)
{
    const StencilState s = StateOf(material);
    EXPECT_EQ(float(expected.ref), s.ref);
    EXPECT_EQ(float(expected.op), s.op);
    EXPECT_EQ(float(expected.comp), s.comp);
    EXPECT_EQ(float(expected.readMask), s.readMask);
    EXPECT_EQ(float(expected.writeMask), s.writeMask);
    EXPECT_EQ(float(expected.colorMask), s.colorMask);
}

TEST_F(WidgetMasks, NestedMasksWriteTheirBitAndGraphicsReadAllBitsAbove)
{
    const int kDepth = 4;
    std::vector<GameObject*> chain = MaskChain(kDepth);
    for (int depth = 0; depth < kDepth; ++depth)
    {
        SCOPED_TRACE("mask at depth " + std::to_string(depth));
        GameObject& node = *chain[depth];
        ScriptMaterial* mask = MaskMaterial(node);
        // The outermost writes 1 wherever it draws and its pop material zeroes; a mask at depth d
        // sets bit d where the d bits below are set, and its pop material clears bit d again.
        const int32_t bit = 1 << depth;
        // At depth 2 the bit is 4: the mask writes 4 | 3 = 7 through write mask 7 where the two
        // lower bits equal 3. Its pop material writes 3 through the same mask under the same test,
        // which clears the 4 and keeps the lower bits.
        const ExpectedStencil write = depth == 0 ? ExpectedStencil{1, 2, 8, 255, 255, 15} : ExpectedStencil{bit | (bit - 1), 2, 3, bit - 1, bit | (bit - 1), 15};
        const ExpectedStencil pop = depth == 0 ? ExpectedStencil{1, 1, 8, 255, 255, 0} : ExpectedStencil{bit - 1, 2, 3, bit - 1, bit | (bit - 1), 0};
        ExpectStencil(write, mask);
        ui::Mask* component = MaskOf(node);
        // The pop variant is made during the request for the mask's material, so that request has
        // to come first in the loop.
        ExpectStencil(pop, component->m_UnmaskMaterial);
        ::UI::CanvasRenderer& renderer = RendererOf(node);
        ASSERT_EQ(1, renderer.GetPopMaterialCount());
        EXPECT_EQ(NativeMaterial(component->m_UnmaskMaterial)->GetInstanceID(), renderer.GetPopMaterial(0));
        EXPECT_TRUE(renderer.GetHasPopInstruction());
        EXPECT_EQ(m_Base, GraphicMaterial(reinterpret_cast<ui::MaskableGraphic*>(component->m_Graphic)))
            << "a graphic that is an active mask takes its material from the mask";
    }
    // Graphics below n masks draw where the stencil holds all n low bits.
    for (int under = 1; under <= kDepth; ++under)
    {
        SCOPED_TRACE("graphic under " + std::to_string(under) + " masks");
        ui::MaskableGraphic* graphic = Graphic(Node("Leaf", chain[under - 1]));
        // Under three masks this is (1 << 3) - 1 = 7. The graphic keeps the stencil (operation 0),
        // draws where it equals 7 (comparison 3) and writes nothing. The stored m_StencilValue is
        // the depth, 3, and not the bits.
        const int32_t bits = (1 << under) - 1;
        ExpectStencil({bits, 0, 3, bits, 0, 15}, GraphicMaterial(graphic));
        EXPECT_EQ(under, graphic->m_StencilValue);
    }
}

TEST_F(WidgetMasks, EightNestedMasksWorkAndTheNinthLogsAndDrawsUnmasked)
{
    std::vector<GameObject*> chain = MaskChain(9);
    // The eighth mask uses the last of eight bits: 128 added to the 127 of those above makes 255,
    // and it reads through 127.
    ExpectStencil({255, 2, 3, 127, 255, 15}, MaskMaterial(*chain[7]));
    LogCapture log;
    EXPECT_EQ(m_Base, MaskMaterial(*chain[8])) << "depth 8 is past the stencil's bits";
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeError, entries[0].type);
    EXPECT_EQ("A mask nested 8 or more masks deep cannot write the stencil (at most 8 masks nest): it is drawn unmasked.", entries[0].message);
    EXPECT_EQ(chain[8]->GetInstanceID(), entries[0].instanceID);

    // A graphic below all nine still computes its own depth, without a crash.
    ui::MaskableGraphic* leaf = Graphic(Node("Leaf", chain[8]));
    // The graphic counts nine masks and computes (1 << 9) - 1 = 511. The value goes into a float
    // property, so it is stored as it is although it exceeds eight bits.
    ExpectStencil({511, 0, 3, 511, 0, 15}, GraphicMaterial(leaf));
    EXPECT_EQ(9, leaf->m_StencilValue);
}

TEST_F(WidgetMasks, DisabledMaskGraphicsHiddenGraphicsAndSortingCanvasesChangeTheDepth)
{
    std::vector<GameObject*> chain = MaskChain(2);
    GameObject& leafObject = Node("Leaf", chain[1]);
    ui::MaskableGraphic* leaf = Graphic(leafObject);
    // Two masks above give the bits 1 and 2, so the reference is 3. The checks below go to 1 when
    // one mask drops out and return to 3 when it counts again.
    EXPECT_EQ(3.0f, StateOf(GraphicMaterial(leaf)).ref);

    // The outer mask's graphic disabled: that mask does not count.
    ZolvaEngine::Behaviour_set_enabled(&MaskOf(*chain[0])->m_Graphic->base.base.base, false);
    // The depth is kept between requests, so the graphic has to be told to work it out again
    // before the change above it can show.
    ui::MaskableGraphic_RecalculateMasking(leaf);
    EXPECT_EQ(1.0f, StateOf(GraphicMaterial(leaf)).ref);
    EXPECT_EQ(1, leaf->m_StencilValue);
    ZolvaEngine::Behaviour_set_enabled(&MaskOf(*chain[0])->m_Graphic->base.base.base, true);

    // A canvas sorting on its own between the masks ends the count at that canvas.
    AddComponentByName(*chain[1], "Canvas");
    // The walk up from the graphic stops at the canvas that sorts on its own. That canvas sits on
    // the inner mask's object, so the inner mask still counts and the outer one is out of reach.
    chain[1]->QueryComponent<::UI::Canvas>()->SetOverrideSorting(true);
    ui::MaskableGraphic_RecalculateMasking(leaf);
    EXPECT_EQ(1.0f, StateOf(GraphicMaterial(leaf)).ref) << "only the mask on the sorting canvas's object counts";
    chain[1]->QueryComponent<::UI::Canvas>()->SetOverrideSorting(false);
    ui::MaskableGraphic_RecalculateMasking(leaf);
    EXPECT_EQ(3.0f, StateOf(GraphicMaterial(leaf)).ref);

    // Not maskable: depth 0, the base material.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_MaskableGraphic, "set_maskable", {"value"}), leaf, false);
    // Being not maskable wins over the two masks above: the request returns the very material it
    // was given, and the stored depth drops to 0.
    EXPECT_EQ(m_Base, GraphicMaterial(leaf));
    EXPECT_EQ(0, leaf->m_StencilValue);
}

// The mask's cached graphic reads as none once destroyed: a graphic added later is found and
// enables the mask again.
TEST_F(WidgetMasks, AMaskFindsTheGraphicAddedAfterItsCachedOneWasDestroyed)
{
    GameObject& node = Node("masked", m_Root);
    ui::MaskableGraphic* first = Graphic(node, true);
    ui::Mask* mask = MaskOf(node);
    ASSERT_EQ(&first->base, ui::Mask_get_graphic(mask));
    // The mask keeps its reference to the destroyed graphic, and the pointer is not null. Only the
    // engine's notion of a destroyed object tells the mask to search its object again.
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(first));
    ui::MaskableGraphic* second = Graphic(node);
    EXPECT_EQ(&second->base, ui::Mask_get_graphic(mask));
    EXPECT_TRUE(scripttest::Invoke<bool>(scripttest::FindMember(ZolvaEngine_UI_Mask, "MaskEnabled", {}), mask));
}

TEST_F(WidgetMasks, HidingTheMaskGraphicChangesOnlyTheColourMask)
{
    std::vector<GameObject*> chain = MaskChain(2);
    ui::Mask* inner = MaskOf(*chain[1]);
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Mask, "set_showMaskGraphic", {"value"}), inner, false);
    // These are the values of a visible mask at depth 1 (reference 3, read 1, write 3), with the
    // colour mask at 0 instead of 15. The stencil is still written, so graphics below stay masked.
    ExpectStencil({3, 2, 3, 1, 3, 0}, MaskMaterial(*chain[1]));
}

TEST_F(WidgetMasks, TheCacheEmptiesWhenEveryHolderIsDisabled)
{
    std::vector<GameObject*> chain = MaskChain(3);
    std::vector<ui::MaskableGraphic*> leaves;
    for (GameObject* parent : chain)
        leaves.push_back(Graphic(Node("Leaf", parent)));
    // The second round asks for the same materials again. Each holder has to give back its earlier
    // variant as it takes the new one, or the counts would rise and the cache could not become
    // empty at the end.
    for (int round = 0; round < 2; ++round)
    {
        for (GameObject* node : chain)
            MaskMaterial(*node);
        for (ui::MaskableGraphic* leaf : leaves)
            GraphicMaterial(leaf);
    }
    EXPECT_EQ(6 + 3, EntryCount()) << "two materials per mask, one per reading depth, shared on the second round";
    for (GameObject* node : chain)
    {
        ui::Mask* mask = MaskOf(*node);
        // Disabling the mask gives back both of its variants and takes the pop material and pop
        // instruction off the renderer.
        ZolvaEngine::Behaviour_set_enabled(&mask->base.base.base, false);
        EXPECT_EQ(0, RendererOf(*node).GetPopMaterialCount());
        EXPECT_FALSE(RendererOf(*node).GetHasPopInstruction());
    }
    for (ui::MaskableGraphic* leaf : leaves)
        ZolvaEngine::Behaviour_set_enabled(&leaf->base.base.base.base, false);
    EXPECT_EQ(0, EntryCount());
}

// ---- rect masks ----

TEST_F(WidgetMasks, RectMasksClipToTheirIntersectionAndCullWhatLiesOutside)
{
    GameObject& outerObject = Node("Outer", m_Root, nullptr);
    outerObject.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(100.0f, 100.0f));
    auto* outer = Attach<ui::RectMask2D>(outerObject, ZolvaEngine_UI_RectMask2D);
    GameObject& innerObject = Node("Inner", &outerObject, nullptr);
    ::UI::RectTransform& innerRect = *innerObject.QueryComponent<::UI::RectTransform>();
    innerRect.SetSizeDelta(Vector2f(60.0f, 60.0f));
    // The inner mask is 60 wide and centred at 40, so it spans 10 to 70 and sticks out of the
    // outer one on the right. The leaf is a child of it and moves along with it.
    innerRect.SetAnchoredPosition(Vector2f(40.0f, 0.0f));
    auto* inner = Attach<ui::RectMask2D>(innerObject, ZolvaEngine_UI_RectMask2D);
    GameObject& leafObject = Node("Leaf", &innerObject);
    leafObject.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(20.0f, 20.0f));
    ui::MaskableGraphic* leaf = Graphic(leafObject);
    ZolvaEngine::Events::ZolvaEvent1_AddListener(&leaf->m_OnCullStateChanged->base,
        reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
            ZolvaEngine::Events::EventCallbackClass<bool>(), nullptr,
            kavrin_class_get_method_from_name(WidgetMaskingTests_Record, "CullChanged", 1))));
    // Cleared after the objects are set up, so only changes caused by the clipping calls below are
    // recorded.
    g_CullEvents.clear();

    EXPECT_EQ(inner, leaf->m_ParentMask) << "the nearest rect mask clips the graphic";
    // A graphic registers with its nearest rect mask alone, so the outer mask has no targets. It
    // still limits the result, because the inner mask intersects its rectangle with those of the
    // masks above it.
    EXPECT_EQ(0, kavrin::hashset_detail::GetCount(outer->m_ClipTargets));
    ui::RectMask2D_PerformClipping(inner);
    // Outer (-50, -50)..(50, 50), inner (10, -30)..(70, 30): their intersection, as x, y, width, height.
    ::UI::CanvasRenderer& renderer = RendererOf(leafObject);
    ASSERT_TRUE(renderer.GetRectClipping());
    const float* clip = renderer.GetClipRect();
    // The overlap runs from 10 to 50 across and from -30 to 30 up, so the width is 40 and the
    // height 60.
    EXPECT_EQ(10.0f, clip[0]);
    EXPECT_EQ(-30.0f, clip[1]);
    EXPECT_EQ(40.0f, clip[2]);
    EXPECT_EQ(60.0f, clip[3]);
    EXPECT_FALSE(renderer.GetCull()) << "the graphic at (30, -10)..(50, 10) lies inside";

    // Moved wholly outside the outer mask: nothing is left to draw.
    innerRect.SetAnchoredPosition(Vector2f(200.0f, 0.0f));
    // The inner mask now spans 170 to 230 and the outer one ends at 50, so the intersection is
    // empty. The repeated call below finds the graphic already culled and raises no second event.
    ui::RectMask2D_PerformClipping(inner);
    EXPECT_FALSE(renderer.GetRectClipping()) << "no area: rect clipping is switched off";
    EXPECT_TRUE(renderer.GetCull());
    ui::RectMask2D_PerformClipping(inner);
    EXPECT_EQ((std::vector<bool>{true}), g_CullEvents) << "one event per change";

    // Disabling the inner rect mask: the graphic moves to the outer one, unculled, then clipped by it.
    ZolvaEngine::Behaviour_set_enabled(&inner->base.base.base, false);
    EXPECT_EQ(outer, leaf->m_ParentMask);
    // Changing to another rect mask lifts the old culling at once, before the new mask has clipped
    // anything. That is where the second event, false, comes from.
    EXPECT_FALSE(renderer.GetCull());
    EXPECT_EQ((std::vector<bool>{true, false}), g_CullEvents);
    ui::RectMask2D_PerformClipping(outer);
    ASSERT_TRUE(renderer.GetRectClipping());
    EXPECT_EQ(-50.0f, renderer.GetClipRect()[0]);
    EXPECT_EQ(100.0f, renderer.GetClipRect()[2]);
}

TEST_F(WidgetMasks, TheCommonClipRectangleOfRectMasksHasAnAreaOrIsInvalid)
{
    struct MaskRect
    {
        float x, y, width, height;  // centre and size under the canvas
    };
    struct Case
    {
        const char* name;
        std::vector<MaskRect> masks;
        bool valid;
        ZolvaEngine::Rect expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the overlapping case the masks span -50 to 50 and 20 to 60, which leaves 20 to 50, a
    // width of 30. A centre of 60 with width 20 starts exactly at 50, so the shared width is 0 and
    // the result is invalid, as it is with a real gap.
    const std::vector<Case> cases = {
        {"no masks", {}, false, {0, 0, 0, 0}},
        {"one mask", {{0, 0, 100, 40}}, true, {-50, -20, 100, 40}},
        {"overlapping", {{0, 0, 100, 40}, {40, 0, 40, 40}}, true, {20, -20, 30, 40}},
        {"touching: width 0", {{0, 0, 100, 40}, {60, 0, 20, 40}}, false, {0, 0, 0, 0}},
        {"one past touching", {{0, 0, 100, 40}, {61, 0, 20, 40}}, false, {0, 0, 0, 0}},
        {"zero size", {{0, 0, 0, 40}}, false, {0, 0, 0, 0}},
        {"not a number", {{0, 0, 100, 40}, {0, 0, nan, 40}}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* list = reinterpret_cast<ui::RectMaskList*>(kavrin_object_new(List_UIRectMask2D));
        m_Handles.push_back(kavrin_gchandle_new(&list->header, false));
        for (const MaskRect& r : c.masks)
        {
            // The masks are siblings under the root and not nested. The function works from the
            // list it is given, so the hierarchy does not matter here.
            GameObject& node = Node("Rect", m_Root, nullptr);
            node.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(r.width, r.height));
            node.QueryComponent<::UI::RectTransform>()->SetAnchoredPosition(Vector2f(r.x, r.y));
            kavrin::list_detail::Add(list, Attach<ui::RectMask2D>(node, ZolvaEngine_UI_RectMask2D));
        }
        // Starts as the opposite of the expected answer, so the case passes only if the call
        // really writes the flag.
        bool valid = !c.valid;
        const ZolvaEngine::Rect r = scripttest::Invoke<ZolvaEngine::Rect>(
            scripttest::FindMember(ZolvaEngine_UI_Clipping, "FindCullAndClipWorldRect", {"rectMaskParents", "validRect"}), nullptr, list, &valid);
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(c.expected.m_XMin, r.m_XMin);
        EXPECT_EQ(c.expected.m_YMin, r.m_YMin);
        EXPECT_EQ(c.expected.m_Width, r.m_Width);
        EXPECT_EQ(c.expected.m_Height, r.m_Height);
    }
}

TEST_F(WidgetMasks, EnablingAMaskAboveMakesTheGraphicsBelowRecomputeTheirStencil)
{
    GameObject& parent = Node("Parent", m_Root);
    ui::MaskableGraphic* parentGraphic = Graphic(parent);
    GameObject& leafObject = Node("Leaf", &parent);
    ui::MaskableGraphic* leaf = Graphic(leafObject);
    EXPECT_EQ(m_Base, GraphicMaterial(leaf));
    EXPECT_FALSE(leaf->m_ShouldRecalculateStencil);
    // Cleared by hand, because no material was requested for the parent's graphic, and that
    // request is what clears the flag for the leaf.
    parentGraphic->m_ShouldRecalculateStencil = false;

    // Attaching the mask enables it, and enabling is what notifies the graphics below. No
    // recalculation is requested by the test itself.
    ui::Mask* mask = Attach<ui::Mask>(parent, ZolvaEngine_UI_Mask);
    EXPECT_TRUE(leaf->m_ShouldRecalculateStencil) << "the graphic below is told";
    EXPECT_FALSE(parentGraphic->m_ShouldRecalculateStencil) << "the mask's own object is skipped";
    EXPECT_TRUE(RendererOf(parent).GetHasPopInstruction());
    ExpectStencil({1, 0, 3, 1, 0, 15}, GraphicMaterial(leaf));

    ZolvaEngine::Behaviour_set_enabled(&mask->base.base.base, false);
    EXPECT_TRUE(leaf->m_ShouldRecalculateStencil);
    // With the mask off, the depth is 0 again and the base material comes back from this request.
    EXPECT_EQ(m_Base, GraphicMaterial(leaf));
    // The mask gave back its two; the graphic keeps its reading variant until it is disabled.
    EXPECT_EQ(1, EntryCount());
    ZolvaEngine::Behaviour_set_enabled(&leaf->base.base.base.base, false);
    EXPECT_EQ(0, EntryCount());
}

TEST_F(WidgetMasks, ARectMaskClipsNeitherItsOwnGraphicNorOnesBehindASortingCanvas)
{
    GameObject& maskObject = Node("RectMask", m_Root);
    ui::MaskableGraphic* own = Graphic(maskObject);
    auto* rectMask = Attach<ui::RectMask2D>(maskObject, ZolvaEngine_UI_RectMask2D);
    GameObject& sorted = Node("Sorted", &maskObject);
    AddComponentByName(sorted, "Canvas");
    sorted.QueryComponent<::UI::Canvas>()->SetOverrideSorting(true);
    GameObject& behind = Node("Behind", &sorted);
    ui::MaskableGraphic* behindGraphic = Graphic(behind);
    GameObject& plain = Node("Plain", &maskObject);
    ui::MaskableGraphic* plainGraphic = Graphic(plain);

    // These two graphics are asked to look for a rect mask again, so a null result is a decision
    // and not merely the state left from their creation. The plain graphic found its mask when it
    // was enabled.
    ui::MaskableGraphic_RecalculateClipping(own);
    ui::MaskableGraphic_RecalculateClipping(behindGraphic);
    EXPECT_EQ(nullptr, own->m_ParentMask) << "own object skipped";
    EXPECT_EQ(nullptr, behindGraphic->m_ParentMask) << "a sorting canvas between";
    EXPECT_EQ(rectMask, plainGraphic->m_ParentMask);
    // The set holds the plain graphic alone: the mask's own graphic and the one behind the sorting
    // canvas were not registered.
    EXPECT_EQ(1, kavrin::hashset_detail::GetCount(rectMask->m_ClipTargets));

    // The setting alone is followed by an explicit recalculation, after which the graphic is gone
    // from the mask's set as well as having no parent mask.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_MaskableGraphic, "set_maskable", {"value"}), plainGraphic, false);
    ui::MaskableGraphic_RecalculateClipping(plainGraphic);
    EXPECT_EQ(nullptr, plainGraphic->m_ParentMask) << "a graphic that is not maskable leaves its rect mask";
    EXPECT_EQ(0, kavrin::hashset_detail::GetCount(rectMask->m_ClipTargets));
}

TEST_F(WidgetMasks, CullingTestsTheClipRectAgainstTheGraphicsRootCanvasRect)
{
    GameObject& node = Node("Graphic", m_Root);
    node.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(20.0f, 20.0f));
    ui::MaskableGraphic* graphic = Graphic(node);
    // The graphic is 20 by 20 around the canvas centre, so its rectangle runs from -10 to 10 both
    // ways. The cases below are laid out against these edges.
    const ZolvaEngine::Rect root = ui::MaskableGraphic_get_rootCanvasRect(graphic);
    EXPECT_EQ(-10.0f, root.m_XMin);
    EXPECT_EQ(20.0f, root.m_Width);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        ZolvaEngine::Rect clip;
        bool valid, culled;
    };
    // A clip rectangle starting at x = 10 only touches the right edge and culls. The negative size
    // turns 50 and -60 into the span -10 to 50, which does overlap. Comparisons with not-a-number
    // are false, so that case counts as no overlap.
    const Case cases[] = {
        {"overlapping", {0, 0, 50, 50}, true, false},
        {"invalid always culls", {0, 0, 50, 50}, false, true},
        {"touching only", {10, -10, 50, 20}, true, true},
        {"negative size still overlaps", {50, 50, -60, -60}, true, false},
        // The engine's overlap rule: a point strictly inside overlaps; an empty intersection comes
        // with validRect false, which is what culls it.
        {"zero rectangle inside", {0, 0, 0, 0}, true, false},
        {"zero rectangle outside", {30, 30, 0, 0}, true, true},
        {"not a number", {nan, 0, 50, 50}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::MaskableGraphic_Cull(graphic, c.clip, c.valid);
        EXPECT_EQ(c.culled, RendererOf(node).GetCull());
    }
    // A graphic of no size is a point: inside a clip rectangle it stays, outside it is culled.
    node.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(0.0f, 0.0f));
    // The graphic is now the single point (0, 0). It lies strictly inside -5 to 5, and outside a
    // rectangle that starts at 5.
    ui::MaskableGraphic_Cull(graphic, {-5, -5, 10, 10}, true);
    EXPECT_FALSE(RendererOf(node).GetCull());
    ui::MaskableGraphic_Cull(graphic, {5, 5, 10, 10}, true);
    EXPECT_TRUE(RendererOf(node).GetCull());
}

TEST_F(WidgetMasks, ARectMaskOffAScreenCanvasCullsItsTargetsButNotOnAWorldCanvas)
{
    GameObject& maskObject = Node("RectMask", m_Root, nullptr);
    ::UI::RectTransform& maskRect = *maskObject.QueryComponent<::UI::RectTransform>();
    maskRect.SetSizeDelta(Vector2f(100.0f, 100.0f));
    // The mask spans 950 to 1050, far beyond the canvas edge at 200. The leaf lies inside the
    // mask, so any culling here comes from the mask being off the canvas.
    maskRect.SetAnchoredPosition(Vector2f(1000.0f, 0.0f));  // the root canvas spans -200..200
    auto* rectMask = Attach<ui::RectMask2D>(maskObject, ZolvaEngine_UI_RectMask2D);
    GameObject& leafObject = Node("Leaf", &maskObject);
    leafObject.QueryComponent<::UI::RectTransform>()->SetSizeDelta(Vector2f(20.0f, 20.0f));
    Graphic(leafObject);
    struct Case
    {
        int renderMode;
        bool culled;
    };
    const Case cases[] = {{::UI::Canvas::kRenderModeOverlay, true}, {::UI::Canvas::kRenderModeCamera, true}, {::UI::Canvas::kRenderModeWorld, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderMode);
        m_Root->QueryComponent<::UI::Canvas>()->SetRenderMode(c.renderMode);
        // Forces the clipping to be worked out anew in each case. The mask's rectangle never moves
        // in this loop, so the call could otherwise treat it as unchanged and leave the previous
        // result standing.
        rectMask->m_ForceClip = true;
        rectMask->m_LastClipRectCanvasSpace = {0, 0, 0, 0};
        ui::RectMask2D_PerformClipping(rectMask);
        EXPECT_EQ(c.culled, RendererOf(leafObject).GetCull());
        EXPECT_TRUE(RendererOf(leafObject).GetRectClipping()) << "the clip rectangle itself is valid";
    }
}

// ---- mesh effects ----

using ZolvaEngine::Color32;
using ZolvaEngine::UIVertex;

// Adds a quad graphic and a reusable vertex helper to the mask fixture. An effect test fills the
// helper, runs the effect on it through Modify and examines the resulting triangle list through
// Stream.
class WidgetEffects : public WidgetMasks
{
protected:
    void SetUp() override
    {
        WidgetMasks::SetUp();
        m_Quad = &Node("Quad", m_Root);
        m_Graphic = Graphic(*m_Quad);
        m_Helper = ui::VertexHelper_New();
        m_Handles.push_back(kavrin_gchandle_new(&m_Helper->header, false));
    }
    void TearDown() override
    {
        // Disposed before the base TearDown, which frees the handle that keeps the helper alive.
        // This gives its lists back to the pools.
        ui::VertexHelper_Dispose(m_Helper);
        WidgetMasks::TearDown();
    }

    // The quad (-50, -50)..(50, 50): corners in the order bottom left, top left, top right,
    // bottom right, two triangles.
    void FillQuad(uint8_t alpha = 255)
    {
        // Clears first, so a test can refill the helper after an effect has replaced its contents.
        // White vertices make the black shadow copies easy to tell from the source.
        ui::VertexHelper_Clear(m_Helper);
        const float corners[4][2] = {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}};
        for (const auto& c : corners)
            ui::VertexHelper_AddVert(m_Helper, ZolvaEngine::Vector3{c[0], c[1], 0.0f}, Color32{255, 255, 255, alpha}, ZolvaEngine::Vector2{0, 0});
        ui::VertexHelper_AddTriangle(m_Helper, 0, 1, 2);
        ui::VertexHelper_AddTriangle(m_Helper, 2, 3, 0);
    }
    std::vector<UIVertex> Stream()
    {
        // Borrows a list from the pool and copies the records out before returning it, since the
        // list must not be used once it is released.
        ui::UIVertexList* list = ui::ValueListPool_Get<UIVertex>();
        ui::VertexHelper_GetUIVertexStream(m_Helper, list);
        std::vector<UIVertex> out;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
            out.push_back(kavrin::list_detail::GetItem(list, i));
        ui::ValueListPool_Release(list);
        return out;
    }
    void Modify(kavrin::Object* effect, kavrin::Class* klass)
    {
        // The parameter name picks the overload: "vh" is the form that works on a helper, while
        // the one taking "mesh" builds its own.
        scripttest::Invoke<void>(scripttest::FindMember(klass, "ModifyMesh", {"vh"}), effect, m_Helper);
    }

    GameObject* m_Quad = nullptr;
    ui::MaskableGraphic* m_Graphic = nullptr;
    ui::VertexHelper* m_Helper = nullptr;
};

// The source triangle list of the quad, as the stream gives it (indices 0 1 2 2 3 0).
const float kQuadStream[6][2] = {{-50, -50}, {-50, 50}, {50, 50}, {50, 50}, {50, -50}, {-50, -50}};

TEST_F(WidgetEffects, AShadowAddsOneOffsetCopyBehindTheSource)
{
    struct Case
    {
        const char* name;
        uint8_t vertexAlpha;
        bool useGraphicAlpha;
        uint8_t copyAlpha;
    };
    // Alpha 0.5 is 127 in 8 bits; with the graphic's alpha it is scaled by the vertex's (integer).
    const Case cases[] = {
        {"opaque source", 255, true, 127},
        {"half source, graphic alpha", 128, true, static_cast<uint8_t>(127 * 128 / 255)},
        {"half source, own alpha", 128, false, 127},
        {"clear source", 0, true, 0},
    };
    auto* shadow = Attach<ui::Shadow>(*m_Quad, ZolvaEngine_UI_Shadow);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        shadow->m_UseGraphicAlpha = c.useGraphicAlpha;
        // Filled again for each case, because the effect leaves twelve vertices behind and a
        // second run would shadow the shadow.
        FillQuad(c.vertexAlpha);
        Modify(reinterpret_cast<kavrin::Object*>(shadow), ZolvaEngine_UI_Shadow);
        const std::vector<UIVertex> out = Stream();
        ASSERT_EQ(12u, out.size()) << "a quad's 6-vertex triangle list becomes 12 vertices";
        EXPECT_EQ(12, ui::VertexHelper_get_currentIndexCount(m_Helper));
        for (int i = 0; i < 6; ++i)
        {
            // The shadow's distance is still its default, one unit right and one down. The copies
            // take the first six places and are therefore drawn before the source.
            EXPECT_EQ(kQuadStream[i][0] + 1.0f, out[i].position.x);
            EXPECT_EQ(kQuadStream[i][1] - 1.0f, out[i].position.y);
            EXPECT_EQ(0, out[i].color.r);
            EXPECT_EQ(c.copyAlpha, out[i].color.a);
            EXPECT_EQ(kQuadStream[i][0], out[6 + i].position.x) << "the source follows, drawn over the copy";
            EXPECT_EQ(kQuadStream[i][1], out[6 + i].position.y);
            EXPECT_EQ(255, out[6 + i].color.r);
            EXPECT_EQ(c.vertexAlpha, out[6 + i].color.a);
        }
    }
}

TEST_F(WidgetEffects, AShadowRangePastTheListIsCutToIt)
{
    auto* shadow = Attach<ui::Shadow>(*m_Quad, ZolvaEngine_UI_Shadow);
    // Found by all six parameter names and called on a bare list, so the range can be chosen
    // freely. The effect itself works on a helper.
    kavrin::Method* apply = scripttest::FindMember(ZolvaEngine_UI_Shadow, "ApplyShadowZeroAlloc", {"verts", "color", "start", "end", "x", "y"});
    struct Case
    {
        int32_t start, end, copies;
    };
    // Six records: a range at the list's end copies all, one past it the same, before 0 from 0.
    const Case cases[] = {{0, 6, 6}, {0, 7, 6}, {-1, 6, 6}, {4, 6, 2}, {5, 4, 0}, {6, 7, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        // Each case starts from a new six-record list, since the call makes the list longer. The
        // end is exclusive: 4 to 6 copies records 4 and 5, while a start at or after the end
        // copies nothing.
        FillQuad();
        ui::UIVertexList* list = ui::ValueListPool_Get<UIVertex>();
        ui::VertexHelper_GetUIVertexStream(m_Helper, list);
        scripttest::Invoke<void>(apply, shadow, reinterpret_cast<kavrin::Object*>(list), Color32{1, 2, 3, 4}, c.start, c.end, 5.0f, 0.0f);
        EXPECT_EQ(6 + c.copies, kavrin::list_detail::GetCount(list));
        ui::ValueListPool_Release(list);
    }
}

TEST_F(WidgetEffects, AnOutlineAddsFourDiagonalCopies)
{
    auto* outline = Attach<ui::Outline>(*m_Quad, ZolvaEngine_UI_Outline);
    outline->base.m_EffectDistance = {2.0f, 3.0f};
    FillQuad();
    Modify(reinterpret_cast<kavrin::Object*>(outline), ZolvaEngine_UI_Outline);
    const std::vector<UIVertex> out = Stream();
    ASSERT_EQ(30u, out.size()) << "a quad becomes 30 vertices";
    // One block of six vertices for each combination of signs of the distance (2, 3), and then the
    // unmoved source. Five blocks make 30 vertices, and the source comes last so that it is drawn
    // on top.
    const float offsets[5][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}, {0, 0}};
    for (int block = 0; block < 5; ++block)
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE("block " + std::to_string(block) + " vertex " + std::to_string(i));
            const UIVertex& v = out[block * 6 + i];
            EXPECT_EQ(kQuadStream[i][0] + offsets[block][0], v.position.x);
            EXPECT_EQ(kQuadStream[i][1] + offsets[block][1], v.position.y);
            // The four copies have the effect's half alpha, 127, and the source keeps its 255.
            // Later copies are made from the source and not from earlier copies, or the alpha
            // would shrink.
            EXPECT_EQ(block < 4 ? 127 : 255, v.color.a);
        }
}

TEST_F(WidgetEffects, DisabledShadowsAndOutlinesLeaveTheGeometry)
{
    auto* shadow = Attach<ui::Shadow>(*m_Quad, ZolvaEngine_UI_Shadow);
    auto* outline = Attach<ui::Outline>(*m_Quad, ZolvaEngine_UI_Outline);
    ZolvaEngine::Behaviour_set_enabled(&shadow->base.base.base.base, false);
    // An outline derives from a shadow, so reaching its behaviour part takes one more step through
    // the bases.
    ZolvaEngine::Behaviour_set_enabled(&outline->base.base.base.base.base, false);
    FillQuad();
    Modify(reinterpret_cast<kavrin::Object*>(shadow), ZolvaEngine_UI_Shadow);
    Modify(reinterpret_cast<kavrin::Object*>(outline), ZolvaEngine_UI_Outline);
    // Four vertices and six indices mean that the helper was not touched at all. Even a pass
    // through the triangle stream without a copy would have left six vertices.
    EXPECT_EQ(4, ui::VertexHelper_get_currentVertCount(m_Helper));
    EXPECT_EQ(6, ui::VertexHelper_get_currentIndexCount(m_Helper));
}

TEST_F(WidgetEffects, TheDistanceIsClampedAndOnlyAChangeOfItMarksTheGraphic)
{
    auto* shadow = Attach<ui::Shadow>(*m_Quad, ZolvaEngine_UI_Shadow);
    kavrin::Method* setDistance = scripttest::FindMember(ZolvaEngine_UI_Shadow, "set_effectDistance", {"value"});
    struct Case
    {
        ZolvaEngine::Vector2 written, stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each component is limited to the range from -600 to 600 on its own, and not-a-number becomes
    // 0. The last case leaves (0, 4) stored, which the checks after the loop depend on.
    const Case cases[] = {
        {{1000, -1000}, {600, -600}}, {{600, -600}, {600, -600}}, {{600.5f, -600.5f}, {600, -600}},
        {{599.5f, -599.5f}, {599.5f, -599.5f}}, {{nan, 4}, {0, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.written.x));
        scripttest::Invoke<void>(setDistance, shadow, c.written);
        EXPECT_EQ(c.stored.x, shadow->m_EffectDistance.x);
        EXPECT_EQ(c.stored.y, shadow->m_EffectDistance.y);
    }

    // The loop has marked the graphic, so the flag is cleared before each check. Writing (0, 4)
    // repeats the stored distance and leaves the flag alone; (0, 5) sets it.
    m_Graphic->base.m_VertsDirty = false;
    scripttest::Invoke<void>(setDistance, shadow, ZolvaEngine::Vector2{0, 4});
    EXPECT_FALSE(m_Graphic->base.m_VertsDirty) << "the same distance marks nothing";
    scripttest::Invoke<void>(setDistance, shadow, ZolvaEngine::Vector2{0, 5});
    EXPECT_TRUE(m_Graphic->base.m_VertsDirty);
    m_Graphic->base.m_VertsDirty = false;
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Shadow, "set_effectColor", {"value"}), shadow, shadow->m_EffectColor);
    EXPECT_TRUE(m_Graphic->base.m_VertsDirty) << "the same colour marks the vertices all the same";
    m_Graphic->base.m_VertsDirty = false;
    // This setter marks the graphic on every write as the colour does, whereas the distance setter
    // compares first.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Shadow, "set_useGraphicAlpha", {"value"}), shadow, true);
    EXPECT_TRUE(m_Graphic->base.m_VertsDirty);
    m_Graphic->base.m_VertsDirty = false;
    ZolvaEngine::Behaviour_set_enabled(&shadow->base.base.base.base, false);
    EXPECT_TRUE(m_Graphic->base.m_VertsDirty) << "disabling an effect rebuilds the graphic without it";
}

TEST_F(WidgetEffects, PositionAsUV1CopiesPositionsEvenWhenDisabled)
{
    auto* effect = Attach<ui::PositionAsUV1>(*m_Quad, ZolvaEngine_UI_PositionAsUV1);
    // The shadow and the outline check whether they are enabled, but this effect does not, so it
    // has to be switched off for the test to show that it still runs.
    ZolvaEngine::Behaviour_set_enabled(&effect->base.base.base.base, false);
    FillQuad();
    Modify(reinterpret_cast<kavrin::Object*>(effect), ZolvaEngine_UI_PositionAsUV1);
    // These are the positions of the four corners in the order FillQuad adds them. The effect
    // rewrites uv1 in place, so the quad is read by vertex index and not as a triangle list.
    const float expected[4][2] = {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}};
    for (int i = 0; i < 4; ++i)
    {
        UIVertex v{};
        ui::VertexHelper_PopulateUIVertex(m_Helper, v, i);
        EXPECT_EQ(expected[i][0], v.uv1.x);
        EXPECT_EQ(expected[i][1], v.uv1.y);
    }
}

TEST_F(WidgetEffects, ARaisingEffectStillGivesItsHelperBackAndAnEffectWithoutGraphicDoesNothing)
{
    // A node with a renderer but no graphic, so the effect has nothing to mark when it is switched
    // off and on.
    GameObject& bare = Node("Bare", m_Root);
    LogCapture log;
    auto* effect = Attach<ui::BaseMeshEffect>(bare, WidgetMaskingTests_RaisingEffect);
    ZolvaEngine::Behaviour_set_enabled(&effect->base.base.base, false);
    ZolvaEngine::Behaviour_set_enabled(&effect->base.base.base, true);
    EXPECT_EQ(0u, log.Count()) << "no graphic: enabling and disabling mark nothing and raise nothing";
    EXPECT_EQ(nullptr, ui::BaseMeshEffect_get_graphic(effect));

    ::Mesh* mesh = CreateObjectFromCode<::Mesh>();
    m_Objects.push_back(mesh->GetInstanceID());
    auto* scriptMesh = static_cast<kavrin::Object*>(ScriptingWrapperFor(mesh));
    // This pool serves as the witness: a helper holds two Vector3 lists while it is alive, so a
    // helper that was not given back would leave the active count 2 higher.
    ui::ObjectPool* pool = ui::ValueListPool_Pool<ZolvaEngine::Vector3>();
    const int32_t active = ui::ObjectPool_get_countActive(pool);
    const scripttest::Raised raised = scripttest::RaisedBy([&] {
        // The form that takes a mesh makes a temporary helper and passes it to the overridden
        // form, which raises. The exception has to reach the caller, and the helper has to be
        // disposed on the way out.
        scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_BaseMeshEffect, "ModifyMesh", {"mesh"}), effect, scriptMesh);
    });
    EXPECT_EQ("System.InvalidOperationException", raised.type);
    EXPECT_EQ(active, ui::ObjectPool_get_countActive(pool)) << "the helper's lists went back to their pools";
}
}
