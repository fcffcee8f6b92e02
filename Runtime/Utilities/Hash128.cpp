/*
 * Hashes bytes with SpookyHash V2, seeding each Append with the value left by the previous one, so
 * call order matters.
 */
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/SpookyHash.h"

void Hash128::Append(const void* bytes, size_t count)
{
    SpookyHashV2Hash128(bytes, count, &hashData.u64[0], &hashData.u64[1]);
}

Hash128 ComputeHash128(const void* bytes, size_t count)
{
    Hash128 hash;
    hash.Append(bytes, count);
    return hash;
}
