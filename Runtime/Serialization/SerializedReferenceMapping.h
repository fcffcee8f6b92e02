#pragma once

// How references map between instance ids and the (file id, path id) pairs stored in serialized
// files. The persistent manager installs the process-wide mapping; a transfer may carry its own
// (the content builder does, for the file it writes). Without any mapping a reference is written
// as (0, 0) and every stored reference reads as null.

#include <cstdint>

class SerializedReferenceMapping
{
public:
    virtual ~SerializedReferenceMapping() {}
    // The identifier under which the file being written refers to the object (0, 0 for none).
    virtual void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const = 0;
    // The instance id of the object that the file being read refers to (0 for none).
    virtual int32_t LocalIdentifierToInstanceID(int32_t fileID, int64_t pathID) const = 0;
};

// The process-wide mapping; null restores the built-in one that maps everything to null.
void SetDefaultSerializedReferenceMapping(const SerializedReferenceMapping* mapping);
const SerializedReferenceMapping& GetDefaultSerializedReferenceMapping();
