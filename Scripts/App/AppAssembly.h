#pragma once

namespace App
{
// The application's script assembly.
inline constexpr const char kAppScriptAssembly[] = "App.dll";
}
