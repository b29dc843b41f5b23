#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_test {

// Starts `arguments` (the program path first) with the environment of this
// process changed by `environment`, its standard output and error on
// `output_fd` and no standard input; throws when it cannot start.
pid_t spawn(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment, int output_fd);

// A child program with its standard output and error read through one pipe.
class Process {
 public:
  // Runs `arguments` (the program path first) with the environment of this
  // process changed by `environment`.
  Process(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads output until it holds `text`; false when the program ended or
  // the guard against a hung program ran out first.
  bool wait_for_output(std::string_view text, std::chrono::seconds guard = std::chrono::seconds(60));
  const std::string& output() const { return output_; }

  void signal(int number) const;
  // The exit code; none when it did not exit normally within the guard
  // (it is then killed).
  std::optional<int> wait_exit(std::chrono::seconds guard = std::chrono::seconds(60));

 private:
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::optional<int> status_;
};

// Runs a command to its end and gives its output (xwininfo and the like).
std::string run_command(const std::vector<std::string>& arguments);

}  // namespace app_test
