// A render thread keeps drawing with snapshots of a material's shared data while the main thread
// goes on changing the material: every snapshot stays whole (two values always written together
// are read together) and the last holder, on either thread, destroys it. Meant for
// ThreadSanitizer as well. Runs in its own process: it starts the object layer.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
    std::string PairSource() { return PropertiesOnlyShaderSource("Test/Pair", "Property _First Float 0\nProperty _Second Float 0\n"); }

    // Hands acquired snapshots from the main thread to the render thread.
    class SnapshotQueue
    {
    public:
        void Push(SharedMaterialData* data)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Items.push_back(data);
            m_Ready.notify_one();
        }
        // Null once closed and drained.
        SharedMaterialData* Pop()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return !m_Items.empty() || m_Closed; });
            if (m_Items.empty())
                return nullptr;
            SharedMaterialData* data = m_Items.front();
            m_Items.pop_front();
            return data;
        }
        void Close()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Closed = true;
            m_Ready.notify_one();
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Ready;
        std::deque<SharedMaterialData*> m_Items;
        bool m_Closed = false;
    };

    float ReadFloat(const SharedMaterialData& data, int name)
    {
        const int index = data.m_Properties.FindPropertyIndex(name, ShaderPropertySheet::kFloat);
        return index >= 0 ? data.m_Properties.GetFloat(index) : -1.0f;
    }
}

TEST(MaterialSharedDataThreads, RenderThreadSnapshotsStayWholeWhileTheMainThreadWrites)
{
    GfxDevice device;
    SetRealGfxDevice(&device);
    std::string error;
    Shader* shader = CreateShaderFromSource(PairSource().c_str(), &error);
    ASSERT_NE(nullptr, shader) << error;
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_NE(nullptr, material);
    const int first = PropertyNameToID("_First");
    const int second = PropertyNameToID("_Second");

    SnapshotQueue queue;
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::atomic<int> distinct{0};
    std::thread render([&] {
        float last = -1.0f;
        while (SharedMaterialData* data = queue.Pop())
        {
            // Read the pair a few times: a write that reached this snapshot would show.
            for (int pass = 0; pass < 4; ++pass)
            {
                const float a = ReadFloat(*data, first);
                const float b = ReadFloat(*data, second);
                if (a != b)
                    torn.fetch_add(1);
                if (pass == 0 && a != last)
                {
                    distinct.fetch_add(1);
                    last = a;
                }
                std::this_thread::yield();
            }
            seen.fetch_add(1);
            ReleaseSharedMaterialData(data);
        }
    });

    const int kFrames = 2000;
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        queue.Push(material->AcquireSharedMaterialData());
        material->SetFloat(first, (float)frame);
        material->SetFloat(second, (float)frame);
    }
    queue.Close();
    render.join();

    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(kFrames, seen.load());
    EXPECT_GT(distinct.load(), 1) << "the snapshots followed the writes";
    // Every snapshot was released on the render thread: the material holds the one it writes.
    EXPECT_EQ(1, material->GetSharedMaterialData()->GetRefCount());
    EXPECT_EQ((float)kFrames, ReadFloat(*material->GetSharedMaterialData(), first));

    DestroySingleObject(material);
    DestroySingleObject(shader);
    SetRealGfxDevice(nullptr);
}
