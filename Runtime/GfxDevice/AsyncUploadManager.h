#pragma once

// The graphics device's asynchronous upload settings (time slice per frame, ring-buffer size,
// whether the buffer persists) follow the current quality level. The quality settings install
// the source of the level's values; the device reads the applied settings when it uploads.
// Header-only: the device layer owns this folder's sources.

struct AsyncUploadSettings
{
    int timeSliceMs = 2;
    int bufferSizeMB = 4;
    bool persistentBuffer = true;

    bool operator==(const AsyncUploadSettings&) const = default;
};

// Fills the current quality level's settings; false when there is no quality level.
typedef bool (*AsyncUploadQualitySource)(AsyncUploadSettings& out);

class AsyncUploadManager
{
public:
    static AsyncUploadManager& Get()
    {
        static AsyncUploadManager manager;
        return manager;
    }

    void SetQualitySource(AsyncUploadQualitySource source) { m_Source = source; }

    // Refreshes the settings from the current quality level; unchanged settings are left alone.
    // True when they changed.
    bool ApplyQualitySettings()
    {
        AsyncUploadSettings settings;
        if (m_Source == nullptr || !m_Source(settings) || settings == m_Settings)
            return false;
        m_Settings = settings;
        ++m_ChangeCount;
        return true;
    }

    const AsyncUploadSettings& GetSettings() const { return m_Settings; }
    // How often the settings changed (the device re-creates its ring buffer on a change).
    int GetChangeCount() const { return m_ChangeCount; }

    void ResetForTests()
    {
        m_Source = nullptr;
        m_Settings = AsyncUploadSettings();
        m_ChangeCount = 0;
    }

private:
    AsyncUploadQualitySource m_Source = nullptr;
    AsyncUploadSettings m_Settings;
    int m_ChangeCount = 0;
};

inline AsyncUploadManager& GetAsyncUploadManager() { return AsyncUploadManager::Get(); }
