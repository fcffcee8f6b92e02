/*
 * Binds a path to the handler that claims it and forwards operations to that handler, or to its
 * accessor for the size. Reset makes the binding: it lets go of the old owner, stores the path,
 * asks the global FileSystem for a handler and has that handler attach the entry. Copies attach to
 * the source's owner instead of searching again, and destruction releases the entry from its
 * owner. The second half is the block storage for folder listings, whose record pointers stay
 * valid until clear or destruction.
 */
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    void ReportPathTooLong(const char* path, size_t length)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
            "File path is too long (%zu characters, at most %d): '%.64s...'", length, static_cast<int>(kMaxFileEntryPathLength), path);
    }
}

// A "/" wins even when a "\" comes later: "a/b\c" gives "b\c". A path that ends in "/" gives an
// empty string, not null. The result points into the caller's string.
const char* GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// length excludes the terminator; counting it would make an ordinary C string fail. A null path
// passes.
bool IsPathWithoutNul(const char* path, size_t length)
{
    if (path == nullptr || std::memchr(path, '\0', length) == nullptr)
        return true;
    LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "File path holds a NUL byte: '%s'", path);
    return false;
}

FileEntryData::FileEntryData()
    : m_Owner(nullptr), m_Accessor(nullptr), m_Private { nullptr, nullptr }, m_Error(kFileEntryNoError)
{
    m_Path[0] = '\0';
}

FileEntryData::FileEntryData(const char* path)
    : FileEntryData()
{
    Reset(path);
}

FileEntryData::FileEntryData(const FileEntryData& other)
    : FileEntryData()
{
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Owner = other.m_Owner;
    m_Accessor = other.m_Accessor;
    if (m_Owner != nullptr)
        m_Owner->AttachEntry(*this);
    // Set again because AttachEntry may have changed it, and the copy has to match its source for
    // SameHandlerAs.
    m_Accessor = other.m_Accessor;
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Self-assignment must stop here: going on would release the entry and clear its private
    // words.
    if (this == &other)
        return *this;
    Release();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Owner = other.m_Owner;
    m_Accessor = other.m_Accessor;
    m_Private[0] = nullptr;
    m_Private[1] = nullptr;
    m_Error = kFileEntryNoError;
    if (m_Owner != nullptr)
        m_Owner->AttachEntry(*this);
    m_Accessor = other.m_Accessor;
    return *this;
}

FileEntryData::~FileEntryData()
{
    Release();
}

// Leaves m_Owner and the other fields as they are, so a caller that goes on using the entry must
// overwrite them at once, or the owner would be asked to release it twice.
void FileEntryData::Release()
{
    if (m_Owner != nullptr)
        m_Owner->ReleaseEntry(*this);
}

bool FileEntryData::Reset(const char* path)
{
    // path must not point into this entry's own m_Path, which is emptied before path is read.
    Release();
    m_Owner = nullptr;
    m_Accessor = nullptr;
    m_Private[0] = nullptr;
    m_Private[1] = nullptr;
    m_Error = kFileEntryNoError;
    m_Path[0] = '\0';
    if (path == nullptr)
        return true;

    // Refuse instead of cutting: a cut path names a different file.
    const size_t length = std::strlen(path);
    if (length > kMaxFileEntryPathLength)
    {
        ReportPathTooLong(path, length);
        m_Error = kFileEntryOtherFailure;
        return false;
    }
    std::memcpy(m_Path, path, length + 1);
    for (char* p = m_Path; *p != '\0'; ++p)
        if (*p == '\\')
            *p = '/';

    // The search sees the path as the caller wrote it, while the handler attaches an entry whose
    // m_Path already has forward slashes. Without a handler the entry keeps its path and Reset
    // still returns true.
    FileSystemHandler* handler = GetFileSystem().FindHandler(path);
    if (handler != nullptr)
        handler->AttachEntry(*this);
    return true;
}

bool FileEntryData::Exists()
{
    return m_Owner != nullptr && m_Owner->Exists(*this);
}

bool FileEntryData::IsDirectory()
{
    return m_Owner != nullptr && m_Owner->IsDirectory(*this);
}

bool FileEntryData::DirectoryExists()
{
    return m_Owner != nullptr && m_Owner->IsDirectory(*this) && m_Owner->Exists(*this);
}

bool FileEntryData::CreateFile()
{
    return m_Owner != nullptr && m_Owner->CreateFile(*this);
}

bool FileEntryData::CreateDirectory()
{
    return m_Owner != nullptr && m_Owner->CreateDirectory(*this);
}

bool FileEntryData::Delete(bool recursive)
{
    return m_Owner != nullptr && m_Owner->Delete(*this, recursive);
}

bool FileEntryData::SetFlags(std::uint32_t mask, std::uint32_t value)
{
    return m_Owner != nullptr && m_Owner->SetFlags(*this, mask, value);
}

bool FileEntryData::SetLength(std::uint64_t length)
{
    return m_Owner != nullptr && m_Owner->SetLength(*this, length);
}

bool FileEntryData::IsLocked()
{
    return m_Owner != nullptr && m_Owner->IsLocked(*this);
}

bool FileEntryData::IsSymLink()
{
    return m_Owner != nullptr && m_Owner->IsSymLink(*this);
}

bool FileEntryData::IsReadOnly()
{
    return m_Owner != nullptr && m_Owner->IsReadOnly(*this);
}

DateTime FileEntryData::GetModificationDate()
{
    return m_Owner != nullptr ? m_Owner->GetModificationDate(*this) : DateTime();
}

bool FileEntryData::GetPhysicalLocation(core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    return m_Owner != nullptr && m_Owner->GetPhysicalLocation(*this, outPath, outOffset, outSize);
}

bool FileEntryData::HasContent()
{
    if (m_Owner == nullptr || !DirectoryExists())
        return false;
    FileEntryInfoList list(kMemDynamicArray);
    std::uint64_t total = 0;
    return m_Owner->Enumerate(*this, list, false, total, 0) && !list.empty();
}

std::uint64_t FileEntryData::GetSize()
{
    return m_Accessor != nullptr ? m_Accessor->GetSize(*this) : 0;
}

std::int64_t FileEntryData::Size()
{
    if (m_Owner == nullptr || !m_Owner->Exists(*this) || m_Owner->IsDirectory(*this))
        return -1;
    return static_cast<std::int64_t>(GetSize());
}

bool FileEntryData::Lock(int mode, FileAccessor* accessor)
{
    if (m_Owner == nullptr || !m_Owner->Lock(*this, mode))
        return false;
    if (accessor != nullptr)
    {
        // The open handle moves to the accessor, which closes it.
        void* handle = m_Private[1];
        // Cleared before the entry is handed over, so AdoptOpenEntry gets the handle through its
        // own argument. Without an accessor the handle stays in word 1.
        m_Private[1] = nullptr;
        accessor->AdoptOpenEntry(*this, handle);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

FileEntryInfoList::FileEntryInfoList(MemLabelId label)
    : m_Label(label), m_Blocks(nullptr), m_BlockCount(0), m_BlockCapacity(0), m_Size(0)
{
}

FileEntryInfoList::~FileEntryInfoList()
{
    clear();
    if (m_Blocks != nullptr)
        FreeWithLabel(m_Blocks, m_Label);
}

FileEntryInfo* FileEntryInfoList::Append()
{
    // True when the existing blocks are full, and also for an empty list (0 == 0). Record 32 then
    // goes to block 1, slot 0.
    if (m_Size == m_BlockCount * kBlockSize)
    {
        if (m_BlockCount == m_BlockCapacity)
        {
            // The pointer table grows 4, 8, 16 and so on; 4 blocks hold 128 records. Just this
            // table is reallocated, so records keep their addresses.
            const size_t capacity = m_BlockCapacity == 0 ? 4 : m_BlockCapacity * 2;
            FileEntryInfo** blocks = static_cast<FileEntryInfo**>(ReallocWithLabel(m_Blocks, capacity * sizeof(FileEntryInfo*), kDefaultMemoryAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (blocks == nullptr)
                return nullptr;
            // Stored before the block is allocated: if that allocation fails, the list stays
            // consistent and a later Append can try again.
            m_Blocks = blocks;
            m_BlockCapacity = capacity;
        }
        FileEntryInfo* block = static_cast<FileEntryInfo*>(MallocWithLabel(kBlockSize * sizeof(FileEntryInfo), kDefaultMemoryAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (block == nullptr)
            return nullptr;
        m_Blocks[m_BlockCount++] = block;
    }
    FileEntryInfo* info = &m_Blocks[m_Size / kBlockSize][m_Size % kBlockSize];
    ++m_Size;
    info->path[0] = '\0';
    info->modificationDate = DateTime();
    info->isDirectory = false;
    info->isSymLink = false;
    info->isHidden = false;
    return info;
}

// Keeps the pointer table and its capacity for reuse. Blocks are freed without running
// destructors, so FileEntryInfo must not gain a member that needs one.
void FileEntryInfoList::clear()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
        FreeWithLabel(m_Blocks[i], m_Label);
    m_BlockCount = 0;
    m_Size = 0;
}
