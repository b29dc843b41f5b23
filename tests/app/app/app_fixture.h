#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app/application.h"
#include "app/app/setup.h"
#include "fake_shell.h"
#include "support/temp_dir.h"

namespace app_test {

// An application over a fake shell, with its folders in a fresh temporary
// folder.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() = default;
  // On a runtime of the program's own size rather than a small one.
  struct ProgramRuntime {};
  explicit AppFixture(ProgramRuntime) : runtime_() {}
  // On a small runtime whose growing pools start their threads with
  // `start_thread`.
  explicit AppFixture(app::BlockingPool::ThreadStarter start_thread) : runtime_(2, {2, 2}, std::move(start_thread)) {}

  app::Folders folders() const {
    return {temp_.path() / "data", temp_.path() / "data" / "logs", temp_.path() / "instance"};
  }

  app::Application& make_app(std::vector<std::string> arguments = {"/usr/bin/corvanta-desktop"}) {
    app_ = std::make_unique<app::Application>(shell_, runtime_, folders(), std::move(arguments), hooks_);
    return *app_;
  }

  // A started application: set-up ran and succeeded.
  app::Application& started_app(std::vector<std::string> arguments = {"/usr/bin/corvanta-desktop"}) {
    auto& app = make_app(std::move(arguments));
    auto failure = app::setup(app);
    EXPECT_FALSE(failure) << *failure;
    return app;
  }

  test_support::TempDir temp_;
  FakeShell shell_;
  app::Hooks hooks_;
  // Declared after what its tasks use, so that it is joined first.
  app::Runtime runtime_{2, {2, 2}};
  std::unique_ptr<app::Application> app_;
};

}  // namespace app_test
