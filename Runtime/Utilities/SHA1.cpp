/*
 * Runs mbedTLS's SHA-1 over one contiguous buffer; the hex function formats the digest the binary
 * one yields.
 */
#include "Runtime/Utilities/SHA1.h"

#include <cstdio>

#include <mbedtls/sha1.h>

void ComputeSHA1(const void* bytes, size_t count, unsigned char outDigest[20])
{
    mbedtls_sha1_context context;
    mbedtls_sha1_init(&context);
    mbedtls_sha1_starts_ret(&context);
    mbedtls_sha1_update_ret(&context, (const unsigned char*)bytes, count);
    mbedtls_sha1_finish_ret(&context, outDigest);
    mbedtls_sha1_free(&context);
}

core::string ComputeSHA1Hex(const void* bytes, size_t count)
{
    unsigned char digest[20];
    ComputeSHA1(bytes, count, digest);
    // Each snprintf writes two digits and a terminator that the next pair overwrites, so byte 10
    // gives "0a".
    char text[41];
    for (int i = 0; i < 20; ++i)
        snprintf(text + i * 2, 3, "%02x", digest[i]);
    return core::string(text, 40, kMemString);
}
