#pragma once

// Queries over the process arguments ("-name value value ..."). SetupCommandLine runs once at
// start-up, before the memory manager; the queries returning engine strings need the manager.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

// Keeps a copy of the arguments (element 0, the program path, included), derives the batch,
// test and automated modes and applies the log's stack-trace options.
void SetupCommandLine(int argc, const char* const* argv);
int GetCommandLineArgc();
const char* const* GetCommandLineArgv();

// True when some argument equals "-" followed by the name (ASCII case-insensitive).
bool CommandLineHasArgument(const char* name);
// The value arguments following the first "-name"; collection stops at the first non-value.
dynamic_array<core::string> GetCommandLineArgumentValues(const char* name);
// The first of those values, or an empty string.
core::string GetCommandLineArgumentValue(const char* name);
// The argument at the index when it is a value (not empty, and not "-" followed by a character
// other than a digit), else null.
const char* GetCommandLineValueArgument(int index);
bool IsCommandLineValue(const char* argument);

bool IsBatchMode();
void SetBatchMode(bool batchMode);
bool IsTestMode();
bool IsAutomatedMode();
// None of batch, automated and test mode.
bool IsInteractiveSession();
