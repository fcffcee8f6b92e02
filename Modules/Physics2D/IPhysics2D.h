#pragma once

// The engine-wide face of the 2D physics module: other subsystems reach the module's manager
// through it (ModuleInterfaces.h) without depending on the module.

class PhysicsManager2D;

class IPhysics2D
{
public:
    IPhysics2D() = default;
    virtual ~IPhysics2D() {}
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;

    // One fixed step when the settings simulate automatically.
    virtual void FixedUpdate() = 0;
    // Writes interpolated poses of the interpolated bodies to their transforms.
    virtual void Interpolate() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
    virtual bool GetAutoSyncTransforms() const = 0;
    virtual PhysicsManager2D& GetManager() = 0;
};
