#include "Modules/CloudWebServices/SessionEventManager.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>
#include <sys/stat.h>

using namespace ZolvaEngine::CloudWebService;

namespace
{
// Jobs wait until the test runs them, in order, on its own thread.
struct QueuedCloudScheduler : ICloudJobScheduler
{
    std::deque<std::pair<CloudJobFunction, void*>> jobs;
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(CloudJobFunction function, void* data) override
    {
        jobs.emplace_back(function, data);
        return true;
    }
    void RunAll()
    {
        while (!jobs.empty())
        {
            auto job = jobs.front();
            jobs.pop_front();
            job.first(job.second);
        }
    }
};

struct RecordingProducerListener : IDataProducerListener
{
    std::vector<std::string> archived;
    std::vector<std::string> ready;     // folder names, in order
    void OnContainerArchived(SessionContainer* c) override { archived.push_back(c->folderName.c_str()); }
    void OnContainerReady(SessionContainer* c) override { ready.push_back(c->folderName.c_str()); }
};

uint64_t g_SessionTestWallClock = 1700000000;
uint32_t g_SessionTestStartupClock = 100;
uint64_t SessionTestWallClock() { return g_SessionTestWallClock; }
uint32_t SessionTestStartupClock() { return g_SessionTestStartupClock; }

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class SessionEventManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCloudClocks(CloudClocks{&SessionTestStartupClock, &SessionTestWallClock});
        m_Archive = m_Folder.MakeFolder("ArchivedEvents");
        ASSERT_TRUE(m_Manager.Initialize(m_Archive.c_str(), &m_Scheduler));
        m_Manager.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        m_Manager.Shutdown();
        m_Scheduler.RunAll();
        SetCloudClocks(CloudClocks{nullptr, nullptr});
    }

    void Queue(const char* text, uint32_t flags = 0, uint32_t mode = 0, const char* url = nullptr)
    {
        CloudEventRecord* record = new CloudEventRecord(text, flags, mode, url);
        ASSERT_TRUE(m_Manager.QueueEvent(record));
        record->Release();
        m_Scheduler.RunAll();
    }
    std::string File(const std::string& folder, const char* name) const
    {
        return TemporaryFolder::ReadFile(m_Archive + "/" + folder + "/" + name);
    }

    TemporaryFolder m_Folder;
    std::string m_Archive;
    QueuedCloudScheduler m_Scheduler;
    RecordingProducerListener m_Listener;
    SessionEventManager m_Manager;
};

TEST_F(SessionEventManagerTest, TheTenthOfTenEventsCompletesItsContainer)
{
    ASSERT_TRUE(m_Manager.StartSession("{\"h\":1}", 10, 600));
    for (int i = 0; i < 9; ++i)
        Queue(("{\"i\":" + std::to_string(i) + "}").c_str());
    EXPECT_TRUE(m_Listener.ready.empty());
    ASSERT_NE(nullptr, m_Manager.GetCurrentContainer());
    EXPECT_TRUE(m_Manager.GetCurrentContainer()->timerArmed.load());
    EXPECT_TRUE(m_Manager.IsTimerArmed());
    Queue("{\"i\":9}");
    ASSERT_EQ(1u, m_Listener.ready.size());
    EXPECT_EQ(nullptr, m_Manager.GetCurrentContainer());
    EXPECT_FALSE(m_Manager.GetContainer(0).inUse);    // not held: back in the pool

    const std::string folder = m_Listener.ready[0];
    char expected[48];
    const std::string header = "{\"h\":1}";
    std::snprintf(expected, sizeof expected, "%llu.%08x", 1700000000ull * 100000ull + std::stoull(folder.substr(12, 5)),
                  XXH32(header.data(), header.size(), 0x8F37154Bu));
    EXPECT_EQ(expected, folder);
    EXPECT_EQ(header, File(folder, "s"));
    EXPECT_FALSE(PathExists(m_Archive + "/" + folder + "/g"));
    std::string lines;
    for (int i = 0; i < 10; ++i)
        lines += "{\"i\":" + std::to_string(i) + "}\n";
    EXPECT_EQ(lines, File(folder, "e"));
}

TEST_F(SessionEventManagerTest, DeliveryFlagsCompleteAtOnceOrWriteThrough)
{
    ASSERT_TRUE(m_Manager.StartSession("{}", 10, 600));
    Queue("{\"a\":1}", kCloudEventWriteThrough);
    ASSERT_EQ(1u, m_Listener.archived.size());
    EXPECT_TRUE(m_Listener.ready.empty());
    EXPECT_EQ("(2){\"a\":1}\n", File(m_Listener.archived[0], "e"));   // on disk before completion

    Queue("{\"b\":2}", kCloudEventDeliverAtOnce);
    ASSERT_EQ(1u, m_Listener.ready.size());
    EXPECT_EQ(m_Listener.archived[0], m_Listener.ready[0]);
    EXPECT_EQ("(2){\"a\":1}\n(1){\"b\":2}\n", File(m_Listener.ready[0], "e"));
    EXPECT_EQ(1u, m_Listener.archived.size());

    Queue("{\"c\":3}", kCloudEventDeliverAtOnce | 4);
    ASSERT_EQ(2u, m_Listener.ready.size());
    EXPECT_EQ("(5){\"c\":3}\n", File(m_Listener.ready[1], "e"));
}

TEST_F(SessionEventManagerTest, GroupMarkersSeparateContainers)
{
    ASSERT_TRUE(m_Manager.StartSession("{}", 10, 600));
    Queue("{\"u\":1}");
    Queue("{\"u\":2}");
    Queue("{\"m2\":1}", 0, 2);
    ASSERT_EQ(1u, m_Listener.ready.size());                 // the unmarked ones went first
    EXPECT_EQ("{\"u\":1}\n{\"u\":2}\n", File(m_Listener.ready[0], "e"));
    EXPECT_FALSE(PathExists(m_Archive + "/" + m_Listener.ready[0] + "/g"));

    Queue("{\"x\":1}", 0, 3, "https://a.example/one");
    Queue("{\"x\":2}", 0, 3, "https://a.example/two");
    m_Manager.EndSession();
    ASSERT_EQ(3u, m_Listener.ready.size());
    EXPECT_EQ("2", File(m_Listener.ready[1], "g"));
    EXPECT_EQ("{\"m2\":1}\n", File(m_Listener.ready[1], "e"));
    EXPECT_EQ("3|https://a.example/one", File(m_Listener.ready[2], "g"));
    // The last one was completed by EndSession (state 3: no listener call), still on disk.
    // Find the folder whose "g" names the second URL.
    bool foundTwo = false;
    for (int seq = 0; seq < 65536 && !foundTwo; ++seq)
    {
        const core::string name = SessionContainer::MakeFolderName(1700000000ull * 100000ull + uint64_t(seq), "{}");
        if (File(name.c_str(), "g") == "3|https://a.example/two")
        {
            foundTwo = true;
            EXPECT_EQ("{\"x\":2}\n", File(name.c_str(), "e"));
        }
    }
    EXPECT_TRUE(foundTwo);
}

TEST_F(SessionEventManagerTest, EndSessionCompletesTheCurrentContainerAndStatesGateEvents)
{
    CloudEventRecord* early = new CloudEventRecord("{}", 0);
    EXPECT_FALSE(m_Manager.QueueEvent(early));              // state 3: the caller keeps it
    EXPECT_EQ(1u, early->GetRefCount());
    early->Release();

    ASSERT_TRUE(m_Manager.StartSession("{}", 10, 600));
    Queue("{\"a\":1}");
    ASSERT_NE(nullptr, m_Manager.GetCurrentContainer());
    const std::string name = m_Manager.GetCurrentContainer()->folderName.c_str();
    EXPECT_TRUE(name.empty());                              // not written yet
    EXPECT_TRUE(m_Manager.EndSession());
    EXPECT_EQ(nullptr, m_Manager.GetCurrentContainer());
    EXPECT_FALSE(m_Manager.GetContainer(0).inUse);
    EXPECT_FALSE(m_Manager.EndSession());
    EXPECT_EQ(SessionEventManager::kStateReady, m_Manager.GetState());
}

TEST_F(SessionEventManagerTest, TheTimerFlushesAContainerOfTheGivenAge)
{
    ASSERT_TRUE(m_Manager.StartSession("{}", 10, 30));
    Queue("{\"a\":1}");
    g_SessionTestStartupClock = 1000;
    m_Manager.Update();                                     // first frame that sees it: the start
    g_SessionTestStartupClock = 1029;
    m_Manager.Update();
    m_Scheduler.RunAll();
    EXPECT_TRUE(m_Listener.ready.empty());
    g_SessionTestStartupClock = 1030;
    m_Manager.Update();
    EXPECT_FALSE(m_Manager.IsTimerArmed());
    m_Scheduler.RunAll();
    EXPECT_EQ(1u, m_Listener.ready.size());
    g_SessionTestStartupClock = 100;
}

class SessionContainerFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Archive = m_Folder.MakeFolder("ArchivedEvents");
        m_Container.root = m_Archive.c_str();
    }
    std::string Write(const std::string& folder, const char* file, const std::string& bytes)
    {
        mkdir((m_Archive + "/" + folder).c_str(), 0755);
        return m_Folder.WriteFile("ArchivedEvents/" + folder + "/" + file, bytes);
    }

    TemporaryFolder m_Folder;
    std::string m_Archive;
    SessionContainer m_Container;
    char m_Buffer[2048];
};

TEST_F(SessionContainerFilesTest, LoadingNamesAndLines)
{
    const std::string folder = "170000000000007.0badf00d";
    Write(folder, "e", "(3){\"a\":1}\n(a whole line\n\n{\"b\":2}\n(7)\n(12x\n{\"last\":0}");
    Write(folder, "s", "{\"h\":2}");
    Write(folder, "g", "2");
    ASSERT_TRUE(m_Container.LoadSession(folder.c_str(), m_Buffer, sizeof m_Buffer));
    EXPECT_EQ(170000000000007ull, m_Container.sessionId);
    EXPECT_EQ(7u, m_Container.sequenceNumber);
    EXPECT_EQ(1700000000u, m_Container.creationTime);
    EXPECT_EQ("{\"h\":2}", std::string(m_Container.sessionHeader.c_str()));
    EXPECT_EQ("2", std::string(m_Container.groupMarker.c_str()));
    EXPECT_FALSE(m_Container.changed);

    struct Line
    {
        uint32_t flags;
        std::string text;
    };
    const Line expected[] = {{3, "{\"a\":1}"}, {0, "(a whole line"}, {0, "{\"b\":2}"}, {7, ""}, {0, "(12x"}};
    ASSERT_EQ(5u, m_Container.events.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].flags, m_Container.events[i]->flags) << i;
        EXPECT_EQ(expected[i].text, std::string(m_Container.events[i]->text.c_str())) << i;
    }
}

TEST_F(SessionContainerFilesTest, LinesAcrossChunksLongBinaryAndMissingFiles)
{
    // Lines split across the 2048-byte chunks; one line past the limit and one exactly at it.
    std::string atLimit(kArchivedLineMaxBytes, 'x');
    std::string pastLimit(kArchivedLineMaxBytes + 1, 'y');
    std::string binary("\x01\x00\xff{", 4);
    Write("5.00000000", "e", std::string(3000, 'a') + "\n" + pastLimit + "\n" + atLimit + "\n" + binary + "\n");
    ASSERT_TRUE(m_Container.LoadSession("5.00000000", m_Buffer, sizeof m_Buffer));
    ASSERT_EQ(3u, m_Container.events.size());
    EXPECT_EQ(3000u, m_Container.events[0]->text.size());
    EXPECT_EQ(kArchivedLineMaxBytes, m_Container.events[1]->text.size());
    EXPECT_EQ(binary, std::string(m_Container.events[2]->text.data(), m_Container.events[2]->text.size()));

    // Neither "e" nor "s": nothing loads. A name without a number loads with id 0.
    mkdir((m_Archive + "/empty").c_str(), 0755);
    EXPECT_FALSE(m_Container.LoadSession("empty", m_Buffer, sizeof m_Buffer));
    EXPECT_EQ(0u, m_Container.sessionId);
    EXPECT_TRUE(m_Container.events.empty());
    Write("zz", "s", "{}");
    EXPECT_TRUE(m_Container.LoadSession("zz", m_Buffer, sizeof m_Buffer));
    EXPECT_FALSE(m_Container.LoadSession("5.00000000", nullptr, 0));   // no buffer: "e" unread
}

TEST_F(SessionContainerFilesTest, RewritingEventsReplacesTheFile)
{
    m_Container.sessionHeader = "{}";
    m_Container.headerChanged = true;
    for (int i = 0; i < 5; ++i)
    {
        CloudEventRecord* r = new CloudEventRecord(("{\"n\":" + std::to_string(i) + "}").c_str(), 0);
        m_Container.AddEvent(r);
        r->Release();
    }
    ASSERT_TRUE(m_Container.Write());
    const std::string folder = m_Container.folderName.c_str();
    m_Container.RemoveFirstEvents(3);
    EXPECT_TRUE(m_Container.changed);
    ASSERT_TRUE(m_Container.WriteEvents());
    EXPECT_EQ("{\"n\":3}\n{\"n\":4}\n", TemporaryFolder::ReadFile(m_Archive + "/" + folder + "/e"));
    m_Container.RemoveFirstEvents(10);
    EXPECT_TRUE(m_Container.events.empty());

    // Delivered marker, then deletion of the whole folder.
    EXPECT_FALSE(m_Container.HasDeliveredMarker(folder.c_str()));
    EXPECT_TRUE(m_Container.MarkDelivered());
    EXPECT_TRUE(m_Container.HasDeliveredMarker(folder.c_str()));
    EXPECT_TRUE(m_Container.DeleteSession(folder.c_str()));
    EXPECT_FALSE(PathExists(m_Archive + "/" + folder));
}

TEST_F(SessionContainerFilesTest, AWriteIntoAMissingArchiveFailsAndStaysChanged)
{
    m_Container.root = (m_Archive + "/missing/deeper").c_str();
    CloudEventRecord* r = new CloudEventRecord("{}", 0);
    m_Container.AddEvent(r);
    r->Release();
    EXPECT_FALSE(m_Container.Write());
    EXPECT_TRUE(m_Container.changed);
}
}

TEST(CloudEventRecordPool, ReleasedRecordsAreReusedWithTheirStorageUpToTheLimits)
{
    // A released record comes back empty, with its text's storage.
    CloudEventRecord* first = CloudEventRecord::Create(std::string(100, 'x').c_str(), 3, 2, "https://h/x");
    first->manager = reinterpret_cast<SessionEventManager*>(first);
    first->Retain();
    first->Release();
    EXPECT_EQ(1u, first->GetRefCount()) << "not pooled while referenced";
    const size_t pooled = CloudEventRecord::GetPooledCount();
    first->Release();
    EXPECT_EQ(pooled + 1, CloudEventRecord::GetPooledCount());
    CloudEventRecord* again = CloudEventRecord::Create();
    EXPECT_EQ(first, again);
    EXPECT_TRUE(again->text.empty());
    EXPECT_GE(again->text.capacity(), 100u);
    EXPECT_TRUE(again->url.empty());
    EXPECT_EQ(0u, again->flags);
    EXPECT_EQ(0u, again->mode);
    EXPECT_EQ(nullptr, again->manager);
    EXPECT_EQ(1u, again->GetRefCount());
    again->Release();

    // Texts are pooled up to 1024 bytes of storage; a larger one is freed.
    for (size_t length : {size_t(kCloudEventRecordPooledTextMax), size_t(kCloudEventRecordPooledTextMax) + 1})
    {
        CloudEventRecord* record = new CloudEventRecord(std::string(length, 'y').c_str(), 0);
        ASSERT_EQ(length, record->text.capacity());
        const size_t before = CloudEventRecord::GetPooledCount();
        record->Release();
        EXPECT_EQ(length <= kCloudEventRecordPooledTextMax ? before + 1 : before, CloudEventRecord::GetPooledCount()) << length;
    }

    // The pool holds at most kCloudEventRecordPoolMax records: one more is freed.
    std::vector<CloudEventRecord*> held;
    while (CloudEventRecord::GetPooledCount() != 0)
        held.push_back(CloudEventRecord::Create());
    while (held.size() < size_t(kCloudEventRecordPoolMax) + 1)
        held.push_back(CloudEventRecord::Create());
    for (size_t i = 0; i < held.size(); ++i)
    {
        held[i]->Release();
        EXPECT_EQ(std::min<size_t>(i + 1, kCloudEventRecordPoolMax), CloudEventRecord::GetPooledCount()) << i;
        if (::testing::Test::HasFailure())
            break;
    }
}
