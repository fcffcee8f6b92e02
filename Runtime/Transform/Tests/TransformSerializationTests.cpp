#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    class TransformSerializationTest : public SceneFixture
    {
    };

    template<class T>
    T At(const dynamic_array<uint8_t>& bytes, size_t offset)
    {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }

    TEST_F(TransformSerializationTest, TheBinaryLayoutHoldsTenFloatsTheChildrenAndTheFather)
    {
        GameObject& go = MakeObject("parent");
        Transform& parent = go.GetComponent<Transform>();
        Transform& a = MakeTransform("a", &parent);
        Transform& b = MakeTransform("b", &parent);
        Transform& grandparent = MakeTransform("grandparent");
        parent.SetParent(&grandparent, false);
        parent.SetLocalPosition(Vector3f(1, 2, 3));
        parent.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        parent.SetLocalScale(Vector3f(4, 5, 6));

        WrittenData data;
        WriteObject(parent, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        // Component reference, ten floats, child count and two references, father.
        ASSERT_EQ(12u + 40u + 4u + 24u + 12u, bytes.size());
        EXPECT_EQ(go.GetInstanceID(), At<int32_t>(bytes, 0));
        const float floats[10] = {0, 0.6f, 0, 0.8f, 1, 2, 3, 4, 5, 6};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(floats[i], At<float>(bytes, 12 + 4 * i)) << i;
        EXPECT_EQ(2, At<int32_t>(bytes, 52));
        EXPECT_EQ(a.GetInstanceID(), At<int32_t>(bytes, 56));
        EXPECT_EQ(b.GetInstanceID(), At<int32_t>(bytes, 68));
        EXPECT_EQ(grandparent.GetInstanceID(), At<int32_t>(bytes, 80));
        // Writing refreshed the serialized copies from the store.
        EXPECT_EQ(Vector3f(1, 2, 3), parent.GetSerializedLocalPosition());

        // Reading into a transform without a store fills the copies and the links.
        GameObject& copyObject = MakeUnlinkedObject("copy");
        Transform& copy = copyObject.GetComponent<Transform>();
        EXPECT_EQ(bytes.size(), ReadObject(copy, data));
        EXPECT_EQ(Vector3f(4, 5, 6), copy.GetSerializedLocalScale());
        EXPECT_EQ(&grandparent, copy.GetParent());
        ASSERT_EQ(2u, copy.GetChildrenCount());
        EXPECT_EQ(&a, copy.GetChildrenInternal()[0]);
        EXPECT_EQ(&go, copy.GetGameObject());
        copy.GetChildrenInternal().clear();
        copy.SetFatherInternal(nullptr);
        copy.SetGameObjectInternal(&copyObject);

        // Reading into a live transform pushes the values into its store.
        Transform& live = MakeTransform("live");
        GameObject* liveOwner = live.GetGameObject();
        WrittenData values;
        Transform& source = MakeTransform("source");
        source.SetLocalPosition(Vector3f(7, 8, 9));
        WriteObject(source, values);
        ReadObject(live, values);
        EXPECT_EQ(Vector3f(7, 8, 9), live.GetLocalPosition());
        live.SetGameObjectInternal(liveOwner);
    }

    TEST_F(TransformSerializationTest, TheTreeFlagsAndCloning)
    {
        Transform& t = MakeTransform("t");
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(t, tree);
        TypeTreeIterator root = tree.Root();
        EXPECT_STREQ("Transform", root.Type());
        const char* const names[] = {"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"};
        const char* const types[] = {"PPtr<GameObject>", "Quaternionf", "Vector3f", "Vector3f", "vector", "PPtr<Transform>"};
        TypeTreeIterator field = root.Children();
        for (int i = 0; i < 6; ++i, field = field.Next())
        {
            ASSERT_FALSE(field.IsNull());
            EXPECT_STREQ(names[i], field.Name());
            EXPECT_STREQ(types[i], field.Type());
        }
        EXPECT_TRUE(field.IsNull());
        EXPECT_EQ(0x200000u, root.FindByPath("m_LocalRotation").GetNode()->m_MetaFlag & 0x200000u);
        EXPECT_STREQ("w", root.FindByPath("m_LocalRotation").Children().Next().Next().Next().Name());
        EXPECT_EQ(0x41u, root.FindByPath("m_Children").GetNode()->m_MetaFlag & 0x41u);
        EXPECT_STREQ("PPtr<Transform>", root.FindByPath("m_Children.Array.data").Type());
        EXPECT_EQ(1u, root.FindByPath("m_Father").GetNode()->m_MetaFlag & 1u);

        TypeTree cloneTree(kMemTypeTree);
        TypeTreeBuildTransfer clone(cloneTree, kTransferFlagCloneWrite);
        t.TransferTypeTreeBuild(clone);
        EXPECT_TRUE(cloneTree.Root().FindByPath("m_Children").IsNull());
        EXPECT_TRUE(cloneTree.Root().FindByPath("m_Father").IsNull());
        EXPECT_TRUE(cloneTree.Root().FindByPath("m_GameObject").IsNull());
        WrittenData data;
        WriteObject(t, data, kTransferFlagCloneWrite);
        EXPECT_EQ(40u, data.Size());
    }

    TEST_F(TransformSerializationTest, ReadingThroughTheTreeMatchesTheExactRead)
    {
        Transform& parent = MakeTransform("parent");
        Transform& t = MakeTransform("t", &parent);
        t.SetLocalPosition(Vector3f(-1, 0.5f, 2));
        WrittenData data;
        WriteObject(t, data);
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(t, tree);

        Transform& read = MakeUnlinkedObject("read").GetComponent<Transform>();
        GameObject* owner = read.GetGameObject();
        EXPECT_EQ(data.Size(), ReadObjectWithTree(read, tree, data));
        EXPECT_EQ(Vector3f(-1, 0.5f, 2), read.GetSerializedLocalPosition());
        EXPECT_EQ(&parent, read.GetParent());
        read.SetFatherInternal(nullptr);
        read.SetGameObjectInternal(owner);
    }

    TEST_F(TransformSerializationTest, AParentThatCannotBeResolvedIsReported)
    {
        Transform& t = MakeTransform("t");
        GameObject& notATransform = MakeObject("go");
        t.SetFatherInternal(reinterpret_cast<Transform*>(&notATransform));
        WrittenData data;
        WriteObject(t, data);
        t.SetFatherInternal(nullptr);

        Transform& read = MakeUnlinkedObject("read").GetComponent<Transform>();
        GameObject* owner = read.GetGameObject();
        LogCapture log;
        ReadObject(read, data);
        log.Expect(kLogTypeError, "Transform parent can't be loaded; the transform is made a root").InstanceID(read.GetInstanceID());
        EXPECT_EQ(nullptr, read.GetParent());
        read.SetGameObjectInternal(owner);
    }

    TEST_F(TransformSerializationTest, RemappingVisitsChildrenAndFatherWithTheirFlags)
    {
        Transform& parent = MakeTransform("parent");
        Transform& t = MakeTransform("t", &parent);
        Transform& child = MakeTransform("child", &t);
        Transform& replacement = MakeTransform("replacement");
        struct Remap : GenerateIDFunctor
        {
            InstanceID from, to;
            std::vector<std::pair<InstanceID, uint32_t> > seen;
            int32_t GenerateID(int32_t id, uint32_t metaFlags) override
            {
                seen.push_back(std::make_pair(id, metaFlags));
                return id == from ? to : id;
            }
        } remap;
        remap.from = child.GetInstanceID();
        remap.to = replacement.GetInstanceID();
        PPtrRemapTransfer transfer(0, &remap, true);
        t.TransferPPtrRemap(transfer);
        ASSERT_EQ(3u, remap.seen.size());
        EXPECT_EQ(t.GetGameObject()->GetInstanceID(), remap.seen[0].first);
        EXPECT_EQ(child.GetInstanceID(), remap.seen[1].first);
        EXPECT_EQ(0x41u, remap.seen[1].second & 0x41u);
        EXPECT_EQ(parent.GetInstanceID(), remap.seen[2].first);
        EXPECT_EQ(1u, remap.seen[2].second & 0x41u);
        EXPECT_EQ(&replacement, t.GetChildrenInternal()[0]);
        t.GetChildrenInternal()[0] = &child;
    }

    struct ConsistencyCase
    {
        Quaternionf stored;
        Quaternionf expected;
    };

    TEST_F(TransformSerializationTest, CheckConsistencyRepairsValuesAndLinks)
    {
        Transform& t = MakeUnlinkedObject("t").GetComponent<Transform>();
        const ConsistencyCase cases[] = {
            {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
            {Quaternionf(0, 0, 0, 1.000005f), Quaternionf(0, 0, 0, 1.000005f)},
            {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
            {Quaternionf(0, 2, 0, 0), Quaternionf(0, 1, 0, 0)},
            {Quaternionf(std::nanf(""), 0, 0, 1), Quaternionf(0, 0, 0, 1)},
            {Quaternionf(INFINITY, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
        };
        for (const ConsistencyCase& c : cases)
        {
            t.SetSerializedLocalValues(Vector3f(std::nanf(""), 1, -INFINITY), c.stored, Vector3f(1, INFINITY, 1));
            t.CheckConsistency();
            EXPECT_EQ(c.expected, t.GetSerializedLocalRotation());
            EXPECT_EQ(Vector3f(0, 1, 0), t.GetSerializedLocalPosition());
            EXPECT_EQ(Vector3f(1, 0, 1), t.GetSerializedLocalScale());
        }

        Transform& parent = MakeUnlinkedObject("parent").GetComponent<Transform>();
        Transform& twice = MakeUnlinkedObject("twice").GetComponent<Transform>();
        Transform& foreign = MakeUnlinkedObject("foreign").GetComponent<Transform>();
        Transform& unlisted = MakeUnlinkedObject("unlisted").GetComponent<Transform>();
        LinkAsLoaded(parent, twice);
        parent.GetChildrenInternal().push_back(&twice);
        parent.GetChildrenInternal().push_back(&foreign);
        parent.GetChildrenInternal().push_back(&twice);
        unlisted.SetFatherInternal(&parent);

        LogCapture log;
        unlisted.CheckConsistency();
        EXPECT_EQ(5u, parent.GetChildrenCount());
        parent.CheckConsistency();
        log.Expect(kLogTypeError, "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent")
            .InstanceID(twice.GetInstanceID());
        log.Expect(kLogTypeError, "CheckConsistency: Transform child has another parent").InstanceID(foreign.GetInstanceID());
        log.ForbidUnexpected();
        ASSERT_EQ(2u, parent.GetChildrenCount());
        EXPECT_EQ(&twice, parent.GetChildrenInternal()[0]);
        EXPECT_EQ(&unlisted, parent.GetChildrenInternal()[1]);
    }

    TEST_F(TransformSerializationTest, ResetWritesIdentityCopies)
    {
        Transform& t = MakeUnlinkedObject("t").GetComponent<Transform>();
        t.SetSerializedLocalValues(Vector3f(1, 2, 3), Quaternionf(1, 0, 0, 0), Vector3f(3, 3, 3));
        t.Reset();
        EXPECT_EQ(Vector3f(0, 0, 0), t.GetSerializedLocalPosition());
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), t.GetSerializedLocalRotation());
        EXPECT_EQ(Vector3f(1, 1, 1), t.GetSerializedLocalScale());
    }

    TEST_F(TransformSerializationTest, CleanupOfARootTakesTheStoreAndLeavesTheScene)
    {
        Transform& root = MakeTransform("root");
        Transform& child = MakeTransform("child", &root);
        child.SetLocalPosition(Vector3f(2, 0, 0));
        root.MainThreadCleanup();
        EXPECT_EQ(nullptr, root.GetHierarchyInternal());
        EXPECT_EQ(nullptr, child.GetHierarchyInternal());
        EXPECT_EQ(Vector3f(2, 0, 0), child.GetSerializedLocalPosition());
        EXPECT_EQ(Vector3f(2, 0, 0), child.GetLocalPosition());
        EXPECT_TRUE(StoreIsConsistent(root));
    }
}
