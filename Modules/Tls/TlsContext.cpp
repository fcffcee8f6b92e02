// TLS connection contexts: one client or server connection run by mbed TLS over the caller's
// transport callbacks, with peer certificates judged by the verification hook below.

#include "Modules/Tls/TlsInternal.h"

#include <mbedtls/debug.h>

#include <cstring>

namespace
{
    // mbed TLS's handshake states the context looks at.
    const int kTlsSslStateServerHelloDone = MBEDTLS_SSL_SERVER_HELLO_DONE;   // 6
    // Reaching this state ends the stepping in TlsContextProcessHandshake, and
    // TlsContextEstablished refuses reads, writes, close notification and queries in any other
    // state.
    const int kTlsSslStateHandshakeOver = MBEDTLS_SSL_HANDSHAKE_OVER;        // 16
    // The code compares the library's internal state field directly, so a build against headers
    // with other numbering stops here.
    static_assert(MBEDTLS_SSL_SERVER_HELLO_DONE == 6 && MBEDTLS_SSL_HANDSHAKE_OVER == 16, "mbed TLS's handshake state numbers");

    // Output side of the transport, installed with mbedtls_ssl_set_bio. The caller's callback
    // reports through a fresh local error state, since no caller state reaches this far down; the
    // outcome goes back to mbed TLS as a byte count or a negative number, and the public function
    // that started the call raises the error.
    int TlsContextSend(void* p, const unsigned char* data, size_t length)
    {
        auto* context = static_cast<TlsContext*>(p);
        TlsErrorState local = TlsErrorStateCreate();
        const size_t n = context->callbacks.write(context->callbacks.userData, data, length, &local);
        // Would-block has to be tested before the general check, or a transport that is merely
        // busy would come back as -1 and end the connection instead of pausing it.
        if (local.magic == kTlsErrorStateMagic && local.code == kTlsWouldBlock)
            return MBEDTLS_ERR_SSL_WANT_WRITE;
        // A count above length is treated as a failed callback, because mbed TLS would otherwise
        // advance past the data it offered.
        if (!TlsStateUsable(&local) || n > length)
            return -1;
        return int(n);
    }

    // Input counterpart of TlsContextSend, with the same order of checks. A count of 0 without an
    // error is passed on as it is, and mbed TLS takes it as the end of the stream.
    int TlsContextReceive(void* p, unsigned char* buffer, size_t length)
    {
        auto* context = static_cast<TlsContext*>(p);
        TlsErrorState local = TlsErrorStateCreate();
        const size_t n = context->callbacks.read(context->callbacks.userData, buffer, length, &local);
        if (local.magic == kTlsErrorStateMagic && local.code == kTlsWouldBlock)
            return MBEDTLS_ERR_SSL_WANT_READ;
        // A count above length would make mbed TLS process bytes that were not written into its
        // buffer.
        if (!TlsStateUsable(&local) || n > length)
            return -1;
        return int(n);
    }

    // mbed TLS calls this once per certificate of the chain, with depth 0 for the peer's own
    // certificate. The whole chain is judged in that one call, by the caller's callback if one is
    // set and by TlsVerifyDefaultCA otherwise.
    int TlsContextVerifyHook(void* p, mbedtls_x509_crt* crt, int depth, uint32_t* flags)
    {
        auto* context = static_cast<TlsContext*>(p);
        // The CA chain given to mbed TLS at creation is empty, so it flags issuers as untrusted.
        // Those flags are cleared here because the verdict at depth 0 covers the chain as a whole.
        if (depth != 0)
        {
            *flags = 0;
            return 0;
        }
        // The peer's certificate heads mbed TLS's linked list, so this one reference leads to the
        // rest of the chain. The list belongs to mbed TLS, and a callback must not free it.
        context->chainUnderVerification = TlsRefFromCertificate(crt);
        TlsErrorState local = TlsErrorStateCreate();
        uint32_t result;
        if (context->x509VerifyCallback != nullptr)
            result = context->x509VerifyCallback(context->x509VerifyUserData, context->chainUnderVerification, &local);
        else
            result = TlsVerifyDefaultCA(context->chainUnderVerification, context->hostName, context->hostNameLength, nullptr, nullptr, &local);
        // The detailed bits are kept here, since mbed TLS only learns good or bad. For example,
        // result 0x8 stores 8, sets BADCERT_OTHER and returns 0; a callback that raised an error
        // stores 0xFFFFFFFF and returns the fatal error whatever its result was.
        context->verifyResult = TlsStateUsable(&local) ? result : uint32_t(kTlsVerifyFatal);
        *flags = result != 0 ? uint32_t(MBEDTLS_X509_BADCERT_OTHER) : 0u;
        return TlsStateUsable(&local) ? 0 : MBEDTLS_ERR_X509_FATAL_ERROR;
    }

    // Server side only: runs when the client names a host in its hello, and lets the certificate
    // callback choose a chain and key for that name. The name comes with a length and need not be
    // zero-terminated.
    int TlsContextServerName(void* p, mbedtls_ssl_context* ssl, const unsigned char* name, size_t length)
    {
        auto* context = static_cast<TlsContext*>(p);
        if (context->certificateCallback == nullptr)
            return 0;
        // Starting from the "none" reference means that a callback which leaves the outputs
        // untouched is seen as having chosen nothing.
        TlsRef chain = kTlsInvalidRef, key = kTlsInvalidRef;
        TlsErrorState local = TlsErrorStateCreate();
        context->certificateCallback(context->certificateUserData, context, reinterpret_cast<const char*>(name), length, nullptr, 0, &chain, &key,
                                     &local);
        // A nonzero return makes mbed TLS abort the handshake, so there is no fallback to the
        // certificate given at creation once a callback is set and a name was sent.
        if (chain == kTlsInvalidRef || key == kTlsInvalidRef || chain == 0 || key == 0 || !TlsStateUsable(&local))
            return -1;
        // This choice holds for the current handshake only and takes precedence over the
        // configured certificate. mbed TLS keeps the pointers without copying, so the chain and
        // key must outlive the handshake.
        return mbedtls_ssl_set_hs_own_cert(ssl, TlsCertificateFromRef(chain), &reinterpret_cast<TlsKey*>(uintptr_t(key))->pk);
    }

    void TlsContextTrace(void* p, int, const char*, int, const char* text)
    {
        // Debug level 4 prints session secrets: the lines go to the caller's callback only.
        auto* context = static_cast<TlsContext*>(p);
        // The debug threshold is shared by the process, so a context without a callback can also
        // arrive here once another context has turned tracing on; its lines are dropped.
        if (context->traceCallback != nullptr && text != nullptr)
            context->traceCallback(context->traceUserData, context, text, std::strlen(text));
    }

    // Sets one end of the version range. All supported protocols share major version 3, and the
    // minor number is the protocol value plus one: kTlsProtocolTls10 (0) gives 1 and
    // kTlsProtocolTls12 (2) gives 3. TlsContextGetProtocol maps back the other way.
    void TlsContextSetVersion(TlsContext* context, bool minimum, uint32_t protocol, TlsErrorState* state)
    {
        int minor = int(protocol) + 1;
        if (protocol > kTlsProtocolTls12)
        {
            TlsRaiseWithReserved(state, kTlsInvalidArgument, int64_t(protocol));
            minor = MBEDTLS_SSL_MINOR_VERSION_3 + 1;   // no such version here: nothing can be negotiated
        }
        if (minimum)
            mbedtls_ssl_conf_min_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, minor);
        else
            mbedtls_ssl_conf_max_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, minor);
    }

    // Shared first half of both creators. It returns null only for bad arguments, an unusable
    // state or a failed allocation. Later failures are raised in the state while the context is
    // still returned, and the caller then owns it.
    TlsContext* TlsContextCreateCommon(bool server, TlsProtocolRange range, const TlsCallbacks& callbacks, TlsErrorState* state)
    {
        if (range.max < range.min)
            TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        if (callbacks.read == nullptr)
            TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        if (callbacks.write == nullptr)
            TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        // Also catches an error the caller's state already carried on entry, so nothing is
        // allocated in that case.
        if (!TlsStateUsable(state))
            return nullptr;
        TlsContext* context = TlsAllocateObject<TlsContext>();
        if (context == nullptr)
        {
            TlsErrorStateRaiseError(state, kTlsInternalError);
            return nullptr;
        }
        context->callbacks = callbacks;
        // The pointers that TlsContextFree tests before freeing must be null from the start, as
        // creation can fail before they are filled.
        context->hostName = nullptr;
        context->hostNameLength = 0;
        context->certificateCallback = nullptr;
        context->certificateUserData = nullptr;
        // Stays in place if no peer certificate is ever verified, as on a server that does not ask
        // clients for one.
        context->verifyResult = kTlsVerifyNotDone;
        context->x509VerifyCallback = nullptr;
        context->x509VerifyUserData = nullptr;
        context->traceCallback = nullptr;
        context->traceUserData = nullptr;
        context->closed = false;
        context->chainUnderVerification = kTlsInvalidRef;
        context->cipherSuites = nullptr;
        context->isServer = server;
        // All mbed TLS members are initialised before the first call that can fail, so
        // TlsContextFree can release the context from any later point.
        mbedtls_ssl_init(&context->ssl);
        mbedtls_ssl_config_init(&context->config);
        mbedtls_x509_crt_init(&context->ownChain.crt);
        mbedtls_pk_init(&context->ownKey.pk);
        mbedtls_x509_crt_init(&context->clientCAChain.crt);

        int r = mbedtls_ssl_config_defaults(&context->config, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                            MBEDTLS_SSL_PRESET_DEFAULT);
        if (r != 0)
            TlsRaiseWithReserved(state, kTlsInternalError, r);
        TlsModuleRecord& record = TlsGetModuleRecord();
        mbedtls_ssl_conf_rng(&context->config, &TlsModuleRandom, nullptr);
        TlsContextSetVersion(context, true, range.min, state);
        TlsContextSetVersion(context, false, range.max, state);
        // mbed TLS alone trusts nothing: the verification hook decides.
        mbedtls_ssl_conf_ca_chain(&context->config, &record.emptyChain, nullptr);
        // The hooks receive the context's address as their argument, so the context must stay at
        // this address for its whole life.
        mbedtls_ssl_conf_verify(&context->config, &TlsContextVerifyHook, context);
        mbedtls_ssl_conf_dbg(&context->config, &TlsContextTrace, context);
        // The connection keeps a pointer to the configuration rather than a copy. That is why
        // certificates, cipher suites and client authentication can still be configured after this
        // call, and why the configuration must live as long as the connection.
        r = mbedtls_ssl_setup(&context->ssl, &context->config);
        if (r != 0)
            TlsRaiseWithReserved(state, kTlsInternalError, r);
        mbedtls_ssl_set_bio(&context->ssl, context, &TlsContextSend, &TlsContextReceive, nullptr);
        return context;
    }

    // The established-connection check of reads, writes, close notification and queries.
    bool TlsContextEstablished(TlsContext* context, TlsErrorState* state)
    {
        if (context == nullptr)
        {
            TlsErrorStateRaiseError(state, kTlsInvalidArgument);
            return false;
        }
        // mbed TLS's read and write would run an unfinished handshake themselves; refusing here
        // keeps the handshake in TlsContextProcessHandshake, where the client's certificate
        // callback is served.
        if (context->ssl.state != kTlsSslStateHandshakeOver)
        {
            TlsErrorStateRaiseError(state, kTlsInvalidState);
            return false;
        }
        // One flag covers both directions: it is set when the peer's close notification arrives
        // and when our own has been sent, and after either one reads and writes both stop.
        if (context->closed)
        {
            TlsErrorStateRaiseError(state, kTlsStreamClosed);
            return false;
        }
        return TlsStateUsable(state);
    }

    // Turns a negative mbed TLS result of a read or write into the module's error codes. Only the
    // peer's close notification marks the context closed; would-block leaves it usable, so the
    // same call can be repeated with a cleared state.
    void TlsContextRaiseTransfer(TlsContext* context, int r, TlsErrorState* state)
    {
        if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
        {
            context->closed = true;
            TlsErrorStateRaiseError(state, kTlsStreamClosed);
        }
        else if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
            TlsRaiseWithReserved(state, kTlsWouldBlock, r);
        else
            TlsRaiseWithReserved(state, kTlsInternalError, r);
    }

    // Copies every certificate of a list into `into` (parsed from its DER).
    void TlsContextCopyChain(mbedtls_x509_crt* into, TlsRef list, TlsErrorState* state)
    {
        // An initialised but empty mbed TLS certificate has version 0, so an empty list copies
        // nothing and raises no error.
        for (const mbedtls_x509_crt* crt = TlsCertificateFromRef(list); crt != nullptr && crt->version != 0; crt = crt->next)
        {
            // Parsing appends to the end of the target list and copies the bytes, so the source
            // list may be freed afterwards. On failure the certificates already added stay in the
            // target and are released with the context.
            const int r = mbedtls_x509_crt_parse_der(into, crt->raw.p, crt->raw.len);
            if (r != 0)
            {
                TlsRaiseWithReserved(state, kTlsInternalError, r);
                return;
            }
        }
    }
}

// Builds a server context holding its own copies of the chain and key, so the caller's objects are
// not needed after return. Each stage runs only while the state is usable, and any error leads to
// the single cleanup at the end.
TlsContext* TlsContextCreateServer(TlsProtocolRange range, TlsCallbacks callbacks, TlsRef certificateChain, TlsRef key, TlsErrorState* state)
{
    if (certificateChain == kTlsInvalidRef || key == kTlsInvalidRef || certificateChain == 0 || key == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreateCommon(true, range, callbacks, state);
    if (context == nullptr)
        return nullptr;
    TlsContextCopyChain(&context->ownChain.crt, certificateChain, state);
    if (TlsStateUsable(state))
    {
        // The key goes over as DER: mbed TLS writes it at the end of the buffer.
        const size_t kKeyBufferBytes = 5679;
        void* buffer = MallocWithLabel(kKeyBufferBytes, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (buffer == nullptr)
            TlsErrorStateRaiseError(state, kTlsInternalError);
        else
        {
            auto* bytes = static_cast<unsigned char*>(buffer);
            // Returns the number of bytes written or a negative error, so 0 counts as a failure
            // too.
            const int n = mbedtls_pk_write_key_der(&reinterpret_cast<TlsKey*>(uintptr_t(key))->pk, bytes, kKeyBufferBytes);
            if (n == MBEDTLS_ERR_ASN1_BUF_TOO_SMALL)
                TlsRaiseWithReserved(state, kTlsBufferOverflow, n);
            else if (n <= 0)
                TlsRaiseWithReserved(state, kTlsInternalError, n);
            else
            {
                // Moves the key to the front of the buffer. With n = 1200 the data starts at 5679
                // - 1200 = 4479 and lands at 0 to 1199. Source and target overlap once n exceeds
                // half the buffer, which is why this is memmove.
                std::memmove(bytes, bytes + kKeyBufferBytes - size_t(n), size_t(n));
                const int r = mbedtls_pk_parse_key(&context->ownKey.pk, bytes, size_t(n), nullptr, 0);
                if (r != 0)
                    TlsRaiseWithReserved(state, kTlsInternalError, r);
            }
            // The buffer held the private key in plain form, so it is wiped before release whether
            // or not the export and parse succeeded.
            mbedtls_platform_zeroize(bytes, kKeyBufferBytes);
            FreeWithLabel(buffer, kMemTempAlloc);
        }
    }
    if (TlsStateUsable(state))
    {
        const int r = mbedtls_ssl_conf_own_cert(&context->config, &context->ownChain.crt, &context->ownKey.pk);
        if (r != 0)
            TlsRaiseWithReserved(state, kTlsInternalError, r);
    }
    // Also catches errors that TlsContextCreateCommon raised while still returning a context, such
    // as a protocol number out of range.
    if (!TlsStateUsable(state))
    {
        TlsContextFree(context);
        return nullptr;
    }
    return context;
}

// Builds a client context for the host cn, which is given by length and need not be
// zero-terminated. The name serves for the name sent to the server, for default verification and
// for the certificate callback.
TlsContext* TlsContextCreateClient(TlsProtocolRange range, TlsCallbacks callbacks, const char* cn, size_t cnLength, TlsErrorState* state)
{
    if (cn == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreateCommon(false, range, callbacks, state);
    if (context == nullptr)
        return nullptr;
    context->hostName = static_cast<char*>(MallocWithLabel(cnLength + 1, 16, kMemTlsModule, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // Preset so that a failed allocation takes the same cleanup path as a name mbed TLS refuses,
    // for instance one that is too long.
    int r = MBEDTLS_ERR_SSL_ALLOC_FAILED;
    if (context->hostName != nullptr)
    {
        std::memcpy(context->hostName, cn, cnLength);
        context->hostName[cnLength] = '\0';
        context->hostNameLength = cnLength;
        r = mbedtls_ssl_set_hostname(&context->ssl, context->hostName);
    }
    if (r != 0)
    {
        TlsRaiseWithReserved(state, kTlsInternalError, r);
        TlsContextFree(context);
        return nullptr;
    }
    return context;
}

// Makes a server demand a client certificate; call it before the handshake. The list is copied
// into the context, and a further call adds to the earlier certificates instead of replacing them.
void TlsContextRequireClientAuthentication(TlsContext* context, TlsRef clientCAList, TlsErrorState* state)
{
    if (context == nullptr || clientCAList == kTlsInvalidRef || clientCAList == 0 || !context->isServer)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    TlsContextCopyChain(&context->clientCAChain.crt, clientCAList, state);
    if (!TlsStateUsable(state))
        return;
    // mbed TLS names these authorities in its certificate request. The peer's chain still goes
    // through TlsContextVerifyHook.
    mbedtls_ssl_conf_ca_chain(&context->config, &context->clientCAChain.crt, nullptr);
    // With this mode the handshake fails if the client sends no certificate or the hook rejects
    // it.
    mbedtls_ssl_conf_authmode(&context->config, MBEDTLS_SSL_VERIFY_REQUIRED);
}

// The callback is reached by two routes: a server calls it from TlsContextServerName when the
// client names a host, a client from TlsContextProcessHandshake when the server asks for a
// certificate. Whatever userData points to must stay valid while the handshake runs.
void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData, TlsErrorState* state)
{
    if (context == nullptr || callback == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    context->certificateCallback = callback;
    context->certificateUserData = userData;
    if (context->isServer)
        mbedtls_ssl_conf_sni(&context->config, &TlsContextServerName, context);
}

void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state)
{
    if (context == nullptr || callback == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    context->traceCallback = callback;
    context->traceUserData = userData;
    // Process-wide: every context produces debug lines from now on.
    mbedtls_debug_set_threshold(4);
}

// Replaces the default trust store check for this context. The hook is already installed at
// creation and reads these fields when it runs, so setting them before the handshake is enough.
// The callback accepts a chain by returning 0.
void TlsContextSetX509VerifyCallback(TlsContext* context, TlsX509VerifyChainCallback callback, void* userData, TlsErrorState* state)
{
    if (context == nullptr || callback == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    context->x509VerifyCallback = callback;
    context->x509VerifyUserData = userData;
}

// Sets the suites offered or accepted, in the order given. The input is checked in full before
// anything changes, so a rejected call leaves the previous list in force.
void TlsContextSetSupportedCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state)
{
    if (context == nullptr || suites == nullptr || count == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (suites[i] == kTlsInvalidCipherSuite)
        {
            TlsErrorStateRaiseError(state, kTlsInvalidArgument);
            return;
        }
    }
    if (!TlsStateUsable(state))
        return;
    // Keeps (count + 1) * sizeof(int) from wrapping around, which would give a tiny buffer for a
    // long list.
    if (count > (SIZE_MAX / sizeof(int)) - 1)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    int* list = static_cast<int*>(MallocWithLabel((count + 1) * sizeof(int), 16, kMemTlsModule, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (list == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        list[i] = int(suites[i]);
    // mbed TLS finds the end of the list by a zero entry, hence the extra element: two suites take
    // three ints.
    list[count] = 0;
    // mbed TLS stores this pointer without copying the list. The new list therefore goes in before
    // the old one is freed, and the context keeps ownership until it is replaced or TlsContextFree
    // runs.
    mbedtls_ssl_conf_ciphersuites(&context->config, list);
    if (context->cipherSuites != nullptr)
        FreeWithLabel(context->cipherSuites, kMemTlsModule);
    context->cipherSuites = list;
}

uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state)
{
    if (!TlsContextEstablished(context, state) || context->ssl.session == nullptr)
        return kTlsInvalidCipherSuite;
    return uint32_t(context->ssl.session->ciphersuite);
}

uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state)
{
    if (!TlsContextEstablished(context, state))
        return kTlsProtocolInvalid;
    switch (context->ssl.minor_ver)
    {
        case MBEDTLS_SSL_MINOR_VERSION_1: return kTlsProtocolTls10;
        case MBEDTLS_SSL_MINOR_VERSION_2: return kTlsProtocolTls11;
        case MBEDTLS_SSL_MINOR_VERSION_3: return kTlsProtocolTls12;
        default: return kTlsProtocolInvalid;
    }
}

// Drives the handshake one step at a time until it is over, fails or would block. Single steps are
// needed so that a client can be given its certificate between two messages. kTlsVerifyFatal is
// also returned for a mere pause, so callers must read the state's code to tell the cases apart.
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state)
{
    if (context == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    if (!TlsStateUsable(state))
        return kTlsVerifyFatal;
    while (true)
    {
        // Tested before stepping, so calling again after completion just returns the stored
        // verdict. It is kTlsVerifyNotDone if no certificate was verified.
        if (context->ssl.state == kTlsSslStateHandshakeOver)
            return context->verifyResult;
        const int r = mbedtls_ssl_handshake_step(&context->ssl);
        if (r != 0)
        {
            // mbed TLS remembers how far it got, so a later call with a cleared state resumes at
            // the same step. The state must be cleared because an error left in it makes the check
            // at the top return at once.
            if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
                TlsRaiseWithReserved(state, kTlsWouldBlock, r);
            else
                TlsRaiseWithReserved(state, kTlsInternalError, r);
            return kTlsVerifyFatal;
        }
        // At this point the client has handled the server's optional certificate request, and
        // client_auth tells whether one came. Its own certificate message is still ahead, so a
        // certificate set now is in time to be sent.
        if (context->certificateCallback != nullptr && !context->isServer && context->ssl.state == kTlsSslStateServerHelloDone &&
            context->ssl.client_auth != 0)
        {
            TlsRef chain = kTlsInvalidRef, key = kTlsInvalidRef;
            context->certificateCallback(context->certificateUserData, context, context->hostName, context->hostNameLength, nullptr, 0, &chain,
                                         &key, state);
            if (TlsStateUsable(state))
            {
                if (chain == kTlsInvalidRef || key == kTlsInvalidRef || chain == 0 || key == 0)
                    TlsErrorStateRaiseError(state, kTlsInvalidArgument);
                else
                {
                    // Stores pointers only, unlike the copies made for a server at creation, so
                    // the callback's chain and key must stay alive while the context uses them.
                    const int own = mbedtls_ssl_conf_own_cert(&context->config, TlsCertificateFromRef(chain),
                                                              &reinterpret_cast<TlsKey*>(uintptr_t(key))->pk);
                    if (own != 0)
                        TlsRaiseWithReserved(state, kTlsInternalError, own);
                }
            }
        }
        // Stops on an error raised by the callback or by the checks on its answer, before another
        // message goes out.
        if (!TlsStateUsable(state))
            return kTlsVerifyFatal;
    }
}

// May return fewer bytes than asked for. A result of 0 can mean an error, a zero length or the end
// of the transport, so the state has to be checked as well.
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (!TlsContextEstablished(context, state))
        return 0;
    if (buffer == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return 0;
    }
    if (length == 0)
        return 0;
    const int r = mbedtls_ssl_read(&context->ssl, buffer, length);
    if (r >= 0)
        return size_t(r);
    TlsContextRaiseTransfer(context, r, state);
    return 0;
}

// One call may take only part of the data, as mbed TLS sends at most one record's worth; the
// caller repeats with the rest. After would-block it must repeat the call with the same data and
// length, because the record is already waiting in mbed TLS's output buffer.
size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state)
{
    if (!TlsContextEstablished(context, state))
        return 0;
    if (data == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return 0;
    }
    if (length == 0)
        return 0;
    const int r = mbedtls_ssl_write(&context->ssl, data, length);
    if (r >= 0)
        return size_t(r);
    TlsContextRaiseTransfer(context, r, state);
    return 0;
}

void TlsContextNotifyClose(TlsContext* context, TlsErrorState* state)
{
    if (!TlsContextEstablished(context, state))
        return;
    const int r = mbedtls_ssl_close_notify(&context->ssl);
    // Marked closed only once the notification has gone out. After would-block the context stays
    // open, so the call can be repeated to finish sending.
    if (r == 0)
        context->closed = true;
    else if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
        TlsRaiseWithReserved(state, kTlsWouldBlock, r);
    else
        TlsRaiseWithReserved(state, kTlsInternalError, r);
}

// Releases a context from either creator, finished or partly built; null is accepted. It sends
// nothing to the peer, so an orderly end needs TlsContextNotifyClose first.
void TlsContextFree(TlsContext* context)
{
    if (context == nullptr)
        return;
    mbedtls_x509_crt_free(&context->clientCAChain.crt);
    mbedtls_pk_free(&context->ownKey.pk);
    mbedtls_x509_crt_free(&context->ownChain.crt);
    // Chains and keys handed over by the certificate callback are not freed here: mbed TLS drops
    // its list entries for them, and the objects remain their owner's.
    mbedtls_ssl_free(&context->ssl);
    mbedtls_ssl_config_free(&context->config);
    if (context->hostName != nullptr)
        FreeWithLabel(context->hostName, kMemTlsModule);
    if (context->cipherSuites != nullptr)
        FreeWithLabel(context->cipherSuites, kMemTlsModule);
    TlsFreeObject(context);
}
