/*
 * Walks a stored type tree alongside the data it describes and gives each requested field its
 * stored position. SetupRead sets the range; from then on a BeginTransfer that finds its field
 * pushes it on m_Fields and EndTransfer pops it, so the top entry is where values are read.
 * m_Arrays holds the element counters of the open arrays. Each begin call that returns non-zero
 * needs its matching end call, and one that returns 0 must not have one.
 */
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/SerializedReferenceMapping.h"

#include <cstring>

namespace
{
    // Either flag makes a node's length depend on where it starts, since padding rounds positions
    // up to 4, so m_ByteSize alone cannot serve as an array stride.
    const uint32_t kAlignFlags = kTransferMetaAlignAfter | kTransferMetaChildAligns;

    inline bool HasFixedLayout(const TypeTreeNode* node)
    {
        return node->m_ByteSize != -1 && (node->m_MetaFlag & kAlignFlags) == 0;
    }
}

TypeTreeReadTransfer::TypeTreeReadTransfer(uint32_t flags, MemLabelId label)
    : TransferBase(flags), m_Label(label), m_ReferenceMapping(nullptr), m_BasePosition(0), m_Size(0),
      m_Fields(kMemSerialization), m_Arrays(kMemSerialization), m_DidReadLastProperty(false)
{
    m_Fields.reserve(64);
    m_Arrays.reserve(64);
}

void TypeTreeReadTransfer::SetupRead(const TypeTree& storedTree, CacheReaderBase* source, size_t position, size_t size)
{
    m_Root = storedTree.Root();
    m_BasePosition = position;
    m_Size = size;
    m_Fields.clear();
    m_Arrays.clear();
    m_Cache.Init(source, position, size);
}

void TypeTreeReadTransfer::SwapBytes(void* value, size_t size)
{
    SwapBytesInPlace(value, size);
}

const char* TypeTreeReadTransfer::GetCurrentStoredType() const
{
    return m_Fields.empty() ? "" : m_Fields.back().node.Type();
}

int32_t TypeTreeReadTransfer::GetCurrentStoredByteSize() const
{
    return m_Fields.empty() ? -1 : m_Fields.back().node.GetNode()->m_ByteSize;
}

size_t TypeTreeReadTransfer::GetCurrentDataPosition() const
{
    return m_Fields.empty() ? m_BasePosition : m_Fields.back().dataPosition;
}

size_t TypeTreeReadTransfer::SkipStoredNode(const TypeTreeIterator& node, size_t position)
{
    const TypeTreeNode* stored = node.GetNode();
    if (stored->m_ByteSize == -1 || (stored->m_MetaFlag & kTransferMetaChildAligns))
    {
        if (stored->IsArray())
        {
            uint32_t count = 0;
            m_Cache.ReadAt(position, count);
            if (ConvertEndianess())
                SwapBytes(&count, sizeof(count));
            position += 4;
            // The first child of an array node is its count, the second describes the element.
            TypeTreeIterator element = node.Children().Next();
            if (!element.IsNull() && count != 0)
            {
                const TypeTreeNode* elementNode = element.GetNode();
                if (HasFixedLayout(elementNode))
                {
                    position += (size_t)count * (size_t)elementNode->m_ByteSize;
                }
                else
                {
                    // Each variable element takes at least one byte: a count beyond the bytes left
                    // is corrupt data, not a reason to walk billions of elements.
                    size_t end = m_Cache.GetRangeEnd();
                    size_t left = position < end ? end - position : 0;
                    if ((size_t)count > left)
                    {
                        m_Cache.OutOfBoundsCheck(position, (size_t)count);
                        return end;
                    }
                    for (uint32_t i = 0; i < count && !m_Cache.IsFailed(); ++i)
                        position = SkipStoredNode(element, position);
                }
            }
        }
        else
        {
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                position = SkipStoredNode(child, position);
        }
    }
    else
    {
        position += (size_t)stored->m_ByteSize;
    }
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    if (stored->m_MetaFlag & kTransferMetaAlignAfter)
        position = (position + 3) & ~(size_t)3;
    return position;
}

int TypeTreeReadTransfer::BeginTransfer(const char* name, const char* typeName, TypeConverter* converter, int options)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    // The first call opens the root. Its name is only asserted and its type not compared, so the
    // result is 1 and no converter is looked up.
    if (m_Fields.empty())
    {
        if (!CommonStringEquals(m_Root.Name(), name))
            AssertMsg(false, "name != m_OldBaseType.Name()");
        OpenField root = { m_Root, typeName, m_BasePosition, 1, m_BasePosition, m_Root.Children() };
        m_Fields.push_back(root);
        return 1;
    }

    // This reference holds only until the push_back below, which can reallocate m_Fields.
    OpenField& parent = m_Fields.back();
    // The search resumes at the child found last, so fields requested in stored order cost one
    // pass: with a, b, c stored, asking for c after a skips only a and b.
    TypeTreeIterator child = parent.resumeChild;
    size_t position = parent.resumePosition;
    while (!child.IsNull() && !CommonStringEquals(child.Name(), name))
    {
        position = SkipStoredNode(child, position);
        child = child.Next();
    }
    if (child.IsNull())
    {
        // From the first child again, accepting former names of the field.
        bool renames = HasFieldRenames(parent.requestedType, name);
        child = parent.node.Children();
        position = parent.dataPosition;
        while (!child.IsNull())
        {
            const char* storedName = child.Name();
            // Only this second pass accepts former names, so a field stored under its current name
            // at or after the resume point wins over a former one.
            if (CommonStringEquals(storedName, name) || (renames && IsRegisteredFieldRename(parent.requestedType, name, storedName)))
                break;
            position = SkipStoredNode(child, position);
            child = child.Next();
        }
        if (child.IsNull())
            return 0;
    }
    // Saved before the element offset is added: for an array the resume point stays at element 0,
    // which the offsets here and in SetupFixedElement count from.
    parent.resumeChild = child;
    parent.resumePosition = position;

    const TypeTreeNode* node = child.GetNode();
    // In an array node a child other than the first is the element, and each request for it means
    // the next element in turn.
    if (parent.node.GetNode()->IsArray() && child != parent.node.Children() && !m_Arrays.empty())
    {
        OpenArray& array = m_Arrays.back();
        int32_t index = array.elementIndex;
        if (!HasFixedLayout(node))
        {
            int32_t at = 0;
            size_t elementPosition = position;
            // Continues from the last located element: with element 6 cached, element 7 costs one
            // skip instead of seven. The initial cachedIndex of 0x7FFFFFFF fails this test, so the
            // first lookup starts at element 0.
            if (array.cachedIndex <= index)
            {
                at = array.cachedIndex;
                elementPosition = (size_t)array.cachedPosition;
            }
            for (; at < index && !m_Cache.IsFailed(); ++at)
                elementPosition = SkipStoredNode(child, elementPosition);
            array.cachedIndex = index;
            array.cachedPosition = (int64_t)elementPosition;
            position = elementPosition;
        }
        else
        {
            position += (size_t)index * (size_t)node->m_ByteSize;
        }
        array.elementIndex = index + 1;
    }

    OpenField field = { child, typeName, position, 1, position, child.Children() };
    m_Fields.push_back(field);

    if (CommonStringEquals(child.Type(), typeName) || (options & 1))
    {
        if (node->m_ByteSize == -1)
            return 1;
        // 2 promises that elements lie back to back at m_ByteSize intervals, so an alignment flag
        // lowers the answer to 1.
        return (node->m_MetaFlag & kAlignFlags) == 0 ? 2 : 1;
    }
    if (converter != nullptr)
        *converter = FindTypeConverter(child.Type(), typeName);
    // The field stays open on -1 as well, so a converter can read at its position and the caller
    // still has to call EndTransfer.
    return -1;
}

void TypeTreeReadTransfer::EndTransfer()
{
    if (!m_Fields.empty())
        m_Fields.pop_back();
    // An absent field gets no EndTransfer, so the false set by BeginTransfer remains and
    // DidReadLastProperty tells the two cases apart.
    m_DidReadLastProperty = true;
}

int TypeTreeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, 0) == 0)
        return 0;
    TypeTreeIterator arrayNode = m_Fields.back().node;

    TypeConverter converter;
    int sizeResult = BeginTransfer("size", "int", &converter, 0);
    if (sizeResult > 0)
        ReadStoredValue(size);
    else if (sizeResult < 0 && converter != nullptr)
        converter(&size, *this);
    if (sizeResult != 0)
    {
        size_t countPosition = GetCurrentDataPosition();
        EndTransfer();
        // The elements follow the count; a count whose elements cannot fit in the bytes left
        // fails the reader and reads as 0, before the caller sizes anything by it.
        TypeTreeIterator element = arrayNode.Children().Next();
        uint64_t minimumSize = 1;
        if (!element.IsNull())
        {
            int32_t byteSize = element.GetNode()->m_ByteSize;
            // Variable elements count as 4 bytes and empty ones as 1, so a non-zero count always
            // needs some room.
            minimumSize = byteSize == -1 ? 4 : (byteSize > 0 ? (uint64_t)byteSize : 1);
        }
        size_t dataPosition = countPosition + 4;
        size_t end = m_Cache.GetRangeEnd();
        uint64_t left = dataPosition < end ? (uint64_t)(end - dataPosition) : 0;
        // The cast turns a negative count into a huge one that fails the same test: -1 becomes
        // 4294967295. A count of 100 with 12-byte elements needs 1200 bytes and reads as 0 if only
        // 400 are left.
        uint64_t needed = (uint64_t)(uint32_t)size * minimumSize;
        if (needed > left)
        {
            m_Cache.OutOfBoundsCheck(dataPosition, (size_t)needed);
            size = 0;
        }
    }

    OpenArray array = { 0, -1, 0x7FFFFFFF };
    m_Arrays.push_back(array);
    return 1;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    if (!m_Arrays.empty())
        m_Arrays.pop_back();
    EndTransfer();
}

// Moves the open element field to another index instead of closing and reopening it. Needs the
// element on top of m_Fields and its array directly below. With 12-byte elements starting at 100,
// index 3 lies at 136.
void TypeTreeReadTransfer::SetupFixedElement(int32_t index)
{
    OpenField& field = m_Fields.back();
    OpenField& arrayField = m_Fields[m_Fields.size() - 2];
    size_t first = arrayField.resumePosition;
    size_t position = first + (size_t)index * (size_t)field.node.GetNode()->m_ByteSize;
    field.dataPosition = position;
    field.resumePosition = position;
    field.resumeChild = field.node.Children();
    // The previous element's Transfer may have called SetVersion, so the default is restored.
    field.expectedVersion = 1;
    if (!m_Arrays.empty())
        m_Arrays.back().elementIndex = index + 1;
}

// The BeginTransfer that probes the element type in TransferArrayElements has already used up
// index 0; this rewinds so that the loop after it starts there again.
void TypeTreeReadTransfer::ResetArrayElementIndex()
{
    if (!m_Arrays.empty())
        m_Arrays.back().elementIndex = 0;
}

void TypeTreeReadTransfer::ReadFixedBlock(void* elements, size_t count, size_t elementSize)
{
    m_Cache.Seek(GetCurrentDataPosition());
    m_Cache.Read(elements, count * elementSize);
    if (elementSize > 1 && ConvertEndianess())
    {
        uint8_t* bytes = (uint8_t*)elements;
        for (size_t i = 0; i < count; ++i)
            SwapBytes(bytes + i * elementSize, elementSize);
    }
}

// Applies to the innermost open field and must come before IsCurrentVersion; without it the
// expected version is 1.
void TypeTreeReadTransfer::SetVersion(int version)
{
    if (!m_Fields.empty())
        m_Fields.back().expectedVersion = version;
}

bool TypeTreeReadTransfer::IsCurrentVersion() const
{
    if (m_Fields.empty())
        return true;
    return m_Fields.back().node.GetNode()->m_Version == m_Fields.back().expectedVersion;
}

bool TypeTreeReadTransfer::IsVersion(int version) const
{
    if (m_Fields.empty())
        return false;
    return m_Fields.back().node.GetNode()->m_Version == version;
}

bool TypeTreeReadTransfer::IsVersionSmallerOrEqual(int version) const
{
    if (m_Fields.empty())
        return false;
    return m_Fields.back().node.GetNode()->m_Version <= version;
}

void TypeTreeReadTransfer::ReadDirect(void* destination, size_t length)
{
    if (length == 0 || destination == nullptr)
        return;
    m_Cache.Read(destination, length);
}

// Unlike Transfer, an absent field empties data, since the count comes back as 0. The bytes are
// taken from the reader's cursor, so no other read may come between the size and the copy.
void TypeTreeReadTransfer::TransferTypeless(dynamic_array<uint8_t>& data, const char* name, uint32_t metaFlags)
{
    uint32_t size = 0;
    TransferTypelessSize(size, name, metaFlags);
    data.resize_uninitialized(size);
    ReadDirect(data.data(), size);
}

void TypeTreeReadTransfer::TransferTypelessSize(uint32_t& size, const char* name, uint32_t metaFlags)
{
    int32_t count = 0;
    if (BeginArrayTransfer(name, "TypelessData", count) != 0)
        EndArrayTransfer();
    size = (uint32_t)count;
}

void TypeTreeReadTransfer::TransferPPtrFields(int32_t& instanceID, uint32_t fieldMetaFlags)
{
    // With remapping, the stored file and path IDs are looked up in the mapping. Without it the
    // stored m_FileID is itself the instance ID, and the path ID is read and discarded.
    if (NeedsInstanceIDRemapping())
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
        const SerializedReferenceMapping& mapping = m_ReferenceMapping != nullptr ? *m_ReferenceMapping : GetDefaultSerializedReferenceMapping();
        instanceID = mapping.LocalIdentifierToInstanceID(fileID, pathID);
    }
    else
    {
        int64_t pathID = 0;
        Transfer(instanceID, "m_FileID");
        Transfer(pathID, "m_PathID");
    }
}
