/*
 * Keeps files and folders in memory as one flat map from lowercased path to entry. A folder is an
 * entry without data, and its contents are the keys that begin with its key and a "/", so moves,
 * deletes and listings walk neighbouring keys. Open stores a MemoryFile in the caller's
 * FileEntryData, and the reads, writes and Close that follow use that object. m_Mutex guards the
 * map and its entries; the find and create helpers do not lock, so the public calls lock before
 * using them.
 */
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/BaseClasses/LabelledSTLAllocator.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/MemoryFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
    // The state belongs to the entry, not to one open file. Once a writer has a file, Open refuses
    // it to readers and writers alike until the last file opened through the entry is closed.
    enum EntryState
    {
        kStateOpenForReading = 1,
        kStateOpenForWriting = 2,
        kStateClosed = 8
    };

    // "a/b" lies under "a" (and every non-empty key lies under the root's empty key).
    bool LiesUnder(const core::string& key, const core::string& folder)
    {
        if (folder.empty())
            return !key.empty();
        // The size test comes first so that key[folder.size()] is in range. The separator test
        // keeps "ab/c" out of "a": key[1] is 'b', not '/'.
        return key.size() > folder.size() && key[folder.size()] == '/' && std::memcmp(key.c_str(), folder.c_str(), folder.size()) == 0;
    }

    // A direct child has no "/" after the folder and its separator.
    bool IsDirectChild(const core::string& key, const core::string& folder)
    {
        // Counts on LiesUnder holding for the pair, since the start could otherwise lie past the
        // end of a shorter key. For folder "a" and key "a/b/c" the search starts at 2, meets the
        // "/" in "b/c" and answers false.
        const size_t start = folder.empty() ? 0 : folder.size() + 1;
        return std::strchr(key.c_str() + start, '/') == nullptr;
    }

    // Wants the last path component alone: the tests look at the first character and the whole
    // name, so with folders in front a "cvs" would go unnoticed.
    bool IsSkippedInMemoryByFlags(const char* name, bool isFolder, int flags)
    {
        if ((flags & kEnumerateSkipFiles) && !isFolder)
            return true;
        if ((flags & kEnumerateSkipFolders) && isFolder)
            return true;
        if (flags & kEnumerateSkipIgnored)
        {
            const size_t length = std::strlen(name);
            // Files and folders alike are ignored for a leading ".", the name "cvs" in either case
            // or a trailing "~". An empty name has no last character, hence the length test.
            if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
                return true;
        }
        if ((flags & kEnumerateSkipTmpFiles) && !isFolder && EndsWithCaseInsensitive(name, ".tmp"))
            return true;
        return false;
    }

}

struct MemoryFileSystem::Entry
{
    MemoryFileData* data = nullptr;     // one reference; null for a folder
    DateTime date;
    int state = kStateClosed;
    int flags = 0;
    // Set when Copy gave this entry data shared with its source. Open clones the data before the
    // entry is written and clears the flag once the clone is in place.
    bool copyOnWrite = false;
    // The caller's spelling, or empty when that equals the key. It has the same length as the key,
    // because lowercasing goes character by character, and Move cuts it at an offset measured on
    // the key.
    core::string displayName { kMemString };
    int openFiles = 0;                  // MemoryFile objects opened through this entry
    std::uint64_t id = 0;               // tells an entry from a later one at the same key
};

// Sorted keys put everything under a folder in one run, though siblings such as "a-b" may stand
// between "a" and "a/b". Inserting or erasing a node leaves iterators to the others valid, and
// Delete and Move count on that.
class MemoryFileSystem::EntryMap : public std::map<core::string, MemoryFileSystem::Entry*, std::less<core::string>,
    LabelledSTLAllocator<std::pair<const core::string, MemoryFileSystem::Entry*>, kMemFileId> >
{
};

namespace
{
    MemoryFileSystem::Entry* NewEntry(bool asFolder)
    {
        MemoryFileSystem::Entry* entry = ZOLVA_NEW(MemoryFileSystem::Entry, kMemFile)();
        if (!asFolder)
            entry->data = NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, static_cast<std::uint64_t>(MultiBlocksMemoryFileData::kDefaultBlockSize));
        return entry;
    }

    // Gives back the entry's reference to the data and frees the entry, but leaves the map node
    // alone. The caller must erase that node or drop the whole map, or a dangling pointer stays
    // behind.
    void DeleteEntry(MemoryFileSystem::Entry* entry)
    {
        if (entry->data != nullptr)
            entry->data->Release();
        ZOLVA_DELETE(entry, kMemFile);
    }

    // Slot 1 is filled by Open and nulled by Close, so null means that no file is open through
    // this FileEntryData. Slot 0 carries the id of the entry.
    MemoryFile* OpenFileOf(FileEntryData& entry)
    {
        return static_cast<MemoryFile*>(entry.GetPrivateWord(1));
    }

    // Zeroes the count as well as failing, so a caller that looks only at the count sees that no
    // bytes were moved.
    bool NothingDoneInMemory(std::uint64_t* count)
    {
        if (count != nullptr)
            *count = 0;
        return false;
    }
}

MemoryFileSystem::MemoryFileSystem(const char* prefix)
    : m_Entries(nullptr), m_Prefix(prefix != nullptr ? prefix : "", kMemString), m_NextEntryID(0)
{
    // The prefix is kept without its final "/", so it also matches a path that is the bare prefix.
    // MakeKey drops the slashes that follow it, and Enumerate puts one back when it builds full
    // paths.
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.resize(m_Prefix.size() - 1);
    m_Entries = ZOLVA_NEW(EntryMap, kMemFile)();
    // The root is an ordinary folder entry under the empty key, so looking up or listing the bare
    // prefix needs no special case.
    FindOrCreateKey(core::string(kMemString), core::string(kMemString), true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& node : *m_Entries)
        DeleteEntry(node.second);
    ZOLVA_DELETE(m_Entries, kMemFile);
}

const char* MemoryFileSystem::GetPrefix() const
{
    return m_Prefix.c_str();
}

size_t MemoryFileSystem::GetEntryCount()
{
    Mutex::AutoLock lock(m_Mutex);
    // The root entry is counted, so a file system with nothing in it answers 1.
    return m_Entries->size();
}

// The key is the text after the first occurrence of the prefix, without leading slashes and one
// trailing slash, in lower case. With the prefix "mem:", "mem:/Foo/Bar.txt" gives the key
// "foo/bar.txt" and the display "Foo/Bar.txt". A null path, an empty one and the bare prefix give
// the empty key, which is the root. On refusal neither output is written.
bool MemoryFileSystem::MakeKey(const char* path, core::string& key, core::string* display) const
{
    const char* rest = path != nullptr ? path : "";
    if (const char* found = std::strstr(rest, m_Prefix.c_str()))
        rest = found + m_Prefix.size();
    while (*rest == '/')
        ++rest;
    size_t length = std::strlen(rest);
    if (length != 0 && rest[length - 1] == '/')
        --length;

    // "." and ".." are refused rather than resolved: a key is a plain name, and such a name
    // copied to another handler would step out of its folder.
    for (size_t start = 0; start <= length;)
    {
        size_t end = start;
        while (end < length && rest[end] != '/')
            ++end;
        // In "a/.." the components start at 0 and 2, and the second one refuses the path. "a/..b"
        // passes, because its second component has three characters.
        const size_t component = end - start;
        if ((component == 1 && rest[start] == '.') || (component == 2 && rest[start] == '.' && rest[start + 1] == '.'))
            return false;
        start = end + 1;
    }

    key.assign(rest, length);
    for (size_t i = 0; i < length; ++i)
        key[i] = ToLowerASCII(key[i]);
    if (display != nullptr)
        display->assign(rest, length);
    return true;
}

// Find turns such a path down silently, as a query then just finds nothing. Calls that would
// create an entry at the path report it here.
void MemoryFileSystem::ReportRefusedPath(const char* path) const
{
    LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Memory file path '%s' has a '.' or '..' component and is refused", path != nullptr ? path : "");
}

// The pointer is good only while m_Mutex stays held, as Delete and Move free entries under the
// same lock. Null stands for an unknown key and for a refused path alike.
MemoryFileSystem::Entry* MemoryFileSystem::Find(const char* path)
{
    core::string key(kMemString);
    if (!MakeKey(path, key, nullptr))
        return nullptr;
    EntryMap::iterator it = m_Entries->find(key);
    return it != m_Entries->end() ? it->second : nullptr;
}

// asFolder matters only for a new entry; an existing one comes back as it is, file or folder, so
// callers look at its data themselves. Copy and Move pass true to get an entry without data and
// then put the source's data in it. No entries are made for missing parent folders.
MemoryFileSystem::Entry* MemoryFileSystem::FindOrCreateKey(const core::string& key, const core::string& display, bool asFolder)
{
    // operator[] inserts a null pointer for an absent key, and the reference lets the new entry go
    // straight into that node.
    Entry*& slot = (*m_Entries)[key];
    if (slot == nullptr)
    {
        slot = NewEntry(asFolder);
        // Ids start at 1 and count upwards, so an entry made again at the same key differs from
        // the one an older open file remembers, and 0 matches no entry.
        slot->id = ++m_NextEntryID;
        if (!(display == key))
            slot->displayName = display;
    }
    return slot;
}

MemoryFileSystem::Entry* MemoryFileSystem::FindOrCreate(const char* path, bool asFolder)
{
    core::string key(kMemString);
    core::string display(kMemString);
    if (!MakeKey(path, key, &display))
    {
        ReportRefusedPath(path);
        return nullptr;
    }
    return FindOrCreateKey(key, display, asFolder);
}

void MemoryFileSystem::EraseKey(const core::string& key)
{
    EntryMap::iterator it = m_Entries->find(key);
    if (it == m_Entries->end())
        return;
    DeleteEntry(it->second);
    m_Entries->erase(it);
}

// ---------------------------------------------------------------------------------------------
// Open files

bool MemoryFileSystem::Open(FileEntryData& entry, int permission, int behaviour)
{
    MemoryFile* file = nullptr;
    std::uint64_t entryID = 0;
    {
        // The lock ends with this block, before the failure path further down calls
        // CloseEntryState, which takes it itself.
        Mutex::AutoLock lock(m_Mutex);
        if (permission == kFilePermissionRead)
        {
            Entry* found = Find(entry.GetPath());
            if (found != nullptr && !(found->data != nullptr && found->state == kStateOpenForWriting))
            {
                found->state = kStateOpenForReading;
                ++found->openFiles;
                entryID = found->id;
                file = ZOLVA_NEW(MemoryFile, kMemFile)(kMemFile, found->data, kFilePermissionRead);
            }
        }
        else if (permission == kFilePermissionWrite || permission == kFilePermissionReadWrite || permission == kFilePermissionAppend)
        {
            Entry* found = FindOrCreate(entry.GetPath(), false);
            // A folder has no data to write to, and an entry in the writing state takes no second
            // writer.
            if (found != nullptr && found->data != nullptr && found->state != kStateOpenForWriting)
            {
                if (found->copyOnWrite)
                {
                    // The clone must be in place before the MemoryFile is made, so that the file
                    // is built over this entry's own data. Files already open on the shared data
                    // keep it through their own references.
                    MemoryFileData* own = found->data->Clone();
                    if (own != nullptr)
                    {
                        found->data->Release();
                        found->data = own;
                        found->copyOnWrite = false;
                    }
                }
                found->state = kStateOpenForWriting;
                ++found->openFiles;
                entryID = found->id;
                file = ZOLVA_NEW(MemoryFile, kMemFile)(kMemFile, found->data, permission);
                // Plain writing starts from an empty file, appending from the end of the present
                // data. Closing the file after a failed seek nulls its data pointer, which makes
                // the Open check below fail and leads to the cleanup there.
                if (permission == kFilePermissionWrite)
                    file->SetLength(0);
                else if (permission == kFilePermissionAppend && !file->Seek(0, kFileSeekEnd))
                    file->Close();
            }
        }
    }

    if (file == nullptr)
        return false;
    if (!file->Open())
    {
        ZOLVA_DELETE(file, kMemFile);
        // Takes back the openFiles count added above; otherwise the entry would not return to
        // kStateClosed.
        CloseEntryState(entry.GetPath(), entryID);
        entry.SetError(kFileEntryOtherFailure);
        return false;
    }
    entry.SetOwner(this);
    entry.SetAccessor(this);
    // The id is kept rather than a pointer to the entry, because the entry may be deleted while
    // the file is open and Close has to notice that.
    entry.SetPrivateWord(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(entryID)));
    entry.SetPrivateWord(1, file);
    return true;
}

bool MemoryFileSystem::ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr ? file->ReadAt(position, size, buffer, bytesRead) : NothingDoneInMemory(bytesRead);
}

bool MemoryFileSystem::Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr ? file->Read(size, buffer, bytesRead) : NothingDoneInMemory(bytesRead);
}

bool MemoryFileSystem::WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr ? file->WriteAt(position, size, data, bytesWritten) : NothingDoneInMemory(bytesWritten);
}

bool MemoryFileSystem::Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr ? file->Write(size, data, bytesWritten) : NothingDoneInMemory(bytesWritten);
}

// Called by Close and by the failure path of Open, both without the lock. With two readers open,
// the first close takes the count from 2 to 1 and the state stays; the second takes it to 0 and
// the entry becomes closed.
void MemoryFileSystem::CloseEntryState(const char* path, std::uint64_t entryID)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(path);
    // Only the entry the file was opened through: one deleted or replaced since is left alone.
    // Counting open files (rather than looking at the data's reference count) keeps an entry
    // whose data is shared by a copy from staying "open" for ever.
    if (found != nullptr && found->id == entryID && found->openFiles > 0 && --found->openFiles == 0)
        found->state = kStateClosed;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    // Without an open file there is nothing to undo, so a repeated Close answers true and changes
    // nothing.
    MemoryFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return true;
    ZOLVA_DELETE(file, kMemFile);
    // Must be read before slot 0 is cleared, since CloseEntryState compares it with the id of the
    // entry now at the path.
    const std::uint64_t entryID = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry.GetPrivateWord(0)));
    entry.SetError(kFileEntryNoError);
    entry.SetPrivateWord(0, nullptr);
    entry.SetPrivateWord(1, nullptr);
    CloseEntryState(entry.GetPath(), entryID);
    return true;
}

bool MemoryFileSystem::Seek(FileEntryData& entry, std::int64_t offset, int origin)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

std::uint64_t MemoryFileSystem::GetPosition(FileEntryData& entry)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool MemoryFileSystem::SetLength(FileEntryData& entry, std::uint64_t size)
{
    MemoryFile* file = OpenFileOf(entry);
    return file != nullptr && file->SetLength(size);
}

std::uint64_t MemoryFileSystem::GetSize(FileEntryData& entry)
{
    // An open file answers from the data it holds, even if its entry has been deleted or replaced
    // since. Only without one is the path looked up, and then folders and unknown paths give 0.
    if (MemoryFile* file = OpenFileOf(entry))
        return file->GetSize();
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    return found != nullptr && found->data != nullptr ? found->data->GetSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths and entries

bool MemoryFileSystem::CanHandlePath(const char* path)
{
    // Accepts the prefix anywhere in the path, in step with MakeKey, while IsAbsolute wants it at
    // the very start.
    return path != nullptr && std::strstr(path, m_Prefix.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, core::string(path != nullptr ? path : ""));
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void MemoryFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetOwner(this);
    entry.SetAccessor(this);
}

bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    // out is filled even when the answer is false. The result tells whether the parent has an
    // entry of its own, which it may lack although files lie under it: creating "a/b" adds no
    // entry for "a".
    out = RemoveLastPathComponent(core::string(path != nullptr ? path : ""));
    Mutex::AutoLock lock(m_Mutex);
    return Find(out.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    return ::GetLastPathComponent(path);
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    return found != nullptr && found->data == nullptr;
}

bool MemoryFileSystem::HasFlag4(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    return found != nullptr && (found->flags & kFileFlag4) != 0;
}

DateTime MemoryFileSystem::GetModificationDate(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    return found != nullptr ? found->date : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    // The writing state lasts until every file opened through the entry is closed, so this answers
    // true for just as long.
    return found != nullptr && found->data != nullptr && found->state == kStateOpenForWriting;
}

bool MemoryFileSystem::SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* found = Find(entry.GetPath());
    if (found == nullptr)
        return false;
    // Clears the masked bits, then sets those of value: flags 5 with mask 6 and value 2 become (5
    // & ~6) | 2 = 3.
    found->flags = static_cast<int>(value | (static_cast<std::uint32_t>(found->flags) & ~mask));
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // The check and the creation share one lock, so no other thread can add the key in between. A
    // folder at the path also makes the call fail.
    if (Find(entry.GetPath()) != nullptr)
        return false;
    return FindOrCreate(entry.GetPath(), false) != nullptr;
}

bool MemoryFileSystem::CreateDirectory(FileEntryData& entry)
{
    // Leading "/" are dropped by the key itself.
    const core::string path(entry.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    core::string key(kMemString);
    core::string display(kMemString);
    if (!MakeKey(path.c_str(), key, &display))
    {
        ReportRefusedPath(path.c_str());
        entry.SetError(kFileEntryOtherFailure);
        return false;
    }
    // Looks up the key directly because it is needed again for the creation, and because Find
    // answers null for a refused path as well as for a free one.
    if (m_Entries->find(key) != m_Entries->end())
    {
        entry.SetError(kFileEntryAlreadyExists);
        return false;
    }
    FindOrCreateKey(key, display, true);
    entry.SetError(kFileEntryNoError);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string key(kMemString);
    // The empty key is the root, which has to stay for lookups and listings of the prefix to work.
    if (!MakeKey(entry.GetPath(), key, nullptr) || key.empty())
        return false;
    EntryMap::iterator node = m_Entries->find(key);
    if (node == m_Entries->end())
        return false;

    if (node->second->data == nullptr)
    {
        // Descendants are gathered before anything is erased, so a non-recursive call on a folder
        // with contents fails with nothing changed.
        std::vector<EntryMap::iterator> descendants;
        for (EntryMap::iterator it = std::next(node); it != m_Entries->end(); ++it)
        {
            const core::string& other = it->first;
            // Keys that begin with the folder's text stand together, and the first that does not
            // ends the walk. For "a" it passes "a-b", takes "a/b" and stops at "b". The size test
            // keeps memcmp within the shorter key.
            if (other.size() < key.size() || std::memcmp(other.c_str(), key.c_str(), key.size()) != 0)
                break;
            if (LiesUnder(other, key))
                descendants.push_back(it);
        }
        if (!descendants.empty() && !recursive)
            return false;
        for (EntryMap::iterator it : descendants)
        {
            DeleteEntry(it->second);
            m_Entries->erase(it);
        }
    }
    // An open MemoryFile keeps the data alive through its own reference.
    DeleteEntry(node->second);
    m_Entries->erase(node);
    return true;
}

bool MemoryFileSystem::Lock(FileEntryData& entry, int mode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* source = Find(from.GetPath());
    // Only files can be copied, and not while they are in the writing state.
    if (source == nullptr || source->data == nullptr || source->state == kStateOpenForWriting)
        return false;
    // Asks for an entry without data, since it receives the source's data below; as a file it
    // would get new data only to release it again.
    Entry* destination = FindOrCreate(to.GetPath(), true);
    if (destination == nullptr)
        return false;
    // Two spellings of one path, such as "A" and "a", lead to the same entry, so there is nothing
    // to copy.
    if (destination == source)
        return true;
    // The contents are shared, not duplicated. Retain comes before Release because the destination
    // may already hold this same data from an earlier copy.
    source->data->Retain();
    if (destination->data != nullptr)
        destination->data->Release();
    destination->data = source->data;
    destination->copyOnWrite = true;
    return true;
}

// Every check that can refuse stands before the first change, so a false result leaves the map as
// it was. The data, date and flags of each entry then go to the entry at its new key. The id,
// state and open count stay behind, so closing a file opened before the move does not touch the
// entry at the new key.
bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    core::string sourceKey(kMemString);
    core::string destinationKey(kMemString);
    core::string destinationDisplay(kMemString);
    if (!MakeKey(from.GetPath(), sourceKey, nullptr) || sourceKey.empty())
        return false;
    if (!MakeKey(to.GetPath(), destinationKey, &destinationDisplay))
    {
        ReportRefusedPath(to.GetPath());
        return false;
    }

    EntryMap::iterator existing = m_Entries->find(destinationKey);
    // An existing folder, the root included, is not replaced; an existing file may be, unless it
    // is in the writing state.
    if (existing != m_Entries->end() && existing->second->data == nullptr)
        return false;
    EntryMap::iterator sourceNode = m_Entries->find(sourceKey);
    if (sourceNode == m_Entries->end())
        return false;
    if (existing != m_Entries->end() && (existing == sourceNode || existing->second->state == kStateOpenForWriting))
        return false;
    // A folder cannot move into itself: its own entries would be overwritten on the way.
    if (LiesUnder(destinationKey, sourceKey))
        return false;

    // The source and, for a folder, everything under it; keys in map order.
    std::vector<core::string> keys;
    // Keys are copied out first because the loop that moves them inserts into and erases from the
    // same map.
    keys.push_back(sourceKey);
    if (sourceNode->second->data == nullptr)
    {
        for (EntryMap::iterator it = std::next(sourceNode); it != m_Entries->end() && (it->first.size() >= sourceKey.size() && std::memcmp(it->first.c_str(), sourceKey.c_str(), sourceKey.size()) == 0); ++it)
        {
            // A sibling such as "a-b" begins with the text of "a" without lying under it and stays
            // where it is.
            if (!LiesUnder(it->first, sourceKey))
                continue;
            if (it->second->data != nullptr && it->second->state == kStateOpenForWriting)
                return false;
            keys.push_back(it->first);
        }
    }

    for (const core::string& key : keys)
    {
        EntryMap::iterator node = m_Entries->find(key);
        if (node == m_Entries->end())
            continue;
        Entry* moved = node->second;
        const core::string& spelling = moved->displayName.empty() ? key : moved->displayName;
        // Moving "a" to "X" with "a/B.txt" under it cuts one character and leaves the suffix
        // "/B.txt", which gives the display "X/B.txt" and the key "x/b.txt". For the source itself
        // the suffix is empty.
        const core::string suffix(spelling.c_str() + sourceKey.size(), spelling.size() - sourceKey.size());
        core::string newDisplay = destinationDisplay;
        newDisplay += suffix;
        core::string newKey = destinationKey;
        for (size_t i = 0; i < suffix.size(); ++i)
            newKey += ToLowerASCII(suffix[i]);

        Entry* target;
        EntryMap::iterator there = m_Entries->find(newKey);
        if (there != m_Entries->end())
        {
            target = there->second;
            if (target->data != nullptr)
                target->data->Release();
            target->data = nullptr;
            target->copyOnWrite = false;
        }
        else
        {
            target = FindOrCreateKey(newKey, newDisplay, true);
        }
        target->data = moved->data;
        target->date = moved->date;
        target->flags = moved->flags;
        target->copyOnWrite = moved->copyOnWrite;
        // The reference now belongs to target. Without this line DeleteEntry would release it and
        // target could be left with freed data.
        moved->data = nullptr;
        DeleteEntry(moved);
        m_Entries->erase(node);
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags)
{
    core::string key(kMemString);
    if (!MakeKey(entry.GetPath(), key, nullptr))
        return false;
    // Listed paths take the form of the question: they carry the prefix only if the caller's path
    // starts with it.
    const bool withPrefix = IsAbsolute(entry.GetPath());

    Mutex::AutoLock lock(m_Mutex);
    EntryMap::iterator node = m_Entries->find(key);
    if (node == m_Entries->end())
        return false;

    EntryMap::iterator it = std::next(node);
    while (it != m_Entries->end() && !LiesUnder(it->first, key))
    {
        // Keys under the folder follow it after siblings such as "a b" (" " sorts before "/").
        if (!key.empty() && (it->first.size() < key.size() || std::memcmp(it->first.c_str(), key.c_str(), key.size()) != 0))
            return true;
        ++it;
    }
    // Once the first key under the folder is reached the others follow without a gap, so the first
    // miss ends the listing. An empty folder, or a file, adds nothing and still answers true.
    for (; it != m_Entries->end() && LiesUnder(it->first, key); ++it)
    {
        if (!recursive && !IsDirectChild(it->first, key))
            continue;
        const Entry* item = it->second;
        const core::string& name = item->displayName.empty() ? it->first : item->displayName;
        const bool isFolder = item->data == nullptr;
        if (IsSkippedInMemoryByFlags(::GetLastPathComponent(name.c_str()), isFolder, flags))
            continue;
        core::string path(kMemString);
        if (withPrefix)
        {
            path = m_Prefix;
            path += '/';
        }
        path += name;
        // The memcpy below copies the path with its terminating zero and checks nothing itself, so
        // this test is what bounds it. One path that is too long is left out and the listing goes
        // on.
        if (path.size() > kMaxFileEntryPathLength)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, "Skipping '%.64s...' in a folder listing: path is too long (%zu characters)", path.c_str(), path.size());
            continue;
        }
        FileEntryInfo* info = list.Append();
        // Ends the listing with false; the infos appended so far stay in the list.
        if (info == nullptr)
            return false;
        std::memcpy(info->path, path.c_str(), path.size() + 1);
        info->isDirectory = isFolder;
        info->modificationDate = item->date;
        info->isSymLink = false;
        info->isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return Find(entry.GetPath()) != nullptr;
}
