#pragma once

// The light header of the transfer framework: the five backends by name, the flag words and the
// macro a class header uses to declare its transfer routine and its five transfer slots.
// Class headers include only this; the .cpp that defines a routine includes
// "Runtime/Serialization/TransferUtility.h" (see docs/Transfer.md).

#include <cstdint>

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
class GenerateIDFunctor;
class TypeTree;
class CachedStreamReader;
class CachedStreamWriter;

// Meta flags: one 32-bit word per field, stored in its type-tree node. Children inherit every bit
// of their enclosing fields except kTransferMetaChildAligns. The bits the framework does not
// interpret are only stored and inherited; their meaning belongs to the classes that pass them.
enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    // Set on every string's "Array" node and on the two fields of a reference.
    kTransferMetaFlag0x1 = 0x1,
    // The dependency collector follows a reference only while this bit is set.
    kTransferMetaStrongReference = 0x40,
    // The node gets no index when the tree is built with kTransferFlagSkipFlaggedIndices.
    kTransferMetaNoIndexWhenSkipping = 0x1000,
    // The data after this field starts at the next multiple of 4 bytes.
    kTransferMetaAlignAfter = 0x4000,
    // Some descendant carries kTransferMetaAlignAfter.
    kTransferMetaChildAligns = 0x8000,
    // Carried by the two fields of a generic reference (together with 0x1).
    kTransferMetaFlag0x800000 = 0x800000,
    kTransferMetaReferenceFields = 0x800001
};

// Transfer flags: one 32-bit word per backend instance, given at construction.
enum TransferFlags : uint32_t
{
    kNoTransferFlags = 0,
    // References are stored as (file id, path id) and map to instance ids.
    kTransferFlagReadWriteFromSerializedFile = 0x1,
    // Cloning uses 0x80 together with the clone bits below.
    kTransferFlagClone0x80 = 0x80,
    // Tree building: nodes flagged kTransferMetaNoIndexWhenSkipping get index -1.
    kTransferFlagSkipFlaggedIndices = 0x20,
    // Every serialized file adds this to its read options.
    kTransferFlagSerializedFile = 0x100,
    // The data is in the other byte order: the converting reader reverses every value.
    kTransferSwapEndianess = 0x200,
    // Building the current tree of a class to compare it with a stored one.
    kTransferFlagBuildForComparison = 0x2000,
    // Cloning: the writer's flag (the reader uses 0x10004080, the remapper 0x4080).
    kTransferFlagCloneWrite = 0x4000,
    // Reading on the loading thread of the persistent manager.
    kTransferFlagLoadingThread = 0x800000,
    // The built-in resource files.
    kTransferFlagBuiltinResources = 0x1000000,
    // The reference walk of the unused-asset collection (together with 0x2000).
    kTransferFlagUnusedAssetScan = 0x2000000,
    kTransferFlagCloneRead = 0x10000000
};

// Target platform value meaning "the running player itself".
enum { kTransferTargetPlatformSelf = -2 };

// Declares a class's transfer routine and the overrides of the five transfer slots of Object.
// Use inside the class body of every Object-derived class with persistent fields; define the
// routine and the slots in the .cpp with IMPLEMENT_OBJECT_SERIALIZE (TransferUtility.h).
#define DECLARE_OBJECT_SERIALIZE() \
public: \
    template<class TransferFunction> void Transfer(TransferFunction& transfer); \
    void TransferBinaryWrite(BinaryWriteTransfer& transfer) override; \
    void TransferBinaryRead(BinaryReadTransfer& transfer) override; \
    void TransferPPtrRemap(PPtrRemapTransfer& transfer) override; \
    void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) override; \
    void TransferTypeTreeRead(TypeTreeReadTransfer& transfer) override;

// Declares the transfer routine of a plain struct (a field type, not an Object). TypeName is the
// type name its node gets in type trees.
#define DECLARE_SERIALIZE(TypeName) \
public: \
    static const char* GetTypeString() { return #TypeName; } \
    static constexpr bool MightContainPPtr() { return true; } \
    static constexpr bool AllowTypeNameConversion() { return false; } \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// The same for structs that hold no object references: the reference walk skips them.
#define DECLARE_SERIALIZE_NO_PPTR(TypeName) \
public: \
    static const char* GetTypeString() { return #TypeName; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return false; } \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
