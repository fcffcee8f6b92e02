// Builds asset bundles and their manifest bundle from text sources.
//
//   AssetBundleBuilder <source folder> <output folder> <manifest name> [named-paths]
//
// Every "*.bundle.txt" of the source folder becomes "<name with / as _>.bundle" in the output
// folder; with "named-paths", "<name>" itself (its folders made), as a loader that appends the
// manifest's names to a base location asks for it. Exit code 0 on success, 1 for a usage error, 2 when a source is malformed or a file
// cannot be written.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "named-paths"))
    {
        fprintf(stderr, "usage: AssetBundleBuilder <source folder> <output folder> <manifest name> [named-paths]\n");
        return 1;
    }
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    std::string error;
    const bool ok = ContentBuilder::BuildBundlesFromSources(argv[1], argv[2], argv[3], &error, argc == 5);
    if (!ok)
        fprintf(stderr, "AssetBundleBuilder: %s\n", error.c_str());
    ObjectLayerCleanup();
    RunStaticInitDestroy();
    CleanupFileSystem();
    return ok ? 0 : 2;
}
