#pragma once

#include "platform/sign_in.h"

#include <functional>
#include <set>
#include <string>

class QWidget;

// The window's answers when a share asks for a name and password: the password remembered
// for that share first, then the sign-in dialog; a password the user asked to remember is
// stored once the server has accepted it. UI thread (behind SignInQuestions).
class CSignInAnswers final {
public:
    explicit CSignInAnswers(std::function<QWidget *()> owner);

    platform::SignInAnswer ask(const platform::SignInRequest &request);
    void accepted(const platform::SignInRequest &request, const platform::Credentials &credentials);

private:
    std::function<QWidget *()> m_owner;
    std::set<std::string> m_toRemember;  // shares whose next accepted answer is stored
    platform::Credentials m_lastRefused; // fills the dialog after a refused saved password
};
