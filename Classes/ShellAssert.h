#pragma once

// The shell's programming-error report: the platform's assertion handler, given the source and
// the text. The default prints "Assertion failed in <source>: <text>" to standard error and goes
// on; tests install their own to count reports.

typedef void (*ShellAssertionHandler)(const char* source, const char* text);
void SetShellAssertionHandler(ShellAssertionHandler handler);
void ShellAssertionFailed(const char* source, const char* text);

#define SHELL_ASSERT(source, condition, text) \
    do { if (!(condition)) ShellAssertionFailed(source, text); } while (0)
