#pragma once

// The status text of a remote call that failed, from the cause the file system gave
// (platform::LastRemoteFailure on the calling thread): a refused sign-in reads differently
// from a missing file.
const char *AttributesFailureText();
const char *RemoteOpenFailureText();
