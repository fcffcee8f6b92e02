#pragma once

// What the download and upload handlers share: an atomic reference count (the creator holds the
// first reference, an attached request one more) and a weak handle to the handler's script object.

#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"

class WebRequestHandler : public NonCopyable
{
public:
    WebRequestHandler() = default;
    virtual ~WebRequestHandler();

    virtual void OnScriptObjectReleased() {}
    virtual void OnScriptObjectAttached(ScriptingObjectPtr) {}

    void AddRef() { m_RefCount.Retain(); }
    // Deletes the handler with its last reference.
    void Release();

    // Drops a held handle (OnScriptObjectReleased), then takes a weak one on object when given.
    void SetScriptObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }
    int32_t GetRefCount() const { return m_RefCount.Count(); }

protected:
    AtomicRefCounter m_RefCount;
    ScriptingGCHandle m_ScriptObject;
};
