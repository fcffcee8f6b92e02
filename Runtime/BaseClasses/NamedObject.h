#pragma once

// NamedObject: the base of the engine's assets, an object with a name of its own that it stores
// in its serialized data as "m_Name".

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Containers/ConstantString.h"

class NamedObject : public EditorExtension
{
    ZOLVA_DECLARE_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Nothing happens when the text equals the current name. Otherwise the shared string is
    // replaced: a common string is used in place, any other text gets a block under the object's
    // own memory label.
    void SetName(const char* name) override;

    const ConstantString& GetNameString() const { return m_Name; }

protected:
    ConstantString m_Name;
};
