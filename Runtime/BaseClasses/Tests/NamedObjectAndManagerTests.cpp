/*
 * Creates named assets and managers through the object factory and checks their names, written
 * bytes, type trees and entries in the manager context. The named-object fixture owns one asset
 * that lives for a single test; the manager fixture owns nothing, so its tests destroy what they
 * make, and it clears the process-wide context afterwards. Serialization checks go from object to
 * WrittenData or TypeTree and back into an object, so the bytes, the tree and the value read can
 * each be compared. Both fixtures start the object layer before anything is created.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Passes T both as the wanted and as the produced type, with id 0 so that creation picks a
    // fresh run-time id. Nothing records the object, so the caller has to destroy it.
    template<class T>
    T* MakeObject(MemLabelId label = kMemBaseObject)
    {
        return static_cast<T*>(Object::CreateObjectOfType(TypeOf<T>(), TypeOf<T>(), 0, label, kCreateObjectDefault));
    }

    class NamedObjectTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            // Uses a label other than the helper's default, so that the label check on the name
            // can tell the asset's own label from the default one.
            m_Asset = MakeObject<TestNamedAsset>(kMemTexture);
        }
        void TearDown() override { DestroySingleObject(m_Asset); }

        TestNamedAsset* m_Asset = nullptr;
    };

    TEST_F(NamedObjectTest, RenamingToTheSameTextKeepsTheSharedString)
    {
        EXPECT_STREQ("", m_Asset->GetName());
        // SetName stores the characters under the asset's label, and the single reference shows
        // that the asset is the sole holder of that string.
        m_Asset->SetName("a name longer than any inline buffer");
        const char* characters = m_Asset->GetName();
        EXPECT_EQ(kMemTexture, m_Asset->GetNameString().GetMemoryLabel());
        EXPECT_EQ(1, m_Asset->GetNameString().GetReferenceCount());

        // The copy holds equal text at another address, so an unchanged pointer after the second
        // SetName shows that the text was compared and the old storage kept.
        const std::string copy(characters);
        m_Asset->SetName(copy.c_str());
        EXPECT_EQ(characters, m_Asset->GetName());
        EXPECT_EQ(1, m_Asset->GetNameString().GetReferenceCount());

        m_Asset->SetName("other");
        EXPECT_STREQ("other", m_Asset->GetName());
    }

    TEST_F(NamedObjectTest, ACommonStringIsUsedInPlace)
    {
        // This text is one of the engine's common strings, so the name refers to that entry and
        // not to characters of its own.
        m_Asset->SetName("Transform");
        EXPECT_TRUE(m_Asset->GetNameString().IsCommonString());
        EXPECT_STREQ("Transform", m_Asset->GetName());
        // A null name is accepted and reads back as an empty string, so GetName can still be
        // compared as text here.
        m_Asset->SetName(nullptr);
        EXPECT_STREQ("", m_Asset->GetName());
    }

    TEST_F(NamedObjectTest, AnEmptyNameWritesAZeroLengthAndNothingElse)
    {
        WrittenData data;
        WriteObject(*m_Asset, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        // The four bytes are the 32-bit length, here 0. No characters, padding or further field
        // follow.
        ASSERT_EQ(4u, bytes.size());
        for (uint8_t byte : bytes)
            EXPECT_EQ(0, byte);
    }

    TEST_F(NamedObjectTest, TheNameRoundTripsAndLandsUnderTheStringLabel)
    {
        m_Asset->SetName("hero");
        WrittenData data;
        WriteObject(*m_Asset, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        // Length 4 in little-endian order, then the four characters: 4 + 4 = 8 bytes, with no
        // terminating zero.
        const uint8_t expected[] = {4, 0, 0, 0, 'h', 'e', 'r', 'o'};
        ASSERT_EQ(sizeof(expected), bytes.size());
        EXPECT_EQ(0, std::memcmp(expected, bytes.data(), sizeof(expected)));

        TestNamedAsset* copy = MakeObject<TestNamedAsset>(kMemTexture);
        // ReadObject returns the number of bytes it consumed, so equality with the written size
        // means that nothing was left over.
        EXPECT_EQ(data.Size(), ReadObject(*copy, data));
        EXPECT_STREQ("hero", copy->GetName());
        // A name that was read lives under the string label, even though the copy was created with
        // the texture label; SetName uses the object's label instead.
        EXPECT_EQ(kMemString, copy->GetNameString().GetMemoryLabel());
        DestroySingleObject(copy);
    }

    TEST_F(NamedObjectTest, TheTreeHoldsTheNameAsAStringWithItsFlags)
    {
        TypeTree tree;
        BuildObjectTree(*m_Asset, tree);
        const TypeTreeIterator root = tree.Root();
        EXPECT_STREQ("Base", root.Name());
        EXPECT_STREQ("TestNamedAsset", root.Type());
        const TypeTreeIterator name = root.Children();
        ASSERT_FALSE(name.IsNull());
        EXPECT_STREQ("m_Name", name.Name());
        EXPECT_STREQ("string", name.Type());
        // No sibling follows, so the name is the one field this class stores.
        EXPECT_TRUE(name.Next().IsNull());
        EXPECT_EQ(1u, name.GetNode()->m_MetaFlag & 0x1u);
        const TypeTreeIterator array = root.FindByPath("m_Name.Array");
        ASSERT_FALSE(array.IsNull());
        // The align flag is checked on the array node inside the string, not on the string node.
        EXPECT_NE(0u, array.GetNode()->m_MetaFlag & kTransferMetaAlignAfter);
        EXPECT_STREQ("char", root.FindByPath("m_Name.Array.data").Type());
    }

    // A stored object of the asset's class without any field.
    struct NoFields
    {
        // Visits no field whatever the transfer function is, so the same type serves to build a
        // tree with a bare root and to write data without content.
        template<class TransferFunction>
        void Transfer(TransferFunction&) {}
    };

    TEST_F(NamedObjectTest, ReadingThroughATreeWithoutTheNameKeepsTheName)
    {
        NoFields empty;
        TypeTree tree;
        // Built under the asset's class name, so the absent name field is what sets this tree
        // apart from the asset's own.
        BuildRoutineTree(empty, "TestNamedAsset", tree);
        WrittenData data;
        WriteRoutine(empty, "TestNamedAsset", data);

        // Set before the read: a read that reset absent fields to their defaults would lose this
        // text.
        m_Asset->SetName("kept");
        ReadObjectWithTree(*m_Asset, tree, data);
        EXPECT_STREQ("kept", m_Asset->GetName());

        // With the field stored, the converting read takes it.
        TestNamedAsset* source = MakeObject<TestNamedAsset>();
        source->SetName("stored");
        TypeTree fullTree;
        BuildObjectTree(*source, fullTree);
        WrittenData full;
        WriteObject(*source, full);
        ReadObjectWithTree(*m_Asset, fullTree, full);
        EXPECT_STREQ("stored", m_Asset->GetName());
        DestroySingleObject(source);
    }

    // ---- managers and the context ----

    class ManagerTest : public testing::Test
    {
    protected:
        void SetUp() override { EnsureObjectLayerForTests(); }
        // The context outlives a test, so entries left in it would be seen by the next one.
        void TearDown() override { ClearManagerContext(); }
    };

    TEST_F(ManagerTest, DestroyingAManagerClearsEveryEntryThatPointsAtIt)
    {
        TagManager* tags = MakeObject<TagManager>();
        InputManager* input = MakeObject<InputManager>();
        SetManagerInContext(ManagerContext::kTagManager, tags);
        // Puts the same manager into a second slot that is not its own, so destruction has to
        // clear entries by pointer and not just the slot of the manager's class.
        SetManagerInContext(ManagerContext::kNavMeshSettings, tags);
        SetManagerInContext(ManagerContext::kInputManager, input);
        EXPECT_EQ(tags, GetTagManager());
        EXPECT_TRUE(ManagerContextHasEntry(ManagerContext::kTagManager));

        DestroySingleObject(tags);
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kTagManager));
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kNavMeshSettings));
        EXPECT_FALSE(ManagerContextHasEntry(ManagerContext::kTagManager));
        EXPECT_EQ(nullptr, GetTagManager());
        // The other manager's entry must survive until that manager is destroyed itself.
        EXPECT_EQ(input, GetManagerFromContext(ManagerContext::kInputManager));
        DestroySingleObject(input);
        EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kInputManager));
    }

    TEST_F(ManagerTest, GlobalAndLevelManagersAreNamedAfterTheirClass)
    {
        InputManager* input = MakeObject<InputManager>();
        RenderSettings* render = MakeObject<RenderSettings>();
        EXPECT_STREQ("InputManager", input->GetName());
        EXPECT_STREQ("RenderSettings", render->GetName());
        EXPECT_TRUE(input->IsGameManager());
        // The new name has no effect, because a manager reports its class name.
        input->SetName("renamed");
        EXPECT_STREQ("InputManager", input->GetName());
        DestroySingleObject(input);
        DestroySingleObject(render);
    }

    TEST_F(ManagerTest, AManagerWithoutFieldsWritesNothingAndIsTypedByItsClass)
    {
        // A manager still declared without fields (graphics settings have fields now).
        ZolvaAnalyticsManager* quality = MakeObject<ZolvaAnalyticsManager>();
        WrittenData data;
        WriteObject(*quality, data);
        // Unlike an asset with an empty name, which still writes four bytes of length, a manager
        // stores no name at all.
        EXPECT_EQ(0u, data.Size());
        TypeTree tree;
        BuildObjectTree(*quality, tree);
        EXPECT_STREQ("Base", tree.Root().Name());
        EXPECT_STREQ("ZolvaAnalyticsManager", tree.Root().Type());
        EXPECT_TRUE(tree.Root().Children().IsNull());
        DestroySingleObject(quality);
    }

    TEST_F(ManagerTest, TheTagManagerEntryMustHoldATagManager)
    {
        InputManager* input = MakeObject<InputManager>();
        // The slot itself takes any manager. The class is checked in GetTagManager, which returns
        // null here instead of a wrongly typed pointer.
        SetManagerInContext(ManagerContext::kTagManager, input);
        EXPECT_EQ(nullptr, GetTagManager());
        DestroySingleObject(input);
    }
}
