#pragma once

// Several handlers combined into one: asked from the newest to the oldest. The root handler
// becomes a chain of [local, player-data archive] once the player data archive is mounted, so the
// archive answers first and the device's files stay reachable.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain();
    ~HandlerChain() override;

    // Adds a handler at the end (it becomes the newest). The chain does not own its handlers.
    void PushHandler(FileSystemHandler* handler);
    size_t GetHandlerCount() const { return m_Handlers.size(); }
    FileSystemHandler* GetHandler(size_t index) const { return m_Handlers[index]; }

    // The first handler whose Open succeeds takes the entry over (owner and accessor), so later
    // reads go straight to it; the chain's own open-file operations answer false / 0.
    bool Open(FileEntryData& entry, int permission, int behaviour) override;
    bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override { return true; }
    bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override { return false; }
    std::uint64_t GetPosition(FileEntryData& entry) override { return 0; }
    bool SetLength(FileEntryData& entry, std::uint64_t size) override { return false; }
    // Answered by the first handler where the entry exists.
    std::uint64_t GetSize(FileEntryData& entry) override;

    bool CanHandlePath(const char* path) override;
    // The first answer that differs from the input; the input when none does.
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetModificationDate(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool ReservedEntryQuery(FileEntryData& entry, int value) override;
    bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override { return Delete(entry, true); }
    bool ResolveRealPath(FileEntryData& entry, FileEntryData& out) override;
    bool Lock(FileEntryData& entry, int mode) override;
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    FileReservedValue ReservedEntryValue(FileEntryData& entry) override;
    bool ExistsWithOption(FileEntryData& entry, bool option) override;
    bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) override;
    // Every handler appends to the same list; true when at least one answered true.
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) override;
    bool Touch(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    // The newest handler where the entry exists, or null.
    FileSystemHandler* FindExisting(FileEntryData& entry);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
