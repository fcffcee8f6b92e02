#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <typeinfo>

namespace ZolvaEngine
{
namespace CloudWebService
{
    CloudServiceEvent::CloudServiceEvent(const char* name, uint32_t flags)
        : m_Name(name != nullptr ? name : ""), m_Flags(flags), m_Timestamp(0)
    {
    }

    CloudServiceEvent::~CloudServiceEvent() = default;

    void CloudServiceEvent::WriteBody(JSONWrite& writer)
    {
        uint64_t ts = m_Timestamp;
        writer.Transfer(ts, "ts");
    }

    CloudServiceEventWithParam::CloudServiceEventWithParam(const char* name, uint32_t flags)
        : CloudServiceEvent(name, flags)
    {
    }

    CloudServiceEventWithParam::~CloudServiceEventWithParam() = default;

    void CloudServiceEventWithParam::WriteBody(JSONWrite& writer)
    {
        JSONWrite::Value& params = m_Parameters.GetCurrentNode();
        if (params.IsObject() && params.MemberCount() != 0)
        {
            JSONWrite::Value& target = writer.GetCurrentNode();
            if (!m_ParameterKey.empty())
            {
                // Moved: the values stay in this event's pool, which outlives the caller's output.
                JSONWrite::Value moved;
                moved.Swap(params);
                params.SetObject();
                writer.AppendToNode(target, m_ParameterKey.c_str(), moved);
            }
            else
            {
                for (JSONWrite::Value::MemberIterator it = params.MemberBegin(); it != params.MemberEnd(); ++it)
                    writer.AppendToNode(target, it->name.GetString(), it->value);
                params.SetObject();
            }
        }
        CloudServiceEvent::WriteBody(writer);
    }

    DataErrorEvent::DataErrorEvent()
        : CloudServiceEvent("error", 1)
    {
        m_Params.files.resize(2);
    }

    DataErrorEvent::~DataErrorEvent() = default;

    void DataErrorEvent::WriteBody(JSONWrite& writer)
    {
        CloudServiceEvent::WriteBody(writer);
        core::string name("delete_failed");
        writer.Transfer(name, "name");
        if (!writer.BeginMember("custom_params", 0))
            return;
        writer.Transfer(m_Params.path, "path");
        writer.Transfer(m_Params.folder, "folder");
        if (writer.BeginMember("files", 0))
        {
            writer.MakeArray();
            for (DataErrorFileRecord& file : m_Params.files)
            {
                if (!writer.BeginMember("data", 0))
                    continue;
                writer.Transfer(file.name, "name");
                writer.Transfer(file.result, "result");
                writer.Transfer(file.locked, "locked");
                writer.EndMember();
            }
            writer.EndMember();
        }
        writer.EndMember();
    }

    namespace
    {
        typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> CloudEventLineBuffer;
        typedef rapidjson::Writer<CloudEventLineBuffer> CloudEventLineWriter;

        // "[prefix.]name.vN" for version != 0, else the name.
        void MakeCloudEventType(const CloudServiceEvent& event, uint32_t version, const char* prefix, core::string& typeText)
        {
            if (version == 0)
            {
                typeText = event.GetName();
                return;
            }
            // Built without a fixed buffer so that long names are not cut.
            if (prefix != nullptr && prefix[0] != 0)
            {
                typeText += prefix;
                typeText += ".";
            }
            typeText += event.GetName();
            typeText += ".v";
            typeText += std::to_string(version).c_str();
        }

        // The bytes WriteBody's document would give, written straight into the line: the
        // parameters (under the key, or as members of their own), then "ts". Only for the two
        // classes whose WriteBody is known to do exactly that.
        void WritePlainCloudEventBody(CloudServiceEvent& event, CloudEventLineWriter& writer)
        {
            if (typeid(event) == typeid(CloudServiceEventWithParam))
            {
                JSONWrite::Value& params = static_cast<CloudServiceEventWithParam&>(event).GetParameters().GetCurrentNode();
                if (params.IsObject() && params.MemberCount() != 0)
                {
                    if (!event.GetParameterKey().empty())
                    {
                        writer.Key(event.GetParameterKey().c_str());
                        params.Accept(writer);
                    }
                    else
                        for (JSONWrite::Value::MemberIterator it = params.MemberBegin(); it != params.MemberEnd(); ++it)
                        {
                            writer.Key(it->name.GetString());
                            it->value.Accept(writer);
                        }
                    params.SetObject();    // taken, as WriteBody takes them
                }
            }
            writer.Key("ts");
            writer.Uint64(event.GetTimestamp());
        }
    }

    void ToJson(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix)
    {
        core::string typeText;
        MakeCloudEventType(event, version, prefix, typeText);
        const std::type_info& type = typeid(event);
        if (type == typeid(CloudServiceEvent) || type == typeid(CloudServiceEventWithParam))
        {
            // One document per event is enough: the line is written as it is made, into a buffer
            // (and a writer's level stack) each thread keeps from line to line.
            thread_local CloudEventLineBuffer buffer;
            thread_local CloudEventLineWriter writer(buffer);
            buffer.Clear();
            writer.Reset(buffer);
            writer.StartObject();
            writer.Key("type");
            writer.String(typeText.c_str(), rapidjson::SizeType(typeText.size()));
            if (version != 0)
            {
                writer.Key("msg");
                writer.StartObject();
                WritePlainCloudEventBody(event, writer);
                writer.EndObject();
            }
            else
                WritePlainCloudEventBody(event, writer);
            writer.EndObject();
            output.assign(buffer.GetString(), buffer.GetSize());
            return;
        }
        // Other events write their bodies through a document.
        JSONWrite writer;
        writer.Transfer(typeText, "type");
        if (version == 0)
            event.WriteBody(writer);
        else if (writer.BeginMember("msg", 0))
        {
            event.WriteBody(writer);
            writer.EndMember();
        }
        writer.OutputToString(output);
    }

    void BuildDeleteFailedReport(const DeleteFailureDiagnostics& diagnostics, core::string& output)
    {
        DataErrorEvent event;
        DataErrorParams& params = event.GetErrorParams();
        params.path = diagnostics.root;
        params.folder = diagnostics.folder;
        params.files[0].name = "e";
        params.files[0].result = diagnostics.eventsDeleted ? 1 : 0;
        params.files[0].locked = diagnostics.eventsLocked ? 1 : 0;
        params.files[1].name = "s";
        params.files[1].result = diagnostics.sessionDeleted ? 1 : 0;
        params.files[1].locked = diagnostics.sessionLocked ? 1 : 0;
        ToJson(event, output, 0, nullptr);
    }
}
}
