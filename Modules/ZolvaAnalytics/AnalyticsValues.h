#pragma once

// What the analytics client keeps across runs (the install flag, the versions and device-info
// hash last reported, the configuration's entity tag) and the process-wide advertising-identifier
// provider. The values are one compact JSON object, written at every entry to Running and at each
// pause or stop, read back once per process.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>
#include <mutex>
#include <vector>

class JSONRead;
class JSONWrite;

namespace ZolvaEngine
{
namespace Analytics
{
    class BasePersistentValues
    {
    public:
        virtual ~BasePersistentValues() = default;
        // Clears the tag, the hash and the install flag; the two versions stay.
        virtual void Reset();
        // Members missing or of the wrong type leave their fields as they were.
        virtual void ReadJSON(JSONRead& reader);
        virtual void WriteJSON(JSONWrite& writer);

        core::string configEtag;
        uint32_t appInfoHash = 0;
        bool appInstalled = false;
        core::string engineVersion;
        core::string appVersion;
    };

    class PersistentValues : public BasePersistentValues
    {
    public:
        void Reset() override;
        void ReadJSON(JSONRead& reader) override;
        void WriteJSON(JSONWrite& writer) override;

        // Kept and stored only; nothing here counts custom events.
        uint64_t customEventTime = 0;
        uint32_t customEventCount = 0;
    };

    // The compact JSON text of the values.
    core::string PersistentValuesToText(BasePersistentValues& values);
    // Reads a text made by PersistentValuesToText; empty text is not parsed (false). Text that is
    // no JSON object leaves the values as they were (false).
    bool PersistentValuesFromText(const core::string& text, BasePersistentValues& values);
}
}

class IAdsIdListener
{
public:
    virtual void OnAdsIdReceived(const core::string& id, bool trackingEnabled, const core::string& error) = 0;
    virtual ~IAdsIdListener() = default;
};

// This platform has no advertising framework: the id is empty and tracking is off, so no
// advertising deviceInfo event is ever built from it. Listeners are answered at once, in order,
// with the lock held.
class AdsIdHandler
{
public:
    static AdsIdHandler& Get();

    bool Request(IAdsIdListener* listener);

    // The platform read (tests replace it).
    typedef void (*PlatformRead)(core::string& id, bool& trackingEnabled);
    static void SetPlatformReadForTests(PlatformRead read);

private:
    core::string m_AdvertisingId;
    bool m_TrackingEnabled = false;
    core::string m_Error;
    std::vector<IAdsIdListener*> m_Pending;
    std::recursive_mutex m_Lock;
};
