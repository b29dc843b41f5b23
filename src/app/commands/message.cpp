/*
 * Turns a model error into its own display text and into a failure reply carrying it.
 */
#include "app/commands/message.h"

#include "app/commands/reply.h"

namespace commands {

std::string message(const model::Error& error) { return error.text(); }

Reply Reply::error(const model::Error& error) { return failure(message(error)); }

}  // namespace commands
