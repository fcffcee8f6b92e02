#pragma once

// The asynchronous operation of a sent request: done when the request is; its completion (on the
// main thread) raises the script's completion event and then lets the request go.

#include "Runtime/PreloadManager/AsyncOperation.h"

class ZolvaWebRequest;

class ZolvaWebRequestAsyncOperation : public AsyncOperation
{
public:
    // Takes a reference on the request.
    explicit ZolvaWebRequestAsyncOperation(ZolvaWebRequest* request);
    ~ZolvaWebRequestAsyncOperation() override;

    bool IsDone() override;
    float GetProgress() override;
    void InvokeCoroutine() override;

    ZolvaWebRequest* GetRequest() const { return m_Request; }

private:
    void ReleaseRequest();

    ZolvaWebRequest* m_Request;
};
