// The rendering feature answers the native lighting code asks for (written at a given address),
// and the parameter-default attribute's equality.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <string>

using namespace scripttest;

namespace RenderingFeatureTests
{
// The field block of the features object, after the object header.
struct Features
{
    // Tests read and write these fields straight in the script object's memory, so their order and
    // 32-bit width must match the script class.
    int32_t featureFlags, defaultMixedMode, supportedMixedModes, supportedBakeTypes, supportedLightmapModes;
};

kavrin::Method* F(const char* name, std::initializer_list<const char*> params)
{
    return FindMember(CoreClass("ZolvaEngine.Experimental.Rendering", "SupportedRenderingFeatures"), name, params);
}

// The getter is static, hence the null self. The returned pointer aims into the live object, so a
// write through it changes what the next query sees, but it keeps pointing at the old instance
// once the current features are replaced.
Features* Current()
{
    kavrin::Object* current = scripttest::Invoke<kavrin::Object*>(F("get_current", {}), nullptr);
    return static_cast<Features*>(kavrin::ObjectData(current));
}

bool Ask(const char* member, const char* param, int32_t value)
{
    uint8_t slot = 0xCC;   // neither false nor true until written
    // The address travels as an integer: Slot passes an integer by the address of its copy, so the
    // script receives the number. A uint8_t* argument would be handed over as it is, and the
    // callee would take the bytes behind it for the parameter's value.
    scripttest::Invoke<void>(F(member, {param, "isSupportedPtr"}), nullptr, value, reinterpret_cast<intptr_t>(&slot));
    EXPECT_TRUE(slot == 0 || slot == 1) << member << " wrote nothing";
    return slot == 1;
}
bool BakeType(int32_t type) { return Ask("IsLightmapBakeTypeSupportedByRef", "bakeType", type); }
bool MixedMode(int32_t mode) { return Ask("IsMixedLightingModeSupportedByRef", "mode", mode); }
bool LightmapMode(int32_t mode) { return Ask("IsLightmapsModeSupportedByRef", "mode", mode); }
int32_t Fallback()
{
    // No case expects -7, so a call that writes nothing fails the caller's comparison.
    int32_t mode = -7;
    scripttest::Invoke<void>(F("FallbackMixedLightingModeByRef", {"fallbackModePtr"}), nullptr, reinterpret_cast<intptr_t>(&mode));
    return mode;
}

// The null handed to set_current is cast to an object pointer because a bare nullptr is not a
// pointer type to Slot, which would then pass the address of a local instead of a null reference.
class ScriptRenderingFeaturesTest : public ::testing::Test
{
protected:
    // The current features are process state: each test starts from a fresh default instance.
    void SetUp() override { scripttest::Invoke<void>(F("set_current", {"value"}), nullptr, static_cast<kavrin::Object*>(nullptr)); }
};
}

using namespace RenderingFeatureTests;

TEST_F(ScriptRenderingFeaturesTest, DefaultsSupportMixedBakingAndFallBackToTheRichestMode)
{
    Features* features = Current();
    EXPECT_EQ(0, features->defaultMixedMode);
    EXPECT_EQ(7, features->supportedMixedModes);
    EXPECT_EQ(7, features->supportedBakeTypes);
    EXPECT_EQ(1, features->supportedLightmapModes);
    EXPECT_TRUE(BakeType(1));
    EXPECT_TRUE(BakeType(6));
    // The default mode is 0, meaning no preference, so the richest bit of 7 decides: bit 4 is mode
    // 2.
    EXPECT_EQ(2, Fallback());
    EXPECT_TRUE(LightmapMode(1));
    EXPECT_FALSE(LightmapMode(2));
    // 3 is 1 | 2 and the supported set is 1, so an overlap of one bit is not enough.
    EXPECT_FALSE(LightmapMode(3)) << "every bit must be supported";
    for (int32_t mode : {0, 1, 2})
        EXPECT_TRUE(MixedMode(mode)) << mode;
    // Modes outside 0 to 2 get a plain no, even with all three mode bits set.
    EXPECT_FALSE(MixedMode(3));
    EXPECT_FALSE(MixedMode(-1));
}

TEST_F(ScriptRenderingFeaturesTest, MixedLightingNeedsBakingAndAMixedMode)
{
    Features* features = Current();
    features->supportedMixedModes = 0;
    EXPECT_FALSE(BakeType(1)) << "its bit is in the bake types, but no mixed mode is";
    EXPECT_FALSE(MixedMode(0));
    EXPECT_TRUE(BakeType(2));

    features->supportedMixedModes = 7;
    // Bit 2, the baked type, is now missing from the set (5), and mixed lighting depends on it.
    features->supportedBakeTypes = 1 | 4;
    EXPECT_FALSE(BakeType(1)) << "mixed without baked";
    EXPECT_FALSE(MixedMode(1));
    EXPECT_TRUE(BakeType(4));

    // Fallback: the preferred mode when supported, else the richest supported one.
    features->supportedBakeTypes = 7;
    struct Case
    {
        int32_t defaultMode, supportedModes, expected;
    };
    // The masks hold 1 << mode. {4, 3}: bit 4 is not in 3, whose highest bit is 2, giving mode 1.
    // {2, 5}: bit 2 is not in 5, so the highest bit 4 gives mode 2. {0, 0}: with nothing
    // supported, 0 is still written.
    for (const Case c : {Case{4, 7, 2}, Case{2, 7, 1}, Case{1, 7, 0}, Case{4, 3, 1}, Case{0, 1, 0}, Case{2, 5, 2}, Case{0, 0, 0}})
    {
        features->defaultMixedMode = c.defaultMode;
        features->supportedMixedModes = c.supportedModes;
        EXPECT_EQ(c.expected, Fallback()) << c.defaultMode << " of " << c.supportedModes;
    }

    // Cleaning the pipeline up returns to the defaults.
    scripttest::Invoke<void>(FindMember(CoreClass("ZolvaEngine.Experimental.Rendering", "RenderPipelineManager"), "CleanupRenderPipeline", {}), nullptr);
    // The last case left supportedMixedModes at 0, so a 7 read from another address shows a new
    // instance, not a repaired old one.
    EXPECT_NE(features, Current());
    EXPECT_EQ(7, Current()->supportedMixedModes);
}

TEST_F(ScriptRenderingFeaturesTest, AZeroAnswerAddressIsRefusedBeforeAnythingIsWritten)
{
    // The braces fix the argument types: a plain 0 would be deduced as int, which may be narrower
    // than the address the script reads.
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([] { scripttest::Invoke<void>(F("IsLightmapBakeTypeSupportedByRef", {"bakeType", "isSupportedPtr"}), nullptr, int32_t{1}, intptr_t{0}); })
                  .type);
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([] { scripttest::Invoke<void>(F("FallbackMixedLightingModeByRef", {"fallbackModePtr"}), nullptr, intptr_t{0}); }).type);
}

TEST(ScriptParameterDefaultTest, EqualWhenTheTextsAreEqualOrBothNull)
{
    kavrin::Class* klass = CoreClass("ParameterDefaultAttribute");
    // Allocation and construction are separate steps, so the constructor is invoked by hand. A
    // null text becomes a null string reference, not an empty string.
    auto make = [&](const char* text) {
        kavrin::Object* attribute = kavrin_object_new(klass);
        scripttest::Invoke<void>(FindMember(klass, ".ctor", {"value"}), attribute, text ? kavrin_string_new(text) : nullptr);
        return attribute;
    };
    kavrin::Method* equals = FindMember(klass, "Equals", {"obj"});
    kavrin::Method* hash = FindMember(klass, "GetHashCode", {});
    kavrin::Object* infinity = make("Mathf.Infinity");
    // A second object with the same text, so equality cannot pass on identity alone.
    kavrin::Object* sameText = make("Mathf.Infinity");
    kavrin::Object* other = make("Time.deltaTime");
    kavrin::Object* none = make(nullptr);
    kavrin::Object* noneToo = make(nullptr);

    EXPECT_EQ("Mathf.Infinity", Utf8(scripttest::Invoke<kavrin::String*>(FindMember(klass, "get_Value", {}), infinity)));
    EXPECT_TRUE(scripttest::Invoke<bool>(equals, infinity, sameText));
    EXPECT_EQ(scripttest::Invoke<int32_t>(hash, infinity), scripttest::Invoke<int32_t>(hash, sameText)) << "hashed by the text";
    EXPECT_FALSE(scripttest::Invoke<bool>(equals, infinity, other));
    EXPECT_FALSE(scripttest::Invoke<bool>(equals, infinity, none));
    // The null text is now on the receiver's side, so both directions of the comparison are
    // covered.
    EXPECT_FALSE(scripttest::Invoke<bool>(equals, none, infinity));
    EXPECT_TRUE(scripttest::Invoke<bool>(equals, none, noneToo));
    EXPECT_FALSE(scripttest::Invoke<bool>(equals, infinity, reinterpret_cast<kavrin::Object*>(kavrin_string_new("Mathf.Infinity")))) << "another type";
    // A null argument must answer false; an exception would leave Invoke as Raised and fail the
    // test.
    EXPECT_FALSE(scripttest::Invoke<bool>(equals, infinity, static_cast<kavrin::Object*>(nullptr)));
}
