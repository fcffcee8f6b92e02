#pragma once

// The typed key/value settings of one top-level key of the remote configuration ("prefs" for the
// script classes RemoteSettings and RemoteConfigSettings). Filled on the cloud worker under the
// record's lock; the update callback and the script notifications run on the main thread.

#include "Runtime/Containers/CoreString.h"
#include <mutex>

#include <atomic>
#include <cstdint>
#include <map>

class JSONRead;
class RemoteConfigHandler;

class RemoteConfigSettings
{
public:
    enum ValueType : int32_t
    {
        kInt = 0,
        kLong = 1,
        kUnsignedLong = 2,
        kDouble = 3,
        kBool = 4,
        kString = 5
    };
    struct Value
    {
        int32_t type = kInt;
        // The integer, unsigned, double (its bits) or bool payload.
        uint64_t payload = 0;
        core::string text;
    };
    typedef void (*UpdateCallback)(RemoteConfigSettings& settings);

    // named: false for the global "prefs" record, which also forwards the before-fetch and
    // update-completed notifications to script code.
    static RemoteConfigSettings* Create(const core::string& key, UpdateCallback callback, bool named);
    // Unbinds and frees the record (the script object's Internal_Destroy).
    static void Destroy(RemoteConfigSettings* settings);

    // Nothing when no handler is given or one is bound already.
    void Bind(RemoteConfigHandler* handler);
    void Unbind();
    RemoteConfigHandler* GetBoundHandler() const { return m_Handler; }

    const core::string& GetKey() const { return m_Key; }
    bool IsNamed() const { return m_Named; }
    // A copy of the values, taken under the lock.
    std::map<core::string, Value> GetValues() const;
    bool WasUpdatedFromServer() const { return m_UpdatedFromServer.load(); }
    bool LastChanged() const { return m_Changed.load(); }
    int32_t LastResponseCode() const { return m_ResponseCode.load(); }

    // The key listener (worker thread): the key's object replaces the values.
    void OnKeyConfig(const core::string& key, JSONRead& reader, bool cameFromServer);

    // The script side of the notifications, set when the script module is loaded; null ones are
    // skipped. Main thread.
    struct ScriptCalls
    {
        void (*beforeFetchFromServer)() = nullptr;
        void (*updateCompleted)(bool cameFromServer, bool changed, int32_t responseCode) = nullptr;
        void (*updated)(bool cameFromServer) = nullptr;
    };
    static ScriptCalls& GetScriptCalls();
    // The update callback of the "prefs" record: tells script code the settings changed.
    static void CallScriptUpdated(RemoteConfigSettings& settings);

private:
    RemoteConfigSettings(const core::string& key, UpdateCallback callback, bool named);
    ~RemoteConfigSettings();
    static void OnKeyConfigThunk(const void* self, const core::string& key, JSONRead& reader, bool cameFromServer);
    static void OnUpdateCompletedThunk(const void* self, bool cameFromServer, bool changed, int32_t responseCode);
    static void RunUpdateCallback(void* self);
    static void RunUpdateCompleted(void* self);
    static void ForwardBeforeFetch();

    std::map<core::string, Value> m_Values;
    mutable std::recursive_mutex m_Lock;
    core::string m_Key;
    UpdateCallback m_Callback;
    bool m_Named;
    RemoteConfigHandler* m_Handler = nullptr;
    std::atomic<bool> m_UpdatedFromServer{false};
    std::atomic<bool> m_Changed{false};
    std::atomic<int32_t> m_ResponseCode{0};
    std::atomic<int32_t> m_CameFromServer{0};
    // Main-thread jobs still to run hold the record alive; Destroy waits for none of them.
    std::atomic<int32_t> m_RefCount{1};
    void Release();
};

// ZolvaEngine.RemoteConfigSettings::Internal_Destroy: destroys the record behind a script object.
void RemoteConfigSettings_Internal_Destroy(intptr_t pointer);
