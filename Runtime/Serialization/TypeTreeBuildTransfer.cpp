/*
 * Turns a type's field-by-field transfer calls into tree nodes. Each BeginTransfer opens a node
 * under the current one and makes it current; the matching EndTransfer closes it and passes its
 * size and alignment mark up to the parent. Begin and end calls must therefore nest exactly, with
 * sizes set while their node is open. Field values are not read here, since the tree records
 * layout.
 */
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags)
    : TransferBase(flags), m_Tree(tree), m_Open(kMemTypeTree), m_Current(0), m_HasCurrent(false), m_ObjectBase(nullptr), m_ObjectSize(0),
      m_ManagedBase(nullptr), m_ManagedSize(0), m_NextIndex(0), m_RunningOffset(0)
{
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* data, uint32_t metaFlags)
{
    uint32_t node;
    if (!m_HasCurrent)
    {
        // The outermost call fills the root the tree already has instead of adding a node.
        node = 0;
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    }
    else
    {
        node = m_Tree.AddChild(TypeTreeIterator(&m_Tree, m_Current)).GetNodeIndex();
        // A child takes over its parent's flags, except the child-aligns mark, which describes the
        // parent's own children.
        uint32_t inherited = m_Tree.GetNode(m_Current).m_MetaFlag;
        m_Tree.GetNode(node).m_MetaFlag = (metaFlags | inherited) & ~(uint32_t)kTransferMetaChildAligns;
    }
    TypeTreeNode& created = m_Tree.GetNode(node);
    created.m_ByteSize = 0;
    created.m_TypeStrOffset = m_Tree.AssignString(typeName);
    created.m_NameStrOffset = m_Tree.AssignString(name);
    TypeTreeNode& stored = m_Tree.GetNode(node);
    if ((m_Flags & kTransferFlagSkipFlaggedIndices) && (stored.m_MetaFlag & kTransferMetaNoIndexWhenSkipping))
        stored.m_Index = -1;
    else
        stored.m_Index = m_NextIndex++;

    if (data != nullptr && m_ObjectBase != nullptr)
    {
        // A field outside both ranges, such as an array's element template, gets no offset.
        // Managed offset 16 is stored as 0x80000010.
        int64_t offset = (const uint8_t*)data - m_ObjectBase;
        int64_t managedOffset = m_ManagedBase != nullptr ? (const uint8_t*)data - m_ManagedBase : -1;
        if (offset >= 0 && (uint64_t)offset < m_ObjectSize)
            m_Tree.SetByteOffset(node, (int32_t)offset);
        else if (m_ManagedBase != nullptr && managedOffset >= 0 && (uint64_t)managedOffset < m_ManagedSize)
            m_Tree.SetByteOffset(node, (int32_t)((uint32_t)managedOffset | 0x80000000u));
    }
    OpenNode open = { node, -1 };
    m_Open.push_back(open);
    m_Current = node;
    m_HasCurrent = true;
}

void TypeTreeBuildTransfer::EndTransfer()
{
    m_Open.pop_back();
    if (m_Open.empty())
    {
        m_HasCurrent = false;
        m_Current = 0;
        return;
    }
    uint32_t childIndex = m_Current;
    OpenNode& parent = m_Open.back();
    TypeTreeNode& child = m_Tree.GetNode(childIndex);
    TypeTreeNode& parentNode = m_Tree.GetNode(parent.node);
    // A variable size spreads upwards: one -1 child makes the parent -1, and later children keep
    // it so. Otherwise sizes add up from 0, as in TransferPPtrFields, where 4 + 8 gives the parent
    // 12 bytes.
    if (child.m_ByteSize == -1 || parentNode.m_ByteSize == -1)
        parentNode.m_ByteSize = -1;
    else
        parentNode.m_ByteSize += child.m_ByteSize;
    if (child.m_MetaFlag & kTransferMetaChildAligns)
        parentNode.m_MetaFlag |= kTransferMetaChildAligns;
    parent.lastClosedChild = (int32_t)childIndex;
    m_Current = parent.node;
}

void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t size, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNode(m_Current).m_TypeFlags |= TypeTreeNode::kFlagIsArray;
    BeginTransfer("size", "int", nullptr, 0);
    SetByteSize(4);
    EndTransfer();
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    // The size gathered so far covers one element, not the real count, so it is replaced before
    // EndTransfer carries -1 to the ancestors.
    m_Tree.GetNode(m_Current).m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    TransferBase::SetVersion(version);
    if (m_HasCurrent)
        m_Tree.GetNode(m_Current).m_Version = (int16_t)version;
}

void TypeTreeBuildTransfer::Align()
{
    m_RunningOffset = (m_RunningOffset + 3) & ~(size_t)3;
    // The mark goes on the child closed last, since the alignment follows that field; with no
    // closed child there is nothing to mark.
    if (!m_HasCurrent || m_Open.back().lastClosedChild < 0)
        return;
    m_Tree.GetNode((uint32_t)m_Open.back().lastClosedChild).m_MetaFlag |= kTransferMetaAlignAfter;
    m_Tree.GetNode(m_Current).m_MetaFlag |= kTransferMetaChildAligns;
}

void TypeTreeBuildTransfer::TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags)
{
    uint32_t size = (uint32_t)data.size();
    TransferTypelessSize(size, name, metaFlags);
}

void TypeTreeBuildTransfer::TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", (int32_t)size, metaFlags);
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    SetByteSize(1);
    EndTransfer();
    EndArrayTransfer();
    // Comes after the array node is closed, so that Align marks that node within its parent and
    // not the bytes inside it.
    Align();
}

void TypeTreeBuildTransfer::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    BeginTransfer("m_FileID", "int", nullptr, fieldMetaFlags);
    SetByteSize(4);
    EndTransfer();
    BeginTransfer("m_PathID", "SInt64", nullptr, fieldMetaFlags);
    SetByteSize(8);
    EndTransfer();
}
