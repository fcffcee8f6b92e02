/*
 * Converts the asset list between stored pointers and plain instance ids, and serializes it with
 * the dependency names and the layout flag.
 */
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS(PreloadData, 150, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
INSTANTIATE_TEMPLATE_TRANSFER(PreloadData)

void PreloadData::GetAssetInstanceIDs(dynamic_array<InstanceID>& out) const
{
    out.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

void PreloadData::SetAssetInstanceIDs(const dynamic_array<InstanceID>& ids)
{
    // The slots start uninitialized, so the loop must set each one.
    m_Assets.resize_uninitialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        m_Assets[i].SetInstanceID(ids[i]);
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // Base class data goes first; keep the order of these calls and the alignment before the flag,
    // or existing data may no longer match.
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
}
