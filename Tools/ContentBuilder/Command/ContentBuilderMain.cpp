// The content builder command: writes a serialized file holding default-constructed engine
// objects of the named classes.
//
//   ContentBuilder --output <file> [--format-version <2..17>] [--big-endian] [--no-type-trees]
//                  <ClassName>[:<pathID>] ...
//
// Objects get path ids 1, 2, 3, ... unless one is given. The exit code is 0 on success, 1 for a
// usage error, 2 when the file could not be written.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Returns the usage-error exit code itself, so main can report and leave in one return
    // statement.
    int Usage(const char* message)
    {
        fprintf(stderr, "%s\nusage: ContentBuilder --output <file> [--format-version <2..17>] [--big-endian] [--no-type-trees] <ClassName>[:<pathID>] ...\n", message);
        return 1;
    }

    struct Request
    {
        // The class name as typed; it is looked up only once the engine has started.
        std::string className;
        long long pathID;
    };
}

int main(int argc, char** argv)
{
    ContentBuilder::FileOptions options;
    std::string output;
    std::vector<Request> requests;
    // The id the next request gets when its argument names none.
    long long nextPathID = 1;
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        // An option that needs a value matches only if another argument follows. As the last
        // argument, --output therefore falls through to the unknown-option branch.
        if (argument == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (argument == "--format-version" && i + 1 < argc)
        {
            char* end = nullptr;
            long version = strtol(argv[++i], &end, 10);
            // A stray character leaves *end non-zero, so "12x" is refused. An empty value parses
            // as 0 and fails the range test.
            if (end == nullptr || *end != 0 || version < 2 || version > 17)
                return Usage("the format version must be a number from 2 to 17");
            options.formatVersion = (int)version;
        }
        else if (argument == "--big-endian")
            options.bigEndian = true;
        else if (argument == "--no-type-trees")
            options.typeTreesPresent = false;
        else if (!argument.empty() && argument[0] == '-')
            return Usage(("unknown option " + argument).c_str());
        else
        {
            Request request;
            size_t colon = argument.find(':');
            // Without a colon, find gives npos and substr takes the whole argument as the class
            // name.
            request.className = argument.substr(0, colon);
            if (colon != std::string::npos)
            {
                char* end = nullptr;
                request.pathID = strtoll(argument.c_str() + colon + 1, &end, 10);
                // Zero is refused as an id, which also catches "Name:" with nothing after the
                // colon, since that parses as 0.
                if (end == nullptr || *end != 0 || request.pathID == 0)
                    return Usage(("bad path id in " + argument).c_str());
            }
            else
            {
                request.pathID = nextPathID;
            }
            // Numbering goes on from the latest id, given or not: "A B:10 C" yields 1, 10 and 11.
            nextPathID = request.pathID + 1;
            requests.push_back(request);
        }
    }
    if (output.empty())
        return Usage("no --output file given");

    // Usage errors have all returned by now, so they need no engine start or cleanup. Classes must
    // be registered before the lookups by name below.
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();

    int result = 0;
    std::vector<Object*> objects;
    ContentBuilder::ObjectFileBuilder builder(options);
    for (const Request& request : requests)
    {
        // An unknown name gives a null type and skips creation; both failures meet in the null
        // test below. The break then skips the write but still reaches the cleanup.
        const RTTI* type = GetClassRegistry().FindRTTIByName(request.className.c_str());
        Object* object = type != nullptr ? Object::CreateObjectOfType(TypeOf<Object>(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (object == nullptr)
        {
            fprintf(stderr, "ContentBuilder: no object of class '%s' can be created\n", request.className.c_str());
            result = 1;
            break;
        }
        objects.push_back(object);
        builder.AddObject(object, request.pathID);
    }
    if (result == 0)
    {
        std::string error;
        if (!builder.WriteToFile(output, &error))
        {
            fprintf(stderr, "ContentBuilder: %s\n", error.c_str());
            result = 2;
        }
    }
    // The builder was given raw pointers, so the objects stay alive until the write is over, and
    // go before the object layer is shut down.
    for (Object* object : objects)
        DestroySingleObject(object);
    ObjectLayerCleanup();
    return result;
}
