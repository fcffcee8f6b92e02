/*
 * Tests the class registry on two levels: small registries built inside a test, and the one the
 * program fills with its real classes. A local test describes classes through LocalClasses,
 * adjusts the records if needed, registers them, and then calls AssignRuntimeTypeIndices before it
 * asks about ancestry, derived types, attributes or index order. Those answers rest on one
 * numbering in which a class and its descendants occupy a contiguous run of indices. The
 * ProgramClassRegistry tests call EnsureObjectLayerForTests first and then compare the shared
 * registry with fixed tables, so they only read it or ask for placeholders.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/ClassAttributes.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Classes of a registry built by a test: records in the test's own storage.
    class LocalClasses
    {
    public:
        // Prepares a record without registering it. A base must have been added earlier, because
        // at() throws for a name it does not know. The name is kept as a bare pointer in the RTTI,
        // so the caller's string has to outlive every use of the class.
        RTTI* Add(const char* name, int32_t classID, const char* baseName = nullptr, bool isAbstract = false)
        {
            // The storage starts as a placeholder and gets its real contents when the record is
            // registered. Its address is final from here on, which lets classes added later point
            // to it as their base.
            m_Storage.emplace_back(RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER);
            RTTI* storage = &m_Storage.back();
            ClassRegistrationRecord record = {};
            record.rtti = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
            // The base pointer refers to the base's storage, not to its record, so it can be set
            // before either class has been registered.
            record.rtti.base = baseName != nullptr ? m_ByName.at(baseName) : nullptr;
            record.rtti.className = name;
            record.rtti.module = "Test";
            record.rtti.classID = classID;
            record.rtti.isAbstract = isAbstract;
            record.storage = storage;
            m_Records.push_back(record);
            m_ByName[name] = storage;
            return storage;
        }

        // Registers in the order of the Add calls, or backwards, in which case derived classes
        // reach the registry before their bases. Changes made through Record() count only if they
        // come before this call.
        void RegisterAll(ClassRegistry& registry, bool reversed = false)
        {
            if (reversed)
                for (size_t i = m_Records.size(); i-- > 0;)
                    registry.RegisterClass(m_Records[i]);
            else
                for (const ClassRegistrationRecord& record : m_Records)
                    registry.RegisterClass(record);
        }

        // Gives the storage address, which is the pointer the registry is expected to hand out as
        // well. An unknown name throws instead of adding an empty entry.
        RTTI* operator[](const char* name) { return m_ByName.at(name); }
        // The index is the position of the Add call, counted from 0. The reference points into a
        // vector, so a further Add may invalidate it.
        ClassRegistrationRecord& Record(size_t index) { return m_Records[index]; }

    private:
        // A deque, because adding at the end leaves existing elements where they are. In a vector,
        // growth would move the RTTIs and break the base pointers and the addresses in m_ByName.
        std::deque<RTTI> m_Storage;
        std::vector<ClassRegistrationRecord> m_Records;
        std::map<std::string, RTTI*> m_ByName;
    };

    // A small forest: Root (id 0) with children registered out of name order, and two roots of
    // their own (value types).
    void AddForest(LocalClasses& classes)
    {
        // The order of these calls fixes the numbers used with Record(): Root 0, Zeta 1, Alpha 2,
        // Mid 3, Beta 4, Value1 5, Value2 6. Inserting a class anywhere but at the end shifts the
        // records that other tests modify.
        classes.Add("Root", 0, nullptr, true);
        classes.Add("Zeta", 5, "Root");
        classes.Add("Alpha", 3, "Root", true);
        classes.Add("Mid", 9, "Alpha");
        classes.Add("Beta", 7, "Alpha");
        classes.Add("Value1", 100, nullptr);
        classes.Add("Value2", 101, nullptr);
    }

    TEST(ClassRegistry, RegistrationCopiesTheRecordAndFindsItByIdAndName)
    {
        ClassRegistry registry;
        LocalClasses classes;
        AddForest(classes);
        classes.RegisterAll(registry);

        const RTTI* mid = registry.FindRTTIByClassID(9);
        // Pointer equality shows that the registry filled the storage given in the record and
        // returns that, not an object of its own.
        ASSERT_EQ(classes["Mid"], mid);
        EXPECT_STREQ("Mid", mid->className);
        EXPECT_STREQ("Test", mid->module);
        EXPECT_EQ(classes["Alpha"], mid->base);
        EXPECT_EQ(mid, registry.FindRTTIByName("Mid"));
        EXPECT_EQ(nullptr, registry.FindRTTIByClassID(8));
        // Lookup by name respects case unless the second argument is true. Even then the whole
        // name must match, so "Midd" does not find "Mid", and a null name simply finds nothing.
        EXPECT_EQ(nullptr, registry.FindRTTIByName("mid"));
        EXPECT_EQ(mid, registry.FindRTTIByName("mID", true));
        EXPECT_EQ(nullptr, registry.FindRTTIByName("Midd", true));
        EXPECT_EQ(nullptr, registry.FindRTTIByName(nullptr));
        EXPECT_EQ(7u, registry.GetRegisteredCount());
    }

    // Ids and names are separate lookups. The second class takes over id 42, while the first can
    // still be reached by its name.
    TEST(ClassRegistry, ADuplicateClassIdIsReportedAndTheLaterClassWins)
    {
        ClassRegistry registry;
        LocalClasses classes;
        classes.Add("First", 42);
        classes.Add("Second", 42);
        LogCapture log;
        classes.RegisterAll(registry);
        log.Expect(kLogTypeError, "ClassID 42 (Second) conflicts with that of another class (First). Please resolve the conflict.");
        EXPECT_EQ(classes["Second"], registry.FindRTTIByClassID(42));
        // Both names stay known.
        EXPECT_EQ(classes["First"], registry.FindRTTIByName("First"));
        EXPECT_EQ(classes["Second"], registry.FindRTTIByName("Second"));
        // The count follows distinct class ids, not registrations: two classes were registered
        // here, but they share one id.
        EXPECT_EQ(1u, registry.GetRegisteredCount());
    }

    TEST(ClassRegistry, IndicesFollowNameOrderWhateverTheRegistrationOrder)
    {
        // Both orders must give the same numbering. The reversed pass also proves that a derived
        // class may be registered before its base, since Beta and Mid then precede Alpha, and Root
        // comes after them all.
        for (bool reversed : {false, true})
        {
            ClassRegistry registry;
            LocalClasses classes;
            AddForest(classes);
            classes.RegisterAll(registry, reversed);
            registry.AssignRuntimeTypeIndices();

            // Numbering goes depth first with siblings sorted by name: Root 0, then Alpha 1 with
            // its children Beta 2 and Mid 3, and only then Zeta 4. Sorting all names in one flat
            // list would put Zeta in the same place but Root after Mid.
            EXPECT_EQ(0u, classes["Root"]->runtimeTypeIndex);
            EXPECT_EQ(1u, classes["Alpha"]->runtimeTypeIndex);
            EXPECT_EQ(2u, classes["Beta"]->runtimeTypeIndex);
            EXPECT_EQ(3u, classes["Mid"]->runtimeTypeIndex);
            EXPECT_EQ(4u, classes["Zeta"]->runtimeTypeIndex);
            // descendantCount includes the class itself: Root covers 0-4, which is 5, Alpha covers
            // 1-3, which is 3, and the leaf Zeta covers only its own index.
            EXPECT_EQ(5u, classes["Root"]->descendantCount);
            EXPECT_EQ(3u, classes["Alpha"]->descendantCount);
            EXPECT_EQ(1u, classes["Zeta"]->descendantCount);
            // The other roots follow, one index each.
            const uint32_t v1 = classes["Value1"]->runtimeTypeIndex;
            const uint32_t v2 = classes["Value2"]->runtimeTypeIndex;
            // Indices 0-4 belong to Root's tree, so the two value types share 5 and 6. The sum 5 +
            // 6 = 11 accepts them in either order.
            EXPECT_EQ(11u, v1 + v2);
            EXPECT_EQ(1u, classes["Value1"]->descendantCount);

            ASSERT_EQ(7u, registry.GetRuntimeTypeCount());
            // Index and table position must agree with no gaps, and the first index past the end
            // gives null.
            for (uint32_t i = 0; i < 7; ++i)
                EXPECT_EQ(i, registry.GetRuntimeType(i)->runtimeTypeIndex);
            EXPECT_EQ(nullptr, registry.GetRuntimeType(7));
        }
    }

    // A class derives from another when its index lies in the other's run, from the base's index
    // up to but not including index + descendantCount. Alpha's run is 1 to 3, so Mid (3) is inside
    // and Zeta (4) is outside. A class counts as derived from itself.
    TEST(ClassRegistry, IsAIsTheRangeTestOverTheSubtree)
    {
        ClassRegistry registry;
        LocalClasses classes;
        AddForest(classes);
        classes.RegisterAll(registry);
        registry.AssignRuntimeTypeIndices();

        EXPECT_TRUE(classes["Mid"]->IsDerivedFrom(*classes["Alpha"]));
        EXPECT_TRUE(classes["Mid"]->IsDerivedFrom(*classes["Root"]));
        EXPECT_TRUE(classes["Mid"]->IsDerivedFrom(*classes["Mid"]));
        EXPECT_FALSE(classes["Mid"]->IsDerivedFrom(*classes["Beta"]));
        EXPECT_FALSE(classes["Zeta"]->IsDerivedFrom(*classes["Alpha"]));
        EXPECT_FALSE(classes["Alpha"]->IsDerivedFrom(*classes["Mid"]));
        EXPECT_FALSE(classes["Value1"]->IsDerivedFrom(*classes["Root"]));

        // An RTTI that was never given an index is related to nothing, neither as the derived
        // class nor as the base.
        RTTI unassigned = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
        EXPECT_FALSE(unassigned.IsDerivedFrom(*classes["Root"]));
        EXPECT_FALSE(classes["Root"]->IsDerivedFrom(unassigned));
    }

    TEST(ClassRegistry, DerivedTypesInIndexOrderWithOrWithoutAbstractClasses)
    {
        ClassRegistry registry;
        LocalClasses classes;
        AddForest(classes);
        classes.RegisterAll(registry);
        registry.AssignRuntimeTypeIndices();

        dynamic_array<const RTTI*> all(kMemTempAlloc);
        // The list starts with the class asked about and goes on in index order, so Root is first
        // and Zeta, with the highest index in the tree, is last.
        registry.GetDerivedTypes(*classes["Root"], all, false);
        ASSERT_EQ(5u, all.size());
        EXPECT_EQ(classes["Root"], all[0]);
        EXPECT_EQ(classes["Zeta"], all[4]);

        dynamic_array<const RTTI*> concrete(kMemTempAlloc);
        // With the last argument true, abstract classes are left out, including the starting
        // class. Alpha is abstract, so its run of three gives only Beta and Mid.
        registry.GetDerivedTypes(*classes["Alpha"], concrete, true);
        ASSERT_EQ(2u, concrete.size());
        EXPECT_EQ(classes["Beta"], concrete[0]);
        EXPECT_EQ(classes["Mid"], concrete[1]);

        RTTI unassigned = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
        dynamic_array<const RTTI*> none(kMemTempAlloc);
        registry.GetDerivedTypes(unassigned, none, false);
        EXPECT_TRUE(none.empty());

        // Appending keeps what the list held; the find form replaces it.
        dynamic_array<const RTTI*> reused(kMemTempAlloc);
        // Zeta is not derived from Alpha, so it can only be in the result if the earlier contents
        // were kept: 1 old entry + 2 concrete classes = 3.
        reused.push_back(classes["Zeta"]);
        registry.GetDerivedTypes(*classes["Alpha"], reused, true);
        ASSERT_EQ(3u, reused.size());
        EXPECT_EQ(classes["Zeta"], reused[0]);
        registry.FindAllDerivedClasses(*classes["Alpha"], reused, true);
        ASSERT_EQ(2u, reused.size());
        EXPECT_EQ(classes["Beta"], reused[0]);
        EXPECT_EQ(classes["Mid"], reused[1]);
        // Replacing also holds when nothing is found: a type without an index leaves the list
        // empty instead of leaving the previous result in it.
        registry.FindAllDerivedClasses(unassigned, reused, false);
        EXPECT_TRUE(reused.empty());
    }

    TEST(ClassRegistry, AnExcludedClassGetsNoNameAndNoIndex)
    {
        ClassRegistry registry;
        LocalClasses classes;
        AddForest(classes);
        classes.Add("Hidden", 11, "Root");
        // AddForest made records 0-6, so Hidden is number 7. The flag has to be set before
        // RegisterAll, since registration copies the record.
        ClassRegistrationRecord& hidden = classes.Record(7);
        hidden.rtti.isExcluded = true;
        classes.RegisterAll(registry);
        registry.AssignRuntimeTypeIndices();

        // An excluded class can be found by id only. It takes no runtime index and does not enter
        // its base's count, so Root still reports 5 although Hidden names it as its base.
        EXPECT_EQ(classes["Hidden"], registry.FindRTTIByClassID(11));
        EXPECT_EQ(nullptr, registry.FindRTTIByName("Hidden"));
        EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, classes["Hidden"]->runtimeTypeIndex);
        EXPECT_EQ(5u, classes["Root"]->descendantCount);
        EXPECT_EQ(7u, registry.GetRuntimeTypeCount());
    }

    TEST(ClassRegistry, PlaceholdersAreMadeOnceForUnknownIds)
    {
        ClassRegistry registry;
        // A placeholder stands for an id that no class registered. It has no factory, no base and
        // no index, and its size of -1 tells it apart from the registered value types, which have
        // size 0.
        const RTTI* placeholder = registry.GetOrCreatePlaceholder(198);
        ASSERT_NE(nullptr, placeholder);
        EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
        EXPECT_STREQ("undefined", placeholder->module);
        EXPECT_STREQ("", placeholder->classNamespace);
        EXPECT_EQ(198, placeholder->classID);
        EXPECT_EQ(-1, placeholder->size);
        EXPECT_EQ(nullptr, placeholder->factory);
        EXPECT_EQ(nullptr, placeholder->base);
        EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, placeholder->runtimeTypeIndex);
        EXPECT_EQ(0u, placeholder->descendantCount);
        EXPECT_EQ(placeholder, registry.GetOrCreatePlaceholder(198));
        EXPECT_NE(placeholder, registry.GetOrCreatePlaceholder(199));
        // Making a placeholder does not register the id: the plain lookup still gives null
        // afterwards, so callers can keep telling known ids from unknown ones.
        EXPECT_EQ(nullptr, registry.FindRTTIByClassID(198));
    }

    // Shared by the callbacks below, which are plain functions without a context argument. A test
    // must clear it before it records a sequence.
    std::vector<std::string> g_CallbackOrder;
    void Init10() { g_CallbackOrder.push_back("init10"); }
    void Init20() { g_CallbackOrder.push_back("init20"); }
    void Init30() { g_CallbackOrder.push_back("init30"); }
    void Init30Again() { g_CallbackOrder.push_back("init30again"); }
    void Post20() { g_CallbackOrder.push_back("post20"); }
    void Post30() { g_CallbackOrder.push_back("post30"); }
    void Clean10() { g_CallbackOrder.push_back("clean10"); }
    void Clean30() { g_CallbackOrder.push_back("clean30"); }

    TEST(ClassRegistry, CallbacksRunInClassIdOrderAndCleanupInReverse)
    {
        ClassRegistry registry;
        LocalClasses classes;
        classes.Add("C30", 30);
        classes.Add("C10", 10);
        classes.Add("C20", 20);
        // C40 keeps all its callbacks null, so the run also covers classes that have nothing to
        // call.
        classes.Add("C40", 40);
        classes.Record(0).initialize = &Init30;
        classes.Record(0).postInitialize = &Post30;
        classes.Record(0).cleanup = &Clean30;
        classes.Record(1).initialize = &Init10;
        classes.Record(1).cleanup = &Clean10;
        classes.Record(2).initialize = &Init20;
        classes.Record(2).postInitialize = &Post20;
        classes.RegisterAll(registry);
        // A later registration of id 30 replaces its callbacks.
        ClassRegistrationRecord again = classes.Record(0);
        // The copy keeps the cleanup callback of the first registration. Only initialize is
        // swapped and postInitialize removed, which is why clean30 is still expected below while
        // post30 is not.
        again.initialize = &Init30Again;
        again.postInitialize = nullptr;
        {
            LogCapture log;
            registry.RegisterClass(again);
            // The same class registered twice counts as a conflict too, so the message names C30
            // on both sides.
            log.Expect(kLogTypeError, "ClassID 30 (C30) conflicts with that of another class (C30). Please resolve the conflict.");
        }

        g_CallbackOrder.clear();
        registry.CallInitializeClassHooks();
        registry.CallPostInitializeClassHooks();
        registry.CallCleanupClassHooks();
        // Registration order was 30, 10, 20, yet initialization runs 10, 20, 30. Every initialize
        // callback comes before the first postInitialize one, and cleanup goes from the highest id
        // down. Missing callbacks are skipped: C10 has no postInitialize and C20 no cleanup.
        EXPECT_EQ((std::vector<std::string>{"init10", "init20", "init30again", "post20", "clean30", "clean10"}), g_CallbackOrder);
    }

    const ClassAttributeKey kKeyA = {"A"};
    const ClassAttributeKey kKeyB = {"B"};
    const ClassAttributeKey kKeyUnlisted = {"C"};

    TEST(ClassRegistry, AttributeBitsetsHoldTheIndicesOfTheClassesCarryingThem)
    {
        // The list starts out null and the sets join it in their constructors. The registry knows
        // the sets only through this pointer, so they must be built before it is handed over.
        ClassAttributeBitset* list = nullptr;
        ClassAttributeBitset setA(&kKeyA, list);
        ClassAttributeBitset setB(&kKeyB, list);

        ClassRegistry registry;
        registry.SetAttributeBitsetList(list);
        LocalClasses classes;
        AddForest(classes);
        const ClassAttributeEntry midAttributes[] = {{&kKeyA, nullptr}};
        // The key without a bitset comes first on purpose: it must be passed over without ending
        // the walk, or Zeta would be missing from both sets.
        const ClassAttributeEntry zetaAttributes[] = {{&kKeyUnlisted, nullptr}, {&kKeyB, nullptr}, {&kKeyA, nullptr}};
        // Record 3 is Mid and record 1 is Zeta. The RTTI holds a pointer to the attribute array
        // with a separate count, so the two must be set together and the array must outlive the
        // registry's use of it.
        classes.Record(3).rtti.attributes = midAttributes;
        classes.Record(3).rtti.attributeCount = 1;
        classes.Record(1).rtti.attributes = zetaAttributes;
        classes.Record(1).rtti.attributeCount = 3;
        classes.RegisterAll(registry);
        registry.AssignRuntimeTypeIndices();

        for (uint32_t i = 0; i < 7; ++i)
        {
            const RTTI* type = registry.GetRuntimeType(i);
            const bool mid = type == classes["Mid"];
            const bool zeta = type == classes["Zeta"];
            EXPECT_EQ(mid || zeta, setA.Test(*type)) << type->className;
            EXPECT_EQ(zeta, setB.Test(*type)) << type->className;
        }
        // An index far beyond the registered classes is answered with false.
        EXPECT_FALSE(setA.Test(5000));
        EXPECT_TRUE(classes["Zeta"]->HasAttribute(&kKeyB));
        EXPECT_FALSE(classes["Mid"]->HasAttribute(&kKeyB));
    }

    TEST(ClassRegistry, MoreClassesThanIndicesAreReported)
    {
        ClassRegistry registry;
        LocalClasses classes;
        classes.Add("Root", 0);
        // The RTTIs keep the c_str() pointers. A deque leaves its strings in place as it grows,
        // whereas a growing vector could move short strings together with their characters.
        std::deque<std::string> names;
        for (int i = 0; i < 1029; ++i)
        {
            names.push_back("Class" + std::to_string(i));
            // Ids run from 1000 to 2028 without repeats, so no id conflict is mixed into this
            // test. With Root there are 1 + 1029 = 1030 classes, six more than the 1024 indices.
            classes.Add(names.back().c_str(), 1000 + i, "Root");
        }
        classes.RegisterAll(registry);
        LogCapture log;
        registry.AssignRuntimeTypeIndices();
        log.Expect(kLogTypeError,
                   "Too many classes registered (1030); only 1024 runtime type indices exist. The classes beyond them cannot be created.");
        // The overflow is reported and the numbering stops at the limit. Indices 0-1023 remain
        // usable.
        EXPECT_EQ(1024u, registry.GetRuntimeTypeCount());
        EXPECT_NE(nullptr, registry.GetRuntimeType(1023));
    }

    // ---- the program's registry ----

    struct ClassRow
    {
        // One expected class. base is null only for the root, and the strings are compared by
        // content, so an empty namespace is written as "" and not as null.
        const char* name;
        const char* base;
        int32_t classID;
        const char* classNamespace;
        const char* module;
        bool isAbstract;
        bool isSealed;
    };

    // Rows are in class id order. A class is checked only through its row here, so a new class
    // needs one, and a changed id, base or flag has to be changed here as well.
    const ClassRow kProgramClasses[] = {
        {"Object", nullptr, 0, "", "Core", true, false},
        {"GameObject", "EditorExtension", 1, "", "Core", false, false},
        {"Component", "EditorExtension", 2, "Zolva", "Core", false, false},
        {"LevelGameManager", "GameManager", 3, "", "Core", true, false},
        {"Transform", "Component", 4, "", "Core", false, false},
        {"TimeManager", "GlobalGameManager", 5, "", "Core", false, false},
        {"GlobalGameManager", "GameManager", 6, "", "Core", true, false},
        {"Behaviour", "Component", 8, "", "Core", true, false},
        {"GameManager", "Object", 9, "", "Core", true, false},
        {"AudioManager", "GlobalGameManager", 11, "", "Audio", false, false},
        {"InputManager", "GlobalGameManager", 13, "", "Core", false, false},
        {"EditorExtension", "Object", 18, "", "Core", true, false},
        {"Physics2DSettings", "GlobalGameManager", 19, "", "Physics2D", false, false},
        {"Camera", "Behaviour", 20, "", "Core", false, true},
        {"Material", "NamedObject", 21, "", "Core", false, false},
        {"MeshRenderer", "Renderer", 23, "", "Core", false, true},
        {"Renderer", "Component", 25, "", "Core", true, false},
        {"Texture", "NamedObject", 27, "", "Core", true, false},
        {"Texture2D", "Texture", 28, "", "Core", false, false},
        {"GraphicsSettings", "GlobalGameManager", 30, "", "Core", false, false},
        {"MeshFilter", "Component", 33, "", "Core", false, false},
        {"Mesh", "NamedObject", 43, "", "Core", false, false},
        {"QualitySettings", "GlobalGameManager", 47, "", "Core", false, false},
        {"Shader", "NamedObject", 48, "", "Core", false, false},
        {"TextAsset", "NamedObject", 49, "", "Core", false, false},
        {"Collider2D", "Behaviour", 53, "", "Physics2D", true, false},
        {"PolygonCollider2D", "Collider2D", 60, "", "Physics2D", false, true},
        {"PhysicsMaterial2D", "NamedObject", 62, "", "Physics2D", false, false},
        {"EdgeCollider2D", "Collider2D", 68, "", "Physics2D", false, true},
        {"AnimationClip", "Motion", 74, "", "Animation", false, false},
        {"TagManager", "GlobalGameManager", 78, "", "Core", false, true},
        {"AudioListener", "AudioBehaviour", 81, "", "Audio", false, false},
        {"AudioSource", "AudioBehaviour", 82, "", "Audio", false, false},
        {"AudioClip", "SampleClip", 83, "", "Audio", false, false},
        {"RenderTexture", "Texture", 84, "", "Core", false, false},
        {"Cubemap", "Texture2D", 89, "", "Core", false, false},
        {"Avatar", "NamedObject", 90, "", "Animation", false, false},
        {"GUILayer", "Behaviour", 92, "", "Core", false, false},
        {"RuntimeAnimatorController", "NamedObject", 93, "", "Animation", true, false},
        {"ScriptMapper", "GlobalGameManager", 94, "", "Core", false, false},
        {"Animator", "Behaviour", 95, "", "Animation", false, false},
        {"DelayedCallManager", "GlobalGameManager", 98, "", "Core", false, false},
        {"RenderSettings", "LevelGameManager", 104, "", "Core", false, false},
        {"Light", "Behaviour", 108, "", "Core", false, true},
        {"CGProgram", "TextAsset", 109, "", "Core", false, false},
        {"Animation", "Behaviour", 111, "", "Animation", false, true},
        {"MonoBehaviour", "Behaviour", 114, "", "Core", false, true},
        {"MonoScript", "TextAsset", 115, "", "Core", false, false},
        {"MonoManager", "GlobalGameManager", 116, "", "Core", false, false},
        {"Texture3D", "Texture", 117, "", "Core", false, false},
        {"FlareLayer", "Behaviour", 124, "", "Core", false, false},
        {"Font", "NamedObject", 128, "TextRendering", "TextRendering", false, false},
        {"PlayerSettings", "GlobalGameManager", 129, "", "Core", false, false},
        {"NamedObject", "EditorExtension", 130, "", "Core", true, false},
        {"GUIText", "GUIElement", 132, "TextRenderingPrivate", "TextRendering", false, false},
        {"GUIElement", "Behaviour", 133, "", "Core", true, false},
        {"BuildSettings", "GlobalGameManager", 141, "", "Core", false, false},
        {"AssetBundle", "NamedObject", 142, "", "AssetBundle", false, false},
        {"ResourceManager", "GlobalGameManager", 147, "", "Core", false, false},
        {"PreloadData", "NamedObject", 150, "", "Core", false, false},
        {"LightmapSettings", "LevelGameManager", 157, "", "Core", false, false},
        {"AudioBehaviour", "Behaviour", 180, "", "Audio", true, false},
        {"Texture2DArray", "Texture", 187, "", "Core", false, false},
        {"Motion", "NamedObject", 207, "", "Animation", true, false},
        {"Sprite", "NamedObject", 213, "", "Core", false, false},
        {"ReflectionProbe", "Behaviour", 215, "", "Core", false, true},
        {"AnimatorOverrideController", "RuntimeAnimatorController", 221, "", "Animation", false, false},
        {"CanvasRenderer", "Component", 222, "UI", "UI", false, true},
        {"Canvas", "Behaviour", 223, "UI", "UI", false, true},
        {"RectTransform", "Transform", 224, "UI", "Core", false, true},
        {"CanvasGroup", "Behaviour", 225, "UI", "UI", false, true},
        {"LightProbes", "NamedObject", 258, "", "Core", false, false},
        {"SampleClip", "NamedObject", 271, "", "Audio", false, false},
        {"AssetBundleManifest", "NamedObject", 290, "", "AssetBundle", false, false},
        {"RuntimeInitializeOnLoadManager", "GlobalGameManager", 300, "", "Core", false, false},
        {"CloudWebServicesManager", "GlobalGameManager", 301, "", "CloudWebServices", false, false},
        {"ZolvaAnalyticsManager", "GlobalGameManager", 303, "", "ZolvaAnalytics", false, false},
        {"ZolvaConnectSettings", "GlobalGameManager", 310, "", "ZolvaConnect", false, false},
        {"SpriteAtlas", "NamedObject", 687078895, "", "Core", false, false},
        {"LowerResBlitTexture", "Texture", 1480428607, "", "Core", false, false},
    };

    TEST(ProgramClassRegistry, EveryClassIsRegisteredWithItsIdBaseNamespaceModuleAndFlags)
    {
        EnsureObjectLayerForTests();
        ClassRegistry& registry = GetClassRegistry();
        for (const ClassRow& row : kProgramClasses)
        {
            const RTTI* type = registry.FindRTTIByClassID(row.classID);
            // ASSERT rather than EXPECT, because the lines below dereference the pointer.
            ASSERT_NE(nullptr, type) << row.name;
            EXPECT_STREQ(row.name, type->className);
            EXPECT_EQ(type, registry.FindRTTIByName(row.name));
            if (row.base == nullptr)
            {
                EXPECT_EQ(nullptr, type->base) << row.name;
            }
            else
            {
                EXPECT_STREQ(row.base, type->base->className) << row.name;
            }
            EXPECT_STREQ(row.classNamespace, type->classNamespace) << row.name;
            EXPECT_STREQ(row.module, type->module) << row.name;
            EXPECT_EQ(row.isAbstract, type->isAbstract) << row.name;
            EXPECT_EQ(row.isSealed, type->isSealed) << row.name;
            EXPECT_FALSE(type->isEditorOnly);
            EXPECT_FALSE(type->isExcluded);
            // Abstract classes have a factory too, but it returns null. The call therefore checks
            // the abstract flag against what can really be created, and GetType() on the result
            // shows that the factory belongs to this class.
            Object* made = type->factory(kMemBaseObject, kCreateObjectFromNonMainThread);
            EXPECT_EQ(row.isAbstract, made == nullptr) << row.name;
            if (made != nullptr)
            {
                EXPECT_EQ(type, made->GetType()) << row.name;
            }
            // Reached for abstract rows as well, with a null pointer.
            DeleteObjectMemoryOnly(made);
            EXPECT_TRUE(type->IsDerivedFrom(*TypeOf<Object>())) << row.name;
            EXPECT_GT(type->size, 0) << row.name;
        }
    }

    TEST(ProgramClassRegistry, ValueTypesAreRootsOfTheirOwn)
    {
        EnsureObjectLayerForTests();
        const char* const names[] = {"int", "bool", "float", "MonoObject", "Collision", "Vector3f", "RootMotionData",
                                     "Collision2D", "AudioMixerLiveUpdateFloat", "AudioMixerLiveUpdateBool", "Polygon2D", "void"};
        // The position in the list is the offset from id 100000: "int" is 100000 and "void" is
        // 100011. The bound of 12 must be kept equal to the number of names.
        for (int i = 0; i < 12; ++i)
        {
            const RTTI* type = GetClassRegistry().FindRTTIByClassID(100000 + i);
            ASSERT_NE(nullptr, type) << names[i];
            EXPECT_STREQ(names[i], type->className);
            EXPECT_STREQ("undefined", type->module);
            EXPECT_EQ(0, type->size);
            EXPECT_EQ(nullptr, type->base);
            EXPECT_EQ(nullptr, type->factory);
            // A count of 1 means the type has an index of its own and nothing below it, unlike a
            // placeholder, whose count is 0.
            EXPECT_EQ(1u, type->descendantCount);
            EXPECT_FALSE(type->IsDerivedFrom(*TypeOf<Object>()));
        }
    }

    TEST(ProgramClassRegistry, IsATestsOnTheClassTree)
    {
        EnsureObjectLayerForTests();
        EXPECT_TRUE(TypeOf<Transform>()->IsDerivedFrom(TypeOf<Zolva::Component>()));
        EXPECT_TRUE(TypeOf<UI::RectTransform>()->IsDerivedFrom(TypeOf<Transform>()));
        EXPECT_FALSE(TypeOf<Camera>()->IsDerivedFrom(TypeOf<Renderer>()));
        EXPECT_TRUE(TypeOf<Camera>()->IsDerivedFrom(TypeOf<Behaviour>()));
        // The relation reaches over several levels: TagManager derives from GlobalGameManager,
        // which derives from GameManager.
        EXPECT_TRUE(TypeOf<TagManager>()->IsDerivedFrom(TypeOf<GameManager>()));
        EXPECT_FALSE(TypeOf<GameObject>()->IsDerivedFrom(TypeOf<Zolva::Component>()));
        EXPECT_TRUE(TypeOf<Cubemap>()->IsDerivedFrom(TypeOf<Texture>()));
        // Transform itself and RectTransform. Another class derived from either would raise this
        // number.
        EXPECT_EQ(2u, TypeOf<Transform>()->descendantCount);

        // An object answers by its stored index.
        Transform* transform = CreateObjectFromCode<Transform>();
        // The same range test, started from an object. The cast gives back the object's pointer
        // when the type fits and null when it does not, as for GameObject, which shares only more
        // distant ancestors with Transform.
        EXPECT_TRUE(transform->Is<Zolva::Component>());
        EXPECT_FALSE(transform->Is<UI::RectTransform>());
        EXPECT_EQ(transform, dynamic_zolva_cast<Zolva::Component>(transform));
        EXPECT_EQ(nullptr, dynamic_zolva_cast<GameObject>(transform));
        DestroySingleObject(transform);
    }

    TEST(ProgramClassRegistry, NamesAreFoundExactlyOrIgnoringCase)
    {
        EnsureObjectLayerForTests();
        EXPECT_EQ(TypeOf<Transform>(), GetClassRegistry().FindRTTIByName("transform", true));
        EXPECT_EQ(nullptr, GetClassRegistry().FindRTTIByName("transform", false));
        EXPECT_EQ(TypeOf<Transform>(), GetClassRegistry().FindRTTIByName("Transform", false));
    }

    TEST(ProgramClassRegistry, AnUnusedClassIdGetsTheSamePlaceholderEveryTime)
    {
        EnsureObjectLayerForTests();
        // Holds even if something else asked for this placeholder earlier in the run, because
        // placeholders stay out of the lookup by id.
        EXPECT_EQ(nullptr, GetClassRegistry().FindRTTIByClassID(198));
        const RTTI* placeholder = GetClassRegistry().GetOrCreatePlaceholder(198);
        EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
        EXPECT_STREQ("undefined", placeholder->module);
        EXPECT_EQ(placeholder, GetClassRegistry().GetOrCreatePlaceholder(198));
    }

    TEST(ProgramClassRegistry, TagManagerCarriesTheNoFollowAttribute)
    {
        EnsureObjectLayerForTests();
        EXPECT_TRUE(TypeOf<TagManager>()->HasAttribute(&kNoFollowReferencesInUnusedAssetScan));
        // The attribute belongs to TagManager itself. Its ancestor GameManager does not carry it,
        // so other managers do not get it through their common base.
        EXPECT_FALSE(TypeOf<GameManager>()->HasAttribute(&kNoFollowReferencesInUnusedAssetScan));
    }
}
