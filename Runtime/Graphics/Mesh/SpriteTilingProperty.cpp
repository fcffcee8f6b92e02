#include "Runtime/Graphics/Mesh/SpriteTilingProperty.h"

#include "Runtime/Serialization/TransferUtility.h"

namespace
{
    struct SerializedVector2f
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector2f)
        float x = 0, y = 0;
    };

    template<class TransferFunction>
    void SerializedVector2f::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    struct SerializedVector4f
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector4f)
        float x = 0, y = 0, z = 0, w = 0;
    };

    template<class TransferFunction>
    void SerializedVector4f::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(w);
    }
}

// Stored with the collider as "m_SpriteTilingProperty": border, pivot, oldSize, newSize, the
// threshold, the draw mode as a 32-bit integer, then the adaptive flag.
template<class TransferFunction>
void SpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    SerializedVector4f b { border.x, border.y, border.z, border.w };
    SerializedVector2f p { pivot.x, pivot.y }, o { oldSize.x, oldSize.y }, n { newSize.x, newSize.y };
    transfer.Transfer(b, "border");
    transfer.Transfer(p, "pivot");
    transfer.Transfer(o, "oldSize");
    transfer.Transfer(n, "newSize");
    TRANSFER(adaptiveTilingThreshold);
    TRANSFER(drawMode);
    TRANSFER(adaptiveTiling);
    transfer.Align();
    if (transfer.IsReading())
    {
        border = Vector4f(b.x, b.y, b.z, b.w);
        pivot = Vector2f(p.x, p.y);
        oldSize = Vector2f(o.x, o.y);
        newSize = Vector2f(n.x, n.y);
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SpriteTilingProperty)
