#pragma once

#include <string>

#include "app/identity/identity.h"
#include "platform/opener/opener.h"

namespace app {

class Application;

// Browser sign-in wired to this application: its store and pending attempt,
// the signed-in account, the page's events, the failure log, the main
// window, the desktop's opener and the monotonic clock. The state must exist.
identity::Context sign_in_context(Application& app);
// The same, opening the sign-in page with `opener`, which must outlive the
// context.
identity::Context sign_in_context(Application& app, platform::opener::Opener& opener);

// The sign-in task for one received link; `main` gives it to the shell as
// the deep-link hook.
void complete_sign_in(Application& app, const std::string& link);

}  // namespace app
