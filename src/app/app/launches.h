#pragma once

namespace platform::single_instance {
class Guard;
}

namespace app {

class Application;

// From now on each later launch that the guard receives goes to
// `on_second_instance` on the runtime, for the life of the process.
void accept_later_launches(Application& app, platform::single_instance::Guard& guard);

// Hands each link of the program's scheme among its own launch arguments to
// `on_open_url`, as a later launch's links would be.
void open_launch_links(Application& app);

}  // namespace app
