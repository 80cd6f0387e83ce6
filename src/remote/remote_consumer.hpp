// A remote consumer of the outbox (the web mirror, a broker client): made from the command line
// before the run with a queue of the hub, started once the platform is wrapped, and stopped when
// it goes, after the run has ended and before the hub goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outbox/key_inbox.hpp"

namespace zuduzer {

struct CommandLine;
struct FileSettings;
class OutboxHub;

class RemoteConsumer {
 public:
  virtual ~RemoteConsumer() = default;
  // It may send keys to the panel: the wrapped platform then takes injected keys.
  virtual bool TakesKeys() const = 0;
  virtual void Start(KeyInjector& keys) = 0;
  // The address of a page that shows the panel, for others to link to; empty: none.
  virtual std::string PageUrl() const { return {}; }
};

using RemoteConsumers = std::vector<std::unique_ptr<RemoteConsumer>>;

// Makes the consumers that the command line asks for into out, each with its queue on the hub;
// an error (a usage error, "--option=value: why") when one cannot be made.
using MakeRemoteConsumers = std::string (*)(const CommandLine& line, const FileSettings& file,
                                            OutboxHub& hub, RemoteConsumers& out);

}  // namespace zuduzer
