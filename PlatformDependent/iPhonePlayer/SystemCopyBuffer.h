#pragma once

// The system copy buffer (the general pasteboard) as scripts read and write it.

#include "Runtime/Containers/CoreString.h"

// The pasteboard's text (UTF-8); empty when it holds no text.
core::string GetSystemCopyBuffer();
// Replaces the pasteboard's contents with the text.
void SetSystemCopyBuffer(const core::string& text);
