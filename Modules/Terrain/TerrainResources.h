#pragma once

// The terrain module's start-up resources: its memory pools, small records and the shader
// property ids its renderers use, created by static-init nodes at start-up and destroyed at
// shut-down. The renderers themselves are not part of this system.

#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Shaders/FastPropertyName.h"

// Null before start-up and after shut-down.
MemoryPool* GetQuadTreeNodeRendererPool();
MemoryPool* GetSpeedTreeLocalWindPool();
MemoryPool* GetMemPoolAllocPool();
int GetTerrainSmallRecordCount();

enum { kTerrainPropertyNameCount = 75 };
const char* GetTerrainPropertyName(int index);
const FastPropertyName& GetTerrainPropertyId(int index);
