#include "platform/folder_chooser/folder_chooser.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Asked from inside the main loop, which the chooser's dialog needs free,
// it answers at once instead of waiting for ever.
TEST(FolderChooserTest, OnTheMainLoopItFailsRatherThanWaitForItself) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct Call {
    GMainLoop* loop;
    std::optional<model::Result<std::optional<platform::folder_chooser::Chosen>>> answer;
  } call{loop, std::nullopt};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->answer.emplace(platform::folder_chooser::choose());
        g_main_loop_quit(call->loop);
        return G_SOURCE_REMOVE;
      },
      &call);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  ASSERT_TRUE(call.answer);
  ASSERT_FALSE(call.answer->ok());
  EXPECT_EQ(call.answer->error().text(), "The folder could not be added");
}

}  // namespace
