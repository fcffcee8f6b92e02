#pragma once

// The serialized forms of the vector math types ("Vector2f", "Vector3f", "Vector4f", "Rectf"):
// plain records of floats named x, y, z, w (width, height), for the mesh and sprite records that
// store them, and the transfer of a value through such a record.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"

struct SerializedVector2f
{
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    float x = 0, y = 0;

    SerializedVector2f() = default;
    explicit SerializedVector2f(const Vector2f& v) : x(v.x), y(v.y) {}
    Vector2f Get() const { return Vector2f(x, y); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct SerializedVector3f
{
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    float x = 0, y = 0, z = 0;

    SerializedVector3f() = default;
    explicit SerializedVector3f(const Vector3f& v) : x(v.x), y(v.y), z(v.z) {}
    Vector3f Get() const { return Vector3f(x, y, z); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct SerializedVector4f
{
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    float x = 0, y = 0, z = 0, w = 0;

    SerializedVector4f() = default;
    explicit SerializedVector4f(const Vector4f& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
    Vector4f Get() const { return Vector4f(x, y, z, w); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct SerializedRectf
{
    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    float x = 0, y = 0, width = 0, height = 0;

    SerializedRectf() = default;
    explicit SerializedRectf(const Rectf& r) : x(r.x), y(r.y), width(r.width), height(r.height) {}
    Rectf Get() const { return Rectf(x, y, width, height); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Transfers value as its record; a reader stores it back only when the field was read (always
// for the exact layout, when present for the converting reader).
template<class Record, class Value, class TransferFunction>
void TransferAsRecord(TransferFunction& transfer, Value& value, const char* name, uint32_t metaFlags = 0)
{
    Record record(value);
    transfer.Transfer(record, name, metaFlags);
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
        value = record.Get();
}
