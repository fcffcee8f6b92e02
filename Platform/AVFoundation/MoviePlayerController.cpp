/*
 * Opens a local movie once, keeps what its tracks hold, and turns player events into movie player
 * notifications. MediaAsset is opened only to list the tracks; a PlayerItem and Player then supply
 * the clock. The findings are stored first and posted on the next run-loop turn, and the item's
 * end notification is passed on as the finish notification. Listeners may destroy the controller
 * during a post, so deferred and repeated posts check the shared m_Alive flag.
 */
#include "Platform/AVFoundation/MoviePlayerController.h"

#include "Platform/AVFoundation/MediaAsset.h"
#include "Platform/UIKit/NotificationCenter.h"

const char* const MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const MPMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";
const char* const MPMovieSourceTypeAvailableNotification = "MPMovieSourceTypeAvailableNotification";
const char* const MPMovieMediaTypesAvailableNotification = "MPMovieMediaTypesAvailableNotification";
const char* const MPMovieNaturalSizeAvailableNotification = "MPMovieNaturalSizeAvailableNotification";
const char* const MPMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

namespace avf
{
    std::unique_ptr<MoviePlayerController> MoviePlayerController::Create(const std::string& url, std::string& error)
    {
        const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
        if (path.empty() || path[0] != '/')
        {
            error = "not a file URL";
            return nullptr;
        }
        return std::unique_ptr<MoviePlayerController>(new MoviePlayerController(path));
    }

    MoviePlayerController::MoviePlayerController(std::string path) : m_Path(std::move(path)), m_Alive(std::make_shared<bool>(true))
    {
        m_View.SetName("MPMoviePlayerView");
        m_BackgroundView.SetName("MPMoviePlayerBackgroundView");
        m_View.AddSubview(&m_BackgroundView);
    }

    MoviePlayerController::~MoviePlayerController()
    {
        *m_Alive = false;
        // The end-of-movie block holds a plain this, so it has to be unregistered before the
        // object is gone.
        uikit::NotificationCenter::Default().RemoveObserver(this);
        m_BackgroundView.RemoveFromSuperview();
        m_View.RemoveFromSuperview();
    }

    void MoviePlayerController::PrepareToPlay()
    {
        if (m_Prepared)
            return;
        // Set before the open is tried, so a movie that failed is not opened again and its
        // notifications are not posted twice.
        m_Prepared = true;
        // The decoding layer decides what the movie holds; the player model keeps the clock.
        std::unique_ptr<MediaAsset> asset;
        if (std::unique_ptr<ByteSource> source = OpenFileByteSource(m_Path))
            asset = MediaAsset::Open(std::move(source), m_Error);
        else
            m_Error = "the file cannot be opened";
        if (asset)
        {
            // The item parses the file's header boxes itself and can refuse a movie that the asset
            // accepted. The source type then stays unknown, which PostAvailability reports as an
            // error.
            auto item = std::make_shared<PlayerItem>(m_Path);
            if (item->HasFailed())
                m_Error = item->GetError();
            else
            {
                m_SourceType = kMovieSourceTypeFile;
                for (const AssetTrack& track : asset->GetTracks())
                {
                    if (!track.enabled)
                        continue;
                    if (track.mediaType == kMediaTypeVideo)
                    {
                        // The video bit doubles as a "size already taken" mark: with enabled
                        // tracks of 1920x1080 and then 640x360, the natural size stays 1920x1080.
                        if ((m_MediaTypes & kMovieMediaTypeMaskVideo) == 0)
                            m_NaturalSize = uikit::Size{double(track.width), double(track.height)};
                        m_MediaTypes |= kMovieMediaTypeMaskVideo;
                    }
                    else if (track.mediaType == kMediaTypeAudio)
                        m_MediaTypes |= kMovieMediaTypeMaskAudio;
                }
                m_Item = item;
                m_Player = std::make_unique<Player>(item);
                uikit::NotificationCenter::Default().AddObserver(this, kPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                                 [this](const uikit::Notification&) { PostFinished("0"); });
            }
        }
        // The callback may run after the controller is destroyed, so it takes a weak reference to
        // the flag and touches this only once the flag is seen to be true.
        std::weak_ptr<bool> alive = m_Alive;
        uikit::RunLoop::Main().PerformNextTurn([this, alive] {
            if (auto a = alive.lock(); a && *a)
                PostAvailability();
        });
    }

    void MoviePlayerController::PostAvailability()
    {
        // Each post may end in the owner destroying this controller: check before the next one.
        std::weak_ptr<bool> alive = m_Alive;
        const auto stillHere = [&alive] {
            auto a = alive.lock();
            return a && *a;
        };
        uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
        center.Post(MPMovieSourceTypeAvailableNotification, this);
        if (!stillHere())
            return;
        // The source type is set only when both the asset and the item opened, so unknown here
        // means failure. PostFinished comes last because its listeners may destroy the controller
        // as well.
        if (m_SourceType == kMovieSourceTypeUnknown)
        {
            PostFinished("1");
            return;
        }
        center.Post(MPMovieMediaTypesAvailableNotification, this);
        // A movie with only audio ends here, having no picture size to announce.
        if (!stillHere() || (m_MediaTypes & kMovieMediaTypeMaskVideo) == 0)
            return;
        center.Post(MPMovieNaturalSizeAvailableNotification, this);
    }

    void MoviePlayerController::PostFinished(const char* reason)
    {
        uikit::UserInfo info;
        info.strings[MPMoviePlayerPlaybackDidFinishReasonUserInfoKey] = reason;
        uikit::NotificationCenter::Default().Post(MPMoviePlayerPlaybackDidFinishNotification, this, &info);
    }

    void MoviePlayerController::Play()
    {
        // The clock starts within this call, while the availability notifications of a first
        // prepare wait for the next turn. After a failed open there is no player, and the error
        // reaches listeners through PostAvailability.
        PrepareToPlay();
        if (m_Player)
            m_Player->Play();
    }

    void MoviePlayerController::Pause()
    {
        if (m_Player)
            m_Player->Pause();
    }

    void MoviePlayerController::Stop()
    {
        if (!m_Player)
            return;
        m_Player->Pause();
        // Seeking also clears the player's ended state, so a movie that ran to its end can be
        // played again after Stop.
        m_Player->Seek(0);
    }

    void MoviePlayerController::SetFullscreen(bool fullscreen)
    {
        // Only a change from true to false posts. Since m_Fullscreen starts as true, the first
        // SetFullscreen(false) posts too. The new state is stored before the post, so listeners
        // read it.
        const bool leaving = m_Fullscreen && !fullscreen;
        m_Fullscreen = fullscreen;
        if (leaving)
            uikit::NotificationCenter::Default().Post(MPMoviePlayerDidExitFullscreenNotification, this);
    }
}
