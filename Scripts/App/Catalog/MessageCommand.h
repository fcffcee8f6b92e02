#pragma once

// App.MessageCommand: one line of text, "object;method;argument", delivered as an engine message
// to the named game object (require-receiver: a target without the method gets the engine's
// missing-receiver error). Nothing in the app calls it; it stays internal. A method name that is
// not a plain identifier is refused (logged, nothing sent): the text may come from content.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
// Only the first character separates.
inline constexpr const char kMessageCommandSeparator[] = ";";
inline constexpr const char kMessageCommandPrefix[] = "MessageCommand: sending ";
inline constexpr const char kMessageCommandWithValue[] = " with \"";
inline constexpr const char kMessageCommandTo[] = "\" to ";
inline constexpr const char kMessageCommandToPlain[] = " to ";
inline constexpr const char kMessageCommandNoObject[] = "MessageCommand: no game object is named \"";
inline constexpr const char kMessageCommandNoObjectEnd[] = "\".";
inline constexpr const char kMessageCommandBadMethod[] = "MessageCommand: \"";
inline constexpr const char kMessageCommandBadMethodEnd[] = "\" is no method name; nothing is sent.";

void MessageCommand_Execute(kavrin::String* command);
}

KAVRIN_DECLARE_CLASS(App_MessageCommand);
