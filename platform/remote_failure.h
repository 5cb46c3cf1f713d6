#pragma once

namespace platform {

// Why the last remote operation of this thread (Attributes, OpenRemote, SearchFolder) failed,
// for texts that tell a missing file from a refused sign-in. Set by every such operation;
// None after a success.
enum class RemoteFailure {
    None,
    Missing,         // no such file, folder, share or computer
    Denied,          // signed in, but this file or folder may not be read
    SignInNeeded,    // the share asks for a password and nobody could be asked
    SignInRefused,   // the server refused the name and password
    SignInCancelled, // the user cancelled the sign-in
    Broken,          // the connection failed or a call ran out of time
};

RemoteFailure LastRemoteFailure();
void SetLastRemoteFailure(RemoteFailure failure);

} // namespace platform
