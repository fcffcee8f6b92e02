#pragma once

// Text input losing focus: the on-screen keyboard closes. The platform layer installs the handler
// that tells the shell's keyboard delegate; without one there is no keyboard to close.

typedef void (*TextInputFocusDropHandler)();
void SetTextInputFocusDropHandler(TextInputFocusDropHandler handler);
TextInputFocusDropHandler GetTextInputFocusDropHandler();

void DropTextInputFocus();
