#pragma once

// What 2D geometry asks of sprites: the physics shapes stored with a sprite and the outline
// traced from its opaque area. The sprite subsystem installs the two queries when it starts;
// until then a sprite has no physics shapes and traces to no outline.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Sprite;

typedef dynamic_array<Vector2f> SpriteShapePath;
typedef dynamic_array<SpriteShapePath> SpriteShapePaths;

struct SpriteShapeQueries
{
    // The sprite's physics shapes; null or empty when it has none.
    const SpriteShapePaths* (*getPhysicsShapes)(const Sprite& sprite) = nullptr;
    // Traces the sprite's opaque area into closed paths appended to outPaths.
    void (*generateOutline)(const Sprite& sprite, float detail, uint8_t alphaMode, SpriteShapePaths& outPaths, int reserved, float tolerance) = nullptr;
};

inline SpriteShapeQueries& GetSpriteShapeQueries()
{
    static SpriteShapeQueries queries;
    return queries;
}

// Null when the sprite has no physics shapes.
inline const SpriteShapePaths* GetSpritePhysicsShapes(const Sprite& sprite)
{
    const SpriteShapeQueries& queries = GetSpriteShapeQueries();
    return queries.getPhysicsShapes != nullptr ? queries.getPhysicsShapes(sprite) : nullptr;
}

inline void GenerateSpriteOutline(const Sprite& sprite, float detail, uint8_t alphaMode, SpriteShapePaths& outPaths, int reserved, float tolerance)
{
    const SpriteShapeQueries& queries = GetSpriteShapeQueries();
    if (queries.generateOutline != nullptr)
        queries.generateOutline(sprite, detail, alphaMode, outPaths, reserved, tolerance);
}
