#pragma once

// Reports a message only the first time a given {message, mode, instance id} is seen. Before
// the set exists (early static initialisation) and after it is gone (exit) every call reports.
void LogMessageOnce(const char* message, int mode, int instanceID = 0);

// Forgets every message seen so far.
void ClearLogOnceMemory();

// How many distinct messages the set holds (0 while it does not exist).
int GetLogMessageOnceCount();
