// One large item uploaded in 5 MiB parts by the upload worker, running in this
// process on a thread of its own as the program runs it, to object storage on
// the loopback interface, against `curl -T` of the same bytes to the same
// server in the same run. Per part, it also shows what the worker spends
// between one part's answer and the next part's first byte, split at the
// moment the part's save returns.
//
// Usage: bench_worker_upload [size in MiB (1024)] [folder (/tmp)] [rounds (5)]
// Goals: the worker's throughput at least 0.85 of curl's (the median of the
// rounds' ratios); its peak resident memory at most 32 MiB above its size
// before the upload.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "app/network/credential.h"
#include "app/network/test_seam.h"
#include "app/worker/pass.h"
#include "bench_data.h"
#include "config/build_settings.h"
#include "model/account.h"
#include "model/encoding.h"
#include "spool/spool.h"
#include "statistics.h"
#include "store/store.h"
#include "support/memory_keychain.h"
#include "support/test_certificates.h"

extern char** environ;

namespace {

using bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string workspace_host = "workspace.test";
const std::string storage_host = std::string("bucket.") + config::storage_domain;
const std::string client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
const std::string session_uuid = "11111111-2222-4333-8444-555555555555";

// When each part's PUT reached the server and was answered, and when the
// worker told the page of a change (after each part's save, among others).
class Timeline {
 public:
  enum class Kind { PutArrived, PutAnswered, Changed };
  struct Event {
    Clock::time_point at;
    Kind kind;
  };

  void mark(Kind kind) {
    const auto at = Clock::now();
    std::lock_guard lock(mutex_);
    events_.push_back({at, kind});
  }
  std::vector<Event> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

// Object storage that reads each body as it arrives, checks its checksum
// and keeps nothing, plus the two workspace calls of an upload.
class Server {
 public:
  Server(std::size_t parts, Timeline& timeline)
      : certificates_(test_support::TestCertificates::make({workspace_host, "*." + std::string(config::storage_domain)})),
        http_(certificates_.server.get(), certificates_.server_key.get()),
        timeline_(timeline) {
    http_.Put(".*", [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) { store(request, response, reader); });
    http_.Post("/api/v1/clients/.*/uploads", [this, parts](const httplib::Request&, httplib::Response& response) {
      nlohmann::json urls = nlohmann::json::object();
      for (std::size_t n = 1; n <= parts; ++n) urls[std::to_string(n)] = storage("/parts/" + std::to_string(n));
      nlohmann::json data = {{"uuid", session_uuid}, {"status", "pending"}, {"transport", {{"parts", urls}}}};
      response.set_content(nlohmann::json{{"data", data}}.dump(), "application/json");
    });
    http_.Post("/api/v1/uploads/.*/complete", [](const httplib::Request&, httplib::Response& response) {
      nlohmann::json data = {{"uuid", session_uuid}, {"status", "completed"}, {"file", {{"web_url", "https://x/f"}}}};
      response.set_content(nlohmann::json{{"data", data}}.dump(), "application/json");
    });
    // As object storage does, and unlike the library's default of 5.
    http_.set_keep_alive_max_count(10'000);
    // As servers do: the library's default lets Nagle hold the body of an
    // answer back behind its head until the client's delayed ACK, 40 ms here.
    http_.set_tcp_nodelay(true);
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~Server() {
    http_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string origin() const { return "https://" + workspace_host + ":" + std::to_string(port_); }
  std::string storage(const std::string& path) const {
    return "https://" + storage_host + ":" + std::to_string(port_) + path;
  }
  std::string ca_pem() const { return certificates_.ca_pem(); }
  std::uint64_t received() const { return received_; }
  int refused() const { return refused_; }

 private:
  void store(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
    timeline_.mark(Timeline::Kind::PutArrived);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
    std::uint64_t bytes = 0;
    reader([&](const char* data, std::size_t length) {
      EVP_DigestUpdate(digest, data, length);
      bytes += length;
      return true;
    });
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(digest, sum, &size);
    EVP_MD_CTX_free(digest);
    received_ += bytes;
    if (request.get_header_value("x-amz-checksum-sha256") != model::base64({sum, size})) {
      ++refused_;
      response.status = 400;
    } else {
      response.set_header("ETag", "\"" + model::hex({sum, 16}) + "\"");
    }
    timeline_.mark(Timeline::Kind::PutAnswered);
  }

  test_support::TestCertificates certificates_;
  httplib::SSLServer http_;
  Timeline& timeline_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::uint64_t> received_{0};
  std::atomic<int> refused_{0};
};

struct NoProbe : open_files::OpenFiles {
  open_files::Presence presence(const std::filesystem::path&) override { return open_files::Presence::Unsure; }
};

// Runs the program to its end; whether it succeeded.
bool run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A line "Name:   1234 kB" of /proc/self/status, in KiB.
long status_kib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// Sets the peak resident size back to the present one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }
double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Runs `work` on `thread` and waits for it.
void on(asio::thread_pool& thread, const std::function<void()>& work) {
  std::promise<void> done;
  asio::post(thread, [&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const std::uint64_t size = mib << 20;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::string pattern = (base / "corvanta-upload-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path temp = pattern;
  int status = 1;
  [&] {
    const std::size_t parts = (size + model::part_size - 1) / model::part_size;
    Timeline timeline;
    Server server(parts, timeline);
    model::Account account;
    account.origin = server.origin();
    account.user_uuid = "7d3f0c8e-2b1a-4e5f-9c6d-0a1b2c3d4e5f";
    account.tenant_id = "bench";

    const std::string ca = (temp / "ca.pem").string();
    std::ofstream(ca) << server.ca_pem();
    const std::string storage_resolve = storage_host + ":" + std::to_string(server.port()) + ":127.0.0.1";
    test_support::MemoryKeychain keychain;
    network::testing::set_overrides(network::testing::Overrides{
        .ca_file = ca,
        .resolve = {workspace_host + ":" + std::to_string(server.port()) + ":127.0.0.1", storage_resolve},
        .keychain = &keychain,
    });
    auto credential = network::credential(account);
    if (!credential || !credential->set_password("t0ken-for-tests")) return;

    auto store = store::Store::open(temp / "data");
    if (!store || !bench::write_noise(temp / "source.pdf", size)) return;
    model::Destination destination;
    destination.client_uuid = client_uuid;
    destination.destination = "root";

    // The worker's passes get a thread of their own, as in the program, and
    // its jobs in the background another. Each round waits for those jobs
    // after the pass, timing them apart, so that none runs beside curl.
    asio::thread_pool worker_thread(1);
    asio::thread_pool background(1);
    std::atomic<std::int64_t> background_ns{0};
    NoProbe probe;
    worker::Context context{
        .account = [&account]() -> model::Result<model::Account> { return account; },
        .notify = [](const std::string&, const std::string&) {},
        .changed = [&timeline] { timeline.mark(Timeline::Kind::Changed); },
        .wall_clock = [] {
          return static_cast<std::uint64_t>(
              std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count());
        },
        .in_background =
            [&](std::function<void()> job) {
              asio::post(background, [&background_ns, job = std::move(job)] {
                const auto at = Clock::now();
                job();
                background_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - at).count();
              });
            },
    };
    const auto started = Clock::now();
    worker::Worker worker(context, *store, probe, [started] {
      return std::chrono::duration_cast<worker::Worker::Duration>(Clock::now() - started);
    });

    // One round: a new item uploaded by one pass of the worker, then the same
    // bytes sent by curl, then the deletion of a copy of that size timed.
    struct Round {
      double worker = 0, curl = 0, deletion = 0, in_background = 0;
      long idle_kib = 0, peak_kib = 0;
      std::vector<double> after_answer, before_next;
    };
    const auto upload_round = [&]() -> std::optional<Round> {
      Round round;
      auto item = spool::capture(*store, account.id(), temp / "source.pdf");
      if (!item) return std::nullopt;
      item->destination = destination;
      if (!store->insert(*item)) return std::nullopt;
      const std::uint64_t at_start = server.received();
      timeline.take();
      on(worker_thread, [&] {
        reset_peak();
        round.idle_kib = status_kib("VmRSS");
        const auto at = Clock::now();
        worker.pass();
        round.worker = seconds(Clock::now() - at);
        round.peak_kib = status_kib("VmHWM");
      });
      on(background, [] {});
      round.in_background = static_cast<double>(background_ns.exchange(0)) / 1e9;
      auto uploaded = store->item(account.id(), item->id);
      if (!uploaded || uploaded->state != model::QueueState::Completed || server.refused() != 0 ||
          server.received() - at_start != size) {
        std::fprintf(stderr, "the worker did not upload the item\n");
        return std::nullopt;
      }

      // Between each part's answer and the next part's arrival: the first
      // change told after the answer is that part's save.
      const auto events = timeline.take();
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != Timeline::Kind::PutAnswered) continue;
        std::size_t saved = i + 1;
        while (saved < events.size() && events[saved].kind != Timeline::Kind::Changed) ++saved;
        std::size_t next = saved + 1;
        while (next < events.size() && events[next].kind != Timeline::Kind::PutArrived) ++next;
        if (next >= events.size()) continue;
        round.after_answer.push_back(milliseconds(events[saved].at - events[i].at));
        round.before_next.push_back(milliseconds(events[next].at - events[saved].at));
      }

      // The worker deleted its spool copy on completion; curl sends the same
      // bytes from a copy written again in its place.
      if (!bench::write_noise(item->spool, size)) return std::nullopt;
      const std::uint64_t before = server.received();
      const auto at = Clock::now();
      const bool sent = run({"curl", "--silent", "--show-error", "--fail", "--output", "/dev/null", "--cacert", ca,
                             "--resolve", storage_resolve, "-H", "Content-Type: application/pdf", "-H",
                             "x-amz-checksum-sha256: " + item->checksum, "-T", item->spool.string(),
                             server.storage("/whole")});
      round.curl = seconds(Clock::now() - at);
      if (!sent || server.received() - before != size) {
        std::fprintf(stderr, "curl did not upload the file\n");
        return std::nullopt;
      }

      // What deleting a copy of this size costs on this disk, timed on the
      // copy curl sent (written and synced as the spool copy was).
      const auto deleting = Clock::now();
      if (!fs::remove(item->spool)) return std::nullopt;
      round.deletion = seconds(Clock::now() - deleting);
      return round;
    };

    std::vector<Round> results;
    for (int n = 0; n < rounds; ++n) {
      auto round = upload_round();
      if (!round) return;
      results.push_back(std::move(*round));
    }

    std::printf("upload of %llu MiB in %zu parts, %zu rounds\n", static_cast<unsigned long long>(mib), parts,
                results.size());
    std::vector<double> ratios, worker_times, curl_times, deletions, after_answer, before_next;
    long idle = 0, peak = 0;
    for (const Round& round : results) {
      ratios.push_back(round.curl / round.worker);
      worker_times.push_back(round.worker);
      curl_times.push_back(round.curl);
      deletions.push_back(round.deletion);
      after_answer.insert(after_answer.end(), round.after_answer.begin(), round.after_answer.end());
      before_next.insert(before_next.end(), round.before_next.begin(), round.before_next.end());
      if (round.peak_kib - round.idle_kib >= peak - idle) idle = round.idle_kib, peak = round.peak_kib;
      const auto sum = [](const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); };
      std::printf("round: worker %.2f s (then %.2f s in the background), curl -T %.2f s, ratio %.2f; per part: answer "
                  "to save %.2f ms, save to next part %.2f ms (medians; %.2f s and %.2f s in all); deleting a copy "
                  "%.2f s\n",
                  round.worker, round.in_background, round.curl, ratios.back(), median(round.after_answer),
                  median(round.before_next), sum(round.after_answer) / 1000, sum(round.before_next) / 1000,
                  round.deletion);
    }
    const double part_ms = 5.0 / (static_cast<double>(mib) / median(curl_times)) * 1000;
    const double gap_ms = median(after_answer) + median(before_next);
    std::printf("worker: %.2f s, curl -T: %.2f s (medians; the worker's pass: start call, parts, completion)\n",
                median(worker_times), median(curl_times));
    std::printf("throughput ratio worker/curl: %.2f (median of the rounds' ratios; goal >= 0.85)\n", median(ratios));
    std::printf("per part between its answer and the next part's arrival: %.2f ms to the save's end, %.2f ms from "
                "there (medians); at curl's rate a part takes %.1f ms, so these alone cap the ratio at %.2f\n",
                median(after_answer), median(before_next), part_ms, part_ms / (part_ms + gap_ms));
    std::printf("deleting a copy of that size on this disk: %.2f s (median)\n", median(deletions));
    std::printf("resident memory during the pass (worker and server): before %.1f MiB, peak %.1f MiB, growth %.1f MiB "
                "(goal <= 32)\n",
                idle / 1024.0, peak / 1024.0, (peak - idle) / 1024.0);
    status = 0;
  }();
  network::testing::set_overrides(std::nullopt);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
