// Runtime start-up and shut-down: process-wide, so in a program of its own.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(KavrinStartup, InitBuildsMetadataOnceAndRecordsTheConfiguration)
{
    // Before start-up nothing is built; the registration blocks only queued themselves.
    EXPECT_FALSE(kavrin_is_initialized());
    EXPECT_EQ(System_Object.get(), nullptr);
    EXPECT_EQ(kavrin_get_corlib(), nullptr);

    const char* argv[] = {"/app/player", "-batch"};
    kavrin_set_commandline_arguments(2, argv, "/app");
    kavrin_set_dirs("/app/Data/Managed", "/app/Data/Managed");
    kavrin::Domain* domain = kavrin_init("KAVRIN Root Domain");
    ASSERT_NE(domain, nullptr);
    kavrin_domain_set_config(domain, "/app/Data", "unused_application_configuration");

    EXPECT_TRUE(kavrin_is_initialized());
    EXPECT_EQ(kavrin_startup_error_count(), 0);
    EXPECT_EQ(kavrin_get_root_domain(), domain);
    EXPECT_STREQ(kavrin_domain_get_name(domain), "KAVRIN Root Domain");
    EXPECT_STREQ(kavrin_domain_get_config_file(domain), "unused_application_configuration");
    ASSERT_EQ(kavrin_get_commandline_argument_count(), 2);
    EXPECT_STREQ(kavrin_get_commandline_argument(1), "-batch");
    EXPECT_EQ(kavrin_get_commandline_argument(2), nullptr);
    EXPECT_STREQ(kavrin_get_assembly_dir(), "/app/Data/Managed");
    EXPECT_TRUE(kavrin_thread_is_attached());
    ASSERT_NE(System_Object.get(), nullptr);
    EXPECT_EQ(System_Object.get(), kavrin_class_from_name(kavrin_get_corlib(), "System", "Object"));
    int classes = kavrin_image_get_class_count(kavrin_get_corlib());
    EXPECT_GT(classes, 40);

    // A second start returns the same domain and builds nothing twice.
    EXPECT_EQ(kavrin_init("Another Name"), domain);
    EXPECT_STREQ(kavrin_domain_get_name(domain), "KAVRIN Root Domain");
    EXPECT_EQ(kavrin_image_get_class_count(kavrin_get_corlib()), classes);
    EXPECT_EQ(kavrin_metadata_update(), 0);

    // Shut-down keeps handles valid; a later start picks the runtime up again.
    kavrin::Object* text = reinterpret_cast<kavrin::Object*>(kavrin_string_new("survives"));
    uint32_t handle = kavrin_gchandle_new(text, false);
    kavrin_cleanup(domain);
    EXPECT_FALSE(kavrin_is_initialized());
    EXPECT_EQ(kavrin_gchandle_get_target(handle), text);
    EXPECT_EQ(kavrin_init("KAVRIN Root Domain"), domain);
    EXPECT_TRUE(kavrin_is_initialized());
    kavrin_gchandle_free(handle);
}
}
