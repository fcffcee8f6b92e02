#pragma once

// Local notifications as the shell hands them to the engine, and the mutable string dictionary
// that carries a notification's user information (and request headers). Both are reference
// counted: whoever keeps one retains it. Main thread.

#include <atomic>
#include <cstddef>
#include <map>
#include <string>

namespace zplatform
{
    class PlatformDictionary
    {
    public:
        // One reference for the creator; capacity is a hint.
        static PlatformDictionary* Create(size_t capacity);
        void Retain();
        void Release();

        void SetString(const std::string& key, const std::string& value) { m_Values[key] = value; }
        const std::string* GetString(const std::string& key) const;
        size_t GetCount() const { return m_Values.size(); }
        // Every entry, in key order.
        const std::map<std::string, std::string>& GetValues() const { return m_Values; }

    private:
        PlatformDictionary() = default;
        std::atomic<int> m_References{1};
        std::map<std::string, std::string> m_Values;
    };

    class PlatformNotification
    {
    public:
        // One reference for the creator.
        static PlatformNotification* Create(const std::string& alertBody, double fireDate);
        void Retain();
        void Release();

        const std::string& GetAlertBody() const { return m_AlertBody; }
        double GetFireDate() const { return m_FireDate; }
        // The user information (created on first use; the notification keeps a reference).
        PlatformDictionary& GetUserInfo();

    private:
        PlatformNotification(const std::string& alertBody, double fireDate) : m_AlertBody(alertBody), m_FireDate(fireDate) {}
        ~PlatformNotification();
        std::atomic<int> m_References{1};
        std::string m_AlertBody;
        double m_FireDate;
        PlatformDictionary* m_UserInfo = nullptr;
    };

    // Notifications and dictionaries alive now (tests check that every reference was released).
    int GetLivePlatformNotificationCount();
    int GetLivePlatformDictionaryCount();
}
