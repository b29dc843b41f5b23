/*
 * Takes a workspace file to an opened local copy, with the file's turn held from the first look at
 * its session to the end. The recorded session is asked first, then the workspace, and only when
 * neither settles on the existing copy is a new session begun, downloaded, marked and recorded. A
 * failure on the way withdraws the new session and gives the caller its cause.
 */
#include "app/commands/open_for_editing.h"

#include "app/commands/host.h"
#include "app/commands/events.h"
#include "app/commands/destination.h"
#include "app/commands/editable_file.h"
#include "app/commands/file_turns.h"
#include "app/commands/open_local.h"
#include "app/network/download.h"
#include "app/network/request.h"
#include "editing/saving.h"
#include "editing/sessions.h"
#include "links/mark_downloaded.h"
#include "model/uuid.h"

namespace commands {
namespace {

// Downloads the new copy, marks it with the workspace it came from and records
// it; the first failure is returned.
model::Result<model::EditSession> prepare(const store::Store& store, const model::Account& account,
                                            const model::EditSession& session, const EditableFile& latest,
                                            network::StallLimit limit) {
  if (auto fetched = network::download(latest.download_url, session.local_path, account, download_limit(latest), limit);
      !fetched) {
    return std::move(fetched).error();
  }
  // Marked before it is recorded as opened, so a copy that could not be marked is never handed to
  // a program.
  if (auto marked = links::mark_downloaded(session.local_path, account.origin); !marked) {
    return std::move(marked).error();
  }
  return editing::opened(store, account.id(), session.id);
}

}  // namespace

model::Status open_for_editing(Host& host, const std::string& file, const model::Destination& destination,
                               open_files::OpenFiles& probe, network::StallLimit limit) {
  // Checked before the id becomes part of the turn's key and of the request path below.
  if (!model::is_uuid(file)) return unavailable();
  if (auto valid = validate_destination(destination); !valid) return valid;
  auto account = host.account();
  if (!account) return std::move(account).error();
  const std::string account_id = account->id();
  const store::Store& store = host.store();

  // Taken before the session is looked up: a second call for this file then sees the session the
  // first one left. It is held until return, download included.
  FileTurn turn(account_id, file);
  auto existing = editing::open_session_for(store, account_id, file);
  if (!existing) return std::move(existing).error();
  // Dereferences the session, so it may be called only where `*existing` is known to hold one.
  const auto reopen = [&] { return open_local(host, editing::copy_of(store, **existing)); };
  // A copy that holds work is opened without asking the workspace, so no newer version can replace
  // it.
  if (*existing && editing::holds_work(store, **existing)) return reopen();

  auto answer = network::request<EditEnvelope>(*account, network::Method::Get, "/files/" + file + "/edit");
  if (!answer) {
    // With a copy at hand any failed request, a 409 too, opens that copy; the 409 text below is
    // for a file without one.
    if (*existing) return reopen();
    if (answer.error().is(model::Error::Kind::Api) && answer.error().status() == 409) {
      return model::Error::invalid("This document is part of a signature request or approval, so it can't be edited");
    }
    return std::move(answer).error();
  }
  const EditableFile& latest = answer->data;

  if (*existing) {
    auto replaced = editing::replace_if_stale(store, account_id, (*existing)->id, latest.version, probe);
    if (!replaced) return std::move(replaced).error();
    // False means the copy was kept, so it is opened; true goes on to a new session.
    if (!*replaced) return reopen();
    // Sent here as well as after the download, since a failure below returns without an event.
    emit_changed(host);
  }

  auto session = editing::begin(store, account_id, file, latest.name, latest.version, destination);
  if (!session) return std::move(session).error();
  auto ready = prepare(store, *account, *session, latest, limit);
  if (!ready) {
    // A new copy never has a pending version; the removal's outcome changes
    // nothing for the user, who is told why the copy could not be made.
    (void)editing::discard(store, account_id, session->id);
    return std::move(ready).error();
  }
  // The copy is recorded by now and stays so even if no program opens it, so the page is told
  // first.
  emit_changed(host);
  return open_local(host, ready->local_path);
}

model::Status open_for_editing(Host& host, const std::string& file, const model::Destination& destination) {
  open_files::SystemOpenFiles probe;
  return open_for_editing(host, file, destination, probe);
}

Reply open_for_editing(Host& host, Arguments& args) {
  auto file = args.text("file");
  auto destination = args.destination("destination");
  // One check after both reads covers a refusal of either, before any work begins.
  if (args.refused()) return *args.refused();
  auto opened = open_for_editing(host, file, destination);
  return opened ? Reply::null() : Reply::error(opened.error());
}

}  // namespace commands
