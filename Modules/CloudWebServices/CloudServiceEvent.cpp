#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <string>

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

    void ToJson(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix)
    {
        JSONWrite writer;
        if (version != 0)
        {
            // "%s.%s.v%u" / "%s.v%u", built without a fixed buffer so long names are not cut.
            core::string typeText;
            if (prefix != nullptr && prefix[0] != 0)
            {
                typeText += prefix;
                typeText += ".";
            }
            typeText += event.GetName();
            typeText += ".v";
            typeText += std::to_string(version).c_str();
            writer.Transfer(typeText, "type");
            if (writer.BeginMember("msg", 0))
            {
                event.WriteBody(writer);
                writer.EndMember();
            }
        }
        else
        {
            core::string typeText(event.GetName());
            writer.Transfer(typeText, "type");
            event.WriteBody(writer);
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
