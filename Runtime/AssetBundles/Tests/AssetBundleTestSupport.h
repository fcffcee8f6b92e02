#pragma once

// The file tests run without the object layer; bundles and manifests are objects.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace AssetBundleTests
{
    inline void EnsureObjectLayer()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }

    // An object made from code for one test and destroyed after it.
    template<class T>
    struct ObjectHandle
    {
        T* object = (EnsureObjectLayer(), CreateObjectFromCode<T>());
        ~ObjectHandle() { DestroySingleObject(object); }
        T* operator->() const { return object; }
        T& operator*() const { return *object; }
    };
}
