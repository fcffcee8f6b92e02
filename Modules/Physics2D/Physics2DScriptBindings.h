#pragma once

// Natives of the 2D physics script bindings, registered under their binding names; declared here
// for the engine code and the tests that call them directly.

// ZolvaEngine.Physics2D::get_queriesHitTriggers: the settings' switch (true without settings).
bool Physics2D_get_queriesHitTriggers();
