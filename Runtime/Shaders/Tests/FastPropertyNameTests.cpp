// The shader property-name registry: dynamic ids in order of first resolution, the built-in
// ranges with their aliases, "<noninit>", names back from ids, the registration race, and the
// script-facing conversion.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/FastPropertyNameScripting.h"
#include "Runtime/Shaders/MaterialPropertyNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
    // Each test starts on a fresh registry (the pending static names are replayed into it).
    class FastPropertyNameTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The cleanup has to come first. A name that an earlier test resolved would otherwise
            // still be registered, and checks that a hash is not found yet would depend on the
            // order of the tests.
            CleanupFastPropertyNames();
            InitializeFastPropertyNames();
        }
    };

    // A managed string stand-in: the accessor reads UTF-16 units straight from it.
    struct FakeManagedString
    {
        // Must outlive each conversion, because FakeChars hands out a pointer into this text
        // instead of a copy.
        std::u16string text;
    };
    // Undoes the reinterpret_cast the tests use to pass a FakeManagedString as a script string.
    // The length counts UTF-16 units, not bytes, so "_Time" gives 5. Null gives a null pointer
    // with length 0.
    ScriptingStringChars FakeChars(ScriptingStringPtr string)
    {
        if (string == nullptr)
            return {nullptr, 0};
        const FakeManagedString* fake = reinterpret_cast<const FakeManagedString*>(string);
        return {reinterpret_cast<const uint16_t*>(fake->text.data()), (int32_t)fake->text.size()};
    }
}

TEST_F(FastPropertyNameTest, NewNamesGetTheNextIdAndKeepIt)
{
    const int first = PropertyNameToID("_FirstNewName");
    const int second = PropertyNameToID("_SecondNewName");
    // Holds only because no other new name is resolved between the two calls.
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, PropertyNameToID("_FirstNewName"));
    EXPECT_EQ(0, PropertyNameToID("")) << "the empty name is always id 0";
    EXPECT_NE(PropertyNameToID("_Case"), PropertyNameToID("_case"));
    FastPropertyName property;
    // Setting the index by hand skips the lookup by name, so GetName has nothing but the id to
    // work from.
    property.index = first;
    EXPECT_STREQ("_FirstNewName", property.GetName());
}

TEST_F(FastPropertyNameTest, StaticNamesResolvedBeforeStartUpAreReplayed)
{
    ASSERT_TRUE(MaterialPropertyNames::Color.IsValid());
    EXPECT_STREQ("_Color", MaterialPropertyNames::Color.GetName());
    EXPECT_EQ(MaterialPropertyNames::Color.index, PropertyNameToID("_Color"));
    // Rules out both 0, the id of the empty name, and -1, the id of "<noninit>".
    EXPECT_GT(MaterialPropertyNames::Color.index, 0);
    EXPECT_STREQ("_GrabTexture", MaterialPropertyNames::GrabTexture.GetName());
    EXPECT_EQ(MaterialPropertyNames::GrabTexture.index, PropertyNameToID("_GrabTexture"));
}

TEST_F(FastPropertyNameTest, BuiltinNamesAndAliasesHaveTheirRangeIds)
{
    struct Case
    {
        const char* name;
        // Unsigned because ids from 0x80000000 up come back from PropertyNameToID as negative
        // ints: 0xC0000007 is -1073741817. The top two bits pick the range and the rest number the
        // entry in it, so 0x4000004A is entry 0x4A of the first range.
        uint32_t id;
    };
    const Case cases[] = {{"_Time", 0x4000004Au}, {"zolva_LightColor0", 0x40000000u}, {"zolva_HalfStereoSeparation", 0x40000077u},
                          {"glstate_light2_position", 0x4000000Au}, {"_ShadowOffsets", 0x40000030u},
                          {"zolva_MatrixVP", 0x80000003u}, {"_World2Shadow1", 0x80000007u}, {"zolva_WorldToShadow1", 0x80000007u},
                          {"_LightMatrix0", 0x8000000Fu}, {"bump", 0xC0000007u}, {"zolva_ProbeVolumeSH", 0xC0000016u}};
    for (const Case& c : cases)
        EXPECT_EQ(c.id, (uint32_t)PropertyNameToID(c.name)) << c.name;

    FastPropertyName property;
    property.index = (int32_t)0x4000004Au;
    EXPECT_STREQ("_Time", property.GetName());
    property.index = (int32_t)0x80000007u;
    EXPECT_STREQ("zolva_WorldToShadow1", property.GetName()) << "an alias names its original";
    // One past 0x77, the highest id of this range in the table above.
    property.index = (int32_t)0x40000078u;
    EXPECT_STREQ("<noninit>", property.GetName());
    // The largest id with both range bits clear, so it counts as a dynamic id, but one that was
    // never handed out.
    property.index = 0x3FFFFFFF;
    EXPECT_STREQ("<noninit>", property.GetName());
    // With all bits set, -1 also carries the range bits of 0xC0000000, yet it must still read as
    // "<noninit>".
    property.index = -1;
    EXPECT_STREQ("<noninit>", property.GetName());
}

TEST_F(FastPropertyNameTest, NoninitIsMinusOneAndNotRegistered)
{
    const int before = PropertyNameToID("_Probe1");
    EXPECT_EQ(-1, PropertyNameToID("<noninit>"));
    EXPECT_EQ(before + 1, PropertyNameToID("_Probe2")) << "no id was used up";
}

TEST_F(FastPropertyNameTest, ThreadsResolvingOneNewNameShareOneId)
{
    const int before = PropertyNameToID("_BeforeRace");
    // Sized up front so that each thread writes its own element and needs no lock. The -2 differs
    // from any id expected here, so a slot left unwritten shows up.
    std::vector<int> ids(8, -2);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ids, &ready, t] {
            ready.fetch_add(1);
            // Spins until all eight threads have arrived, so that the calls for the new name
            // overlap as much as possible.
            while (ready.load() < 8) {}
            ids[t] = PropertyNameToID("_Raced");
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int id : ids)
        EXPECT_EQ(before + 1, id);
    EXPECT_EQ(before + 2, PropertyNameToID("_AfterRace")) << "the counter advanced by one";
}

TEST_F(FastPropertyNameTest, ScriptStringConversion)
{
    // The accessor is shared by the whole process, so the previous one is kept and put back at the
    // end.
    ScriptingStringGetCharsFunction previous = GetScriptingStringGetChars();
    SetScriptingStringGetChars(&FakeChars);
    FakeManagedString main{u"_MainTex"};
    // Same text at another address: the id must follow from the characters, not from the object.
    FakeManagedString again{u"_MainTex"};
    FakeManagedString time{u"_Time"};
    const int id = FastPropertyNameFromScriptString(reinterpret_cast<ScriptingStringPtr>(&main));
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, FastPropertyNameFromScriptString(reinterpret_cast<ScriptingStringPtr>(&again)));
    EXPECT_EQ(id, PropertyNameToID("_MainTex"));
    EXPECT_EQ(0x4000004A, FastPropertyNameFromScriptString(reinterpret_cast<ScriptingStringPtr>(&time)));
    // Null maps to -1, unlike the empty name, which has id 0.
    EXPECT_EQ(-1, FastPropertyNameFromScriptString(nullptr));
    SetScriptingStringGetChars(previous);
}

TEST_F(FastPropertyNameTest, NameHashIsTheLowTwentyEightBitsOfTheCrc)
{
    EXPECT_EQ(0x52441C2u, ComputePropertyNameHash("abc")) << "zlib's crc32 of \"abc\" is 0x352441C2";
    EXPECT_EQ(0u, ComputePropertyNameHash("")) << "the CRC of no bytes is 0";
    // The mask drops the top hex digit, so 0xCBF43926 becomes 0x0BF43926.
    EXPECT_EQ(0x0FFFFFFFu & 0xCBF43926u, ComputePropertyNameHash("123456789"));
}

TEST_F(FastPropertyNameTest, NamesResolveFromTheirHashOnlyOnceRegistered)
{
    FastPropertyName property;
    // Starts at a value other than -1 to show that a failed lookup overwrites the index.
    property.index = 12;
    property.InitFromNameHash(ComputePropertyNameHash("_HashNotYetSeen"));
    EXPECT_EQ(-1, property.index) << "a name never resolved through the registry is not found";

    const int id = PropertyNameToID("_HashNotYetSeen");
    property.InitFromNameHash(ComputePropertyNameHash("_HashNotYetSeen"));
    EXPECT_EQ(id, property.index);

    // Built-in names count once resolved through the registry.
    PropertyNameToID("_Time");
    property.InitFromNameHash(ComputePropertyNameHash("_Time"));
    EXPECT_EQ((int32_t)0x4000004A, property.index);

    // The complement within 28 bits differs from the registered name's hash in every bit but is
    // still in range.
    property.InitFromNameHash(0x0FFFFFFFu & ~ComputePropertyNameHash("_HashNotYetSeen"));
    EXPECT_EQ(-1, property.index);
}

TEST_F(FastPropertyNameTest, OfTwoNamesSharingAHashTheOneSortingLastWins)
{
    // Find two names whose 28-bit hashes collide: a birthday search over random letters (names
    // differing only in a counter's digits span too few CRC differences to collide soon).
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    // The fixed seed makes every run find the same pair. With 2^28 possible hashes, a collision is
    // expected after roughly 20 thousand names.
    std::mt19937 random(12345);
    while (first.empty())
    {
        std::string name = "_Collide";
        for (int c = 0; c < 10; ++c)
            name += (char)('a' + random() % 26);
        // emplace keeps the existing entry when the key is taken, so the returned iterator leads
        // to the name that had this hash first.
        auto inserted = seen.emplace(ComputePropertyNameHash(name.c_str()), name);
        if (!inserted.second)
        {
            first = inserted.first->second;
            second = name;
        }
    }
    // For these ASCII names, comparing std::string gives the same order as strcmp.
    const std::string& later = first < second ? second : first;
    const std::string& earlier = first < second ? first : second;
    // Registered in both orders of resolution: the strcmp order decides, not the id.
    PropertyNameToID(later.c_str());
    PropertyNameToID(earlier.c_str());
    FastPropertyName property;
    // Both names have this hash, so it doesn't matter which of them it is computed from.
    property.InitFromNameHash(ComputePropertyNameHash(first.c_str()));
    EXPECT_EQ(PropertyNameToID(later.c_str()), property.index) << earlier << " / " << later;
}
