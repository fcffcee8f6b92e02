#pragma once

// Builds the TypeTree that describes the layout the other backends produce: one node per field,
// named and typed, with byte sizes, versions, indices, meta flags and (for trees built from a live
// object) the byte offset of each field inside the object.

#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"

class TypeTreeBuildTransfer : public TransferBase
{
public:
    TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags = 0);

    // The object being described (offsets of fields inside it are recorded) and its managed
    // counterpart (offsets recorded with bit 31 set). Both may be empty.
    void SetObjectBase(const void* base, size_t size) { m_ObjectBase = (const uint8_t*)base; m_ObjectSize = size; }
    void SetManagedBase(const void* base, size_t size) { m_ManagedBase = (const uint8_t*)base; m_ManagedSize = size; }

    bool IsBuildingTypeTree() const { return true; }
    TypeTree& GetTypeTree() { return m_Tree; }
    // The node being built (null before the first BeginTransfer).
    TypeTreeNode* GetCurrentNode() { return m_HasCurrent ? &m_Tree.GetNode(m_Current) : nullptr; }
    TypeTreeIterator GetCurrentIterator() const { return m_HasCurrent ? TypeTreeIterator(&m_Tree, m_Current) : TypeTreeIterator(); }

    void BeginTransfer(const char* name, const char* typeName, const void* data, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t size, uint32_t metaFlags);
    void EndArrayTransfer();
    // Sets the byte size of the current node.
    void SetByteSize(int32_t size) { m_Tree.GetNode(m_Current).m_ByteSize = size; m_RunningOffset += size > 0 ? (size_t)size : 0; }
    // The version of the current node.
    void SetVersion(int version);
    void Align();

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        {
            DeclaredVersionScope scope(*this);
            SerializeTraits<T>::Transfer(data, *this);
        }
        EndTransfer();
    }

    template<class T>
    void TransferBasicData(T&) { SetByteSize((int32_t)sizeof(T)); }

    // The element is described once, from a default-constructed template.
    template<class C>
    void TransferSTLStyleArray(C& container, uint32_t metaFlags)
    {
        typedef typename ArrayAdapter<C>::ElementType Element;
        BeginArrayTransfer("Array", "Array", (int32_t)ArrayAdapter<C>::Size(container), metaFlags);
        Element element{};
        Transfer(element, "data");
        EndArrayTransfer();
        Align();
    }

    // "Base" typed with the class name around the object's routine.
    template<class T>
    void TransferObjectRoot(T& object, const char* className)
    {
        BeginTransfer("Base", className, &object, 0);
        {
            DeclaredVersionScope scope(*this);
            object.Transfer(*this);
        }
        EndTransfer();
    }

    // Raw bytes: an array node of type "TypelessData" with "UInt8" "data", then Align.
    void TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t size, void* data) {}

    // "m_FileID" ("int", 4 bytes) and "m_PathID" ("SInt64", 8 bytes) under the current node.
    void TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags = kTransferMetaReferenceFields);

private:
    // Open nodes from the root down, each with the last child closed under it (or -1).
    struct OpenNode
    {
        uint32_t node;
        int32_t lastClosedChild;
    };

    TypeTree& m_Tree;
    dynamic_array<OpenNode> m_Open;
    uint32_t m_Current;
    bool m_HasCurrent;
    const uint8_t* m_ObjectBase;
    size_t m_ObjectSize;
    const uint8_t* m_ManagedBase;
    size_t m_ManagedSize;
    int32_t m_NextIndex;
    size_t m_RunningOffset;
};
