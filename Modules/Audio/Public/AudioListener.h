#pragma once

// The ear the sources are heard from. Every frame an enabled listener hands its world position,
// velocity and orientation to the kit's listener 0; the most recently enabled one is the one
// heard. The script filters on its game object are chained into the manager's FX_IgnoreVol
// group. Main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class AudioBehaviour : public Behaviour
{
    ZOLVA_DECLARE_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

class AudioListener : public AudioBehaviour
{
    ZOLVA_DECLARE_CLASS(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;
    void MainThreadCleanup() override;

    void Reset() override;

    // The per-frame and fixed-step hooks; each updates only in its own mode.
    void Update() override;
    void FixedUpdate() override;
    // Reads the transform and pushes position, velocity, forward and up to the kit.
    void DoUpdate();
    // Chains the game object's script filters into FX_IgnoreVol (on enable, when a component is
    // added, after a kit reset); a filter a source already uses stays with the source.
    void ApplyFilters();
    // The kit closes: every script filter of the game object lets go of its DSP.
    void ReleaseFilterDSPs();
    static void InitializeClass();

    enum UpdateMode
    {
        kUndecided = 0,
        kFixedStep = 1,
        kFrame = 2,
    };
    int GetUpdateMode() const { return m_UpdateMode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }

    struct ExtensionProperty
    {
        int extensionName;
        int propertyName;
        float value;
    };
    int GetNumExtensionProperties() const { return static_cast<int>(m_ExtensionProperties.size()); }
    int ReadExtensionName(int index) const;
    int ReadExtensionPropertyName(int index) const;
    float ReadExtensionPropertyValue(int index) const;
    void ClearExtensionProperties(int extensionName);
    void AddExtensionProperty(const ExtensionProperty& property) { m_ExtensionProperties.push_back(property); }

    // The enabled listeners, in the order they were enabled (the last is the one heard).
    static const std::vector<AudioListener*>& GetActiveListeners();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void DecideUpdateMode();
    void OnAddComponent();

    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    int m_UpdateMode = kUndecided;
    Matrix4x4f m_WorldMatrix{Matrix4x4f::kIdentity};
    std::vector<ExtensionProperty> m_ExtensionProperties;
};
