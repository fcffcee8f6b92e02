/*
 * Exercises the flat C-style TLS functions directly: the function table handed to the runtime, key
 * and PEM parsing, certificate lists, chain verification and random bytes. Calls report through a
 * TlsErrorState passed as the last argument, and the checks pair the return value with the code
 * and, in places, the library error kept in reserved. Because a state keeps its first error, the
 * tests take a new one after a failure before they expect a different outcome. Certificates and
 * keys come from the shared set returned by P(), while the default key password, the platform
 * anchors and the random source are settings that outlive a single call, so tests that change them
 * also put them back or scope them.
 */
#include "Modules/Tls/Tests/TlsTestSupport.h"
#include "Modules/Tls/TlsInternal.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// Declared by hand, so this signature has to stay in step with the definition the test links
// against.
void RegisterModule_TLS(ModuleManager& manager);

using namespace tlstest;

namespace
{
    // A used state would hide a later failure: once a code is set, a second raise leaves it alone.
    // Steps that follow an expected error therefore begin with this.
    TlsErrorState Fresh() { return TlsErrorStateCreate(); }

    // The body goes in verbatim, without wrapping or encoding, so a case can plant bad characters
    // or line breaks of its own. One newline separates it from either marker line.
    std::string Block(const std::string& label, const std::string& body)
    {
        return "-----BEGIN " + label + "-----\n" + body + "\n-----END " + label + "-----\n";
    }
}

TEST(TlsErrorState, TheFirstErrorWinsAndAWrongMagicFailsEveryFunction)
{
    TlsErrorState s = TlsErrorStateCreate();
    EXPECT_EQ(0x6CBFAC7u, s.magic);
    EXPECT_EQ(0u, s.code);
    EXPECT_EQ(0u, s.reserved);
    TlsErrorStateRaiseError(&s, kTlsInvalidFormat);
    TlsErrorStateRaiseError(&s, kTlsInternalError);
    // The second raise, kTlsInternalError, must not replace the first code.
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code);
    TlsErrorStateRaiseError(nullptr, kTlsInvalidFormat);   // nothing happens

    const Identity& leaf = P().leaf;
    List good(leaf.certificatePem);
    ASSERT_NE(good.list, nullptr);
    TlsErrorState bad = TlsErrorStateCreate();
    // From here a single state with a wrong magic goes through the functions. The other arguments
    // are mostly valid, so the refusal can only come from the magic, and each result is that
    // function's failure value: null, kTlsInvalidRef, 0 or kTlsVerifyFatal.
    bad.magic = 0x12345678;
    uint8_t bytes[16] = {};
    TlsCallbacks pipes{&Pipes::Read, &Pipes::Write, nullptr};
    EXPECT_EQ(nullptr, TlsKeyParseDer(leaf.keyDer.data(), leaf.keyDer.size(), nullptr, 0, &bad));
    EXPECT_EQ(nullptr, TlsKeyParsePem(leaf.keyPem.c_str(), leaf.keyPem.size(), nullptr, 0, &bad));
    EXPECT_EQ(nullptr, TlsX509ListCreate(&bad));
    EXPECT_EQ(nullptr, TlsX509ListParseDer(leaf.certificateDer.data(), leaf.certificateDer.size(), &bad));
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetRef(good.list, &bad));
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(good.ref(), 0, &bad));
    EXPECT_EQ(0u, TlsX509ExportDer(good.ref(), nullptr, 0, &bad));
    EXPECT_EQ(0u, TlsX509ListAppendPem(good.list, leaf.certificatePem.c_str(), leaf.certificatePem.size(), &bad));
    // The two append calls return nothing, so their refusal is judged by the list itself: it held
    // one certificate before, and index 1 must still be empty afterwards.
    TlsX509ListAppendDer(good.list, leaf.certificateDer.data(), leaf.certificateDer.size(), &bad);
    TlsX509ListAppend(good.list, good.ref(), &bad);
    {
        // The query needs a state with the right magic. With the bad one it would give
        // kTlsInvalidRef whatever the list held, and the check would prove nothing.
        TlsErrorState q = TlsErrorStateCreate();
        EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(good.ref(), 1, &q)) << "nothing was appended";
    }
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(good.ref(), good.ref(), nullptr, 0, nullptr, nullptr, &bad));
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyDefaultCA(good.ref(), nullptr, 0, nullptr, nullptr, &bad));
    TlsRandomGenerateBytes(bytes, sizeof bytes, &bad);
    // The buffer started as zeros and must still be zeros, which shows that no byte was written
    // before the state was refused.
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(bytes, bytes + 16));
    EXPECT_EQ(nullptr, TlsContextCreateClient({0, 2}, pipes, "localhost", 9, &bad));
    // These 16 bytes are not a context, so the state has to be refused before the context is read.
    EXPECT_EQ(kTlsVerifyFatal, TlsContextProcessHandshake(reinterpret_cast<TlsContext*>(bytes), &bad));
}

TEST(TlsInterface, OneTableInTheOrderOfItsEntriesHandedToTheRuntime)
{
    const TlsInterface* t = TlsGetInterface();
    ASSERT_NE(t, nullptr);
    // The runtime keeps the pointer it is given, so repeated calls must hand out one and the same
    // table rather than a new copy.
    EXPECT_EQ(t, TlsGetInterface());
    EXPECT_EQ(1u, t->invalidRef);
    EXPECT_EQ(0u, t->defaultRange.min);
    EXPECT_EQ(2u, t->defaultRange.max);
    // The entries in order, as raw pointers after the two constants.
    const void* const* entries = reinterpret_cast<const void* const*>(reinterpret_cast<const char*>(t) + 16);
    // The position in this array is the contract: callers reach a function by its slot, so a new,
    // removed or moved table entry shows up here as a mismatch. TlsX509ListParseDer is tested
    // further down but has no slot.
    const void* expected[31] = {
        (void*)&TlsErrorStateCreate, (void*)&TlsErrorStateRaiseError, (void*)&TlsKeyGetRef, (void*)&TlsKeyParseDer, (void*)&TlsKeyParsePem,
        (void*)&TlsKeyFree, (void*)&TlsX509ExportDer, (void*)&TlsX509ListGetRef, (void*)&TlsX509ListGetX509, (void*)&TlsX509ListCreate,
        (void*)&TlsX509ListAppend, (void*)&TlsX509ListAppendDer, (void*)&TlsX509ListAppendPem, (void*)&TlsX509ListFree,
        (void*)&TlsVerifyDefaultCA, (void*)&TlsVerifyExplicitCA, (void*)&TlsContextCreateServer, (void*)&TlsContextCreateClient,
        (void*)&TlsContextRequireClientAuthentication, (void*)&TlsContextSetCertificateCallback, (void*)&TlsContextSetTraceCallback,
        (void*)&TlsContextSetX509VerifyCallback, (void*)&TlsContextSetSupportedCipherSuites, (void*)&TlsContextGetCipherSuite,
        (void*)&TlsContextGetProtocol, (void*)&TlsContextProcessHandshake, (void*)&TlsContextRead, (void*)&TlsContextWrite,
        (void*)&TlsContextNotifyClose, (void*)&TlsContextFree, (void*)&TlsRandomGenerateBytes,
    };
    // The message counts from 1, so a mismatch at i = 3 is reported as entry 4, TlsKeyParseDer.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(expected[i], entries[i]) << "entry " << i + 1;

    // The module's initialisation phase hands the table to the runtime.
    kavrin_install_tls_interface(nullptr);
    // A manager local to the test sees just this one registration, so the count of 1 does not
    // depend on what else the program registers.
    ModuleManager manager;
    RegisterModule_TLS(manager);
    ASSERT_EQ(1u, manager.GetModuleTables().size());
    EXPECT_STREQ("TLS", manager.GetModuleTables()[0]->name);
    EXPECT_EQ(0, manager.GetModuleTables()[0]->count);
    // The other two phases run first, while the installed pointer is still the null set above. Run
    // after the initialise phase, they could install the table too and nobody would notice.
    manager.GetList(ModuleManager::kPhaseModule).Invoke(nullptr);
    manager.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    EXPECT_EQ(nullptr, kavrin_get_tls_interface()) << "only the initialisation phase installs it";
    manager.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    EXPECT_EQ(static_cast<const void*>(t), kavrin_get_tls_interface());
}

TEST(TlsKey, PlainAndEncryptedKeysAndTheDefaultPassword)
{
    const Identity& leaf = P().leaf;
    {
        TlsErrorState s = Fresh();
        Key k(TlsKeyParseDer(leaf.keyDer.data(), leaf.keyDer.size(), nullptr, 0, &s));
        ASSERT_NE(k.key, nullptr);
        EXPECT_EQ(0u, s.code);
        // A reference is simply the object's address as an integer.
        EXPECT_EQ(TlsRef(reinterpret_cast<uintptr_t>(k.key)), TlsKeyGetRef(k.key, &s));
        Key pem(TlsKeyParsePem(leaf.keyPem.c_str(), leaf.keyPem.size(), nullptr, 0, &s));
        EXPECT_NE(pem.key, nullptr);
        EXPECT_EQ(0u, s.code);
    }
    // The default password is handed over with its terminating zero (37 bytes).
    const std::string defaultPassword = TlsGetDefaultKeyPassword();
    // 36 characters plus the terminator make the 37 bytes used as the password below; c_str()
    // guarantees that the last one is there to read.
    ASSERT_EQ(36u, defaultPassword.size());
    const std::vector<uint8_t> withDefault = EncryptedEcKey(leaf.keyDer, reinterpret_cast<const uint8_t*>(defaultPassword.c_str()), 37);
    const std::vector<uint8_t> withOwn = EncryptedEcKey(leaf.keyDer, reinterpret_cast<const uint8_t*>("open sesame"), 11);
    // A length of 0 selects the default password even when the pointer is not null, as the "x" row
    // shows. A caller's own password is used with exactly the given length, here 11 bytes with no
    // terminator. The last row shows that the default is tried, fails, and is reported as a wrong
    // password.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* der;
        const char* password;
        size_t passwordLength;
        uint32_t code;
    } cases[] = {
        {"default password, null", &withDefault, nullptr, 0, 0},
        {"default password, empty", &withDefault, "x", 0, 0},
        {"own password given", &withOwn, "open sesame", 11, 0},
        {"own password, wrong one given", &withOwn, "open sesamf", 11, kTlsInvalidPassword},
        {"own password, none given: the default is wrong", &withOwn, nullptr, 0, kTlsInvalidPassword},
    };
    for (const Case& c : cases)
    {
        TlsErrorState s = Fresh();
        Key k(TlsKeyParseDer(c.der->data(), c.der->size(), c.password, c.passwordLength, &s));
        EXPECT_EQ(c.code, s.code) << c.name;
        // A key comes back exactly when no code was raised; there is no partial result.
        EXPECT_EQ(c.code == 0, k.key != nullptr) << c.name;
    }
    // About one wrong password in 256 decrypts with valid padding into bytes that are no key; that
    // must still read as a wrong password, not as a malformed file. One PBKDF2 round keeps it quick.
    {
        const uint8_t own[] = "open sesame";
        const std::vector<uint8_t> quick = EncryptedEcKey(leaf.keyDer, own, 11, 1);
        // With about 1 in 256 wrong passwords giving valid padding, 3000 guesses should meet the
        // rare path roughly 12 times. No guess can equal the real password, since they run from
        // "guess 0" to "guess 2999".
        size_t wrong = 0;
        for (int i = 0; i < 3000; ++i)
        {
            const std::string guess = "guess " + std::to_string(i);
            TlsErrorState s = Fresh();
            Key k(TlsKeyParseDer(quick.data(), quick.size(), guess.c_str(), guess.size(), &s));
            // Counts a guess only if the code is right and no key came back, so one total of 3000
            // covers both conditions for the whole loop.
            wrong += s.code == uint32_t(kTlsInvalidPassword) && k.key == nullptr;
        }
        EXPECT_EQ(3000u, wrong);
        TlsErrorState s = Fresh();
        // The right password must still open the same key; otherwise the loop above would also
        // pass on a key that nothing can open.
        Key k(TlsKeyParseDer(quick.data(), quick.size(), "open sesame", 11, &s));
        EXPECT_EQ(0u, s.code);
    }
    // The default is a setting: another GUID text changes which key opens; other texts are refused.
    EXPECT_FALSE(TlsSetDefaultKeyPassword("not-a-guid"));
    // One character short: 35 instead of 36.
    EXPECT_FALSE(TlsSetDefaultKeyPassword("8c2f1d4e-93a7-4b6e-b5d0-7e1a2c9f3b6"));
    // The length is right, but a plus sign stands where the fourth hyphen belongs, so the check
    // has to look at positions and not only at the length.
    EXPECT_FALSE(TlsSetDefaultKeyPassword("8c2f1d4e-93a7-4b6e-b5d0+7e1a2c9f3b64"));
    EXPECT_EQ(defaultPassword, TlsGetDefaultKeyPassword());
    const char* other = "00000000-1111-2222-3333-444444444444";
    ASSERT_TRUE(TlsSetDefaultKeyPassword(other));
    {
        TlsErrorState s = Fresh();
        // The default in force at the time of the parse is the one that counts: a key encrypted
        // under the earlier default no longer opens, and one encrypted under the new default does.
        Key k(TlsKeyParseDer(withDefault.data(), withDefault.size(), nullptr, 0, &s));
        EXPECT_EQ(uint32_t(kTlsInvalidPassword), s.code);
        const std::vector<uint8_t> withOther = EncryptedEcKey(leaf.keyDer, reinterpret_cast<const uint8_t*>(other), 37);
        TlsErrorState t = Fresh();
        Key k2(TlsKeyParseDer(withOther.data(), withOther.size(), nullptr, 0, &t));
        EXPECT_EQ(0u, t.code);
    }
    // Puts the earlier default back. The setting outlasts this test, and a later parse without a
    // password would otherwise try the wrong one.
    ASSERT_TRUE(TlsSetDefaultKeyPassword(defaultPassword.c_str()));

    // Bad input.
    TlsErrorState s = Fresh();
    EXPECT_EQ(nullptr, TlsKeyParseDer(nullptr, 5, nullptr, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(nullptr, TlsKeyParseDer(leaf.keyDer.data(), 0, nullptr, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    // Null data or a zero length is an invalid argument, whereas bytes that were read but are no
    // key are an invalid format, with the library's own number in reserved.
    const uint8_t garbage[] = {0x30, 0x03, 0x02, 0x01, 0x07};
    EXPECT_EQ(nullptr, TlsKeyParseDer(garbage, sizeof garbage, nullptr, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code);
    EXPECT_NE(0u, s.reserved) << "mbed TLS's error number";
    s = Fresh();
    EXPECT_EQ(nullptr, TlsKeyParsePem("", 0, nullptr, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(kTlsInvalidRef, TlsKeyGetRef(nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    // Freeing null must simply return.
    TlsKeyFree(nullptr);
}

TEST(TlsPem, DecodingRulesOfOneBlock)
{
    const Identity& leaf = P().leaf;
    // Too little text between the markers has two outcomes: nothing at all is a format error,
    // while 1 or 3 characters are an invalid argument. Four base64 characters give 3 bytes, so the
    // "lines" row, with 12 characters once its breaks are skipped, gives 9. In the zero-byte row
    // the explicit count of 43 keeps the embedded zero, where a plain C string would stop;
    // decoding ends there after 3 bytes although the END marker lies beyond it.
    struct Case
    {
        const char* name;
        std::string text;
        uint32_t code;
        size_t length;   // decoded bytes when the code is 0
    } cases[] = {
        {"a certificate", leaf.certificatePem, 0, leaf.certificateDer.size()},
        {"no BEGIN", "-----END X-----\n", kTlsInvalidFormat, 0},
        {"no END", "-----BEGIN X-----\nAAAA\n", kTlsInvalidFormat, 0},
        {"no text between", "-----BEGIN X-----\n\n-----END X-----\n", kTlsInvalidFormat, 0},
        {"one character", "-----BEGIN X-----\nA-----END X-----", kTlsInvalidArgument, 0},
        {"three characters", "-----BEGIN X-----\nAAA-----END X-----", kTlsInvalidArgument, 0},
        {"four characters, no line break", "-----BEGIN X-----\nAAAA-----END X-----", 0, 3},
        {"four characters", Block("X", "AAAA"), 0, 3},
        {"an invalid character", Block("X", "AA*A"), kTlsInvalidFormat, 0},
        {"text ends at a zero byte", std::string("-----BEGIN X-----\nAAAA\0AAAA\n-----END X-----\n", 43), 0, 3},
        {"lines", Block("X", "AAAA\nAAAA\r\nAAAA"), 0, 9},
    };
    for (const Case& c : cases)
    {
        TlsErrorState s = Fresh();
        // Decoding shrinks four characters to three bytes, so a buffer as long as the text cannot
        // be too small and no row fails for lack of room.
        std::vector<uint8_t> out(c.text.size());
        // 32 characters of label plus the terminator.
        char label[33] = {};
        const size_t n = TlsPemToDer(out.data(), out.size(), c.text.data(), c.text.size(), label, &s);
        EXPECT_EQ(c.code, s.code) << c.name;
        EXPECT_EQ(c.length, n) << c.name;
        // The name is turned into a std::string because comparing two char pointers would compare
        // addresses, not text.
        if (c.code == kTlsInvalidFormat && c.name == std::string("an invalid character"))
        {
            // The negative error is sign-extended to 64 bits before it is stored: -0x2C becomes
            // 0xFFFFFFFFFFFFFFD4.
            EXPECT_EQ(uint64_t(int64_t(-0x2C)), s.reserved) << "the decoder's error";
        }
    }
    // The label (at most 32 characters), the size for a null output and a short output.
    TlsErrorState s = Fresh();
    char label[40];
    // Filling with '#' makes the cut visible. If no terminator were written at index 32, the
    // string read back would run on into the filler and differ from 32 L's.
    std::memset(label, '#', sizeof label);
    const std::string longLabel(40, 'L');
    const std::string text = Block(longLabel, "AAAAAAAA");
    // With a null output the call only measures: 8 characters decode to 6 bytes, and no overflow
    // is raised although the given size is 0.
    EXPECT_EQ(6u, TlsPemToDer(nullptr, 0, text.data(), text.size(), label, &s));
    EXPECT_EQ(0u, s.code);
    EXPECT_EQ(std::string(32, 'L'), std::string(label));
    // One byte less than the 6 needed: the result is 0 and an overflow, not a shortened block.
    uint8_t small[5];
    EXPECT_EQ(0u, TlsPemToDer(small, sizeof small, text.data(), text.size(), nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsBufferOverflow), s.code);
    s = Fresh();
    uint8_t exact[6];
    EXPECT_EQ(6u, TlsPemToDer(exact, sizeof exact, text.data(), text.size(), nullptr, &s));
    EXPECT_EQ(0u, s.code);
}

TEST(TlsX509List, AppendingPemCountsBlocksAndKeepsTheLastError)
{
    const Pki& pki = P();
    const std::string two = pki.leaf.certificatePem + pki.intermediate.certificatePem;
    std::string corruptSecond = pki.intermediate.certificatePem;
    // Offset 60 lies inside the base64 body, past the 28 characters of the BEGIN line. The markers
    // stay intact, so the block is still found and fails in decoding.
    corruptSecond.replace(60, 4, "!!!!");
    // A bad block is skipped, not fatal: good blocks before or after it are still appended and the
    // error stays set, so a caller can get a non-zero count together with a code. Text with no
    // block at all is an error unless it is only white space, and text around a valid block is
    // ignored.
    struct Case
    {
        const char* name;
        std::string text;
        size_t appended;
        uint32_t code;
    } cases[] = {
        {"two blocks", two, 2, 0},
        {"second corrupt", pki.leaf.certificatePem + corruptSecond, 1, kTlsInvalidFormat},
        {"first corrupt", corruptSecond + pki.leaf.certificatePem, 1, kTlsInvalidFormat},
        {"white space only", " \t\n\v\f\r", 0, 0},
        {"other text", "  hello  ", 0, kTlsInvalidFormat},
        {"one block of zero bytes", Block("CERTIFICATE", "AAAA"), 0, kTlsInvalidFormat},
        {"text around a block", "header\n" + pki.leaf.certificatePem + "trailer\n", 1, 0},
    };
    for (const Case& c : cases)
    {
        List list(NewList());
        TlsErrorState s = Fresh();
        EXPECT_EQ(c.appended, TlsX509ListAppendPem(list.list, c.text.data(), c.text.size(), &s)) << c.name;
        EXPECT_EQ(c.code, s.code) << c.name;
        size_t count = 0;
        // Counts by walking the indexes until the invalid reference appears, independent of the
        // number the append returned. Running past the end raises nothing, so one state serves the
        // whole walk.
        for (TlsErrorState q = Fresh(); TlsX509ListGetX509(list.ref(), count, &q) != kTlsInvalidRef;)
            ++count;
        EXPECT_EQ(c.appended, count) << c.name;
    }
    TlsErrorState s = Fresh();
    EXPECT_EQ(0u, TlsX509ListAppendPem(nullptr, two.data(), two.size(), &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
}

TEST(TlsX509List, ExportIndexAppendAndParse)
{
    const Pki& pki = P();
    List list(pki.leaf.certificatePem + pki.intermediate.certificatePem);
    ASSERT_NE(list.list, nullptr);
    TlsErrorState s = Fresh();
    const TlsRef first = TlsX509ListGetX509(list.ref(), 0, &s);
    const TlsRef second = TlsX509ListGetX509(list.ref(), 1, &s);
    // The list's own reference is that of its first certificate, so either can be passed where a
    // chain is expected.
    EXPECT_EQ(list.ref(), first);
    EXPECT_NE(kTlsInvalidRef, second);
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(list.ref(), 2, &s));
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(list.ref(), 1000, &s));
    EXPECT_EQ(0u, s.code) << "past the end raises nothing";
    // An invalid list is an error, unlike an index past the end of a valid one.
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(kTlsInvalidRef, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);

    // Export: the size for a null buffer, one byte too few, exactly enough.
    const size_t n = pki.leaf.certificateDer.size();
    s = Fresh();
    EXPECT_EQ(n, TlsX509ExportDer(first, nullptr, 0, &s));
    std::vector<uint8_t> out(n);
    // A short buffer gives 0, not the size needed; a caller learns the size only through the
    // null-buffer call above.
    EXPECT_EQ(0u, TlsX509ExportDer(first, out.data(), n - 1, &s));
    EXPECT_EQ(uint32_t(kTlsBufferOverflow), s.code);
    s = Fresh();
    EXPECT_EQ(n, TlsX509ExportDer(first, out.data(), n, &s));
    EXPECT_EQ(pki.leaf.certificateDer, out);
    EXPECT_EQ(0u, TlsX509ExportDer(kTlsInvalidRef, out.data(), n, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);

    // Append copies a certificate; AppendDer parses; a bad DER raises 2 with mbed TLS's error.
    List copy(NewList());
    s = Fresh();
    TlsX509ListAppend(copy.list, second, &s);
    TlsX509ListAppendDer(copy.list, pki.root.certificateDer.data(), pki.root.certificateDer.size(), &s);
    EXPECT_EQ(0u, s.code);
    // The encoded sizes tell which certificate sits where: the intermediate appended first is at
    // index 0, the root at index 1.
    EXPECT_EQ(pki.intermediate.certificateDer.size(), TlsX509ExportDer(TlsX509ListGetX509(copy.ref(), 0, &s), nullptr, 0, &s));
    EXPECT_EQ(pki.root.certificateDer.size(), TlsX509ExportDer(TlsX509ListGetX509(copy.ref(), 1, &s), nullptr, 0, &s));
    // Without its last 7 bytes the certificate is shorter than the length its own header
    // announces, so it cannot parse.
    std::vector<uint8_t> cut(pki.root.certificateDer.begin(), pki.root.certificateDer.end() - 7);
    TlsX509ListAppendDer(copy.list, cut.data(), cut.size(), &s);
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code);
    EXPECT_LT(int64_t(s.reserved), 0) << "mbed TLS's error number";
    // The truncated data would raise a format error if it were parsed. Expecting
    // kTlsInvalidArgument in the null-list row shows that the arguments are checked before parsing
    // starts.
    struct Arg
    {
        const char* name;
        TlsX509List* list;
        const uint8_t* der;
        size_t length;
    } args[] = {{"null list", nullptr, cut.data(), cut.size()}, {"null data", copy.list, nullptr, 5}, {"length 0", copy.list, cut.data(), 0}};
    for (const Arg& a : args)
    {
        s = Fresh();
        TlsX509ListAppendDer(a.list, a.der, a.length, &s);
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code) << a.name;
    }
    s = Fresh();
    TlsX509ListAppend(copy.list, kTlsInvalidRef, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);

    // The web transport's parse.
    s = Fresh();
    // The returned list belongs to the caller and is released with TlsX509ListFree. On failure the
    // result is null, so there is nothing to release.
    TlsX509List* parsed = TlsX509ListParseDer(pki.leaf.certificateDer.data(), n, &s);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(n, TlsX509ExportDer(TlsX509ListGetRef(parsed, &s), nullptr, 0, &s));
    TlsX509ListFree(parsed);
    s = Fresh();
    EXPECT_EQ(nullptr, TlsX509ListParseDer(cut.data(), cut.size(), &s));
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code);
    TlsX509ListFree(nullptr);
}

// A reference of 0 (a null address) is no object either: refused like 1, never followed; a null
// expected name checks no name whatever its length says.
TEST(TlsX509List, NullReferencesAndANullNameAreRefusedNotFollowed)
{
    const Pki& pki = P();
    List chain(pki.leaf.certificatePem + pki.intermediate.certificatePem);
    List root(pki.root.certificatePem);
    // A real buffer with a real size leaves the zero reference as the only thing to refuse.
    uint8_t buffer[8];
    TlsErrorState s = Fresh();
    EXPECT_EQ(0u, TlsX509ExportDer(0, buffer, sizeof buffer, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    // Both 0 and 1 are refused as input, but the refusal is reported as kTlsInvalidRef, which is
    // 1; callers must compare with that constant and not with zero.
    EXPECT_EQ(kTlsInvalidRef, TlsX509ListGetX509(0, 0, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    TlsX509ListAppend(chain.list, 0, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(0, root.ref(), nullptr, 0, nullptr, nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyDefaultCA(0, nullptr, 0, nullptr, nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    // The length of 9 has no name behind it. The chain must verify as if no name had been asked
    // for, without a name mismatch and without reading through the null pointer.
    EXPECT_EQ(0u, TlsVerifyExplicitCA(chain.ref(), root.ref(), nullptr, 9, nullptr, nullptr, &s));
    EXPECT_EQ(0u, s.code);
}

TEST(TlsVerify, FlagTranslation)
{
    // The low four bits pass through unchanged. In these rows, bits 4 to 19 add 0x8000000 even
    // beside a kept bit, so 0x4009 gives 0x8000009. Bits 20 and up add it only when no low bit is
    // set: 0x100000 alone gives 0x8000000, but 0x100001 gives just 0x1.
    const struct
    {
        uint32_t flags, result;
    } cases[] = {
        {0, 0}, {0x1, 0x1}, {0x2, 0x2}, {0x4, 0x4}, {0x8, 0x8}, {0xF, 0xF}, {0x10, 0x8000000}, {0x80000, 0x8000000},
        {0x100000, 0x8000000}, {0x80000000, 0x8000000}, {0x100001, 0x1}, {0x4009, 0x8000009},
        // each of bits 4 to 7 beside a kept bit adds the other-problem bit (alone they give it anyway)
        {0x11, 0x8000001}, {0x22, 0x8000002}, {0x44, 0x8000004}, {0x88, 0x8000008}, {0xF1, 0x8000001},
        {0x101, 0x8000001}, {0x80002, 0x8000002}, {0x100002, 0x2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, TlsTranslateVerifyFlags(c.flags)) << std::hex << c.flags;
}

namespace
{
    // Tells the callback what to do and records what it was given. Assigning {} clears the
    // recordings as well as the instructions, so the counts of one run do not leak into the next.
    struct TlsVerifyCallbackScript
    {
        uint32_t answer = 0;
        uint32_t raise = 0;
        std::vector<uint32_t> shown;
        std::vector<TlsRef> certificates;
    };
    // Records before it raises, so a call that raises is counted too. After a raise it still
    // returns answer, which is 0 unless set; the verifier must go by the state and not take that 0
    // as approval.
    uint32_t TlsVerifyScriptedCallback(void* userData, TlsRef certificate, uint32_t result, TlsErrorState* state)
    {
        auto* script = static_cast<TlsVerifyCallbackScript*>(userData);
        script->shown.push_back(result);
        script->certificates.push_back(certificate);
        if (script->raise != 0)
            TlsErrorStateRaiseError(state, script->raise);
        return script->answer;
    }
}

TEST(TlsVerify, ExplicitAndDefaultAnchors)
{
    const Pki& pki = P();
    List root(pki.root.certificatePem);
    List other(pki.selfSigned.certificatePem);
    // The same rows run against an explicit root and against the platform's anchors, and both must
    // agree. A null cn skips the name check, which is why the certificate with the wrong name
    // passes in the second row and fails in the fourth.
    struct Case
    {
        const char* name;
        const Identity* leaf;
        const char* cn;
        uint32_t result;
    } cases[] = {
        {"valid", &pki.leaf, "localhost", kTlsVerifyOk},
        {"no name checked", &pki.wrongName, nullptr, kTlsVerifyOk},
        {"expired", &pki.expired, "localhost", kTlsVerifyExpired},
        {"wrong name", &pki.wrongName, "localhost", kTlsVerifyNameMismatch},
        {"SHA-1 signature", &pki.sha1, "localhost", kTlsVerifyUnknownError},
        {"RSA-1024 key", &pki.rsa1024, "localhost", kTlsVerifyUnknownError},
    };
    Anchors anchors({&pki.root});
    for (const Case& c : cases)
    {
        List chain(c.leaf->certificatePem + pki.intermediate.certificatePem);
        ASSERT_NE(chain.list, nullptr) << c.name;
        // strlen must not be given a null pointer, so the row without a name gets length 0.
        const size_t cnLength = c.cn != nullptr ? std::strlen(c.cn) : 0;
        TlsErrorState s = Fresh();
        EXPECT_EQ(c.result, TlsVerifyExplicitCA(chain.ref(), root.ref(), c.cn, cnLength, nullptr, nullptr, &s)) << c.name;
        EXPECT_EQ(0u, s.code) << c.name;
        s = Fresh();
        EXPECT_EQ(c.result, TlsVerifyDefaultCA(chain.ref(), c.cn, cnLength, nullptr, nullptr, &s)) << c.name << " (platform)";
        EXPECT_EQ(0u, s.code) << c.name;
        s = Fresh();
        // Only the not-trusted bit is compared, because a leaf may carry further problems: the
        // expired one can report its expiry in the same result.
        EXPECT_EQ(kTlsVerifyNotTrusted, TlsVerifyExplicitCA(chain.ref(), other.ref(), nullptr, 0, nullptr, nullptr, &s) & kTlsVerifyNotTrusted)
            << c.name << " against another anchor";
    }
    {
        // The platform supplies the intermediate it holds among its anchors.
        Anchors both({&pki.root, &pki.intermediate});
        // The list lacks the intermediate, so the chain from leaf to root can close only with the
        // copy among the platform's anchors.
        List leafOnly(pki.leaf.certificatePem);
        TlsErrorState s = Fresh();
        EXPECT_EQ(0u, TlsVerifyDefaultCA(leafOnly.ref(), "localhost", 9, nullptr, nullptr, &s));
        // The earlier Anchors objects are still alive here, yet the complete chain is no longer
        // trusted. The newest set replaces the others; it does not add to them.
        Anchors none({&pki.selfSigned});
        List chain(pki.leaf.certificatePem + pki.intermediate.certificatePem);
        s = Fresh();
        EXPECT_EQ(uint32_t(kTlsVerifyNotTrusted), TlsVerifyDefaultCA(chain.ref(), "localhost", 9, nullptr, nullptr, &s));
    }

    // The callback sees every certificate mbed TLS examines; its last answer is the result.
    List expired(pki.expired.certificatePem + pki.intermediate.certificatePem);
    TlsVerifyCallbackScript script;
    TlsErrorState s = Fresh();
    // The callback answers 0 throughout, and that overrules the expiry found on the leaf: the
    // result is 0 although the problem was shown to it.
    EXPECT_EQ(0u, TlsVerifyExplicitCA(expired.ref(), root.ref(), "localhost", 9, &TlsVerifyScriptedCallback, &script, &s));
    EXPECT_EQ(0u, s.code);
    // Two certificates in the list plus the anchor make three calls, with the leaf last at index
    // 2. This is an ASSERT because the next lines index that element.
    ASSERT_EQ(3u, script.shown.size()) << "root, intermediate, leaf";
    EXPECT_EQ(uint32_t(kTlsVerifyExpired), script.shown[2]);
    EXPECT_EQ(expired.ref(), script.certificates[2]);
    script = {};
    // The leaf's own problem is expiry, so a result of 8 can only come from the callback's answer.
    script.answer = 0x8;
    s = Fresh();
    EXPECT_EQ(8u, TlsVerifyExplicitCA(expired.ref(), root.ref(), "localhost", 9, &TlsVerifyScriptedCallback, &script, &s));
    script = {};
    // This answer is reserved for failure: it is not passed on as flags but ends the verification
    // with kTlsCallbackFailed.
    script.answer = 0xFFFFFFFF;
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(expired.ref(), root.ref(), "localhost", 9, &TlsVerifyScriptedCallback, &script, &s));
    EXPECT_EQ(uint32_t(kTlsCallbackFailed), s.code);
    // A callback raising a code of its own stops the verification and keeps that code.
    for (uint32_t code : {0x100000u, 0x100123u, 0x7FFFFFFFu, 2u})
    {
        script = {};
        // The answer stays 0, so only the raise can make the result fatal. The code must arrive
        // unchanged, even one like 2 that the module also raises itself.
        script.raise = code;
        s = Fresh();
        EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(expired.ref(), root.ref(), "localhost", 9, &TlsVerifyScriptedCallback, &script, &s));
        EXPECT_EQ(code, s.code);
        EXPECT_EQ(1u, script.shown.size()) << "verification stops at the first raise";
    }
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(kTlsInvalidRef, root.ref(), nullptr, 0, nullptr, nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyExplicitCA(expired.ref(), kTlsInvalidRef, nullptr, 0, nullptr, nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    EXPECT_EQ(kTlsVerifyFatal, TlsVerifyDefaultCA(kTlsInvalidRef, nullptr, 0, nullptr, nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
}

namespace
{
    // failAt is the zero-based number of the request to refuse; the default of -1 never matches,
    // so nothing fails.
    struct TlsRandomRecord
    {
        std::vector<size_t> requests;
        int failAt = -1;
        int error = 0;
    };
    int TlsRecordingRandom(void* userData, unsigned char* output, size_t length)
    {
        auto* r = static_cast<TlsRandomRecord*>(userData);
        r->requests.push_back(length);
        // The request has already been recorded, so size minus 1 is its own index. With failAt = 1
        // the first request gives 0 and succeeds, the second gives 1 and returns the error.
        if (int(r->requests.size()) - 1 == r->failAt)
            return r->error;
        std::memset(output, 0xA5, length);
        return 0;
    }
}

TEST(TlsRandom, RequestsOfAtMost1024BytesAndTheirErrors)
{
    std::vector<uint8_t> buffer(2500, 0);
    {
        TlsRandomRecord r;
        // The source is replaced for all callers and points at a local record, so it is put back
        // right after the call, before r goes out of scope.
        TlsSetRandomSourceForTesting(&TlsRecordingRandom, &r);
        TlsErrorState s = Fresh();
        TlsRandomGenerateBytes(buffer.data(), buffer.size(), &s);
        TlsSetRandomSourceForTesting(nullptr, nullptr);
        // 2500 bytes are split as 1024 + 1024 + 452. The fill value 0xA5 differs from the buffer's
        // initial zeros, so a gap between the pieces would show.
        EXPECT_EQ((std::vector<size_t>{1024, 1024, 452}), r.requests);
        EXPECT_EQ(std::vector<uint8_t>(2500, 0xA5), buffer);
        EXPECT_EQ(0u, s.code);
    }
    // Two of the generator's errors are reported as an entropy failure and the other two as an
    // internal error; the original number is kept in reserved in either case.
    const struct
    {
        int error;
        uint32_t code;
    } failures[] = {{-0x34, kTlsEntropyFailed}, {-0x36, kTlsEntropyFailed}, {-0x38, kTlsInternalError}, {-1, kTlsInternalError}};
    for (const auto& f : failures)
    {
        TlsRandomRecord r;
        // Fails the second request, so the record shows both that the first succeeded and that the
        // third, for 452 bytes, was not made.
        r.failAt = 1;
        r.error = f.error;
        TlsSetRandomSourceForTesting(&TlsRecordingRandom, &r);
        TlsErrorState s = Fresh();
        TlsRandomGenerateBytes(buffer.data(), buffer.size(), &s);
        TlsSetRandomSourceForTesting(nullptr, nullptr);
        EXPECT_EQ((std::vector<size_t>{1024, 1024}), r.requests) << "the first failing request stops the fill";
        EXPECT_EQ(f.code, s.code) << f.error;
        EXPECT_EQ(uint64_t(int64_t(f.error)), s.reserved);
    }
    // The shared generator itself; a null buffer; a zero length.
    std::vector<uint8_t> a(2500, 0), b(2500, 0);
    TlsErrorState s = Fresh();
    TlsRandomGenerateBytes(a.data(), a.size(), &s);
    TlsRandomGenerateBytes(b.data(), b.size(), &s);
    EXPECT_EQ(0u, s.code);
    // Two draws of 2500 bytes being equal by chance is out of the question, so equality would mean
    // a repeated or unfilled buffer.
    EXPECT_NE(a, b);
    EXPECT_NE(std::vector<uint8_t>(2500, 0), a);
    TlsRandomGenerateBytes(nullptr, 5, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = Fresh();
    // Asking for nothing is valid when the buffer is not null, and raises no error.
    TlsRandomGenerateBytes(a.data(), 0, &s);
    EXPECT_EQ(0u, s.code);
}

TEST(TlsPem, AMillionBlocksAndManyOpeningsWithOneEndStayLinear)
{
    // 10^6 blocks whose DER does not parse: none appended, 2 raised, and quickly.
    const std::string block = Block("CERTIFICATE", "AAAA");
    std::string text;
    // A block is 59 bytes, so the text is about 59 MB; reserving it up front, with room for the
    // real certificate, avoids repeated copying while it grows.
    text.reserve(block.size() * 1000000 + 2000);
    for (int i = 0; i < 1000000; ++i)
        text += block;
    // The one good certificate comes last, so an append that gave up after many failures would
    // return 0 instead of 1.
    text += P().leaf.certificatePem;
    // Started after the large text is built, so that work is not timed. A steady clock is not
    // affected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    List list(NewList());
    TlsErrorState s = Fresh();
    EXPECT_EQ(1u, TlsX509ListAppendPem(list.list, text.data(), text.size(), &s));
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code) << "the last corrupt block's error stays";
    // 200,000 openings and one end far behind them.
    std::string openings;
    for (int i = 0; i < 200000; ++i)
        openings += "-----BEGIN X-----\nAAAA\n";
    // The openings take 23 bytes each, 4.6 MB in all. Searching for the end marker afresh from
    // each opening would read some 460 billion bytes, so the distance has to be covered once and
    // not once per opening.
    openings += "-----END X-----\n";
    s = Fresh();
    // The list still holds the certificate from the first part; the return value counts only what
    // this call appended.
    EXPECT_EQ(0u, TlsX509ListAppendPem(list.list, openings.data(), openings.size(), &s));
    EXPECT_EQ(uint32_t(kTlsInvalidFormat), s.code);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One limit covers both parts. It is wide enough for a slow machine, yet far below what a
    // search that grows with the square of the input would need.
    EXPECT_LT(seconds, 20.0);
}
