#pragma once

// Named notifications, posted and delivered synchronously on the main thread: an observer of a
// name (optionally only from one sender) gets the notification's name, sender and user info.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uikit
{
    // A user-info dictionary: string keys, values as text or an opaque object pointer.
    struct UserInfo
    {
        std::map<std::string, std::string> strings;
        void* object = nullptr;
        bool Has(const std::string& key) const { return strings.count(key) != 0; }
    };

    struct Notification
    {
        std::string name;
        const void* sender = nullptr;
        const UserInfo* userInfo = nullptr;
    };

    using NotificationHandler = std::function<void(const Notification&)>;

    class NotificationCenter
    {
    public:
        static NotificationCenter& Default();

        // `owner` groups observations for removal; `sender` null means any sender. Returns a token.
        uint64_t AddObserver(const void* owner, const std::string& name, const void* sender, NotificationHandler handler);
        // Removes every observation of `owner` for `name` (empty: all names).
        void RemoveObserver(const void* owner, const std::string& name = std::string());
        void RemoveToken(uint64_t token);
        void Post(const std::string& name, const void* sender, const UserInfo* userInfo = nullptr);

        int ObservationCount(const void* owner) const;
        void Reset();

    private:
        struct Observation
        {
            uint64_t token;
            const void* owner;
            std::string name;
            const void* sender;
            NotificationHandler handler;
        };
        std::vector<Observation> m_Observations;
        uint64_t m_NextToken = 1;
    };

    // The platform's application notification names.
    extern const char* const kApplicationDidFinishLaunchingNotification;
    extern const char* const kApplicationDidBecomeActiveNotification;
    extern const char* const kApplicationWillResignActiveNotification;
    extern const char* const kApplicationDidEnterBackgroundNotification;
    extern const char* const kApplicationWillEnterForegroundNotification;
    extern const char* const kApplicationWillTerminateNotification;
    extern const char* const kApplicationDidReceiveMemoryWarningNotification;
    extern const char* const kApplicationSignificantTimeChangeNotification;
    extern const char* const kApplicationWillChangeStatusBarFrameNotification;
    extern const char* const kApplicationWillChangeStatusBarOrientationNotification;
    extern const char* const kScreenDidConnectNotification;
    extern const char* const kScreenDidDisconnectNotification;
    extern const char* const kDeviceOrientationDidChangeNotification;
}
