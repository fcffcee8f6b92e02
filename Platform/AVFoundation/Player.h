#pragma once

// A model of the platform's movie player: an item for a movie file, a player with a clock that
// follows the main run loop's time (so virtual time plays a movie back to back), boundary-time
// observers run on the main thread as the clock passes their times, a time-jump notification on
// every seek, an end notification at the movie's duration, and a player view controller with a
// content overlay view. Nothing is decoded: the duration and the picture size come from the
// file's header when it is an MP4 file. Main thread only.

#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avf
{
    extern const char* const kPlayerItemDidPlayToEndTimeNotification;
    extern const char* const kPlayerItemFailedToPlayToEndTimeNotification;
    extern const char* const kPlayerItemTimeJumpedNotification;

    // What the header of a movie file tells.
    struct MovieInfo
    {
        bool isMp4 = false;
        double duration = -1;   // seconds; negative when unknown
        double width = 0;       // the first video track's picture size, 0 when unknown
        double height = 0;
    };

    // Reads the header boxes of an MP4 file ("ftyp", then "moov" with "mvhd" and the tracks'
    // "tkhd"). A file that does not start with "ftyp" is not an MP4 file: true, isMp4 false.
    // A damaged MP4 file: false with the reason.
    bool ReadMovieInfo(const std::string& path, MovieInfo& info, std::string& error);

    class PlayerItem
    {
    public:
        // Reads the header; a missing or damaged file makes a failed item (see Error()).
        explicit PlayerItem(std::string path);
        const std::string& GetPath() const { return m_Path; }
        const MovieInfo& GetInfo() const { return m_Info; }
        bool HasFailed() const { return !m_Error.empty(); }
        const std::string& GetError() const { return m_Error; }
        // Seconds; negative when unknown (such an item plays until it is stopped).
        double Duration() const { return m_Info.duration; }

    private:
        std::string m_Path;
        MovieInfo m_Info;
        std::string m_Error;
    };

    class Player
    {
    public:
        explicit Player(std::shared_ptr<PlayerItem> item);
        ~Player();
        Player(const Player&) = delete;
        Player& operator=(const Player&) = delete;

        PlayerItem* GetCurrentItem() const { return m_Item.get(); }
        // Starts or resumes at rate 1. A failed item posts the failed-to-play-to-end notification
        // at the next run-loop turn.
        void Play();
        void Pause();
        double Rate() const { return m_Rate; }
        // Seconds of media time.
        double CurrentTime() const;
        // Moves the clock (clamped to 0 and the duration) and posts the time-jump notification.
        void Seek(double seconds);

        // `block` runs on the main thread each time the playing clock reaches one of the times.
        // Returns a token (never 0).
        uint64_t AddBoundaryTimeObserver(std::vector<double> times, std::function<void()> block);
        void RemoveTimeObserver(uint64_t token);
        size_t TimeObserverCount() const { return m_Observers.size(); }

    private:
        struct BoundaryObserver
        {
            uint64_t token;
            std::vector<double> times;
            std::function<void()> block;
        };
        void Reschedule();
        void OnClock();

        std::shared_ptr<PlayerItem> m_Item;
        double m_Rate = 0;
        double m_BaseMedia = 0;     // media time at m_BaseClock
        double m_BaseClock = 0;     // run-loop time when the rate or position last changed
        double m_Processed = -1;    // boundaries up to this media time have run
        uint64_t m_Timer = 0;
        uint64_t m_NextToken = 1;
        bool m_Ended = false;
        std::vector<BoundaryObserver> m_Observers;
        std::shared_ptr<bool> m_Alive;
    };

    // The player's full-screen view controller: the movie fills its view (aspect fit); labels and
    // other views go into the content overlay view above it.
    class PlayerViewController : public uikit::ViewController
    {
    public:
        PlayerViewController();
        ~PlayerViewController() override;

        void SetPlayer(Player* player) { m_Player = player; }
        Player* GetPlayer() const { return m_Player; }
        uikit::View* GetContentOverlayView() { return &m_Overlay; }
        // The rectangle the picture occupies in the view (the whole view when the size is unknown).
        uikit::Rect VideoBounds() const;

        // Called once when the controller is dismissed (by its presenter or the user's Done).
        void SetDismissalHandler(std::function<void(PlayerViewController*)> handler) { m_OnDismissed = std::move(handler); }
        // Dismisses the controller from the presenter that showed it and tells the handler.
        void Dismiss(uikit::ViewController* presenter);
        bool IsPresented() const { return m_Presenter != nullptr; }
        void PresentFrom(uikit::ViewController* presenter);

    private:
        uikit::View m_RootView;
        uikit::View m_Overlay;
        Player* m_Player = nullptr;
        uikit::ViewController* m_Presenter = nullptr;
        std::function<void(PlayerViewController*)> m_OnDismissed;
    };
}
