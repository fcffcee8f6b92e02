// Releasing a render texture while the OpenGL ES device still renders into one of its surfaces:
// which of the three warnings names it (active texture, a colour attachment, only the depth), and
// that the back buffer is the target afterwards. The device's answers for its active colour and
// depth surfaces decide it. Runs in its own process: it installs the main device and the object
// layer.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace glestest;

namespace
{
class RenderTextureReleaseGLESTest : public PixelTestGLES
{
protected:
    RenderTexture* MakeTarget()
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        made.Keep(rt);
        rt->SetWidth(8);
        rt->SetHeight(8);
        rt->SetDepthFormat(2);
        rt->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_TRUE(rt->Create());
        return rt;
    }
};
}

TEST_F(RenderTextureReleaseGLESTest, TheWarningNamesHowTheReleasedTextureIsStillBound)
{
    enum Binding { kActive, kSecondColour, kDepthOnly, kNotBound };
    struct Case
    {
        const char* what;
        Binding binding;
        const char* warning; // null: none
    };
    const Case cases[] = {
        {"the active texture", kActive, "Releasing render texture that is set to be RenderTexture.active!"},
        {"its colour as the second target", kSecondColour, "Releasing render texture that has a target bound as an active color surface!"},
        {"its depth under another colour", kDepthOnly, "Releasing render texture that has a target bound as an active depth surface!"},
        {"another texture active", kNotBound, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderTexture* released = MakeTarget();
        RenderTexture* other = MakeTarget();
        switch (c.binding)
        {
            case kActive:
                RenderTexture::SetActive(released);
                break;
            case kSecondColour:
            {
                RenderSurfaceBase* colours[2] = {other->GetColorSurface(), released->GetColorSurface()};
                RenderTexture::SetActiveMRT(2, colours, other->GetDepthSurface(), other, 0, -1, 0, 0);
                break;
            }
            case kDepthOnly:
            {
                RenderSurfaceBase* colours[1] = {other->GetColorSurface()};
                RenderTexture::SetActiveMRT(1, colours, released->GetDepthSurface(), other, 0, -1, 0, 0);
                break;
            }
            case kNotBound:
                RenderTexture::SetActive(other);
                break;
        }
        EXPECT_EQ(c.binding == kActive ? released : other, RenderTexture::GetActive(0));
        LogCapture log;
        if (c.warning != nullptr)
            log.Expect(kLogTypeWarning, c.warning).InstanceID(released->GetInstanceID());
        log.ForbidUnexpected();
        released->Release();
        log.Verify();
        EXPECT_EQ(nullptr, released->GetColorSurface());
        if (c.warning != nullptr)
        {
            // The back buffer is the target again: a clear lands in it.
            EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
            EXPECT_TRUE(device->GetActiveRenderColorSurface(0) == nullptr || device->GetActiveRenderColorSurface(0)->backBuffer);
            Clear(0, 1, 0);
            EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), PixelAt(kSize / 2, kSize / 2));
        }
        else
        {
            EXPECT_EQ(other, RenderTexture::GetActive(0)) << "nothing changes";
        }
        RenderTexture::SetActive(nullptr);
        DestroyMadeObjects();
    }
    EXPECT_TRUE(device->CheckErrors("release warnings"));
}
