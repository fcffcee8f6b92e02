// Whole-entry copy and move across handlers: a rename or handler copy when one handler owns both
// sides, else a streamed copy (folders recursively) followed by a delete of the source, with a
// backup of the destination and rollback on failure.

#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
    // Upper bound for one read: a file of 150000 bytes is copied in pieces of 65536, 65536 and
    // 18928 bytes, while a smaller file gets a buffer of just its own size.
    const std::uint64_t kCopyBufferSize = 65536;

    void ReportCleanupFailure(const FileEntryData& from, const FileEntryData& to)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
            "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", from.GetPath(), to.GetPath());
    }

    void ReportRollbackFailure(const FileEntryData& from, const FileEntryData& to, const char* backupPath)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
            "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
            from.GetPath(), to.GetPath(), backupPath);
    }

    bool IsMoveFallbackError(int error)
    {
        return error == kFileEntryDifferentHandlers || error == kFileEntryNotSupported;
    }

    // Deletes what a failed move left at the destination. Only a destination that is still there
    // afterwards is worth a report: a copy that failed before creating anything leaves nothing.
    void CleanUpDestination(FileEntryData& from, FileEntryData& to, bool recursive)
    {
        FileSystemHandler* owner = to.GetOwner();
        if (owner == nullptr)
            return;
        if (!owner->Delete(to, recursive) && owner->Exists(to))
            ReportCleanupFailure(from, to);
    }

    // Writes all of data, going on after short writes; false when a write fails or stores nothing.
    bool WriteFully(FileAccessor& file, const char* data, std::uint64_t size)
    {
        std::uint64_t done = 0;
        while (done < size)
        {
            std::uint64_t written = 0;
            if (!file.Write(size - done, data + done, &written) || written == 0)
                return false;
            done += written;
        }
        return true;
    }

    // Copies as many bytes as the source reports once it is open. A failure can leave a partial
    // destination behind; MoveByCopying removes it, while a direct caller of Copy has to do so
    // itself. Early returns rely on the FileAccessor destructors to close both files.
    bool StreamCopy(FileEntryData& from, FileEntryData& to)
    {
        FileAccessor source;
        FileAccessor destination;
        // Source first, so that an unreadable source fails before the destination is created or
        // truncated.
        if (!source.Open(from, kFilePermissionRead))
            return false;
        if (!destination.Open(to, kFilePermissionWrite))
            return false;

        const std::uint64_t size = source.GetSize();
        if (size == 0)
        {
            destination.Close();
            return true;
        }

        const std::uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
        char* buffer = static_cast<char*>(MallocWithLabel(static_cast<size_t>(bufferSize), kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (buffer == nullptr)
            return false;

        bool ok = true;
        std::uint64_t copied = 0;
        while (copied < size)
        {
            const std::uint64_t want = size - copied < bufferSize ? size - copied : bufferSize;
            std::uint64_t got = 0;
            // A source that ends early (0 bytes) stops the copy instead of looping forever.
            if (!source.Read(want, buffer, &got) || got == 0 || !WriteFully(destination, buffer, got))
            {
                ok = false;
                break;
            }
            copied += got;
        }
        FreeWithLabel(buffer, kMemTempAlloc);

        // Closed here rather than by the destructor, so that an error at close makes the copy
        // fail; a move would otherwise go on to delete the source.
        if (!destination.Close())
            ok = false;
        return ok;
    }

    // A listed name that would leave the destination folder.
    bool IsUnsafeItemName(const char* name)
    {
        return name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    }
}

bool FileEntryData::Copy(FileEntryData& from, FileEntryData& to, int flags)
{
    FileSystemHandler* fromOwner = from.GetOwner();
    FileSystemHandler* toOwner = to.GetOwner();
    // Also where an overlong path ends up: its entry has no owner, so the copy of that item fails
    // and the enclosing folder copies fail with it.
    if (fromOwner == nullptr || toOwner == nullptr)
        return false;

    if (flags & kCopyMoveDeleteDestination)
        toOwner->Delete(to, true);

    if (fromOwner->IsDirectory(from))
    {
        FileEntryInfoList list(kMemDynamicArray);
        std::uint64_t total = 0;
        fromOwner->Enumerate(from, list, false, total, 0);
        toOwner->CreateDirectory(to);
        // The listing covers one level, and subfolders are copied by the recursive call. The first
        // failure stops the loop, and items copied so far stay at the destination.
        for (size_t i = 0; i < list.size(); ++i)
        {
            const char* name = GetLastPathComponent(list[i].path);
            if (IsUnsafeItemName(name))
            {
                LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Refusing to copy '%s': the item has no usable name", list[i].path);
                return false;
            }
            FileEntryData item(list[i].path);
            const core::string destinationPath = AppendPathName(core::string(to.GetPath()), core::string(name));
            FileEntryData destination(destinationPath.c_str());
            if (!Copy(item, destination, flags))
                return false;
        }
        return true;
    }

    // Checked per file and after the folder branch, so with this flag existing folders are still
    // merged: files missing there are added and present ones are left alone.
    if ((flags & kCopySkipExisting) && toOwner->Exists(to))
        return true;
    if (from.SameHandlerAs(to))
    {
        // Opening the destination would truncate the source first.
        if (std::strcmp(from.GetPath(), to.GetPath()) == 0)
            return true;
        return fromOwner->Copy(from, to);
    }
    return StreamCopy(from, to);
}

bool FileEntryData::Move(FileEntryData& from, FileEntryData& to, int flags)
{
    if (from.GetOwner() == nullptr || to.GetOwner() == nullptr)
        return false;

    if (from.SameHandlerAs(to))
    {
        if (from.GetOwner()->Move(from, to))
            return true;
        // The choice depends on the error the handler left on the source entry, not on the
        // destination's.
        if (!IsMoveFallbackError(from.GetError()))
            return false;
    }
    else
    {
        from.SetError(kFileEntryDifferentHandlers);
    }

    // Needs kMoveKeepBackup without kCopyMoveDeleteDestination: flags 2 or 6 pass, flags 3 do not,
    // since 3 & 3 is 3 and not 2. A destination that is to be deleted anyway gets no backup.
    const bool withBackup = (flags & (kCopyMoveDeleteDestination | kMoveKeepBackup)) == kMoveKeepBackup && to.GetOwner()->Exists(to);
    FileEntryData backup;
    if (withBackup)
    {
        const core::string backupPath = AppendPathNameExtension(core::string(to.GetPath()), core::string("bak"));
        if (!backup.Reset(backupPath.c_str()))
            return false;
        // The backup is made by a move within one handler, so a backup path claimed by another
        // handler ends the operation before the destination is touched.
        if (!backup.SameHandlerAs(to))
        {
            to.SetError(kFileEntryDifferentHandlers);
            return false;
        }
        if (!to.GetOwner()->Move(to, backup))
            return false;
        backup.GetOwner()->SetFlags(backup, kFileFlagExcludeFromBackup | kFileFlagTemporary | kFileFlagDontIndex, kFileFlagExcludeFromBackup | kFileFlagTemporary);
    }

    if (MoveByCopying(from, to, flags))
    {
        // A leftover backup is logged but doesn't fail the move: the data is already at its
        // destination and the source has been deleted.
        if (withBackup && !backup.GetOwner()->Delete(backup, true))
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                "Unable to delete backup after file move operation from '%s' to '%s'.", from.GetPath(), to.GetPath());
        return true;
    }

    // Restoring the backup does not turn the result into success: the move still failed, and the
    // destination merely gets its old content back. The backup's path is logged when it could not
    // be restored.
    if (withBackup)
    {
        if (!backup.SameHandlerAs(to))
            backup.SetError(kFileEntryDifferentHandlers);
        else if (backup.GetOwner()->Move(backup, to))
            return false;
        ReportRollbackFailure(from, to, backup.GetPath());
    }
    return false;
}

bool FileEntryData::MoveByCopying(FileEntryData& from, FileEntryData& to, int flags)
{
    if (!Copy(from, to, flags))
    {
        CleanUpDestination(from, to, true);
        return false;
    }

    FileSystemHandler* fromOwner = from.GetOwner();
    if (fromOwner != nullptr && fromOwner->IsDirectory(from))
    {
        // Rename the source out of the way first, so that a failed delete cannot leave a half
        // source at the original path.
        const core::string temporaryPath = AppendPathNameExtension(core::string(from.GetPath()), core::string("tmp"));
        FileEntryData renamed;
        FileEntryData* temporary = &from;
        if (!renamed.Reset(temporaryPath.c_str()) || !renamed.SameHandlerAs(from))
        {
            from.SetError(kFileEntryDifferentHandlers);
        }
        else if (fromOwner->Move(from, renamed))
        {
            temporary = &renamed;
        }
        else if (!IsMoveFallbackError(from.GetError()))
        {
            // The source is still at its original path, so dropping the copy undoes the move.
            CleanUpDestination(from, to, true);
            return false;
        }

        if (temporary->GetOwner()->Delete(*temporary, true))
            return true;

        // The caller sees only from, so an error on the renamed entry is carried over before that
        // entry goes away.
        from.SetError(temporary->GetError());
        // Rebuilds the source from the copy at the destination, skipping files that survived the
        // failed delete. The destination is not removed here, and if this copy fails the log names
        // it as the place to find the data.
        if (!Copy(to, from, kCopySkipExisting))
            ReportRollbackFailure(from, to, to.GetPath());
        return false;
    }

    // A single file is not renamed first: there is no half-deleted state to hide, so a failed
    // delete is answered by removing the copy.
    if (fromOwner != nullptr && fromOwner->Delete(from, false))
        return true;

    CleanUpDestination(from, to, false);
    return false;
}
