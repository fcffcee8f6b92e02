#pragma once

// The application's folders. Each answer is a new string; the persistent and temporary-cache
// folders are created (with their parents) when missing and are empty when the platform gives no
// folder or it cannot be created.

#include "Runtime/Containers/CoreString.h"

// The bundle's "Data" folder.
core::string GetDataFolder();
// "Raw" inside the data folder.
core::string GetStreamingAssetsFolder();
// The user's documents folder.
core::string GetPersistentDataFolder();
// The user's caches folder.
core::string GetTemporaryCacheFolder();
// "Shared": the name (relative) of the default download cache.
core::string GetSharedCacheFolderName();
