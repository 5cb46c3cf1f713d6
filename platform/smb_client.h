#pragma once

#include "platform/remote_failure.h"
#include "platform/share_map.h"
#include "platform/sign_in.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _SMBCCTX SMBCCTX;

namespace platform::smb {

// How long one call into the client may take before it fails as a broken connection. The
// library's own time-out covers one request; the limit here covers a whole call (an open
// makes several requests), enforced by cutting the connections of a call that overruns.
// HARBROOK_SHARE_TIMEOUT (seconds) in the environment wins over the setting.
inline constexpr std::chrono::milliseconds kDefaultCallTimeLimit{5000};
void SetCallTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds CallTimeLimit();

// One libsmbclient context: its connections and the credentials it shows each share. Every
// transfer thread has one of its own (ForThisThread); the files opened through it hold it,
// so a context that broke stays until its last file is closed, while the thread goes on
// with a new one.
//
// Threads: used by its own thread, and by a read-ahead thread that reads one of its files
// while its own thread waits for that read (never two calls at once). The library keeps
// per-call scratch state that is process-wide in this build, so calls of different contexts
// never overlap (one lock).
class Context final {
public:
    Context();
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    // The thread's context; a new one when there is none yet or the last one broke.
    static std::shared_ptr<Context> ForThisThread();

    // Runs call(ctx) under the client lock and the time limit and returns what it returned;
    // errno is left as the call set it, or ETIMEDOUT when the limit cut it off. A call that
    // failed for a broken connection breaks the context.
    template<class Call>
    auto Run(Call &&call)
    {
        Guard guard(*this);
        auto result = call(m_context);
        guard.finish(IsFailure(result));
        return result;
    }

    bool broken() const { return m_broken; }
    // The thread's next operation makes a new context.
    void Break() { m_broken = true; }

    // Signs in to the share unless this context did already: guest, then the Kerberos
    // ticket when there is one, then the credentials the sign-in prompt gives. rerouted is
    // set when the share is to be reached through its GVfs mount instead, which holds the
    // password the client would have to ask for.
    RemoteFailure SignIn(const SharePath &share, bool &rerouted);

    // The credentials the library is to show for a server and share (its auth callback).
    void CredentialsFor(const std::string &server, const std::string &share, std::string &user,
                        std::string &domain, std::string &password) const;

private:
    class Guard final {
    public:
        explicit Guard(Context &context);
        ~Guard();
        void finish(bool failed);

    private:
        Context &m_context;
        std::unique_lock<std::mutex> m_lock;
        bool m_finished = false;
    };

    static bool IsFailure(int result) { return result < 0; }
    static bool IsFailure(long result) { return result < 0; }
    template<class T>
    static bool IsFailure(T *result)
    {
        return result == nullptr;
    }

    RemoteFailure Probe(const SharePath &share, const Credentials &credentials, bool kerberos);
    RemoteFailure AskUntilAccepted(const SharePath &share);

    SMBCCTX *m_context = nullptr;
    bool m_broken = false;
    // Keyed by "host\share" in lower case.
    std::map<std::string, Credentials> m_signedIn;
    Credentials m_trying; // shown for any share while a sign-in is tried
};

// The failure an errno of the client stands for.
RemoteFailure FailureOfErrno(int error);

// smb://host/share/rest, every byte outside the unreserved characters of URLs escaped.
std::string ShareUrl(const SharePath &share);

} // namespace platform::smb
