#pragma once
// Keeps a quitting process from freeing OpenSSL under a running transfer.
//
// libcurl's and OpenSSL's libraries free their global state from exit handlers registered when
// they load, and the request threads are detached, so a quit (or the end of a test run) can
// find one inside libcurl. At exit this module closes its gate first: the sockets of transfers
// in flight are shut down so they fail at once, the threads inside are waited for (within a
// bound: a name lookup cannot be interrupted), and a thread that comes to the gate later stays
// there until the process is gone.

#include <curl/curl.h>

namespace maps {

/// Held by a thread for as long as it calls into libcurl or owns a libcurl handle.
class CurlPass {
public:
  CurlPass();
  ~CurlPass();
  CurlPass(CurlPass const&) = delete;
  CurlPass& operator=(CurlPass const&) = delete;
};

namespace detail {

/// Sets on `h` the socket callbacks through which the gate finds the transfers in flight, and
/// the progress callback that ends a transfer once the gate has closed.
CURLcode gate_transfer(CURL* h);

} // namespace detail

} // namespace maps
