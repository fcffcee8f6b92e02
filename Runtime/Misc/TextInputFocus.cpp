/*
 * Keeps one process-wide handler in an atomic and calls it when text input should lose focus.
 */
#include "Runtime/Misc/TextInputFocus.h"

#include <atomic>

namespace
{
    std::atomic<TextInputFocusDropHandler> gDropHandler { nullptr };
}

void SetTextInputFocusDropHandler(TextInputFocusDropHandler handler) { gDropHandler.store(handler); }
TextInputFocusDropHandler GetTextInputFocusDropHandler() { return gDropHandler.load(); }

void DropTextInputFocus()
{
    // One load serves both the test and the call, so a concurrent reset to null cannot fall
    // between them.
    if (TextInputFocusDropHandler handler = gDropHandler.load())
        handler();
}
