/*
 * Takes one queue item through a start call to the workspace, the PUTs to object storage and a
 * completion call, or through its cancellation. The item is changed in place and saved along the
 * way, so that a later try can start again under the same operation key and skip the parts already
 * stored. Cancel requests are read from the store between the steps. Errors are returned as they
 * come; `judge` later decides between a retry and a final failure by their kind.
 */
#include "app/worker/process.h"

#include <algorithm>

#include "app/network/request.h"
#include "app/worker/cancel.h"
#include "app/worker/completion.h"
#include "app/worker/path_segment.h"
#include "app/worker/put.h"
#include "app/worker/upload_records.h"
#include "model/uuid.h"
#include "spool/spool.h"

namespace worker {
namespace {

// Without an operation UUID the item's own id serves, so repeated tries name the same operation.
// The members set here replace any of the same name in `fields`.
nlohmann::json start_body(const model::QueueItem& item, nlohmann::json fields) {
  nlohmann::json body = std::move(fields);
  body["operation_uuid"] = item.operation_uuid.value_or(item.id);
  body["file_name"] = item.file_name;
  body["file_size"] = item.file_size;
  body["content_type"] = item.content_type;
  body["checksum"] = item.checksum;
  body["part_checksums"] = item.part_checksums;
  return body;
}

// The cancel request, carried out; a file the workspace had completed
// first completes the item instead.
model::Status cancel_item(const Context& context, const store::Store& store, const model::Account& account,
                          model::QueueItem& item) {
  auto file = cancel(store, account, item);
  if (!file) return std::move(file).error();
  if (*file) return completed(context, store, item, **file);
  // No error and no file: the cancellation went through, and no completion is recorded.
  return {};
}

// Shared by a start call that finds the upload already completed and by the completion call. A
// missing file is an `Invalid` error, which `judge` takes as final. The request item is told of
// only after the completion has been recorded.
model::Status finish(const Context& context, const store::Store& store, model::QueueItem& item,
                     const std::optional<RemoteFile>& file, const std::optional<RequestItemOutcome>& outcome,
                     const char* missing_file) {
  if (!file) return model::Error::invalid(missing_file);
  if (auto done = completed(context, store, item, *file); !done) return done;
  notify_request_item(context, item, outcome);
  return {};
}

// A stored part's tag goes back to the workspace on completion; storage that
// gave none has not told us what it stored.
model::Status check_tag(const std::string& tag) {
  // A network error rather than `Invalid`, so `judge` allows another try while attempts remain.
  // The part is not recorded and will be sent again.
  if (tag.empty()) return model::Error::network("object storage accepted a part without naming it");
  return {};
}

// Puts each part that `parts` does not hold yet, saving each as it lands.
// Returns early, with success, when a cancel is requested.
model::Status put_parts(const Context& context, const store::Store& store, model::QueueItem& item,
                        const Transport& transport, const std::filesystem::path& copy) {
  const std::vector<std::string> checksums = item.part_checksums;
  // Declared outside the loop so that all parts of this try share one client.
  PartUploads uploads;
  for (std::size_t i = 0; i < checksums.size(); ++i) {
    // Read from the store each time, since the request can arrive while a part is being sent. The
    // early success does not mean that every part is stored: `process` reads the flag again before
    // it completes the upload.
    auto requested = store.cancellation_requested(item.account, item.id);
    if (!requested) return std::move(requested).error();
    if (*requested) return {};

    // Part numbers count from 1, while checksums, addresses and offsets count from 0.
    const std::uint64_t number = i + 1;
    const bool stored = std::any_of(item.parts.begin(), item.parts.end(),
                                    [number](const model::UploadPart& part) { return part.PartNumber == number; });
    if (stored) continue;
    auto address = transport.part_address(i);
    if (!address) return model::Error::invalid("An upload part is missing. Retry the upload");

    const std::uint64_t offset = i * model::part_size;
    // For a file of two and a half parts, index 2 starts at two parts and gets the remaining half.
    // The inner `min` keeps the unsigned subtraction from wrapping when the offset lies past the
    // end; the length is then 0.
    const std::uint64_t length = std::min(item.file_size - std::min(item.file_size, offset), model::part_size);
    auto tag = uploads.put(*address, checksums[i], offset, length, copy, item.content_type);
    if (!tag) return std::move(tag).error();
    if (auto usable = check_tag(*tag); !usable) return usable;

    item.parts.push_back({number, std::move(*tag)});
    // A resumed item may hold parts 1 and 3 when 2 lands at the end of the list; sorting restores
    // 1, 2, 3, the order in which the completion call sends them.
    std::stable_sort(item.parts.begin(), item.parts.end(),
                     [](const model::UploadPart& a, const model::UploadPart& b) { return a.PartNumber < b.PartNumber; });
    // Saved per part, so an interruption costs no more than the part being sent. If the save
    // fails, the try ends here.
    if (auto saved = store.save_progress(item); !saved) return saved;
    context.changed();
  }
  return {};
}

}  // namespace

model::Result<StartRequest> start_request(const model::QueueItem& item) {
  // Asked first: an item that has both a base version and a destination starts as a new version.
  if (item.version_of) {
    auto file = model::is_uuid(item.version_of->file_uuid) ? path_segment(item.version_of->file_uuid) : std::nullopt;
    if (!file) return model::Error::invalid("This Client or folder is unavailable");
    nlohmann::json fields = nlohmann::json::object();
    fields["base_version"] = item.version_of->base_version;
    return StartRequest{"/files/" + *file + "/uploads", std::move(fields)};
  }
  if (!item.destination) return model::Error::invalid("Choose a Client and folder");
  auto client = path_segment(item.destination->client_uuid);
  if (!client) return model::Error::invalid("This Client or folder is unavailable");
  return StartRequest{"/clients/" + *client + "/uploads", item.destination->upload_fields()};
}

model::Status process(const Context& context, const store::Store& store, const model::Account& account,
                      model::QueueItem& item) {
  // Comes before everything else, because `pass` also hands over failed items whose only business
  // is a cancel request; those must not start an upload.
  auto requested = store.cancellation_requested(item.account, item.id);
  if (!requested) return std::move(requested).error();
  if (*requested) return cancel_item(context, store, account, item);

  // Built before the state changes, so an item without a usable destination fails without being
  // marked as uploading and without a request.
  auto start = start_request(item);
  if (!start) return std::move(start).error();

  item.state = model::QueueState::Uploading;
  item.error.reset();
  if (auto saved = store.save(item); !saved) return saved;
  context.changed();

  auto started = network::request<Envelope>(account, network::Method::Post, start->path,
                                            start_body(item, std::move(start->fields)));
  if (!started) return std::move(started).error();
  Session& session = started->data;
  // Parts stored under another upload mean nothing to this one.
  if (item.session != session.uuid) item.parts.clear();
  // Saved before any bytes are sent: when the next try is given the same session it keeps the
  // recorded parts, and with another session it drops them.
  item.session = session.uuid;
  if (auto saved = store.save(item); !saved) return saved;

  // An earlier try may have completed the upload without receiving the answer; the item is then
  // recorded without sending the file again.
  if (session.status == "completed") {
    return finish(context, store, item, session.file, session.request_item, "The uploaded file could not be found");
  }
  if (session.status != "pending") return model::Error::invalid("This upload was cancelled. Add the file again to upload it");

  const auto copy = spool::copy_of(store, item);
  // One address for the whole file means a single PUT from offset 0, whose tag is not recorded.
  // Otherwise each part has its own address.
  if (session.transport.url) {
    auto whole = put(*session.transport.url, item.checksum, 0, item.file_size, copy, item.content_type);
    if (!whole) return std::move(whole).error();
  } else if (auto sent = put_parts(context, store, item, session.transport, copy); !sent) {
    return sent;
  }

  // Also catches the early return of `put_parts` on a cancel request; without this check an upload
  // with parts still missing would go on to completion.
  requested = store.cancellation_requested(item.account, item.id);
  if (!requested) return std::move(requested).error();
  if (*requested) return cancel_item(context, store, account, item);

  auto path = upload_path(session.uuid, "/complete");
  if (!path) return std::move(path).error();
  nlohmann::json body = nlohmann::json::object();
  body["parts"] = model::free_form(item.parts);
  auto confirmed = network::request<Envelope>(account, network::Method::Post, *path, body);
  if (!confirmed) return std::move(confirmed).error();
  return finish(context, store, item, confirmed->data.file, confirmed->data.request_item,
                "The server could not confirm this upload");
}

}  // namespace worker
