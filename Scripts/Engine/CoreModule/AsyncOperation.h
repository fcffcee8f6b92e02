#pragma once

// ZolvaEngine.AsyncOperation's layout, for the classes that derive from it (ResourceRequest, the
// asset-bundle module's requests): the native operation in m_Ptr, then the completion callback.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct AsyncOperation
{
    YieldInstruction base;
    intptr_t m_Ptr;
    kavrin::corlib::Delegate* completed;
};
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_AsyncOperation);
