#pragma once

// Everything a .cpp needs to define transfer routines: the five backends and the macros that
// instantiate a routine for all of them. Include it only from .cpp files (class headers include
// TransferForward.h).
//
//   template<class TransferFunction>
//   void Foo::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);
//       transfer.SetVersion(2);
//       TRANSFER(m_Count);
//       TRANSFER(m_Names);
//   }
//   IMPLEMENT_OBJECT_SERIALIZE(Foo)

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

// Instantiates Type::Transfer for the five backends (for routines defined in a .cpp and used by
// routines of other files).
#define INSTANTIATE_TEMPLATE_TRANSFER(Type) \
    template void Type::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&); \
    template void Type::Transfer<BinaryReadTransfer>(BinaryReadTransfer&); \
    template void Type::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&); \
    template void Type::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&); \
    template void Type::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

// Defines the five transfer slots of an Object-derived class declared with
// DECLARE_OBJECT_SERIALIZE(). The two type-tree slots wrap the routine in the root node "Base"
// typed with the class name.
#define IMPLEMENT_OBJECT_SERIALIZE(Type) \
    void Type::TransferBinaryWrite(BinaryWriteTransfer& transfer) { transfer.TransferObjectRoot(*this, this->GetClassName()); } \
    void Type::TransferBinaryRead(BinaryReadTransfer& transfer) { transfer.TransferObjectRoot(*this, this->GetClassName()); } \
    void Type::TransferPPtrRemap(PPtrRemapTransfer& transfer) { transfer.TransferObjectRoot(*this, this->GetClassName()); } \
    void Type::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) { transfer.TransferObjectRoot(*this, this->GetClassName()); } \
    void Type::TransferTypeTreeRead(TypeTreeReadTransfer& transfer) { transfer.TransferObjectRoot(*this, this->GetClassName()); }
