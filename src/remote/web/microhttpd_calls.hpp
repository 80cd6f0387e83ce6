// The HTTP library, opened when the web mirror is first configured (see
// platform/shared_library.hpp): a panel without it loads neither it nor the TLS library
// that it links.
#pragma once

#include <microhttpd.h>

#include <string>

#include "platform/shared_library.hpp"

// clang-format off
#define ZUDUZER_MICROHTTPD_CALLS(X)                                                           \
  X(MHD_start_daemon) X(MHD_stop_daemon) X(MHD_get_daemon_info)                               \
  X(MHD_lookup_connection_value) X(MHD_create_response_from_buffer) X(MHD_destroy_response)  \
  X(MHD_add_response_header) X(MHD_queue_response) X(MHD_get_connection_values)              \
  X(MHD_get_connection_info) X(MHD_suspend_connection) X(MHD_resume_connection)              \
  X(MHD_lookup_connection_value_n)
// clang-format on

namespace zuduzer {

// NOLINTBEGIN(readability-identifier-naming): the library's own names
ZUDUZER_MICROHTTPD_CALLS(ZUDUZER_DECLARE_CALL)
// NOLINTEND(readability-identifier-naming)

// Opens the library the first time; false with error when it is missing.
bool LoadMicrohttpd(std::string& error);

}  // namespace zuduzer
