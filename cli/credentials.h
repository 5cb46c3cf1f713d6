#pragma once

#include "platform/sign_in.h"

#include <string>

// Where harbrook-cli gets a name and password when a share asks for one.
namespace cli {

// Reads a credentials file in the form mount.cifs and smbclient use: lines "username=NAME",
// "password=SECRET" and "domain=DOMAIN" (blank lines and lines starting with # are skipped).
// A file that other users can read is refused: it holds a password. Returns an error text,
// empty on success.
std::string ReadCredentialsFile(const std::string &path, platform::Credentials &credentials);

// Asks on the terminal (stderr for the questions, stdin for the answers) for the name, the
// domain and, without echo, the password of \\host\share. Cancelled on an empty name or at
// the end of input.
platform::SignInAnswer AskSignInOnTerminal(const platform::SignInRequest &request);

} // namespace cli
