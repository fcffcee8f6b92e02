#pragma once

// The cross-bundle preload closure of asset requests and scene loads: every object an asset's
// preload range names, and, for objects not loaded yet, the preload ranges they have in their own
// bundle or in the bundles it depends on, followed until nothing new turns up.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <vector>

class AssetBundle;
class AssetBundleManager;

// Replaces ids by the closure in ascending order. bundle may be null; names are the dependency
// names searched after it. With lockHeld the caller holds the manager's reader lock.
void ExpandBundleDependencies(AssetBundleManager& manager, AssetBundle* bundle, const std::vector<core::string>& names,
    dynamic_array<InstanceID>& ids, bool lockHeld);
// The bundle holding the object's preload range (bundle first, then the named ones in order);
// the range is appended to outIDs. Null when none holds it.
AssetBundle* FindDependencyOwner(AssetBundleManager& manager, InstanceID id, AssetBundle* bundle, const std::vector<core::string>& names,
    dynamic_array<InstanceID>& outIDs, bool lockHeld);
