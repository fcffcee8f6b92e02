#pragma once

// Declares the per-backend serialization routines of the math value types (curves, keys,
// gradients, colours). The routines are defined in AnimationCurveTransfer.cpp; code that
// transfers these values includes "Runtime/Math/AnimationCurveTransfer.h".

class BinaryWriteTransfer;
class BinaryReadTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;

#define ZOLVA_DECLARE_TYPE_TREE_TRANSFERS() \
    void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer); \
    void TransferTypeTreeRead(TypeTreeReadTransfer& transfer);

#define ZOLVA_DECLARE_VALUE_TRANSFERS() \
    ZOLVA_DECLARE_TYPE_TREE_TRANSFERS() \
    void TransferBinaryRead(BinaryReadTransfer& transfer); \
    void TransferBinaryWrite(BinaryWriteTransfer& transfer);
