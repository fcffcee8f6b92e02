// "ZolvaEngine.dll": the assembly the engine names for its script classes. It holds no classes of
// its own; lookups in it fall through to the module assemblies the build flags for that.

#include "Platform/Kavrin/Kavrin.h"

namespace
{
[[maybe_unused]] kavrin::Image* const s_EngineFacade = kavrin_register_assembly("ZolvaEngine.dll");
}
