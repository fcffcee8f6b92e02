#pragma once

// A script-side readback callback shared by the GLES test programs: its "Invoke" receives the
// request handle by value and keeps what the request holds at that moment in g_SeenByCallback.
// Include it in one source file of a test program: it defines the script classes and installs
// the script runtime as a global test environment.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct ReadbackHandleScript
{
    intptr_t request;
    uint32_t version;
};
static_assert(sizeof(ReadbackHandleScript) == sizeof(AsyncReadbackHandle), "the handle travels as this value type");
struct ReadbackCallbackScript
{
    kavrin::Object header;
};
KAVRIN_DECLARE_CLASS(ReadbackTests_Handle);
KAVRIN_DECLARE_CLASS(ReadbackTests_Callback);

namespace
{
struct SeenByCallback
{
    AsyncReadbackRequest* request = nullptr;
    uint32_t version = 0;
    int32_t status = 0;
    // Empty unless the request was done with data.
    std::vector<uint8_t> bytes;
};
std::vector<SeenByCallback> g_SeenByCallback;

void ReadbackCallback_Invoke(ReadbackCallbackScript*, ReadbackHandleScript handle)
{
    SeenByCallback seen;
    seen.request = reinterpret_cast<AsyncReadbackRequest*>(handle.request);
    seen.version = handle.version;
    seen.status = seen.request != nullptr ? seen.request->GetStatus() : 0;
    if (seen.request != nullptr && seen.request->GetData() != nullptr && seen.status == GfxAsyncReadbackData::kStatusDone)
        seen.bytes.assign(seen.request->GetData(), seen.request->GetData() + seen.request->GetDataSize());
    g_SeenByCallback.push_back(std::move(seen));
}

class ReadbackScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeScriptingBridge();
        kavrin_init("KAVRIN Root Domain");
    }
};
testing::Environment* const g_ReadbackScriptEnvironment = testing::AddGlobalTestEnvironment(new ReadbackScriptEnvironment);
}

KAVRIN_BEGIN_CLASS(ReadbackTests_Handle, ReadbackHandleScript, "ReadbackTests.dll", "public struct ReadbackTests.Handle")
    KAVRIN_FIELD(request, "public")
    KAVRIN_FIELD(version, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ReadbackTests_Callback, ReadbackCallbackScript, "ReadbackTests.dll", "public class ReadbackTests.Callback")
    KAVRIN_METHOD(ReadbackCallback_Invoke, "public void Invoke(ReadbackTests.Handle handle)")
KAVRIN_END_CLASS()
