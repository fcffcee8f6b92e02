/*
 * Gives notifications and string dictionaries their reference counts and keeps a process-wide
 * tally of each kind. Create hands out an object with one reference, and the Release that drops
 * the last one lowers the tally and deletes the object. A notification owns one reference on its
 * dictionary and gives it back when destroyed.
 */
#include "Platform/Notifications/PlatformNotification.h"

namespace zplatform
{
    namespace
    {
        std::atomic<int> gLiveNotifications{0};
        std::atomic<int> gLiveDictionaries{0};
    }

    // The capacity is ignored, since a std::map cannot reserve room.
    PlatformDictionary* PlatformDictionary::Create(size_t)
    {
        ++gLiveDictionaries;
        return new PlatformDictionary();
    }

    void PlatformDictionary::Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }

    void PlatformDictionary::Release()
    {
        // fetch_sub returns the count before the drop, so 1 means this was the last reference;
        // acquire-release ordering makes other threads' earlier writes visible before the delete.
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            --gLiveDictionaries;
            delete this;
        }
    }

    const std::string* PlatformDictionary::GetString(const std::string& key) const
    {
        auto found = m_Values.find(key);
        return found != m_Values.end() ? &found->second : nullptr;
    }

    PlatformNotification* PlatformNotification::Create(const std::string& alertBody, double fireDate)
    {
        ++gLiveNotifications;
        return new PlatformNotification(alertBody, fireDate);
    }

    PlatformNotification::~PlatformNotification()
    {
        if (m_UserInfo != nullptr)
            m_UserInfo->Release();
    }

    void PlatformNotification::Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }

    void PlatformNotification::Release()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            --gLiveNotifications;
            delete this;
        }
    }

    // The result is borrowed: retain the dictionary to keep it beyond the notification.
    PlatformDictionary& PlatformNotification::GetUserInfo()
    {
        if (m_UserInfo == nullptr)
            m_UserInfo = PlatformDictionary::Create(0);
        return *m_UserInfo;
    }

    int GetLivePlatformNotificationCount() { return gLiveNotifications.load(); }
    int GetLivePlatformDictionaryCount() { return gLiveDictionaries.load(); }
}
