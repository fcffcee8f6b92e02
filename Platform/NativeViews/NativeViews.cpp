#include "Platform/NativeViews/NativeViews.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/Files/FolderChain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NativeViews
{
    namespace
    {
        struct NativeViewsState
        {
            std::vector<std::string> storeReviewRequests;
            std::string albumFolder;
            bool outboxEnabled = false;
            std::vector<ComposedMail> outbox;
        };

        NativeViewsState& State()
        {
            static NativeViewsState state;
            return state;
        }

        const char kAlbumFolderName[] = "PhotoAlbum";

        // Writes the whole buffer into a new file of the folder open as folderFd; an existing
        // entry (a link too) is left alone (EEXIST).
        bool WriteNewFile(int folderFd, const std::string& name, const std::vector<uint8_t>& bytes, int& failure)
        {
            const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0)
            {
                failure = errno;
                return false;
            }
            size_t written = 0;
            while (written < bytes.size())
            {
                const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n < 0)
                {
                    if (errno == EINTR)
                        continue;
                    failure = errno;
                    ::close(fd);
                    ::unlinkat(folderFd, name.c_str(), 0);
                    return false;
                }
                written += static_cast<size_t>(n);
            }
            if (::close(fd) != 0)
            {
                failure = errno;
                ::unlinkat(folderFd, name.c_str(), 0);
                return false;
            }
            return true;
        }
    }

    std::string GetModelIdentifier() { return zplatform::GetDeviceProfile().model; }

    void RequestStoreReview(const std::string& applicationId) { State().storeReviewRequests.push_back(applicationId); }

    const std::vector<std::string>& GetStoreReviewRequests() { return State().storeReviewRequests; }

    void SetAlbumFolder(const std::string& folder) { State().albumFolder = folder; }

    std::string GetAlbumFolder()
    {
        if (!State().albumFolder.empty())
            return State().albumFolder;
        const std::string& documents = zplatform::GetDeviceProfile().documentsPath;
        return documents.empty() ? std::string() : documents + "/" + kAlbumFolderName;
    }

    bool SaveImageToAlbum(const std::vector<uint8_t>& png, std::string& savedPath, std::string& error)
    {
        savedPath.clear();
        const std::string folder = GetAlbumFolder();
        if (folder.empty())
        {
            error = "There is no photo album on this device.";
            return false;
        }
        if (png.empty())
        {
            error = "The picture is empty.";
            return false;
        }
        // The album is made and opened below the documents folder without following a link
        // planted at its name: the pictures never land outside the sandbox.
        const size_t slash = folder.find_last_of('/');
        std::string problem;
        const int albumFd = slash == std::string::npos || slash + 1 == folder.size()
                                ? -1
                                : zplatform::OpenFolderBelow(slash == 0 ? "/" : folder.substr(0, slash), {folder.substr(slash + 1)}, true, problem);
        if (albumFd < 0)
        {
            error = "The photo album cannot be opened: " + (problem.empty() ? std::string("its folder has no name") : problem);
            return false;
        }
        for (int n = 1; n <= kMaxAlbumPictures; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "IMG_%04d.png", n);
            int failure = 0;
            if (WriteNewFile(albumFd, name, png, failure))
            {
                ::close(albumFd);
                savedPath = folder + "/" + name;
                return true;
            }
            if (failure != EEXIST)
            {
                ::close(albumFd);
                error = "The picture cannot be written: " + std::string(std::strerror(failure));
                return false;
            }
        }
        ::close(albumFd);
        error = "The photo album is full.";
        return false;
    }

    void SetMailOutboxEnabled(bool enabled) { State().outboxEnabled = enabled; }

    bool IsMailAvailable() { return State().outboxEnabled; }

    bool ComposeMail(const ComposedMail& mail)
    {
        if (!State().outboxEnabled)
            return false;
        State().outbox.push_back(mail);
        return true;
    }

    const std::vector<ComposedMail>& GetComposedMails() { return State().outbox; }

    void Reset()
    {
        NativeViewsState& state = State();
        state.storeReviewRequests.clear();
        state.albumFolder.clear();
        state.outboxEnabled = false;
        state.outbox.clear();
    }
}
