#pragma once
// The channel classes' log: one line per event on the system log, as the platform logger
// writes it, whatever the runtime's threshold. Secrets never reach it: texts that carry
// replies or messages go through redactSecrets first.

#include "platform/PlistValue.h"

#include <string>

namespace tolvan {

void channelLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// JSON text of `value` with the values of secret keys (tokens, keys, signs, channel
// parameters, the game's account id) replaced by "***", at any depth.
std::string redactSecrets(const PlistValue& value);

} // namespace tolvan
