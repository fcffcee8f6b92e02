/*
 * Implements the counted lifetime of touches and their step from one position to the next. Create
 * adds to the live count; the Release that drops the last reference subtracts from it and deletes
 * the touch.
 */
#include "Platform/Touches/PlatformTouch.h"

#include <algorithm>
#include <atomic>

namespace zplatform
{
    namespace
    {
        std::atomic<int> gLiveTouches{0};
    }

    PlatformTouch* PlatformTouch::Create(PlatformView* view, PlatformPoint location, double timestamp, Type type)
    {
        PlatformTouch* touch = new PlatformTouch();
        touch->view = view;
        // Previous equals current, so the first movement is zero.
        touch->location = touch->previousLocation = location;
        touch->preciseLocation = touch->precisePreviousLocation = location;
        touch->timestamp = timestamp;
        touch->type = type;
        ++gLiveTouches;
        return touch;
    }

    void PlatformTouch::Retain()
    {
        __atomic_add_fetch(&m_References, 1, __ATOMIC_RELAXED);
    }

    void PlatformTouch::Release()
    {
        // Acquire-release ordering makes other threads' earlier writes visible before the delete;
        // Retain needs no ordering.
        if (__atomic_sub_fetch(&m_References, 1, __ATOMIC_ACQ_REL) == 0)
        {
            --gLiveTouches;
            delete this;
        }
    }

    int PlatformTouch::GetReferenceCount() const
    {
        return __atomic_load_n(&m_References, __ATOMIC_RELAXED);
    }

    void PlatformTouch::Update(Phase newPhase, PlatformPoint newLocation, double newTimestamp)
    {
        phase = newPhase;
        // Saved before being overwritten: moving from x = 10 to 12 leaves 10 here.
        previousLocation = location;
        precisePreviousLocation = preciseLocation;
        location = preciseLocation = newLocation;
        timestamp = newTimestamp;
    }

    int GetLivePlatformTouchCount()
    {
        return gLiveTouches.load();
    }

    bool PlatformTouchEvent::Contains(const PlatformTouch* touch) const
    {
        // Compares addresses only, so the touch is not read.
        return std::find(allTouches.begin(), allTouches.end(), touch) != allTouches.end();
    }
}

namespace zplatform
{
    TouchScreenTraits& GetTouchScreenTraits()
    {
        static TouchScreenTraits traits;
        return traits;
    }
}
