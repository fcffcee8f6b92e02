#include "Runtime/Graphics/Mesh/SpriteTilingProperty.h"

#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Serialization/TransferUtility.h"

// Stored with the collider as "m_SpriteTilingProperty": border, pivot, oldSize, newSize, the
// threshold, the draw mode as a 32-bit integer, then the adaptive flag.
template<class TransferFunction>
void SpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    SerializedVector4f b(border);
    SerializedVector2f p(pivot), o(oldSize), n(newSize);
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
        border = b.Get();
        pivot = p.Get();
        oldSize = o.Get();
        newSize = n.Get();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SpriteTilingProperty)
