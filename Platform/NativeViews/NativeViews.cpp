#include "Platform/NativeViews/NativeViews.h"

#include "Platform/BundleInfo/BundleInfo.h"

namespace NativeViews
{
    namespace
    {
        std::vector<std::string>& StoreReviewRequests()
        {
            static std::vector<std::string> requests;
            return requests;
        }
    }

    std::string GetModelIdentifier() { return zplatform::GetDeviceProfile().model; }

    void RequestStoreReview(const std::string& applicationId) { StoreReviewRequests().push_back(applicationId); }

    const std::vector<std::string>& GetStoreReviewRequests() { return StoreReviewRequests(); }

    void Reset() { StoreReviewRequests().clear(); }
}
