#pragma once

// The application's sandbox folders as the platform reports them: the bundle (a folder holding
// "Data"), Documents, Library and Caches. The shell sets them once at start (tests set their own
// temporary folders); the engine's iOS-form local handler and the application folders read them.
// Also the backup-exclusion marker of a file.
//
// Plain record without engine dependencies, so that the platform layer can take it over.

#include <string>

struct SandboxPaths
{
    std::string bundle;
    std::string documents;
    std::string library;
    std::string caches;
};

void SetSandboxPaths(const SandboxPaths& paths);
SandboxPaths GetSandboxPaths();

// The shell's folder queries, answered from the record (empty until set).
std::string GetBundlePath();
std::string GetDocumentsDirectory();
std::string GetLibraryDirectory();
std::string GetCachesDirectory();

// The marker that keeps a file out of device backups: the extended attribute
// "com.apple.MobileBackup" with the one-byte value 1 (as "user.com.apple.MobileBackup" on file
// systems that only take user attributes). Where the file system has no extended attributes the
// marker is kept in this process instead, so the flag still works for the process's lifetime.
// False when the file does not exist or the attribute cannot be changed. Removing a marker that
// is not there succeeds.
bool SetExcludedFromBackup(const char* path, bool exclude);
bool IsExcludedFromBackup(const char* path);

// The extended-attribute calls used above (the system's by default); tests install their own to
// see the fallback. Each returns 0 or -1 with errno set, like the system calls.
struct ExtendedAttributeFunctions
{
    int (*set)(const char* path, const char* name, const void* value, unsigned long size);
    long (*get)(const char* path, const char* name, void* value, unsigned long size);
    int (*remove)(const char* path, const char* name);
};
// Null restores the system's.
void SetExtendedAttributeFunctions(const ExtendedAttributeFunctions* functions);
