// A machine without any EGL driver: process-wide (the EGL loader reads its vendor list once), so
// in a program of its own.

#include "Platform/EGL/EGLContextGLES.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(EGLNoDevice, ContextCreationFailsWithAMessage)
{
    // The loader finds no vendor library: no display can initialise.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/zolva_no_vendor.json", 1);
    setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);

    std::string error;
    zplatform::EGLContextDesc desc;
    desc.width = 4;
    desc.height = 4;
    EXPECT_EQ(nullptr, zplatform::EGLContextGLES::Create(desc, &error));
    EXPECT_EQ(0u, error.find("No EGL device: eglInitialize on the default display failed (")) << error;
    EXPECT_EQ(nullptr, zplatform::EGLDisplayGLES::Acquire(nullptr));
    EXPECT_EQ(nullptr, zplatform::EGLContextGLES::GetCurrentNativeContext());
    EXPECT_TRUE(zplatform::EGLContextGLES::ReleaseCurrent());
}
