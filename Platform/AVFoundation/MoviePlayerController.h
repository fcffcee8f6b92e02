#pragma once

// A model of the media player framework's movie player controller: a local movie in a view of its
// own, played on the player model's clock. Preparing opens the movie through the decoding layer
// and, at the next run-loop turn, tells what it found through notifications sent with the
// controller as sender, in this order: the source type (unknown when the movie does not open),
// then the media types and the natural size when it opened. The end of the movie, or a movie that
// cannot be played, posts the playback-did-finish notification; leaving full screen posts the
// did-exit-fullscreen one. Main thread only.

#include "Platform/AVFoundation/Player.h"

#include <cstdint>
#include <memory>
#include <string>

extern const char* const MPMoviePlayerPlaybackDidFinishNotification;
extern const char* const MPMoviePlayerDidExitFullscreenNotification;
extern const char* const MPMovieSourceTypeAvailableNotification;
extern const char* const MPMovieMediaTypesAvailableNotification;
extern const char* const MPMovieNaturalSizeAvailableNotification;
// The user-info key of the finish notification: "0" the movie ended, "1" a playback error.
extern const char* const MPMoviePlayerPlaybackDidFinishReasonUserInfoKey;

namespace avf
{
    enum MovieSourceType : int64_t
    {
        kMovieSourceTypeUnknown = 0,
        kMovieSourceTypeFile = 1,
        kMovieSourceTypeStreaming = 2,
    };

    // Media-type mask bits.
    enum : int64_t
    {
        kMovieMediaTypeMaskNone = 0,
        kMovieMediaTypeMaskVideo = 1,
        kMovieMediaTypeMaskAudio = 2,
    };

    enum MovieScalingMode : int64_t
    {
        kMovieScalingModeNone = 0,
        kMovieScalingModeAspectFit = 1,
        kMovieScalingModeAspectFill = 2,
        kMovieScalingModeFill = 3,
    };

    struct MovieColor
    {
        double r = 0, g = 0, b = 0, a = 1;
        bool operator==(const MovieColor&) const = default;
    };

    class MoviePlayerController
    {
    public:
        // Null, with the reason in error, when the URL names no local file ("file://" URLs and
        // absolute paths only: nothing streams here).
        static std::unique_ptr<MoviePlayerController> Create(const std::string& url, std::string& error);
        ~MoviePlayerController();
        MoviePlayerController(const MoviePlayerController&) = delete;
        MoviePlayerController& operator=(const MoviePlayerController&) = delete;

        uikit::View* GetView() { return &m_View; }
        uikit::View* GetBackgroundView() { return &m_BackgroundView; }
        void SetBackgroundColor(MovieColor color) { m_BackgroundColor = color; }
        MovieColor GetBackgroundColor() const { return m_BackgroundColor; }
        void SetControlStyle(int64_t style) { m_ControlStyle = style; }
        int64_t GetControlStyle() const { return m_ControlStyle; }
        void SetScalingMode(int64_t mode) { m_ScalingMode = mode; }
        int64_t GetScalingMode() const { return m_ScalingMode; }

        // Opens the movie (once) and schedules its notifications for the next run-loop turn.
        void PrepareToPlay();
        bool IsPreparedToPlay() const { return m_Prepared; }
        // Known after preparing; unknown / none / zero before and when the movie did not open.
        int64_t GetMovieSourceType() const { return m_SourceType; }
        int64_t GetMovieMediaTypes() const { return m_MediaTypes; }
        uikit::Size GetNaturalSize() const { return m_NaturalSize; }
        // Why the movie did not open (empty when it did).
        const std::string& GetError() const { return m_Error; }

        // Prepares first when needed; a movie that did not open does not play.
        void Play();
        void Pause();
        // Pauses and goes back to the start. The owner stops, so it is told nothing.
        void Stop();
        double GetPlaybackRate() const { return m_Player ? m_Player->Rate() : 0; }
        double GetCurrentPlaybackTime() const { return m_Player ? m_Player->CurrentTime() : 0; }

        bool IsFullscreen() const { return m_Fullscreen; }
        // Leaving full screen posts the did-exit-fullscreen notification.
        void SetFullscreen(bool fullscreen);

    private:
        explicit MoviePlayerController(std::string path);
        void PostAvailability();
        void PostFinished(const char* reason);

        std::string m_Path;
        uikit::View m_View;
        uikit::View m_BackgroundView;
        MovieColor m_BackgroundColor;
        int64_t m_ControlStyle = 1;
        int64_t m_ScalingMode = kMovieScalingModeAspectFit;
        int64_t m_SourceType = kMovieSourceTypeUnknown;
        int64_t m_MediaTypes = kMovieMediaTypeMaskNone;
        uikit::Size m_NaturalSize{0, 0};
        std::string m_Error;
        bool m_Prepared = false;
        bool m_Fullscreen = true;
        std::shared_ptr<PlayerItem> m_Item;
        std::unique_ptr<Player> m_Player;
        std::shared_ptr<bool> m_Alive;
    };
}
