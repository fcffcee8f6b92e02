#pragma once

// XR devices as tracking nodes (eyes, head, hands, controllers, references, trackers): nodes are
// added and removed with their devices, their tracked state is followed each update, and every
// change reaches the script side's "InvokeTrackingEvent" once a scene has finished loading.

#include "Modules/XR/XRInput.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct XRTrackedNode
{
    core::string name;
    int32_t nodeType = 0;
    uint64_t uniqueId = 0;
    XRInputDevice* device = nullptr;
    int32_t features[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // six motion usages, "TrackingState", "IsTracked"
    bool tracked = false;
};

enum XRTrackingEventType { kXRNodeAdded = 0, kXRNodeRemoved = 1, kXRTrackingAcquired = 2, kXRTrackingLost = 3 };

struct XRTrackingEvent
{
    int32_t eventType;
    int32_t nodeType;
    uint64_t uniqueId;
    bool tracked;
};

class XRInputTracking : public IXRInputSubsystemListener
{
public:
    XRInputTracking();
    ~XRInputTracking() override;

    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateType) override;

    const dynamic_array<XRTrackedNode>& GetNodes() const { return m_Nodes; }
    size_t GetPendingEventCount() const { return m_Pending.size(); }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }

    // Where dispatched events go instead of the script method (tests); null restores scripts.
    typedef void (*EventSink)(const XRTrackingEvent& event);
    static void SetEventSink(EventSink sink);
    static bool IsTrackingReady();
    // Forgets that a scene finished loading (tests).
    static void ResetTrackingReady();

private:
    void Dispatch();

    ScriptingClassPtr m_Class;
    ScriptingMethodPtr m_Method;
    dynamic_array<XRTrackedNode> m_Nodes;
    dynamic_array<XRTrackingEvent> m_Pending;
    uint32_t m_UpdateCount = 0;
};

XRInputTracking& GetXRInputTracking();
