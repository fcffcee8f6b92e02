#pragma once

// The application's movie player: plays a movie from the bundle's "Data/Raw" folder full screen,
// shows the cues of an SRT file from "Data/Raw/Subtitles/<folder>/<movie name>.srt" as labels
// over the picture at their times, and pauses the engine while the movie is on screen. One movie
// plays at a time; main thread only.

#include "Libraries/AppPlugins/SrtParser.h"
#include "Platform/AVFoundation/MediaAsset.h"
#include "Platform/AVFoundation/Player.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Platform/UIKit/View.h"

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" void LaunchMoviePlayer(const char* movie, const char* subtitlesFolder, int atBottom);

// A text label: its text, colours and size are what the placement and the movie's picture
// read. Text is measured with a fixed advance per character (0.5 of the font size) and
// a line height of 1.2 font sizes.
class SubtitleLabel : public uikit::View
{
public:
    explicit SubtitleLabel(double fontSize) : m_FontSize(fontSize) {}
    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text) { m_Text = std::move(text); }
    double GetFontSize() const { return m_FontSize; }
    // 0: clear; 0.5: black at half alpha; 1: black.
    double GetBackgroundAlpha() const { return m_BackgroundAlpha; }
    void SetBackgroundAlpha(double alpha) { m_BackgroundAlpha = alpha; }
    // The text's size on one line.
    uikit::Size SingleLineSize() const { return MeasureText(m_Text, m_FontSize, 1e300); }
    // The text's size wrapped at `maxWidth`.
    static uikit::Size MeasureText(const std::string& text, double fontSize, double maxWidth);

    // Layer shadow settings (kept for the picture's look).
    double shadowOffsetX = 6, shadowOffsetY = 6, shadowOpacity = 0, shadowRadius = 4;

private:
    std::string m_Text;
    double m_FontSize;
    double m_BackgroundAlpha = 0;
};

class OstrelAVPlayerController
{
public:
    static OstrelAVPlayerController& sharedManager();

    // `movie` is "name.ext" inside "Data/Raw"; `subtitlesFolder` names a folder under
    // "Data/Raw/Subtitles/" (empty: no subtitles). A name that climbs out of "Data/Raw" (".."),
    // an absolute path, or a movie that is not there is refused with an error and nothing plays.
    void launchMoviePlayer(const std::string& movie, const std::string& subtitlesFolder, bool atBottom);
    void openSRTFileAtPath(const std::string& path, const std::function<void(bool)>& completion,
                           const std::function<void(const std::string&)>& failure);
    // The user closes the player (or the movie ends): dismisses and resumes the engine once.
    void moviePlayerDidFinish();
    void orientationDidChange();
    void timeJumpedUpdateSubtitles();

    // What is on screen, for the shell and tests.
    bool IsPlaying() const { return m_AvpController != nullptr; }
    avf::Player* GetPlayer() const { return m_Player.get(); }
    avf::PlayerViewController* GetPlayerController() const { return m_AvpController.get(); }
    SubtitleLabel* GetSubtitleLabel() const;
    // The texts of the labels showing a cue now: the main label's first, then positioned labels.
    std::vector<std::string> VisibleSubtitleTexts() const;
    SubtitleLabel* GetPositionedLabel(const std::string& index) const;
    size_t SubtitleCueCount() const;
    bool HasSubtitleObjects() const;
    bool HasTimeObserver() const;
    uikit::Size getCurrentSize() const;

    // The screen while the movie plays (the engine is paused): black, the movie's frame at the
    // player's time (the first decoded frame at or after it) scaled into the picture's rectangle,
    // and the shown subtitle labels over it: their backgrounds, their text in white in the
    // engine's built-in font. `picture` is the screen's pixels; false
    // when no movie plays.
    bool ComposeMoviePicture(uikit::PixelBuffer& picture);
    // Frames the movie's decoder has handed out so far, and the decoded sound it keeps (tests).
    int DecodedFrameCount() const { return m_DecodedFrames; }
    size_t PictureDecoderAudioSamples() const { return m_Asset ? m_Asset->GetDirectAudio().size() : 0; }

private:
    // The movie's first audio track, decoded whole, played on a channel of the engine's sound kit
    // (the same output as the engine's sound); nothing when audio is off or the movie is silent.
    void StartMovieAudio(const std::string& moviePath);
    void StopMovieAudio();
    void DrawLabel(uikit::PixelBuffer& picture, const SubtitleLabel& label, double scale) const;

    void RefreshSubtitles(double fontSize);
    void setupSubtitlesObjects();
    void setFrameForLabel(SubtitleLabel& label, const std::string& position);
    void PlaceMainLabel();
    void animationControllerForDismissedController();
    void cleanupSubtitles();

    std::shared_ptr<avf::PlayerItem> m_PlayerItem;
    std::unique_ptr<avf::Player> m_Player;
    std::unique_ptr<avf::PlayerViewController> m_AvpController;
    // The movie's pictures through the movie layer's decoding, and the frame shown now (BGRA).
    std::unique_ptr<avf::MediaAsset> m_Asset;
    std::vector<uint8_t> m_Frame;
    int m_FrameWidth = 0, m_FrameHeight = 0;
    double m_FrameTime = -1;
    bool m_FramesEnded = false;
    int m_DecodedFrames = 0;
    // The built-in font could not draw a label's text (said once).
    mutable bool m_TextUnavailableLogged = false;
};
