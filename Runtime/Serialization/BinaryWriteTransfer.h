#pragma once

// Writes the fields in declaration order and exact layout (machine byte order, padding to 4 after
// containers and wherever the routine aligns) into a CachedStreamWriter.

#include "Runtime/Serialization/CachedStreamWriter.h"
#include "Runtime/Serialization/TransferBase.h"

class SerializedReferenceMapping;

class BinaryWriteTransfer : public TransferBase
{
public:
    explicit BinaryWriteTransfer(uint32_t flags = 0, int targetPlatform = kTransferTargetPlatformSelf)
        : TransferBase(flags), m_TargetPlatform(targetPlatform), m_Reserved(0), m_ReferenceMapping(nullptr) {}

    // Starts writing at position 0 of the sink.
    void SetupWrite(CacheWriterBase* sink) { m_Cache.Init(sink); }
    // Writes the final position to the sink.
    bool CompleteWriting() { return m_Cache.CompleteWriting(); }
    CachedStreamWriter& GetCachedWriter() { return m_Cache; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    void SetReferenceMapping(const SerializedReferenceMapping* mapping) { m_ReferenceMapping = mapping; }

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            m_Cache.Write(data);
        }
        else
        {
            DeclaredVersionScope scope(*this);
            SerializeTraits<T>::Transfer(data, *this);
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Write(data); }

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        typedef ArrayAdapter<C> Adapter;
        typedef typename Adapter::ElementType Element;
        int32_t size = (int32_t)Adapter::Size(container);
        m_Cache.Write(size);
        Element* elements = Adapter::Data(container);
        if constexpr (SerializeTraits<Element>::IsBasicType())
        {
            m_Cache.Write((const void*)elements, (size_t)size * sizeof(Element));
        }
        else
        {
            for (int32_t i = 0; i < size; ++i)
                Transfer(elements[i], "data");
        }
        m_Cache.Align();
    }

    // The object itself: its routine, nothing around it.
    template<class T>
    void TransferObjectRoot(T& object, const char* className) { object.Transfer(*this); }

    void Align() { m_Cache.Align(); }
    void WriteDirect(const void* data, size_t length) { m_Cache.Write(data, length); }

    // Raw bytes: the 32-bit count, the bytes, padding.
    void TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags = 0) { m_Cache.Write(size); }
    void TransferTypelessData(uint32_t size, void* data);

    // The two fields of a reference, from the instance id.
    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);

private:
    CachedStreamWriter m_Cache;
    int m_TargetPlatform;
    int m_Reserved;
    const SerializedReferenceMapping* m_ReferenceMapping;
};
