#pragma once

// The module of the engine's low-level networking layer ("ZolvaEngine.KORVModule", memory label
// Znet). Nothing in this player starts the layer: no script binding reaches it and no code creates
// its manager, so what is active is the module's registration and its teardown, which finds no
// manager and returns.

class NetTransportManager;

// The layer's manager; null for the whole run.
NetTransportManager* GetNetTransportManager();
// The module's name as registered.
const char* GetKORVModuleName();
// The teardown of the static-initialisation list; returns at once without a manager. True when it
// had anything to tear down.
bool TeardownKORVModule();
// The two script handles the layer would hold; empty from start-up.
bool KORVScriptHandlesAreEmpty();
