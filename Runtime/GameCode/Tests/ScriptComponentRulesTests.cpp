// The rules of adding script components, seen through a fake set of script hooks: the script
// asset's state, one instance per game object for classes that say so, and the components a
// script requires (native ones and other scripts).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // Instance layout shared by every script class registered below. It holds nothing but the
    // runtime's object header, because the rules under test look at classes and never at script
    // fields.
    struct FakeScript
    {
        kavrin::Object header;
    };
}

// Script classes of a test assembly. SingleBase allows one instance per game object, for itself
// and its subclasses; Needy requires the native OpsRequired, the script Helper and the script
// Orphan (which has no script asset).
KAVRIN_BEGIN_CLASS(OpsScripts_Mover, FakeScript, "ObjectsTests.dll", "public class OpsScripts.Mover")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_SingleBase, FakeScript, "ObjectsTests.dll", "public class OpsScripts.SingleBase")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_SingleDerived, FakeScript, "ObjectsTests.dll", "public class OpsScripts.SingleDerived : OpsScripts.SingleBase")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_Helper, FakeScript, "ObjectsTests.dll", "public class OpsScripts.Helper")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_Orphan, FakeScript, "ObjectsTests.dll", "public class OpsScripts.Orphan")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_Needy, FakeScript, "ObjectsTests.dll", "public class OpsScripts.Needy")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(OpsScripts_OpsRequired, FakeScript, "ObjectsTests.dll", "public class ZolvaEngine.OpsRequired")
KAVRIN_END_CLASS()

namespace
{
    // The hooks' state: script assets by class, their state codes, and the class each script
    // component was given.
    struct FakeScripts
    {
        // A class without an entry counts as having no script asset, which is how Orphan is set
        // up.
        std::map<ScriptingClassPtr, Object*> assets;
        // State 0 lets a script be added. The negative codes in the first test each refuse it with
        // a message.
        std::map<const Object*, int> states;
        // The reverse of assets. SetUp fills both in the same step, and they have to agree.
        std::map<const Object*, ScriptingClassPtr> assetClasses;
        // Written by SetScript and read back by GetScriptClass. The component address serves only
        // as a key and is not dereferenced.
        std::map<const Zolva::Component*, ScriptingClassPtr> componentClasses;

        // The hooks are plain functions with no user data argument, so they reach the running
        // test's state through this pointer. It is set from SetUp to TearDown, and the hooks use
        // it without a null check.
        static FakeScripts* s_Current;
    };
    FakeScripts* FakeScripts::s_Current = nullptr;

    // Looks the component up with find, so asking about one that was never given a script yields
    // null and adds no entry to the map.
    ScriptingClassPtr GetScriptClass(Zolva::Component& behaviour)
    {
        auto it = FakeScripts::s_Current->componentClasses.find(&behaviour);
        return it != FakeScripts::s_Current->componentClasses.end() ? it->second : nullptr;
    }

    // A script asset that the fake knows decides the class and overrides the scriptClass argument.
    // With a null or unknown script the argument is stored as passed.
    void SetScript(Zolva::Component& behaviour, Object* script, ScriptingClassPtr scriptClass)
    {
        FakeScripts& fake = *FakeScripts::s_Current;
        // The count check comes first because indexing the map with an unknown asset would insert
        // a null class and then use it.
        if (script != nullptr && fake.assetClasses.count(script) != 0)
            scriptClass = fake.assetClasses[script];
        fake.componentClasses[&behaviour] = scriptClass;
    }

    // Returns null for a class with no asset. For the required Orphan this means that no component
    // is added, while the add itself still succeeds.
    Object* FindRuntimeScriptOfClass(ScriptingClassPtr scriptClass)
    {
        auto it = FakeScripts::s_Current->assets.find(scriptClass);
        return it != FakeScripts::s_Current->assets.end() ? it->second : nullptr;
    }

    // Indexing gives 0 for an asset without an entry, so an unknown script counts as one that can
    // be added.
    int GetScriptState(Object& script)
    {
        return FakeScripts::s_Current->states[&script];
    }

    ScriptingClassPtr GetScriptAssetClass(Object& script)
    {
        return FakeScripts::s_Current->assetClasses[&script];
    }

    // Returns the class that sets the limit, not the class asked about: SingleDerived yields
    // SingleBase, so the base and its subclass compete for one place. Null means the class may be
    // added repeatedly.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass)
    {
        const bool single = scriptClass == OpsScripts_SingleBase.get() || scriptClass == OpsScripts_SingleDerived.get();
        return single ? OpsScripts_SingleBase.get() : nullptr;
    }

    // The order of the entries matters, since the tests expect the components in this order. The
    // null entry and Orphan sit among the usable ones to show that neither ends the list nor fails
    // the add: Needy brings in OpsRequired and Helper only.
    void GetRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out)
    {
        if (scriptClass != OpsScripts_Needy.get())
            return;
        out.push_back(OpsScripts_OpsRequired.get());
        out.push_back(nullptr);
        out.push_back(OpsScripts_Helper.get());
        out.push_back(OpsScripts_Orphan.get());
    }

    // Links a native type to the script class that names it, so a requirement written as a script
    // class can lead to a native component. Types are compared by address, and types other than
    // OpsRequired have no counterpart here.
    ScriptingClassPtr GetScriptingClassOfNativeType(const RTTI& type)
    {
        return &type == TypeOf<OpsRequired>() ? OpsScripts_OpsRequired.get() : nullptr;
    }

    class ScriptComponentRulesTest : public ObjectOperationsFixture
    {
    protected:
        // Installs the fake hooks and makes one addable script asset per class. The runtime has to
        // start before the loop, because starting it builds the script classes whose pointers
        // become the map keys.
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            StartScriptRuntimeForObjectTests();
            FakeScripts::s_Current = &m_Fake;
            // Starts from a default table, so hooks that are not assigned below keep their default
            // values.
            m_Services = ScriptComponentServices();
            m_Services.getScriptClass = &GetScriptClass;
            m_Services.setScript = &SetScript;
            m_Services.findRuntimeScript = &FindRuntimeScriptOfClass;
            m_Services.getScriptState = &GetScriptState;
            m_Services.getScriptAssetClass = &GetScriptAssetClass;
            m_Services.getParentTypeDisallowingMultipleInclusion = &GetParentTypeDisallowingMultipleInclusion;
            m_Services.getRequiredComponents = &GetRequiredComponents;
            m_Services.getScriptingClassOfNativeType = &GetScriptingClassOfNativeType;
            // Has to be read before the fake table is installed, or TearDown would put the fake
            // back instead of the earlier services.
            m_PreviousServices = GetScriptComponentServices();
            SetScriptComponentServices(&m_Services);
            // Orphan is left out on purpose: GetRequiredComponents names it, but
            // FindRuntimeScriptOfClass then finds no asset for it.
            for (ScriptingClassPtr klass : {OpsScripts_Mover.get(), OpsScripts_SingleBase.get(), OpsScripts_SingleDerived.get(),
                                            OpsScripts_Helper.get(), OpsScripts_Needy.get()})
            {
                OpsAsset& asset = MakeAsset<OpsAsset>(ScriptingClassGetName(klass));
                m_Fake.assets[klass] = &asset;
                m_Fake.assetClasses[&asset] = klass;
                m_Fake.states[&asset] = 0;
            }
        }
        void TearDown() override
        {
            // The scene objects are cleaned up while the hooks and their state are still in place,
            // so a hook called during destruction still finds s_Current set. The pointer is
            // cleared last for the same reason.
            ObjectOperationsFixture::TearDown();
            SetScriptComponentServices(m_PreviousServices);
            FakeScripts::s_Current = nullptr;
        }

        Zolva::Component* AddScript(GameObject& go, ScriptingClassPtr scriptClass, core::string& error)
        {
            // The tests pass one string to several calls, so text left from a refused add must not
            // look like the result of the next one.
            error.clear();
            return ::AddComponent(go, TypeOf<MonoBehaviour>(), scriptClass, &error);
        }

        // "<native class>" per component, "<native class>:<script class>" for script components.
        std::vector<std::string> Components(GameObject& go)
        {
            // Names follow the component index order, so comparing the whole list checks order and
            // number as well as presence.
            std::vector<std::string> names;
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
            {
                Zolva::Component* component = go.GetComponentAtIndex(i);
                std::string name = component->GetType()->className;
                // Only a component with a script class gets the suffix, so a transform stays
                // "Transform" while a Mover script becomes "MonoBehaviour:Mover".
                if (ScriptingClassPtr klass = GetScriptClassOfComponent(*component))
                    name += std::string(":") + ScriptingClassGetName(klass);
                names.push_back(name);
            }
            return names;
        }

        // GoogleTest builds a new fixture object for each test, so a state code changed by one
        // test does not reach the next.
        FakeScripts m_Fake;
        ScriptComponentServices m_Services;
        const ScriptComponentServices* m_PreviousServices = nullptr;
    };

    // Sets the Mover asset to each refusing state in turn and expects a null result, the exact
    // message and an unchanged object. The codes -2 and -7 share one message.
    TEST_F(ScriptComponentRulesTest, TheScriptAssetsStateDecidesWhetherItCanBeAdded)
    {
        struct Case
        {
            int state;
            const char* message;
        };
        const Case cases[] = {
            {-1, "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
            {-3, "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the script!"},
            {-4, "Can't add script behaviour Mover. The script class can't be abstract!"},
            {-5, "Can't add script behaviour Mover. The script can't be an interface!"},
            {-6, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
            {-2, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
            {-7, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        };
        // One object serves all the cases, so anything a refused add left behind would also show
        // up in the later ones.
        GameObject& go = MakeObject("go");
        core::string error;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.state);
            m_Fake.states[m_Fake.assets[OpsScripts_Mover.get()]] = c.state;
            EXPECT_EQ(nullptr, AddScript(go, OpsScripts_Mover.get(), error));
            EXPECT_EQ(std::string(c.message), error.c_str());
            EXPECT_EQ(std::vector<std::string>{"Transform"}, Components(go));
        }
        // Back at state 0 the same object accepts the same script, which shows that the refusals
        // had no lasting effect.
        m_Fake.states[m_Fake.assets[OpsScripts_Mover.get()]] = 0;
        Zolva::Component* added = AddScript(go, OpsScripts_Mover.get(), error);
        ASSERT_NE(nullptr, added);
        EXPECT_TRUE(error.empty());
        EXPECT_EQ((std::vector<std::string>{"Transform", "MonoBehaviour:Mover"}), Components(go));
    }

    // Tries both orders, subclass first and base first, because the wording of the message depends
    // on which class is already present.
    TEST_F(ScriptComponentRulesTest, AClassThatAllowsOneInstanceRefusesASecondOneOrASubclass)
    {
        GameObject& go = MakeObject("go");
        core::string error;
        ASSERT_NE(nullptr, AddScript(go, OpsScripts_SingleDerived.get(), error));
        // Unrelated scripts may be added several times.
        ASSERT_NE(nullptr, AddScript(go, OpsScripts_Mover.get(), error));
        ASSERT_NE(nullptr, AddScript(go, OpsScripts_Mover.get(), error));

        // The message names three classes: the one asked for, the one present and the one that
        // sets the limit. Here SingleDerived is present and SingleBase sets the limit, so the
        // second sentence is added.
        EXPECT_EQ(nullptr, AddScript(go, OpsScripts_SingleBase.get(), error));
        EXPECT_EQ(std::string("Can't add 'SingleBase' to go because a 'SingleDerived' is already added to the game object!\n"
                              "A GameObject can only contain one 'SingleBase' component."),
                  error.c_str());
        EXPECT_EQ(nullptr, AddScript(go, OpsScripts_SingleDerived.get(), error));
        EXPECT_EQ(std::string("Can't add 'SingleDerived' to go because a 'SingleDerived' is already added to the game object!\n"
                              "A GameObject can only contain one 'SingleBase' component."),
                  error.c_str());

        GameObject& other = MakeObject("other");
        ASSERT_NE(nullptr, AddScript(other, OpsScripts_SingleBase.get(), error));
        EXPECT_EQ(nullptr, AddScript(other, OpsScripts_SingleDerived.get(), error));
        // The component present is SingleBase, the limiting class itself, so the message ends
        // after its first sentence.
        EXPECT_EQ(std::string("Can't add 'SingleDerived' to other because a 'SingleBase' is already added to the game object!"),
                  error.c_str());
        EXPECT_EQ((std::vector<std::string>{"Transform", "MonoBehaviour:SingleBase"}), Components(other));
    }

    // A single call for Needy must produce its requirements ahead of Needy itself, and a
    // requirement that is already there must be reused.
    TEST_F(ScriptComponentRulesTest, RequiredComponentsOfAScriptAreAddedFirst)
    {
        GameObject& go = MakeObject("go");
        core::string error;
        Zolva::Component* added = AddScript(go, OpsScripts_Needy.get(), error);
        ASSERT_NE(nullptr, added);
        EXPECT_TRUE(error.empty()) << error.c_str();
        EXPECT_EQ(OpsScripts_Needy.get(), GetScriptClassOfComponent(*added));
        // A ZolvaEngine class naming a native component adds that component; another script
        // class adds a script component when its script exists (Orphan has none: skipped).
        EXPECT_EQ((std::vector<std::string>{"Transform", "OpsRequired", "MonoBehaviour:Helper", "MonoBehaviour:Needy"}), Components(go));

        // Requirements already present are not added again.
        GameObject& ready = MakeObject("ready");
        // A native component is added with a null script class. It satisfies Needy's first
        // requirement before Needy is asked for.
        ASSERT_NE(nullptr, ::AddComponent(ready, TypeOf<OpsRequired>(), nullptr, &error));
        ASSERT_NE(nullptr, AddScript(ready, OpsScripts_Helper.get(), error));
        ASSERT_NE(nullptr, AddScript(ready, OpsScripts_Needy.get(), error));
        EXPECT_EQ((std::vector<std::string>{"Transform", "OpsRequired", "MonoBehaviour:Helper", "MonoBehaviour:Needy"}), Components(ready));
    }

    // Helper follows OpsRequired in Needy's list, yet the object must end up with its transform
    // only. A failing requirement therefore may not leave an earlier one behind, and the caller
    // gets the message about Helper, not about Needy.
    TEST_F(ScriptComponentRulesTest, ARequiredScriptThatCannotBeAddedStopsTheWholeAdd)
    {
        m_Fake.states[m_Fake.assets[OpsScripts_Helper.get()]] = -4;
        GameObject& go = MakeObject("go");
        core::string error;
        EXPECT_EQ(nullptr, AddScript(go, OpsScripts_Needy.get(), error));
        EXPECT_EQ(std::string("Can't add script behaviour Helper. The script class can't be abstract!"), error.c_str());
        EXPECT_EQ(std::vector<std::string>{"Transform"}, Components(go));
    }
}
