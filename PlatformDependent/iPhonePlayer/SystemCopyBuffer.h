#pragma once

// The system copy buffer (the general pasteboard) as scripts read and write it.

#include "Runtime/Containers/CoreString.h"

// The pasteboard's text (UTF-8); empty when it holds no text.
core::string GetSystemCopyBuffer();
// Replaces the pasteboard's contents with the text.
void SetSystemCopyBuffer(const core::string& text);

namespace kavrin { struct String; }
// The natives of GUIUtility.systemCopyBuffer (UTF-16 in the script, UTF-8 on the pasteboard; a
// null value empties it).
kavrin::String* GUIUtility_get_systemCopyBuffer_Native();
void GUIUtility_set_systemCopyBuffer_Native(kavrin::String* value);
