// The asset-bundle download handler on archives made by the content builder, fetched through
// file URLs: a good bundle, a cached one, an empty file, truncated and corrupt archives, aborts.

#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Modules/ZolvaWebRequestAssetBundle/Public/DownloadHandlerAssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleFileSystem.h"
#include "Runtime/AssetBundles/Tests/AssetBundleLoadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace AssetBundleTests;
using namespace webtests;

namespace
{
    // The tests share this one two-asset spec, so the good, truncated, flipped, cached and aborted
    // cases all start from the same bundle content.
    BundleSpec LessonBundle()
    {
        BundleSpec spec;
        spec.name = "lessons/heart";
        spec.assets = {
            {"assets/lessons/heart.mesh", "Mesh", "Heart", {"assets/lessons/heart.mesh"}},
            {"assets/lessons/notes.txt", "TextAsset", "Notes", {}},
        };
        return spec;
    }

    class BundleDownloadTest : public BundleLoadFixture
    {
    protected:
        // Google Test runs this once before the first test of the suite, so no test has to bring
        // up the web request system itself.
        static void SetUpTestSuite() { EnsureWebRequestSystem(); }

        // The string is built from an iterator pair, not from a C string, so zero bytes inside the
        // archive reach the file.
        std::string WriteBundle(const std::string& name, const Bytes& bytes)
        {
            return "file://" + m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        }

        // Holds one reference to the request and one to the handler. The destructor gives both
        // back at the end of the scope, also when a failed ASSERT leaves the test early.
        struct Fetch
        {
            ZolvaWebRequest* request = nullptr;
            DownloadHandlerAssetBundle* handler = nullptr;
            ~Fetch()
            {
                // Both pointers may still be null here, when a test ends before it has filled
                // them.
                if (handler != nullptr)
                    handler->Release();
                if (request != nullptr)
                    request->Release();
            }
        };

        // Starts a request for url with a bundle handler of the cache name and hash.
        void Start(Fetch& fetch, const std::string& url, const char* cacheName = "", Hash128 hash = Hash128())
        {
            // Both objects go straight into fetch, before anything can fail, so its destructor
            // releases them whatever happens next.
            fetch.request = ZolvaWebRequest::Create();
            fetch.handler = CreateDownloadHandlerAssetBundle(nullptr, url.c_str(), cacheName, hash, 0);
            fetch.request->SetUrl(url.c_str());
            fetch.request->SetDownloadHandler(fetch.handler);
            // A failed ASSERT returns from Start only, and the calling test goes on to its own
            // checks. Begin gives 0 for a request that started.
            ASSERT_EQ(0, fetch.request->Begin());
        }
    };
}

TEST_F(BundleDownloadTest, ABuiltBundleArrivesAndMountsOnceOnTheMainThread)
{
    const std::string url = WriteBundle("heart.bundle", ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "built.bundle"));
    Fetch fetch;
    Start(fetch, url);
    ASSERT_TRUE(WaitUntilDone(*fetch.request));
    EXPECT_EQ(0, fetch.request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateDone, fetch.request->GetState());
    // The finished download only makes the handler ready. The state changes again at the first
    // GetAssetBundle below, not when the transfer ends.
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateReady, fetch.handler->GetState());
    EXPECT_TRUE(fetch.handler->IsDone());
    EXPECT_EQ(nullptr, fetch.handler->GetData());  // the handler keeps no copy of the archive
    EXPECT_GT(fetch.handler->GetReceivedBytes(), 0u);

    AssetBundle* bundle = Keep(fetch.handler->GetAssetBundle());
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateBundleObtained, fetch.handler->GetState());
    // A second call must return the same pointer, which shows that the archive is not mounted
    // again.
    EXPECT_EQ(bundle, fetch.handler->GetAssetBundle());
}

TEST_F(BundleDownloadTest, ABundleStillDownloadingIsNotThereYet)
{
    // No request is involved: the test calls OnStart, OnAbort and OnReceiveData itself, so the URL
    // is never fetched.
    DownloadHandlerAssetBundle* handler = CreateDownloadHandlerAssetBundle(nullptr, "file:///x.bundle", "", Hash128(), 0);
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateCreated, handler->GetState());
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    EXPECT_EQ(0, handler->OnStart());
    // Asking too early gives null and must not disturb the handler, which is still downloading on
    // the next line.
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateDownloading, handler->GetState());
    handler->OnAbort();
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, handler->GetState());
    // A failed handler reports full progress, so a caller that waits for 1.0 also stops waiting
    // after an abort.
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    // Data after the failure are refused, and the operation goes with them.
    EXPECT_EQ(0u, handler->OnReceiveData("abc", 3));
    EXPECT_EQ(nullptr, handler->GetLoadOperation());
    // The same data are offered once more now that there is no load operation, to show that the
    // refusal does not need one.
    EXPECT_EQ(0u, handler->OnReceiveData("abc", 3));
    handler->Release();
}

TEST_F(BundleDownloadTest, AnEmptyFileEndsWithNoData)
{
    // Declared before the Fetch and so destroyed after it: messages logged while the request and
    // handler are released still fall inside the capture.
    LogCapture log;
    Fetch fetch;
    Start(fetch, WriteBundle("empty.bundle", Bytes()));
    ASSERT_TRUE(WaitUntilDone(*fetch.request));
    // Zero bytes count as an error of the request itself, unlike a truncated archive, where the
    // request succeeds and only the handler fails.
    EXPECT_EQ(kWebErrorReceivedNoData, fetch.request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, fetch.request->GetState());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, fetch.handler->GetState());
    EXPECT_EQ(nullptr, fetch.handler->GetAssetBundle());
    log.Expect(kLogTypeError, "Asset Bundle download is complete, but no data have been received");
}

TEST_F(BundleDownloadTest, TruncatedAndCorruptArchivesFailWithTheirMessages)
{
    const Bytes good = ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "good.bundle");
    Bytes flippedHeader = good;
    // XOR with a nonzero mask changes each of the first eight bytes and keeps the length, so only
    // the content of the header differs from the good archive.
    for (size_t i = 0; i < 8 && i < flippedHeader.size(); ++i)
        flippedHeader[i] ^= 0x5A;
    // The code and requestState are what the request should report. The handler must fail in all
    // the cases, so that is not part of the table.
    struct Case { const char* what; Bytes bytes; int64_t code; int requestState; };
    // The truncated case keeps half the bytes, rounded down: an archive of 1001 bytes would keep
    // 500. The last case is 1 << 20, or 1,048,576, bytes of the same letter.
    const Case cases[] = {
        // The stream ends early or is no archive at its end: the transfer itself succeeded, the
        // bundle does not load.
        {"truncated", Bytes(good.begin(), good.begin() + long(good.size() / 2)), kWebErrorOK, ZolvaWebRequest::kStateDone},
        {"header flipped", flippedHeader, kWebErrorOK, ZolvaWebRequest::kStateDone},
        // The converter reads on its own thread, so its refusal reaches the transfer either while
        // more chunks follow (the transfer stops) or only at the end (the transfer succeeded).
        {"not an archive", Bytes(1 << 20, 'x'), kWebErrorAborted, ZolvaWebRequest::kStateNetworkError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the count below from being met by an earlier case's
        // message.
        LogCapture log;
        Fetch fetch;
        Start(fetch, WriteBundle(std::string(c.what) + ".bundle", c.bytes));
        ASSERT_TRUE(WaitUntilDone(*fetch.request));
        // True only for the case that expects an abort and whose request still ended without
        // error. Then kWebErrorOK and kStateDone are expected; if the transfer was stopped, the
        // table's kWebErrorAborted and kStateNetworkError are. Any other error fails the test.
        const bool refusedAtTheEnd = c.code == kWebErrorAborted && fetch.request->GetError() == kWebErrorOK;
        EXPECT_EQ(refusedAtTheEnd ? kWebErrorOK : c.code, fetch.request->GetError());
        EXPECT_EQ(refusedAtTheEnd ? int(ZolvaWebRequest::kStateDone) : c.requestState, fetch.request->GetState());
        EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, fetch.handler->GetState());
        EXPECT_EQ(nullptr, fetch.handler->GetAssetBundle());
        EXPECT_GE(log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Error while downloading Asset Bundle: ")), 1u);
        // Checked while the failed handler is still alive, so a failed load must already have left
        // nothing mounted, without waiting for the release.
        EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
    }
}

TEST_F(BundleDownloadTest, ACachedBundleIsTakenWithoutTransfer)
{
    const Bytes bytes = ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "source.bundle");
    // The plain path is kept beside the URL because std::remove needs it later.
    const std::string path = m_Folder.WriteFile("cached.bundle", std::string(bytes.begin(), bytes.end()));
    const std::string url = "file://" + path;
    // Both requests pass this hash and the name "heart", so the second one asks for the same cache
    // entry that the first one filled.
    const Hash128 version(0xABCD, 0x1234);
    {
        Fetch first;
        Start(first, url, "heart", version);
        ASSERT_TRUE(WaitUntilDone(*first.request));
        ASSERT_EQ(0, first.request->GetError());
        AssetBundle* bundle = first.handler->GetAssetBundle();
        ASSERT_NE(nullptr, bundle);
        EXPECT_TRUE(bundle->m_StorageInCache);
        // This bundle is unloaded by hand and not given to Keep, so it is gone before the second
        // request loads from the cache.
        UnloadAssetBundle(bundle, true);
    }
    // The file is gone: only the cache can serve the second request.
    ASSERT_EQ(0, std::remove(path.c_str()));
    Fetch second;
    Start(second, url, "heart", version);
    ASSERT_TRUE(WaitUntilDone(*second.request));
    EXPECT_EQ(0, second.request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateDone, second.request->GetState());
    EXPECT_EQ(0u, second.request->GetResponseCount());  // no exchange was made
    // No bytes arrive, yet the handler is ready below: the ready state does not mean that data
    // were received.
    EXPECT_EQ(0u, second.handler->GetReceivedBytes());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateReady, second.handler->GetState());
    EXPECT_NE(nullptr, Keep(second.handler->GetAssetBundle()));
}

TEST_F(BundleDownloadTest, AnAbortedDownloadLeavesTheHandlerFailed)
{
    const std::string url = WriteBundle("abort.bundle", ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "a.bundle"));
    Fetch fetch;
    // The steps of Start are repeated here because Start asserts that Begin returns 0, and this
    // test needs Begin to refuse.
    fetch.request = ZolvaWebRequest::Create();
    fetch.handler = CreateDownloadHandlerAssetBundle(nullptr, url.c_str(), "", Hash128(), 0);
    fetch.request->SetUrl(url.c_str());
    fetch.request->SetDownloadHandler(fetch.handler);
    // The abort comes before Begin, so the result is known at once and there is nothing to wait
    // for.
    fetch.request->Abort();
    EXPECT_EQ(kWebErrorAborted, fetch.request->Begin());
    // The handler must learn of the abort even though the transfer never began.
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, fetch.handler->GetState());
    EXPECT_EQ(nullptr, fetch.handler->GetAssetBundle());
}
