/*
 * Declares the object layouts and call surface through which other modules create, configure, send
 * and read a web request. A caller creates a ZolvaWebRequest, sets its upload and download
 * handlers, headers and transfer mode, and then calls SendWebRequest. Afterwards it polls
 * get_isDone, and once that is true it reads the error state, the response code and the handler's
 * data. Each struct starts with an object header or a base struct, so a pointer to the object can
 * also be used as a pointer to its base.
 */
#pragma once

// The web-request module's script classes ("ZolvaEngine.ZolvaWebRequestModule.dll"): layouts and
// the members that the asset-bundle request module and the download class call directly.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"

namespace ZolvaEngine
{
inline constexpr const char kZolvaWebRequestModuleAssembly[] = "ZolvaEngine.ZolvaWebRequestModule.dll";
// The media type of a url-encoded form, sent by forms and by raw posts of the download class.
inline constexpr const char kUrlEncodedFormMediaType[] = "application/x-www-form-urlencoded";
// A forward declaration is enough because WWWForm is used here only as a pointer, in
// ZolvaWebRequest_Post. It sits in the outer namespace, not in Networking.
struct WWWForm;
}

namespace ZolvaEngine::Networking
{
// Every handler holds only its native handler.
struct CertificateHandler { kavrin::Object header; intptr_t m_Ptr; };
struct DownloadHandler { kavrin::Object header; intptr_t m_Ptr; };
// The derived handlers add no fields, so passing &handler->base hands over the same address and
// the native pointer stays at the same offset.
struct DownloadHandlerBuffer { DownloadHandler base; };
struct UploadHandler { kavrin::Object header; intptr_t m_Ptr; };
struct UploadHandlerRaw { UploadHandler base; };

// The underlying type is fixed at 32 bits and the values are spelled out because the number itself
// is what the native side sees: the tests read 0 for a GET and 1 for a POST.
enum class ZolvaWebRequestMethod : int32_t { Get = 0, Post = 1, Put = 2, Head = 3 };

struct ZolvaWebRequest
{
    kavrin::Object header;
    intptr_t m_Ptr;
    DownloadHandler* m_DownloadHandler;
    UploadHandler* m_UploadHandler;
    CertificateHandler* m_CertificateHandler;
    bool disposeCertificateHandlerOnDispose;
    bool disposeDownloadHandlerOnDispose;
    bool disposeUploadHandlerOnDispose;
};

struct ZolvaWebRequestAsyncOperation
{
    AsyncOperation base;
    ZolvaWebRequest* webRequest;
};

// A field added ahead of m_Ptr in one of these structs would move the pointer, and this check
// turns that into a build failure instead of a bad read at run time.
static_assert(offsetof(CertificateHandler, m_Ptr) == 16 && offsetof(DownloadHandler, m_Ptr) == 16 &&
                  offsetof(UploadHandler, m_Ptr) == 16 && offsetof(ZolvaWebRequest, m_Ptr) == 16,
              "the natives read the handler and request pointers at byte 16");

// The constructors and setters other modules call (each raises as the script member does).
ZolvaWebRequest* ZolvaWebRequest_New(kavrin::String* url, kavrin::String* method);
ZolvaWebRequest* ZolvaWebRequest_NewWithHandlers(kavrin::String* url, kavrin::String* method, DownloadHandler* downloadHandler,
                                                 UploadHandler* uploadHandler);
ZolvaWebRequest* ZolvaWebRequest_Get(kavrin::String* uri);
ZolvaWebRequest* ZolvaWebRequest_Post(kavrin::String* uri, WWWForm* formData);
// Configuration belongs before this call: the download class sets handlers, headers and chunked
// transfer first and sends last.
ZolvaWebRequestAsyncOperation* ZolvaWebRequest_SendWebRequest(ZolvaWebRequest* self);
void ZolvaWebRequest_Dispose(ZolvaWebRequest* self);
void ZolvaWebRequest_set_chunkedTransfer(ZolvaWebRequest* self, bool value);
void ZolvaWebRequest_SetRequestHeader(ZolvaWebRequest* self, kavrin::String* name, kavrin::String* value);
void ZolvaWebRequest_set_uploadHandler(ZolvaWebRequest* self, UploadHandler* value);
void ZolvaWebRequest_set_downloadHandler(ZolvaWebRequest* self, DownloadHandler* value);
DownloadHandler* ZolvaWebRequest_get_downloadHandler(ZolvaWebRequest* self);
kavrin::String* ZolvaWebRequest_get_url(ZolvaWebRequest* self);
kavrin::String* ZolvaWebRequest_get_error(ZolvaWebRequest* self);
bool ZolvaWebRequest_get_isDone(ZolvaWebRequest* self);
bool ZolvaWebRequest_get_isNetworkError(ZolvaWebRequest* self);
kavrin::Int64 ZolvaWebRequest_get_responseCode(ZolvaWebRequest* self);
kavrin::String* ZolvaWebRequest_EscapeURL(kavrin::String* s, kavrin::corlib::Encoding* e);

DownloadHandlerBuffer* DownloadHandlerBuffer_New();
kavrin::ArrayOf<uint8_t>* DownloadHandler_get_data(DownloadHandler* self);
kavrin::String* DownloadHandler_get_text(DownloadHandler* self);
UploadHandlerRaw* UploadHandlerRaw_New(kavrin::ArrayOf<uint8_t>* data);
void UploadHandler_set_contentType(UploadHandler* self, kavrin::String* value);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_ZolvaWebRequest);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_ZolvaWebRequestAsyncOperation);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_DownloadHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_DownloadHandlerBuffer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_UploadHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_UploadHandlerRaw);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_CertificateHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WWWForm);
KAVRIN_DECLARE_CLASS(Dictionary_String_String_WebRequest);
