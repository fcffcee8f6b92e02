/*
 * Tests the path of an animation curve from names to a live value. CreateGenericBinding turns
 * path, class and attribute texts into a GenericBinding of hashes and ids, BindCurve resolves that
 * against a game object into a BoundCurve, and the SetBoundCurve and GetBoundCurve calls then
 * write and read through the result. Expected hashes are computed apart with zlib, and a recording
 * IAnimationBinding stands in for custom bindings so that the tests can see which one was asked
 * and what reached it. The tests share the generic binding context supplied by the fixture, where
 * custom bindings have to be registered before a binding is created for them to claim it.
 */
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    // The expected hash, computed by zlib directly and not by the code under test, so that an
    // error in ComputeGenericBindingHash cannot cancel itself out. The length comes from strlen,
    // so the terminating zero is not hashed.
    uint32_t BindingTestCrc(const char* text)
    {
        return (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(text), (uInt)strlen(text));
    }

    // Claims the listed attributes and binds them as floats, recording what is written.
    class ClaimingBinding : public IAnimationBinding
    {
    public:
        // The claims are kept as bare pointers, so the texts must outlive the binding; the tests
        // pass string literals.
        explicit ClaimingBinding(std::initializer_list<const char*> claims) : m_Claims(claims) {}
        float GetFloatValue(const BoundCurve&) const override { return m_Last; }
        void SetFloatValue(const BoundCurve&, float value) const override { m_Last = value; ++m_Writes; }
        void SetPPtrValue(const BoundCurve&, InstanceID value) const override { m_LastID = value; }
        InstanceID GetPPtrValue(const BoundCurve&) const override { return m_LastID; }
        bool GenerateBinding(const char* attribute, bool, GenericBinding& outBinding) const override
        {
            // Counted before the claims are searched, so a binding that claims nothing still shows
            // whether it was offered the attribute.
            ++m_Asked;
            for (const char* claim : m_Claims)
                if (strcmp(claim, attribute) == 0)
                {
                    // Flipping the lowest bit makes the stored attribute differ from the plain
                    // CRC. BindValue applies the same flip, so a curve resolves here only if the
                    // attribute written by this method was carried through unchanged.
                    outBinding.attribute = BindingTestCrc(attribute) ^ 1u;
                    return true;
                }
            return false;
        }
        const RTTI* BindValue(Object&, const GenericBinding& binding, BoundCurve& outBound) const override
        {
            for (const char* claim : m_Claims)
                if ((BindingTestCrc(claim) ^ 1u) == binding.attribute)
                {
                    // An arbitrary index that the tests look for in the BoundCurve, to show that
                    // what BindValue writes there is kept.
                    outBound.customBoundIndex = 5;
                    return &ValueTypeRecord::Float;
                }
            return nullptr;
        }
        core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
        core::string CurveAttributeToSerializedPath(Object&, const GenericBinding&) const override { return core::string(); }

        std::vector<const char*> m_Claims;
        // The interface's methods are const, so whatever they record has to be mutable.
        mutable float m_Last = 0.0f;
        mutable int m_Writes = 0;
        mutable int m_Asked = 0;
        mutable InstanceID m_LastID = kInstanceIDNone;
    };

    class GenericBindingsTest : public AnimationBindingFixture
    {
    protected:
        // Builds a binding in the fixture's context. The binding is zeroed first, so a field that
        // CreateGenericBinding leaves alone reads as 0 in the checks.
        GenericBinding Make(const char* path, const RTTI* type, const char* attribute, bool isPPtr = false)
        {
            GenericBinding binding = {};
            CreateGenericBinding(Context(), core::string(path), type, kInstanceIDNone, core::string(attribute), isPPtr, binding);
            return binding;
        }
    };

    TEST_F(GenericBindingsTest, ActivityBindsOnChildrenButNeverOnTheRoot)
    {
        GameObject& root = MakeObject("root");
        GameObject& child = MakeObject("child", root.QueryComponent<Transform>());

        GenericBinding onRoot = Make("", TypeOf<GameObject>(), "m_IsActive");
        EXPECT_EQ(0u, onRoot.path);
        EXPECT_EQ(BindingTestCrc("m_IsActive"), onRoot.attribute);
        BoundCurve bound = {};
        // Creating the binding succeeds even for the root; the refusal comes only here, when it is
        // bound, and leaves the BoundCurve unbound with no target.
        EXPECT_EQ(nullptr, BindCurve(Context(), onRoot, root, bound));
        EXPECT_EQ(kBindUnbound, bound.bindType);
        EXPECT_EQ(nullptr, bound.targetObject);

        GenericBinding onChild = Make("child", TypeOf<GameObject>(), "m_IsActive");
        EXPECT_EQ(BindingTestCrc("child"), onChild.path);
        ASSERT_EQ(&ValueTypeRecord::Bool, BindCurve(Context(), onChild, child, bound));
        EXPECT_EQ(kBindGameObjectActive, bound.bindType);
        EXPECT_EQ(&child, bound.targetObject);
        // Activity is switched through the game object itself, so there is no field address to
        // write to.
        EXPECT_EQ(nullptr, bound.targetPtr);

        // A value counts as true when its magnitude is above 0.001: 0.001 and -0.001 give false,
        // while 0.0011 and -0.002 give true. The sign does not matter.
        const struct
        {
            float value;
            bool active;
        } writes[] = {{0.0005f, false}, {0.6f, true}, {0.001f, false}, {0.0011f, true}, {-0.001f, false}, {-0.002f, true}};
        for (const auto& w : writes)
        {
            // For activity the result is false even when the state flips, as between the rows
            // 0.0005 and 0.6, so a caller cannot use it to detect a change of activity.
            EXPECT_FALSE(SetBoundCurveFloatValue(bound, w.value)) << w.value;
            EXPECT_EQ(w.active, child.IsSelfActive()) << w.value;
            EXPECT_EQ(w.active ? 1.0f : 0.0f, GetBoundCurveFloatValue(bound)) << w.value;
        }

        // The trailing space gives another CRC, and the attribute is matched by hash, so this is
        // not the activity curve.
        GenericBinding other = Make("child", TypeOf<GameObject>(), "m_IsActive ");
        EXPECT_EQ(nullptr, BindCurve(Context(), other, child, bound));
    }

    TEST_F(GenericBindingsTest, FieldsBindByTheirTypeTreeNodes)
    {
        GameObject& go = MakeObject("go");
        AnimBindProbe& probe = AddComponent<AnimBindProbe>(go);
        // Each row gives the attribute, the value type BindCurve should return, the bind type and
        // the exact address of the field. Comparing addresses proves that a dotted name such as
        // m_Tint.g reaches the single component within the compound.
        const struct
        {
            const char* attribute;
            const RTTI* result;
            int32_t bindType;
            const void* address;
        } cases[] = {
            {"m_Speed", &ValueTypeRecord::Float, kBindFloat, &probe.m_Speed},
            {"m_Count", &ValueTypeRecord::Int, kBindInt, &probe.m_Count},
            {"m_Visible", &ValueTypeRecord::Bool, kBindBool, &probe.m_Visible},
            {"m_Flagged", &ValueTypeRecord::Bool, kBindBool, &probe.m_Flagged},
            {"m_Tint.g", &ValueTypeRecord::Float, kBindFloat, &probe.m_Tint.g},
            {"m_Tint.a", &ValueTypeRecord::Float, kBindFloat, &probe.m_Tint.a},
            // A byte without the boolean flag, a field marked not animatable, a compound and a name
            // the layout lacks bind nothing.
            {"m_Plain", nullptr, kBindUnbound, nullptr},
            {"m_Hidden", nullptr, kBindUnbound, nullptr},
            {"m_Tint", nullptr, kBindUnbound, nullptr},
            {"m_Missing", nullptr, kBindUnbound, nullptr},
            {"Tint.g", nullptr, kBindUnbound, nullptr},
        };
        for (const auto& c : cases)
        {
            GenericBinding binding = Make("", TypeOf<AnimBindProbe>(), c.attribute);
            BoundCurve bound = {};
            EXPECT_EQ(c.result, BindCurve(Context(), binding, go, bound)) << c.attribute;
            EXPECT_EQ(c.bindType, bound.bindType) << c.attribute;
            EXPECT_EQ(c.address, bound.targetPtr) << c.attribute;
            // A failed bind must not leave the component behind as target, even though the
            // component itself was there to be found.
            EXPECT_EQ(c.result != nullptr ? &probe : nullptr, bound.targetObject) << c.attribute;
        }
        // A game object without the class binds nothing.
        GameObject& bare = MakeObject("bare");
        BoundCurve bound = {};
        EXPECT_EQ(nullptr, BindCurve(Context(), Make("", TypeOf<AnimBindProbe>(), "m_Speed"), bare, bound));
        // The table is built once per class and shared.
        EXPECT_EQ(GetNativeAttributeTable(Context(), probe), GetNativeAttributeTable(Context(), AddComponent<AnimBindProbe>(bare)));
    }

    TEST_F(GenericBindingsTest, WritesRoundIntegersAndThresholdBooleans)
    {
        GameObject& go = MakeObject("go");
        AnimBindProbe& probe = AddComponent<AnimBindProbe>(go);
        BoundCurve count = {};
        ASSERT_NE(nullptr, BindCurve(Context(), Make("", TypeOf<AnimBindProbe>(), "m_Count"), go, count));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The rows run in order on one field, so each starts from the value the row before left.
        // Halves round upwards: 0.5 gives 1, -0.5 gives 0 and 7.5 gives 8. NaN and infinity are
        // not stored, so the 8 from the 7.5 row stays. 2147483520 is the largest float below 2^31
        // and is stored exactly.
        const struct
        {
            float value;
            int32_t stored;
        } ints[] = {{0.4f, 0}, {0.6f, 1}, {0.5f, 1}, {0.49f, 0}, {-0.5f, 0}, {-0.51f, -1}, {7.5f, 8}, {nan, 8},
                    {std::numeric_limits<float>::infinity(), 8}, {2147483520.0f, 2147483520}, {-2147483648.0f, INT32_MIN}, {2147483648.0f, INT32_MIN}};
        for (const auto& c : ints)
        {
            const int32_t before = probe.m_Count;
            // The result tells whether the stored integer changed, not whether the float differs:
            // 0.6 after 0.4 moves 0 to 1 and returns true, but 0.5 after that rounds to 1 again
            // and returns false.
            EXPECT_EQ(before != c.stored, SetBoundCurveFloatValue(count, c.value)) << c.value;
            EXPECT_EQ(c.stored, probe.m_Count) << c.value;
            EXPECT_EQ((float)c.stored, GetBoundCurveFloatValue(count)) << c.value;
        }

        BoundCurve visible = {};
        ASSERT_NE(nullptr, BindCurve(Context(), Make("", TypeOf<AnimBindProbe>(), "m_Visible"), go, visible));
        // The same 0.001 threshold as for activity. NaN follows a row that stored true and expects
        // false, so here it is written as false, unlike the integer case, where it leaves the
        // field alone.
        const struct
        {
            float value;
            bool stored;
        } bools[] = {{0.0005f, false}, {-0.002f, true}, {0.001f, false}, {0.0011f, true}, {-0.001f, false}, {-0.0011f, true}, {nan, false}};
        for (const auto& c : bools)
        {
            SetBoundCurveFloatValue(visible, c.value);
            EXPECT_EQ(c.stored, probe.m_Visible) << c.value;
            EXPECT_EQ(c.stored ? 1.0f : 0.0f, GetBoundCurveFloatValue(visible)) << c.value;
        }

        BoundCurve speed = {};
        ASSERT_NE(nullptr, BindCurve(Context(), Make("", TypeOf<AnimBindProbe>(), "m_Speed"), go, speed));
        EXPECT_TRUE(SetBoundCurveFloatValue(speed, 2.25f));
        // Writing the value already held reports no change.
        EXPECT_FALSE(SetBoundCurveFloatValue(speed, 2.25f));
        EXPECT_EQ(2.25f, probe.m_Speed);

        // Cleared so that the count below covers the notification alone, which must awake the
        // object exactly once.
        probe.m_AwakeModes.clear();
        NotifyAnimatedObjectChanged(probe);
        ASSERT_EQ(1u, probe.m_AwakeModes.size());
        EXPECT_EQ(16, probe.m_AwakeModes[0]);
    }

    TEST_F(GenericBindingsTest, MuscleNamesOnTheAnimatorBecomeMuscleBindings)
    {
        InitializeClipMuscleCurveTable();
        ClaimingBinding everything({"Spine Front-Back", "m_Weight"});
        // Registered for Behaviour but asked about Animator curves, so a registration also covers
        // derived classes. It claims a muscle name on purpose: the count of 0 below then shows
        // that the muscle lookup comes first and does not consult custom bindings on a hit.
        RegisterCustomBinding(Context(), *TypeOf<Behaviour>(), 30, &everything);

        GenericBinding muscle = Make("", TypeOf<Animator>(), "Spine Front-Back");
        // For a muscle the attribute holds the muscle curve's number instead of the CRC of its
        // name; customType tells the two apart.
        EXPECT_EQ(42u, muscle.attribute);
        EXPECT_EQ(kMuscleCurveCustomType, muscle.customType);
        EXPECT_TRUE(IsMuscleBinding(muscle));
        EXPECT_EQ(0, everything.m_Asked);

        GenericBinding goal = Make("", TypeOf<Animator>(), "RightHandQ.w");
        EXPECT_EQ(41u, goal.attribute);
        EXPECT_TRUE(IsMuscleBinding(goal));

        // Not a muscle name: the custom bindings are asked.
        GenericBinding weight = Make("", TypeOf<Animator>(), "m_Weight");
        EXPECT_EQ(30, weight.customType);
        EXPECT_FALSE(IsMuscleBinding(weight));
        // Names are matched by case. With a small s this is neither a muscle nor a claimed
        // attribute, so it falls through to the plain CRC and custom type 0.
        GenericBinding lower = Make("", TypeOf<Animator>(), "spine Front-Back");
        EXPECT_EQ(0, lower.customType);
        EXPECT_EQ(BindingTestCrc("spine Front-Back"), lower.attribute);

        // A muscle binding of another class is not a muscle binding.
        GenericBinding notAnimator = muscle;
        // Only the class differs from the valid binding above, so IsMuscleBinding has to check the
        // class as well as the custom type.
        notAnimator.typeID = TypeOf<Transform>()->classID;
        EXPECT_FALSE(IsMuscleBinding(notAnimator));

        // Animator curves resolve without a target.
        GameObject& go = MakeObject("go");
        GenericBinding plain = Make("", TypeOf<Animator>(), "lower");
        BoundCurve bound = {};
        // A marker value: it must still be there after the call, because an Animator curve returns
        // its type without filling in the BoundCurve. The object has no Animator, and the call
        // succeeds all the same.
        bound.bindType = 77;
        EXPECT_EQ(&ValueTypeRecord::Float, BindCurve(Context(), plain, go, bound));
        EXPECT_EQ(77, bound.bindType);
    }

    TEST_F(GenericBindingsTest, TheFirstClaimingRegistrationTakesTheCurve)
    {
        // The first binding claims nothing and only counts offers. The other two both claim
        // _Color.r, and the one registered earlier, 22, must win; m_SortingOrder passes over 21
        // and 22 to reach 26, and m_Other is left with 0.
        ClaimingBinding slots({});
        ClaimingBinding materials({"_Color.r", "_Glossiness"});
        ClaimingBinding properties({"_Color.r", "m_SortingOrder"});
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), 21, &slots);
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), 22, &materials);
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), 26, &properties);

        const struct
        {
            const char* attribute;
            int customType;
        } cases[] = {{"_Color.r", 22}, {"_Glossiness", 22}, {"m_SortingOrder", 26}, {"m_Other", 0}};
        for (const auto& c : cases)
            EXPECT_EQ(c.customType, Make("", TypeOf<MeshRenderer>(), c.attribute).customType) << c.attribute;
        // A class outside the registered one is not offered to them.
        const int asked = slots.m_Asked;
        EXPECT_EQ(0, Make("", TypeOf<Transform>(), "_Color.r").customType);
        // An unchanged count shows that the class was ruled out before any claim was tried, since
        // this binding would have counted the offer.
        EXPECT_EQ(asked, slots.m_Asked);

        GameObject& go = MakeObject("go");
        MeshRenderer& renderer = AddComponent<MeshRenderer>(go);
        GenericBinding color = Make("", TypeOf<MeshRenderer>(), "_Color.r");
        BoundCurve bound = {};
        ASSERT_EQ(&ValueTypeRecord::Float, BindCurve(Context(), color, go, bound));
        // For a custom curve the bind type is the custom type itself, which is how the value calls
        // know to go through customBinding and not through a field address.
        EXPECT_EQ(22, bound.bindType);
        EXPECT_EQ(&materials, bound.customBinding);
        EXPECT_EQ(&renderer, bound.targetObject);
        EXPECT_EQ(5, bound.customBoundIndex);
        EXPECT_TRUE(SetBoundCurveFloatValue(bound, 0.25f));
        // The second write still reaches the binding, as the count of 2 below shows, but returns
        // false because the value read back was already 0.25. The result reports a change; it does
        // not mean that the write was skipped.
        EXPECT_FALSE(SetBoundCurveFloatValue(bound, 0.25f));
        EXPECT_EQ(2, materials.m_Writes);
        EXPECT_EQ(0.25f, materials.m_Last);
        EXPECT_EQ(0.25f, GetBoundCurveFloatValue(bound));
        EXPECT_EQ(0, properties.m_Writes);
        // Integer access on a custom curve goes to the binding's object reference methods and
        // leaves the float value alone.
        SetBoundCurveIntValue(bound, (InstanceID)1234);
        EXPECT_EQ((InstanceID)1234, GetBoundCurveIntValue(bound));

        // A game object without a renderer leaves the curve unbound.
        GameObject& bare = MakeObject("bare");
        BoundCurve none = {};
        EXPECT_EQ(nullptr, BindCurve(Context(), color, bare, none));
        EXPECT_EQ(kBindUnbound, none.bindType);
    }

    TEST_F(GenericBindingsTest, CustomIndicesStayWithinTheTable)
    {
        ClaimingBinding last({"m_Last"});
        // Has to exist before the registrations, so that it catches their messages.
        LogCapture log;
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), 37, &last);
        EXPECT_EQ(0u, log.Count());
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), 38, &last);
        RegisterCustomBinding(Context(), *TypeOf<Renderer>(), -1, &last);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Custom animation binding index 38 is outside 0 to 37")));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Custom animation binding index -1 is outside 0 to 37")));
        // The two rejected calls log an error and add nothing, so only index 37 remains, the
        // highest one allowed.
        EXPECT_EQ(1u, Context().registrations.size());
        EXPECT_EQ(37, Make("", TypeOf<MeshRenderer>(), "m_Last").customType);
    }

    TEST_F(GenericBindingsTest, TransformBindingsAndHashesFollowTheTextsCrc)
    {
        GenericBinding binding = {};
        // Set to a stale value first, to show that CreateTransformBinding resets it to 0.
        binding.customType = 9;
        CreateTransformBinding(core::string("a/b"), kTransformChannelEuler, binding);
        EXPECT_EQ(BindingTestCrc("a/b"), binding.path);
        // A transform channel is stored by its number, not by the hash of a name.
        EXPECT_EQ(4u, binding.attribute);
        EXPECT_EQ(TypeOf<Transform>()->classID, binding.typeID);
        EXPECT_EQ(0, binding.customType);
        EXPECT_EQ(0u, ComputeGenericBindingHash(core::string("")));
        // The published check value of CRC-32 for this text. It pins the algorithm without relying
        // on the zlib helper above.
        EXPECT_EQ(0xCBF43926u, ComputeGenericBindingHash(core::string("123456789")));

        // Object-reference curves resolve only through scripts and custom bindings.
        GameObject& go = MakeObject("go");
        AddComponent<AnimBindProbe>(go);
        // m_Speed binds as a float when the flag is off; with the flag set, neither bind call may
        // fall back to that float field.
        GenericBinding reference = Make("", TypeOf<AnimBindProbe>(), "m_Speed", true);
        EXPECT_EQ(1, reference.isPPtrCurve);
        BoundCurve bound = {};
        EXPECT_EQ(nullptr, BindPPtrCurve(Context(), reference, go, bound));
        // A float field is not an object reference.
        EXPECT_EQ(nullptr, BindCurve(Context(), reference, go, bound));
        EXPECT_EQ(kBindUnbound, bound.bindType);
    }

    TEST_F(GenericBindingsTest, HugeAndUnknownAttributesBindNothing)
    {
        GameObject& go = MakeObject("go");
        AddComponent<AnimBindProbe>(go);
        // About a million characters (2^20), to show that long texts need no fixed-size buffer:
        // the attribute simply matches nothing, and the path below is hashed over its full length.
        const std::string huge(1 << 20, 'm');
        GenericBinding binding = Make("", TypeOf<AnimBindProbe>(), huge.c_str());
        BoundCurve bound = {};
        EXPECT_EQ(nullptr, BindCurve(Context(), binding, go, bound));
        GenericBinding hugePath = Make(huge.c_str(), TypeOf<GameObject>(), "m_IsActive");
        EXPECT_EQ(BindingTestCrc(huge.c_str()), hugePath.path);
        GenericBinding unknownClass = binding;
        // An id that matches no class must give null and not be followed as if a class had been
        // found.
        unknownClass.typeID = 987654321;
        EXPECT_EQ(nullptr, BindCurve(Context(), unknownClass, go, bound));
    }

    TEST_F(GenericBindingsTest, TheContextListensForScriptClassReleaseWhileItLives)
    {
        // Taken while the fixture's context is alive, so the count includes that context's one
        // callback.
        const int withContext = GetModuleClassTableReleaseCallbacks().GetNumRegistered();
        DestroyGenericBindingContext();
        EXPECT_EQ(nullptr, GetGenericBindingContext());
        EXPECT_EQ(withContext - 1, GetModuleClassTableReleaseCallbacks().GetNumRegistered());
        GenericBindingContext& again = CreateGenericBindingContext();
        EXPECT_EQ(&again, GetGenericBindingContext());
        // Creating again while a context lives returns the same one. It must not register a second
        // callback, or the count below would be one too high.
        EXPECT_EQ(&again, &CreateGenericBindingContext());
        EXPECT_EQ(withContext, GetModuleClassTableReleaseCallbacks().GetNumRegistered());
        // The slots are sized when the context is created, before anything is registered, and the
        // hash of m_IsActive is computed then as well.
        EXPECT_EQ((size_t)kCustomBindingSlotCount, again.customBindings.size());
        EXPECT_EQ(BindingTestCrc("m_IsActive"), again.activeAttributeHash);
    }
}
