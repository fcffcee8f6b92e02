#include "Libraries/AppPlugins/OstrelAVPlayerController.h"

#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_map>

namespace
{
    const char* const kStatusBarOrientationChanged = "UIApplicationDidChangeStatusBarOrientationNotification";

    // The subtitle state of the one movie that can play at a time.
    std::unordered_map<std::string, srt::SubtitleCue> subtitleCues;
    std::vector<srt::SubtitleCue> displayedCues;
    std::unique_ptr<SubtitleLabel> subtitleLabel;
    std::map<std::string, std::unique_ptr<SubtitleLabel>> positionedLabels;
    std::function<void()> subtitleRefresh;
    uint64_t subtitleTimeObserver = 0;
    bool subtitlesAtBottom = false;

    bool IsPad() { return uikit::Device::Current().UserInterfaceIdiom() == 1; }
    double SubtitleFontSize() { return IsPad() ? 30 : 18; }
    double VerticalMargin() { return IsPad() ? 50 : 15; }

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
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find("..") == std::string::npos;
    }

    // The real path of `path` when it exists and lies inside `folder` (itself resolved).
    bool ResolveInside(const std::string& folder, const std::string& path, std::string& resolved)
    {
        char* realFolder = ::realpath(folder.c_str(), nullptr);
        char* realPath = ::realpath(path.c_str(), nullptr);
        bool ok = false;
        if (realFolder != nullptr && realPath != nullptr)
        {
            const std::string f = std::string(realFolder) + "/";
            resolved = realPath;
            ok = resolved.compare(0, f.size(), f) == 0;
        }
        std::free(realFolder);
        std::free(realPath);
        return ok;
    }

    size_t CountCodePoints(std::string_view s)
    {
        size_t n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80)
                ++n;
        return n;
    }
}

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

extern "C" void LaunchMoviePlayer(const char* movie, const char* subtitlesFolder, int atBottom)
{
    OstrelAVPlayerController::sharedManager().launchMoviePlayer(movie != nullptr ? movie : "", subtitlesFolder != nullptr ? subtitlesFolder : "",
                                                                static_cast<unsigned char>(atBottom) != 0);
}

OstrelAVPlayerController& OstrelAVPlayerController::sharedManager()
{
    static OstrelAVPlayerController* instance = new OstrelAVPlayerController();
    return *instance;
}

void OstrelAVPlayerController::launchMoviePlayer(const std::string& movie, const std::string& subtitlesFolder, bool atBottom)
{
    if (m_AvpController)
    {
        ShellErrorFormat("A movie is already playing; '%s' is not started", movie.c_str());
        return;
    }
    // Names come from script code: they must stay inside the bundle's Raw folder.
    const size_t dot = movie.find('.');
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
    const std::string type = movie.substr(dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
    std::string moviePath;
    if (!ResolveInside(rawFolder, rawFolder + "/" + name + "." + type, moviePath))
    {
        ShellErrorFormat("The movie '%s' is not in the bundle's Data/Raw folder", movie.c_str());
        return;
    }

    ZolvaPause(1);
    subtitlesAtBottom = atBottom;

    m_PlayerItem = std::make_shared<avf::PlayerItem>(moviePath);
    if (m_PlayerItem->HasFailed())
        ShellError(m_PlayerItem->GetError().c_str());
    m_Player = std::make_unique<avf::Player>(m_PlayerItem);
    m_AvpController = std::make_unique<avf::PlayerViewController>();
    m_AvpController->SetPlayer(m_Player.get());
    m_AvpController->SetDismissalHandler([this](avf::PlayerViewController*) { animationControllerForDismissedController(); });

    if (!subtitlesFolder.empty())
    {
        setupSubtitlesObjects();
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
    center.AddObserver(this, avf::kPlayerItemFailedToPlayToEndTimeNotification, nullptr, [this](const uikit::Notification&) { moviePlayerDidFinish(); });
    m_Player->Play();
}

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
    for (const srt::SubtitleCue* cue : track.CueTable())
        subtitleCues[cue->index] = *cue;
    displayedCues.clear();
    if (!completion)
        return;
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, kStatusBarOrientationChanged, nullptr, [this](const uikit::Notification&) { orientationDidChange(); });
    center.AddObserver(this, avf::kPlayerItemTimeJumpedNotification, nullptr, [this](const uikit::Notification&) { timeJumpedUpdateSubtitles(); });
    std::vector<double> times;
    times.reserve(track.boundaries.size());
    for (const srt::BoundaryTime& b : track.boundaries)
        times.push_back(b.Seconds());
    if (m_Player && subtitleRefresh)
        subtitleTimeObserver = m_Player->AddBoundaryTimeObserver(std::move(times), subtitleRefresh);
    completion(true);
}

void OstrelAVPlayerController::setupSubtitlesObjects()
{
    const double size = SubtitleFontSize();
    subtitleLabel = std::make_unique<SubtitleLabel>(size);
    subtitleLabel->SetName("subtitleLabel");
    subtitleLabel->SetFrame(uikit::MakeRect(0, 0, getCurrentSize().width, 100));
    subtitleLabel->SetHidden(true);
    if (m_AvpController)
        m_AvpController->GetContentOverlayView()->AddSubview(subtitleLabel.get());
    PlaceMainLabel();
    positionedLabels.clear();
    if (!subtitleRefresh)
        subtitleRefresh = [this, size] { RefreshSubtitles(size); };
}

uikit::Size OstrelAVPlayerController::getCurrentSize() const
{
    const uikit::Rect screen = uikit::Screen::Main().GetBounds();
    uikit::Size size = screen.size;
    uikit::Window* key = uikit::Window::KeyWindow();
    const int orientation = key != nullptr ? key->GetInterfaceOrientation() : 1;
    if (orientation == 3 || orientation == 4)
        std::swap(size.width, size.height);
    return size;
}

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
        v[k] = (end != part.c_str() && std::isfinite(f)) ? f : 0.0f;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const uikit::Rect video = m_AvpController ? m_AvpController->VideoBounds() : uikit::Rect();
    const uikit::Size text = label.SingleLineSize();
    label.SetFrame(uikit::MakeRect(video.origin.x + v[0] * video.size.width, video.origin.y + v[1] * video.size.height,
                                   std::max(text.width, v[2] * video.size.width), std::max(text.height, v[3] * video.size.height)));
}

void OstrelAVPlayerController::RefreshSubtitles(double fontSize)
{
    if (!m_Player || !subtitleLabel)
        return;
    // The player runs a boundary's observers once its clock is within a nanosecond of it (clock
    // steps land beside boundaries in floating point): read the clock with the same slack, or a
    // cue whose start or end fired just below it would stay as it was until the next boundary.
    const double now = m_Player->CurrentTime() + 1e-9;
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
        if (std::any_of(displayedCues.begin(), displayedCues.end(), [&](const srt::SubtitleCue& c) { return c.index == cue->index; }))
            continue;
        if (cue->position.empty())
        {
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
            auto old = positionedLabels.find(cue->index);
            if (old != positionedLabels.end())
                old->second->RemoveFromSuperview();
            positionedLabels[cue->index] = std::move(label);
        }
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
        setFrameForLabel(*entry.second, cue != subtitleCues.end() ? cue->second.position : std::string());
    }
}

void OstrelAVPlayerController::timeJumpedUpdateSubtitles()
{
    if (subtitleRefresh)
    {
        auto refresh = subtitleRefresh;
        refresh();
    }
}

void OstrelAVPlayerController::moviePlayerDidFinish()
{
    if (m_AvpController)
        m_AvpController->Dismiss(MoviePresenter());
}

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

void OstrelAVPlayerController::animationControllerForDismissedController()
{
    ShellInfoFormat("Dismissing movie player");
    if (subtitleTimeObserver != 0)
        cleanupSubtitles();
    uikit::NotificationCenter::Default().RemoveObserver(this);
    ZolvaPause(0);
    // The controller is being dismissed from inside its own call: free it at the next turn.
    std::shared_ptr<avf::PlayerViewController> controller(m_AvpController.release());
    std::shared_ptr<avf::Player> player(m_Player.release());
    if (subtitleLabel)
        subtitleLabel->RemoveFromSuperview();
    for (auto& entry : positionedLabels)
        entry.second->RemoveFromSuperview();
    m_PlayerItem.reset();
    uikit::RunLoop::Main().PerformNextTurn([controller, player] {});
}

SubtitleLabel* OstrelAVPlayerController::GetSubtitleLabel() const { return subtitleLabel.get(); }

SubtitleLabel* OstrelAVPlayerController::GetPositionedLabel(const std::string& index) const
{
    auto it = positionedLabels.find(index);
    return it != positionedLabels.end() ? it->second.get() : nullptr;
}

std::vector<std::string> OstrelAVPlayerController::VisibleSubtitleTexts() const
{
    std::vector<std::string> texts;
    if (subtitleLabel && subtitleLabel->GetSuperview() != nullptr && !subtitleLabel->IsHidden() && !subtitleLabel->GetText().empty())
        texts.push_back(subtitleLabel->GetText());
    for (const srt::SubtitleCue& cue : displayedCues)
    {
        auto it = positionedLabels.find(cue.index);
        if (it != positionedLabels.end() && it->second->GetSuperview() != nullptr)
            texts.push_back(it->second->GetText());
    }
    return texts;
}

size_t OstrelAVPlayerController::SubtitleCueCount() const { return subtitleCues.size(); }
bool OstrelAVPlayerController::HasSubtitleObjects() const { return subtitleLabel != nullptr || subtitleRefresh != nullptr; }
bool OstrelAVPlayerController::HasTimeObserver() const { return subtitleTimeObserver != 0; }
