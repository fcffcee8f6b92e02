#pragma once

// The JSON writing transfer: every Transfer adds one member to the current JSON object (nested
// objects for compound values, arrays for containers); OutputToString serializes the document.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

enum : uint32_t
{
    kJSONMetaOmitWithFlag = 0x80000,    // skipped when the transfer has kJSONTransferSkipOmitted
    kJSONMetaBoolean = 0x100,
    kJSONMetaHex64 = 0x1000000,
};
enum : uint32_t
{
    kJSONTransferFileIdentifiers = 0x1,
    kJSONTransferSkipOmitted = 0x2,
};
enum : uint32_t
{
    kJSONOutputPretty = 0x1,
};

class JSONWrite : public TransferBase
{
public:
    typedef rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>, rapidjson::CrtAllocator> Document;
    typedef rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<> > Value;

    explicit JSONWrite(uint32_t flags = 0);
    // The document allocates from this object's own pool buffer: it stays where it was made.
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }

    // Opens the member (false when it is left out), fills it through the current node, closes it.
    bool BeginMember(const char* name, uint32_t metaFlags, const char* typeName = nullptr);
    void EndMember();
    // The current node becomes an empty array (containers) or stays an object.
    void MakeArray() { m_Current->SetArray(); }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            // A plain value opens no node: it is written straight into its place in the parent,
            // where EndMember would have appended it (most members of a document are plain).
            if (IsOmitted(metaFlags))
                return;
            Value* parent = m_Current;
            Value unplaced;
            Value* slot = AppendSlot(*parent, name);
            m_Current = slot != nullptr ? slot : &unplaced;
            m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
            WriteValue(data);
            m_MetaFlags.pop_back();
            m_Current = parent;
            if (slot == nullptr)
                RejectValue(unplaced);
        }
        else
        {
            if (!BeginMember(name, metaFlags))
                return;
            SerializeTraits<T>::Transfer(data, *this);
            EndMember();
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data) { WriteValue(data); }

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        if constexpr (std::is_same_v<C, core::string>)
        {
            SetStringValue(container.c_str(), container.size());
        }
        else
        {
            typedef ArrayAdapter<C> Adapter;
            MakeArray();
            size_t size = Adapter::Size(container);
            auto* elements = Adapter::Data(container);
            for (size_t i = 0; i < size; ++i)
                Transfer(elements[i], "data");
        }
    }

    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);
    // {"instanceID": id}: object references held inside built-in values.
    void TransferInstanceIDReference(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);

    void SetVersion(int version);
    bool IsCurrentVersion() const { return true; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void Align() {}
    void SetStringValue(const char* text) { SetStringValue(text, std::strlen(text)); }
    void SetStringValue(const char* text, size_t length);
    // Adds a finished value to parent (an array: as its last element; an object: as a member).
    void AppendToNode(Value& parent, const char* name, Value& value);

    void OutputToString(core::string& out, uint32_t outputFlags = 0) const;

    Value& GetCurrentNode() { return *m_Current; }
    uint32_t GetCurrentMetaFlags() const { return m_MetaFlags.back(); }

    void WriteValue(bool value) { m_Current->SetBool(value); }
    void WriteValue(int8_t value) { m_Current->SetInt(value); }
    void WriteValue(int16_t value) { m_Current->SetInt(value); }
    void WriteValue(int32_t value) { m_Current->SetInt(value); }
    void WriteValue(uint8_t value);
    void WriteValue(uint16_t value) { m_Current->SetUint(value); }
    void WriteValue(uint32_t value) { m_Current->SetUint(value); }
    void WriteValue(int64_t value);
    void WriteValue(uint64_t value);
    void WriteValue(long long value) { WriteValue((int64_t)value); }
    void WriteValue(unsigned long long value) { WriteValue((uint64_t)value); }
    void WriteValue(char value) { m_Current->SetInt(value); }
    void WriteValue(float value) { WriteValue((double)value); }
    void WriteValue(double value) { m_Current->SetDouble(value == 0.0 ? 0.0 : value); }   // no signed zero

private:
    bool IsOmitted(uint32_t metaFlags) const
    {
        return (metaFlags & kJSONMetaOmitWithFlag) != 0 && (GetFlags() & kJSONTransferSkipOmitted) != 0;
    }
    void WriteHex64(const void* bytes);
    // A new null member (or element) at the end of parent for a plain value to be written into:
    // built in place, since a value built apart and copied in waits for its own stores. Null when
    // parent takes no members (the value is then rejected as AppendToNode rejects it).
    Value* AppendSlot(Value& parent, const char* name);
    void RejectValue(Value& value);

    // A small document (an event's parameters, a settings record) fits in the inline buffer, so
    // making one costs no heap block; larger ones grow in 32 KiB chunks, in which an object's
    // member array, the last block as its members are added, grows in place without a copy.
    static constexpr size_t kInlinePoolBytes = 1024;
    static constexpr size_t kPoolChunkBytes = 32768;
    alignas(8) char m_PoolBuffer[kInlinePoolBytes];
    rapidjson::CrtAllocator m_PoolBase;
    rapidjson::MemoryPoolAllocator<> m_Pool;
    Document m_Document;
    Value* m_Current;
    dynamic_array<uint32_t> m_MetaFlags;
    dynamic_array<Value*> m_Parents;
    dynamic_array<const char*> m_Names;
    // Nodes being filled; a member's value lives here until it is appended to its parent.
    std::deque<Value> m_Open;
};
