#pragma once

// TextAsset: a named byte string ("m_Script"). The text may hold any bytes, zero bytes included,
// and carries its own length. Script assets and shader programs derive from it.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialization/TransferForward.h"

class TextAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Script(kMemString) {}

    const core::string& GetText() const { return m_Script; }
    void SetText(const core::string& text) { m_Script.assign(text.data(), text.size()); }
    void SetText(const char* bytes, size_t length) { m_Script.assign(bytes, length); }

private:
    core::string m_Script;
};
