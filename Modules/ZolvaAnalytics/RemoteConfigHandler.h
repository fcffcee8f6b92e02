#pragma once

// The remote configuration document ("config" in the connect client's folder) handed to the parts
// that registered for one of its top-level keys. A content is applied once: its 128-bit hash is
// kept, and the same bytes again only report completion. ApplyConfig runs on the cloud worker;
// the key listeners run there too.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class JSONRead;

class RemoteConfigHandler
{
public:
    // (key, reader at the document root, came from server)
    typedef CallbackArrayN<const core::string&, JSONRead&, bool> KeyCallbacks;
    // (came from server, changed, response code)
    typedef CallbackArrayN<bool, bool, int32_t> UpdateCompletedCallbacks;

    RemoteConfigHandler() = default;
    RemoteConfigHandler(const RemoteConfigHandler&) = delete;
    RemoteConfigHandler& operator=(const RemoteConfigHandler&) = delete;

    // The key's listeners, created empty for a new key.
    KeyCallbacks& GetKeyCallbacks(const core::string& key);
    CallbackArray& GetBeforeFetchCallbacks() { return m_BeforeFetch; }
    UpdateCompletedCallbacks& GetUpdateCompletedCallbacks() { return m_UpdateCompleted; }

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the handler (made with new).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void ApplyConfig(const core::string& contents, bool cameFromServer, bool success, int32_t responseCode);
    // Forgets the last content, so the next one counts as changed (a new configuring pass).
    void ClearLastConfigHash() { m_LastHash[0] = m_LastHash[1] = 0; }

private:
    ~RemoteConfigHandler() = default;

    std::map<core::string, std::unique_ptr<KeyCallbacks> > m_KeyCallbacks;
    CallbackArray m_BeforeFetch;
    UpdateCompletedCallbacks m_UpdateCompleted;
    uint64_t m_LastHash[2] = {0, 0};
    std::atomic<int32_t> m_RefCount{1};
};
