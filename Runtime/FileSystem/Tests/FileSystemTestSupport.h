#pragma once

// Shared pieces of the file-system tests: a memory-backed handler under its own prefix whose
// operations can be made to fail, and small read/write helpers over FileAccessor.

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace FileSystemTests
{

    // A handler that claims the paths starting with a prefix and answers every operation with
    // "nothing here"; tests override the few operations they exercise.
    class PrefixHandler : public FileSystemHandler
    {
    public:
        PrefixHandler(const char* prefix, const char* name = "Test") : m_Prefix(prefix), m_Name(name) {}
        bool Open(FileEntryData&, int, int) override { return false; }
        bool ReadAt(FileEntryData&, std::uint64_t, std::uint64_t, void*, std::uint64_t*) override { return false; }
        bool Read(FileEntryData&, std::uint64_t, void*, std::uint64_t*) override { return false; }
        bool WriteAt(FileEntryData&, std::uint64_t, std::uint64_t, const void*, std::uint64_t*) override { return false; }
        bool Write(FileEntryData&, std::uint64_t, const void*, std::uint64_t*) override { return false; }
        bool Close(FileEntryData&) override { return true; }
        bool Seek(FileEntryData&, std::int64_t, int) override { return false; }
        std::uint64_t GetPosition(FileEntryData&) override { return 0; }
        bool SetLength(FileEntryData&, std::uint64_t) override { return false; }
        std::uint64_t GetSize(FileEntryData&) override { return 0; }
        bool CanHandlePath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
        core::string ToAbsolute(const char* path) override { return core::string(path); }
        bool IsAbsolute(const char* path) override { return CanHandlePath(path); }
        void AttachEntry(FileEntryData& entry) override { entry.SetOwner(this); entry.SetAccessor(this); }
        void ReleaseEntry(FileEntryData&) override {}
        const char* GetName() override { return m_Name; }
        bool IsDirectory(FileEntryData&) override { return false; }
        bool CreateDirectory(FileEntryData&) override { return false; }
        bool Delete(FileEntryData&, bool) override { return false; }
        bool Lock(FileEntryData&, int) override { return false; }
        bool GetPhysicalLocation(FileEntryData&, core::string&, std::uint64_t&, std::uint64_t&) override { return false; }
        bool Enumerate(FileEntryData&, FileEntryInfoList&, bool, std::uint64_t&, int) override { return false; }
        bool Exists(FileEntryData&) override { return false; }

    private:
        std::string m_Prefix;
        const char* m_Name;
    };
    inline std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }
    inline core::string C(const std::string& s) { return core::string(s.c_str(), s.size()); }

    // Writes bytes to a path through the file system (permission 1); true when all were written.
    inline bool WriteThrough(const std::string& path, const std::string& bytes)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionWrite))
            return false;
        std::uint64_t written = 0;
        if (!bytes.empty() && (!file.Write(bytes.size(), bytes.data(), &written) || written != bytes.size()))
            return false;
        return file.Close();
    }

    // The whole file read through the file system; "<unreadable>" when it cannot be opened.
    inline std::string ReadThrough(const std::string& path)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead))
            return "<unreadable>";
        std::string bytes;
        char buffer[4096];
        std::uint64_t count = 0;
        while (file.Read(sizeof(buffer), buffer, &count))
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    }

    // A memory handler under its own prefix that can be told to fail.
    class FaultyHandler : public MemoryFileSystem
    {
    public:
        explicit FaultyHandler(const char* prefix) : MemoryFileSystem(prefix) {}

        // Opens for writing fail.
        bool failWriteOpens = false;
        // Reads of a path containing this text fail.
        std::string poisonedReads;
        // Reads answer true with 0 bytes.
        bool emptyReads = false;
        // At most this many bytes stored per write (0: no limit).
        std::uint64_t writeChunk = 0;
        // Renames allowed before they start failing (-1: unlimited); a refused rename records
        // moveError in the source.
        int movesAllowed = -1;
        int moveError = kFileEntryOtherFailure;
        // Deletes of a path containing this text fail.
        std::string failDeletesOf;
        // Listings get one more item named this (a name no real entry could have).
        std::string extraListedName;
        // Called at every open, with the path and permission.
        std::function<void(const char*, int)> onOpen;

        int opens = 0;

        bool Open(FileEntryData& entry, int permission, int behaviour) override
        {
            ++opens;
            if (onOpen)
                onOpen(entry.GetPath(), permission);
            if (failWriteOpens && permission != kFilePermissionRead)
            {
                entry.SetError(kFileEntryAccessDenied);
                return false;
            }
            return MemoryFileSystem::Open(entry, permission, behaviour);
        }

        bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override
        {
            if (emptyReads)
            {
                *bytesRead = 0;
                return true;
            }
            if (!poisonedReads.empty() && std::strstr(entry.GetPath(), poisonedReads.c_str()) != nullptr)
            {
                *bytesRead = 0;
                return false;
            }
            return MemoryFileSystem::Read(entry, size, buffer, bytesRead);
        }

        bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override
        {
            if (writeChunk != 0 && size > writeChunk)
                size = writeChunk;
            return MemoryFileSystem::Write(entry, size, data, bytesWritten);
        }

        bool Move(FileEntryData& from, FileEntryData& to) override
        {
            if (movesAllowed == 0)
            {
                from.SetError(moveError);
                return false;
            }
            if (movesAllowed > 0)
                --movesAllowed;
            return MemoryFileSystem::Move(from, to);
        }

        bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) override
        {
            const bool ok = MemoryFileSystem::Enumerate(entry, list, recursive, totalSize, flags);
            if (ok && !extraListedName.empty())
            {
                const std::string path = std::string(entry.GetPath()) + "/" + extraListedName;
                FileEntryInfo* info = list.Append();
                std::snprintf(info->path, sizeof(info->path), "%s", path.c_str());
                info->isDirectory = true;
            }
            return ok;
        }

        bool Delete(FileEntryData& entry, bool recursive) override
        {
            if (!failDeletesOf.empty() && std::strstr(entry.GetPath(), failDeletesOf.c_str()) != nullptr)
                return false;
            return MemoryFileSystem::Delete(entry, recursive);
        }
    };

    // Mounts a handler for the life of the object.
    class ScopedMount
    {
    public:
        explicit ScopedMount(FileSystemHandler* handler) : m_Handler(handler) { EXPECT_TRUE(GetFileSystem().Mount(handler)); }
        ~ScopedMount() { EXPECT_TRUE(GetFileSystem().Unmount(m_Handler)); }
        ScopedMount(const ScopedMount&) = delete;
        ScopedMount& operator=(const ScopedMount&) = delete;

    private:
        FileSystemHandler* m_Handler;
    };

    // Holds the "mem:/" handler for the life of the object.
    class ScopedMemoryFileSystem
    {
    public:
        ScopedMemoryFileSystem() : m_Handler(GetFileSystem().AcquireMemoryFileSystem()) {}
        ~ScopedMemoryFileSystem() { GetFileSystem().ReleaseMemoryFileSystem(); }
        ScopedMemoryFileSystem(const ScopedMemoryFileSystem&) = delete;
        ScopedMemoryFileSystem& operator=(const ScopedMemoryFileSystem&) = delete;
        MemoryFileSystem* operator->() const { return m_Handler; }
        MemoryFileSystem* Get() const { return m_Handler; }

    private:
        MemoryFileSystem* m_Handler;
    };
}
