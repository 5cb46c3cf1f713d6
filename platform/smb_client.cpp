/*
 * Runs libsmbclient calls one at a time under a time limit and works out which credentials each
 * share accepts. A call goes through Context::Run, whose Guard takes the process-wide lock and
 * arms the Watchdog, then turns errno into the decision to keep or break the context. SignIn tries
 * remembered credentials, then guest, Kerberos and the prompt, each by a Probe of the share's
 * root, during which the library calls back into AuthCallback. Accepted sign-ins sit in a
 * process-wide map behind their own mutex, while each context keeps the credentials it has itself
 * proven.
 */
#include "platform/smb_client.h"

#include <libsmbclient.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Not owned: whoever sets the prompt must keep it alive while a sign-in may still be using the
// pointer it loaded.
std::atomic<SignInPrompt *> g_prompt{nullptr};
// Kept per thread, so a failure must be read on the thread whose operation set it.
thread_local RemoteFailure t_lastFailure = RemoteFailure::None;

} // namespace

void SetSignInPrompt(SignInPrompt *prompt)
{
    g_prompt.store(prompt);
}

SignInPrompt *CurrentSignInPrompt()
{
    return g_prompt.load();
}

RemoteFailure LastRemoteFailure()
{
    return t_lastFailure;
}

void SetLastRemoteFailure(RemoteFailure failure)
{
    t_lastFailure = failure;
}

namespace smb {

namespace {

std::atomic<long long> g_callLimitMs{kDefaultCallTimeLimit.count()};

// Calls into the library never overlap (see Context).
std::mutex &ClientLock()
{
    static std::mutex lock;
    return lock;
}

// Lowers only A to Z, whatever the locale, so "NAS" and "Media" give "nas\media" and differently
// cased spellings share one entry. Other bytes stay as they are.
std::string ShareKey(std::string_view host, std::string_view share)
{
    std::string key = std::string(host) + "\\" + std::string(share);
    for (char &c : key)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return key;
}

// What the client accepted, for the rest of the process: a new context (after a broken
// connection, or on the next job's thread) signs in without asking again.
struct AcceptedSignIn {
    Credentials credentials;
    bool kerberos = false;
};

std::mutex g_acceptedMutex;
std::map<std::string, AcceptedSignIn> g_accepted;

// Returns a copy, so the mutex is free again before the caller starts a network call with the
// credentials.
std::optional<AcceptedSignIn> Accepted(const std::string &key)
{
    std::lock_guard lock(g_acceptedMutex);
    const auto found = g_accepted.find(key);
    if (found == g_accepted.end())
        return std::nullopt;
    return found->second;
}

void Accept(const std::string &key, const AcceptedSignIn &signIn)
{
    std::lock_guard lock(g_acceptedMutex);
    g_accepted[key] = signIn;
}

void Forget(const std::string &key)
{
    std::lock_guard lock(g_acceptedMutex);
    g_accepted.erase(key);
}

// Ports arrive in network byte order. A socket of another family leaves port at 0 and so never
// matches.
bool IsSmbPort(const sockaddr_storage &address)
{
    int port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return port == 445 || port == 139;
}

// Cuts every SMB connection of the process, which ends a call that waits on one at once.
// Only one transfer reaches shares at a time and calls never overlap, so the connections
// cut are those of the call that overran and of contexts that broke before it.
void CutSmbConnections()
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent *entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // Besides the standard streams this skips "." and "..", which atoi turns into 0, and the
        // descriptor that is reading the directory.
        if (fd <= STDERR_FILENO || fd == ::dirfd(fds))
            continue;
        int type = 0;
        socklen_t typeSize = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM
            && ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0
            && IsSmbPort(peer))
            ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(fds);
}

// Watches the one call that runs at a time: past its deadline the call's connections are
// cut. Its thread starts with the first call and ends with the process. Arming and disarming
// wake it only when it sleeps without a deadline: a call that ends early leaves it asleep
// until the deadline it had, and it then sleeps on to the deadline of the call that runs by
// then, if any, so that a stream of calls costs no thread switch per call.
class Watchdog final {
public:
    static Watchdog &instance()
    {
        static Watchdog watchdog;
        return watchdog;
    }

    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void arm(std::chrono::steady_clock::time_point deadline)
    {
        // A thread started here blocks on m_mutex until arm returns, so it sees the deadline set
        // below on its first pass.
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
        m_deadline = deadline;
        m_fired = false;
        // With a limit of 5 s, a thread still asleep until second 5 needs no wake for a call armed
        // at second 2, whose deadline is 7. A wake is needed when it sleeps without a deadline, or
        // when a shortened limit puts the new deadline before the one it sleeps until.
        if (!m_sleepsUntil || *m_sleepsUntil > deadline)
            m_wake.notify_all();
    }

    // True when the call ran out of time.
    bool disarm()
    {
        std::lock_guard lock(m_mutex);
        m_deadline.reset();
        return m_fired;
    }

private:
    Watchdog() = default;

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (!m_deadline) {
                m_sleepsUntil.reset();
                m_wake.wait(lock);
                continue;
            }
            m_sleepsUntil = m_deadline;
            m_wake.wait_until(lock, *m_sleepsUntil);
            // The deadline is checked again because the wake may be early, spurious or meant for a
            // call that has ended. In the example above the thread wakes at 5, finds 7 and sleeps
            // on.
            if (m_deadline && std::chrono::steady_clock::now() >= *m_deadline) {
                m_fired = true;
                m_deadline.reset();
                // Runs with m_mutex held, so disarm() cannot return, and the next call cannot
                // start, until the cutting is over.
                CutSmbConnections();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // The deadline the thread sleeps until; none while it sleeps without one.
    std::optional<std::chrono::steady_clock::time_point> m_sleepsUntil;
    bool m_fired = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// Runs inside a library call, with ClientLock already held, so nothing reached from here may call
// Context::Run. Values are cut to the buffer's size and terminated. An empty domain leaves the
// workgroup the library put there.
void AuthCallback(SMBCCTX *context, const char *server, const char *share, char *workgroup,
                  int workgroupSize, char *user, int userSize, char *password, int passwordSize)
{
    const auto *self = static_cast<const Context *>(smbc_getOptionUserData(context));
    std::string name, domain, secret;
    if (self)
        self->CredentialsFor(server, share, name, domain, secret);
    const auto copy = [](char *to, int size, const std::string &from) {
        if (size > 0)
            std::snprintf(to, static_cast<std::size_t>(size), "%s", from.c_str());
    };
    copy(user, userSize, name);
    copy(password, passwordSize, secret);
    if (!domain.empty())
        copy(workgroup, workgroupSize, domain);
}

// Looks only for signs of a ticket cache: a non-empty KRB5CCNAME, or the default file,
// /tmp/krb5cc_1000 for user 1000. Whether the ticket works is settled by the probe that follows.
bool HasKerberosTicket()
{
    if (const char *cache = std::getenv("KRB5CCNAME"); cache && *cache)
        return true;
    struct stat info {};
    return ::stat(("/tmp/krb5cc_" + std::to_string(::getuid())).c_str(), &info) == 0;
}

std::string ShareRootUrl(const SharePath &share);

} // namespace

// Guards read the limit for each call, so a change counts from the next one. The library's own
// time-out is set when a context is built and stays as it was.
void SetCallTimeLimit(std::chrono::milliseconds limit)
{
    g_callLimitMs.store(limit.count());
}

std::chrono::milliseconds CallTimeLimit()
{
    if (const char *fromEnvironment = std::getenv("HARBROOK_SHARE_TIMEOUT")) {
        char *end = nullptr;
        const double seconds = std::strtod(fromEnvironment, &end);
        // The whole text must be a positive number: "2.5" gives 2500 ms, while "5s", "0" and an
        // empty value fall back to the setting.
        if (end != fromEnvironment && *end == '\0' && seconds > 0)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::milliseconds(g_callLimitMs.load());
}

// Decides whether a context survives a failed call: just the default case, which includes
// ETIMEDOUT, breaks it. Denied must not, since SignIn goes on to probe other credentials on the
// same context.
RemoteFailure FailureOfErrno(int error)
{
    switch (error) {
    case 0:
        return RemoteFailure::None;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EINVAL:
    case EISDIR:
        return RemoteFailure::Missing;
    case EACCES:
    case EPERM:
        return RemoteFailure::Denied;
    default:
        return RemoteFailure::Broken;
    }
}

// The lock is taken before the deadline is set, so waiting for another thread's call costs none of
// this call's time. The mutex is not recursive: a call inside Run must not start another Run.
// Clearing errno lets a null result with errno 0, such as the end of a folder listing, be told
// from an error.
Context::Guard::Guard(Context &context)
    : m_context(context)
    , m_lock(ClientLock())
{
    errno = 0;
    Watchdog::instance().arm(std::chrono::steady_clock::now() + CallTimeLimit());
}

Context::Guard::~Guard()
{
    // Reached without finish() when the call threw. The body runs before m_lock is released, so it
    // cannot disarm the next thread's call.
    if (!m_finished)
        Watchdog::instance().disarm();
}

void Context::Guard::finish(bool failed)
{
    // Saved first, because the steps below may overwrite errno. It is put back at the end for the
    // caller, which reads it right after Run.
    const int error = errno;
    m_finished = true;
    const bool timedOut = Watchdog::instance().disarm();
    if (!failed)
        return;
    if (timedOut || FailureOfErrno(error) == RemoteFailure::Broken)
        m_context.Break();
    errno = timedOut ? ETIMEDOUT : error;
}

Context::Context()
{
    m_context = smbc_new_context();
    if (!m_context)
        return;
    smbc_setDebug(m_context, 0);
    // The library keeps this address for AuthCallback, so a Context must stay where it was built;
    // its copy operations are deleted.
    smbc_setOptionUserData(m_context, this);
    smbc_setFunctionAuthDataWithContext(m_context, AuthCallback);
    smbc_setTimeout(m_context, static_cast<int>(CallTimeLimit().count()));
    std::lock_guard lock(ClientLock());
    if (!smbc_init_context(m_context)) {
        smbc_free_context(m_context, 1);
        m_context = nullptr;
        // Marked broken so that ForThisThread() builds another context next time instead of
        // handing out this one.
        m_broken = true;
    }
}

// Closing sends requests too; a server that froze gets no more than the time limit.
Context::~Context()
{
    if (!m_context)
        return;
    Guard guard(*this);
    smbc_free_context(m_context, 1);
    guard.finish(false);
}

// Replacing the context drops only the thread's own reference. If no open file holds the old one,
// its destructor runs here and takes ClientLock, so the caller must not hold that lock.
std::shared_ptr<Context> Context::ForThisThread()
{
    thread_local std::shared_ptr<Context> current;
    if (!current || current->broken())
        current = std::make_shared<Context>();
    return current;
}

// Proven credentials win over those being tried, so a reconnect within this context shows what the
// share accepted. For an unknown share outside a probe, m_trying is empty.
void Context::CredentialsFor(const std::string &server, const std::string &share, std::string &user,
                             std::string &domain, std::string &password) const
{
    const auto found = m_signedIn.find(ShareKey(server, share));
    const Credentials &shown = found != m_signedIn.end() ? found->second : m_trying;
    user = shown.user;
    domain = shown.domain;
    password = shown.password;
}

// Tests credentials by a stat of the share's root, which makes the library sign in and ask
// AuthCallback for m_trying. The share must not be in m_signedIn yet, or the old credentials would
// be shown instead.
RemoteFailure Context::Probe(const SharePath &share, const Credentials &credentials, bool kerberos)
{
    m_trying = credentials;
    // Both options belong to the context, so each probe sets them anew and undoes what an earlier
    // one chose.
    smbc_setOptionUseKerberos(m_context, kerberos);
    smbc_setOptionFallbackAfterKerberos(m_context, kerberos);
    const std::string url = ShareRootUrl(share);
    struct stat info {};
    const int result = Run([&](SMBCCTX *context) {
        return smbc_getFunctionStat(context)(context, url.c_str(), &info);
    });
    const RemoteFailure failure = result == 0 ? RemoteFailure::None : FailureOfErrno(errno);
    if (failure == RemoteFailure::None)
        m_signedIn[ShareKey(share.host, share.share)] = credentials;
    m_trying = {};
    return failure;
}

RemoteFailure Context::SignIn(const SharePath &share, bool &rerouted)
{
    rerouted = false;
    if (!m_context)
        return RemoteFailure::Broken;
    const std::string key = ShareKey(share.host, share.share);
    if (m_signedIn.contains(key))
        return RemoteFailure::None;
    if (const auto accepted = Accepted(key)) {
        const RemoteFailure failure = Probe(share, accepted->credentials, accepted->kerberos);
        // Only a refusal discards the remembered sign-in. With a broken connection or a missing
        // share it is kept for the next attempt.
        if (failure != RemoteFailure::Denied)
            return failure;
        Forget(key); // the password changed meanwhile: ask again
    }
    const Credentials guest{"guest", {}, {}};
    RemoteFailure failure = Probe(share, guest, false);
    if (failure == RemoteFailure::Denied && HasKerberosTicket()) {
        failure = Probe(share, {}, true);
        if (failure == RemoteFailure::None)
            Accept(key, {{}, true});
    } else if (failure == RemoteFailure::None) {
        Accept(key, {guest, false});
    }
    // Going further makes sense only after a refusal: success is done, and a broken or missing
    // share would not be helped by a password.
    if (failure != RemoteFailure::Denied)
        return failure;
    if (RouteShare(share, CurrentShareMapSources(), true).way == ShareRoute::Way::Folder) {
        NoteClientNeedsPassword(share);
        // None together with rerouted is not a sign-in: the share is absent from m_signedIn, so
        // callers must check rerouted before using the context.
        rerouted = true;
        return RemoteFailure::None;
    }
    return AskUntilAccepted(share);
}

// Asks with no client lock held, so other threads' calls go on while the user types. Each refusal
// changes the reason to Refused: a prompt unavailable at once gives SignInNeeded, one unavailable
// after a refusal gives SignInRefused, as do five refusals.
RemoteFailure Context::AskUntilAccepted(const SharePath &share)
{
    // A prompt that keeps giving refused credentials cannot keep the transfer for ever.
    constexpr int kMostAsks = 5;
    SignInPrompt *prompt = CurrentSignInPrompt();
    SignInRequest request{share.host, share.share, SignInRequest::Reason::PasswordNeeded};
    for (int ask = 0; ask < kMostAsks; ++ask) {
        // Without a prompt a default-built answer stands in. Its kind has to be one of the two
        // that return below, since the code after them uses prompt.
        const SignInAnswer answer = prompt ? prompt->AskSignIn(request) : SignInAnswer{};
        if (answer.kind == SignInAnswer::Kind::Cancelled)
            return RemoteFailure::SignInCancelled;
        if (answer.kind == SignInAnswer::Kind::Unavailable)
            return request.reason == SignInRequest::Reason::Refused ? RemoteFailure::SignInRefused
                                                                    : RemoteFailure::SignInNeeded;
        const RemoteFailure failure = Probe(share, answer.credentials, false);
        if (failure == RemoteFailure::None) {
            Accept(ShareKey(share.host, share.share), {answer.credentials, false});
            prompt->SignInAccepted(request, answer.credentials);
            return failure;
        }
        if (failure != RemoteFailure::Denied)
            return failure;
        request.reason = SignInRequest::Reason::Refused;
    }
    return RemoteFailure::SignInRefused;
}

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == '~';
}

std::string ShareRootUrl(const SharePath &share)
{
    return ShareUrl({share.host, share.share, {}}) + "/";
}

} // namespace

// Works on bytes: a space becomes %20, and 0xC3 splits into 12 and 3, giving %C3. The cast to
// unsigned char keeps bytes from 0x80 up from indexing kHex with a negative number.
std::string UrlEscape(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

std::string ShareUrl(const SharePath &share)
{
    std::string url = "smb://" + UrlEscape(share.host) + "/" + UrlEscape(share.share);
    for (const auto &part : share.rest)
        url += "/" + UrlEscape(part);
    return url;
}

} // namespace smb

// Contexts that already signed in keep their own m_signedIn entries; only later sign-ins start
// afresh.
void ForgetAcceptedSignIns()
{
    std::lock_guard lock(smb::g_acceptedMutex);
    smb::g_accepted.clear();
}

} // namespace platform
