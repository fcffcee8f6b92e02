// Start-up and shut-down, domains and assemblies, the runtime's log, and the registry of named
// natives.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinInternal.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <shared_mutex>

namespace kavrin
{
int CheckBindingSites(bool report, int* otherShape);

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
    int unresolvedBindings = 0;
};

RuntimeState& Runtime()
{
    static RuntimeState* state = new RuntimeState();
    return *state;
}

struct InternalCalls
{
    std::shared_mutex lock;
    std::map<std::string, const Native*, std::less<>> byName;
    // Every native ever registered: a re-registered name points at a new record, while binding
    // slots that resolved the old one keep calling it.
    std::deque<Native> records;
};

// Binding sites register during static initialisation: a constant-initialised list head.
constinit BindingSite* g_bindingSites = nullptr;
constinit std::atomic<int> g_bindingSiteCount{0};

bool SameShape(const ParamShape& a, const ParamShape& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == ParamKind::Reference || a.kind == ParamKind::Void)
        return true;
    return a.size == b.size && a.isFloat == b.isFloat;
}

// Whether the caller's C++ signature and the native's pass arguments and results the same way.
bool SiteMatches(const BindingSite& site, const Native& native)
{
    if (native.anyShape)
        return true;
    if (site.paramCount != native.paramCount || !SameShape(site.result, native.result))
        return false;
    for (uint32_t i = 0; i < site.paramCount; ++i)
        if (!SameShape(site.params[i], native.params[i]))
            return false;
    return true;
}

const Native* LookupLocked(InternalCalls& calls, const char* text)
{
    auto it = calls.byName.find(std::string_view(text));
    if (it != calls.byName.end())
        return it->second;
    const char* paren = std::strchr(text, '(');
    if (!paren)
        return nullptr;
    it = calls.byName.find(std::string_view(text, static_cast<size_t>(paren - text)));
    return it == calls.byName.end() ? nullptr : it->second;
}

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
    // A binding text's parameter list is checked against its site's C++ signature whether or not
    // natives are registered yet: a disagreement is the text's own fault.
    state.startupErrors += kavrin_check_binding_texts(true);
    // Natives register before the runtime starts: then every binding text script code calls must
    // resolve. (Without any native registered this is a test process that registers its own later.)
    if (kavrin_internal_call_count() > 0)
    {
        int otherShape = 0;
        state.unresolvedBindings = CheckBindingSites(true, &otherShape);
        state.startupErrors += otherShape;
    }
    return domain;
}

int kavrin_startup_error_count()
{
    return Runtime().startupErrors;
}

int kavrin_startup_unresolved_binding_count()
{
    return Runtime().unresolvedBindings;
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

BindingSite::BindingSite(const char* t, const ParamShape* p, uint32_t count, ParamShape r) noexcept
    : text(t), params(p), paramCount(count), result(r)
{
    // Static initialisation runs on one thread; the count is atomic for readers only.
    next = g_bindingSites;
    g_bindingSites = this;
    g_bindingSiteCount.fetch_add(1, std::memory_order_relaxed);
}

void kavrin_add_native(const char* name, const Native* native)
{
    if (!name || !*name || !native || !native->thunk)
    {
        Log(kLogError, "kavrin_add_native: a native needs a name and a function");
        return;
    }
    InternalCalls& calls = Calls();
    std::unique_lock<std::shared_mutex> lock(calls.lock);
    calls.records.push_back(*native);
    auto entry = calls.byName.insert_or_assign(std::string(name), &calls.records.back()).first;
    calls.records.back().name = entry->first.c_str();
}

const Native* kavrin_lookup_native(const char* text)
{
    if (!text)
        return nullptr;
    InternalCalls& calls = Calls();
    std::shared_lock<std::shared_mutex> lock(calls.lock);
    return LookupLocked(calls, text);
}

const Native* kavrin_resolve_binding(const BindingSite* site)
{
    const Native* native = kavrin_lookup_native(site->text);
    if (!native)
        kavrin_raise_missing_method(site->text);
    if (!SiteMatches(*site, *native))
    {
        std::string text = std::string(site->text) + " (the registered native has another signature)";
        kavrin_raise_missing_method(text.c_str());
    }
    // A text whose parameter list disagrees with the caller's C++ signature names some other
    // method: calling the native would pass the wrong values.
    std::string why;
    if (!BindingTextAgrees(site->text, site->params, site->paramCount, &why))
    {
        std::string text = std::string(site->text) + " (its parameter list disagrees with its C++ signature: " + why + ")";
        kavrin_raise_missing_method(text.c_str());
    }
    // A native of the same shape may still take another class than the text names: it would read
    // the objects it is given through the wrong struct.
    if (!native->anyShape && !NativeTakesBindingTextClasses(site->text, native->params, native->paramCount, &why))
    {
        std::string text = std::string(site->text) + " (the registered native takes another class: " + why + ")";
        kavrin_raise_missing_method(text.c_str());
    }
    return native;
}

namespace kavrin
{
// Sites without a native are warnings (a test process registers only some); a native of another
// shape is an error, counted in `otherShape`.
int CheckBindingSites(bool report, int* otherShape)
{
    int problems = 0;
    for (const BindingSite* site = g_bindingSites; site; site = site->next)
    {
        const Native* native = kavrin_lookup_native(site->text);
        if (native && SiteMatches(*site, *native))
        {
            std::string why;
            if (native->anyShape || NativeTakesBindingTextClasses(site->text, native->params, native->paramCount, &why))
                continue;
            ++problems;
            if (otherShape)
                ++*otherShape;
            if (report)
                Log(kLogError, "binding \"%s\" resolves to a native that takes another class: %s", site->text, why.c_str());
            continue;
        }
        ++problems;
        if (native && otherShape)
            ++*otherShape;
        if (report)
            Log(native ? kLogError : kLogWarning, "binding \"%s\" %s", site->text,
                native ? "resolves to a native of another signature" : "has no registered native");
    }
    return problems;
}
}

int kavrin_check_bindings(bool report)
{
    return CheckBindingSites(report, nullptr);
}

int kavrin_check_binding_texts(bool report)
{
    int problems = 0;
    for (const BindingSite* site = g_bindingSites; site; site = site->next)
    {
        std::string why;
        if (BindingTextAgrees(site->text, site->params, site->paramCount, &why))
            continue;
        ++problems;
        if (report)
            Log(kLogError, "binding \"%s\": %s", site->text, why.c_str());
    }
    return problems;
}

int kavrin_binding_site_count()
{
    return g_bindingSiteCount.load(std::memory_order_relaxed);
}

const void* kavrin_lookup_internal_call(const char* text)
{
    const Native* native = kavrin_lookup_native(text);
    return native ? reinterpret_cast<const void*>(native->function) : nullptr;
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
