#pragma once

// Recovery points for compiled job code: a job that may abort prepares one, and
// RaiseCompiledJobException (LogAssert.h) reports the exception and jumps back to it.
//
//   int slot = AcquireCompiledJobRecoverySlot();
//   SetCurrentCompiledJobRecoverySlot(slot);
//   if (setjmp(GetCompiledJobRecoveryRecord(slot)->jump) == 0)
//       RunJob();            // must not own objects with destructors across the jump
//   SetCurrentCompiledJobRecoverySlot(0);
//   ReleaseCompiledJobRecoverySlot(slot);

#include <csetjmp>

enum { kCompiledJobRecoverySlotCount = 128 };

struct CompiledJobRecoveryRecord
{
    std::jmp_buf jump;
};

// A free slot number (1 .. 128), or 0 when all are taken.
int AcquireCompiledJobRecoverySlot();
void ReleaseCompiledJobRecoverySlot(int slot);
// Null for a slot number outside 1 .. 128.
CompiledJobRecoveryRecord* GetCompiledJobRecoveryRecord(int slot);

// The calling thread's recovery slot (0 = none).
void SetCurrentCompiledJobRecoverySlot(int slot);
int GetCurrentCompiledJobRecoverySlot();

// Registered name of the abort function with the job compiler service.
inline const char* GetCompiledJobAbortFunctionName() { return "sarvo_abort"; }
