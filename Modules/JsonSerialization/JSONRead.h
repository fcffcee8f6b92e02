#pragma once

// The JSON reading transfer: parses the text once (iteratively, so nesting depth cannot exhaust
// the stack), then every Transfer looks its member up by name in the current JSON object and
// converts it into the variable; members no transfer asks for are ignored, absent ones leave
// their variables alone. Objects of more than a few members are looked up through a hash index
// built on their first lookup, so reading an object's fields costs linear time in their number.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

class JSONRead : public TransferBase
{
public:
    typedef rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>, rapidjson::CrtAllocator> Document;
    typedef rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<> > Value;

    // A NUL-terminated text.
    JSONRead(const char* text, uint32_t flags = 0);
    // The text's `length` bytes, all of them: a NUL among them is refused like any other
    // character that is not JSON, never taken as the end.
    JSONRead(const char* text, size_t length, uint32_t flags);

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    void ReadsJSON() const {}
    bool HasParseError() const { return m_ParseError; }
    // Where the text was refused (a byte offset) and the parser's reason; 0 and "" when it parsed.
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }
    const char* GetParseErrorReason() const;
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // Looks the member up in the current object and makes it current (false when absent).
    bool BeginMember(const char* name, uint32_t metaFlags, const char* typeName);
    void EndMember();

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if (!BeginMember(name, metaFlags, SerializeTraits<T>::GetTypeString()))
            return;
        if constexpr (SerializeTraits<T>::IsBasicType())
            ReadValue(data);
        else
            SerializeTraits<T>::Transfer(data, *this);
        EndMember();
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data) { ReadValue(data); }

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        if constexpr (std::is_same_v<C, core::string>)
            ReadString(container);
        else
            ReadArray(container);
    }

    // The current node into a container: null empties it; an array resizes it and converts each
    // element (no frame of their own); any other kind logs "Unexpected node type." and leaves it.
    template<class C>
    void ReadArray(C& container)
    {
        typedef ArrayAdapter<C> Adapter;
        typedef typename Adapter::ElementType Element;
        if (m_Current == nullptr || m_Current->IsNull())
        {
            Adapter::Resize(container, 0);
            return;
        }
        if (!m_Current->IsArray())
        {
            ReportUnexpectedNode();
            return;
        }
        Value* node = m_Current;
        const char* typeName = m_TypeName;
        Adapter::Resize(container, node->Size());
        size_t size = std::min<size_t>(Adapter::Size(container), node->Size());
        Element* elements = Adapter::Data(container);
        for (size_t i = 0; i < size; ++i)
        {
            m_Current = &(*node)[(rapidjson::SizeType)i];
            m_TypeName = SerializeTraits<Element>::GetTypeString();
            if constexpr (SerializeTraits<Element>::IsBasicType())
                ReadValue(elements[i]);
            else
                SerializeTraits<Element>::Transfer(elements[i], *this);
        }
        m_Current = node;
        m_TypeName = typeName;
    }

    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);

    // The data version of the value being read ("serializedVersion", 1 when absent).
    int LookupVersion();
    void SetVersion(int) {}
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int version) { return LookupVersion() <= version; }
    void Align() {}

    Value* GetCurrentNode() { return m_Current; }
    // Makes a node current without a lookup (elements of arrays); LeaveNode restores.
    void EnterNode(Value* node, const char* typeName);
    void LeaveNode();
    // The member of node (objects: by name; arrays: the element at the array cursor).
    Value* GetMemberNode(Value* node, const char* name);

    void ReadValue(bool& value);
    void ReadValue(int8_t& value) { value = (int8_t)ReadSigned32(); }
    void ReadValue(int16_t& value) { value = (int16_t)ReadSigned32(); }
    void ReadValue(int32_t& value) { value = ReadSigned32(); }
    void ReadValue(char& value) { value = (char)ReadSigned32(); }
    void ReadValue(uint8_t& value);
    void ReadValue(uint16_t& value) { value = (uint16_t)ReadUnsigned(); }
    void ReadValue(uint32_t& value) { value = ReadUnsigned(); }
    void ReadValue(int64_t& value);
    void ReadValue(uint64_t& value);
    void ReadValue(long long& value) { int64_t v = value; ReadValue(v); value = v; }
    void ReadValue(unsigned long long& value) { uint64_t v = value; ReadValue(v); value = v; }
    void ReadValue(float& value) { value = (float)ReadDouble(); }
    void ReadValue(double& value) { value = ReadDouble(); }
    void ReadString(core::string& value);
    // Logs "Unexpected node type." (a container member that is neither an array nor null).
    void ReportUnexpectedNode();
    uint32_t ReadUnsigned();
    int32_t ReadSigned32();
    double ReadDouble();

private:
    struct Frame
    {
        int32_t version;
        uint32_t metaFlags;
    };
    struct Saved
    {
        Value* node;
        const char* typeName;
    };

    Value* FindFieldNode(const char* typeName, Value* node, const char* name);
    void Parse(const char* text, size_t length);
    Value* FindIndexedMember(Value* object, const char* name, size_t length);

    // The member index of large objects: (object, name) -> the first member of that name.
    struct MemberKey
    {
        const Value* object;
        const char* name;
        size_t length;
    };
    struct MemberKeyHash
    {
        enum { kIndexShift = 3 };
        uint32_t operator()(const MemberKey& key) const
        {
            return ComputeHashMapXXH32(key.name, key.length) ^ PointerHashFunctor()(key.object);
        }
    };
    struct MemberKeyEqual
    {
        bool operator()(const MemberKey& a, const MemberKey& b) const
        {
            return a.object == b.object && a.length == b.length && std::memcmp(a.name, b.name, a.length) == 0;
        }
    };

    Document m_Document;
    Value* m_Current;
    const char* m_TypeName;
    bool m_DidReadLastProperty;
    bool m_ParseError;
    int m_ParseErrorCode;
    size_t m_ParseErrorOffset;
    uint32_t m_ArrayCursor;
    dynamic_array<Frame> m_Frames;
    dynamic_array<Saved> m_Saved;
    HashMap<MemberKey, Value*, MemberKeyHash, MemberKeyEqual> m_MemberIndex;
    PointerHashSet<const Value*> m_IndexedObjects;
    const Value* m_LastIndexed;
};
