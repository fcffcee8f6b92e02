#pragma once

// The engine's remote web transport as the shell reaches it: the shell hands it its web
// connection functions, and its connections call the transport back through the exported
// callbacks below (the transport is each connection's user data).

#include <cstdint>

namespace zplatform { class PlatformDictionary; }

struct ZolvaWebConnectionFunctions
{
    void* (*createWebConnection)(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url);
    void (*startWebConnection)(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds, int wantCertificateCallback);
    void (*cancelWebConnection)(void* connection);
    void (*destroyWebConnection)(void* connection);
};
// Null removes them: every remote request then fails as its back end cannot start.
void ZolvaSetWebConnectionFunctions(const ZolvaWebConnectionFunctions* functions);

extern "C" {
void WebRequestSetResponseCode(void* udata, int status);
void WebRequestAddResponseHeader(void* udata, const char* name, const char* value);
void WebRequestHeadersDone(void* udata, int64_t expectedLength);
void WebRequestReceiveData(void* udata, const void* bytes, int length, int64_t expectedLength);
int WebRequestSetNetworkError(void* udata, int platformErrorCode);
void WebRequestFinished(void* udata);
void WebRequestSentBytes(void* udata, unsigned totalBytesWritten);
int WebRequestValidateCertificate(void* udata, const void* der, unsigned length);
const void* WebRequestGetUploadChunk(void* udata, unsigned* size);
void WebRequestConsumeUpload(void* udata, unsigned count);
}
