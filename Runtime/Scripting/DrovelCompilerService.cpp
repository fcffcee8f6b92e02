/*
 * Keeps a table from binding name to native function, fed by a static registration listener and by
 * one fixed entry added at construction. Callers reach it through a single runtime static, which
 * may be absent.
 */
#include "Runtime/Scripting/DrovelCompilerService.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<DrovelCompilerService> g_Service(kMemManager, 16, "Managers", "DrovelCompilerService", true, 0);
}

DrovelCompilerService::DrovelCompilerService() : m_Bindings(kMemHashMap)
{
    AddInternalCallRegistrationListener(&DrovelCompilerService::OnBindingRegistered);
    AddBinding(GetDrovelAbortBindingName(), reinterpret_cast<const void*>(&RaiseCompiledJobException));
}

DrovelCompilerService::~DrovelCompilerService()
{
}

void DrovelCompilerService::AddBinding(const char* name, const void* function)
{
    // Keys live under the table's label (a copied string keeps the label it was made with).
    core::string key(name, m_Bindings.get_memory_label());
    m_Bindings.insert_or_assign(key, function);
}

const void* DrovelCompilerService::FindBinding(const char* name) const
{
    // This key is gone on return, so it takes the temporary label, unlike the keys the table
    // keeps.
    core::string key(name, kMemTempAlloc);
    return m_Bindings.find_value(key, nullptr);
}

void DrovelCompilerService::OnBindingRegistered(const char* name, const void* function)
{
    // The listener gets no object and looks the service up itself; a registration that finds none
    // is skipped.
    if (DrovelCompilerService* service = g_Service.GetIfExists())
        service->AddBinding(name, function);
}

DrovelCompilerService* GetDrovelCompilerService()
{
    return g_Service.GetIfExists();
}
