#pragma once

// The engine script layer's core module: the file name of its assembly.

namespace ZolvaEngine
{
inline constexpr const char kCoreModuleAssembly[] = "ZolvaEngine.CoreModule.dll";
}
