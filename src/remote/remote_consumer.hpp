// A remote part (the web mirror, the broker client): a consumer of the outbox, made before the
// run with a queue of the hub, started once the panel's platform is wrapped, and stopped after the
// run has ended, before the keys it was given and the hub go. The host's RemoteSet does all three
// for every remote part in one place.
#pragma once

#include <string>

#include "outbox/key_inbox.hpp"

namespace zuduzer {

class RemoteConsumer {
 public:
  virtual ~RemoteConsumer() = default;
  // It may send keys to the panel: the wrapped platform then takes injected keys.
  virtual bool TakesKeys() const = 0;
  // Starts its threads. keys: where its keys go, if it sends any; null when no part has a
  // queue on the hub (the platform is then not wrapped).
  virtual void Start(KeyInjector* keys) = 0;
  // Stops its threads; it uses the keys no more. Once only has an effect; the destructor stops
  // it too.
  virtual void Stop() = 0;
  // The address of a page that shows the panel, for others to link to; empty: none.
  virtual std::string PageUrl() const { return {}; }
  // Another part's page, for this one to link to (before Start).
  virtual void LinkPage(const std::string& /*url*/) {}
};

}  // namespace zuduzer
