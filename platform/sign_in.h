#pragma once

#include <string>

namespace platform {

// A name and password for a share. Held in memory only: the built-in SMB client keeps the
// accepted ones for the rest of the process, so the files of a tree do not ask again.
struct Credentials {
    std::string user;
    std::string domain; // empty: the server's own
    std::string password;
    bool operator==(const Credentials &) const = default;
};

struct SignInRequest {
    enum class Reason {
        PasswordNeeded, // guest and the Kerberos ticket were refused
        Refused,        // the server refused the credentials given last time
    };
    std::string host;
    std::string share;
    Reason reason = Reason::PasswordNeeded;
};

struct SignInAnswer {
    enum class Kind {
        Given,       // try these credentials
        Cancelled,   // the user declined
        Unavailable, // nobody can be asked (no window, no terminal, no credentials file)
    };
    Kind kind = Kind::Unavailable;
    Credentials credentials;
};

// Who answers when a share asks for a name and password: the window's dialog, the cli's
// credentials file or terminal.
//
// Threads: called on the transfer thread, outside any call into the client; Ask may block
// until the user has answered.
class SignInPrompt {
public:
    virtual ~SignInPrompt() = default;
    virtual SignInAnswer AskSignIn(const SignInRequest &request) = 0;
    // The server accepted the credentials that the last answer for host and share gave.
    virtual void SignInAccepted(const SignInRequest &request, const Credentials &credentials) = 0;
};

// Installs the prompt for sign-ins from now on; null: nobody can be asked. The object must
// outlive every transfer that may ask.
void SetSignInPrompt(SignInPrompt *prompt);
SignInPrompt *CurrentSignInPrompt();

// Forgets every credential the client accepted in this process (tests).
void ForgetAcceptedSignIns();

} // namespace platform
