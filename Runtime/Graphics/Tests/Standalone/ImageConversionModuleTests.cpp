// The image-conversion module joins the engine's static modules: once, with no classes (its own
// process, since module start-up touches the process's lazily created statics).

#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    int CountImageConversionTables(const ModuleManager& manager, const ModuleTable** found)
    {
        int count = 0;
        for (const ModuleTable* table : manager.GetModuleTables())
            if (std::string(table->name) == "ImageConversion")
            {
                ++count;
                *found = table;
            }
        return count;
    }
}

TEST(ImageConversionModule, RegistersOnceAmongTheStaticModulesWithNoClasses)
{
    ModuleManager manager;
    manager.InitializeModules();
    const ModuleTable* table = nullptr;
    ASSERT_EQ(CountImageConversionTables(manager, &table), 1);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->data, nullptr);

    // Registering by hand adds the table to the process's registry.
    const size_t before = ModuleManager::Get().GetModuleTables().size();
    ImageConversionModule::Register();
    ASSERT_EQ(ModuleManager::Get().GetModuleTables().size(), before + 1);
    EXPECT_STREQ(ModuleManager::Get().GetModuleTables().back()->name, "ImageConversion");
}
