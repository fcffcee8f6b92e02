#pragma once

// A shader program source kept as a text asset. Its serialized form is exactly a text asset's:
// the two strings it adds are run-time only and start empty; nothing in the shader runtime reads
// them.

#include "Runtime/BaseClasses/TextAsset.h"

class CGProgram : public TextAsset
{
    ZOLVA_DECLARE_CLASS(CGProgram, TextAsset)
public:
    CGProgram(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_SourcePath(kMemString), m_CompiledText(kMemString) {}

    virtual const core::string& GetCompiledText() const { return m_CompiledText; }
    const core::string& GetSourcePath() const { return m_SourcePath; }

private:
    core::string m_SourcePath;
    core::string m_CompiledText;
};
