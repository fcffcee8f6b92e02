#include "Modules/ZolvaAnalytics/AnalyticsValues.h"

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"

namespace ZolvaEngine
{
namespace Analytics
{
    namespace
    {
        // A member of another JSON type (a file written by something else, or damaged) leaves the
        // field as it was rather than turning into a converted value.
        void ReadStoredString(JSONRead& reader, const char* name, core::string& field)
        {
            if (!reader.BeginMember(name, 0, "string"))
                return;
            if (reader.GetCurrentNode()->IsString())
                reader.ReadString(field);
            reader.EndMember();
        }

        template<class T>
        void ReadStoredNumber(JSONRead& reader, const char* name, T& field)
        {
            if (!reader.BeginMember(name, 0, SerializeTraits<T>::GetTypeString()))
                return;
            const JSONRead::Value* node = reader.GetCurrentNode();
            if (node->IsNumber() || node->IsBool())
                reader.ReadValue(field);
            reader.EndMember();
        }
    }

    void BasePersistentValues::Reset()
    {
        configEtag.clear();
        appInfoHash = 0;
        appInstalled = false;
    }

    void BasePersistentValues::ReadJSON(JSONRead& reader)
    {
        ReadStoredString(reader, "config_etag", configEtag);
        ReadStoredNumber(reader, "app_info_hash", appInfoHash);
        ReadStoredNumber(reader, "app_installed", appInstalled);
        ReadStoredString(reader, "engine_ver", engineVersion);
        ReadStoredString(reader, "app_ver", appVersion);
    }

    void BasePersistentValues::WriteJSON(JSONWrite& writer)
    {
        writer.Transfer(configEtag, "config_etag");
        writer.Transfer(appInfoHash, "app_info_hash");
        writer.Transfer(appInstalled, "app_installed");
        writer.Transfer(engineVersion, "engine_ver");
        writer.Transfer(appVersion, "app_ver");
    }

    void PersistentValues::Reset()
    {
        BasePersistentValues::Reset();
        customEventTime = 0;
        customEventCount = 0;
    }

    void PersistentValues::ReadJSON(JSONRead& reader)
    {
        BasePersistentValues::ReadJSON(reader);
        ReadStoredNumber(reader, "custom_event_time", customEventTime);
        ReadStoredNumber(reader, "custom_event_count", customEventCount);
    }

    void PersistentValues::WriteJSON(JSONWrite& writer)
    {
        BasePersistentValues::WriteJSON(writer);
        writer.Transfer(customEventTime, "custom_event_time");
        writer.Transfer(customEventCount, "custom_event_count");
    }

    core::string PersistentValuesToText(BasePersistentValues& values)
    {
        JSONWrite writer;
        values.WriteJSON(writer);
        core::string text;
        writer.OutputToString(text);
        return text;
    }

    bool PersistentValuesFromText(const core::string& text, BasePersistentValues& values)
    {
        if (text.empty())
            return false;
        JSONRead reader(text.c_str(), text.size(), 0);
        if (reader.HasParseError() || reader.GetCurrentNode() == nullptr || !reader.GetCurrentNode()->IsObject())
            return false;
        values.ReadJSON(reader);
        return true;
    }
}
}

namespace
{
void ReadNoAdvertisingId(core::string& id, bool& trackingEnabled)
{
    id.clear();
    trackingEnabled = false;
}

AdsIdHandler::PlatformRead g_AdsIdPlatformRead = &ReadNoAdvertisingId;
}

AdsIdHandler& AdsIdHandler::Get()
{
    // A function-local static: made once, even when first asked for on two threads.
    static AdsIdHandler s_Handler;
    return s_Handler;
}

void AdsIdHandler::SetPlatformReadForTests(PlatformRead read)
{
    g_AdsIdPlatformRead = read != nullptr ? read : &ReadNoAdvertisingId;
}

bool AdsIdHandler::Request(IAdsIdListener* listener)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (listener != nullptr)
            m_Pending.push_back(listener);
    }
    core::string id;
    bool tracking = false;
    g_AdsIdPlatformRead(id, tracking);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_AdvertisingId = id;
    m_TrackingEnabled = tracking;
    std::vector<IAdsIdListener*> pending;
    pending.swap(m_Pending);
    for (IAdsIdListener* each : pending)
        each->OnAdsIdReceived(m_AdvertisingId, m_TrackingEnabled, m_Error);
    return true;
}
