#pragma once

// A fresh folder under the system's temporary directory, removed with its contents when the
// object goes away. Tests that touch files work inside one.

#include <string>

class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    // A folder kept for the whole process (a path redirect or a loaded scene names it), removed
    // at its exit.
    static TemporaryFolder* NewForProcess();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's absolute path (no trailing "/").
    const std::string& Path() const { return m_Path; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return m_Path + "/" + relative; }

    // Writes bytes to a file inside the folder (relative path, parents must exist); the full path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string MakeFolder(const std::string& relative) const;
    // The whole content of a file, or an empty string when it cannot be read.
    static std::string ReadFile(const std::string& path);

private:
    std::string m_Path;
};
