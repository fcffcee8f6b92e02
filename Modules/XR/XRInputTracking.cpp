/*
 * Turns XR devices into tracked nodes and reports their changes as events. Connecting a device
 * compares its role and features with a table and adds a node for each row that fits;
 * disconnecting removes them. Both queue events in m_Pending, as does an update that finds a
 * node's tracked state changed. Nothing leaves the queue until a global callback has set the ready
 * flag. From then on an update ends in Dispatch, which hands the events in order to the sink if
 * one is set, and otherwise to a script method.
 */
#include "Modules/XR/XRInputTracking.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstdio>
#include <string>

namespace
{
    // The flags and the sink are file-level because the global callbacks are plain functions
    // without an object. Their values outlive an XRInputTracking instance.
    uint8_t gXRTrackingReady = 0;
    uint8_t gXRScriptMethodStale = 0;
    XRInputTracking::EventSink gXREventSink = nullptr;

    void SetXRTrackingReady() { gXRTrackingReady = 1; }
    void SetXRScriptMethodStale() { gXRScriptMethodStale = 1; }

    const char* const kXRNodeNames[4] = {"Left Eye", "Right Eye", "Center Eye", "Head"};

    struct XRTrackingDefinition
    {
        int32_t role;
        XRInputFeatureUsage usages[6];
        int32_t nodeType;
    };

    struct XRTrackingDefinitionTable
    {
        XRTrackingDefinition rows[10];
        XRInputFeatureUsage trackingState, isTracked;
        XRTrackingDefinitionTable()
        {
            const char* prefixes[5] = {"LeftEye", "RightEye", "CenterEye", "Camera", "Device"};
            const char* suffixes[6] = {"Position", "Rotation", "Velocity", "AngularVelocity", "Acceleration", "AngularAcceleration"};
            // Rows 0 to 4 all have role 1, so one such device can yield up to five nodes. Roles 2
            // to 6 have one row each and share the Device prefix: row 5 is role 2 and node type 4,
            // with DevicePosition, DeviceRotation and so on. Rows 2 and 3 both give node type 2.
            const int32_t roles[10] = {1, 1, 1, 1, 1, 2, 3, 4, 5, 6};
            const int32_t types[10] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8};
            for (int r = 0; r < 10; ++r)
            {
                rows[r].role = roles[r];
                rows[r].nodeType = types[r];
                const char* prefix = prefixes[r < 5 ? r : 4];
                for (int u = 0; u < 6; ++u)
                    rows[r].usages[u] = MakeFeatureUsage((std::string(prefix) + suffixes[u]).c_str());
            }
            trackingState = MakeFeatureUsage("TrackingState");
            isTracked = MakeFeatureUsage("IsTracked");
        }
    };

    const XRTrackingDefinitionTable& TrackingDefinitions()
    {
        static const XRTrackingDefinitionTable table;
        return table;
    }

    RuntimeStatic<XRInputTracking>& XRInputTrackingHolder()
    {
        static RuntimeStatic<XRInputTracking> holder(kMemVR, 16, "XR", "XRInputTracking", true, 0);
        return holder;
    }

    struct XRInputTrackingHolderInit
    {
        XRInputTrackingHolderInit() { XRInputTrackingHolder(); }
    } gXRInputTrackingHolderInit;
}

XRInputTracking::XRInputTracking() : m_Class(nullptr), m_Method(nullptr), m_Nodes(kMemVR), m_Pending(kMemVR)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.singleSceneLoaded.Register(&SetXRTrackingReady);
    callbacks.reserved40.Register(&SetXRTrackingReady);
    callbacks.reserved2.Register(&SetXRScriptMethodStale);
    // Comes last because connection callbacks append to m_Nodes and m_Pending, which must exist by
    // then.
    ReplayConnectedDevices();
}

XRInputTracking::~XRInputTracking()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.singleSceneLoaded.Unregister(&SetXRTrackingReady);
    callbacks.reserved40.Unregister(&SetXRTrackingReady);
    callbacks.reserved2.Unregister(&SetXRScriptMethodStale);
}

void XRInputTracking::OnDeviceConnected(XRInputDevice& device)
{
    const XRTrackingDefinitionTable& table = TrackingDefinitions();
    for (const XRTrackingDefinition& row : table.rows)
    {
        if (row.role != device.deviceRole)
            continue;
        // Rotation decides whether the device has this node. Without it the row is skipped,
        // whatever other usages are present.
        const int rotation = FindFeatureByUsage(device, row.usages[1]);
        if (rotation == -1)
            continue;
        XRTrackedNode node;
        // Types 0 to 3 can come from one device, so a suffix tells them apart: a device named HMD
        // gives "HMD - Left Eye". Names are cut at 511 characters.
        if (row.nodeType >= 0 && row.nodeType <= 3)
        {
            char name[512];
            std::snprintf(name, sizeof(name), "%s - %s", device.deviceName.c_str(), kXRNodeNames[row.nodeType]);
            node.name = name;
        }
        else
            node.name = device.deviceName;
        node.nodeType = row.nodeType;
        node.uniqueId = device.deviceId;
        node.device = &device;
        // Slots 0 to 5 follow the order of the usage suffixes, so slot 1 is the rotation already
        // found. A usage the device lacks leaves -1.
        for (int u = 0; u < 6; ++u)
            node.features[u] = u == 1 ? rotation : FindFeatureByUsage(device, row.usages[u]);
        node.features[6] = FindFeatureByUsage(device, table.trackingState);
        node.features[7] = FindFeatureByUsage(device, table.isTracked);
        // A node starts untracked, so its first tracked update after the ready flag is set reports
        // an acquisition.
        node.tracked = false;
        m_Nodes.push_back(node);
        m_Pending.push_back(XRTrackingEvent{kXRNodeAdded, node.nodeType, node.uniqueId, false});
    }
}

void XRInputTracking::OnDeviceDisconnected(XRInputDevice& device)
{
    // The index moves on only when nothing is erased: erasing shifts the next node into the same
    // slot, and one device may own several nodes.
    for (size_t i = 0; i < m_Nodes.size();)
    {
        XRTrackedNode& node = m_Nodes[i];
        if (node.uniqueId != device.deviceId)
        {
            ++i;
            continue;
        }
        // A tracked node reports its loss before its removal. Both events are queued before the
        // erase, after which the reference no longer denotes this node.
        if (node.tracked)
            m_Pending.push_back(XRTrackingEvent{kXRTrackingLost, node.nodeType, node.uniqueId, true});
        m_Pending.push_back(XRTrackingEvent{kXRNodeRemoved, node.nodeType, node.uniqueId, node.tracked});
        m_Nodes.erase(m_Nodes.begin() + i);
    }
}

void XRInputTracking::OnUpdate(int)
{
    // Until the flag is set, connection and removal events pile up in order and tracked states are
    // not read.
    if (!gXRTrackingReady)
        return;
    for (XRTrackedNode& node : m_Nodes)
    {
        bool tracked = true;
        // A node without an IsTracked feature counts as tracked. With one, a failed read counts as
        // untracked.
        if (node.features[7] != -1)
        {
            bool value = false;
            tracked = ReadFeatureBool(*node.device, node.features[7], value) && value;
        }
        if (tracked != node.tracked)
        {
            m_Pending.push_back(XRTrackingEvent{tracked ? kXRTrackingAcquired : kXRTrackingLost, node.nodeType, node.uniqueId, tracked});
            node.tracked = tracked;
        }
    }
    ++m_UpdateCount;
    Dispatch();
}

void XRInputTracking::Dispatch()
{
    dynamic_array<XRTrackingEvent> events(kMemVR);
    // Emptying the queue first lets a handler connect or disconnect devices during the loops
    // below: new events go to m_Pending and wait for the next dispatch.
    events.swap(m_Pending);
    if (events.size() == 0)
        return;
    // The stale flag is not consumed on this path, so the lookup still happens once events go to
    // scripts again.
    if (gXREventSink != nullptr)
    {
        for (const XRTrackingEvent& event : events)
            gXREventSink(event);
        return;
    }
    // Class and method are cached until the stale flag is set. A class that was not found is
    // looked up again with the next batch of events.
    if (gXRScriptMethodStale || m_Class == nullptr)
    {
        m_Class = FindScriptingClass("ZolvaEngine.dll", "ZolvaEngine.XR", "InputTracking");
        if (m_Class != nullptr)
            m_Method = ScriptingClassGetMethodByName(m_Class, "InvokeTrackingEvent", 4);
        gXRScriptMethodStale = 0;
    }
    if (m_Method == nullptr)
        return;
    for (const XRTrackingEvent& event : events)
    {
        // The arguments must keep the order and number of the four parameters asked for in the
        // lookup.
        ScriptingInvocation invocation(m_Method);
        invocation.AddEnum(event.eventType);
        invocation.AddEnum(event.nodeType);
        invocation.AddUInt64(event.uniqueId);
        invocation.AddBoolean(event.tracked);
        ScriptingExceptionPtr exception = nullptr;
        // The exception is handed back and logged here, and the loop goes on, so one failing event
        // does not hold up the rest.
        invocation.logException = false;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0, nullptr, true);
    }
}

void XRInputTracking::SetEventSink(EventSink sink) { gXREventSink = sink; }
bool XRInputTracking::IsTrackingReady() { return gXRTrackingReady != 0; }
void XRInputTracking::ResetTrackingReady() { gXRTrackingReady = 0; }

XRInputTracking& GetXRInputTracking() { return *XRInputTrackingHolder().Get(); }
