/*
 * Checks how the curves of legacy clips are tied to live scene objects. RebindLegacyCurves
 * resolves the curves of one or more states against a root transform and fills two kinds of
 * output: one bound table shared by the states, and one curve array per state. The index joins
 * them: entry i of the table is driven by element i of each state's array, which is null where
 * that state has nothing to play. Other tests call the steps beneath it directly: binding a single
 * property, hashing and comparing keys, judging whether a curve is usable, writing a value and
 * validating targets.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    // Two keys are enough here, because the tests look at which curve is bound to which target and
    // not at sampled values.
    AnimationCurveVec3 LegacyTestVectorCurve(float firstTime, float lastTime)
    {
        // Keys stored as given: non-finite times are kept for the validity test to see.
        AnimationCurveVec3 curve;
        curve.m_Curve.push_back(KeyframeTpl<Vector3f>(firstTime, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.m_Curve.push_back(KeyframeTpl<Vector3f>(lastTime, Vector3f(1.0f, 2.0f, 3.0f)));
        return curve;
    }

    // The value rises by one over one second: an argument of 5 gives the keys 5 at time 0 and 6 at
    // time 1. Both times are finite, so these curves count as usable.
    AnimationCurve LegacyTestFloatCurve(float value)
    {
        // The count passed below has to match the length of this array.
        const Keyframe keys[] = {Keyframe(0.0f, value), Keyframe(1.0f, value + 1.0f)};
        return AnimationCurve(keys, 2);
    }

    // GoogleTest builds a new fixture for each test, so every test starts from a fresh hierarchy.
    // The members are plain pointers to scene objects; a test that destroys one must not use its
    // pointer afterwards.
    class LegacyCurveBindingTest : public AnimationBindingFixture
    {
    protected:
        AnimationClip& MakeClip(const char* name)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>(name);
            clip.SetLegacy(true);
            return clip;
        }
        // root with children "a" (a probe and a renderer) and "b", and "a/deep".
        void SetUp() override
        {
            // The base set-up runs before its helpers are used. Parents are then made before their
            // children, because each child takes the transform of an object that already exists.
            AnimationBindingFixture::SetUp();
            m_Root = &MakeObject("root");
            m_A = &MakeObject("a", m_Root->QueryComponent<Transform>());
            m_B = &MakeObject("b", m_Root->QueryComponent<Transform>());
            m_Deep = &MakeObject("deep", m_A->QueryComponent<Transform>());
            m_Probe = &AddComponent<AnimBindProbe>(*m_A);
        }
        Transform& Root() { return *m_Root->QueryComponent<Transform>(); }
        // Transform entries and roots are reported as Transform pointers while the fixture keeps
        // game objects, so expectations are converted here.
        Transform& TransformOf(GameObject* go) { return *go->QueryComponent<Transform>(); }

        GameObject* m_Root = nullptr;
        GameObject* m_A = nullptr;
        GameObject* m_B = nullptr;
        GameObject* m_Deep = nullptr;
        // Sits on "a" only. Its fields are the memory that bound float and int entries point into.
        AnimBindProbe* m_Probe = nullptr;
    };

    // Two clips animate overlapping properties. The first has a's position and a's speed, the
    // second has both of those and b's scale, so five curves share three table entries.
    TEST_F(LegacyCurveBindingTest, StatesAnimatingOneFieldShareABoundCurve)
    {
        AnimationClip& first = MakeClip("first");
        AnimationClip& second = MakeClip("second");
        first.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("a"));
        first.AddFloatCurve(LegacyTestFloatCurve(1.0f), core::string("a"), TypeOf<AnimBindProbe>(), core::string("m_Speed"));
        second.AddFloatCurve(LegacyTestFloatCurve(5.0f), core::string("a"), TypeOf<AnimBindProbe>(), core::string("m_Speed"));
        // The Add calls come in another order than for the first clip, yet the shared properties
        // must still land on the same table index.
        second.AddPositionCurve(LegacyTestVectorCurve(0.0f, 2.0f), core::string("a"));
        second.AddScaleCurve(LegacyTestVectorCurve(0.0f, 2.0f), core::string("b"));

        // The elements are untyped because one array mixes pointers to vector curves and float
        // curves.
        dynamic_array<const void*> firstCurves(kMemAnimation);
        dynamic_array<const void*> secondCurves(kMemAnimation);
        // A state only points at its clip and its output array, so both have to outlive the rebind
        // call.
        LegacyStateBinding states[2];
        states[0].clip = &first;
        states[0].curves = &firstCurves;
        states[1].clip = &second;
        states[1].curves = &secondCurves;
        dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
        dynamic_array<Transform*> roots(kMemAnimation);
        // The table and the root list are filled once for both states, while each state's own
        // array is filled through the pointer set above.
        RebindLegacyCurves(&Root(), states, 2, bound, roots);

        // Keys in order of first appearance: a's position, a's speed, b's scale.
        ASSERT_EQ(3u, bound.size());
        EXPECT_EQ(kBindTransformPosition, bound[0].bindType);
        EXPECT_EQ(&TransformOf(m_A), bound[0].targetObject);
        EXPECT_EQ(kBindFloat, bound[1].bindType);
        // A float entry holds the raw address of the member together with the instance ID of the
        // component that owns it. The address is good only as long as that component lives.
        EXPECT_EQ(&m_Probe->m_Speed, bound[1].targetPtr);
        EXPECT_EQ(m_Probe->GetInstanceID(), bound[1].targetInstanceID);
        EXPECT_EQ(kBindTransformScale, bound[2].bindType);

        // Both arrays are as long as the table, although the first clip has just two curves. Its
        // third slot is null because only the second clip scales b. The other slots point into the
        // clips' own lists and are not copies.
        ASSERT_EQ(3u, firstCurves.size());
        ASSERT_EQ(3u, secondCurves.size());
        EXPECT_EQ(&first.GetPositionCurves()[0].curve, firstCurves[0]);
        EXPECT_EQ(&first.GetFloatCurves()[0].curve, firstCurves[1]);
        EXPECT_EQ(nullptr, firstCurves[2]);
        EXPECT_EQ(&second.GetPositionCurves()[0].curve, secondCurves[0]);
        EXPECT_EQ(&second.GetFloatCurves()[0].curve, secondCurves[1]);
        EXPECT_EQ(&second.GetScaleCurves()[0].curve, secondCurves[2]);

        // a and b are the animated roots; a's child is inside a's subtree.
        ASSERT_EQ(2u, roots.size());
        // Two entries aim at a, its position and its speed, but it is listed as a root once.
        EXPECT_EQ(&TransformOf(m_A), roots[0]);
        EXPECT_EQ(&TransformOf(m_B), roots[1]);

        // Writing through the shared entry reaches the field and asks the target to re-apply.
        m_Probe->m_AwakeModes.clear();
        EXPECT_TRUE(WriteLegacyBoundFloat(bound[1], 3.5f));
        // Storing the value and telling the target are separate calls, and together they must
        // leave exactly one awake record on the probe.
        NotifyTargetAfterWrite(bound[1]);
        EXPECT_EQ(3.5f, m_Probe->m_Speed);
        ASSERT_EQ(1u, m_Probe->m_AwakeModes.size());
        EXPECT_EQ(16, m_Probe->m_AwakeModes[0]);
        // The position entry targets the Transform, so notifying it must not reach the probe, even
        // though both sit on the same game object.
        NotifyTargetAfterWrite(bound[0]);
        EXPECT_EQ(1u, m_Probe->m_AwakeModes.size());
    }

    // Six curves go in and four entries come out. The dropped ones leave no gap, so after the
    // first drop a table index no longer equals the index in the clip's list.
    TEST_F(LegacyCurveBindingTest, CurvesOnMissingPathsAreDroppedAndTheRestKeepTheirOrder)
    {
        AnimationClip& clip = MakeClip("clip");
        clip.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("a"));
        clip.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("missing"));
        clip.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("a/deep"));
        // The path resolves here but b has no probe, so this curve is dropped just like the one on
        // the missing path.
        clip.AddFloatCurve(LegacyTestFloatCurve(0.0f), core::string("b"), TypeOf<AnimBindProbe>(), core::string("m_Speed"));
        // The active flag belongs to the game object itself, so the entry's target is the
        // GameObject and not one of its components.
        clip.AddFloatCurve(LegacyTestFloatCurve(0.0f), core::string("b"), TypeOf<GameObject>(), core::string("m_IsActive"));
        // The curve holds floats, but the bind type follows the field, which makes this an int
        // entry.
        clip.AddFloatCurve(LegacyTestFloatCurve(0.0f), core::string("a"), TypeOf<AnimBindProbe>(), core::string("m_Count"));

        dynamic_array<const void*> curves(kMemAnimation);
        LegacyStateBinding state;
        state.clip = &clip;
        state.curves = &curves;
        dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
        dynamic_array<Transform*> roots(kMemAnimation);
        RebindLegacyCurves(&Root(), &state, 1, bound, roots);

        ASSERT_EQ(4u, bound.size());
        EXPECT_EQ(&TransformOf(m_A), bound[0].targetObject);
        EXPECT_EQ(&TransformOf(m_Deep), bound[1].targetObject);
        EXPECT_EQ(kBindGameObjectActive, bound[2].bindType);
        EXPECT_EQ(m_B, bound[2].targetObject);
        EXPECT_EQ(kBindInt, bound[3].bindType);
        ASSERT_EQ(4u, curves.size());
        EXPECT_EQ(&clip.GetPositionCurves()[0].curve, curves[0]);
        // With "missing" gone, position curve 2 moves up to entry 1. Float curve 0 is dropped as
        // well, so float curves 1 and 2 become entries 2 and 3.
        EXPECT_EQ(&clip.GetPositionCurves()[2].curve, curves[1]);
        EXPECT_EQ(&clip.GetFloatCurves()[1].curve, curves[2]);
        EXPECT_EQ(&clip.GetFloatCurves()[2].curve, curves[3]);
        // Only a is an animated root: its child's curve lies inside it.
        ASSERT_EQ(1u, roots.size());
        // b is not listed although its active flag is bound: that entry animates the game object,
        // not a transform.
        EXPECT_EQ(&TransformOf(m_A), roots[0]);

        // Nothing bound at all empties the table and every state's array.
        AnimationClip& nothing = MakeClip("nothing");
        nothing.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("nowhere"));
        state.clip = &nothing;
        // The output arrays still hold the results of the previous call, so this also shows that a
        // rebind replaces old content instead of adding to it.
        RebindLegacyCurves(&Root(), &state, 1, bound, roots);
        EXPECT_EQ(0u, bound.size());
        // A capacity of zero means the table's memory is given back, not merely that its count is
        // reset.
        EXPECT_EQ(0u, bound.capacity());
        EXPECT_EQ(0u, curves.size());
        EXPECT_EQ(0u, roots.size());
        // No root transform: nothing is bound.
        state.clip = &clip;
        // The clip has curves that bound before, so the empty table comes from the null root
        // alone.
        RebindLegacyCurves(nullptr, &state, 1, bound, roots);
        EXPECT_EQ(0u, bound.size());
    }

    // All five curves resolve to a target, so the table has five entries, but this state plays
    // none of them. Four curves are unusable, and the one on b is good but its transform is not
    // admitted. Each of them therefore shows up as a null in the state's array.
    TEST_F(LegacyCurveBindingTest, UnusableCurvesAndFilteredTransformsGetNoEntry)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        AnimationClip& clip = MakeClip("clip");
        clip.AddPositionCurve(LegacyTestVectorCurve(nan, 1.0f), core::string("a"));
        clip.AddScaleCurve(LegacyTestVectorCurve(0.0f, inf), core::string("a"));
        // A curve without keys has no first or last time and counts as unusable.
        clip.AddEulerCurve(AnimationCurveVec3(), core::string("a"));
        clip.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("b"));
        AnimationCurve oneKey;
        // With a single key the first and the last time are the same, so one infinite time is
        // enough to rule the curve out.
        oneKey.m_Curve.push_back(Keyframe(-inf, 1.0f));
        clip.AddFloatCurve(oneKey, core::string("a"), TypeOf<AnimBindProbe>(), core::string("m_Speed"));

        dynamic_array<const void*> curves(kMemAnimation);
        LegacyStateBinding state;
        state.clip = &clip;
        state.curves = &curves;
        // The state's mixing transforms admit a only.
        Transform* admitted = &TransformOf(m_A);
        // The pointer is captured by value and compared by address. States that leave this filter
        // unset, as in the tests above, have their transform curves bound without restriction.
        state.admitsTransform = [admitted](Transform& transform) { return &transform == admitted; };
        dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
        dynamic_array<Transform*> roots(kMemAnimation);
        RebindLegacyCurves(&Root(), &state, 1, bound, roots);
        ASSERT_EQ(5u, bound.size());
        for (size_t i = 0; i < curves.size(); ++i)
            EXPECT_EQ(nullptr, curves[i]) << i;

        // Both end times must be finite, and their size does not matter: 3.4e38 lies just below
        // the largest float and is still accepted. NaN and infinity are tried at either end.
        const struct
        {
            float first;
            float last;
            bool usable;
        } cases[] = {{0.0f, 1.0f, true}, {nan, 1.0f, false}, {0.0f, nan, false}, {-inf, 1.0f, false}, {0.0f, inf, false},
                     {-3.4e38f, 3.4e38f, true}};
        for (const auto& c : cases)
        {
            // The same rows run against a vector curve and a float curve, so both kinds have to
            // follow one rule.
            EXPECT_EQ(c.usable, IsUsableLegacyCurve(LegacyTestVectorCurve(c.first, c.last))) << c.first << " " << c.last;
            AnimationCurve curve;
            curve.m_Curve.push_back(Keyframe(c.first, 0.0f));
            curve.m_Curve.push_back(Keyframe(c.last, 0.0f));
            EXPECT_EQ(c.usable, IsUsableLegacyCurve(curve));
        }
        EXPECT_FALSE(IsUsableLegacyCurve(AnimationCurve()));
        EXPECT_FALSE(IsUsableLegacyCurve(AnimationCurveQuat()));
    }

    // An attribute reads as an optional "[index].", a property name and an optional suffix. For
    // example "[1]._Color.a" gives index 1, property _Color and component 3, while a bare "_Color"
    // binds as a float.
    TEST_F(LegacyCurveBindingTest, MaterialAttributesNameIndexPropertyAndComponent)
    {
        // The renderer goes on b, so "a" can serve further down as a path without one.
        MeshRenderer& renderer = AddComponent<MeshRenderer>(*m_B);
        // Property IDs are handed out at run time, so the table compares with looked-up values and
        // not with literals.
        const int color = PropertyNameToID("_Color");
        const int mainTex = PropertyNameToID("_MainTex");
        const struct
        {
            const char* attribute;
            // When this is false the remaining columns are not read, because the loop moves on
            // after checking the return value.
            bool binds;
            int kind;
            // Colour suffixes count r, g, b, a or x, y, z, w from 0 to 3. Texture suffixes run
            // scale.x, scale.y, offset.x, offset.y, so "offset.y" is 3.
            int component;
            // Stays 0 when the attribute has no bracket. A blank and a plus sign before the number
            // are accepted, so "[ +2]" means 2, but a minus sign is not.
            int index;
            int property;
        } cases[] = {
            {"[1]._Color.a", true, kBindMaterialVectorComponent, 3, 1, color},
            {"_MainTex.offset.y", true, kBindMaterialScaleOffset, 3, 0, mainTex},
            {"_MainTex.offset.x", true, kBindMaterialScaleOffset, 2, 0, mainTex},
            {"_MainTex.scale.x", true, kBindMaterialScaleOffset, 0, 0, mainTex},
            {"_MainTex.scale.y", true, kBindMaterialScaleOffset, 1, 0, mainTex},
            {"_Color.r", true, kBindMaterialVectorComponent, 0, 0, color},
            {"_Color.x", true, kBindMaterialVectorComponent, 0, 0, color},
            {"_Color.g", true, kBindMaterialVectorComponent, 1, 0, color},
            {"_Color.z", true, kBindMaterialVectorComponent, 2, 0, color},
            {"[ +2]._Color.w", true, kBindMaterialVectorComponent, 3, 2, color},
            {"_Color", true, kBindMaterialFloat, 0, 0, color},
            {"_Color.rgb", false, 0, 0, 0, 0},
            {"_Color.q", false, 0, 0, 0, 0},
            {"[1]_Color.a", false, 0, 0, 0, 0},
            {"[x]._Color.a", false, 0, 0, 0, 0},
            {"[-1]._Color.a", false, 0, 0, 0, 0},
            {"", false, 0, 0, 0, 0},
        };
        for (const auto& c : cases)
        {
            void* address = nullptr;
            int32_t bindType = 0;
            int32_t property = 0;
            EXPECT_EQ(c.binds, BindTypedProperty(TypeOf<Material>(), renderer, c.attribute, address, bindType, &property)) << c.attribute;
            if (!c.binds)
                continue;
            EXPECT_EQ(c.kind, LegacyBindKind(bindType)) << c.attribute;
            EXPECT_EQ(c.component, LegacyMaterialComponent(bindType)) << c.attribute;
            // For a material the address is no pointer to memory: it carries the material index as
            // its value and must not be dereferenced.
            EXPECT_EQ(c.index, (int)(intptr_t)address) << c.attribute;
            EXPECT_EQ(c.property, property) << c.attribute;
            // The low 24 bits of the property ID are packed into the bind type from bit 5 upwards.
            // An ID of 10 would add 320, so a material's bind type has to be taken apart before it
            // is compared.
            EXPECT_EQ((uint32_t)(c.property & 0xFFFFFF), ((uint32_t)bindType >> 5) & 0xFFFFFFu) << c.attribute;
        }

        // Through a key: the renderer of the path's game object; none there, nothing bound.
        LegacyCurveBindingKey key = {"b", TypeOf<Material>(), "[1]._Color.a", nullptr, 7};
        // The 7 in the key is its hash and is not computed from the texts. Binding still works, so
        // it depends on the path, type and attribute.
        LegacyBoundCurve bound;
        ASSERT_TRUE(BindProperty(key, Root(), bound));
        // The key asks for Material, but the object bound is the renderer that holds the
        // materials.
        EXPECT_EQ(&renderer, bound.targetObject);
        EXPECT_EQ(1, LegacyMaterialIndex(bound));
        EXPECT_EQ(color, bound.customBoundIndex);
        key.path = "a";
        // The same entry is reused after a success, so a failed bind has to reset its type to
        // unbound.
        EXPECT_FALSE(BindProperty(key, Root(), bound));
        EXPECT_EQ(kBindUnbound, bound.bindType);
        // Writing to a material index the renderer lacks does nothing.
        key.path = "b";
        ASSERT_TRUE(BindProperty(key, Root(), bound));
        // The index is not checked when binding, which is why the bind succeeds and only the write
        // reports failure.
        EXPECT_FALSE(WriteLegacyBoundFloat(bound, 0.5f));
    }

    TEST_F(LegacyCurveBindingTest, KeysHashTheirTextsAndCompareAllFields)
    {
        const char* path = "a/deep";
        const char* attribute = "m_LocalPosition";
        // Both texts are hashed with one seed and joined by xor, so swapping path and attribute
        // would give the same value. Equal hashes therefore do not prove equal keys.
        const uint32_t expected = XXH32(path, strlen(path), 0x8f37154bu) ^ (uint32_t)TypeOf<Transform>()->classID ^
                                  XXH32(attribute, strlen(attribute), 0x8f37154bu);
        EXPECT_EQ((int)expected, ComputeLegacyBindingHash(path, TypeOf<Transform>(), attribute));
        EXPECT_NE(ComputeLegacyBindingHash(path, TypeOf<Transform>(), attribute), ComputeLegacyBindingHash(path, TypeOf<Transform>(), "m_LocalScale"));

        LegacyCurveBindingKey a = {"a", TypeOf<Transform>(), "m_LocalPosition", nullptr, 5};
        LegacyCurveBindingKey same = {"a", TypeOf<Transform>(), "m_LocalPosition", nullptr, 5};
        EXPECT_TRUE(a == same);
        // Each row differs from the first key in exactly one field. The first four keep the hash 5
        // and must still be unequal; the last has equal texts but another hash.
        LegacyCurveBindingKey others[] = {{"b", TypeOf<Transform>(), "m_LocalPosition", nullptr, 5},
                                          {"a", TypeOf<GameObject>(), "m_LocalPosition", nullptr, 5},
                                          {"a", TypeOf<Transform>(), "m_LocalScale", nullptr, 5},
                                          {"a", TypeOf<Transform>(), "m_LocalPosition", m_Probe, 5},
                                          {"a", TypeOf<Transform>(), "m_LocalPosition", nullptr, 6}};
        for (const LegacyCurveBindingKey& other : others)
            EXPECT_FALSE(a == other) << other.path << " " << other.attribute << " " << other.hash;
    }

    TEST_F(LegacyCurveBindingTest, DestroyedTargetsFailValidation)
    {
        AnimationClip& clip = MakeClip("clip");
        clip.AddPositionCurve(LegacyTestVectorCurve(0.0f, 1.0f), core::string("a/deep"));
        clip.AddFloatCurve(LegacyTestFloatCurve(0.0f), core::string("b"), TypeOf<GameObject>(), core::string("m_IsActive"));
        // No curve array is set for this state, and the rebind still fills the shared table.
        LegacyStateBinding state;
        state.clip = &clip;
        dynamic_array<LegacyBoundCurve> bound(kMemAnimation);
        dynamic_array<Transform*> roots(kMemAnimation);
        RebindLegacyCurves(&Root(), &state, 1, bound, roots);
        ASSERT_EQ(2u, bound.size());
        EXPECT_TRUE(ValidateBoundTargets(bound));
        DestroyObjectHighLevel(m_Deep, true);
        m_Deep = nullptr;
        // One dead target fails the whole table, although the entry for b is still good. The table
        // has to be rebuilt before its pointers are used again.
        EXPECT_FALSE(ValidateBoundTargets(bound));
        // The rebind after it binds what is left, without the destroyed object.
        RebindLegacyCurves(&Root(), &state, 1, bound, roots);
        ASSERT_EQ(1u, bound.size());
        // The entry for b moves from index 1 to 0, so indices kept from before a rebind no longer
        // hold.
        EXPECT_EQ(m_B, bound[0].targetObject);
        EXPECT_TRUE(ValidateBoundTargets(bound));
    }

    TEST_F(LegacyCurveBindingTest, OddAttributesAndTypesBindNothing)
    {
        // About a million characters, to show that an overlong name is simply rejected. The table
        // below keeps pointers into this string, so it has to stay alive through the loop.
        const std::string huge(1 << 20, 'x');
        const struct
        {
            const RTTI* type;
            const char* attribute;
        } cases[] = {
            {TypeOf<AnimBindProbe>(), huge.c_str()},
            {TypeOf<AnimBindProbe>(), "m_Unknown"},
            {TypeOf<Transform>(), huge.c_str()},
            {TypeOf<Material>(), huge.c_str()},
            {TypeOf<GameObject>(), "m_IsActive.x"},
            {TypeOf<Animator>(), "m_Enabled"},
            {nullptr, "m_Speed"},
        };
        for (const auto& c : cases)
        {
            // The path "a" exists in every row, so a refusal comes from the type or the attribute
            // and not from the path.
            LegacyCurveBindingKey key = {"a", c.type, c.attribute, nullptr, 3};
            LegacyBoundCurve bound;
            // The name is cut to 20 characters to keep a failure message readable.
            EXPECT_FALSE(BindProperty(key, Root(), bound)) << std::string(c.attribute).substr(0, 20);
            EXPECT_EQ(kBindUnbound, bound.bindType);
        }
        // Transform attributes bind the four channels, and the rest through the transform's layout.
        const struct
        {
            const char* attribute;
            // Written as plain numbers, so renumbering the transform channels would fail here.
            int32_t bindType;
        } channels[] = {{"m_LocalPosition", 1}, {"m_LocalRotation", 2}, {"m_LocalScale", 3}, {"m_LocalEuler", 4}};
        for (const auto& c : channels)
        {
            void* address = nullptr;
            int32_t bindType = 0;
            EXPECT_TRUE(BindTypedProperty(TypeOf<Transform>(), TransformOf(m_A), c.attribute, address, bindType)) << c.attribute;
            EXPECT_EQ(c.bindType, bindType);
        }
        void* address = nullptr;
        int32_t bindType = 0;
        EXPECT_TRUE(BindTypedProperty(TypeOf<AnimBindProbe>(), *m_Probe, "m_Tint.b", address, bindType));
        // The suffix picks one component of the colour, and the address is that float itself, not
        // the start of m_Tint.
        EXPECT_EQ(&m_Probe->m_Tint.b, address);
        EXPECT_EQ(kBindFloat, bindType);
        EXPECT_TRUE(BindTypedProperty(TypeOf<AnimBindProbe>(), *m_Probe, "m_Flagged", address, bindType));
        EXPECT_EQ(kBindBool, bindType);
        EXPECT_FALSE(BindTypedProperty(TypeOf<AnimBindProbe>(), *m_Probe, "m_Plain", address, bindType));
    }
}
