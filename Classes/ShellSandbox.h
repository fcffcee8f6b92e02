#pragma once

// The application's own folders (Documents, Library, Caches) of a player run. By default they
// live in a stable per-user folder, so what the application saves (its preferences among it)
// is there again at the next start, as on the phone: "$XDG_DATA_HOME/zolva-player/<app>", or
// "~/.local/share/zolva-player/<app>" without that variable. Every folder below the user's own
// base folder is made with mode 0700 and opened without following symbolic links: a link
// planted anywhere on that path is refused, never followed. A folder of another owner is refused.

#include <string>

// A name for the application's folder: the bundle identifier when it is a plain file name,
// else the bundle folder's own name; characters other than letters, digits, '.', '-' and '_'
// become '_'.
std::string SandboxNameForApplication(const std::string& bundleIdentifier, const std::string& bundlePath);

// The default sandbox folder of an application, from the environment; false (with the reason)
// when neither XDG_DATA_HOME (absolute) nor HOME (absolute) is usable.
bool DefaultSandboxFolder(const std::string& applicationName, std::string& folder, std::string& problem);

// Makes (or opens) folder and its Documents, Library and Caches folders safely, as above. The
// folder's parent must exist; it is opened as it is (the user's choice). Folders this call makes
// get mode 0700, an existing one of ours with wider permissions is narrowed to 0700. With
// makeParents, missing folders between the user's base folder (XDG_DATA_HOME or HOME, or the
// nearest existing parent) and folder are made the same way.
bool PrepareSandboxFolder(const std::string& folder, bool makeParents, std::string& problem);

// A fresh private sandbox for one run: mkdtemp under the temporary folder (mode 0700), with
// the three folders made inside and a lock file the process holds until it ends. The caller
// removes it; sandboxes of runs that were killed (ours, private, their lock free) are removed
// first.
bool MakeTemporarySandbox(std::string& folder, std::string& problem);
