#include "Runtime/BaseClasses/TextAsset.h"

#include "Runtime/Serialization/TransferUtility.h"

#include <type_traits>

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The text holds no references: the reference walk stops at the name part.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        transfer.Transfer(m_Script, "m_Script", (TransferMetaFlags)0x4000001);
}

ZOLVA_IMPLEMENT_CLASS(TextAsset, 49, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
INSTANTIATE_TEMPLATE_TRANSFER(TextAsset)
