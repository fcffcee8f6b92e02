#pragma once

// Type-tree nodes of script-class fields that have no native type: references to engine objects
// typed by a script class ("PPtr<$Name>"), arrays of them, and arrays of nested serializable
// script classes (named after the class, or "Generic Mono"). These type names end up in stored
// trees, so they are part of the file format.
//
// The field command list is the script-object serializer's description of a script class's
// fields; only what the type-tree builder needs of it is here.

#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

struct ManagedFieldCommandList;

enum ManagedFieldKind
{
    kManagedFieldPrimitive,         // typeName and byteSize
    kManagedFieldString,            // an engine string
    kManagedFieldReference,         // a reference to an object of script class className
    kManagedFieldReferenceArray,    // an array of such references
    kManagedFieldClass,             // a nested script class (nested commands)
    kManagedFieldClassArray         // an array of a nested script class (nested commands)
};

struct ManagedFieldCommand
{
    ManagedFieldKind kind;
    const char* name;
    uint32_t metaFlags;
    // Script class name of references and nested classes; null when none is given.
    const char* className;
    // Primitive fields.
    const char* typeName;
    int32_t byteSize;
    // Nested classes.
    const ManagedFieldCommandList* nested;
};

struct ManagedFieldCommandList
{
    const ManagedFieldCommand* commands;
    size_t count;
};

// A nested class: its field commands and its class name (null: "Generic Mono").
struct ManagedClassCommandContext
{
    const ManagedFieldCommandList* commands;
    const char* className;
};

// Runs each field command in order against the builder, producing the class's child nodes.
void RunFieldCommandsForTypeTree(const ManagedFieldCommandList& commands, TypeTreeBuildTransfer& builder, void* fieldData);

// field name : "PPtr<$N>" (the field's meta flags) with "m_FileID" and "m_PathID".
void BuildManagedPPtrFieldNode(const ManagedFieldCommand& command, TypeTreeBuildTransfer& builder);
// field name : "vector" (the field's meta flags) holding the array of references.
void BuildManagedPPtrArrayFieldNode(const ManagedFieldCommand& command, TypeTreeBuildTransfer& builder);
// "Array" (arrayMetaFlags) -> "data" : "PPtr<$N>" (meta 0) with the two reference fields.
void BuildManagedPPtrArrayNode(TypeTreeBuildTransfer& builder, const char* className, uint32_t arrayMetaFlags);
// "Array" (meta 0) -> "data" : class name or "Generic Mono", under the caller's field node.
void BuildManagedClassArrayNode(const ManagedClassCommandContext& context, TypeTreeBuildTransfer& builder);
// nodeName : class name or "Generic Mono" (metaFlags), whose children are the class's fields.
void BuildManagedClassNode(TypeTreeBuildTransfer& builder, const ManagedClassCommandContext& context, const char* nodeName, uint32_t metaFlags);
