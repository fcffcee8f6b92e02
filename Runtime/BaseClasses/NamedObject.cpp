#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/Serialization/TransferUtility.h"

#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(NamedObject, 130, kClassAbstract)

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The name holds no references: the reference walk has nothing to visit.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Through an engine string: a field absent from the data leaves the current name.
        core::string name(m_Name.c_str(), kMemString);
        transfer.Transfer(name, "m_Name", kTransferMetaFlag0x1);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Names read from data live under the string label, not the object's.
            if (m_Name != name.c_str())
                m_Name.assign(name.c_str(), kMemString);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
INSTANTIATE_TEMPLATE_TRANSFER(NamedObject)
