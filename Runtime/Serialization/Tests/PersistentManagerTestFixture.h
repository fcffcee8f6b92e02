#pragma once

// A fresh path-name persistent manager for each test, objects loaded by the test destroyed after
// it, and a temporary folder for the files the test writes.

#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Tests/PersistentTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class PersistentManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_HadManager = GetPersistentManagerPtr() != nullptr;
        CleanupPersistentManager();
        InitPathNamePersistentManager();
        PersistentTestAsset::ResetHooks();
    }

    void TearDown() override
    {
        PersistentTestAsset::ResetHooks();
        for (Object* object : m_RuntimeObjects)
            DestroySingleObject(object);
        m_RuntimeObjects.clear();
        PersistentTests::DestroyLoadedObjects();
        CleanupPersistentManager();
        if (m_HadManager)
            InitPathNamePersistentManager();
    }

    PathNamePersistentManager& Manager() { return GetPersistentManager(); }

    // Run-time objects that the test writes into files; destroyed after the test.
    PersistentTestAsset* NewAsset(const char* name, int32_t value, float scale = 1.0f)
    {
        PersistentTestAsset* asset = PersistentTests::NewAsset(name, value, scale);
        m_RuntimeObjects.push_back(asset);
        return asset;
    }
    template<class T>
    T* NewObject()
    {
        T* object = CreateObjectFromCode<T>();
        m_RuntimeObjects.push_back(object);
        return object;
    }

    std::string Path(const std::string& name) const { return m_Folder / name; }

    // A file of `count` assets at path ids 1..count, named "asset<i>" with value i * 10.
    std::string WriteAssets(const std::string& name, int count, const ContentBuilder::FileOptions& options = ContentBuilder::FileOptions())
    {
        std::vector<std::pair<Object*, int64_t> > objects;
        for (int i = 1; i <= count; ++i)
        {
            std::string assetName = "asset" + std::to_string(i);
            objects.push_back(std::make_pair((Object*)NewAsset(assetName.c_str(), i * 10), (int64_t)i));
        }
        std::string path = Path(name);
        PersistentTests::WriteObjectFile(path, objects, options);
        return path;
    }

    bool m_HadManager = false;
    std::vector<Object*> m_RuntimeObjects;
    TemporaryFolder m_Folder;
};
