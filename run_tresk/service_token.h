// The secret of one launch that the service's "/api/" routes ask for: made fresh at every
// start, or given by scripts and tests in TRESK_TOKEN.
#pragma once

#include <string>

namespace quorlin::shell {

// TRESK_TOKEN when it is set and not empty, else 32 random bytes from the system as 64
// lower-case hex digits.  TRESK_TOKEN is removed from the environment either way, so
// programs the app starts (the default browser, plug-ins' children) never inherit it.
// Throws std::runtime_error when the system gives no random bytes.
std::string service_token_for_launch();

// The editor's address with the token in its query, for a browser the user opens by hand.
std::string editor_url_with_token(const std::string& base_url, const std::string& token);

}  // namespace quorlin::shell
