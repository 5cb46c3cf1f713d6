#pragma once

#include "platform/sign_in.h"

#include <optional>
#include <string>

// Passwords the user asked to remember, in the desktop's secret store (the Secret Service
// of GNOME Keyring or KWallet, through QtKeychain), one entry per host and share. Never in
// the queue file, the settings or the log.
//
// Threads: UI thread. Each call waits for the store's answer, at most kStoreWait, running
// the event loop meanwhile.
namespace saved_passwords {

std::optional<platform::Credentials> Read(const std::string &host, const std::string &share);
// False when the store refused or did not answer.
bool Write(const std::string &host, const std::string &share,
           const platform::Credentials &credentials);

} // namespace saved_passwords
