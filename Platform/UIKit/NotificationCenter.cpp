/*
 * Delivers named notifications synchronously to registered handlers, in the order they were added.
 * Observations sit in one vector, each under a token, and removal only sets the token to 0. Post
 * skips those entries and erases them once its deliveries are done, so handlers can add, remove or
 * post again during a delivery.
 */
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>

namespace uikit
{
    const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
    const char* const kApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
    const char* const kApplicationSignificantTimeChangeNotification = "UIApplicationSignificantTimeChangeNotification";
    const char* const kApplicationWillChangeStatusBarFrameNotification = "UIApplicationWillChangeStatusBarFrameNotification";
    const char* const kApplicationWillChangeStatusBarOrientationNotification = "UIApplicationWillChangeStatusBarOrientationNotification";
    const char* const kScreenDidConnectNotification = "UIScreenDidConnectNotification";
    const char* const kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
    const char* const kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    NotificationCenter& NotificationCenter::Default()
    {
        // Never deleted, so objects destroyed late in process exit can still remove their
        // observations.
        static NotificationCenter* center = new NotificationCenter();
        return *center;
    }

    uint64_t NotificationCenter::AddObserver(const void* owner, const std::string& name, const void* sender, NotificationHandler handler)
    {
        const uint64_t token = m_NextToken++;
        m_Observations.push_back(Observation{token, owner, name, sender, std::move(handler)});
        return token;
    }

    void NotificationCenter::RemoveObserver(const void* owner, const std::string& name)
    {
        // Marked, not erased, since this may run inside a handler. An empty name matches all of
        // the owner's observations.
        for (Observation& o : m_Observations)
            if (o.owner == owner && (name.empty() || o.name == name))
                o.token = 0;
    }

    void NotificationCenter::RemoveToken(uint64_t token)
    {
        for (Observation& o : m_Observations)
            if (o.token == token)
                o.token = 0;
    }

    void NotificationCenter::Post(const std::string& name, const void* sender, const UserInfo* userInfo)
    {
        // Observers may add or remove observations while a notification is delivered: only those
        // present at the post and still present when their turn comes are called.
        std::vector<uint64_t> tokens;
        // An observation with a null sender hears the name from any sender; otherwise the sender
        // pointers must be equal.
        for (const Observation& o : m_Observations)
            if (o.token != 0 && o.name == name && (o.sender == nullptr || o.sender == sender))
                tokens.push_back(o.token);
        const Notification notification{name, sender, userInfo};
        for (uint64_t token : tokens)
        {
            // Looked up afresh by token for each delivery: an earlier handler may have grown the
            // vector or posted itself, which moves or erases entries and would invalidate a kept
            // iterator.
            auto it = std::find_if(m_Observations.begin(), m_Observations.end(), [token](const Observation& o) { return o.token == token; });
            if (it == m_Observations.end())
                continue;
            // Called through a copy, because a handler that adds an observation can reallocate the
            // vector and destroy the stored function while it runs.
            NotificationHandler handler = it->handler;
            handler(notification);
        }
        m_Observations.erase(std::remove_if(m_Observations.begin(), m_Observations.end(), [](const Observation& o) { return o.token == 0; }),
                             m_Observations.end());
    }

    int NotificationCenter::ObservationCount(const void* owner) const
    {
        // Removed entries stay in the vector until the next Post finishes, so they are left out of
        // the count.
        return (int)std::count_if(m_Observations.begin(), m_Observations.end(), [owner](const Observation& o) { return o.token != 0 && o.owner == owner; });
    }

    void NotificationCenter::Reset()
    {
        // The token counter keeps running, so a token from before the reset cannot match a later
        // observation. A Post in progress finds none of its remaining tokens and calls nothing
        // more.
        m_Observations.clear();
    }
}
