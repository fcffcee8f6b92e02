#pragma once

// Events delivered by the cloud web services, each turned into one compact line of JSON.

#include "Modules/JsonSerialization/JSONWrite.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/NonCopyable.h"

#include <cstdint>
#include <memory>
#include <string>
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

    // One parameter of plain value (a number, a boolean or a text); its key and text are bytes of
    // the event's parameter text.
    struct CloudEventPlainParameter
    {
        enum Kind : uint8_t { kNull, kBool, kInt, kUint, kDouble, kText };
        uint32_t keyOffset;
        uint32_t keyLength;
        uint32_t textOffset;
        uint32_t textLength;
        Kind kind;
        union
        {
            bool boolean;
            int64_t integer;
            uint64_t unsignedInteger;
            double number;
        };
    };

    // An event with parameters: producers fill the root object of GetParameters(), or add plain
    // values with AddParameter, which go straight into the line without building a document.
    // The plain ones follow the document's members, in the order they were added; writing the
    // event takes both.
    class CloudServiceEventWithParam : public CloudServiceEvent
    {
    public:
        CloudServiceEventWithParam(const char* name, uint32_t flags);
        ~CloudServiceEventWithParam() override;
        void WriteBody(JSONWrite& writer) override;

        // The document is made on first use: events of plain values never build one.
        JSONWrite& GetParameters();
        bool HasParameterDocument() const { return m_Parameters != nullptr; }

        void AddParameter(const char* key, bool value);
        void AddParameter(const char* key, int32_t value) { AddParameter(key, int64_t(value)); }
        void AddParameter(const char* key, uint32_t value) { AddParameter(key, uint64_t(value)); }
        void AddParameter(const char* key, int64_t value);
        void AddParameter(const char* key, uint64_t value);
        void AddParameter(const char* key, long long value) { AddParameter(key, int64_t(value)); }
        void AddParameter(const char* key, unsigned long long value) { AddParameter(key, uint64_t(value)); }
        // Written as the document writes a double: -0 as 0; NaN and the infinities, which JSON
        // has no number for, as null.
        void AddParameter(const char* key, double value);
        void AddParameter(const char* key, float value) { AddParameter(key, double(value)); }
        void AddParameter(const char* key, const char* value);
        void AddParameter(const char* key, const core::string& value);

        size_t GetPlainParameterCount() const { return m_PlainCount; }
        const CloudEventPlainParameter& GetPlainParameter(size_t i) const
        {
            return i < kInlinePlainParameters ? m_InlinePlain[i] : m_MorePlain[i - kInlinePlainParameters];
        }
        // The bytes the parameters' offsets point into.
        const char* GetPlainParameterText() const { return m_MoreText.empty() ? m_InlineText : m_MoreText.data(); }
        void ClearPlainParameters();

    private:
        // A few small parameters live in the event itself: making one costs no heap block.
        enum : uint32_t { kInlinePlainParameters = 8, kInlinePlainTextBytes = 256 };
        CloudEventPlainParameter& NewPlainParameter(const char* key, CloudEventPlainParameter::Kind kind);
        uint32_t AppendPlainText(const char* bytes, size_t length);

        std::unique_ptr<JSONWrite> m_Parameters;
        uint32_t m_PlainCount = 0;
        uint32_t m_InlineTextUsed = 0;
        CloudEventPlainParameter m_InlinePlain[kInlinePlainParameters];
        std::vector<CloudEventPlainParameter> m_MorePlain;
        char m_InlineText[kInlinePlainTextBytes];
        std::string m_MoreText;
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
