#pragma once

// App.MessageRouter: turns one command text "object~method~argument" into an engine message to
// the named active object. The fields are cut at the part registry's key separator; fields past
// the third are ignored, empty fields count as fields.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct MessageRouter
{
    ZolvaEngine::MonoBehaviour base;
};

// Fixed texts of the router's log lines.
inline constexpr const char kMessageRouterLogPrefix[] = "MessageRouter: ";

void MessageRouter_Route(kavrin::String* command);
}

KAVRIN_DECLARE_CLASS(App_MessageRouter);
