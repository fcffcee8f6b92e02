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
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/StencilShaderNames.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace WidgetMaskingTests
{
const char kAssembly[] = "WidgetMaskingTests.dll";
namespace ui = ZolvaEngine::UI;
using ScriptMaterial = ZolvaEngine::Material;

::Material* NativeMaterial(ScriptMaterial* script)
{
    if (script == nullptr)
        return nullptr;
    Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(reinterpret_cast<kavrin::Object*>(script)));
    return native != nullptr ? dynamic_zolva_cast<::Material>(native) : nullptr;
}

bool ScriptAlive(ScriptMaterial* script) { return !ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(script), nullptr); }

class WidgetMasking : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!GetDelayedCallManagerPtr())
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
    }

    // Script destruction is deferred to the next delayed-call pass.
    static void RunDeferredDestruction() { GetDelayedCallManager().Update(0xFFFF); }

    void SetUp() override
    {
        SetRealGfxDevice(&m_Device);
        ui::StencilMaterial_ClearAll();
        std::string error;
        m_UIShader = CreateShaderFromSource(ContentBuilder::UIDefaultShaderSource(), &error);
        ASSERT_NE(nullptr, m_UIShader) << error;
        m_PlainShader = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/Plain", "Property _Color Color 1 1 1 1\n").c_str(), &error);
        ASSERT_NE(nullptr, m_PlainShader) << error;
        m_Base = NewMaterial(m_UIShader, "Base");
        m_Other = NewMaterial(m_UIShader, "Other");
    }

    void TearDown() override
    {
        ui::StencilMaterial_ClearAll();
        RunDeferredDestruction();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        DestroySingleObject(m_UIShader);
        DestroySingleObject(m_PlainShader);
        SetRealGfxDevice(nullptr);
    }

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
            native->SetName(name);
            m_Objects.push_back(native->GetInstanceID());
        }
        return material;
    }

    int32_t EntryCount() { return kavrin::list_detail::GetCount(ui::StencilMaterial_Entries()); }

    GfxDevice m_Device;
    Shader* m_UIShader = nullptr;
    Shader* m_PlainShader = nullptr;
    ScriptMaterial* m_Base = nullptr;
    ScriptMaterial* m_Other = nullptr;
    std::vector<uint32_t> m_Handles;
    std::vector<InstanceID> m_Objects;
};

// The stencil state a variant carries, read back from the engine material.
struct StencilState
{
    float ref, op, comp, readMask, writeMask, colorMask, alphaClip;
    bool keyword;
};

StencilState StateOf(ScriptMaterial* script)
{
    ::Material* m = NativeMaterial(script);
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
    ScriptMaterial* outer = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    EXPECT_EQ("Stencil Id 1, Op 2, Comp 8, WriteMask 255, ReadMask 255, ColorMask 15, AlphaClip True (Base)",
              std::string(NativeMaterial(outer)->GetName()));
    EXPECT_EQ(4, EntryCount()) << "the five-argument form is the seven-argument one with masks 255";
}

TEST_F(WidgetMasking, EqualRequestsShareOneVariantUntilTheLastHolderRemovesIt)
{
    ScriptMaterial* first = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    ScriptMaterial* second = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    ScriptMaterial* otherBase = ui::StencilMaterial_Add(m_Other, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 1, 0);
    ScriptMaterial* otherMask = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpKeep, ui::kCompareEqual, 15, 3, 0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, otherBase);
    EXPECT_NE(first, otherMask);
    ASSERT_EQ(3, EntryCount());
    EXPECT_EQ(2, kavrin::list_detail::GetItem(ui::StencilMaterial_Entries(), 0)->count);

    ui::StencilMaterial_Remove(first);
    EXPECT_EQ(3, EntryCount());
    EXPECT_TRUE(ScriptAlive(first)) << "one holder is left";
    ui::StencilMaterial_Remove(second);
    EXPECT_EQ(2, EntryCount());
    RunDeferredDestruction();
    EXPECT_FALSE(ScriptAlive(first)) << "the last holder's removal destroys the variant";
    ui::StencilMaterial_Remove(otherBase);
    ui::StencilMaterial_Remove(otherMask);
    EXPECT_EQ(0, EntryCount());

    // Removing what the cache does not hold changes nothing.
    ScriptMaterial* kept = ui::StencilMaterial_Add(m_Base, 2, ui::kStencilOpKeep, ui::kCompareEqual, 15, 3, 0);
    ui::StencilMaterial_Remove(m_Base);
    ui::StencilMaterial_Remove(nullptr);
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
    EXPECT_EQ(1, EntryCount());
}

TEST_F(WidgetMasking, AShaderWithoutTheStencilPropertiesIsUsedUnchangedWithAWarning)
{
    ScriptMaterial* plain = NewMaterial(m_PlainShader, "Plain");
    LogCapture log;
    EXPECT_EQ(plain, ui::StencilMaterial_Add(plain, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15));
    EXPECT_EQ(0, EntryCount());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeWarning, entries[0].type);
    EXPECT_EQ(std::string("Material \"Plain\" cannot be used for masking: its shader has no ") + ui::kStencilRefProperty +
                  " property (the stencil reference).",
              entries[0].message);
    EXPECT_EQ(NativeMaterial(plain)->GetInstanceID(), entries[0].instanceID);
}

TEST_F(WidgetMasking, ClearAllEmptiesTheCache)
{
    ScriptMaterial* a = ui::StencilMaterial_Add(m_Base, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    ui::StencilMaterial_Add(m_Other, 1, ui::kStencilOpReplace, ui::kCompareAlways, 15);
    ASSERT_EQ(2, EntryCount());
    ui::StencilMaterial_ClearAll();
    EXPECT_EQ(0, EntryCount());
    ui::StencilMaterial_Remove(a);
    EXPECT_EQ(0, EntryCount());
}
}
