// One client per profile on Linux. WebKit cannot run two network processes on one data folder, so the
// first client to use a profile's data folder holds a lock in it for as long as it runs, and listens
// on a socket beside the lock. A later start on the same folder asks it to raise its window, and then
// ends; two different data folders are two profiles and run side by side.
#pragma once

#include "base/result.h"
#include "shell/window.h"

#include <memory>
#include <string>

namespace korvid::shell {
struct Backend;
}

namespace korvid::shell::gtk {

// The running client's hold on its profile: the lock and the socket it answers on.
class ProfileInstance;

enum class ProfileClaim {
    first,       // this client runs the profile; the backend keeps the hold
    handed_over, // another client runs it, has raised its window and shows the same service
};

// Claims `data_folder` for this client, about to show `webview`. A running client that shows another
// service raises its window but keeps it as it is: this start then fails with a report that says so. A
// running client that does not answer fails this start too. A folder that cannot hold the lock is used
// without one, as before (the engine reports what it cannot use).
[[nodiscard]] Result<ProfileClaim> claim_profile(Backend& backend, const std::string& data_folder,
                                                 const WebviewDescription& webview);

} // namespace korvid::shell::gtk
