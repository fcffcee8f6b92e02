#pragma once

// What every transfer backend shares: the transfer flags, the user data pointer and the queries
// a routine may ask. Backends shadow the members whose answer differs.

#include "Runtime/Serialization/SerializeTraits.h"

class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = 0) : m_Flags(flags), m_UserData(nullptr), m_DeclaredVersion(1) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // References are stored as (file id, path id) (data of a serialized file).
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFlagReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Flags & kTransferSwapEndianess) != 0; }
    bool IsLoadingThread() const { return (m_Flags & kTransferFlagLoadingThread) != 0; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsBuildingTypeTree() const { return false; }
    bool IsConvertingTypeTree() const { return false; }

    // Version queries: outside the converting reader the data always has the layout the routine
    // declares, so the answers are those for the declared (current) version.
    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int version) const { return version == m_DeclaredVersion; }
    bool IsVersionSmallerOrEqual(int version) const { return m_DeclaredVersion <= version; }

    // Whether the last field asked for was present and read (the converting reader tells).
    bool DidReadLastProperty() const { return false; }

protected:
    // Each struct declares its own version: a nested routine must not change the answers of the
    // routine that contains it.
    struct DeclaredVersionScope
    {
        explicit DeclaredVersionScope(TransferBase& transfer) : m_Transfer(transfer), m_Saved(transfer.m_DeclaredVersion) { transfer.m_DeclaredVersion = 1; }
        ~DeclaredVersionScope() { m_Transfer.m_DeclaredVersion = m_Saved; }
        TransferBase& m_Transfer;
        int m_Saved;
    };

    uint32_t m_Flags;
    void* m_UserData;
    int m_DeclaredVersion;
};

// Field shorthands for transfer routines: the field's own name is its serialized name.
#define TRANSFER(field) transfer.Transfer(field, #field)
#define TRANSFER_WITH_FLAGS(field, metaFlags) transfer.Transfer(field, #field, metaFlags)
// An enum stored as "int".
#define TRANSFER_ENUM(field) \
    do { \
        static_assert(sizeof(field) == 4, "enums are transferred as 32-bit int"); \
        transfer.Transfer(reinterpret_cast<int32_t&>(field), #field); \
    } while (0)
