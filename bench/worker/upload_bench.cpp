// One large item uploaded in 5 MiB parts by the upload worker, in a process
// of its own, to object storage on the loopback interface, against `curl -T`
// of the same bytes to the same server in the same run; with the worker's
// resident memory before the upload and at its peak.
//
// Usage: bench_worker_upload [size in MiB (1024)] [folder (/tmp)] [rounds (5)]
// Goals: the worker's throughput at least 0.8 of curl's; its peak resident
// memory at most 32 MiB above its idle size.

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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "bench_data.h"
#include "config/build_settings.h"
#include "model/account.h"
#include "model/encoding.h"
#include "spool/spool.h"
#include "store/store.h"
#include "support/test_certificates.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string workspace_host = "workspace.test";
const std::string storage_host = std::string("bucket.") + config::storage_domain;
const std::string client_uuid = "2f1c5a7e-8d4b-4c1e-9a3f-6b2d8e7c1f40";
const std::string session_uuid = "11111111-2222-4333-8444-555555555555";

// Object storage that reads each body as it arrives, checks its checksum
// and keeps nothing, plus the two workspace calls of an upload.
class Server {
 public:
  explicit Server(std::size_t parts)
      : certificates_(test_support::TestCertificates::make({workspace_host, "*." + std::string(config::storage_domain)})),
        http_(certificates_.server.get(), certificates_.server_key.get()) {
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
      return;
    }
    response.set_header("ETag", "\"" + model::hex({sum, 16}) + "\"");
  }

  test_support::TestCertificates certificates_;
  httplib::SSLServer http_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::uint64_t> received_{0};
  std::atomic<int> refused_{0};
};

// Runs the program to its end; its standard output, or none when it failed.
std::optional<std::string> run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (failed != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

long value_of(const std::string& output, const std::string& key) {
  auto at = output.find(key + "=");
  return at == std::string::npos ? -1 : std::atol(output.c_str() + at + key.size() + 1);
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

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
    model::Account account;
    account.user_uuid = "7d3f0c8e-2b1a-4e5f-9c6d-0a1b2c3d4e5f";
    account.tenant_id = "bench";
    const std::size_t parts = (size + (5u << 20) - 1) / (5u << 20);
    Server server(parts);
    model::Account signed_in = account;
    signed_in.origin = server.origin();

    auto store = store::Store::open(temp / "data");
    if (!store || !bench::write_noise(temp / "source.pdf", size)) return;
    const std::string ca = (temp / "ca.pem").string();
    if (FILE* file = std::fopen(ca.c_str(), "w")) {
      std::fputs(server.ca_pem().c_str(), file);
      std::fclose(file);
    }
    const std::string workspace_resolve = workspace_host + ":" + std::to_string(server.port()) + ":127.0.0.1";
    const std::string storage_resolve = storage_host + ":" + std::to_string(server.port()) + ":127.0.0.1";
    model::Destination destination;
    destination.client_uuid = client_uuid;
    destination.destination = "root";

    // One round: a new item uploaded by the worker, then the same bytes sent
    // by curl, then the deletion of a copy of that size timed.
    struct Round {
      double worker = 0, curl = 0, deletion = 0;
      std::string output;
      model::QueueItem item;
    };
    const auto upload_round = [&]() -> std::optional<Round> {
      Round round;
      auto item = spool::capture(*store, signed_in.id(), temp / "source.pdf");
      if (!item) return std::nullopt;
      item->destination = destination;
      if (!store->insert(*item)) return std::nullopt;
      const std::uint64_t at_start = server.received();
      auto started = Clock::now();
      auto output = run({WORKER_DRIVER, "--data", (temp / "data").string(), "--origin", server.origin(), "--user",
                         account.user_uuid, "--tenant", account.tenant_id, "--ca", ca, "--resolve", workspace_resolve,
                         "--resolve", storage_resolve, "--report-memory"});
      round.worker = seconds(Clock::now() - started);
      auto uploaded = store->item(signed_in.id(), item->id);
      if (!output || !uploaded || uploaded->state != model::QueueState::Completed || server.refused() != 0 ||
          server.received() - at_start != size) {
        std::fprintf(stderr, "the worker did not upload the item\n%s\n", output.value_or("").c_str());
        return std::nullopt;
      }
      round.output = std::move(*output);
      round.item = std::move(*uploaded);

      // The worker deleted its spool copy on completion; curl sends the same
      // bytes from a copy written again in its place.
      if (!bench::write_noise(item->spool, size)) return std::nullopt;
      const std::uint64_t before = server.received();
      started = Clock::now();
      auto sent = run({"curl", "--silent", "--show-error", "--fail", "--output", "/dev/null", "--cacert", ca,
                       "--resolve", storage_resolve, "-H", "Content-Type: application/pdf", "-H",
                       "x-amz-checksum-sha256: " + item->checksum, "-T", item->spool.string(),
                       server.storage("/whole")});
      round.curl = seconds(Clock::now() - started);
      if (!sent || server.received() - before != size) {
        std::fprintf(stderr, "curl did not upload the file\n");
        return std::nullopt;
      }

      // The worker deletes its spool copy as the item completes and curl
      // deletes nothing: what that deletion costs on this disk, timed on the
      // copy curl sent (written and synced as the spool copy was).
      started = Clock::now();
      if (!fs::remove(item->spool)) return std::nullopt;
      round.deletion = seconds(Clock::now() - started);
      return round;
    };

    std::vector<Round> results;
    for (int n = 0; n < rounds; ++n) {
      auto round = upload_round();
      if (!round) return;
      results.push_back(std::move(*round));
    }
    const model::QueueItem* uploaded = &results.back().item;

    // What every part costs besides its bytes: the item saved with the
    // part's tag (a committed transaction) and the cancel flag read before
    // the next part, on the same disk as the run above.
    std::vector<double> saves, flags;
    model::QueueItem progress = *uploaded;
    for (int round = 0; round < 30; ++round) {
      progress.parts.push_back({static_cast<std::uint64_t>(round + 1), "\"9b2cf535f27731c974343645a3985328\""});
      auto at = Clock::now();
      if (!store->save_progress(progress)) return;
      saves.push_back(seconds(Clock::now() - at) * 1000);
      at = Clock::now();
      if (!store->cancellation_requested(signed_in.id(), uploaded->id)) return;
      flags.push_back(seconds(Clock::now() - at) * 1000);
    }
    std::sort(saves.begin(), saves.end());
    std::sort(flags.begin(), flags.end());
    const double save_ms = saves[saves.size() / 2];
    const double flag_ms = flags[flags.size() / 2];
    // Each round's worker against its own curl, and the median of these
    // ratios: the machine's load changes between rounds more than within one.
    const auto median = [](std::vector<double> values) {
      std::sort(values.begin(), values.end());
      return values[values.size() / 2];
    };
    std::vector<double> ratios, without_deletion, worker_times, curl_times, deletions;
    std::printf("upload of %llu MiB in %zu parts, %zu rounds\n", static_cast<unsigned long long>(mib), parts,
                results.size());
    for (const Round& round : results) {
      ratios.push_back(round.curl / round.worker);
      without_deletion.push_back(round.curl / (round.worker - round.deletion));
      worker_times.push_back(round.worker);
      curl_times.push_back(round.curl);
      deletions.push_back(round.deletion);
      std::printf("round: worker %.2f s, curl -T %.2f s, ratio %.2f; deleting a copy %.2f s\n", round.worker,
                  round.curl, ratios.back(), round.deletion);
    }
    const double curl_rate = static_cast<double>(mib) / median(curl_times);
    const double part_ms = 5.0 / curl_rate * 1000;
    // The largest growth of any round's worker.
    long idle = 0, peak = 0;
    for (const Round& round : results) {
      const long round_idle = value_of(round.output, "idle_rss_kib");
      const long round_peak = value_of(round.output, "peak_rss_kib");
      if (round_peak - round_idle >= peak - idle) idle = round_idle, peak = round_peak;
    }
    std::printf("worker: %.2f s, curl -T: %.2f s (medians; the worker's whole process: start, parts, completion)\n",
                median(worker_times), median(curl_times));
    std::printf("throughput ratio worker/curl: %.2f (median of the rounds' ratios; goal >= 0.80)\n", median(ratios));
    std::printf("the same without the worker's deletion of its spool copy (%.2f s here): %.2f\n", median(deletions),
                median(without_deletion));
    std::printf("per part beside its bytes: save %.1f ms, cancel flag %.1f ms (medians); at curl's rate a part takes "
                "%.1f ms, so these alone cap the ratio at %.2f\n",
                save_ms, flag_ms, part_ms, part_ms / (part_ms + save_ms + flag_ms));
    std::printf("worker resident memory: idle %.1f MiB, peak %.1f MiB, growth %.1f MiB (goal <= 32)\n", idle / 1024.0,
                peak / 1024.0, (peak - idle) / 1024.0);
    status = 0;
  }();
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return status;
}
