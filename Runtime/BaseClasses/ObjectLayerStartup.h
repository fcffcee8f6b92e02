#pragma once

// The object layer's share of the engine start-up and shut-down, in the order the player runs
// them (the player's start functions call these):
//   after the static initialisation: RegisterAllClasses (ClassRegistration.h);
//   start without graphics: ObjectLayerInitializeNoGraphics;
//   start with graphics: ObjectLayerInitializeGraphics;
//   shut-down: ObjectLayerCleanup.

// Runtime type indices, message ids (the handler's root is Object), the manager context's types,
// then every class's initialize callback (which registers message handlers).
void ObjectLayerInitializeNoGraphics();
// Every class's post-initialize callback, then the message handler resolves its table.
void ObjectLayerInitializeGraphics();
// Clears the manager context, cleans up the message handler, then every class's cleanup callback.
void ObjectLayerCleanup();
