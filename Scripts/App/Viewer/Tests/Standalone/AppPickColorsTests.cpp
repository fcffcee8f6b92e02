// The pick colours over real game objects, in their own process: the colour sequence and its wrap,
// snapping colours to the pick grid, the shared-material groups the table builds as the model
// registry records its parts, the errors of a taken key, and the temporary layer that hands its
// colours out again when it closes.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Viewer/ColorPicker.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Checks which key each part is filed under and which parts a key leads back to. Scripting is
// started once for the suite; each test then gets a new, initialised picker, and the game objects
// it made are destroyed at its end. Most tests go through Record, which draws the next colour,
// files the part and paints a Color value that plays the shared material; Members and
// ColorPicker_Find then read the table back. The order of calls matters, because a key depends
// only on how many colours were drawn before it.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace PickColorsTests
{
using ZolvaEngine::Vector3;

const char kAssembly[] = "PickColorsTests.dll";

// The key of counter value `index`, worked out digit by digit (base 17, times 15).
Vector3 KeyOfIndex(int index)
{
    // 4913 is 17 * 17 * 17, the number of different digit triples, so index 4913 comes back to (0,
    // 0, 0) and 4914 to (15, 0, 0).
    const int n = index % 4913;
    // Red is the lowest digit. Index 18 has the digits 1, 1, 0 and gives (15, 15, 0); index 4912
    // has three digits of 16 and gives (240, 240, 240).
    return Vector3{float(n % 17 * 15), float(n / 17 % 17 * 15), float(n / 289 % 17 * 15)};
}

// Exact comparison works here because keys are whole multiples of 15 up to 255, which a float
// holds without rounding.
bool SameKey(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::string KeyText(Vector3 k)
{
    // The casts to int drop the six decimals that std::to_string prints for a float.
    return "(" + std::to_string(int(k.x)) + ", " + std::to_string(int(k.y)) + ", " + std::to_string(int(k.z)) + ")";
}

class AppPickColors : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        LogCapture quiet;    // no shaders are loaded here: Shader.Find finds none
        // From here until the handle is made, nothing but this member refers to the picker. The
        // handle is therefore taken before Init, which creates the table and so allocates.
        picker = App::ColorPicker_New();
        // The fixture lives on the C++ heap, which the collector does not scan: held by a handle.
        pickerHandle = kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(picker), false);
        App::ColorPicker_Init(picker);
    }

    void TearDown() override
    {
        // The picker may be collected from here on, so nothing below may use it.
        kavrin_gchandle_free(pickerHandle);
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
    }

    ZolvaEngine::GameObject* Part(const char* name)
    {
        // The native object is what TearDown destroys; the tests see only its script wrapper and
        // compare parts by that pointer.
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(gameObject);
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(gameObject));
    }

    // What the model registry does for a part whose first shared material carries `material`
    // (0 to 1 per channel): the next colour, then AssignColor with the material's colour; on true
    // the material is painted with the new colour.
    bool Record(ZolvaEngine::GameObject* part, ZolvaEngine::Color& material, Vector3& key)
    {
        // A colour is drawn for each part, also for one that then joins a group. That is why parts
        // sharing a material still get separate keys.
        const ZolvaEngine::Color next = App::ColorPicker_NextColor(picker);
        // The channels passed are those the material had before this part, while `key` comes from
        // the colour just drawn. A black material snaps to (0, 0, 0), which means that it has no
        // pick colour yet.
        const bool painted = App::ColorPicker_AssignColor(picker, part, key, material.r, material.g, material.b);
        if (painted)
            material = next;
        return painted;
    }

    std::vector<ZolvaEngine::GameObject*> Members(Vector3 key)
    {
        // An entry that is no group gives an empty list, not a list of one. The key itself must be
        // in the table, because Find raises for a missing one.
        std::vector<ZolvaEngine::GameObject*> members;
        App::ColorSetBuilder* group = App::ColorSet_AsGroup(App::ColorPicker_Find(picker, key));
        if (group == nullptr)
            return members;
        App::ColorSetBuilder_ForEach(group, [&](ZolvaEngine::GameObject* member) { members.push_back(member); });
        return members;
    }

    App::ColorPicker* picker = nullptr;
    uint32_t pickerHandle = 0;
    // The native objects made by Part, kept so that TearDown can destroy them.
    std::vector<GameObject*> m_Created;
};

TEST_F(AppPickColors, ANewPickerStartsAtZeroWithTheFadeAlphaAndTracksTheBase)
{
    // A second picker is needed because SetUp has already run Init on the fixture's own, whose
    // table is therefore no longer null.
    App::ColorPicker* fresh = App::ColorPicker_New();
    EXPECT_EQ(0.5f, App::ColorPicker_get_FadeAlpha(fresh));
    EXPECT_TRUE(fresh->trackBase);
    EXPECT_EQ(nullptr, fresh->table) << "the table comes with Init";
    const scripttest::Raised raised = scripttest::RaisedBy([&] {
        scripttest::Invoke<bool>(kavrin_class_get_method_from_name(App_ColorPicker, "Contains", 1), fresh, Vector3{15, 0, 0});
    });
    EXPECT_EQ("System.NullReferenceException", raised.type) << "used before Init";
    // The counter is raised before a colour is formed, so the first colour has index 1 and a new
    // picker does not begin with the black of index 0.
    EXPECT_EQ(0, picker->colorIndex);
}

TEST_F(AppPickColors, TheSequenceIsTheBase17DigitsOfTheCounterTimes15)
{
    struct Case
    {
        int index;
        Vector3 key;
    };
    // The indices sit on both sides of each carry: 16 to 17 moves from red to green, 288 to 289
    // from green to blue, and 4912 to 4913 wraps. They must stay in ascending order, because the
    // loop below goes through them once.
    const Case cases[] = {{1, {15, 0, 0}}, {16, {240, 0, 0}}, {17, {0, 15, 0}}, {18, {15, 15, 0}}, {288, {240, 240, 0}},
                          {289, {0, 0, 15}}, {4912, {240, 240, 240}}, {4913, {0, 0, 0}}, {4914, {15, 0, 0}}};
    size_t next = 0;
    LogCapture log;
    for (int index = 1; index <= 4914 && next < std::size(cases); ++index)
    {
        const ZolvaEngine::Color colour = App::ColorPicker_NextColor(picker);
        EXPECT_EQ(1.0f, colour.a);
        if (index != cases[next].index)
            continue;
        // The steps hold the key on the 0 to 255 scale, while the returned colour is on the 0 to 1
        // scale.
        const Vector3 got{picker->redStep, picker->greenStep, picker->blueStep};
        EXPECT_TRUE(SameKey(cases[next].key, got)) << "index " << index << ": " << KeyText(got);
        EXPECT_EQ(index, picker->colorIndex);
        EXPECT_EQ(index, picker->savedIndex) << "the base is tracked";
        ++next;
    }
    // Shows that the loop reached the last case; without this, an index that was skipped would go
    // unnoticed.
    EXPECT_EQ(std::size(cases), next);
    // The loop goes past the wrap by more than one colour, yet the warning is expected once and
    // not per repeated colour.
    log.Expect(kLogTypeWarning, "Pick colours are used up after 4913 parts: the colours of later parts repeat earlier ones.").Times(1);
}

TEST_F(AppPickColors, TheFirstColourIsRedRoundedToSixDecimals)
{
    const ZolvaEngine::Color first = App::ColorPicker_NextColor(picker);
    EXPECT_EQ(0.058824f, first.r) << "15/255 = 0.0588235... to six decimals";
    EXPECT_EQ(0.0f, first.g);
    EXPECT_EQ(0.0f, first.b);
    // The picker keeps the rounded channel next to the exact step of 15, so the step and not the
    // channel is the one to build keys from.
    EXPECT_EQ(0.058824f, picker->red);
    EXPECT_EQ(15.0f, picker->redStep);
}

TEST_F(AppPickColors, QuantisingSnapsEachChannelToTheGridWithHalvesToEven)
{
    struct Case
    {
        float c;
        float k;
    };
    // A channel times 17 is rounded to a whole number and multiplied by 15. 0.5 gives 8.5, a half,
    // which goes to the even 8 and so to 120; 0.0294 gives 0.4998 and so 0, while 0.0296 gives
    // 0.5032 and so 15. 1.0 gives 255, a step above the 240 that the sequence ends at.
    const Case cases[] = {{0.0f, 0}, {0.5f, 120}, {0.53f, 135}, {1.0f, 255}, {15.0f / 255.0f, 15}, {0.0294f, 0}, {0.0296f, 15}, {0.97f, 240}, {0.98f, 255}};
    for (const Case& c : cases)
    {
        const Vector3 k = App::ColorPicker_Quantize(c.c, c.c, c.c);
        EXPECT_EQ(c.k, k.x) << c.c;
        EXPECT_EQ(c.k, k.y) << c.c;
        EXPECT_EQ(c.k, k.z) << c.c;
    }
    // Every colour handed out snaps back to exactly its own steps.
    for (int index = 1; index < 4913; ++index)
    {
        // The rounding to six decimals is far smaller than half a grid step, about 0.029, so it
        // cannot move a colour to a neighbouring key. The loop ends at 4912, before the wrap.
        const ZolvaEngine::Color colour = App::ColorPicker_NextColor(picker);
        const Vector3 k = App::ColorPicker_Quantize(colour.r, colour.g, colour.b);
        ASSERT_TRUE(SameKey(KeyOfIndex(index), k)) << "index " << index << " came back as " << KeyText(k);
    }
}

TEST_F(AppPickColors, PartsSharingAMaterialFormAGroupUnderTheFirstKeyAndKeepTheirOwnKeys)
{
    ZolvaEngine::GameObject* lungLeft = Part("LungLeft");
    ZolvaEngine::GameObject* lungRight = Part("LungRight");
    ZolvaEngine::GameObject* lungLobe = Part("LungLobe");
    ZolvaEngine::Color lungs{0, 0, 0, 1};    // no pick colour yet
    Vector3 keys[3];
    // The black material makes the first part the owner of (15, 0, 0), and Record paints the
    // material with that colour. The next two parts then arrive with a material that snaps to (15,
    // 0, 0), join that group and leave the material as it is.
    EXPECT_TRUE(Record(lungLeft, lungs, keys[0]));
    EXPECT_FALSE(Record(lungRight, lungs, keys[1]));
    EXPECT_FALSE(Record(lungLobe, lungs, keys[2]));
    EXPECT_TRUE(SameKey(Vector3{15, 0, 0}, keys[0]));
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, keys[1]));
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, keys[2]));
    EXPECT_EQ(0.058824f, lungs.r) << "the shared material carries the first key's colour";

    App::ColorSet* group = App::ColorPicker_Find(picker, keys[0]);
    EXPECT_TRUE(App::ColorSet_CallIsGroup(group));
    EXPECT_EQ(lungLeft, App::ColorSet_GetTarget(group));
    // Without an open layer the members come in the order in which they were recorded.
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{lungLeft, lungRight, lungLobe}), Members(keys[0]));
    for (int i = 1; i < 3; ++i)
    {
        App::ColorSet* own = nullptr;
        ASSERT_TRUE(App::ColorPicker_TryFind(picker, keys[i], own));
        EXPECT_FALSE(App::ColorSet_CallIsGroup(own)) << "a single entry under the part's own key";
        EXPECT_EQ(i == 1 ? lungRight : lungLobe, App::ColorSet_GetTarget(own));
    }
    // A null entry has a null target and raises nothing.
    EXPECT_EQ(nullptr, App::ColorSet_GetTarget(nullptr));
}

TEST_F(AppPickColors, AMaterialColourOnASingleEntryTurnsItIntoAGroupStartingWithItsTarget)
{
    ZolvaEngine::GameObject* heart = Part("Heart");
    ZolvaEngine::GameObject* aorta = Part("Aorta");
    ZolvaEngine::GameObject* valve = Part("Valve");
    ZolvaEngine::Color heartMaterial{0, 0, 0, 1};
    Vector3 heartKey, aortaKey, valveKey;
    ASSERT_TRUE(Record(heart, heartMaterial, heartKey));
    ASSERT_FALSE(Record(aorta, heartMaterial, aortaKey)) << "shares the heart's material: a single entry (30, 0, 0)";
    // The valve's own material happens to carry the aorta's colour already.
    ZolvaEngine::Color valveMaterial{30.0f / 255.0f, 0, 0, 1};
    // The material's 30/255 snaps to (30, 0, 0), the aorta's single entry. The valve joins it
    // there and is also filed under the third colour drawn, (45, 0, 0).
    EXPECT_FALSE(Record(valve, valveMaterial, valveKey));
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{aorta, valve}), Members(aortaKey));
    EXPECT_EQ(valve, App::ColorSet_GetTarget(App::ColorPicker_Find(picker, valveKey)));
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, valveKey));
}

TEST_F(AppPickColors, AKeyHandedOutAgainAfterTheWrapIsLoggedOnBothPaths)
{
    ZolvaEngine::GameObject* first = Part("First");
    ZolvaEngine::GameObject* second = Part("Second");
    ZolvaEngine::GameObject* late = Part("Late");
    ZolvaEngine::GameObject* lateShared = Part("LateShared");
    // Two separate materials, so that both parts are owners and neither joins the other's group.
    ZolvaEngine::Color a{0, 0, 0, 1}, b{0, 0, 0, 1};
    Vector3 key;
    ASSERT_TRUE(Record(first, a, key));
    ASSERT_TRUE(Record(second, b, key));
    {
        // Takes the warning about used-up colours, so that the capture opened below sees only what
        // the two late parts cause.
        LogCapture quiet;
        // Two colours were drawn by the records above, and 4911 more bring the counter to 4913.
        // The next part gets index 4914, which is (15, 0, 0) again.
        for (int i = 0; i < 4911; ++i)
            App::ColorPicker_NextColor(picker);    // index 4913: the last distinct colour
    }
    ASSERT_EQ(4913, picker->colorIndex);

    LogCapture log;
    ZolvaEngine::Color lateMaterial{0, 0, 0, 1};
    EXPECT_TRUE(Record(late, lateMaterial, key));
    EXPECT_TRUE(SameKey(Vector3{15, 0, 0}, key));
    EXPECT_EQ(late, App::ColorSet_GetTarget(App::ColorPicker_Find(picker, key))) << "the new owner replaces the first part";
    log.Expect(kLogTypeWarning, "The pick colour (15, 0, 0) is handed out again; the part that had it can no longer be picked.").Times(1);

    // Index 4915 gives (30, 0, 0), still the second part's: a shared-material part keeps only the group.
    EXPECT_FALSE(Record(lateShared, lateMaterial, key));
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, key));
    EXPECT_EQ(second, App::ColorSet_GetTarget(App::ColorPicker_Find(picker, key))) << "nothing else is stored";
    // The group under the reused key starts with its new owner; the part that held the key earlier
    // is not carried over.
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{late, lateShared}), Members(Vector3{15, 0, 0}));
    log.Expect(kLogTypeError, App::kColorKeyTakenMessage).Times(1);
}

TEST_F(AppPickColors, AMissingKeyIsNotFoundInEitherLayer)
{
    ZolvaEngine::GameObject* heart = Part("Heart");
    ZolvaEngine::Color material{0, 0, 0, 1};
    Vector3 key;
    Record(heart, material, key);
    EXPECT_TRUE(App::ColorPicker_Contains(picker, key));
    EXPECT_FALSE(App::ColorPicker_Contains(picker, Vector3{0, 0, 0})) << "the background is never a key";
    // Starts as a real entry, so that the null found afterwards must have been written by TryFind.
    App::ColorSet* entry = App::ColorSet_New(heart);
    EXPECT_FALSE(App::ColorPicker_TryFind(picker, Vector3{30, 0, 0}, entry));
    EXPECT_EQ(nullptr, entry);
    const scripttest::Raised raised = scripttest::RaisedBy([&] {
        scripttest::Invoke<kavrin::Object*>(kavrin_class_get_method_from_name(App_ColorPicker, "Find", 1), picker, Vector3{30, 0, 0});
    });
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", raised.type);
}

TEST_F(AppPickColors, ClosingTheTemporaryLayerDropsItsEntriesAndMembersAndRewindsTheCounter)
{
    ZolvaEngine::GameObject* lungLeft = Part("LungLeft");
    ZolvaEngine::GameObject* lungRight = Part("LungRight");
    ZolvaEngine::GameObject* heart = Part("Heart");
    ZolvaEngine::Color lungs{0, 0, 0, 1}, heartMaterial{0, 0, 0, 1};
    Vector3 key;
    Record(lungLeft, lungs, key);
    Record(lungRight, lungs, key);
    Record(heart, heartMaterial, key);
    ASSERT_EQ(3, picker->colorIndex);

    App::ColorPicker_BeginOverlay(picker);
    EXPECT_FALSE(picker->trackBase);
    ZolvaEngine::GameObject* extraLobe = Part("ExtraLobe");
    ZolvaEngine::GameObject* bone = Part("Bone");
    ZolvaEngine::Color boneMaterial{0, 0, 0, 1};
    Vector3 lobeKey, boneKey;
    // The lungs' material still carries (15, 0, 0) from the base, so the lobe joins that base
    // group, while its own key (60, 0, 0) belongs to the layer.
    EXPECT_FALSE(Record(extraLobe, lungs, lobeKey)) << "joins the lungs' group from the layer";
    EXPECT_TRUE(Record(bone, boneMaterial, boneKey));
    for (int i = 0; i < 3; ++i)
        App::ColorPicker_NextColor(picker);
    EXPECT_EQ(8, picker->colorIndex) << "five colours while the layer is open";
    // BeginOverlay turned trackBase off, so savedIndex stays at 3 while colorIndex goes on;
    // EndOverlay puts the counter back to this value.
    EXPECT_EQ(3, picker->savedIndex) << "the base's counter is kept";
    EXPECT_TRUE(App::ColorPicker_Contains(picker, boneKey));
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{extraLobe, lungLeft, lungRight}), Members(Vector3{15, 0, 0}))
        << "the layer's member first, then the base's";

    App::ColorPicker_EndOverlay(picker);
    EXPECT_TRUE(picker->trackBase);
    EXPECT_EQ(3, picker->colorIndex);
    EXPECT_FALSE(App::ColorPicker_Contains(picker, boneKey));
    EXPECT_FALSE(App::ColorPicker_Contains(picker, lobeKey));
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{lungLeft, lungRight}), Members(Vector3{15, 0, 0}));
    EXPECT_EQ(heart, App::ColorSet_GetTarget(App::ColorPicker_Find(picker, Vector3{45, 0, 0})));
    // Index 4 again, the key (60, 0, 0) that the extra lobe had. It can be reused only because
    // closing the layer removed the lobe's entry.
    App::ColorPicker_NextColor(picker);
    EXPECT_TRUE(SameKey(Vector3{60, 0, 0}, Vector3{picker->redStep, picker->greenStep, picker->blueStep}))
        << "the layer's colours are handed out again";
}

TEST_F(AppPickColors, AGroupMadeWhileTheLayerIsOpenKeepsOnlyItsBaseMemberAfterwards)
{
    ZolvaEngine::GameObject* rib = Part("Rib1");
    ZolvaEngine::GameObject* ribTwin = Part("Rib2");
    ZolvaEngine::GameObject* ribExtra = Part("Rib3");
    ZolvaEngine::Color ribs{0, 0, 0, 1};
    Vector3 key;
    Record(rib, ribs, key);
    Record(ribTwin, ribs, key);    // (30, 0, 0): a single entry of the base
    App::ColorPicker_BeginOverlay(picker);
    ZolvaEngine::Color twinColour{30.0f / 255.0f, 0, 0, 1};
    // The rib's colour leads to the twin's single base entry, which becomes a group while the
    // layer is open. The twin counts as its base member and the extra rib as the layer's.
    Record(ribExtra, twinColour, key);
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{ribExtra, ribTwin}), Members(Vector3{30, 0, 0}));
    App::ColorPicker_EndOverlay(picker);
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{ribTwin}), Members(Vector3{30, 0, 0}))
        << "the group stays in the base, its layer's member goes";
}
}
