#pragma once

// The UI module's script classes ("ZolvaEngine.UIModule.dll"): canvases, canvas groups, canvas
// renderers, the rectangle utilities and the UI profiler markers.

namespace ZolvaEngine
{
inline constexpr const char kUIModuleAssembly[] = "ZolvaEngine.UIModule.dll";
}
