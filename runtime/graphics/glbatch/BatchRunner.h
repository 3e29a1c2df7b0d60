#pragma once
// The reader of the GL batch stream: decodes one batch of 32-bit words and performs each
// command on the selected WebGL or 2D context, as the per-call script bindings would. It
// never reads past `buffer`: a count beyond it is cut to it, and a command whose words or
// string would run past the batch ends the batch with one error line.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvan {

class GLBatch;

// `buffer` is the script's whole command buffer, `count` the number of words it wrote.
void runBatchCommands(GLBatch& batch, std::span<const uint32_t> buffer, int64_t count);

} // namespace tolvan
