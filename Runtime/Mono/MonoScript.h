#pragma once

// MonoScript: the asset that names a script class by assembly, namespace and class name, with its
// execution order. Once loaded it resolves its class and takes the class's shared MonoScriptCache.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class MonoScriptCache;

class MonoScript : public TextAsset
{
    ZOLVA_DECLARE_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    // Renews the class unless mode has bit 2 (value 2).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    bool IgnoreInUnusedAssetScan() const override { return true; }

    void Init(const char* text, const char* className, const char* nameSpace, const char* assemblyName);
    // Names the class: its nested path ("Outer/Inner"), the outermost class's namespace, its assembly.
    void InitFromClass(ScriptingClassPtr klass);
    // Resolves the class and rebuilds the cache; nothing while no assembly is loaded.
    void Renew();
    void RebuildCache(ScriptingClassPtr klass);

    ScriptingClassPtr GetClass() const;
    int GetScriptKind() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    core::string GetScriptFullClassName() const;
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const uint8_t* GetPropertiesHash() const { return m_PropertiesHash; }

private:
    void ReleaseCache();

    int32_t m_ExecutionOrder;
    uint8_t m_PropertiesHash[16];
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

// A script asset for a class that has none (a component added by type); listed among the
// scripting manager's runtime scripts.
MonoScript* CreateRuntimeMonoScript(ScriptingClassPtr klass);
// The first loaded runtime script (ascending instance id) whose class is klass; null when none.
MonoScript* FindRuntimeMonoScript(ScriptingClassPtr klass);
// "Namespace.Name" splits at the last "."; a name without "." matches the class name alone.
MonoScript* FindRuntimeMonoScriptByName(const char* name);
// The script an instance of the class may be made from, or null (an error for null, abstract or
// unusable classes; nothing for a class without script).
MonoScript* FindValidatedRuntimeScript(ScriptingClassPtr klass);

