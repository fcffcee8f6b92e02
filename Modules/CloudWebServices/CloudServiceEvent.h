#pragma once

// Events delivered by the cloud web services, each turned into one compact line of JSON.

#include "Modules/JsonSerialization/JSONWrite.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/NonCopyable.h"

#include <cstdint>
#include <vector>

namespace ZolvaEngine
{
namespace CloudWebService
{
    enum : uint32_t
    {
        kCloudEventDeliverAtOnce = 0x1,
        kCloudEventWriteThrough = 0x2,
    };

    class CloudServiceEvent : public NonCopyable
    {
    public:
        CloudServiceEvent(const char* name, uint32_t flags);
        virtual ~CloudServiceEvent();
        virtual void WriteBody(JSONWrite& writer);

        const core::string& GetName() const { return m_Name; }
        uint32_t GetFlags() const { return m_Flags; }
        uint64_t GetTimestamp() const { return m_Timestamp; }
        void SetTimestamp(uint64_t timestamp) { m_Timestamp = timestamp; }
        const core::string& GetParameterKey() const { return m_ParameterKey; }
        void SetParameterKey(const char* key) { m_ParameterKey = key; }

    protected:
        core::string m_Name;
        uint32_t m_Flags;
        uint64_t m_Timestamp;
        core::string m_ParameterKey;
    };

    // An event with parameters: producers fill the root object of GetParameters() first.
    class CloudServiceEventWithParam : public CloudServiceEvent
    {
    public:
        CloudServiceEventWithParam(const char* name, uint32_t flags);
        ~CloudServiceEventWithParam() override;
        void WriteBody(JSONWrite& writer) override;

        JSONWrite& GetParameters() { return m_Parameters; }

    private:
        JSONWrite m_Parameters;
    };

    struct DataErrorFileRecord
    {
        core::string name;
        int32_t result = 0;
        int32_t locked = 0;
    };

    struct DataErrorParams
    {
        core::string path;
        core::string folder;
        std::vector<DataErrorFileRecord> files;
    };

    class DataErrorEvent : public CloudServiceEvent
    {
    public:
        DataErrorEvent();
        ~DataErrorEvent() override;
        void WriteBody(JSONWrite& writer) override;

        DataErrorParams& GetErrorParams() { return m_Params; }

    private:
        DataErrorParams m_Params;
    };

    // version != 0: {"type":"[prefix.]name.vN","msg":{body}}; version 0: {"type":name, body...}.
    void ToJson(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix);

    // What the dispatcher knows of a session folder it failed to delete.
    struct DeleteFailureDiagnostics
    {
        core::string root;
        core::string folder;
        bool eventsDeleted = false;
        bool eventsLocked = false;
        bool sessionDeleted = false;
        bool sessionLocked = false;
    };
    void BuildDeleteFailedReport(const DeleteFailureDiagnostics& diagnostics, core::string& output);
}
}
