// Start-up and shut-down, domains and assemblies, the runtime's log, and the registry of named
// natives.

#include "Platform/Kavrin/KavrinInternal.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <shared_mutex>

namespace kavrin
{
namespace
{
struct RuntimeState
{
    std::mutex lock;
    LogCallback logCallback = nullptr;
    void* logUserData = nullptr;
    std::vector<std::string> arguments;
    std::string baseDirectory;
    std::string assemblyDirectory;
    std::string configDirectory;
    Domain* rootDomain = nullptr;
    bool initialized = false;
    int startupErrors = 0;
};

RuntimeState& Runtime()
{
    static RuntimeState* state = new RuntimeState();
    return *state;
}

struct InternalCalls
{
    std::shared_mutex lock;
    std::map<std::string, const void*, std::less<>> byName;
};

InternalCalls& Calls()
{
    static InternalCalls* calls = new InternalCalls();
    return *calls;
}
}

void Log(int level, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    RuntimeState& state = Runtime();
    LogCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        callback = state.logCallback;
        user = state.logUserData;
    }
    if (callback)
        callback(level, buffer, user);
    else
        std::fprintf(stderr, "Kavrin %s: %s\n", level == kLogError ? "error" : level == kLogWarning ? "warning" : "info",
                     buffer);
}
}

using namespace kavrin;

void kavrin_set_log_callback(LogCallback callback, void* userData)
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    state.logCallback = callback;
    state.logUserData = callback ? userData : nullptr;
}

void kavrin_set_commandline_arguments(int argc, const char* const* argv, const char* baseDirectory)
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    state.arguments.clear();
    for (int i = 0; argv && i < argc; ++i)
        state.arguments.emplace_back(argv[i] ? argv[i] : "");
    state.baseDirectory = baseDirectory ? baseDirectory : "";
}

int kavrin_get_commandline_argument_count()
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    return static_cast<int>(state.arguments.size());
}

const char* kavrin_get_commandline_argument(int index)
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    if (index < 0 || static_cast<size_t>(index) >= state.arguments.size())
        return nullptr;
    return state.arguments[static_cast<size_t>(index)].c_str();
}

void kavrin_set_dirs(const char* assemblyDirectory, const char* configDirectory)
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    state.assemblyDirectory = assemblyDirectory ? assemblyDirectory : "";
    state.configDirectory = configDirectory ? configDirectory : "";
}

const char* kavrin_get_assembly_dir()
{
    return Runtime().assemblyDirectory.c_str();
}

const char* kavrin_get_config_dir()
{
    return Runtime().configDirectory.c_str();
}

Domain* kavrin_init(const char* rootDomainName)
{
    RuntimeState& state = Runtime();
    if (state.initialized)
        return state.rootDomain;
    GcInitOnce();
    {
        std::lock_guard<std::mutex> lock(MetadataMutex());
        BuildPendingClasses(&state.startupErrors);
    }
    Domain* domain = kavrin_get_root_domain();
    if (rootDomainName)
        domain->name = rootDomainName;
    kavrin_thread_attach(domain);
    state.initialized = true;
    return domain;
}

int kavrin_startup_error_count()
{
    return Runtime().startupErrors;
}

int kavrin_metadata_update()
{
    GcInitOnce();
    int errors = 0;
    std::lock_guard<std::mutex> lock(MetadataMutex());
    BuildPendingClasses(&errors);
    return errors;
}

void kavrin_cleanup(Domain* domain)
{
    // The collector cannot be stopped and handles stay valid for the whole run; shutting down only
    // marks the runtime as stopped so a later kavrin_init starts it again.
    (void)domain;
    Runtime().initialized = false;
}

bool kavrin_is_initialized()
{
    return Runtime().initialized;
}

Domain* kavrin_get_root_domain()
{
    RuntimeState& state = Runtime();
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.rootDomain)
        state.rootDomain = new Domain();
    return state.rootDomain;
}

const char* kavrin_domain_get_name(Domain* domain)
{
    return domain ? domain->name.c_str() : nullptr;
}

void kavrin_domain_set_config(Domain* domain, const char* baseDirectory, const char* configFileName)
{
    if (!domain)
        return;
    domain->baseDirectory = baseDirectory ? baseDirectory : "";
    domain->configFile = configFileName ? configFileName : "";
}

const char* kavrin_domain_get_config_file(Domain* domain)
{
    return domain ? domain->configFile.c_str() : nullptr;
}

Assembly* kavrin_domain_assembly_open(Domain* domain, const char* name)
{
    (void)domain;
    std::lock_guard<std::mutex> lock(MetadataMutex());
    Image* image = FindImage(name);
    return image ? &image->assembly : nullptr;
}

Image* kavrin_assembly_get_image(Assembly* assembly)
{
    return assembly ? assembly->image : nullptr;
}

void kavrin_free(void* memory)
{
    std::free(memory);
}

// ---- Named natives --------------------------------------------------------------------------

void kavrin_add_internal_call(const char* name, const void* function)
{
    if (!name || !*name)
    {
        Log(kLogError, "kavrin_add_internal_call: a native needs a name");
        return;
    }
    InternalCalls& calls = Calls();
    std::unique_lock<std::shared_mutex> lock(calls.lock);
    calls.byName[name] = function;
}

const void* kavrin_lookup_internal_call(const char* text)
{
    if (!text)
        return nullptr;
    InternalCalls& calls = Calls();
    std::shared_lock<std::shared_mutex> lock(calls.lock);
    auto it = calls.byName.find(std::string_view(text));
    if (it != calls.byName.end())
        return it->second;
    const char* paren = std::strchr(text, '(');
    if (!paren)
        return nullptr;
    it = calls.byName.find(std::string_view(text, static_cast<size_t>(paren - text)));
    return it == calls.byName.end() ? nullptr : it->second;
}

const void* kavrin_resolve_internal_call(const char* text)
{
    const void* function = kavrin_lookup_internal_call(text);
    if (!function)
        kavrin_raise_missing_method(text ? text : "");
    return function;
}

size_t kavrin_internal_call_count()
{
    InternalCalls& calls = Calls();
    std::shared_lock<std::shared_mutex> lock(calls.lock);
    return calls.byName.size();
}
