/*
 * Sends each failed shell assertion to one replaceable handler, or to standard error when none is
 * set, and then returns.
 */
#include "Classes/ShellAssert.h"

#include <cstdio>

namespace
{
    ShellAssertionHandler gHandler = nullptr;
}

void SetShellAssertionHandler(ShellAssertionHandler handler) { gHandler = handler; }

void ShellAssertionFailed(const char* source, const char* text)
{
    if (gHandler != nullptr)
        gHandler(source, text);
    else
        std::fprintf(stderr, "Assertion failed in %s: %s\n", source, text);
}
