/*
 * Gives callers one file interface over a FileEntryData, whose accessor does the actual work.
 * FileAccessor keeps its own entry, passes each call on to that entry's handler, and reports
 * failure or zero when there is none. The adapter in the second half lets an IFile act as such a
 * handler: CreateFileEntryForFile wraps the file, Open stores it in the entry, later calls fetch
 * it from there, and Close ends the adapter's life. An entry therefore has to be opened before it
 * is read or written, and closed to release what its handler holds.
 */
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/IFile.h"

FileAccessor::FileAccessor()
    : m_Open(false)
{
}

FileAccessor::~FileAccessor()
{
    // The adapter below clears the entry's accessor when it closes, so after an explicit Close the
    // null check keeps this from calling a freed handler.
    if (m_Open && m_Entry.GetAccessor() != nullptr)
        m_Entry.GetAccessor()->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntryData& entry, int permission, int behaviour)
{
    // A second open closes the first: assigning the entry drops its open state.
    if (m_Open && m_Entry.GetAccessor() != nullptr)
        m_Entry.GetAccessor()->Close(m_Entry);
    m_Entry = entry;
    // Set before the handler's Open, which may fail. The adapter is freed only by its Close, so
    // even a failed open must reach Close later, through the destructor or the next open.
    m_Open = true;
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    if (accessor == nullptr)
        return false;
    return accessor->Open(m_Entry, permission, behaviour);
}

// Takes over an entry that is already open: the handle goes into private word 1 and the handler's
// Open is not called. From then on this object closes it like one it opened itself. For an entry
// using the adapter below, the handle must be an IFile pointer, since that is what the word is
// cast back to.
void FileAccessor::AdoptOpenEntry(const FileEntryData& entry, void* openHandle)
{
    if (m_Open && m_Entry.GetAccessor() != nullptr)
        m_Entry.GetAccessor()->Close(m_Entry);
    m_Entry = entry;
    m_Entry.SetPrivateWord(1, openHandle);
    m_Open = true;
}

bool FileAccessor::Open(const char* path, int permission, int behaviour)
{
    // The local entry may go out of scope afterwards because the other overload assigns it to
    // m_Entry.
    FileEntryData entry(path);
    return Open(entry, permission, behaviour);
}

bool FileAccessor::Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    if (accessor == nullptr)
    {
        // The count is set to 0 as well, so a caller that looks only at the count does not use a
        // stale value. The other read and write methods do the same.
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    return accessor->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    if (accessor == nullptr)
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    return accessor->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool FileAccessor::Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    if (accessor == nullptr)
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return false;
    }
    return accessor->Write(m_Entry, size, data, bytesWritten);
}

bool FileAccessor::WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    if (accessor == nullptr)
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return false;
    }
    return accessor->WriteAt(m_Entry, position, size, data, bytesWritten);
}

bool FileAccessor::Seek(std::int64_t offset, int origin)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    return accessor != nullptr && accessor->Seek(m_Entry, offset, origin);
}

bool FileAccessor::SetLength(std::uint64_t size)
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    return accessor != nullptr && accessor->SetLength(m_Entry, size);
}

std::uint64_t FileAccessor::GetPosition()
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    return accessor != nullptr ? accessor->GetPosition(m_Entry) : 0;
}

// Without an accessor the result is 0, the same as for an empty file, so 0 alone does not show
// that a file is open.
std::uint64_t FileAccessor::GetSize()
{
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    return accessor != nullptr ? accessor->GetSize(m_Entry) : 0;
}

// Closing something that was never opened succeeds. After an open whose entry had no accessor, the
// result is false.
bool FileAccessor::Close()
{
    if (!m_Open)
        return true;
    FileAccessorHandler* accessor = m_Entry.GetAccessor();
    return accessor != nullptr && accessor->Close(m_Entry);
}

// ---------------------------------------------------------------------------------------------
// Adapter of an IFile: the accessor of an entry made by CreateFileEntryForFile. The file is found
// through the entry's private word 1 once open; the adapter frees itself on Close.

namespace
{
    // Lives on the heap and belongs to the entry that points to it. Open and Close use m_File; the
    // other operations use the file in the entry's private word, so they fail or return 0 when
    // that word is null.
    class IFileAdapter : public FileAccessorHandler
    {
    public:
        IFileAdapter(IFile* file, MemLabelId label, bool ownsFile)
            : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

        bool Open(FileEntryData& entry, int permission, int behaviour) override
        {
            // Permission and behaviour are not passed on; how the file may be used is up to the
            // IFile itself. On failure the private word stays as it was, so the file does not
            // become reachable through the entry.
            if (m_File == nullptr || !m_File->Open())
                return false;
            entry.SetPrivateWord(1, m_File);
            return true;
        }

        bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override
        {
            IFile* file = FileOf(entry);
            if (file == nullptr)
                return NothingRead(bytesRead);
            return file->ReadAt(position, size, buffer, bytesRead);
        }

        bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override
        {
            IFile* file = FileOf(entry);
            if (file == nullptr)
                return NothingRead(bytesRead);
            return file->Read(size, buffer, bytesRead);
        }

        bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override
        {
            IFile* file = FileOf(entry);
            if (file == nullptr)
                return NothingRead(bytesWritten);
            return file->WriteAt(position, size, data, bytesWritten);
        }

        bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override
        {
            IFile* file = FileOf(entry);
            if (file == nullptr)
                return NothingRead(bytesWritten);
            return file->Write(size, data, bytesWritten);
        }

        bool Close(FileEntryData& entry) override
        {
            bool result = true;
            // A file that is not owned is neither closed nor deleted here, only let go, and the
            // result is then true.
            if (m_OwnsFile && m_File != nullptr)
            {
                result = m_File->Close();
                // Uses the adapter's own label, so an owned file must have been allocated with the
                // label given to CreateFileEntryForFile.
                ZOLVA_DELETE(m_File, m_Label);
            }
            m_File = nullptr;
            entry.SetPrivateWord(1, nullptr);
            // Must come before the delete below, so that this entry does not keep a pointer to a
            // freed adapter. Only the entry passed in is cleared; another copy of it must not be
            // used after this.
            entry.SetAccessor(nullptr);
            // Copied to a local because the member is destroyed together with the object. For the
            // same reason nothing after the delete may touch a member, and the result is a local
            // too.
            const MemLabelId label = m_Label;
            ZOLVA_DELETE(this, label);
            return result;
        }

        bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override
        {
            IFile* file = FileOf(entry);
            return file != nullptr && file->Seek(offset, origin);
        }

        std::uint64_t GetPosition(FileEntryData& entry) override
        {
            IFile* file = FileOf(entry);
            return file != nullptr ? file->GetPosition() : 0;
        }

        bool SetLength(FileEntryData& entry, std::uint64_t size) override
        {
            IFile* file = FileOf(entry);
            return file != nullptr && file->SetLength(size);
        }

        std::uint64_t GetSize(FileEntryData& entry) override
        {
            IFile* file = FileOf(entry);
            return file != nullptr ? file->GetSize() : 0;
        }

    private:
        // The word holds a void pointer made from an IFile pointer, and this cast is valid only
        // for exactly that type. A pointer to a derived class must be converted to IFile before it
        // is stored.
        static IFile* FileOf(FileEntryData& entry) { return static_cast<IFile*>(entry.GetPrivateWord(1)); }
        // Serves the write methods as well; the count pointer may be null.
        static bool NothingRead(std::uint64_t* count)
        {
            if (count != nullptr)
                *count = 0;
            return false;
        }

        IFile* m_File;
        MemLabelId m_Label;
        // Decides whether Close also closes and deletes m_File.
        bool m_OwnsFile;
    };
}

// With ownsFile true, the file passes to the adapter and the caller must not delete it. With
// false, the caller keeps it alive until the entry is closed. A null file is accepted here, but
// opening the entry then fails.
FileEntryData CreateFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    entry.SetAccessor(ZOLVA_NEW(IFileAdapter, label)(file, label, ownsFile));
    return entry;
}
