#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/Color.h"

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the known colour names (case-insensitive).
// out starts as opaque white and stays so when the text is not understood (false).
bool ParseHtmlColor(const core::string& text, ColorRGBA& out);
bool ParseHtmlColor(const char* text, ColorRGBA& out);
