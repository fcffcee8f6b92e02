#pragma once

// Reads data written under a stored TypeTree that may differ from the current layout: fields are
// found by name (or a registered former name), missing fields keep their values, fields stored in
// another type go through a TypeConverter, and under transfer flag 0x200 every value is
// byte-reversed. BeginTransfer answers 0 (absent), 1 (read member-wise), 2 (one fixed-size block)
// or -1 (stored type differs); the Transfer helpers below apply that protocol so that class
// routines never see it.

#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Serialization/TypeTree.h"

#include <type_traits>

class SerializedReferenceMapping;

class TypeTreeReadTransfer : public TransferBase
{
public:
    TypeTreeReadTransfer(uint32_t flags = 0, MemLabelId label = kMemBaseObject);

    // Reads the object stored at [position, position + size) of source under the stored tree.
    void SetupRead(const TypeTree& storedTree, CacheReaderBase* source, size_t position, size_t size);
    // Ends the read; returns the reader's final position.
    size_t EndRead() { return m_Cache.End(); }
    CachedStreamReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_Label; }
    void SetReferenceMapping(const SerializedReferenceMapping* mapping) { m_ReferenceMapping = mapping; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsConvertingTypeTree() const { return true; }

    // The protocol itself (see the header comment). options bit 0: a differing stored type name
    // counts as a match.
    int BeginTransfer(const char* name, const char* typeName, TypeConverter* converter, int options);
    void EndTransfer();
    // 0 when the array is absent (size keeps its value); else 1 with size read from the data and
    // checked against the bytes left.
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // Copies length bytes from the reader's cursor (nothing for 0 or a null destination).
    void ReadDirect(void* destination, size_t length);
    void Align() {}

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        TypeConverter converter;
        int result = BeginTransfer(name, typeName, &converter, SerializeTraits<T>::AllowTypeNameConversion() ? 1 : 0);
        if (result == 0)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T& data) { ReadStoredValue(data); }

    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        if constexpr (std::is_same<typename ArrayAdapter<C>::ElementType, uint8_t>::value)
            TransferUInt8Array(container, metaFlags);
        else if constexpr (std::is_same<typename ArrayAdapter<C>::ElementType, uint32_t>::value)
            TransferUInt32Array(container, metaFlags);
        else if constexpr (std::is_same<typename ArrayAdapter<C>::ElementType, core::string>::value)
            TransferStringArray(container, metaFlags);
        else
            TransferArrayElements(container, metaFlags);
    }

    // A byte array (raw blocks, "m_Data" of the packed bit vectors): bytes stored as "UInt8"
    // are copied as one block; elements stored in another type are converted one by one.
    template<class C>
    void TransferUInt8Array(C& container, uint32_t metaFlags = 0)
    {
        static_assert(std::is_same<typename ArrayAdapter<C>::ElementType, uint8_t>::value, "an array of bytes");
        TransferArrayElements(container, metaFlags);
    }

    // Arrays of "unsigned int" and of "string" elements (converted one by one when stored in
    // another type).
    template<class C>
    void TransferUInt32Array(C& container, uint32_t metaFlags = 0)
    {
        static_assert(std::is_same<typename ArrayAdapter<C>::ElementType, uint32_t>::value, "an array of uint32");
        TransferArrayElements(container, metaFlags);
    }
    template<class C>
    void TransferStringArray(C& container, uint32_t metaFlags = 0)
    {
        static_assert(std::is_same<typename ArrayAdapter<C>::ElementType, core::string>::value, "an array of strings");
        TransferArrayElements(container, metaFlags);
    }

    // The elements of an "Array" of "data" (its count checked against the bytes left).
    template<class C>
    void TransferArrayElements(C& container, uint32_t metaFlags)
    {
        typedef ArrayAdapter<C> Adapter;
        typedef typename Adapter::ElementType Element;
        typedef SerializeTraits<Element> Traits;
        int32_t size = (int32_t)Adapter::Size(container);
        if (BeginArrayTransfer("Array", "Array", size) == 0)
            return;
        Adapter::Resize(container, (size_t)size);
        Element* elements = Adapter::Data(container);
        if (size > 0)
        {
            TypeConverter converter;
            int result = BeginTransfer("data", Traits::GetTypeString(), &converter, Traits::AllowTypeNameConversion() ? 1 : 0);
            if (result == 2)
            {
                // Every element has the same fixed layout: element k lies at first + k * size.
                if constexpr (Traits::IsBasicType() && !std::is_same<Element, bool>::value)
                {
                    if (GetCurrentStoredByteSize() == (int32_t)sizeof(Element))
                    {
                        ReadFixedBlock(elements, (size_t)size, sizeof(Element));
                        EndTransfer();
                        EndArrayTransfer();
                        return;
                    }
                }
                for (int32_t i = 0; i < size; ++i)
                {
                    SetupFixedElement(i);
                    Traits::Transfer(elements[i], *this);
                }
                EndTransfer();
            }
            else
            {
                // Elements are found one by one (the element cache keeps a sequential walk linear).
                if (result != 0)
                    EndTransfer();
                ResetArrayElementIndex();
                if (result != 0)
                {
                    for (int32_t i = 0; i < size; ++i)
                        TransferWithTypeString(elements[i], "data", Traits::GetTypeString());
                }
            }
        }
        EndArrayTransfer();
    }

    // "Base" typed with the class name: absent leaves the object untouched, a differing type runs
    // the converter when one is registered.
    template<class T>
    void TransferObjectRoot(T& object, const char* className)
    {
        TypeConverter converter;
        int result = BeginTransfer("Base", className, &converter, 1);
        if (result == 0)
            return;
        if (result > 0)
            object.Transfer(*this);
        else if (converter != nullptr)
            converter(&object, *this);
        EndTransfer();
    }

    // Raw bytes: the stored count (0 when the field is absent), then the bytes from the cursor.
    void TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t size, void* data) { ReadDirect(data, size); }

    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);

    // For converters: the current field's stored type, position and value (read with the stored
    // width at its position, byte-reversed under flag 0x200).
    const char* GetCurrentStoredType() const;
    int32_t GetCurrentStoredByteSize() const;
    size_t GetCurrentDataPosition() const;
    template<class T>
    void ReadStoredValue(T& value)
    {
        if constexpr (std::is_same_v<T, int32_t>)
            m_Cache.ReadAtSInt32(GetCurrentDataPosition(), value);
        else if constexpr (std::is_same_v<T, double>)
            m_Cache.ReadAtDouble(GetCurrentDataPosition(), value);
        else
            m_Cache.ReadAt(GetCurrentDataPosition(), value);
        if (sizeof(T) > 1 && ConvertEndianess())
            SwapBytes(&value, sizeof(T));
    }
    void ReadStoredValue(bool& value)
    {
        uint8_t byte;
        m_Cache.ReadAt(GetCurrentDataPosition(), byte);
        value = byte != 0;
    }

    static void SwapBytes(void* value, size_t size);

private:
    struct OpenField
    {
        TypeTreeIterator node;
        const char* requestedType;
        size_t dataPosition;
        int32_t expectedVersion;
        size_t resumePosition;
        TypeTreeIterator resumeChild;
    };

    struct OpenArray
    {
        int32_t elementIndex;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    // Position after the stored data of node, which starts at position.
    size_t SkipStoredNode(const TypeTreeIterator& node, size_t position);
    void SetupFixedElement(int32_t index);
    void ResetArrayElementIndex();
    void ReadFixedBlock(void* elements, size_t count, size_t elementSize);

    CachedStreamReader m_Cache;
    MemLabelId m_Label;
    const SerializedReferenceMapping* m_ReferenceMapping;
    size_t m_BasePosition;
    size_t m_Size;
    TypeTreeIterator m_Root;
    dynamic_array<OpenField> m_Fields;
    dynamic_array<OpenArray> m_Arrays;
    bool m_DidReadLastProperty;
};
