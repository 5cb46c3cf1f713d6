#pragma once

#include "platform/sign_in.h"

#include <functional>

// The sign-in prompt of the built-in SMB client for a program with a UI thread: a share's
// question for a name and password runs there through a synchronous UI call while the
// transfer waits, as the same-file question does. Installs itself as the platform's prompt
// for its lifetime.
//
// Threads: made and destroyed on the UI thread; AskSignIn and SignInAccepted are called by
// the transfer thread (or on the UI thread, where they run directly).
class SignInQuestions final : public platform::SignInPrompt {
public:
    // Runs on the UI thread and returns the user's answer.
    using Question = std::function<platform::SignInAnswer(const platform::SignInRequest &)>;
    // Runs on the UI thread once the server accepted what the question gave.
    using Accepted =
        std::function<void(const platform::SignInRequest &, const platform::Credentials &)>;

    explicit SignInQuestions(Question question, Accepted accepted = {});
    ~SignInQuestions() override;
    SignInQuestions(const SignInQuestions &) = delete;
    SignInQuestions &operator=(const SignInQuestions &) = delete;

    platform::SignInAnswer AskSignIn(const platform::SignInRequest &request) override;
    void SignInAccepted(const platform::SignInRequest &request,
                        const platform::Credentials &credentials) override;

private:
    Question m_question;
    Accepted m_accepted;
};
