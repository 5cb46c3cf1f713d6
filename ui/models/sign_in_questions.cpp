/*
 * Passes sign-in questions and accepted credentials from the calling thread to two callbacks, run
 * through synchronous UI calls, while the object is registered as the platform's prompt.
 */
#include "ui/models/sign_in_questions.h"

#include "platform/ui_call.h"

SignInQuestions::SignInQuestions(Question question, Accepted accepted)
    : m_question(std::move(question))
    , m_accepted(std::move(accepted))
{
    platform::SetSignInPrompt(this);
}

SignInQuestions::~SignInQuestions()
{
    // A prompt installed later stays in place when this older one goes.
    if (platform::CurrentSignInPrompt() == this)
        platform::SetSignInPrompt(nullptr);
}

platform::SignInAnswer SignInQuestions::AskSignIn(const platform::SignInRequest &request)
{
    platform::SignInAnswer answer; // nobody to ask without a question
    // send returns once the question is answered, so capturing the locals by reference works.
    platform::UiCalls::instance().send([&] {
        if (m_question)
            answer = m_question(request);
    });
    return answer;
}

void SignInQuestions::SignInAccepted(const platform::SignInRequest &request,
                                     const platform::Credentials &credentials)
{
    if (!m_accepted)
        return;
    platform::UiCalls::instance().send([&] { m_accepted(request, credentials); });
}
