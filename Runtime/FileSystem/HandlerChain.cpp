/*
 * Makes several handlers act as one by passing path and entry operations on to them, last pushed
 * first. Most yes/no operations stop at the first member that answers true, size, type and date
 * queries go to the newest member where the entry exists, and Enumerate asks them all. Open is
 * special: the member that succeeds takes the entry over, so later reads and writes bypass the
 * chain. The member list has no lock here, so pushing has to be finished before other threads use
 * the chain.
 */
#include "Runtime/FileSystem/HandlerChain.h"
#include "Runtime/FileSystem/FileEntryData.h"

// Handlers are asked newest (last pushed) first.
#define FOR_EACH_HANDLER_NEWEST_FIRST(handler) \
    for (size_t index_ = m_Handlers.size(); index_-- > 0;) \
        if (FileSystemHandler* handler = m_Handlers[index_])

// True as soon as one handler answers true.
#define ANY_HANDLER(call) \
    do { \
        FOR_EACH_HANDLER_NEWEST_FIRST(handler) \
            if (handler->call) \
                return true; \
        return false; \
    } while (0)

HandlerChain::HandlerChain()
    : m_Handlers(kMemFile)
{
}

// Frees the list alone; the handlers must stay alive for as long as the chain may still be asked.
HandlerChain::~HandlerChain()
{
}

void HandlerChain::PushHandler(FileSystemHandler* handler)
{
    // Null is dropped silently. A handler pushed twice is kept twice and can be asked twice.
    if (handler != nullptr)
        m_Handlers.push_back(handler);
}

FileSystemHandler* HandlerChain::FindExisting(FileEntryData& entry)
{
    // The loop tests the index before lowering it: two handlers are visited as 1, then 0, and an
    // empty list ends at once without using a wrapped index.
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
        if (handler->Exists(entry))
            return handler;
    return nullptr;
}

bool HandlerChain::Open(FileEntryData& entry, int permission, int behaviour)
{
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
    {
        if (handler->Open(entry, permission, behaviour))
            return true;
        // A failed open may leave open state behind (the local handler keeps a descriptor cell):
        // release it through whoever took the entry, then hand the entry back to the chain for
        // the next handler. The error of the failed open stays recorded.
        const int error = entry.GetError();
        // Read before the entry is given back to the chain, because Close has to reach the handler
        // that made the open state.
        FileAccessorHandler* accessor = entry.GetAccessor();
        // The chain's own Close just answers true and would leave private word 1 in place, hence
        // the test against this.
        if (entry.GetPrivateWord(1) != nullptr && accessor != nullptr && accessor != this)
            accessor->Close(entry);
        entry.SetOwner(this);
        entry.SetAccessor(this);
        // Restored last, since Close may have changed it. When all members fail, the caller sees
        // the error as it stood after the oldest one's attempt.
        entry.SetError(error);
    }
    return false;
}

// Reached while the entry still names the chain, that is, before an Open has succeeded. The count
// is zeroed so that a caller looking at it alone sees no bytes.
bool HandlerChain::ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    return false;
}

bool HandlerChain::Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    return false;
}

bool HandlerChain::WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return false;
}

bool HandlerChain::Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return false;
}

std::uint64_t HandlerChain::GetSize(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    // A missing entry and an empty file both give 0; Exists tells them apart.
    return handler != nullptr ? handler->GetSize(entry) : 0;
}

bool HandlerChain::CanHandlePath(const char* path)
{
    ANY_HANDLER(CanHandlePath(path));
}

core::string HandlerChain::ToAbsolute(const char* path)
{
    // Null counts as empty text for the comparison and the fallback result; the handlers still
    // receive path itself.
    const char* input = path != nullptr ? path : "";
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
    {
        core::string result = handler->ToAbsolute(path);
        // An unchanged path is taken as "no answer". For "a.txt", if the newest handler returns
        // "a.txt" and the next "/data/a.txt", the second is the result.
        if (!(result == input))
            return result;
    }
    return core::string(input);
}

bool HandlerChain::IsAbsolute(const char* path)
{
    ANY_HANDLER(IsAbsolute(path));
}

void HandlerChain::AttachEntry(FileEntryData& entry)
{
    entry.SetOwner(this);
    entry.SetAccessor(this);
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& out)
{
    ANY_HANDLER(GetParentDirectory(path, out));
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
        if (const char* component = handler->GetLastPathComponent(path))
            return component;
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    // The newest holder decides alone: if it has a file at the path, a folder of that name in an
    // older handler is not considered.
    return handler != nullptr && handler->IsDirectory(entry);
}

bool HandlerChain::HasFlag4(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->HasFlag4(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr && handler->IsSymLink(entry);
}

DateTime HandlerChain::GetModificationDate(FileEntryData& entry)
{
    FileSystemHandler* handler = FindExisting(entry);
    return handler != nullptr ? handler->GetModificationDate(entry) : DateTime();
}

bool HandlerChain::IsLocked(FileEntryData& entry)
{
    // Existence is not checked first, so a lock reported by any one member counts.
    ANY_HANDLER(IsLocked(entry));
}

bool HandlerChain::ReservedEntryQuery(FileEntryData& entry, int value)
{
    ANY_HANDLER(ReservedEntryQuery(entry, value));
}

bool HandlerChain::SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value)
{
    ANY_HANDLER(SetFlags(entry, mask, value));
}

bool HandlerChain::CreateFile(FileEntryData& entry)
{
    // A member with the default CreateFile answers false, which passes the request on to the next
    // older one.
    ANY_HANDLER(CreateFile(entry));
}

bool HandlerChain::CreateDirectory(FileEntryData& entry)
{
    ANY_HANDLER(CreateDirectory(entry));
}

bool HandlerChain::Delete(FileEntryData& entry, bool recursive)
{
    // Stops at the first success, so a copy of the path in an older handler stays and can be found
    // by later queries.
    ANY_HANDLER(Delete(entry, recursive));
}

bool HandlerChain::ResolveRealPath(FileEntryData& entry, FileEntryData& out)
{
    // Error 15 from a newer member with the default may still be in the entry when an older one
    // succeeds, so go by the result.
    ANY_HANDLER(ResolveRealPath(entry, out));
}

bool HandlerChain::Lock(FileEntryData& entry, int mode)
{
    ANY_HANDLER(Lock(entry, mode));
}

bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to)
{
    // One member has to handle both entries; if none does, the false answer lets
    // FileEntryData::Copy stream the bytes instead.
    ANY_HANDLER(Copy(from, to));
}

bool HandlerChain::Move(FileEntryData& from, FileEntryData& to)
{
    ANY_HANDLER(Move(from, to));
}

FileReservedValue HandlerChain::ReservedEntryValue(FileEntryData& entry)
{
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
    {
        const FileReservedValue value = handler->ReservedEntryValue(entry);
        // All zero is the default's value, so it is read as "no answer" and the next handler is
        // asked.
        if (!value.IsZero())
            return value;
    }
    return FileReservedValue();
}

bool HandlerChain::ExistsWithOption(FileEntryData& entry, bool option)
{
    ANY_HANDLER(ExistsWithOption(entry, option));
}

bool HandlerChain::GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    ANY_HANDLER(GetPhysicalLocation(entry, outPath, outOffset, outSize));
}

bool HandlerChain::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags)
{
    bool any = false;
    // No early exit, so items from older handlers are listed too. Nothing here removes a path that
    // two members both report.
    FOR_EACH_HANDLER_NEWEST_FIRST(handler)
        if (handler->Enumerate(entry, list, recursive, totalSize, flags))
            any = true;
    return any;
}

bool HandlerChain::Exists(FileEntryData& entry)
{
    // True in the same cases in which FindExisting returns a handler.
    ANY_HANDLER(Exists(entry));
}
