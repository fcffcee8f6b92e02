// Sprite atlases: the stored form written by hand (104-byte records, the first of a repeated key
// kept), binding a sprite to its atlas, and the atlas manager's tag registry, waiting sprites,
// request queue and purge without script code (requests then find no listener). Own process: the
// atlas manager is process-wide.

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;

namespace
{
    SpriteRenderDataKey Key(uint32_t a, int64_t second)
    {
        SettingsGUID guid;
        guid.data[0] = a;
        guid.data[1] = a + 1;
        guid.data[2] = a + 2;
        guid.data[3] = a + 3;
        return SpriteRenderDataKey(guid, second);
    }

    // One stored map record: key, two null references, then the placement values.
    void AtlasRecord(Bytes& out, uint32_t a, int64_t second, float rectX, uint32_t settings)
    {
        out.U32(a).U32(a + 1).U32(a + 2).U32(a + 3).U32(uint32_t(second)).U32(uint32_t(uint64_t(second) >> 32));
        out.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);             // texture, alphaTexture
        out.F32(rectX).F32(2).F32(30).F32(40);                     // textureRect
        out.F32(1).F32(-1);                                        // textureRectOffset
        out.F32(5).F32(6);                                         // atlasRectOffset
        out.F32(100).F32(15).F32(100).F32(20);                     // uvTransform
        out.F32(0.5f).U32(settings);                               // downscaleMultiplier, settingsRaw
    }

    struct Counting : SpriteUser
    {
        int changed = 0;
        void OnSpriteDestroyed() override {}
        void OnSpriteChanged() override { ++changed; }
    };

    class SpriteAtlasTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            EnsureObjectLayerForMeshTests();
            ASSERT_NE(nullptr, GetSpriteAtlasManager()); // made by the static-init list
        }
        // Each test starts from a manager with nothing registered, waiting or queued: without a
        // script listener nothing ever empties the queue, and its first tag decides the warning.
        void SetUp() override { *GetSpriteAtlasManager() = SpriteAtlasManager(); }
        static size_t QueuedCount(const char* tag)
        {
            const dynamic_array<core::string>& queued = GetSpriteAtlasManager()->GetQueuedTags();
            return static_cast<size_t>(std::count(queued.begin(), queued.end(), core::string(tag)));
        }
        void TearDown() override
        {
            // By id: a test may have destroyed some of them already.
            for (InstanceID id : m_Made)
                if (Object* o = Object::IDToPointer(id))
                    DestroySingleObject(o);
            m_Made.clear();
        }

        Sprite& MakeSprite(const char* name, std::vector<const char*> tags, const SpriteRenderDataKey& key)
        {
            Sprite* s = CreateObjectFromCode<Sprite>();
            s->SetName(name);
            s->SetupFromTexture(nullptr, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1,
                                false);
            for (const char* t : tags)
                s->GetAtlasTagsForWrite().push_back(core::string(t));
            s->SetRenderDataKey(key);
            m_Made.push_back(s->GetInstanceID());
            return *s;
        }

        SpriteAtlas& MakeAtlas(const char* tag, std::vector<SpriteRenderDataKey> keys)
        {
            SpriteAtlas* a = CreateObjectFromCode<SpriteAtlas>();
            a->SetTag(tag);
            float x = 3;
            for (const SpriteRenderDataKey& k : keys)
            {
                SpriteAtlasData d;
                d.textureRect = Rectf(x, 4, 5, 6);
                d.uvTransform = Vector4f(9, 8, 7, 6);
                d.settingsRaw = 0x43;
                a->AddRenderData(k, d);
                x += 10;
            }
            m_Made.push_back(a->GetInstanceID());
            return *a;
        }

        std::vector<InstanceID> m_Made;
    };
}

TEST_F(SpriteAtlasTest, HandWrittenAtlasKeepsTheFirstOfARepeatedKey)
{
    Bytes b;
    b.Str("atlas");
    b.U32(0);                                    // m_PackedSprites
    b.U32(1).Str("hero").Align();                // m_PackedSpriteNamesToIndex
    b.U32(3);                                    // three records, the second repeats the first key
    AtlasRecord(b, 7, -2, 11, 0x43);
    AtlasRecord(b, 7, -2, 99, 0);
    AtlasRecord(b, 20, 5, 12, 1);
    b.Str("ui");                                 // m_Tag
    b.U8(1).Align();                             // m_IsVariant
    ASSERT_EQ(4u + 5 + 3 + 4 + 4 + 4 + 4 + 4 + 3 * 104 + 4 + 4 + 4, b.b.size());

    SpriteAtlas* atlas = CreateObjectFromCode<SpriteAtlas>();
    m_Made.push_back(atlas->GetInstanceID());
    EXPECT_EQ(b.b.size(), SerializationTests::ReadBinary(*atlas, b.b));
    EXPECT_STREQ("atlas", atlas->GetName());
    EXPECT_STREQ("ui", atlas->GetTag().c_str());
    EXPECT_TRUE(atlas->GetIsVariant());
    ASSERT_EQ(1u, atlas->GetPackedSpriteNamesToIndex().size());
    ASSERT_EQ(2u, atlas->GetRenderDataMap().size());
    const SpriteAtlasData& first = atlas->GetRenderDataMap().at(Key(7, -2));
    EXPECT_EQ(11.0f, first.textureRect.x);
    EXPECT_EQ(0x43u, first.settingsRaw);
    EXPECT_EQ(Vector2f(1, -1), first.textureRectOffset);
    EXPECT_EQ(Vector2f(5, 6), first.atlasRectOffset);
    EXPECT_EQ(15.0f, first.uvTransform.y);
    EXPECT_EQ(0.5f, first.downscaleMultiplier);
    EXPECT_EQ(1u, atlas->GetRenderDataMap().at(Key(20, 5)).settingsRaw);

    // Written again: two records of 104 bytes; read back with the converting reader the same.
    const std::vector<uint8_t> written = SerializationTests::Write(*atlas);
    EXPECT_EQ(b.b.size() - 104, written.size());
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(*atlas, "SpriteAtlas");
    SpriteAtlas* converted = CreateObjectFromCode<SpriteAtlas>();
    m_Made.push_back(converted->GetInstanceID());
    SerializationTests::ByteSource source(written);
    TypeTreeReadTransfer read(0, converted->GetMemoryLabel());
    read.SetupRead(*tree, &source.Cacher(), 0, written.size());
    converted->TransferTypeTreeRead(read);
    ASSERT_EQ(2u, converted->GetRenderDataMap().size());
    EXPECT_EQ(11.0f, converted->GetRenderDataMap().at(Key(7, -2)).textureRect.x);
    EXPECT_STREQ("ui", converted->GetTag().c_str());
}

TEST_F(SpriteAtlasTest, BindingCopiesTheRecordAndLeavesTheMesh)
{
    SpriteAtlas& atlas = MakeAtlas("direct", { Key(1, 1) });
    Sprite& s = MakeSprite("s", {}, Key(1, 1));
    EXPECT_TRUE(atlas.CanBindTo(&s));
    EXPECT_FALSE(atlas.CanBindTo(nullptr));
    SharedMeshData* meshBefore = s.GetRenderData().meshData.Get();
    s.SetSpriteAtlas(PPtr<SpriteAtlas>(&atlas));
    s.GetRenderData().renderDataDirty = s.GetRenderData().vertexDataDirty = false;
    const SpriteAtlasData* bound = s.BindToAtlas(false);
    ASSERT_NE(nullptr, bound);
    const SpriteRenderData& rd = s.GetRenderData();
    EXPECT_EQ(Rectf(3, 4, 5, 6), rd.textureRect);
    EXPECT_EQ(Vector4f(9, 8, 7, 6), rd.uvTransform);
    EXPECT_EQ(0x43u, rd.settingsRaw);
    EXPECT_EQ(0.0f, rd.atlasRectOffset.x);  // copied, not the fresh block's -1
    EXPECT_EQ(1.0f, rd.downscaleMultiplier);
    EXPECT_TRUE(rd.renderDataDirty && rd.vertexDataDirty);
    EXPECT_EQ(meshBefore, rd.meshData.Get());
    EXPECT_EQ(6u, rd.GetIndexCount());

    // An atlas without the sprite's key: the reference stays, nothing is copied.
    SpriteAtlas& other = MakeAtlas("direct", {});
    Sprite& t = MakeSprite("t", {}, Key(2, 2));
    t.SetSpriteAtlas(PPtr<SpriteAtlas>(&other));
    EXPECT_FALSE(other.CanBindTo(&t));
    EXPECT_EQ(nullptr, t.BindToAtlas(true));
    EXPECT_EQ(Rectf(0, 0, 10, 10), t.GetRenderData().textureRect);
    EXPECT_EQ(other.GetInstanceID(), t.GetSpriteAtlas().GetInstanceID());

    // No atlas and no tags: nothing, and no request.
    Sprite& u = MakeSprite("u", {}, Key(3, 3));
    EXPECT_EQ(nullptr, u.BindToAtlas(true));
    EXPECT_FALSE(GetSpriteAtlasManager()->GetRequestsPending());
}

TEST_F(SpriteAtlasTest, WaitingSpritesAreBoundWhenTheirAtlasRegisters)
{
    SpriteAtlasManager& manager = *GetSpriteAtlasManager();
    Sprite& a = MakeSprite("a", { "wait" }, Key(10, 0));
    Sprite& b = MakeSprite("b", { "wait" }, Key(11, 0));
    Sprite& c = MakeSprite("c", { "wait" }, Key(12, 0));
    Counting ca, cb;
    SpriteUserNode na, nb;
    na.user = &ca;
    nb.user = &cb;
    a.GetUserList().next = &na;
    b.GetUserList().next = &nb;

    // A post-load with the clone bit never asks.
    a.AwakeFromLoad(kAwakeFromLoadAfterClone);
    EXPECT_EQ(0u, manager.GetWaitingSprites().count("wait"));
    a.AwakeFromLoad(kAwakeFromLoadDefault);
    b.AwakeFromLoad(kAwakeFromLoadDefault);
    c.AwakeFromLoad(kAwakeFromLoadDefault);
    b.AwakeFromLoad(kAwakeFromLoadDefault); // asks twice
    ASSERT_EQ(1u, manager.GetWaitingSprites().count("wait"));
    EXPECT_EQ(4u, manager.GetWaitingSprites().at("wait").size());
    ASSERT_EQ(1u, QueuedCount("wait")); // one request for the tag
    EXPECT_TRUE(manager.GetRequestsPending());

    SpriteAtlas& atlas = MakeAtlas("wait", { Key(10, 0), Key(11, 0) });
    manager.Register(atlas.GetInstanceID());
    manager.Register(atlas.GetInstanceID());
    EXPECT_EQ(1u, manager.GetRegisteredAtlases().at("wait").size()); // listed once
    EXPECT_EQ(0u, manager.GetWaitingSprites().count("wait"));
    EXPECT_EQ(Rectf(3, 4, 5, 6), a.GetRenderData().textureRect);
    EXPECT_EQ(Rectf(13, 4, 5, 6), b.GetRenderData().textureRect);
    EXPECT_EQ(1, ca.changed);
    EXPECT_EQ(2, cb.changed); // bound once per request
    // c's key is not in the atlas: it refers to the atlas and keeps its own data.
    EXPECT_EQ(atlas.GetInstanceID(), c.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(Rectf(0, 0, 10, 10), c.GetRenderData().textureRect);
    a.GetUserList().next = nullptr;
    b.GetUserList().next = nullptr;

    // Registering id 0 or a destroyed atlas does nothing.
    manager.Register(0);
    manager.Register(987654);

    // Without script code nobody listens: the pass warns about the first tag and keeps the queue.
    LogCapture log;
    manager.Update();
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "SpriteAtlasManager.atlasRequested wasn't listened to while wait requested."));
    EXPECT_FALSE(manager.GetRequestsPending());
    EXPECT_EQ(1u, QueuedCount("wait"));
}

TEST_F(SpriteAtlasTest, SeveralMatchingAtlasesWarnAndTheLowestIdWins)
{
    SpriteAtlasManager& manager = *GetSpriteAtlasManager();
    SpriteAtlas& first = MakeAtlas("twin", { Key(30, 0) });
    SpriteAtlas& second = MakeAtlas("twin", { Key(30, 0) });
    manager.Register(second.GetInstanceID());
    manager.Register(first.GetInstanceID());
    Sprite& s = MakeSprite("dup", { "twin" }, Key(30, 0));
    LogCapture log;
    SpriteAtlas* found = manager.FindAtlasForSprite(s.GetInstanceID());
    EXPECT_EQ(std::min(first.GetInstanceID(), second.GetInstanceID()), found->GetInstanceID());
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Sprite dup matches more than one atlases (twin,twin,). Default to first atlas."));
    log.Clear();

    // Two tags that lead to one atlas: no warning.
    SpriteAtlas& solo = MakeAtlas("solo", { Key(31, 0) });
    manager.Register(solo.GetInstanceID());
    Sprite& t = MakeSprite("two-tags", { "solo", "solo" }, Key(31, 0));
    EXPECT_EQ(&solo, manager.FindAtlasForSprite(t.GetInstanceID()));
    EXPECT_EQ(0u, log.Count(kLogTypeWarning));

    // A destroyed atlas is skipped, flags a purge, and goes at the next step; when it was the only
    // one of its tag the sprite waits again.
    DestroySingleObject(&solo);
    EXPECT_EQ(nullptr, manager.FindAtlasForSprite(t.GetInstanceID()));
    EXPECT_TRUE(manager.GetPurgeNeeded());
    EXPECT_EQ(1u, manager.GetWaitingSprites().count("solo"));
    manager.Update();
    log.Clear();
    EXPECT_FALSE(manager.GetPurgeNeeded());
    EXPECT_EQ(0u, manager.GetRegisteredAtlases().count("solo"));
}

TEST_F(SpriteAtlasTest, QueuedTagsAreRequestedSortedAndDeduplicated)
{
    SpriteAtlasManager& manager = *GetSpriteAtlasManager();
    Sprite& b = MakeSprite("b", { "bb" }, Key(40, 0));
    Sprite& a = MakeSprite("a", { "aa", "aa" }, Key(41, 0));
    manager.QueueAtlasRequest(b.GetInstanceID());
    manager.QueueAtlasRequest(a.GetInstanceID());
    const dynamic_array<core::string>& queued = manager.GetQueuedTags();
    EXPECT_NE(queued.end(), std::find(queued.begin(), queued.end(), core::string("aa")));
    LogCapture log;
    manager.Update();
    // Sorted byte-wise, the first tag ("aa" sorts before "bb") is the one that found no listener.
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "SpriteAtlasManager.atlasRequested wasn't listened to while aa requested."));
    EXPECT_EQ(1u, log.Count(kLogTypeWarning));
    ASSERT_GE(queued.size(), 2u);
    for (size_t i = 1; i < queued.size(); ++i)
        EXPECT_LT(std::strcmp(queued[i - 1].c_str(), queued[i].c_str()), 0);
    // Nothing new queued: the next step asks nothing.
    log.Clear();
    manager.Update();
    EXPECT_EQ(0u, log.Count(kLogTypeWarning));
}
