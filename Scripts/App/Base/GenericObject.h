#pragma once

// App.GenericObject: the base of the plain-object singletons (the topic table, the topic search).
// Each derived class has one instance, made on first use with its parameterless constructor and
// kept alive for the process (tests drop it).

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
struct GenericObject
{
    kavrin::Object header;
};

// The constructor of the base: only the object constructor.
void GenericObject_ctor(GenericObject* self);
// The instance of `klass`: made with kavrin_object_new, held, then `construct` run on it, so
// that what the constructor calls finds the instance already.
GenericObject* GenericObject_GetInstance(kavrin::Class* klass, void (*construct)(GenericObject* self));
// Whether `klass` has an instance now (without making one).
GenericObject* GenericObject_PeekInstance(kavrin::Class* klass);
void GenericObject_DropInstance(kavrin::Class* klass);
}

KAVRIN_DECLARE_CLASS(App_GenericObject);
