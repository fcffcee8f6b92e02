#pragma once

// Class attribute kinds the object layer defines (keys of ClassAttributeEntry).

#include "Runtime/BaseClasses/RTTI.h"

// Objects of such classes are kept by the unused-asset collection when reached, but their own
// references are not followed.
extern const ClassAttributeKey kNoFollowReferencesInUnusedAssetScan;
