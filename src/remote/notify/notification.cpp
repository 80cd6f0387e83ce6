/*
 * Turns one Notification into three texts: variables for the command's environment, a JSON line
 * for its input and a title for the log. The functions keep no state and read only their
 * arguments. The environment has the same names for every kind, with empty values where nothing
 * applies, while the JSON leaves such keys out.
 */
#include "remote/notify/notification.hpp"

#include <nlohmann/json.hpp>

namespace zuduzer {

std::vector<std::string> NotificationEnvironment(const Notification& n, const std::string& host) {
  // A point or seq of 0 means none and gives an empty value, but repeat is written even as 0,
  // which means first told.
  return {"ZUDUZER_KIND=" + std::string(NotifyKindName(n.kind)),
          "ZUDUZER_POINT=" + (n.point > 0 ? std::to_string(n.point) : std::string()),
          "ZUDUZER_LEGEND=" + n.legend,
          "ZUDUZER_STATE=" + n.state,
          "ZUDUZER_SOURCE=" + n.source,
          "ZUDUZER_TIME=" + n.time,
          "ZUDUZER_SEQ=" + (n.seq > 0 ? std::to_string(n.seq) : std::string()),
          "ZUDUZER_RUN=" + n.run,
          "ZUDUZER_HOST=" + host,
          "ZUDUZER_REASON=" + n.reason,
          "ZUDUZER_REPEAT=" + std::to_string(n.repeat)};
}

std::string NotificationJson(const Notification& n, const std::string& host) {
  // The ordered kind of JSON object keeps the keys in the order they are set here.
  nlohmann::ordered_json json;
  json["kind"] = NotifyKindName(n.kind);
  if (n.point > 0) {
    json["point"] = n.point;
    json["legend"] = n.legend;
    json["state"] = n.state;
  }
  if (!n.source.empty()) json["source"] = n.source;
  json["time"] = n.time;
  if (n.seq > 0) json["seq"] = n.seq;
  json["run"] = n.run;
  json["host"] = host;
  if (!n.reason.empty()) json["reason"] = n.reason;
  json["repeat"] = n.repeat;
  // Texts from outside the program (a legend, a host name) that are not UTF-8 are replaced,
  // not refused.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string NotificationTitle(const Notification& n) {
  std::string title(NotifyKindName(n.kind));
  if (n.point > 0) title += " of point " + std::to_string(n.point);
  // Legend FRONT DOOR with reason X gives "(FRONT DOOR: X)"; either one alone has no colon.
  std::string detail = n.point > 0 && !n.legend.empty() ? n.legend : std::string();
  if (!n.reason.empty()) detail += (detail.empty() ? "" : ": ") + n.reason;
  if (!detail.empty()) title += " (" + detail + ")";
  if (n.repeat > 0) title += ", repeat " + std::to_string(n.repeat);
  return title;
}

}  // namespace zuduzer
