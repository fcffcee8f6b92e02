/*
 * Turns a script class's field commands into type-tree nodes by driving a TypeTreeBuildTransfer
 * through paired begin and end calls. RunFieldCommandsForTypeTree picks the node shape by command
 * kind. Nested classes go through BuildManagedClassNode, which calls back into it with the nested
 * list, so the recursion is as deep as the command lists are nested.
 */
#include "Runtime/Serialization/ManagedReferenceTypeTree.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cstring>

namespace
{
    // The type name of a reference to script class className; kept whole however long the name.
    core::string ManagedPPtrTypeName(const char* className)
    {
        // A className of "Enemy" gives "PPtr<$Enemy>"; a null className gives "PPtr<$>".
        core::string name("PPtr<$", kMemTypeTree);
        if (className != nullptr)
            name += className;
        name += ">";
        return name;
    }

    void AddReferenceFields(TypeTreeBuildTransfer& builder)
    {
        // The builder takes the id by reference, so it needs a variable; only the shape of the two
        // fields matters here.
        int32_t unused = 0;
        builder.TransferPPtrFields(unused, kTransferMetaReferenceFields);
    }
}

void BuildManagedPPtrFieldNode(const ManagedFieldCommand& command, TypeTreeBuildTransfer& builder)
{
    core::string typeName = ManagedPPtrTypeName(command.className);
    builder.BeginTransfer(command.name, typeName.c_str(), nullptr, command.metaFlags);
    AddReferenceFields(builder);
    builder.EndTransfer();
}

void BuildManagedPPtrArrayNode(TypeTreeBuildTransfer& builder, const char* className, uint32_t arrayMetaFlags)
{
    core::string typeName = ManagedPPtrTypeName(className);
    builder.BeginArrayTransfer("Array", "Array", 0, arrayMetaFlags);
    builder.BeginTransfer("data", typeName.c_str(), nullptr, 0);
    AddReferenceFields(builder);
    builder.EndTransfer();
    builder.EndArrayTransfer();
}

void BuildManagedPPtrArrayFieldNode(const ManagedFieldCommand& command, TypeTreeBuildTransfer& builder)
{
    builder.BeginTransfer(command.name, "vector", nullptr, command.metaFlags);
    BuildManagedPPtrArrayNode(builder, command.className, 0);
    // Align comes after the array is closed and before the field node ends; arrays of nested
    // classes keep the same order, and the stored trees depend on it.
    builder.Align();
    builder.EndTransfer();
}

void BuildManagedClassNode(TypeTreeBuildTransfer& builder, const ManagedClassCommandContext& context, const char* nodeName, uint32_t metaFlags)
{
    builder.BeginTransfer(nodeName, context.className != nullptr ? context.className : "Generic Mono", nullptr, metaFlags);
    // Without a command list the node is still produced, just with no children.
    if (context.commands != nullptr)
        RunFieldCommandsForTypeTree(*context.commands, builder, nullptr);
    builder.EndTransfer();
}

void BuildManagedClassArrayNode(const ManagedClassCommandContext& context, TypeTreeBuildTransfer& builder)
{
    builder.BeginArrayTransfer("Array", "Array", 0, 0);
    BuildManagedClassNode(builder, context, "data", 0);
    builder.EndArrayTransfer();
    builder.Align();
}

void RunFieldCommandsForTypeTree(const ManagedFieldCommandList& commands, TypeTreeBuildTransfer& builder, void* fieldData)
{
    for (size_t i = 0; i < commands.count; ++i)
    {
        const ManagedFieldCommand& command = commands.commands[i];
        switch (command.kind)
        {
            case kManagedFieldPrimitive:
                builder.BeginTransfer(command.name, command.typeName, nullptr, command.metaFlags);
                // A primitive adds no child nodes, so its size comes from the command and is set
                // while the node is open.
                builder.SetByteSize(command.byteSize);
                builder.EndTransfer();
                break;
            case kManagedFieldString:
            {
                // The empty string only selects the builder's own string handling, which shapes
                // the node.
                core::string text(kMemTypeTree);
                builder.Transfer(text, command.name, command.metaFlags);
                break;
            }
            case kManagedFieldReference:
                BuildManagedPPtrFieldNode(command, builder);
                break;
            case kManagedFieldReferenceArray:
                BuildManagedPPtrArrayFieldNode(command, builder);
                break;
            case kManagedFieldClass:
            {
                ManagedClassCommandContext context = { command.nested, command.className };
                BuildManagedClassNode(builder, context, command.name, command.metaFlags);
                break;
            }
            case kManagedFieldClassArray:
            {
                ManagedClassCommandContext context = { command.nested, command.className };
                // The field node is opened here because BuildManagedClassArrayNode starts at
                // "Array" and calls Align before it returns, while this node must still be open.
                builder.BeginTransfer(command.name, "vector", nullptr, command.metaFlags);
                BuildManagedClassArrayNode(context, builder);
                builder.EndTransfer();
                break;
            }
        }
    }
}
