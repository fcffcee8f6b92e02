// The commands a buffer on an asynchronous compute queue may hold: each of them runs without a
// message, and each command next to the list (one below or one above a run of allowed ids) logs
// the unsuitable-command error with its id. Every buffer holds one command with an empty record
// (nothing to resolve) and runs on a device that records every call. Runs in its own process: it
// installs the main device.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CommandBufferAsyncComputeListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        savedCaps = GetGraphicsCaps();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetGraphicsCaps().hasComputeShader = true;
        InitRenderBufferManager();
    }
    void TearDown() override
    {
        CleanupRenderBufferManager();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = savedCaps;
    }

    // The number of unsuitable-command errors a buffer holding the one command logs on queue.
    size_t RunOne(uint32_t id, int queue)
    {
        RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
        // A name per command and queue: the message is logged once per text.
        buffer->SetName("async list " + std::to_string(id) + " on " + std::to_string(queue));
        const std::vector<uint8_t> record(GetRenderCommandRecordSize(id), 0);
        buffer->AppendCommand(id, record.data(), static_cast<uint32_t>(record.size()));
        LogCapture log;
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, queue, nullptr);
        const std::string expected = "Command buffer " + buffer->GetName() + " contains at least one command (command type: " + std::to_string(id) +
                                     ") that is not suitable to be executed in async compute: (previous command: 49)";
        const size_t exact = log.Count(LogExpectation().Type(kLogTypeError).Message(expected));
        const size_t any = log.Count(LogExpectation().MessageContains("not suitable to be executed in async compute"));
        EXPECT_EQ(exact, any) << "the message names the command";
        buffer->Release();
        return any;
    }

    GraphicsCaps savedCaps;
    RecordingGfxDevice device;
    ShaderRenderState context{kMemTempAlloc};
};
}

TEST_F(CommandBufferAsyncComputeListTest, OnlyTheListedCommandsRunOnAComputeQueueWithoutAnError)
{
    struct Case
    {
        uint32_t id;
        bool suitable;
    };
    const Case cases[] = {
        {5, false},  // below the compute commands
        {6, true},   // compute value, texture and buffer parameters, dispatch, counter copy
        {7, true},
        {8, true},
        {9, true},
        {10, true},
        {11, false}, // above them
        {18, false},
        {19, true},  // texture copies
        {20, false},
        {36, false},
        {37, true},  // plug-in events, the reserved ids, fences
        {38, true},
        {39, true},
        {40, true},
        {41, true},
        {42, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("command " + std::to_string(c.id));
        EXPECT_EQ(c.suitable ? 0u : 1u, RunOne(c.id, 2));
        // The graphics queue takes every command.
        EXPECT_EQ(0u, RunOne(c.id, 3));
    }
}
