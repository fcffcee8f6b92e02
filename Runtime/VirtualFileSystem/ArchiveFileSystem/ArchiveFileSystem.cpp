/*
 * Serves the nodes of archive containers as read-only files and lists them as folders. Registered
 * readers' nodes go into one sorted key table, which path calls search after cutting the handler's
 * prefix or an archive's folder off the path. Opening an entry stores a read file in it, through
 * which later reads, seeks and closes go without the table. One mutex guards the reader list and
 * the table, and the lookup helpers expect the caller to hold it. At start-up a global object
 * installs the hooks for player data.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>
#include <map>

// ---------------------------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    // The file's own reference keeps the reader, and with it the node m_Node points to, alive
    // until Close.
    if (m_Reader != nullptr)
        m_Reader->Retain();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        // Pairs with the OpenFile that ArchiveFileSystem::Open makes for this object. It must come
        // before Release, which may drop the last reference.
        m_Reader->CloseFile();
        m_Reader->Release();
        // A second Close, such as the destructor's, then skips both calls, and reads answer false.
        m_Reader = nullptr;
    }
    return true;
}

std::uint64_t ArchiveReadFile::GetSize()
{
    return m_Node != nullptr ? m_Node->size : 0;
}

bool ArchiveReadFile::ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (m_Reader == nullptr || m_Node == nullptr || position >= m_Node->size)
        return false;
    // Position is below the size here, so the subtraction cannot wrap. For a node of 100 bytes at
    // offset 4096, a read of 20 at position 90 asks for 10 bytes at 4186.
    const std::uint64_t wanted = std::min(size, m_Node->size - position);
    std::uint64_t got = 0;
    const bool ok = m_Reader->Read(m_Node->offset + position, wanted, buffer, &got);
    // Read relies on this to advance. A failed read leaves the position where the read was asked
    // for; one rejected above does not touch it.
    m_Position = position + (ok ? got : 0);
    if (!ok)
        return false;
    if (bytesRead != nullptr)
        *bytesRead = got;
    // Nothing delivered inside the node means the archive's data ended early: a true answer with
    // no bytes would let a copy loop spin.
    return got != 0 || wanted == 0;
}

bool ArchiveReadFile::Seek(std::int64_t offset, int origin)
{
    std::uint64_t target = 0;
    // A refused target leaves m_Position as it was.
    if (!ComputeSeekTarget(offset, origin, m_Position, GetSize(), target))
        return false;
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// ArchiveFileSystem

namespace
{
    // The path lies under the folder: the folder's text followed by the end or "/" (an empty
    // folder holds every path). "/data/Data2" is not under "/data/Data".
    bool IsUnder(const char* path, const core::string& folder)
    {
        if (!BeginsWith(path, folder.c_str()))
            return false;
        // The match above proves the path is at least as long as the folder, so this reads the
        // terminator at worst.
        const char next = path[folder.size()];
        return folder.empty() || next == '\0' || next == '/' || folder[folder.size() - 1] == '/';
    }
}

struct ArchiveFileSystem::Tables
{
    explicit Tables(MemLabelId label) : mountedArchives(label) {}

    // Keyed by the archive path exactly as the caller gave it. Each entry owns the reference
    // MountArchive created.
    StringHashMap<ArchiveStorageReader*> mountedArchives;
    // Sorted, because Enumerate needs the keys that start with a folder's name to stand together.
    // The values are plain pointers and hold no reference.
    std::map<core::string, NodeRef> nodes;
};

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* prefix)
    : m_Label(label), m_Prefix(prefix != nullptr ? prefix : ""), m_Readers(label), m_Tables(nullptr)
{
    // "/data/" becomes "/data", while "/" becomes the empty prefix, which IsUnder matches with
    // every path.
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.resize(m_Prefix.size() - 1);
    m_Tables = ZOLVA_NEW(Tables, label)(label);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Files still open hold references of their own, so their readers outlive this loop.
    for (auto it = m_Tables->mountedArchives.begin(); it != m_Tables->mountedArchives.end(); ++it)
        it->value->Release();
    ZOLVA_DELETE(m_Tables, m_Label);
    m_Tables = nullptr;
}

// The caller holds m_Mutex. The table points straight into the reader's node array, so that array
// must not change while the reader is registered.
void ArchiveFileSystem::RegisterReader(ArchiveStorageReader* reader)
{
    m_Readers.push_back(reader);
    const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // No separator is added: mount prefix "a/" and path "b.txt" give "a/b.txt", but prefix "a"
        // would give "ab.txt".
        core::string key = reader->GetMountPrefix();
        key += nodes[i].path;
        // A key that is already present is overwritten, so the reader registered last answers for
        // it.
        m_Tables->nodes[key] = NodeRef { reader, &nodes[i] };
    }
}

bool ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    RegisterReader(reader);
    return true;
}

void ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = std::find(m_Readers.begin(), m_Readers.end(), reader);
    if (found == m_Readers.end())
        return;
    const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // The keys are rebuilt, not searched for by reader, so the reader must still have the
        // mount prefix and nodes it was registered with.
        core::string key = reader->GetMountPrefix();
        key += nodes[i].path;
        m_Tables->nodes.erase(key);
    }
    m_Readers.erase(found);
}

bool ArchiveFileSystem::HasReaders()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Readers.empty();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPrefix)
{
    if (archivePath == nullptr)
        return false;
    // This function owns the reference until the insert below succeeds; from then on
    // mountedArchives does. The failing exits release it.
    ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
    FileEntryData entry(archivePath);
    const int result = reader->Initialize(entry, 0, true);
    if (result != kArchiveReadSuccess)
    {
        // A mounted file gets no more bytes: an incomplete one is as bad as an invalid one.
        if (result == kArchiveReadIncomplete)
            ErrorStringFormat("Archive file '%s' cannot be read: %s", archivePath, reader->GetInitializeError().c_str());
        reader->Release();
        return false;
    }
    // The whole archive must be there: a truncated file would serve short nodes.
    if (!reader->CheckStoredDataInFile())
    {
        reader->CloseFile();
        reader->Release();
        return false;
    }
    // Must precede RegisterReader, which builds the keys from it.
    reader->SetMountPrefix(core::string(mountPrefix != nullptr ? mountPrefix : ""));
    {
        Mutex::AutoLock lock(m_Mutex);
        // A duplicate path is refused here and the first mount stays. Insert and registration
        // share one lock, so no lookup sees an archive half registered.
        if (!m_Tables->mountedArchives.insert(core::string(archivePath), reader).second)
        {
            reader->CloseFile();
            reader->Release();
            return false;
        }
        // Set before the reader enters m_Readers, since GetLookupKey and CanHandlePath read the
        // folder of each reader there.
        reader->SetArchiveFolder(RemoveLastPathComponent(core::string(archivePath)));
        RegisterReader(reader);
    }
    // Closes the archive file but keeps the reader; Open calls OpenFile again for each node
    // opened.
    reader->CloseFile();
    return true;
}

// With prefix "/data", the path "/data/Managed/a.dll" gives the key "Managed/a.dll". The caller
// holds m_Mutex, because m_Readers is walked.
core::string ArchiveFileSystem::GetLookupKey(const char* path) const
{
    const char* rest = path;
    // The prefix wins over the archive folders; an empty prefix takes every path, so the folders
    // are then not looked at.
    if (IsUnder(path, m_Prefix))
    {
        rest = path + m_Prefix.size();
    }
    else
    {
        // The first matching folder in registration order is cut off. A path under none of them is
        // taken as a key already.
        for (size_t i = 0; i < m_Readers.size(); ++i)
        {
            const core::string& folder = m_Readers[i]->GetArchiveFolder();
            if (IsUnder(path, folder))
            {
                rest = path + folder.size();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest);
}

// The caller holds m_Mutex; out is written only when the node is found.
bool ArchiveFileSystem::FindNode(const char* path, NodeRef& out) const
{
    auto found = m_Tables->nodes.find(GetLookupKey(path));
    if (found == m_Tables->nodes.end())
        return false;
    out = found->second;
    return true;
}

IFile* ArchiveFileSystem::GetOpenFile(FileEntryData& entry) const
{
    // Private word 1 carries the file from Open to Close; the other calls take null to mean the
    // entry is not open.
    return static_cast<IFile*>(entry.GetPrivateWord(1));
}

bool ArchiveFileSystem::Open(FileEntryData& entry, int permission, int behaviour)
{
    if (permission != kFilePermissionRead)
        return false;
    ArchiveReadFile* file = nullptr;
    ArchiveStorageReader* reader = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        NodeRef ref;
        if (!FindNode(entry.GetPath(), ref))
            return false;
        // Built inside the lock, so the file has its reference before another thread can remove
        // the reader.
        file = ZOLVA_NEW(ArchiveReadFile, kMemFile)(ref.reader, ref.node);
        reader = ref.reader;
    }
    // The file holds a reference now. Opening the archive file may resolve its path through a
    // chain that holds this handler, so it happens outside the lock.
    reader->OpenFile();
    if (!file->Open())
    {
        // Deleting the file runs its Close, which balances the OpenFile just made.
        ZOLVA_DELETE(file, kMemFile);
        entry.SetError(kFileEntryOtherFailure);
        return false;
    }
    entry.SetOwner(this);
    entry.SetAccessor(this);
    // The entry now owns the file, and Close deletes it.
    entry.SetPrivateWord(1, file);
    return true;
}

bool ArchiveFileSystem::ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    IFile* file = GetOpenFile(entry);
    if (file == nullptr)
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    return file->ReadAt(position, size, buffer, bytesRead);
}

bool ArchiveFileSystem::Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    IFile* file = GetOpenFile(entry);
    if (file == nullptr)
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    return file->Read(size, buffer, bytesRead);
}

bool ArchiveFileSystem::WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    IFile* file = GetOpenFile(entry);
    return file != nullptr && file->WriteAt(position, size, data, bytesWritten);
}

bool ArchiveFileSystem::Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    IFile* file = GetOpenFile(entry);
    return file != nullptr && file->Write(size, data, bytesWritten);
}

bool ArchiveFileSystem::Seek(FileEntryData& entry, std::int64_t offset, int origin)
{
    IFile* file = GetOpenFile(entry);
    return file != nullptr && file->Seek(offset, origin);
}

std::uint64_t ArchiveFileSystem::GetPosition(FileEntryData& entry)
{
    IFile* file = GetOpenFile(entry);
    return file != nullptr ? file->GetPosition() : 0;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    IFile* file = GetOpenFile(entry);
    if (file == nullptr)
        return false;
    ZOLVA_DELETE(file, kMemFile);
    // Without this a second Close would delete the same file again; with it, it answers false.
    entry.SetPrivateWord(1, nullptr);
    entry.SetError(kFileEntryNoError);
    return true;
}

std::uint64_t ArchiveFileSystem::GetSize(FileEntryData& entry)
{
    IFile* file = GetOpenFile(entry);
    if (file != nullptr)
        return file->GetSize();
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    // 0 stands for a missing node as well as an empty one, so the size cannot tell whether a node
    // exists.
    return FindNode(entry.GetPath(), ref) ? ref.node->size : 0;
}

bool ArchiveFileSystem::CanHandlePath(const char* path)
{
    if (path == nullptr)
        return false;
    // Needs no lock, as m_Prefix is set only in the constructor. True means the path falls in this
    // handler's area, not that a node exists.
    if (IsUnder(path, m_Prefix))
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Readers.size(); ++i)
        if (IsUnder(path, m_Readers[i]->GetArchiveFolder()))
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolute(const char* path)
{
    return AppendPathName(m_Prefix, core::string(path != nullptr ? path : ""));
}

void ArchiveFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetOwner(this);
    entry.SetAccessor(this);
}

bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& out)
{
    // The parent's path is handed out even when the answer is false, which means the parent is not
    // a node itself.
    out = RemoveLastPathComponent(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return FindNode(out.c_str(), ref);
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return FindNode(entry.GetPath(), ref) && (ref.node->flags & kNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return FindNode(entry.GetPath(), ref);
}

bool ArchiveFileSystem::GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    NodeRef ref;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!FindNode(entry.GetPath(), ref))
            return false;
    }
    return ref.reader->GetNodePhysicalLocation(*ref.node, outPath, outOffset, outSize);
}

bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags)
{
    const char* path = entry.GetPath();
    // Asked before locking, because IsAbsolute takes m_Mutex itself through CanHandlePath.
    const bool absolute = IsAbsolute(path);
    Mutex::AutoLock lock(m_Mutex);
    core::string folder = GetLookupKey(path);
    if (!folder.empty() && folder[folder.size() - 1] == '/')
        folder.resize(folder.size() - 1);
    std::map<core::string, NodeRef>& nodes = m_Tables->nodes;
    if (nodes.empty())
        return false;

    auto it = nodes.begin();
    core::string inside;
    // An empty folder lists from the first key. A named one must be a node itself, and the walk
    // starts just after it.
    if (!folder.empty())
    {
        it = nodes.find(folder);
        if (it == nodes.end())
            return false;
        ++it;
        inside = folder;
        inside += "/";
    }
    for (; it != nodes.end(); ++it)
    {
        const core::string& key = it->first;
        if (!folder.empty())
        {
            // Keys are sorted, so the first one that does not start with the folder's text ends
            // the walk.
            if (!BeginsWith(key, folder.c_str()))
                break;
            // "ab" sorts among the items of "a" but is not inside it.
            if (!BeginsWith(key, inside.c_str()))
                continue;
        }
        // For folder "a", the key "a/b" leaves "b" and is listed, while "a/b/c" leaves "b/c" and
        // is skipped.
        if (!recursive && std::strchr(key.c_str() + inside.size(), '/') != nullptr)
            continue;

        const bool isDirectory = (it->second.node->flags & kNodeDirectory) != 0;
        const core::string name = absolute ? AppendPathName(it->second.reader->GetArchiveFolder(), key) : key;
        // The "::" matters: the member function of the same name would hide the global one, and it
        // returns the whole path.
        const char* last = ::GetLastPathComponent(name.c_str());
        if ((flags & kEnumerateSkipFiles) != 0 && !isDirectory)
            continue;
        if ((flags & kEnumerateSkipFolders) != 0 && isDirectory)
            continue;
        if ((flags & kEnumerateSkipIgnored) != 0)
        {
            const size_t length = std::strlen(last);
            // The length test keeps an empty name from being indexed before its start.
            if (last[0] == '.' || StrICmp(last, "cvs") == 0 || (length != 0 && last[length - 1] == '~'))
                continue;
        }
        if ((flags & kEnumerateSkipTmpFiles) != 0 && !isDirectory && EndsWithCaseInsensitive(last, ".tmp"))
            continue;
        if (name.size() > kMaxFileEntryPathLength)
        {
            // A cut name would name another file: fail instead.
            ErrorStringFormat("Archive node '%s' cannot be listed: its path is longer than %d characters", key.c_str(),
                static_cast<int>(kMaxFileEntryPathLength));
            return false;
        }
        FileEntryInfo* info = list.Append();
        if (info == nullptr)
            return false;
        // One byte more than the length, to carry the terminator along.
        std::memcpy(info->path, name.c_str(), name.size() + 1);
        info->modificationDate = DateTime();
        info->isDirectory = isDirectory;
        info->isSymLink = false;
        info->isHidden = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Player data archive

namespace
{
    FileSystemHandler* CreatePlayerDataHandler(MemLabelId label, const char* dataFolder)
    {
        return ZOLVA_NEW(ArchiveFileSystem, label)(label, dataFolder);
    }

    bool MountPlayerDataArchive(FileSystemHandler* handler, const char* archivePath)
    {
        // The cast relies on the handler coming from CreatePlayerDataHandler. With no mount
        // prefix, the keys are the node paths themselves.
        return static_cast<ArchiveFileSystem*>(handler)->MountArchive(archivePath, nullptr);
    }

    void DestroyPlayerDataHandler(FileSystemHandler* handler, MemLabelId label)
    {
        // Cast back to the type it was created as; the label must be the one given at creation.
        ArchiveFileSystem* archive = static_cast<ArchiveFileSystem*>(handler);
        ZOLVA_DELETE(archive, label);
    }

    struct InstallHooksAtStartup
    {
        // Runs during static initialisation. The hook table is a local static of the called
        // function, so it is ready however early this happens.
        InstallHooksAtStartup() { InstallArchiveFileSystemHooks(); }
    } gInstallHooksAtStartup;
}

void InstallArchiveFileSystemHooks()
{
    // Static, because only its address is handed over.
    static const PlayerDataArchiveHooks kHooks = { CreatePlayerDataHandler, MountPlayerDataArchive, DestroyPlayerDataHandler };
    SetPlayerDataArchiveHooks(&kHooks);
}
