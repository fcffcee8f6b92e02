// The buffer download handler and the raw upload handler.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandlerRaw.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Owns exactly one handler reference for the length of a scope. The default constructor
    // creates the handler itself and the other takes over the reference of the pointer it is given
    // without calling AddRef, so in both cases the destructor's single Release balances the
    // creation.
    template<class T>
    struct HandlerRef
    {
        T* p;
        HandlerRef() : p(ZOLVA_NEW(T, kMemWebRequest)()) {}
        explicit HandlerRef(T* handler) : p(handler) {}
        ~HandlerRef() { p->Release(); }
        T* operator->() const { return p; }
    };
}

TEST(DownloadHandlerBuffer, AnnouncedLengthIsReservedOnce)
{
    HandlerRef<DownloadHandlerBuffer> h;
    HeaderHelper headers;
    // One name is set in lower case and the other in mixed case, and the handler has to find both,
    // so its lookup cannot depend on the case of the name.
    headers.Set("content-type", "text/plain", true);
    headers.Set("Content-Length", "1000", true);
    h->OnHeadersReceived(headers);
    EXPECT_STREQ("text/plain", h->GetContentType().c_str());
    EXPECT_TRUE(h->IsContentLengthKnown());
    EXPECT_EQ(1000u, h->GetContentLength());
    h->OnReceiveContentLength(1000);
    EXPECT_EQ(1000u, h->GetDataCapacity());
    // Four chunks of 250 bytes fill the 1000 reserved bytes exactly, so a capacity still at 1000
    // afterwards shows that no append made the buffer grow.
    const std::string chunk(250, 'x');
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(250u, h->OnReceiveData(chunk.data(), 250));
    EXPECT_EQ(1000u, h->GetDataCapacity());
    EXPECT_EQ(1000u, h->GetReceivedBytes());
    EXPECT_FLOAT_EQ(1.0f, h->GetProgress());
    h->OnReceiveContentLength(10);  // never shrinks
    EXPECT_EQ(1000u, h->GetDataCapacity());
    // Holding every announced byte is not completion: progress is already 1.0 here, yet IsDone
    // stays false until OnCompleteContent is called.
    EXPECT_FALSE(h->IsDone());
    h->OnCompleteContent();
    EXPECT_TRUE(h->IsDone());
}

TEST(DownloadHandlerBuffer, WithoutLengthTheBufferDoubles)
{
    HandlerRef<DownloadHandlerBuffer> h;
    EXPECT_FLOAT_EQ(0.0f, h->GetProgress());
    EXPECT_EQ(nullptr, h->GetData());
    const std::string chunk(100, 'a');
    // The first 100 bytes get just the room they need, the next need 200 and double it to 200, and
    // the third need 300, which doubles 200 to 400.
    const uint64_t capacities[] = {100, 200, 400};
    for (uint64_t expected : capacities)
    {
        h->OnReceiveData(chunk.data(), 100);
        EXPECT_EQ(expected, h->GetDataCapacity());
    }
    EXPECT_EQ(300u, h->GetDataSize());
    // With no announced length, progress is measured against the capacity: 300 bytes held of 400
    // gives 0.75.
    EXPECT_FLOAT_EQ(0.75f, h->GetProgress());
    EXPECT_EQ(std::string(300, 'a'), std::string(reinterpret_cast<const char*>(h->GetData()), 300));
}

TEST(DownloadHandlerBuffer, AHugeAnnouncedLengthIsNotReservedUpFront)
{
    HandlerRef<DownloadHandlerBuffer> h;
    // The limit goes to twice the announced size, so the announcement is not refused and the cap
    // on the up-front reserve is what decides the capacity.
    h->SetMaxBytes(uint64_t(1) << 41);
    h->OnReceiveContentLength(uint64_t(1) << 40);
    EXPECT_EQ(uint64_t(DownloadHandlerBuffer::kMaxContentLengthReserve), h->GetDataCapacity());
    EXPECT_EQ(0, h->GetCompletionError());
    HeaderHelper headers;
    // A negative length must not wrap round to a huge unsigned number; it reads as 0.
    headers.Set("Content-Length", "-5", true);
    h->OnHeadersReceived(headers);
    EXPECT_EQ(0u, h->GetContentLength());
}

// The buffer holds at most its limit: exactly the limit passes, one byte more fails the request
// with 13 and one error in the log; doubling stops at the limit; an announced length past it fails
// before a byte is held.
TEST(DownloadHandlerBuffer, TheBodyStopsAtTheLimit)
{
    EXPECT_EQ(uint64_t(256) << 20, uint64_t(DownloadHandlerBuffer::kDefaultMaxBytes));
    // The temporary HandlerRef lives to the end of the full expression, so its handler is released
    // only after GetMaxBytes has returned.
    EXPECT_EQ(uint64_t(DownloadHandlerBuffer::kDefaultMaxBytes), HandlerRef<DownloadHandlerBuffer>()->GetMaxBytes());
    const std::string chunk(100, 'a');
    for (const bool announced : {false, true})
    {
        HandlerRef<DownloadHandlerBuffer> h;
        h->SetMaxBytes(300);
        if (announced)
            h->OnReceiveContentLength(300);
        const uint64_t capacities[] = {100, 200, 300};   // the third doubling stops at the limit
        for (const uint64_t expected : capacities)
        {
            EXPECT_EQ(100u, h->OnReceiveData(chunk.data(), 100));
            EXPECT_EQ(announced ? 300u : expected, h->GetDataCapacity());
        }
        EXPECT_EQ(0, h->GetCompletionError()) << "exactly the limit";
        // While the handler has no error of its own, a refusal counts as an abort; once the limit
        // is passed, both getters report out of memory.
        EXPECT_EQ(int(kWebErrorAborted), h->GetRefusalError());
        LogCapture log;
        // The 300 bytes held plus the one offered make the 301 in the message. The expectation has
        // to stand before the call that logs it.
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("the response body passes 301 bytes, more than the buffer's limit of 300 bytes"));
        EXPECT_EQ(0u, h->OnReceiveData("z", 1));
        EXPECT_EQ(0u, h->OnReceiveData(chunk.data(), 1)) << "a failed buffer takes nothing more";
        EXPECT_EQ(300u, h->GetDataSize());
        EXPECT_EQ(300u, h->GetDataCapacity());
        EXPECT_EQ(int(kWebErrorOutOfMemory), h->GetCompletionError());
        EXPECT_EQ(int(kWebErrorOutOfMemory), h->GetRefusalError());
    }
    {
        HandlerRef<DownloadHandlerBuffer> h;
        h->SetMaxBytes(300);
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("the response announces 301 bytes, more than the buffer's limit of 300 bytes"));
        h->OnReceiveContentLength(301);
        // The refusal sticks: even 100 bytes, which would fit under the limit, are turned down
        // after the announcement of 301.
        EXPECT_EQ(0u, h->OnReceiveData(chunk.data(), 100));
        EXPECT_EQ(0u, h->GetDataCapacity());
        EXPECT_EQ(int(kWebErrorOutOfMemory), h->GetCompletionError());
    }
    DownloadHandlerBuffer::SetDefaultMaxBytes(1234);
    EXPECT_EQ(1234u, HandlerRef<DownloadHandlerBuffer>()->GetMaxBytes());
    // The default is static and would carry over to handlers created later, so it is put back; 0
    // selects the built-in value.
    DownloadHandlerBuffer::SetDefaultMaxBytes(0);
    EXPECT_EQ(uint64_t(DownloadHandlerBuffer::kDefaultMaxBytes), DownloadHandlerBuffer::GetDefaultMaxBytes());
}

TEST(UploadHandlerRaw, ReadsCopiesAndClampsToWhatIsLeft)
{
    const char bytes[] = "abcdef";
    // The array has seven bytes with its terminator; passing 6 keeps the terminator out of the
    // upload.
    HandlerRef<UploadHandlerRaw> h(ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)(bytes, 6));
    EXPECT_NE(static_cast<const void*>(bytes), static_cast<const void*>(h->GetData()));  // its own copy
    char out[16] = {};
    EXPECT_EQ(2u, h->Read(out, 1, 2));
    EXPECT_EQ(std::string("ab"), std::string(out, 2));
    // The length goes in as the most wanted and comes back as what is left: 100 becomes 6 - 2 = 4.
    // The call does not move the position, so the next Read still gets those four bytes.
    uint32_t length = 100;
    const uint8_t* at = h->GetCurrentData(length);
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(4u, length);
    EXPECT_EQ('c', char(at[0]));
    EXPECT_EQ(4u, h->Read(out, 1, 10));
    EXPECT_EQ(6u, h->GetPosition());
    EXPECT_EQ(0u, h->GetRemaining());
    EXPECT_FLOAT_EQ(1.0f, h->GetProgress());
    EXPECT_EQ(0u, h->Read(out, 1, 10));
    length = 5;
    EXPECT_EQ(nullptr, h->GetCurrentData(length));
    EXPECT_EQ(0u, length);
    h->Rewind();
    EXPECT_EQ(6u, h->GetRemaining());
    h->Advance(3);
    EXPECT_FLOAT_EQ(0.5f, h->GetProgress());
}

TEST(UploadHandlerRaw, AnEmptyBlockHasNoData)
{
    HandlerRef<UploadHandlerRaw> h(ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("", 0));
    char out[4];
    // An empty block answers with its own marker, unlike a block read to its end, which returns 0.
    // Its progress counts as complete, with no division by a zero size.
    EXPECT_EQ(uint32_t(UploadHandler::kNoUploadData), h->Read(out, 1, 4));
    EXPECT_FLOAT_EQ(1.0f, h->GetProgress());
    EXPECT_EQ(nullptr, h->GetData());
}

TEST(WebRequestHandlers, ReferencesAreCountedAndContentTypeStored)
{
    // A new handler starts with one reference, held by its creator, so AddRef makes 2 and the last
    // Release below must be the final use of the pointer.
    UploadHandlerRaw* raw = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("x", 1);
    raw->SetContentType("application/json");
    EXPECT_STREQ("application/json", raw->GetContentType().c_str());
    raw->AddRef();
    EXPECT_EQ(2, raw->GetRefCount());
    raw->Release();
    EXPECT_EQ(1, raw->GetRefCount());
    raw->Release();
}
