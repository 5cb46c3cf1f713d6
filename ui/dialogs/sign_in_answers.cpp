/*
 * Chooses the credentials for a share: a saved entry on the first request, the dialog if there is
 * none or the server refused. ask notes what it gave and whether to remember it; accepted later
 * clears those notes and saves if asked to.
 */
#include "ui/dialogs/sign_in_answers.h"

#include "ui/dialogs/saved_passwords.h"
#include "ui/dialogs/sign_in_dlg.h"

namespace {

std::string keyOf(const platform::SignInRequest &request)
{
    return request.host + "\\" + request.share;
}

} // namespace

CSignInAnswers::CSignInAnswers(std::function<QWidget *()> owner)
    : m_owner(std::move(owner))
{}

platform::SignInAnswer CSignInAnswers::ask(const platform::SignInRequest &request)
{
    using Reason = platform::SignInRequest::Reason;
    platform::Credentials known;
    if (request.reason == Reason::PasswordNeeded) {
        if (auto saved = saved_passwords::Read(request.host, request.share)) {
            // Copied before the move below, so that after a refusal the dialog can start with this
            // name and domain.
            m_lastRefused = *saved;
            m_toRemember.erase(keyOf(request));
            return {platform::SignInAnswer::Kind::Given, std::move(*saved)};
        }
    } else {
        // Reading the store again could return the password just refused.
        known = {m_lastRefused.user, m_lastRefused.domain, {}};
    }
    const SignInDialogAnswer answer = RunSignInDialog(request, known, m_owner());
    if (answer.answer.kind == platform::SignInAnswer::Kind::Given) {
        m_lastRefused = answer.answer.credentials;
        if (answer.remember)
            m_toRemember.insert(keyOf(request));
        else
            m_toRemember.erase(keyOf(request));
    }
    return answer.answer;
}

void CSignInAnswers::accepted(const platform::SignInRequest &request,
                              const platform::Credentials &credentials)
{
    m_lastRefused = {};
    // erase returns 1 only for a share whose latest answer came from the dialog with remember
    // ticked.
    if (m_toRemember.erase(keyOf(request)) != 0)
        saved_passwords::Write(request.host, request.share, credentials);
}
