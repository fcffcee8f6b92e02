// The whole shell in this process on the sample bundle, with a scripted session of touches: the
// touch drives the simulated mouse, the per-frame mouse dispatch casts each camera's ray, and the
// heart's Sample.MouseReporter logs the messages it receives. The player has no physics runtime
// yet, so the test stands in for it with one collider: a unit box (the heart's own model) at the
// heart's position, hit by the ray the camera casts.

#include "Classes/ShellMain.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Misc/SendMessageQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    std::string MouseRunSampleBundle()
    {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return (exe.parent_path().parent_path() / "SampleBundle").string();
    }

    int g_MouseRunRaycasts = 0;
    int g_MouseRunHeartHits = 0;

    // The stand-in collider: the ray, taken into the heart's own frame, against its unit box (slab
    // test), within the camera's distance and layer mask.
    GameObject* MouseRunHeartBoxRaycast(const Ray& ray, float distance, uint32_t layerMask)
    {
        ++g_MouseRunRaycasts;
        GameObject* heart = FindGameObjectByPath("Heart");
        if (heart == nullptr || (layerMask & (1u << heart->GetLayer())) == 0)
            return nullptr;
        Transform& transform = *heart->QueryComponent<Transform>();
        const Vector3f origin = transform.InverseTransformPoint(ray.GetOrigin()), direction = transform.InverseTransformDirection(ray.GetDirection());
        const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
        float enter = 0.0f, leave = distance;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float lo = -0.5f, hi = 0.5f;
            if (d[axis] == 0.0f)
            {
                if (o[axis] < lo || o[axis] > hi)
                    return nullptr;
                continue;
            }
            float t0 = (lo - o[axis]) / d[axis], t1 = (hi - o[axis]) / d[axis];
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave)
                return nullptr;
        }
        ++g_MouseRunHeartHits;
        return heart;
    }

    // The mouse messages the reporter logged, in order ("OnMouseDown", ...).
    std::vector<std::string> ReportedMouseMessages(const LogCapture& log)
    {
        const std::string prefix = "MouseReporter: ";
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message.compare(0, prefix.size(), prefix) == 0)
                messages.push_back(entry.message.substr(prefix.size()));
        return messages;
    }

    std::string JoinMouseMessages(const std::vector<std::string>& messages)
    {
        std::string text;
        for (const std::string& m : messages)
            text += m + "; ";
        return text;
    }
}

TEST(ShellMouseEventsRun, AScriptedTouchOnTheHeartSendsItsMouseMessagesInOrder)
{
    const std::string bundle = MouseRunSampleBundle();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    // A 320 x 240 point screen: the camera at (0, 1, -3) looking along +z (60 degrees vertically)
    // sees the heart, a unit box at (-1.2, 1.05, -0.3) lifted 0.01 per frame, around the point
    // (68, 116) for the whole run; the top-left corner (20, 20) shows only sky. The run is short:
    // the sample scene's scripts move the camera away later.
    const std::string session = folder / "touches.txt";
    {
        std::ofstream out(session);
        out << "# First a tap on the sky, then a press on the heart held over two frames, then a tap on the sky.\n"
               "frame 1 began id=1 x=20 y=20\n"
               "frame 2 ended id=1 x=20 y=20\n"
               "frame 3 began id=2 x=68 y=115\n"
               "frame 4 moved id=2 x=69 y=116\n"
               "frame 5 moved id=2 x=70 y=117\n"
               "frame 6 ended id=2 x=70 y=117\n"
               "frame 8 began id=3 x=20 y=20\n"
               "frame 9 ended id=3 x=20 y=20\n";
    }
    std::vector<std::string> args = {"ShellMouseEventsRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", "10",
                                     "--screen", "320x240@1", "--input", session};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());

    // The run's private sandbox in memory where there is some (the sample's download cache syncs
    // its writes, which a busy disk can hold up past the end of a short run).
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    g_MouseRunRaycasts = 0;
    g_MouseRunHeartHits = 0;
    CameraScripting::SetPhysicsRaycast(false, &MouseRunHeartBoxRaycast);
    LogCapture log;
    const int status = ZolvaShellMain((int)argv.size(), argv.data());
    CameraScripting::SetPhysicsRaycast(false, nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(GetShellRunSummary().frames, 10);

    // Every frame casts the camera's ray; only the frames of the press (and while the pointer
    // stays there) hit the heart.
    EXPECT_GE(g_MouseRunRaycasts, 10);
    EXPECT_GT(g_MouseRunHeartHits, 0);

    // The order of the dispatch: the press sends down, then enter and over; each held frame drags
    // and stays over; the release over the heart sends up-as-button, up, and over; the pointer
    // stays over the heart until the next tap moves it to the sky, which sends the exit. The first
    // tap on the sky sends nothing, and nothing follows the exit.
    const std::vector<std::string> messages = ReportedMouseMessages(log);
    const std::string all = JoinMouseMessages(messages);
    size_t i = 0;
    auto take = [&](const char* expected) {
        const bool ok = i < messages.size() && messages[i] == std::string(expected) + " Heart";
        if (ok)
            ++i;
        return ok;
    };
    ASSERT_TRUE(take("OnMouseDown")) << all;
    ASSERT_TRUE(take("OnMouseEnter")) << all;
    ASSERT_TRUE(take("OnMouseOver")) << all;
    int drags = 0;
    while (i < messages.size() && messages[i] == "OnMouseDrag Heart")
    {
        ++i;
        ++drags;
        ASSERT_TRUE(take("OnMouseOver")) << all;
    }
    EXPECT_GE(drags, 1) << all;
    ASSERT_TRUE(take("OnMouseUpAsButton")) << all;
    ASSERT_TRUE(take("OnMouseUp")) << all;
    ASSERT_TRUE(take("OnMouseOver")) << all;
    while (i < messages.size() && messages[i] == "OnMouseOver Heart")
        ++i;
    ASSERT_TRUE(take("OnMouseExit")) << all;
    EXPECT_EQ(i, messages.size()) << all;
}
