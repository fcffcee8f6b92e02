#pragma once

// Reads the exact layout of BinaryWriteTransfer back from a CachedStreamReader. Counts read from
// the data are checked against the bytes left before a container is resized: a count that cannot
// fit fails the reader (logged) and reads as 0.

#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/TransferBase.h"

class SerializedReferenceMapping;

class BinaryReadTransfer : public TransferBase
{
public:
    explicit BinaryReadTransfer(uint32_t flags = 0, MemLabelId label = kMemBaseObject)
        : TransferBase(flags), m_Label(label), m_ReferenceMapping(nullptr) {}

    // Reads [position, position + size) of the source.
    void SetupRead(CacheReaderBase* source, size_t position, size_t size) { m_Cache.Init(source, position, size); }
    // Ends the read and returns the final position.
    size_t EndRead() { return m_Cache.End(); }
    CachedStreamReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }
    void SetReferenceMapping(const SerializedReferenceMapping* mapping) { m_ReferenceMapping = mapping; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            TransferBasicData(data);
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
    void TransferBasicData(T& data) { m_Cache.Read(data); }
    void TransferBasicData(bool& data)
    {
        uint8_t value;
        m_Cache.Read(value);
        data = value != 0;
    }

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        typedef ArrayAdapter<C> Adapter;
        typedef typename Adapter::ElementType Element;
        uint32_t size;
        m_Cache.Read(size);
        size = CheckArrayCount(size, SerializeTraits<Element>::IsBasicType() ? sizeof(Element) : 1);
        if constexpr (SerializeTraits<Element>::IsBasicType() && !std::is_same<Element, bool>::value)
        {
            // The read fills every element, or zeroes what the stream cannot give: no zeroing
            // first (a font file or a mesh's bytes are megabytes).
            Adapter::ResizeForOverwrite(container, size);
            m_Cache.Read((void*)Adapter::Data(container), (size_t)size * sizeof(Element));
        }
        else
        {
            Adapter::Resize(container, size);
            Element* elements = Adapter::Data(container);
            for (uint32_t i = 0; i < size; ++i)
                Transfer(elements[i], "data");
        }
        m_Cache.Align();
    }

    template<class T>
    void TransferObjectRoot(T& object, const char* className) { object.Transfer(*this); }

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* data, size_t length) { m_Cache.Read(data, length); }

    // Raw bytes: the 32-bit count (checked against the bytes left), the bytes, padding.
    void TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    // Reads size bytes into data, or skips them when data is null; then aligns.
    void TransferTypelessData(uint32_t size, void* data);

    // The two fields of a reference, into the instance id.
    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);

    // A count of elements of at least elementSize bytes each that does not fit in the bytes left
    // fails the reader (logged) and becomes 0.
    uint32_t CheckArrayCount(uint32_t count, size_t elementSize);

private:
    CachedStreamReader m_Cache;
    MemLabelId m_Label;
    const SerializedReferenceMapping* m_ReferenceMapping;
};
