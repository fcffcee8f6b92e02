/*
 * Deletes a handler with its last reference and replaces its weak script handle, telling
 * subclasses through hooks.
 */
#include "Modules/ZolvaWebRequest/Public/WebRequestHandler.h"

WebRequestHandler::~WebRequestHandler()
{
    // During destruction the virtual hook resolves to this class's empty one, not to an override.
    SetScriptObject(nullptr);
}

void WebRequestHandler::Release()
{
    if (m_RefCount.Release())
        ZOLVA_DELETE(this, kMemWebRequest);
}

void WebRequestHandler::SetScriptObject(ScriptingObjectPtr object)
{
    if (m_ScriptObject.HasHandle())
    {
        OnScriptObjectReleased();
        m_ScriptObject.ReleaseAndClear();
    }
    if (object != nullptr)
    {
        m_ScriptObject.Acquire(object, kScriptingGCHandleWeak);
        OnScriptObjectAttached(object);
    }
}
