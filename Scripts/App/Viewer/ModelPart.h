#pragma once

// App.ModelPart and App.ModelSubPart: the components a model's setup puts on its part objects. A
// ModelPart marks an object that is a part of its own; a ModelSubPart marks an object that stands
// for the part above it (a first child carrying the part's geometry). ComponentUtil.FindPartObject
// looks for them.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct ModelPart
{
    ZolvaEngine::MonoBehaviour base;
};

struct ModelSubPart
{
    ZolvaEngine::MonoBehaviour base;
};
}

KAVRIN_DECLARE_CLASS(App_ModelPart);
KAVRIN_DECLARE_CLASS(App_ModelSubPart);
