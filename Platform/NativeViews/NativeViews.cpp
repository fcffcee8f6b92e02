/*
 * Keeps the plug-in's state in one static object and turns saved pictures and composed mails into
 * numbered files on disk. Both paths open their folder as a descriptor through OpenFolderBelow,
 * then try numbers from 1 upward with WriteNewFile until one is free. Files are created relative
 * to that descriptor, so renaming the folder's path midway does not redirect them. Saving a
 * picture reports failure through its return value, while a mail that was kept reports disk
 * trouble only through the last error.
 */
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
            std::string lastDraft;
            std::string lastError;
        };

        NativeViewsState& State()
        {
            // Built on the first call, so other static initialisers can use the plug-in without
            // depending on initialisation order.
            static NativeViewsState state;
            return state;
        }

        const char kAlbumFolderName[] = "PhotoAlbum";
        const char kOutboxFolderName[] = "Outbox";

        // Writes the whole buffer into a new file of the folder open as folderFd; an existing
        // entry (a link too) is left alone (EEXIST).
        bool WriteNewFile(int folderFd, const std::string& name, const std::vector<uint8_t>& bytes, int& failure)
        {
            // O_CREAT with O_EXCL checks for the name and creates it in one step, so callers can
            // probe numbers without a separate existence test that another process could outrun.
            const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0)
            {
                failure = errno;
                return false;
            }
            size_t written = 0;
            // A write may accept fewer bytes than asked: if 4 of 10 are taken, the next call
            // starts at offset 4 and asks for 6. An empty buffer skips the loop and leaves an
            // empty file.
            while (written < bytes.size())
            {
                const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n < 0)
                {
                    if (errno == EINTR)
                        continue;
                    // Saved before the cleanup calls, which may change errno themselves.
                    failure = errno;
                    ::close(fd);
                    ::unlinkat(folderFd, name.c_str(), 0);
                    return false;
                }
                written += static_cast<size_t>(n);
            }
            // Some file systems report a failed write only at close, so the file counts as written
            // only after this succeeds. On failure it is removed, so its number does not stay
            // taken by a damaged file.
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
        // A folder set explicitly wins over the profile; clearing it brings the documents folder
        // back into effect.
        if (!State().albumFolder.empty())
            return State().albumFolder;
        const std::string& documents = zplatform::GetDeviceProfile().documentsPath;
        return documents.empty() ? std::string() : documents + "/" + kAlbumFolderName;
    }

    bool SaveImageToAlbum(const std::vector<uint8_t>& png, std::string& savedPath, std::string& error)
    {
        // Cleared first, so after any failure the caller holds an empty path and not that of an
        // earlier picture.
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
        // The path is split at its last slash: "/data/Documents/PhotoAlbum" gives the parent
        // "/data/Documents" and the name "PhotoAlbum", while "/album" has the parent "/". A path
        // with no slash or with a trailing one yields -1 and leaves the problem text empty, which
        // selects the fallback message below.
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
            // Only a taken name is worth another number. Other errors, such as a full disk, end
            // the search at once instead of being repeated up to 9999 times.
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

    bool IsPlainFileName(const std::string& name)
    {
        // Two dots are refused anywhere, so "a..b.png" fails as well as "..". The length is
        // counted in bytes, not characters.
        if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string::npos)
            return false;
        // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values they would be
        // negative and count as control characters.
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
                return false;
        return true;
    }

    bool ComposeMail(const ComposedMail& mail)
    {
        NativeViewsState& state = State();
        // Both results are cleared before anything can return, so they describe this call alone.
        // The check for a full outbox at the end also relies on them starting empty.
        state.lastDraft.clear();
        state.lastError.clear();
        if (!state.outboxEnabled)
        {
            state.lastError = "Mail is not available on this device.";
            return false;
        }
        // The file name matters only when there are attachment bytes, since otherwise no file is
        // made from it.
        if (!mail.attachment.empty() && !IsPlainFileName(mail.fileName))
        {
            state.lastError = "The attachment's name \"" + mail.fileName + "\" is not a plain file name; the mail is not kept.";
            return false;
        }
        // From here on the mail is kept in memory and the result is true, whatever happens to the
        // draft on disk.
        state.outbox.push_back(mail);
        const std::string& documents = zplatform::GetDeviceProfile().documentsPath;
        if (documents.empty())
            return true;
        // The outbox is made and opened below the documents folder without following a link at
        // its name, and each draft is a new file: nothing lands outside it nor over a file.
        std::string problem;
        const int outboxFd = zplatform::OpenFolderBelow(documents, {kOutboxFolderName}, true, problem);
        if (outboxFd < 0)
        {
            state.lastError = "The outbox cannot be opened: " + problem;
            return true;
        }
        std::string text = "To: " + mail.recipient + "\nSubject: " + mail.subject + "\nContent-Type: " + (mail.html ? "text/html" : "text/plain") + "\n";
        for (int n = 1; n <= kMaxMailDrafts; ++n)
        {
            char stem[32];
            std::snprintf(stem, sizeof(stem), "Mail_%04d", n);
            const std::string attachmentName = std::string(stem) + "_" + mail.fileName;
            const std::string body = text + (mail.attachment.empty() ? std::string() : "Attachment: " + attachmentName + " (" + mail.mimeType + ")\n") + "\n" +
                                     mail.body + "\n";
            int failure = 0;
            // Creating the text file claims the number for the whole draft; a name already taken
            // moves on to the next number.
            if (!WriteNewFile(outboxFd, std::string(stem) + ".txt", std::vector<uint8_t>(body.begin(), body.end()), failure))
            {
                if (failure == EEXIST)
                    continue;
                state.lastError = "The mail draft cannot be written: " + std::string(std::strerror(failure));
                break;
            }
            // The attachment comes second. If it cannot be written the text file is removed again,
            // so no draft is left naming an attachment that was not stored.
            if (!mail.attachment.empty() && !WriteNewFile(outboxFd, attachmentName, mail.attachment, failure))
            {
                ::unlinkat(outboxFd, (std::string(stem) + ".txt").c_str(), 0);
                state.lastError = "The mail's attachment cannot be written: " + std::string(std::strerror(failure));
                break;
            }
            state.lastDraft = documents + "/" + kOutboxFolderName + "/" + stem + ".txt";
            break;
        }
        // Both are still empty only when every number was already taken, because each other way
        // out of the loop sets one of them.
        if (state.lastDraft.empty() && state.lastError.empty())
            state.lastError = "The outbox is full.";
        ::close(outboxFd);
        return true;
    }

    std::string GetLastMailDraft() { return State().lastDraft; }
    std::string GetLastMailError() { return State().lastError; }

    const std::vector<ComposedMail>& GetComposedMails() { return State().outbox; }

    void Reset()
    {
        // Only the state in memory is cleared; pictures and drafts already written stay on disk.
        NativeViewsState& state = State();
        state.storeReviewRequests.clear();
        state.albumFolder.clear();
        state.outboxEnabled = false;
        state.outbox.clear();
        state.lastDraft.clear();
        state.lastError.clear();
    }
}
