// A workspace answer and a page message are read into a JSON tree before
// anything else looks at them. This measures both reads on texts of empty
// objects, `[{},{},...]`, where every three bytes make a value of the tree,
// side by side with a plain nlohmann parse of the same text. Goal: each
// within a few plain parses.
//
// Usage: bench_network_answer_parse [answer objects (a 16 MiB answer)]
//                                   [message objects (300000, some 900 KB)] [rounds (5)]
//
// An answer of more than 1,000 objects is refused (a list past the bound of
// rows); the message is read whole, since a page message is bounded only by
// its nesting.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/network/client.h"
#include "app/network/request.h"
#include "platform/webview/bridge.h"
#include "statistics.h"

namespace {

using Clock = std::chrono::steady_clock;

// `count` empty objects between `before` and `after`.
std::string empty_objects(std::size_t count, const std::string& before, const std::string& after) {
  std::string text = before;
  text.reserve(before.size() + 3 * count + after.size());
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
  return text + after;
}

// The median of `rounds` runs of `work`, in milliseconds.
double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto started = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  return bench::median(times);
}

double plain_parse_ms(int rounds, const std::string& text) {
  return median_ms(rounds, [&] {
    if (nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false).is_discarded()) std::abort();
  });
}

void report(const char* what, std::size_t objects, const std::string& text, double read, double plain) {
  std::printf("%s of %zu empty objects (%.2f MiB): median %.2f ms; plain parse %.2f ms; %.4g plain parses\n", what,
              objects, static_cast<double>(text.size()) / (1 << 20), read, plain, read / plain);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t answer_objects =
      argc > 1 ? std::strtoull(argv[1], nullptr, 10) : (network::answer_limit - 2) / 3;
  const std::size_t message_objects = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 300'000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  const std::string answer = empty_objects(answer_objects, "[", "]");
  bool refused = false;
  const double answer_read = median_ms(rounds, [&] { refused = !network::read_answer<nlohmann::json>(answer).ok(); });
  report(refused ? "answer, refused," : "answer, read,", answer_objects, answer, answer_read,
         plain_parse_ms(rounds, answer));

  const std::string message =
      empty_objects(message_objects, R"({"command":"browse_clients","args":{"query":"","page":0,"rows":[)", "]}}");
  const double read = median_ms(rounds, [&] {
    if (!platform::webview::read_command_message(message)) std::abort();
  });
  report("page message, read,", message_objects, message, read, plain_parse_ms(rounds, message));
  return 0;
}
