/*
 * Reads a movie's length and picture size from its MP4 boxes and plays it as a clock, without
 * decoding. Media time is worked out from a base pair, m_BaseMedia at m_BaseClock, plus the
 * run-loop time passed since, times the rate; Play, Pause and Seek each set a new pair and then
 * call Reschedule. That keeps at most one timer, aimed at the next observer boundary or the end,
 * and OnClock runs the due blocks, then posts the end or sets the next timer. Blocks and listeners
 * may change or destroy the player, so shared state is updated before they run. The view
 * controller fits the picture into its view and handles presenting and dismissing.
 */
#include "Platform/AVFoundation/Player.h"

#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace avf
{
const char* const kPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const kPlayerItemFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
const char* const kPlayerItemTimeJumpedNotification = "AVPlayerItemTimeJumpedNotification";

namespace
{
    // The header boxes never need more than this; a larger "moov" is refused.
    constexpr uint64_t kMaxMovieHeaderBytes = 64u * 1024u * 1024u;

    // MP4 numbers are big-endian. The bytes are widened to unsigned before shifting, so a top byte
    // of 0x80 or more does not reach the sign bit of an int.
    uint32_t ReadBE32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
    uint64_t ReadBE64(const unsigned char* p) { return (uint64_t(ReadBE32(p)) << 32) | ReadBE32(p + 4); }

    struct Mp4Box
    {
        // Four characters plus a zero that is never overwritten, so strcmp works on it.
        char type[5] = {};
        uint64_t headerSize = 0;
        uint64_t size = 0;   // whole box
    };

    // A box header at `offset` of a range of `available` bytes.
    bool ReadBoxHeader(const unsigned char* p, uint64_t available, Mp4Box& box)
    {
        if (available < 8)
            return false;
        // A size field of 1 means that a 64-bit size follows the type, making the header 16 bytes;
        // 0 means that the box fills the rest of the range.
        uint64_t size = ReadBE32(p);
        std::memcpy(box.type, p + 4, 4);
        box.headerSize = 8;
        if (size == 1)
        {
            if (available < 16)
                return false;
            size = ReadBE64(p + 8);
            box.headerSize = 16;
        }
        else if (size == 0)
            size = available;
        // Refusing sizes below the header keeps the callers' body sizes from wrapping below zero
        // and makes each step of their loops advance by at least 8 bytes.
        if (size < box.headerSize || size > available)
            return false;
        box.size = size;
        return true;
    }

    // Walks the children of "moov" in one pass. The duration is required, while the picture size
    // is optional and stays unset when no track gives one.
    bool ReadMovieHeaderBoxes(const unsigned char* p, uint64_t n, MovieInfo& info, std::string& error)
    {
        bool haveDuration = false;
        for (uint64_t at = 0; at < n;)
        {
            Mp4Box box;
            if (!ReadBoxHeader(p + at, n - at, box))
            {
                error = "a box inside \"moov\" runs past its end";
                return false;
            }
            const unsigned char* body = p + at + box.headerSize;
            const uint64_t bodySize = box.size - box.headerSize;
            if (std::strcmp(box.type, "mvhd") == 0)
            {
                const int version = bodySize > 0 ? body[0] : -1;
                // Version 1 stores the two dates and the duration in 64 bits instead of 32, so the
                // scale moves from byte 12 to 20 and the duration ends at byte 32 instead of 20.
                const uint64_t need = version == 1 ? 32 : 20;
                if ((version != 0 && version != 1) || bodySize < need)
                {
                    error = "the movie header \"mvhd\" is truncated or of an unknown version";
                    return false;
                }
                const uint32_t scale = version == 1 ? ReadBE32(body + 20) : ReadBE32(body + 12);
                const uint64_t units = version == 1 ? ReadBE64(body + 24) : ReadBE32(body + 16);
                if (scale == 0)
                {
                    error = "the movie header \"mvhd\" has a time scale of 0";
                    return false;
                }
                // For example 6000 units at a scale of 600 are 10 seconds.
                info.duration = double(units) / scale;
                haveDuration = true;
            }
            else if (std::strcmp(box.type, "trak") == 0 && info.width == 0)
            {
                for (uint64_t t = 0; t < bodySize;)
                {
                    Mp4Box inner;
                    // A damaged box inside a track only ends the search in that track; it does not
                    // fail the movie.
                    if (!ReadBoxHeader(body + t, bodySize - t, inner))
                        break;
                    const unsigned char* tb = body + t + inner.headerSize;
                    const uint64_t ts = inner.size - inner.headerSize;
                    if (std::strcmp(inner.type, "tkhd") == 0 && ts > 0)
                    {
                        // Width and height are the last two fields of the track header, after the
                        // matrix. Three 64-bit fields make version 1 longer by 12 bytes.
                        const uint64_t sizeAt = tb[0] == 1 ? 88 : 76;
                        if (ts >= sizeAt + 8)
                        {
                            // The sizes are 16.16 fixed point: 0x07800000 / 65536 is 1920.
                            info.width = ReadBE32(tb + sizeAt) / 65536.0;
                            info.height = ReadBE32(tb + sizeAt + 4) / 65536.0;
                        }
                    }
                    t += inner.size;
                }
            }
            at += box.size;
        }
        if (!haveDuration)
        {
            error = "the \"moov\" box has no movie header \"mvhd\"";
            return false;
        }
        return true;
    }
}

// Goes from one top-level box to the next, reading only their headers, and loads just the body of
// "moov". A file that does not start with a readable "ftyp" box returns true with isMp4 false, so
// it is not an error here; an MP4 file that is damaged or lacks "moov" returns false.
bool ReadMovieInfo(const std::string& path, MovieInfo& info, std::string& error)
{
    info = MovieInfo();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
    {
        error = "the file cannot be opened";
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    const long fileSizeLong = std::ftell(f);
    // A failed ftell or an empty file gives 0; the loop is then skipped and the file counts as not
    // MP4.
    const uint64_t fileSize = fileSizeLong > 0 ? uint64_t(fileSizeLong) : 0;
    unsigned char head[16];
    bool ok = true;
    uint64_t at = 0;
    bool first = true;
    bool foundMoov = false;
    while (at + 8 <= fileSize)
    {
        std::fseek(f, long(at), SEEK_SET);
        const size_t got = std::fread(head, 1, sizeof head, f);
        Mp4Box box;
        // A box of size 0 runs to the end of the file.
        if (!ReadBoxHeader(head, fileSize - at, box) ||
            (got < box.headerSize))
        {
            if (first)
                break;   // not an MP4 file at all
            error = "a top-level box runs past the end of the file";
            ok = false;
            break;
        }
        if (first)
        {
            first = false;
            if (std::strcmp(box.type, "ftyp") != 0)
                break;
            info.isMp4 = true;
        }
        if (std::strcmp(box.type, "moov") == 0)
        {
            const uint64_t bodySize = box.size - box.headerSize;
            // Checked before the buffer is allocated, since the size comes from the file.
            if (bodySize > kMaxMovieHeaderBytes)
            {
                error = "the \"moov\" box is larger than " + std::to_string(kMaxMovieHeaderBytes) + " bytes";
                ok = false;
                break;
            }
            std::vector<unsigned char> body(bodySize);
            std::fseek(f, long(at + box.headerSize), SEEK_SET);
            if (std::fread(body.data(), 1, body.size(), f) != body.size())
            {
                error = "the \"moov\" box cannot be read";
                ok = false;
                break;
            }
            ok = ReadMovieHeaderBoxes(body.data(), body.size(), info, error);
            foundMoov = true;
            break;
        }
        at += box.size;
    }
    std::fclose(f);
    // Tested only while ok holds, so that it does not replace a more exact error from the loop.
    if (ok && info.isMp4 && !foundMoov)
    {
        error = "the MP4 file has no \"moov\" box";
        ok = false;
    }
    // A negative duration means unknown to the player: CurrentTime then has no upper limit and no
    // end is scheduled.
    if (!ok)
        info.duration = -1;
    return ok;
}

PlayerItem::PlayerItem(std::string path) : m_Path(std::move(path))
{
    std::string why;
    // A failure does not throw; it is kept as text, and Player::Play reports it by notification.
    if (!ReadMovieInfo(m_Path, m_Info, why))
        m_Error = "The movie '" + m_Path + "' cannot be played: " + why;
}

Player::Player(std::shared_ptr<PlayerItem> item) : m_Item(std::move(item)), m_Alive(std::make_shared<bool>(true))
{
    m_BaseClock = uikit::RunLoop::Main().Now();
}

Player::~Player()
{
    *m_Alive = false;
    // A pending timer calls back into this object.
    if (m_Timer != 0)
        uikit::RunLoop::Main().CancelTimer(m_Timer);
}

double Player::CurrentTime() const
{
    // With a base of 10 seconds taken at clock 100, clock 103 and rate 1 give 13. At rate 0 the
    // base itself is the answer.
    double t = m_BaseMedia + (uikit::RunLoop::Main().Now() - m_BaseClock) * m_Rate;
    const double d = m_Item ? m_Item->Duration() : -1;
    if (d >= 0 && t > d)
        t = d;
    return t;
}

void Player::Play()
{
    if (m_Item && m_Item->HasFailed())
    {
        std::weak_ptr<bool> alive = m_Alive;
        PlayerItem* item = m_Item.get();
        // Posted after Play has returned. The plain item pointer is used only while the player
        // that holds the item is alive.
        uikit::RunLoop::Main().PerformNextTurn([alive, item] {
            if (!alive.expired() && *alive.lock())
                uikit::NotificationCenter::Default().Post(kPlayerItemFailedToPlayToEndTimeNotification, item);
        });
        return;
    }
    // After the end, Play does nothing until Seek clears m_Ended.
    if (m_Rate != 0 || m_Ended)
        return;
    m_BaseMedia = CurrentTime();
    m_BaseClock = uikit::RunLoop::Main().Now();
    m_Rate = 1;
    Reschedule();
}

void Player::Pause()
{
    if (m_Rate == 0)
        return;
    // CurrentTime depends on the old base clock and rate, so it must be read before either
    // changes; otherwise the time played since the last base would be lost.
    m_BaseMedia = CurrentTime();
    m_BaseClock = uikit::RunLoop::Main().Now();
    m_Rate = 0;
    Reschedule();
}

void Player::Seek(double seconds)
{
    const double d = m_Item ? m_Item->Duration() : -1;
    seconds = std::max(0.0, seconds);
    if (d >= 0)
        seconds = std::min(seconds, d);
    m_BaseMedia = seconds;
    m_BaseClock = uikit::RunLoop::Main().Now();
    // Boundaries up to the target count as passed, so seeking to 5 does not fire a boundary at 5,
    // while seeking back arms later ones again. The rate is kept, so a playing movie plays on from
    // the new place.
    m_Processed = seconds;
    m_Ended = false;
    Reschedule();
    uikit::NotificationCenter::Default().Post(kPlayerItemTimeJumpedNotification, m_Item.get());
}

uint64_t Player::AddBoundaryTimeObserver(std::vector<double> times, std::function<void()> block)
{
    // Reschedule stops at the first time still ahead, which is the nearest one only in a sorted
    // list.
    std::sort(times.begin(), times.end());
    const uint64_t token = m_NextToken++;
    m_Observers.push_back(BoundaryObserver{token, std::move(times), std::move(block)});
    Reschedule();
    return token;
}

void Player::RemoveTimeObserver(uint64_t token)
{
    // The timer is left alone: if it was set for the removed observer, OnClock finds nothing due
    // and sets the next one.
    m_Observers.erase(std::remove_if(m_Observers.begin(), m_Observers.end(), [&](const BoundaryObserver& o) { return o.token == token; }),
                      m_Observers.end());
}

// Clock steps never land exactly on a boundary in floating point; this much counts as reached.
static const double kBoundarySlack = 1e-9;

// Replaces the timer with one for the nearest event ahead. At 3 seconds, with boundaries at 2 and
// 5 and a duration of 4, it waits one second, for the end.
void Player::Reschedule()
{
    uikit::RunLoop& loop = uikit::RunLoop::Main();
    if (m_Timer != 0)
    {
        loop.CancelTimer(m_Timer);
        m_Timer = 0;
    }
    if (m_Rate == 0)
        return;
    const double now = CurrentTime();
    double next = std::numeric_limits<double>::infinity();
    for (const BoundaryObserver& o : m_Observers)
        for (double t : o.times)
            if (t > m_Processed + kBoundarySlack)
            {
                next = std::min(next, t);
                break;
            }
    const double d = m_Item ? m_Item->Duration() : -1;
    if (d >= 0)
        next = std::min(next, d);
    // With no boundary ahead and no known duration there is nothing to wait for.
    if (next == std::numeric_limits<double>::infinity())
        return;
    std::weak_ptr<bool> alive = m_Alive;
    m_Timer = loop.AddTimer(std::max(0.0, (next - now) / m_Rate), 0, [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // This timer has fired, so its id is forgotten before OnClock can reach Reschedule, which
        // would try to cancel it.
        m_Timer = 0;
        OnClock();
    });
}

void Player::OnClock()
{
    const double now = CurrentTime();
    // Tokens are gathered before any block runs, because blocks may change m_Observers. If the
    // clock passes 2 and 3 in one step, an observer of both is listed twice.
    std::vector<uint64_t> due;
    for (const BoundaryObserver& o : m_Observers)
        for (double t : o.times)
            if (t > m_Processed + kBoundarySlack && t <= now + kBoundarySlack)
                due.push_back(o.token);   // once per time crossed
    // Moved on before the blocks run, so that a Reschedule from inside one does not pick the same
    // boundaries again.
    m_Processed = now + kBoundarySlack;
    std::weak_ptr<bool> alive = m_Alive;
    for (uint64_t token : due)
    {
        // A block may remove observers or end the player: look the token up each time.
        auto it = std::find_if(m_Observers.begin(), m_Observers.end(), [&](const BoundaryObserver& o) { return o.token == token; });
        if (it == m_Observers.end())
            continue;
        // Running a copy keeps the function alive even if the block removes its own observer.
        std::function<void()> block = it->block;
        block();
        if (alive.expired() || !*alive.lock())
            return;
    }
    const double d = m_Item ? m_Item->Duration() : -1;
    // The rate is tested again because a block may have paused the player, in which case the end
    // is not posted.
    if (d >= 0 && now + kBoundarySlack >= d && m_Rate != 0)
    {
        m_BaseMedia = d;
        m_BaseClock = uikit::RunLoop::Main().Now();
        m_Rate = 0;
        // The ended state is complete before the post, so a listener may seek and play again at
        // once. No member is touched after the post, as a listener may also destroy the player.
        m_Ended = true;
        uikit::NotificationCenter::Default().Post(kPlayerItemDidPlayToEndTimeNotification, m_Item.get());
        return;
    }
    Reschedule();
}

PlayerViewController::PlayerViewController()
{
    const uikit::Rect screen = uikit::Screen::Main().GetBounds();
    m_RootView.SetFrame(screen);
    m_RootView.SetName("AVPlayerView");
    m_Overlay.SetFrame(screen);
    m_Overlay.SetName("contentOverlayView");
    m_RootView.AddSubview(&m_Overlay);
    SetView(&m_RootView);
}

PlayerViewController::~PlayerViewController()
{
    // Views that others placed in the overlay are detached before the overlay itself goes away.
    while (!m_Overlay.GetSubviews().empty())
        m_Overlay.GetSubviews().back()->RemoveFromSuperview();
    m_Overlay.RemoveFromSuperview();
    m_RootView.RemoveFromSuperview();
}

// The centred rectangle of the picture at its own aspect ratio, or the whole view when either size
// is unknown. A 1920x1080 movie in a 1024x768 view is scaled by 0.533 to 1024x576, with 96 above
// and below.
uikit::Rect PlayerViewController::VideoBounds() const
{
    const uikit::Rect view = m_RootView.GetBounds();
    const PlayerItem* item = m_Player ? m_Player->GetCurrentItem() : nullptr;
    if (item == nullptr || item->GetInfo().width <= 0 || item->GetInfo().height <= 0 || view.size.width <= 0 || view.size.height <= 0)
        return view;
    const double sx = view.size.width / item->GetInfo().width, sy = view.size.height / item->GetInfo().height;
    const double s = std::min(sx, sy);
    const double w = item->GetInfo().width * s, h = item->GetInfo().height * s;
    return uikit::MakeRect((view.size.width - w) * 0.5, (view.size.height - h) * 0.5, w, h);
}

void PlayerViewController::PresentFrom(uikit::ViewController* presenter)
{
    // Kept as a plain pointer for Dismiss, so the presenter has to outlive the presentation.
    m_Presenter = presenter;
    if (presenter != nullptr)
        presenter->PresentViewController(this);
}

void PlayerViewController::Dismiss(uikit::ViewController* presenter)
{
    if (m_Presenter == nullptr)
        return;
    if (presenter == nullptr)
        presenter = m_Presenter;
    // The presenter may be showing something else by now, and that is left in place.
    if (presenter->GetPresentedViewController() == this)
        presenter->DismissViewController();
    // Cleared before the handler runs, so a second Dismiss from inside it returns at the first
    // test.
    m_Presenter = nullptr;
    if (m_OnDismissed)
    {
        // The copy lets the handler replace m_OnDismissed or destroy this controller while it
        // runs.
        auto handler = m_OnDismissed;
        handler(this);
    }
}
}
