/*
 * Starts the meta-flag stack with a bottom entry of 0, which PopMetaFlag returns to when the
 * outermost field closes.
 */
#include "Runtime/Serialization/PPtrRemapTransfer.h"

PPtrRemapTransfer::PPtrRemapTransfer(uint32_t flags, GenerateIDFunctor* functor, bool writeBack, void* userData)
    : TransferBase(flags), m_Functor(functor), m_MetaFlags(kMemSerialization), m_CurrentMetaFlags(0), m_WriteBack(writeBack)
{
    m_UserData = userData;
    m_MetaFlags.reserve(16);
    m_MetaFlags.push_back(0);
}
