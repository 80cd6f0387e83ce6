// The broker library, opened when a broker is first configured (see
// platform/shared_library.hpp): a panel without one loads neither it nor the TLS library
// that it links. Only the client includes this; the tests' own broker tools call the library
// directly.
#pragma once

#include <mosquitto.h>

#include <string>

#include "platform/shared_library.hpp"

// clang-format off
#define ZUDUZER_MOSQUITTO_CALLS(X)                                                            \
  X(mosquitto_lib_init) X(mosquitto_new) X(mosquitto_destroy) X(mosquitto_strerror)          \
  X(mosquitto_connack_string) X(mosquitto_connect_callback_set)                              \
  X(mosquitto_disconnect_callback_set) X(mosquitto_publish_callback_set)                     \
  X(mosquitto_message_callback_set) X(mosquitto_username_pw_set) X(mosquitto_int_option)     \
  X(mosquitto_tls_set) X(mosquitto_will_set) X(mosquitto_connect_async)                      \
  X(mosquitto_reconnect_async) X(mosquitto_disconnect) X(mosquitto_subscribe)                \
  X(mosquitto_publish) X(mosquitto_socket) X(mosquitto_want_write) X(mosquitto_loop_read)    \
  X(mosquitto_loop_write) X(mosquitto_loop_misc)
// clang-format on

namespace zuduzer {

// NOLINTBEGIN(readability-identifier-naming): the library's own names
ZUDUZER_MOSQUITTO_CALLS(ZUDUZER_DECLARE_CALL)
// NOLINTEND(readability-identifier-naming)

// Opens the library and initialises it, the first time; false with error when it is missing.
bool LoadMosquitto(std::string& error);

}  // namespace zuduzer
