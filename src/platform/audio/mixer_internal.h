// Between the mixer and its output backends.
#pragma once

namespace audio::detail {

// Drops every buffer (waiting for callbacks in flight) and sets whether mixed
// frames are kept in the captured mix.
void ResetAll(bool captureOn);
void SetOpen(bool open);

}  // namespace audio::detail
