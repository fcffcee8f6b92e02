/*
 * Hands a configuration document to the listeners of its top-level keys. ApplyConfig hashes the
 * content, parses it only when the hash is new, invokes the listeners whose key is present, and
 * reports completion whatever the outcome.
 */
#include "Modules/ZolvaAnalytics/RemoteConfigHandler.h"

#include "Modules/JsonSerialization/JSONRead.h"
#include "Runtime/Utilities/SpookyHash.h"

RemoteConfigHandler::KeyCallbacks& RemoteConfigHandler::GetKeyCallbacks(const core::string& key)
{
    std::unique_ptr<KeyCallbacks>& callbacks = m_KeyCallbacks[key];
    if (callbacks == nullptr)
        callbacks.reset(new KeyCallbacks());
    return *callbacks;
}

void RemoteConfigHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void RemoteConfigHandler::ApplyConfig(const core::string& contents, bool cameFromServer, bool success, int32_t responseCode)
{
    bool changed = false;
    if (success)
    {
        uint64_t hash[2] = {0, 0};
        SpookyHashV2Hash128(contents.data(), contents.size(), &hash[0], &hash[1]);
        if (hash[0] != m_LastHash[0] || hash[1] != m_LastHash[1])
        {
            // Stored before parsing, so content whose root is no object still counts as changed
            // once and is not parsed again when the same bytes follow.
            m_LastHash[0] = hash[0];
            m_LastHash[1] = hash[1];
            JSONRead reader(contents.data(), contents.size(), 0);
            JSONRead::Value* root = reader.GetCurrentNode();
            if (root != nullptr && root->IsObject())
            {
                for (auto& entry : m_KeyCallbacks)
                {
                    if (root->FindMember(entry.first.c_str()) == root->MemberEnd())
                        continue;
                    // The listeners share one reader, so each must leave it at the root for the
                    // next.
                    entry.second->Invoke(entry.first, reader, cameFromServer);
                }
            }
            changed = true;
        }
    }
    m_UpdateCompleted.Invoke(cameFromServer, changed, responseCode);
}
