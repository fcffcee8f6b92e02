#pragma once

// The abstract class between Object and almost every concrete class; it adds nothing.

#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
    ZOLVA_DECLARE_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};
