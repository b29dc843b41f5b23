#include "app/app/launches.h"

#include "app/app/application.h"
#include "app/app/handlers.h"
#include "platform/single_instance/guard.h"

namespace app {

void accept_later_launches(Application& app, platform::single_instance::Guard& guard) {
  // A thread of its own: a second launch is answered however busy the
  // pools are.
  guard.listen(app.runtime().own_thread(), [&app](platform::single_instance::Launch launch) {
    on_second_instance(app, launch.arguments, launch.working_directory);
  });
}

void open_launch_links(Application& app) {
  const auto& arguments = app.arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (is_program_link(arguments[i])) on_open_url(app, arguments[i]);
  }
}

}  // namespace app
