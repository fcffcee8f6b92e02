/*
 * Plays one bundled movie over the paused engine, with its sound and optional SRT subtitles, and
 * composes the picture shown meanwhile. launchMoviePlayer checks the names, pauses the engine,
 * builds player, decoder, sound and controller, then presents and plays. From there the player's
 * clock leads: boundary observers run RefreshSubtitles, and ComposeMoviePicture decodes a frame
 * and draws the labels over it. The movie's end or failure asks the controller to dismiss, and the
 * dismissal handler tears down and resumes the engine. Subtitle and sound state sits in file-level
 * variables shared by the methods, so a second movie is refused while a controller exists.
 */
#include "Libraries/AppPlugins/OstrelAVPlayerController.h"

#include "Classes/UI/ZolvaView.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Platform/FMOD/FMODKit.h"
#include "PlatformDependent/iPhonePlayer/AudioKitAccess.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"
#include "PlatformDependent/iPhonePlayer/ShellTextLine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

namespace
{
    const char* const kStatusBarOrientationChanged = "UIApplicationDidChangeStatusBarOrientationNotification";

    // The subtitle state of the one movie that can play at a time.
    std::unordered_map<std::string, srt::SubtitleCue> subtitleCues;
    // Copies of the cues now on screen, in the order they came up. RefreshSubtitles compares them
    // by index with the cues due now to decide what to retire and what to add.
    std::vector<srt::SubtitleCue> displayedCues;
    std::unique_ptr<SubtitleLabel> subtitleLabel;
    // Labels of the cues that carry a position, keyed by cue index. The map owns them while the
    // overlay view is handed a raw pointer, so a label has to leave its superview before its entry
    // is erased.
    std::map<std::string, std::unique_ptr<SubtitleLabel>> positionedLabels;
    // Set by setupSubtitlesObjects and handed to the player by openSRTFileAtPath, which registers
    // no boundary observer while this is empty.
    std::function<void()> subtitleRefresh;
    // Zero stands for no observer registered; the dismissal also tests it to decide whether
    // cleanupSubtitles runs.
    uint64_t subtitleTimeObserver = 0;
    bool subtitlesAtBottom = false;

    // The longest movie sound played (the app's movies are short clips), and the kit's own bound
    // on a user sound (1 GiB of floats).
    constexpr int kMovieAudioMaxSeconds = 15 * 60;
    // Counted in samples: 2^30 / 4 = 268,435,456. Fifteen minutes of 48 kHz stereo is 900 * 48,000
    // * 2 = 86,400,000 samples and fits; at 192 kHz it would be 345,600,000, and this bound takes
    // over.
    constexpr uint64_t kMovieAudioMaxSamples = (1ull << 30) / sizeof(float);

    // The movie's decoded audio (interleaved floats) and the kit objects playing it.
    std::vector<float> movieAudio;
    // Position in floats, not bytes, of the next sample to hand to the kit.
    size_t movieAudioRead = 0;
    // May outlive its movie: after one that played to its end, the sound stays until the next
    // StartMovieAudio releases it.
    FMOD::Sound* movieSound = nullptr;
    FMOD::Channel* movieChannel = nullptr;

    // The kit fills a user sound once, when it is made, in pieces.
    FMOD_RESULT MovieAudioRead(FMOD::Sound*, void* data, unsigned int bytes)
    {
        const size_t want = bytes / sizeof(float);
        // The inner min keeps the unsigned subtraction from wrapping when the read position lies
        // beyond the buffer, as it does once StartMovieAudio has emptied it. With 10,000 floats,
        // 8,000 already read and 4,096 wanted, n is 2,000 and the other 2,096 are filled with
        // silence below.
        const size_t n = std::min(want, movieAudio.size() - std::min(movieAudio.size(), movieAudioRead));
        std::memcpy(data, movieAudio.data() + movieAudioRead, n * sizeof(float));
        std::memset(static_cast<float*>(data) + n, 0, (want - n) * sizeof(float));
        movieAudioRead += n;
        return FMOD_OK;
    }

    bool IsPad() { return uikit::Device::Current().UserInterfaceIdiom() == 1; }
    double SubtitleFontSize() { return IsPad() ? 30 : 18; }
    double VerticalMargin() { return IsPad() ? 50 : 15; }

    // The engine's root controller is preferred, then the key window's. The result is null when
    // there is neither.
    uikit::ViewController* MoviePresenter()
    {
        if (uikit::ViewController* root = ZolvaGetRootViewController())
            return root;
        uikit::Window* key = uikit::Window::KeyWindow();
        return key != nullptr ? key->GetRootViewController() : nullptr;
    }

    // A single path component a script may name: no separators, not "." or "..", no NUL.
    bool IsPlainName(const std::string& name)
    {
        // A pair of dots is refused anywhere in the name, so "clip..mov" fails as well as "..".
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find("..") == std::string::npos;
    }

    // The real path of `path` when it exists and lies inside `folder` (itself resolved).
    bool ResolveInside(const std::string& folder, const std::string& path, std::string& resolved)
    {
        // realpath with a null buffer allocates its result and returns null for a path that does
        // not exist, so this doubles as the existence check. Both results are freed below; free
        // accepts null.
        char* realFolder = ::realpath(folder.c_str(), nullptr);
        char* realPath = ::realpath(path.c_str(), nullptr);
        bool ok = false;
        if (realFolder != nullptr && realPath != nullptr)
        {
            // The added slash makes the prefix end at a folder boundary: with folder /app/Raw, the
            // path /app/RawOld/a.mov does not match, while /app/Raw/a.mov does. Symbolic links are
            // already resolved on both sides, so a link leading out of the folder fails too.
            const std::string f = std::string(realFolder) + "/";
            resolved = realPath;
            ok = resolved.compare(0, f.size(), f) == 0;
        }
        std::free(realFolder);
        std::free(realPath);
        return ok;
    }

    // A plain function whose address can be registered as the picture source; the dismissal
    // compares that address to see whether the source is still this one.
    bool MoviePausedPicture(uikit::PixelBuffer& picture) { return OstrelAVPlayerController::sharedManager().ComposeMoviePicture(picture); }

    size_t CountCodePoints(std::string_view s)
    {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts
        // once.
        size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80)
                ++n;
        return n;
    }
}

// An estimate, not a font measurement: each character is taken as half the font size wide and each
// line as 1.2 font sizes high. Twenty characters at size 18 come to 180; with maxWidth 100 that
// makes ceil(1.8) = 2 lines, so the result is 100 by 43.2.
uikit::Size SubtitleLabel::MeasureText(const std::string& text, double fontSize, double maxWidth)
{
    const double advance = fontSize * 0.5, lineHeight = fontSize * 1.2;
    double width = 0;
    size_t lines = 0;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const double w = double(CountCodePoints(line)) * advance;
        // Wrapping is counted per explicit line, by width alone and without regard to word breaks.
        // An empty line still counts as one.
        const size_t wraps = (maxWidth > 0 && w > maxWidth) ? size_t(std::ceil(w / maxWidth)) : 1;
        lines += wraps;
        width = std::max(width, std::min(w, maxWidth));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (text.empty())
        return uikit::Size{0, lineHeight};
    return uikit::Size{width, double(lines) * lineHeight};
}

// Entry point with C linkage. Null strings become empty ones: an empty movie name is refused
// further on, an empty folder means no subtitles. Only the low byte of atBottom counts, so 256
// reads as false.
extern "C" void LaunchMoviePlayer(const char* movie, const char* subtitlesFolder, int atBottom)
{
    OstrelAVPlayerController::sharedManager().launchMoviePlayer(movie != nullptr ? movie : "", subtitlesFolder != nullptr ? subtitlesFolder : "",
                                                                static_cast<unsigned char>(atBottom) != 0);
}

OstrelAVPlayerController& OstrelAVPlayerController::sharedManager()
{
    // Created on first use and not deleted here, so the callbacks that capture this do not outlive
    // the object.
    static OstrelAVPlayerController* instance = new OstrelAVPlayerController();
    return *instance;
}

void OstrelAVPlayerController::launchMoviePlayer(const std::string& movie, const std::string& subtitlesFolder, bool atBottom)
{
    // The controller doubles as the "movie in progress" flag. The dismissal releases it at once,
    // even though the object itself is freed a turn later.
    if (m_AvpController)
    {
        ShellErrorFormat("A movie is already playing; '%s' is not started", movie.c_str());
        return;
    }
    // Names come from script code: they must stay inside the bundle's Raw folder.
    const size_t dot = movie.find('.');
    // A name without a dot has no type, and one that starts with a dot has no base name; both are
    // refused before anything has been changed.
    if (!IsPlainName(movie) || dot == std::string::npos || dot == 0)
    {
        ShellErrorFormat("The movie name '%s' is refused: it must be a file name of the form name.ext inside Data/Raw", movie.c_str());
        return;
    }
    if (!subtitlesFolder.empty() && !IsPlainName(subtitlesFolder))
    {
        ShellErrorFormat("The subtitles folder '%s' is refused: it must be a folder name inside Data/Raw/Subtitles", subtitlesFolder.c_str());
        return;
    }
    const std::string rawFolder = std::string(ZolvaBundlePath()) + "/Data/Raw";
    const std::string name = movie.substr(0, dot);
    const size_t dot2 = movie.find('.', dot + 1);
    // The type is the part between the first and the second dot, and anything after that is
    // dropped: "clip.old.mov" gives name "clip" and type "old", so clip.old is looked up.
    const std::string type = movie.substr(dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
    std::string moviePath;
    if (!ResolveInside(rawFolder, rawFolder + "/" + name + "." + type, moviePath))
    {
        ShellErrorFormat("The movie '%s' is not in the bundle's Data/Raw folder", movie.c_str());
        return;
    }

    // Every refusal returns above this line, so a refused movie does not leave the engine paused.
    // The matching ZolvaPause(0) is in the dismissal.
    ZolvaPause(1);
    subtitlesAtBottom = atBottom;

    // A failed item is only logged; the launch goes on and ends through the usual finish and
    // dismissal path.
    m_PlayerItem = std::make_shared<avf::PlayerItem>(moviePath);
    if (m_PlayerItem->HasFailed())
        ShellError(m_PlayerItem->GetError().c_str());
    m_Player = std::make_unique<avf::Player>(m_PlayerItem);
    // The pictures come from the movie layer's decoder; a movie it cannot decode plays on the
    // player's clock over a black screen.
    {
        std::string error;
        std::unique_ptr<avf::ByteSource> source = avf::OpenFileByteSource(moviePath);
        m_Asset = source ? avf::MediaAsset::Open(std::move(source), error) : nullptr;
        if (!m_Asset)
            ShellErrorFormat("The movie '%s' cannot be decoded: %s", movie.c_str(), source ? error.c_str() : "the file cannot be opened");
        else if (m_Asset->GetTrackIndices(avf::kMediaTypeVideo).empty())
            m_Asset.reset();
        else
            // The sound is played from a decode of its own: the pictures' decoder keeps none of it.
            for (int track : m_Asset->GetTrackIndices(avf::kMediaTypeAudio))
                m_Asset->SetTrackEnabled(track, false);
        // Clears what the previous movie left behind, so its last picture cannot appear under the
        // new one. A negative frame time means no frame yet and makes ComposeMoviePicture fetch
        // one on its first call.
        m_Frame.clear();
        m_FrameWidth = m_FrameHeight = 0;
        m_FrameTime = -1;
        m_FramesEnded = false;
        m_DecodedFrames = 0;
        m_TextUnavailableLogged = false;
    }
    // Registered before the controller exists; until it does, ComposeMoviePicture returns false.
    SetPausedPictureSource(&MoviePausedPicture);
    StartMovieAudio(moviePath);
    m_AvpController = std::make_unique<avf::PlayerViewController>();
    m_AvpController->SetPlayer(m_Player.get());
    // The teardown hangs on this handler, so each way of ending the movie has to go through a
    // dismissal of the controller.
    m_AvpController->SetDismissalHandler([this](avf::PlayerViewController*) { animationControllerForDismissedController(); });

    if (!subtitlesFolder.empty())
    {
        // Has to follow the controller's creation, whose overlay view takes the label, and precede
        // the file's opening, which registers subtitleRefresh and unhides the label.
        setupSubtitlesObjects();
        // The subtitle file shares the movie's base name: movie "clip.mov" with folder "en" reads
        // Data/Raw/Subtitles/en/clip.srt.
        const std::string subtitleFolder = rawFolder + "/Subtitles/" + subtitlesFolder;
        std::string subtitlePath;
        if (!ResolveInside(rawFolder, subtitleFolder + "/" + name + ".srt", subtitlePath))
            subtitlePath = subtitleFolder + "/" + name + ".srt";   // reported as missing by the reader
        openSRTFileAtPath(
            subtitlePath, [](bool) { if (subtitleLabel) subtitleLabel->SetHidden(false); },
            [](const std::string& error) { ShellErrorFormat("Error: %s", error.c_str()); });
    }

    m_AvpController->PresentFrom(MoviePresenter());

    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, avf::kPlayerItemDidPlayToEndTimeNotification, nullptr, [this](const uikit::Notification&) { moviePlayerDidFinish(); });
    // A failure partway ends the movie just as its normal end does; otherwise the engine would
    // stay paused behind a stalled player.
    center.AddObserver(this, avf::kPlayerItemFailedToPlayToEndTimeNotification, nullptr, [this](const uikit::Notification&) { moviePlayerDidFinish(); });
    m_Player->Play();
}

// Loads the cues and hooks the refresh to the player's clock. When reading fails, only the failure
// callback runs, and the cues and observers stay as they were. Without a completion callback the
// cues are loaded but nothing is observed.
void OstrelAVPlayerController::openSRTFileAtPath(const std::string& path, const std::function<void(bool)>& completion,
                                                 const std::function<void(const std::string&)>& failure)
{
    srt::SubtitleTrack track;
    std::string error;
    if (!srt::ReadSubtitleFile(path, track, error))
    {
        if (failure)
            failure(error);
        return;
    }
    subtitleCues.clear();
    // Keyed by index, so of two cues with the same index the later one in the table stays.
    for (const srt::SubtitleCue* cue : track.CueTable())
        subtitleCues[cue->index] = *cue;
    displayedCues.clear();
    if (!completion)
        return;
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, kStatusBarOrientationChanged, nullptr, [this](const uikit::Notification&) { orientationDidChange(); });
    // A jump can land inside a cue without passing its start, so the labels are worked out afresh
    // after each one.
    center.AddObserver(this, avf::kPlayerItemTimeJumpedNotification, nullptr, [this](const uikit::Notification&) { timeJumpedUpdateSubtitles(); });
    std::vector<double> times;
    times.reserve(track.boundaries.size());
    for (const srt::BoundaryTime& b : track.boundaries)
        times.push_back(b.Seconds());
    // The id is kept because cleanupSubtitles needs it to take the observer off the player again.
    if (m_Player && subtitleRefresh)
        subtitleTimeObserver = m_Player->AddBoundaryTimeObserver(std::move(times), subtitleRefresh);
    completion(true);
}

void OstrelAVPlayerController::setupSubtitlesObjects()
{
    const double size = SubtitleFontSize();
    subtitleLabel = std::make_unique<SubtitleLabel>(size);
    subtitleLabel->SetName("subtitleLabel");
    // The height of 100 is provisional: the first unpositioned cue sets it from its measured text.
    subtitleLabel->SetFrame(uikit::MakeRect(0, 0, getCurrentSize().width, 100));
    // Stays hidden until the subtitle file has been read; the completion callback in
    // launchMoviePlayer shows it.
    subtitleLabel->SetHidden(true);
    if (m_AvpController)
        m_AvpController->GetContentOverlayView()->AddSubview(subtitleLabel.get());
    PlaceMainLabel();
    positionedLabels.clear();
    // The font size is captured by value, while the label is looked up on each run, so a replaced
    // label is picked up without building a new function. cleanupSubtitles clears it for the next
    // movie.
    if (!subtitleRefresh)
        subtitleRefresh = [this, size] { RefreshSubtitles(size); };
}

uikit::Size OstrelAVPlayerController::getCurrentSize() const
{
    const uikit::Rect screen = uikit::Screen::Main().GetBounds();
    uikit::Size size = screen.size;
    uikit::Window* key = uikit::Window::KeyWindow();
    const int orientation = key != nullptr ? key->GetInterfaceOrientation() : 1;
    // Orientations 3 and 4 are UIKit's two landscape values. The bounds are taken as portrait, so
    // 768 by 1024 becomes 1024 by 768. Without a key window, portrait (1) is assumed.
    if (orientation == 3 || orientation == 4)
        std::swap(size.width, size.height);
    return size;
}

// Centres the main label and puts it at the top or bottom margin. The bottom position depends on
// the label's height, so this has to run again after each change of height: a 36 high label in a
// 768 high view on a pad lands at 768 - 36 - 50 = 682.
void OstrelAVPlayerController::PlaceMainLabel()
{
    if (!subtitleLabel || !m_AvpController)
        return;
    const uikit::Rect view = m_AvpController->GetView()->GetFrame();
    uikit::Rect frame = subtitleLabel->GetFrame();
    frame.origin.x = (view.size.width - frame.size.width) * 0.5;
    frame.origin.y = subtitlesAtBottom ? view.size.height - frame.size.height - VerticalMargin() : VerticalMargin();
    subtitleLabel->SetFrame(frame);
}

// The position is up to four comma-separated numbers, x, y, width and height, as fractions of the
// video's rectangle. In a 1000 by 500 video at the origin, "0.1,0.8" puts the label at 100,400;
// the missing width and height stay 0, and the text's own size applies.
void OstrelAVPlayerController::setFrameForLabel(SubtitleLabel& label, const std::string& position)
{
    float v[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (int k = 0; k < 4 && start <= position.size(); ++k)
    {
        const size_t comma = position.find(',', start);
        const std::string part = position.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const float f = std::strtof(part.c_str(), &end);
        // A part that is not a number, or is infinite or NaN, counts as 0, so that it cannot spoil
        // the frame.
        v[k] = (end != part.c_str() && std::isfinite(f)) ? f : 0.0f;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const uikit::Rect video = m_AvpController ? m_AvpController->VideoBounds() : uikit::Rect();
    // The text's single-line size is the lower limit: a position may enlarge the label but not
    // shrink it below its text.
    const uikit::Size text = label.SingleLineSize();
    label.SetFrame(uikit::MakeRect(video.origin.x + v[0] * video.size.width, video.origin.y + v[1] * video.size.height,
                                   std::max(text.width, v[2] * video.size.width), std::max(text.height, v[3] * video.size.height)));
}

// Brings the labels in line with the clock in three steps: collect the cues due now, retire shown
// cues that are no longer due, then add due cues that are not shown yet. It works from the current
// time alone, so running it twice at the same time changes nothing, and it serves boundaries and
// jumps alike.
void OstrelAVPlayerController::RefreshSubtitles(double fontSize)
{
    if (!m_Player || !subtitleLabel)
        return;
    // The player runs a boundary's observers once its clock is within a nanosecond of it (clock
    // steps land beside boundaries in floating point): read the clock with the same slack, or a
    // cue whose start or end fired just below it would stay as it was until the next boundary.
    const double now = m_Player->CurrentTime() + 1e-9;
    // Points into subtitleCues, which must not change while this function runs.
    std::vector<const srt::SubtitleCue*> active;
    // A cue is shown from its start up to, not including, its end: the refresh runs exactly at
    // the end boundary, and an inclusive end would leave the cue up until the next boundary.
    for (const auto& entry : subtitleCues)
        if (now >= entry.second.start && now < entry.second.end)
            active.push_back(&entry.second);
    // Cues starting together appear in file order, whatever the table's order.
    std::sort(active.begin(), active.end(), [](const srt::SubtitleCue* a, const srt::SubtitleCue* b) {
        return a->start != b->start ? a->start < b->start : a->index < b->index;
    });
    const auto isActive = [&](const std::string& index) {
        return std::any_of(active.begin(), active.end(), [&](const srt::SubtitleCue* c) { return c->index == index; });
    };
    // With nothing due, all labels are cleared at once and the step-by-step comparison is skipped.
    if (active.empty())
    {
        subtitleLabel->SetText("");
        subtitleLabel->SetBackgroundAlpha(0);
        for (auto& entry : positionedLabels)
            entry.second->RemoveFromSuperview();
        positionedLabels.clear();
        displayedCues.clear();
        return;
    }
    // Runs from the back, so erasing an entry does not shift those still to be visited.
    for (size_t i = displayedCues.size(); i-- > 0;)
    {
        const srt::SubtitleCue& shown = displayedCues[i];
        if (isActive(shown.index))
            continue;
        if (shown.position.empty())
        {
            subtitleLabel->SetText("");
            subtitleLabel->SetBackgroundAlpha(0);
        }
        else
        {
            auto it = positionedLabels.find(shown.index);
            if (it != positionedLabels.end())
            {
                it->second->RemoveFromSuperview();
                positionedLabels.erase(it);
            }
        }
        displayedCues.erase(displayedCues.begin() + long(i));
    }
    for (const srt::SubtitleCue* cue : active)
    {
        // A cue already on screen keeps its label, and its log line is written just once per
        // showing.
        if (std::any_of(displayedCues.begin(), displayedCues.end(), [&](const srt::SubtitleCue& c) { return c.index == cue->index; }))
            continue;
        if (cue->position.empty())
        {
            // Unpositioned cues share the one main label, so the last one added here replaces the
            // text of those before it. The new height is measured before PlaceMainLabel, which
            // needs it for the bottom position.
            subtitleLabel->SetBackgroundAlpha(0.5);
            subtitleLabel->SetText(cue->text);
            uikit::Rect frame = subtitleLabel->GetFrame();
            frame.size.height = SubtitleLabel::MeasureText(cue->text, subtitleLabel->GetFontSize(), frame.size.width).height;
            subtitleLabel->SetFrame(frame);
            PlaceMainLabel();
        }
        else
        {
            auto label = std::make_unique<SubtitleLabel>(fontSize);
            label->SetBackgroundAlpha(1);
            label->SetName("subtitle " + cue->index);
            label->SetText(cue->text);
            setFrameForLabel(*label, cue->position);
            if (m_AvpController)
                m_AvpController->GetContentOverlayView()->AddSubview(label.get());
            // A label left under the same index is detached first, because the assignment below
            // destroys it.
            auto old = positionedLabels.find(cue->index);
            if (old != positionedLabels.end())
                old->second->RemoveFromSuperview();
            positionedLabels[cue->index] = std::move(label);
        }
        // The labels' text is not drawn: the log says what came up and when.
        ShellInfoFormat("Subtitle %s shown at %.3f s: %s", cue->index.c_str(), m_Player->CurrentTime(), cue->text.c_str());
        displayedCues.push_back(*cue);
    }
    // Retiring one of two overlapping unpositioned cues cleared the main label: show the latest
    // one still on screen again rather than leave it blank.
    if (subtitleLabel->GetText().empty())
        for (size_t i = displayedCues.size(); i-- > 0;)
            if (displayedCues[i].position.empty())
            {
                subtitleLabel->SetBackgroundAlpha(0.5);
                subtitleLabel->SetText(displayedCues[i].text);
                uikit::Rect frame = subtitleLabel->GetFrame();
                frame.size.height = SubtitleLabel::MeasureText(displayedCues[i].text, subtitleLabel->GetFontSize(), frame.size.width).height;
                subtitleLabel->SetFrame(frame);
                PlaceMainLabel();
                break;
            }
}

// Refits the labels after a rotation: the main label takes the new width and a height measured
// again, and positioned labels are laid out anew because their fractions refer to the video's
// rectangle, which has moved.
void OstrelAVPlayerController::orientationDidChange()
{
    if (!subtitleLabel || !m_AvpController)
        return;
    const uikit::Size size = getCurrentSize();
    ShellInfoFormat("ORIENTATION CHANGE!?");
    ShellInfoFormat("target size = %f,%f", size.width, size.height);
    const uikit::Rect view = m_AvpController->GetView()->GetFrame();
    const double height = SubtitleLabel::MeasureText(subtitleLabel->GetText(), subtitleLabel->GetFontSize(), size.width - 30).height;
    uikit::Rect frame = subtitleLabel->GetFrame();
    // Once PlaceMainLabel has centred the label, the 30 leaves 15 free on each side.
    frame.size.width = view.size.width - 30;
    frame.size.height = height;
    subtitleLabel->SetFrame(frame);
    const uikit::Rect video = m_AvpController->VideoBounds();
    ShellInfoFormat("avpController view frame = %f,%f,%f,%f", view.origin.x, view.origin.y, view.size.width, view.size.height);
    ShellInfoFormat("avpController movie frame = %f,%f,%f,%f", video.origin.x, video.origin.y, video.size.width, video.size.height);
    PlaceMainLabel();
    for (auto& entry : positionedLabels)
    {
        auto cue = subtitleCues.find(entry.first);
        // A label whose cue is no longer in the table gets an empty position, which places it at
        // the video's origin at its text's size.
        setFrameForLabel(*entry.second, cue != subtitleCues.end() ? cue->second.position : std::string());
    }
}

void OstrelAVPlayerController::timeJumpedUpdateSubtitles()
{
    if (subtitleRefresh)
    {
        // Runs a copy, so the function stays alive even if subtitleRefresh is reassigned or
        // cleared during the call.
        auto refresh = subtitleRefresh;
        refresh();
    }
}

// Only asks for the dismissal; the resources are released in the handler that the controller
// calls.
void OstrelAVPlayerController::moviePlayerDidFinish()
{
    if (m_AvpController)
        m_AvpController->Dismiss(MoviePresenter());
}

// Needs the player still in place to remove the observer, so the dismissal calls it before letting
// the player go. Labels leave their superviews before they are destroyed, as the views were given
// raw pointers.
void OstrelAVPlayerController::cleanupSubtitles()
{
    if (m_Player && subtitleTimeObserver != 0)
        m_Player->RemoveTimeObserver(subtitleTimeObserver);
    subtitleTimeObserver = 0;
    subtitleCues.clear();
    if (subtitleLabel)
        subtitleLabel->RemoveFromSuperview();
    subtitleLabel.reset();
    subtitleRefresh = nullptr;
    for (auto& entry : positionedLabels)
        entry.second->RemoveFromSuperview();
    positionedLabels.clear();
    displayedCues.clear();
}

// Undoes launchMoviePlayer: observers and picture source go first, so nothing calls into a
// half-dismantled movie, then the sound is dealt with, the engine resumes, and the controller and
// player are handed over for later release.
void OstrelAVPlayerController::animationControllerForDismissedController()
{
    ShellInfoFormat("Dismissing movie player");
    if (subtitleTimeObserver != 0)
        cleanupSubtitles();
    // Drops all registrations made for this object, both the end notifications and the subtitle
    // ones. Left in place, they would pile up with each movie.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    // Cleared only if it is still this class's function, so a source set by someone else in the
    // meantime is kept.
    if (GetPausedPictureSource() == &MoviePausedPicture)
        SetPausedPictureSource(nullptr);
    // A movie that played to its end keeps its sound's channel: the kit may mix the paused time
    // only as the engine resumes, and the channel ends by itself at the sound's end.
    const bool ended = m_Player && m_PlayerItem && m_PlayerItem->Duration() >= 0 && m_Player->CurrentTime() >= m_PlayerItem->Duration();
    // A movie dismissed at 12 of 30 seconds, or one with a negative duration, does not count as
    // ended, and its sound is cut here.
    if (!ended)
        StopMovieAudio();
    m_Asset.reset();
    ZolvaPause(0);
    // The controller is being dismissed from inside its own call: free it at the next turn.
    std::shared_ptr<avf::PlayerViewController> controller(m_AvpController.release());
    // The player goes along with the controller, which was given a raw pointer to it.
    std::shared_ptr<avf::Player> player(m_Player.release());
    // After cleanupSubtitles there is nothing left to detach. When no boundary observer was
    // registered, the labels still exist and have to leave the overlay view before the controller
    // is freed.
    if (subtitleLabel)
        subtitleLabel->RemoveFromSuperview();
    for (auto& entry : positionedLabels)
        entry.second->RemoveFromSuperview();
    m_PlayerItem.reset();
    // The function does nothing itself: its captures keep both objects alive until the run loop
    // has finished with it.
    uikit::RunLoop::Main().PerformNextTurn([controller, player] {});
}

// Decodes the movie's first audio track in full and hands it to the sound kit as one user sound.
// Each early return leaves the movie playing silently, since picture and clock do not depend on
// the sound.
void OstrelAVPlayerController::StartMovieAudio(const std::string& moviePath)
{
    // Releases the sound that a movie played to its end may have left behind.
    StopMovieAudio();
    FMOD::System* system = ZolvaGetAudioKitSystem();
    if (system == nullptr)
        return;
    std::string error;
    std::unique_ptr<avf::ByteSource> source = avf::OpenFileByteSource(moviePath);
    std::unique_ptr<avf::MediaAsset> asset = source ? avf::MediaAsset::Open(std::move(source), error) : nullptr;
    if (!asset)
        return;   // the picture's decoder has reported it
    const std::vector<int> audio = asset->GetTrackIndices(avf::kMediaTypeAudio);
    if (audio.empty())
        return;
    // Only the first audio track is played; with the others enabled, their decoding would serve
    // nothing.
    for (size_t i = 1; i < audio.size(); ++i)
        asset->SetTrackEnabled(audio[i], false);
    const avf::AssetTrack& track = asset->GetTracks()[size_t(audio[0])];
    if (track.channelsPerFrame < 1 || track.sampleRate <= 0)
        return;
    // The sound is kept whole for the kit: a bound on it, whatever the file's packets decode to.
    const uint64_t limit = uint64_t(kMovieAudioMaxSeconds) * uint64_t(track.sampleRate) * uint64_t(track.channelsPerFrame);
    // The smaller of the two bounds applies, and it has to be set before decoding starts. For 48
    // kHz stereo it is 86,400,000 samples, so the fifteen minutes decide.
    asset->SetDirectAudioLimit(size_t(std::min<uint64_t>(limit, kMovieAudioMaxSamples)));
    asset->DecodeToEnd();
    if (asset->DirectAudioLimitReached())
        ShellErrorFormat("The movie's sound is longer than %d minutes: only its first %d minutes play", kMovieAudioMaxSeconds / 60,
                         kMovieAudioMaxSeconds / 60);
    movieAudio = asset->GetDirectAudio();
    // Rewound before createSound, which fills the sound through MovieAudioRead; otherwise the new
    // movie would start at the old position.
    movieAudioRead = 0;
    if (movieAudio.empty())
        return;
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    // In bytes, held to what the 32-bit field can carry: ten seconds of 48 kHz stereo are 960,000
    // floats, or 3,840,000 bytes.
    info.length = movieAudio.size() * sizeof(float) > 0xFFFFFFFEu ? 0xFFFFFFFEu : (unsigned int)(movieAudio.size() * sizeof(float));
    info.numchannels = track.channelsPerFrame;
    info.defaultfrequency = track.sampleRate;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &MovieAudioRead;
    const FMOD_RESULT made = system->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_OFF, &info, &movieSound);
    // The kit now holds its own copy of the samples, so the large buffer is given back; clear
    // alone would keep its memory.
    movieAudio.clear();
    movieAudio.shrink_to_fit();
    if (made != FMOD_OK || movieSound == nullptr)
    {
        ShellErrorFormat("The movie's sound cannot be played (sound kit error %d)", int(made));
        movieSound = nullptr;
        return;
    }
    // If playing fails, the sound is still held and the next StopMovieAudio releases it.
    if (system->playSound(FMOD_CHANNEL_FREE, movieSound, false, &movieChannel) != FMOD_OK)
        movieChannel = nullptr;
}

// Stops the channel before releasing the sound it plays. Both pointers are nulled, so a repeated
// call does nothing.
void OstrelAVPlayerController::StopMovieAudio()
{
    if (movieChannel != nullptr)
        movieChannel->stop();
    movieChannel = nullptr;
    if (movieSound != nullptr)
        movieSound->release();
    movieSound = nullptr;
}

// Draws the movie's current state into an RGBA picture: black, then the frame, then the labels. It
// returns false, leaving the picture untouched, when no movie is up or the picture is multisampled
// or has no width.
bool OstrelAVPlayerController::ComposeMoviePicture(uikit::PixelBuffer& picture)
{
    if (!m_AvpController || !m_Player || picture.samples != 1 || picture.width <= 0)
        return false;
    picture.Fill(0, 0, 0, 255);
    // Decode on once the clock has passed the frame shown (the decoder hands out the first frame
    // at or after a time).
    const double now = m_Player->CurrentTime();
    // Decodes at most one frame per call. With the frame of 0.04 s on screen, a call at 0.03 s
    // reuses it, and one at 0.05 s asks for the first frame at or after 0.05 s.
    if (m_Asset && !m_FramesEnded && (m_FrameTime < 0 || now > m_FrameTime))
    {
        int w = 0, h = 0;
        double t = 0;
        if (m_Asset->CopyPixelBufferForItemTime(now, m_Frame, w, h, t))
        {
            m_FrameWidth = w;
            m_FrameHeight = h;
            m_FrameTime = t;
            ++m_DecodedFrames;
        }
        else
            m_FramesEnded = true;   // the last frame stays up until the movie ends
    }
    const uikit::Rect view = m_AvpController->GetView()->GetFrame();
    // Pixels per view unit: a 2048 pixel wide picture of a 1024 wide view gives 2. Frames and font
    // sizes are multiplied by it.
    const double scale = view.size.width > 0 ? double(picture.width) / view.size.width : 1.0;
    // The size check covers the whole frame at four bytes a pixel, so the row and column
    // arithmetic below stays within the buffer.
    if (m_FrameWidth > 0 && m_FrameHeight > 0 && m_Frame.size() >= size_t(m_FrameWidth) * size_t(m_FrameHeight) * 4)
    {
        const uikit::Rect video = m_AvpController->VideoBounds();
        const int x0 = std::max(0, int(std::lround(video.origin.x * scale)));
        const int y0 = std::max(0, int(std::lround(video.origin.y * scale)));
        const int x1 = std::min(picture.width, int(std::lround((video.origin.x + video.size.width) * scale)));
        const int y1 = std::min(picture.height, int(std::lround((video.origin.y + video.size.height) * scale)));
        const double fx = double(m_FrameWidth) / std::max(1, x1 - x0), fy = double(m_FrameHeight) / std::max(1, y1 - y0);
        // Nearest sample of the pixel's centre.
        for (int y = y0; y < y1; ++y)
        {
            // For a 360 row frame drawn 720 rows high, fy is 0.5, and the row at offset 3 reads
            // int(3.5 * 0.5) = 1. The min guards the last row against rounding.
            const int sy = std::min(m_FrameHeight - 1, int((y - y0 + 0.5) * fy));
            const uint8_t* src = m_Frame.data() + size_t(sy) * size_t(m_FrameWidth) * 4;
            uint8_t* dst = picture.Sample(0, y, 0);
            for (int x = x0; x < x1; ++x)
            {
                const int sx = std::min(m_FrameWidth - 1, int((x - x0 + 0.5) * fx));
                const uint8_t* bgra = src + size_t(sx) * 4;
                uint8_t* rgba = dst + size_t(x) * 4;
                // The decoder's pixels are BGRA and the picture's RGBA, so red and blue change
                // places.
                rgba[0] = bgra[2];
                rgba[1] = bgra[1];
                rgba[2] = bgra[0];
                rgba[3] = 255;
            }
        }
    }
    // Labels are drawn after the frame so that they lie over it. A label taken off its superview
    // is not drawn, even if the object still exists.
    if (subtitleLabel && subtitleLabel->GetSuperview() != nullptr && !subtitleLabel->IsHidden() && !subtitleLabel->GetText().empty())
        DrawLabel(picture, *subtitleLabel, scale);
    for (const auto& entry : positionedLabels)
        if (entry.second->GetSuperview() != nullptr)
            DrawLabel(picture, *entry.second, scale);
    return true;
}

void OstrelAVPlayerController::DrawLabel(uikit::PixelBuffer& picture, const SubtitleLabel& label, double scale) const
{
    // The label's black background at its alpha, then its text in white over it.
    const uikit::Rect f = label.GetFrame();
    const int x0 = std::max(0, int(std::lround(f.origin.x * scale))), y0 = std::max(0, int(std::lround(f.origin.y * scale)));
    const int x1 = std::min(picture.width, int(std::lround((f.origin.x + f.size.width) * scale)));
    const int y1 = std::min(picture.height, int(std::lround((f.origin.y + f.size.height) * scale)));
    // The share of the picture that shows through: at alpha 0.5 a channel value of 200 becomes
    // 100, at alpha 1 it becomes 0.
    const double keep = 1.0 - std::clamp(label.GetBackgroundAlpha(), 0.0, 1.0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            uint8_t* p = picture.Sample(x, y, 0);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::lround(p[c] * keep));
        }
    if (x1 <= x0 || y1 <= y0 || label.GetText().empty())
        return;
    // Each line of the text centred on the label; a line is 1.2 font sizes high with its baseline
    // 0.9 of the size below its top. Rows outside the label are cut; a line wider than the label
    // (its width is measured at a fixed advance per character) runs over its sides, up to the
    // picture's edges.
    const int pixelSize = int(std::lround(label.GetFontSize() * scale));
    const std::string& text = label.GetText();
    size_t start = 0;
    for (int lineIndex = 0;; ++lineIndex)
    {
        const size_t end = text.find('\n', start);
        const std::string_view lineText = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        // For the second line (index 1) at size 30, scale 2 and label top 100, this is (100 + 2.1
        // * 30) * 2 = 326.
        const int baseline = int(std::lround((f.origin.y + (lineIndex * 1.2 + 0.9) * label.GetFontSize()) * scale));
        ShellTextLine line;
        // Once a line would begin at or below the label's bottom, the later ones would too, so the
        // loop ends.
        if (baseline - pixelSize >= y1)
            break;
        if (!ZolvaRasterizeTextLine(lineText, pixelSize, picture.width, line))
        {
            // Reported once per movie, as this runs for each composed picture; launchMoviePlayer
            // resets the flag. A blank line is not worth a report.
            if (!lineText.empty() && !m_TextUnavailableLogged)
            {
                ShellErrorFormat("The subtitle text '%s' is not drawn: the built-in font cannot render it at %d pixels in a %d pixel wide picture",
                                 std::string(lineText).c_str(), pixelSize, picture.width);
                m_TextUnavailableLogged = true;
            }
        }
        else
        {
            // A 300 pixel line on a 400 pixel label starts 50 in. For a line wider than the label
            // the offset turns negative, and the text spreads to both sides.
            const int penX = x0 + (x1 - x0 - line.advance) / 2;
            for (int r = 0; r < line.height; ++r)
            {
                const int y = baseline - line.baseline + r;
                if (y < y0 || y >= y1)
                    continue;
                for (int c = 0; c < line.width; ++c)
                {
                    const int x = penX - line.originX + c;
                    const int a = line.coverage[size_t(r) * size_t(line.width) + size_t(c)];
                    if (x < 0 || x >= picture.width || a == 0)
                        continue;
                    uint8_t* p = picture.Sample(x, y, 0);
                    // Blends white in by the glyph's coverage, with 127 added to round to nearest:
                    // a channel of 100 at coverage 128 gives (12700 + 32640 + 127) / 255 = 178.
                    for (int k = 0; k < 3; ++k)
                        p[k] = uint8_t((p[k] * (255 - a) + 255 * a + 127) / 255);
                }
            }
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// The pointer is borrowed: null when there is no label, and no longer valid after cleanupSubtitles
// or a new setup.
SubtitleLabel* OstrelAVPlayerController::GetSubtitleLabel() const { return subtitleLabel.get(); }

SubtitleLabel* OstrelAVPlayerController::GetPositionedLabel(const std::string& index) const
{
    auto it = positionedLabels.find(index);
    return it != positionedLabels.end() ? it->second.get() : nullptr;
}

// Lists the main label's text first, then the positioned ones in the order they came up. Labels
// off their superview are left out, so after a dismissal the list is empty.
std::vector<std::string> OstrelAVPlayerController::VisibleSubtitleTexts() const
{
    std::vector<std::string> texts;
    if (subtitleLabel && subtitleLabel->GetSuperview() != nullptr && !subtitleLabel->IsHidden() && !subtitleLabel->GetText().empty())
        texts.push_back(subtitleLabel->GetText());
    for (const srt::SubtitleCue& cue : displayedCues)
    {
        // Unpositioned cues have no entry here and are passed over; their text comes from the main
        // label above.
        auto it = positionedLabels.find(cue.index);
        if (it != positionedLabels.end() && it->second->GetSuperview() != nullptr)
            texts.push_back(it->second->GetText());
    }
    return texts;
}

size_t OstrelAVPlayerController::SubtitleCueCount() const { return subtitleCues.size(); }
bool OstrelAVPlayerController::HasSubtitleObjects() const { return subtitleLabel != nullptr || subtitleRefresh != nullptr; }
bool OstrelAVPlayerController::HasTimeObserver() const { return subtitleTimeObserver != 0; }
