// The Animator's bound-property cache: the default-values clip made from its stream handles,
// the resolution of handles against an Animator's value layout, scene properties read and
// written back only when changed, and scene entries emptied when their objects are destroyed.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBoundProperties.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationBindingTestClasses.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Hashes the characters without the terminating zero. Handles, skeleton nodes and generic
    // bindings in these tests all use it, and they match because equal texts give equal hashes.
    std::uint32_t BoundPropertyHash(const char* text)
    {
        return ComputeCRC32(text, std::strlen(text));
    }

    // For transforms m_AttributeOrKind holds the kind of value, not a hash. m_Property takes no
    // part in the match; its text turns up in the warning for an unresolved kind.
    AnimatorStreamHandle TransformHandle(const char* path, std::uint32_t kind)
    {
        AnimatorStreamHandle handle;
        handle.m_PathHash = BoundPropertyHash(path);
        handle.m_AttributeOrKind = kind;
        handle.m_ClassID = TypeOf<Transform>()->classID;
        handle.m_Path = path;
        handle.m_Property = "m_Local";
        return handle;
    }

    // For component properties m_AttributeOrKind is the hash of the property name, and the value
    // type decides which binding list is searched.
    AnimatorStreamHandle PropertyHandle(const char* path, const char* property, std::int32_t valueType)
    {
        AnimatorStreamHandle handle;
        handle.m_PathHash = BoundPropertyHash(path);
        handle.m_AttributeOrKind = BoundPropertyHash(property);
        handle.m_ClassID = TypeOf<AnimBindProbe>()->classID;
        handle.m_Path = path;
        handle.m_Property = property;
        handle.m_ValueType = valueType;
        return handle;
    }

    class AnimatorBoundPropertiesTest : public AnimationBindingFixture
    {
    protected:
        void TearDown() override
        {
            // Released before the base fixture goes, while the scene objects the cache refers to
            // can still be unregistered from. Some tests have released the cache already, so a
            // second Release must do no harm.
            cache.Release();
            AnimationBindingFixture::TearDown();
        }

        AnimBindProbe& AddProbe(GameObject& go)
        {
            AnimBindProbe* probe = static_cast<AnimBindProbe*>(::AddComponent(go, TypeOf<AnimBindProbe>()));
            // A fatal assertion cannot be used in a function that returns a value, hence EXPECT
            // here.
            EXPECT_NE(nullptr, probe);
            return *probe;
        }

        // The empty path binds m_Speed on the object itself; which object that is comes from the
        // target handed to AddSceneProperty.
        GenericBinding SpeedBinding()
        {
            GenericBinding binding;
            CreateGenericBinding(Context(), core::string(""), TypeOf<AnimBindProbe>(), 0, core::string("m_Speed"), false, binding);
            return binding;
        }

        AnimatorBoundPropertyCache cache;
    };

    TEST_F(AnimatorBoundPropertiesTest, WithoutStreamHandlesNoDefaultValuesClipIsMade)
    {
        EXPECT_EQ(nullptr, cache.GetDefaultValuesClip());
        // Scene entries alone do not make one either.
        GameObject& go = MakeObject("scene", nullptr, true);
        cache.AddSceneTransform(*go.QueryComponent<Transform>());
        EXPECT_EQ(nullptr, cache.GetDefaultValuesClip());
    }

    // A released cache lets go of its scene objects: one destroyed afterwards is neither
    // unregistered from nor written to when the cache goes.
    TEST_F(AnimatorBoundPropertiesTest, AReleasedCacheHoldsNoSceneObject)
    {
        GameObject& go = MakeObject("scene", nullptr, true);
        Transform& transform = *go.QueryComponent<Transform>();
        cache.AddSceneTransform(transform);
        ASSERT_EQ(1u, cache.GetSceneTransforms().size());
        // Makes sure the entry did hold the transform, so that the null found after the release
        // means something.
        ASSERT_EQ(&transform, cache.GetSceneTransforms()[0].m_Transform);
        cache.Release();
        // Release empties the entry but leaves it in the list, so index 0 is still valid here.
        EXPECT_EQ(nullptr, cache.GetSceneTransforms()[0].m_Transform);
    }

    // Adds nine handles, of which six should yield a curve: one position, one rotation, one scale
    // and three float curves. The others show which kinds and value types are passed over.
    TEST_F(AnimatorBoundPropertiesTest, TheDefaultValuesClipHasOneCurvePerHandleKindWithKeysAtZeroAndOne)
    {
        cache.AddStreamHandle(TransformHandle("arm", kStreamTransformPosition));
        cache.AddStreamHandle(TransformHandle("arm", kStreamTransformRotation));
        cache.AddStreamHandle(TransformHandle("arm/hand", kStreamTransformScale));
        // Euler rotations and value types outside 5, 6, 7, 10 and 11 contribute nothing.
        cache.AddStreamHandle(TransformHandle("arm", kStreamTransformEuler));
        cache.AddStreamHandle(PropertyHandle("arm", "m_Speed", kStreamValueFloat));
        cache.AddStreamHandle(PropertyHandle("arm", "m_Count", kStreamValueInt));
        cache.AddStreamHandle(PropertyHandle("arm", "m_Visible", kStreamValueBool));
        cache.AddStreamHandle(PropertyHandle("arm", "m_Plain", kStreamValueNone));
        cache.AddStreamHandle(PropertyHandle("arm", "m_Tint", kStreamValueObjectReference));
        // Adding handles marks the clip as out of date, and asking for the clip builds it and
        // clears the mark.
        EXPECT_TRUE(cache.NeedsDefaultValuesRebuild());
        AnimationClip* clip = cache.GetDefaultValuesClip();
        ASSERT_NE(nullptr, clip);
        EXPECT_FALSE(cache.NeedsDefaultValuesRebuild());
        EXPECT_EQ(61, clip->GetHideFlags());

        ASSERT_EQ(1u, clip->GetPositionCurves().size());
        ASSERT_EQ(1u, clip->GetRotationCurves().size());
        ASSERT_EQ(1u, clip->GetScaleCurves().size());
        EXPECT_EQ(0u, clip->GetEulerCurves().size());
        EXPECT_EQ("arm", std::string(clip->GetPositionCurves()[0].path.c_str()));
        EXPECT_EQ("arm/hand", std::string(clip->GetScaleCurves()[0].path.c_str()));
        // Position and scale curves share one shape: (0, 0, 0) at time 0 and (1, 1, 1) at time 1,
        // with flat slopes and weights of a third.
        for (const AnimationCurveVec3* curve : { &clip->GetPositionCurves()[0].curve, &clip->GetScaleCurves()[0].curve })
        {
            ASSERT_EQ(2, curve->GetKeyCount());
            EXPECT_EQ(0.0f, curve->GetKey(0).time);
            EXPECT_EQ(Vector3f(0, 0, 0), curve->GetKey(0).value);
            EXPECT_EQ(1.0f, curve->GetKey(1).time);
            EXPECT_EQ(Vector3f(1, 1, 1), curve->GetKey(1).value);
            EXPECT_EQ(Vector3f(0, 0, 0), curve->GetKey(1).inSlope);
            EXPECT_FLOAT_EQ(1.0f / 3.0f, curve->GetKey(1).inWeight.x);
        }
        const AnimationCurveQuat& rotation = clip->GetRotationCurves()[0].curve;
        ASSERT_EQ(2, rotation.GetKeyCount());
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotation.GetKey(0).value);
        // Expected exactly as (1, 1, 1, 1), which is not of unit length: the key must not be
        // normalised.
        EXPECT_EQ(Quaternionf(1, 1, 1, 1), rotation.GetKey(1).value);

        // m_Speed, m_Count and m_Visible; not m_Plain (type 8) nor m_Tint (type 9).
        const AnimationClip::FloatCurves& floats = clip->GetFloatCurves();
        ASSERT_EQ(3u, floats.size());
        // The float curves come in the order in which their handles were added, so the names are
        // compared by index.
        const char* attributes[3] = { "m_Speed", "m_Count", "m_Visible" };
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(attributes[i]);
            EXPECT_EQ(attributes[i], std::string(floats[i].attribute.c_str()));
            EXPECT_EQ(TypeOf<AnimBindProbe>(), floats[i].classID);
            ASSERT_EQ(2, floats[i].curve.GetKeyCount());
            EXPECT_EQ(0.0f, floats[i].curve.GetKey(0).value);
            EXPECT_EQ(1.0f, floats[i].curve.GetKey(1).value);
        }
        // Finished: its constant and bindings are built (one binding per curve).
        EXPECT_TRUE(clip->HasClipConstant());
        // One position, one rotation and one scale curve plus three floats give six bindings.
        EXPECT_EQ(6u, clip->GetBindingConstant().genericBindings.size());
    }

    // An extra scale curve serves as a marker. It survives a request without new handles and
    // vanishes after one is added, which shows that the clip is emptied and refilled while the
    // clip object stays the same.
    TEST_F(AnimatorBoundPropertiesTest, TheClipIsRefilledOnlyAfterAHandleIsAdded)
    {
        cache.AddStreamHandle(TransformHandle("arm", kStreamTransformPosition));
        AnimationClip* clip = cache.GetDefaultValuesClip();
        ASSERT_NE(nullptr, clip);
        // A curve added behind the cache's back survives a request without new handles.
        clip->AddScaleCurve(AnimationCurveVec3(kMemAnimation), core::string("other"));
        EXPECT_EQ(clip, cache.GetDefaultValuesClip());
        EXPECT_EQ(1u, clip->GetScaleCurves().size());
        cache.AddStreamHandle(TransformHandle("leg", kStreamTransformPosition));
        EXPECT_EQ(clip, cache.GetDefaultValuesClip());
        EXPECT_EQ(0u, clip->GetScaleCurves().size());
        // Both handles, arm and leg, are back after the refill, not just the new one.
        EXPECT_EQ(2u, clip->GetPositionCurves().size());
        // Read before Release, because the clip is destroyed there and its pointer must not be
        // used afterwards.
        const InstanceID id = clip->GetInstanceID();
        cache.Release();
        EXPECT_FALSE(IsAlive(id));
    }

    // Resolves one handle at a time against hand-made tables. Transform handles go from path hash
    // to skeleton node to value index; property handles are looked up by path and attribute in the
    // list their value type selects. An index of -1 stands for unresolved.
    TEST_F(AnimatorBoundPropertiesTest, HandlesResolveAgainstTheSkeletonAndTheValueLists)
    {
        movara::memory::HeapAllocator heap(kMemAnimation);
        // Nodes: root (id 0), "arm", "arm/hand".
        movara::animation::Skeleton* skeleton = movara::animation::CreateSkeleton(3, 0, heap);
        ASSERT_NE(nullptr, skeleton);
        const char* paths[3] = { "", "arm", "arm/hand" };
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_ID[i] = paths[i][0] != 0 ? BoundPropertyHash(paths[i]) : 0u;
            // Each node hangs below the one before it: the parents are -1, 0 and 1, and -1 marks
            // the root.
            skeleton->m_Node[i].m_ParentId = std::int32_t(i) - 1;
        }
        // "arm/hand" (node 2) lies past the value table: bound to nothing.
        const SkeletonNodeValueIndex nodes[2] = { { -1, -1, -1 }, { 4, 5, 6 } };
        // m_Visible comes first and m_Speed second, so the expected indices below are 0 and 1. A
        // bool is looked up in this list too, not in one of its own.
        GenericBinding floats[2] = {};
        floats[0].path = BoundPropertyHash("arm");
        floats[0].attribute = BoundPropertyHash("m_Visible");
        floats[1].path = BoundPropertyHash("arm");
        floats[1].attribute = BoundPropertyHash("m_Speed");
        GenericBinding ints[1] = {};
        ints[0].path = BoundPropertyHash("arm");
        ints[0].attribute = BoundPropertyHash("m_Count");
        // The first entry stays zeroed as a filler, so that m_Tint must be found at index 1 and a
        // result of 0 would show up as wrong.
        GenericBinding references[2] = {};
        references[1].path = BoundPropertyHash("arm");
        references[1].attribute = BoundPropertyHash("m_Tint");
        AnimatorStreamBindings bindings;
        bindings.m_Skeleton = skeleton;
        bindings.m_NodeIndices = nodes;
        bindings.m_NodeIndexCount = 2;
        bindings.m_FloatBindings = floats;
        bindings.m_FloatBindingCount = 2;
        bindings.m_IntBindings = ints;
        bindings.m_IntBindingCount = 1;
        bindings.m_ObjectReferenceBindings = references;
        bindings.m_ObjectReferenceBindingCount = 2;

        // valueIndex and node are the two results a handle should end with. A null warning means
        // that the case must stay silent.
        struct Case
        {
            const char* name;
            AnimatorStreamHandle handle;
            std::int32_t valueIndex;
            std::int32_t node;
            const char* warning;
        };
        const Case cases[] = {
            { "position", TransformHandle("arm", kStreamTransformPosition), 4, 1, nullptr },
            { "rotation", TransformHandle("arm", kStreamTransformRotation), 5, 1, nullptr },
            { "euler reads the rotation", TransformHandle("arm", kStreamTransformEuler), 5, 1, nullptr },
            { "scale", TransformHandle("arm", kStreamTransformScale), 6, 1, nullptr },
            { "a node past the value table", TransformHandle("arm/hand", kStreamTransformPosition), -1, 2, nullptr },
            { "kind 5", TransformHandle("arm", 5), -1, 1, "Could not resolve 'arm' for property m_Local" },
            { "outside the hierarchy", TransformHandle("leg", kStreamTransformPosition), -1, -1,
                "Could not resolve 'leg' because it is not a child Transform in the Animator hierarchy." },
            { "float", PropertyHandle("arm", "m_Speed", kStreamValueFloat), 1, -1, nullptr },
            { "bool in the float list", PropertyHandle("arm", "m_Visible", kStreamValueBool), 0, -1, nullptr },
            { "int", PropertyHandle("arm", "m_Count", kStreamValueInt), 0, -1, nullptr },
            { "object reference", PropertyHandle("arm", "m_Tint", kStreamValueObjectReference), 1, -1, nullptr },
            { "type 8 never resolves", PropertyHandle("arm", "m_Speed", kStreamValueNone), -1, -1, nullptr },
            { "wrong path", PropertyHandle("leg", "m_Speed", kStreamValueFloat), -1, -1, nullptr },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each pass starts from a fresh copy of the handle, so the second must give the same
            // result and expects the same warning again: the message is not limited to the first
            // attempt.
            for (int pass = 0; pass < 2; ++pass)
            {
                AnimatorStreamHandle handle = c.handle;
                LogCapture log;
                // The expectation has to be in place before the handle is resolved, because the
                // warning is logged during that call.
                if (c.warning != nullptr)
                    log.Expect(kLogTypeWarning, c.warning);
                ResolveStreamHandle(handle, bindings);
                EXPECT_EQ(c.valueIndex, handle.m_ValueIndex);
                EXPECT_EQ(c.node, handle.m_SkeletonNodeIndex);
                if (c.warning == nullptr)
                {
                    EXPECT_EQ(0u, log.Count());
                }
            }
        }
        // Without a skeleton (an invalid avatar) transform handles say so.
        bindings.m_Skeleton = nullptr;
        AnimatorStreamHandle handle = TransformHandle("arm", kStreamTransformPosition);
        {
            LogCapture log;
            log.Expect(kLogTypeWarning, "Could not resolve 'arm' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder.");
            ResolveStreamHandle(handle, bindings);
        }
        EXPECT_EQ(-1, handle.m_ValueIndex);
        movara::animation::DestroySkeleton(skeleton, heap);
    }

    TEST_F(AnimatorBoundPropertiesTest, RebindResetsEveryHandleBeforeResolvingIt)
    {
        cache.AddStreamHandle(PropertyHandle("arm", "m_Speed", kStreamValueFloat));
        GenericBinding floats[1] = {};
        floats[0].path = BoundPropertyHash("arm");
        floats[0].attribute = BoundPropertyHash("m_Speed");
        AnimatorStreamBindings bindings;
        bindings.m_FloatBindings = floats;
        bindings.m_FloatBindingCount = 1;
        cache.Rebind(bindings);
        EXPECT_EQ(0, cache.GetStreamHandles()[0].m_ValueIndex);
        // The property is no longer bound: the old index does not survive.
        cache.Rebind(AnimatorStreamBindings());
        // Without the reset the handle would keep index 0 and point into a list that no longer
        // exists.
        EXPECT_EQ(-1, cache.GetStreamHandles()[0].m_ValueIndex);
    }

    // Each entry has a cached value and a changed flag. Reading copies from the object to the
    // cache, setting a value raises the flag, and writing copies flagged values back and clears
    // it.
    TEST_F(AnimatorBoundPropertiesTest, ScenePropertiesAreWrittenBackOnlyWhenChanged)
    {
        GameObject& go = MakeObject("scene", nullptr, true);
        AnimBindProbe& probe = AddProbe(go);
        probe.m_Speed = 2.5f;
        ASSERT_TRUE(cache.AddSceneProperty(SpeedBinding(), go));
        cache.ReadSceneProperties();
        EXPECT_EQ(2.5f, cache.GetSceneProperties()[0].m_Value);
        // Unchanged: the object's own later value is not overwritten by the cached one.
        probe.m_Speed = 7.0f;
        probe.m_AwakeModes.clear();
        cache.WriteSceneProperties();
        EXPECT_EQ(7.0f, probe.m_Speed);
        cache.SetScenePropertyValue(0, 4.0f);
        cache.WriteSceneProperties();
        EXPECT_EQ(4.0f, probe.m_Speed);
        EXPECT_EQ(0, cache.GetSceneProperties()[0].m_Changed);
        // Written once: the flag was cleared.
        probe.m_Speed = 9.0f;
        cache.WriteSceneProperties();
        EXPECT_EQ(9.0f, probe.m_Speed);
        // An index past the list is ignored.
        cache.SetScenePropertyValue(1, 1.0f);
        EXPECT_EQ(1u, cache.GetSceneProperties().size());
    }

    TEST_F(AnimatorBoundPropertiesTest, DestroyedObjectsEmptyTheirEntriesWhichThenWriteNothing)
    {
        GameObject& target = MakeObject("target", nullptr, true);
        AddProbe(target);
        GameObject& other = MakeObject("other", nullptr, true);
        Transform& moved = *other.QueryComponent<Transform>();
        GameObject& kept = MakeObject("kept", nullptr, true);
        // Taken before anything is registered, so entries that belong to others do not matter to
        // the two comparisons.
        const int before = EventManager::GetLiveEntryCount();
        ASSERT_TRUE(cache.AddSceneProperty(SpeedBinding(), target));
        cache.AddSceneTransform(moved);
        cache.AddSceneTransform(*kept.QueryComponent<Transform>());
        // The target, its probe and the two transforms.
        EXPECT_EQ(before + 4, EventManager::GetLiveEntryCount());
        // Leaves a change pending, so that the write after the destruction would have something to
        // write if the entry were not empty.
        cache.SetScenePropertyValue(0, 3.0f);

        DestroyObjectHighLevel(&target);
        // The entry stays in the list with its pointers cleared, so the indices of other entries
        // do not shift.
        ASSERT_EQ(1u, cache.GetSceneProperties().size());
        EXPECT_EQ(nullptr, cache.GetSceneProperties()[0].m_Target);
        EXPECT_EQ(nullptr, cache.GetSceneProperties()[0].m_BoundObject);
        EXPECT_EQ(kBindUnbound, cache.GetSceneProperties()[0].m_Bound.bindType);
        // Nothing to write to and nothing read from freed memory.
        cache.WriteSceneProperties();
        cache.ReadSceneProperties();
        // Reading skips the empty entry as well, so the cached 3 is left as it was.
        EXPECT_EQ(3.0f, cache.GetSceneProperties()[0].m_Value);

        DestroyObjectHighLevel(&other);
        EXPECT_EQ(nullptr, cache.GetSceneTransforms()[0].m_Transform);
        EXPECT_EQ(nullptr, cache.GetSceneTransforms()[0].m_Access.hierarchy);
        EXPECT_EQ(kept.QueryComponent<Transform>(), cache.GetSceneTransforms()[1].m_Transform);
        // Refreshing must pass over the emptied entry and still fetch access for the transform
        // that is alive.
        cache.RefreshTransformAccess();
        EXPECT_EQ(nullptr, cache.GetSceneTransforms()[0].m_Access.hierarchy);
        EXPECT_NE(nullptr, cache.GetSceneTransforms()[1].m_Access.hierarchy);
        cache.UnregisterNotifications();
        // Back at the starting count: neither the destroyed objects nor the one kept leave a
        // registration behind.
        EXPECT_EQ(before, EventManager::GetLiveEntryCount());
    }

    TEST_F(AnimatorBoundPropertiesTest, RebindBindsScenePropertiesAgainOnTheirTargets)
    {
        GameObject& go = MakeObject("scene", nullptr, true);
        AnimBindProbe& first = AddProbe(go);
        ASSERT_TRUE(cache.AddSceneProperty(SpeedBinding(), go));
        // Bound at once when added, without waiting for a Rebind.
        EXPECT_EQ(&first, cache.GetSceneProperties()[0].m_BoundObject);
        // The probe goes; a new one takes its place on the same target.
        DestroyObjectHighLevel(&first);
        EXPECT_EQ(nullptr, cache.GetSceneProperties()[0].m_BoundObject);
        AnimBindProbe& second = AddProbe(go);
        // Empty stream bindings are enough here, because a scene property is bound again on its
        // own target and not through the Animator's tables.
        cache.Rebind(AnimatorStreamBindings());
        EXPECT_EQ(&second, cache.GetSceneProperties()[0].m_BoundObject);
        cache.SetScenePropertyValue(0, 6.0f);
        cache.WriteSceneProperties();
        EXPECT_EQ(6.0f, second.m_Speed);
        // Destroying the second probe shows that Rebind also registered for the new object;
        // otherwise the entry would keep a dangling pointer.
        DestroyObjectHighLevel(&second);
        EXPECT_EQ(nullptr, cache.GetSceneProperties()[0].m_BoundObject);
    }
} // namespace
