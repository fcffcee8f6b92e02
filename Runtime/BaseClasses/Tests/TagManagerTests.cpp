/*
 * Checks how TagManager maps tags, layers and sorting layers between names and numbers, and how
 * these mappings survive being written and read. The fixture gives each test a fresh manager, and
 * LogCapture compares the messages that wrong or duplicate input produces. For the serialized
 * form, StoredTagManager stands in for the object and is written under the class name
 * "TagManager", so a read can be fed layouts and contents chosen by the test. ReadObject takes
 * such bytes as being in the current layout, while ReadObjectWithTree is also given a type tree
 * that describes them.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Owns one TagManager per test. The object layer has to be up before the manager can be
    // created, so SetUp ensures that first.
    class TagManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            m_Tags = CreateObjectFromCode<TagManager>();
        }
        void TearDown() override
        {
            DestroySingleObject(m_Tags);
            // A test may have put m_Tags into the manager context; without this the context would
            // keep a pointer to the destroyed manager for the next test.
            ClearManagerContext();
        }

        TagManager* m_Tags = nullptr;
    };

    // The built-in tag ids have a gap: 4 belongs to no tag and gives an empty name. In the other
    // direction an unknown name gives -1, since 0 is already the id of "Untagged".
    TEST_F(TagManagerTest, BuiltInNamesArePresentAfterConstruction)
    {
        struct Tag
        {
            int id;
            const char* name;
        };
        for (Tag tag : {Tag{0, "Untagged"}, Tag{1, "Respawn"}, Tag{2, "Finish"}, Tag{3, "EditorOnly"}, Tag{5, "MainCamera"},
                        Tag{7, "GameController"}, Tag{6, "Player"}})
        {
            EXPECT_EQ(tag.id, m_Tags->StringToTag(tag.name)) << tag.name;
            EXPECT_EQ(tag.name, std::string(m_Tags->TagToString(tag.id).c_str()));
        }
        EXPECT_EQ("", std::string(m_Tags->TagToString(4).c_str()));
        EXPECT_EQ(-1, m_Tags->StringToTag("Enemy"));

        // Indices 0 to 7 are the built-in range. 3, 6 and 7 have no name but still belong to it,
        // which matters for the reads further down.
        const char* const layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(layers[i], std::string(m_Tags->LayerToString(i).c_str())) << i;
        EXPECT_EQ(2, m_Tags->StringToLayer("Ignore Raycast"));
        EXPECT_EQ(-1, m_Tags->StringToLayer("Ground"));

        // A new manager starts with one sorting layer, "Default", whose unique id is 0.
        ASSERT_EQ(1u, m_Tags->GetSortingLayerCount());
        EXPECT_EQ("Default", std::string(m_Tags->GetSortingLayer(0).name.c_str()));
        EXPECT_EQ(0u, m_Tags->GetSortingLayer(0).uniqueID);
        EXPECT_TRUE(m_Tags->IgnoreInUnusedAssetScan());
    }

    TEST_F(TagManagerTest, LayerIndicesOutsideZeroToThirtyOneAreReported)
    {
        // 32 is the first index past the end and -1 the last before the start.
        for (int index : {32, -1, 1000})
        {
            LogCapture log;
            log.ForbidUnexpected();
            EXPECT_TRUE(m_Tags->LayerToString(index).empty());
            log.Expect(kLogTypeError, "Layer index out of bounds").InstanceID(m_Tags->GetInstanceID());
        }
        // 31 is the last valid index; its name is empty because nothing was registered there.
        EXPECT_TRUE(m_Tags->LayerToString(31).empty());
    }

    // Name to id and id to name are two separate mappings, and each keeps its first entry.
    // Registering "Player" again under 9 leaves the lookup by name at 6 but gives the free id 9
    // that name. Registering "Hero" under the occupied id 6 leaves the name of 6 as "Player".
    TEST_F(TagManagerTest, DuplicateTagsAreReportedAndTheFirstRegistrationWins)
    {
        LogCapture log;
        log.ForbidUnexpected();
        m_Tags->RegisterTag(9, "Player");
        log.Expect(kLogTypeLog, "Default GameObject Tag: Player already registered").InstanceID(m_Tags->GetInstanceID());
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(6, m_Tags->StringToTag("Player"));
        EXPECT_EQ("Player", std::string(m_Tags->TagToString(9).c_str()));

        m_Tags->RegisterTag(6, "Hero");
        log.Expect(kLogTypeLog, "Default GameObject Tag for name: Hero already registered");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ("Player", std::string(m_Tags->TagToString(6).c_str()));

        // An empty name that is already known is ignored without a message.
        m_Tags->RegisterTag(20005, "");
        // The id is new here, so the repeated empty name is the sole duplicate, and it must stay
        // silent.
        m_Tags->RegisterTag(20006, "");
        EXPECT_TRUE(log.Verify());
    }

    // Layers follow the same rule as tags: index 9 was free and takes the name "Water", while the
    // lookup by name stays at 4. The occupied index 4 refuses "Sea".
    TEST_F(TagManagerTest, DuplicateLayersAreReportedAndAnOccupiedLayerKeepsItsName)
    {
        LogCapture log;
        log.ForbidUnexpected();
        m_Tags->RegisterLayer(9, "Water");
        log.Expect(kLogTypeLog, "Default GameObject BitMask: Water already registered");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(4, m_Tags->StringToLayer("Water"));
        EXPECT_EQ("Water", std::string(m_Tags->LayerToString(9).c_str()));

        m_Tags->RegisterLayer(4, "Sea");
        log.Expect(kLogTypeLog, "Default GameObject BitMask for name: Sea already registered");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ("Water", std::string(m_Tags->LayerToString(4).c_str()));
    }

    // Turns a braced list into the array type that SetSortingLayers is called with.
    dynamic_array<SortingLayerEntry> Layers(std::initializer_list<SortingLayerEntry> entries)
    {
        dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
        for (const SortingLayerEntry& entry : entries)
            layers.push_back(entry);
        return layers;
    }

    // A sorting layer's value is its index minus the index of the default layer. Here the default
    // stands at 1, so A at 0 has value -1 and B at 2 has value 1.
    TEST_F(TagManagerTest, SortingLayerValuesCountFromTheDefaultLayer)
    {
        m_Tags->SetSortingLayers(Layers({SortingLayerEntry("A", 7), SortingLayerEntry("Default", 0), SortingLayerEntry("B", 3)}));
        EXPECT_EQ(1, m_Tags->GetDefaultSortingLayerIndex());
        EXPECT_EQ(-1, m_Tags->GetSortingLayerValueFromUniqueID(7));
        EXPECT_EQ(0, m_Tags->GetSortingLayerValueFromUniqueID(0));
        EXPECT_EQ(1, m_Tags->GetSortingLayerValueFromUniqueID(3));
        // An unknown unique id gives 0, the same value as the default layer;
        // IsSortingLayerUniqueIDValid tells the two apart.
        EXPECT_EQ(0, m_Tags->GetSortingLayerValueFromUniqueID(99));
        EXPECT_EQ(3u, m_Tags->GetSortingLayerUniqueIDFromValue(1));
        EXPECT_EQ(7u, m_Tags->GetSortingLayerUniqueIDFromValue(-1));
        // The way back adds the default index: 2 becomes index 3, past the three layers, and -2
        // becomes -1. Both fall back to unique id 0.
        EXPECT_EQ(0u, m_Tags->GetSortingLayerUniqueIDFromValue(2));
        EXPECT_EQ(0u, m_Tags->GetSortingLayerUniqueIDFromValue(-2));
        // Adding the default index 1 to this largest int would not fit in 32 bits; the result must
        // still be the fallback.
        EXPECT_EQ(0u, m_Tags->GetSortingLayerUniqueIDFromValue(2147483647));
        EXPECT_EQ(3u, m_Tags->GetSortingLayerIDFromName("B"));
        EXPECT_EQ(0u, m_Tags->GetSortingLayerIDFromName(""));
        EXPECT_EQ(0u, m_Tags->GetSortingLayerIDFromName("C"));
        EXPECT_TRUE(m_Tags->IsSortingLayerUniqueIDValid(0));
        EXPECT_TRUE(m_Tags->IsSortingLayerUniqueIDValid(3));
        EXPECT_FALSE(m_Tags->IsSortingLayerUniqueIDValid(99));
    }

    // The inserted layer goes to index 0 and pushes the given ones back, so A ends up at index 1
    // and gets value 1.
    TEST_F(TagManagerTest, AMissingDefaultSortingLayerIsInsertedFirst)
    {
        m_Tags->SetSortingLayers(Layers({SortingLayerEntry("A", 7), SortingLayerEntry("B", 3)}));
        ASSERT_EQ(3u, m_Tags->GetSortingLayerCount());
        EXPECT_EQ("Default", std::string(m_Tags->GetSortingLayer(0).name.c_str()));
        EXPECT_EQ(0, m_Tags->GetDefaultSortingLayerIndex());
        EXPECT_EQ(1, m_Tags->GetSortingLayerValueFromUniqueID(7));
        // A default-constructed entry has unique id 1, so it is not taken for the default layer,
        // which is known by 0.
        EXPECT_EQ(1u, SortingLayerEntry().uniqueID);
    }

    // ExtractTag is not passed a manager, so the one to search is put into the context first. Its
    // second argument names the object a message is reported for; with null the message has
    // instance id 0.
    TEST_F(TagManagerTest, ExtractTagReportsEmptyAndUnknownNames)
    {
        SetManagerInContext(ManagerContext::kTagManager, m_Tags);
        TestComponentSilent* context = CreateObjectFromCode<TestComponentSilent>();
        LogCapture log;
        log.ForbidUnexpected();
        EXPECT_EQ(5, ExtractTag("MainCamera", context));
        EXPECT_EQ(-1, ExtractTag("", context));
        EXPECT_EQ(-1, ExtractTag(nullptr, nullptr));
        // The empty name and the null name produce the same message, hence two occurrences.
        log.Expect(kLogTypeError, "Tag: tag name is null or empty.").Times(2);
        EXPECT_EQ(-1, ExtractTag("Enemy", context));
        log.Expect(kLogTypeError, "Tag: Enemy is not defined.").InstanceID(context->GetInstanceID());
        EXPECT_EQ(-1, ExtractTag("Enemy", nullptr));
        log.Expect(kLogTypeError, "Tag: Enemy is not defined.").InstanceID(0);
        EXPECT_TRUE(log.Verify());
        DestroySingleObject(context);
    }

    // ---- serialized form ----

    // Writes arbitrary stored TagManager data: the tags, a "layers" vector (or the version-1
    // fields), and the sorting layers.
    struct StoredTagManager
    {
        // 2 is the version the manager's own tree has; 1 selects one field per layer.
        int version = 2;
        // False leaves the "layers" field out of both the tree and the bytes, for a version other
        // than 1.
        bool withLayers = true;
        std::vector<std::string> tags;
        std::vector<std::string> layers;
        std::vector<std::pair<std::string, uint32_t> > sortingLayers;

        // The order of the calls is the stored layout: tags, layers, sorting layers. The members
        // are copied into local arrays first, so this serves for writing and for building a tree,
        // not for reading values back into the struct.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            dynamic_array<core::string> tagStrings(kMemTempAlloc);
            for (const std::string& tag : tags)
                tagStrings.push_back(core::string(tag.c_str()));
            transfer.Transfer(tagStrings, "tags");
            if (version == 1)
            {
                for (size_t i = 0; i < layers.size(); ++i)
                {
                    char name[64];
                    // The field name changes at index 8: "Builtin Layer 7" is followed by "User
                    // Layer 8".
                    std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", (int)i);
                    core::string value(layers[i].c_str());
                    transfer.Transfer(value, name);
                }
            }
            else if (withLayers)
            {
                dynamic_array<core::string> layerStrings(kMemTempAlloc);
                for (const std::string& layer : layers)
                    layerStrings.push_back(core::string(layer.c_str()));
                transfer.Transfer(layerStrings, "layers");
            }
            dynamic_array<SortingLayerEntry> entries(kMemTempAlloc);
            for (const auto& entry : sortingLayers)
                entries.push_back(SortingLayerEntry(entry.first.c_str(), entry.second));
            transfer.Transfer(entries, "m_SortingLayers");
        }
    };

    // Returns count empty names. The position is the layer index, and a test then fills in the
    // slots it needs.
    std::vector<std::string> NumberedLayers(size_t count)
    {
        std::vector<std::string> layers(count);
        return layers;
    }

    // Pins the names, order and types of the three fields, since stored data is matched against
    // this description.
    TEST_F(TagManagerTest, TheTreeDescribesTagsLayersAndSortingLayers)
    {
        TypeTree tree;
        BuildObjectTree(*m_Tags, tree);
        const TypeTreeIterator root = tree.Root();
        EXPECT_STREQ("TagManager", root.Type());
        EXPECT_EQ(2, root.GetNode()->m_Version);
        const char* const names[] = {"tags", "layers", "m_SortingLayers"};
        TypeTreeIterator child = root.Children();
        for (const char* name : names)
        {
            ASSERT_FALSE(child.IsNull());
            EXPECT_STREQ(name, child.Name());
            EXPECT_STREQ("vector", child.Type());
            child = child.Next();
        }
        // There is no fourth field.
        EXPECT_TRUE(child.IsNull());
        // The path goes through the vector's Array node to its element, data.
        EXPECT_STREQ("string", root.FindByPath("tags.Array.data").Type());
        EXPECT_STREQ("SortingLayerEntry", root.FindByPath("m_SortingLayers.Array.data").Type());
        EXPECT_STREQ("string", root.FindByPath("m_SortingLayers.Array.data.name").Type());
        const TypeTreeIterator uniqueID = root.FindByPath("m_SortingLayers.Array.data.uniqueID");
        EXPECT_STREQ("unsigned int", uniqueID.Type());
        EXPECT_EQ(4, uniqueID.GetNode()->m_ByteSize);
    }

    TEST_F(TagManagerTest, UserNamesRoundTripThroughTheExactLayout)
    {
        m_Tags->RegisterTag(20000, "Enemy");
        m_Tags->RegisterTag(20001, "Pickup");
        // This id lies outside the range that is written: the bytes below hold a tag count of 2,
        // and the copy does not know the name.
        m_Tags->RegisterTag(30001, "OutOfRange");
        m_Tags->RegisterLayer(9, "Ground");
        m_Tags->SetSortingLayers(Layers({SortingLayerEntry("Back", 11), SortingLayerEntry("Default", 0), SortingLayerEntry("Front", 12)}));

        WrittenData data;
        WriteObject(*m_Tags, data);
        // tags: count 2, "Enemy" padded to 8, "Pickup" padded to 8.
        const dynamic_array<uint8_t> bytes = data.Bytes();
        ASSERT_GE(bytes.size(), 4u + 12u + 12u);
        // A string is a 4-byte length and its characters, filled up to a multiple of 4: "Enemy"
        // has 5 characters and gets three zero bytes, "Pickup" has 6 and gets two. The last four
        // bytes are the count of the layers that follow, 32.
        const uint8_t start[] = {2, 0, 0, 0, 5, 0, 0, 0, 'E', 'n', 'e', 'm', 'y', 0, 0, 0, 6, 0, 0, 0, 'P', 'i', 'c', 'k', 'u', 'p', 0, 0, 32, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(start, bytes.data(), sizeof(start)));

        TagManager* copy = CreateObjectFromCode<TagManager>();
        // Equal sizes mean that the read used up all that was written, with no field left over.
        EXPECT_EQ(data.Size(), ReadObject(*copy, data));
        EXPECT_EQ(20000, copy->StringToTag("Enemy"));
        EXPECT_EQ(20001, copy->StringToTag("Pickup"));
        EXPECT_EQ(-1, copy->StringToTag("OutOfRange"));
        EXPECT_EQ(0, copy->StringToTag("Untagged"));
        EXPECT_EQ(9, copy->StringToLayer("Ground"));
        EXPECT_EQ(4, copy->StringToLayer("Water"));
        ASSERT_EQ(3u, copy->GetSortingLayerCount());
        EXPECT_EQ(1, copy->GetDefaultSortingLayerIndex());
        // The order of the sorting layers was kept: with "Default" at index 1, value 1 is index 2,
        // "Front".
        EXPECT_EQ(12u, copy->GetSortingLayerUniqueIDFromValue(1));
        DestroySingleObject(copy);
    }

    // The flag is given to the write alone, and the read is the same both times. With it the empty
    // tag is dropped and "B" moves up to second place, id 20001; without it the empty tag keeps
    // its place and "B" stays at 20002.
    TEST_F(TagManagerTest, EmptyUserTagsAreLeftOutOfFileData)
    {
        m_Tags->RegisterTag(20000, "A");
        m_Tags->RegisterTag(20001, "");
        m_Tags->RegisterTag(20002, "B");
        for (uint32_t flags : {0u, (uint32_t)kTransferFlagReadWriteFromSerializedFile})
        {
            WrittenData data;
            WriteObject(*m_Tags, data, flags);
            TagManager* copy = CreateObjectFromCode<TagManager>();
            ReadObject(*copy, data);
            // Read back, the names are renumbered from 20000 in order.
            const bool skipped = flags != 0;
            EXPECT_EQ(skipped ? 20001 : 20002, copy->StringToTag("B")) << flags;
            DestroySingleObject(copy);
        }
    }

    // Of the three names, 3 lies in the built-in range and 35 is past the last layer, so just the
    // one at 9 is taken over.
    TEST_F(TagManagerTest, ReadLayersSkipTheBuiltInRangeAndEverythingPastThirtyOne)
    {
        StoredTagManager stored;
        stored.tags = {"A", "B"};
        stored.layers = NumberedLayers(40);
        stored.layers[3] = "Three";
        stored.layers[9] = "Nine";
        stored.layers[35] = "ThirtyFive";
        stored.sortingLayers = {{"Default", 0}};
        WrittenData data;
        WriteRoutine(stored, "TagManager", data);

        // The names that are not used are still read past; otherwise the sorting layers after them
        // would start at the wrong byte.
        EXPECT_EQ(data.Size(), ReadObject(*m_Tags, data));
        EXPECT_EQ(20000, m_Tags->StringToTag("A"));
        EXPECT_EQ(20001, m_Tags->StringToTag("B"));
        EXPECT_EQ(-1, m_Tags->StringToLayer("Three"));
        EXPECT_TRUE(m_Tags->LayerToString(3).empty());
        EXPECT_EQ(9, m_Tags->StringToLayer("Nine"));
        EXPECT_EQ(-1, m_Tags->StringToLayer("ThirtyFive"));
    }

    TEST_F(TagManagerTest, AUserLayerNamedLikeABuiltInOneKeepsTheBuiltInLookup)
    {
        StoredTagManager stored;
        stored.layers = NumberedLayers(32);
        stored.layers[9] = "Water";
        WrittenData data;
        WriteRoutine(stored, "TagManager", data);

        // A layer that is read gets the same duplicate check as RegisterLayer: the message
        // appears, index 9 shows the name, and the lookup by name stays at the built-in 4.
        LogCapture log;
        ReadObject(*m_Tags, data);
        log.Expect(kLogTypeLog, "Default GameObject BitMask: Water already registered");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(4, m_Tags->StringToLayer("Water"));
        EXPECT_EQ("Water", std::string(m_Tags->LayerToString(9).c_str()));
    }

    // A read drops the earlier user names before adding its own. "New" takes id 20000, which "Old"
    // had before, and layer 10 loses its name because the stored one is empty.
    TEST_F(TagManagerTest, EveryReadReplacesTheUserNames)
    {
        m_Tags->RegisterTag(20000, "Old");
        m_Tags->RegisterLayer(10, "OldLayer");
        StoredTagManager stored;
        stored.tags = {"New"};
        stored.layers = NumberedLayers(32);
        WrittenData data;
        WriteRoutine(stored, "TagManager", data);
        ReadObject(*m_Tags, data);
        EXPECT_EQ(-1, m_Tags->StringToTag("Old"));
        EXPECT_EQ(20000, m_Tags->StringToTag("New"));
        EXPECT_EQ(-1, m_Tags->StringToLayer("OldLayer"));
        // Sorting layers without a default layer get one.
        EXPECT_EQ(1u, m_Tags->GetSortingLayerCount());
        EXPECT_EQ(0u, m_Tags->GetSortingLayer(0).uniqueID);
    }

    // The tree has no "layers" field, so the read must leave the user layers unnamed instead of
    // failing.
    TEST_F(TagManagerTest, TheConvertingReadRegistersOnlyWhatTheDataHolds)
    {
        StoredTagManager stored;
        stored.withLayers = false;
        stored.tags = {"Enemy"};
        stored.sortingLayers = {{"A", 7}, {"B", 3}};
        TypeTree tree;
        // Built from the same struct as the bytes, with the same settings, because the tree has to
        // describe exactly what is written.
        BuildRoutineTree(stored, "TagManager", tree);
        WrittenData data;
        WriteRoutine(stored, "TagManager", data);

        ReadObjectWithTree(*m_Tags, tree, data);
        EXPECT_EQ(20000, m_Tags->StringToTag("Enemy"));
        EXPECT_EQ("", std::string(m_Tags->LayerToString(8).c_str()));
        EXPECT_EQ(-1, m_Tags->StringToLayer(""));
        ASSERT_EQ(3u, m_Tags->GetSortingLayerCount());
        EXPECT_EQ(0, m_Tags->GetDefaultSortingLayerIndex());
        // The stored list lacks a default layer, so one is inserted in front: A gets value 1 and
        // B, with unique id 3, value 2.
        EXPECT_EQ(3u, m_Tags->GetSortingLayerUniqueIDFromValue(2));
    }

    // Twelve names become the fields "Builtin Layer 0" to "Builtin Layer 7" and "User Layer 8" to
    // "User Layer 11". The read has to find them by name through the tree, as the current layout
    // has a single "layers" vector in their place.
    TEST_F(TagManagerTest, VersionOneDataStoresEachLayerAsItsOwnField)
    {
        StoredTagManager stored;
        stored.version = 1;
        stored.tags = {"Enemy"};
        // Only some of the fields exist in the stored data.
        stored.layers = NumberedLayers(12);
        stored.layers[0] = "NotUsed";
        stored.layers[8] = "Eight";
        stored.layers[11] = "Eleven";
        TypeTree tree;
        BuildRoutineTree(stored, "TagManager", tree);
        // Makes sure that the stored form really has separate fields before the read is judged.
        EXPECT_FALSE(tree.Root().FindByPath("User Layer 11").IsNull());
        WrittenData data;
        WriteRoutine(stored, "TagManager", data);

        ReadObjectWithTree(*m_Tags, tree, data);
        EXPECT_EQ(20000, m_Tags->StringToTag("Enemy"));
        // The stored name for index 0 is ignored, since built-in layers keep the names they got at
        // construction.
        EXPECT_EQ("Default", std::string(m_Tags->LayerToString(0).c_str()));
        EXPECT_EQ(-1, m_Tags->StringToLayer("NotUsed"));
        EXPECT_EQ(8, m_Tags->StringToLayer("Eight"));
        EXPECT_EQ(11, m_Tags->StringToLayer("Eleven"));
        // Layer 9 was stored empty, layer 12 not at all.
        EXPECT_TRUE(m_Tags->LayerToString(9).empty());
        EXPECT_TRUE(m_Tags->LayerToString(12).empty());
        // No sorting layers were stored, so the default layer is the one that remains.
        EXPECT_EQ(1u, m_Tags->GetSortingLayerCount());
    }
}
