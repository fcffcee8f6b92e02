#pragma once

// Stand-ins for the web-request natives, registered under their binding texts once for the whole
// test process (a binding site keeps the first native it resolves). They keep the native side's
// states (1 created, 2 sent, 3 done, 4 network error, 5 HTTP error), refuse setters after sending
// with code 31 and answer what each test sets, so the script-side rules can be tested without a
// transport.

#include "Platform/Kavrin/Kavrin.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace webtest
{
struct FakeHandler
{
    enum Kind { Buffer, Bundle, Upload, Certificate } kind = Buffer;
    int releases = 0;
    std::string contentType;
    std::string data;
    bool hasData = false;
    std::string url, name;
    ZolvaEngine::Hash128 hash{};
    uint32_t crc = 0;
    uint32_t bundleHandle = 0;   // strong handle of the bundle object get_assetBundle answers
};

struct FakeRequest
{
    int state = 1;
    std::string url;
    int32_t method = 0;
    std::string customMethod;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = true;
    FakeHandler* upload = nullptr;
    FakeHandler* download = nullptr;
    int32_t error = 0;
    long long responseCode = 0;
    int releases = 0;
    int aborts = 0;
    int nativeCalls = 0;   // every native call that reached this request
};

struct FakeWebBackend
{
    std::vector<std::unique_ptr<FakeRequest>> requests;
    std::vector<std::unique_ptr<FakeHandler>> handlers;
    // What sending does to a request (default: nothing, the request stays in progress).
    std::function<void(FakeRequest&)> onSend;
    // Called by get_isDone: a transport that progresses only when asked.
    std::function<void(FakeRequest&)> onPoll;

    FakeRequest* LastRequest() { return requests.empty() ? nullptr : requests.back().get(); }
    void Reset()
    {
        requests.clear();
        handlers.clear();
        onSend = nullptr;
        onPoll = nullptr;
    }
};

FakeWebBackend& Backend();
// Registers the stand-ins (once) and starts the runtime; call from every test's SetUp.
void InstallFakeWebNatives();

// The error texts of the native table.
const char* FakeWebErrorText(int32_t code);

// Test helpers around the runtime.
kavrin::Class* WebClass(const char* nameSpace, const char* name, const char* assembly);
kavrin::String* Str(const std::string& text);
std::string Bytes(kavrin::Array* array);
kavrin::Array* NewBytes(const std::string& bytes);

// Completes a request as the transport would: state, code, received data and content type.
void Complete(FakeRequest& request, long long responseCode, const std::string& body, const std::string& contentType = "");
}
