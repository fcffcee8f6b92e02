// NaN and the infinities are written as words; set as the library's default because its pretty
// writer does not pass a flags argument on to its base.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS rapidjson::kWriteNanAndInfFlag

#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

JSONWrite::JSONWrite(uint32_t flags)
    : TransferBase(flags)
    , m_Pool(m_PoolBuffer, sizeof(m_PoolBuffer), kPoolChunkBytes, &m_PoolBase)
    , m_Document(rapidjson::kObjectType, &m_Pool)
    , m_Current(nullptr)
    , m_MetaFlags(kMemTempAlloc)
    , m_Parents(kMemTempAlloc)
    , m_Names(kMemTempAlloc)
{
    m_Current = &m_Document;
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(0);
}

bool JSONWrite::BeginMember(const char* name, uint32_t metaFlags, const char*)
{
    if ((metaFlags & kJSONMetaOmitWithFlag) != 0 && (GetFlags() & kJSONTransferSkipOmitted) != 0)
        return false;
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    m_Parents.push_back(m_Current);
    m_Names.push_back(name);
    m_Open.emplace_back(rapidjson::kObjectType);
    m_Current = &m_Open.back();
    return true;
}

void JSONWrite::EndMember()
{
    Value* parent = m_Parents.back();
    AppendToNode(*parent, m_Names.back(), m_Open.back());
    m_Open.pop_back();
    m_Names.pop_back();
    m_Parents.pop_back();
    m_MetaFlags.pop_back();
    m_Current = parent;
}

void JSONWrite::AppendToNode(Value& parent, const char* name, Value& value)
{
    Document::AllocatorType& allocator = m_Document.GetAllocator();
    if (parent.IsArray())
        parent.PushBack(value, allocator);
    else if (parent.IsObject())
        parent.AddMember(Value(name, allocator), value, allocator);
    else
    {
        ErrorString("Unexpected node type.");
        value.SetNull();
    }
}

void JSONWrite::SetStringValue(const char* text, size_t length)
{
    m_Current->SetString(text, (rapidjson::SizeType)length, m_Document.GetAllocator());
}

void JSONWrite::SetVersion(int version)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", version);
    Document::AllocatorType& allocator = m_Document.GetAllocator();
    if (m_Current->IsObject())
        m_Current->AddMember("serializedVersion", Value(text, allocator), allocator);
}

void JSONWrite::WriteValue(uint8_t value)
{
    if ((m_MetaFlags.back() & kJSONMetaBoolean) != 0)
        m_Current->SetBool(value != 0);
    else
        m_Current->SetUint(value);
}

void JSONWrite::WriteHex64(const void* bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    char text[17];
    for (int i = 0; i < 8; ++i)
    {
        text[2 * i] = kDigits[b[i] >> 4];
        text[2 * i + 1] = kDigits[b[i] & 15];
    }
    text[16] = 0;
    SetStringValue(text, 16);
}

void JSONWrite::WriteValue(int64_t value)
{
    if ((m_MetaFlags.back() & kJSONMetaHex64) != 0)
        WriteHex64(&value);
    else
        m_Current->SetInt64(value);
}

void JSONWrite::WriteValue(uint64_t value)
{
    if ((m_MetaFlags.back() & kJSONMetaHex64) != 0)
        WriteHex64(&value);
    else
        m_Current->SetUint64(value);
}

void JSONWrite::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if ((GetFlags() & kJSONTransferFileIdentifiers) != 0)
        GetDefaultSerializedReferenceMapping().InstanceIDToLocalIdentifier(instanceID, fileID, pathID);
    Transfer(fileID, "m_FileID", fieldMetaFlags);
    Transfer(pathID, "m_PathID", fieldMetaFlags);
}

void JSONWrite::TransferInstanceIDReference(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (!BeginMember(name, metaFlags))
        return;
    Transfer(instanceID, "instanceID");
    EndMember();
}

namespace
{
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> Buffer;
}

void JSONWrite::OutputToString(core::string& out, uint32_t outputFlags) const
{
    Buffer buffer;
    if ((outputFlags & kJSONOutputPretty) != 0)
    {
        rapidjson::PrettyWriter<Buffer> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<Buffer> writer(buffer);
        m_Document.Accept(writer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
