#pragma once

// The serialized forms of the vector math types ("Vector2f", "Vector3f", "Vector4f"): plain
// records of floats named x, y, z, w, for the mesh and sprite records that store vectors.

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
