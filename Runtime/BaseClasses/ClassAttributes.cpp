/*
 * Defines the shared key object by which classes carry this attribute.
 */
#include "Runtime/BaseClasses/ClassAttributes.h"

const ClassAttributeKey kNoFollowReferencesInUnusedAssetScan = {"NoFollowReferencesInUnusedAssetScan"};
