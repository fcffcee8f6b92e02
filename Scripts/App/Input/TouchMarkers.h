#pragma once

// App.TouchMarkers: a marker under every finger on the screen. A marker is cloned from
// `markerPrefab` where a touch begins, follows its finger, and once the finger lifts it stays
// until its animator's layer 0 state has played to its end, then it is destroyed.
//
// Markers are matched to touches by finger id, not by the touch's index: when one finger lifts,
// the touches behind it move up one index, and an index match would hand the next finger's moves
// to the wrong marker. A marker whose finger lifted is never matched again, so a finger id the
// device reuses starts a marker of its own.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
enum TouchMarkerPhase : int32_t { kMarkerBegan = 0, kMarkerMoved = 1, kMarkerStationary = 2, kMarkerEnded = 3, kMarkerCanceled = 4 };

// One frame of the markers over any store of them. Host gives:
//   int32_t TouchCount(); ZolvaEngine::Touch GetTouch(int32_t);
//   int32_t MarkerCount(); Marker MarkerAt(int32_t); int32_t FingerAt(int32_t);
//   void AddMarker(Marker, int32_t finger); void RemoveMarker(Marker);
//   int32_t EndingCount(); Marker EndingAt(int32_t); bool IsEnding(Marker); void AddEnding(Marker); void RemoveEndingAt(int32_t);
//   Marker Spawn(Vector3); bool Spawned(Marker); void Move(Marker, Vector3); bool Finished(Marker); void Destroy(Marker);
template <class Host>
void TouchMarkers_Step(Host& host)
{
    if (host.TouchCount() == 0)
    {
        // Every finger is up, whether or not its Ended phase was seen.
        for (int32_t k = 0; k < host.MarkerCount(); ++k)
            if (!host.IsEnding(host.MarkerAt(k)))
                host.AddEnding(host.MarkerAt(k));
    }
    else
    {
        for (int32_t i = 0; i < host.TouchCount(); ++i)
        {
            const ZolvaEngine::Touch touch = host.GetTouch(i);
            const ZolvaEngine::Vector3 point{touch.m_Position.x, touch.m_Position.y, 0.0f};
            int32_t live = -1;
            for (int32_t k = 0; k < host.MarkerCount() && live < 0; ++k)
                if (host.FingerAt(k) == touch.m_FingerId && !host.IsEnding(host.MarkerAt(k)))
                    live = k;
            switch (touch.m_Phase)
            {
                case kMarkerBegan:
                {
                    // A finger that begins again without having ended lets its old marker go.
                    if (live >= 0)
                        host.AddEnding(host.MarkerAt(live));
                    auto marker = host.Spawn(point);
                    if (host.Spawned(marker))
                        host.AddMarker(marker, touch.m_FingerId);
                    break;
                }
                case kMarkerMoved:
                case kMarkerStationary:
                    if (live >= 0)
                        host.Move(host.MarkerAt(live), point);
                    break;
                case kMarkerEnded:
                case kMarkerCanceled:
                    if (live >= 0)
                        host.AddEnding(host.MarkerAt(live));
                    break;
                default:
                    break;
            }
        }
    }
    for (int32_t j = host.EndingCount() - 1; j >= 0; --j)
    {
        auto marker = host.EndingAt(j);
        if (!host.Finished(marker))
            continue;
        host.RemoveMarker(marker);
        host.Destroy(marker);
        host.RemoveEndingAt(j);
    }
}

struct TouchMarkers
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::GameObject* markerPrefab;
    kavrin::List<ZolvaEngine::GameObject*>* markers;
    kavrin::List<ZolvaEngine::GameObject*>* ending;
    // The finger of each entry of `markers`.
    kavrin::List<int32_t>* fingers;
};

void TouchMarkers_Start(TouchMarkers* self);
void TouchMarkers_Update(TouchMarkers* self);
}

KAVRIN_DECLARE_CLASS(App_TouchMarkers);
