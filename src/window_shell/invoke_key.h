#pragma once
// The per-run invoke key: 16 bytes from the system's entropy source, written as 20 characters
// of Z85. Every bridge call must carry it; it lives in memory for one run only.

#include <cstddef>
#include <functional>
#include <string>

#include "window_shell/result.h"

namespace korvel::window_shell {

// Fills a buffer with entropy; returns 0 on success, as getentropy(3) does.
using EntropySource = std::function<int(void* buffer, std::size_t length)>;

EntropySource system_entropy();
Result<std::string> draw_invoke_key(const EntropySource& entropy);

// Compares two keys in time that does not depend on where they first differ.
bool invoke_key_matches(const std::string& expected, const std::string& given);

}  // namespace korvel::window_shell
