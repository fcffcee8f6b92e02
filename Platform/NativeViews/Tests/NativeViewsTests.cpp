// The native-views plug-in: the model identifier is the device profile's, and store-review pages
// are recorded in order until reset.

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/NativeViews/NativeViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(NativeViews, TheModelIdentifierFollowsTheDeviceProfile)
{
    zplatform::DeviceProfile& profile = zplatform::GetDeviceProfile();
    const std::string saved = profile.model;
    for (const char* model : {"iPad8,1", "", "iPod9,1"})
    {
        profile.model = model;
        EXPECT_EQ(model, NativeViews::GetModelIdentifier());
    }
    profile.model = saved;
    EXPECT_EQ(saved, NativeViews::GetModelIdentifier());
}

TEST(NativeViews, StoreReviewRequestsAreRecordedInOrderUntilReset)
{
    NativeViews::Reset();
    EXPECT_TRUE(NativeViews::GetStoreReviewRequests().empty());
    NativeViews::RequestStoreReview("1100000001");
    NativeViews::RequestStoreReview("");
    NativeViews::RequestStoreReview("1100000001");
    EXPECT_EQ((std::vector<std::string>{"1100000001", "", "1100000001"}), NativeViews::GetStoreReviewRequests());
    NativeViews::Reset();
    EXPECT_TRUE(NativeViews::GetStoreReviewRequests().empty());
}
