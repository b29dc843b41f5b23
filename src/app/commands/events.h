#pragma once

namespace commands {

class Host;

// "desktop:changed" to the page, without payload: it loads the snapshot
// again. A failure to send is never reported.
void emit_changed(Host& host);

}  // namespace commands
