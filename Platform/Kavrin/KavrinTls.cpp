/*
 * Holds one opaque table pointer, null until installed; a release store pairs with the acquire
 * load.
 */
#include "Platform/Kavrin/Kavrin.h"

#include <atomic>

namespace
{
    std::atomic<const void*> gKavrinTlsInterface{nullptr};
}

void kavrin_install_tls_interface(const void* table)
{
    gKavrinTlsInterface.store(table, std::memory_order_release);
}

const void* kavrin_get_tls_interface()
{
    return gKavrinTlsInterface.load(std::memory_order_acquire);
}
