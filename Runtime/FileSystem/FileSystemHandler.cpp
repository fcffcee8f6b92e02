/*
 * Fallbacks for the optional operations of a handler, so a derived handler overrides just the ones
 * it supports. Apart from DeleteRecursive, they record kFileEntryNotSupported in the entry and
 * then answer false or a zero date. That recorded error is what lets a caller tell a missing
 * operation from a plain no.
 */
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/FileEntryData.h"

// Defaults shared by every handler that does not provide the operation.

bool FileSystemHandler::HasFlag4(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::IsSymLink(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::IsReadOnly(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

DateTime FileSystemHandler::GetModificationDate(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    // The ticks stay 0, the mark of a missing date.
    return DateTime();
}

bool FileSystemHandler::IsLocked(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::DeleteRecursive(FileEntryData& entry)
{
    // Runs the derived handler's own Delete, so a handler without a special recursive path needs
    // no override.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::ResolveRealPath(FileEntryData& entry, FileEntryData& out)
{
    // out is left as the caller passed it.
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::Copy(FileEntryData& from, FileEntryData& to)
{
    // The error goes into the source entry; to is untouched, so a caller has to look for the
    // reason in from.
    from.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::Move(FileEntryData& from, FileEntryData& to)
{
    from.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::ExistsWithOption(FileEntryData& entry, bool option)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::Touch(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}

bool FileSystemHandler::ReservedEntryCheck(FileEntryData& entry)
{
    entry.SetError(kFileEntryNotSupported);
    return false;
}
