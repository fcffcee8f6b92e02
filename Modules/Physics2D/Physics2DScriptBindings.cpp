// The engine side of the 2D physics script bindings that the module implements so far.

#include "Modules/Physics2D/Physics2DScriptBindings.h"

#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/ScriptingBindingList.h"

bool Physics2D_get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

namespace
{
ScriptingBindingNative s_Physics2DQueriesHitTriggers("ZolvaEngine.Physics2D::get_queriesHitTriggers", &Physics2D_get_queriesHitTriggers);
}
