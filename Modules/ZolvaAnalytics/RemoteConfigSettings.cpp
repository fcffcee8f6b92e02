/*
 * Keeps one key's values from the remote configuration and reports updates on the main thread.
 * Bind registers with the handler; OnKeyConfig then replaces the typed values under a lock and
 * queues a job that runs the callback. Objects created with named false also forward the fetch and
 * completion events to the shared script calls. Each queued job holds a reference of its own, so
 * the object can be destroyed while one is waiting.
 */
#include "Modules/ZolvaAnalytics/RemoteConfigSettings.h"

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/RemoteConfigHandler.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Scripting/ScriptingBindingList.h"

#include <cstring>
#include <limits>

namespace
{
// The value of a JSON member as a typed record; false for null, objects and arrays.
bool RemoteConfigTypedValue(const JSONRead::Value& json, RemoteConfigSettings::Value& value)
{
    // In rapidjson a small integer answers yes to several of these tests, so the narrowest type
    // comes first: 5 becomes kInt, 3000000000 becomes kLong, and 10000000000000000000, too large
    // for a signed 64-bit value, becomes kUnsignedLong.
    if (json.IsInt())
    {
        value.type = RemoteConfigSettings::kInt;
        // Widened through int64_t to keep the sign: -1 is stored as 64 set bits and casts back to
        // -1.
        value.payload = (uint64_t)(int64_t)json.GetInt();
    }
    else if (json.IsInt64())
    {
        value.type = RemoteConfigSettings::kLong;
        value.payload = (uint64_t)json.GetInt64();
    }
    else if (json.IsUint64())
    {
        value.type = RemoteConfigSettings::kUnsignedLong;
        value.payload = json.GetUint64();
    }
    else if (json.IsDouble())
    {
        value.type = RemoteConfigSettings::kDouble;
        const double d = json.GetDouble();
        // Copies the bit pattern rather than converting the number, so 1.5 keeps its fraction; a
        // reader of the payload has to copy the bits back the same way.
        std::memcpy(&value.payload, &d, sizeof(d));
    }
    else if (json.IsBool())
    {
        value.type = RemoteConfigSettings::kBool;
        value.payload = json.GetBool() ? 1u : 0u;
    }
    else if (json.IsString())
    {
        value.type = RemoteConfigSettings::kString;
        value.text.assign(json.GetString(), json.GetStringLength());
    }
    else
        return false;
    return true;
}

ScriptingBindingNative s_RemoteConfigSettingsInternalDestroy("ZolvaEngine.RemoteConfigSettings::Internal_Destroy",
                                                             &RemoteConfigSettings_Internal_Destroy);
}

RemoteConfigSettings::RemoteConfigSettings(const core::string& key, UpdateCallback callback, bool named)
    : m_Key(key), m_Callback(callback), m_Named(named)
{
}

RemoteConfigSettings::~RemoteConfigSettings() = default;

RemoteConfigSettings* RemoteConfigSettings::Create(const core::string& key, UpdateCallback callback, bool named)
{
    return new RemoteConfigSettings(key, callback, named);
}

void RemoteConfigSettings::Destroy(RemoteConfigSettings* settings)
{
    if (settings == nullptr)
        return;
    // Unbind comes first because a waiting job may keep the object alive past this Release; the
    // cleared m_Handler is what makes that job skip its call.
    settings->Unbind();
    settings->Release();
}

void RemoteConfigSettings::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last owner. The
    // acquire-release order makes the other owners' writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

RemoteConfigSettings::ScriptCalls& RemoteConfigSettings::GetScriptCalls()
{
    static ScriptCalls s_Calls;
    return s_Calls;
}

void RemoteConfigSettings::CallScriptUpdated(RemoteConfigSettings& settings)
{
    if (GetScriptCalls().updated != nullptr)
        GetScriptCalls().updated(settings.WasUpdatedFromServer());
}

void RemoteConfigSettings::ForwardBeforeFetch()
{
    if (GetScriptCalls().beforeFetchFromServer != nullptr)
        GetScriptCalls().beforeFetchFromServer();
}

void RemoteConfigSettings::Bind(RemoteConfigHandler* handler)
{
    // A second Bind is ignored until Unbind has cleared m_Handler, so the listeners are not
    // registered twice.
    if (handler == nullptr || m_Handler != nullptr)
        return;
    handler->AddRef();
    m_Handler = handler;
    handler->GetKeyCallbacks(m_Key).Register(&RemoteConfigSettings::OnKeyConfigThunk, this);
    if (!m_Named)
    {
        handler->GetBeforeFetchCallbacks().Register(&RemoteConfigSettings::ForwardBeforeFetch);
        handler->GetUpdateCompletedCallbacks().Register(&RemoteConfigSettings::OnUpdateCompletedThunk, this);
    }
}

void RemoteConfigSettings::Unbind()
{
    if (m_Handler == nullptr)
        return;
    m_Handler->GetKeyCallbacks(m_Key).Unregister(&RemoteConfigSettings::OnKeyConfigThunk, this);
    if (!m_Named)
    {
        m_Handler->GetBeforeFetchCallbacks().Unregister(&RemoteConfigSettings::ForwardBeforeFetch);
        m_Handler->GetUpdateCompletedCallbacks().Unregister(&RemoteConfigSettings::OnUpdateCompletedThunk, this);
    }
    // Comes after the listeners are removed, since dropping this reference may delete the handler.
    m_Handler->Release();
    m_Handler = nullptr;
}

std::map<core::string, RemoteConfigSettings::Value> RemoteConfigSettings::GetValues() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Values;
}

void RemoteConfigSettings::OnKeyConfigThunk(const void* self, const core::string& key, JSONRead& reader, bool cameFromServer)
{
    static_cast<RemoteConfigSettings*>(const_cast<void*>(self))->OnKeyConfig(key, reader, cameFromServer);
}

void RemoteConfigSettings::OnKeyConfig(const core::string& key, JSONRead& reader, bool cameFromServer)
{
    // Looks the key up in the tree without moving the reader, which other listeners use after this
    // one. A member that is no object leaves the old values and queues nothing.
    JSONRead::Value* root = reader.GetCurrentNode();
    if (root == nullptr || !root->IsObject())
        return;
    JSONRead::Value::MemberIterator member = root->FindMember(key.c_str());
    if (member == root->MemberEnd() || !member->value.IsObject())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_Values.clear();
        m_UpdatedFromServer = cameFromServer;
        for (JSONRead::Value::MemberIterator it = member->value.MemberBegin(); it != member->value.MemberEnd(); ++it)
        {
            Value value;
            if (!RemoteConfigTypedValue(it->value, value))
                continue;
            // emplace keeps the first of a key met twice.
            m_Values.emplace(core::string(it->name.GetString(), it->name.GetStringLength()), std::move(value));
        }
    }
    // The job gets a bare pointer, so this reference keeps the object alive until
    // RunUpdateCallback gives it back.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
    GetBackgroundJobQueue().ScheduleMainThreadJob(&RemoteConfigSettings::RunUpdateCallback, this);
}

void RemoteConfigSettings::RunUpdateCallback(void* self)
{
    RemoteConfigSettings* settings = static_cast<RemoteConfigSettings*>(self);
    if (settings->m_Callback != nullptr && settings->m_Handler != nullptr)
        settings->m_Callback(*settings);
    // Released after the callback, so the object outlives a callback that destroys it.
    settings->Release();
}

void RemoteConfigSettings::OnUpdateCompletedThunk(const void* self, bool cameFromServer, bool changed, int32_t responseCode)
{
    RemoteConfigSettings* settings = static_cast<RemoteConfigSettings*>(const_cast<void*>(self));
    // The job takes only a pointer, so the results travel in these fields and are written before
    // it is queued.
    settings->m_CameFromServer = cameFromServer ? 1 : 0;
    settings->m_Changed = changed;
    settings->m_ResponseCode = responseCode;
    settings->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    GetBackgroundJobQueue().ScheduleMainThreadJob(&RemoteConfigSettings::RunUpdateCompleted, settings);
}

void RemoteConfigSettings::RunUpdateCompleted(void* self)
{
    RemoteConfigSettings* settings = static_cast<RemoteConfigSettings*>(self);
    if (settings->m_Handler != nullptr && GetScriptCalls().updateCompleted != nullptr)
        GetScriptCalls().updateCompleted(settings->m_CameFromServer.load() != 0, settings->m_Changed.load(),
                                         settings->m_ResponseCode.load());
    settings->Release();
}

void RemoteConfigSettings_Internal_Destroy(intptr_t pointer)
{
    // A zero pointer becomes null, which Destroy ignores.
    RemoteConfigSettings::Destroy(reinterpret_cast<RemoteConfigSettings*>(pointer));
}
