#pragma once

// The assets a scene or an asset bundle must load before its own content, and the names of the
// asset bundles those assets depend on (resolved by the asset-bundle module unless the list is
// complete as stored).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <vector>

class PreloadData : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Assets(label), m_ExplicitDataLayout(false) {}

    // Copies the instance ids of the kept assets into out (resized to their count).
    void GetAssetInstanceIDs(dynamic_array<InstanceID>& out) const;
    void SetAssetInstanceIDs(const dynamic_array<InstanceID>& ids);

    // Lives as long as the scene or bundle that owns it; the unused-asset sweep must not take it.
    bool IgnoreInUnusedAssetScan() const override { return true; }

    dynamic_array<PPtr<Object> > m_Assets;
    std::vector<core::string> m_Dependencies;
    bool m_ExplicitDataLayout;
};
