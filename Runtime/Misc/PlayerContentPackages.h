#pragma once

// The content packages shipped with the player (asset bundles under "<data>/Bundles"): the
// manifest bundle "Bundles" names the set; every package is loaded after the packages it depends
// on, and each of its assets is requested once, so the packages are ready when the first scene
// runs. They are unloaded, with their objects, at shut-down.

#include "Runtime/Utilities/Word.h"

// Loads the packages of the folder; a missing folder or manifest means none (not an error). A
// package that fails to load is logged and skipped. The number of packages loaded.
int PlayerLoadContentPackages(const core::string& bundlesFolder);
int GetPlayerContentPackageCount();
void PlayerUnloadContentPackages();
