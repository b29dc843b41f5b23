#pragma once

namespace test_support {

// A port on 127.0.0.1 that nothing listens on: one the system just handed
// out and took back, so a connection to it is refused at once.
int closed_port();

}  // namespace test_support
