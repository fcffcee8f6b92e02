/*
 * Runs HTTP/1.x requests over plain or TLS sockets on a shared pool of worker threads and reports
 * progress through callbacks. Start queues the connection's state; a worker parses the URL,
 * connects, sends the request, reads the head and passes the body on in pieces. Owner and worker
 * share the state by reference count, so it outlives whichever lets go first. Callbacks run under
 * one mutex per connection, which Cancel takes too, so none starts after Cancel returns. In the
 * socket code -1 means cancelled and is never reported.
 */
#include "Platform/HTTP/HttpClient.h"
#include "Platform/Security/Security.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace http
{
namespace
{
std::atomic<ErrorLogFunction> gHttpErrorLog{nullptr};

void ReportHttpError(const char* file, int line, const std::string& message)
{
    // The pointer is loaded once into a local, so a swap to null on another thread cannot fall
    // between the test and the call. The acquire pairs with the exchange in SetErrorLogFunction.
    if (ErrorLogFunction log = gHttpErrorLog.load(std::memory_order_acquire))
        log(file, line, message.c_str());
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
    // Seconds on the steady clock, so a change of the system time does not move a deadline. Only
    // differences have a meaning; deadline variables use 0 for "no limit".
    double HttpNow()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::string Lower(std::string s)
    {
        // The cast matters: tolower is undefined for a negative char, which a byte of 0x80 or more
        // is where char is signed.
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Base64(const std::string& in)
    {
        std::string out;
        size_t i = 0;
        // Three bytes become four characters of six bits each: "Man" is 0x4D616E, whose top six
        // bits are 19, the letter T, and the whole gives "TWFu". The condition adds to i instead
        // of subtracting from the size, so an empty string does not wrap around.
        for (; i + 2 < in.size(); i += 3)
        {
            const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
            out += kBase64[v >> 18]; out += kBase64[(v >> 12) & 63]; out += kBase64[(v >> 6) & 63]; out += kBase64[v & 63];
        }
        // One or two bytes left over are padded with zero bits and filled up with '=': "M" gives
        // "TQ==" and "Ma" gives "TWE=". With nothing left over neither branch runs.
        if (i + 1 == in.size())
        {
            const uint32_t v = uint8_t(in[i]) << 16;
            out += kBase64[v >> 18]; out += kBase64[(v >> 12) & 63]; out += "==";
        }
        else if (i + 2 == in.size())
        {
            const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
            out += kBase64[v >> 18]; out += kBase64[(v >> 12) & 63]; out += kBase64[(v >> 6) & 63]; out += '=';
        }
        return out;
    }

    std::string PercentDecode(const std::string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
        {
            // Only a '%' with two hex digits after it is decoded, so "a%40b" gives "a@b", while
            // "%zz" or a "%4" at the end is copied as it stands. The digit test also keeps stoi
            // from throwing.
            if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2])))
            {
                out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            else
                out += s[i];
        }
        return out;
    }

    // The first byte below 0x20 or equal to 0x7F, or npos.
    size_t FindControlByte(const std::string& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (uint8_t(s[i]) < 0x20 || uint8_t(s[i]) == 0x7F)
                return i;
        return std::string::npos;
    }

    // Declared early because the pool calls it, while its body needs the full Connection::State,
    // which is defined further down.
    void RunConnection(std::shared_ptr<Connection::State> state);

    // Whether this thread is one of the pool's workers (a connection destroyed from its own
    // callback must not wait for its worker).
    thread_local bool t_OnHttpWorker = false;

    // How long a destructor waits for a worker that has reported the finish to let go: only a
    // bound, the worker has nothing left but to return.
    constexpr double kFinishedWorkerWaitSeconds = 5.0;

    // Called by RunConnection after the transfer and before the connection counts as done, so
    // WaitUntilDone also waits for the hook. Null means no hook.
    std::atomic<void (*)()> s_WorkerTailHook{nullptr};

    // A small pool of worker threads shared by every connection, started on first use. The queue
    // holds the connections themselves, not type-erased jobs, so a worker frees nothing of a
    // connection after RunConnection has reported it done.
    class WorkerPool
    {
    public:
        static WorkerPool& Get()
        {
            // Never deleted: the detached workers go on using the mutex and the queue until the
            // process ends, so a destructor at exit would pull both from under them.
            static WorkerPool* pool = new WorkerPool();   // lives for the process
            return *pool;
        }
        void Post(std::shared_ptr<Connection::State> connection)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Jobs.push_back(std::move(connection));
            // A thread is added only when no worker is idle and the pool is below its width; at
            // full width the job waits in the queue. A new thread needs no notify, since it checks
            // the queue before it sleeps. The detached handles stay in m_Threads so that its size
            // counts the workers.
            if (m_Idle == 0 && m_Threads.size() < WorkerPoolWidth())
            {
                m_Threads.emplace_back([this] { Work(); });
                m_Threads.back().detach();
            }
            else
                m_Wake.notify_one();
        }

    private:
        void Work()
        {
            t_OnHttpWorker = true;
            std::unique_lock<std::mutex> lock(m_Mutex);
            while (true)
            {
                ++m_Idle;
                // m_Idle changes only with the mutex held, and wait gives the mutex up while it
                // sleeps, so Post sees a matching count. The predicate covers both spurious
                // wake-ups and jobs queued before this worker arrived.
                m_Wake.wait(lock, [this] { return !m_Jobs.empty(); });
                --m_Idle;
                std::shared_ptr<Connection::State> connection = std::move(m_Jobs.front());
                m_Jobs.pop_front();
                // The mutex is released for the whole transfer, or no other connection could be
                // queued or picked up meanwhile. Moving the pointer into RunConnection leaves this
                // frame without a reference, which the release order there relies on.
                lock.unlock();
                RunConnection(std::move(connection));
                lock.lock();
            }
        }
        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        std::deque<std::shared_ptr<Connection::State>> m_Jobs;
        std::vector<std::thread> m_Threads;
        size_t m_Idle = 0;
    };

    // Where workers report finished connections; shared by all, lives for the process like the pool.
    struct DoneSignal
    {
        static DoneSignal& Get()
        {
            static DoneSignal* signal = new DoneSignal();
            return *signal;
        }
        // One mutex and condition serve every connection, so a finish wakes all waiters and each
        // checks the done flag of its own connection.
        std::mutex mutex;
        std::condition_variable condition;
    };
}

size_t WorkerPoolWidth()
{
    // hardware_concurrency may answer 0 when it does not know; that counts as one core. Four cores
    // give 20 workers and an unknown count gives 5. A connection keeps its worker until it ends,
    // so this is also the limit on simultaneous transfers.
    const unsigned n = std::thread::hardware_concurrency();
    return 5 * size_t(n == 0 ? 1 : n);
}

std::string Url::WithoutUserInfo() const
{
    // The port is written only when the URL named one, and an empty query or fragment leaves out
    // its '?' or '#'. The path needs no separator because ParseUrl makes it start with '/'.
    std::string s = scheme + "://" + host;
    if (hasPort)
    {
        s += ':';
        s += std::to_string(port);
    }
    s += path;
    if (!query.empty())
        s += "?" + query;
    if (!fragment.empty())
        s += "#" + fragment;
    return s;
}

bool ParseUrl(const std::string& text, Url& url, std::string& error)
{
    // Starts from a blank Url, so nothing of an earlier parse stays behind. On failure the fields
    // parsed so far remain set, so the result may be used only when this returns true.
    url = Url();
    // Control bytes are refused before anything else because the host, path and query are later
    // written into the request head, where a CR LF would end the line and begin another header.
    const size_t control = FindControlByte(text);
    if (control != std::string::npos)
    {
        // The text itself is not quoted: it holds the byte.
        char what[96];
        std::snprintf(what, sizeof what, "the URL holds the control byte 0x%02X at offset %zu", unsigned(uint8_t(text[control])), control);
        error = what;
        return false;
    }
    const size_t colon = text.find("://");
    if (colon == std::string::npos)
    {
        error = "'" + text + "' is not an absolute URL";
        return false;
    }
    url.scheme = Lower(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https")
    {
        error = "the scheme '" + url.scheme + "' is not http or https";
        return false;
    }
    // The parts are cut from the back: the fragment first, then the query, then the path. A '?'
    // inside the fragment or a '/' inside the query is therefore already gone when the next
    // separator is searched.
    std::string rest = text.substr(colon + 3);
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
    {
        url.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t q = rest.find('?');
    if (q != std::string::npos)
    {
        url.query = rest.substr(q + 1);
        rest.resize(q);
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // Without a slash, substr(0, npos) has taken all of the rest as the authority, and the path
    // becomes "/", since a request line needs one.
    url.path = slash == std::string::npos ? "/" : rest.substr(slash);
    // The last '@' ends the user info and the first ':' inside it ends the user name. The
    // authority "u:p%40:x@host:8080" gives the user "u", the password "p@:x" and "host:8080" to go
    // on with. Decoding comes after the split, so an escaped '@' or ':' cannot act as a separator.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
    {
        const std::string info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t c = info.find(':');
        url.user = PercentDecode(info.substr(0, c));
        if (c != std::string::npos)
            url.password = PercentDecode(info.substr(c + 1));
    }
    std::string host = authority;
    // An IPv6 literal stands in brackets because it holds colons itself, so it cannot be split at
    // a colon like a name. The brackets stay in url.host, where the Host header needs them;
    // Connect and StartTls strip them.
    if (!host.empty() && host[0] == '[')
    {
        const size_t close = host.find(']');
        if (close == std::string::npos)
        {
            error = "the host of '" + text + "' is malformed";
            return false;
        }
        url.host = host.substr(0, close + 1);
        host = host.substr(close + 1);
        if (!host.empty() && host[0] != ':')
        {
            error = "the host of '" + text + "' is malformed";
            return false;
        }
        host = host.empty() ? host : host.substr(0);
        if (!host.empty())
        {
            url.hasPort = true;
            host = host.substr(1);
        }
    }
    else
    {
        const size_t c = host.rfind(':');
        url.host = host.substr(0, c);
        if (c != std::string::npos)
        {
            // Set on the colon alone, so "host:" with nothing after it goes through the port check
            // below and is refused.
            url.hasPort = true;
            host = host.substr(c + 1);
        }
    }
    if (url.hasPort)
    {
        // The length and digit tests come before stoi, so it neither throws nor overflows: at most
        // 99999 reaches the range test. "0080" passes and means 80.
        if (host.empty() || host.size() > 5 || !std::all_of(host.begin(), host.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) ||
            std::stoi(host) > 65535 || std::stoi(host) == 0)
        {
            error = "the port of '" + text + "' is not a number from 1 to 65535";
            return false;
        }
        url.port = std::stoi(host);
    }
    // Tested after the port has been split off, so an authority of only ":80" or "user@" is caught
    // here as well.
    if (url.host.empty())
    {
        error = "'" + text + "' has no host";
        return false;
    }
    if (url.host.find(' ') != std::string::npos)
    {
        error = "the host of '" + text + "' holds a space";
        return false;
    }
    return true;
}

std::string RequestTarget(const Url& url)
{
    const std::string raw = url.path + (url.query.empty() ? "" : "?" + url.query);
    std::string out;
    out.reserve(raw.size());
    for (const char ch : raw)
    {
        const uint8_t c = uint8_t(ch);
        // Only blanks and bytes outside ASCII are escaped: "/a b" becomes "/a%20b". An existing
        // '%' is left alone, so an escape in the URL is not encoded twice. The fragment is left
        // out because it is not sent to a server.
        if (c == ' ' || c >= 0x80)
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(c));
            out += escaped;
        }
        else
            out += ch;
    }
    return out;
}

std::string ResolveLocation(const Url& base, const std::string& location)
{
    if (location.find("://") != std::string::npos)
        return location;
    // A relative location keeps the scheme, host and port of the base, but not its user info,
    // query or fragment. With the base path "/dir/page", "next?x=1" becomes "/dir/next?x=1",
    // "/top" replaces the path, and "?x=2" keeps the path and changes only the query.
    Url u = base;
    u.user.clear();
    u.password.clear();
    u.fragment.clear();
    u.query.clear();
    std::string loc = location;
    const size_t q = loc.find('?');
    if (q != std::string::npos)
    {
        u.query = loc.substr(q + 1);
        loc.resize(q);
    }
    // rfind from position 0 is a starts-with test. Such a location names its own host and takes
    // only the scheme from the base; it must be caught before the test for a single '/', which it
    // would also pass.
    if (loc.rfind("//", 0) == 0)
        return base.scheme + ":" + location;
    if (!loc.empty() && loc[0] == '/')
        u.path = loc;
    else if (!loc.empty())
        u.path = u.path.substr(0, u.path.rfind('/') + 1) + loc;
    return u.WithoutUserInfo();
}

// Shared by the Connection and by the queue or worker that runs it. The request and callbacks are
// set before Start and not replaced afterwards, so the worker reads them without a lock.
struct Connection::State
{
    Request request;
    Callbacks callbacks;
    // Recursive because a callback may cancel or destroy its own connection: that calls Cancel on
    // the thread that already holds this mutex, and a plain mutex would lock up.
    std::recursive_mutex callbackMutex;
    // Written under callbackMutex, so it cannot change between the test in Report and the
    // callback. It is atomic because the socket waits read it without the mutex.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    // Set just before the finish is reported: all the worker has left to do then is let go.
    std::atomic<bool> finishReported{false};
    bool done = false;   // guarded by DoneSignal's mutex

    // Runs a callback unless the connection was cancelled; Cancel waits for a running one.
    template<class F>
    bool Report(F&& f)
    {
        // The lock is held during the callback. A false result means the connection was cancelled,
        // and the caller must stop without reporting anything more.
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        if (cancelled.load())
            return false;
        f();
        return true;
    }
    void Fail(int code, const std::string& message)
    {
        // An error is followed by the finish, so an owner can do its cleaning up in the finished
        // callback alone. The two are separate reports: if the error callback cancels the
        // connection, the finish is not reported.
        Report([&] {
            if (callbacks.error)
                callbacks.error(code, message);
        });
        Finish();
    }
    void Finish()
    {
        Report([&] {
            // Set before the callback because the owner may destroy the connection as soon as it
            // hears of the finish, and the destructor decides by this flag whether to wait. After
            // a cancel it stays false.
            finishReported = true;
            if (callbacks.finished)
                callbacks.finished();
        });
    }
    void Run();
};

namespace
{
    // One socket, plain or TLS, with a deadline for every wait.
    class HttpStream
    {
    public:
        // totalDeadline: when the whole request must be over (HttpNow seconds; 0: no limit).
        HttpStream(Connection::State& state, double totalDeadline) : m_State(state), m_TotalDeadline(totalDeadline) {}
        ~HttpStream()
        {
            // The TLS contexts are raw memory until StartTls initialises them, so they may be
            // freed only when it ran. It sets m_Tls and initialises all four before its first
            // return, so this also holds after a failed handshake.
            if (m_Tls)
            {
                mbedtls_ssl_free(&m_Ssl);
                mbedtls_ssl_config_free(&m_Config);
                mbedtls_ctr_drbg_free(&m_Drbg);
                mbedtls_entropy_free(&m_Entropy);
            }
            if (m_Fd >= 0)
                ::close(m_Fd);
        }
        // Starts a new waiting period from now; zero or less removes the limit. The deadline for
        // the whole request is separate and is not moved by this.
        void SetTimeout(double seconds) { m_Deadline = seconds > 0 ? HttpNow() + seconds : 0; }
        void RestartTimeout() { SetTimeout(m_State.request.timeoutSeconds); }

        // 0, or an error code with `message` set.
        int Connect(const Url& url, std::string& message)
        {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            std::string host = url.host;
            if (host.size() > 2 && host[0] == '[')
                host = host.substr(1, host.size() - 2);
            // The lookup blocks inside the system and does not go through Wait, so neither a
            // deadline nor a cancel cuts it short; both take effect again afterwards.
            if (::getaddrinfo(host.c_str(), std::to_string(url.EffectivePort()).c_str(), &hints, &list) != 0 || list == nullptr)
            {
                message = "A server with the specified hostname could not be found.";
                return kErrorCannotFindHost;
            }
            // This result stands when the loop runs out of addresses, each having been refused or
            // having failed at once. A timeout or a cancel replaces it and ends the loop.
            int code = kErrorCannotConnectToHost;
            message = "Could not connect to the server.";
            for (addrinfo* a = list; a != nullptr; a = a->ai_next)
            {
                const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
                if (fd < 0)
                    continue;
                // The socket does not block, so a connect under way answers EINPROGRESS. Any other
                // failure moves on to the next address.
                if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS)
                {
                    ::close(fd);
                    continue;
                }
                const int w = Wait(fd, POLLOUT);
                int soError = 0;
                socklen_t len = sizeof soError;
                // Becoming writable only says that the attempt is over; SO_ERROR tells whether it
                // succeeded. A refused address has w equal to 1 with an error set, and the loop
                // tries the next one.
                if (w == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
                {
                    m_Fd = fd;
                    code = 0;
                    break;
                }
                ::close(fd);
                // The deadline is shared by all addresses, so once it has passed there is no time
                // left to try another.
                if (w == 0)
                {
                    code = kErrorTimedOut;
                    message = "The request timed out.";
                    break;
                }
                if (w < 0)
                {
                    code = -1;
                    break;
                }
            }
            ::freeaddrinfo(list);
            if (code != 0)
                return code;
            // Without this, a small write such as a chunk's size line could be held back until the
            // server acknowledged the previous one.
            const int one = 1;
            ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (url.scheme == "https")
                return StartTls(url, message);
            return 0;
        }

        // Bytes read, 0 at the end of the stream, or a negative error code.
        long Read(uint8_t* buffer, size_t max)
        {
            // Also a server that never lets a wait happen ends at the total limit.
            if (TotalLimitPassed())
                return kErrorTimedOut;
            if (m_Tls)
            {
                while (true)
                {
                    const int r = mbedtls_ssl_read(&m_Ssl, buffer, max);
                    if (r >= 0)
                        return r;
                    // The peer's close notice is the regular end of a TLS stream, so it counts as
                    // the end of the data and not as a lost connection.
                    if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
                        return 0;
                    if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
                    {
                        // The direction follows what TLS asks for: a read may first have to send
                        // protocol data. Waiting for the wrong event could sleep until the
                        // deadline.
                        const int w = Wait(m_Fd, r == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT);
                        if (w <= 0)
                            return w == 0 ? kErrorTimedOut : -1;
                        continue;
                    }
                    return kErrorNetworkConnectionLost;
                }
            }
            while (true)
            {
                const ssize_t r = ::recv(m_Fd, buffer, max, 0);
                if (r >= 0)
                    return long(r);
                if (errno == EINTR)
                    continue;
                // The socket does not block, so "no data yet" is the normal case and leads to a
                // wait; any other error ends the connection.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return kErrorNetworkConnectionLost;
                const int w = Wait(m_Fd, POLLIN);
                if (w <= 0)
                    return w == 0 ? kErrorTimedOut : -1;
            }
        }

        // 0, or a negative error code.
        int WriteAll(const uint8_t* p, size_t n)
        {
            // A write may take only part of the data, so the pointer and the count advance by what
            // was accepted. When the socket is full, -2 marks "try again" inside this loop and is
            // not returned. Both stay unchanged then, because mbed TLS wants an interrupted write
            // repeated with the same arguments.
            while (n > 0)
            {
                if (TotalLimitPassed())
                    return kErrorTimedOut;
                long r;
                if (m_Tls)
                {
                    const int t = mbedtls_ssl_write(&m_Ssl, p, n);
                    if (t == MBEDTLS_ERR_SSL_WANT_READ || t == MBEDTLS_ERR_SSL_WANT_WRITE)
                        r = -2;
                    else
                        r = t < 0 ? kErrorNetworkConnectionLost : t;
                }
                else
                {
                    // MSG_NOSIGNAL makes a write to a closed connection return an error; the
                    // default would be a SIGPIPE, which ends the process.
                    const ssize_t s = ::send(m_Fd, p, n, MSG_NOSIGNAL);
                    r = s >= 0 ? long(s) : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -2 : kErrorNetworkConnectionLost;
                }
                if (r == -2)
                {
                    const int w = Wait(m_Fd, POLLOUT);
                    if (w <= 0)
                        return w == 0 ? kErrorTimedOut : -1;
                    continue;
                }
                if (r < 0)
                    return int(r);
                p += r;
                n -= size_t(r);
            }
            return 0;
        }
        int WriteAll(const std::string& s) { return WriteAll(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

    private:
        // 1 ready, 0 timed out, -1 cancelled. Waits in short slices so a cancel is noticed.
        int Wait(int fd, short events)
        {
            while (true)
            {
                if (m_State.cancelled.load())
                    return -1;
                // In milliseconds: a cancel from another thread is noticed after about this time
                // at the latest, even when no deadline is set.
                int slice = 50;
                double deadline = m_Deadline;
                // The nearer of the two deadlines counts, and 0 means that one is not set. With a
                // waiting period ending at 30 and a request limit at 12, the wait ends at 12.
                if (m_TotalDeadline > 0 && (deadline <= 0 || m_TotalDeadline < deadline))
                    deadline = m_TotalDeadline;
                if (deadline > 0)
                {
                    const double left = deadline - HttpNow();
                    if (left <= 0)
                        return 0;
                    // The added millisecond rounds up: 0.0004 s left gives a slice of 1, where 0
                    // would make poll return at once and the loop spin. With 2 s left the slice
                    // stays 50.
                    slice = std::min(slice, int(left * 1000) + 1);
                }
                pollfd p{fd, events, 0};
                const int r = ::poll(&p, 1, slice);
                if (r > 0)
                    return 1;
                if (r < 0 && errno != EINTR)
                    return 1;   // the next call reports the socket's error
            }
        }

        // Static because mbed TLS takes plain function pointers; ctx is the address of m_Fd given
        // to mbedtls_ssl_set_bio. A full socket must be answered with the WANT code, or the
        // library would treat it as a broken connection and not as a reason to wait.
        static int TlsSend(void* ctx, const unsigned char* buf, size_t len)
        {
            const ssize_t r = ::send(*static_cast<int*>(ctx), buf, len, MSG_NOSIGNAL);
            if (r >= 0)
                return int(r);
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_NET_SEND_FAILED;
        }
        static int TlsRecv(void* ctx, unsigned char* buf, size_t len)
        {
            const ssize_t r = ::recv(*static_cast<int*>(ctx), buf, len, 0);
            if (r >= 0)
                return int(r);
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? MBEDTLS_ERR_SSL_WANT_READ : MBEDTLS_ERR_NET_RECV_FAILED;
        }

        int StartTls(const Url& url, std::string& message)
        {
            // Set before the contexts are initialised and with no return in between, so the
            // destructor frees them on every way out of this method.
            m_Tls = true;
            mbedtls_ssl_init(&m_Ssl);
            mbedtls_ssl_config_init(&m_Config);
            mbedtls_ctr_drbg_init(&m_Drbg);
            mbedtls_entropy_init(&m_Entropy);
            // The text for the set-up failures below, which return without one of their own; later
            // steps replace or extend it.
            message = "An SSL error has occurred and a secure connection to the server cannot be made.";
            const char* personal = "zolva-http";
            if (mbedtls_ctr_drbg_seed(&m_Drbg, mbedtls_entropy_func, &m_Entropy, reinterpret_cast<const unsigned char*>(personal), std::strlen(personal)) != 0)
                return kErrorSecureConnectionFailed;
            if (mbedtls_ssl_config_defaults(&m_Config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) != 0)
                return kErrorSecureConnectionFailed;
            // The chain and the name are judged after the handshake by the platform trust store
            // (the one the TLS module uses too); a failure goes to the certificate callback when
            // the request has one, else it fails the connection.
            mbedtls_ssl_conf_authmode(&m_Config, MBEDTLS_SSL_VERIFY_NONE);
            mbedtls_ssl_conf_rng(&m_Config, mbedtls_ctr_drbg_random, &m_Drbg);
            // Version 3.3 in the protocol's own numbering is TLS 1.2, so a server that offers only
            // something older fails the handshake.
            mbedtls_ssl_conf_min_version(&m_Config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
            if (mbedtls_ssl_setup(&m_Ssl, &m_Config) != 0)
                return kErrorSecureConnectionFailed;
            std::string host = url.host;
            if (host.size() > 2 && host[0] == '[')
                host = host.substr(1, host.size() - 2);
            // Sends the host name with the handshake, so a server with several certificates can
            // choose the right one. It needs the context that mbedtls_ssl_setup has prepared.
            mbedtls_ssl_set_hostname(&m_Ssl, host.c_str());
            mbedtls_ssl_set_bio(&m_Ssl, &m_Fd, TlsSend, TlsRecv, nullptr);
            while (true)
            {
                // The handshake takes several messages each way, so on a socket that does not
                // block it is called again after each wait until it answers 0. The waits use the
                // period that began before the connect.
                const int r = mbedtls_ssl_handshake(&m_Ssl);
                if (r == 0)
                    break;
                if (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE)
                {
                    const int w = Wait(m_Fd, r == MBEDTLS_ERR_SSL_WANT_READ ? POLLIN : POLLOUT);
                    if (w == 0)
                    {
                        message = "The request timed out.";
                        return kErrorTimedOut;
                    }
                    if (w < 0)
                        return -1;
                    continue;
                }
                char text[160];
                mbedtls_strerror(r, text, sizeof text);
                message += std::string(" (") + text + ")";
                return kErrorSecureConnectionFailed;
            }
            // The handshake finishes whatever the certificate is, so the decision falls here.
            // Connect answers 0 only after it, and the request, with any credentials in it, is
            // written after that. The leaf belongs to m_Ssl and must not be freed or kept beyond
            // it.
            const mbedtls_x509_crt* leaf = mbedtls_ssl_get_peer_cert(&m_Ssl);
            const uint32_t flags = EvaluateTrust(leaf, host);
            if (flags == 0)
                return 0;
            char why[256];
            mbedtls_x509_crt_verify_info(why, sizeof why, "", flags);
            bool accepted = false;
            if (m_State.request.wantCertificateCallback && leaf != nullptr && m_State.callbacks.validateCertificate)
            {
                // The callback gets the certificate as DER bytes, and its yes overrides the failed
                // check. With a callback wanted but none set, accepted stays false and the
                // connection fails.
                if (!m_State.Report([&] { accepted = m_State.callbacks.validateCertificate(leaf->raw.p, leaf->raw.len); }))
                    return -1;
            }
            if (accepted)
                return 0;
            message = "The certificate for this server is invalid: " + std::string(why);
            // mbed TLS ends each reason with a line break; the last one is removed so that the
            // message stays on one line.
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            return m_State.request.wantCertificateCallback ? kErrorUserCancelledAuthentication : kErrorServerCertificateUntrusted;
        }

        // The peer's chain under the SSL policy for `host`, against the system anchors or the
        // request's own bundle: 0 when trusted, else mbed TLS's verification flags.
        uint32_t EvaluateTrust(const mbedtls_x509_crt* peer, const std::string& host)
        {
            std::vector<SecCertificateRef> chain;
            // Leaf first, in the order the server sent them. A null peer leaves the chain empty,
            // and the answer is then "not trusted".
            for (const mbedtls_x509_crt* c = peer; c != nullptr && c->version != 0; c = c->next)
            {
                if (SecCertificateRef certificate = SecCertificateCreateWithData(c->raw.p, c->raw.len))
                    chain.push_back(certificate);
            }
            // The answer starts as "not trusted" and becomes 0 in one place only, so a step that
            // fails on the way cannot end in acceptance.
            uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
            SecPolicyRef policy = SecPolicyCreateSSL(true, host.c_str());
            SecTrustRef trust = nullptr;
            if (!chain.empty() && policy != nullptr && SecTrustCreateWithCertificates(chain.data(), chain.size(), policy, &trust) == errSecSuccess)
            {
                bool anchored = true;
                if (m_State.request.caBundle != kSecSystemAnchorFile && SecTrustSetAnchorFile(trust, m_State.request.caBundle.c_str()) != errSecSuccess)
                {
                    ReportHttpError(__FILE__, __LINE__, "The CA bundle '" + m_State.request.caBundle + "' cannot be read: no server certificate can be trusted");
                    // Evaluation still runs to collect its flags, but a good result must not
                    // count: it was not reached with the bundle the request asked for.
                    anchored = false;
                }
                SecTrustResultType result = kSecTrustResultInvalid;
                if (SecTrustEvaluate(trust, &result) == errSecSuccess)
                {
                    if (anchored && (result == kSecTrustResultProceed || result == kSecTrustResultUnspecified))
                        flags = 0;
                    else if (SecTrustGetVerifyFlags(trust) != 0)
                        flags = SecTrustGetVerifyFlags(trust);
                }
            }
            CFRelease(trust);
            CFRelease(policy);
            for (SecCertificateRef c : chain)
                CFRelease(c);
            return flags;
        }

        bool TotalLimitPassed() const { return m_TotalDeadline > 0 && HttpNow() >= m_TotalDeadline; }

        Connection::State& m_State;
        int m_Fd = -1;
        double m_Deadline = 0;
        const double m_TotalDeadline;
        bool m_Tls = false;
        // These four are initialised by StartTls and not by the constructor, so they may be
        // touched only while m_Tls is true.
        mbedtls_ssl_context m_Ssl;
        mbedtls_ssl_config m_Config;
        mbedtls_ctr_drbg_context m_Drbg;
        mbedtls_entropy_context m_Entropy;
    };

    // Reads the response head and body through a buffer.
    class ResponseReader
    {
    public:
        explicit ResponseReader(HttpStream& s) : m_Stream(s) {}
        // 0, or an error code with `message`.
        int ReadHead(int& status, Headers& headers, std::string& message)
        {
            size_t end;
            size_t scanned = 0;   // head bytes already checked for stray line ends and control bytes
            while (true)
            {
                // The search steps back three bytes because the blank line may be split between
                // two reads: with "\r\n\r" already scanned, the final "\n" completes it.
                end = m_Buffer.find("\r\n\r\n", scanned >= 3 ? scanned - 3 : 0);
                // When the end of the head is known, the scan stops there, since the bytes behind
                // it belong to the body and may hold anything. Until then everything in the buffer
                // is head.
                if (!ScanHead(end == std::string::npos ? m_Buffer.size() : end + 4, scanned, message))
                {
                    ReportHttpError(__FILE__, __LINE__, message);
                    return kErrorBadServerResponse;
                }
                // The size test stops a server that never ends its head from filling memory. The
                // check below the loop also refuses a head whose end was found beyond the limit.
                if (end != std::string::npos || m_Buffer.size() > kMaxResponseHeaderBytes)
                    break;
                const int r = Fill();
                if (r < 0)
                    return Error(r, message);
                if (r == 0)
                {
                    message = m_Buffer.empty() ? "The network connection was lost." : "The server closed the connection inside the response's headers.";
                    return m_Buffer.empty() ? kErrorNetworkConnectionLost : kErrorBadServerResponse;
                }
            }
            if (end == std::string::npos || end + 4 > kMaxResponseHeaderBytes)
            {
                message = "The response's headers are larger than " + std::to_string(kMaxResponseHeaderBytes) + " bytes.";
                return kErrorBadServerResponse;
            }
            const std::string head = m_Buffer.substr(0, end);
            // What stays in the buffer is the start of the body, or the next head after an interim
            // response; later reads begin with it.
            m_Buffer.erase(0, end + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string statusLine = head.substr(0, lineEnd);
            // "HTTP/1.x NNN reason"
            if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 || (statusLine[7] != '0' && statusLine[7] != '1') ||
                statusLine[8] != ' ' || !std::isdigit(uint8_t(statusLine[9])) || !std::isdigit(uint8_t(statusLine[10])) ||
                !std::isdigit(uint8_t(statusLine[11])) || (statusLine.size() > 12 && statusLine[12] != ' ') || statusLine[9] == '0')
            {
                message = "The response's status line is malformed: '" + statusLine.substr(0, 80) + "'";
                return kErrorBadServerResponse;
            }
            // The test above has made sure of three digits, the first not 0, so stoi cannot throw
            // and the status lies between 100 and 999.
            status = std::stoi(statusLine.substr(9, 3));
            while (lineEnd != std::string::npos)
            {
                const size_t start = lineEnd + 2;
                lineEnd = head.find("\r\n", start);
                const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
                const size_t colon = line.find(':');
                // A line that begins with a blank would be the old folded form, continuing the
                // header before it. It is refused like a line without a name or colon.
                if (colon == std::string::npos || colon == 0 || line[0] == ' ' || line[0] == '\t')
                {
                    message = "The response has a malformed header line: '" + line.substr(0, 80) + "'";
                    return kErrorBadServerResponse;
                }
                size_t v = colon + 1;
                while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
                    ++v;
                std::string value = line.substr(v);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.pop_back();
                // Lines are appended in the order received, and a repeated name gives a second
                // entry. Nothing is cleared first, so the caller must pass an empty list.
                headers.emplace_back(line.substr(0, colon), value);
            }
            return 0;
        }
        // Up to `max` body bytes already buffered or read now; 0 at the end; negative error.
        long ReadSome(uint8_t* out, size_t max)
        {
            if (m_Buffer.empty())
            {
                const int r = Fill();
                if (r <= 0)
                    return r;
            }
            // Hands out what is there without waiting to fill the request, so a count below `max`
            // is normal and does not mean the end.
            const size_t n = std::min(max, m_Buffer.size());
            std::memcpy(out, m_Buffer.data(), n);
            m_Buffer.erase(0, n);
            return long(n);
        }
        // A line of a chunked body (without CR LF); false on error or a line over 4 KiB.
        int ReadLine(std::string& line)
        {
            size_t end;
            // Answers 0 once a line is complete, otherwise an error code. The size limit stops the
            // buffer from growing while no line end comes. The end of the stream is an error here,
            // since a chunked body has to finish with its own end mark.
            while ((end = m_Buffer.find("\r\n")) == std::string::npos)
            {
                if (m_Buffer.size() > 4096)
                    return kErrorBadServerResponse;
                const int r = Fill();
                if (r < 0)
                    return r;
                if (r == 0)
                    return kErrorNetworkConnectionLost;
            }
            line = m_Buffer.substr(0, end);
            m_Buffer.erase(0, end + 2);
            return 0;
        }
        HttpStream& Stream() { return m_Stream; }

    private:
        // Checks head bytes from `scanned` up to `limit`: a line ends only with CR LF (a lone LF
        // or CR is a malformed head, never a line end, so it cannot split or join header lines),
        // and no other control byte but a tab appears. A CR that ends the buffer waits for the
        // next byte. False with `message` at the first fault.
        bool ScanHead(size_t limit, size_t& scanned, std::string& message) const
        {
            // `scanned` belongs to the caller and survives between calls, so each byte is judged
            // once however many reads the head takes.
            for (; scanned < limit; ++scanned)
            {
                const uint8_t c = uint8_t(m_Buffer[scanned]);
                char what[112];
                if (c == '\r')
                {
                    // Leaves `scanned` on the CR, so the next call looks at it again with its
                    // successor in the buffer.
                    if (scanned + 1 >= m_Buffer.size())
                        return true;
                    if (m_Buffer[scanned + 1] == '\n')
                        continue;
                    std::snprintf(what, sizeof what, "The response's head holds a carriage return without a line feed at byte %zu.", scanned);
                }
                else if (c == '\n')
                {
                    if (scanned > 0 && m_Buffer[scanned - 1] == '\r')
                        continue;
                    std::snprintf(what, sizeof what, "The response's head holds a line feed without a carriage return at byte %zu.", scanned);
                }
                else if ((c < 0x20 && c != '\t') || c == 0x7F)
                    std::snprintf(what, sizeof what, "The response's head holds the control byte 0x%02X at byte %zu.", unsigned(c), scanned);
                else
                    continue;
                message = what;
                return false;
            }
            return true;
        }

        int Fill()
        {
            uint8_t chunk[64 * 1024];
            const long r = m_Stream.Read(chunk, sizeof chunk);
            if (r > 0)
                m_Buffer.append(reinterpret_cast<const char*>(chunk), size_t(r));
            // The count is at most the 64 KiB of the chunk, so it fits an int; 0 and the error
            // codes pass through unchanged.
            return int(r);
        }
        static int Error(int r, std::string& message)
        {
            message = r == kErrorTimedOut ? "The request timed out." : "The network connection was lost.";
            return r;
        }
        HttpStream& m_Stream;
        std::string m_Buffer;
    };

    // The name must be given in lower case, since only the header's side is converted. The first
    // match wins, and the pointer is valid until the list is changed.
    const std::string* FindHeader(const Headers& headers, const char* name)
    {
        for (const auto& h : headers)
            if (Lower(h.first) == name)
                return &h.second;
        return nullptr;
    }
}

void Connection::State::Run()
{
    Url url;
    std::string message;
    if (!ParseUrl(request.url, url, message))
    {
        message = "The URL cannot be used: " + message;
        // This refusal is also logged, while other unusable URLs reach only the error callback.
        if (FindControlByte(request.url) != std::string::npos)
            ReportHttpError(__FILE__, __LINE__, message);
        Fail(kErrorUnsupportedURL, message);
        return;
    }

    // The method starts the request line: only a token (no blank, separator or control byte).
    if (request.method.empty() || request.method.find_first_not_of("!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
                                      std::string::npos)
    {
        message = "The request method is not a token: it is empty or holds a blank, a separator or a control byte";
        ReportHttpError(__FILE__, __LINE__, message);
        Fail(kErrorUnsupportedURL, message);
        return;
    }
    // Fixed once before the loop, so a second attempt with credentials gets what is left of the
    // time and not a new allowance.
    const double totalDeadline = request.totalTimeoutSeconds > 0 ? HttpNow() + request.totalTimeoutSeconds : 0;
    // The first 401 is answered with the URL's user and password; a second one fails.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Every attempt opens a new connection, because the request asks the server to close after
        // its answer. The old socket is closed when the loop goes round.
        HttpStream stream(*this, totalDeadline);
        stream.RestartTimeout();
        const int connected = stream.Connect(url, message);
        // A cancelled connection ends without an error or a finish; the same test follows each
        // later stage.
        if (connected == -1 || cancelled.load())
            return;
        if (connected != 0)
        {
            Fail(connected, message);
            return;
        }

        std::string head = request.method + " " + RequestTarget(url) + " HTTP/1.1\r\n";
        head += "Host: " + url.host;
        if (url.hasPort)
        {
            head += ':';
            head += std::to_string(url.port);
        }
        head += "\r\n";
        bool haveLength = false;
        for (const auto& h : request.headers)
        {
            const std::string name = Lower(h.first);
            // These headers decide where the message goes and where it ends, and they are written
            // here. A second copy from the caller could contradict the real body, so it is dropped
            // without an error.
            if (name == "host" || name == "content-length" || name == "transfer-encoding" || name == "connection")
                continue;
            // A line break would end this header and start one the caller did not mean, and a
            // colon in the name would move the split between name and value.
            if (h.first.find_first_of("\r\n:") != std::string::npos || h.second.find_first_of("\r\n") != std::string::npos)
            {
                Fail(kErrorUnsupportedURL, "The request header '" + h.first.substr(0, 40) + "' holds a line break or a colon");
                return;
            }
            head += h.first + ": " + h.second + "\r\n";
        }
        // The credentials go out only after the server has asked for them. Their decoded form may
        // hold any byte, but Base64 turns it into plain characters for the header.
        if (attempt == 1)
            head += "Authorization: Basic " + Base64(url.user + ":" + url.password) + "\r\n";
        // A streamed body has no known length, so it goes out in chunks. Otherwise the length is
        // stated when there is a body, and for POST and PUT also when it is 0, because the server
        // expects one there.
        if (request.streamedBody)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!request.body.empty() || request.method == "POST" || request.method == "PUT")
        {
            head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
            haveLength = true;
        }
        (void)haveLength;
        head += "Connection: close\r\n\r\n";

        uint64_t sent = 0;
        int w = stream.WriteAll(head);
        if (w == 0 && !request.streamedBody && !request.body.empty())
        {
            for (size_t at = 0; at < request.body.size() && w == 0;)
            {
                // Sent in pieces so that progress can be reported: a body of 150000 bytes reports
                // 65536, 131072 and 150000. The count is a running total and starts again at 0 on
                // a second attempt.
                const size_t n = std::min<size_t>(64 * 1024, request.body.size() - at);
                w = stream.WriteAll(request.body.data() + at, n);
                at += n;
                sent += n;
                if (w == 0 && !Report([&] { if (callbacks.sentBytes) callbacks.sentBytes(sent); }))
                    return;
            }
        }
        else if (w == 0 && request.streamedBody)
        {
            uint8_t chunk[kUploadChunkBytes];
            while (w == 0)
            {
                size_t n = 0;
                // The count is clamped to the buffer, so a callback that answers too much cannot
                // make the send read past its end. Without a callback the answer is 0, which sends
                // an empty body.
                if (!Report([&] { n = callbacks.uploadChunk ? std::min(callbacks.uploadChunk(chunk, sizeof chunk), sizeof chunk) : 0; }))
                    return;
                char size[32];
                // Each chunk is its size in hex, the data and a line end: 300 bytes go out after
                // "12c". A count of 0 writes "0" and an empty line, which is the end mark, and
                // then leaves the loop.
                std::snprintf(size, sizeof size, "%zx\r\n", n);
                w = stream.WriteAll(size);
                if (w == 0 && n > 0)
                    w = stream.WriteAll(chunk, n);
                if (w == 0)
                    w = stream.WriteAll("\r\n");
                if (n == 0)
                    break;
                sent += n;
                if (w == 0 && !Report([&] { if (callbacks.sentBytes) callbacks.sentBytes(sent); }))
                    return;
            }
        }
        if (w == -1 || cancelled.load())
            return;
        if (w != 0)
        {
            Fail(w, w == kErrorTimedOut ? "The request timed out." : "The network connection was lost.");
            return;
        }

        ResponseReader reader(stream);
        int status = 0;
        Headers headers;
        // The wait for the answer gets a period of its own; connecting, the handshake and sending
        // shared the one before.
        stream.RestartTimeout();
        int r = reader.ReadHead(status, headers, message);
        // Interim answers such as 100 have a head but no body, so the next head follows directly.
        // The list is emptied because ReadHead appends.
        while (r == 0 && status >= 100 && status < 200)   // interim responses
        {
            headers.clear();
            r = reader.ReadHead(status, headers, message);
        }
        if (r == -1 || cancelled.load())
            return;
        if (r != 0)
        {
            Fail(r, message);
            return;
        }
        if (status == 401)
        {
            const std::string* challenge = FindHeader(headers, "www-authenticate");
            // A retry needs a first attempt, a user and a password in the URL, and a challenge
            // that starts with "basic" in any case. Anything else ends with the error below, as
            // does a second 401.
            if (attempt == 0 && !url.user.empty() && !url.password.empty() && challenge != nullptr &&
                Lower(challenge->substr(0, 5)) == "basic")
                continue;
            Fail(kErrorUserCancelledAuthentication, "The server asked for credentials that were not accepted or not given.");
            return;
        }
        const std::string* lengthText = FindHeader(headers, "content-length");
        const std::string* encoding = FindHeader(headers, "transfer-encoding");
        const bool chunked = encoding != nullptr && Lower(*encoding).find("chunked") != std::string::npos;
        int64_t length = -1;
        // Chunked framing wins over a stated length, which is then not even checked. A length of
        // -1 means unknown.
        if (lengthText != nullptr && !chunked)
        {
            // Eighteen digits always fit a signed 64-bit number, so stoll cannot overflow; the
            // digit test also rules out a sign or blanks.
            if (lengthText->empty() || lengthText->size() > 18 ||
                !std::all_of(lengthText->begin(), lengthText->end(), [](char c) { return c >= '0' && c <= '9'; }))
            {
                Fail(kErrorBadServerResponse, "The response's Content-Length '" + lengthText->substr(0, 40) + "' is not a number");
                return;
            }
            length = std::stoll(*lengthText);
        }
        if (status >= 300 && status < 400)
        {
            // Not followed: the engine sees the redirect with an absolute Location and decides.
            for (auto& h : headers)
                if (Lower(h.first) == "location")
                    h.second = ResolveLocation(url, h.second);
            Report([&] { if (callbacks.response) callbacks.response(status, headers, 0); });
            return;
        }
        // The callbacks get 0 both for an empty body and for one of unknown length, so 0 must not
        // be read as "no data will come".
        const uint64_t expected = length > 0 ? uint64_t(length) : 0;
        if (!Report([&] { if (callbacks.response) callbacks.response(status, headers, expected); }))
            return;
        // The answer to a HEAD may state the length of a body it does not send; reading on would
        // wait for bytes that never come.
        const bool noBody = request.method == "HEAD" || status == 204 || status == 304;
        std::vector<uint8_t> buffer(64 * 1024);
        // The buffer is reused for the next read, so the data callback must copy what it wants to
        // keep. A false result means cancelled.
        const auto deliver = [&](size_t n) { return Report([&] { if (callbacks.data) callbacks.data(buffer.data(), n, expected); }); };
        const auto readFailed = [&](long code) {
            if (code == -1 || cancelled.load())
                return;
            Fail(int(code), code == kErrorTimedOut ? "The request timed out." : "The network connection was lost.");
        };
        if (noBody)
        {
        }
        else if (chunked)
        {
            while (true)
            {
                std::string line;
                // Restarted before each size line and each read of data, so the limit is on
                // silence and not on the length of the download. Only the deadline for the whole
                // request bounds that.
                stream.RestartTimeout();
                int lr = reader.ReadLine(line);
                if (lr != 0)
                {
                    if (lr == kErrorBadServerResponse)
                        Fail(lr, "The chunked response is malformed.");
                    else
                        readFailed(lr);
                    return;
                }
                // An extension after ';' is ignored: "1a;x=y" is a chunk of 26 bytes. Without a
                // ';' the whole line is the size.
                const std::string sizeText = line.substr(0, line.find(';'));
                char* endp = nullptr;
                errno = 0;
                const unsigned long long size = std::strtoull(sizeText.c_str(), &endp, 16);
                // Fifteen hex digits cannot overflow 64 bits. The first character is tested
                // because strtoull would also accept a blank or a sign, and endp shows whether
                // anything follows the number.
                if (sizeText.empty() || sizeText.size() > 15 || *endp != '\0' || !std::isxdigit(uint8_t(sizeText[0])))
                {
                    Fail(kErrorBadServerResponse, "The chunked response has a malformed chunk size '" + sizeText.substr(0, 40) + "'");
                    return;
                }
                if (size == 0)
                {
                    do
                        lr = reader.ReadLine(line);
                    while (lr == 0 && !line.empty());   // trailers
                    break;
                }
                for (unsigned long long left = size; left > 0;)
                {
                    stream.RestartTimeout();
                    // Never asks for more than the chunk has left, so the line end behind it stays
                    // in the buffer for the check below.
                    const long n = reader.ReadSome(buffer.data(), size_t(std::min<unsigned long long>(left, buffer.size())));
                    if (n <= 0)
                    {
                        readFailed(n == 0 ? long(kErrorNetworkConnectionLost) : n);
                        return;
                    }
                    left -= uint64_t(n);
                    if (!deliver(size_t(n)))
                        return;
                }
                lr = reader.ReadLine(line);
                // The data must be followed directly by a line end. Text in front of it means that
                // the size did not match the data.
                if (lr != 0 || !line.empty())
                {
                    Fail(kErrorBadServerResponse, "The chunked response is malformed.");
                    return;
                }
            }
        }
        else
        {
            uint64_t received = 0;
            // With a known length the loop stops at exactly that many bytes, and at once for 0.
            // With none it reads until the server closes, which is then the regular end.
            while (length < 0 || received < uint64_t(length))
            {
                stream.RestartTimeout();
                size_t want = buffer.size();
                if (length >= 0)
                    want = size_t(std::min<uint64_t>(want, uint64_t(length) - received));
                const long n = reader.ReadSome(buffer.data(), want);
                if (n == 0 && length < 0)
                    break;   // the body ends with the connection
                if (n <= 0)
                {
                    if (n == 0)
                    {
                        Fail(kErrorNetworkConnectionLost, "The server closed the connection after " + std::to_string(received) + " of the " +
                                                              std::to_string(length) + " bytes its Content-Length promised.");
                        return;
                    }
                    readFailed(n);
                    return;
                }
                received += uint64_t(n);
                if (!deliver(size_t(n)))
                    return;
            }
        }
        Finish();
        return;
    }
}

namespace
{
    void RunConnection(std::shared_ptr<Connection::State> state)
    {
        // A connection cancelled while it was queued is not run, but it still gets its done mark
        // below, so a waiter is released.
        if (!state->cancelled.load())
            state->Run();
        if (void (*hook)() = s_WorkerTailHook.load())
            hook();
        // The worker lets go of the state before "done" can be seen, so an owner that waited frees
        // it on its own thread: a worker that let go later could free it after the process had
        // shut its memory manager down. The signal lives outside the state, which may go with
        // the reference when the owner is already gone.
        DoneSignal& signal = DoneSignal::Get();
        std::lock_guard<std::mutex> lock(signal.mutex);
        state->done = true;
        // If the owner is already gone, this frees the state and whatever its callbacks captured
        // with the signal's mutex held. A destructor among those must therefore not call
        // WaitUntilDone.
        state.reset();
        signal.condition.notify_all();
    }
}

void SetWorkerTailHook(void (*hook)())
{
    s_WorkerTailHook = hook;
}

Connection::Connection(Request request, Callbacks callbacks) : m_State(std::make_shared<State>())
{
    m_State->request = std::move(request);
    m_State->callbacks = std::move(callbacks);
}

Connection::~Connection()
{
    // Comes first: it waits for a running callback and stops later ones, so callbacks may refer to
    // objects that live as long as this connection.
    Cancel();
    // An owner that saw the finish may go before the worker has let go of the state; the worker
    // would then free it later, perhaps after the process shut its memory manager down. A
    // connection cut off mid-transfer is not waited for: its worker may still sit in a host lookup.
    if (m_State->finishReported.load() && !t_OnHttpWorker)
        WaitUntilDone(kFinishedWorkerWaitSeconds);
}

void Connection::Start()
{
    // The exchange lets only the first call through, so the request runs at most once. After an
    // earlier Cancel it does not run at all, and `started` stays false.
    if (m_State->cancelled.load() || m_State->started.exchange(true))
        return;
    WorkerPool::Get().Post(m_State);
}

void Connection::Cancel()
{
    // Waits for a callback running on another thread, so the caller must not hold a lock that the
    // callback needs. The worker itself stops a little later, when it next looks at the flag.
    std::lock_guard<std::recursive_mutex> lock(m_State->callbackMutex);
    m_State->cancelled = true;
}

bool Connection::WaitUntilDone(double seconds)
{
    // A connection that was never started has no worker, so there is nothing to wait for.
    // Otherwise false means the time ran out. Called from this connection's own callback it could
    // only time out, since done is set after the callbacks.
    if (!m_State->started.load())
        return true;
    DoneSignal& signal = DoneSignal::Get();
    std::unique_lock<std::mutex> lock(signal.mutex);
    return signal.condition.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_State->done; });
}

// Returns the previous function so that a caller can put it back; null returns the messages to
// stderr.
ErrorLogFunction SetErrorLogFunction(ErrorLogFunction function) { return gHttpErrorLog.exchange(function, std::memory_order_acq_rel); }
}
