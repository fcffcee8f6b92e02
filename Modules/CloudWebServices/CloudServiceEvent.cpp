/*
 * Turns events into JSON text, by one of two routes that ToJson picks from the event's exact type.
 * The two common event classes are streamed straight into a per-thread buffer, while other classes
 * write their WriteBody into a JSONWrite document that is then printed. Both routes must give the
 * same members in the same order, so a change to WriteBody of the common classes has to be
 * repeated in WritePlainCloudEventBody. Parameters are consumed by writing: a second write of the
 * same event gives its type and timestamp without them.
 */
#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>

namespace ZolvaEngine
{
namespace CloudWebService
{
    // A null name becomes an empty one. The timestamp stays 0 until SetTimestamp is called.
    CloudServiceEvent::CloudServiceEvent(const char* name, uint32_t flags)
        : m_Name(name != nullptr ? name : ""), m_Flags(flags), m_Timestamp(0)
    {
    }

    CloudServiceEvent::~CloudServiceEvent() = default;

    void CloudServiceEvent::WriteBody(JSONWrite& writer)
    {
        // Transfer gets a local copy, so writing cannot alter the event's own timestamp.
        uint64_t ts = m_Timestamp;
        writer.Transfer(ts, "ts");
    }

    CloudServiceEventWithParam::CloudServiceEventWithParam(const char* name, uint32_t flags)
        : CloudServiceEvent(name, flags)
    {
    }

    CloudServiceEventWithParam::~CloudServiceEventWithParam() = default;

    JSONWrite& CloudServiceEventWithParam::GetParameters()
    {
        if (m_Parameters == nullptr)
            m_Parameters.reset(new JSONWrite());
        return *m_Parameters;
    }

    // Keys and texts share one run of bytes, and callers keep the returned offset instead of a
    // pointer, because the bytes can move from the inline array to m_MoreText and again as that
    // string grows.
    uint32_t CloudServiceEventWithParam::AppendPlainText(const char* bytes, size_t length)
    {
        // Once m_MoreText holds anything, all later text goes there, even if it would fit inline.
        // With 250 inline bytes used, 6 more still fit in the 256, but 10 more would make 260 and
        // cause the move.
        if (m_MoreText.empty() && m_InlineTextUsed + length <= kInlinePlainTextBytes)
        {
            const uint32_t offset = m_InlineTextUsed;
            // A null key or value arrives here as a null pointer with length 0, which must not
            // reach memcpy.
            if (length != 0)
                std::memcpy(m_InlineText + offset, bytes, length);
            m_InlineTextUsed += uint32_t(length);
            return offset;
        }
        // The inline bytes are copied to the front first, so offsets handed out earlier point to
        // the same text in the string.
        if (m_MoreText.empty())
            m_MoreText.assign(m_InlineText, m_InlineTextUsed);
        const uint32_t offset = uint32_t(m_MoreText.size());
        m_MoreText.append(bytes, length);
        return offset;
    }

    // The reference may lie inside m_MorePlain, so it holds until the next parameter is added.
    // Callers fill in the value at once.
    CloudEventPlainParameter& CloudServiceEventWithParam::NewPlainParameter(const char* key, CloudEventPlainParameter::Kind kind)
    {
        CloudEventPlainParameter* parameter;
        // The first eight parameters use the array. The ninth, added when m_PlainCount is 8,
        // becomes m_MorePlain[0], which is where GetPlainParameter(8) looks.
        if (m_PlainCount < kInlinePlainParameters)
            parameter = &m_InlinePlain[m_PlainCount];
        else
        {
            m_MorePlain.emplace_back();
            parameter = &m_MorePlain.back();
        }
        ++m_PlainCount;
        const size_t keyLength = key != nullptr ? std::strlen(key) : 0;
        parameter->keyOffset = AppendPlainText(key, keyLength);
        parameter->keyLength = uint32_t(keyLength);
        parameter->textOffset = 0;
        parameter->textLength = 0;
        parameter->kind = kind;
        // Clears all eight bytes of the union, so kinds that set no number afterwards, such as
        // kNull and kText, still hold a defined value.
        parameter->unsignedInteger = 0;
        return *parameter;
    }

    // Counts and overflow stores are reset together. GetPlainParameterText chooses its base by
    // whether m_MoreText is empty, so leftover text there would keep new parameters out of the
    // inline array.
    void CloudServiceEventWithParam::ClearPlainParameters()
    {
        m_PlainCount = 0;
        m_InlineTextUsed = 0;
        m_MorePlain.clear();
        m_MoreText.clear();
    }

    void CloudServiceEventWithParam::AddParameter(const char* key, bool value) { NewPlainParameter(key, CloudEventPlainParameter::kBool).boolean = value; }
    void CloudServiceEventWithParam::AddParameter(const char* key, int64_t value) { NewPlainParameter(key, CloudEventPlainParameter::kInt).integer = value; }
    void CloudServiceEventWithParam::AddParameter(const char* key, uint64_t value)
    {
        NewPlainParameter(key, CloudEventPlainParameter::kUint).unsignedInteger = value;
    }
    void CloudServiceEventWithParam::AddParameter(const char* key, double value)
    {
        if (!std::isfinite(value))
        {
            NewPlainParameter(key, CloudEventPlainParameter::kNull);
            return;
        }
        NewPlainParameter(key, CloudEventPlainParameter::kDouble).number = value == 0.0 ? 0.0 : value;
    }
    // A null value is written as an empty string, not as JSON null.
    void CloudServiceEventWithParam::AddParameter(const char* key, const char* value)
    {
        CloudEventPlainParameter& parameter = NewPlainParameter(key, CloudEventPlainParameter::kText);
        const size_t length = value != nullptr ? std::strlen(value) : 0;
        // Appending text leaves the parameter storage alone, so the reference taken above is still
        // good. The key's bytes went in first, and the text follows them directly.
        parameter.textOffset = AppendPlainText(value, length);
        parameter.textLength = uint32_t(length);
    }
    void CloudServiceEventWithParam::AddParameter(const char* key, const core::string& value)
    {
        CloudEventPlainParameter& parameter = NewPlainParameter(key, CloudEventPlainParameter::kText);
        parameter.textOffset = AppendPlainText(value.data(), value.size());
        parameter.textLength = uint32_t(value.size());
    }

    namespace
    {
        // The plain parameters as members of the writer's current node.
        void AppendPlainCloudEventParameters(const CloudServiceEventWithParam& event, JSONWrite& writer)
        {
            const char* bytes = event.GetPlainParameterText();
            for (size_t i = 0; i < event.GetPlainParameterCount(); ++i)
            {
                const CloudEventPlainParameter& p = event.GetPlainParameter(i);
                // Stored keys have no terminating zero, since they are packed end to end. The copy
                // supplies the one that c_str needs.
                const std::string key(bytes + p.keyOffset, p.keyLength);
                // A member that cannot be opened is skipped whole; EndMember must match a
                // BeginMember that succeeded.
                if (!writer.BeginMember(key.c_str(), 0))
                    continue;
                switch (p.kind)
                {
                    // No value follows for kNull, so the opened member's node is set directly.
                    case CloudEventPlainParameter::kNull: writer.GetCurrentNode().SetNull(); break;
                    case CloudEventPlainParameter::kBool: writer.WriteValue(p.boolean); break;
                    case CloudEventPlainParameter::kInt: writer.WriteValue(p.integer); break;
                    case CloudEventPlainParameter::kUint: writer.WriteValue(p.unsignedInteger); break;
                    case CloudEventPlainParameter::kDouble: writer.WriteValue(p.number); break;
                    case CloudEventPlainParameter::kText: writer.SetStringValue(bytes + p.textOffset, p.textLength); break;
                }
                writer.EndMember();
            }
        }
    }

    void CloudServiceEventWithParam::WriteBody(JSONWrite& writer)
    {
        JSONWrite::Value* params = m_Parameters != nullptr ? &m_Parameters->GetCurrentNode() : nullptr;
        const bool hasDocument = params != nullptr && params->IsObject() && params->MemberCount() != 0;
        // Without parameters not even the key is written: the body is then just "ts".
        if (hasDocument || m_PlainCount != 0)
        {
            const bool keyed = !m_ParameterKey.empty();
            // With an empty key the parameters become direct members of the current node, beside
            // "ts". If a key is set but cannot be opened, the parameters stay in the event and
            // only the timestamp is written.
            if (!keyed || writer.BeginMember(m_ParameterKey.c_str(), 0))
            {
                if (hasDocument)
                {
                    // Moved: the values stay in this event's pool, which outlives the caller's output.
                    JSONWrite::Value& target = writer.GetCurrentNode();
                    for (JSONWrite::Value::MemberIterator it = params->MemberBegin(); it != params->MemberEnd(); ++it)
                        writer.AppendToNode(target, it->name.GetString(), it->value);
                    // The values were moved out above, so the object is emptied to keep a later
                    // write from listing its members again.
                    params->SetObject();
                }
                // Reads the event's stored bytes, so the clearing has to come after it.
                AppendPlainCloudEventParameters(*this, writer);
                ClearPlainParameters();
                if (keyed)
                    writer.EndMember();
            }
        }
        // Called last so that "ts" follows the parameters, the order that WritePlainCloudEventBody
        // also keeps.
        CloudServiceEvent::WriteBody(writer);
    }

    DataErrorEvent::DataErrorEvent()
        : CloudServiceEvent("error", 1)
    {
        // BuildDeleteFailedReport fills files[0] and files[1] without checking the size, so both
        // records must exist from the start.
        m_Params.files.resize(2);
    }

    DataErrorEvent::~DataErrorEvent() = default;

    // Here the timestamp comes first, then the fixed name and the details under "custom_params".
    // If that member cannot be opened, the body ends after the name.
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
            // The node has to become an array before the records are added, one "data" entry for
            // each file.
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
            // Version 0 assigns the bare name and ignores the prefix. The versioned form below
            // appends, so typeText must come in empty, as both calls in ToJson provide. Prefix
            // "a", name "b" and version 3 give "a.b.v3".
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
            // A plain CloudServiceEvent skips this block and gets its timestamp alone. The exact
            // type check also makes the static_cast valid.
            if (typeid(event) == typeid(CloudServiceEventWithParam))
            {
                CloudServiceEventWithParam& withParam = static_cast<CloudServiceEventWithParam&>(event);
                // HasParameterDocument is asked first because GetParameters would create a
                // document for an event that has none.
                JSONWrite::Value* params = withParam.HasParameterDocument() ? &withParam.GetParameters().GetCurrentNode() : nullptr;
                const size_t plainCount = withParam.GetPlainParameterCount();
                const bool hasDocument = params != nullptr && params->IsObject() && params->MemberCount() != 0;
                if (hasDocument || plainCount != 0)
                {
                    const bool keyed = !event.GetParameterKey().empty();
                    if (keyed)
                    {
                        writer.Key(event.GetParameterKey().c_str());
                        writer.StartObject();
                    }
                    if (hasDocument)
                    {
                        for (JSONWrite::Value::MemberIterator it = params->MemberBegin(); it != params->MemberEnd(); ++it)
                        {
                            // Passing the length keeps a key whole even if it contains a zero
                            // byte. Accept then replays the value, nested objects included, into
                            // the line's writer without a copy.
                            writer.Key(it->name.GetString(), it->name.GetStringLength());
                            it->value.Accept(writer);
                        }
                        params->SetObject();    // taken, as WriteBody takes them
                    }
                    // Points into the event's own storage, as do the parameter references in the
                    // loop, so nothing may be added or cleared until the loop ends.
                    const char* bytes = withParam.GetPlainParameterText();
                    for (size_t i = 0; i < plainCount; ++i)
                    {
                        const CloudEventPlainParameter& p = withParam.GetPlainParameter(i);
                        writer.Key(bytes + p.keyOffset, rapidjson::SizeType(p.keyLength));
                        switch (p.kind)
                        {
                            case CloudEventPlainParameter::kNull: writer.Null(); break;
                            case CloudEventPlainParameter::kBool: writer.Bool(p.boolean); break;
                            case CloudEventPlainParameter::kInt: writer.Int64(p.integer); break;
                            case CloudEventPlainParameter::kUint: writer.Uint64(p.unsignedInteger); break;
                            case CloudEventPlainParameter::kDouble: writer.Double(p.number); break;
                            case CloudEventPlainParameter::kText: writer.String(bytes + p.textOffset, rapidjson::SizeType(p.textLength)); break;
                        }
                    }
                    withParam.ClearPlainParameters();
                    if (keyed)
                        writer.EndObject();
                }
            }
            writer.Key("ts");
            writer.Uint64(event.GetTimestamp());
        }
    }

    void ToJson(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix)
    {
        // typeid on a reference to a polymorphic object gives its real class. A class derived from
        // either of these two does not match, so its own WriteBody is used through the document
        // route.
        const std::type_info& type = typeid(event);
        if (type == typeid(CloudServiceEvent) || type == typeid(CloudServiceEventWithParam))
        {
            // The type text on the stack when it is short (it nearly always is).
            char typeBuffer[128];
            size_t typeLength = 0;
            core::string longType;
            const char* typeText = typeBuffer;
            // Stays 0 for version 0, which keeps both the prefix and its dot out of the type.
            const size_t prefixLength = (version != 0 && prefix != nullptr) ? std::strlen(prefix) : 0;
            const size_t nameLength = event.GetName().size();
            // The 16 spare bytes cover the dot after the prefix, the ".v" and up to ten digits, 13
            // in all. Prefix and name may total 111 bytes, since 111 + 16 = 127 is below 128; at
            // 112 the string route is taken.
            if (prefixLength + nameLength + 16 < sizeof(typeBuffer))
            {
                if (prefixLength != 0)
                {
                    std::memcpy(typeBuffer, prefix, prefixLength);
                    typeBuffer[prefixLength] = '.';
                    typeLength = prefixLength + 1;
                }
                std::memcpy(typeBuffer + typeLength, event.GetName().data(), nameLength);
                typeLength += nameLength;
                if (version != 0)
                {
                    typeBuffer[typeLength++] = '.';
                    typeBuffer[typeLength++] = 'v';
                    // Ten digits hold the largest 32-bit value, 4294967295. Digits come out lowest
                    // first, so 207 is stored as 7, 0, 2 and then copied backwards.
                    char digits[10];
                    int count = 0;
                    for (uint32_t v = version; v != 0; v /= 10)
                        digits[count++] = char('0' + v % 10);
                    while (count > 0)
                        typeBuffer[typeLength++] = digits[--count];
                }
            }
            else
            {
                MakeCloudEventType(event, version, prefix, longType);
                typeText = longType.c_str();
                typeLength = longType.size();
            }

            // One document per event is enough: the line is written as it is made, into a buffer
            // (and a writer's level stack) each thread keeps from line to line.
            thread_local CloudEventLineBuffer buffer;
            thread_local CloudEventLineWriter writer(buffer);
            // Both objects still hold the thread's previous line. Clear drops its text while
            // keeping the memory, and Reset forgets that a root was already written, without which
            // the writer would not accept a second one.
            buffer.Clear();
            writer.Reset(buffer);
            writer.StartObject();
            writer.Key("type");
            // The stack buffer has no terminating zero, so the length must go with it.
            writer.String(typeText, rapidjson::SizeType(typeLength));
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
            // Copied out, because the buffer is overwritten by the next event this thread turns
            // into JSON.
            output.assign(buffer.GetString(), buffer.GetSize());
            return;
        }
        // Other events write their bodies through a document.
        core::string typeText;
        MakeCloudEventType(event, version, prefix, typeText);
        JSONWrite writer;
        writer.Transfer(typeText, "type");
        // For version 0 the body shares the root object with "type". Otherwise it goes under
        // "msg", and if that member cannot be opened the line carries the type alone.
        if (version == 0)
            event.WriteBody(writer);
        else if (writer.BeginMember("msg", 0))
        {
            event.WriteBody(writer);
            writer.EndMember();
        }
        writer.OutputToString(output);
    }

    // Files[0], named "e", describes the events and files[1], named "s", the session. A result of
    // 1 means that the item was deleted, so a report may hold one 1 and one 0. Version 0 gives the
    // type "error" with the details beside it.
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
