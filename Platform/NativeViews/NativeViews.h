#pragma once

// The native-views plug-in of the shell: the device's model identifier, the store-review page
// (recorded, never shown), the photo album (a folder) and the mail composer (an opt-in outbox that
// never sends). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace NativeViews
{
    // The hardware model identifier, e.g. "iPad8,1"; the device profile's model (empty when the
    // profile has none, as off the device).
    std::string GetModelIdentifier();

    // Asks for the store's review page of an application id: recorded in order.
    void RequestStoreReview(const std::string& applicationId);
    const std::vector<std::string>& GetStoreReviewRequests();

    // The photo album: a folder of PNG files. By default it is "PhotoAlbum" in the device
    // profile's Documents folder; a test or the shell may name another (empty: the profile's).
    // Saving writes "IMG_<n>.png" with the first free n from 1 to kMaxAlbumPictures, never over
    // an existing file. It fails (false, with the reason in `error`) without a Documents folder,
    // on empty bytes, when the album is full or when the file cannot be written.
    constexpr int kMaxAlbumPictures = 9999;
    void SetAlbumFolder(const std::string& folder);
    std::string GetAlbumFolder();
    bool SaveImageToAlbum(const std::vector<uint8_t>& png, std::string& savedPath, std::string& error);

    // Mail: no composer exists here, so mail is unavailable unless the shell opts into the outbox,
    // which keeps every composed mail (in order) and never sends one.
    struct ComposedMail
    {
        std::string recipient;
        std::string subject;
        std::string body;
        bool html = false;
        std::vector<uint8_t> attachment;
        std::string mimeType;
        std::string fileName;
    };
    void SetMailOutboxEnabled(bool enabled);
    bool IsMailAvailable();
    // Kept only while the outbox is on; false otherwise. With a Documents folder each kept mail is
    // also written as a draft into its "Outbox" folder: "Mail_<n>.txt" (the first free n up to
    // kMaxMailDrafts, never over a file) with the recipient, subject, type and body, and its
    // attachment beside it as "Mail_<n>_<file name>". The attachment's name comes from the caller:
    // one that is not a plain file name (IsPlainFileName) refuses the mail, with the reason in
    // GetLastMailError, and nothing is written.
    constexpr int kMaxMailDrafts = 9999;
    bool ComposeMail(const ComposedMail& mail);
    // The draft file of the last mail kept (empty when none was written), and why the last mail
    // was refused or not written.
    std::string GetLastMailDraft();
    std::string GetLastMailError();
    // A name that stays in the folder it is made in: 1 to 255 bytes, no "/" or "\\", no "..",
    // not "." and no control characters.
    bool IsPlainFileName(const std::string& name);
    const std::vector<ComposedMail>& GetComposedMails();

    // Forgets the recorded requests and mails, turns the outbox off and the album back to its
    // default folder (tests).
    void Reset();
}
