/*
 * Turns the recorded cause of a failed remote call into status text. Both public functions fetch
 * that cause and try SignInText first, so a sign-in problem reads the same for either call; only
 * denial and the general fallback are worded per call.
 */
#include "transfer/remote_failure_text.h"

#include "platform/remote_failure.h"
#include "transfer/engine_texts.h"

namespace {

const char *SignInText(platform::RemoteFailure failure)
{
    switch (failure) {
    case platform::RemoteFailure::SignInNeeded:
        return texts::kSignInNeeded;
    case platform::RemoteFailure::SignInRefused:
        return texts::kSignInRefused;
    case platform::RemoteFailure::SignInCancelled:
        return texts::kSignInCancelled;
    // Null tells the caller that the cause is not about sign-in and its own texts apply.
    default:
        return nullptr;
    }
}

} // namespace

const char *AttributesFailureText()
{
    const platform::RemoteFailure failure = platform::LastRemoteFailure();
    if (const char *signIn = SignInText(failure))
        return signIn;
    return failure == platform::RemoteFailure::Denied ? texts::kNoAttributesDenied
                                                      : texts::kNoAttributes;
}

const char *RemoteOpenFailureText()
{
    const platform::RemoteFailure failure = platform::LastRemoteFailure();
    if (const char *signIn = SignInText(failure))
        return signIn;
    return failure == platform::RemoteFailure::Denied ? texts::kRemoteOpenDenied
                                                      : texts::kRemoteOpenFailed;
}
