#pragma once

// The native-views plug-in of the shell: the device's model identifier and the store-review page
// (recorded, never shown). Main thread only.

#include <string>
#include <vector>

namespace NativeViews
{
    // The hardware model identifier, e.g. "iPad8,1"; the device profile's model (empty when the
    // profile has none, as off the device).
    std::string GetModelIdentifier();

    // Asks for the store's review page of an application id: recorded in order.
    void RequestStoreReview(const std::string& applicationId);
    const std::vector<std::string>& GetStoreReviewRequests();

    // Forgets the recorded requests (tests).
    void Reset();
}
