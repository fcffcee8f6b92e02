// The touch markers' frame step over a plain store: markers follow their own finger whatever the
// touch order, lifting every finger ends each marker once, and a marker lives until its animation
// reaches 1.

#include "Scripts/App/Input/TouchMarkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
using ZolvaEngine::Touch;

// Markers are numbers; each has a position, an animation time and a destroyed flag.
struct MarkerBookHost
{
    std::vector<Touch> touches;
    std::vector<int> markers;
    std::vector<int32_t> fingers;
    std::vector<int> ending;
    std::map<int, ZolvaEngine::Vector3> positions;
    std::map<int, float> times;
    std::vector<int> destroyed;
    std::vector<int> addedToEnding;
    int next = 1;
    bool prefabMissing = false;

    int32_t TouchCount() { return (int32_t)touches.size(); }
    Touch GetTouch(int32_t i) { return touches[(size_t)i]; }
    int32_t MarkerCount() { return (int32_t)markers.size(); }
    int MarkerAt(int32_t k) { return markers[(size_t)k]; }
    int32_t FingerAt(int32_t k) { return fingers[(size_t)k]; }
    void AddMarker(int marker, int32_t finger)
    {
        markers.push_back(marker);
        fingers.push_back(finger);
    }
    void RemoveMarker(int marker)
    {
        const auto at = std::find(markers.begin(), markers.end(), marker);
        if (at == markers.end())
            return;
        fingers.erase(fingers.begin() + (at - markers.begin()));
        markers.erase(at);
    }
    int32_t EndingCount() { return (int32_t)ending.size(); }
    int EndingAt(int32_t j) { return ending[(size_t)j]; }
    bool IsEnding(int marker) { return std::find(ending.begin(), ending.end(), marker) != ending.end(); }
    void AddEnding(int marker)
    {
        ending.push_back(marker);
        addedToEnding.push_back(marker);
    }
    void RemoveEndingAt(int32_t j) { ending.erase(ending.begin() + j); }
    int Spawn(ZolvaEngine::Vector3 point)
    {
        if (prefabMissing)
            return 0;
        positions[next] = point;
        times[next] = 0.0f;
        return next++;
    }
    bool Spawned(int marker) { return marker != 0; }
    void Move(int marker, ZolvaEngine::Vector3 point) { positions[marker] = point; }
    bool Finished(int marker) { return !(times[marker] < 1.0f); }
    void Destroy(int marker) { destroyed.push_back(marker); }
};

Touch MarkerTouch(int32_t finger, float x, float y, int32_t phase)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = ZolvaEngine::Vector2{x, y};
    touch.m_Phase = phase;
    return touch;
}

TEST(AppTouchMarkers, EachMarkerFollowsItsOwnFingerWhenAnEarlierFingerLifts)
{
    MarkerBookHost host;
    host.touches = {MarkerTouch(5, 10, 20, App::kMarkerBegan), MarkerTouch(8, 100, 200, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    ASSERT_EQ((std::vector<int>{1, 2}), host.markers);
    EXPECT_EQ(100.0f, host.positions[2].x);
    EXPECT_EQ(0.0f, host.positions[2].z);

    // The two-touch case: the first touch ends while the second moves.
    host.touches = {MarkerTouch(5, 11, 21, App::kMarkerEnded), MarkerTouch(8, 110, 210, App::kMarkerMoved)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{1}), host.ending);
    EXPECT_EQ(110.0f, host.positions[2].x);
    EXPECT_EQ(10.0f, host.positions[1].x);

    // Finger 5 is gone: finger 8 is now touch 0. Matching by index would move marker 1.
    host.touches = {MarkerTouch(8, 120, 220, App::kMarkerMoved)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ(120.0f, host.positions[2].x);
    EXPECT_EQ(10.0f, host.positions[1].x);
    EXPECT_EQ((std::vector<int>{1}), host.ending);

    // Finger 8 ends as touch 0: its own marker ends, not marker 1 again.
    host.touches = {MarkerTouch(8, 120, 220, App::kMarkerCanceled)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{1, 2}), host.ending);
    EXPECT_EQ((std::vector<int>{1, 2}), host.addedToEnding);
}

TEST(AppTouchMarkers, LiftingEveryFingerEndsEachMarkerOnce)
{
    MarkerBookHost host;
    host.touches = {MarkerTouch(0, 1, 1, App::kMarkerBegan), MarkerTouch(1, 2, 2, App::kMarkerBegan), MarkerTouch(2, 3, 3, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    // Finger 1 ends with its phase seen; then every finger is up without an Ended phase.
    host.touches = {MarkerTouch(0, 1, 1, App::kMarkerStationary), MarkerTouch(1, 2, 2, App::kMarkerEnded), MarkerTouch(2, 3, 3, App::kMarkerMoved)};
    App::TouchMarkers_Step(host);
    host.touches.clear();
    for (int frame = 0; frame < 3; ++frame)
        App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), host.addedToEnding);
    EXPECT_TRUE(host.destroyed.empty());
    EXPECT_EQ(3u, host.markers.size());
}

TEST(AppTouchMarkers, AMarkerLivesUntilItsAnimationReachesOneAndGoesInTheFirstFrameAfter)
{
    MarkerBookHost host;
    host.touches = {MarkerTouch(3, 1, 1, App::kMarkerBegan), MarkerTouch(4, 2, 2, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    host.touches.clear();
    const float below = 0.99999994f;    // the largest float below 1
    host.times[1] = below;
    host.times[2] = below;
    App::TouchMarkers_Step(host);
    EXPECT_TRUE(host.destroyed.empty());
    EXPECT_EQ(2u, host.ending.size());
    host.times[2] = 1.0f;
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{2}), host.destroyed);
    EXPECT_EQ((std::vector<int>{1}), host.markers);
    EXPECT_EQ((std::vector<int32_t>{3}), host.fingers);
    EXPECT_EQ((std::vector<int>{1}), host.ending);
    host.times[1] = 1.5f;
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{2, 1}), host.destroyed);
    EXPECT_TRUE(host.markers.empty());
    EXPECT_TRUE(host.ending.empty());
    // Nothing is destroyed twice.
    App::TouchMarkers_Step(host);
    EXPECT_EQ(2u, host.destroyed.size());
}

TEST(AppTouchMarkers, UnknownFingersReusedIdsAndOtherPhasesAreHandled)
{
    MarkerBookHost host;
    // A touch that began before the component started has no marker: moving or ending it does nothing.
    host.touches = {MarkerTouch(9, 5, 5, App::kMarkerMoved), MarkerTouch(9, 5, 5, App::kMarkerEnded), MarkerTouch(9, 5, 5, 7)};
    App::TouchMarkers_Step(host);
    EXPECT_TRUE(host.markers.empty());
    EXPECT_TRUE(host.ending.empty());

    // A finger id that ends and begins again gets a new marker; the old one keeps ending.
    host.touches = {MarkerTouch(1, 5, 5, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    host.touches = {MarkerTouch(1, 5, 5, App::kMarkerEnded)};
    App::TouchMarkers_Step(host);
    host.touches = {MarkerTouch(1, 50, 50, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    host.touches = {MarkerTouch(1, 60, 60, App::kMarkerMoved)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{1, 2}), host.markers);
    EXPECT_EQ(5.0f, host.positions[1].x);
    EXPECT_EQ(60.0f, host.positions[2].x);
    EXPECT_EQ((std::vector<int>{1}), host.ending);

    // A second Began of a live finger lets the old marker go.
    host.touches = {MarkerTouch(1, 70, 70, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ((std::vector<int>{1, 2}), host.ending);
    EXPECT_EQ(3u, host.markers.size());

    // Without a prefab nothing is made.
    host.prefabMissing = true;
    host.touches = {MarkerTouch(4, 1, 1, App::kMarkerBegan)};
    App::TouchMarkers_Step(host);
    EXPECT_EQ(3u, host.markers.size());
}
} // namespace
