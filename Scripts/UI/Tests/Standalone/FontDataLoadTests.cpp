// A text element's font settings record read through the script-field serializer: the sizes of a
// stored record are repaired once it is read, and the fields' former names still load. Over the
// real scripting manager, JSON reader and a script component, in its own process.

#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/FontData.h"

#include <gtest/gtest.h>

#include <string>

// Registers a small script component holding one font settings record, overwrites that record from
// JSON and compares the fields with the expected numbers. The suite setup brings up the native
// layer, the scripting runtime and its manager once, in that order. Each JSON record is then read
// into a component fresh from NewLabel, so whatever the record leaves out still has the
// constructor's default. TearDown destroys the game objects the test made.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace FontDataLoad
{
const char kAssembly[] = "FontDataLoadTests.dll";

// The base object comes first, so the instance pointer of the component can be cast to Label and
// the object header reached through the chain of bases.
struct Label
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::FontData* m_FontData;
};

// Starts each label from the default record; the 10, 40 and 14 expected below for absent fields
// come from here.
void Label_ctor(Label* self) { self->m_FontData = ZolvaEngine::UI::FontData_get_defaultFontData(); }
}

KAVRIN_BEGIN_CLASS(FontDataLoad_Label, FontDataLoad::Label, FontDataLoad::kAssembly, "public class FontDataLoad.Label : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_FontData, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(FontDataLoad::Label_ctor, "public .ctor()")
KAVRIN_END_CLASS()

namespace FontDataLoad
{
using ZolvaEngine::UI::FontData;

class FontDataReadBack : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        const char* argv[] = {"player", nullptr};
        InitializeKavrin("Managed", "Managed", 1, argv);
        ASSERT_EQ(0, kavrin_startup_error_count());
        MonoManager* manager = CreateObjectFromCode<MonoManager>();
        const char* names[] = {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", "ZolvaEngine.TextRenderingModule.dll", ZolvaEngine::kUIAssembly, kAssembly};
        // Runs parallel to names: the loop takes its length from names alone, so a new assembly
        // needs an entry in both.
        const int32_t types[] = {0, 4, 4, 0, 0};
        for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        {
            manager->GetAssemblyNames().push_back(names[i]);
            manager->GetAssemblyTypes().push_back(types[i]);
        }
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        RegisterJSONSerializationBackends();
    }

    // The script class is set before the component is added, and the instance is read last. The
    // game object goes into m_Created, so the reference is good until TearDown.
    Label& NewLabel()
    {
        GameObject* gameObject = CreateGameObject("label", "Transform", nullptr);
        m_Created.push_back(gameObject);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(FontDataLoad_Label);
        gameObject->AddComponentInternal(behaviour);
        return *reinterpret_cast<Label*>(behaviour->GetInstance());
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
    }

    std::vector<GameObject*> m_Created;
};

TEST_F(FontDataReadBack, StoredSizesAreRepairedWhenTheRecordIsRead)
{
    struct Case
    {
        const char* stored;
        int32_t size, min, max;
    };
    // The size is held to 0..300 first, then the minimum is lowered to it and the maximum raised
    // to it. So 20/30/10 reads as 20/20/20, and 500/0/40 becomes 300/0/300. The 300 and 301 rows
    // sit on both sides of the upper bound.
    const Case cases[] = {
        {R"({"m_FontData":{"m_FontSize":500,"m_MinSize":0,"m_MaxSize":40}})", 300, 0, 300},
        {R"({"m_FontData":{"m_FontSize":20,"m_MinSize":30,"m_MaxSize":10}})", 20, 20, 20},
        {R"({"m_FontData":{"m_FontSize":-5,"m_MinSize":3,"m_MaxSize":-9}})", 0, 0, 0},
        {R"({"m_FontData":{"m_FontSize":300,"m_MinSize":300,"m_MaxSize":300}})", 300, 300, 300},
        {R"({"m_FontData":{"m_FontSize":301,"m_MinSize":301,"m_MaxSize":301}})", 300, 300, 300},
        // Former name of the size; the limits keep the defaults 10 and 40.
        {R"({"m_FontData":{"fontSize":8}})", 8, 8, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // A new label for each row: the last row needs untouched limits, not those the row before
        // it stored.
        Label& label = NewLabel();
        ASSERT_TRUE(ScriptObjectFromJSON(c.stored, &label.base.base.base.base.header, FontDataLoad_Label));
        ASSERT_NE(nullptr, label.m_FontData);
        EXPECT_EQ(c.size, label.m_FontData->m_FontSize);
        EXPECT_EQ(c.min, label.m_FontData->m_MinSize);
        EXPECT_EQ(c.max, label.m_FontData->m_MaxSize);
    }
}

TEST_F(FontDataReadBack, TheFormerNamesOfStyleAlignmentAndRichTextLoad)
{
    Label& label = NewLabel();
    // Three former names are mixed with one present name, m_LineSpacing, in a single record. 1.5
    // is exact in binary, so plain equality holds.
    ASSERT_TRUE(ScriptObjectFromJSON(R"({"m_FontData":{"fontStyle":2,"alignment":4,"richText":false,"m_LineSpacing":1.5}})",
                                     &label.base.base.base.base.header, FontDataLoad_Label));
    EXPECT_EQ(ZolvaEngine::FontStyle::Italic, label.m_FontData->m_FontStyle);
    EXPECT_EQ(ZolvaEngine::TextAnchor::MiddleCenter, label.m_FontData->m_Alignment);
    EXPECT_FALSE(label.m_FontData->m_RichText);
    EXPECT_EQ(1.5f, label.m_FontData->m_LineSpacing);
    EXPECT_EQ(14, label.m_FontData->m_FontSize) << "fields the record leaves out keep their values";
}
}
