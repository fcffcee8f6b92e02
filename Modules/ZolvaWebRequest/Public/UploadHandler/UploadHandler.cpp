/*
 * Frees an upload handler with its last reference and swaps the weak handle to its script object.
 */
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandler.h"

UploadHandler::~UploadHandler()
{
    SetScriptObject(nullptr);
}

void UploadHandler::Release()
{
    if (m_RefCount.Release())
        ZOLVA_DELETE(this, kMemWebRequest);
}

void UploadHandler::SetScriptObject(ScriptingObjectPtr object)
{
    if (m_ScriptObject.HasHandle())
    {
        // The hook runs before the handle is cleared, while it is still held.
        OnScriptObjectReleased();
        m_ScriptObject.ReleaseAndClear();
    }
    if (object != nullptr)
    {
        m_ScriptObject.Acquire(object, kScriptingGCHandleWeak);
        OnScriptObjectAttached(object);
    }
}
