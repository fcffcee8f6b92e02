#pragma once

// The names of a stored object, shared by the persistent manager, the serialized-file reader and
// persistent references. Kept free of engine containers so that reference headers stay light.

#include <cstdint>

// A stored object inside the persistent manager: the manager-wide index of its file and its path
// id inside that file.
struct PersistentObjectKey
{
    int32_t serializedFileIndex;
    int64_t pathID;

    PersistentObjectKey() : serializedFileIndex(-1), pathID(0) {}
    PersistentObjectKey(int32_t fileIndex, int64_t path) : serializedFileIndex(fileIndex), pathID(path) {}

    bool operator<(const PersistentObjectKey& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return pathID < other.pathID;
    }
    bool operator==(const PersistentObjectKey& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && pathID == other.pathID;
    }
    bool operator!=(const PersistentObjectKey& other) const { return !(*this == other); }
};

// A stored object as one file refers to it: file id 0 is that file itself, n > 0 its n-th external
// reference; path id 0 is the null reference.
struct LocalObjectIdentifier
{
    int32_t fileID;
    int64_t pathID;

    LocalObjectIdentifier() : fileID(0), pathID(0) {}
    LocalObjectIdentifier(int32_t file, int64_t path) : fileID(file), pathID(path) {}

    bool operator==(const LocalObjectIdentifier& other) const { return fileID == other.fileID && pathID == other.pathID; }
    bool operator!=(const LocalObjectIdentifier& other) const { return !(*this == other); }
};

// Lock flags of the persistent manager's operations that may be entered with its mutexes held:
// each set bit names a mutex the caller already holds.
enum PersistentManagerLockFlags : int
{
    kPersistentNoLocksHeld = 0,
    kPersistentLoadingMutexHeld = 1,
    kPersistentIntegrationMutexHeld = 2,
    kPersistentAllLocksHeld = 3
};
