// App.GenericObject: one instance per derived class, held by a strong handle.

#include "Scripts/App/Base/GenericObject.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <map>

namespace App
{
namespace
{
// Keeps one object per class in a process-wide map from class to handle. GetInstance looks there
// first, and on a miss allocates, registers and only then constructs. Peek and Drop use the same
// map, so a dropped class gets a fresh object on the next GetInstance.
std::map<kavrin::Class*, uint32_t>& GenericObjectHandles()
{
    static std::map<kavrin::Class*, uint32_t> handles;
    return handles;
}
}

void GenericObject_ctor(GenericObject*) {}

GenericObject* GenericObject_GetInstance(kavrin::Class* klass, void (*construct)(GenericObject* self))
{
    if (GenericObject* existing = GenericObject_PeekInstance(klass))
        return existing;
    auto* made = reinterpret_cast<GenericObject*>(kavrin_object_new(klass));
    GenericObjectHandles()[klass] = kavrin_gchandle_new(&made->header, false);
    // A constructor that raises leaves no half-made instance behind.
    try
    {
        // A null `construct` is allowed: the object is then returned just as allocated.
        if (construct)
            construct(made);
    }
    catch (...)
    {
        // Dropping by class also works if the constructor had already dropped the entry itself, as
        // a missing entry is ignored.
        GenericObject_DropInstance(klass);
        throw;
    }
    return made;
}

GenericObject* GenericObject_PeekInstance(kavrin::Class* klass)
{
    auto found = GenericObjectHandles().find(klass);
    return found == GenericObjectHandles().end() ? nullptr : reinterpret_cast<GenericObject*>(kavrin_gchandle_get_target(found->second));
}

void GenericObject_DropInstance(kavrin::Class* klass)
{
    auto found = GenericObjectHandles().find(klass);
    if (found == GenericObjectHandles().end())
        return;
    // The handle is read through the iterator, so it must be freed before erase invalidates it.
    kavrin_gchandle_free(found->second);
    GenericObjectHandles().erase(found);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_GenericObject, GenericObject, kAppScriptAssembly, "public abstract class App.GenericObject")
    KAVRIN_METHOD(GenericObject_ctor, "protected .ctor()")
KAVRIN_END_CLASS()
