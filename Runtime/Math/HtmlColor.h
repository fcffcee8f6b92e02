#pragma once

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/Color.h"

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the known colour names (case-insensitive).
// out starts as opaque white and stays so when the text is not understood (false).
bool ParseHtmlColor(const core::string& text, ColorRGBA& out);
bool ParseHtmlColor(const char* text, ColorRGBA& out);

// The name the text markup uses. A text with a zero byte inside (a UTF-16 value taken by its low
// bytes can hold one) matches no name and no hex form: it fails instead of being read up to the
// zero byte.
bool ParseColorString(const core::string& text, ColorRGBA& out);
